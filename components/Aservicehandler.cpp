/*
 * Carries out the service handler's operations against the Windows service control manager. Each
 * operation builds a THandles on the stack and opens through Open, which first clears the previous
 * error. It then makes one manager call and, for a state change, polls with WaitWhilePending; a
 * missed target state becomes a code through MissedStateCode and Fail. The THandles destructor
 * closes whatever was opened. Operations that change state end with DoStatusChange, which also
 * runs on each timer tick. All errors pass through SetError, which reads the thread's last system
 * error, so no system call may come between a failing call and it.
 */
#include "Aservicehandler.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "os/Registry.h"
#include "os/ServiceCommandLine.h"
#include "os/ServiceControl.h"
#include "rtl/Timer.h"

namespace {

// Both the polling period and the floor for a service's wait hint.
constexpr DWORD PollMs = 1000;
// The longest wait for a pending state to end, however much progress the service reports.
constexpr uint64_t WaitCapMs = 60000;

void Sleep(DWORD Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

enum TWaitEnd { weLeft, weQueryFailed, weTimedOut };

// Sleeps a second, queries, and again while the service stays in Pending and makes progress
// (state or check point change) within its wait hint, at least 1 s, and for 60 s at most.
// Status holds the last state read.
TWaitEnd WaitWhilePending(SC_HANDLE Service, DWORD Pending, SERVICE_STATUS& Status)
{
    // Worked case: wait hint 3000 ms and a check point that never moves. The first poll at about 1
    // s counts as progress, and polls at 2 s and 3 s do not. At 4 s now minus progressed reaches
    // 3000, so the wait ends with weTimedOut.
    const uint64_t begun = GetTickCount64();
    uint64_t progressed = begun;
    bool first = true;
    // The caller's Status is copied here but is only compared from the second poll on, because the
    // first poll always counts as progress.
    SERVICE_STATUS last = Status;
    for (;;) {
        Sleep(PollMs);
        if (!QueryServiceStatus(Service, &Status))
            return weQueryFailed;
        if (Status.dwCurrentState != Pending)
            return weLeft;
        const uint64_t now = GetTickCount64();
        if (first || Status.dwCheckPoint != last.dwCheckPoint || Status.dwCurrentState != last.dwCurrentState)
            progressed = now;
        first = false;
        last = Status;
        // The wait hint is read afresh on each poll, so a service can lengthen or shorten its own
        // allowance, but never beyond WaitCapMs from the start.
        if (now - progressed >= std::max(Status.dwWaitHint, PollMs) || now - begun >= WaitCapMs)
            return weTimedOut;
    }
}

// Why a service did not reach the state an operation waited for: its own exit code when it
// stopped with one, 1067 when it stopped without one, 1053 when it is still on its way.
DWORD MissedStateCode(const SERVICE_STATUS& Status, TWaitEnd End)
{
    // A timed-out wait gives 1053 even when the last state read was STOPPED. A service that
    // stopped on its own with exit code 0 gives 1067.
    if (End == weTimedOut || Status.dwCurrentState != SERVICE_STOPPED)
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    return Status.dwWin32ExitCode ? Status.dwWin32ExitCode : ERROR_PROCESS_ABORTED;
}

TAServiceStatus StatusFromState(DWORD State)
{
    // The manager's states run from SERVICE_STOPPED (1) to SERVICE_PAUSED (7), and adding 1 lands
    // on the matching enum member. For example, SERVICE_RUNNING (4) becomes ssRunning (5);
    // anything outside that range reads as ssAccessDenied.
    return State >= SERVICE_STOPPED && State <= SERVICE_PAUSED ? static_cast<TAServiceStatus>(State + 1)
                                                               : ssAccessDenied;
}

} // namespace

struct TAServiceHandler::THandles {
    SC_HANDLE Manager = nullptr;
    SC_HANDLE Service = nullptr;

    // Opens the manager and, when asked, the service Name, each with the access given (full access
    // unless told otherwise); false when either fails.
    bool Open(const std::string& Name, bool WithService, DWORD ManagerAccess = SC_MANAGER_ALL_ACCESS,
              DWORD ServiceAccess = SERVICE_ALL_ACCESS)
    {
        Manager = OpenSCManager(nullptr, nullptr, ManagerAccess);
        if (Manager && WithService)
            Service = OpenService(Manager, Name.c_str(), ServiceAccess);
        // When the manager opens but the service does not, Manager stays set; GetStatus relies on
        // this to tell ssNotInstalled apart.
        return Manager && (Service || !WithService);
    }
    // Opens both with no more than a query of the service's state needs, which every user may
    // ask: a user who may not control the service still sees its state.
    bool OpenForQuery(const std::string& Name) { return Open(Name, true, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS); }
    // Resets to null, so the destructor never closes the same service handle twice.
    void CloseService()
    {
        if (Service)
            CloseServiceHandle(Service);
        Service = nullptr;
    }
    ~THandles()
    {
        CloseService();
        if (Manager)
            CloseServiceHandle(Manager);
    }
};

// The timer belongs to this component and stays off until SetInterval receives a value above 0.
TAServiceHandler::TAServiceHandler(TComponent* Owner) : TComponent(Owner), timer_(new TTimer(this))
{
    timer_->SetEnabled(false);
    timer_->SetInterval(0);
    timer_->OnTimer = [this](TObject*) { DoStatusChange(); };
}

TAServiceHandler::~TAServiceHandler() = default;

void TAServiceHandler::SetInterval(int32_t Value)
{
    if (Value == interval_)
        return;
    interval_ = Value;
    // A negative interval is stored as given, but the timer gets 0 and is switched off.
    timer_->SetInterval(static_cast<uint32_t>(std::max(Value, 0)));
    timer_->SetEnabled(Value > 0);
}

bool TAServiceHandler::Open(THandles& Handles, bool WithService, const std::string& Operation)
{
    lastError_ = 0;
    errorText_.clear();
    if (Handles.Open(ServiceName, WithService))
        return true;
    SetError(Operation);
    return false;
}

void TAServiceHandler::Install(bool AutoStart)
{
    THandles handles;
    if (!Open(handles, false, "Install"))
        return;
    const DWORD type = SERVICE_WIN32_OWN_PROCESS | (Flags.count(sfInteractive) ? SERVICE_INTERACTIVE_PROCESS : 0);
    DWORD start = SERVICE_DEMAND_START;
    if (Flags.count(sfAutoStart) || AutoStart)
        start = SERVICE_AUTO_START;
    // Assignment order sets precedence: sfDisabled overrides auto start.
    if (Flags.count(sfDisabled))
        start = SERVICE_DISABLED;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    if (Flags.count(sfErrorIgnore))
        errorControl = SERVICE_ERROR_IGNORE;
    if (Flags.count(sfErrorSevere))
        errorControl = SERVICE_ERROR_SEVERE;
    // Critical overrides severe, which overrides ignore.
    if (Flags.count(sfErrorCritical))
        errorControl = SERVICE_ERROR_CRITICAL;
    // A program path with a blank is quoted, so that no shorter path could be taken for it.
    handles.Service = CreateService(handles.Manager, ServiceName.c_str(), DisplayName.c_str(), SERVICE_ALL_ACCESS,
                                    type, start, errorControl, QuoteImagePath(BinaryPath).c_str(), nullptr, nullptr,
                                    "", StartName.empty() ? nullptr : StartName.c_str(), nullptr);
    if (!handles.Service) {
        SetError("Install");
        return;
    }
    // The description is written to the service's registry key. OpenKey is told not to create it,
    // so if the key is missing the description is simply not written.
    handles.CloseService();
    if (Description.empty())
        return;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey("System\\CurrentControlSet\\Services\\" + ServiceName, false))
        registry.WriteString("Description", Description);
}

void TAServiceHandler::Uninstall()
{
    THandles handles;
    if (!Open(handles, true, "Uninstall"))
        return;
    SERVICE_STATUS status;
    TWaitEnd end = weLeft;
    if (ControlService(handles.Service, SERVICE_CONTROL_STOP, &status)) // refused: not running, no error
        end = WaitWhilePending(handles.Service, SERVICE_STOP_PENDING, status);
    // The service is deleted even when it did not stop in time; that case is still reported as
    // 1053.
    if (!DeleteService(handles.Service))
        SetError("Uninstall");
    else if (end == weTimedOut)
        Fail("Uninstall", ERROR_SERVICE_REQUEST_TIMEOUT); // deleted when it stops
    handles.CloseService();
    Sleep(2000);
}

void TAServiceHandler::Start()
{
    THandles handles;
    if (!Open(handles, true, "Start"))
        return;
    if (!StartService(handles.Service, 0, nullptr)) {
        SetError("Start");
    } else {
        SERVICE_STATUS status;
        // Set before the wait, which copies it as its starting sample.
        status.dwCurrentState = SERVICE_START_PENDING;
        const TWaitEnd end = WaitWhilePending(handles.Service, SERVICE_START_PENDING, status);
        // SetError picks up the failed query's own error code.
        if (end == weQueryFailed)
            SetError("Start");
        else if (status.dwCurrentState != SERVICE_RUNNING)
            Fail("Start", MissedStateCode(status, end));
    }
    handles.CloseService();
    DoStatusChange();
}

void TAServiceHandler::Stop()
{
    THandles handles;
    if (!Open(handles, true, "Stop"))
        return;
    SERVICE_STATUS status;
    if (!ControlService(handles.Service, SERVICE_CONTROL_STOP, &status)) {
        SetError("Stop");
    } else {
        const TWaitEnd end = WaitWhilePending(handles.Service, SERVICE_STOP_PENDING, status);
        // The service left stop-pending but went back to running or paused, so it turned the stop
        // down (1052). Any other missed stop counts as a time-out (1053).
        const bool refused = status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_PAUSED;
        if (end == weQueryFailed)
            SetError("Stop");
        else if (status.dwCurrentState != SERVICE_STOPPED)
            Fail("Stop", end != weTimedOut && refused ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL : ERROR_SERVICE_REQUEST_TIMEOUT);
    }
    handles.CloseService();
    DoStatusChange();
}

void TAServiceHandler::Pause() { PauseOrContinue("Pause", SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_PENDING); }

void TAServiceHandler::Continue() { PauseOrContinue("Continue", SERVICE_CONTROL_CONTINUE, SERVICE_CONTINUE_PENDING); }

void TAServiceHandler::PauseOrContinue(const std::string& Operation, uint32_t Control, uint32_t Pending)
{
    THandles handles;
    if (!Open(handles, true, Operation))
        return;
    SERVICE_STATUS status;
    if (!ControlService(handles.Service, Control, &status))
        SetError(Operation);
    else if (WaitWhilePending(handles.Service, Pending, status) == weTimedOut)
        Fail(Operation, ERROR_SERVICE_REQUEST_TIMEOUT); // where it ended up is not examined
    handles.CloseService();
    DoStatusChange();
}

void TAServiceHandler::Interrogate()
{
    THandles handles;
    if (!Open(handles, true, "Interrogate"))
        return;
    SERVICE_STATUS status;
    // Gives the service one poll period to answer before DoStatusChange reads its state.
    if (ControlService(handles.Service, SERVICE_CONTROL_INTERROGATE, &status))
        Sleep(PollMs);
    else
        SetError("Interrogate");
    handles.CloseService();
    DoStatusChange();
}

TAServiceStatus TAServiceHandler::GetStatus()
{
    THandles handles;
    if (!handles.OpenForQuery(ServiceName)) {
        // Any failure to open the service, including a refused query right, reads as
        // ssNotInstalled.
        if (handles.Manager)
            return ssNotInstalled;
        // Only the manager was tried here, so the last error is the one OpenSCManager left.
        return GetLastError() == RPC_S_SERVER_UNAVAILABLE ? ssNoManager : ssAccessDenied;
    }
    SERVICE_STATUS status;
    return QueryServiceStatus(handles.Service, &status) ? StatusFromState(status.dwCurrentState) : ssAccessDenied;
}

int32_t TAServiceHandler::GetProcessId()
{
    THandles handles;
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    // Every failure, opening or querying, returns 0 and records no error.
    if (!handles.OpenForQuery(ServiceName) ||
        !QueryServiceStatusEx(handles.Service, SC_STATUS_PROCESS_INFO, reinterpret_cast<uint8_t*>(&status),
                              sizeof status, &needed))
        return 0;
    return static_cast<int32_t>(status.dwProcessId);
}

void TAServiceHandler::SetError(const std::string& Operation)
{
    // Must run before any other system call, which could overwrite the thread's last error.
    lastError_ = static_cast<int32_t>(GetLastError());
    errorText_.clear();
    // A code of 0, a negative code, or 997 is stored in LastError but gets no text and fires no
    // event.
    if (lastError_ <= 0 || lastError_ == static_cast<int32_t>(ERROR_IO_PENDING))
        return;
    errorText_ = SystemErrorMessage(static_cast<DWORD>(lastError_));
    if (OnError)
        OnError(this, lastError_, errorText_);
    if (OnErrorEx)
        OnErrorEx(this, lastError_, Operation, errorText_);
}

void TAServiceHandler::Fail(const std::string& Operation, uint32_t Code)
{
    // The code is put where SetError reads it, so a made-up failure such as 1053 follows the same
    // path as a real one.
    SetLastError(Code);
    SetError(Operation);
}

void TAServiceHandler::DoStatusChange()
{
    // With no handler set, no status query is made.
    if (!OnStatusChange)
        return;
    const TAServiceStatus status = GetStatus();
    // lastReported_ starts as ssAccessDenied, so the first state other than that is reported and
    // repeats are not.
    if (status == lastReported_)
        return;
    lastReported_ = status;
    OnStatusChange(this);
}
