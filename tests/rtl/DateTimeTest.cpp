/*
 * Tests TDateTime, a double whose whole part counts days from 1899-12-30 and whose fraction is the
 * time of day. The tests cover conversion to and from Unix and NTP milliseconds, decoding into
 * parts, picture formatting and the encoding checks. Negative values count days back but time
 * forward. Values beyond 0001-01-01 or 9999-12-31, and NaN, convert as a fixed date, and fractions
 * of a millisecond are truncated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "support/TestEnvironment.h"

namespace {

// One instant, given as calendar parts and as Unix and NTP milliseconds; each NTP count is the
// Unix count plus 2208988800000, as the 1970 row shows.
struct Moment {
    int year, month, day, hour, minute, second, ms;
    int64_t unixMs;
    int64_t ntpMs;
};

// Both ends of the NTP era, the Unix epoch and a date with milliseconds.
const Moment Moments[] = {
    {1900, 1, 1, 0, 0, 0, 0, -2208988800000, 0},
    {1970, 1, 1, 0, 0, 0, 0, 0, 2208988800000},
    {2036, 2, 7, 6, 28, 16, 0, 2085978496000, 4294967296000},
    {2026, 12, 11, 10, 59, 29, 47, 1796986769047, 1796986769047 + 2208988800000},
    {2000, 1, 1, 0, 0, 0, 500, 946684800500, 3155673600500},
    {2026, 6, 30, 23, 59, 59, 999, 1782863999999, 1782863999999 + 2208988800000},
};

TEST(DateTime, ConvertsToAndFromUnixAndNtpWithoutLosingAMillisecond)
{
    for (const Moment& m : Moments) {
        SCOPED_TRACE(testing::Message() << m.year << "-" << m.month << "-" << m.day << " ." << m.ms);
        const TDateTime value = EncodeDateTime(m.year, m.month, m.day, m.hour, m.minute, m.second, m.ms);
        EXPECT_EQ(DateTimeToUnixMs(value), m.unixMs);
        EXPECT_EQ(DateTimeToNtpMs(value), m.ntpMs);
        // A round trip through the double must give back the same integer, so converting back
        // cannot lose a millisecond to floating-point error.
        EXPECT_EQ(DateTimeToUnixMs(UnixMsToDateTime(m.unixMs)), m.unixMs);
        EXPECT_EQ(DateTimeToNtpMs(NtpMsToDateTime(m.ntpMs)), m.ntpMs);

        const TDateTimeParts p = DecodeDateTime(UnixMsToDateTime(m.unixMs));
        EXPECT_EQ(p.Year, m.year);
        EXPECT_EQ(p.Month, m.month);
        EXPECT_EQ(p.Day, m.day);
        EXPECT_EQ(p.Hour, m.hour);
        EXPECT_EQ(p.Minute, m.minute);
        EXPECT_EQ(p.Second, m.second);
        EXPECT_EQ(p.MilliSecond, m.ms);
    }
}

TEST(DateTime, EveryMillisecondOfASecondSurvivesTheDouble)
{
    const int64_t base = 1796986769000;
    // The base is the 2026-12-11 10:59:29 moment above; each of its thousand milliseconds must
    // come back unchanged.
    for (int ms = 0; ms < 1000; ++ms)
        ASSERT_EQ(DateTimeToUnixMs(UnixMsToDateTime(base + ms)), base + ms);
}

TEST(DateTime, DropsTheFractionOfAMillisecond)
{
    // Adding 0.6 ms to ...047 still gives 047, not 048: the fraction is cut off, not rounded.
    const TDateTime value = UnixMsToDateTime(1796986769047) + 0.6 / MSecsPerDay;
    EXPECT_EQ(DateTimeToUnixMs(value), 1796986769047);
}

TEST(DateTime, NegativeValuesCountDaysBackAndTimeForward)
{
    // -1.25 is 1899-12-29 06:00; the day before the origin is -1, its noon -1.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 12, 0, 0, 0), -1.5);
    // The whole part -36522 is the day, and the size of the fraction, .75, is 18:00; this is the
    // same reading that makes -1.25 mean 06:00.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1800, 1, 1, 18, 0, 0, 0), -36522.75);
    const TDateTimeParts p = DecodeDateTime(-36522.75);
    EXPECT_EQ(p.Year, 1800);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.Hour, 18);
    EXPECT_EQ(DateTimeToUnixMs(-36522.75), -5364597600000);
    EXPECT_DOUBLE_EQ(UnixMsToDateTime(-5364597600000), -36522.75);
    // Adding time across the origin stays on one linear scale.
    EXPECT_DOUBLE_EQ(IncMilliSecond(-1.25, 18 * 3600000), 0.0);
    // 0.25 is 1899-12-30 06:00, and -1.25 is the same hour a day earlier, so the span is exactly
    // 24 hours.
    EXPECT_EQ(MilliSecondSpan(0.25, -1.25), 24 * 3600000);
}

// A value from a record, a file or a message may be no date at all: beyond either end of the
// range it converts as that end, NaN as the zero date, and whole milliseconds that would overflow
// stop at the ends of their type.
TEST(DateTime, ValuesOutsideTheRangeConvertAsItsNearestEnd)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::string first = "0001-01-01 00:00:00.000 Mon", last = "9999-12-31 23:59:59.999 Fri";
    struct Case {
        double Value;
        std::string Shown;
        bool Valid;
    };
    // -693593.5 is noon of the first valid day, because the fraction counts forward. -693594.0 is
    // the day before it and so lies out of range.
    const Case cases[] = {
        {MaxDateTime, last, true},
        {2958466.0, last, false},
        {1e9, last, false}, // beyond what microseconds since 1899 hold
        {1e300, last, false},
        {inf, last, false},
        {MinDateTime, first, true},
        {-693593.5, "0001-01-01 12:00:00.000 Mon", true},
        {-693594.0, first, false},
        {-1e300, first, false},
        {-inf, first, false},
        {std::numeric_limits<double>::quiet_NaN(), "1899-12-30 00:00:00.000 Sat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ddd", c.Value), c.Shown);
        EXPECT_EQ(IsValidDateTime(c.Value), c.Valid);
        const int64_t ms = DateTimeToMilliseconds(c.Value);
        // Unix and NTP milliseconds differ from the clamped count only by a fixed number of days,
        // so they clamp at the same ends.
        EXPECT_EQ(DateTimeToUnixMs(c.Value), ms - int64_t{UnixDateDelta} * MSecsPerDay);
        EXPECT_EQ(DateTimeToNtpMs(c.Value), ms - int64_t{NtpDateDelta} * MSecsPerDay);
        EXPECT_EQ(MilliSecondSpan(c.Value, MaxDateTime), ms - DateTimeToMilliseconds(MaxDateTime));
    }
    // A span between values far outside the range is bounded by the whole range instead of
    // overflowing.
    EXPECT_EQ(MilliSecondsBetween(1e300, -1e300), DateTimeToMilliseconds(MaxDateTime) - DateTimeToMilliseconds(MinDateTime));

    // Whole milliseconds at the ends of their type.
    for (const int64_t ms : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        const std::string end = ms > 0 ? last : first;
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ddd", UnixMsToDateTime(ms)), end);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ddd", NtpMsToDateTime(ms)), end);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ddd", IncMilliSecond(0, ms)), end);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ddd", UtcMsToLocalDateTime(ms)), end);
    }
}

// 2026-04-31 and 2025-02-29 do not exist. 1900 is a century year not divisible by 400, so it is
// not a leap year, while 2000 is. Hours stop at 23, no time part may be negative, and year 0
// throws EConvertError.
TEST(DateTime, RefusesDatesThatDoNotExist)
{
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(2026, 4, 31, out));
    EXPECT_FALSE(TryEncodeDate(2025, 2, 29, out));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, out));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
    EXPECT_FALSE(TryEncodeTime(0, -1, 0, 0, out));
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
}

// Sunday is 1 and Saturday is 7. 1899-12-31 was a Sunday, so the zero date 1899-12-30 and
// 2026-12-12 are Saturdays.
TEST(DateTime, DayOfWeekCountsFromSunday)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 31)), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2);
}

// In a picture, nn is the minute, m or mm the month, and mmm and mmmm its short and long names.
// zzz gives the milliseconds, quoted text passes through, and single letters drop the leading
// zero.
TEST(DateTime, FormatsPictures)
{
    const TDateTime value = EncodeDateTime(2026, 3, 5, 7, 8, 9, 47);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", value), "2026-03-05 07:08:09");
    EXPECT_EQ(FormatDateTime("dd mmm yyyy hh:nn:ss", value), "05 Mar 2026 07:08:09");
    EXPECT_EQ(FormatDateTime("yyyymmdd", value), "20260305");
    EXPECT_EQ(FormatDateTime("d/m/yy h:n:s.zzz", value), "5/3/26 7:8:9.047");
    EXPECT_EQ(FormatDateTime("dddd, mmmm 'at' hh", value), "Thursday, March at 07");
}

TEST(DateTime, MarksOfNoonPutTheHoursOnTheTwelveHourClock)
{
    const ScopedLocaleTime german("hh:nn:ss", "vorm.", "nachm.");
    struct Case {
        const char* Picture;
        int Hour;
        const char* Shown;
    };
    // AMPM shows the locale's marks, while AM/PM, am/pm and a/p show fixed marks in the case
    // written. Quoted text is literal, and ap is no mark, so those clocks stay at 24 hours. Hour 0
    // shows as 12.
    const Case cases[] = {
        {"h:nn:ss AMPM", 13, "1:05:09 nachm."}, {"hh:nn ampm", 0, "12:05 vorm."},
        {"hh:nn ampm", 12, "12:05 nachm."},     {"AMPM h:nn", 11, "vorm. 11:05"}, // the mark before the time
        {"h:nn AM/PM", 23, "11:05 PM"},         {"h:nn am/pm", 9, "9:05 am"},
        {"h:nn a/p", 14, "2:05 p"},             {"hh:nn 'ampm'", 13, "13:05 ampm"}, // quoted: text
        {"hh:nn", 13, "13:05"},                 {"h:nn ap", 13, "13:05 ap"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.Picture, EncodeTime(c.Hour, 5, 9, 0)), c.Shown) << c.Picture;
}

} // namespace
