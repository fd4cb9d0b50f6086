// The main window's rules with numbers: layout, window position, caption zone, the texts of
// the time display and the warnings.

#include <gtest/gtest.h>

#include "panel/MainLayout.h"
#include "components/Astringtable.h"
#include "panel/MainMessages.h"
#include "panel/MainTimeText.h"
#include "rtl/DateTime.h"
#include "support/TestEnvironment.h"

namespace {

// Heights shared by the layout cases: with these, three displays and the bevel make a main panel
// of 3 * 82 + 3 = 249, and each hidden display takes 82 away from it.
const TPanelHeights Heights{.MenuBar = 20, .ToolBar = 28, .Bevel = 3, .Display = 82, .StatusBar = 22};

TEST(ArrangePanels, StacksTheVisiblePartsAndEndsTheClientAtTheLastOne)
{
    // Each case names the parts shown and the tops and heights ArrangePanelsPlacement must give
    // for them with Heights.
    struct Case {
        const char* Name;
        TVisibleParts Parts;
        int ToolBarTop, MainPanelTop, MainPanelHeight, LocalTop, ServerTop, DiffTop, StatusBarTop, ClientHeight;
    };
    // Worked for "all": the tool bar starts under the 20 of the menu bar, the main panel under 20
    // + 28 = 48, the status bar at 48 + 249 = 297, and the client ends 22 lower at 319. A hidden
    // display keeps a top, the one the next shown display gets: with the server hidden, both
    // ServerTop and DiffTop are 82.
    const Case cases[] = {
        {"all", {}, 20, 48, 249, 0, 82, 164, 297, 319},
        {"local hidden", {.Local = false}, 20, 48, 167, 0, 0, 82, 215, 237},
        {"server hidden", {.Server = false}, 20, 48, 167, 0, 82, 82, 215, 237},
        {"difference hidden", {.Diff = false}, 20, 48, 167, 0, 82, 164, 215, 237},
        {"no menu bar", {.MenuBar = false}, 0, 28, 249, 0, 82, 164, 277, 299},
        {"no tool bar", {.ToolBar = false}, 20, 20, 249, 0, 82, 164, 269, 291},
        {"no bars", {.MenuBar = false, .ToolBar = false}, 0, 0, 249, 0, 82, 164, 249, 271},
        {"no status bar", {.StatusBar = false}, 20, 48, 249, 0, 82, 164, 297, 297},
        {"nothing but the bevel",
         {.MenuBar = false, .ToolBar = false, .Local = false, .Server = false, .Diff = false, .StatusBar = false},
         0, 0, 3, 0, 0, 0, 3, 3},
        {"difference and status bar",
         {.MenuBar = false, .ToolBar = false, .Local = false, .Server = false}, 0, 0, 85, 0, 0, 0, 85, 107},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop, so one table can test
    // every layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPanelPlacement p = ArrangePanelsPlacement(c.Parts, Heights);
        EXPECT_EQ(p.ToolBarTop, c.ToolBarTop);
        EXPECT_EQ(p.MainPanelTop, c.MainPanelTop);
        EXPECT_EQ(p.MainPanelHeight, c.MainPanelHeight);
        // The display panel is the main panel less the 3 of the bevel, in every case, even when
        // only the bevel is left and it comes to 0.
        EXPECT_EQ(p.DisplayPanelHeight, c.MainPanelHeight - 3);
        EXPECT_EQ(p.LocalTop, c.LocalTop);
        EXPECT_EQ(p.ServerTop, c.ServerTop);
        EXPECT_EQ(p.DiffTop, c.DiffTop);
        EXPECT_EQ(p.StatusBarTop, c.StatusBarTop);
        EXPECT_EQ(p.ClientHeight, c.ClientHeight);
    }
}

// A stored coordinate is kept only from 1 up to Screen - 1; 0, negatives and anything at or beyond
// the screen's size are centred with integer division, e.g. (1024 - 434) / 2 = 295 and (768 - 345)
// / 2 = 211.
TEST(WindowStartPosition, KeepsAStoredPlaceOnTheScreenAndCentresAnyOther)
{
    struct Case {
        int Stored, Screen, Window, Expected;
    };
    const Case cases[] = {
        {100, 1024, 434, 100}, {1023, 1024, 434, 1023}, {0, 1024, 434, 295},   {-5, 1024, 434, 295},
        {1024, 1024, 434, 295}, {5000, 1024, 434, 295}, {1, 768, 345, 1},      {0, 768, 345, 211},
        {0, 300, 434, -67}, // wider than the screen: centred all the same, rounding toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowStartPosition(c.Stored, c.Screen, c.Window), c.Expected)
            << c.Stored << " on " << c.Screen << " for " << c.Window;
}

// For a 434-wide window the zone runs from x 413 to 424 (21 to 10 pixels from the right edge) and
// from y 5 to 17, with both ends counted in; the cases sit one pixel on either side of each bound.
TEST(CaptionMinimizeHit, IsTheZoneLeftOfTheCloseGlyph)
{
    struct Case {
        int X, Y;
        bool Hit;
    };
    const Case cases[] = {{413, 10, true}, {424, 10, true}, {412, 10, false}, {425, 10, false},
                          {420, 4, false}, {420, 5, true},  {420, 17, true},  {420, 18, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CaptionMinimizeHit(434, c.X, c.Y), c.Hit) << c.X << ", " << c.Y;
}

// The unit follows the size: under 60000 ms it is seconds with three decimals, up to 3659999 ms it
// is minutes and seconds, with the minutes allowed to reach 60. From 3660000 ms it is hours, which
// do not wrap at 24. The sign is always written, and zero gets "+".
TEST(DifferenceText, SecondsUpToAMinuteMinutesUpToAnHourThenHours)
{
    struct Case {
        int64_t Milliseconds;
        const char* Text;
        const char* Unit;
    };
    const Case cases[] = {
        {0, "+0.000", "DISPLAY_SECONDS"},          {250, "+0.250", "DISPLAY_SECONDS"},
        {999, "+0.999", "DISPLAY_SECONDS"},        {59999, "+59.999", "DISPLAY_SECONDS"},
        {60000, "+1:00", "DISPLAY_MINUTES"},       {65000, "+1:05", "DISPLAY_MINUTES"},
        {3600000, "+60:00", "DISPLAY_MINUTES"},    {3659999, "+60:59", "DISPLAY_MINUTES"},
        {3660000, "+1:01:00", "DISPLAY_HOURS"},    {7207000, "+2:00:07", "DISPLAY_HOURS"},
        {-250, "-0.250", "DISPLAY_SECONDS"},       {-3660000, "-1:01:00", "DISPLAY_HOURS"},
        {400LL * 3600000, "+400:00:00", "DISPLAY_HOURS"},
    };
    for (const Case& c : cases) {
        const TDifferenceText text = DifferenceText(c.Milliseconds);
        EXPECT_EQ(text.Text, c.Text) << c.Milliseconds;
        EXPECT_EQ(text.UnitKey, c.Unit) << c.Milliseconds;
    }
}

// Modes 0 to 5 have their own names; any other mode, 6 and -1 among them, falls back to "SNTP".
TEST(ReportTexts, ProtocolNamesAndErrorKeys)
{
    const std::pair<int, const char*> names[] = {{0, "SNTP"},        {1, "Time TCP"},    {2, "Time UDP"},
                                                 {3, "Daytime TCP"}, {4, "Daytime UDP"}, {5, "NIST"},
                                                 {6, "SNTP"},        {-1, "SNTP"}};
    for (const auto& [mode, name] : names)
        EXPECT_EQ(ProtocolName(mode), name) << mode;

    // Codes 1, 10, 11 and any unknown code such as 1000 give an empty key, so those results have
    // no message.
    const std::pair<int, const char*> keys[] = {
        {1, ""},                     {2, "MSG_INVALID_HOST"},  {3, "MSG_CONNECT_FAILED"}, {4, "MSG_TIMEOUT"},
        {5, "MSG_INVALID_FORMAT"},   {6, "MSG_PROXY_INVALID"}, {7, "MSG_PROXY_TIMEOUT"},  {8, "MSG_PROXY_DENIED"},
        {9, "MSG_PROXY_LOGIN_FAILED"}, {10, ""}, {11, ""}, {12, "MSG_NOT_SYNCHRONISED"}, {1000, ""}};
    for (const auto& [code, key] : keys)
        EXPECT_EQ(ErrorMessageKey(code), key) << code;
}

// Both limits count as within (500 and 600000 pass, 499 and 600001 fail); a Max of 0 or below
// means no upper limit, but Min still applies.
TEST(WithinSyncLimits, BetweenTheLimitsOrAboveTheLowerOneWithoutAnUpper)
{
    struct Case {
        int64_t Difference;
        int Min, Max;
        bool Within;
    };
    const Case cases[] = {{499, 500, 600000, false}, {500, 500, 600000, true},  {600000, 500, 600000, true},
                          {600001, 500, 600000, false}, {1000000000, 500, 0, true}, {1000000000, 500, -5, true},
                          {499, 500, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(WithinSyncLimits(c.Difference, c.Min, c.Max), c.Within)
            << c.Difference << " in " << c.Min << ".." << c.Max;
}

// Up to 60 the value stays in minutes; beyond that it turns into whole hours, rounded down, so 90
// gives 1 and 720 gives 12.
TEST(MinutesOrHoursMessage, HoursBeyondSixtyMinutes)
{
    struct Case {
        int Minutes;
        const char* Key;
        int Value;
    };
    const Case cases[] = {{30, "MSG_NOSYNC_MINUTES", 30},
                          {60, "MSG_NOSYNC_MINUTES", 60},
                          {61, "MSG_NOSYNC_HOURS", 1},
                          {90, "MSG_NOSYNC_HOURS", 1},
                          {720, "MSG_NOSYNC_HOURS", 12}};
    for (const Case& c : cases) {
        const TMinutesMessage message = MinutesOrHoursMessage("MSG_NOSYNC_MINUTES", "MSG_NOSYNC_HOURS", c.Minutes);
        EXPECT_EQ(message.Key, c.Key) << c.Minutes;
        EXPECT_EQ(message.Value, c.Value) << c.Minutes;
    }
}

// The warning is due once the distance from the last sync reaches WarningTime whole minutes, in
// either direction: 29:59.999 is not due, while 30:00 and a clock set back by 30 minutes are. A
// LastSync of 0, a warning already shown, or either setting off each keep it from being due.
TEST(NoUpdateWarningDue, AfterWarningTimeWholeMinutesOnceAndOnlyWithEverythingOn)
{
    const TDateTime lastSync = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    const int64_t last = DateTimeToUnixMs(lastSync);
    const TNoUpdateState on{.SyncClock = true, .WarningMessage = true, .LastSync = lastSync, .WarningTime = 30};
    struct Case {
        const char* Name;
        TNoUpdateState State;
        int64_t Now;
        bool Due;
    };
    // Copies the all-on state and changes one field in it, so each case differs from "on" in just
    // the part it tests.
    auto with = [&](auto Change) {
        TNoUpdateState state = on;
        Change(state);
        return state;
    };
    const Case cases[] = {
        {"29:59 later", on, last + 29 * 60000 + 59999, false},
        {"30:00 later", on, last + 30 * 60000, true},
        {"30:00 earlier (clock set back)", on, last - 30 * 60000, true},
        {"90 minutes, warning at 90", with([](auto& s) { s.WarningTime = 90; }), last + 90 * 60000, true},
        {"89 minutes, warning at 90", with([](auto& s) { s.WarningTime = 90; }), last + 89 * 60000, false},
        {"never synchronised", with([](auto& s) { s.LastSync = 0; }), last + 600 * 60000, false},
        {"shown already", with([](auto& s) { s.WarningShown = true; }), last + 60 * 60000, false},
        {"clock setting off", with([](auto& s) { s.SyncClock = false; }), last + 60 * 60000, false},
        {"warning off", with([](auto& s) { s.WarningMessage = false; }), last + 60 * 60000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoUpdateWarningDue(c.State, c.Now), c.Due) << c.Name;
}

// Every locale pattern becomes one of a few pictures with a four-digit year. Day-first and empty
// patterns give dd.mm.yyyy, month-first gives mm.dd.yyyy and year-first gives yyyy.mm.dd. A dash
// is kept only where the pattern used one, and literal words and month names drop out.
TEST(SegmentDatePicture, TheLocalesOrderWithSeparatorsTheDisplayDraws)
{
    const std::pair<const char*, const char*> cases[] = {
        {"M/d/yy", "mm.dd.yyyy"},          {"dd.MM.yy", "dd.mm.yyyy"},
        {"dd.MM.yyyy", "dd.mm.yyyy"},      {"yyyy-MM-dd", "yyyy-mm-dd"},
        {"d MMM yyyy", "dd.mm.yyyy"},      {"dddd, d MMMM yyyy", "dd.mm.yyyy"},
        {"yy/M/d", "yyyy.mm.dd"},          {"d 'de' MMMM 'de' yyyy", "dd.mm.yyyy"},
        {"yyyy'年'M'月'd'日'", "yyyy.mm.dd"}, {"", "dd.mm.yyyy"},
    };
    for (const auto& [pattern, picture] : cases)
        EXPECT_EQ(SegmentDatePicture(pattern), picture) << pattern;
}

// Only hours, minutes and seconds reach the display, separated by ":" or ".". A 12-hour picture
// keeps its mark and the mark's place, first or last, but the mark is shown as AM/PM when the
// locale's marks cannot be drawn, are too long or are missing. Lowercase marks stay lowercase. A
// picture without any time part falls back to hh:nn:ss.
TEST(SegmentTimePicture, TheLocalesTimeAsFarAsTheDisplayDrawsIt)
{
    struct Case {
        const char* Picture; // LongTimeFormat
        const char* Am;
        const char* Pm;
        const char* Shown; // at 13:05:09
    };
    const Case cases[] = {
        {"hh:nn:ss", "", "", "13:05:09"},                  // de_DE, C
        {"hh:nn:ss AMPM", "AM", "PM", "01:05:09 PM"},      // en_US
        {"h:nn:ss AMPM", "am", "pm", "1:05:09 pm"},        // en_GB's 12-hour format
        {"hh:nn:ss AMPM", "ص", "م", "01:05:09 PM"},        // marks the display cannot draw
        {"hh:nn:ss AMPM", "ÖÖ", "ÖS", "01:05:09 PM"},
        {"h:nn:ss AMPM", "saaku", "carra", "1:05:09 PM"},  // too long for the display
        {"hh:nn:ss AMPM", "", "", "01:05:09 PM"},          // none at all
        {"AMPM hh\"시 \"nn\"분 \"ss\"초\"", "오전", "오후", "PM 01:05:09"}, // the mark first
        {"hh\"時\"nn\"分\"ss\"秒\"", "午前", "午後", "13:05:09"},
        {"\"kl. \"hh.nn", "", "", "13.05"},                 // no seconds; words go
        {"hh.nn.ss", "", "", "13.05.09"},
        {"hh\" h \"nn-ss", "", "", "13:05:09"},             // separators the display cannot draw
        {"h:nn a/p", "", "", "1:05 p"},
        {"AM/PM hh:nn", "오전", "오후", "PM 01:05"},
        {"hh:nn:ss.zzz hh", "", "", "13:05:09"},           // nothing but hours, minutes, seconds
        {"yyyy", "", "", "13:05:09"},
    };
    for (const Case& c : cases) {
        // The locale's time settings are changed for one case only and restored when the object
        // goes out of scope at the end of each iteration.
        const ScopedLocaleTime locale(c.Picture, c.Am, c.Pm);
        EXPECT_EQ(FormatDateTime(SegmentTimePicture(c.Picture, c.Am, c.Pm), EncodeTime(13, 5, 9, 0)), c.Shown)
            << c.Picture;
    }
}

// A format whose directives do not match its arguments is returned unchanged rather than
// formatted: a %n, a second %s with one argument, %d given a string, a positional directive or a
// lone "%". Only "%%" is turned into "%".
TEST(FormatMessage, ATextThatDoesNotFitItsArgumentsShowsAsItStands)
{
    EXPECT_EQ(FormatMessage("updated using '%s'", {"pool.test"}), "updated using 'pool.test'");
    EXPECT_EQ(FormatMessage("not synchronized for %d minutes", {30}), "not synchronized for 30 minutes");
    EXPECT_EQ(FormatMessage("100%% '%s'", {"x"}), "100% 'x'");
    for (const char* broken : {"'%s' %n", "'%s' and '%s'", "%d minutes", "%1$s", "%"})
        EXPECT_EQ(FormatMessage(broken, {"host"}), broken);
    // A host name's own "%" is an argument, never a directive.
    EXPECT_EQ(FormatMessage("server '%s'", {"%n%s%d"}), "server '%n%s%d'");
}

} // namespace
