#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "components/Asingleinstance.h"
#include "os/NamedMarker.h"
#include "support/Command.h"
#include "support/GuiTest.h"
#include "support/Peers.h"
#include "support/TestEnvironment.h"

namespace {

// Tries Condition every 20 ms for up to 30 s (the other processes report nothing else; an X
// server and a Qt program starting beside a loaded sanitizer build can take a while).
bool Eventually(const std::function<bool()>& Condition)
{
    for (int i = 0; i < 1500; ++i) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class SingleInstance : public GuiTest {
protected:
    SingleInstance() : folder_(MakeTestFolder("single-instance")), runtime_("XDG_RUNTIME_DIR", folder_.c_str()) {}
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

// Under a virtual X server with a window manager, as a user sees it. The server never resets
// (-noreset): by default it does when its last client leaves, dropping whoever is connecting at
// that moment, such as the window manager while a short-lived xprop or xdotool ends. The window
// manager counts as started once it has run its start-up command: a window mapped before the
// end of its start-up (though it already owns the screen) is never managed, and never shown.
class SingleInstanceOnX : public SingleInstance {
protected:
    void SetUp() override
    {
        xvfb_ = std::make_unique<TPeerProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset",
                                                                        "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                                               std::vector<std::string>{}, folder_ + "/xvfb.log");
        // Xvfb writes the number of the display it took as a line of its own.
        std::string display;
        ASSERT_TRUE(Eventually([&] {
            std::istringstream log(ReadFile(folder_ + "/xvfb.log"));
            for (std::string line; std::getline(log, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display = ":" + line;
            return !display.empty();
        }));
        display_ = std::make_unique<ScopedEnv>("DISPLAY", display.c_str());
        platform_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
        const std::string started = folder_ + "/openbox-started";
        openbox_ = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"/usr/bin/openbox", "--startup", "/usr/bin/touch '" + started + "'"},
            std::vector<std::string>{}, folder_ + "/openbox.log");
        ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(started); })) << ReadFile(folder_ + "/openbox.log");
    }

    std::unique_ptr<TPeerProcess> StartProbe(const std::string& Title, const std::string& Log)
    {
        auto probe = std::make_unique<TPeerProcess>(std::vector<std::string>{ProbePath(), Title},
                                                    std::vector<std::string>{}, folder_ + "/" + Log);
        EXPECT_TRUE(Eventually([&] { return ReadFile(probe->LogPath()).find("ready") != std::string::npos; }))
            << ReadFile(probe->LogPath());
        return probe;
    }
    static std::string ProbePath() { return BuildDir() + "/tests/components/single-instance-probe"; }
    static std::string WindowOf(const std::string& Title)
    {
        const TCommandResult found = RunCommand({"timeout", "10", "xdotool", "search", "--sync", "--name", "^Probe " + Title + "$"});
        return found.Out.substr(0, found.Out.find('\n'));
    }
    static bool Hidden(const std::string& Window)
    {
        return RunCommand({"xprop", "-id", Window, "_NET_WM_STATE"}).Out.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    }
    static std::string ActiveWindow() { return RunCommand({"xdotool", "getactivewindow"}).Out; }

    std::unique_ptr<TPeerProcess> xvfb_, openbox_;
    std::unique_ptr<ScopedEnv> display_, platform_;
};

TEST_F(SingleInstanceOnX, SecondStartRestoresTheFirstAndEnds)
{
    auto first = StartProbe("Clock", "first.log");
    const std::string window = WindowOf("Clock");
    ASSERT_FALSE(window.empty());
    RunCommand({"xdotool", "windowminimize", window});
    ASSERT_TRUE(Eventually([&] { return Hidden(window); }));

    const TCommandResult second = RunCommand({ProbePath(), "Clock"});
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(second.Out, "already open\n");
    EXPECT_TRUE(Eventually([&] { return !Hidden(window); }));
    EXPECT_TRUE(Eventually([&] { return std::stoul(ActiveWindow()) == std::stoul(window); }));

    // With UsePreviousInstance off the first stays as it is.
    RunCommand({"xdotool", "windowminimize", window});
    ASSERT_TRUE(Eventually([&] { return Hidden(window); }));
    EXPECT_EQ(RunCommand({ProbePath(), "Clock", "--no-previous"}).Out, "already open\n");
    EXPECT_TRUE(Hidden(window));

    // Another title runs beside it; once the first is killed its title is free again.
    auto other = StartProbe("Other clock", "other.log");
    EXPECT_EQ(ReadFile(other->LogPath()).find("already open"), std::string::npos);
    kill(first->Pid(), SIGKILL);
    ASSERT_TRUE(Eventually([&] { return !first->Running(); }));
    auto next = StartProbe("Clock", "next.log");
    EXPECT_EQ(ReadFile(next->LogPath()).find("already open"), std::string::npos);
}

} // namespace
