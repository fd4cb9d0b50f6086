// The "Select Server" dialog on the offscreen platform: opening, sorting, stripes, add, edit and
// remove, closing and saving with hosts.bak, and the server test with workers that answer after
// set delays.

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "FakeHosts.h"
#include "HostFormFixture.h"
#include "PanelTest.h"
#include "Printers.h"
#include "ReadOnlyFolder.h"
#include "panel/Edithost.h"
#include "rtl/Timer.h"
#include "ui/ImageList.h"
#include "ui/Menus.h"
#include "support/PumpUntil.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// Host file text: one section per protocol and a comment line first. Each value is
// description;country;state. Alpha's row shows that everything before the last two fields,
// semicolons included, is the description. "beta.example" has neither country nor state, and the
// lower-case "[sntp]" heading still reads as SNTP.
const std::string Fixture = "; servers\r\n"
                            "[NIST]\r\n"
                            "zeta.example=NIST line;US;Colorado\r\n"
                            "[sntp]\r\n"
                            "Alpha.example=Pool; a;b;DE;Hessen\r\n"
                            "beta.example=plain\r\n"
                            "[DaytimeTCP]\r\n"
                            "gamma.example=<b>day</b>;;\r\n";

// Records each message box and answers it from Answers in turn, with No once the list is empty.
class HostForm : public HostFormTest {
protected:
    HostForm()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
            Boxes.push_back(Request);
            return Answers.empty() ? IDNO : TakeAnswer();
        });
    }
    ~HostForm() override { SetMessageBoxHook(nullptr); }

    int TakeAnswer()
    {
        const int answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }

    // Clicks 10 pixels into the column's header section at half its height, as a user sorting by
    // that column would.
    void ClickHeader(int Column)
    {
        QHeaderView* header = Tree(Form->HostList)->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(Column) + 10, header->height() / 2));
    }

    // One picture per column: 0 marks the ascending sort column, 1 the descending one, -1 no sort.
    std::vector<int> ColumnPictures() const
    {
        std::vector<int> pictures;
        for (int i = 0; i < Form->HostList->Columns().Count(); ++i)
            pictures.push_back(Form->HostList->Columns().Items(i)->ImageIndex());
        return pictures;
    }

    std::vector<int> Answers; // for the message boxes to come, in order (then No)
};

// Rows sort by name without regard to case, so "Alpha" comes before "beta". When hosts.dat is
// missing, the dialog reads hosts.bak; with neither file, the list is empty.
TEST_F(HostForm, OpeningReadsTheFileSortedByNameAndTheBackupWithoutIt)
{
    WriteHosts(Fixture);
    Form->Show();
    EXPECT_EQ(Rows(Form->HostList), (std::vector<std::string>{"Alpha.example|Pool; a;b|SNTP|DE|Hessen",
                                                              "beta.example|plain|SNTP||",
                                                              "gamma.example|<b>day</b>|Daytime TCP||",
                                                              "zeta.example|NIST line|NIST|US|Colorado"}));
    std::vector<int> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(Form->HostList->Items().Items(i)->ImageIndex());
    // Each row's picture follows its protocol.
    EXPECT_EQ(pictures, (std::vector<int>{2, 2, 4, 5}));
    EXPECT_EQ(Form->ImageList->Count(), 9) << "the program's pictures";
    EXPECT_EQ(ColumnPictures(), (std::vector<int>{0, -1, -1, -1, -1}));
    EXPECT_EQ(Tree(Form->HostList)->topLevelItem(2)->text(1), "<b>day</b>") << "shown as it stands";
    // Nothing is selected yet, so OK is off, and reading the file leaves the list unmodified.
    EXPECT_FALSE(Form->OkBtn->Enabled());
    EXPECT_FALSE(Form->Modified);
    EXPECT_EQ(Form->PageControl->ActivePage(), Form->HostTab);
    Form->Hide();

    // Deleting row 0 before showing again proves that the list is rebuilt from the file, this time
    // from the backup, with all 4 rows back.
    std::filesystem::rename(Folder + "/hosts.dat", Folder + "/hosts.bak");
    Form->HostList->Items().Items(0)->Delete(); // what the last opening left is read again
    Form->Show();
    EXPECT_EQ(Form->HostList->Items().Count(), 4);
    Form->Hide();

    std::filesystem::remove(Folder + "/hosts.bak");
    Form->Show();
    EXPECT_EQ(Form->HostList->Items().Count(), 0);
}

// The status bar is the window's last line: flush with its bottom edge, as high as a line of its
// text needs, and each panel's box visibly closed on every side against the bar, so that nothing
// seems to run on below the window's edge, in every language.
TEST_F(HostForm, TheStatusBarEndsTheWindowWithItsPanelsClosed)
{
    WriteHosts(Fixture);
    Form->Show();
    QWidget* window = Form->Widget();
    QWidget* bar = Form->StatusBar->Widget();
    // Clicking a language item retranslates the dialog; placement and panel edges are checked
    // again after each click.
    for (int language = 0; language < Panel->ViewLanguageItem->Count(); ++language) {
        Panel->ViewLanguageItem->Items(language)->Click();
        SCOPED_TRACE(Panel->ViewLanguageItem->Items(language)->Caption());
        // The bar's rectangle in the window's coordinates.
        const QRect placed(bar->mapTo(window, QPoint(0, 0)), bar->size());
        EXPECT_EQ(placed.top(), Form->ClientHeight()) << "right below the client area";
        EXPECT_EQ(placed.bottom() + 1, window->height()) << "at the window's bottom edge";
        EXPECT_EQ(placed.width(), window->width());
        EXPECT_GE(placed.height(), QFontMetrics(bar->font()).height() + 4) << "a line of text fits";

        // The grey at the bar's top centre serves as the background that each panel edge must
        // stand out from.
        const QImage shot = window->grab().toImage();
        const int background = qGray(shot.pixel(placed.center().x(), placed.top()));
        for (int i = 0; i < Form->StatusBar->PanelCount(); ++i) {
            TRect box = Form->StatusBar->PanelRect(i);
            // PanelRect is relative to the bar, so it is moved by the bar's offset. Right and
            // Bottom lie one past the box, hence the -1 below.
            box = {box.Left + placed.left(), box.Top + placed.top(), box.Right + placed.left(), box.Bottom + placed.top()};
            const int middleX = (box.Left + box.Right) / 2;
            const int middleY = (box.Top + box.Bottom) / 2;
            const std::pair<const char*, QPoint> edges[] = {{"top", {middleX, box.Top}},
                                                            {"bottom", {middleX, box.Bottom - 1}},
                                                            {"left", {box.Left, middleY}},
                                                            {"right", {box.Right - 1, middleY}}};
            for (const auto& [side, at] : edges)
                EXPECT_GE(std::abs(qGray(shot.pixel(at)) - background), 32) << "panel " << i << ": " << side;
            EXPECT_LT(box.Bottom, placed.bottom() + 1) << "panel " << i << " lies within the window";
        }
    }
}

// The first click on a column sorts ascending (picture 0) and the second descending (picture 1). A
// click on another column starts again ascending and clears the arrow of the old one.
TEST_F(HostForm, ClickingProtocolTwiceSortsItDescending)
{
    WriteHosts(Fixture);
    Form->Show();
    const auto protocols = [&] {
        std::vector<std::string> column;
        for (int i = 0; i < Form->HostList->Items().Count(); ++i)
            column.push_back(Form->HostList->Items().Items(i)->SubItems().Strings(1));
        return column;
    };
    ClickHeader(2);
    EXPECT_EQ(protocols(), (std::vector<std::string>{"Daytime TCP", "NIST", "SNTP", "SNTP"}));
    EXPECT_EQ(ColumnPictures(), (std::vector<int>{-1, -1, 0, -1, -1}));
    ClickHeader(2);
    EXPECT_EQ(protocols(), (std::vector<std::string>{"SNTP", "SNTP", "NIST", "Daytime TCP"}));
    EXPECT_EQ(ColumnPictures(), (std::vector<int>{-1, -1, 1, -1, -1}));
    ClickHeader(3);
    // Three hosts have no country, and an empty field sorts first.
    EXPECT_EQ(Form->HostList->Items().Items(0)->SubItems().Strings(2), "") << "by country, ascending";
    EXPECT_EQ(ColumnPictures(), (std::vector<int>{-1, -1, -1, 0, -1}));
}

TEST_F(HostForm, EvenRowsAreStriped)
{
    // Three rows whose State column is empty, so the sampled pixel shows only the row background.
    WriteHosts("[SNTP]\r\na.example=;;\r\nb.example=;;\r\nc.example=;;\r\n");
    Form->Show();
    QTreeWidget* tree = Tree(Form->HostList);
    const QImage picture = tree->viewport()->grab().toImage();
    const int x = tree->header()->sectionViewportPosition(4) + 20; // the empty State column
    const TColor window = QColorToColor(ColorToQColor(clWindow));
    // Rows 0 and 2 get 0xF8F8F8 and row 1 the window colour, passed through QColor so that both
    // sides take the form PixelColor returns.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(PixelColor(picture, x, tree->visualItemRect(tree->topLevelItem(row)).center().y()),
                  row % 2 == 0 ? 0xF8F8F8 : window)
            << "row " << row;
}

TEST_F(HostForm, DoubleClickClosesWithOkAndHandsThatRowOver)
{
    WriteHosts(Fixture);
    // Runs once the dialog shows inside ShowModal's loop: the click selects row 2 and the double
    // click closes the dialog with it.
    WhenModalShown([&](QWidget*) {
        QTreeWidget* tree = Tree(Form->HostList);
        const QPoint row = tree->visualItemRect(tree->topLevelItem(2)).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    // Protocol code 3 is Daytime TCP.
    EXPECT_EQ(Form->SelectedHosts(), (std::vector<THostEntry>{{"gamma.example", "<b>day</b>", 3, "", ""}}));
    EXPECT_FALSE(std::filesystem::exists(Folder + "/hosts.bak")) << "nothing changed, nothing written";
}

TEST_F(HostForm, OkWithoutChangesWritesNothing)
{
    WriteHosts(Fixture);
    // An unchanged write time shows that the file was not written again, which equal content alone
    // could not show.
    const auto written = std::filesystem::last_write_time(Folder + "/hosts.dat");
    WhenModalShown([&](QWidget*) {
        Form->HostList->Items().Items(0)->SetSelected(true);
        QTest::mouseClick(Form->OkBtn->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_EQ(ReadFile(Folder + "/hosts.dat"), Fixture);
    EXPECT_EQ(std::filesystem::last_write_time(Folder + "/hosts.dat"), written);
    EXPECT_FALSE(std::filesystem::exists(Folder + "/hosts.bak"));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(HostForm, CancelAfterAChangeAsksAndSavesWithTheOldFileAsBackup)
{
    WriteHosts(Fixture);
    // Remove "beta.example" (Yes), then Cancel: Cancel keeps the dialog, then Yes saves.
    Answers = {IDYES, IDCANCEL, IDYES};
    bool stayed = false;
    WhenModalShown([&](QWidget*) {
        Form->HostList->Items().Items(1)->SetSelected(true);
        QTest::mouseClick(Form->DeleteBtn->Widget(), Qt::LeftButton);
        QTest::mouseClick(Form->CancelBtn->Widget(), Qt::LeftButton);
        // Runs after the first Cancel has been handled and control is back in the event loop, so
        // stayed shows whether that Cancel kept the dialog open.
        QTimer::singleShot(0, [&] {
            stayed = Form->Visible();
            QTest::mouseClick(Form->CancelBtn->Widget(), Qt::LeftButton);
        });
    });
    // The dialog still closes with mrCancel although it saved.
    EXPECT_EQ(Form->ShowModal(), mrCancel) << "the caller takes no hosts";
    EXPECT_TRUE(stayed);
    ASSERT_EQ(Boxes.size(), 3u);
    EXPECT_EQ(Boxes[0].Text, "Are you sure that you want to delete the selected host entries ?");
    EXPECT_EQ(Boxes[0].Caption, "Delete");
    EXPECT_EQ(Boxes[1].Text, "Do you want to save your changes ?");
    EXPECT_EQ(Boxes[1].Buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(ReadFile(Folder + "/hosts.bak"), Fixture);
    // The saved file drops the comment line, writes section headings in its own spelling and
    // order, and keeps each row's fields.
    EXPECT_EQ(ReadFile(Folder + "/hosts.dat"), "[SNTP]\r\n"
                                               "Alpha.example=Pool; a;b;DE;Hessen\r\n"
                                               "[DaytimeTCP]\r\n"
                                               "gamma.example=<b>day</b>;;\r\n"
                                               "[NIST]\r\n"
                                               "zeta.example=NIST line;US;Colorado\r\n");
}

TEST_F(HostForm, AFailedSaveIsShownAndLosesNothing)
{
    WriteHosts(Fixture);
    std::filesystem::copy_file(Folder + "/hosts.dat", Folder + "/hosts.bak");
    // Yes confirms deleting zeta; OK answers the error box of the failed save.
    Answers = {IDYES, IDOK};
    bool stayed = false;
    std::string datWhileOpen, bakWhileOpen;
    WhenModalShown([&](QWidget*) {
        Form->HostList->Items().Items(3)->SetSelected(true);
        QTest::mouseClick(Form->DeleteBtn->Widget(), Qt::LeftButton);
        Form->HostList->Items().Items(0)->SetSelected(true);
        // OK closes once the handler returned: the folder stays read-only until then.
        auto readOnly = std::make_shared<ReadOnlyFolder>(Folder);
        QTest::mouseClick(Form->OkBtn->Widget(), Qt::LeftButton);
        QTimer::singleShot(0, [&, readOnly]() mutable {
            // After the failed save the dialog must stay open with 3 rows, and neither file may
            // have been touched.
            stayed = Form->Visible() && Form->HostList->Items().Count() == 3;
            datWhileOpen = ReadFile(Folder + "/hosts.dat");
            bakWhileOpen = ReadFile(Folder + "/hosts.bak");
            readOnly.reset();
            QTest::mouseClick(Form->OkBtn->Widget(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(datWhileOpen, Fixture);
    EXPECT_EQ(bakWhileOpen, Fixture);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Type, mtError);
    // The error box carries the system's reason for the failure.
    EXPECT_NE(Boxes[1].Text.find("Permission denied"), std::string::npos) << Boxes[1].Text;
    // The second save moved the old hosts.dat to hosts.bak, and the new hosts.dat lacks the
    // deleted row.
    EXPECT_EQ(ReadFile(Folder + "/hosts.bak"), Fixture) << "the second OK saved";
    EXPECT_EQ(ReadFile(Folder + "/hosts.dat").find("zeta"), std::string::npos);
}

TEST_F(HostForm, AddAppendsEditChangesAndDuplicatesAreRefused)
{
    WriteHosts(Fixture);
    Form->Show();
    TEditHostForm* editor = Form->EditHostForm;
    // Arms the editor's next modal show: fill it in and press OK, then, if given, run Then once
    // that OK has been handled. The lambda captures by value because it runs after editWith has
    // returned.
    const auto editWith = [&](const THostEntry& Entry, std::function<void()> Then = nullptr) {
        WhenModalShown([=](QWidget*) {
            editor->SetEntry(Entry);
            QTest::mouseClick(editor->OkBtn->Widget(), Qt::LeftButton);
            if (Then)
                QTimer::singleShot(0, Then);
        });
    };

    // Protocol code 1 shows as "Time TCP" with picture 3.
    editWith({"aaa.example", "New", 1, "CH", "Bern"});
    Form->AddBtnClick(nullptr);
    EXPECT_EQ(Rows(Form->HostList).back(), "aaa.example|New|Time TCP|CH|Bern") << "appended, not sorted in";
    EXPECT_EQ(Form->HostList->Items().Items(4)->ImageIndex(), 3);
    EXPECT_TRUE(Form->Modified);

    // The same name in other letters with the same protocol: refused, the editor stays open.
    bool editorStayed = false;
    // The same name as zeta in other letters, with zeta's protocol 5, counts as a duplicate: one
    // box, and the editor stays open until Then cancels it.
    editWith({"ZETA.example", "", 5, "", ""}, [&] {
        editorStayed = editor->Visible();
        QTest::mouseClick(editor->CancelBtn->Widget(), Qt::LeftButton);
    });
    Form->AddBtnClick(nullptr);
    EXPECT_TRUE(editorStayed);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Form->HostList->Items().Count(), 5);

    // Edit (here from the pop-up menu): the selected row takes all values back, with the new
    // protocol's name and picture; the same name with another protocol is no duplicate, and the
    // row may keep its own name.
    Form->HostList->ClearSelection();
    Form->HostList->Items().Items(3)->SetSelected(true);
    ASSERT_TRUE(Form->EditPopup->Enabled());
    // The row keeps its own name with protocol 4 (Daytime UDP), which is no duplicate, so no new
    // box comes up.
    editWith({"zeta.example", "Now Daytime", 4, "US", "CO"});
    Form->EditPopup->Click();
    EXPECT_EQ(Rows(Form->HostList)[3], "zeta.example|Now Daytime|Daytime UDP|US|CO");
    EXPECT_EQ(Form->HostList->Items().Items(3)->ImageIndex(), 4);
    EXPECT_EQ(Boxes.size(), 1u);
}

using HostFormTranslated = PanelTest;

// In every language the panel ships, each button of the dialog and of its host editor shows its
// whole caption, with room for its frame on either side.
TEST_F(HostFormTranslated, EveryButtonShowsItsWholeCaption)
{
    // Started first so that the main window's language menu exists to switch languages with.
    Start();
    auto* form = App->CreateForm<THostForm>();
    for (int language = 0; language < Panel->ViewLanguageItem->Count(); ++language) {
        Panel->ViewLanguageItem->Items(language)->Click();
        for (TComponent* owner : std::initializer_list<TComponent*>{form, form->EditHostForm})
            for (int i = 0; i < owner->ComponentCount(); ++i)
                if (auto* button = dynamic_cast<TButton*>(owner->Components(i))) {
                    const QWidget* widget = button->Widget();
                    // Measured with the mnemonic ampersand hidden, as the button shows it; 6
                    // pixels are left for the frame on each side.
                    const int text = widget->fontMetrics()
                                         .size(Qt::TextShowMnemonic, QString::fromStdString(button->Caption()))
                                         .width();
                    EXPECT_LE(text + 2 * 6, button->Width())
                        << Panel->ViewLanguageItem->Items(language)->Caption() << ": " << button->Caption();
                }
    }
}

// Three hosts whose workers answer after the delays given, in ms; fails.example reports a failure.
// Slow's 1300 ms should show as "1,xxx sec.".
class HostFormServerTest : public HostForm {
protected:
    HostFormServerTest()
    {
        WriteHosts("[SNTP]\r\nfast.example=;;\r\nfails.example=;;\r\n[TimeTCP]\r\nslow.example=;;\r\n");
        Form->ServerTest().MakeWorker =
            DelayedHosts({{"fast.example", {20, false}}, {"fails.example", {20, true}}, {"slow.example", {1300, false}}});
        Form->Show();
    }

    // Both are needed: with the timer on and no worker out yet, the test has not ended.
    bool TestDone() const { return !Form->Timer->Enabled() && Form->Running() == 0; }

    std::vector<std::string> Pictures(TListView* List) const
    {
        std::vector<std::string> pictures;
        for (int i = 0; i < List->Items().Count(); ++i)
            pictures.push_back(List->Items().Items(i)->Caption() + " " +
                               std::to_string(List->Items().Items(i)->ImageIndex()));
        return pictures;
    }
};

TEST_F(HostFormServerTest, TestAllShowsEachResultAndRemovingTheFailedSavesWithoutThem)
{
    const std::string before = ReadFile(Folder + "/hosts.dat");
    QTest::mouseClick(Form->TextAllBtn->Widget(), Qt::LeftButton);
    EXPECT_EQ(Form->PageControl->ActivePage(), Form->TestTab);
    EXPECT_FALSE(Form->StartBtn->Enabled()) << "not while the test runs";
    EXPECT_TRUE(Form->StopBtn->Enabled());
    EXPECT_EQ(Form->StatusBar->Panels(0).Text(), "  Server Test in progress. Please wait......");
    EXPECT_TRUE(Form->ProgressBar->Visible());
    // Waits up to 10 seconds for the slow host's answer.
    ASSERT_TRUE(PumpUntil([&] { return TestDone(); }, 10000));

    const std::vector<std::string> rows = Rows(Form->TestList);
    ASSERT_EQ(rows.size(), 3u);
    // Rows sort by name. The failing worker shows as a server timeout, fast answers within 0,0xx
    // sec., and slow within 1,xxx sec.
    EXPECT_TRUE(std::regex_match(rows[0], std::regex(R"(fails\.example\|SNTP\|Error: Server timeout !\|Failed !)")))
        << rows[0];
    EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"(fast\.example\|SNTP\|Time received: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|0,0\d\d sec\.)")))
        << rows[1];
    EXPECT_TRUE(std::regex_match(rows[2], std::regex(R"(slow\.example\|Time TCP\|Time received: .*\|1,\d{3} sec\.)")))
        << rows[2];
    // Picture 8 marks a failed host and 7 one that answered.
    EXPECT_EQ(Pictures(Form->TestList),
              (std::vector<std::string>{"fails.example 8", "fast.example 7", "slow.example 7"}));
    EXPECT_EQ(Form->StatusBar->Panels(0).Text(), "  1 Server Addresses failed !");
    EXPECT_FALSE(Form->ProgressBar->Visible());
    // The position counts finished hosts, 3 here.
    EXPECT_EQ(Form->ProgressBar->Position(), 3);
    EXPECT_TRUE(Form->StartBtn->Enabled());
    EXPECT_TRUE(Form->DeleteFailedBtn->Enabled());
    EXPECT_TRUE(Form->DeleteFailedPopup->Enabled()) << "the pop-up menu's items follow the buttons";
    EXPECT_FALSE(Form->StopPopup->Enabled());
    EXPECT_EQ(Form->Cursor(), crDefault);

    // The response column: red for the failed row, navy for the others.
    QTreeWidget* tree = Tree(Form->TestList);
    const QImage picture = tree->viewport()->grab().toImage();
    // Text is smoothed: a pixel counts when near the colour.
    const auto red = [](const QColor& C) { return C.red() > 180 && C.green() < 90 && C.blue() < 90; };
    const auto navy = [](const QColor& C) { return C.blue() > 80 && C.red() < 70 && C.green() < 70; };
    // Scans every pixel of the response column within the row for one near the given colour.
    const auto responseHas = [&](int Row, auto Colour) {
        const QRect row = tree->visualItemRect(tree->topLevelItem(Row));
        const int left = tree->header()->sectionViewportPosition(3);
        for (int x = left; x < left + tree->header()->sectionSize(3); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (Colour(picture.pixelColor(x, y)))
                    return true;
        return false;
    };
    EXPECT_TRUE(responseHas(0, red));
    EXPECT_FALSE(responseHas(0, navy));
    EXPECT_TRUE(responseHas(1, navy));
    EXPECT_FALSE(responseHas(1, red));

    // Deleting the failed hosts asks once, takes them off both lists, marks the list modified and
    // clears the status.
    Answers = {IDYES};
    QTest::mouseClick(Form->DeleteFailedBtn->Widget(), Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Are you sure that you want to delete all failed host entries ?");
    EXPECT_EQ(Pictures(Form->TestList), (std::vector<std::string>{"fast.example 7", "slow.example 7"}));
    EXPECT_EQ(Rows(Form->HostList), (std::vector<std::string>{"fast.example||SNTP||", "slow.example||Time TCP||"}));
    EXPECT_TRUE(Form->Modified);
    EXPECT_FALSE(Form->DeleteFailedBtn->Enabled());
    EXPECT_EQ(Form->StatusBar->Panels(0).Text(), "");

    // OK hands over the rows selected on the test page, and saves the list without the failed.
    Form->TestList->Items().Items(1)->SetSelected(true);
    Form->SetModalResult(mrOk);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Form->SelectedHosts(), (std::vector<THostEntry>{{"slow.example", "", 1, "", ""}}));
    EXPECT_EQ(ReadFile(Folder + "/hosts.dat"), "[SNTP]\r\nfast.example=;;\r\n[TimeTCP]\r\nslow.example=;;\r\n");
    EXPECT_EQ(ReadFile(Folder + "/hosts.bak"), before);
}

TEST_F(HostFormServerTest, ANewTestDuringOneAndClosingDuringOneLeaveNothingBehind)
{
    // Each worker takes 3000 ms, so all three are still out when the second test starts.
    Form->ServerTest().MakeWorker =
        DelayedHosts({{"fast.example", {3000, false}}, {"fails.example", {3000, true}}, {"slow.example", {3000, false}}});
    QTest::mouseClick(Form->TextAllBtn->Widget(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Form->Running() == 3; }, 5000));
    // "Test" with one row selected: the first test's reports are dropped.
    Form->ServerTest().MakeWorker = DelayedHosts({{"fast.example", {20, false}}});
    Form->PageControl->SetActivePage(Form->HostTab);
    Form->HostList->ClearSelection();
    Form->HostList->Items().Items(1)->SetSelected(true);
    QTest::mouseClick(Form->TestBtn->Widget(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return TestDone(); }, 10000));
    // Pumps for 200 ms unconditionally, so any report from the first test's workers reaches the
    // dialog before the checks below.
    PumpUntil([] { return false; }, 200); // the first test's workers, told to end, report meanwhile
    EXPECT_EQ(Rows(Form->TestList).size(), 1u);
    EXPECT_EQ(Pictures(Form->TestList), (std::vector<std::string>{"fast.example 7"}));
    EXPECT_EQ(Form->FailedCount(), 0);
    EXPECT_EQ(Form->ProgressBar->Position(), 1);
    EXPECT_TRUE(Form->StartBtn->Enabled());

    // Closing stops the test; the workers still out report into the dialog, which stays.
    Form->ServerTest().MakeWorker = DelayedHosts({{"fast.example", {300, false}}});
    Form->StartPopup->Click();
    ASSERT_TRUE(PumpUntil([&] { return Form->Running() == 1; }, 5000));
    Form->SetModalResult(mrCancel);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_FALSE(Form->Timer->Enabled());
    // The hourglass stays until the last worker out has reported.
    EXPECT_EQ(Form->Cursor(), crHourGlass);
    ASSERT_TRUE(PumpUntil([&] { return Form->Running() == 0; }, 5000));
    EXPECT_EQ(Form->Cursor(), crDefault);

    // Freed while a worker waits: it is told to end and waited for.
    Form->ServerTest().MakeWorker = DelayedHosts({{"fast.example", {60000, false}}});
    QTest::mouseClick(Form->StartBtn->Widget(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Form->Running() == 1; }, 5000));
    delete Form;
}

} // namespace
