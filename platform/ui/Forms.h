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

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "rtl/Application.h"

class QApplication;
class QMainWindow;
class QSocketNotifier;
class QTimer;
class TMainMenu;
class TStatusBar;
class TMessageWindow;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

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

    bool Visible() const override;
    void SetVisible(bool Value) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Hides the form after OnClose.
    void Close();
    // What a modal showing ends with; a button with a modal result sets it when clicked.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult Value) { modalResult_ = Value; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    // Raises the window and makes it the active one.
    void BringToFront();

    // Calls Loaded on the components the form owns, recursively, then OnCreate.
    void AfterConstruction();
    // Hook is called on every Close, before OnClose, as long as the weak pointer's owner
    // lives (components watch their form's closing with it).
    void AddCloseHook(std::weak_ptr<void> Alive, std::function<void()> Hook);

    TNotifyEvent OnCreate;
    TNotifyEvent OnClose;

private:
    friend class TMainMenu;
    friend class TStatusBar;
class TMessageWindow;
    QMainWindow* Window() const;
    // Sizes the window for the client size set last.
    void ApplyClientSize();
    QWidget* client_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> closeHooks_;
    int clientWidth_ = -1;
    int clientHeight_ = -1;
    TModalResult modalResult_ = mrNone;
};

// The form a control sits on (through its parents), or null.
TCustomForm* GetParentForm(const TControl* Control);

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

// The forms that exist, in the order they were made, and the screen's size.
class TScreen {
public:
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int Index) const { return forms_.at(static_cast<size_t>(Index)); }
    // The primary screen's size, or the one set for a test.
    int Width() const;
    int Height() const;
    void SetSizeForTest(int Width, int Height);

private:
    friend class TCustomForm;
    std::vector<TCustomForm*> forms_;
    int width_ = 0;
    int height_ = 0;
};

extern TScreen* Screen;

// The application has a window of its own for other processes, of class "TApplication" and
// captioned with the title (as soon as there is one): a WM_ACTIVATE (WA_ACTIVE) sent to it
// from another process of the user brings the main form to the front, restoring it when
// minimised (see WindowMessages.h).
class TGuiApplication : public TApplication {
public:
    // Makes Qt's application object when there is none yet (tests make one for all tests).
    TGuiApplication(TComponent* Owner, int& Argc, char** Argv);
    ~TGuiApplication() override;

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

    // The long hint of the control under the mouse; setting it fires OnHint.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    TNotifyEvent OnHint;

private:
    void Pump();
    void ScheduleTimer();
    void WindowMethod(TMessage& Message);

    std::unique_ptr<QApplication> ownQt_;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<TMessageWindow> window_;
    std::string title_;
    std::string hint_;
    TCustomForm* mainForm_ = nullptr;
};

// The GUI program's application object (also reachable as Application), null while there is none.
extern TGuiApplication* GuiApplication;
