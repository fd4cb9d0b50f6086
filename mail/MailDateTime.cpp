#include "mail/MailDateTime.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Clock.h"
#include "rtl/Strings.h"

namespace {

const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const FullMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The zone names of RFC 5322's obsolete forms (and the Atlantic pair mail programs write). The
// military letters other than Z were defined with the wrong sign in RFC 822 and mean an unknown
// zone, as "-0000" does: they read as 0.
struct ZoneName {
    const char* name;
    int minutes;
};
const ZoneName ZoneNames[] = {{"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"Z", 0},      {"AST", -240},
                              {"ADT", -180}, {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300},
                              {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420}};

// A zone is kept within what "+hhmm" writes and what other readers take: less than a day either way.
constexpr int LargestZone = 23 * 60 + 59;

int ZoneWithinReach(int64_t Minutes)
{
    return static_cast<int>(std::clamp<int64_t>(Minutes, -LargestZone, LargestZone));
}

// For a year of any size: the calendar repeats every 400 years.
int DaysInMonth(int64_t Year, int64_t Month)
{
    return DaysInAMonth(static_cast<int>(Year % 400), static_cast<int>(Month));
}

// The working copy of a date text being read from its front.
class Reader {
public:
    explicit Reader(const std::string& Text) : text_(Text) {}

    bool Empty() const { return text_.empty(); }
    std::string Rest() const { return text_; }
    void Skip(const std::string& Characters)
    {
        const size_t first = text_.find_first_not_of(Characters);
        text_.erase(0, first == std::string::npos ? text_.size() : first);
    }
    // The text before the separator, deleted with it; false (nothing read) when it is missing.
    bool Take(char Separator, std::string& Piece)
    {
        const size_t at = text_.find(Separator);
        if (text_.empty() || at == std::string::npos)
            return false;
        Piece = text_.substr(0, at);
        text_.erase(0, at + 1);
        return true;
    }

private:
    std::string text_;
};

// Parts read from a text are kept within a range whose arithmetic cannot overflow.
int Number(const std::string& Text, int Default)
{
    return std::clamp(StrToIntDef(Text, Default), -1000000, 1000000);
}

// 1..12 for a month name (short or full, without regard to case); 0 for anything else.
int MonthOf(const std::string& Name)
{
    for (int m = 0; m < 12; ++m)
        if (SameText(Name, MonthNames[m]) || SameText(Name, FullMonthNames[m]))
            return m + 1;
    return 0;
}

int MonthNumber(const std::string& Name, int Current)
{
    const int month = MonthOf(Name);
    return month > 0 ? month : Current;
}

bool IsDayName(const std::string& Name)
{
    for (const char* day : DayNames)
        if (SameText(Name, day))
            return true;
    return false;
}

// A zone word or number in minutes east: a name of the table; a sign and digits, hours and
// minutes in the last two ("+0100", "-0530"); anything else (an unknown name) 0.
int ZoneMinutes(const std::string& Text)
{
    const std::string zone = UpperCase(Text);
    for (const ZoneName& name : ZoneNames)
        if (zone == name.name)
            return name.minutes;
    const bool negative = !zone.empty() && zone[0] == '-';
    const std::string digits = !zone.empty() && (zone[0] == '-' || zone[0] == '+') ? zone.substr(1) : zone;
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int number = std::stoi(digits);
    const int minutes = number / 100 * 60 + number % 100;
    return ZoneWithinReach(negative ? -minutes : minutes);
}

// The date's words: white space of any kind (a folded field's line ends too) separates them.
std::vector<std::string> Words(const std::string& Text)
{
    static const char* const space = " \t\r\n\v\f";
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = Text.find_first_not_of(space, at)) != std::string::npos) {
        const size_t end = std::min(Text.find_first_of(space, at), Text.size());
        words.push_back(Text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string WithoutComma(std::string Word)
{
    if (!Word.empty() && Word.back() == ',')
        Word.pop_back();
    return Word;
}

// Sign, two hour digits and two minute digits (the IMAP form).
int NumericZone(const std::string& Rest)
{
    const int minutes = Number(Trim(Copy(Rest, 2, 2)), 0) * 60 + Number(Trim(Copy(Rest, 4, 2)), 0);
    return ZoneWithinReach(!Rest.empty() && Rest[0] == '-' ? -minutes : minutes);
}

// A year below 100 as mail readers take it: 69..99 in the 1900s, the others in the 2000s.
int FullYear(int Year)
{
    return Year < 100 ? Year + (Year > 68 ? 1900 : 2000) : Year;
}

// A whole number as a date's parts are written: a sign and decimal digits, nothing else; kept
// within the range of Number.
bool Integer(const std::string& Text, int& Value)
{
    const size_t first = !Text.empty() && (Text[0] == '+' || Text[0] == '-') ? 1 : 0;
    if (Text.size() == first || Text.find_first_not_of("0123456789", first) != std::string::npos)
        return false;
    int value = 0;
    for (size_t i = first; i < Text.size(); ++i)
        value = std::min(value * 10 + (Text[i] - '0'), 1000000);
    Value = Text[0] == '-' ? -value : value;
    return true;
}

// The pieces of Text between the separators.
std::vector<std::string> Split(const std::string& Text, char Separator)
{
    std::vector<std::string> pieces;
    for (size_t at = 0;;) {
        const size_t end = Text.find(Separator, at);
        pieces.push_back(Text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return pieces;
        at = end + 1;
    }
}

std::string TwoDigits(int Value)
{
    return (Value < 10 ? "0" : "") + std::to_string(Value);
}

// The year and time of the IMAP form: "yyyy hh:nn:ss ", each part stored as it is read; false when
// the text stops before the seconds.
bool ReadYearAndTime(Reader& reader, int& Year, int& Hour, int& Minute, int& Second)
{
    std::string piece;
    if (!reader.Take(' ', piece))
        return false;
    Year = FullYear(Number(piece, 2000));
    reader.Skip(" ");
    if (!reader.Take(':', piece))
        return false;
    Hour = Number(piece, 0);
    reader.Skip(" :");
    if (!reader.Take(':', piece))
        return false;
    Minute = Number(piece, 0);
    reader.Skip(" :");
    if (!reader.Take(' ', piece))
        return false;
    Second = Number(piece, 0);
    reader.Skip(" ");
    return true;
}

} // namespace

TARfc822DateTime::TARfc822DateTime()
{
    timeZone_ = LocalTimeZone();
    SetDateTime(Now());
}

int TARfc822DateTime::LocalTimeZone()
{
    TTimeZoneInformation info;
    const TTimeZoneId id = GetTimeZoneInformation(info);
    return -(info.Bias + (id == TIME_ZONE_ID_DAYLIGHT ? info.DaylightBias : info.StandardBias));
}

void TARfc822DateTime::Assign(const TARfc822DateTime& Source)
{
    dateTime_ = Source.dateTime_;
    day_ = Source.day_, month_ = Source.month_, year_ = Source.year_;
    hour_ = Source.hour_, minute_ = Source.minute_, second_ = Source.second_;
    timeZone_ = Source.timeZone_;
    rfc822Date_ = Source.rfc822Date_;
    rfc2060Date_ = Source.rfc2060Date_;
}

void TARfc822DateTime::SetDateTime(TDateTime Value)
{
    dateTime_ = Value;
    int millisecond;
    DecodeDate(Value, year_, month_, day_);
    DecodeTime(Value, hour_, minute_, second_, millisecond);
    dateTime_ = EncodeDateTime(year_, month_, day_, hour_, minute_, second_, 0);
    BuildDateStrings();
}

int TARfc822DateTime::GetDaysInMonth() const
{
    return DaysInMonth(year_, month_);
}

TDateTime TARfc822DateTime::GetDateTime()
{
    // In 64 bits, so that parts of any size carry without overflow; by division, so that a huge
    // part costs no long loop.
    auto carry = [](int64_t& part, int64_t& next, int base) {
        int64_t steps = part / base;
        part %= base;
        if (part < 0) {
            part += base;
            --steps;
        }
        next += steps;
    };
    int64_t second = second_, minute = minute_, hour = hour_, day = day_, month = int64_t{month_} - 1, year = year_;
    carry(second, minute, 60);
    carry(minute, hour, 60);
    carry(hour, day, 24);
    carry(month, year, 12);
    ++month;
    // Whole 400-year cycles (146097 days) first, then month by month.
    year += day / 146097 * 400;
    day %= 146097;
    while (day > DaysInMonth(year, month)) {
        day -= DaysInMonth(year, month);
        if (++month > 12)
            month = 1, ++year;
    }
    while (day < 1) {
        if (--month < 1)
            month = 12, --year;
        day += DaysInMonth(year, month);
    }
    // A moment beyond the dates the conversions hold is the nearest of them, as in SetDateTime.
    if (year < 1)
        year = month = day = 1, hour = minute = second = 0;
    else if (year > 9999)
        year = 9999, month = 12, day = 31, hour = 23, minute = second = 59;
    year_ = static_cast<int>(year), month_ = static_cast<int>(month), day_ = static_cast<int>(day);
    hour_ = static_cast<int>(hour), minute_ = static_cast<int>(minute), second_ = static_cast<int>(second);
    dateTime_ = EncodeDateTime(year_, month_, day_, hour_, minute_, second_, 0);
    return dateTime_;
}

void TARfc822DateTime::SetDay(int Value) { day_ = Value, GetDateTime(); }
void TARfc822DateTime::SetMonth(int Value) { month_ = Value, GetDateTime(); }
void TARfc822DateTime::SetYear(int Value) { year_ = Value, GetDateTime(); }
void TARfc822DateTime::SetHour(int Value) { hour_ = Value, GetDateTime(); }
void TARfc822DateTime::SetMinute(int Value) { minute_ = Value, GetDateTime(); }
void TARfc822DateTime::SetSecond(int Value) { second_ = Value, GetDateTime(); }

void TARfc822DateTime::SetTimeZone(int Value)
{
    const int zone = ZoneWithinReach(Value);
    minute_ += zone - timeZone_;
    timeZone_ = zone;
    GetDateTime();
    BuildDateStrings();
}

void TARfc822DateTime::ConvertToLocal()
{
    SetTimeZone(LocalTimeZone());
}

void TARfc822DateTime::BuildDateStrings()
{
    const int offset = std::abs(timeZone_);
    const std::string zone = (timeZone_ < 0 ? "-" : "+") + TwoDigits(offset / 60) + TwoDigits(offset % 60);
    rfc822Date_ = std::string(DayNames[DayOfWeek(dateTime_) - 1]) + FormatDateTime(", dd ", dateTime_) +
                  MonthNames[((month_ - 1) % 12 + 12) % 12] + FormatDateTime(" yyyy hh:nn:ss ", dateTime_) + zone;
    rfc2060Date_ = FormatDateTime("d-", dateTime_) + MonthNames[((month_ - 1) % 12 + 12) % 12] +
                   FormatDateTime("-yyyy hh:nn:ss ", dateTime_) + zone;
}

// Read as the mail readers read it (the rules of Python's email.utils.parsedate_tz): an optional
// weekday (also without a blank after its comma), day, month (short or full name; also before the
// day), year (below 100: 1969..2068), a time with or without seconds (also before the year; dots
// also separate), a zone (a name, or a number written onto the time too; none reads as 0), and
// anything after it ignored. Folding white space separates words like a blank. A text that is no
// date in these forms changes no part.
void TARfc822DateTime::SetRfc822Date(const std::string& Text)
{
    if (Text.empty())
        return;
    rfc822Date_ = Text;
    std::vector<std::string> words = Words(Text);
    if (words.empty())
        return;
    if (words[0].back() == ',' || IsDayName(words[0]))
        words.erase(words.begin());
    else if (const size_t comma = words[0].rfind(','); comma != std::string::npos)
        words[0].erase(0, comma + 1);
    // "06-Nov-94 08:49:37 GMT" (RFC 850)
    if (words.size() == 3 && std::count(words[0].begin(), words[0].end(), '-') == 2) {
        const std::string date = words[0];
        const size_t first = date.find('-'), second = date.find('-', first + 1);
        words = {date.substr(0, first), date.substr(first + 1, second - first - 1), date.substr(second + 1), words[1],
                 words[2]};
    }
    // "13:05:09+0100", or no zone at all
    if (words.size() == 4) {
        size_t sign = words[3].find('+');
        if (sign == std::string::npos)
            sign = words[3].find('-');
        words.push_back(sign != std::string::npos && sign > 0 ? words[3].substr(sign) : "");
        if (sign != std::string::npos && sign > 0)
            words[3].erase(sign);
    }
    if (words.size() < 5 || words[0].empty() || words[1].empty() || words[2].empty())
        return;
    std::string day = words[0], month = words[1], year = words[2], time = words[3], zone = words[4];
    int monthNumber = MonthOf(month);
    if (monthNumber == 0) {
        std::swap(day, month);
        monthNumber = MonthOf(month);
        if (monthNumber == 0)
            return;
    }
    day = WithoutComma(day);
    if (const size_t colon = year.find(':'); colon != std::string::npos && colon > 0)
        std::swap(year, time);
    year = WithoutComma(year);
    if (year.empty())
        return;
    if (!std::isdigit(static_cast<unsigned char>(year[0])))
        std::swap(year, zone);
    // hh:mm or hh:mm:ss, or the same with dots
    time = WithoutComma(time);
    std::vector<std::string> clock = Split(time, ':');
    if (clock.size() == 1 && time.find('.') != std::string::npos)
        clock = Split(time, '.');
    if (clock.size() == 2)
        clock.push_back("0");
    int values[5];
    if (clock.size() != 3 || !Integer(year, values[0]) || !Integer(day, values[1]) ||
        !Integer(clock[0], values[2]) || !Integer(clock[1], values[3]) || !Integer(clock[2], values[4]))
        return;
    year_ = FullYear(values[0]);
    month_ = monthNumber;
    day_ = values[1];
    hour_ = values[2];
    minute_ = values[3];
    second_ = values[4];
    timeZone_ = ZoneMinutes(zone);
}

void TARfc822DateTime::SetRfc2060Date(const std::string& Text)
{
    if (Text.empty())
        return;
    rfc2060Date_ = Text;
    Reader reader(Text);
    std::string piece;
    if (!reader.Take('-', piece))
        return;
    day_ = Number(piece, 1);
    reader.Skip(" -");
    if (!reader.Take('-', piece))
        return;
    month_ = MonthNumber(piece, month_);
    reader.Skip(" ");
    if (!ReadYearAndTime(reader, year_, hour_, minute_, second_))
        return;
    if (!reader.Empty())
        timeZone_ = NumericZone(Trim(reader.Rest()));
}
