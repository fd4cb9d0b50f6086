/*
 * Converts stored settings numbers to the value-and-unit pair a spin edit and its combo show, and
 * back. It maps the servers' socket-mode radios to and from their two flags, splits and joins
 * host-list lines, and derives control enabling from the checked boxes. Every conversion back from
 * the dialog ends in Scaled, which keeps the result within 32 bits. CopyChangedSettings compares
 * two snapshots field by field and writes Closed's value into Settings only where the two differ.
 */
#include "OptionsRules.h"

#include <cmath>
#include <limits>
#include <vector>

#include "rtl/Strings.h"
#include "settings/Settings.h"

namespace {

// Value (truncated) times Factor, within the range of the settings' numbers.
int32_t Scaled(double Value, int64_t Factor)
{
    // The limits are doubles so the clamp happens in floating point; casting an out-of-range
    // double straight to int32_t would be undefined.
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    // NaN fails both comparisons below and would reach the cast, so it becomes 0 here.
    if (std::isnan(Value))
        return 0;
    // Example: 2.9 in minutes (Factor 60000) truncates to 2 and gives 120000, while 50000 minutes
    // gives 3e9, which clamps to 2147483647.
    const double scaled = std::trunc(Value) * static_cast<double>(Factor);
    return static_cast<int32_t>(scaled < low ? low : scaled > high ? high : scaled);
}

// Copies the strings in order so two host lists can be compared with vector equality.
std::vector<std::string> Lines(const TStrings& List)
{
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i)
        lines.push_back(List.Strings(i));
    return lines;
}

} // namespace

// Zero and negative values stay in milliseconds because the first test needs more than 999, so
// -60000 stays -60000 ms.
TUnitValue MillisecondsInUnit(int32_t Milliseconds)
{
    TUnitValue shown{Milliseconds, muMilliseconds};
    if (shown.Value > 999 && shown.Value % 1000 == 0) {
        shown = {shown.Value / 1000, muSeconds};
        // Minutes are tried only after the value became seconds, so 60000 ms becomes 60 s and then
        // 1 minute.
        if (shown.Value >= 60 && shown.Value % 60 == 0)
            shown = {shown.Value / 60, muMinutes};
    }
    return shown;
}

TUnitValue MinutesInUnit(int32_t Minutes)
{
    // Example: 90 stays 90 minutes since 90 % 60 is 30, and 0 stays 0 minutes.
    if (Minutes >= 60 && Minutes % 60 == 0)
        return {Minutes / 60, muHours};
    return {Minutes, muMinutesOnly};
}

int32_t MillisecondsOf(double Value, int Unit)
{
    // Relies on the enum order muMilliseconds < muSeconds < muMinutes, so any index at or past
    // muMinutes multiplies by 60000 and a negative index multiplies by 1.
    return Scaled(Value, Unit >= muMinutes ? 60000 : Unit >= muSeconds ? 1000 : 1);
}

// Any unit at or past muHours counts 60 minutes each, so 3 hours gives 180.
int32_t MinutesOf(double Value, int Unit) { return Scaled(Value, Unit >= muHours ? 60 : 1); }

// Factor 1 only truncates and clamps: 4.7 gives 4 and NaN gives 0.
int32_t WholeNumberOf(double Value) { return Scaled(Value, 1); }

// The four flag combinations map one-to-one onto the four modes, so SocketModeTcp and
// SocketModeUdp give the same flags back.
TSocketMode SocketModeOf(bool Tcp, bool Udp)
{
    if (Tcp && Udp)
        return smBoth;
    if (Tcp)
        return smTcp;
    return Udp ? smUdp : smNone;
}

bool SocketModeTcp(TSocketMode Mode) { return Mode == smTcp || Mode == smBoth; }

bool SocketModeUdp(TSocketMode Mode) { return Mode == smUdp || Mode == smBoth; }

// Only the first "=" splits, so "a=b=3" gives name "a" and code 0 from "b=3", and "=5" gives an
// empty name with code 5.
std::optional<THostLine> SplitHostLine(const std::string& Line)
{
    const size_t equals = Line.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return THostLine{Line.substr(0, equals), StrToIntDef(Line.substr(equals + 1), 0)};
}

std::string HostLineText(const THostLine& Line) { return Line.Name + "=" + std::to_string(Line.Code); }

// Each member joins its own box with the boxes of its enclosing group, so unchecking a group box
// disables the whole nested chain.
TOptionEnabling OptionEnabling(const TOptionChecks& C)
{
    TOptionEnabling e{};
    e.SyncDiffBtns = C.SyncClock;
    e.SyncMinDiffEdit = C.SyncClock && C.SyncMinDiff;
    e.SyncMaxDiffEdit = C.SyncClock && C.SyncMaxDiff;
    e.ScheduleRadios = C.SchedulePeriodic;
    e.ScheduleIntervalEdit = C.SchedulePeriodic && C.ScheduleInterval;
    e.ScheduleDailyEdit = C.SchedulePeriodic && C.ScheduleDaily;
    e.HostList = C.Unicast;
    e.RemoveHostBtn = C.Unicast && C.SelectedHosts >= 1;
    // Example: with 3 hosts and only row 2 selected, Up is on and Down is off, because Down needs
    // an index below HostCount - 1.
    const bool one = C.Unicast && C.SelectedHosts == 1 && C.SelectedIndex >= 0;
    e.HostUpBtn = one && C.SelectedIndex > 0;
    e.HostDownBtn = one && C.SelectedIndex < C.HostCount - 1;
    e.DialupBtn = C.ProfileCount >= 1 && C.Unicast;
    // A dial-up or proxy box that becomes disabled is unchecked too, and takes its controls along.
    e.DialupControls = C.Dialup && e.DialupBtn;
    e.ProxyBtn = C.Unicast;
    e.ProxyControls = C.Proxy && e.ProxyBtn;
    e.SuccessSoundControls = C.SuccessSound;
    e.SuccessPlayBtn = C.SuccessSound && C.SuccessSoundFile;
    e.ErrorSoundControls = C.ErrorSound;
    e.ErrorPlayBtn = C.ErrorSound && C.ErrorSoundFile;
    e.WarningEdit = C.Warning;
    e.DiffEdit = C.Diff;
    e.LogControls = C.Log;
    e.DeleteLogEdit = C.Log && C.DeleteLog;
    e.ServerControls = C.Server;
    e.ServerMulticastBtn = C.Server && C.ServerSntp;
    e.ServerMulticastEdit = C.Server && C.ServerSntp && C.ServerMulticast;
    e.ServerTimeModes = C.Server && C.ServerTime;
    e.ServerDaytimeModes = C.Server && C.ServerDaytime;
    // With Unicast off OK needs no hosts, and with it on OK needs at least one.
    e.OkBtn = C.HostCount >= 1 || !C.Unicast;
    return e;
}

void CopyChangedSettings(const TATikkoraSettings& Opened, const TATikkoraSettings& Closed,
                         TATikkoraSettings& Settings)
{
    // XOR marks what the user toggled. A flag both snapshots agree on keeps Settings' own value,
    // even where Settings holds it differently.
    const TATikkoraFlags changed = Opened.Flags ^ Closed.Flags;
    Settings.Flags = (Settings.Flags & ~changed) | (Closed.Flags & changed);
    // Pointers to members let one loop compare and copy each listed text, and a field left out of
    // this list is never written back.
    for (std::string TATikkoraSettings::*text :
         {&TATikkoraSettings::ProxyAddr, &TATikkoraSettings::ProxyLogin, &TATikkoraSettings::ProxyPassword,
          &TATikkoraSettings::ServerAddr, &TATikkoraSettings::LogPath, &TATikkoraSettings::DialupProfile,
          &TATikkoraSettings::DialupLogin, &TATikkoraSettings::DialupPassword, &TATikkoraSettings::SuccessSound,
          &TATikkoraSettings::ErrorSound})
        if (Opened.*text != Closed.*text)
            Settings.*text = Closed.*text;
    for (int32_t TATikkoraSettings::*number :
         {&TATikkoraSettings::ProxyPort, &TATikkoraSettings::MaxLogTime, &TATikkoraSettings::ScheduleInterval,
          &TATikkoraSettings::WarningTime, &TATikkoraSettings::MaxDiffTime, &TATikkoraSettings::MulticastInterval,
          &TATikkoraSettings::SyncMinDiff, &TATikkoraSettings::SyncMaxDiff})
        if (Opened.*number != Closed.*number)
            Settings.*number = Closed.*number;
    // ScheduleTime is compared on its own, outside the two typed loops.
    if (Opened.ScheduleTime != Closed.ScheduleTime)
        Settings.ScheduleTime = Closed.ScheduleTime;
    // The host lists compare line by line, order included, and any difference replaces the whole
    // stored list.
    if (Lines(Opened.HostList()) != Lines(Closed.HostList()))
        Settings.HostList().Assign(Closed.HostList());
}
