// The wizard form on Qt's offscreen platform, driven by clicks: the pages each branch visits
// and the settings each branch writes, read back from the store with tikkora-reg; the command
// line's modes, the close question, the server list, and the steps with the system: the time
// daemon, the autostart entry and the service, against a service manager of the test's own.

#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "WizardFormFixture.h"
#include "components/Aservicehandler.h"
#include "os/Autostart.h"
#include "os/ServiceDatabase.h"
#include "support/Command.h"
#include "support/GuiTest.h"
#include <QHeaderView>
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/ListView.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"
#include "wizard/Awizard.h"
#include "settings/Settings.h"
#include "wizard/Wizard.h"

namespace {

// The default flags as the store holds them.
constexpr unsigned DefaultFlags = 0xDC0D;
// Every branch expects Options to read back as this value, so no branch's choices may change it.
constexpr unsigned DefaultOptions = 0x1FCF;

// One path through the wizard for WizardBranchTest: the command line it opens with, the choices
// made per page, and what the store must hold afterwards.
struct TBranch {
    // Used by PrintTo and as the suffix of the instantiated test's name, so each must be unique
    // and a valid gtest name.
    const char* Name;
    // Empty gives normal mode, which starts on the welcome page; any entry makes the test expect
    // install mode: Back disabled at first, the form hidden after applying, and one message box.
    std::vector<std::string> Arguments;
    // Chooses on the page shown; called on every page but the welcome page.
    std::function<void(WizardFormTest&, TWizardForm&, int Page)> Choose;
    // Compared whole with the indices collected. Install-mode paths end without the final page
    // because the form is hidden by then, e.g. {1, 3} for InstallModeDialup.
    std::vector<int> Pages; // the pages shown, from the first
    // Read back with StoredDword; built as DefaultFlags with the bits the branch's choices set or
    // clear.
    unsigned Flags;
    // Empty for LAN branches, yet the whole DialupProfile line is compared, so the value must
    // still exist.
    std::string Profile;
    std::string Hosts; // tikkora-reg's lines of the Hosts key
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const TBranch& Branch, std::ostream* Out) { *Out << Branch.Name; }

// The loop calls Choose on every page it stops on, so each lambda checks the page index and leaves
// every other page at the form's defaults.
const std::vector<TBranch> Branches = {
    {"LanUnicastFromTheListNoServer", {},
     [](WizardFormTest& T, TWizardForm&, int Page) {
         // time.example comes from the [SNTP] section of the fixture's hosts.dat, and its stored
         // item ends in "=0".
         if (Page == wpHost)
             T.SelectHost("time.example");
     },
     {0, 1, 2, 3, 4, 5}, DefaultFlags, "", "    Item0    REG_SZ    time.example=0\n"},
    {"LanAnycast", {},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // Anycast shortens the path: after the source page, Next goes straight to page 5.
         if (Page == wpSource)
             T.Click(F.AnycastBtn);
     },
     {0, 1, 2, 5}, DefaultFlags | 0x800000, "", ""},
    {"LanMulticast", {},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // Same shortcut as anycast; only the added Flags bit differs.
         if (Page == wpSource)
             T.Click(F.MulticastBtn);
     },
     {0, 1, 2, 5}, DefaultFlags | 0x1000000, "", ""},
    {"DialupTypedHost", {},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // Dial-up skips page 2: after the network page the expected path continues at 3.
         if (Page == wpNetwork) {
             T.Click(F.DialupBtn);
             // Index 1 is expected to store "office", and the untouched combo in InstallModeDialup
             // stores "home", so the combo lists home before office.
             F.ProfileCombo->SetItemIndex(1);
             // Login and password are filled in so Next can go on; the store checks below compare
             // neither.
             F.LoginEdit->SetText("me");
             F.PasswordEdit->SetText("pw");
         }
         // The protocol index typed here, 2, reappears as "=2" in the stored item.
         if (Page == wpHost)
             T.TypeHost("ntp.example", 2);
     },
     {0, 1, 3, 5}, DefaultFlags | 0x40, "office", "    Item0    REG_SZ    ntp.example=2\n"},
    {"LanTypedHostServerWithBroadcasts", {},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // With protocol index 0 the stored item ends in "=0".
         if (Page == wpHost)
             T.TypeHost("ntp.example", 0);
         if (Page == wpServer) {
             // Click hits the left edge of each control, where the mark is, so each click toggles
             // that check box.
             T.Click(F.InstallServerBtn);
             T.Click(F.SendMulticastBtn);
         }
     },
     {0, 1, 2, 3, 4, 5}, DefaultFlags | 0x20 | 0x460000 | 0x2000000, "", "    Item0    REG_SZ    ntp.example=0\n"},
    // Install mode: from the network page on, and the schedule follows the connection.
    {"InstallModeDialup", {"-INSTALL"},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // Install mode opens on the network page, so this is the first page Choose sees.
         if (Page == wpNetwork)
             T.Click(F.DialupBtn);
         if (Page == wpHost)
             T.SelectHost("Alpha.example");
     },
     {1, 3}, (DefaultFlags & ~0xCu) | 0x10 | 0x40, "home", "    Item0    REG_SZ    Alpha.example=2\n"},
    {"InstallModeLan", {"-Installer"},
     [](WizardFormTest& T, TWizardForm& F, int Page) {
         // "-Installer" here and "-INSTALL" above: both spellings are expected to give install
         // mode.
         if (Page == wpSource)
             T.Click(F.AnycastBtn);
     },
     {1, 2}, DefaultFlags | 0x800000, "", ""},
};

// Each instance gets its own state and data folders from the fixture's constructor.
class WizardBranchTest : public WizardFormTest, public testing::WithParamInterface<TBranch> {};

// Each branch through the pages: the pages shown, and what the store holds afterwards.
TEST_P(WizardBranchTest, ShowsItsPagesAndWritesItsSettings)
{
    const TBranch& branch = GetParam();
    std::vector<std::string> boxes;
    // Every box is kept and answered OK; normal-mode branches expect none, install mode exactly
    // one.
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request.Text);
        return IDOK;
    });
    // Open only EXPECTs the activation, so a form that is slow to start is reported but the run
    // goes on.
    TWizardForm& form = *Open(branch.Arguments);
    // The first page is recorded before any choice: 0 in normal mode, 1 in install mode.
    std::vector<int> pages = {Page()};
    if (!branch.Arguments.empty()) {
        EXPECT_FALSE(form.BackBtn->Enabled()) << "the first page shown";
    }
    // Ends at the final page, when the form hides, or after ten pages, so a branch that loops
    // between pages cannot hang the test.
    while (Page() != wpFinal && form.Visible() && pages.size() < 10) {
        branch.Choose(*this, form, Page());
        // ASSERT stops here; clicking a disabled Next would leave the page as it is and spin the
        // loop to the cap.
        ASSERT_TRUE(form.NextBtn->Enabled()) << "on page " << Page();
        Next();
        // A hidden form's page is not recorded, so install-mode paths end with the last page
        // actually shown.
        if (form.Visible())
            pages.push_back(Page());
    }
    // The hook captures the local vector by reference, so it is removed before the vector goes out
    // of scope.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(pages, branch.Pages);
    // StoredDword gives 0xFFFFFFFF for a missing value, which no branch expects, so a branch that
    // applied nothing fails here.
    EXPECT_EQ(StoredDword("Flags"), branch.Flags);
    EXPECT_EQ(StoredDword("Options"), DefaultOptions);
    EXPECT_EQ(StoredHosts(), branch.Hosts);
    EXPECT_EQ(Stored(RegSettingsKey, "DialupProfile"), "    DialupProfile    REG_SZ    " + branch.Profile + "\n");
    EXPECT_TRUE(AutostartExists("TikkoraSync"));

    // Without a service manager only the service's installation failed, and the program says so.
    ASSERT_EQ(form.Failures().size(), 1u);
    EXPECT_NE(form.Failures()[0].find("The service could not be installed: "), std::string::npos);
    EXPECT_NE(form.Failures()[0].find("(1722): the service control manager tikkora-scm is not running"),
              std::string::npos)
        << form.Failures()[0];
    // Normal mode stays open on the final page with the failure report, Exit in place of Cancel,
    // and Next disabled.
    if (branch.Arguments.empty()) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(form.FinalText->Visible()) << "no success claimed";
        EXPECT_EQ(form.FinalCaption->Caption(), "Not complete");
        EXPECT_TRUE(form.FailedText->Visible());
        EXPECT_NE(form.FailedText->Text().find(form.Failures()[0]), std::string::npos);
        EXPECT_TRUE(form.ExitBtn->Visible());
        EXPECT_FALSE(form.CancelBtn->Visible());
        EXPECT_FALSE(form.NextBtn->Enabled());
    } else {
        // Install mode reports the failure in a message box instead, because the form closes after
        // applying.
        EXPECT_FALSE(form.Visible()) << "install mode ends after applying";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(form.Failures()[0]), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Branches, WizardBranchTest, testing::ValuesIn(Branches),
                         [](const testing::TestParamInfo<TBranch>& Info) { return Info.param.Name; });

TEST_F(WizardFormTest, BackRetracesThePagesAndFinishingAgainAppliesAgain)
{
    SetMessageBoxHook([](const TMessageBoxRequest&) { return IDOK; });
    Open();
    // Welcome, network with LAN left as it is, then source, where anycast makes Next apply and
    // show the final page.
    Next();
    Next();
    Click(form_->AnycastBtn);
    Next();
    ASSERT_EQ(Page(), wpFinal);
    EXPECT_EQ(StoredHosts(), "");
    // Back follows the visited pages, not the indices: from page 5 it returns to source, because
    // anycast skipped 3 and 4.
    Back();
    EXPECT_EQ(Page(), wpSource) << "the page visited before the last";
    Click(form_->UnicastBtn);
    Next();
    ASSERT_EQ(Page(), wpHost);
    SelectHost("time.example");
    // Forward to the server page and back again, which must land on the host page.
    Next();
    Back();
    EXPECT_EQ(Page(), wpHost);
    Next();
    Next();
    ASSERT_EQ(Page(), wpFinal);
    // A further finish with the same choices must leave one item in Hosts, not two.
    Back();
    Next();
    EXPECT_EQ(StoredHosts(), "    Item0    REG_SZ    time.example=0\n") << "finishing twice adds the host once";
    // Unicast again: the anycast bit stored by the first finish is gone.
    EXPECT_EQ(StoredDword("Flags"), DefaultFlags);
    SetMessageBoxHook(nullptr);
}

TEST_F(WizardFormTest, CancelAsksOnTheMiddlePagesOnly)
{
    std::vector<TMessageBoxRequest> asked;
    std::vector<int> answers;
    // Answers are taken from the front of answers; once it is empty, the answer is OK.
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        asked.push_back(Request);
        const int answer = answers.empty() ? IDOK : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    });
    Open();
    // Off the welcome page, where Cancel asks its question.
    Next();
    answers = {IDNO};
    Click(form_->CancelBtn);
    EXPECT_TRUE(form_->Visible()) << "No keeps the wizard open";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Are you sure that you want to cancel this wizard without completing the configuration ?");
    EXPECT_EQ(asked[0].Caption, "Cancel");
    EXPECT_EQ(asked[0].Buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    answers = {IDYES};
    // Escape on the Next button acts as Cancel; the second question, answered Yes, closes the
    // form.
    QTest::keyClick(form_->NextBtn->Widget(), Qt::Key_Escape);
    EXPECT_FALSE(form_->Visible()) << "Esc is Cancel, and Yes closes";
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(StoredDword("Flags"), 0xFFFFFFFF) << "nothing applied";

    // Deleted here because Open overwrites form_ and the destructor deletes only the last one.
    delete form_;
    Open();
    Click(form_->CancelBtn);
    EXPECT_FALSE(form_->Visible()) << "the welcome page closes without a question";
    delete form_;
    Open({"-install"});
    Click(form_->CancelBtn);
    EXPECT_FALSE(form_->Visible()) << "install mode closes without a question";
    // Still two: neither the welcome page nor install mode asked.
    EXPECT_EQ(asked.size(), 2u);
    SetMessageBoxHook(nullptr);
}

TEST_F(WizardFormTest, ServerListSortsByColumnAndDoubleClickActsAsNext)
{
    // With unicast left as it is, three Nexts reach the host page.
    Open();
    Next();
    Next();
    Next();
    ASSERT_EQ(Page(), wpHost);
    TListView& list = *form_->HostList;
    // Each row as its caption and second subitem, so the strings show the name and the section it
    // came from.
    const auto names = [&] {
        std::string all;
        for (int i = 0; i < list.Items().Count(); ++i)
            all += list.Items().Items(i)->Caption() + "/" + list.Items().Items(i)->SubItems().Strings(1) + " ";
        return all;
    };
    EXPECT_EQ(names(), "Alpha.example/Time UDP time.example/SNTP zeta.example/SNTP ") << "by name, without case";
    // Strings(0) is the description from hosts.dat: "First" for Alpha.example.
    EXPECT_EQ(list.Items().Items(0)->SubItems().Strings(0), "First");
    // The SNTP row shows image 2 and the Time UDP row image 3.
    EXPECT_EQ(list.Items().Items(1)->ImageIndex(), 2);
    EXPECT_EQ(list.Items().Items(0)->ImageIndex(), 3);
    EXPECT_EQ(list.Columns().Items(0)->ImageIndex(), 0);

    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    // Clicks 5 pixels into the section, which hits the column whatever its width.
    const auto clickColumn = [&](int Column) {
        QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {},
                          QPoint(tree->header()->sectionPosition(Column) + 5, 5));
    };
    // Sorted by the section column: the SNTP rows come first and keep their name order among
    // themselves.
    clickColumn(2);
    EXPECT_EQ(names(), "time.example/SNTP zeta.example/SNTP Alpha.example/Time UDP ");
    // A second click reverses the order; the two SNTP rows keep their name order.
    clickColumn(2);
    EXPECT_EQ(names(), "Alpha.example/Time UDP time.example/SNTP zeta.example/SNTP ") << "again: descending";
    // The sort marker moves from column 0 to column 2, whose image changes with the direction.
    EXPECT_EQ(list.Columns().Items(2)->ImageIndex(), 1);
    EXPECT_EQ(list.Columns().Items(0)->ImageIndex(), -1);

    // A double click where there is no row, with none selected, is no step.
    EXPECT_FALSE(form_->NextBtn->Enabled());
    // 5 pixels above the viewport's bottom, below the three rows, so the double click meets empty
    // space.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, tree->viewport()->height() - 5));
    EXPECT_EQ(Page(), wpHost);
    const QRect row = tree->visualItemRect(tree->topLevelItem(1));
    // A single click selects row 1 first, which enables Next; the double click on it then acts as
    // Next.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(Page(), wpServer) << "a double click on a row is Next";
}

TEST_F(WizardFormTest, SettingsThatCannotBeReadAreReportedAndTheDefaultsUsed)
{
    // Text where a number belongs makes ProxyPort unreadable; the wizard must name it in its
    // single box and still open on the welcome page.
    ASSERT_EQ(RunCommand({ToolPath("tikkora-reg"), "add", RegSettingsKey, "-v", "ProxyPort", "-d", "not a number"}).ExitCode, 0);
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request.Text);
        return IDOK;
    });
    Open();
    // Removed right after Open, so only the box shown while opening is counted.
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The stored settings could not be read"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("ProxyPort"), std::string::npos) << boxes[0];
    EXPECT_EQ(Page(), wpWelcome);
}

// Settings closed to the user (here the form's thread runs as nobody) are not read, without an
// error: the user is told so before the pages are used, which show the defaults.
TEST_F(WizardFormTest, SettingsClosedToTheUserAreReportedAndTheDefaultsUsed)
{
    // Saved as the test user, so the store holds a host that a form running as nobody must not
    // show.
    TATikkoraSettings stored;
    stored.HostList().Add("stored.example=0");
    ASSERT_TRUE(stored.Save());
    // Lets nobody into the data folder, so only the settings stay closed.
    OpenDataToOthers();
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request.Text);
        return IDOK;
    });
    {
        // The form is created while the thread runs as nobody; leaving the scope ends that.
        const AsNobody nobody;
        Open();
    }
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind at position 0 checks that the box begins with this text.
    EXPECT_EQ(boxes[0].rfind("Only root and the members of the group \"tikkora\" can read the stored settings", 0), 0u)
        << boxes[0];
    // The host page falls back to choosing from the list, with no typed name, instead of showing
    // stored.example.
    EXPECT_TRUE(form_->SelectHostBtn->Checked()) << "no stored server: the defaults";
    EXPECT_EQ(form_->HostNameEdit->Text(), "");
}

// The steps with the system, against a service manager of the test's own.
class WizardSystemTest : public WizardFormTest {
protected:
    // ASSERT inside this void helper returns only from Sc, so the calling test goes on after a
    // failure.
    void Sc(const std::vector<std::string>& Arguments)
    {
        std::vector<std::string> command = {ToolPath("tikkora-sc")};
        command.insert(command.end(), Arguments.begin(), Arguments.end());
        const TCommandResult result = RunCommand(command);
        ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    }
    TServiceConfig Record(const std::string& Name)
    {
        TServiceConfig config;
        // A missing record gives a failure and a default-built config.
        EXPECT_TRUE(TServiceDatabase().Read(Name, config)) << Name;
        return config;
    }
    TAServiceStatus Status(const std::string& Name)
    {
        TAServiceHandler handler(nullptr);
        handler.ServiceName = Name;
        return handler.GetStatus();
    }
    // The quickest way through: LAN, anycast, finished on the source page.
    void Finish()
    {
        Open();
        Next();
        Next();
        Click(form_->AnycastBtn);
        Next();
        // This ASSERT leaves only Finish; the caller goes on even if the final page was not
        // reached.
        ASSERT_EQ(Page(), wpFinal);
    }
};

TEST_F(WizardSystemTest, InstallsAndStartsTheServiceAndStopsTheTimeDaemon)
{
    // The 1000 ms reply timeout is shorter than the 3000 ms the time daemon below takes to answer,
    // so its stop fails.
    TScmDaemon daemon(false, {"--reply-timeout=1000"});
    // The time service's program beside the wizard: here the test service, in a folder with a blank.
    programs_ += "/my programs";
    std::filesystem::create_directory(programs_);
    // Copied under the name the wizard installs, so the service it creates can start.
    std::filesystem::copy_file(TestServicePath(), programs_ + "/TikkoraSync");
    // A time daemon whose stop takes longer than the manager waits.
    Sc({"create", "ntpsec", "start=", "auto", "binPath=", TestServicePath() + " --slow-controls=3000"});
    Sc({"start", "ntpsec"});
    // Waits up to 10 s so that Finish meets a running time daemon.
    ASSERT_TRUE(WaitUntil(10000, [&] { return Status("ntpsec") == ssRunning; }));

    Finish();
    ASSERT_EQ(form_->Failures().size(), 1u);
    EXPECT_EQ(form_->Failures()[0].find("The system's time service could not be stopped: ntpsec: "), 0u)
        << form_->Failures()[0];
    EXPECT_NE(form_->Failures()[0].find("(1053)"), std::string::npos) << form_->Failures()[0];
    // The start type changed to manual even though the stop failed.
    EXPECT_EQ(Record("ntpsec").Start, SERVICE_DEMAND_START) << "set to manual start all the same";
    // The same Flags as in the anycast branch: the failed stop did not end applying.
    EXPECT_EQ(StoredDword("Flags"), DefaultFlags | 0x800000) << "and the rest went on";

    const TServiceConfig service = Record("TikkoraSync");
    EXPECT_EQ(service.ImagePath, "\"" + programs_ + "/TikkoraSync\"");
    EXPECT_EQ(service.Start, SERVICE_AUTO_START);
    EXPECT_EQ(service.DisplayName, "Tikkora");
    EXPECT_EQ(Status("TikkoraSync"), ssRunning);
    // The description sits in the service's own key, one level above the settings key.
    EXPECT_NE(Stored("HKLM\\System\\CurrentControlSet\\Services\\TikkoraSync", "Description")
                  .find("Network Time Synchronization Service"),
              std::string::npos);
    EXPECT_TRUE(AutostartExists("TikkoraSync"));
    EXPECT_NE(ReadFile(root_ + "/autostart/TikkoraSync.desktop").find("Exec=\"" + programs_ + "/TikkoraCfg\" -tray\n"),
              std::string::npos);
}

TEST_F(WizardSystemTest, AnInstalledServiceIsLeftAloneAndWithoutATimeDaemonNothingIsSaid)
{
    TScmDaemon daemon;
    // Created without a start type and not started.
    Sc({"create", "TikkoraSync", "binPath=", TestServicePath()});
    const TServiceConfig before = Record("TikkoraSync");
    Finish();
    // The message is evaluated only when the check fails, when Failures() has an entry, so [0]
    // exists there.
    EXPECT_TRUE(form_->Failures().empty()) << form_->Failures()[0];
    EXPECT_TRUE(form_->FinalText->Visible());
    EXPECT_EQ(form_->FinalCaption->Caption(), "Complete");
    EXPECT_FALSE(form_->FailedText->Visible());
    EXPECT_EQ(Record("TikkoraSync").ImagePath, before.ImagePath);
    EXPECT_EQ(Record("TikkoraSync").Start, before.Start);
    EXPECT_EQ(Status("TikkoraSync"), ssStopped) << "a stopped service stays stopped";
}

// A user who may look at the services but not change them (here the form's thread runs as
// nobody) finds the service installed and running and leaves it so: the last page says what the
// user was refused, and no installation is tried.
TEST_F(WizardSystemTest, AUserWhoMayOnlyLookLeavesTheInstalledServiceAlone)
{
    TScmDaemon daemon;
    Sc({"create", "TikkoraSync", "start=", "auto", "binPath=", TestServicePath()});
    Sc({"start", "TikkoraSync"});
    ASSERT_TRUE(WaitUntil(10000, [&] { return Status("TikkoraSync") == ssRunning; }));
    const TServiceConfig before = Record("TikkoraSync");
    ASSERT_TRUE(TATikkoraSettings().Save()); // settings closed to others, as the service leaves them
    OpenDataToOthers();
    // Answers OK to the box about the closed settings that opening as nobody shows.
    SetMessageBoxHook([](const TMessageBoxRequest&) { return IDOK; });
    {
        const AsNobody nobody;
        // Applying runs as nobody, against a service manager that lets this user look but not
        // change.
        Finish();
    }
    SetMessageBoxHook(nullptr);
    const std::string shown = form_->FailedText->Text();
    // Neither service message may appear: the running service is found and left as it is.
    EXPECT_EQ(shown.find("could not be installed"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("could not be started"), std::string::npos) << shown;
    EXPECT_NE(shown.find("The settings could not be saved: the settings cannot be written by this user"),
              std::string::npos)
        << shown;
    EXPECT_EQ(form_->FinalCaption->Caption(), "Not complete");
    EXPECT_EQ(Status("TikkoraSync"), ssRunning);
    EXPECT_EQ(Record("TikkoraSync").ImagePath, before.ImagePath);
    EXPECT_EQ(Record("TikkoraSync").Start, before.Start);
}

TEST_F(WizardSystemTest, UninstallRemovesTheServiceAndTheAutostartEntryAndKeepsTheSettings)
{
    TScmDaemon daemon;
    Sc({"create", "TikkoraSync", "start=", "auto", "binPath=", TestServicePath()});
    Sc({"start", "TikkoraSync"});
    // An entry with another program path; uninstall is expected to remove it by name.
    ASSERT_TRUE(WriteAutostart("TikkoraSync", "Tikkora", "/usr/lib/tikkora/TikkoraCfg", {"-tray"}));
    // A setting that uninstall must leave in place.
    ASSERT_EQ(RunCommand({ToolPath("tikkora-reg"), "add", RegSettingsKey, "-v", "LocalIp", "-d", "10.0.0.1"}).ExitCode, 0);

    // Made without Open: uninstall is driven by calling Uninstall directly, and the form is never
    // shown.
    form_ = NewForm<TWizardForm>(App.get(), std::vector<std::string>{"-UNINSTALL"}, programs_, data_);
    ASSERT_TRUE(form_->UninstallMode);
    form_->Uninstall();
    EXPECT_TRUE(form_->Failures().empty()) << form_->Failures()[0];
    EXPECT_EQ(Status("TikkoraSync"), ssNotInstalled);
    EXPECT_FALSE(AutostartExists("TikkoraSync"));
    // The settings key and its value survive, compared as the whole line.
    EXPECT_EQ(Stored(RegSettingsKey, "LocalIp"), "    LocalIp    REG_SZ    10.0.0.1\n");

    form_->Uninstall(); // again: nothing left to remove, nothing failed
    EXPECT_TRUE(form_->Failures().empty());
}

} // namespace
