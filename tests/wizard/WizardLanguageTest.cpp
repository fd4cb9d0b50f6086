// The wizard's texts: the shipped language files hold a text for every text of the form (the
// English one the form's own), with the German file every page, question and the final page's
// report speak German, and every text shows whole in every language.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "WizardFormFixture.h"
#include "components/Asimplelanguage.h"
#include "rtl/StringList.h"
#include "settings/Settings.h"
#include "support/LanguageFileEntries.h"
#include "support/TextsShown.h"
#include "ui/Dialogs.h"

namespace {

// The form's texts as the language component writes them into File, without what the form shows
// at run time.
std::map<std::string, std::string> FormTexts(TWizardForm& Form, const std::string& File)
{
    std::filesystem::remove(File);
    Form.Language->SetFileName(File);
    Form.Language->Save();
    std::map<std::string, std::string> texts;
    for (const auto& [entry, text] : EntryTexts(File))
        if (!RunTimeValue(entry))
            texts[entry] = text;
    return texts;
}

// The entries of the wizard's form.
std::map<std::string, std::string> WizardEntries(const std::map<std::string, std::string>& Entries)
{
    std::map<std::string, std::string> wizard;
    for (const auto& [entry, text] : Entries)
        if (FormOf(entry) == "WizardForm")
            wizard[entry] = text;
    return wizard;
}

std::set<std::string> Names(const std::map<std::string, std::string>& Entries)
{
    std::set<std::string> names;
    for (const auto& [entry, text] : Entries)
        names.insert(entry);
    return names;
}

// Without dial-up profiles: their names are no texts of the form.
class WizardTexts : public WizardFormTest {
protected:
    WizardTexts() { peers_.emplace("TIKKORA_PPP_PEERS", MakeTestFolder("no-peers").c_str()); }
};

// The form's own texts, saved (into the build folder's saved-language/, to start the files'
// update from), next to the shipped files.
TEST_F(WizardTexts, TheShippedFilesHoldATextForEveryTextOfTheForm)
{
    std::filesystem::remove_all(data_ + "/Language"); // the form's own texts
    TWizardForm& form = *Open();
    std::filesystem::create_directories(BuildDir() + "/saved-language");
    const std::map<std::string, std::string> own = FormTexts(form, BuildDir() + "/saved-language/wizard.ini");
    ASSERT_GT(own.size(), 40u);
    for (const char* id : {"00000409", "00000407"}) {
        const std::map<std::string, std::string> shipped =
            WizardEntries(EntryTexts(DataFolder() + "Language/" + id + ".ini"));
        ASSERT_TRUE(shipped.count("WizardForm/Caption")) << id;
        EXPECT_EQ(Missing(Names(own), Names(shipped)), std::vector<std::string>{}) << id << ": texts it lacks";
        EXPECT_EQ(Missing(Names(shipped), Names(own)), std::vector<std::string>{}) << id << ": entries that address nothing";
    }
    EXPECT_EQ(WizardEntries(EntryTexts(DataFolder() + "Language/00000409.ini")), own)
        << "the English file holds the form's own texts";
}

TEST_F(WizardTexts, InGermanEveryPageAndQuestionSpeaksGerman)
{
    TATikkoraSettings settings;
    ASSERT_TRUE(settings.SaveLanguage("00000407"));
    const std::map<std::string, std::string> german = WizardEntries(EntryTexts(data_ + "/Language/00000407.ini"));
    const auto text = [&](const std::string& Entry) { return german.count(Entry) ? german.at(Entry) : "(none)"; };
    std::vector<TMessageBoxRequest> asked;
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        asked.push_back(Request);
        return IDNO;
    });

    TWizardForm& form = *Open();
    EXPECT_EQ(form.Caption(), text("WizardForm/Caption"));
    // Every text of every page is the file's.
    const std::string shown = MakeTestFolder("shown") + "/00000407.ini";
    const std::map<std::string, std::string> texts = FormTexts(form, shown);
    EXPECT_EQ(texts, german);

    Next();
    Click(form.CancelBtn);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Caption, text("WizardForm.StringTable.Strings/CANCEL_CAPTION"));
    EXPECT_EQ(asked[0].Text, text("WizardForm.StringTable.Strings/CANCEL_WIZARD"));

    // Finished here without a service manager, and with a folder in the autostart entry's place:
    // the final page says in German what failed, each with the system's own reason.
    const std::string entry = root_ + "/autostart/TikkoraSync.desktop";
    std::filesystem::create_directory(entry);
    Next();
    Click(form.AnycastBtn);
    Next();
    ASSERT_EQ(Page(), wpFinal);
    const std::string report = form.FailedText->Text();
    EXPECT_EQ(form.FinalCaption->Caption(), text("WizardForm.StringTable.Strings/FINAL_FAILED_CAPTION"));
    EXPECT_EQ(report.rfind(text("WizardForm.StringTable.Strings/FINAL_FAILED"), 0), 0u) << report;
    EXPECT_NE(report.find(text("WizardForm.StringTable.Strings/SERVICE_INSTALL_FAILED")), std::string::npos) << report;
    const std::string autostart =
        text("WizardForm.StringTable.Strings/AUTOSTART_FAILED") + " " + entry + ": " + std::strerror(EISDIR);
    EXPECT_THAT(SplitLines(report), testing::Contains(autostart)) << report;
    SetMessageBoxHook(nullptr);
}

// A user whose stored settings are closed to them (here the form's thread runs as nobody) meets
// the wizard in the desktop's language where a file speaks it; a user who can read the settings,
// in the stored language.
TEST_F(WizardTexts, ClosedSettingsGiveTheDesktopsLanguage)
{
    TATikkoraSettings settings;
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(settings.SaveLanguage("00000409"));
    OpenDataToOthers();
    const std::map<std::string, std::string> german = WizardEntries(EntryTexts(data_ + "/Language/00000407.ini"));
    const ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request.Text);
        return IDOK;
    });
    EXPECT_EQ(Open()->Caption(), "Tikkora Setup Wizard") << "the stored language wins";
    delete form_;
    {
        const AsNobody nobody;
        Open();
    }
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(form_->Caption(), german.at("WizardForm/Caption"));
    EXPECT_EQ(form_->NextBtn->Caption(), german.at("WizardForm/NextBtn"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], german.at("WizardForm.StringTable.Strings/SETTINGS_HIDDEN"));
}

// Each language the wizard ships, as the pages open and on the final page that reports a failed
// step (here without a service manager).
TEST_F(WizardTexts, EveryTextOfEveryPageShowsWholeInEveryLanguage)
{
    std::vector<std::string> languages;
    for (const auto& file : std::filesystem::directory_iterator(data_ + "/Language"))
        languages.push_back(file.path().stem());
    ASSERT_GE(languages.size(), 2u);
    for (const std::string& id : languages) {
        SCOPED_TRACE(id);
        TATikkoraSettings settings;
        ASSERT_TRUE(settings.SaveLanguage(id));
        TWizardForm& form = *Open();
        EXPECT_EQ(CutTexts(form), std::vector<std::string>{});
        Next();
        Next();
        Click(form.AnycastBtn);
        Next();
        ASSERT_EQ(Page(), wpFinal);
        ASSERT_TRUE(form.FailedText->Visible());
        EXPECT_EQ(CutTexts(form), std::vector<std::string>{});
        delete form_;
        form_ = nullptr;
    }
}

} // namespace
