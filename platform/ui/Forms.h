#pragma once
// Forms, the screen and the application of a GUI program.
//
// One main loop: TGuiApplication runs Qt's event loop, which also pumps the main thread's
// message queue (its wake event watched by a socket notifier, its next timer as a Qt timer),
// so that PostMessage, SendMessage from other threads, Synchronize and TTimer work as in a
// program without a GUI. Terminate, or a quit posted to the main thread, ends Run.
//
// Forms are made in code: a form's constructor makes its components, and NewForm (or
// CreateForm) then calls Loaded on each of them, deepest owners last, and then the form's
// OnCreate, as the class library does after reading a form definition.
//
// Closing runs OnCloseQuery (which may refuse) and OnClose, whose action hides the form
// (caHide, the default), minimises it, frees it once the running handler has returned
// (caFree) or keeps it (caNone); closing the main form ends the program. ShowModal shows a
// form above the program's others, which take no input until it closes (the window manager
// keeps it above the active window as that window's dialog), and returns its
// ModalResult: setting ModalResult (a button with a ModalResult does) closes a modal form
// through OnCloseQuery and OnClose, and closing it otherwise gives mrCancel.
//
// Keys go first to the application's OnMessage, then to the shortcuts (the active form's
// OnShortCut and its menu, then the application's OnShortCut), then Enter and Esc to the
// form's Default and Cancel buttons and F1 to the help (the form's OnHelp, then the
// application's), and only then to the control (with KeyPreview, the form's key events first).

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Controls.h"
#include "rtl/Application.h"
#include "rtl/Messages.h"

class QApplication;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QMainWindow;
class QObject;
class QPainter;
class QSocketNotifier;
class QTimer;
class TCustomForm;
class TMainMenu;
class TMessageWindow;
class TStatusBar;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// bsSingle and bsDialog windows keep the size the program gives them; bsNone has no frame.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// The buttons of the window's frame; minimise, maximise and help need the system menu, and a
// dialog has neither minimise nor maximise. Window managers on Linux draw no help button:
// F1 asks for help instead.
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::set<TBorderIcon>;
// Where a form goes each time it is shown: where the program put it (poDesigned, and the
// poDefault ones, which leave it to the window manager on a first showing), centred on the
// screen, on the main form or on the form that owns it.
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

constexpr uint16_t HELP_CONTEXT = 0x0001;
// Command is HELP_CONTEXT with the help context in Data. Clearing CallHelp keeps the help
// from being called further; the result says whether the event dealt with the request.
using THelpEvent = std::function<bool(uint16_t Command, intptr_t Data, bool& CallHelp)>;

// The input messages the application's OnMessage sees, with the class library's numbers.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104; // with Alt held
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// A press of the left button outside the client area (a skinned form's caption bar): WParam
// is where (HTCAPTION, ...), LParam the screen point.
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
// Mouse messages' WParam: the buttons and keys held.
constexpr WPARAM MK_LBUTTON = 0x01;
constexpr WPARAM MK_RBUTTON = 0x02;
constexpr WPARAM MK_SHIFT = 0x04;
constexpr WPARAM MK_CONTROL = 0x08;
constexpr WPARAM MK_MBUTTON = 0x10;

// A point in a message's LParam: X in the low 16 bits, Y in the next 16, each signed.
inline LPARAM MakeLParam(int X, int Y)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(Y)) << 16) | static_cast<uint16_t>(X));
}
inline int LParamX(LPARAM LParam) { return static_cast<int16_t>(LParam & 0xFFFF); }
inline int LParamY(LPARAM LParam) { return static_cast<int16_t>((LParam >> 16) & 0xFFFF); }

// One input message as the application's OnMessage sees it. Control is the windowed control
// (a form for its own client area and caption) the message is for: what the class library
// calls the message's window. Keys: WParam the virtual key code, LParam the key data (bit 29
// Alt held, bit 30 the key was down before, bit 31 the key goes up). Mouse buttons: WParam the
// MK_ state, LParam the point in Control's client area. Pt: the mouse on the screen.
struct TMsg {
    TWinControl* Control = nullptr;
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    TPoint Pt;
};
// Handled: the message goes no further (no control, shortcut or default handling sees it).
using TMessageEvent = std::function<void(TMsg& Msg, bool& Handled)>;

// A key going down, as shortcuts see it: CharCode the virtual key code, KeyData as in TMsg.
struct TWMKey {
    UINT Msg = WM_KEYDOWN;
    WORD CharCode = 0;
    LPARAM KeyData = 0;
};
// Handled: the key was a shortcut and goes no further.
using TShortCutEvent = std::function<void(TWMKey& Msg, bool& Handled)>;

// Key data bits.
constexpr LPARAM KF_ALTDOWN_DATA = LPARAM(1) << 29;
constexpr LPARAM KF_REPEAT_DATA = LPARAM(1) << 30;
constexpr LPARAM KF_UP_DATA = LPARAM(1) << 31;
// Shift and Ctrl as they are now (in a key's handler: with that key), Alt from the key data.
TShiftState KeyDataToShiftState(LPARAM KeyData);

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* Owner);
    ~TCustomForm() override;

    // The window title.
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    QWidget* ClientWidget() const override;
    // Left and Top place the window's frame; Width and Height are the window's size inside
    // the frame the window manager adds.
    void SetBounds(int Left, int Top, int Width, int Height) override;
    // The client area's size (the window without its menu and status bar); it stays when a
    // menu or status bar comes later.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int Width, int Height);

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle Value);
    const TBorderIcons& BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(const TBorderIcons& Value);
    TPosition Position = poDesigned;

    bool Visible() const override;
    void SetVisible(bool Value) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Close();
    // OnCloseQuery's answer (true without one).
    bool CloseQuery();
    // Frees the form once the handler now running has returned.
    void Release();
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    // Raises the window and makes it the active one, restoring it when minimised.
    void BringToFront();
    // Whether this is the program's active form.
    bool Active() const;

    // Raises EInvalidOperation for a form that is visible already.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult Value) { modalResult_ = Value; }
    bool Modal() const { return modal_; }

    // Calls Loaded on the components the form owns, recursively, then OnCreate.
    void AfterConstruction();
    // Hook is called on every Close that goes ahead, before OnClose, as long as the weak
    // pointer's owner lives (components watch their form's closing with it).
    void AddCloseHook(std::weak_ptr<void> Alive, std::function<void()> Hook);

    // The form sees every key of its controls first (their OnKeyDown, OnKeyPress, OnKeyUp).
    bool KeyPreview() const override { return keyPreview_; }
    void SetKeyPreview(bool Value) { keyPreview_ = Value; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    // When the form becomes the program's active form (not when the program comes back from
    // another one to the same form), and when another form of the program takes that place.
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    THelpEvent OnHelp;
    // Every key going down in the form, before its menu's shortcuts and its controls.
    TShortCutEvent OnShortCut;

    // The form's main menu, or null.
    TMainMenu* Menu() const { return menu_; }
    // OnShortCut, then the shortcuts of the main menu's items; true when one took the key.
    bool IsShortCut(TWMKey& Message);

protected:
    // Gives the form a window of its own for other processes (see os/WindowMessages.h), of
    // ClassName and titled with the form's caption, which takes copy-data of CopyDataSize
    // bytes. Its messages come to WndProc on the main thread, but WM_QUIT, which ends the
    // main loop without closing the form. Raises EOSError when it cannot be made.
    void CreateWindowEndpoint(const std::string& ClassName, size_t CopyDataSize = 0);
    // WM_ACTIVATE (WA_ACTIVE) brings the form to the front; other messages are dropped.
    // WM_COPYDATA's LParam points to a COPYDATASTRUCT valid while the call lasts.
    virtual void WndProc(TMessage& Message);

    // For a form that draws its own frame (with bsNone): the room the frame takes around the
    // menu bar, the client area and the status bar, and its painting on the window.
    void SetFrameMargins(int Left, int Top, int Right, int Bottom);
    virtual void PaintFrame(QPainter&) {}
    // The window keeps within the constraints, also when the user resizes it.
    void ApplyConstraints() override { ApplySizeLimits(); }

private:
    friend class TFormWindow;
    friend class TGuiApplication;
    friend class TMainMenu;
    friend class TStatusBar;
    QMainWindow* Window() const;
    // Sizes the window for the client size set last.
    void ApplyClientSize();
    // Resizes within the limits the border style and the constraints set.
    void ResizeWindow(int Width, int Height);
    void ApplySizeLimits();
    void ApplyWindowFlags();
    void PlaceForShowing();
    // For the window's events.
    void Showing(bool Shown);
    void Activated();
    void CloseModal();
    void DoClose(TCloseAction& Action);
    // Enter and Esc for the Default and Cancel buttons; true when used up.
    bool DialogKey(int Key, bool Plain, QWidget* Focus);
    // Help on the focused control's help context (the nearest that has one, else the form's).
    void Help(QWidget* Focus);

    QWidget* client_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> closeHooks_;
    std::unique_ptr<TMessageWindow> endpoint_;
    TMainMenu* menu_ = nullptr;
    int clientWidth_ = -1;
    int clientHeight_ = -1;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool keyPreview_ = false;
    bool ownFrame_ = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// Makes a form of class T and finishes it as the class library finishes a loaded form.
template <class T, class... Args>
T* NewForm(TComponent* Owner, Args&&... A)
{
    T* form = new T(Owner, std::forward<Args>(A)...);
    form->AfterConstruction();
    return form;
}

// The form a control sits on (through its parents), or null.
TCustomForm* GetParentForm(const TControl* Control);

// The forms that exist, in the order they were made, the active one, the screen's size and
// the program's cursor.
class TScreen {
public:
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int Index) const { return forms_.at(static_cast<size_t>(Index)); }
    TCustomForm* ActiveForm() const { return activeForm_; }
    // The primary screen's size, or the one set for a test.
    int Width() const;
    int Height() const;
    void SetSizeForTest(int Width, int Height);
    // The mouse pointer over all of the program's windows; crDefault leaves each control its own.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor Value);

private:
    friend class TCustomForm;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    TCursor cursor_ = crDefault;
};

extern TScreen* Screen;

// The application has a window of its own for other processes, of class "TApplication" and
// captioned with the title (as soon as there is one): a WM_ACTIVATE (WA_ACTIVE) sent to it
// from another process of the user brings the main form to the front, restoring it when
// minimised (see WindowMessages.h).
class TGuiApplication : public TApplication {
public:
    // Makes Qt's application object when there is none yet (tests make one with
    // MakeQtApplication for all tests).
    TGuiApplication(TComponent* Owner, int& Argc, char** Argv);
    ~TGuiApplication() override;

    // Qt's application object as this layer needs it: input goes through the application's
    // hooks, and an exception that a handler lets escape goes to the exception box. Lives as
    // long as the process.
    static QApplication* MakeQtApplication(int& Argc, char** Argv);

    const std::string& Title() const { return title_; }
    // Also captions the application window.
    void SetTitle(const std::string& Value);
    // The application window's caption alone (empty: no other process finds it by caption).
    void SetWindowCaption(const std::string& Value);
    // The main form is shown by Run unless this is cleared.
    bool ShowMainForm = true;
    // The first form made by CreateForm.
    TCustomForm* MainForm() const { return mainForm_; }

    template <class T, class... Args>
    T* CreateForm(Args&&... A)
    {
        T* form = NewForm<T>(this, std::forward<Args>(A)...);
        if (!mainForm_)
            mainForm_ = form;
        return form;
    }

    // Shows the main form and runs the loop until Terminate (at once when it came first).
    void Run();
    // Handles the pending window-system events and queued messages, then returns.
    void ProcessMessages();

    // Minimises the main form; OnMinimize and OnRestore follow the main form's minimising
    // and restoring however they came about.
    void Minimize();
    void Restore();
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

    // Every key and mouse-button message of the program's forms, before anything else sees it.
    TMessageEvent OnMessage;
    // Every key going down in a form that the form's own shortcuts did not take (also while a
    // modal form is open), before the main form's menu shortcuts.
    TShortCutEvent OnShortCut;
    // Hands Msg to OnMessage; true when it was handled there.
    bool HookMessage(TMsg& Msg);

    // The exception box: the message in a box with an error icon, captioned with the title.
    // While it shows, further exceptions go to standard error.
    void ShowException(const std::exception& E) override;
    // A message box owned by the active form (see Dialogs.h).
    int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags);

    // Asks for help on Context: the active form's OnHelp, else the application's, then (when
    // CallHelp stays set) HelpSystem. False when nothing dealt with it.
    bool HelpContext(int32_t Context);
    THelpEvent OnHelp;
    // What shows the help of a context number; none by default (the programs' help goes by
    // topic names, see HelpRouter.h).
    std::function<bool(int32_t Context)> HelpSystem;

    // The long hint of the control under the mouse; setting it fires OnHint.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    TNotifyEvent OnHint;

private:
    friend class TQtApplication;
    friend class TCustomForm;
    friend class TFormWindow;
    void Pump();
    void ScheduleTimer();
    void WindowMethod(TMessage& Message);
    // Input on its way to Receiver; true when it is used up.
    bool PreviewInput(QObject* Receiver, QEvent* Event);
    bool PreviewKey(QWidget& Widget, QKeyEvent& Event);
    bool PreviewMouse(QWidget& Widget, QMouseEvent& Event);
    // OnShortCut, then the main form's shortcuts unless a modal form keeps it from input.
    bool IsShortCut(TWMKey& Message, TCustomForm* Active);
    void MainFormStateChanged(bool Minimized);

    std::unique_ptr<QApplication> ownQt_;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<TMessageWindow> window_;
    std::string title_;
    std::string hint_;
    TCustomForm* mainForm_ = nullptr;
    bool showingException_ = false;
};

// The GUI program's application object (also reachable as Application), null while there is none.
extern TGuiApplication* GuiApplication;
