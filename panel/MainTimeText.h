#pragma once
// The texts and decisions of the time display: protocol names, the difference as the display
// shows it, the error texts of failed reports, the clock-setting limits and the warnings.

#include <cstdint>
#include <string>

#include "rtl/DateTime.h"

// The name the panel shows for a host protocol code ("SNTP" for any code it does not know).
std::string ProtocolName(int32_t Mode);

// The difference as the display shows it: the sign and the number ("+0.250", "+1:05",
// "+2:00:07") and the message key of its unit.
struct TDifferenceText {
    std::string Text;
    std::string UnitKey; // DISPLAY_SECONDS, DISPLAY_MINUTES or DISPLAY_HOURS
};
TDifferenceText DifferenceText(int64_t Milliseconds);

// The message key of the text the panel shows for a failed report's error code, or "" when it
// shows the report's own text (code 1 and the codes it does not know).
std::string ErrorMessageKey(int32_t ErrorCode);

// Whether the service sets the clock for a difference of Milliseconds (not negative): at
// least SyncMinDiff and at most SyncMaxDiff, or no upper limit when SyncMaxDiff is below 1.
bool WithinSyncLimits(int64_t Milliseconds, int32_t SyncMinDiff, int32_t SyncMaxDiff);

// Whole minutes between two moments, however they lie.
int64_t WholeMinutesBetween(int64_t AMilliseconds, int64_t BMilliseconds);

// A warning's text by its length in minutes: up to 60 the minutes message with the minutes,
// beyond that the hours message with the whole hours.
struct TMinutesMessage {
    std::string Key;
    int32_t Value = 0;
};
TMinutesMessage MinutesOrHoursMessage(const std::string& MinutesKey, const std::string& HoursKey, int32_t Minutes);

// Whether the local timer raises the no-update warning now: clock setting and the warning are
// on, there was an update (LastSync, UTC, not 0), the warning is not shown yet, and at least
// WarningTime whole minutes lie between LastSync and NowUtc.
struct TNoUpdateState {
    bool SyncClock = false;
    bool WarningMessage = false;
    bool WarningShown = false;
    TDateTime LastSync = 0;
    int32_t WarningTime = 0;
};
bool NoUpdateWarningDue(const TNoUpdateState& State, int64_t NowUtcMilliseconds);

// The picture (for FormatDateTime) of a date on the segment display, from the locale's short
// date pattern ("M/d/yy", "dd.MM.yy", "yyyy-MM-dd"): day, month and year in the locale's
// order, two-digit day and month, four-digit year, and "-" or "." between them (the display
// draws no other separator); names of days and months become numbers or go.
std::string SegmentDatePicture(const std::string& LocalePattern);

// The picture (for FormatDateTime) of a time on the segment display, from the long time
// picture (LongTimeFormat) and the texts before and after noon: the hours, minutes and seconds
// as the picture has them, with its ":" or "." between them (":" for any other separator), and
// its mark of noon before or after them, a blank apart; the texts as AMPM where the display
// draws each in one or two characters, else AM and PM (AM/PM). The picture's other text goes.
// A picture without hours, minutes or seconds gives "hh:nn:ss".
std::string SegmentTimePicture(const std::string& Picture, const std::string& AmString, const std::string& PmString);
