/*
 * Turns the numbers of a sync report and the locale's date and time patterns into the texts and
 * yes-or-no answers the panel's time display needs. None of the functions keeps state between
 * calls, so they can be called in any order. ShowServerTime, for one, takes a report's difference
 * through DifferenceText, WithinSyncLimits and MinutesOrHoursMessage in a single pass. The two
 * picture builders each read their pattern once, from left to right.
 */
#include "MainTimeText.h"

#include <cctype>

#include "components/SegmentCharacters.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"

std::string ProtocolName(int32_t Mode)
{
    switch (Mode) {
    case 1:
        return "Time TCP";
    case 2:
        return "Time UDP";
    case 3:
        return "Daytime TCP";
    case 4:
        return "Daytime UDP";
    case 5:
        return "NIST";
    default:
        return "SNTP";
    }
}

// Seconds and minutes are cut, never rounded, and the minute form runs up to 60 minutes inclusive.
// So 3,600,000 ms gives "+60:00". 3,725,000 ms is 3725 s, or 62 minutes, so the hour form gives 1
// h 2 min 5 s, "+1:02:05". Zero shows as "+0.000".
TDifferenceText DifferenceText(int64_t Milliseconds)
{
    std::string sign = "+";
    if (Milliseconds < 0) {
        sign = "-";
        Milliseconds = -Milliseconds;
    }
    int64_t seconds = Milliseconds / 1000;
    const int64_t milliseconds = Milliseconds % 1000;
    if (seconds < 60)
        return {sign + Format("%.d.%.03d", {seconds, milliseconds}), "DISPLAY_SECONDS"};
    int64_t minutes = seconds / 60;
    seconds %= 60;
    if (minutes <= 60)
        return {sign + Format("%.d:%.02d", {minutes, seconds}), "DISPLAY_MINUTES"};
    const int64_t hours = minutes / 60;
    minutes %= 60;
    return {sign + Format("%.d:%.02d:%.02d", {hours, minutes, seconds}), "DISPLAY_HOURS"};
}

std::string ErrorMessageKey(int32_t ErrorCode)
{
    switch (ErrorCode) {
    case 2:
        return "MSG_INVALID_HOST";
    case 3:
        return "MSG_CONNECT_FAILED";
    case 4:
        return "MSG_TIMEOUT";
    case 5:
        return "MSG_INVALID_FORMAT";
    case 6:
        return "MSG_PROXY_INVALID";
    case 7:
        return "MSG_PROXY_TIMEOUT";
    case 8:
        return "MSG_PROXY_DENIED";
    case 9:
        return "MSG_PROXY_LOGIN_FAILED";
    case 12:
        return "MSG_NOT_SYNCHRONISED";
    default:
        return "";
    }
}

bool WithinSyncLimits(int64_t Milliseconds, int32_t SyncMinDiff, int32_t SyncMaxDiff)
{
    // Both limits are inclusive. With SyncMinDiff 500 and SyncMaxDiff 0, 400 ms lies outside and
    // 10,000,000 ms inside, since a maximum below 1 drops the upper test.
    return SyncMinDiff <= Milliseconds && (Milliseconds <= SyncMaxDiff || SyncMaxDiff < 1);
}

int64_t WholeMinutesBetween(int64_t AMilliseconds, int64_t BMilliseconds)
{
    const int64_t span = AMilliseconds - BMilliseconds;
    // The span's size is taken before dividing, so the minutes are cut toward zero whichever
    // moment is later: 119,999 ms apart gives 1.
    return (span < 0 ? -span : span) / 60000;
}

TMinutesMessage MinutesOrHoursMessage(const std::string& MinutesKey, const std::string& HoursKey, int32_t Minutes)
{
    // Exactly 60 stays in minutes; beyond that the hours are cut, so 150 minutes gives the hours
    // key with 2.
    if (Minutes <= 60)
        return {MinutesKey, Minutes};
    return {HoursKey, Minutes / 60};
}

bool NoUpdateWarningDue(const TNoUpdateState& State, int64_t NowUtcMilliseconds)
{
    return State.SyncClock && State.WarningMessage && State.LastSync != 0 && !State.WarningShown &&
           WholeMinutesBetween(NowUtcMilliseconds, DateTimeToUnixMs(State.LastSync)) >= State.WarningTime;
}

std::string SegmentDatePicture(const std::string& LocalePattern)
{
    std::string order; // 'd', 'm' and 'y' as they first come
    bool quoted = false;
    // Reads the pattern one run of equal letters at a time. "dddd" or "ddd" (day names) give no
    // field, any run of M or y gives one, and only the first run of each letter counts. "M/d/yy"
    // gives the order "mdy".
    for (size_t i = 0; i < LocalePattern.size();) {
        const char c = LocalePattern[i];
        size_t run = 1;
        while (i + run < LocalePattern.size() && LocalePattern[i + run] == c)
            ++run;
        if (c == '\'' && run % 2 == 1) // "''" is a quote character, not a quoted text
            quoted = !quoted;
        char field = 0;
        if (!quoted && c == 'd' && run <= 2)
            field = 'd';
        else if (!quoted && c == 'M')
            field = 'm';
        else if (!quoted && c == 'y')
            field = 'y';
        if (field && order.find(field) == std::string::npos)
            order += field;
        i += run;
    }
    if (order.empty())
        order = "dmy";

    // A "-" anywhere in the pattern, even inside quoted text, picks "-". So "M/d/yy" ends as
    // "mm.dd.yyyy" and "yyyy-MM-dd" as "yyyy-mm-dd".
    const std::string separator = LocalePattern.find('-') != std::string::npos ? "-" : ".";
    std::string picture;
    for (char field : order) {
        if (!picture.empty())
            picture += separator;
        picture += field == 'y' ? "yyyy" : std::string(2, field);
    }
    return picture;
}

namespace {

// Whether the segment display draws Text in one or two characters that each light segments.
bool DrawsInTwoCharacters(const std::string& Text)
{
    if (Text.empty() || Text.size() > 2)
        return false;
    for (char c : Text)
        if (SegmentScheme(c) == 0)
            return false;
    return true;
}

} // namespace

std::string SegmentTimePicture(const std::string& Picture, const std::string& AmString, const std::string& PmString)
{
    std::string time, mark, between; // between: the text since the last field
    bool markFirst = false;
    char quote = 0; // the quote of the text being read, 0 outside quotes
    // Field letters are taken in either case and written in lower case. The text since the last
    // field, quoted or not, decides the separator. "HH.nn" gives "hh.nn", "h-n" gives "h:n", and
    // "hhh" stays "hh".
    for (size_t i = 0; i < Picture.size(); ++i) {
        const char c = Picture[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool field = lower == 'h' || lower == 'n' || lower == 's';
        if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != 0) {
            between += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (field && between.empty() && !time.empty() && time.back() == lower) {
            // The second letter of a field makes it two digits (a third does nothing more).
            if (time.size() < 2 || time[time.size() - 2] != lower)
                time += lower;
        } else if (field && time.find(lower) == std::string::npos) {
            if (!time.empty())
                time += between == ":" || between == "." ? between : ":";
            time += lower;
            between.clear();
        } else if (const size_t length = NoonMarkLength(Picture, i); length > 0 && mark.empty()) {
            mark = Picture.substr(i, length);
            markFirst = time.empty();
            i += length - 1;
        } else {
            between += c;
        }
    }
    if (time.empty())
        return "hh:nn:ss";
    if (SameText(mark, "ampm"))
        mark = DrawsInTwoCharacters(AmString) && DrawsInTwoCharacters(PmString) ? "AMPM" : "AM/PM";
    if (mark.empty())
        return time;
    return markFirst ? mark + " " + time : time + " " + mark;
}
