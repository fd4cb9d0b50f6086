#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <pwd.h>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Paths.h"
#include "os/Registry.h"
#include "os/WindowMessages.h"
#include "rtl/DateTime.h"
#include "settings/Data.h"
#include "settings/SyncReport.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"

namespace {

std::string ServicePath() { return BuildDir() + "/service/TikkoraSync"; }

TCommandResult Sc(const std::vector<std::string>& Arguments)
{
    std::vector<std::string> command = {ToolPath("tikkora-sc")};
    command.insert(command.end(), Arguments.begin(), Arguments.end());
    return RunCommand(command);
}

std::string ClientLog() { return ReadFile(LogStateDir() + "/c" + FormatDateTime("yyyymmdd", Now()) + ".txt"); }
std::string ServerLog() { return ReadFile(LogStateDir() + "/s" + FormatDateTime("yyyymmdd", Now()) + ".txt"); }

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

void WriteRegistry(const std::function<void(TRegistry& Reg)>& Write)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    Write(reg);
}

// The service installed and started through the service manager, in a network of the test's own
// with chronyd as its time server, on the simulated clock.
class TimeService : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        UseFreshStateFolder();
        SetSimulatedClockOffset(0);
        chronyd = StartChronyd(MakeTestFolder("chrony"));
        ASSERT_TRUE(chronyd);
        Configure([](TATikkoraSettings& Settings) {
            Settings.Flags.reset(fScheduleStartup);
            Settings.Flags.set(fLogClientDetail);
            Settings.HostList().Add("127.0.0.1=0");
        });
        scm = std::make_unique<TScmDaemon>();
        const TCommandResult installed = RunCommand({ServicePath(), "-install", "-silent"});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Out << installed.Err;
        ASSERT_EQ(Sc({"start", "TikkoraSync"}).ExitCode, 0) << scm->Log();
        ASSERT_TRUE(WaitUntil(10000, [] { return ClientLog().find("Tikkora Client (v") != std::string::npos; }))
            << scm->Log();
    }
    void TearDown() override
    {
        if (scm)
            Sc({"stop", "TikkoraSync"});
        scm.reset();
        SetSimulatedClockOffset(0);
    }

    static void Configure(const std::function<void(TATikkoraSettings& Settings)>& Change)
    {
        TATikkoraSettings settings;
        settings.Load();
        Change(settings);
        ASSERT_TRUE(settings.Save());
    }

    // Asks for an update and waits for the report it brings to a panel of the test's own.
    TATikkoraSyncReport Update(int Request)
    {
        std::vector<TATikkoraSyncReport> reports;
        TMessageWindow panel("TTikkoraPanel", "Tikkora", [&](TMessage& Message) {
            if (Message.Msg != WM_COPYDATA)
                return;
            TATikkoraSyncReport report;
            std::memcpy(&report, reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam)->lpData, sizeof report);
            reports.push_back(report);
        }, sizeof(TATikkoraSyncReport));
        WriteRegistry([&](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", Request); });
        EXPECT_TRUE(PumpUntil([&] { return !reports.empty(); }, 15000)) << ClientLog() << scm->Log();
        return reports.empty() ? TATikkoraSyncReport{} : reports.front();
    }

    std::unique_ptr<TPeerProcess> chronyd;
    std::unique_ptr<TScmDaemon> scm;
};

TEST_F(TimeService, StartsWithItsVersionAndSetsTheClockOnRequest)
{
    const std::string log = ClientLog();
    EXPECT_LT(log.find("***  Tikkora Client (v"), log.find("\r\n")) << "the first line is the start line";
    EXPECT_NE(log.find("Tikkora Client (v" TIKKORA_PROJECT_VERSION), std::string::npos) << log;

    SetSimulatedClockOffset(3000);
    const TATikkoraSyncReport report = Update(1);
    EXPECT_EQ(report.ErrorCode, 0);
    EXPECT_STREQ(report.HostName, "127.0.0.1");
    EXPECT_LT(std::abs(SimulatedClockOffset()), 100) << "the clock was set back to chronyd's";
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(reg.GetDataSize("ClockStatus"), ClockRecordSize);
    TATikkoraClockStatus status;
    status.Load();
    EXPECT_TRUE(status.Sync);
    EXPECT_FALSE(reg.ValueExists("MustUpdate"));
}

TEST_F(TimeService, AForcedRequestSetsTheClockWhenClockSettingIsOff)
{
    Configure([](TATikkoraSettings& Settings) { Settings.Flags.reset(fSyncClock); });
    WriteRegistry([](TRegistry& Reg) { Reg.WriteInteger("TimeStamp", Reg.ReadInteger("TimeStamp") + 7); });
    ASSERT_TRUE(WaitUntil(10000, [] { return ClientLog().find("Updating configuration data") != std::string::npos; }));

    SetSimulatedClockOffset(3000);
    Update(1);
    EXPECT_NEAR(SimulatedClockOffset(), 3000, 10) << "request 1 leaves the clock";
    Update(2);
    EXPECT_LT(std::abs(SimulatedClockOffset()), 100) << "request 2 sets it";
}

TEST_F(TimeService, ServersGoOnWithAReloadAndKeepAnsweringWhilePaused)
{
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.set(fServerMode);
        Settings.Flags.set(fServerSntp);
    });
    // Chronyd holds port 123 here: the service's SNTP server would fail to bind. Its place is
    // taken by the Time server on 37, asked by rdate.
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.reset(fServerSntp);
        Settings.Flags.set(fServerTimeTcp);
    });
    WriteRegistry([](TRegistry& Reg) { Reg.WriteInteger("TimeStamp", Reg.ReadInteger("TimeStamp") + 11); });
    ASSERT_TRUE(WaitUntil(10000, [] {
        return ServerLog().find("Listening to RFC868 Time TCP requests on port 37") != std::string::npos;
    })) << ClientLog() << ServerLog();
    EXPECT_NE(ClientLog().find("Updating configuration data"), std::string::npos);
    EXPECT_EQ(RunCommand({"rdate", "-p", "127.0.0.1"}).ExitCode, 0);

    ASSERT_EQ(Sc({"pause", "TikkoraSync"}).ExitCode, 0);
    EXPECT_EQ(RunCommand({"rdate", "-p", "127.0.0.1"}).ExitCode, 0) << "paused, the servers still answer";
    ASSERT_EQ(Sc({"continue", "TikkoraSync"}).ExitCode, 0);

    ASSERT_EQ(Sc({"stop", "TikkoraSync"}).ExitCode, 0);
    ASSERT_TRUE(WaitUntil(10000, [] { return Sc({"query", "TikkoraSync"}).Out.find("STOPPED") != std::string::npos; }));
    EXPECT_EQ(Count(ClientLog(), "Tikkora Client stopped"), 1u);
    EXPECT_EQ(Count(ServerLog(), "Tikkora Server stopped"), 1u);
}

// chronyd, with its default selection (a root distance of at most 3 s), takes the service as its
// source once the service has synchronised with its own server: its answers then tell the root
// delay and dispersion its sync found, not a fixed 4.8 s.
TEST_F(TimeService, AStandardNtpClientSelectsTheServiceOnceItIsSynchronised)
{
    const TATikkoraSyncReport report = Update(1);
    ASSERT_EQ(report.ErrorCode, 0) << report.ErrorText;
    const auto synchronised = std::chrono::steady_clock::now();
    // Only one program may have UDP port 123 on this loopback: the upstream chronyd gives it up
    // to the service's SNTP server, switched on by a settings change as a user would.
    chronyd.reset();
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.set(fServerMode);
        Settings.Flags.set(fServerSntp);
    });
    ASSERT_TRUE(WaitUntil(10000, [] {
        return ServerLog().find("Listening to RFC2030 SNTP requests on port 123") != std::string::npos;
    })) << ClientLog() << ServerLog();

    // A chronyd client with default settings (its first four polls at once, as "iburst" asks),
    // its files and command port its own.
    const std::string folder = MakeTestFolder("chrony-client");
    const uint16_t commandPort = FreeUdpPort();
    std::ofstream(folder + "/chrony.conf") << "server 127.0.0.1 iburst\nport 0\n"
                                           << ChronydOwnFiles(folder, commandPort);
    TPeerProcess client({"/usr/sbin/chronyd", "-x", "-d", "-u", "root", "-f", folder + "/chrony.conf"}, {},
                        folder + "/chronyd.log");
    const auto chronyc = [&](const std::string& Command) {
        return RunCommand({"chronyc", "-h", "127.0.0.1", "-p", std::to_string(commandPort), "-n", "-c", Command}).Out;
    };
    // Selected within two minutes of the sync (here 100 s, inside the test's own time limit).
    const int waitMs = 100000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - synchronised)
                                                     .count());
    std::string sources, tracking;
    const bool selected = WaitUntil(waitMs, [&] {
        sources = chronyc("sources");
        tracking = chronyc("tracking");
        return sources.rfind("^,*,127.0.0.1,", 0) == 0;
    });
    EXPECT_TRUE(selected) << sources << "\n" << ReadFile(folder + "/chronyd.log") << ServerLog();
    EXPECT_NE(tracking.find(",Normal"), std::string::npos) << tracking;
}

TEST_F(TimeService, StopsPromptlyDuringARoundAgainstASilentServer)
{
    Configure([](TATikkoraSettings& Settings) {
        Settings.HostList().Clear();
        Settings.HostList().Add("192.0.2.1=0"); // nobody: the query waits its 10 s
    });
    WriteRegistry([](TRegistry& Reg) {
        Reg.WriteInteger("TimeStamp", Reg.ReadInteger("TimeStamp") + 13);
        Reg.WriteInteger("MustUpdate", 1);
    });
    ASSERT_TRUE(WaitUntil(10000, [] { return ClientLog().find("Requesting time from '192.0.2.1'") != std::string::npos; }));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(Sc({"stop", "TikkoraSync"}).ExitCode, 0);
    ASSERT_TRUE(WaitUntil(10000, [] { return Sc({"query", "TikkoraSync"}).Out.find("STOPPED") != std::string::npos; }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));

    // Removed, its settings stay.
    ASSERT_EQ(RunCommand({ServicePath(), "-uninstall", "-silent"}).ExitCode, 0);
    TATikkoraSettings settings;
    settings.Load();
    EXPECT_EQ(settings.HostList().Count(), 1);
}

} // namespace

namespace {

std::string StatusLine(pid_t Pid, const std::string& Name)
{
    const std::string status = ReadFile("/proc/" + std::to_string(Pid) + "/status");
    const size_t at = status.find("\n" + Name + ":\t");
    return at == std::string::npos ? "" : status.substr(at + Name.size() + 3, status.find('\n', at + 1) - at - Name.size() - 3);
}

// The service started as root on a machine that has the user "tikkora" (inside the test's mount
// namespace), in a state folder as an administrator makes it: root's, which others may enter but
// not write. The settings: chronyd asked, the Time server on TCP port 37; the simulated clock,
// made by root, 3 s ahead.
class TimeServiceAccount : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        entered_ = true;
        folder_ = MakeTestFolder("account");
        ASSERT_TRUE(AddSystemUser(folder_, "tikkora", "unused", why)) << why;
        {
            std::ifstream original("/etc/group");
            std::ofstream(folder_ + "/group") << original.rdbuf() << "tikkora:x:64999:tikkora\n";
        }
        ASSERT_EQ(mount((folder_ + "/group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr), 0);
        root_ = "/tmp/tikkora-account-" + std::to_string(getpid());
        std::filesystem::create_directories(root_);
        chmod(root_.c_str(), 0755);
        env_ = std::make_unique<ScopedEnv>("TIKKORA_ROOT", root_.c_str());
        SetSimulatedClockOffset(3000);
        TATikkoraSettings settings;
        settings.Flags.reset(fScheduleStartup);
        settings.Flags.set(fServerMode);
        settings.Flags.set(fServerTimeTcp);
        settings.HostList().Add("127.0.0.1=0");
        ASSERT_TRUE(settings.Save());
        chronyd_ = StartChronyd(MakeTestFolder("account-chrony"));
        ASSERT_TRUE(chronyd_);
    }
    void TearDown() override
    {
        service_.reset();
        chronyd_.reset();
        if (env_)
            SetSimulatedClockOffset(0);
        env_.reset();
        if (!root_.empty())
            std::filesystem::remove_all(root_);
        // (Inside the test's own mount namespace.)
        for (const char* file : {"/etc/passwd", "/etc/shadow", "/etc/group"})
            if (entered_)
                umount2(file, MNT_DETACH);
    }

    // Starts the service in the foreground; returns once its Time server listens.
    void StartService()
    {
        service_ = std::make_unique<TPeerProcess>(std::vector<std::string>{ServicePath(), "-foreground"},
                                                  std::vector<std::string>{}, folder_ + "/service.log");
        ASSERT_TRUE(WaitUntil(10000, [] { return ServerLog().find("Listening to RFC868 Time TCP") != std::string::npos; }))
            << ReadFile(folder_ + "/service.log") << ClientLog() << ServerLog();
    }

    bool entered_ = false;
    std::string folder_, root_;
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<TPeerProcess> chronyd_, service_;
};

// Started as root where the user "tikkora" exists, the service runs as that user with the rights
// to set the clock and to bind low ports, and nothing else; it still sets the (simulated) clock and
// answers on a low port.
TEST_F(TimeServiceAccount, RunsAsItsUserWithOnlyTwoRights)
{
    StartService();
    const pid_t service = service_->Pid();
    EXPECT_EQ(StatusLine(service, "Uid"), "64999\t64999\t64999\t64999");
    EXPECT_EQ(StatusLine(service, "Gid"), "64999\t64999\t64999\t64999");
    // The main thread keeps no right; the threads the service made keep the two at most.
    bool twoRights = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(service) + "/task")) {
        const std::string status = ReadFile(task.path().string() + "/status");
        // (The right to set the clock only where the test has it.)
        twoRights = twoRights || status.find("CapEff:\t0000000002000400") != std::string::npos ||
                    status.find("CapEff:\t0000000000000400") != std::string::npos;
        for (const char* any : {"CapEff:\t", "CapPrm:\t"}) {
            const size_t at = status.find(any);
            ASSERT_NE(at, std::string::npos);
            const uint64_t rights = std::stoull(status.substr(at + 8, 16), nullptr, 16);
            EXPECT_EQ(rights & ~uint64_t{0x2000400}, 0u) << task.path();
        }
    }
    EXPECT_TRUE(twoRights) << ClientLog() << ReadFile(folder_ + "/service.log");

    EXPECT_EQ(RunCommand({"rdate", "-p", "127.0.0.1"}).ExitCode, 0) << "the Time server answers on port 37";
    WriteRegistry([](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 1); });
    EXPECT_TRUE(WaitUntil(15000, [] { return std::abs(SimulatedClockOffset()) < 100; }))
        << SimulatedClockOffset() << "\n" << ClientLog();
    TATikkoraClockStatus status;
    EXPECT_TRUE(WaitUntil(5000, [&] {
        status.Load();
        return status.Sync;
    })) << "the clock status is the service's to write";
}

// What the account may not make, the service makes while it is root: its log folder, the
// account's (the state folder is root's), and the folder of the windows, where the panel of a
// normal user started after the service registers and gets the reports.
TEST_F(TimeServiceAccount, MakesTheFoldersOnlyRootMayMakeBeforeItRunsAsItsUser)
{
    StartService();
    EXPECT_NE(ClientLog().find("Tikkora Client (v"), std::string::npos) << ReadFile(folder_ + "/service.log");
    struct stat st {};
    ASSERT_EQ(stat(LogStateDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 64999u);
    EXPECT_EQ(st.st_gid, 64999u);
    ASSERT_EQ(stat(WindowsFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 01777u);

    const std::string out = folder_ + "/panel.out";
    TPeerProcess panel({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        ToolPath("tikkora-winmsg"), "listen", "TTikkoraPanel", "--count", "1"},
                       {}, out);
    ASSERT_TRUE(WaitUntil(10000, [&] { return ReadFile(out).find("listening") != std::string::npos; })) << ReadFile(out);
    WriteRegistry([](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 1); });
    EXPECT_TRUE(WaitUntil(15000, [&] { return ReadFile(out).find("HostName: 127.0.0.1") != std::string::npos; }))
        << ReadFile(out) << ClientLog();
}

// The service manager makes the folder of the windows at its start: the panel of a normal user,
// started before the service, registers and gets the reports once the service runs.
TEST_F(TimeServiceAccount, APanelOfANormalUserStartedBeforeTheServiceGetsItsReports)
{
    TScmDaemon scm;
    const std::string out = folder_ + "/panel.out";
    TPeerProcess panel({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        ToolPath("tikkora-winmsg"), "listen", "TTikkoraPanel", "--count", "1"},
                       {}, out);
    ASSERT_TRUE(WaitUntil(10000, [&] { return ReadFile(out).find("listening") != std::string::npos; })) << ReadFile(out);
    const TCommandResult installed = RunCommand({ServicePath(), "-install", "-silent"});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Out << installed.Err;
    ASSERT_EQ(Sc({"start", "TikkoraSync"}).ExitCode, 0) << scm.Log();
    WriteRegistry([](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 1); });
    EXPECT_TRUE(WaitUntil(15000, [&] { return ReadFile(out).find("HostName: 127.0.0.1") != std::string::npos; }))
        << ReadFile(out) << ClientLog() << scm.Log();
    Sc({"stop", "TikkoraSync"});
}

// A log folder the account may not write (an administrator made it as root, before there was the
// user): the service says so and does not start, rather than lose every line.
TEST_F(TimeServiceAccount, DoesNotStartWhenItsUserCannotWriteTheLogFolder)
{
    ASSERT_TRUE(std::filesystem::create_directory(LogStateDir()));
    ASSERT_EQ(chmod(LogStateDir().c_str(), 0755), 0);
    TPeerProcess service({ServicePath(), "-foreground"}, {}, folder_ + "/service.log");
    ASSERT_TRUE(WaitUntil(10000, [&] { return !service.Running(); })) << ReadFile(folder_ + "/service.log");
    EXPECT_NE(ReadFile(folder_ + "/service.log")
                  .find("Start failed: The log folder cannot be written by the user \"tikkora\": " + LogStateDir() +
                        ": Permission denied"),
              std::string::npos)
        << ReadFile(folder_ + "/service.log");
    EXPECT_TRUE(std::filesystem::is_empty(LogStateDir()));
}

// The folder the settings name is the one the start checks: with the default folder closed to the
// user (an administrator's, root's), a LogPath the administrator made for the user serves.
TEST_F(TimeServiceAccount, StartsOnTheLogPathOfItsSettingsWhereTheDefaultFolderIsClosed)
{
    ASSERT_TRUE(std::filesystem::create_directory(LogStateDir()));
    ASSERT_EQ(chmod(LogStateDir().c_str(), 0755), 0);
    const std::string logPath = root_ + "/logs";
    ASSERT_TRUE(std::filesystem::create_directory(logPath));
    ASSERT_EQ(chown(logPath.c_str(), 64999, 64999), 0);
    TATikkoraSettings settings;
    settings.Load();
    settings.LogPath = logPath;
    ASSERT_TRUE(settings.Save());

    service_ = std::make_unique<TPeerProcess>(std::vector<std::string>{ServicePath(), "-foreground"},
                                              std::vector<std::string>{}, folder_ + "/service.log");
    const std::string clientLog = logPath + "/c" + FormatDateTime("yyyymmdd", Now()) + ".txt";
    EXPECT_TRUE(WaitUntil(10000, [&] { return ReadFile(clientLog).find("Tikkora Client (v") != std::string::npos; }))
        << ReadFile(folder_ + "/service.log");
    EXPECT_TRUE(service_->Running());
    EXPECT_TRUE(std::filesystem::is_empty(LogStateDir()));
}

// Where the machine has no user "tikkora" the service stays root.
class TimeServiceAsRoot : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        if (getpwnam("tikkora"))
            GTEST_SKIP() << "the machine has the user \"tikkora\": the service would run as that user";
    }
};

// A log folder whose path another user (nobody) could change, or that a careless administrator
// named through a link, would have root write its day files wherever it leads: the service does
// not start, says why on standard error (and in the system log), and writes nothing there.
TEST_F(TimeServiceAsRoot, DoesNotStartOnALogFolderOthersCouldSwapAndWritesNothingThrough)
{
    namespace fs = std::filesystem;
    const std::string folder = MakeTestFolder("log-folders");
    const std::string target = folder + "/target"; // stands for /etc
    const auto make = [&](const std::string& Path, fs::perms Mode) {
        fs::create_directory(Path);
        fs::permissions(Path, Mode);
    };
    const auto nobodys = [](const std::string& Path) { EXPECT_EQ(lchown(Path.c_str(), 65534, 65534), 0) << Path; };
    make(target, fs::perms(0755));
    fs::create_symlink(target, folder + "/link");
    make(folder + "/open", fs::perms(0777));
    fs::create_symlink(target, folder + "/open/log");
    nobodys(folder + "/open/log");
    make(folder + "/sticky", fs::perms(01777));
    fs::create_symlink(target, folder + "/sticky/log");
    nobodys(folder + "/sticky/log");
    make(folder + "/nobodys", fs::perms(0755));
    nobodys(folder + "/nobodys");

    const struct {
        const char* Case;
        std::string Root; // the state folder (TIKKORA_ROOT)
        std::string LogPath;
        std::string Why;
        std::string Refused = "The log folder cannot be written: ";
    } cases[] = {
        {"a LogPath that is a link", folder + "/state", folder + "/link", folder + "/link is a symbolic link"},
        // (the whole state folder is refused, before its log folder is looked at, and no settings are saved there)
        {"the default folder, nobody's link in a state folder writable by all", folder + "/open", "",
         folder + "/open may be written by others", "The state folder cannot be used: "},
        {"a LogPath that nobody made first as a link in a sticky folder", folder + "/state", folder + "/sticky/log",
         folder + "/sticky/log is a symbolic link"},
        {"a LogPath of nobody's", folder + "/state", folder + "/nobodys",
         folder + "/nobodys belongs to another user (65534)"},
    };
    for (const auto& c : cases) {
        const ScopedEnv root("TIKKORA_ROOT", c.Root.c_str());
        TATikkoraSettings settings;
        settings.Flags.reset(fScheduleStartup);
        settings.LogPath = c.LogPath;
        ASSERT_TRUE(!c.LogPath.empty() ? settings.Save() : !settings.Save()) << c.Case;
        const std::string out = folder + "/service.log";
        TPeerProcess service({ServicePath(), "-foreground"}, {}, out);
        ASSERT_TRUE(WaitUntil(10000, [&] { return !service.Running(); })) << c.Case << "\n" << ReadFile(out);
        EXPECT_NE(ReadFile(out).find("Start failed: " + c.Refused + c.Why), std::string::npos)
            << c.Case << "\n" << ReadFile(out);
    }
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::is_empty(folder + "/nobodys"));
}

// A state folder in which another user could make names, as one in /tmp: nobody makes one of the
// folders that root's programs make or write in a link (to a folder standing for /etc) or a
// folder of its own. The time service, tikkora-reg and tikkora-scm each refuse it, say why on
// standard error and write nothing through it. On an empty state folder they make what they need.
TEST_F(TimeServiceAsRoot, NoProgramOfRootsWritesThroughAStateFolderNobodyPutThere)
{
    namespace fs = std::filesystem;
    const std::string folder = MakeTestFolder("state-folders");
    enum { Service = 1, Reg = 2, Scm = 4 };
    const struct {
        const char* Folder;
        int Programs; // that use it
    } planted[] = {
        {"run", Service | Scm}, {"run/windows", Service | Scm}, {"lib", Service | Reg | Scm},
        {"lib/settings", Service | Reg | Scm}, {"log", Service},
    };
    const auto settingsKey = "HKLM\\System\\CurrentControlSet\\Services\\TikkoraSync\\Settings";
    int cases = 0;
    for (const auto& plant : planted)
        for (const bool link : {true, false}) {
            const std::string root = folder + "/state" + std::to_string(++cases);
            const std::string path = root + "/" + plant.Folder;
            const std::string target = folder + "/target" + std::to_string(cases); // stands for /etc
            fs::create_directories(fs::path(path).parent_path());
            fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
            fs::create_directory(target);
            if (link)
                fs::create_symlink(target, path);
            else
                fs::create_directory(path);
            ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
            const std::string reason = path + (link ? " is a symbolic link" : " belongs to another user (65534)");
            const std::string shown = std::string(plant.Folder) + (link ? " (a link)" : " (nobody's)");
            const ScopedEnv state("TIKKORA_ROOT", root.c_str());

            if (plant.Programs & Service) {
                const std::string out = folder + "/service" + std::to_string(cases) + ".log";
                TPeerProcess service({ServicePath(), "-foreground"}, {}, out);
                ASSERT_TRUE(WaitUntil(10000, [&] { return !service.Running(); })) << shown << "\n" << ReadFile(out);
                EXPECT_NE(ReadFile(out).find("Start failed: "), std::string::npos) << shown << "\n" << ReadFile(out);
                EXPECT_NE(ReadFile(out).find(reason), std::string::npos) << shown << "\n" << ReadFile(out);
            }
            if (plant.Programs & Reg) {
                const TCommandResult reg =
                    RunCommand({ToolPath("tikkora-reg"), "add", settingsKey, "-v", "Marker", "-d", "x"});
                EXPECT_NE(reg.ExitCode, 0) << shown;
                EXPECT_NE(reg.Err.find(reason), std::string::npos) << shown << "\n" << reg.Err;
            }
            if (plant.Programs & Scm) {
                const TCommandResult scm = RunCommand({"timeout", "10", ToolPath("tikkora-scm")});
                EXPECT_EQ(scm.ExitCode, 1) << shown << "\n" << scm.Err;
                EXPECT_NE(scm.Err.find(reason), std::string::npos) << shown << "\n" << scm.Err;
            }
            EXPECT_TRUE(fs::is_empty(link ? target : path)) << shown;
        }

    // The first start on an empty state folder.
    const std::string root = folder + "/fresh";
    const ScopedEnv state("TIKKORA_ROOT", root.c_str());
    const TCommandResult reg = RunCommand({ToolPath("tikkora-reg"), "add", settingsKey, "-v", "Marker", "-d", "x"});
    EXPECT_EQ(reg.ExitCode, 0) << reg.Err;
    EXPECT_TRUE(fs::exists(root + "/lib/settings/settings.db"));
    {
        TPeerProcess scm({ToolPath("tikkora-scm")}, {}, folder + "/scm.log");
        EXPECT_TRUE(WaitUntil(10000, [&] { return fs::exists(root + "/run/scm.sock"); })) << ReadFile(folder + "/scm.log");
        EXPECT_TRUE(fs::exists(root + "/run/scm.lock"));
    }
    TATikkoraSettings settings;
    settings.Flags.reset(fScheduleStartup);
    ASSERT_TRUE(settings.Save());
    TPeerProcess service({ServicePath(), "-foreground"}, {}, folder + "/service.log");
    const std::string clientLog = LogStateDir() + "/c" + FormatDateTime("yyyymmdd", Now()) + ".txt";
    EXPECT_TRUE(WaitUntil(10000, [&] { return ReadFile(clientLog).find("Tikkora Client (v") != std::string::npos; }))
        << ReadFile(folder + "/service.log");
    EXPECT_TRUE(service.Running()) << ReadFile(folder + "/service.log");
    EXPECT_TRUE(fs::exists(root + "/run/simulated-clock"));
    EXPECT_EQ(fs::status(root + "/run/windows").permissions(), fs::perms::all | fs::perms::sticky_bit);
}

} // namespace
