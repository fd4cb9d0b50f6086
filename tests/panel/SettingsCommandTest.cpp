// The settings command: the dialog edits the panel's settings; OK saves them and writes or removes
// the autostart entry, Cancel changes nothing.

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "PanelTest.h"
#include "ReadOnlyFolder.h"
#include "base/Paths.h"
#include "os/Autostart.h"
#include "panel/Options.h"
#include "support/Command.h"
#include "support/TestHelpers.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

namespace {

class SettingsCommand : public PanelTest {
protected:
    SettingsCommand() : entries_(AutostartDir()) { std::filesystem::create_directories(entries_); }
    std::string Entry() const { return entries_ + "/TikkoraSync.desktop"; }

    // Starts the panel with its settings dialog made, as the program makes them.
    void StartWithDialog()
    {
        Start();
        options_ = App->CreateForm<TOptionForm>();
        Run(700);
    }
    // Opens the settings with Ctrl+S and closes them with Result, after Change.
    void RunSettings(TModalResult Result, const std::function<void(TATikkoraSettings&)>& Change = {})
    {
        bool shown = false;
        WhenModalShown([&](QWidget*) {
            shown = true;
            EXPECT_EQ(options_->Settings, Panel->Settings.get()) << "the panel's own settings, edited in place";
            if (Change)
                Change(*options_->Settings);
            options_->SetModalResult(Result);
        });
        QTest::keyClick(Panel->Widget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(shown);
    }
    static int32_t StoredWarningTime()
    {
        TATikkoraSettings settings;
        settings.Load();
        return settings.WarningTime;
    }

    std::string entries_;
    TOptionForm* options_ = nullptr;
};

TEST_F(SettingsCommand, OkSavesWhatTheDialogChangedAndCancelKeepsTheStore)
{
    StartWithDialog();
    RunSettings(mrCancel, [](TATikkoraSettings& Settings) { Settings.WarningTime = 77; });
    EXPECT_NE(StoredWarningTime(), 77);
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.WarningTime = 78; });
    EXPECT_EQ(StoredWarningTime(), 78);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

// What another program stored while the panel ran is what the dialog shows, and so what its OK
// keeps.
TEST_F(SettingsCommand, TheDialogShowsWhatIsStoredWhenItOpens)
{
    StartWithDialog();
    TATikkoraSettings other;
    other.Load();
    other.ServerAddr = "10.8.8.8";
    other.HostList().Add("other.example=0");
    ASSERT_TRUE(other.Save());

    RunSettings(mrOk, [this](TATikkoraSettings& Settings) {
        EXPECT_EQ(Settings.ServerAddr, "10.8.8.8");
        EXPECT_EQ(options_->ServerAddressCombo->Text(), "10.8.8.8 (not present)");
        EXPECT_EQ(options_->HostList->Items().Count(), 1);
        Settings.WarningTime = 79;
    });
    TATikkoraSettings stored;
    stored.Load();
    EXPECT_EQ(stored.WarningTime, 79);
    EXPECT_EQ(stored.ServerAddr, "10.8.8.8");
    EXPECT_EQ(Lines(stored.HostList()), std::vector<std::string>{"other.example=0"});
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

TEST_F(SettingsCommand, OkWithAutostartWritesAValidEntryAndWithoutRemovesIt)
{
    StartWithDialog();
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.set(fAutoStart); });
    ASSERT_TRUE(std::filesystem::exists(Entry()));
    const std::string entry = ReadFile(Entry());
    EXPECT_NE(entry.find("Exec=" + DesktopExec(ProgramFolder() + "TikkoraCfg", {"-tray"}) + "\n"), std::string::npos)
        << entry;
    const TCommandResult valid = RunCommand({"desktop-file-validate", Entry()});
    EXPECT_EQ(valid.ExitCode, 0) << valid.Out << valid.Err;

    RunSettings(mrCancel, [](TATikkoraSettings& Settings) { Settings.Flags.reset(fAutoStart); });
    EXPECT_TRUE(std::filesystem::exists(Entry())) << "Cancel changes nothing";
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.reset(fAutoStart); });
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    RunSettings(mrOk); // no entry to remove
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

// A folder the user may not write keeps the entry as it was (the status bar says so); without
// the folder the desktop starts nothing at login, and nothing is written.
TEST_F(SettingsCommand, AnEntryThatCannotBeChangedStaysAsItWas)
{
    StartWithDialog();
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.set(fAutoStart); });
    const std::string before = ReadFile(Entry());
    ASSERT_FALSE(before.empty());
    {
        ReadOnlyFolder readOnly(entries_);
        RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.reset(fAutoStart); });
        EXPECT_NE(Panel->StatusPanel2().Text().find("autostart entry was not changed"), std::string::npos)
            << Panel->StatusPanel2().Text();
        RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.set(fAutoStart); });
    }
    EXPECT_EQ(ReadFile(Entry()), before);

    std::filesystem::remove_all(entries_);
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.Flags.set(fAutoStart); });
    EXPECT_FALSE(std::filesystem::exists(entries_));
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

} // namespace
