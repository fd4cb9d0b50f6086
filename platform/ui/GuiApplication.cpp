// The application object of a GUI program: Qt's loop with the main thread's queue, the input
// hooks, the exception box and the help request.

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWhatsThis>
#include <cstdio>

#include "Dialogs.h"
#include "Forms.h"
#include "Guard.h"
#include "QtStart.h"
#include "os/WindowMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/Messages.h"

TGuiApplication* GuiApplication = nullptr;

namespace {

// The form whose window Widget is in, or null.
TCustomForm* FormOfWidget(const QWidget* Widget)
{
    const QWidget* window = Widget->window();
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Widget() == window)
            return Screen->Forms(i);
    return nullptr;
}

// The windowed control that Widget belongs to, or Form.
TWinControl* WinControlOf(const QWidget& Widget, TCustomForm* Form)
{
    for (TControl* control = FindControl(&Widget); control; control = control->Parent())
        if (auto* windowed = dynamic_cast<TWinControl*>(control))
            return windowed;
    return Form;
}

TPoint CursorPoint()
{
    const QPoint point = QCursor::pos();
    return {point.x(), point.y()};
}

void ReportException(const std::exception& E) noexcept
{
    try {
        if (Application)
            Application->HandleException(E);
        else
            std::fprintf(stderr, "%s\n", E.what());
    } catch (const std::exception& Next) {
        std::fprintf(stderr, "%s\n%s\n", E.what(), Next.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", E.what());
    }
}

} // namespace

void ReportHandlerException() noexcept
{
    try {
        throw;
    } catch (const std::exception& E) {
        ReportException(E);
    } catch (...) {
        ReportException(Exception("Unknown exception"));
    }
}

// Qt's application object: input passes the application's hooks first, and an exception that
// a handler lets escape ends at the exception box, not in Qt. Qt's own texts (the buttons of the
// message boxes, the standard dialogs) speak the desktop's language, as the system's boxes do,
// where Qt's translations are installed.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
    {
        setQuitOnLastWindowClosed(false);
        if (translator_.load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            installTranslator(&translator_);
    }

    // Input comes to the GUI thread alone. The events of Qt's own threads (the help engine's,
    // the thread pool's) pass straight on: the application object is the GUI thread's, which
    // makes and frees it while they run.
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        try {
            if (QThread::currentThread() == thread() && GuiApplication &&
                GuiApplication->PreviewInput(Receiver, Event))
                return true;
            return QApplication::notify(Receiver, Event);
        } catch (...) {
            ReportHandlerException();
            return false;
        }
    }

private:
    QTranslator translator_;
};

QApplication* TGuiApplication::MakeQtApplication(int& Argc, char** Argv)
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    QApplication* made = nullptr;
    StartQt(Argc, Argv, [&] { made = new TQtApplication(Argc, Argv); });
    return made;
}

TGuiApplication::TGuiApplication(TComponent* Owner, int& Argc, char** Argv) : TApplication(Owner)
{
    if (!QApplication::instance())
        StartQt(Argc, Argv, [&] { ownQt_ = std::make_unique<TQtApplication>(Argc, Argv); });
    // Hidden to the tray, the main form is no window; only Terminate ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto queue = TMessageQueue::ForCurrentThread();
    wakeNotifier_ = std::make_unique<QSocketNotifier>(queue->WakeEvent().Fd(), QSocketNotifier::Read);
    QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, [this] { Pump(); });
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Pump(); });
    GuiApplication = this;
    ScheduleTimer();
}

TGuiApplication::~TGuiApplication()
{
    // The forms go before Qt's application object.
    window_.reset();
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    GuiApplication = nullptr;
}

void TGuiApplication::SetTitle(const std::string& Value)
{
    title_ = Value;
    SetWindowCaption(Value);
}

void TGuiApplication::SetWindowCaption(const std::string& Value)
{
    if (window_) {
        window_->SetTitle(Value);
        return;
    }
    if (Value.empty())
        return;
    try {
        window_ = std::make_unique<TMessageWindow>("TApplication", Value, [this](TMessage& M) { WindowMethod(M); });
    } catch (const std::exception& E) {
        // The program runs on; only other processes cannot reach it.
        std::fprintf(stderr, "The application window cannot be registered: %s\n", E.what());
    }
}

void TGuiApplication::WindowMethod(TMessage& Message)
{
    if (Message.Msg == WM_ACTIVATE && Message.WParam == WA_ACTIVE && mainForm_)
        mainForm_->BringToFront();
}

void TGuiApplication::Run()
{
    if (mainForm_ && ShowMainForm)
        mainForm_->Show();
    if (Terminated())
        return;
    ScheduleTimer();
    QApplication::exec();
}

void TGuiApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
    Pump();
}

void TGuiApplication::Minimize()
{
    if (mainForm_)
        mainForm_->SetWindowState(wsMinimized);
}

void TGuiApplication::Restore()
{
    if (mainForm_ && mainForm_->WindowState() == wsMinimized)
        mainForm_->SetWindowState(wsNormal);
}

void TGuiApplication::MainFormStateChanged(bool Minimized)
{
    const TNotifyEvent& event = Minimized ? OnMinimize : OnRestore;
    if (event)
        Guarded([&] { event(this); });
}

void TGuiApplication::ShowException(const std::exception& E)
{
    std::string text = E.what();
    // A message that does not end in a sign of its own ends in a full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    // The box's loop runs the handlers on: one that fails again and again (a timer's) must not
    // pile box on box.
    if (showingException_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    showingException_ = true;
    try {
        MessageBox(text, title_, MB_OK | MB_ICONERROR);
    } catch (...) {
        showingException_ = false;
        throw;
    }
    showingException_ = false;
}

int TGuiApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags)
{
    return ::MessageBox(Screen->ActiveForm(), Text, Caption, Flags);
}

bool TGuiApplication::HelpContext(int32_t Context)
{
    bool callHelp = true;
    bool result = false;
    TCustomForm* form = Screen->ActiveForm();
    if (form && form->OnHelp)
        result = form->OnHelp(HELP_CONTEXT, Context, callHelp);
    else if (OnHelp)
        result = OnHelp(HELP_CONTEXT, Context, callHelp);
    if (callHelp && HelpSystem)
        result = HelpSystem(Context);
    return result;
}

void TGuiApplication::SetHint(const std::string& Value)
{
    hint_ = Value;
    if (OnHint)
        OnHint(this);
}

bool TGuiApplication::HookMessage(TMsg& Msg)
{
    bool handled = false;
    if (OnMessage)
        OnMessage(Msg, handled);
    return handled;
}

bool TGuiApplication::IsShortCut(TWMKey& Message, TCustomForm* Active)
{
    bool handled = false;
    if (OnShortCut)
        OnShortCut(Message, handled);
    if (handled)
        return true;
    if (!mainForm_ || mainForm_ == Active)
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return (!modal || modal == mainForm_->Widget()) && mainForm_->IsShortCut(Message);
}

// Only what the window system delivers counts: Qt passes an event a widget left on to its
// parent as a copy of its own, and the layer's own replacements are no input either.
bool TGuiApplication::PreviewInput(QObject* Receiver, QEvent* Event)
{
    // The title bar's help button asks the active form for help as F1 does, instead of turning
    // the pointer into Qt's what's-this pointer. Qt tells each top-level window; the first ends
    // the mode.
    if (Event->type() == QEvent::EnterWhatsThisMode && QWhatsThis::inWhatsThisMode()) {
        QWhatsThis::leaveWhatsThisMode();
        if (TCustomForm* form = Screen->ActiveForm())
            Guarded([&] { form->Help(QApplication::focusWidget()); });
        return true;
    }
    if (!Event->spontaneous() || !Receiver->isWidgetType())
        return false;
    auto& widget = *static_cast<QWidget*>(Receiver);
    bool used = false;
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: Guarded([&] { used = PreviewKey(widget, *static_cast<QKeyEvent*>(Event)); }); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        Guarded([&] { used = PreviewMouse(widget, *static_cast<QMouseEvent*>(Event)); });
        break;
    default: break;
    }
    return used;
}

// OnMessage, the shortcuts, then Enter and Esc for the dialog's buttons.
bool TGuiApplication::PreviewKey(QWidget& Widget, QKeyEvent& Event)
{
    TCustomForm* form = FormOfWidget(&Widget);
    const bool down = Event.type() == QEvent::KeyPress;
    if (!form || (!down && Event.isAutoRepeat()))
        return false;
    const TShiftState shift =
        KeyEventShiftState(Event.key(), down, Event.modifiers().toInt(), QGuiApplication::mouseButtons().toInt());
    const TEventKeyState state(shift);
    const bool alt = shift.count(ssAlt) > 0;
    TMsg msg;
    msg.Control = WinControlOf(Widget, form);
    msg.Message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    msg.WParam = VirtualKeyFromQtKey(Event.key(), Event.modifiers() & Qt::KeypadModifier);
    msg.LParam = 1 | (alt ? KF_ALTDOWN_DATA : 0) | (!down || Event.isAutoRepeat() ? KF_REPEAT_DATA : 0) |
                 (down ? 0 : KF_UP_DATA);
    msg.Pt = CursorPoint();
    if (HookMessage(msg))
        return true;
    if (!down)
        return false;
    TWMKey key{msg.Message, static_cast<WORD>(msg.WParam), msg.LParam};
    const QPointer<QWidget> alive = &Widget;
    if (key.CharCode && (form->IsShortCut(key) || IsShortCut(key, form)))
        return true;
    const bool plain = (Event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return !alive || form->DialogKey(Event.key(), plain, &Widget);
}

// Mouse buttons in a form's client area go to OnMessage.
bool TGuiApplication::PreviewMouse(QWidget& Widget, QMouseEvent& Event)
{
    TCustomForm* form = OnMessage ? FormOfWidget(&Widget) : nullptr;
    if (!form)
        return false;
    TWinControl* control = WinControlOf(Widget, form);
    QWidget* client = control->ClientWidget();
    if (client != &Widget && !client->isAncestorOf(&Widget))
        return false;
    static const UINT messages[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                        {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                        {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
    int button;
    switch (Event.button()) {
    case Qt::LeftButton: button = 0; break;
    case Qt::RightButton: button = 1; break;
    case Qt::MiddleButton: button = 2; break;
    default: return false;
    }
    const int kind = Event.type() == QEvent::MouseButtonPress ? 0 : Event.type() == QEvent::MouseButtonRelease ? 1 : 2;
    const TShiftState shift = ShiftStateFromQt(Event.modifiers().toInt(), Event.buttons().toInt());
    const TEventKeyState state(shift);
    const std::pair<TShiftStateItem, WPARAM> keys[] = {
        {ssLeft, MK_LBUTTON}, {ssRight, MK_RBUTTON}, {ssMiddle, MK_MBUTTON}, {ssShift, MK_SHIFT}, {ssCtrl, MK_CONTROL}};
    TMsg msg;
    msg.Control = control;
    msg.Message = messages[button][kind];
    for (const auto& [item, flag] : keys)
        if (shift.count(item))
            msg.WParam |= flag;
    const QPoint pos = Widget.mapTo(client, Event.position().toPoint());
    msg.LParam = MakeLParam(pos.x(), pos.y());
    const QPoint global = Event.globalPosition().toPoint();
    msg.Pt = {global.x(), global.y()};
    return HookMessage(msg);
}

// Runs from Qt's loop: what the main thread's queue holds, then the loop ends when a
// Terminate or a quit came.
void TGuiApplication::Pump()
{
    bool quit = false;
    try {
        quit = !TMessageQueue::ForCurrentThread()->RunFor(0);
    } catch (...) {
        ReportHandlerException();
    }
    if (quit && !Terminated())
        Terminate();
    if (Terminated())
        QCoreApplication::exit(0);
    ScheduleTimer();
}

void TGuiApplication::ScheduleTimer()
{
    const int delay = TMessageQueue::ForCurrentThread()->NextTimerDelay();
    if (delay < 0)
        timer_->stop();
    else
        timer_->start(delay);
}
