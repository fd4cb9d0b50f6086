// The panel as a user meets it on an X desktop of the test's own (Xvfb, openbox, trayer), driven
// with xdotool; the last tests with the real time service asking chronyd in a network of their own.
// Screenshots go to the build folder's screenshots/ for people to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Paths.h"
#include "os/Registry.h"
#include "rtl/DateTime.h"
#include "settings/Data.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/ScmDaemon.h"
#include "support/XSession.h"

namespace {

const std::string Caption = "Tikkora Client/Server";
// The skinned window: 1 pixel of border around the 428 x 322 inside (menu bar 18, tool bar 34,
// the bevel and the three displays 249, status bar 21), the caption bar (with the border above
// it) 22 high.
constexpr int WindowWidth = 430;
constexpr int WindowHeight = 345;
// The caption bar, with the border above it.
constexpr int SkinCaption = 22;

std::string PanelPath() { return BuildDir() + "/panel/TikkoraCfg"; }

void Pause(int Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

std::string Screenshot(const std::string& Window, const std::string& Name)
{
    std::filesystem::create_directories(BuildDir() + "/screenshots");
    const std::string file = BuildDir() + "/screenshots/panel-" + Name + ".png";
    RunCommand({"import", "-window", Window, file});
    return file;
}

// Whether Window is the active window, and what the window manager says about the active one and
// the stacking, for a failure's message.
bool Active(const std::string& Window) { return RunCommand({"xdotool", "getactivewindow"}).Out == Window + "\n"; }
std::string ActiveWindows() { return RunCommand({"xprop", "-root", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING"}).Out; }

// Presses Keys in Window once it is the active one, through the server's input queue as a
// user's keys go. (xdotool sends the keys for a window it is given straight to that window once
// another one has the focus, which an earlier key may give to a menu: those overtake the earlier
// ones.)
void PressKeys(const std::string& Window, const std::vector<std::string>& Keys)
{
    EXPECT_TRUE(Eventually([&] { return Active(Window); })) << ActiveWindows();
    std::vector<std::string> command = {"xdotool", "key"};
    command.insert(command.end(), Keys.begin(), Keys.end());
    RunCommand(command);
}

// The panel's visible windows (its main window, its tray icon and open menus: there is always one).
std::vector<std::string> PanelWindows() { return TXSession::ShownWindows({"--class", "TikkoraCfg"}); }

// The panel's windows that are not among Before (menus that opened), once there are Count of them.
std::vector<std::string> NewPanelWindows(const std::vector<std::string>& Before, size_t Count)
{
    std::vector<std::string> opened;
    Eventually([&] {
        opened.clear();
        for (const std::string& shown : PanelWindows())
            if (std::find(Before.begin(), Before.end(), shown) == Before.end())
                opened.push_back(shown);
        return opened.size() >= Count;
    });
    return opened;
}

// A part of a screenshot, as its pixels in text (ImageMagick's txt format).
std::string Crop(const std::string& File, int X, int Y, int Width, int Height)
{
    return RunCommand({"convert", File, "-crop",
                       std::to_string(Width) + "x" + std::to_string(Height) + "+" + std::to_string(X) + "+" +
                           std::to_string(Y),
                       "txt:-"})
        .Out;
}

class PanelOnX : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        folder_ = MakeTestFolder("panel-on-x");
        std::filesystem::create_directories(folder_ + "/runtime");
        std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
        runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str());
        x_ = std::make_unique<TXSession>(folder_, true);
        ASSERT_TRUE(x_->Started()) << ReadFile(folder_ + "/xvfb.log");
    }
    void TearDown() override
    {
        panel_.reset();
        x_.reset();
    }

    // Starts the panel and, unless with "-tray", waits for its window.
    std::string StartPanel(const std::vector<std::string>& Arguments = {},
                           const std::vector<std::string>& Environment = {})
    {
        std::vector<std::string> command = {PanelPath()};
        command.insert(command.end(), Arguments.begin(), Arguments.end());
        panel_ = std::make_unique<TPeerProcess>(command, Environment, folder_ + "/panel.log");
        if (!Arguments.empty())
            return "";
        // Shown and drawn: a picture taken before it is drawn is black, and would seem to change.
        const std::string window = TXSession::WindowNamed(Caption);
        if (window.empty())
            ADD_FAILURE() << "the main window does not show\n" << x_->Logs();
        else
            EXPECT_TRUE(Eventually([&] { return TXSession::Drawn(window); })) << "the main window is never drawn";
        return window;
    }
    std::string Log() const { return ReadFile(folder_ + "/panel.log"); }

    std::string folder_;
    std::unique_ptr<ScopedEnv> runtime_;
    std::unique_ptr<TXSession> x_;
    std::unique_ptr<TPeerProcess> panel_;
};

TEST_F(PanelOnX, OpensCentredAndItsClockTicks)
{
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    EXPECT_EQ(TXSession::Size(window), std::make_pair(WindowWidth, WindowHeight));
    EXPECT_EQ(TXSession::Position(window),
              std::to_string((1024 - WindowWidth) / 2) + " " + std::to_string((768 - WindowHeight) / 2));
    const std::string first = ReadFile(Screenshot(window, "all-panels"));
    Pause(1100);
    EXPECT_NE(ReadFile(Screenshot(window, "all-panels-a-second-later")), first);
}

TEST_F(PanelOnX, StartedForTheTrayItShowsOnlyItsIconWhoseOpenShowsTheWindow)
{
    StartPanel({"-TRAY"});
    std::string icon;
    ASSERT_TRUE(Eventually([&] { return !(icon = TXSession::DockedIcon("TikkoraCfg")).empty(); })) << Log();
    EXPECT_FALSE(Eventually([] { return TXSession::Shown(Caption); }, 1000)) << "the window stays hidden";

    const std::vector<std::string> before = PanelWindows(); // the icon
    TXSession::ClickMiddle(icon, "3");
    ASSERT_EQ(NewPanelWindows(before, 1).size(), 1u) << "the icon's menu opens\n" << x_->Logs();
    RunCommand({"xdotool", "key", "Down", "Return"}); // "&Open", the menu's first entry
    EXPECT_FALSE(TXSession::WindowNamed(Caption).empty()) << Log();
}

TEST_F(PanelOnX, ASecondStartEndsAndBringsTheFirstBack)
{
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    // The caption's close glyph hides into the tray. (A key sent with xdotool may repeat in the X
    // server of a loaded machine once the window shows again, hiding it a second time.)
    RunCommand({"xdotool", "mousemove", "--window", window, std::to_string(WindowWidth - 15), "10", "click", "1"});
    ASSERT_TRUE(Eventually([&] { return !TXSession::Viewable(window); })) << "the caption's glyph hides the window";

    TPeerProcess second({PanelPath()}, {}, folder_ + "/second.log");
    EXPECT_TRUE(Eventually([&] { return !second.Running(); })) << ReadFile(folder_ + "/second.log");
    EXPECT_TRUE(Eventually([&] { return TXSession::Viewable(window); }))
        << "the first one shows again\n" << Log() << ReadFile(folder_ + "/second.log");
    EXPECT_TRUE(panel_->Running());
}

TEST_F(PanelOnX, TheXOfADisplayShrinksTheWindowAndSavesTheView)
{
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    TATikkoraSettings before;
    before.Load();
    // The local display's "X": border 1 + 414 + 6 across; caption 22, menu bar 18, tool bar 34,
    // bevel 3, then 3 + 6 down.
    RunCommand({"xdotool", "mousemove", "--window", window, "421", "86", "click", "1"});
    ASSERT_TRUE(Eventually([&] { return TXSession::Size(window).second == WindowHeight - 82; }))
        << TXSession::Size(window).second << "\n" << Log();
    Screenshot(window, "local-display-hidden");
    TATikkoraSettings after;
    after.Load();
    EXPECT_FALSE(after.Flags[fViewLocalTime]);
    EXPECT_NE(after.TimeStamp(), before.TimeStamp());
}

// Started with every part hidden (as saved when the user hid them), the window is its caption
// and a line below it; a right click there opens the view menu, whose "Menu" brings the menu
// bar back.
TEST_F(PanelOnX, WithEveryPartHiddenTheMouseBringsTheViewBack)
{
    TATikkoraSettings settings;
    for (TATikkoraFlag flag : {fViewMenu, fViewToolbar, fViewStatusbar, fViewLocalTime, fViewServerTime, fViewTimeDiff})
        settings.Flags.reset(flag);
    ASSERT_TRUE(settings.Save());
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_EQ(TXSession::Size(window), std::make_pair(WindowWidth, SkinCaption + 3 + 1));
    Screenshot(window, "every-part-hidden");

    const std::vector<std::string> before = PanelWindows(); // the window and the tray icon
    RunCommand({"xdotool", "mousemove", "--window", window, "200", std::to_string(SkinCaption + 1), "click", "3"});
    const std::vector<std::string> menus = NewPanelWindows(before, 1);
    ASSERT_EQ(menus.size(), 1u) << "the view menu opens";
    RunCommand({"import", "-window", "root", BuildDir() + "/screenshots/panel-every-part-hidden-view-menu.png"});
    RunCommand({"xdotool", "mousemove", "--window", menus[0], "20", "12", "click", "1"}); // its first entry, "Menu"
    EXPECT_TRUE(Eventually([&] { return TXSession::Size(window).second > SkinCaption + 3 + 1; }));
    Screenshot(window, "menu-bar-back");
    TATikkoraSettings after;
    after.Load();
    EXPECT_TRUE(after.Flags[fViewMenu]);
}

TEST_F(PanelOnX, ExitKeepsThePlaceAndAPlaceOffTheScreenIsCentredAgain)
{
    std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    RunCommand({"xdotool", "windowmove", "--sync", window, "100", "120"});
    PressKeys(window, {"alt+f", "x"});
    ASSERT_TRUE(Eventually([&] { return !panel_->Running(); })) << Log();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\TikkoraSync\\Window"));
        EXPECT_EQ(reg.ReadInteger("Left"), 100);
        EXPECT_EQ(reg.ReadInteger("Top"), 120);
    }
    for (int left : {-5, 5000}) {
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraSync\\Window", true));
            reg.WriteInteger("Left", left);
        }
        window = StartPanel();
        ASSERT_FALSE(window.empty()) << Log();
        EXPECT_EQ(TXSession::Position(window), std::to_string((1024 - WindowWidth) / 2) + " 120") << left;
        panel_.reset();
    }
}

// A user outside the group "tikkora" may run the panel, which tells once, clearly, why it keeps
// nothing.
TEST_F(PanelOnX, AnotherUserIsToldThatOnlyTheGroupReadsAndSavesTheSettings)
{
    TATikkoraSettings settings; // the store as the service or the wizard leaves it
    ASSERT_TRUE(settings.Save());
    const std::string root = getenv("TIKKORA_ROOT");
    std::filesystem::create_directories(root + "/run/windows");
    chmod(root.c_str(), 0711);
    chmod((root + "/run").c_str(), 0755);
    chmod((root + "/run/windows").c_str(), 01777);
    const std::string runtime = folder_ + "/nobody-runtime";
    std::filesystem::create_directories(runtime);
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    chmod(runtime.c_str(), 0700);
    panel_ = std::make_unique<TPeerProcess>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 CopyForOtherUsers(PanelPath())},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime}, folder_ + "/panel.log");
    EXPECT_FALSE(TXSession::WindowNamed(Caption).empty()) << Log();
    EXPECT_TRUE(Eventually([] { return TXSession::Shown("Tikkora"); })) << Log();
    RunCommand({"import", "-window", "root", BuildDir() + "/screenshots/panel-other-user.png"});
}

// "DebugLevel" as tikkora-reg shows it ("" when there is none).
std::string DebugLevelShown()
{
    const TCommandResult result =
        RunCommand({ToolPath("tikkora-reg"), "query", "HKLM\\" + std::string(SettingsHivePath), "-v", "DebugLevel"});
    return result.ExitCode == 0 ? result.Out : "";
}

// The about box from the Help menu (its last entry) comes above the main window, which it
// covers, as the active window; Shift+Ctrl and a double click on its background switch the
// debug level.
TEST_F(PanelOnX, TheAboutBoxShowsTheVersionAndSwitchesTheDebugLevel)
{
    TATikkoraSettings settings;
    ASSERT_TRUE(settings.Save());
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    const auto openAbout = [&] {
        PressKeys(window, {"alt+h", "Up", "Return"});
        const std::string about = TXSession::WindowNamed("About...");
        EXPECT_FALSE(about.empty()) << Log();
        EXPECT_TRUE(Eventually([&] { return Active(about); })) << ActiveWindows();
        return about;
    };
    for (const char* expected : {"0x1", ""}) {
        const auto switched = [&] {
            const std::string shown = DebugLevelShown();
            return *expected ? shown.find(expected) != std::string::npos : shown.empty();
        };
        // A loaded machine may deliver the double click as two single clicks, which change
        // nothing: then again. Escape after it closes the box once the clicks have been handled
        // (the panel takes its events in order), so that each try is judged on its own.
        for (int attempt = 0; attempt < 3 && !switched(); ++attempt) {
            const std::string about = openAbout();
            if (about.empty() || HasFailure())
                return;
            if (attempt == 0)
                Screenshot(about, *expected ? "about" : "about-debug-mode");
            RunCommand({"xdotool", "mousemove", "--window", about, "300", "240", "keydown", "ctrl", "keydown", "shift",
                        "click", "--repeat", "2", "--delay", "60", "1", "keyup", "shift", "keyup", "ctrl", "key",
                        "Escape"});
            ASSERT_TRUE(Eventually([&] { return !TXSession::Viewable(about); })) << Log();
        }
        EXPECT_TRUE(switched()) << expected << ": " << DebugLevelShown();
    }
}

// With German chosen every form speaks German: the main window, the settings, the about box.
TEST_F(PanelOnX, InGermanEveryFormIsTranslated)
{
    TATikkoraSettings settings;
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(settings.SaveLanguage("00000407"));
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    Screenshot(window, "german");
    const std::vector<std::string> before = PanelWindows();
    PressKeys(window, {"alt+a", "Return"}); // Ansicht > Sprache
    ASSERT_EQ(NewPanelWindows(before, 2).size(), 2u) << "the view menu and its language menu open";
    RunCommand({"import", "-window", "root", BuildDir() + "/screenshots/panel-german-language-menu.png"});
    RunCommand({"xdotool", "key", "Escape", "Escape", "Escape"});
    ASSERT_TRUE(Eventually([&] { return PanelWindows() == before; })) << "the menus close";
    PressKeys(window, {"ctrl+s"});
    const std::string options = TXSession::WindowNamed("Einstellungen");
    ASSERT_FALSE(options.empty()) << Log();
    Screenshot(options, "german-settings");
    PressKeys(options, {"Escape"});
    ASSERT_TRUE(Eventually([&] { return !TXSession::Viewable(options); }));
    PressKeys(window, {"alt+h", "Up", "Return"});
    const std::string about = TXSession::WindowNamed("Info...");
    ASSERT_FALSE(about.empty()) << Log();
    Screenshot(about, "german-about");
}

// The real service in a network of the test's own, asking chronyd, on the simulated clock.
class PanelWithService : public PanelOnX {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        PanelOnX::SetUp();
        sound_ = folder_ + "/beep.wav";
        ASSERT_EQ(RunCommand({"sox", "-n", "-r", "8000", "-c", "1", sound_, "synth", "0.3", "sine", "440"}).ExitCode, 0);
    }
    void TearDown() override
    {
        if (scm_)
            RunCommand({ToolPath("tikkora-sc"), "stop", "TikkoraSync"});
        PanelOnX::TearDown();
        scm_.reset();
    }
    void StartService(const std::string& Host, bool ErrorMessage)
    {
        TATikkoraSettings settings;
        settings.Load();
        settings.Flags.reset(fScheduleStartup);
        settings.Flags.set(fSuccessSound);
        settings.Flags.set(fErrorMessage, ErrorMessage);
        settings.SuccessSound = sound_;
        settings.HostList().Add(Host);
        ASSERT_TRUE(settings.Save());
        scm_ = std::make_unique<TScmDaemon>();
        const TCommandResult installed = RunCommand({BuildDir() + "/service/TikkoraSync", "-install", "-silent"});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Out << installed.Err;
        ASSERT_EQ(RunCommand({ToolPath("tikkora-sc"), "start", "TikkoraSync"}).ExitCode, 0) << scm_->Log();
    }

    std::unique_ptr<TPeerProcess> chronyd_;
    std::unique_ptr<TScmDaemon> scm_;
    std::string sound_;
};

TEST_F(PanelWithService, CtrlUBringsTheServersTimeTheDifferenceAndTheSuccessSound)
{
    chronyd_ = StartChronyd(MakeTestFolder("chrony"));
    ASSERT_TRUE(chronyd_);
    StartService("127.0.0.1=0", true);
    {
        // An update ten minutes ago (too recent for the no-update warning), with a difference that
        // no answer on loopback comes near.
        TATikkoraClockStatus stored;
        stored.Host = "stored.example";
        stored.Diff = 1500;
        stored.DateTime = IncMilliSecond(NowUTC(), -10 * 60000);
        ASSERT_TRUE(stored.Save());
    }
    const std::string played = folder_ + "/played.wav";
    const std::string window = StartPanel({}, {"TIKKORA_SOUND_DEVICE=file:FILE=" + played + ",FORMAT=wav"});
    ASSERT_FALSE(window.empty()) << Log();
    const std::string before = Screenshot(window, "before-update");
    RunCommand({"xdotool", "key", "--window", window, "ctrl+u"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44; },
                           15000))
        << Log() << scm_->Log();
    Pause(500);
    const std::string after = Screenshot(window, "after-update");
    // The server's date and time, the difference and the status bar have changed.
    for (const auto& [y, height] : {std::pair{22 + 18 + 34 + 3 + 82, 82}, std::pair{22 + 18 + 34 + 3 + 164, 82},
                                    std::pair{WindowHeight - 20, 19}})
        EXPECT_NE(Crop(after, 90, y, 330, height), Crop(before, 90, y, 330, height)) << y;
    EXPECT_EQ(RunCommand({"soxi", "-r", played}).Out, "8000\n");
}

TEST_F(PanelWithService, AHostThatDoesNotAnswerMakesTheErrorIndicatorBlinkAndTheStatusSayWhy)
{
    StartService("127.0.0.9=0", false); // no time server in this network
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    const std::string before = Screenshot(window, "before-failure");
    RunCommand({"xdotool", "key", "--window", window, "ctrl+u"});
    // The error indicator below "Active" at the server display's left.
    const int indicatorTop = 22 + 18 + 34 + 3 + 82 + 46;
    std::string first, second;
    ASSERT_TRUE(Eventually(
        [&] {
            first = Screenshot(window, "failure");
            Pause(500);
            second = Screenshot(window, "failure-half-a-second-later");
            return Crop(first, 10, indicatorTop, 60, 16) != Crop(second, 10, indicatorTop, 60, 16);
        },
        30000))
        << Log();
    // The second picture is taken after the report: the first may precede it.
    EXPECT_NE(Crop(second, 2, WindowHeight - 20, 426, 19), Crop(before, 2, WindowHeight - 20, 426, 19))
        << "the status bar says why";

    // A panel started with error messages on says so in a box over its window.
    panel_.reset();
    TATikkoraSettings settings;
    settings.Load();
    settings.Flags.set(fErrorMessage);
    ASSERT_TRUE(settings.Save());
    const std::string again = StartPanel();
    ASSERT_FALSE(again.empty()) << Log();
    RunCommand({"xdotool", "key", "--window", again, "ctrl+u"});
    EXPECT_TRUE(Eventually([] { return TXSession::Shown("Tikkora"); })) << Log(); // after the query's time-out
    Pause(300);
    RunCommand({"import", "-window", "root", BuildDir() + "/screenshots/panel-error-message.png"});
}

// The pixels of the state: the status bar's text and the "Active" indicator (which the open
// Service menu does not cover).
std::string StateRegions(const std::string& Shot)
{
    return Crop(Shot, 2, WindowHeight - 20, 426, 19) + Crop(Shot, 10, 22 + 18 + 34 + 3 + 82 + 24, 60, 18);
}

// The state poll runs once a second; how soon the change shows is the poll's business, not this
// test's: it waits for the change, bounded by a deadline only a panel that never polls reaches.
TEST_F(PanelWithService, StopAndStartFromTheMenuChangeTheShownState)
{
    StartService("127.0.0.9=0", false);
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    Pause(1500); // the state poll has run
    for (const std::string expected : {"STOPPED", "RUNNING"}) {
        const std::string before = StateRegions(Screenshot(window, "service-before"));
        // The Service menu opens on its enabled entry: Stop while it runs, Start while it is stopped.
        RunCommand({"xdotool", "key", "--window", window, "alt+s", "Return"});
        std::string shot;
        ASSERT_TRUE(Eventually([&] { return StateRegions(shot = Screenshot(window, "service-" + expected)) != before; }))
            << expected << "\n" << Log();
        EXPECT_NE(RunCommand({ToolPath("tikkora-sc"), "query", "TikkoraSync"}).Out.find(expected), std::string::npos)
            << expected;
        Pause(300);
        Screenshot(window, "service-" + expected); // the menu closed
    }
}

// With the service stopped Ctrl+U writes its request; no report comes, and "Connecting to
// server..." goes after the guard time (20 s for one host).
TEST_F(PanelWithService, CtrlUWithTheServiceStoppedWritesTheRequestAndTheConnectingTextGoes)
{
    StartService("127.0.0.9=0", false);
    ASSERT_EQ(RunCommand({ToolPath("tikkora-sc"), "stop", "TikkoraSync"}).ExitCode, 0);
    const std::string window = StartPanel();
    ASSERT_FALSE(window.empty()) << Log();
    Pause(1500);
    const std::string status = Crop(Screenshot(window, "stopped"), 2, WindowHeight - 20, 426, 19);
    RunCommand({"xdotool", "key", "--window", window, "ctrl+u"});
    const std::vector<std::string> query = {ToolPath("tikkora-reg"), "query", "HKLM\\" + std::string(SettingsHivePath),
                                            "-v", "MustUpdate"};
    ASSERT_TRUE(Eventually([&] { return RunCommand(query).Out.find("REG_DWORD    0x1") != std::string::npos; }))
        << RunCommand(query).Out;
    std::string connecting;
    ASSERT_TRUE(Eventually(
        [&] { return (connecting = Crop(Screenshot(window, "connecting"), 2, WindowHeight - 20, 426, 19)) != status; },
        2000));
    Pause(15000);
    EXPECT_EQ(Crop(Screenshot(window, "still-connecting"), 2, WindowHeight - 20, 426, 19), connecting);
    EXPECT_TRUE(Eventually(
        [&] { return Crop(Screenshot(window, "guard-over"), 2, WindowHeight - 20, 426, 19) != connecting; }, 10000));
}

} // namespace
