/*
 * Converts between the TDateTime double, whole milliseconds on one linear scale and calendar
 * fields, and formats values through pictures. Conversions from a double pass through
 * DateTimeToMilliseconds, which clamps. Conversions back pass through MillisecondsToDateTime,
 * which rebuilds a day that counts back before the origin with a fraction that still runs forward.
 * Encoding, decoding, arithmetic and the clock functions build on that pair. The civil-date
 * helpers count days from 1970-01-01, so their callers add or subtract UnixDateDelta around them.
 */
#include "DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "Exceptions.h"
#include "base/Clock.h"

namespace {

// Microseconds in a day: a value is rounded to the microsecond before it is cut to the
// millisecond.
constexpr int64_t MicrosPerDay = MSecsPerDay * 1000;

// The first and the last day the conversions hold, and their first and last millisecond.
constexpr int64_t MinDay = -693593;
constexpr int64_t MaxDay = 2958465;
// The first millisecond of MinDay and the last of MaxDay, returned by DateTimeToMilliseconds for
// days outside the range.
constexpr int64_t MinMilliseconds = MinDay * MSecsPerDay;
constexpr int64_t MaxMilliseconds = (MaxDay + 1) * MSecsPerDay - 1;

// On overflow A and B share a sign, so B's sign tells which end of int64 to stop at;
// IncMilliSecond and the Unix, NTP and local-time conversions rely on this to keep huge offsets at
// the ends instead of wrapping.
int64_t SaturatingAdd(int64_t A, int64_t B)
{
    int64_t sum;
    if (__builtin_add_overflow(A, B, &sum))
        return B < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so the leap day falls last in the year; January and February
    // belong to the year before.
    y -= m <= 2;
    // Floor division by 400 for negative years, so yoe stays within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year: a resulting January or February
// moves the year forward by one.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Rounds toward minus infinity: FloorDiv(-1, 1000) is -1 where / gives 0, so a moment before the
// origin falls in the millisecond and day that hold it.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

const char* const ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
const char* const ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// True only for a mark of noon outside quoted text, so a quoted "am/pm" leaves the hours on the
// 24-hour clock; a quote without a closing partner hides the rest of the picture.
bool HasNoonMark(const std::string& Picture)
{
    for (size_t i = 0; i < Picture.size(); ++i) {
        if (Picture[i] == '"' || Picture[i] == '\'') {
            i = Picture.find(Picture[i], i + 1);
            if (i == std::string::npos)
                return false;
        } else if (NoonMarkLength(Picture, i) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Checked on the integer part, the day: 2958465.9 is valid, 2958466.0 is not.
bool IsValidDateTime(TDateTime Value)
{
    return std::isfinite(Value) && std::trunc(Value) >= MinDay && std::trunc(Value) <= MaxDay;
}

int64_t DateTimeToMilliseconds(TDateTime Value)
{
    // NaN gives the zero date; trunc of an infinity lies beyond either day limit, so the clamps
    // below take infinities too.
    if (std::isnan(Value))
        return 0;
    const double days = std::trunc(Value);
    if (days < MinDay)
        return MinMilliseconds;
    if (days > MaxDay)
        return MaxMilliseconds;
    // The fraction is taken as a magnitude because it runs forward on both sides of the origin.
    // For -1.25: days -1, fraction 0.25 is 21600000000 microseconds, linear -86400000000 +
    // 21600000000 = -64800000000, floored to -64800000 ms, which is 1899-12-29 06:00.
    const int64_t timeMicros = std::llround(std::fabs(Value - days) * static_cast<double>(MicrosPerDay));
    const int64_t linearMicros = static_cast<int64_t>(days) * MicrosPerDay + timeMicros;
    return FloorDiv(linearMicros, 1000);
}

TDateTime MillisecondsToDateTime(int64_t Milliseconds)
{
    // The day and the time of day without multiplying back, which would overflow at the ends.
    int64_t days = Milliseconds / MSecsPerDay;
    // The remainder takes the dividend's sign; a negative rest moves into the day before, so the
    // time lies in 0..MSecsPerDay-1. For -64800000: days 0 and rest -64800000 become days -1 and
    // rest 21600000.
    int64_t rest = Milliseconds % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    const double time = static_cast<double>(rest) / MSecsPerDay;
    // Before the origin the fraction is subtracted, because the integer counts back while the time
    // runs forward: -1 and 0.25 give -1.25.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// The origin moves from 1899-12-30 to 1970-01-01 by UnixDateDelta whole days; the NTP pair does
// the same with NtpDateDelta.
int64_t DateTimeToUnixMs(TDateTime Value) { return DateTimeToMilliseconds(Value) - UnixDateDelta * MSecsPerDay; }
TDateTime UnixMsToDateTime(int64_t Milliseconds)
{
    return MillisecondsToDateTime(SaturatingAdd(Milliseconds, UnixDateDelta * MSecsPerDay));
}
int64_t DateTimeToNtpMs(TDateTime Value) { return DateTimeToMilliseconds(Value) - NtpDateDelta * MSecsPerDay; }
TDateTime NtpMsToDateTime(int64_t Milliseconds)
{
    return MillisecondsToDateTime(SaturatingAdd(Milliseconds, NtpDateDelta * MSecsPerDay));
}

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInAMonth(int Year, int Month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives 0, which makes IsValidDate fail for it.
    if (Month < 1 || Month > 12)
        return 0;
    return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

bool IsValidDate(int Year, int Month, int Day)
{
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInAMonth(Year, Month);
}

bool IsValidTime(int Hour, int Minute, int Second, int MilliSecond)
{
    return Hour >= 0 && Hour < 24 && Minute >= 0 && Minute < 60 && Second >= 0 && Second < 60 && MilliSecond >= 0 &&
           MilliSecond < 1000;
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result)
{
    if (!IsValidDate(Year, Month, Day))
        return false;
    // Only the day number, with no fraction: 1970-01-01 encodes as 25569.0.
    Result = static_cast<double>(DaysFromCivil(Year, Month, Day) + UnixDateDelta);
    return true;
}

bool TryEncodeTime(int Hour, int Minute, int Second, int MilliSecond, TDateTime& Result)
{
    if (!IsValidTime(Hour, Minute, Second, MilliSecond))
        return false;
    // 60LL keeps the product in 64 bits; the result is a fraction of a day, 12:00:00.000 giving
    // 0.5.
    Result = static_cast<double>(((Hour * 60LL + Minute) * 60 + Second) * 1000 + MilliSecond) / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond,
                       TDateTime& Result)
{
    if (!IsValidDate(Year, Month, Day) || !IsValidTime(Hour, Minute, Second, MilliSecond))
        return false;
    const int64_t days = DaysFromCivil(Year, Month, Day) + UnixDateDelta;
    const int64_t ms = ((Hour * 60LL + Minute) * 60 + Second) * 1000 + MilliSecond;
    // Going through MillisecondsToDateTime gives days before the origin the subtracted fraction:
    // 1899-12-29 06:00 is -86400000 + 21600000 ms and becomes -1.25, not -0.75.
    Result = MillisecondsToDateTime(days * MSecsPerDay + ms);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime result;
    if (!TryEncodeDate(Year, Month, Day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond)
{
    TDateTime result;
    if (!TryEncodeTime(Hour, Minute, Second, MilliSecond, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond)
{
    TDateTime result;
    if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

TDateTimeParts DecodeDateTime(TDateTime Value)
{
    const int64_t ms = DateTimeToMilliseconds(Value);
    // days is the floor, so the time of day left over lies in 0..MSecsPerDay-1 for negative values
    // too.
    const int64_t days = FloorDiv(ms, MSecsPerDay);
    int64_t time = ms - days * MSecsPerDay;
    TDateTimeParts p{};
    // CivilFromDays counts from 1970-01-01, so the day number is moved there first.
    CivilFromDays(days - UnixDateDelta, p.Year, p.Month, p.Day);
    p.MilliSecond = static_cast<int>(time % 1000);
    time /= 1000;
    p.Second = static_cast<int>(time % 60);
    time /= 60;
    p.Minute = static_cast<int>(time % 60);
    p.Hour = static_cast<int>(time / 60);
    // days - 1 counts from that Sunday, and the floored remainder stays within 0..6: day 0
    // (1899-12-30) gives -1 - (-7) = 6, so 7, Saturday.
    p.DayOfWeek = static_cast<int>((days - 1) - FloorDiv(days - 1, 7) * 7) + 1; // 1899-12-31 was a Sunday
    return p;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    Year = p.Year;
    Month = p.Month;
    Day = p.Day;
}

void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    Hour = p.Hour;
    Minute = p.Minute;
    Second = p.Second;
    MilliSecond = p.MilliSecond;
}

int DayOfWeek(TDateTime Value) { return DecodeDateTime(Value).DayOfWeek; }

// Works on linear milliseconds, so adding 1 ms to -1.25 gives -1.2500000115..., a later moment on
// the same day, where adding to the double directly would go earlier.
TDateTime IncMilliSecond(TDateTime Value, int64_t Milliseconds)
{
    return MillisecondsToDateTime(SaturatingAdd(DateTimeToMilliseconds(Value), Milliseconds));
}

// Both sides are clamped to the range first, so the difference stays far inside int64 and a NaN
// counts as the zero date.
int64_t MilliSecondSpan(TDateTime A, TDateTime B) { return DateTimeToMilliseconds(A) - DateTimeToMilliseconds(B); }

int64_t MilliSecondsBetween(TDateTime A, TDateTime B)
{
    const int64_t span = MilliSecondSpan(A, B);
    return span < 0 ? -span : span;
}

TDateTime NowUTC() { return UnixMsToDateTime(ClockUtcMilliseconds()); }

TDateTime UtcMsToLocalDateTime(int64_t UtcMilliseconds)
{
    // The bias in minutes for that very moment is subtracted: a bias of 60 gives a local time one
    // hour behind UTC.
    return UnixMsToDateTime(SaturatingAdd(UtcMilliseconds, -int64_t{ClockBiasMinutes(UtcMilliseconds)} * 60000));
}

TDateTime Now() { return UtcMsToLocalDateTime(ClockUtcMilliseconds()); }

// trunc gives the day before the origin as well, since there the integer part is the day and the
// fraction runs forward.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time()
{
    const TDateTime now = Now();
    return now - std::trunc(now);
}

size_t NoonMarkLength(const std::string& Picture, size_t Position)
{
    // The picture's characters are lowered against the lowercase marks, so "AM/PM" and "Am/Pm"
    // match; a Position past the end gives 0.
    for (const std::string_view mark : {"am/pm", "ampm", "a/p"})
        if (Position <= Picture.size() && Picture.size() - Position >= mark.size() &&
            std::equal(mark.begin(), mark.end(), Picture.begin() + static_cast<std::ptrdiff_t>(Position),
                       [](char m, char c) { return m == std::tolower(static_cast<unsigned char>(c)); }))
            return mark.size();
    return 0;
}

std::string LongTimeFormat = "hh:nn:ss";
std::string TimeAMString = "AM";
std::string TimePMString = "PM";

std::string FormatDateTime(const std::string& Picture, TDateTime Value)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    // One mark of noon anywhere outside quotes switches every hour field to the 12-hour clock:
    // hour 0 shows as 12 and 13 as 1.
    const bool twelveHours = HasNoonMark(Picture);
    const int hour = !twelveHours ? p.Hour : p.Hour % 12 == 0 ? 12 : p.Hour % 12;
    const bool afternoon = p.Hour >= 12;
    std::string out;
    auto number = [&](int n, int digits) {
        std::string s = std::to_string(n);
        if (static_cast<int>(s.size()) < digits)
            s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
        out += s;
    };
    size_t i = 0;
    while (i < Picture.size()) {
        const char c = Picture[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // run counts the following characters equal to c regardless of case, so "MMmm" is one run
        // of four. A case below may take fewer of them and leave the rest for the next pass.
        size_t run = 1;
        while (i + run < Picture.size() && std::tolower(static_cast<unsigned char>(Picture[i + run])) == lower)
            ++run;
        // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
        // picture.
        if (c == '"' || c == '\'') {
            const size_t end = Picture.find(c, i + 1);
            out += Picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? Picture.size() : end + 1;
            continue;
        }
        switch (lower) {
        case 'y':
            // Three or more y's give the four-digit year and take the whole run; one or two give
            // the last two digits.
            if (run >= 3) { number(p.Year, 4); } else { number(p.Year % 100, 2); }
            break;
        case 'm':
            // A run longer than four is cut at four, and the letters left over start the next run.
            if (run >= 4) { out += LongMonthNames[p.Month - 1]; run = 4; }
            else if (run == 3) { out += ShortMonthNames[p.Month - 1]; }
            else { number(p.Month, static_cast<int>(run)); }
            break;
        case 'd':
            if (run >= 4) { out += LongDayNames[p.DayOfWeek - 1]; run = 4; }
            else if (run == 3) { out += ShortDayNames[p.DayOfWeek - 1]; }
            else { number(p.Day, static_cast<int>(run)); }
            break;
        // A run over two is cut to two, so its remainder forms the next field.
        case 'h': run = run > 2 ? 2 : run; number(hour, static_cast<int>(run)); break;
        case 'n': run = run > 2 ? 2 : run; number(p.Minute, static_cast<int>(run)); break;
        case 's': run = run > 2 ? 2 : run; number(p.Second, static_cast<int>(run)); break;
        // Three or more z's give three zero-padded digits and take three letters; one or two take
        // a single letter, unpadded.
        case 'z': run = run >= 3 ? 3 : 1; number(p.MilliSecond, static_cast<int>(run)); break;
        case 'a':
            // The run is measured again from the mark itself, since "am/pm" holds more than a's.
            run = NoonMarkLength(Picture, i);
            if (run == 4) { out += afternoon ? TimePMString : TimeAMString; }
            else if (run == 5) { out.append(Picture, i + (afternoon ? 3 : 0), 2); }
            else if (run == 3) { out += Picture[i + (afternoon ? 2 : 0)]; }
            else { run = 1; out += c; }
            break;
        // Any other character is copied together with its whole run.
        default: out.append(Picture, i, run); break;
        }
        i += run;
    }
    return out;
}
