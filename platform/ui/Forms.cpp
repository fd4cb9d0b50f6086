/*
 * Puts each form on a Qt main window whose events it turns into the form's own: showing,
 * activation, closing, frame painting and F1 help. Each form joins the file's single TScreen when
 * made and leaves it when destroyed, and TScreen also tracks the active form. Every size change
 * goes through ResizeWindow, which clears the window's limits, resizes, then sets the limits again
 * from the border style or constraints. Closing runs CloseQuery, then DoClose (close hooks, then
 * OnClose), and acts on the chosen action. ShowModal runs its own event loop until a ModalResult
 * gets through CloseModal.
 */
#include "Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>

#include "Guard.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "os/WindowMessages.h"
#include "rtl/Exceptions.h"

namespace {

// The one screen object; the exported Screen pointer below points to it.
TScreen screen;

// Pre-order, depth first: a component's Loaded runs before Loaded of the components it owns.
void LoadComponents(TComponent& Owner)
{
    for (int i = 0; i < Owner.ComponentCount(); ++i) {
        Owner.Components(i)->Loaded();
        LoadComponents(*Owner.Components(i));
    }
}

// The components of kind T the form owns, at any depth, in creation order.
template <class T>
void Collect(TComponent& Owner, std::vector<T*>& Found)
{
    // Each component is tested before its own components are searched, so a match's owned matches
    // come right after it.
    for (int i = 0; i < Owner.ComponentCount(); ++i) {
        if (auto* component = dynamic_cast<T*>(Owner.Components(i)))
            Found.push_back(component);
        Collect(*Owner.Components(i), Found);
    }
}

// A control the user can press: shown and enabled on a shown window.
bool CanPress(const TControl& Control) { return Control.Widget() && Control.Widget()->isVisible() && Control.Enabled(); }

// Where Enter is a line break, not the default button's.
bool WantsReturn(const QWidget* Focus)
{
    // Climbs from the focused widget up to its window, so focus on a widget inside an editor
    // counts too.
    for (const QWidget* w = Focus; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
            return true;
    return false;
}

} // namespace

TScreen* Screen = &screen;

// The form's top-level window: turns the window system's events into the form's.
class TFormWindow : public QMainWindow {
public:
    explicit TFormWindow(TCustomForm& Form) : form_(Form) {}

protected:
    // Ignoring the event keeps Qt from hiding the window itself; Close decides between hiding,
    // minimising, freeing or staying open.
    void closeEvent(QCloseEvent* Event) override
    {
        Event->ignore();
        Guarded([this] { form_.Close(); });
    }
    void showEvent(QShowEvent* Event) override
    {
        QMainWindow::showEvent(Event);
        // Spontaneous show and hide events come from the window system (such as minimising and
        // restoring); only the program's own Show and Hide fire OnShow, OnHide and the placing.
        if (!Event->spontaneous())
            form_.Showing(true);
    }
    void hideEvent(QHideEvent* Event) override
    {
        QMainWindow::hideEvent(Event);
        if (!Event->spontaneous())
            form_.Showing(false);
    }
    void changeEvent(QEvent* Event) override
    {
        QMainWindow::changeEvent(Event);
        // Only the main form's minimise and restore reach the application, which fires its
        // OnMinimize and OnRestore.
        if (Event->type() == QEvent::WindowStateChange && GuiApplication && GuiApplication->MainForm() == &form_)
            GuiApplication->MainFormStateChanged(isMinimized());
    }
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::WindowActivate)
            form_.Activated();
        return QMainWindow::event(Event);
    }
    void paintEvent(QPaintEvent* Event) override
    {
        QMainWindow::paintEvent(Event);
        // Only forms that called SetFrameMargins paint a frame, drawn after the base painting so
        // it lies on top.
        if (!form_.ownFrame_)
            return;
        QPainter painter(this);
        Guarded([&] { form_.PaintFrame(painter); });
    }
    // F1 that no control took (nor a key handler swallowed) asks for help.
    void keyPressEvent(QKeyEvent* Event) override
    {
        // Only a bare F1 asks for help (the keypad flag is ignored); every other key goes to the
        // base handler.
        if (Event->key() != Qt::Key_F1 || (Event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QMainWindow::keyPressEvent(Event);
            return;
        }
        Guarded([&] { form_.Help(QApplication::focusWidget()); });
    }

private:
    TCustomForm& form_;
};

TCustomForm::TCustomForm(TComponent* Owner) : TWinControl(Owner)
{
    // The client widget is the central widget, so menu and status bar take their room outside it.
    // Registering here makes FormCount include the form from construction on.
    auto* window = new TFormWindow(*this);
    client_ = new QWidget(window);
    window->setCentralWidget(client_);
    SetWidget(window);
    SetBounds(0, 0, 320, 240);
    SetShowHint(true);
    Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm()
{
    // The endpoint's callback captures this form, so it goes first and no message reaches WndProc
    // during destruction.
    endpoint_.reset();
    if (menu_)
        menu_->form_ = nullptr;
    auto& forms = Screen->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // Clearing the active form keeps Screen from pointing at a destroyed form.
    if (Screen->activeForm_ == this)
        Screen->activeForm_ = nullptr;
}

QMainWindow* TCustomForm::Window() const { return static_cast<QMainWindow*>(Widget()); }

TShiftState KeyDataToShiftState(LPARAM KeyData)
{
    TShiftState shift;
    // GetKeyState is negative while the key is down.
    if (GetKeyState(VK_SHIFT) < 0)
        shift.insert(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        shift.insert(ssCtrl);
    if (KeyData & KF_ALTDOWN_DATA)
        shift.insert(ssAlt);
    return shift;
}

TCustomForm* GetParentForm(const TControl* Control)
{
    // Climbs to the top parent; null when that parent is not a form.
    while (Control && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Control));
}

std::string TCustomForm::Text() const { return Window()->windowTitle().toStdString(); }

void TCustomForm::SetText(const std::string& Value)
{
    Window()->setWindowTitle(QString::fromStdString(Value));
    if (endpoint_)
        endpoint_->SetTitle(Value);
}

QWidget* TCustomForm::ClientWidget() const { return client_; }

void TCustomForm::SetBounds(int Left, int Top, int Width, int Height)
{
    // Explicit bounds drop the remembered client size, so a menu or status bar added later no
    // longer resizes the window.
    clientWidth_ = clientHeight_ = -1;
    Window()->move(Left, Top);
    ResizeWindow(std::max(Width, 0), std::max(Height, 0));
}

// The client area is what the window's layout leaves, also before the window is first shown.
int TCustomForm::ClientWidth() const { return ClientRect().Width(); }

int TCustomForm::ClientHeight() const { return ClientRect().Height(); }

void TCustomForm::SetClientSize(int Width, int Height)
{
    clientWidth_ = Width;
    clientHeight_ = Height;
    ApplyClientSize();
}

void TCustomForm::ApplyClientSize()
{
    // -1 means no client size has been set since the last SetBounds.
    if (clientWidth_ < 0)
        return;
    // Example: margins 0, a 20-pixel menu and a status bar hinting 22 pixels high, client 300x200
    // gives a 300x242 window.
    const QMargins margins = Window()->contentsMargins();
    int chrome = margins.top() + margins.bottom();
    if (menu_)
        chrome += menu_->Height();
    if (const auto* status = Window()->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        chrome += status->sizeHint().height();
    ResizeWindow(clientWidth_ + margins.left() + margins.right(), clientHeight_ + chrome);
}

void TCustomForm::ResizeWindow(int Width, int Height)
{
    // A fixed-size window (bsSingle, bsDialog, bsToolWindow) would refuse the new size, so the
    // limits are cleared first and ApplySizeLimits sets them again.
    Window()->setMinimumSize(0, 0);
    Window()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Window()->resize(Width, Height);
    ApplySizeLimits();
    Realign();
}

void TCustomForm::ApplySizeLimits()
{
    QWidget* window = Window();
    if (borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow) {
        // The fixed styles pin whatever size the window now has.
        window->setFixedSize(window->size());
        return;
    }
    // A maximum of zero or less means no limit; the minimums are used as they are.
    const auto limit = [](int Value) { return Value > 0 ? Value : QWIDGETSIZE_MAX; };
    window->setMinimumSize(Constraints().MinWidth, Constraints().MinHeight);
    window->setMaximumSize(limit(Constraints().MaxWidth), limit(Constraints().MaxHeight));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    borderStyle_ = Value;
    ApplyWindowFlags();
    // Resizing to the current size applies the new style's limits.
    ResizeWindow(Window()->width(), Window()->height());
}

void TCustomForm::SetBorderIcons(const TBorderIcons& Value)
{
    borderIcons_ = Value;
    ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags()
{
    const auto has = [this](TBorderIcon Icon) { return borderIcons_.count(Icon) > 0; };
    Qt::WindowFlags flags;
    switch (borderStyle_) {
    case bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: flags = Qt::Window; break;
    }
    // Window managers keep a window above the one it is the transient of (and focus it), which
    // Qt tells them only for dialogs: a modal form is one while it is modal.
    if (modal_ && (flags & Qt::WindowType_Mask) == Qt::Window)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (borderStyle_ != bsNone) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // Minimise, maximise and help only appear together with the system menu.
        if (has(biSystemMenu)) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (has(biHelp))
                flags |= Qt::WindowContextHelpButtonHint;
            if (borderStyle_ != bsDialog && has(biMinimize))
                flags |= Qt::WindowMinimizeButtonHint;
            if (borderStyle_ != bsDialog && has(biMaximize))
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    // setWindowFlags hides a shown window, so it is shown again.
    const bool visible = Window()->isVisible();
    Window()->setWindowFlags(flags);
    if (visible)
        Window()->show();
}

bool TCustomForm::Visible() const { return Window()->isVisible(); }

void TCustomForm::SetVisible(bool Value)
{
    Window()->setVisible(Value);
    // A minimised window stays so (the window manager would restore one it activates).
    if (Value && !Window()->isMinimized())
        Window()->activateWindow();
}

void TCustomForm::Showing(bool Shown)
{
    if (!Shown) {
        if (OnHide)
            Guarded([this] { OnHide(this); });
        return;
    }
    if (OnShow)
        Guarded([this] { OnShow(this); });
    // Placing comes after OnShow, so size or Position changes made there are used.
    PlaceForShowing();
}

// Centres the window on the screen or a form, as Position asks.
void TCustomForm::PlaceForShowing()
{
    TCustomForm* centre = nullptr;
    switch (Position) {
    case poScreenCenter:
    case poDesktopCenter: break;
    // Falls through: an owner that is not a form gives the main form instead; a form centred on
    // itself goes to the screen's centre.
    case poOwnerFormCenter: centre = dynamic_cast<TCustomForm*>(Owner()); [[fallthrough]];
    case poMainFormCenter:
        if (!centre && GuiApplication)
            centre = GuiApplication->MainForm();
        if (centre == this)
            centre = nullptr;
        break;
    // poDesigned and the poDefault values leave the window where it is.
    default: return;
    }
    int left, top;
    if (centre) {
        // Kept at 0 or more: an owner at Left 10 and 200 wide, with a form 400 wide, gives 10 +
        // (200 - 400) / 2 = -90, so 0. Screen centring is not clamped.
        left = std::max(centre->Left() + (centre->Width() - Width()) / 2, 0);
        top = std::max(centre->Top() + (centre->Height() - Height()) / 2, 0);
    } else {
        left = (Screen->Width() - Width()) / 2;
        top = (Screen->Height() - Height()) / 2;
    }
    Window()->move(left, top);
}

void TCustomForm::Activated()
{
    TCustomForm* previous = Screen->activeForm_;
    // Activating the form that is already active fires nothing.
    if (previous == this)
        return;
    Screen->activeForm_ = this;
    // The previous form's OnDeactivate runs before this form's OnActivate.
    if (previous && previous->OnDeactivate)
        Guarded([previous] { previous->OnDeactivate(previous); });
    if (OnActivate)
        Guarded([this] { OnActivate(this); });
}

bool TCustomForm::Active() const { return Screen->activeForm_ == this; }

void TCustomForm::AddCloseHook(std::weak_ptr<void> Alive, std::function<void()> Hook)
{
    closeHooks_.emplace_back(std::move(Alive), std::move(Hook));
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    // Drops hooks whose owners are gone. The loop runs over a copy so hooks may add hooks, and
    // checks again because an earlier hook may end a later hook's owner.
    std::erase_if(closeHooks_, [](const auto& hook) { return hook.first.expired(); });
    for (const auto& hook : std::vector(closeHooks_))
        if (!hook.first.expired())
            hook.second();
    if (OnClose)
        OnClose(this, Action);
}

void TCustomForm::Close()
{
    // While modal, Close only sets mrCancel; ShowModal's loop then runs CloseQuery and OnClose
    // through CloseModal.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // Unless the action is caNone, closing the main form hides it and ends the program, whatever
    // the action.
    if (GuiApplication && GuiApplication->MainForm() == this) {
        Hide();
        GuiApplication->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        // The remaining action is caFree.
        Hide();
        Release();
    }
}

void TCustomForm::Release()
{
    // The QPointer becomes null if the window is destroyed before the queued call runs; the form
    // is then not deleted a second time.
    const QPointer<QWidget> window = Window();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, window] {
            if (window) // else the form went otherwise
                delete this;
        },
        Qt::QueuedConnection);
}

TModalResult TCustomForm::ShowModal()
{
    if (modal_ || Visible())
        throw EInvalidOperation("Cannot make a visible window modal");
    QWidget* window = Window();
    const QPointer<QWidget> activeBefore = Screen->activeForm_ ? Screen->activeForm_->Window() : nullptr;
    // The modal window is put above the active form, or else above the main form.
    QWidget* above = activeBefore ? activeBefore.data() : GuiApplication && GuiApplication->MainForm() ? GuiApplication->MainForm()->Window() : nullptr;
    modal_ = true;
    ApplyWindowFlags();
    if (above && above != window && above->isVisible()) {
        // winId makes the native window, so windowHandle is not null.
        window->winId();
        window->windowHandle()->setTransientParent(above->windowHandle());
    }
    window->setWindowModality(Qt::ApplicationModal);
    modalResult_ = mrNone;
    Show();
    QEventLoop loop;
    for (;;) {
        // Terminating the program ends the modal loop with mrCancel.
        if (GuiApplication && GuiApplication->Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        if (modalResult_ != mrNone) {
            // CloseModal sets the result back to mrNone when the form refuses to close, and the
            // loop goes on waiting.
            CloseModal();
            if (modalResult_ != mrNone)
                break;
        }
        // Blocks until events arrive, so the loop does not spin.
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    const TModalResult result = modalResult_;
    // modal_ is cleared first so ApplyWindowFlags gives the window back its normal type.
    modal_ = false;
    if (window->isVisible())
        Hide();
    window->setWindowModality(Qt::NonModal);
    ApplyWindowFlags();
    if (activeBefore && activeBefore->isVisible())
        activeBefore->activateWindow();
    return result;
}

void TCustomForm::CloseModal()
{
    try {
        // The action stays caNone when OnCloseQuery refuses, and OnClose can set caNone too;
        // caHide and caMinimize keep the result and ShowModal hides the form.
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            modalResult_ = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        // An exception from a handler keeps the form open and is reported.
        modalResult_ = mrNone;
        ReportHandlerException();
    }
}

TWindowState TCustomForm::WindowState() const
{
    if (Window()->isMinimized())
        return wsMinimized;
    return Window()->isMaximized() ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    // Indexed in the order of TWindowState: normal, minimised, maximised.
    const Qt::WindowStates states[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
    Window()->setWindowState(states[Value]);
}

void TCustomForm::BringToFront()
{
    if (Window()->isMinimized())
        Window()->showNormal();
    Window()->show();
    Window()->raise();
    Window()->activateWindow();
}

void TCustomForm::AfterConstruction()
{
    // Every owned component gets Loaded before OnCreate runs.
    LoadComponents(*this);
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::CreateWindowEndpoint(const std::string& ClassName, size_t CopyDataSize)
{
    // Messages from the endpoint go to WndProc; the endpoint takes the current caption, and
    // SetText keeps the two in step.
    endpoint_ = std::make_unique<TMessageWindow>(
        ClassName, Text(), [this](TMessage& Message) { WndProc(Message); }, CopyDataSize);
}

void TCustomForm::SetFrameMargins(int Left, int Top, int Right, int Bottom)
{
    // ownFrame_ turns on PaintFrame in the window's paintEvent; the client size is applied again
    // because the margins change the room around the client area.
    ownFrame_ = true;
    Window()->setContentsMargins(Left, Top, Right, Bottom);
    ApplyClientSize();
    Window()->update();
}

void TCustomForm::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_ACTIVATE && Message.WParam == WA_ACTIVE)
        BringToFront();
}

bool TCustomForm::IsShortCut(TWMKey& Message)
{
    bool handled = false;
    if (OnShortCut)
        OnShortCut(Message, handled);
    // A handled OnShortCut or a missing menu ends the search here.
    if (handled || !menu_)
        return handled;
    const TShortCut key = ShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData));
    TMenuItem* item = menu_->Items().FindShortCut(key);
    // A key that is no item's shortcut may still open a menu by its mnemonic.
    if (!item)
        return menu_->PopupByMnemonic(key);
    item->Click();
    return true;
}

void TCustomForm::Help(QWidget* Focus)
{
    TControl* control = FindControl(Focus);
    // Climbs to the nearest control with a nonzero HelpContext. When none has one, or the focus is
    // on no known control, the form's HelpContext is used.
    while (control && control->HelpContext == 0 && control != this)
        control = control->Parent();
    if (GuiApplication)
        GuiApplication->HelpContext(control ? control->HelpContext : HelpContext);
}

bool TCustomForm::DialogKey(int Key, bool Plain, QWidget* Focus)
{
    // Keys pressed with modifiers are never dialog keys.
    if (!Plain)
        return false;
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (!enter && Key != Qt::Key_Escape)
        return false;
    if (enter && WantsReturn(Focus))
        return false;
    // A focused push button takes Enter itself; a disabled one still uses the key up without
    // clicking.
    if (auto* focused = qobject_cast<QPushButton*>(Focus); enter && focused) {
        if (focused->isEnabled())
            focused->click();
        return true;
    }
    std::vector<TButton*> buttons;
    Collect(*this, buttons);
    // The first button in creation order that is Default (for Enter) or Cancel (for Esc) and can
    // be pressed is clicked.
    for (TButton* button : buttons) {
        if ((enter ? button->Default() : button->Cancel) && CanPress(*button)) {
            static_cast<QAbstractButton*>(button->Widget())->click();
            return true;
        }
    }
    return false;
}

int TScreen::Width() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // A positive test size wins; otherwise the primary screen's size, or 0 when there is no
    // screen.
    return width_ > 0 || !primary ? width_ : primary->size().width();
}

int TScreen::Height() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return height_ > 0 || !primary ? height_ : primary->size().height();
}

void TScreen::SetCursor(TCursor Value)
{
    if (Value == cursor_)
        return;
    // Qt stacks override cursors, so the old one is restored before a new one is set, keeping at
    // most one on the stack.
    if (cursor_ != crDefault)
        QGuiApplication::restoreOverrideCursor();
    cursor_ = Value;
    if (Value != crDefault)
        QGuiApplication::setOverrideCursor(CursorToQCursor(Value));
}

void TScreen::SetSizeForTest(int Width, int Height)
{
    // Sizes of 0 return Width and Height to the primary screen's.
    width_ = Width;
    height_ = Height;
}
