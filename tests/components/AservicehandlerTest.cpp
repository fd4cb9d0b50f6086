// The service handler against a service manager daemon of the test's own, with the test service
// program, chronyd as a simple service, and an unprivileged caller.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "components/Aservicehandler.h"
#include "os/Registry.h"
#include "os/ServiceControl.h"
#include "os/ServiceDatabase.h"
#include "rtl/Messages.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds on the monotonic clock. Tests use it to bound how long a blocking handler
// call waited, and wall-clock changes cannot skew it.
int64_t MsSince(Clock::time_point Start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// One captured error event. Operation stays empty for OnError, which carries no operation name,
// and is filled only from OnErrorEx.
struct TErrorSeen {
    int32_t Code;
    std::string Operation, Text;
};

// Every test gets a fresh state folder, its own service manager daemon and a handler whose two
// error events are recorded, so a test can count how often each event fired.
class ServiceHandlerTest : public testing::Test {
protected:
    ServiceHandlerTest()
    {
        // Checks that the sender is this handler, then records the code and text with no
        // operation.
        handler_.OnError = [this](TObject* Sender, int32_t Code, const std::string& Text) {
            EXPECT_EQ(Sender, &handler_);
            errors_.push_back({Code, "", Text});
        };
        // The sender is not checked here; the operation name is kept so tests can tell which call
        // failed.
        handler_.OnErrorEx = [this](TObject*, int32_t Code, const std::string& Operation, const std::string& Text) {
            errorsEx_.push_back({Code, Operation, Text});
        };
    }

    // Options follow the test service path after one blank, and with none the bare path is used.
    // The ASSERT only leaves this helper, so the calling test carries on after a failed install.
    void InstallTestService(const std::string& Name, const std::string& Options = "", bool AutoStart = false)
    {
        handler_.ServiceName = Name;
        handler_.DisplayName = Name + " display";
        handler_.BinaryPath = TestServicePath() + (Options.empty() ? "" : " " + Options);
        handler_.Install(AutoStart);
        ASSERT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    }

    // EXPECT rather than ASSERT: a missing record fails the test but still returns a default
    // config, so the caller's checks run on.
    TServiceConfig Record(const std::string& Name)
    {
        TServiceConfig config;
        EXPECT_TRUE(TServiceDatabase().Read(Name, config)) << Name;
        return config;
    }

    // Starts or stops a service from outside the handler.
    void Control(const std::string& Name, bool Start)
    {
        // Both handles are opened with full access and closed in reverse order. A failure shows
        // only through the EXPECT, with the thread's last error printed.
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenService(manager, Name.c_str(), SERVICE_ALL_ACCESS);
        SERVICE_STATUS status;
        EXPECT_TRUE(Start ? StartService(service, 0, nullptr) : ControlService(service, SERVICE_CONTROL_STOP, &status))
            << GetLastError();
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    // Stores, daemon and files of this test's own.
    std::string folder_ = (UseFreshStateFolder(), std::string(std::getenv("TIKKORA_ROOT")));
    // The comma expression in folder_ runs UseFreshStateFolder before reading TIKKORA_ROOT.
    // Members initialise in declaration order, so this daemon and the handler are built after the
    // fresh folder exists and use it.
    TScmDaemon daemon_;
    TAServiceHandler handler_{nullptr};
    std::vector<TErrorSeen> errors_, errorsEx_;
};

TEST_F(ServiceHandlerTest, InstallTranslatesTheFlags)
{
    struct TCase {
        TAServiceFlags Flags;
        bool AutoStart;
        DWORD Type, Start, ErrorControl;
    };
    // Each case installs a new service and reads back its type, start and error control. The
    // AutoStart argument and sfAutoStart each give auto start, but sfDisabled wins over both. With
    // several error flags the most severe applies, so Ignore plus Critical gives
    // SERVICE_ERROR_CRITICAL. sfInteractive turns the type from 0x10 into 0x110.
    const TCase cases[] = {
        {{}, false, 0x10, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL},
        {{}, true, 0x10, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL},
        {{sfAutoStart}, false, 0x10, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL},
        {{sfAutoStart, sfDisabled}, true, 0x10, SERVICE_DISABLED, SERVICE_ERROR_NORMAL},
        {{sfErrorIgnore}, false, 0x10, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE},
        {{sfErrorSevere}, false, 0x10, SERVICE_DEMAND_START, SERVICE_ERROR_SEVERE},
        {{sfErrorIgnore, sfErrorCritical}, false, 0x10, SERVICE_DEMAND_START, SERVICE_ERROR_CRITICAL},
        {{sfErrorIgnore, sfErrorSevere, sfErrorCritical}, false, 0x10, SERVICE_DEMAND_START, SERVICE_ERROR_CRITICAL},
        {{sfAutoStart, sfInteractive}, false, 0x110, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL},
    };
    // The numbering gives each case its own service name (Flags0, Flags1 and so on), so no install
    // meets ERROR_SERVICE_EXISTS.
    int n = 0;
    for (const TCase& c : cases) {
        const std::string name = "Flags" + std::to_string(n++);
        handler_.Flags = c.Flags;
        InstallTestService(name, "", c.AutoStart);
        const TServiceConfig record = Record(name);
        EXPECT_EQ(record.Type, c.Type) << name;
        EXPECT_EQ(record.Start, c.Start) << name;
        EXPECT_EQ(record.ErrorControl, c.ErrorControl) << name;
        // With no account given, every case runs as LocalSystem.
        EXPECT_EQ(record.ObjectName, "LocalSystem");
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ServiceHandlerTest, InstallWritesTheDescriptionOnlyWhenThereIsOne)
{
    handler_.Description = "Keeps the clock right";
    // The password is set only to prove it is kept nowhere: not in any value of the service's key
    // and not in the daemon's log.
    handler_.Password = "n0t-to-be-kept";
    InstallTestService("Described");
    // Cleared before the second install, so the Description value must be left out altogether
    // rather than written empty.
    handler_.Description.clear();
    InstallTestService("Plain");
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(ServicesKeyPath) + "\\Described"));
    EXPECT_EQ(registry.ReadString("Description"), "Keeps the clock right");
    for (const std::string& value : registry.GetValueNames()) {
        TRegValueData data;
        ASSERT_TRUE(registry.ReadRawValue(value, data));
        EXPECT_EQ(data.Data.find("n0t-to-be-kept"), std::string::npos) << value;
    }
    EXPECT_EQ(daemon_.Log().find("n0t-to-be-kept"), std::string::npos);
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(ServicesKeyPath) + "\\Plain"));
    EXPECT_FALSE(registry.ValueExists("Description"));

    // The handler still names "Plain", so this second install fails. It must raise exactly one
    // OnErrorEx, which also proves the two earlier installs reported nothing.
    handler_.Install(false); // "Plain" once more
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_SERVICE_EXISTS));
    EXPECT_EQ(handler_.ErrorText(), "The specified service already exists.\r\n");
    ASSERT_EQ(errorsEx_.size(), 1u);
    EXPECT_EQ(errorsEx_[0].Operation, "Install");
}

TEST_F(ServiceHandlerTest, ProgramPathWithABlankRunsStopsAndUninstalls)
{
    const std::string blankFolder = folder_ + "/with blank";
    std::filesystem::create_directories(blankFolder);
    // The folder name holds a blank, so the copied program exercises quoting of the image path.
    std::filesystem::copy_file(TestServicePath(), blankFolder + "/svc");
    handler_.ServiceName = "Blank";
    handler_.BinaryPath = blankFolder + "/svc";
    handler_.Install(false);
    ASSERT_EQ(handler_.LastError(), 0);
    // The stored path is wrapped in double quotes because it contains a blank.
    EXPECT_EQ(Record("Blank").ImagePath, "\"" + blankFolder + "/svc\"");
    EXPECT_EQ(handler_.Status(), ssStopped);
    EXPECT_EQ(handler_.ProcessId(), 0);

    const auto started = Clock::now();
    handler_.Start();
    // Start blocks until the service is up, at least a second here.
    EXPECT_GE(MsSince(started), 1000);
    EXPECT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    EXPECT_EQ(handler_.Status(), ssRunning);
    const int32_t pid = handler_.ProcessId();
    ASSERT_GT(pid, 0);
    // Resolving /proc/<pid>/exe proves the running process is the copy in the folder with the
    // blank.
    EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(pid) + "/exe"), blankFolder + "/svc");

    handler_.Stop();
    EXPECT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    EXPECT_EQ(handler_.Status(), ssStopped);

    const auto uninstalled = Clock::now();
    handler_.Uninstall();
    // Uninstall blocks for at least two seconds, after which the status is ssNotInstalled rather
    // than ssStopped.
    EXPECT_GE(MsSince(uninstalled), 2000);
    EXPECT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    EXPECT_EQ(handler_.Status(), ssNotInstalled);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ServiceHandlerTest, PauseContinueAndInterrogate)
{
    InstallTestService("Pausable");
    // Pausing a stopped service fails with ERROR_SERVICE_NOT_ACTIVE. This is the only error of the
    // test, checked at the end as one OnErrorEx named "Pause".
    handler_.Pause();
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(handler_.ErrorText(), "The service has not been started.\r\n");
    handler_.Start();
    handler_.Pause();
    EXPECT_EQ(handler_.LastError(), 0);
    // Pause and Continue return only once the new state is visible to Status.
    EXPECT_EQ(handler_.Status(), ssPaused);
    handler_.Continue();
    EXPECT_EQ(handler_.Status(), ssRunning);
    handler_.Interrogate();
    EXPECT_EQ(handler_.LastError(), 0);
    handler_.Stop();
    ASSERT_EQ(errorsEx_.size(), 1u);
    EXPECT_EQ(errorsEx_[0].Operation, "Pause");
}

TEST_F(ServiceHandlerTest, ServiceThatEndsDuringStartFailsOnceWithItsCode)
{
    // With --exit-in-start the service process ends while it is still starting.
    InstallTestService("Quitter", "--exit-in-start");
    int changes = 0;
    handler_.OnStatusChange = [&changes](TObject*) { ++changes; };
    handler_.Start();
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_PROCESS_ABORTED));
    EXPECT_EQ(handler_.ErrorText(), "The process terminated unexpectedly.\r\n");
    // The failure is raised once through each event, not again by the status checks that follow.
    ASSERT_EQ(errors_.size(), 1u);
    ASSERT_EQ(errorsEx_.size(), 1u);
    EXPECT_EQ(errors_[0].Code, static_cast<int32_t>(ERROR_PROCESS_ABORTED));
    EXPECT_EQ(errorsEx_[0].Operation, "Start");
    EXPECT_EQ(errorsEx_[0].Text, handler_.ErrorText());
    EXPECT_EQ(changes, 1); // ssStopped, reported by the status check that ends Start

    // Plain queries leave the error for the caller.
    EXPECT_EQ(handler_.Status(), ssStopped);
    // After a failed start the process id reads 0, and these queries leave LastError and ErrorText
    // as Start set them.
    EXPECT_EQ(handler_.ProcessId(), 0);
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_PROCESS_ABORTED));
    EXPECT_FALSE(handler_.ErrorText().empty());
}

TEST_F(ServiceHandlerTest, ServiceThatThrowsInStartReportsTheException)
{
    // An exception thrown during start reaches the caller as ERROR_EXCEPTION_IN_SERVICE, with one
    // OnError.
    InstallTestService("Thrower", "--throw-in-start");
    handler_.Start();
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_EXCEPTION_IN_SERVICE));
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(ServiceHandlerTest, StartOfAServiceStuckInStartPendingEndsAtTheBound)
{
    // The service stays start-pending for 4000 ms but announces a wait hint of 1000 ms.
    InstallTestService("Stuck", "--hang-in-start=4000 --wait-hint=1000");
    const auto started = Clock::now();
    handler_.Start();
    const int64_t waited = MsSince(started);
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_SERVICE_REQUEST_TIMEOUT));
    EXPECT_EQ(handler_.ErrorText(),
              "The service did not respond to the start or control request in a timely fashion.\r\n");
    // Example: with a 1000 ms hint, the wait must last at least 1000 ms and end below 3900 ms,
    // before the 4000 ms hang is over.
    EXPECT_GE(waited, 1000);
    EXPECT_LT(waited, 3900) << "the wait was not bounded by the wait hint";
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(ServiceHandlerTest, PollingReportsOnlyChanges)
{
    InstallTestService("Polled");
    std::vector<TAServiceStatus> seen;
    // Each report records the status the handler holds at that moment.
    handler_.OnStatusChange = [this, &seen](TObject*) { seen.push_back(handler_.Status()); };
    // Runs this thread's message queue for the given time so the poll timer can fire.
    const auto pump = [](int Milliseconds) { TMessageQueue::ForCurrentThread()->RunFor(Milliseconds); };

    handler_.SetInterval(1000);
    // Setting the same interval again leaves it at 1000.
    handler_.SetInterval(1000);
    EXPECT_EQ(handler_.Interval(), 1000);
    // About two ticks fall in 2.5 s, yet only the first report, ssStopped, is recorded, because a
    // poll that finds no change stays silent.
    pump(2500);
    EXPECT_EQ(seen, std::vector<TAServiceStatus>{ssStopped});
    // Started behind the handler's back, so only polling can notice it.
    Control("Polled", true);
    pump(2500);
    EXPECT_EQ(seen, (std::vector<TAServiceStatus>{ssStopped, ssRunning}));
    // Another 1.5 s with the service still running adds nothing.
    pump(1500);
    EXPECT_EQ(seen.size(), 2u);

    // Interval 0 stops polling, so the stop that follows is never reported.
    handler_.SetInterval(0);
    Control("Polled", false);
    pump(2000);
    EXPECT_EQ(seen.size(), 2u) << "the timer ran on with interval 0";
}

TEST_F(ServiceHandlerTest, ChronydAsASimpleServiceStartsReportsItsProcessAndStops)
{
    const std::string chronyd = "/usr/sbin/chronyd";
    // Skips when no executable chronyd is present.
    if (access(chronyd.c_str(), X_OK) != 0)
        GTEST_SKIP() << "chronyd is not installed (scripts/setup installs it)";
    // Loopback only and harmless: no servers, no NTP port, the clock left alone (-x); its one
    // task, the command port, is on loopback, and every file of it is in the test's folder.
    const std::string config = folder_ + "/chrony.conf";
    std::ofstream(config) << "port 0\n" << ChronydOwnFiles(folder_, FreeUdpPort());
    // The service is created by the command-line tool as type simple. The handler is given only
    // its name, so it starts a service it did not install.
    const TCommandResult created = RunCommand({ToolPath("tikkora-sc"), "create", "chrony", "type=", "simple",
                                               "binPath=", chronyd + " -d -x -u root -f " + config});
    ASSERT_EQ(created.ExitCode, 0) << created.Out;
    handler_.ServiceName = "chrony";
    handler_.Start();
    EXPECT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    EXPECT_EQ(handler_.Status(), ssRunning);
    // chronyd writes its pid file some time after starting. The test waits up to 5 s and prints
    // the daemon log if the file never appears.
    ASSERT_TRUE(WaitUntil(5000, [&] { return std::filesystem::exists(folder_ + "/chronyd.pid"); })) << daemon_.Log();
    std::ifstream pidFile(folder_ + "/chronyd.pid");
    int32_t pid = 0;
    pidFile >> pid;
    // The handler's process id must match the id chronyd wrote itself.
    EXPECT_EQ(handler_.ProcessId(), pid);

    handler_.Pause();
    // A simple service does not accept pause, which fails with ERROR_INVALID_SERVICE_CONTROL.
    EXPECT_EQ(handler_.LastError(), static_cast<int32_t>(ERROR_INVALID_SERVICE_CONTROL));
    handler_.Stop();
    EXPECT_EQ(handler_.LastError(), 0) << handler_.ErrorText();
    EXPECT_EQ(handler_.Status(), ssStopped);
    // kill with signal 0 only probes for the process, and a nonzero result means Stop ended it.
    EXPECT_NE(kill(pid, 0), 0);
}

// A user who may only look sees the service's state (a query asks for no more) and is refused
// its start, which changes nothing.
TEST_F(ServiceHandlerTest, UnprivilegedCallerSeesTheStateAndIsRefusedTheStart)
{
    InstallTestService("Guarded");
    const TServiceConfig before = Record("Guarded");
    // The probe is copied to where other users can run it, then started as nobody with its groups
    // cleared.
    const TCommandResult probe =
        RunCommand({"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
                    CopyForOtherUsers(BuildDir() + "/tests/components/service-handler-probe"), "Guarded"});
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err;
    EXPECT_EQ(probe.Out, "status=2 start-error=5 errors=1 errors-ex=1\n"); // ssStopped, access denied
    // Image path and start type must be unchanged after the refused start.
    const TServiceConfig after = Record("Guarded");
    EXPECT_EQ(after.ImagePath, before.ImagePath);
    EXPECT_EQ(after.Start, before.Start);
    EXPECT_EQ(handler_.Status(), ssStopped);
}

// SetError reads the thread's last error.
TEST(ServiceHandler, CodesZeroAndIoPendingFireNothing)
{
    TAServiceHandler handler(nullptr);
    int events = 0;
    handler.OnError = [&events](TObject*, int32_t, const std::string&) { ++events; };
    handler.OnErrorEx = [&events](TObject*, int32_t, const std::string&, const std::string&) { ++events; };
    // For 0 and ERROR_IO_PENDING the code is stored in LastError, but the text stays empty and no
    // event fires.
    for (DWORD code : {ERROR_SUCCESS, ERROR_IO_PENDING}) {
        SetLastError(code);
        handler.SetError("Start");
        EXPECT_EQ(handler.LastError(), static_cast<int32_t>(code));
        EXPECT_EQ(handler.ErrorText(), "");
    }
    EXPECT_EQ(events, 0);
    // A real error fires both OnError and OnErrorEx, so events becomes 2.
    SetLastError(ERROR_ACCESS_DENIED);
    handler.SetError("Stop");
    EXPECT_EQ(handler.ErrorText(), "Access is denied.\r\n");
    EXPECT_EQ(events, 2);
}

// Not the manager's refusal (ssAccessDenied): there is no manager to refuse.
TEST(ServiceHandler, WithoutAManagerTheStatusSaysSo)
{
    UseFreshStateFolder(); // no daemon serves it
    TAServiceHandler handler(nullptr);
    handler.ServiceName = "TikkoraSync";
    // With no daemon serving the folder, Status reports ssNoManager, and Start fails with
    // RPC_S_SERVER_UNAVAILABLE.
    EXPECT_EQ(handler.Status(), ssNoManager);
    handler.Start();
    EXPECT_EQ(handler.LastError(), static_cast<int32_t>(RPC_S_SERVER_UNAVAILABLE));
}

} // namespace
