// The settings dialog's rules without a window: units, socket modes, host lines, enabling, and
// which settings an OK writes.

#include <gtest/gtest.h>

#include <climits>

#include "panel/OptionsRules.h"
#include "settings/Settings.h"

// Lets gtest print a failed comparison of TUnitValue as its value and unit rather than as raw
// bytes.
static void PrintTo(const TUnitValue& Value, std::ostream* Out) { *Out << Value.Value << " in unit " << Value.Unit; }

namespace {

// A stored number shows in the largest unit that divides it without remainder: 61000 ms is whole
// seconds but not whole minutes, so it shows as 61 seconds, while 120000 ms shows as 2 minutes.
// Zero and negative numbers stay in the smallest unit.
TEST(OptionsRules, NumbersShowInTheLargestUnitThatHoldsThemWhole)
{
    // INT32_MAX is odd, so no larger unit holds it whole and it stays in milliseconds.
    const std::pair<int32_t, TUnitValue> milliseconds[] = {
        {120000, {2, muMinutes}},     {61000, {61, muSeconds}},        {1500, {1500, muMilliseconds}},
        {500, {500, muMilliseconds}}, {999, {999, muMilliseconds}},    {1000, {1, muSeconds}},
        {60000, {1, muMinutes}},      {600000, {10, muMinutes}},       {59000, {59, muSeconds}},
        // Minutes only come from whole seconds: 120 ms stays milliseconds.
        {120, {120, muMilliseconds}}, {0, {0, muMilliseconds}},        {-60000, {-60000, muMilliseconds}},
        {INT32_MAX, {INT32_MAX, muMilliseconds}},
    };
    // The stored number is streamed into the message so that a failing row names its input.
    for (const auto& [stored, shown] : milliseconds)
        EXPECT_EQ(MillisecondsInUnit(stored), shown) << stored;
    // Hours are the largest unit for minutes, so 6000 minutes shows as 100 hours. 90 minutes is
    // not whole hours and stays in minutes.
    const std::pair<int32_t, TUnitValue> minutes[] = {
        {120, {2, muHours}}, {90, {90, muMinutesOnly}}, {60, {1, muHours}},          {59, {59, muMinutesOnly}},
        {150, {150, muMinutesOnly}}, {720, {12, muHours}}, {0, {0, muMinutesOnly}}, {-60, {-60, muMinutesOnly}},
        {6000, {100, muHours}},
    };
    for (const auto& [stored, shown] : minutes)
        EXPECT_EQ(MinutesInUnit(stored), shown) << stored;
}

// The way back from a shown value and unit to the stored number.
TEST(OptionsRules, UnitsMultiplyBackTruncatedAndWithinTheSettingsRange)
{
    EXPECT_EQ(MillisecondsOf(2, muMinutes), 120000);
    EXPECT_EQ(MillisecondsOf(61, muSeconds), 61000);
    EXPECT_EQ(MillisecondsOf(1500, muMilliseconds), 1500);
    // The shown value is cut to a whole number before it is multiplied. 999.9 seconds gives 999 ×
    // 1000 = 999000, not 999900.
    EXPECT_EQ(MillisecondsOf(999.9, muSeconds), 999000);
    EXPECT_EQ(MinutesOf(2, muHours), 120);
    EXPECT_EQ(MinutesOf(90, muMinutesOnly), 90);
    EXPECT_EQ(WholeNumberOf(30.7), 30);
    // Beyond 32 bits: the largest value the settings hold, not a wrapped one.
    EXPECT_EQ(MillisecondsOf(2000000, muMinutes), INT32_MAX);
    // -2000000 minutes × 60000 is -1.2e11 ms, which is clamped to the lowest value the settings
    // hold.
    EXPECT_EQ(MillisecondsOf(-2000000, muMinutes), INT32_MIN);
    // 1e12 hours × 60 minutes is far beyond 32 bits and is clamped like the milliseconds above.
    EXPECT_EQ(MinutesOf(1e12, muHours), INT32_MAX);
    // Every number that shows goes back to itself.
    for (int32_t stored : {1, 999, 1000, 1500, 59000, 61000, 120000, 3600000, INT32_MAX, -5}) {
        // Each stored number, shown in its chosen unit and multiplied back, must give the same
        // number. So the choice of unit never loses a part.
        const TUnitValue shown = MillisecondsInUnit(stored);
        EXPECT_EQ(MillisecondsOf(shown.Value, shown.Unit), stored);
    }
    // INT32_MAX is not divisible by 60, so it round-trips through minutes only, with no
    // multiplying that could overflow.
    for (int32_t stored : {1, 59, 60, 90, 150, 6000, INT32_MAX, -60}) {
        const TUnitValue shown = MinutesInUnit(stored);
        EXPECT_EQ(MinutesOf(shown.Value, shown.Unit), stored);
    }
}

// All four combinations of the TCP and UDP boxes map to a distinct mode and back, so no
// combination is lost.
TEST(OptionsRules, SocketModesRoundTrip)
{
    struct Case {
        bool Tcp, Udp;
        TSocketMode Mode;
    };
    for (const Case& c : {Case{false, false, smNone}, Case{true, false, smTcp}, Case{false, true, smUdp},
                          Case{true, true, smBoth}}) {
        EXPECT_EQ(SocketModeOf(c.Tcp, c.Udp), c.Mode);
        EXPECT_EQ(SocketModeTcp(c.Mode), c.Tcp);
        EXPECT_EQ(SocketModeUdp(c.Mode), c.Udp);
    }
}

// A host line is a name, an '=', and a code. The line splits only at the first '='.
TEST(OptionsRules, HostLinesSplitAtTheFirstEquals)
{
    EXPECT_EQ(SplitHostLine("ntp.example=0"), (THostLine{"ntp.example", 0}));
    EXPECT_EQ(SplitHostLine("time.example=5"), (THostLine{"time.example", 5}));
    // After the first '=' comes "b=3", which is not a number, so the code falls back to 0. The
    // same happens for "odd=x".
    EXPECT_EQ(SplitHostLine("a=b=3"), (THostLine{"a", 0}));
    EXPECT_EQ(SplitHostLine("odd=x"), (THostLine{"odd", 0}));
    // Codes above those in the sample settings still pass, and an empty name is kept. Only a line
    // with no '=' at all gives no host.
    EXPECT_EQ(SplitHostLine("far=9"), (THostLine{"far", 9}));
    EXPECT_EQ(SplitHostLine("=2"), (THostLine{"", 2}));
    EXPECT_EQ(SplitHostLine("no-code"), std::nullopt);
    // Joins a name and a code in the same form that SplitHostLine reads.
    EXPECT_EQ(HostLineText({"ntp.example", 3}), "ntp.example=3");
}

// One row per case: the checks that differ from "everything off", and the controls that are then
// enabled (every other one is disabled).
TEST(OptionsRules, EnablingTable)
{
    using E = TOptionEnabling;
    // Each case lists the controls it expects enabled as pointers to bool members of
    // TOptionEnabling, so one list can name any of them.
    struct Case {
        const char* Name;
        TOptionChecks Checks;
        std::vector<bool E::*> Enabled;
    };
    // Builds the checks from their all-off default and lets a case set only the fields it needs.
    // The cases set several fields in one expression with the comma operator.
    const auto checks = [](auto Set) {
        TOptionChecks c;
        Set(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"nothing on: OK, since unicast is off", {}, {&E::OkBtn}},
        {"clock setting", checks([](auto& c) { c.SyncClock = true; }), {&E::SyncDiffBtns, &E::OkBtn}},
        {"limit boxes without clock setting", checks([](auto& c) { c.SyncMinDiff = c.SyncMaxDiff = true; }),
         {&E::OkBtn}},
        {"minimum limit", checks([](auto& c) { c.SyncClock = c.SyncMinDiff = true; }),
         {&E::SyncDiffBtns, &E::SyncMinDiffEdit, &E::OkBtn}},
        {"maximum limit", checks([](auto& c) { c.SyncClock = c.SyncMaxDiff = true; }),
         {&E::SyncDiffBtns, &E::SyncMaxDiffEdit, &E::OkBtn}},
        {"periodic with interval", checks([](auto& c) { c.SchedulePeriodic = c.ScheduleInterval = true; }),
         {&E::ScheduleRadios, &E::ScheduleIntervalEdit, &E::OkBtn}},
        {"periodic daily", checks([](auto& c) { c.SchedulePeriodic = c.ScheduleDaily = true; }),
         {&E::ScheduleRadios, &E::ScheduleDailyEdit, &E::OkBtn}},
        {"daily without periodic", checks([](auto& c) { c.ScheduleDaily = true; }), {&E::OkBtn}},
        {"unicast without hosts: no OK", checks([](auto& c) { c.Unicast = true; }), {&E::HostList, &E::ProxyBtn}},
        {"unicast, hosts, none selected", checks([](auto& c) { c.Unicast = true, c.HostCount = 3; }),
         {&E::HostList, &E::ProxyBtn, &E::OkBtn}},
        {"first of three selected",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 3, c.SelectedHosts = 1, c.SelectedIndex = 0; }),
         {&E::HostList, &E::RemoveHostBtn, &E::HostDownBtn, &E::ProxyBtn, &E::OkBtn}},
        {"middle of three selected",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 3, c.SelectedHosts = 1, c.SelectedIndex = 1; }),
         {&E::HostList, &E::RemoveHostBtn, &E::HostUpBtn, &E::HostDownBtn, &E::ProxyBtn, &E::OkBtn}},
        {"last of three selected",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 3, c.SelectedHosts = 1, c.SelectedIndex = 2; }),
         {&E::HostList, &E::RemoveHostBtn, &E::HostUpBtn, &E::ProxyBtn, &E::OkBtn}},
        {"two selected: no moving",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 3, c.SelectedHosts = 2, c.SelectedIndex = 0; }),
         {&E::HostList, &E::RemoveHostBtn, &E::ProxyBtn, &E::OkBtn}},
        {"anycast with hosts selected",
         checks([](auto& c) { c.HostCount = 3, c.SelectedHosts = 1, c.SelectedIndex = 1; }), {&E::OkBtn}},
        {"dial-up profiles in unicast",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 1, c.ProfileCount = 2; }),
         {&E::HostList, &E::DialupBtn, &E::ProxyBtn, &E::OkBtn}},
        {"dial-up chosen",
         checks([](auto& c) { c.Unicast = true, c.HostCount = 1, c.ProfileCount = 2, c.Dialup = true; }),
         {&E::HostList, &E::DialupBtn, &E::DialupControls, &E::ProxyBtn, &E::OkBtn}},
        {"dial-up chosen without profiles", checks([](auto& c) { c.Unicast = true, c.HostCount = 1, c.Dialup = true; }),
         {&E::HostList, &E::ProxyBtn, &E::OkBtn}},
        {"dial-up chosen outside unicast", checks([](auto& c) { c.ProfileCount = 2, c.Dialup = true; }), {&E::OkBtn}},
        {"proxy in unicast", checks([](auto& c) { c.Unicast = true, c.HostCount = 1, c.Proxy = true; }),
         {&E::HostList, &E::ProxyBtn, &E::ProxyControls, &E::OkBtn}},
        {"proxy outside unicast", checks([](auto& c) { c.Proxy = true; }), {&E::OkBtn}},
        {"success sound without file", checks([](auto& c) { c.SuccessSound = true; }),
         {&E::SuccessSoundControls, &E::OkBtn}},
        {"success sound with file", checks([](auto& c) { c.SuccessSound = c.SuccessSoundFile = true; }),
         {&E::SuccessSoundControls, &E::SuccessPlayBtn, &E::OkBtn}},
        {"success file without box", checks([](auto& c) { c.SuccessSoundFile = true; }), {&E::OkBtn}},
        {"error sound with file", checks([](auto& c) { c.ErrorSound = c.ErrorSoundFile = true; }),
         {&E::ErrorSoundControls, &E::ErrorPlayBtn, &E::OkBtn}},
        {"warnings", checks([](auto& c) { c.Warning = c.Diff = true; }), {&E::WarningEdit, &E::DiffEdit, &E::OkBtn}},
        {"log", checks([](auto& c) { c.Log = true; }), {&E::LogControls, &E::OkBtn}},
        {"log with deletion", checks([](auto& c) { c.Log = c.DeleteLog = true; }),
         {&E::LogControls, &E::DeleteLogEdit, &E::OkBtn}},
        {"deletion without log", checks([](auto& c) { c.DeleteLog = true; }), {&E::OkBtn}},
        {"server mode", checks([](auto& c) { c.Server = true; }), {&E::ServerControls, &E::OkBtn}},
        {"SNTP server", checks([](auto& c) { c.Server = c.ServerSntp = true; }),
         {&E::ServerControls, &E::ServerMulticastBtn, &E::OkBtn}},
        {"SNTP broadcasts",
         checks([](auto& c) { c.Server = c.ServerSntp = c.ServerMulticast = true; }),
         {&E::ServerControls, &E::ServerMulticastBtn, &E::ServerMulticastEdit, &E::OkBtn}},
        {"broadcasts without SNTP", checks([](auto& c) { c.Server = c.ServerMulticast = true; }),
         {&E::ServerControls, &E::OkBtn}},
        {"Time and Daytime servers", checks([](auto& c) { c.Server = c.ServerTime = c.ServerDaytime = true; }),
         {&E::ServerControls, &E::ServerTimeModes, &E::ServerDaytimeModes, &E::OkBtn}},
        {"server boxes without server mode",
         checks([](auto& c) { c.ServerSntp = c.ServerMulticast = c.ServerTime = c.ServerDaytime = true; }),
         {&E::OkBtn}},
    };
    // The expected enabling starts all false and turns on only the listed members. The whole
    // struct is then compared, so a control that is enabled but not listed fails as surely as a
    // missing one.
    for (const Case& c : cases) {
        E expected{};
        for (bool E::*member : c.Enabled)
            expected.*member = true;
        const E got = OptionEnabling(c.Checks);
        EXPECT_EQ(got, expected) << c.Name;
    }
}

// A settings object with every value different from the defaults.
std::unique_ptr<TATikkoraSettings> StoredSettings()
{
    // Server mode and the error sound are on and clock setting is off. "no-code" is a host line
    // without '=', which the dialog's reading drops.
    auto s = std::make_unique<TATikkoraSettings>();
    s->Flags.set(fServerMode).set(fErrorSound).reset(fSyncClock);
    s->ProxyAddr = "proxy.example";
    s->ProxyPort = 0;
    s->ServerAddr = "192.0.2.1";
    s->SyncMinDiff = 1500;
    s->ScheduleInterval = 150;
    s->ScheduleTime = 45000.123456;
    s->HostList().Add("a=0");
    s->HostList().Add("no-code");
    return s;
}

// CopyChangedSettings writes into the target only what differs between the dialog's opened and
// closed states. Stored values that the dialog could not show survive an OK.
TEST(OptionsRules, OnlyWhatTheDialogWouldWriteDifferentlyIsWritten)
{
    const auto stored = StoredSettings();
    // What the dialog writes for the stored settings right after opening: its own reading of them.
    TATikkoraSettings opened;
    // The opened copy mimics a lossy reading of the stored settings. It has two flags off, an
    // empty proxy address, another time, and the malformed host line gone.
    opened.Assign(*stored);
    opened.Flags.reset(fServerMode).reset(fErrorSound);
    opened.ProxyAddr.clear();
    opened.ScheduleTime = 0.5;
    opened.HostList().Delete(1);

    // Nothing changed since: everything stays as stored.
    TATikkoraSettings settings;
    settings.Assign(*stored);
    // Opened and closed are identical, so nothing is written, even though opened differs from what
    // is stored in several places.
    CopyChangedSettings(opened, opened, settings);
    EXPECT_EQ(settings.Flags, stored->Flags);
    EXPECT_EQ(settings.ProxyAddr, "proxy.example");
    EXPECT_EQ(settings.ScheduleTime, 45000.123456);
    EXPECT_EQ(settings.HostList().Count(), 2);

    // The user switched server mode on (as stored), changed the interval and added a host.
    TATikkoraSettings closed;
    closed.Assign(opened);
    // Flags are compared one by one. Server mode differs between opened and closed, so it is
    // written as set. The error sound was unchanged in the dialog, so the stored set bit stays,
    // and the flags end up equal to the stored ones.
    closed.Flags.set(fServerMode);
    closed.ScheduleInterval = 90;
    // The host list is taken whole once it differs, so the result equals the closed list and the
    // dropped "no-code" line is gone.
    closed.HostList().Add("b=3");
    CopyChangedSettings(opened, closed, settings);
    EXPECT_EQ(settings.Flags, stored->Flags);
    EXPECT_EQ(settings.ScheduleInterval, 90);
    EXPECT_EQ(settings.HostList().Text(), closed.HostList().Text());
    // Fields the user left alone keep their stored values, though the dialog's reading of
    // ProxyAddr and ScheduleTime differed.
    EXPECT_EQ(settings.SyncMinDiff, 1500);
    EXPECT_EQ(settings.ProxyAddr, "proxy.example");
    EXPECT_EQ(settings.ScheduleTime, 45000.123456);

    // And then asked for success messages and set the proxy port.
    closed.Flags.set(fSuccessMessage);
    // The port differs from the opened value of 0, so it is written.
    closed.ProxyPort = 1081;
    CopyChangedSettings(opened, closed, settings);
    EXPECT_EQ(settings.Flags, TATikkoraFlags(stored->Flags).set(fSuccessMessage));
    EXPECT_EQ(settings.ProxyPort, 1081);
}

} // namespace
