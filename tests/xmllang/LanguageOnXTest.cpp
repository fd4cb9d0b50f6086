// The language demo on an X desktop of the test's own (Xvfb, openbox), driven with xdotool as a
// user would: Shift+Ctrl and a click on the label inside the panel open the edit dialog, OK
// changes the label, "Save Profile" writes the profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Command.h"
#include "support/XSession.h"

namespace {

class LanguageOnX : public testing::Test {
protected:
    LanguageOnX() : folder_(MakeTestFolder("language-on-x")), x_(folder_, false) {}

    void SetUp() override
    {
        ASSERT_TRUE(x_.Started()) << ReadFile(folder_ + "/xvfb.log");
        std::filesystem::create_directories(folder_ + "/profiles/Language");
        demo_ = std::make_unique<TPeerProcess>(
            std::vector<std::string>{BuildDir() + "/tests/xmllang/language-demo", folder_ + "/profiles"},
            std::vector<std::string>{}, folder_ + "/demo.log");
        ASSERT_TRUE(Said("ready")) << Log();
        window_ = TXSession::WindowNamed("Language demo");
        ASSERT_FALSE(window_.empty()) << x_.Logs();
        RunCommand({"xdotool", "windowactivate", "--sync", window_});
    }

    // What the demo said after the first From bytes of its log (which only grows).
    std::string Log(size_t From = 0) const { return ReadFile(folder_ + "/demo.log").substr(From); }
    bool Said(const std::string& Line, size_t From = 0) const
    {
        return Eventually([&] { return ("\n" + Log(From)).find("\n" + Line + "\n") != std::string::npos; });
    }
    // "X Y" of the named control's middle on the screen, as the demo said it last.
    std::string Where(const std::string& Name, size_t From = 0) const
    {
        const std::string log = Log(From);
        const std::string key = "where " + Name + " ";
        const size_t at = log.rfind(key);
        return at == std::string::npos ? "" : log.substr(at + key.size(), log.find('\n', at) - at - key.size());
    }
    static void Click(const std::string& Point)
    {
        const size_t blank = Point.find(' ');
        RunCommand({"xdotool", "mousemove", "--sync", Point.substr(0, blank), Point.substr(blank + 1), "click", "1"});
    }
    // Holds Shift+Ctrl and clicks the label; true when the edit dialog came up for it and said
    // where its controls are. What an earlier dialog said counts no more.
    bool EditTheLabel()
    {
        const size_t before = Log().size();
        RunCommand({"xdotool", "keydown", "shift", "keydown", "ctrl"});
        const bool hand = Said("cursor hand", before);
        Click(Where("Label1"));
        RunCommand({"xdotool", "keyup", "ctrl", "keyup", "shift"});
        return hand && Said("dialog Label1 TLabel", before) &&
               Eventually([&] { return !Where("SaveBtn", before).empty(); });
    }
    // Types Text into the dialog's caption memo, in place of what it held.
    void TypeCaption(const std::string& Text)
    {
        Click(Where("CaptionMemo"));
        RunCommand({"xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "20", Text});
    }
    void Screenshot(const std::string& Window, const std::string& Name) const
    {
        const std::string folder = BuildDir() + "/screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(RunCommand({"import", "-frame", "-window", Window, folder + "/" + Name}).ExitCode, 0);
    }

    std::string folder_;
    TXSession x_;
    std::unique_ptr<TPeerProcess> demo_;
    std::string window_;
};

TEST_F(LanguageOnX, ShiftCtrlAndAClickEditTheLabelAndSaveProfileWritesIt)
{
    Screenshot(window_, "language-demo.png");
    ASSERT_TRUE(EditTheLabel()) << Log();
    const std::string dialog = TXSession::WindowNamed("Language");
    ASSERT_FALSE(dialog.empty()) << x_.Logs();
    Screenshot(dialog, "language-dialog.png");
    TypeCaption("Server name:");
    Click(Where("OBtn"));
    EXPECT_TRUE(Said("caption Label1 Server name:")) << Log();
    ASSERT_TRUE(Said("closed")) << Log();
    const std::string profile = folder_ + "/profiles/Language/English.lng";
    EXPECT_FALSE(std::filesystem::exists(profile)) << "OK alone saves nothing";

    ASSERT_TRUE(EditTheLabel()) << Log();
    TypeCaption("Time server:");
    Click(Where("SaveBtn"));
    EXPECT_TRUE(Said("caption Label1 Time server:")) << Log();
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(profile); })) << Log();
    const TCommandResult dump = RunCommand({ToolPath("tikkora-lng"), "dump", profile});
    EXPECT_NE(dump.Out.find("record application=\"Demo\" form=\"DemoForm\" class=\"TDemoForm\""), std::string::npos)
        << dump.Out;
    EXPECT_NE(dump.Out.find("entry Label1.TLabel first=\"Time server:\" second=\"Name|The name of the time server\""),
              std::string::npos)
        << dump.Out;
    Screenshot(window_, "language-demo-edited.png");
}

} // namespace
