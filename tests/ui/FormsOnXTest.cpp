// The forms as a user meets them on an X desktop: openbox, and trayer as the system tray.

#include <gtest/gtest.h>

#include <cstdio>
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
};

TEST_F(TrayOnX, TheIconDocksInTheTrayItsMenuOpensAndADoubleClickOpensTheForm)
{
    Start("tray");
    EXPECT_GT(Occurrences("tray"), 0) << Log();
    std::string icon;
    ASSERT_TRUE(Eventually([&] { return !(icon = TXSession::DockedIcon("ui-forms-probe")).empty(); })) << x_.Logs();
    EXPECT_FALSE(Eventually([] { return TXSession::Shown("Probe tray"); }, 1000)) << "hidden into the tray";

    // The menu is its own window: Escape is sent once it shows, and the double click once it has
    // gone (a menu still open would take the first click). The icon always shows.
    const auto shownWindows = [] { return TXSession::ShownWindows({"--class", "ui-forms-probe"}); };
    const std::vector<std::string> before = shownWindows();
    TXSession::ClickMiddle(icon, "3");
    EXPECT_TRUE(Said("popup")) << Log();
    ASSERT_TRUE(Eventually([&] { return shownWindows().size() > before.size(); })) << "the menu shows";
    RunCommand({"xdotool", "key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return shownWindows() == before; })) << "the menu closes";

    TXSession::ClickMiddle(icon, "1", 2);
    EXPECT_TRUE(Said("shown")) << Log();
    EXPECT_FALSE(TXSession::WindowNamed("Probe tray").empty());
}

TEST_F(FormsOnX, AModalDialogBlocksItsOwner)
{
    Start("modal");
    const std::string owner = TXSession::WindowNamed("Probe owner");
    const std::string dialog = TXSession::WindowNamed("Probe dialog");
    ASSERT_FALSE(owner.empty()) << x_.Logs();
    ASSERT_FALSE(dialog.empty()) << x_.Logs();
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
        ASSERT_FALSE(owner.empty()) << x_.Logs();
        ASSERT_FALSE(dialog.empty()) << x_.Logs();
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
    ASSERT_FALSE(window.empty()) << x_.Logs();
    ASSERT_EQ(TXSession::Position(window), "100 100") << "no frame of the window manager's around it";
    RunCommand({"xdotool", "mousemove", "300", "110", "mousedown", "1", "sleep", "0.2", "mousemove", "350", "160",
                "sleep", "0.2", "mousemove", "400", "210", "sleep", "0.2", "mouseup", "1"});
    EXPECT_TRUE(Eventually([&] { return TXSession::Position(window) == "200 200"; }))
        << TXSession::Position(window);
}

} // namespace
