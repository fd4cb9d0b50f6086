#pragma once
// Date-time values of the class library: days since 1899-12-30 in a double, the fraction
// being the time of day. Before that day the integer part counts back and the fraction
// still runs forward: -1.25 is 1899-12-29 06:00.
//
// Arithmetic that must not lose a millisecond goes through whole milliseconds on one
// linear scale (DateTimeToMilliseconds); a value converts to the nearest microsecond
// first and then drops what lies below the millisecond.
//
// The conversions hold the class library's dates, 0001-01-01 00:00:00.000 to 9999-12-31
// 23:59:59.999. A value from outside (a record, a file, a message) may be anything: one beyond
// either end converts as that end, infinities included, and NaN as the zero date 1899-12-30, so
// that decoding, formatting and arithmetic give a defined result for every value. Whole
// milliseconds that would overflow stop at the ends of their type.

#include <cstdint>
#include <string>

using TDateTime = double;

constexpr int64_t MSecsPerSec = 1000;
constexpr int64_t MSecsPerDay = 86400000;
constexpr int UnixDateDelta = 25569; // days from 1899-12-30 to 1970-01-01
constexpr int NtpDateDelta = 2;      // days from 1899-12-30 to 1900-01-01

constexpr TDateTime MinDateTime = -693593.0;        // 0001-01-01 00:00:00.000
constexpr TDateTime MaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999

// Finite and within the range the conversions hold.
bool IsValidDateTime(TDateTime Value);

// Linear milliseconds since 1899-12-30 00:00:00.
int64_t DateTimeToMilliseconds(TDateTime Value);
TDateTime MillisecondsToDateTime(int64_t Milliseconds);

// Milliseconds since 1970-01-01 UTC and since 1900-01-01 UTC (the NTP origin).
int64_t DateTimeToUnixMs(TDateTime Value);
TDateTime UnixMsToDateTime(int64_t Milliseconds);
int64_t DateTimeToNtpMs(TDateTime Value);
TDateTime NtpMsToDateTime(int64_t Milliseconds);

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
bool IsValidDate(int Year, int Month, int Day);
bool IsValidTime(int Hour, int Minute, int Second, int MilliSecond);

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Minute, int Second, int MilliSecond, TDateTime& Result);
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond,
                       TDateTime& Result);
// These raise EConvertError on a date or time that does not exist.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond);

struct TDateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, MilliSecond;
    int DayOfWeek; // 1 = Sunday .. 7 = Saturday
};
TDateTimeParts DecodeDateTime(TDateTime Value);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond);
int DayOfWeek(TDateTime Value);

TDateTime IncMilliSecond(TDateTime Value, int64_t Milliseconds);
// Signed difference A - B in whole milliseconds.
int64_t MilliSecondSpan(TDateTime A, TDateTime B);
int64_t MilliSecondsBetween(TDateTime A, TDateTime B); // absolute

// The local time of a UTC moment (ms since 1970), by the time-zone rule in force at that moment.
TDateTime UtcMsToLocalDateTime(int64_t UtcMilliseconds);

// Wall clock through the platform clock: local time, UTC, and their parts.
TDateTime Now();
TDateTime NowUTC();
TDateTime Date();
TDateTime Time();

// The locale's time settings: the long time picture and the texts "ampm" writes before and
// after noon. They hold the C locale's values until a program takes its user's
// (GetLocaleFormatSettings in os/LocaleFormats.h), once at its start, before any thread.
extern std::string LongTimeFormat;
extern std::string TimeAMString;
extern std::string TimePMString;

// Format pictures the system uses: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s zzz z,
// and the marks of noon: ampm (TimeAMString or TimePMString), am/pm and a/p (the picture's own
// letters, "am" or "pm" in its case). A picture with a mark of noon anywhere shows its hours
// on the 12-hour clock (12, 1 .. 11). Text in single or double quotes is copied as it stands,
// any other character copied. Month and day names are English.
std::string FormatDateTime(const std::string& Picture, TDateTime Value);
// The length of the mark of noon that begins at Position of Picture (4 for ampm, 5 for am/pm,
// 3 for a/p), 0 where none does.
size_t NoonMarkLength(const std::string& Picture, size_t Position);
