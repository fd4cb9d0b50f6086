// The forms as a user meets them on an X desktop: openbox, and trayer as the system tray.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/Command.h"
#include "support/XSession.h"

namespace {

class FormsOnX : public testing::Test {
protected:
    explicit FormsOnX(bool WithTray = false) : folder_(MakeTestFolder("forms-on-x")), x_(folder_, WithTray) {}
    void SetUp() override { ASSERT_TRUE(x_.Started()) << x_.Logs(); }

    // Starts the probe in Mode and waits for its "ready".
    void Start(const std::string& Mode)
    {
        probe_ = std::make_unique<TPeerProcess>(std::vector<std::string>{BuildDir() + "/tests/ui/ui-forms-probe", Mode},
                                                std::vector<std::string>{}, folder_ + "/probe.log");
        ASSERT_TRUE(Said("ready")) << Log() << ProcessState(probe_->Pid()) << x_.Logs();
    }
    std::string Log() const { return ReadFile(folder_ + "/probe.log"); }
    // Whether the probe has said Line Count times, within 30 s.
    bool Said(const std::string& Line, int Count = 1) const
    {
        return Eventually([&] { return Occurrences(Line) >= Count; });
    }
    int Occurrences(const std::string& Line) const
    {
        const std::string log = "\n" + Log();
        int n = 0;
        for (size_t at = log.find("\n" + Line + "\n"); at != std::string::npos; at = log.find("\n" + Line + "\n", at + 1))
            ++n;
        return n;
    }

    std::string folder_;
    TXSession x_;
    std::unique_ptr<TPeerProcess> probe_;
};

class TrayOnX : public FormsOnX {
protected:
    TrayOnX() : FormsOnX(true) {}

    // The probe's icon inside the tray's window: "X Y" of its middle on the screen, empty while
    // it is not docked there.
    static std::string DockedIcon()
    {
        const std::string tree = RunCommand({"xwininfo", "-root", "-tree"}).Out;
        const size_t panel = tree.find("\"panel\": (\"panel\" \"trayer\")");
        if (panel == std::string::npos)
            return "";
        // Lines like: 0x600006 "ui-forms-probe": ("ui-forms-probe" "ui-forms-probe")  22x22+0+0  +777+1
        static const std::regex icon(R"("ui-forms-probe"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
        std::smatch found;
        const std::string below = tree.substr(panel);
        if (!std::regex_search(below, found, icon))
            return "";
        return std::to_string(std::stoi(found[3]) + std::stoi(found[1]) / 2) + " " +
               std::to_string(std::stoi(found[4]) + std::stoi(found[2]) / 2);
    }
    static void ClickAt(const std::string& Point, const std::string& Button, const std::string& Repeat = "1")
    {
        const size_t blank = Point.find(' ');
        RunCommand({"xdotool", "mousemove", Point.substr(0, blank), Point.substr(blank + 1), "click", "--repeat",
                    Repeat, "--delay", "80", Button});
    }
};

TEST_F(TrayOnX, TheIconDocksInTheTrayItsMenuOpensAndADoubleClickOpensTheForm)
{
    Start("tray");
    EXPECT_NE(Log().find("\ntray\n"), std::string::npos) << Log();
    std::string icon;
    ASSERT_TRUE(Eventually([&] { return !(icon = DockedIcon()).empty(); }))
        << RunCommand({"xwininfo", "-root", "-tree"}).Out;
    EXPECT_EQ(RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Probe tray$"}).Out, "")
        << "hidden into the tray";

    // The menu is its own window: Escape is sent once it shows, and the double click once it has
    // gone (a menu still open would take the first click).
    const auto shownWindows = [] {
        return RunCommand({"xdotool", "search", "--onlyvisible", "--class", "ui-forms-probe"}).Out;
    };
    const std::string before = shownWindows();
    ClickAt(icon, "3");
    EXPECT_TRUE(Said("popup")) << Log();
    ASSERT_TRUE(Eventually([&] { return shownWindows().size() > before.size(); })) << "the menu shows";
    RunCommand({"xdotool", "key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return shownWindows() == before; })) << "the menu closes";

    ClickAt(icon, "1", "2");
    EXPECT_TRUE(Said("shown")) << Log();
    EXPECT_FALSE(TXSession::WindowNamed("Probe tray").empty());
}

TEST_F(FormsOnX, AModalDialogBlocksItsOwner)
{
    Start("modal");
    const std::string owner = TXSession::WindowNamed("Probe owner");
    const std::string dialog = TXSession::WindowNamed("Probe dialog");
    ASSERT_FALSE(owner.empty());
    ASSERT_FALSE(dialog.empty());
    const auto clickOwnerButton = [&] {
        RunCommand({"xdotool", "mousemove", "--window", owner, "70", "35", "click", "1"});
    };
    clickOwnerButton();
    clickOwnerButton();
    RunCommand({"xdotool", "windowactivate", "--sync", dialog, "key", "Escape"});
    ASSERT_TRUE(Said("closed 2")) << Log();
    EXPECT_EQ(Occurrences("owner clicked"), 0) << Log();
    clickOwnerButton();
    EXPECT_TRUE(Said("owner clicked")) << Log();
}

// Window managers keep a window above the one it is the transient of; openbox, deciding not to
// focus a new window, would otherwise put the modal form below the window it blocks.
TEST_F(FormsOnX, AModalFormOfEitherBorderIsTheTransientOfTheWindowItBlocks)
{
    for (const char* mode : {"modal", "modal-single"}) {
        Start(mode);
        const std::string owner = TXSession::WindowNamed("Probe owner");
        const std::string dialog = TXSession::WindowNamed("Probe dialog");
        ASSERT_FALSE(owner.empty());
        ASSERT_FALSE(dialog.empty());
        char ownerId[32];
        std::snprintf(ownerId, sizeof ownerId, "0x%lx", std::stoul(owner));
        EXPECT_EQ(RunCommand({"xprop", "-id", dialog, "WM_TRANSIENT_FOR"}).Out,
                  "WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(ownerId) + "\n")
            << mode;
        probe_.reset();
    }
}

TEST_F(FormsOnX, ASkinnedWindowHasNoFrameAndMovesWhenItsCaptionIsDragged)
{
    Start("skinned");
    const std::string window = TXSession::WindowNamed("Probe skinned");
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(TXSession::Position(window), "100 100") << "no frame of the window manager's around it";
    RunCommand({"xdotool", "mousemove", "300", "110", "mousedown", "1", "sleep", "0.2", "mousemove", "350", "160",
                "sleep", "0.2", "mousemove", "400", "210", "sleep", "0.2", "mouseup", "1"});
    EXPECT_TRUE(Eventually([&] { return TXSession::Position(window) == "200 200"; }, 10000))
        << TXSession::Position(window);
}

} // namespace
