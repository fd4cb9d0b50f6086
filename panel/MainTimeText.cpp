#include "MainTimeText.h"

#include "rtl/Format.h"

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
    return SyncMinDiff <= Milliseconds && (Milliseconds <= SyncMaxDiff || SyncMaxDiff < 1);
}

int64_t WholeMinutesBetween(int64_t AMilliseconds, int64_t BMilliseconds)
{
    const int64_t span = AMilliseconds - BMilliseconds;
    return (span < 0 ? -span : span) / 60000;
}

TMinutesMessage MinutesOrHoursMessage(const std::string& MinutesKey, const std::string& HoursKey, int32_t Minutes)
{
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

    const std::string separator = LocalePattern.find('-') != std::string::npos ? "-" : ".";
    std::string picture;
    for (char field : order) {
        if (!picture.empty())
            picture += separator;
        picture += field == 'y' ? "yyyy" : std::string(2, field);
    }
    return picture;
}
