// The main window: start, layout, view commands, place, tray, local timer and warnings.

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "PanelTest.h"
#include "base/Clock.h"
#include "components/Adigitaldisplay.h"
#include "os/Registry.h"
#include "os/WindowMessages.h"
#include "panel/MainTimeText.h"
#include "rtl/DateTime.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/SkinnedForm.h"
#include "ui/StdCtrls.h"

namespace {

using MainWindow = PanelTest;

// The flags and the stamp as stored.
struct TStored {
    // Bit set of the stored view and behaviour switches, indexed by the f* flag names.
    TATikkoraFlags Flags;
    // Changes on every save, so comparing it shows whether a save took place.
    int32_t TimeStamp;
};
// Reads the settings from the store afresh, so tests see what was saved rather than the panel's
// copy in memory.
TStored Stored()
{
    TATikkoraSettings settings;
    settings.Load();
    return {settings.Flags, settings.TimeStamp()};
}

TEST_F(MainWindow, ShowsItselfHalfASecondAfterItsStart)
{
    // Measured, not slept: a slow machine may spend most of the half second making the window.
    const uint64_t started = GetTickCount64();
    Start();
    EXPECT_FALSE(Panel->Visible());
    EXPECT_EQ(Panel->Name(), "TikkoraPanel");
    EXPECT_EQ(Panel->Caption(), "Tikkora Client/Server");
    // Polls for up to 5 s so that a slow start fails the check below instead of hanging the test.
    while (!Panel->Visible() && GetTickCount64() - started < 5000)
        Run(10);
    EXPECT_TRUE(Panel->Visible());
    // The window must not show before the half second has passed, counted from before Start.
    EXPECT_GE(GetTickCount64() - started, 500u);
    EXPECT_EQ(Panel->ClientWidth(), 428);
    // The streamed Boxes[0] is evaluated only when the check fails, so it is read only when at
    // least one box exists.
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
    // The local clock shows now, the design-time texts are gone.
    EXPECT_EQ(Panel->LocalTimeDisplay->Caption().size(), 8u);
    EXPECT_NE(Panel->LocalDateDisplay->Caption(), "01.01.1900");
}

// Hiding one display takes its 82 away from the client height, moves the displays below it up,
// unchecks both its menu item and its popup item, and saves the view with a fresh stamp.
TEST_F(MainWindow, HidingADisplayShrinksTheWindowByItsHeightAndSavesTheViewWithANewStamp)
{
    Start();
    Run(700);
    const int height = Panel->ClientHeight();
    const int32_t stamp = Stored().TimeStamp;

    QTest::mouseClick(Panel->LocalHideBtn->Widget(), Qt::LeftButton);
    EXPECT_EQ(Panel->ClientHeight(), height - 82);
    EXPECT_FALSE(Panel->LocalPanel->Visible());
    // The server display moves into the place the local one left, at the top of the main panel.
    EXPECT_EQ(Panel->ServerPanel->Top(), 0);
    EXPECT_FALSE(Panel->ViewLocalItem->Checked());
    EXPECT_FALSE(Panel->ViewLocalPopup->Checked());
    const TStored hidden = Stored();
    EXPECT_FALSE(hidden.Flags[fViewLocalTime]);
    EXPECT_NE(hidden.TimeStamp, stamp);

    // The popup entry works like the menu item: it brings the display back, restores the height
    // and checks the menu item too.
    Panel->ViewLocalPopup->Click();
    EXPECT_EQ(Panel->ClientHeight(), height);
    EXPECT_TRUE(Panel->LocalPanel->Visible());
    EXPECT_TRUE(Stored().Flags[fViewLocalTime]);
    EXPECT_TRUE(Panel->ViewLocalItem->Checked());
}

TEST_F(MainWindow, TheBarsGoAndComeWithTheirViewCommands)
{
    Start();
    Run(700);
    const int height = Panel->Height();
    const int client = Panel->ClientHeight();
    const int toolBar = Panel->ToolBar->Height();
    const int statusBar = Panel->StatusPanel->Height();
    // The main panel starts right under the tool bar, so the menu bar takes no room in the client
    // area.
    ASSERT_EQ(Panel->MainPanel->Top(), toolBar);

    Panel->ViewToolbarItem->Click();
    EXPECT_EQ(Panel->MainPanel->Top(), 0) << "the displays move to the top";
    EXPECT_EQ(Panel->ClientHeight(), client - toolBar);
    Panel->ViewStatusbarItem->Click();
    EXPECT_EQ(Panel->Height(), height - toolBar - statusBar);
    EXPECT_EQ(Panel->ClientHeight(), Panel->MainPanel->Top() + Panel->MainPanel->Height())
        << "the window ends below the displays";
    Panel->ViewMenuItem->Click();
    EXPECT_FALSE(Panel->MainMenu->Visible());
    // Without the menu bar, the window is only the skinned caption, the client and one more pixel.
    EXPECT_EQ(Panel->Height(), SkinCaptionHeight + Panel->ClientHeight() + 1) << "the frame around the client alone";

    const TStored stored = Stored();
    EXPECT_FALSE(stored.Flags[fViewToolbar]);
    EXPECT_FALSE(stored.Flags[fViewStatusbar]);
    EXPECT_FALSE(stored.Flags[fViewMenu]);
    // The popup entries show all three bars again, and the window returns to its first height and
    // layout.
    for (TMenuItem* item : {Panel->ViewMenuPopup, Panel->ViewToolbarPopup, Panel->ViewStatusbarPopup})
        item->Click();
    EXPECT_EQ(Panel->Height(), height);
    EXPECT_EQ(Panel->MainPanel->Top(), toolBar);
}

// "LocalIp" as stored, read by another program (tikkora-reg).
std::string StoredLocalIp()
{
    // Reads the value through the separate tool, so the test sees the store's contents and not
    // anything the panel holds.
    const TCommandResult query =
        RunCommand({ToolPath("tikkora-reg"), "query", "HKLM\\" + std::string(SettingsHivePath), "-v", "LocalIp"});
    EXPECT_EQ(query.ExitCode, 0) << query.Err;
    return query.Out;
}

// Another program changes a stored value while the panel runs; each view change made with the
// View menu's keys stores the view and keeps that value, which the panel then holds too.
TEST_F(MainWindow, AViewChangeByItsKeysKeepsWhatAnotherProgramStoredMeanwhile)
{
    // The stored server address is set before the start so the check further down can tell a value
    // the panel reread from the store apart from what it began with.
    Configure([](TATikkoraSettings& Settings) { Settings.ServerAddr = "10.9.9.9"; });
    StartShown();
    const TCommandResult set = RunCommand(
        {ToolPath("tikkora-reg"), "add", "HKLM\\" + std::string(SettingsHivePath), "-v", "LocalIp", "-d", "10.8.8.8"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const std::string stored = StoredLocalIp();
    ASSERT_NE(stored.find("10.8.8.8"), std::string::npos) << stored;

    struct Part {
        Qt::Key Key; // the entry's underlined letter in the View menu
        TATikkoraFlag Flag;
        std::function<bool()> Shown;
    };
    const Part parts[] = {{Qt::Key_T, fViewToolbar, [this] { return Panel->ToolBar->Visible(); }},
                          {Qt::Key_D, fViewTimeDiff, [this] { return Panel->DiffPanel->Visible(); }},
                          {Qt::Key_M, fViewMenu, [this] { return Panel->MainMenu->Visible(); }}};
    // The first key press of each part hides it and the second shows it again; after each press
    // the flag must be saved, and the LocalIp written by the tool must be left unchanged.
    for (const Part& part : parts) {
        for (const bool shown : {false, true}) {
            // Alt+V must reach the panel's menu bar, so the panel is made the active window before
            // every key press.
            QApplication::setActiveWindow(Panel->Widget()->window());
            QTest::keyClick(Panel->ClientWidget(), Qt::Key_V, Qt::AltModifier);
            QMenu* view = Panel->ViewMenu->Action()->menu();
            // Stops the test when the View menu did not open, since the letter key would otherwise
            // go to the window.
            ASSERT_TRUE(view->isVisible()) << part.Flag;
            QTest::keyClick(view, part.Key);
            EXPECT_EQ(part.Shown(), shown) << part.Flag;
            EXPECT_EQ(Stored().Flags[part.Flag], shown) << part.Flag;
            EXPECT_EQ(StoredLocalIp(), stored) << part.Flag << " " << shown;
            EXPECT_EQ(Panel->Settings->ServerAddr, "10.8.8.8") << "the panel holds what is stored";
        }
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

// While an entry of a menu is pointed at, the status bar shows its hint; once the menu has closed it
// shows the service's state again, however the entry was chosen: with the mouse, or with the View
// menu's keys while the menu bar shows or is hidden (the pointer then never left the menu).
TEST_F(MainWindow, OnceTheMenuClosesTheStatusBarShowsTheServicesStateAgain)
{
    // The state text is the status bar's first panel; "  " would be the two-space prefix with no
    // state after it.
    StartShown();
    const std::string state = Panel->StatusPanel1().Text();
    ASSERT_NE(state, "  ");
    QMenu* view = Panel->ViewMenu->Action()->menu();
    const auto openView = [&] {
        QApplication::setActiveWindow(Panel->Widget()->window());
        QTest::keyClick(Panel->ClientWidget(), Qt::Key_V, Qt::AltModifier);
        return view->isVisible();
    };
    const auto byKey = [&](Qt::Key Letter) {
        // Key_Down points at an entry, which replaces the state with a hint, so the check after
        // the menu closes really tests that the state came back.
        QTest::keyClick(view, Qt::Key_Down); // an entry is pointed at
        EXPECT_NE(Panel->StatusPanel1().Text(), state) << "no hint shows";
        QTest::keyClick(view, Letter);
    };
    const auto byMouse = [&](TMenuItem* Item) {
        const QPoint at = view->actionGeometry(Item->Action()).center();
        QTest::mouseMove(view, at);
        // A hint shows with the same two-space prefix as the state, as the long part of the item's
        // hint.
        EXPECT_EQ(Panel->StatusPanel1().Text(), "  " + GetLongHint(Item->Hint()));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    };
    // Traced in order: T hides the tool bar, the first M hides the menu bar, the second M (opened
    // with Alt+V while the bar is hidden) shows it again, and the mouse click shows the tool bar.
    // This is why both bars are visible after the loop.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Alt+V and T", [&] { byKey(Qt::Key_T); }},
        {"Alt+V and M", [&] { byKey(Qt::Key_M); }},
        {"Alt+V and M with the menu bar hidden", [&] { byKey(Qt::Key_M); }},
        {"the mouse", [&] { byMouse(Panel->ViewToolbarItem); }}, // last: the pointer stays over the window
    };
    for (const auto& [way, choose] : ways) {
        ASSERT_TRUE(openView()) << way;
        choose();
        // Lets the menu finish closing before its visibility and the status text are checked.
        Run(50);
        EXPECT_FALSE(view->isVisible()) << way;
        EXPECT_EQ(Panel->StatusPanel1().Text(), state) << way;
    }
    EXPECT_TRUE(Panel->MainMenu->Visible());
    EXPECT_TRUE(Panel->ToolBar->Visible());
}

// The view menu opens on the displays and bars and, with every part hidden, on what is left
// of the window (the line below the caption), so that the view can always come back.
TEST_F(MainWindow, TheViewMenuOpensOnTheBarsAndOnWhatIsLeftWithEveryPartHidden)
{
    Start();
    Run(700);
    // Right-clicks two pixels in from the control's right edge and one pixel below its top, mapped
    // into the panel's coordinates and sent to its window, then closes any popup so the next call
    // starts with none open.
    const auto opensViewMenu = [this](TControl* Control) {
        const QPoint at = Control->Widget()->mapTo(Panel->Widget(), QPoint(Control->Width() - 2, 1));
        QTest::mouseClick(Panel->Widget()->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        const bool opened = Panel->ViewPopup->Menu()->isVisible();
        Panel->ViewPopup->CloseMenu();
        return opened;
    };
    EXPECT_TRUE(opensViewMenu(Panel->ToolBar));
    EXPECT_TRUE(opensViewMenu(Panel->StatusPanel));
    EXPECT_TRUE(opensViewMenu(Panel->ServerPanel));
    // Turns every bar and display off; what is left is the bevel, whose 3 pixels the next
    // assertion checks.
    for (TMenuItem* item : {Panel->ViewMenuItem, Panel->ViewToolbarItem, Panel->ViewStatusbarItem, Panel->ViewLocalItem,
                            Panel->ViewServerItem, Panel->ViewDiffItem})
        item->Click();
    ASSERT_EQ(Panel->ClientHeight(), 3);
    EXPECT_TRUE(opensViewMenu(Panel->MainPanel));
}

// The state and the notes the panel writes into its status bar fit their panels in every language
// it ships (a panel shows what does not fit whole only as its tool tip).
TEST_F(MainWindow, TheStatusTextsOfThePanelsOwnFitTheirPanels)
{
    Start();
    const std::pair<int, const char*> texts[] = {
        {0, "SERVICE_NO_MANAGER"},          {1, "MSG_REQUEST_FAILED"}, {1, "STATUS_NOT_SAVED"},
        {1, "STATUS_NOT_SAVED_UNREADABLE"},
    };
    // Each entry of the language menu is clicked in turn, so every text is measured in every
    // language offered.
    for (int language = 0; language < Panel->ViewLanguageItem->Count(); ++language) {
        Panel->ViewLanguageItem->Items(language)->Click();
        for (const auto& [panel, key] : texts) {
            const std::string text = Panel->MessageText(key);
            Panel->StatusPanel->Panels(panel).SetText("  " + text);
            const TRect area = Panel->StatusPanel->PanelRect(panel);
            const QPoint at(area.Left + 10, (area.Top + area.Bottom) / 2);
            // A tool tip request in the panel's area; the status bar accepts it only when its text
            // is cut, so a request that is not accepted means the text fits.
            QHelpEvent help(QEvent::ToolTip, at, Panel->StatusPanel->Widget()->mapToGlobal(at));
            QApplication::sendEvent(Panel->StatusPanel->Widget(), &help);
            EXPECT_FALSE(help.isAccepted()) << Panel->ViewLanguageItem->Items(language)->Caption() << ": " << text;
        }
    }
}

// The lines in which a label shows its text, as its word wrap breaks them at its width.
std::vector<std::string> ShownLines(const QLabel* Label)
{
    // Margin 0, the label's font and its contents width match the label's own wrapping, so the
    // lines found here are the ones on screen.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(Label->font());
    document.setPlainText(Label->text());
    document.setTextWidth(Label->contentsRect().width());
    // size() forces the layout, without which the blocks would report no lines.
    document.size(); // lays the text out
    std::vector<std::string> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            // Each line is cut from its block by start and length and trimmed, so a line holding
            // only the command compares equal to it.
            lines.push_back(block.text().mid(line.textStart(), line.textLength()).trimmed().toStdString());
        }
    return lines;
}

// A user outside the group "tikkora" is told once how an administrator adds them: the command
// stands whole on a line of its own in the shown note, in every language, whether the stored
// settings are readable to them or closed (then the note speaks the desktop's language).
TEST_F(MainWindow, TheNoteForAUserOutsideTheGroupShowsItsCommandWholeOnALineOfItsOwn)
{
    // With no hook, the modal box is really shown; WhenModalShown below reads its label and closes
    // it with Ok.
    SetMessageBoxHook(nullptr); // the real box, which wraps the note at its width
    struct Case {
        const char* Language;
        const char* Locale;
        bool Readable;
    };
    const Case cases[] = {{"00000409", "C.UTF-8", true},
                          {"00000407", "de_DE.UTF-8", true},
                          {"00000409", "C.UTF-8", false},
                          {"00000407", "de_DE.UTF-8", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + (c.Readable ? ", readable" : ", closed"));
        // Each case starts from an empty state folder so that an earlier case's store or note does
        // not carry over.
        UseFreshStateFolder();
        // Stored by another process, so that this one opens the store first as the user.
        const TCommandResult stored = RunCommand(
            {ToolPath("tikkora-reg"), "add", "HKLM\\" + std::string(SettingsHivePath), "-v", "Language", "-d", c.Language});
        ASSERT_EQ(stored.ExitCode, 0) << stored.Err;
        if (c.Readable)
            OpenStoreForReading();
        // Where the panel takes the service's reports, open to all as the service makes it.
        std::string why;
        ASSERT_TRUE(MakeWindowsFolder(why)) << why;
        // Mode 0711 lets other users pass through these folders without being able to list them,
        // as the service leaves them.
        for (const std::string& folder : {TestStateRoot(), std::string(std::getenv("TIKKORA_ROOT"))})
            chmod(folder.c_str(), 0711);
        const ScopedEnv locale("LC_ALL", c.Locale);
        std::vector<std::string> lines;
        WhenModalShown([&](QWidget* Modal) {
            auto* box = qobject_cast<QMessageBox*>(Modal);
            ASSERT_TRUE(box);
            lines = ShownLines(box->findChild<QLabel*>("qt_msgbox_label"));
            box->button(QMessageBox::Ok)->click();
        });
        TTikkoraPanel* panel;
        {
            // The panel is made while running as the user nobody, whose name the command must
            // carry; the loop waits up to ActivationWaitMs for the note to be shown and read.
            const AsNobody nobody;
            panel = NewForm<TTikkoraPanel>(App.get());
            for (int waited = 0; lines.empty() && waited < ActivationWaitMs; waited += 10)
                Run(10);
        }
        ASSERT_FALSE(lines.empty()) << "no note";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "usermod -a -G tikkora nobody"), lines.end())
            << testing::PrintToString(lines);
        // With the store closed, the menu caption shows the language was taken from the desktop's
        // locale.
        EXPECT_EQ(panel->FileMenu->Caption(), std::string(c.Language) == "00000407" ? "&Datei" : "&File");
        delete panel;
    }
}

// With server, difference and tool bar off, only the local display and the bevel are left: top 0
// and a height of 3 + 82.
TEST_F(MainWindow, StartsWithTheViewThatIsStored)
{
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.reset(fViewServerTime);
        Settings.Flags.reset(fViewTimeDiff);
        Settings.Flags.reset(fViewToolbar);
    });
    Start();
    EXPECT_EQ(Panel->MainPanel->Top(), 0);
    EXPECT_EQ(Panel->MainPanel->Height(), 3 + 82);
    EXPECT_EQ(Panel->ClientHeight(), 3 + 82);
    EXPECT_FALSE(Panel->ViewServerItem->Checked());
    EXPECT_TRUE(Panel->ViewLocalItem->Checked());
}

TEST_F(MainWindow, OpensAtItsStoredPlaceUnlessThatIsOffTheScreen)
{
    struct Case {
        int Left, Top;
        bool Centred, Middle;
    };
    // The checks use a 1024 x 768 screen; left -5, 5000 and 0 are centred, top 0 and 768 are put
    // in the middle, and 1023,767, just inside the screen, is kept, as WindowStartPosition's table
    // gives.
    const Case cases[] = {{100, 120, false, false}, {-5, 120, true, false}, {5000, 120, true, false},
                          {0, 120, true, false},    {100, 0, false, true},  {100, 768, false, true},
                          {1023, 767, false, false}};
    for (const Case& c : cases) {
        {
            TRegistry reg;
            // The place is stored under the user's own key, created here when missing, before each
            // new window reads it.
            ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraSync\\Window", true));
            reg.WriteInteger("Left", c.Left);
            reg.WriteInteger("Top", c.Top);
        }
        auto* panel = NewForm<TTikkoraPanel>(App.get());
        EXPECT_EQ(panel->Left(), c.Centred ? (1024 - panel->Width()) / 2 : c.Left) << c.Left;
        EXPECT_EQ(panel->Top(), c.Middle ? (768 - panel->Height()) / 2 : c.Top) << c.Top;
        delete panel;
    }
}

TEST_F(MainWindow, ExitKeepsThePlaceInTheUsersStore)
{
    Start();
    Run(700);
    // Moves the window to a place of its own so that the values read back prove it was the exit
    // that saved them.
    Panel->SetBounds(123, 77, Panel->Width(), Panel->Height());
    Panel->ExitItem->Click();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\TikkoraSync\\Window"));
    EXPECT_EQ(reg.ReadInteger("Left"), 123);
    EXPECT_EQ(reg.ReadInteger("Top"), 77);
    EXPECT_TRUE(App->Terminated());
}

// With no tray, a minimised window is restored through the tray's Open entry; Ctrl+M minimises
// too.
TEST_F(MainWindow, WithoutATrayMinimisingKeepsTheWindowWithinReach)
{
    Start();
    Run(700);
    Panel->MinimizePopup->Click();
    EXPECT_EQ(Panel->WindowState(), wsMinimized);
    Panel->TrayOpenPopup->Click();
    EXPECT_EQ(Panel->WindowState(), wsNormal);
    EXPECT_TRUE(Panel->Visible());

    QTest::keyClick(Panel->Widget(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(Panel->WindowState(), wsMinimized);
    Panel->TrayOpenPopup->Click();

    // A press on the caption's minimise zone, and one beside it.
    for (const auto& [x, minimised] : {std::pair{Panel->Width() - 15, true}, std::pair{Panel->Width() - 5, false}}) {
        Panel->TrayOpenPopup->Click();
        // The press is given in screen coordinates, 10 pixels below the window's top, inside the
        // zone's 5 to 17 band.
        TMsg msg{Panel, WM_NCLBUTTONDOWN, 2, MakeLParam(Panel->Left() + x, Panel->Top() + 10), {}};
        // HookMessage reports whether the panel took the press itself, which it should do only for
        // the minimise zone.
        EXPECT_EQ(App->HookMessage(msg), minimised) << x;
        EXPECT_EQ(Panel->WindowState() == wsMinimized, minimised) << x;
    }
}

TEST_F(MainWindow, TheErrorIndicatorBlinksOnlyWhileLit)
{
    Start();
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
    Panel->TimeClientError(nullptr);
    EXPECT_TRUE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
    std::vector<bool> shown;
    // While the error is lit each timer tick flips the label, starting with hidden, so four ticks
    // give hidden, shown, hidden, shown.
    for (int tick = 0; tick < 4; ++tick) {
        Panel->LocalTimerTimer(nullptr);
        shown.push_back(Panel->ServerErrorLabel->Visible());
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));

    Panel->LocalTimerTimer(nullptr); // hidden now
    // A successful server time turns the error off, after which ticks leave the label shown
    // instead of flipping it.
    Panel->ShowServerTime("ntp.test", 0, 250, NowUTC(), false);
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
    for (int tick = 0; tick < 3; ++tick) {
        Panel->LocalTimerTimer(nullptr);
        EXPECT_TRUE(Panel->ServerErrorLabel->Visible());
    }
}

TEST_F(MainWindow, TheDaylightIndicatorFollowsTheZone)
{
    ScopedEnv zone("TZ", "Europe/Berlin");
    Start();
    // Berlin moves to summer time at 01:00 UTC on 29 March 2026, so 00:59 is still winter time and
    // 01:01 is summer time.
    const std::pair<TDateTime, bool> cases[] = {{EncodeDateTime(2026, 7, 1, 10, 0, 0, 0), true},
                                                {EncodeDateTime(2026, 1, 15, 10, 0, 0, 0), false},
                                                {EncodeDateTime(2026, 3, 29, 0, 59, 0, 0), false},
                                                {EncodeDateTime(2026, 3, 29, 1, 1, 0, 0), true}};
    for (const auto& [utc, daylight] : cases) {
        SetUtcNow(utc);
        Panel->LocalTimerTimer(nullptr);
        EXPECT_EQ(TTikkoraPanel::Lit(Panel->LocalDaylightLabel), daylight) << FormatDateTime("yyyy-mm-dd hh:nn", utc);
        // The shown hour must be the UTC hour plus 2 in summer time and plus 1 in winter time.
        EXPECT_EQ(Panel->LocalTimeDisplay->Caption().substr(0, 2),
                  FormatDateTime("hh", IncMilliSecond(utc, (daylight ? 2 : 1) * 3600000)));
    }
}

TEST_F(MainWindow, TheTimesShowInTheLocalesTimeFormatWhollyInTheirGlass)
{
    const ScopedLocaleTime unitedStates("hh:nn:ss AMPM", "AM", "PM");
    const ScopedEnv zone("TZ", "UTC");
    Start();
    SetUtcNow(EncodeDateTime(2026, 7, 1, 0, 5, 9, 0));
    Panel->LocalTimerTimer(nullptr);
    const std::string local = Panel->LocalTimeDisplay->Caption();
    // At 00:05:09 UTC a 12-hour picture gives 12; only the hour, the minutes and the mark are
    // compared, and the seconds are left out.
    EXPECT_EQ(local.substr(0, 6), "12:05:") << local;
    EXPECT_EQ(local.substr(8), " AM") << local;
    Panel->ShowServerTime("ntp.test", 0, 250, EncodeDateTime(2026, 7, 1, 13, 5, 9, 0), false);
    EXPECT_EQ(Panel->ServerTimeDisplay->Caption(), "01:05:09 PM");

    // Nothing cut: each time in its display, which ends inside the glass of its panel's picture
    // and begins after the date; the rows stay in line.
    for (auto [date, time] : {std::pair{Panel->LocalDateDisplay, Panel->LocalTimeDisplay},
                              std::pair{Panel->ServerDateDisplay, Panel->ServerTimeDisplay},
                              std::pair{Panel->DiffDisplay, Panel->DiffUnitDisplay}}) {
        // 408 is the right edge of the glass in the panel's picture; every time display must fit
        // its text and end inside it.
        EXPECT_LE(time->CalcDisplayWidth(), time->Width()) << time->Name();
        EXPECT_LE(time->Left() + time->Width(), 408) << time->Name();
        EXPECT_LT(date->Left() + date->Width(), time->Left()) << date->Name();
        EXPECT_EQ(time->Left(), Panel->LocalTimeDisplay->Left()) << time->Name();
        EXPECT_EQ(date->Left(), Panel->LocalDateDisplay->Left()) << date->Name();
    }
}

TEST_F(MainWindow, TheNoUpdateWarningComesOnceAfterItsTime)
{
    struct Case {
        int32_t WarningTime;
        const char* Text;
    };
    const Case cases[] = {
        {30, "Your system clock was not synchronized for 30 minutes. Please check your settings"},
        {90, "Your system clock was not synchronized for 1 hours. Please check your settings"},
    };
    const TDateTime lastSync = EncodeDateTime(2026, 5, 4, 8, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.WarningTime);
        Configure([&](TATikkoraSettings& Settings) {
            Settings.Flags.set(fSyncClock);
            Settings.WarningTime = c.WarningTime;
        });
        StoreClockStatus("ntp.test", 0, 120, lastSync);
        // One minute short of the warning time, so the first tick must not show a box.
        SetUtcNow(IncMilliSecond(lastSync, (c.WarningTime - 1) * 60000LL));
        Boxes.clear();
        auto* panel = NewForm<TTikkoraPanel>(App.get());
        panel->LocalTimerTimer(nullptr);
        EXPECT_TRUE(Boxes.empty());
        // One second past the warning time: two ticks then show exactly one box, because the
        // warning is marked as shown.
        SetUtcNow(IncMilliSecond(lastSync, c.WarningTime * 60000LL + 1000));
        panel->LocalTimerTimer(nullptr);
        panel->LocalTimerTimer(nullptr);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Text});
        EXPECT_EQ(Boxes.at(0).Caption, "Tikkora");

        // Shown again only after a server time was shown anew.
        panel->ShowServerTime("ntp.test", 0, 120, lastSync, false);
        panel->LocalTimerTimer(nullptr);
        EXPECT_EQ(Boxes.size(), 2u);
        delete panel;
    }
}

TEST_F(MainWindow, NoUpdateWarningWithoutClockSetting)
{
    Configure([](TATikkoraSettings& Settings) { Settings.Flags.reset(fSyncClock); });
    const TDateTime lastSync = EncodeDateTime(2026, 5, 4, 8, 0, 0, 0);
    StoreClockStatus("ntp.test", 0, 120, lastSync);
    // Three days without an update would warn if the clock setting were on.
    SetUtcNow(IncMilliSecond(lastSync, 3 * 24 * 3600000LL));
    Start();
    Panel->LocalTimerTimer(nullptr);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

TEST_F(MainWindow, CtrlUAndCtrlAWriteTheRequestEvenWithTheServiceStopped)
{
    Start();
    Run(700);
    // Ctrl+U writes 1 and Ctrl+A writes 2 to MustUpdate in the machine store, even with the
    // service stopped, and both keys disable the update button and the update item.
    for (const auto& [key, request] : {std::pair{Qt::Key_U, 1}, std::pair{Qt::Key_A, 2}}) {
        QTest::keyClick(Panel->Widget(), key, Qt::ControlModifier);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
        EXPECT_EQ(reg.ReadInteger("MustUpdate"), request);
        EXPECT_EQ(Panel->StatusPanel2().Text(), "  Connecting to server...");
        EXPECT_FALSE(Panel->UpdateBtn->Enabled());
        EXPECT_FALSE(Panel->UpdateItem->Enabled());
    }
}

// What cannot be read is said, and the panel starts with the defaults for it. Settings it could
// not read are not saved over by its view commands.
TEST_F(MainWindow, StoredStateThatCannotBeReadIsSaidAndTheDefaultsShow)
{
    struct Case {
        const char* Name;
        const char* Value;
        bool Binary;
        const char* Said;
    };
    // Each case stores one unreadable value; the box's text must begin with the reason named for
    // it.
    const Case cases[] = {
        {"Flags", "not a number", false, "The stored settings could not be read: "},
        {"ProxyPassword", "garbage that does not decrypt", false, "The stored settings could not be read: "},
        {"ClockStatus", "not binary", false, "The result of the last update could not be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UseFreshStateFolder();
        {
            TRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
            reg.WriteString(c.Name, c.Value);
        }
        Boxes.clear();
        auto* panel = NewForm<TTikkoraPanel>(App.get());
        ASSERT_EQ(Boxes.size(), 1u);
        // rfind with position 0 finds the text only at the start, so 0 means the box text begins
        // with the expected reason.
        EXPECT_EQ(Boxes[0].Text.rfind(c.Said, 0), 0u) << Boxes[0].Text;
        EXPECT_TRUE(panel->LocalPanel->Visible());
        // The defaults show: the tool bar, the bevel and all three displays of 82.
        EXPECT_EQ(panel->ClientHeight(), panel->ToolBar->Height() + 3 + 3 * 82);

        panel->LocalHideBtnClick(nullptr);
        EXPECT_FALSE(panel->LocalPanel->Visible());
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
        // Hiding a display must not write over the unreadable value.
        EXPECT_EQ(reg.ReadString(c.Name), c.Value) << "left as it was";
        // A ClockStatus that cannot be read leaves the settings readable, so only the two settings
        // cases expect the "Not saved" note.
        if (std::string(c.Name) != "ClockStatus") {
            EXPECT_EQ(panel->StatusPanel2().Text(), "  Not saved: settings are unreadable");
        }
        delete panel;
    }
}

} // namespace
