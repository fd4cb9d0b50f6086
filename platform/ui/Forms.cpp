#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "os/WindowMessages.h"
#include "rtl/Messages.h"

namespace {

TScreen screen;

class TFormWindow : public QMainWindow {
public:
    explicit TFormWindow(TCustomForm& Form) : form_(Form) {}

protected:
    void closeEvent(QCloseEvent* Event) override
    {
        Event->ignore();
        form_.Close();
    }

private:
    TCustomForm& form_;
};

void LoadComponents(TComponent& Owner)
{
    for (int i = 0; i < Owner.ComponentCount(); ++i) {
        Owner.Components(i)->Loaded();
        LoadComponents(*Owner.Components(i));
    }
}

} // namespace

TScreen* Screen = &screen;
TGuiApplication* GuiApplication = nullptr;

TCustomForm::TCustomForm(TComponent* Owner) : TWinControl(Owner)
{
    auto* window = new TFormWindow(*this);
    client_ = new QWidget(window);
    window->setCentralWidget(client_);
    SetWidget(window);
    SetBounds(0, 0, 320, 240);
    Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm()
{
    auto& forms = Screen->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

QMainWindow* TCustomForm::Window() const { return static_cast<QMainWindow*>(Widget()); }

std::string TCustomForm::Text() const { return Window()->windowTitle().toStdString(); }

void TCustomForm::SetText(const std::string& Value) { Window()->setWindowTitle(QString::fromStdString(Value)); }

QWidget* TCustomForm::ClientWidget() const { return client_; }

void TCustomForm::SetBounds(int Left, int Top, int Width, int Height)
{
    clientWidth_ = clientHeight_ = -1;
    Window()->move(Left, Top);
    Window()->resize(std::max(Width, 0), std::max(Height, 0));
}

// The client area is what the window's layout leaves, also before the window is first shown.
int TCustomForm::ClientWidth() const
{
    Window()->layout()->activate();
    return client_->width();
}

int TCustomForm::ClientHeight() const
{
    Window()->layout()->activate();
    return client_->height();
}

void TCustomForm::SetClientSize(int Width, int Height)
{
    clientWidth_ = Width;
    clientHeight_ = Height;
    ApplyClientSize();
}

void TCustomForm::ApplyClientSize()
{
    if (clientWidth_ < 0)
        return;
    int chrome = 0;
    if (const QWidget* menu = Window()->menuWidget())
        chrome += menu->sizeHint().height();
    if (const auto* status = Window()->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        chrome += status->sizeHint().height();
    Window()->resize(clientWidth_, clientHeight_ + chrome);
}

bool TCustomForm::Visible() const { return Window()->isVisible(); }

void TCustomForm::SetVisible(bool Value) { Window()->setVisible(Value); }

void TCustomForm::AddCloseHook(std::weak_ptr<void> Alive, std::function<void()> Hook)
{
    closeHooks_.emplace_back(std::move(Alive), std::move(Hook));
}

void TCustomForm::Close()
{
    std::erase_if(closeHooks_, [](const auto& hook) { return hook.first.expired(); });
    for (const auto& hook : std::vector(closeHooks_))
        if (!hook.first.expired())
            hook.second();
    if (OnClose)
        OnClose(this);
    Hide();
    if (GuiApplication && GuiApplication->MainForm() == this)
        GuiApplication->Terminate();
}

TWindowState TCustomForm::WindowState() const
{
    if (Window()->isMinimized())
        return wsMinimized;
    return Window()->isMaximized() ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState Value)
{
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
    LoadComponents(*this);
    if (OnCreate)
        OnCreate(this);
}

TCustomForm* GetParentForm(const TControl* Control)
{
    while (Control && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Control));
}

int TScreen::Width() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return width_ > 0 || !primary ? width_ : primary->size().width();
}

int TScreen::Height() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return height_ > 0 || !primary ? height_ : primary->size().height();
}

void TScreen::SetSizeForTest(int Width, int Height)
{
    width_ = Width;
    height_ = Height;
}

TGuiApplication::TGuiApplication(TComponent* Owner, int& Argc, char** Argv) : TApplication(Owner)
{
    if (!QApplication::instance())
        ownQt_ = std::make_unique<QApplication>(Argc, Argv);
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

void TGuiApplication::SetHint(const std::string& Value)
{
    hint_ = Value;
    if (OnHint)
        OnHint(this);
}

// Runs from Qt's loop: what the main thread's queue holds, then the loop ends when a
// Terminate or a quit came.
void TGuiApplication::Pump()
{
    bool quit = false;
    try {
        quit = !TMessageQueue::ForCurrentThread()->RunFor(0);
    } catch (const std::exception& E) {
        HandleException(E);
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
