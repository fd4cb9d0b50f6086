// The main window's commands: starting and stopping the service, update requests and their guard
// time, the shortcuts (not inside text fields), F1's help topics, and the settings command with
// the autostart entry.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <memory>

#include "PanelTest.h"
#include "RecordingHelp.h"
#include "components/Aservicehandler.h"
#include "os/Registry.h"
#include "panel/MainCommandRules.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "rtl/Timer.h"
#include "support/Command.h"
#include "support/ScmDaemon.h"
#include "ui/ComCtrls.h"
#include "ui/HelpRouter.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/UrlOpener.h"

namespace {

// "MustUpdate" as stored; 0 when there is none.
int32_t MustUpdate()
{
    // Both a missing settings key and a missing value give 0, so the tests read 0 as "no request
    // stored".
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(SettingsKey) || !reg.ValueExists("MustUpdate"))
        return 0;
    return reg.ReadInteger("MustUpdate");
}

// Removes a value that a shortcut wrote, so later tests that compare MustUpdate() with 0 do not
// see a leftover request; if the key cannot be opened, nothing is deleted.
void ClearMustUpdate()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(SettingsKey, false))
        reg.DeleteValue("MustUpdate");
}

// The panel with the service manager of the test's own and the test service installed as
// "TikkoraSync".
class PanelWithServiceManager : public PanelTest {
protected:
    // A non-empty Options string is appended to the binary path after one space, so
    // "--exit-in-start" gives the test service's path followed by " --exit-in-start". The
    // ASSERT_EQ below is fatal only to this helper: it returns from Install, and the calling test
    // goes on running.
    void Install(const std::string& Options = "")
    {
        TAServiceHandler handler(nullptr);
        handler.ServiceName = "TikkoraSync";
        handler.DisplayName = "Tikkora";
        handler.BinaryPath = TestServicePath() + (Options.empty() ? "" : " " + Options);
        handler.Install(false);
        ASSERT_EQ(handler.LastError(), 0) << handler.ErrorText();
    }
    // True only when all five update and sync entry points are enabled: the button, the menu item,
    // the popup, the sync item and the sync popup. The tests use it as one switch that follows
    // whether the service runs.
    bool UpdateCommandsEnabled() const
    {
        return Panel->UpdateBtn->Enabled() && Panel->UpdateItem->Enabled() && Panel->UpdatePopup->Enabled() &&
               Panel->SyncItem->Enabled() && Panel->SyncPopup->Enabled();
    }

    // Runs the panel's timers until its status bar says State (up to 30 s).
    void RunUntilState(const std::string& State)
    {
        // Polls in steps of Run(20) until the first status panel shows State with its two-space
        // prefix, or until 30 seconds pass. A timeout then fails the EXPECT below, which reports
        // the text last shown.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Panel->StatusPanel1().Text() != "  " + State && std::chrono::steady_clock::now() < end)
            Run(20);
        EXPECT_EQ(Panel->StatusPanel1().Text(), "  " + State);
    }
    // Start and Stop each cover a menu item, its popup twin and a toolbar button. The update
    // commands are expected to be enabled exactly when Stop is.
    void ExpectServiceCommands(bool Start, bool Stop)
    {
        for (auto* item : {Panel->ServiceStartItem, Panel->ServiceStartPopup})
            EXPECT_EQ(item->Enabled(), Start) << item->Name();
        EXPECT_EQ(Panel->ServiceStartBtn->Enabled(), Start);
        for (auto* item : {Panel->ServiceStopItem, Panel->ServiceStopPopup})
            EXPECT_EQ(item->Enabled(), Stop) << item->Name();
        EXPECT_EQ(Panel->ServiceStopBtn->Enabled(), Stop);
        EXPECT_EQ(UpdateCommandsEnabled(), Stop) << "update and adjust while the service runs";
    }

    // The fixture creates it, so the panel finds a manager from the start. Resetting it takes the
    // manager away, and a new instance brings one back.
    std::unique_ptr<TScmDaemon> daemon_ = std::make_unique<TScmDaemon>();
};

TEST_F(PanelWithServiceManager, StartAndStopFromTheMenuChangeTheStateAndTheCommands)
{
    Install();
    Start();
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  The service was stopped");
    EXPECT_TRUE(Panel->ServiceStartItem->Enabled());
    EXPECT_FALSE(UpdateCommandsEnabled());

    // The status text is checked right after Click with no timer run, so the start takes effect
    // before Click returns.
    Panel->ServiceStartItem->Click();
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  The service is running");
    for (auto* off : {Panel->ServiceStartItem, Panel->ServiceStartPopup})
        EXPECT_FALSE(off->Enabled()) << off->Name();
    for (auto* on : {Panel->ServiceStopItem, Panel->ServiceStopPopup})
        EXPECT_TRUE(on->Enabled()) << on->Name();
    EXPECT_FALSE(Panel->ServiceStartBtn->Enabled());
    EXPECT_TRUE(Panel->ServiceStopBtn->Enabled());
    EXPECT_TRUE(UpdateCommandsEnabled());
    EXPECT_TRUE(TTikkoraPanel::Lit(Panel->ServerActiveLabel));

    Panel->ServiceStopPopup->Click();
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  The service was stopped");
    EXPECT_TRUE(Panel->ServiceStartBtn->Enabled());
    EXPECT_FALSE(Panel->ServiceStopBtn->Enabled());
    EXPECT_FALSE(UpdateCommandsEnabled());
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerActiveLabel));
    // Boxes collects the message boxes the panel shows. The streamed Boxes[0].Text is evaluated
    // only when the expectation fails, which is when Boxes is not empty.
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

// A manager that stops while the panel runs (and its service with it) leaves the commands as a
// panel started without one has them, and one that starts again brings them back.
TEST_F(PanelWithServiceManager, AManagerThatStopsTakesTheServiceCommandsAlong)
{
    Install();
    Start();
    Panel->ServiceStartItem->Click();
    ExpectServiceCommands(false, true);

    // The service stops together with its manager. The panel has to notice this on its own timers,
    // because no command is used here.
    daemon_.reset();
    RunUntilState("Service manager not running");
    ExpectServiceCommands(false, false);
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerActiveLabel));

    // The restarted manager reports the service as stopped: the run that was started before is not
    // restored.
    daemon_ = std::make_unique<TScmDaemon>();
    RunUntilState("The service was stopped");
    ExpectServiceCommands(true, false);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

TEST_F(PanelWithServiceManager, AServiceThatFailsToStartGivesTheErrorBoxWithTheHandlersText)
{
    // With this option the test service exits while it starts. The handler then reports an error,
    // and its text follows the fixed prefix in the box.
    Install("--exit-in-start");
    Start();
    Panel->ServiceStartPopup->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    const std::string prefix = "Cannot start service; The following error occured: ";
    EXPECT_EQ(Boxes[0].Text.substr(0, prefix.size()), prefix);
    EXPECT_GT(Boxes[0].Text.size(), prefix.size()) << "the handler's text follows";
    EXPECT_EQ(Boxes[0].Type, mtError);
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  The service was stopped") << "the state as the manager has it";
    EXPECT_TRUE(Panel->ServiceStartItem->Enabled());
}

// A request that no report answers (here: a service that takes no requests) leaves neither the
// commands disabled nor "Connecting to server..." for ever.
TEST_F(PanelWithServiceManager, AnUnansweredRequestGivesTheCommandsBackAfterTheGuardTime)
{
    // Two hosts make the guard time UpdateGuardMilliseconds(2), which is 30000 ms under the
    // 10-seconds-per-host-plus-10 rule tested below.
    Configure([](TATikkoraSettings& Settings) {
        Settings.HostList().Add("a.test=0");
        Settings.HostList().Add("b.test=0");
    });
    Install();
    Start();
    Panel->ServiceStartItem->Click();
    ASSERT_TRUE(UpdateCommandsEnabled());

    // The request is stored as MustUpdate = 1. The update commands stay disabled until a report
    // answers or the guard timer fires.
    Panel->UpdateItem->Click();
    EXPECT_EQ(MustUpdate(), 1);
    EXPECT_EQ(Panel->StatusPanel2().Text(), "  Connecting to server...");
    EXPECT_FALSE(UpdateCommandsEnabled());
    EXPECT_TRUE(Panel->UpdateGuardTimer->Enabled());
    EXPECT_EQ(Panel->UpdateGuardTimer->Interval(), UpdateGuardMilliseconds(2));

    // Calls the timer's handler directly instead of waiting 30 s. The handler must re-enable the
    // commands, clear the second status panel and switch the timer off.
    Panel->UpdateGuardTimer->OnTimer(Panel->UpdateGuardTimer);
    EXPECT_TRUE(UpdateCommandsEnabled());
    EXPECT_EQ(Panel->StatusPanel2().Text(), "");
    EXPECT_FALSE(Panel->UpdateGuardTimer->Enabled());
    Panel->ServiceStopItem->Click();
}

using WithoutServiceManager = PanelTest;

// Beside a service run without the manager (as scripts/run runs it) nothing is denied: there is
// no manager, which the status bar says, and so do Start and Stop when used.
TEST_F(WithoutServiceManager, TheStateAndTheServiceCommandsSaySo)
{
    // This fixture creates no TScmDaemon, so the panel finds no manager at all.
    Start();
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  Service manager not running");
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerActiveLabel));
    // Start and Stop are disabled without a manager (see
    // AManagerThatStopsTakesTheServiceCommandsAlong), so their handlers are called directly. Each
    // handler must still show its own error box.
    Panel->ServiceStartItemClick(Panel);
    Panel->ServiceStopItemClick(Panel);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Cannot start service; The following error occured: Service manager not running",
                              "Cannot stop service; The following error occured: Service manager not running"}));
    EXPECT_EQ(Panel->StatusPanel1().Text(), "  Service manager not running");
}

TEST(ServiceStateView, EachStateSetsTheCommandsTheTextAndTheIndicator)
{
    // ssPaused gets the same view as ssStopped, and ssContinuePending the same as ssStartPending.
    // ssPausePending gets a view whose flags are all false and whose Key is empty.
    const std::pair<TAServiceStatus, TServiceStateView> cases[] = {
        {ssAccessDenied, {false, false, false, "SERVICE_ACCESS_DENIED", true, false}},
        {ssNoManager, {true, false, false, "SERVICE_NO_MANAGER", true, false}},
        {ssNotInstalled, {true, false, false, "SERVICE_NOT_INSTALLED", true, false}},
        {ssStopped, {true, true, false, "SERVICE_STOPPED", true, false}},
        {ssPaused, {true, true, false, "SERVICE_STOPPED", true, false}},
        {ssStartPending, {true, false, false, "SERVICE_STARTING", true, false}},
        {ssContinuePending, {true, false, false, "SERVICE_STARTING", true, false}},
        {ssStopPending, {true, false, false, "SERVICE_STOPPING", true, false}},
        {ssRunning, {true, false, true, "SERVICE_STARTED", true, true}},
        {ssPausePending, {false, false, false, "", false, false}},
    };
    for (const auto& [status, view] : cases) {
        TServiceStateView shown = ServiceStateView(status);
        // Key is turned into a std::string so that texts are compared, not pointers. It is then
        // overwritten so that the struct comparison checks only the remaining fields.
        EXPECT_EQ(std::string(shown.Key), view.Key) << status;
        shown.Key = view.Key; // compared as texts above
        EXPECT_EQ(shown, view) << status;
    }
}

TEST(UpdateGuard, TenSecondsPerHostAndTenMoreAtMostTwoMinutes)
{
    // Worked values: 0 hosts give 10000 ms, 1 host 20000 and 3 hosts 40000. 11 hosts reach the
    // 120000 cap exactly, and 500 hosts are held at it.
    const std::pair<int, uint32_t> cases[] = {{0, 10000}, {1, 20000}, {3, 40000}, {11, 120000}, {500, 120000}};
    for (const auto& [hosts, ms] : cases)
        EXPECT_EQ(UpdateGuardMilliseconds(hosts), ms) << hosts;
}

using Shortcuts = PanelTest;

// In a text field Ctrl+A selects the text: no shortcut of the panel takes the keys there (Ctrl+A
// would force a clock set, Ctrl+S open the settings, Ctrl+M hide the window).
TEST_F(Shortcuts, InATextFieldTheKeysBelongToTheText)
{
    Start();
    // Gives the main window time to show, so the dialog below opens over a visible panel.
    Run(700);
    std::unique_ptr<TForm> dialog(NewForm<TForm>(nullptr));
    auto* edit = new TEdit(dialog.get());
    edit->SetParent(dialog.get());
    edit->SetText("typed");
    auto* button = new TButton(dialog.get());
    button->SetParent(dialog.get());
    button->SetBounds(0, 40, 75, 25);
    dialog->Show();
    // The dialog has to be the active window, so that the key clicks reach its focused widget and
    // not the panel.
    QApplication::setActiveWindow(dialog->Widget()->window());

    // After each Ctrl combination, nothing may be stored in the registry, the panel must stay
    // visible and the status bar must stay empty.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_U, Qt::Key_S, Qt::Key_M}) {
        edit->SetFocus();
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        EXPECT_EQ(MustUpdate(), 0) << key;
        EXPECT_TRUE(Panel->Visible()) << key;
        EXPECT_EQ(Panel->StatusPanel2().Text(), "") << key;
    }
    EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->selectedText(), "typed") << "Ctrl+A selected the text";

    button->SetFocus();
    // With the button focused, Ctrl+A reaches the panel and stores MustUpdate = 2, unlike the 1 of
    // a menu update request. ClearMustUpdate then removes it, so the next test starts at 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(MustUpdate(), 2) << "elsewhere in a dialog the shortcuts work";
    ClearMustUpdate();
}

class Help : public PanelTest {
protected:
    // The most recent help request the recorder saw, or "" when there was none.
    std::string Last() const { return help_.Shown.empty() ? "" : help_.Shown.back(); }
    RecordingHelp help_;
};

TEST(HelpTopic, FollowsTheDialogsAndTheirPages)
{
    // The THelpFocus fields are, in order, SettingsVisible, SettingsPage, ServersVisible and
    // ServersPage, as the failure message prints them. Settings pages outside 0..5, and a hidden
    // settings dialog, fall back to MainWindow. A visible server dialog wins over any settings
    // page.
    struct {
        THelpFocus Focus;
        const char* Topic;
    } const cases[] = {
        {{}, "MainWindow"},
        {{true, 0}, "GeneralSettings"},
        {{true, 1}, "TimeSource"},
        {{true, 2}, "Network"},
        {{true, 3}, "Notification"},
        {{true, 4}, "EventLog"},
        {{true, 5}, "ServerMode"},
        {{true, 6}, "MainWindow"},
        {{true, -1}, "MainWindow"},
        {{false, 3}, "MainWindow"},
        {{false, -1, true, 0}, "SelectServer"},
        {{false, -1, true, 1}, "TestServer"},
        {{true, 2, true, 0}, "SelectServer"},
        {{true, 2, true, 1}, "TestServer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpTopic(c.Focus), c.Topic) << c.Focus.SettingsVisible << c.Focus.SettingsPage
                                               << c.Focus.ServersVisible << c.Focus.ServersPage;
}

TEST_F(Help, F1OpensTheTopicOfTheDialogAndPageInFront)
{
    Start();
    Run(700);
    // Each request is recorded as "topic file"; the file here belongs to language id 00000409.
    const std::string file = Panel->HelpRouter->HelpFile;
    ASSERT_EQ(file, HelpFileName("00000409"));
    auto* options = App->CreateForm<TOptionForm>();
    options->Settings = Panel->Settings.get();
    auto* servers = App->CreateForm<THostForm>();

    QTest::keyClick(Panel->Widget(), Qt::Key_F1);
    EXPECT_EQ(Last(), "MainWindow " + file);
    options->Show();
    options->PageControl->SetActivePageIndex(3);
    QTest::keyClick(options->Widget(), Qt::Key_F1);
    EXPECT_EQ(Last(), "Notification " + file);
    servers->Show();
    servers->PageControl->SetActivePageIndex(1);
    QTest::keyClick(servers->Widget(), Qt::Key_F1);
    EXPECT_EQ(Last(), "TestServer " + file) << "the server dialog, opened from the settings, wins";
    servers->PageControl->SetActivePageIndex(0);
    QTest::keyClick(servers->Widget(), Qt::Key_F1);
    EXPECT_EQ(Last(), "SelectServer " + file);
    servers->Hide();
    options->Hide();

    // The dialog's own help request, while the panel shows it.
    WhenModalShown([&](QWidget*) {
        options->PageControl->SetActivePageIndex(5);
        options->OnPageHelp(options);
        options->SetModalResult(mrCancel);
    });
    // OptionItem opens the settings modally. The callback above runs while the dialog shows: it
    // asks for the help of page 5 and cancels, and only then does Click return.
    Panel->OptionItem->Click();
    EXPECT_EQ(Last(), "ServerMode " + file);

    // Contents and search requests are recorded as "contents" and "keyword ''", the search with an
    // empty keyword.
    Panel->HelpTopicItem->Click();
    EXPECT_EQ(Last(), "contents " + file);
    Panel->HelpSearchItem->Click();
    EXPECT_EQ(Last(), "keyword '' " + file);
}

// Where no browser opens it, a box gives the address.
TEST_F(Help, TheWebsiteCommandOpensTheProductsSite)
{
    Start();
    // Runs once with a hook that reports the browser opened and once with one that reports it did
    // not. The hook is removed right after the click, so that later code uses the real opener.
    for (const bool browser : {true, false}) {
        std::vector<std::string> opened;
        SetUrlOpenerHook([&](const std::string& Url) {
            opened.push_back(Url);
            return browser;
        });
        Boxes.clear();
        Panel->HelpWebsiteItem->Click();
        SetUrlOpenerHook(nullptr);
        ASSERT_EQ(opened.size(), 1u);
        // Only the scheme is checked. The failure box has to give exactly the address the hook
        // received.
        EXPECT_EQ(opened[0].substr(0, 8), "https://");
        EXPECT_EQ(BoxTexts(), browser ? std::vector<std::string>{}
                                      : std::vector<std::string>{"No web browser could be opened for Tikkora's web "
                                                                 "site. Its address is " + opened[0]});
    }
}

} // namespace
