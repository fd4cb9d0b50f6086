// The settings dialog and the server list with its test, opened from the panel's real main
// window as a user opens them, in English and in German: every message they show is the text of
// the language chosen (the questions, the server test's statuses and results, the status bar,
// the address list's first entry).

#include <QTest>

#include <regex>
#include <string>
#include <vector>

#include "FakeHosts.h"
#include "HostFormFixture.h"
#include "panel/Options.h"
#include "support/PumpUntil.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

struct Language {
    const char* Id;
    const char* Name;
    std::string Settings, Servers, AllAddresses;
    std::string Progress, FailedRow, TimeRow, Failed;
    std::vector<std::string> Questions; // "caption: text", in the order asked
};

void PrintTo(const Language& L, std::ostream* Out) { *Out << L.Name; }

const Language Languages[] = {
    {"00000409", "English", "Settings", "Select Server", "- Use all addresses -",
     "  Server Test in progress. Please wait......", R"(fails\.example\|SNTP\|Error: Server timeout !\|Failed !)",
     R"(fast\.example\|SNTP\|Time received: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|0,\d{3} sec\.)",
     "  1 Server Addresses failed !",
     {"Delete: Are you sure that you want to delete all failed host entries ?",
      "Delete: Are you sure that you want to delete the selected host entries ?",
      "Save: Do you want to save your changes ?", "Save: Do you want to save your changes ?"}},
    {"00000407", "German", "Einstellungen", "Server auswählen", "- Alle Adressen verwenden -",
     "  Servertest läuft. Bitte warten......",
     R"(fails\.example\|SNTP\|Fehler: Zeitüberschreitung beim Server !\|Fehler !)",
     R"(fast\.example\|SNTP\|Zeit empfangen: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|0,\d{3} sec\.)",
     "  1 Serveradressen fehlgeschlagen !",
     {"Löschen: Möchten Sie alle fehlgeschlagenen Host-Einträge wirklich löschen ?",
      "Löschen: Möchten Sie die ausgewählten Host-Einträge wirklich löschen ?",
      "Speichern: Möchten Sie Ihre Änderungen speichern ?", "Speichern: Möchten Sie Ihre Änderungen speichern ?"}},
};

class DialogTexts : public HostFormTest, public testing::WithParamInterface<Language> {
protected:
    DialogTexts()
    {
        Options = App->CreateForm<TOptionForm>();
        WriteHosts("[SNTP]\r\nfast.example=;;\r\nfails.example=;;\r\n");
        Form->ServerTest().MakeWorker = DelayedHosts({{"fast.example", {20, false}}, {"fails.example", {20, true}}});
        SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
            Asked.push_back(Request.Caption + ": " + Request.Text);
            const int answer = Answers.empty() ? IDNO : Answers.front();
            if (!Answers.empty())
                Answers.erase(Answers.begin());
            return answer;
        });
    }
    ~DialogTexts() override { SetMessageBoxHook(nullptr); }

    static void Click(TControl* Control)
    {
        QTest::mouseClick(Control->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, Control->Height() / 2));
    }

    TOptionForm* Options;
    std::vector<std::string> Asked;
    std::vector<int> Answers; // for the message boxes to come, in order (then No)
};

TEST_P(DialogTexts, OpenedFromTheMainWindowTheyShowTheTextsOfItsLanguage)
{
    const Language& language = GetParam();
    Panel->SetLanguage(language.Id, -1);
    Panel->Settings->HostList().Add("ntp.example=0"); // so that a change enables OK
    std::vector<std::string> rows;
    std::string progress, failed;
    WhenModalShown(Options, [&](QWidget*) {
        EXPECT_EQ(Options->Caption(), language.Settings);
        EXPECT_EQ(Options->ServerAddressCombo->Items().Strings(0), language.AllAddresses);
        WhenModalShown(Form, [&](QWidget*) {
            EXPECT_EQ(Form->Caption(), language.Servers);
            Click(Form->TextAllBtn);
            progress = Form->StatusBar->Panels(0).Text();
            ASSERT_TRUE(PumpUntil([&] { return !Form->Timer->Enabled() && Form->Running() == 0; }, 10000));
            rows = Rows(Form->TestList);
            failed = Form->StatusBar->Panels(0).Text();
            Click(Form->DeleteFailedBtn);
            Form->PageControl->SetActivePage(Form->HostTab);
            Form->HostList->Items().Items(0)->SetSelected(true);
            Answers = {IDYES};
            Click(Form->DeleteBtn);
            Click(Form->CancelBtn);
        });
        Options->PageControl->SetActivePageIndex(1);
        Click(Options->AddHostBtn);
        Options->PageControl->SetActivePageIndex(0);
        Click(Options->AutoStartBtn);
        Click(Options->CancelBtn);
    });
    Panel->OptionBtnClick(nullptr);

    EXPECT_EQ(progress, language.Progress);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::regex_match(rows[0], std::regex(language.FailedRow))) << rows[0];
    EXPECT_TRUE(std::regex_match(rows[1], std::regex(language.TimeRow))) << rows[1];
    EXPECT_EQ(failed, language.Failed);
    EXPECT_EQ(Asked, language.Questions);
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, testing::ValuesIn(Languages),
                         [](const testing::TestParamInfo<Language>& Info) { return Info.param.Name; });

} // namespace
