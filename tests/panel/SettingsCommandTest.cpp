// The settings command: the dialog edits the panel's settings; OK saves them and writes or removes
// the autostart entry, Cancel changes nothing.

#include <QFontMetrics>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "PanelTest.h"
#include "ReadOnlyFolder.h"
#include "base/Paths.h"
#include "os/Autostart.h"
#include "panel/Options.h"
#include "support/Command.h"
#include "support/TestHelpers.h"
#include "ui/ComCtrls.h"
#include "ui/Graphics.h"
#include "ui/Menus.h"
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

// Who opens the settings dialog: root, or nobody where the stored settings are readable or
// closed to them, and the note the dialog then shows ("": none).
struct SettingsUser {
    const char* Name;
    bool Nobody;
    bool StoreReadable;
    const char* Note;
};

void PrintTo(const SettingsUser& User, std::ostream* Out) { *Out << User.Name; }

const SettingsUser SettingsUsers[] = {
    {"Root", false, true, ""},
    {"NobodyWhoMayRead", true, true,
     "Only root and the group \"tikkora\" can save the settings: your changes last only until the panel ends."},
    {"NobodyWithoutRights", true, false,
     "Only root and the group \"tikkora\" can read and save the settings: you see the defaults, and your changes "
     "last only until the panel ends."},
};

class SettingsCommandAs : public SettingsCommand, public testing::WithParamInterface<SettingsUser> {};

// A user who may not save the settings (the panel's thread runs as nobody) is told so in the dialog
// from its opening, by what is closed to them; their changes stay in the panel until it ends, so
// the dialog opens on them again. Root sees no note.
TEST_P(SettingsCommandAs, AUserWhoMayNotSaveIsToldSoInTheDialogFromItsOpening)
{
    const SettingsUser& user = GetParam();
    // Stored by another process, so that this thread opens the store first as the user.
    const TCommandResult stored = RunCommand({ToolPath("tikkora-reg"), "add", "HKLM\\" + std::string(SettingsHivePath),
                                              "-v", "WarningTime", "-t", "REG_DWORD", "-d", "700"});
    ASSERT_EQ(stored.ExitCode, 0) << stored.Err;
    if (user.StoreReadable)
        OpenStoreForReading();
    std::optional<AsNobody> nobody;
    if (user.Nobody)
        nobody.emplace();
    StartWithDialog();

    RunSettings(mrOk, [&](TATikkoraSettings& Settings) {
        EXPECT_EQ(options_->SaveNoteLabel->Visible(), *user.Note != 0);
        EXPECT_EQ(options_->SaveNoteLabel->Caption(), user.Note);
        EXPECT_EQ(Settings.WarningTime, user.StoreReadable ? 700 : 720);
        Settings.WarningTime = 78;
    });
    const std::vector<std::string> boxes = BoxTexts();
    const bool refused = std::find(boxes.begin(), boxes.end(),
                                   "The settings could not be saved: only root and the members of the group "
                                   "\"tikkora\" can change them. The changes stay in the panel until it ends.") !=
                         boxes.end();
    EXPECT_EQ(refused, user.Nobody);
    RunSettings(mrCancel, [&](TATikkoraSettings& Settings) {
        EXPECT_EQ(Settings.WarningTime, 78) << "the changes stay in the panel";
        EXPECT_EQ(options_->SaveNoteLabel->Visible(), *user.Note != 0);
    });
    nobody.reset();
    EXPECT_EQ(StoredWarningTime(), user.Nobody ? 700 : 78);
}

INSTANTIATE_TEST_SUITE_P(Users, SettingsCommandAs, testing::ValuesIn(SettingsUsers),
                         [](const testing::TestParamInfo<SettingsUser>& Info) { return Info.param.Name; });

// The notes fit their place below the pages, whole, in every language the panel ships: the dialog
// grows while it shows one, its buttons keeping to its bottom.
TEST_F(SettingsCommand, TheNotesOfTheDialogFitBelowItsPagesInEveryLanguage)
{
    StartWithDialog();
    TLabel* note = options_->SaveNoteLabel;
    const int height = options_->ClientHeight();
    const int okTop = options_->OkBtn->Top();
    const QFontMetrics metrics(FontToQFont(note->Font()));
    for (int language = 0; language < Panel->ViewLanguageItem->Count(); ++language) {
        Panel->ViewLanguageItem->Items(language)->Click();
        for (const char* key : {"OPTIONS_READONLY", "OPTIONS_HIDDEN"}) {
            const std::string text = Panel->MessageText(key);
            options_->ShowSaveNote(text);
            const QRect needed = metrics.boundingRect(QRect(0, 0, note->Width(), 1000), Qt::TextWordWrap,
                                                      QString::fromStdString(text));
            EXPECT_LE(needed.height(), note->Height())
                << Panel->ViewLanguageItem->Items(language)->Caption() << ": " << text;
            EXPECT_TRUE(note->Visible());
            EXPECT_GE(note->Top(), options_->PageControl->Top() + options_->PageControl->Height());
            EXPECT_LE(note->Top() + note->Height(), options_->OkBtn->Top());
            EXPECT_EQ(options_->OkBtn->Top() - okTop, options_->ClientHeight() - height);
            EXPECT_EQ(options_->CancelBtn->Top(), options_->OkBtn->Top());
        }
    }
    options_->ShowSaveNote("");
    EXPECT_FALSE(note->Visible());
    EXPECT_EQ(options_->ClientHeight(), height);
    EXPECT_EQ(options_->OkBtn->Top(), okTop);
}

} // namespace
