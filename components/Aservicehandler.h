#pragma once
// TAServiceHandler: control of one service by name through the service control manager:
// install and remove it, start, stop, pause, continue and interrogate it, read its state and
// process id, and (with Interval above 0) tell the owner when its state changes.
//
// Every operation opens the manager and the service afresh and closes both before it returns.
// Operations run on the caller's thread and wait by sleeping, a second at a time, while the
// service is in the pending state they caused. A wait ends when the service makes no progress
// (neither state nor check point changes) within its wait hint (at least 1 s), and after 60 s
// in all; the operation then fails with 1053. Failures set LastError and ErrorText and fire
// OnError and OnErrorEx; nothing is thrown, except the registry's exception when the
// description cannot be written.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "rtl/Component.h"

class TTimer;

enum TAServiceStatus {
    ssAccessDenied, // the manager refused the state query, or it failed
    ssNotInstalled, // the service did not open
    ssStopped,
    ssStartPending,
    ssStopPending,
    ssRunning,
    ssContinuePending,
    ssPausePending,
    ssPaused,
    ssNoManager // no service manager runs to be asked
};

enum TAServiceFlag { sfAutoStart, sfDisabled, sfErrorIgnore, sfErrorCritical, sfErrorSevere, sfInteractive };
using TAServiceFlags = std::set<TAServiceFlag>;

using TAServiceErrorEvent = std::function<void(TObject* Sender, int32_t ErrorCode, const std::string& ErrorText)>;
using TAServiceErrorExEvent = std::function<void(TObject* Sender, int32_t ErrorCode, const std::string& Operation,
                                                 const std::string& ErrorText)>;

class TAServiceHandler : public TComponent {
public:
    explicit TAServiceHandler(TComponent* Owner);
    ~TAServiceHandler() override;

    std::string ServiceName;
    std::string DisplayName;
    std::string BinaryPath;
    std::string StartName; // empty: the system account
    // Kept for the callers' sake only: it is never stored, logged or passed on (the manager
    // needs no password to run a service as its account).
    std::string Password;
    std::string Description;
    int32_t LastError() const { return lastError_; }
    int32_t Interval() const { return interval_; }
    void SetInterval(int32_t Value);
    int32_t ProcessId() { return GetProcessId(); }
    const std::string& ErrorText() const { return errorText_; }
    TAServiceStatus Status() { return GetStatus(); }
    TAServiceFlags Flags;

    TNotifyEvent OnStatusChange;
    TAServiceErrorEvent OnError;
    TAServiceErrorExEvent OnErrorEx;

    void Install(bool AutoStart);
    void Uninstall();
    void Start();
    void Stop();
    void Pause();
    void Continue();
    void Interrogate();
    // Plain queries: they ask only for the rights a query needs, which every user has, record no
    // error and leave LastError and ErrorText as they are.
    TAServiceStatus GetStatus();
    int32_t GetProcessId();
    // Records the calling thread's last system error for the operation; a code above 0 other
    // than 997 gets its system text and fires OnError, then OnErrorEx.
    void SetError(const std::string& Operation);

private:
    struct THandles;
    // The common frame: clears the error and opens the manager (and the service when asked);
    // on failure records it for Operation and returns false.
    bool Open(THandles& Handles, bool WithService, const std::string& Operation);
    // Sends the control and waits while the service is in Pending.
    void PauseOrContinue(const std::string& Operation, uint32_t Control, uint32_t Pending);
    // Records Code as the failure of Operation.
    void Fail(const std::string& Operation, uint32_t Code);
    void DoStatusChange();

    TTimer* timer_;
    int32_t interval_ = 0;
    TAServiceStatus lastReported_ = ssAccessDenied;
    int32_t lastError_ = 0;
    std::string errorText_;
};
