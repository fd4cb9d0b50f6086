// The settings dialog and the server list with its test, opened from the panel's real main
// window as a user opens them, in English and in German: every message they show is the text of
// the language chosen (the questions, the server test's statuses and results, the status bar,
// the address list's first entry), and the test's statuses show whole (as tool tips where cut).

#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "FakeHosts.h"
#include "OptionFormFixture.h"
#include "support/PumpUntil.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

constexpr int StatusColumn = 2;

// Whether a cell of a list shows its whole text: within its column, or as its tool tip.
bool ShowsWholeText(TListView* List, int Row, int Column)
{
    auto* tree = static_cast<QTreeWidget*>(List->Widget());
    const QRect cell = tree->visualRect(tree->model()->index(Row, Column));
    const QString text = tree->topLevelItem(Row)->text(Column);
    const std::string tip = ToolTipAt(tree->viewport(), cell.center());
    if (!tip.empty())
        return tip == PlainToolTip(text.toStdString()).toStdString();
    return tree->fontMetrics().horizontalAdvance(text) <= cell.width() - 4; // inside the cell's margins
}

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

class DialogTexts : public OptionFormTest, public testing::WithParamInterface<Language> {
protected:
    DialogTexts()
    {
        std::ofstream(Hosts->HostsPath, std::ios::binary) << "[SNTP]\r\nfast.example=;;\r\nfails.example=;;\r\n";
        Hosts->ServerTest().MakeWorker = DelayedHosts({{"fast.example", {20, false}}, {"fails.example", {20, true}}});
    }
};

TEST_P(DialogTexts, OpenedFromTheMainWindowTheyShowTheTextsOfItsLanguage)
{
    const Language& language = GetParam();
    Panel->SetLanguage(language.Id, -1);
    Configure([](TATikkoraSettings& Settings) { Settings.HostList().Add("ntp.example=0"); }); // a change enables OK
    std::vector<std::string> rows;
    std::string progress, failed;
    // Remove failed hosts: No; Remove: Yes; the server list's Cancel and the settings' Cancel: No.
    Answers = {IDNO, IDYES, IDNO, IDNO};
    WhenModalShown(Form, [&](QWidget*) {
        EXPECT_EQ(Form->Caption(), language.Settings);
        EXPECT_EQ(Form->ServerAddressCombo->Items().Strings(0), language.AllAddresses);
        WhenModalShown(Hosts, [&](QWidget*) {
            EXPECT_EQ(Hosts->Caption(), language.Servers);
            QTest::mouseClick(Hosts->TextAllBtn->Widget(), Qt::LeftButton);
            progress = Hosts->StatusBar->Panels(0).Text();
            ASSERT_TRUE(PumpUntil([&] { return !Hosts->Timer->Enabled() && Hosts->Running() == 0; }, 10000));
            rows = Rows(Hosts->TestList);
            for (int row = 0; row < Hosts->TestList->Items().Count(); ++row)
                EXPECT_TRUE(ShowsWholeText(Hosts->TestList, row, StatusColumn)) << row;
            failed = Hosts->StatusBar->Panels(0).Text();
            QTest::mouseClick(Hosts->DeleteFailedBtn->Widget(), Qt::LeftButton);
            Hosts->PageControl->SetActivePage(Hosts->HostTab);
            Hosts->HostList->Items().Items(0)->SetSelected(true);
            QTest::mouseClick(Hosts->DeleteBtn->Widget(), Qt::LeftButton);
            QTest::mouseClick(Hosts->CancelBtn->Widget(), Qt::LeftButton);
        });
        Click(Form->AddHostBtn);
        Click(Form->AutoStartBtn);
        Click(Form->CancelBtn);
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
