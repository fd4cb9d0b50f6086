/*
 * Control codes take two threads. Controller runs on the dispatcher's thread: it sets the pending
 * state at once, queues the code and posts ServiceRequestMessage to the window Main made.
 * HandleRequests drains that queue on the service thread and runs DoStop, DoPause or DoContinue.
 * The state, queue, window and exit codes are shared under mutex_. Reports are sent one at a time
 * under reportMutex_, which lets SendStatus take mutex_ inside CurrentStatus.
 */
#include "Service.h"

#include <unistd.h>

#include "ErrorLine.h"

namespace {

// Posted to the service thread when control codes wait.
constexpr UINT ServiceRequestMessage = WM_USER + 1;

// Indexed by TCurrentStatus, so the order must match the enum: csRunning (3) gives
// SERVICE_RUNNING.
constexpr DWORD StateOf[] = {SERVICE_STOPPED,          SERVICE_START_PENDING, SERVICE_STOP_PENDING, SERVICE_RUNNING,
                             SERVICE_CONTINUE_PENDING, SERVICE_PAUSE_PENDING, SERVICE_PAUSED};

bool IsPending(TCurrentStatus Status)
{
    return Status == csStartPending || Status == csStopPending || Status == csContinuePending ||
           Status == csPausePending;
}

} // namespace

TService::TService(TComponent* Owner) : TComponent(Owner) {}

void TService::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

TCurrentStatus TService::Status() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

SERVICE_STATUS_PROCESS TService::CurrentStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    SERVICE_STATUS_PROCESS status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | (Interactive ? SERVICE_INTERACTIVE_PROCESS : 0);
    status.dwCurrentState = StateOf[status_];
    if (status_ != csStartPending && status_ != csStopPending && status_ != csStopped)
        status.dwControlsAccepted = (AllowStop ? SERVICE_ACCEPT_STOP : 0) |
                                    (AllowPause ? SERVICE_ACCEPT_PAUSE_CONTINUE : 0) | SERVICE_ACCEPT_SHUTDOWN;
    status.dwWin32ExitCode = exitCode_;
    status.dwServiceSpecificExitCode = specificExitCode_;
    status.dwCheckPoint = checkPoint_;
    status.dwWaitHint = IsPending(status_) ? static_cast<DWORD>(WaitHint) : 0;
    // Once stopped the process id is reported as 0.
    status.dwProcessId = status_ == csStopped ? 0 : static_cast<DWORD>(getpid());
    return status;
}

void TService::ReportStatus()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (IsPending(status_))
        ++checkPoint_;
    // The lock is released first because SendStatus calls CurrentStatus, which takes the same
    // non-recursive mutex_.
    lock.unlock();
    SendStatus();
}

void TService::SetStatus(TCurrentStatus Value)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the step from a settled state into a pending one records where to return. For
        // example, Running to PausePending stores Running, and a later pending state keeps it.
        if (IsPending(Value) && !IsPending(status_))
            beforePending_ = status_;
        status_ = Value;
        // Each new state restarts the check point at 0; only ReportStatus advances it.
        checkPoint_ = 0;
    }
    SendStatus();
}

void TService::SendStatus()
{
    std::lock_guard<std::mutex> lock(reportMutex_);
    if (OnReport)
        OnReport(CurrentStatus());
}

void TService::LogMessage(const std::string& Message)
{
    ReportError(Name(), Message);
}

void TService::Controller(DWORD CtrlCode)
{
    // The pending state is reported before the work is done. Every code, even one that changes
    // nothing here (interrogate, or pause while paused), is still queued, and the handlers check
    // the state again.
    const TCurrentStatus now = Status();
    const bool active = now == csRunning || now == csPaused;
    if ((CtrlCode == SERVICE_CONTROL_STOP || CtrlCode == SERVICE_CONTROL_SHUTDOWN) && active)
        SetStatus(csStopPending);
    else if (CtrlCode == SERVICE_CONTROL_PAUSE && now == csRunning)
        SetStatus(csPausePending);
    else if (CtrlCode == SERVICE_CONTROL_CONTINUE && now == csPaused)
        SetStatus(csContinuePending);
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(CtrlCode);
    const HWND window = window_;
    lock.unlock();
    // Outside Main's loop the window is 0, so nothing is posted and the code waits in the queue
    // for the next HandleRequests.
    if (window)
        PostMessage(window, ServiceRequestMessage, 0, 0);
}

void TService::HandleRequests()
{
    for (;;) {
        // The lock is held only to take one code. Codes queued while a handler runs are handled by
        // this same loop.
        std::unique_lock<std::mutex> lock(mutex_);
        if (requests_.empty())
            return;
        const DWORD code = requests_.front();
        requests_.pop_front();
        lock.unlock();
        switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // A finished stop ends the message loop and leaves any later codes unhandled. A
            // refused stop goes on with the queue.
            if (DoStop()) {
                PostQuitMessage(0);
                return;
            }
            break;
        case SERVICE_CONTROL_PAUSE: DoPause(); break;
        case SERVICE_CONTROL_CONTINUE: DoContinue(); break;
        case SERVICE_CONTROL_INTERROGATE: ReportStatus(); break;
        default: break;
        }
    }
}

// Raised tells an escaping exception apart from a handler that set its flag to false.
bool TService::Call(const char* What, const std::function<void(bool&)>& Handler, bool& Raised)
{
    Raised = false;
    bool result = true;
    try {
        Handler(result);
    } catch (const std::exception& e) {
        LogMessage(std::string(What) + " failed: " + e.what());
        Raised = true;
        result = false;
    } catch (...) {
        LogMessage(std::string(What) + " failed with an unknown exception");
        Raised = true;
        result = false;
    }
    return result;
}

void TService::Main()
{
    // The window's messages arrive on this thread, so queued codes are handled by the service
    // thread's own loop.
    const HWND window = AllocateHWnd([this](TMessage& Message) {
        if (Message.Msg == ServiceRequestMessage)
            HandleRequests();
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
    }
    RunService();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = 0;
    }
    DeallocateHWnd(window);
}

void TService::RunService()
{
    SetStatus(csStartPending);
    bool raised = false;
    const bool started = !OnStart || Call("Start", [this](bool& Started) { OnStart(this, Started); }, raised);
    if (!started) {
        if (!raised)
            LogMessage("Start failed: the service did not start");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // For example, an exception gives ERROR_EXCEPTION_IN_SERVICE. Win32ErrCode 5 gives 5.
            // With both 0, ERROR_SERVICE_SPECIFIC_ERROR is reported with ErrCode.
            exitCode_ = raised ? ERROR_EXCEPTION_IN_SERVICE
                        : Win32ErrCode ? Win32ErrCode
                                       : ERROR_SERVICE_SPECIFIC_ERROR;
            specificExitCode_ = exitCode_ == ERROR_SERVICE_SPECIFIC_ERROR ? ErrCode : 0;
        }
        SetStatus(csStopped);
        return;
    }
    SetStatus(csRunning);
    HandleRequests(); // those that came during the start
    // Returns after HandleRequests posts the quit message for a finished stop.
    TMessageQueue::ForCurrentThread()->Run();
}

bool TService::DoStop()
{
    // A stop that came during the start, or during a pending pause, got no pending state from
    // Controller, so it is set here.
    if (Status() != csStopPending)
        SetStatus(csStopPending);
    bool raised = false;
    const bool stopped = !OnStop || Call("Stop", [this](bool& Stopped) { OnStop(this, Stopped); }, raised);
    // An exception still counts as stopped, but with an exit code. A refusal returns to the state
    // saved when the pending state began.
    if (stopped || raised) {
        if (raised) {
            std::lock_guard<std::mutex> lock(mutex_);
            exitCode_ = ERROR_EXCEPTION_IN_SERVICE;
        }
        SetStatus(csStopped);
        return true;
    }
    SetStatus(beforePending_);
    return false;
}

void TService::DoPause()
{
    // Controller sets PausePending only from csRunning; any other pause code leaves the state as
    // it was.
    if (Status() != csPausePending)
        return; // not running: nothing to pause
    bool raised = false;
    const bool paused = !OnPause || Call("Pause", [this](bool& Paused) { OnPause(this, Paused); }, raised);
    // An exception counts as a refusal and returns the service to running.
    SetStatus(paused ? csPaused : csRunning);
}

void TService::DoContinue()
{
    if (Status() != csContinuePending)
        return;
    bool raised = false;
    const bool continued =
        !OnContinue || Call("Continue", [this](bool& Continued) { OnContinue(this, Continued); }, raised);
    SetStatus(continued ? csRunning : csPaused);
}
