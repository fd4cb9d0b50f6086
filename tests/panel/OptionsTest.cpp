// The settings dialog on the offscreen platform, driven as a user drives it: what it shows of the
// stored settings, what it writes back (and what it leaves), its enabling, Cancel's question, the
// host list with the "Select Server" dialog, dial-up profiles, the sound buttons and the store
// before and after.

#include <QTest>
#include <QTimer>
#include <QWhatsThis>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OptionFormFixture.h"
#include "RecordingHelp.h"
#include "base/Paths.h"
#include "components/Aspinedit.h"
#include "os/Sound.h"
#include "settings/Settings.h"
#include "support/Command.h"
#include "support/PumpUntil.h"
#include "ui/Dialogs.h"
#include "ui/HelpRouter.h"
#include "ui/OpenDialog.h"
#include "ui/StdCtrls.h"

namespace {

// Adds nothing to OptionFormTest; it only gives the dialog tests below their own fixture name.
class OptionForm : public OptionFormTest {};

// Copies a string list into a vector, so a whole list can be compared in one EXPECT_EQ and printed
// when it differs. An empty list gives an empty vector.
std::vector<std::string> Lines(const TStrings& List)
{
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i)
        lines.push_back(List.Strings(i));
    return lines;
}

// The whole settings key and its host list as tikkora-reg prints them, without the stamp of the save.
std::string StoreDump()
{
    // Neither query's exit code is checked: a key that cannot be listed adds only what the tool
    // wrote to stdout, and both dumps in a comparison are affected alike.
    std::string dump;
    // The main key is listed before its Hosts subkey, so two dumps of the same store come out in
    // the same order.
    for (const std::string& key : {SettingsKey, SettingsKey + "\\Hosts"}) {
        const TCommandResult listed = RunCommand({ToolPath("tikkora-reg"), "query", "HKLM" + key});
        dump += listed.Out;
    }
    std::string kept;
    std::istringstream lines(dump);
    // The dump is filtered line by line, and each kept line is ended with a newline.
    for (std::string line; std::getline(lines, line);)
        if (line.find("TimeStamp") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// Each stored value is shown in the largest unit that holds it exactly. 120000 ms is 2 minutes.
// 61000 ms is not whole minutes, so it shows as 61 seconds. 1500 ms is not whole seconds, so it
// stays in milliseconds.
TEST_F(OptionForm, OpeningShowsStoredNumbersAsTheyAreInTheirLargestUnit)
{
    // Stored is the setting in milliseconds, Box whether its check box is ticked, Shown the edit's
    // text and Unit the combo index: 0 milliseconds, 1 seconds, 2 minutes, as the item check at
    // the end lists them.
    struct Case {
        int32_t Stored;
        bool Box;
        const char* Shown;
        int Unit;
    };
    // Limits in milliseconds, seconds or minutes; 1500 lies beyond the edit's 1..999 and shows all the same.
    for (const Case& c : {Case{120000, true, "2", 2}, Case{61000, true, "61", 1}, Case{1500, true, "1500", 0},
                          Case{500, true, "500", 0}, Case{INT32_MAX, true, "2147483647", 0}}) {
        // Minimum and maximum get the same value, so one case checks both rows of controls.
        Settings.SyncMinDiff = c.Stored;
        Settings.SyncMaxDiff = c.Stored;
        // Each case shows the dialog anew and hides it again; the expectations rely on each
        // showing reading the changed Settings.
        Form->Show();
        for (auto [box, edit, unit] : {std::tuple{Form->SyncMinDiffBtn, Form->SyncMinDiffEdit, Form->SyncMinDiffCombo},
                                       std::tuple{Form->SyncMaxDiffBtn, Form->SyncMaxDiffEdit, Form->SyncMaxDiffCombo}}) {
            EXPECT_EQ(box->Checked(), c.Box) << c.Stored;
            EXPECT_EQ(edit->Text(), c.Shown) << c.Stored;
            EXPECT_EQ(unit->ItemIndex(), c.Unit) << c.Stored;
        }
        Form->Hide();
    }
    // Zero for the minimum and -1 for the maximum both show as unticked, and the minimum's unit
    // then falls back to index 0, milliseconds.
    Settings.SyncMinDiff = 0;
    Settings.SyncMaxDiff = -1;
    Form->Show();
    EXPECT_FALSE(Form->SyncMinDiffBtn->Checked());
    EXPECT_FALSE(Form->SyncMaxDiffBtn->Checked());
    EXPECT_EQ(Form->SyncMinDiffCombo->ItemIndex(), 0);
    Form->Hide();

    // Minutes, or whole hours: the interval, the no-update warning and the difference warning.
    for (const Case& c : {Case{120, true, "2", 1}, Case{90, true, "90", 0}, Case{150, true, "150", 0},
                          Case{100, true, "100", 0}, Case{6000, true, "100", 1}}) {
        // One value for all three settings. 120 minutes is 2 whole hours, 90 and 150 are not whole
        // hours and stay in minutes, and 6000 minutes is 100 hours.
        Settings.ScheduleInterval = Settings.WarningTime = Settings.MaxDiffTime = c.Stored;
        Form->Show();
        for (auto [edit, unit] : {std::pair{Form->ScheduleIntervalEdit, Form->ScheduleIntervalCombo},
                                  std::pair{Form->WarningEdit, Form->WarningCombo}, std::pair{Form->DiffEdit, Form->DiffCombo}}) {
            EXPECT_EQ(edit->Text(), c.Shown) << c.Stored;
            EXPECT_EQ(unit->ItemIndex(), c.Unit) << c.Stored;
        }
        Form->Hide();
    }

    // The unit items are English, the maximum's like the minimum's.
    EXPECT_EQ(Items(Form->SyncMaxDiffCombo), (std::vector<std::string>{"Milliseconds", "Seconds", "Minutes"}));
    EXPECT_EQ(Items(Form->SyncMinDiffCombo), Items(Form->SyncMaxDiffCombo));
    // The interval's unit combo has only minutes and hours, so whole hours above show as index 1.
    EXPECT_EQ(Items(Form->ScheduleIntervalCombo), (std::vector<std::string>{"Minutes", "Hours"}));
}

TEST_F(OptionForm, OpeningShowsTheRestOfTheSettings)
{
    // Values the controls do not take, and flags without the data they need, to see what the
    // dialog shows in their place.
    Settings.Flags.set(fScheduleDaily);
    Settings.ScheduleTime = EncodeTime(6, 45, 0, 0);
    Settings.MaxLogTime = 0;
    Settings.MulticastInterval = 5;
    Settings.Flags.set(fProxyMode);
    Settings.ProxyAddr = "";
    Settings.ProxyPort = 0;
    Settings.Flags.set(fSuccessSound);
    Settings.LogPath = "";
    Form->Show();
    EXPECT_TRUE(Form->ScheduleDailyBtn->Checked());
    EXPECT_FALSE(Form->ScheduleIntervalBtn->Checked());
    // Only hours and minutes are compared, by formatting the picker's time rather than comparing
    // it as a number.
    EXPECT_EQ(FormatDateTime("hh:nn", Form->ScheduleDailyEdit->Time()), "06:45");
    EXPECT_EQ(Form->ScheduleIntervalEdit->Text(), "1");
    EXPECT_FALSE(Form->DeleteLogBtn->Checked());
    // With MaxLogTime 0 the box is off, and the edit shows 30 in place of the stored 0.
    EXPECT_EQ(Form->DeleteLogEdit->Text(), "30");
    EXPECT_EQ(Form->ServerMulticastEdit->Text(), "5");
    EXPECT_FALSE(Form->ProxyBtn->Checked()) << "no proxy without an address";
    // A stored port of 0 shows as 1080.
    EXPECT_EQ(Form->ProxyPortEdit->Text(), "1080");
    EXPECT_FALSE(Form->SuccessSoundBtn->Checked()) << "no sound without a file";
    EXPECT_EQ(Form->LogPathEdit->Text(), LogStateDir()) << "where the service then writes";
    EXPECT_TRUE(Form->UnicastBtn->Checked());
    EXPECT_FALSE(Form->OkBtn->Enabled());
    EXPECT_EQ(Form->PageControl->ActivePageIndex(), 0);
}

TEST_F(OptionForm, ClosingMultipliesByTheUnitAndKeepsTypedNumbersInTheirRange)
{
    // A host in the list, since an empty list in unicast mode keeps OK disabled, as a later test
    // shows.
    Settings.HostList().Add("ntp.example=0");
    Settings.Flags.set(fServerMode).set(fServerSntp).set(fServerMulticast);
    ASSERT_EQ(Edit([&] {
                  Type(Form->SyncMinDiffEdit, "2");
                  Pick(Form->SyncMinDiffCombo, 2);
                  Type(Form->SyncMaxDiffEdit, "61");
                  Pick(Form->SyncMaxDiffCombo, 1);
                  Type(Form->ScheduleIntervalEdit, "3");
                  Pick(Form->ScheduleIntervalCombo, 1);
                  Type(Form->WarningEdit, "1500"); // beyond 1..99
                  Pick(Form->WarningCombo, 0);
                  Type(Form->DiffEdit, "2");
                  Pick(Form->DiffCombo, 1);
                  // Two clicks leave the delete-log box as it opened; the saved 7 shows that it
                  // ended ticked.
                  Click(Form->DeleteLogBtn);
                  Click(Form->DeleteLogBtn);
                  Type(Form->DeleteLogEdit, "7");
                  Type(Form->ServerMulticastEdit, "120");
              }),
              mrOk);
    EXPECT_EQ(Settings.SyncMinDiff, 120000);
    EXPECT_EQ(Settings.SyncMaxDiff, 61000);
    EXPECT_EQ(Settings.ScheduleInterval, 180);
    EXPECT_EQ(Settings.WarningTime, 99);
    EXPECT_EQ(Settings.MaxDiffTime, 120);
    EXPECT_EQ(Settings.MaxLogTime, 7);
    EXPECT_EQ(Settings.MulticastInterval, 120);
}

TEST_F(OptionForm, TimeAndDaytimeSocketModesRoundTrip)
{
    // Each case is a pair of stored socket flags and the one radio the dialog must show for them.
    struct Case {
        bool Tcp, Udp;
        const char* Radio; // the socket-mode radio that is on, "" for none
    };
    Settings.HostList().Add("ntp.example=0");
    Settings.Flags.set(fServerMode);
    // All four combinations: neither flag, TCP only, UDP only and both, the last shown by the Both
    // radio.
    for (const Case& c : {Case{false, false, ""}, Case{true, false, "Tcp"}, Case{false, true, "Udp"},
                          Case{true, true, "Both"}}) {
        for (const std::string server : {"Time", "Daytime"}) {
            // The same cases run for the Time and the Daytime server, each with its own pair of
            // flags.
            const TATikkoraFlag tcp = server == "Time" ? fServerTimeTcp : fServerDaytimeTcp;
            const TATikkoraFlag udp = server == "Time" ? fServerTimeUdp : fServerDaytimeUdp;
            Settings.Flags.set(tcp, c.Tcp).set(udp, c.Udp);
            ASSERT_EQ(Edit([&] {
                          for (const char* mode : {"Tcp", "Udp", "Both"}) {
                              auto* radio = dynamic_cast<TRadioButton*>(Form->FindComponent("Server" + server + mode + "Btn"));
                              // Only the radio the case names is on; with neither flag stored no
                              // radio is on, since no mode equals "".
                              EXPECT_EQ(radio->Checked(), mode == std::string(c.Radio)) << server << mode;
                          }
                          EXPECT_EQ(dynamic_cast<TCheckBox*>(Form->FindComponent("Server" + server + "Btn"))->Checked(),
                                    c.Tcp || c.Udp);
                          Touch();
                      }),
                      mrOk);
            // OK without touching the radios stores back the same pair of flags the dialog was
            // opened with.
            EXPECT_EQ(Settings.Flags[tcp], c.Tcp) << server << c.Radio;
            EXPECT_EQ(Settings.Flags[udp], c.Udp) << server << c.Radio;
            // Clearing this server's flags keeps them out of the other server's run, so each run
            // has only one protocol switched on.
            Settings.Flags.reset(tcp).reset(udp);
        }
    }
    // Ticking the protocol without a socket mode asks for no server.
    Edit([&] {
        Click(Form->ServerTimeBtn);
        Click(Form->ServerDaytimeBtn);
        EXPECT_TRUE(Form->ServerTimeTcpBtn->Enabled());
    });
    for (TATikkoraFlag flag : {fServerTimeTcp, fServerTimeUdp, fServerDaytimeTcp, fServerDaytimeUdp})
        EXPECT_FALSE(Settings.Flags[flag]) << flag;
}

TEST_F(OptionForm, EnablingFollowsTheBoxesAsTheUserClicks)
{
    Settings.HostList().Add("ntp.example=0");
    Settings.Flags.set(fProxyMode);
    Settings.ProxyAddr = "proxy.example";
    Settings.Flags.set(fDialup); // with no profile to dial
    // One answer ready for the question that the closing Cancel raises after the changes; No
    // closes without saving.
    Answers = {IDNO};
    Run([&] {
        EXPECT_TRUE(Form->SyncMinDiffEdit->Enabled());
        // Switching clock setting off disables both limit rows, and as a change with a host in the
        // list it makes OK available.
        Click(Form->SyncClockBtn);
        EXPECT_FALSE(Form->SyncMinDiffBtn->Enabled());
        EXPECT_FALSE(Form->SyncMinDiffEdit->Enabled());
        EXPECT_TRUE(Form->OkBtn->Enabled());

        // The dial-up flag is stored, but with no profile the dial-up radio is off and disabled,
        // and the LAN radio is shown instead.
        EXPECT_FALSE(Form->DialupBtn->Enabled());
        EXPECT_FALSE(Form->DialupBtn->Checked());
        EXPECT_TRUE(Form->LanBtn->Checked());
        EXPECT_FALSE(Form->LoginEdit->Enabled());
        EXPECT_TRUE(Form->ProxyPortEdit->Enabled());
        // Away from unicast the proxy goes, box and all.
        Click(Form->AnycastBtn);
        EXPECT_FALSE(Form->ProxyBtn->Enabled());
        EXPECT_FALSE(Form->ProxyBtn->Checked());
        EXPECT_FALSE(Form->ProxyPortEdit->Enabled());
        EXPECT_FALSE(Form->HostList->Enabled());

        // Play needs both the box ticked and a file name in the edit.
        EXPECT_FALSE(Form->SuccessPlayBtn->Enabled());
        Click(Form->SuccessSoundBtn);
        EXPECT_TRUE(Form->SuccessSoundEdit->Enabled());
        EXPECT_FALSE(Form->SuccessPlayBtn->Enabled()) << "nothing to play";
        Type(Form->SuccessSoundEdit, "/x.wav");
        EXPECT_TRUE(Form->SuccessPlayBtn->Enabled());
        Click(Form->CancelBtn);
    });
}

// Even after a change, OK stays off while unicast has no host. Anycast needs no host, and going
// back to unicast takes OK away again.
TEST_F(OptionForm, AnEmptyHostListInUnicastModeKeepsOkDisabled)
{
    Run([&] {
        Touch();
        EXPECT_FALSE(Form->OkBtn->Enabled());
        Click(Form->AnycastBtn);
        EXPECT_TRUE(Form->OkBtn->Enabled());
        Click(Form->UnicastBtn);
        EXPECT_FALSE(Form->OkBtn->Enabled());
        Click(Form->CancelBtn);
    });
}

TEST_F(OptionForm, CancelAsksOnlyAfterAChangeAndYesSavesLikeOk)
{
    Settings.HostList().Add("ntp.example=0");
    ASSERT_TRUE(Settings.Save());
    // The store before the dialog runs, to show that answering No writes nothing.
    const std::string before = StoreDump();
    TATikkoraSettings loaded;
    // Loaded now and again at the end, so the second load shows what Yes wrote to the store.
    loaded.Load();

    // No change: no question.
    EXPECT_EQ(Run([&] { Click(Form->CancelBtn); }), mrCancel);
    EXPECT_TRUE(Asked.empty());

    // A change: Cancel asks; its Cancel stays, No leaves object and store as they were.
    Answers = {IDCANCEL, IDNO};
    // The first Cancel click is answered Cancel, and the dialog stays open. The timer then clicks
    // Cancel again; that click is answered No and closes the dialog with mrCancel.
    EXPECT_EQ(Run([&] {
                  Click(Form->ServerBtn);
                  Type(Form->ScheduleIntervalEdit, "7");
                  Click(Form->CancelBtn);
                  // Once the question was answered.
                  QTimer::singleShot(50, [&] {
                      // This runs 50 ms later from the event loop, after the first question has
                      // taken its answer.
                      EXPECT_TRUE(Form->Visible()) << "the question's Cancel keeps the dialog";
                      Click(Form->CancelBtn);
                  });
              }),
              mrCancel);
    // Both Cancel clicks asked, with the same text.
    EXPECT_EQ(Asked, (std::vector<std::string>(2, "Save: Do you want to save your changes ?")));
    EXPECT_FALSE(Settings.Flags[fServerMode]);
    // The interval keeps its 120; the typed 7 was not taken.
    EXPECT_EQ(Settings.ScheduleInterval, 120);
    EXPECT_EQ(StoreDump(), before);

    // Yes: as after OK, the caller saves.
    Answers = {IDYES};
    EXPECT_EQ(Run([&] {
                  Click(Form->ServerBtn);
                  Type(Form->ScheduleIntervalEdit, "7");
                  Click(Form->CancelBtn);
              }),
              mrOk);
    EXPECT_TRUE(Settings.Flags[fServerMode]);
    EXPECT_EQ(Settings.ScheduleInterval, 420) << "7 hours";
    // Reloading from the store shows that the change was written there, not only kept in Settings.
    loaded.Load();
    EXPECT_TRUE(loaded.Flags[fServerMode]);
    EXPECT_EQ(loaded.ScheduleInterval, 420);
}

// Stores whose values lie at the ends of what they can hold, and beyond what the dialog's
// controls offer: an open and OK without a change leaves every value as it was.
TEST_F(OptionForm, OpenAndOkWithoutAChangeLeavesAStoreAtItsEdgesAsItWas)
{
    // Every flag on and values beyond what the controls offer: 1500 ms is not whole seconds and
    // 100 is above the warning edit's 1..99. The host list has entries with no code, a non-numeric
    // code or an empty name.
    const auto atTheTop = [](TATikkoraSettings& S) {
        S.Flags.set();
        S.SyncMinDiff = 1500;
        S.SyncMaxDiff = INT32_MAX;
        S.ScheduleInterval = 150;
        S.ScheduleTime = 45000.5123456; // a date and seconds, which the picker does not show
        S.WarningTime = 100;
        S.MaxDiffTime = 99 * 60;
        S.MulticastInterval = 100000;
        S.MaxLogTime = 999;
        S.ProxyAddr = "proxy.example";
        S.ProxyPort = 65535;
        S.ProxyLogin = "user";
        S.ProxyPassword = "secret";
        S.ServerAddr = "203.0.113.77"; // no longer this machine's
        S.DialupProfile = "gone";      // and no profile to dial
        S.DialupLogin = "dialer";
        S.DialupPassword = "pin";
        S.SuccessSound = "/sounds/ok.wav";
        S.ErrorSound = "";             // flag on, no file
        S.LogPath = "/var/log/elsewhere";
        for (const char* host : {"a.example=0", "b.example=5", "no-code", "c.example=9", "d.example=x", "=1"})
            S.HostList().Add(host);
    };
    // Every flag off and values at zero or below, which the dialog shows as unticked boxes and
    // defaults.
    const auto atTheBottom = [](TATikkoraSettings& S) {
        S.Flags.reset();
        S.SyncMinDiff = -1;
        S.SyncMaxDiff = 0;
        S.ScheduleInterval = 0;
        S.ScheduleTime = -1.25;
        S.WarningTime = 0;
        S.MaxDiffTime = -60;
        S.MulticastInterval = 5;
        S.MaxLogTime = -3;
        S.ProxyAddr = "proxy.example"; // kept, though the proxy is off
        S.ProxyPort = 0;
        S.ServerAddr = "";
        S.LogPath = "";
        S.HostList().Add("ntp.example=0");
    };
    // Features switched off but with values still stored, which OK must not clear: 999 ms, 61
    // seconds in milliseconds, 99 hours and one minute, and a port above 65535.
    const auto offWithValues = [](TATikkoraSettings& S) {
        S.Flags.reset(fSyncClock).reset(fSchedulePeriodic).reset(fWarningMessage).reset(fDiffWarning);
        S.SyncMinDiff = 999;
        S.SyncMaxDiff = 61000;
        S.ScheduleInterval = 99 * 60 + 1;
        S.WarningTime = 1;
        S.MaxDiffTime = 7;
        S.ProxyPort = 70000; // beyond what a port can be
        S.HostList().Add("ntp.example=0");
    };
    // Wrapped in std::function because the three lambdas are distinct types, and one braced list
    // needs a single element type.
    for (const auto& fill : {std::function<void(TATikkoraSettings&)>(atTheTop), std::function<void(TATikkoraSettings&)>(atTheBottom),
                             std::function<void(TATikkoraSettings&)>(offWithValues)}) {
        // A fresh object for each fill, so no value from an earlier fill is in the object that is
        // saved.
        TATikkoraSettings stored;
        fill(stored);
        ASSERT_TRUE(stored.Save());
        const std::string before = StoreDump();
        // Settings is loaded from the store, so the dialog opens on exactly what was saved.
        Settings.Load();
        ASSERT_EQ(Edit([&] {
                      Touch();
                      // Each page is made active once, so whatever runs when a page is shown also
                      // runs before OK.
                      for (int page = 0; page < Form->PageControl->PageCount(); ++page)
                          Form->PageControl->SetActivePageIndex(page);
                  }),
                  mrOk);
        // Apart from the save's stamp, the store must read line for line as before.
        EXPECT_EQ(StoreDump(), before);
    }
}

TEST_F(OptionForm, SwitchingClockSettingOffKeepsTheLimits)
{
    Settings.HostList().Add("ntp.example=0");
    // 600000 ms is 10 minutes, the unit the maximum shows in when clock setting is switched on
    // again.
    Settings.SyncMinDiff = 1500;
    Settings.SyncMaxDiff = 600000;
    // Unticking clock setting alone saves the flag off but leaves both limits as stored.
    Edit([&] { Click(Form->SyncClockBtn); });
    EXPECT_FALSE(Settings.Flags[fSyncClock]);
    EXPECT_EQ(Settings.SyncMinDiff, 1500);
    EXPECT_EQ(Settings.SyncMaxDiff, 600000);
    Edit([&] {
        Click(Form->SyncClockBtn);
        EXPECT_TRUE(Form->SyncMaxDiffBtn->Checked());
        EXPECT_EQ(Form->SyncMaxDiffEdit->Text(), "10");
        // Unticking the minimum's box is what saves it as 0; the maximum, left ticked, keeps its
        // 600000.
        Click(Form->SyncMinDiffBtn);
    });
    EXPECT_TRUE(Settings.Flags[fSyncClock]);
    EXPECT_EQ(Settings.SyncMinDiff, 0) << "unticked by the user";
    EXPECT_EQ(Settings.SyncMaxDiff, 600000);
}

TEST_F(OptionForm, AServerAddressNoLongerPresentShowsAsItselfAndStays)
{
    Settings.HostList().Add("ntp.example=0");
    Settings.ServerAddr = "203.0.113.77";
    Settings.Flags.set(fServerMode);
    // An address that is not one of the machine's own shows with "(not present)" after it and is
    // saved back unchanged. Only picking index 0, all addresses, clears it.
    Edit([&] {
        EXPECT_EQ(Form->ServerAddressCombo->Items().Strings(0), "- Use all addresses -");
        EXPECT_EQ(Form->ServerAddressCombo->Text(), "203.0.113.77 (not present)");
        Click(Form->ServerSntpBtn);
    });
    EXPECT_EQ(Settings.ServerAddr, "203.0.113.77");
    EXPECT_TRUE(Settings.Flags[fServerSntp]);
    // The user's choice of all addresses.
    Edit([&] { Pick(Form->ServerAddressCombo, 0); });
    EXPECT_EQ(Settings.ServerAddr, "");
}

TEST_F(OptionForm, TheProxyPortTakesOnlyPortNumbers)
{
    Settings.HostList().Add("ntp.example=0");
    Settings.Flags.set(fProxyMode);
    Settings.ProxyAddr = "proxy.example";
    // Each pair is the keys typed and the port saved. Per these expectations, 70000 keeps only
    // 7000, the '-' and the 'o' are dropped, and an empty edit saves 0.
    const std::pair<const char*, int32_t> typed[] = {
        {"70000", 7000}, {"65535", 65535}, {"-1", 1}, {"8o80", 880}, {"0", 0}, {"", 0},
    };
    for (const auto& [keys, port] : typed) {
        Edit([&] { Type(Form->ProxyPortEdit, keys); });
        EXPECT_EQ(Settings.ProxyPort, port) << keys;
    }
    // Switched off, the proxy's data go.
    Edit([&] { Click(Form->ProxyBtn); });
    EXPECT_FALSE(Settings.Flags[fProxyMode]);
    EXPECT_EQ(Settings.ProxyAddr, "");
    EXPECT_EQ(Settings.ProxyPort, 0);
}

TEST_F(OptionForm, HostsComeFromTheServerDialogOnceAndMoveUpAndDown)
{
    // The server dialog's list holds two SNTP hosts and one Time TCP host. It is written in binary
    // so the CRLF line ends stay as written.
    std::ofstream(Hosts->HostsPath, std::ios::binary)
        << "[SNTP]\r\nntp.example=one;;\r\nother.example=two;;\r\n[TimeTCP]\r\nntp.example=three;;\r\n";
    // The code after '=' picks the protocol shown and the row's picture: 0 shows as SNTP, 5 as
    // NIST with image 5.
    Settings.HostList().Add("NTP.Example=0");
    Settings.HostList().Add("last.example=5");
    Edit([&] {
        EXPECT_EQ(Rows(Form->HostList), (std::vector<std::string>{"NTP.Example|SNTP", "last.example|NIST"}));
        EXPECT_EQ(Form->HostList->Items().Items(1)->ImageIndex(), 5);
        EXPECT_FALSE(Form->ImageList->Picture(5).isNull()) << "the NIST host's picture";
        // Set up before the click: once the Select Server dialog is shown modal, every row in it
        // is selected and its OK clicked.
        WhenModalShown([&](QWidget*) {
            for (int i = 0; i < Hosts->HostList->Items().Count(); ++i)
                Hosts->HostList->Items().Items(i)->SetSelected(true);
            QTest::mouseClick(Hosts->OkBtn->Widget(), Qt::LeftButton);
        });
        Click(Form->AddHostBtn);
        // The same host in another letter case is there already; with another protocol it is new.
        const std::vector<std::string> added = Rows(Form->HostList);
        EXPECT_EQ(added, (std::vector<std::string>{"NTP.Example|SNTP", "last.example|NIST", "ntp.example|Time TCP",
                                                   "other.example|SNTP"}));

        // Only the last row is selected, so Down has nowhere to go while Up moves the row one
        // place.
        Form->HostList->ClearSelection();
        Form->HostList->Items().Items(3)->SetSelected(true);
        EXPECT_FALSE(Form->HostDownBtn->Enabled());
        Click(Form->HostUpBtn);
        EXPECT_EQ(Rows(Form->HostList)[2], "other.example|SNTP");
        EXPECT_EQ(Form->HostList->SelCount(), 0) << "the moved row is left unselected";
        // With no row selected after the move, Up is disabled too.
        EXPECT_FALSE(Form->HostUpBtn->Enabled());
        // Down moves the first row below the second. The rows at 3 and 0, the Time TCP host and
        // last.example, are then removed, leaving the two SNTP hosts with code 0.
        Form->HostList->Items().Items(0)->SetSelected(true);
        Click(Form->HostDownBtn);
        Form->HostList->Items().Items(3)->SetSelected(true);
        Form->HostList->Items().Items(0)->SetSelected(true);
        Click(Form->RemoveHostBtn);
    });
    EXPECT_EQ(Lines(Settings.HostList()), (std::vector<std::string>{"NTP.Example=0", "other.example=0"}));
}

TEST_F(OptionForm, DialupProfilesAreThePeersOfThePppFolder)
{
    // Each file in the peers folder is a profile. For the test's scope, the environment points the
    // dialog at this folder and at the built rasapi32.so.
    const std::string peers = MakeTestFolder("peers");
    for (const char* name : {"isp2", "isp1", "office"})
        std::ofstream(peers + "/" + name) << "# a pppd peer\n";
    ScopedEnv library("TIKKORA_RASAPI", (BuildDir() + "/service/rasapi32.so").c_str());
    ScopedEnv folder("TIKKORA_PPP_PEERS", peers.c_str());
    Settings.HostList().Add("ntp.example=0");
    Settings.DialupProfile = "office";
    Settings.Flags.set(fDialup);
    Edit([&] {
        std::vector<std::string> listed = Items(Form->ProfileCombo);
        // Only the profile names are checked, not the combo's order, so the list is sorted first.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"isp1", "isp2", "office"}));
        EXPECT_EQ(Form->ProfileCombo->Text(), "office");
        EXPECT_TRUE(Form->DialupBtn->Checked());
        EXPECT_TRUE(Form->LoginEdit->Enabled());
        Type(Form->LoginEdit, "me");
        Pick(Form->ProfileCombo, static_cast<int>(std::find(listed.begin(), listed.end(), "isp1") - listed.begin()));
    });
    // The dial-up flag and the typed login are saved along with the profile pick.
    EXPECT_TRUE(Settings.Flags[fDialup]);
    EXPECT_EQ(Settings.DialupLogin, "me");

    // A profile no longer in the folder shows as itself, not as another, and stays.
    Settings.DialupProfile = "gone";
    // Only the login is typed, so the stored profile must come back as "gone" rather than as any
    // listed peer.
    Edit([&] {
        EXPECT_EQ(Form->ProfileCombo->Text(), "gone (not present)");
        Type(Form->LoginEdit, "you");
    });
    EXPECT_EQ(Settings.DialupProfile, "gone");
    EXPECT_EQ(Settings.DialupLogin, "you");
}

TEST_F(OptionForm, SelectTakesAWavFileAndPlayPlaysItThroughAlsa)
{
    const std::string folder = MakeTestFolder("sound");
    const std::string sound = folder + "/ok.wav";
    // A mono 16-bit WAV of a 440 Hz sine lasting 0.3 s at 8000 samples a second, that is 2400
    // samples.
    ASSERT_EQ(RunCommand({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", sound, "synth", "0.3", "sine", "440"}).ExitCode,
              0);
    const std::string played = folder + "/played.wav";
    // The sound device variable sends playback to a WAV file, so what was played can be measured.
    ScopedEnv device(SoundDeviceVariable, ("file:FILE=" + played + ",FORMAT=wav").c_str());
    // The open dialog is replaced for the test: it checks the filter and default extension that
    // Select sets, then returns the file as if picked.
    SetOpenDialogHook([&](TOpenDialog& Dialog) {
        EXPECT_EQ(Dialog.Filter, "WAV Files (*.wav)|*.wav");
        EXPECT_EQ(Dialog.DefaultExt, "wav");
        Dialog.FileName = sound;
        return true;
    });
    Settings.HostList().Add("ntp.example=0");
    Edit([&] {
        Click(Form->SuccessSoundBtn);
        Click(Form->SuccessSelectBtn);
        EXPECT_EQ(Form->SuccessSoundEdit->Text(), sound);
        Click(Form->SuccessPlayBtn);
    });
    // Unhooked after the dialog, so later tests get the real open dialog.
    SetOpenDialogHook(nullptr);
    EXPECT_TRUE(Settings.Flags[fSuccessSound]);
    EXPECT_EQ(Settings.SuccessSound, sound);
    // More than 44 bytes means the file holds samples past the canonical WAV header.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44; },
                          10000));
    // Playback may still be writing, so the sample count is polled until it reaches the full
    // length, then checked below.
    PumpUntil([&] { return RunCommand({"sox", "--i", "-s", played}).Out == "2400\n"; }, 10000);
    EXPECT_EQ(RunCommand({"sox", "--i", "-s", played}).Out, "2400\n") << "0.3 s at 8000 Hz";
}

TEST_F(OptionForm, HelpIsThePanelsForThePageShown)
{
    // F1 goes to the panel's shortcuts, which show the page's help; the title bar's button to the
    // dialog's request.
    const RecordingHelp help;
    // The active page index at each call of the form's page-help handler.
    std::vector<int> pages;
    Form->OnPageHelp = [&](TObject*) { pages.push_back(Form->PageControl->ActivePageIndex()); };
    Run([&] {
        // Page 3 is active when F1 is pressed; its help is the single topic recorded in
        // help.Shown.
        Form->PageControl->SetActivePageIndex(3);
        // Help goes to the active form, and a loaded machine activates the window late.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Screen->ActiveForm() == Form; }, ActivationWaitMs));
        QTest::keyClick(Form->PageControl->Widget(), Qt::Key_F1);
        // Page 5 is active when What's This mode starts. The page-help handler runs once at that
        // point, and 5 is recorded.
        Form->PageControl->SetActivePageIndex(5);
        QWhatsThis::enterWhatsThisMode(); // the title bar's help button
        Click(Form->CancelBtn);
    });
    EXPECT_EQ(help.Shown, (std::vector<std::string>{"Notification " + Panel->HelpRouter->HelpFile}));
    EXPECT_EQ(pages, (std::vector<int>{5}));
}

// The address list in a network of its own, where an interface without hardware (a dummy, or an
// empty bridge where the kernel has no dummies) has two addresses besides loopback's.
TEST(OptionFormAddresses, TheAddressListIsTheMachinesAddressesWithoutLoopback)
{
    // One shell inside a new network namespace brings loopback up and gives tk0 two addresses. It
    // then prints the kernel's IPv4 list, a separator, and the probe's output.
    const std::string script =
        "ip link set lo up && (ip link add tk0 type dummy 2>/dev/null || ip link add tk0 type bridge) && "
        "ip addr add 192.0.2.77/24 dev tk0 && ip addr add 10.9.8.7/8 dev tk0 && ip link set tk0 up && "
        "ip -4 -o addr show && echo --- && " + BuildDir() + "/tests/panel/options-probe addresses 1";
    const TCommandResult result = RunCommand({"unshare", "-n", "sh", "-c", script});
    // Without the separator, the shell stopped before the probe, as when unshare is refused, so
    // the test is skipped rather than failed.
    if (result.Out.find("---") == std::string::npos)
        GTEST_SKIP() << "no private network namespace (needs root): " << result.Err;
    ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    std::vector<std::string> ip, entries;
    std::string picked;
    std::istringstream out(result.Out);
    // False for the ip lines before the separator, true for the probe's lines after it.
    bool probe = false;
    for (std::string line; std::getline(out, line);) {
        if (line == "---") {
            probe = true;
        } else if (!probe) { // "2: tk0    inet 10.9.8.7/8 scope global tk0 ..."
            std::istringstream words(line);
            std::string index, name, family, address;
            words >> index >> name >> family >> address;
            address = address.substr(0, address.find('/'));
            if (address != "127.0.0.1")
                ip.push_back(address);
        } else if (line.rfind("entry ", 0) == 0) {
            entries.push_back(line.substr(6));
        } else if (line.rfind("ServerAddr=", 0) == 0) {
            // 11 is the length of "ServerAddr=".
            picked = line.substr(11);
        }
    }
    std::sort(ip.begin(), ip.end());
    // The dialog's list puts the all-addresses entry before the real addresses.
    ip.insert(ip.begin(), "- Use all addresses -");
    EXPECT_EQ(entries, ip);
    EXPECT_EQ(entries, (std::vector<std::string>{"- Use all addresses -", "10.9.8.7", "192.0.2.77"}));
    EXPECT_EQ(picked, "10.9.8.7") << "the second entry, the first real address";
}

} // namespace
