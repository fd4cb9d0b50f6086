// The distribution's time daemon: the unit chosen and the systemctl calls where systemd runs
// (systemctl played by the test), and the daemon registered with a service manager of the test's
// own otherwise, with chronyd as the daemon.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "base/Paths.h"
#include "os/ServiceDatabase.h"
#include "rtl/IniFiles.h"
#include "support/Command.h"
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"
#include "wizard/TimeDaemon.h"

namespace {

// What the wizard says where systemctl fails without a word, from the German language file.
TSystemctlTexts GermanTexts()
{
    // Only the two failure texts are read. A missing key gives an empty text, which would make the
    // German expectations below fail.
    TIniFile german(DataFolder() + "Language/00000407.ini");
    const std::string table = "WizardForm.StringTable.Strings";
    return {german.ReadString(table, "SYSTEMCTL_TIMED_OUT", ""), german.ReadString(table, "SYSTEMCTL_FAILED", "")};
}

// systemctl for units that are active or enabled; records every call.
struct TFakeSystemctl {
    // A unit absent from States reads as an empty state through operator[], so it counts as
    // neither active nor enabled.
    std::map<std::string, std::string> States; // unit -> "active", "enabled"
    std::map<std::string, TProgramResult> Answers; // "stop unit" -> what systemctl does
    std::vector<std::string> Calls;

    // The closure captures this, so the TFakeSystemctl must outlive any daemon built on its
    // runner. The tests keep both in the same scope.
    TSystemctl Runner()
    {
        return [this](const std::vector<std::string>& Arguments, int TimeoutMs) {
            std::string call;
            for (const std::string& argument : Arguments)
                call += (call.empty() ? "" : " ") + argument;
            // Each call is recorded as its space-joined arguments plus the timeout in
            // milliseconds, for example "stop chrony.service (60000)".
            Calls.push_back(call + " (" + std::to_string(TimeoutMs) + ")");
            TProgramResult result;
            result.Started = true;
            // The unit is taken from the last argument, so "is-active --quiet chrony.service"
            // works as well as a two-word call.
            const std::string& unit = Arguments.back();
            // is-active exits 0 for an active unit and 3 otherwise. is-enabled treats an active
            // unit as enabled too. Any other verb takes its scripted answer from Answers, or
            // succeeds.
            if (Arguments[0] == "is-active")
                result.ExitCode = States[unit] == "active" ? 0 : 3;
            else if (Arguments[0] == "is-enabled")
                result.ExitCode = States[unit] == "active" || States[unit] == "enabled" ? 0 : 1;
            else if (Answers.count(Arguments[0] + " " + unit))
                result = Answers[Arguments[0] + " " + unit];
            else
                result.ExitCode = 0;
            return result;
        };
    }
};

// An active unit wins over an enabled one (openntpd over timesyncd). Among two active units,
// chrony.service is taken over ntpsec.service, so the search follows a fixed order of units.
TEST(TimeDaemon, UnderSystemdTheActiveUnitElseAnEnabledOne)
{
    struct {
        std::map<std::string, std::string> States;
        std::string Found; // empty: none
    } const cases[] = {
        {{}, ""},
        {{{"ntpsec.service", "enabled"}}, "ntpsec.service"},
        {{{"systemd-timesyncd.service", "enabled"}, {"openntpd.service", "active"}}, "openntpd.service"},
        {{{"chrony.service", "active"}, {"ntpsec.service", "active"}}, "chrony.service"},
    };
    for (const auto& c : cases) {
        TFakeSystemctl systemctl;
        systemctl.States = c.States;
        const auto daemon = FindSystemdTimeDaemon(systemctl.Runner(), GermanTexts());
        EXPECT_EQ(daemon ? daemon->Name() : "", c.Found);
    }
}

TEST(TimeDaemon, UnderSystemdStopAndDisable)
{
    TFakeSystemctl systemctl;
    systemctl.States["chrony.service"] = "active";
    const auto daemon = FindSystemdTimeDaemon(systemctl.Runner(), GermanTexts());
    ASSERT_TRUE(daemon);
    // Only the calls made by Running, Stop and SetManualStart are compared: 10 seconds for the
    // query and for disable, 60 seconds for stop.
    systemctl.Calls.clear();
    std::string why;
    EXPECT_TRUE(daemon->Running());
    EXPECT_TRUE(daemon->Stop(why)) << why;
    EXPECT_TRUE(daemon->SetManualStart(why)) << why;
    EXPECT_EQ(systemctl.Calls, (std::vector<std::string>{"is-active --quiet chrony.service (10000)",
                                                         "stop chrony.service (60000)",
                                                         "disable chrony.service (10000)"}));

    TProgramResult hung;
    hung.Started = true;
    hung.TimedOut = true;
    // A timed-out stop is reported with the German timeout text, naming the 60-second limit. A
    // refused disable reports systemctl's own output without its trailing newline. With no output,
    // the German failure text carries the exit status.
    systemctl.Answers["stop chrony.service"] = hung;
    TProgramResult refused;
    refused.Started = true;
    refused.ExitCode = 1;
    refused.Output = "Failed to disable unit: Access denied\n";
    systemctl.Answers["disable chrony.service"] = refused;
    EXPECT_FALSE(daemon->Stop(why));
    EXPECT_EQ(why, "systemctl stop wurde nicht innerhalb von 60 Sekunden fertig");
    EXPECT_FALSE(daemon->SetManualStart(why));
    EXPECT_EQ(why, "Failed to disable unit: Access denied") << "systemctl's own words";
    refused.Output.clear();
    refused.ExitCode = 4;
    systemctl.Answers["disable chrony.service"] = refused;
    EXPECT_FALSE(daemon->SetManualStart(why));
    EXPECT_EQ(why, "systemctl disable ist mit dem Exit-Status 4 fehlgeschlagen");
}

class ManagedTimeDaemonTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (access(Chronyd, X_OK) != 0)
            GTEST_SKIP() << "chronyd is not installed (scripts/setup installs it)";
    }

    // chronyd as the distribution registers it, harmless: no network, the clock left alone (-x),
    // its files in a folder of the test's own (short enough for its command socket's name).
    void RegisterChronyd(const std::string& Name)
    {
        chrony_ = MakeTestFolder("chrony");
        // Restricts the folder to its owner.
        std::filesystem::permissions(chrony_, std::filesystem::perms::owner_all); // as chronyd asks
        const std::string config = chrony_ + "/chrony.conf";
        std::ofstream(config) << "port 0\ncmdport 0\nbindcmdaddress " << chrony_ << "/chronyd.sock\npidfile " << chrony_
                              << "/chronyd.pid\ndriftfile " << chrony_ << "/chrony.drift\n";
        // start=auto, so the tests can check later that SetManualStart changed it to demand start.
        Sc({"create", Name, "type=", "simple", "start=", "auto", "binPath=",
            std::string(Chronyd) + " -d -x -u root -f " + config});
    }

    // A failed ASSERT here ends only this helper; the test goes on with the failure recorded.
    void Sc(const std::vector<std::string>& Arguments)
    {
        std::vector<std::string> command = {ToolPath("tikkora-sc")};
        command.insert(command.end(), Arguments.begin(), Arguments.end());
        const TCommandResult result = RunCommand(command);
        ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    }

    DWORD StartType(const std::string& Name)
    {
        TServiceConfig config;
        EXPECT_TRUE(TServiceDatabase().Read(Name, config));
        return config.Start;
    }

    static constexpr const char* Chronyd = "/usr/sbin/chronyd";
    // The comma operator runs UseFreshStateFolder before TIKKORA_ROOT is read, when the fixture is
    // constructed, which is before SetUp.
    std::string folder_ = (UseFreshStateFolder(), std::string(std::getenv("TIKKORA_ROOT")));
    std::string chrony_;
};

TEST_F(ManagedTimeDaemonTest, NoneRegisteredNoneFound)
{
    TScmDaemon daemon;
    EXPECT_FALSE(FindManagedTimeDaemon());
    // A service whose name is not a known time daemon is not picked up.
    Sc({"create", "Other", "binPath=", TestServicePath()});
    EXPECT_FALSE(FindManagedTimeDaemon()) << "only the known time daemons";
}

TEST_F(ManagedTimeDaemonTest, TheRunningOneIsStoppedAndSetToManualStart)
{
    TScmDaemon daemon;
    // "chrony" is registered but points at /bin/true and is never started, while "openntpd" runs
    // the real chronyd. The lookup must still prefer the running one.
    Sc({"create", "chrony", "type=", "simple", "start=", "auto", "binPath=", "/bin/true"});
    RegisterChronyd("openntpd");
    Sc({"start", "openntpd"});
    // The command socket appears once chronyd is up, so the lookup sees it running.
    ASSERT_TRUE(WaitUntil(5000, [&] { return std::filesystem::exists(chrony_ + "/chronyd.sock"); }));

    const auto found = FindManagedTimeDaemon();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), "openntpd") << "a running one before one that comes earlier";
    EXPECT_TRUE(found->Running());
    std::string why;
    EXPECT_TRUE(found->Stop(why)) << why;
    EXPECT_FALSE(found->Running());
    EXPECT_TRUE(found->SetManualStart(why)) << why;
    EXPECT_EQ(StartType("openntpd"), SERVICE_DEMAND_START);
    EXPECT_EQ(StartType("chrony"), SERVICE_AUTO_START) << "the other one is left alone";
}

// A user who may only look finds the running daemon, and each step it may not take fails with
// the manager's reason (so that the wizard can list them); the daemon runs on as it was.
TEST_F(ManagedTimeDaemonTest, AUserWhoMayOnlyLookFindsItAndIsRefusedEachStep)
{
    TScmDaemon daemon;
    RegisterChronyd("chrony");
    Sc({"start", "chrony"});
    ASSERT_TRUE(WaitUntil(5000, [&] { return std::filesystem::exists(chrony_ + "/chronyd.sock"); }));
    // The probe runs as nobody, from a copy that other users can execute. It must find the daemon,
    // and both steps must fail with the manager's access-denied reason.
    const TCommandResult probe =
        RunCommand({"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
                    CopyForOtherUsers(BuildDir() + "/tests/wizard/time-daemon-probe")});
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err;
    EXPECT_EQ(probe.Out, "found chrony running\n"
                         "stop: Access is denied. (5)\n"
                         "manual: Access is denied. (5)\n");
    const auto found = FindManagedTimeDaemon();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->Running());
    EXPECT_EQ(StartType("chrony"), SERVICE_AUTO_START);
}

TEST_F(ManagedTimeDaemonTest, AStopThatDoesNotEndInTimeIsReported)
{
    // The manager's reply timeout is 1000 ms while the test service takes 3000 ms per control. So
    // Stop must give up in under 3 seconds, and its reason must carry the manager's code 1053.
    TScmDaemon daemon(false, {"--reply-timeout=1000"});
    Sc({"create", "ntpsec", "binPath=", TestServicePath() + " --slow-controls=3000"});
    Sc({"start", "ntpsec"});
    const auto found = FindManagedTimeDaemon();
    ASSERT_TRUE(found);
    // Starting is asynchronous, so Running is polled.
    ASSERT_TRUE(WaitUntil(10000, [&] { return found->Running(); }));
    std::string why;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(found->Stop(why));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
    EXPECT_NE(why.find("(1053)"), std::string::npos) << why;
}

} // namespace
