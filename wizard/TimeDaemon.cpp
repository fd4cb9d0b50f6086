/*
 * Finds the machine's time daemon and wraps it so that the wizard can ask whether it runs, stop it
 * and set it to start manually. When systemd runs and the state root is not moved, known units are
 * asked about through systemctl; otherwise the service manager is asked through the service
 * handler and the service control calls. Two TTimeDaemon classes implement the three calls, and
 * each failure returns false with its reason in Why.
 */
#include "TimeDaemon.h"

#include "base/Paths.h"
#include "components/Aservicehandler.h"
#include "components/Astringtable.h"
#include "os/ServiceControl.h"
#include "os/Systemd.h"
#include "rtl/Strings.h"

// The order of this list decides which daemon wins when several are found.
const std::vector<std::string> KnownTimeDaemons = {"chrony", "systemd-timesyncd", "ntpsec", "ntp", "openntpd"};

namespace {

// As long as the service handler waits for a service to stop, at most.
constexpr int StopBoundMs = 60000;
// The bound for each systemctl query and for disable.
constexpr int QueryBoundMs = 10000;

class TSystemdTimeDaemon : public TTimeDaemon {
public:
    TSystemdTimeDaemon(std::string Unit, TSystemctl Systemctl, TSystemctlTexts Texts)
        : TTimeDaemon(std::move(Unit)), systemctl_(std::move(Systemctl)), texts_(std::move(Texts))
    {
    }

    // Only an exit status of 0 from "is-active --quiet" counts as running.
    bool Running() override { return systemctl_({"is-active", "--quiet", Name()}, QueryBoundMs).ExitCode == 0; }

    bool Stop(std::string& Why) override { return Run({"stop", Name()}, StopBoundMs, Why); }

    bool SetManualStart(std::string& Why) override { return Run({"disable", Name()}, QueryBoundMs, Why); }

private:
    bool Run(const std::vector<std::string>& Arguments, int TimeoutMs, std::string& Why)
    {
        const TProgramResult result = systemctl_(Arguments, TimeoutMs);
        // Success needs all three: the program started, it did not time out, and it exited with 0.
        if (result.Started && !result.TimedOut && result.ExitCode == 0)
            return true;
        const std::string command = "systemctl " + Arguments.front();
        // The reason is chosen in order: a timeout gives the timeout text with seconds (60000 ms
        // shows as 60), empty output gives the failure text with the exit code, and otherwise
        // systemctl's trimmed output is used.
        if (result.TimedOut)
            Why = FormatMessage(texts_.TimedOut, {command, TimeoutMs / 1000});
        else if (Trim(result.Output).empty())
            Why = FormatMessage(texts_.Failed, {command, result.ExitCode});
        else
            Why = Trim(result.Output); // systemctl's own words
        return false;
    }

    TSystemctl systemctl_;
    TSystemctlTexts texts_;
};

// The state of a service as anyone may ask for it.
TAServiceStatus QueriedStatus(const std::string& Name)
{
    // A fresh handler with no owner is used for each query.
    TAServiceHandler handler(nullptr);
    handler.ServiceName = Name;
    return handler.GetStatus();
}

class TManagedTimeDaemon : public TTimeDaemon {
public:
    explicit TManagedTimeDaemon(std::string Name) : TTimeDaemon(std::move(Name)) { handler_.ServiceName = this->Name(); }

    bool Running() override { return handler_.GetStatus() == ssRunning; }

    // The service handler's stop, whose wait is bounded.
    bool Stop(std::string& Why) override
    {
        // Stop reports through LastError, where 0 means success.
        handler_.Stop();
        if (handler_.LastError() == 0)
            return true;
        Why = ErrorOf(handler_.LastError(), handler_.ErrorText());
        return false;
    }

    bool SetManualStart(std::string& Why) override
    {
        // Manual start is set through the service control calls: connect rights for the manager
        // and change-config rights for the service, with the start type set to demand.
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenService(manager, Name().c_str(), SERVICE_CHANGE_CONFIG) : nullptr;
        const bool changed = service && ChangeServiceConfig(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START,
                                                            SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr);
        // The error is read before the handles are closed, so the code kept is that of the failed
        // open or change.
        const DWORD error = changed ? 0 : GetLastError();
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
        if (!changed)
            Why = ErrorOf(static_cast<int32_t>(error), SystemErrorMessage(error));
        return changed;
    }

private:
    static std::string ErrorOf(int32_t Code, const std::string& Text)
    {
        return Trim(Text) + " (" + std::to_string(Code) + ")";
    }

    TAServiceHandler handler_{nullptr};
};

} // namespace

std::unique_ptr<TTimeDaemon> FindSystemdTimeDaemon(TSystemctl Systemctl, const TSystemctlTexts& Texts)
{
    // Two passes: every known daemon is checked for active before any is checked for enabled, so
    // an active daemon later in the list wins over an enabled but stopped one earlier in it.
    for (const char* state : {"is-active", "is-enabled"})
        for (const std::string& name : KnownTimeDaemons) {
            const TProgramResult result = Systemctl({state, "--quiet", name + ".service"}, QueryBoundMs);
            if (result.Started && !result.TimedOut && result.ExitCode == 0)
                return std::make_unique<TSystemdTimeDaemon>(name + ".service", Systemctl, Texts);
        }
    return nullptr;
}

// Found also by a user who may not change it, so that the steps it cannot take are reported.
std::unique_ptr<TTimeDaemon> FindManagedTimeDaemon()
{
    std::string installed;
    for (const std::string& name : KnownTimeDaemons) {
        const TAServiceStatus status = QueriedStatus(name);
        if (status == ssRunning)
            return std::make_unique<TManagedTimeDaemon>(name);
        // The first daemon that is installed but not running is remembered while the scan goes on
        // looking for a running one. Not installed, no manager and access denied do not count as
        // installed.
        if (status != ssNotInstalled && status != ssNoManager && status != ssAccessDenied && installed.empty())
            installed = name;
    }
    return installed.empty() ? nullptr : std::make_unique<TManagedTimeDaemon>(installed);
}

std::unique_ptr<TTimeDaemon> FindTimeDaemon(const TSystemctlTexts& Texts)
{
    // A moved state root keeps its hands off the machine's own units.
    return SystemdRuns() && !StateRootMoved() ? FindSystemdTimeDaemon(Systemctl, Texts) : FindManagedTimeDaemon();
}
