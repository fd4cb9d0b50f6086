#pragma once
// The settings dialog's rules that need no window: how a stored number shows in a spin edit with
// its unit and goes back, the socket-mode radios of the Time and Daytime servers, the lines of the
// host list, which controls are enabled, and which settings an OK writes.

#include <cstdint>
#include <optional>
#include <string>

class TATikkoraSettings;

// A number as a spin edit and its unit combo show it.
struct TUnitValue {
    int32_t Value;
    int Unit;
    bool operator==(const TUnitValue&) const = default;
};

// The units of the clock-setting limits and of the times, by their places in the combos.
enum TMillisecondUnit { muMilliseconds, muSeconds, muMinutes };
enum TMinuteUnit { muMinutesOnly, muHours };

// Milliseconds in the largest unit that holds them whole: whole seconds above 999 ms become
// seconds, and whole minutes of those become minutes (120000 is 2 minutes, 61000 is 61 seconds,
// 1500 stays 1500 milliseconds).
TUnitValue MillisecondsInUnit(int32_t Milliseconds);
// Minutes as whole hours when they are at least 60 and a multiple of 60, else as minutes.
TUnitValue MinutesInUnit(int32_t Minutes);
// Back from what the user set: the value truncated to a whole number, times the unit, kept within
// the 32 bits the settings hold (a large value in a large unit would otherwise wrap).
int32_t MillisecondsOf(double Value, int Unit);
int32_t MinutesOf(double Value, int Unit);
// A plain count (days, seconds) likewise.
int32_t WholeNumberOf(double Value);

// The three socket-mode radios of a server (TCP, UDP, both), from its two flags and back. With
// neither flag no radio is on, and no radio on gives neither flag.
enum TSocketMode { smNone, smTcp, smUdp, smBoth };
TSocketMode SocketModeOf(bool Tcp, bool Udp);
bool SocketModeTcp(TSocketMode Mode);
bool SocketModeUdp(TSocketMode Mode);

// A line of the host list: the host, "=", the host protocol code.
struct THostLine {
    std::string Name;
    int Code;
    bool operator==(const THostLine&) const = default;
};
// Split at the first "="; none without one. A code that is no number reads as 0.
std::optional<THostLine> SplitHostLine(const std::string& Line);
std::string HostLineText(const THostLine& Line);

// What the enabling rules look at: the boxes and radios that are on, and the lists.
struct TOptionChecks {
    bool SyncClock = false;
    bool SyncMinDiff = false;
    bool SyncMaxDiff = false;
    bool SchedulePeriodic = false;
    bool ScheduleInterval = false;
    bool ScheduleDaily = false;
    bool Unicast = false;
    int HostCount = 0;
    int SelectedHosts = 0;
    // The place of the selected row when exactly one is selected.
    int SelectedIndex = -1;
    int ProfileCount = 0;
    bool Dialup = false;
    bool Proxy = false;
    bool SuccessSound = false;
    bool SuccessSoundFile = false; // the sound edit is not empty
    bool ErrorSound = false;
    bool ErrorSoundFile = false;
    bool Warning = false;
    bool Diff = false;
    bool Log = false;
    bool DeleteLog = false;
    bool Server = false;
    bool ServerSntp = false;
    bool ServerMulticast = false;
    bool ServerTime = false;
    bool ServerDaytime = false;
};

// Which controls are enabled; each member names the controls it stands for.
struct TOptionEnabling {
    bool SyncDiffBtns;        // SyncMinDiffBtn, SyncMaxDiffBtn
    bool SyncMinDiffEdit;     // and its unit
    bool SyncMaxDiffEdit;     // and its unit
    bool ScheduleRadios;      // ScheduleIntervalBtn, ScheduleDailyBtn
    bool ScheduleIntervalEdit; // and its unit
    bool ScheduleDailyEdit;
    bool HostList;            // UnicastLabel, HostList, AddHostBtn
    bool RemoveHostBtn;
    bool HostUpBtn;
    bool HostDownBtn;
    bool DialupBtn;           // unchecked as well when disabled
    bool DialupControls;      // profile, login and password with their labels, ConnectBtn, HangupBtn
    bool ProxyBtn;            // unchecked as well when disabled
    bool ProxyControls;       // address, port, login and password with their labels
    bool SuccessSoundControls; // SuccessSoundLabel, SuccessSoundEdit, SuccessSelectBtn
    bool SuccessPlayBtn;
    bool ErrorSoundControls;
    bool ErrorPlayBtn;
    bool WarningEdit;         // and its unit
    bool DiffEdit;            // and its unit
    bool LogControls;         // the event boxes and labels, the log path, DeleteLogBtn
    bool DeleteLogEdit;       // and "days"
    bool ServerControls;      // ServerSntpBtn, ServerTimeBtn, ServerDaytimeBtn, the address
    bool ServerMulticastBtn;
    bool ServerMulticastEdit; // and "Sec."
    bool ServerTimeModes;     // the Time socket-mode label and radios
    bool ServerDaytimeModes;  // the Daytime socket-mode and time-adjustment labels and radios
    bool OkBtn;               // (the dialog also keeps it off until something changes)
    bool operator==(const TOptionEnabling&) const = default;
};

TOptionEnabling OptionEnabling(const TOptionChecks& Checks);

// Copies into Settings every value (flag, number, text, the host list) whose Closed differs from
// its Opened: Opened is what the dialog would have written right after it opened, Closed what it
// writes now. So a value the user did not change stays exactly as stored, however the dialog
// shows it (a number beyond a spin edit's range, a time with seconds, a sound flag without a
// file), and one the user changed gets the dialog's value.
void CopyChangedSettings(const TATikkoraSettings& Opened, const TATikkoraSettings& Closed,
                         TATikkoraSettings& Settings);
