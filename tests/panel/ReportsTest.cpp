// The service's sync reports as the main window takes them through its window: the display,
// the tray hint, the status, the indicators, the sounds and the messages.

#include <QLocale>
#include <cmath>
#include <cstring>

#include "PanelTest.h"
#include "base/Clock.h"
#include "components/Adigitaldisplay.h"
#include "os/Sound.h"
#include "os/WindowMessages.h"
#include "panel/MainTimeText.h"
#include "rtl/DateTime.h"
#include "settings/SyncReport.h"
#include "support/PumpUntil.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

// Stands in for the sound output: it keeps each file name in the order played and ignores the
// second argument, so a test can compare the exact sounds a report caused without any audio.
class RecordingPlayer : public TSoundPlayer {
public:
    void Play(const std::string& FileName, const std::string&) override { Played.push_back(FileName); }
    std::vector<std::string> Played;
};

// Panel fixture with the recording player put in place for the test's lifetime; whatever player
// was set before is restored when the test ends.
class Reports : public PanelTest {
protected:
    Reports() { previous_ = SetSoundPlayer(&Sounds); }
    // Restoring the earlier player rather than null keeps any player that was set before this
    // fixture unchanged for later tests.
    ~Reports() override { SetSoundPlayer(previous_); }

    // Sends a report to the panel's window as the service does and waits until it was handled.
    void Send(const std::string& Host, int32_t Mode, int32_t ErrorCode, const std::string& ErrorText, TDateTime Utc)
    {
        // Value-initialised, so every field not set below, and the tail of each fixed char array,
        // is zero. Copying at most size − 1 bytes then leaves a long host name or error text cut
        // short but still terminated.
        TATikkoraSyncReport report{};
        report.DateTime = Utc;
        std::strncpy(report.HostName, Host.c_str(), sizeof report.HostName - 1);
        // The address is fixed; the tests compare only host names, never the address.
        std::strcpy(report.HostAddr, "127.0.0.2");
        report.Mode = Mode;
        report.ErrorCode = ErrorCode;
        std::strncpy(report.ErrorText, ErrorText.c_str(), sizeof report.ErrorText - 1);
        // Greys the label first so that the wait below can see this report handled; handling
        // lights it again. Without this, a second Send in the same test would find the label still
        // lit from the first report and return before the panel had read the new one.
        Panel->ServerActiveLabel->Font().SetColor(clGray);
        // Hands the report's raw bytes to the window of class "TTikkoraPanel" in the way the
        // service does; a return other than 1 stops the test here.
        ASSERT_EQ(SendCopyDataToClass("TTikkoraPanel", 0,
                                      {reinterpret_cast<const uint8_t*>(&report), sizeof report}),
                  1);
        // Pumps the application's messages until the report has lit the label again.
        ASSERT_TRUE(PumpUntil([&] {
            App->ProcessMessages();
            return TTikkoraPanel::Lit(Panel->ServerActiveLabel);
        }));
    }

    RecordingPlayer Sounds;

private:
    TSoundPlayer* previous_ = nullptr;
};

// Success sound and message are on and the difference warning is off, so the 3-hour difference
// raises no warning and the only box is the success message.
TEST_F(Reports, AnAnswerShowsTheServerTimeTheDifferenceTheTrayHintAndTheStatus)
{
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.set(fSuccessSound);
        Settings.Flags.set(fSuccessMessage);
        Settings.Flags.reset(fDiffWarning);
        Settings.SuccessSound = "/sounds/ok.wav";
    });
    Start();
    Panel->TimeClientError(nullptr);
    // A server time 10,800,000 ms before the simulated now must show as "+3:00:00" with the unit
    // HOURS.
    const TDateTime server = IncMilliSecond(NowUTC(), -3 * 3600000LL);
    Send("ntp.test", 3, 0, "", server);

    // The displays show local time: the UTC report goes through Unix milliseconds to a local date
    // and time.
    const TDateTime local = UtcMsToLocalDateTime(DateTimeToUnixMs(server));
    EXPECT_EQ(Panel->ServerTimeDisplay->Caption(), FormatDateTime("hh:nn:ss", local));
    // The date display follows the system's short date format, turned into a picture the segment
    // display can show.
    const std::string datePicture = SegmentDatePicture(QLocale::system().dateFormat(QLocale::ShortFormat).toStdString());
    EXPECT_EQ(Panel->ServerDateDisplay->Caption(), FormatDateTime(datePicture, local));
    EXPECT_EQ(Panel->DiffDisplay->Caption(), "+3:00:00");
    EXPECT_EQ(Panel->DiffUnitDisplay->Caption(), "HOURS");
    // The hint is the two display captions, a CRLF, then the protocol name for mode 3 and the
    // host; the status bar repeats the latter part without leading spaces.
    EXPECT_EQ(Panel->TrayIcon->Hint(), "Last update: " + Panel->ServerDateDisplay->Caption() + " " +
                                           Panel->ServerTimeDisplay->Caption() + "\r\nDaytime TCP: ntp.test");
    EXPECT_EQ(Panel->StatusPanel2().Text(), "Daytime TCP: ntp.test");
    EXPECT_FALSE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
    // LastSync keeps the report's UTC time as it came.
    EXPECT_EQ(Panel->LastSync, server);
    EXPECT_EQ(Sounds.Played, std::vector<std::string>{"/sounds/ok.wav"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Your system clock was successfully updated using time server 'ntp.test'"});
}

// For codes 1, 10 and 11 the service's own text is shown; codes 2 to 9 show a fixed text whatever
// text comes with them (code 7's own text is ignored); code 12 keeps its text only up to " (kiss
// code".
TEST_F(Reports, AFailureShowsItsTextAndLeavesTheTimeAsItWas)
{
    struct Case {
        int32_t Code;
        const char* Text;
        const char* Shown;
    };
    const Case cases[] = {
        {1, "Socket error 10049", "Socket error 10049"},
        {2, "x", "The given hostname is unknown"},
        {3, "x", "The connection to the given host failed"},
        {4, "x", "The server has timed out"},
        {5, "x", "The received data format is invalid"},
        {6, "x", "The given proxy server was unreachable"},
        {7, "Proxy says hello", "The proxy server has timed out"},
        {8, "x", "The connection was denied by the proxy server"},
        {9, "x", "The proxy server login failed"},
        {10, "Dial-up failed", "Dial-up failed"},
        {11, "The time query was refused", "The time query was refused"},
        {12, "The server is not synchronised (kiss code RATE)", "The server is not synchronised"},
    };
    Configure([](TATikkoraSettings& Settings) {
        Settings.Flags.set(fErrorSound);
        Settings.ErrorSound = "/sounds/error.wav";
    });
    // A status one minute old with a 250 ms difference gives the dates, times, LastSync and
    // "+0.250" that no failure below may change.
    const TDateTime stored = IncMilliSecond(NowUTC(), -60000);
    StoreClockStatus("good.test", 0, 250, stored);
    Start();
    const std::string date = Panel->ServerDateDisplay->Caption(), time = Panel->ServerTimeDisplay->Caption();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        // Cleared on each pass so that BoxTexts holds only this report's box.
        Boxes.clear();
        Send("bad.test", 0, c.Code, c.Text, NowUTC());
        // A failure's status is indented by two spaces, unlike the success status.
        EXPECT_EQ(Panel->StatusPanel2().Text(), std::string("  ") + c.Shown);
        EXPECT_TRUE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                                  std::string("Clock update using time server 'bad.test' failed. The following error "
                                              "occured:\r\n\r\n") +
                                  c.Shown});
        EXPECT_EQ(Panel->LastSync, stored);
        EXPECT_EQ(Panel->ServerDateDisplay->Caption(), date);
        EXPECT_EQ(Panel->ServerTimeDisplay->Caption(), time);
        EXPECT_EQ(Panel->DiffDisplay->Caption(), "+0.250");
    }
    // One error sound per failure, 12 in all, since fErrorSound is set.
    EXPECT_EQ(Sounds.Played.size(), std::size(cases));
}

TEST_F(Reports, WithoutErrorMessagesAFailureStillLightsTheIndicatorAndTheStatus)
{
    Configure([](TATikkoraSettings& Settings) { Settings.Flags.reset(fErrorMessage); });
    Start();
    // Code 4 shows its fixed text, so the empty error text still gives a status.
    Send("bad.test", 0, 4, "", NowUTC());
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(TTikkoraPanel::Lit(Panel->ServerErrorLabel));
    EXPECT_EQ(Panel->StatusPanel2().Text(), "  The server has timed out");
    EXPECT_TRUE(Sounds.Played.empty()) << "no error sound without its flag";
}

// The host name carries markup and printf-style codes; box texts and status must show them
// verbatim, neither formatted nor read as rich text.
TEST_F(Reports, HostNamesAndErrorTextsShowAsTheyStand)
{
    Configure([](TATikkoraSettings& Settings) { Settings.Flags.set(fSuccessMessage); });
    Start();
    const std::string host = "<b>x</b>%n%s&amp;";
    Send(host, 0, 0, "", NowUTC());
    // Code 1 shows the service's text, so this text reaches the status unchanged as well.
    Send(host, 0, 1, "<i>%d</i>", NowUTC());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Your system clock was successfully updated using time server '" + host + "'",
                                        "Clock update using time server '" + host +
                                            "' failed. The following error occured:\r\n\r\n<i>%d</i>"}));
    EXPECT_EQ(Panel->StatusPanel2().Text(), "  <i>%d</i>");
}

// MaxDiffTime is in minutes (120 reads as "2 hours"). With SyncMaxDiff 0 the service is taken to
// have set the clock and the DiffSync label lights; with 600000 ms (10 minutes) and a 20-minute
// difference the user is asked to set it instead. A 9-minute difference stays under the limit and
// raises no box.
TEST_F(Reports, TheDifferenceWarningSaysWhetherTheServiceSetsTheClock)
{
    struct Case {
        int32_t MaxDiffTime;
        int32_t SyncMaxDiff;
        int64_t Off;
        const char* Text;
        bool DiffSync;
    };
    const Case cases[] = {
        {10, 0, 20 * 60000,
         "The difference between server time and your system time ist more than 10 minutes. Your system clock was "
         "updated automatically.",
         true},
        {10, 600000, 20 * 60000,
         "The difference between server time and your system time ist more than 10 minutes. Please update your "
         "system clock.",
         false},
        {120, 0, 3 * 3600000,
         "The difference between server time and your system time ist more than 2 hours. Your system clock was "
         "updated automatically.",
         true},
        {10, 0, 9 * 60000, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Off);
        // A fresh state folder per case keeps settings from the case before out of this one.
        UseFreshStateFolder();
        Configure([&](TATikkoraSettings& Settings) {
            Settings.Flags.set(fSyncClock);
            Settings.MaxDiffTime = c.MaxDiffTime;
            Settings.SyncMaxDiff = c.SyncMaxDiff;
        });
        Boxes.clear();
        // The panel is rebuilt after Configure so it takes this case's settings; on the first pass
        // Panel is still null, which delete accepts.
        delete Panel;
        Panel = NewForm<TTikkoraPanel>(App.get());
        Send("ntp.test", 0, 0, "", IncMilliSecond(NowUTC(), c.Off));
        EXPECT_EQ(BoxTexts(), c.Text ? std::vector<std::string>{c.Text} : std::vector<std::string>{});
        EXPECT_EQ(TTikkoraPanel::Lit(Panel->DiffSyncLabel), c.DiffSync);
        EXPECT_TRUE(TTikkoraPanel::Lit(Panel->LocalSyncLabel));
        EXPECT_FALSE(Panel->WarningShown);
    }
    delete Panel;
    Panel = nullptr;
}

// A stored 0 shows the time since the status was stored: 2 hours ago gives "+2:00:00". Otherwise
// the stored milliseconds show directly: -1500 as "-1.500", 61000 as "+1:01" in minutes and
// seconds. Mode 5 is shown as "NIST".
TEST_F(Reports, AStoredDifferenceShowsAtStartWithoutAWarning)
{
    struct Case {
        int32_t Diff;
        int64_t Ago;
        const char* Shown;
    };
    // A stored 0 is the time since then.
    const Case cases[] = {{0, 2 * 3600000LL, "+2:00:00"}, {-1500, 60000, "-1.500"}, {61000, 60000, "+1:01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Diff);
        UseFreshStateFolder();
        Configure([](TATikkoraSettings& Settings) {
            Settings.Flags.set(fDiffWarning);
            // A one-minute limit that every case reaches or passes, so any warning raised from the
            // stored status would show up here.
            Settings.MaxDiffTime = 1;
        });
        StoreClockStatus("ntp.test", 5, c.Diff, IncMilliSecond(NowUTC(), -c.Ago));
        Boxes.clear();
        auto* panel = NewForm<TTikkoraPanel>(App.get());
        // The streamed text is evaluated only when the check fails, that is when Boxes has an
        // entry to show.
        EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
        EXPECT_EQ(panel->DiffDisplay->Caption(), c.Shown);
        EXPECT_EQ(panel->StatusPanel2().Text(), "NIST: ntp.test");
        delete panel;
    }
}

// With no stored status and no report, the displays show their starting values and LastSync stays
// 0.
TEST_F(Reports, NothingShowsBeforeTheFirstUpdate)
{
    Start();
    EXPECT_EQ(Panel->ServerDateDisplay->Caption(), "01.01.1900");
    EXPECT_EQ(Panel->DiffDisplay->Caption(), "+0.000");
    EXPECT_EQ(Panel->DiffUnitDisplay->Caption(), "SEC") << "the message table's unit of seconds";
    EXPECT_EQ(Panel->LastSync, 0);
}

// A damaged stored result (its time no date) counts as none: no server time, no warning.
TEST_F(Reports, AStoredTimeThatIsNoDateShowsNothing)
{
    // NaN, values far beyond either end of the date range, and 3e6, none of which is a date the
    // panel can show.
    const TDateTime cases[] = {std::nan(""), 1e300, -1e300, 3e6};
    for (const TDateTime stored : cases) {
        SCOPED_TRACE(stored);
        UseFreshStateFolder();
        Configure([](TATikkoraSettings& Settings) {
            Settings.Flags.set(fSyncClock);
            Settings.Flags.set(fWarningMessage);
            Settings.WarningTime = 1;
        });
        StoreClockStatus("ntp.test", 0, 0, stored);
        Boxes.clear();
        auto* panel = NewForm<TTikkoraPanel>(App.get());
        // Runs one tick of the local timer by hand, the step where the warning message set up
        // above could come up.
        panel->LocalTimerTimer(nullptr);
        EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
        EXPECT_EQ(panel->LastSync, 0);
        EXPECT_EQ(panel->ServerDateDisplay->Caption(), "01.01.1900");
        EXPECT_EQ(panel->DiffDisplay->Caption(), "+0.000");
        delete panel;
    }
}

} // namespace
