#pragma once
// The service framework's service class: what a service program derives its service module
// from. The framework runs the module's start, stop, pause and continue events on its service
// thread, one after the other, and reports each change of state (seven states, check point,
// wait hint, process id) to the service manager or, in the foreground, to the terminal. The
// service thread pumps its message queue between the events, so that components made by the
// start event (timers, message-driven sockets) get their messages there.
// Control codes arrive through the control handler the module returns from GetControlHandler,
// which hands them to Controller.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "WinSvc.h"
#include "rtl/Component.h"
#include "rtl/Messages.h"

enum TCurrentStatus { csStopped, csStartPending, csStopPending, csRunning, csContinuePending, csPausePending, csPaused };
enum TStartType { stBoot, stSystem, stAuto, stManual, stDisabled };
enum TErrorSeverity { esIgnore, esNormal, esSevere, esCritical };

class TService;
// Started, Stopped, Paused and Continued are true when the event is called; false refuses.
using TStartEvent = std::function<void(TService* Sender, bool& Started)>;
using TStopEvent = std::function<void(TService* Sender, bool& Stopped)>;
using TPauseEvent = std::function<void(TService* Sender, bool& Paused)>;
using TContinueEvent = std::function<void(TService* Sender, bool& Continued)>;
using TServiceController = void (*)(DWORD CtrlCode);

class TService : public TComponent {
public:
    explicit TService(TComponent* Owner);

    // The service's name is the component's Name. These settings are what "INSTALL" registers.
    std::string DisplayName;
    bool Interactive = false;
    TStartType StartType = stAuto;
    TErrorSeverity ErrorSeverity = esNormal;
    std::string ServiceStartName; // empty: the system account
    bool AllowStop = true;
    bool AllowPause = true;
    int WaitHint = 5000; // ms, reported with every pending state

    // Reported when the service stops after a failed start: Win32ErrCode, or else
    // ERROR_SERVICE_SPECIFIC_ERROR with ErrCode.
    DWORD Win32ErrCode = 0;
    DWORD ErrCode = 0;

    TStartEvent OnStart;
    TStopEvent OnStop;
    TPauseEvent OnPause;
    TContinueEvent OnContinue;
    TNotifyEvent OnDestroy;

    TCurrentStatus Status() const;
    // Reports the state again; in a pending state this advances the check point, which tells
    // the waiting caller that a long start or stop still makes progress.
    void ReportStatus();
    // An error line to syslog and stderr.
    void LogMessage(const std::string& Message);

    // The control handler: a plain function that hands the code to this module's Controller.
    virtual TServiceController GetControlHandler() = 0;
    // Takes a control code (on the dispatcher's thread): reports the pending state it causes and
    // leaves the work to the service thread's message loop.
    void Controller(DWORD CtrlCode);

    // Run by the framework: the service thread's body, from start to stopped.
    void Main();
    // Run by the framework before it frees the module: fires OnDestroy while the module is
    // still whole (from the destructor, a handler would find the module's own members gone).
    void DoDestroy();
    // Where the framework sends each status report.
    std::function<void(const SERVICE_STATUS_PROCESS&)> OnReport;
    // The status as last reported.
    SERVICE_STATUS_PROCESS CurrentStatus() const;

private:
    // Start, then the message loop until a stop is done.
    void RunService();
    void SetStatus(TCurrentStatus Value);
    // Reports what is current, one report at a time, so that the last report is the last state.
    void SendStatus();
    // Handles the control codes taken so far; after a stop it ends the service thread's loop.
    void HandleRequests();
    // Runs an event handler (none assigned: true); an escaping exception is logged and gives
    // false with Raised set.
    bool Call(const char* What, const std::function<void(bool&)>& Handler, bool& Raised);
    bool DoStop();
    void DoPause();
    void DoContinue();

    mutable std::mutex mutex_;
    std::mutex reportMutex_;
    std::deque<DWORD> requests_;
    HWND window_ = 0; // the service thread's target for "control codes waiting"; 0 outside its loop
    TCurrentStatus status_ = csStopped;
    TCurrentStatus beforePending_ = csStopped; // where a refused stop, pause or continue returns to
    DWORD checkPoint_ = 0;
    DWORD exitCode_ = 0;
    DWORD specificExitCode_ = 0;
};
