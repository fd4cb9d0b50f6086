#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"
#include "components/Asingleinstance.h"
#include "os/NamedMarker.h"
#include "os/WindowMessages.h"
#include "support/Command.h"
#include "support/GuiTest.h"
#include "support/Peers.h"
#include "support/PrivateTmp.h"
#include "support/TestEnvironment.h"
#include "support/XSession.h"

namespace {

// The markers' run-time folder is the user's alone, as a desktop session's is (Qt, finding it open
// to others, would make one of its own in the temporary folder).
std::string PrivateRuntimeFolder(const std::string& Folder)
{
    const std::string runtime = Folder + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return runtime;
}

class SingleInstance : public GuiTest {
protected:
    SingleInstance()
        : folder_(MakeTestFolder("single-instance")),
          runtime_("XDG_RUNTIME_DIR", PrivateRuntimeFolder(folder_).c_str())
    {
    }
    std::string MarkerPath(const std::string& Title) const
    {
        return TNamedMarker::Folder() + "/" + TNamedMarker::FileNameOf(Title);
    }

    std::string folder_;
    ScopedEnv runtime_;
};

TEST(NamedMarkers, FileNamesCannotLeaveTheFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Tikkora", "Tikkora.lock"}, {"a/b", "a%2Fb.lock"}, {"..", "%2E..lock"}, {"", ".lock"}, {"x\n", "x%0A.lock"}};
    for (const auto& [name, file] : cases)
        EXPECT_EQ(TNamedMarker::FileNameOf(name), file) << name;
    EXPECT_EQ(TNamedMarker::FileNameOf(std::string(300, 'x')).size(), 200u + 5);
}

class TSingleForm : public TForm {
public:
    TSingleForm(TComponent* Owner, bool Designing = false) : TForm(Owner)
    {
        Single = new TASingleInstance(this);
        Single->SetDesigning(Designing);
        Single->UsePreviousInstance = false;
        Single->OnAlreadyOpen = [this](TObject*) { ++AlreadyOpen; };
    }
    TASingleInstance* Single;
    int AlreadyOpen = 0;
};

TEST_F(SingleInstance, SecondHolderOfTheTitleEndsWithoutItsMainFormAndOtherTitlesRun)
{
    App->SetTitle("Tikkora");
    auto* first = NewForm<TSingleForm>(App.get());
    EXPECT_EQ(first->AlreadyOpen, 0);
    EXPECT_FALSE(App->Terminated());

    auto* designed = NewForm<TSingleForm>(App.get(), true);
    EXPECT_EQ(designed->AlreadyOpen, 0);
    EXPECT_FALSE(App->Terminated());

    App->SetTitle("Another program");
    auto* other = NewForm<TSingleForm>(App.get());
    EXPECT_EQ(other->AlreadyOpen, 0);

    App->SetTitle("Tikkora");
    auto* second = NewForm<TSingleForm>(App.get());
    EXPECT_EQ(second->AlreadyOpen, 1);
    EXPECT_FALSE(App->ShowMainForm);
    EXPECT_TRUE(App->Terminated());
}

TEST_F(SingleInstance, HeldByFlockOrPlantedByAnotherCountsAsOpen)
{
    App->SetTitle("Held");
    const std::string path = MarkerPath("Held");
    {
        TPeerProcess holder({"/usr/bin/flock", "-F", path, "/bin/sleep", "600"}, {}, folder_ + "/flock.log");
        ASSERT_TRUE(Eventually([&] { return RunCommand({"flock", "-n", path, "true"}).ExitCode == 1; }));
        EXPECT_EQ(NewForm<TSingleForm>(App.get())->AlreadyOpen, 1);
    }

    // A link or another user's file in the user's folder is not taken.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(folder_ + "/elsewhere", path);
    EXPECT_FALSE(TNamedMarker("Held").HandleObtained());
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere"));
    std::filesystem::remove(path);
    RunCommand({"touch", path});
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(TNamedMarker("Held").HandleObtained());
    }
}

// Each user has one marker, however the program is started: with the user's own run-time folder,
// without one (as sudo leaves it), or with another user's (as su without "-" leaves it); and what
// another user made first in /tmp changes nothing. Root's marker is in the machine's run-time
// folder; a user's is in the run-time folder the login gives (here in a /run of the test's own).
TEST_F(SingleInstance, OneMarkerPerUserHoweverTheProgramStartsWhateverOthersMadeFirst)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    std::string why;
    ASSERT_TRUE(EnterPrivateTmp(TestStateRoot(), why)) << why;
    namespace fs = std::filesystem;
    ASSERT_EQ(mount("tmpfs", "/run", "tmpfs", 0, "mode=755"), 0) << std::strerror(errno);
    const std::unique_ptr<const char, void (*)(const char*)> unmount("/run", [](const char* Run) { umount(Run); });
    fs::create_directories("/run/user/65534");
    ASSERT_EQ(chown("/run/user/65534", 65534, 65534), 0);
    ASSERT_EQ(chmod("/run/user/65534", 0700), 0);
    const std::string others = folder_ + "/others"; // a third user's run-time folder
    fs::create_directory(others);
    ASSERT_EQ(chown(others.c_str(), 65533, 65533), 0);
    ASSERT_EQ(chmod(others.c_str(), 0700), 0);
    const std::string rootsOwn = std::getenv("XDG_RUNTIME_DIR");

    for (const uid_t user : {0u, 65534u}) {
        const std::string planted = "/tmp/tikkora-" + std::to_string(user);
        ASSERT_EQ(RunCommand({"/usr/bin/setpriv", "--reuid=65533", "--regid=65533", "--clear-groups", "mkdir", "-m",
                              "700", planted})
                      .ExitCode,
                  0);
        std::optional<AsNobody> asNobody;
        if (user != 0)
            asNobody.emplace();
        const std::string own = user == 0 ? rootsOwn : "/run/user/65534";
        std::optional<ScopedEnv> runtime;
        runtime.emplace("XDG_RUNTIME_DIR", own.c_str());
        TNamedMarker first("Started");
        EXPECT_TRUE(first.HandleObtained() && !first.AlreadyExisted()) << user << ": " << first.Error();
        for (const char* way : {own.c_str(), static_cast<const char*>(nullptr), others.c_str()}) {
            runtime.reset();
            runtime.emplace("XDG_RUNTIME_DIR", way);
            TNamedMarker second("Started");
            EXPECT_TRUE(second.AlreadyExisted()) << user << " with XDG_RUNTIME_DIR " << (way ? way : "unset")
                                                 << ": " << TNamedMarker::Folder() << " " << second.Error();
        }
        EXPECT_EQ(TNamedMarker::Folder(), user == 0 ? RuntimeDir() + "/markers" : "/run/user/65534/tikkora");
    }
    EXPECT_TRUE(fs::is_empty(others));
}

// Root's panel run with a user's XDG_RUNTIME_DIR (as after su without "-"): that user may swap
// anything in that folder, also for a link elsewhere, between root's look and root's open. Root
// makes and opens nothing there, nor through a link the user put on the way: its marker goes to
// a folder of its own, and the program still runs once.
TEST_F(SingleInstance, RootMakesNothingInAnotherUsersRuntimeFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    namespace fs = std::filesystem;
    const std::string users = folder_ + "/user";          // the user's run-time folder
    const std::string elsewhere = folder_ + "/elsewhere"; // where the user's link leads
    fs::create_directory(users);
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere, users + "/link");
    ASSERT_EQ(lchown((users + "/link").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(users.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(users.c_str(), 0700), 0);
    for (const std::string& runtime : {users, users + "/link"}) {
        const ScopedEnv swapped("XDG_RUNTIME_DIR", runtime.c_str());
        TNamedMarker first("Swapped"), second("Swapped");
        EXPECT_TRUE(first.HandleObtained() && !first.AlreadyExisted()) << runtime << ": " << first.Error();
        EXPECT_TRUE(second.AlreadyExisted()) << runtime;
        EXPECT_EQ(TNamedMarker::Folder(), RuntimeDir() + "/markers") << runtime;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(users), fs::directory_iterator()), 1) << "only the user's link";
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Under a virtual X server with a window manager, as a user sees it.
class SingleInstanceOnX : public SingleInstance {
protected:
    void SetUp() override { ASSERT_TRUE(x_.Started()) << x_.Logs(); }

    std::unique_ptr<TPeerProcess> StartProbe(const std::string& Title, const std::string& Log)
    {
        auto probe = std::make_unique<TPeerProcess>(std::vector<std::string>{ProbePath(), Title},
                                                    std::vector<std::string>{}, folder_ + "/" + Log);
        EXPECT_TRUE(Eventually([&] { return ReadFile(probe->LogPath()).find("ready") != std::string::npos; }))
            << ReadFile(probe->LogPath()) << ProcessState(probe->Pid()) << x_.Logs();
        return probe;
    }
    static std::string ProbePath() { return BuildDir() + "/tests/components/single-instance-probe"; }
    static std::string WindowOf(const std::string& Title) { return TXSession::WindowNamed("Probe " + Title); }
    static bool Hidden(const std::string& Window)
    {
        return RunCommand({"xprop", "-id", Window, "_NET_WM_STATE"}).Out.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    }
    // The active window's id, as the searches give ids; empty while there is none.
    static std::string ActiveWindow()
    {
        const std::string out = RunCommand({"xdotool", "getactivewindow"}).Out;
        return out.substr(0, out.find('\n'));
    }
    // Minimizes the probe's window and returns once the window manager has hidden it and the
    // program has seen it: a second start asks the program to restore what it knows to be
    // minimized.
    static void Minimize(const std::string& Window, const TPeerProcess& Probe)
    {
        const auto minimized = [&] { return Occurrences(ReadFile(Probe.LogPath()), "minimized\n"); };
        const size_t before = minimized();
        RunCommand({"xdotool", "windowminimize", Window});
        ASSERT_TRUE(Eventually([&] { return Hidden(Window) && minimized() > before; })) << ReadFile(Probe.LogPath());
    }

    TXSession x_{folder_, false, "800x600x24"};
};

TEST_F(SingleInstanceOnX, SecondStartRestoresTheFirstAndEnds)
{
    auto first = StartProbe("Clock", "first.log");
    const std::string window = WindowOf("Clock");
    ASSERT_FALSE(window.empty()) << x_.Logs();
    ASSERT_NO_FATAL_FAILURE(Minimize(window, *first));

    const TCommandResult second = RunCommand({ProbePath(), "Clock"});
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(second.Out, "already open\n");
    EXPECT_TRUE(Eventually([&] { return !Hidden(window); }));
    EXPECT_TRUE(Eventually([&] { return ActiveWindow() == window; })) << ActiveWindow();

    // With UsePreviousInstance off the first stays as it is.
    ASSERT_NO_FATAL_FAILURE(Minimize(window, *first));
    EXPECT_EQ(RunCommand({ProbePath(), "Clock", "--no-previous"}).Out, "already open\n");
    EXPECT_TRUE(Hidden(window));

    // Another title runs beside it; once the first is killed its title is free again.
    auto other = StartProbe("Other clock", "other.log");
    EXPECT_EQ(ReadFile(other->LogPath()).find("already open"), std::string::npos);
    const pid_t firstPid = first->Pid(); // a child not yet collected: the id is still its own
    ASSERT_GT(firstPid, 0);
    kill(firstPid, SIGKILL);
    ASSERT_TRUE(Eventually([&] { return !first->Running(); }));
    auto next = StartProbe("Clock", "next.log");
    EXPECT_EQ(ReadFile(next->LogPath()).find("already open"), std::string::npos);
}

// Root (or the service's account) may reach every user's windows: a second start must still
// raise only its own user's first instance.
TEST_F(SingleInstanceOnX, ASecondStartRaisesOnlyItsOwnUsersWindow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a probe as another user";
    // The other user passes through the state folder (the shared run-time folder is in it) and
    // keeps its marker in a folder of its own.
    namespace fs = std::filesystem;
    for (fs::path p = TestStateRoot(); p.has_parent_path() && p != p.parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(folder_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // The shared folder of the windows, as the installation makes it: everyone's, sticky.
    fs::create_directories(WindowsFolder());
    fs::permissions(WindowsFolder(), fs::perms::all | fs::perms::sticky_bit);
    const std::string otherRuntime = folder_ + "/nobody";
    fs::create_directories(otherRuntime);
    ASSERT_EQ(chown(otherRuntime.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(otherRuntime.c_str(), 0700), 0);
    TPeerProcess other({"/usr/bin/setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", ProbePath(),
                        "Clock"},
                       {"XDG_RUNTIME_DIR=" + otherRuntime}, folder_ + "/other.log");
    ASSERT_TRUE(Eventually([&] { return ReadFile(other.LogPath()).find("ready") != std::string::npos; }))
        << ReadFile(other.LogPath()) << ProcessState(other.Pid()) << x_.Logs();
    const std::string otherWindow = WindowOf("Clock");
    ASSERT_FALSE(otherWindow.empty()) << ReadFile(other.LogPath()) << x_.Logs();
    auto own = StartProbe("Clock", "own.log");
    std::string ownWindow;
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& window : TXSession::ShownWindows({"--name", "^Probe Clock$"}))
            if (window != otherWindow)
                ownWindow = window;
        return !ownWindow.empty();
    })) << ReadFile(own->LogPath()) << x_.Logs();
    ASSERT_NO_FATAL_FAILURE(Minimize(otherWindow, other));
    ASSERT_NO_FATAL_FAILURE(Minimize(ownWindow, *own));

    EXPECT_EQ(RunCommand({ProbePath(), "Clock"}).Out, "already open\n");
    EXPECT_TRUE(Eventually([&] { return !Hidden(ownWindow); }));
    EXPECT_TRUE(Hidden(otherWindow)) << "the other user's window was raised";
}

} // namespace
