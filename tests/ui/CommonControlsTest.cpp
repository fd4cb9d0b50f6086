/*
 * Drives the page control, status bar, tool bar, progress bar, time picker and open dialog
 * wrappers, and checks the Qt widgets beneath them. The PageControl fixture builds a 400x300 form
 * with three sheets and records every OnChanging and OnChange in log, answering OnChanging with
 * allow, so a test can refuse a change and then compare the order of events. Most tests reach into
 * the inner Qt widget (the tab bar, the stacked widget, the QDateTimeEdit) to see what a user
 * would see, and drive it with QTest clicks and keys.
 */
#include <QApplication>
#include <QDateTimeEdit>
#include <QHelpEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/OpenDialog.h"
#include "ui/StdCtrls.h"

namespace {

class PageControl : public GuiTest {
protected:
    PageControl()
    {
        form = NewForm<TForm>(App.get());
        form->SetClientSize(400, 300);
        pages = new TPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(0, 0, 400, 300);
        for (const char* caption : {"General", "Network", "Server"}) {
            auto* sheet = new TTabSheet(form);
            sheet->SetPageControl(pages);
            sheet->SetCaption(caption);
            sheets.push_back(sheet);
        }
        // Each request to change pages logs "changing" and hands back allow as the answer; only a
        // change that goes through logs "change" with the new index.
        pages->OnChanging = [this](TObject*, bool& Allow) {
            log.push_back("changing");
            Allow = allow;
        };
        pages->OnChange = [this](TObject*) { log.push_back("change " + std::to_string(pages->ActivePageIndex())); };
    }

    // Tabs and Shown find the control's inner widgets by type; Shown is the page the stacked
    // widget presents.
    QTabBar* Tabs() const { return pages->Widget()->findChild<QTabBar*>(); }
    QWidget* Shown() const { return pages->Widget()->findChild<QStackedWidget*>()->currentWidget(); }

    TForm* form;
    TPageControl* pages;
    std::vector<TTabSheet*> sheets;
    std::vector<std::string> log;
    bool allow = true;
};

TEST_F(PageControl, TheUserPicksATabThatOnChangingMayRefuseAndTheProgramChangesSilently)
{
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    form->Show();
    // Clicks the centre of a tab's rectangle, as a user would.
    const auto click = [&](int Tab) {
        QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, Tabs()->tabRect(Tab).center());
    };
    allow = false;
    click(1);
    // A refused change leaves both the page control and its tab bar on the first page.
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    allow = true;
    click(2);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(Shown(), sheets[2]->Widget());
    // A change made by the program raises no event, which the log below shows: two "changing"
    // entries for the two clicks and a single "change" for the one that was allowed.
    pages->SetActivePageIndex(1);
    EXPECT_EQ(Shown(), sheets[1]->Widget());
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "changing", "change 2"}));
    // An index past the last page leaves no page active.
    pages->SetActivePageIndex(7);
    EXPECT_EQ(pages->ActivePage(), nullptr);
}

// A wizard's pages: no tab shows, the active page fills the whole control and the program
// moves between the pages.
TEST_F(PageControl, PagesWithHiddenTabsFillTheControl)
{
    for (TTabSheet* sheet : sheets)
        sheet->SetTabVisible(false);
    form->Show();
    EXPECT_FALSE(Tabs()->isVisible());
    // With every tab hidden, the page covers the whole 400x300 control.
    EXPECT_EQ(sheets[0]->ClientRect(), Bounds(0, 0, 400, 300));
    pages->SetActivePage(sheets[2]);
    EXPECT_EQ(Shown(), sheets[2]->Widget());
    EXPECT_TRUE(sheets[2]->Widget()->isVisible());
    EXPECT_FALSE(sheets[0]->Widget()->isVisible());
    EXPECT_TRUE(log.empty());

    // The tab row's height is taken from the page again, as the check below shows.
    sheets[1]->SetTabVisible(true); // one tab again: the row and its frame come back
    EXPECT_TRUE(Tabs()->isVisible());
    EXPECT_EQ(Tabs()->count(), 1);
    EXPECT_LT(sheets[2]->Height(), 300 - Tabs()->height());
}

// Every page is as large as the area below the tabs as soon as the control has its size, before
// it shows and while another page is active, so that what lies on a page is placed within it.
TEST_F(PageControl, EveryPageTakesTheAreaBelowTheTabsBeforeItShows)
{
    auto* panel = new TPanel(form);
    panel->SetParent(sheets[2]);
    panel->SetAlign(alClient);
    // The size is set before the form shows, and the panel on the third page is aligned before any
    // page has been shown.
    pages->SetBounds(0, 0, 380, 260);
    std::vector<TRect> before;
    for (TTabSheet* sheet : sheets)
        before.push_back(sheet->BoundsRect());
    const TRect onPanel = panel->BoundsRect();
    form->Show();
    const TRect shown = sheets[0]->BoundsRect();
    EXPECT_LT(shown.Width(), 380);
    EXPECT_LT(shown.Height(), 260 - Tabs()->height());
    // All three pages, including the two inactive ones, already had the bounds the first page has
    // once shown.
    EXPECT_EQ(before, std::vector<TRect>(3, shown));
    EXPECT_EQ(onPanel, Bounds(0, 0, shown.Width(), shown.Height()));
}

TEST_F(PageControl, TabsTakeTheTabWidthAndPagesComeAndGo)
{
    pages->SetTabWidth(100);
    EXPECT_EQ(Tabs()->tabRect(0).width(), 100);
    EXPECT_EQ(Tabs()->tabRect(2).width(), 100);
    // A caption longer than the width (a translation's) is not cut: its tab grows.
    sheets[1]->SetCaption("Testergebnisse der Server");
    // The tab is wider than the text it carries, so its width is compared with GT.
    EXPECT_GT(Tabs()->tabRect(1).width(), Tabs()->fontMetrics().horizontalAdvance("Testergebnisse der Server"));
    EXPECT_EQ(Tabs()->tabRect(0).width(), 100);

    pages->SetActivePage(sheets[1]);
    // Deleting the active page makes the page after it active.
    delete sheets[1];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->ActivePage(), sheets[2]); // the next page takes the freed one's place
    // Moving a sheet to index 0 moves its tab as well.
    sheets[2]->SetPageIndex(0);
    EXPECT_EQ(pages->Pages(0), sheets[2]);
    EXPECT_EQ(Tabs()->tabText(0).toStdString(), "Server");

    delete pages; // before its pages, which its owner frees later
    // Deleting the page control detaches its pages, and setting no control afterwards leaves the
    // page as it is.
    EXPECT_EQ(sheets[0]->PageControl(), nullptr);
    EXPECT_EQ(sheets[0]->Parent(), nullptr);
    sheets[0]->SetPageControl(nullptr);
    pages = new TPageControl(form);
    pages->SetParent(form);
    sheets[0]->SetPageControl(pages);

    // A button on a page belongs to the page control's form.
    auto* ok = new TButton(form);
    ok->SetParent(sheets[0]);
    ok->ModalResult = mrOk;
    // The click reaches the form through the sheet and the page control, so the button's
    // ModalResult becomes the form's.
    static_cast<QAbstractButton*>(ok->Widget())->click();
    EXPECT_EQ(form->ModalResult(), mrOk);
}

TEST_F(PageControl, APanelWithItsParentsColourShowsThePageAsItIsDrawn)
{
    // The style draws a page in a colour of its own: a panel that takes its parent's colour lets it
    // show, while one with a colour of its own fills itself.
    form->Show();
    auto* panel = new TPanel(form);
    panel->SetParent(sheets[0]);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(10, 10, 100, 40);
    // Points of the page control: on the panel, and on the page beside it.
    const QPoint on = sheets[0]->Widget()->mapTo(pages->Widget(), QPoint(50, 30));
    const QPoint beside = sheets[0]->Widget()->mapTo(pages->Widget(), QPoint(50, 80));
    panel->SetParentColor(true);
    const QImage through = pages->Grab();
    // A panel with its parent's colour lets the page's colour show through, so the point on the
    // panel matches the point beside it.
    EXPECT_EQ(PixelColor(through, on.x(), on.y()), PixelColor(through, beside.x(), beside.y()));
    panel->SetColor(clRed);
    const QImage filled = pages->Grab();
    EXPECT_EQ(PixelColor(filled, on.x(), on.y()), clRed);
}

TEST(StatusPanels, SitSideBySideTheLastToTheEnd)
{
    // Each panel's rectangle runs from 2 below the bar's top to 2 above its bottom (2..19 for a
    // height of 21) and starts 2 after the previous one; the last panel runs to the bar's width
    // (600), whatever its own width (30). A single panel is cut to the bar's width (80), and a
    // panel that starts past the bar's end comes back with Left 102 and Right 100.
    EXPECT_EQ(StatusPanelRects({300, 158, 30}, 600, 21),
              (std::vector<TRect>{{0, 2, 300, 19}, {302, 2, 458, 19}, {460, 2, 600, 19}}));
    EXPECT_EQ(StatusPanelRects({100}, 80, 21), (std::vector<TRect>{{0, 2, 80, 19}}));
    EXPECT_EQ(StatusPanelRects({100, 100}, 50, 21), (std::vector<TRect>{{0, 2, 100, 19}, {102, 2, 100, 19}}));
}

using Bars = GuiTest;

// Whatever its font, a line of text fits inside each panel's frame (descenders included), and the
// frame closes above the window's bottom edge, where it would otherwise look cut.
TEST_F(Bars, AStatusBarIsAsHighAsALineOfItsFontInAPanelNeeds)
{
    // Zero points keeps the default font; 20 checks a large one.
    for (const int points : {0, 20}) {
        TForm* form = NewForm<TForm>(App.get());
        form->SetClientSize(300, 100);
        auto* status = new TStatusBar(form);
        if (points)
            status->Font().SetSize(points);
        status->SetParent(form);
        status->AddPanel().SetWidth(100);
        status->AddPanel();
        form->Show();
        const int line = status->Widget()->fontMetrics().height();
        for (int i = 0; i < 2; ++i) {
            const TRect panel = status->PanelRect(i);
            EXPECT_GE(panel.Height() - 2 * 2, line) << points << " points: the frame and a pixel each side";
            EXPECT_LE(panel.Bottom, status->Height() - 2) << points;
        }
        // The bar sits against the form's bottom edge while the client height stays at 100.
        EXPECT_EQ(status->Widget()->geometry().bottom() + 1, form->Widget()->height()) << points;
        EXPECT_EQ(form->ClientHeight(), 100) << points;
    }
}

// A panel narrower than its text shows it cut, and whole as its tool tip; a text that fits has none.
TEST_F(Bars, AStatusPanelNarrowerThanItsTextShowsItWholeAsItsToolTip)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(300, 100);
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    status->AddPanel().SetWidth(80);
    status->AddPanel();
    const std::string longText = "The connection was denied by the proxy server";
    status->Panels(0).SetText("  " + longText);
    status->Panels(1).SetText("  Fits");
    form->Show();
    const auto tipAt = [status](int Index) {
        const TRect panel = status->PanelRect(Index);
        // Asks for a tip 10 pixels into the panel, halfway down.
        const QPoint at(panel.Left + 10, (panel.Top + panel.Bottom) / 2);
        QHelpEvent help(QEvent::ToolTip, at, status->Widget()->mapToGlobal(at));
        QApplication::sendEvent(status->Widget(), &help);
        // An accepted help event means a tip was shown; otherwise the answer is empty.
        return help.isAccepted() ? QToolTip::text().toStdString() : std::string();
    };
    // The tool tip gives the text without the two leading spaces the panel shows.
    EXPECT_EQ(tipAt(0), PlainToolTip(longText).toStdString());
    EXPECT_EQ(tipAt(1), "");
    // Hides the tip before the next test starts.
    QToolTip::hideText();
}

// The server list's status bar: a progress bar placed inside its second panel.
TEST_F(Bars, AProgressBarSitsInAStatusPanelsRectangle)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(580, 420);
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    for (int width : {300, 158, 30})
        status->AddPanel().SetWidth(width);
    auto* progress = new TProgressBar(form);
    progress->SetParent(status);
    form->Show();
    const TRect panel = status->PanelRect(1);
    // The bar is set one pixel inside the panel's frame: the second panel starts at 302, so its
    // Left is 303.
    progress->SetBounds(panel.Left + 1, panel.Top + 1, panel.Width() - 2, panel.Height() - 2);
    EXPECT_EQ(progress->Widget()->parentWidget(), status->Widget());
    EXPECT_EQ(progress->Left(), 303);
    EXPECT_EQ(status->PanelRect(2).Right, status->Width());
    progress->SetMax(25);
    progress->StepIt();
    progress->StepBy(20);
    EXPECT_EQ(progress->Position(), 25);
    progress->SetPosition(-3);
    // A negative position is raised to 0.
    EXPECT_EQ(progress->Position(), 0);
}

TEST_F(Bars, ToolButtonsLineUpWithPicturesHintsAndDownStates)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* pictures = new TImageList(form);
    pictures->ResourceLoad("TOOLBAR");
    auto* bar = new TToolBar(form);
    bar->SetParent(form);
    bar->SetImages(pictures);
    std::vector<TToolButton*> buttons;
    const TToolButtonStyle styles[] = {tbsButton, tbsButton, tbsDivider, tbsCheck};
    for (int i = 0; i < 4; ++i) {
        auto* button = new TToolButton(form);
        button->SetParent(bar);
        button->SetStyle(styles[i]);
        button->SetImageIndex(i);
        // The part of a hint before "|" becomes the tool tip, as the check below shows.
        button->SetHint("Button " + std::to_string(i) + "|does " + std::to_string(i));
        buttons.push_back(button);
    }
    buttons[1]->SetEnabled(false);
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(bar->Buttons(3), buttons[3]);
    EXPECT_EQ(bar->Top(), 0);
    EXPECT_EQ(bar->Width(), form->ClientWidth());
    std::vector<int> lefts;
    for (TToolButton* button : buttons)
        lefts.push_back(button->Left());
    // Buttons are 23 apart and the divider takes 8 pixels, so the check button starts at 46 + 8 =
    // 54.
    EXPECT_EQ(lefts, (std::vector<int>{0, 23, 46, 54}));
    EXPECT_EQ(buttons[0]->Widget()->toolTip(), PlainToolTip("Button 0"));

    auto* normal = static_cast<QToolButton*>(buttons[0]->Widget());
    auto* disabled = static_cast<QToolButton*>(buttons[1]->Widget());
    const QImage shown = disabled->icon().pixmap(16, 16, QIcon::Disabled).toImage();
    // Equal red and green at this point show the disabled icon is a grey copy, not the green
    // picture.
    const QColor grey = shown.pixelColor(6, 8);
    EXPECT_EQ(grey.red(), grey.green()); // the greyed copy of the green picture
    EXPECT_FALSE(normal->icon().isNull());

    int clicks = 0;
    buttons[3]->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    // A check-style button toggles Down on each click and raises OnClick each time.
    QTest::mouseClick(buttons[3]->Widget(), Qt::LeftButton);
    EXPECT_TRUE(buttons[3]->Down());
    QTest::mouseClick(buttons[3]->Widget(), Qt::LeftButton);
    EXPECT_FALSE(buttons[3]->Down());
    EXPECT_EQ(clicks, 2);
    buttons[0]->SetDown(true);
    EXPECT_TRUE(buttons[0]->Down());
}

TEST(DateTimePictures, TheClassLibrarysPicturesAsQtWritesThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HH:mm", "HH:mm"}, {"hh:mm tt", "hh:mm AP"}, {"h:mm t", "h:mm A"}, {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"'at' HH", "'at' HH"}, {"", ""}};
    for (const auto& [picture, qt] : cases)
        EXPECT_EQ(DateTimePictureToQt(picture), qt) << picture;
}

using TimePicker = GuiTest;

TEST_F(TimePicker, ShowsHoursAndMinutesAndTellsOfTheUsersChangesOnly)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* picker = new TDateTimePicker(form);
    picker->SetParent(form);
    picker->SetKind(dtkTime);
    picker->SetFormat("HH:mm");
    int changes = 0;
    picker->OnChange = [&](TObject*) { ++changes; };
    // Times set by the program do not count as changes.
    picker->SetTime(EncodeTime(12, 0, 0, 0));
    auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
    EXPECT_EQ(edit->text().toStdString(), "12:00");
    EXPECT_EQ(changes, 0);
    picker->SetTime(EncodeTime(23, 5, 0, 0));
    EXPECT_EQ(edit->text().toStdString(), "23:05");
    // The time is read back as milliseconds since midnight: 23 * 3600000 + 5 * 60000 = 83100000.
    EXPECT_EQ(DateTimeToMilliseconds(picker->Time()), 23 * 3600000 + 5 * 60000);

    form->Show();
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    // Down on the hour section steps 23 down to 22, which counts as the one change made by the
    // user.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text().toStdString(), "22:05");
    EXPECT_EQ(changes, 1);
}

TEST(OpenDialogFilters, EachPairBecomesADescriptionWithItsPatterns)
{
    EXPECT_EQ(FilterToQt("WAV Files (*.wav)|*.wav"), std::vector<std::string>{"WAV Files (*.wav)"});
    // A pair's patterns, joined with spaces, go in brackets after its description; a description
    // that already ends in its pattern is kept as it is.
    EXPECT_EQ(FilterToQt("Sounds|*.wav;*.au|All files|*.*"),
              (std::vector<std::string>{"Sounds (*.wav *.au)", "All files (*.*)"}));
    EXPECT_EQ(FilterToQt(""), std::vector<std::string>{});
    EXPECT_EQ(FilterToQt("Odd"), std::vector<std::string>{}); // a description without patterns
}

TEST(OpenDialog, AHookAnswersExecute)
{
    TOpenDialog dialog(nullptr);
    dialog.Filter = "WAV Files (*.wav)|*.wav";
    dialog.InitialDir = "/usr/share/sounds";
    // Execute returns what the hook answers, and the hook can fill in FileName as a chosen file
    // would.
    SetOpenDialogHook([](TOpenDialog& Dialog) {
        EXPECT_EQ(Dialog.InitialDir, "/usr/share/sounds");
        Dialog.FileName = Dialog.InitialDir + "/ring.wav";
        return true;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/usr/share/sounds/ring.wav");
    SetOpenDialogHook([](TOpenDialog&) { return false; });
    EXPECT_FALSE(dialog.Execute());
    // Clearing the hook means later tests in the same process do not use it.
    SetOpenDialogHook(nullptr);
}

} // namespace
