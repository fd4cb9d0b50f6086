/*
 * Turns the text answers of Daytime and NIST servers into a time and a zone offset in minutes east
 * of UTC. ParseDayTimeText splits the lowercased line at blanks and dashes and sorts each token as
 * a month name, a zone, a time, a dotted date or a bare number. Bare numbers are taken in turn as
 * day, month, year and zone. ParseNistText reads the second and third blank-separated fields as
 * year-month-day and hour:minute:second. Both then check the fields, add 2000 to a year below 100
 * and encode the result. FindTimeZone serves zone names to both the tokenizer and ReadZone.
 */
#include "Atimetexts.h"

#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>

#include "rtl/Strings.h"

namespace {

struct TZoneEntry {
    const char* Name;
    // Four digits, hours then minutes: "0930" becomes 9 * 60 + 30 = 570 minutes, and "-0330"
    // becomes -210.
    const char* Offset; // hhmm east of UTC, "-hhmm" west
};

// In this order: the first of a name wins (EAST is +10:00, not +04:00).
const TZoneEntry TimeZoneTable[] = {
    {"NZDT", "1300"},  {"IDLE", "1200"},   {"NZST", "1200"},  {"NZT", "1200"},    {"AESST", "1100"},
    {"ACSST", "1030"}, {"CADT", "1030"},   {"SADT", "1030"},  {"AEST", "1000"},   {"EAST", "1000"},
    {"GST", "1000"},   {"LIGT", "1000"},   {"SAST", "0930"},  {"CAST", "0930"},   {"AWSST", "0900"},
    {"JST", "0900"},   {"KST", "0900"},    {"MHT", "0900"},   {"WDT", "0900"},    {"MT", "0830"},
    {"AWST", "0800"},  {"CCT", "0800"},    {"WADT", "0800"},  {"WST", "0800"},    {"JT", "0730"},
    {"ALMST", "0700"}, {"WAST", "0700"},   {"CXT", "0700"},   {"MMT", "0630"},    {"ALMT", "0600"},
    {"MAWT", "0600"},  {"IOT", "0500"},    {"MVT", "0500"},   {"TFT", "0500"},    {"AFT", "0430"},
    {"EAST", "0400"},  {"MUT", "0400"},    {"RET", "0400"},   {"SCT", "0400"},    {"IRT", "0330"},
    {"IT", "0330"},    {"EAT", "0300"},    {"BT", "0300"},    {"EETDST", "0300"}, {"HMT", "0300"},
    {"BDST", "0200"},  {"CEST", "0200"},   {"CETDST", "0200"}, {"EET", "0200"},   {"FWT", "0200"},
    {"IST", "0200"},   {"MEST", "0200"},   {"METDST", "0200"}, {"SST", "0200"},   {"BST", "0100"},
    {"CET", "0100"},   {"DNT", "0100"},    {"FST", "0100"},   {"MET", "0100"},    {"MEWT", "0100"},
    {"MEZ", "0100"},   {"NOR", "0100"},    {"SET", "0100"},   {"SWT", "0100"},    {"WETDST", "0100"},
    {"GMT", "0000"},   {"UT", "0000"},     {"UTC", "0000"},   {"Z", "0000"},      {"ZULU", "0000"},
    {"WET", "0000"},   {"WAT", "-0100"},   {"FNST", "-0100"}, {"FNT", "-0200"},   {"BRST", "-0200"},
    {"NDT", "-0230"},  {"ADT", "-0300"},   {"AWT", "-0300"},  {"BRT", "-0300"},   {"NFT", "-0330"},
    {"NST", "-0330"},  {"AST", "-0400"},   {"ACST", "-0400"}, {"EDT", "-0400"},   {"ACT", "-0500"},
    {"CDT", "-0500"},  {"EST", "-0500"},   {"CST", "-0600"},  {"MDT", "-0600"},   {"MST", "-0700"},
    {"PDT", "-0700"},  {"AKDT", "-0800"},  {"PST", "-0800"},  {"YDT", "-0800"},   {"AKST", "-0900"},
    {"HDT", "-0900"},  {"YST", "-0900"},   {"MART", "-0930"}, {"AHST", "-1000"},  {"HST", "-1000"},
    {"CAT", "-1000"},  {"NT", "-1100"},    {"IDLW", "-1200"}, {"HKT", "0800"},    {"A", "-0100"},
    {"N", "0100"},     {"Y", "1200"},      {"Z", "0000"},     {"M", "-1200"},
};
// Adding or removing an entry means changing this count too.
static_assert(std::size(TimeZoneTable) == 109);

const char* const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};

// Splits Text at the first Separator; false when there is none.
bool SplitAt(const std::string& Text, char Separator, std::string& Before, std::string& After)
{
    const size_t at = Text.find(Separator);
    // Without the separator, Before and After are left as they were.
    if (at == std::string::npos)
        return false;
    Before = Text.substr(0, at);
    After = Text.substr(at + 1);
    return true;
}

// "a.b.c" into its first, second and third parts; the parts after a missing separator keep
// the values the caller gave them.
void ReadTriple(const std::string& Text, char Separator, int& First, int FirstDefault, int& Second,
                int SecondDefault, int& Third, int ThirdDefault)
{
    std::string first, rest, second, third;
    if (!SplitAt(Text, Separator, first, rest))
        return;
    // A part that is not a number takes its default, while a missing separator leaves the caller's
    // value untouched.
    First = StrToIntDef(first, FirstDefault);
    if (SplitAt(rest, Separator, second, third)) {
        Second = StrToIntDef(second, SecondDefault);
        Third = StrToIntDef(third, ThirdDefault);
    }
}

std::string StripListPunctuation(const std::string& Token)
{
    size_t begin = 0, end = Token.size();
    // Commas and semicolons are stripped only at the ends: ",12;" gives "12", while "1,2" stays as
    // it is.
    while (begin < end && (Token[begin] == ',' || Token[begin] == ';'))
        ++begin;
    while (end > begin && (Token[end - 1] == ',' || Token[end - 1] == ';'))
        --end;
    return Trim(Token.substr(begin, end - begin));
}

int MonthOfName(const std::string& Token)
{
    // Only the first three letters count, so "march" and "mar" both give 3.
    for (int i = 0; i < 12; ++i)
        if (Token.size() >= 3 && Token.compare(0, 3, MonthNames[i]) == 0)
            return i + 1;
    return 0;
}

// A numeric zone: "hh" or "...hhmm", west when marked so. False when it does not fit 32 bits.
bool NumericZone(const std::string& Text, bool West, int& Zone)
{
    int64_t minutes = 0;
    // One digit, or none, gives 0; three digits such as "530" give 5 * 60 + 30 = 330.
    if (Text.size() == 2)
        minutes = int64_t{StrToIntDef(Text, 0)} * 60;
    else if (Text.size() > 2)
        minutes = int64_t{StrToIntDef(Text.substr(0, Text.size() - 2), 0)} * 60 +
                  StrToIntDef(Text.substr(Text.size() - 2), 0);
    if (West)
        minutes = -minutes;
    // Out of range, Zone is left unchanged and the whole parse fails.
    if (minutes < std::numeric_limits<int>::min() || minutes > std::numeric_limits<int>::max())
        return false;
    Zone = static_cast<int>(minutes);
    return true;
}

bool ReadZone(const std::string& ZoneText, int& Zone)
{
    std::string text = Trim(ZoneText);
    // Only a leading '-' makes the zone west, and every leading sign is dropped: "-0500" gives
    // -300. A named zone such as "-est" keeps its table offset whatever the sign.
    const bool west = !text.empty() && text[0] == '-';
    const size_t signs = text.find_first_not_of("+-");
    // A text of signs only becomes empty, finds no name and reads as offset 0.
    text.erase(0, signs == std::string::npos ? text.size() : signs);
    const int named = FindTimeZone(text);
    if (named != -1) {
        Zone = named;
        return true;
    }
    return NumericZone(text, west, Zone);
}

bool IsValidDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    // The day is checked against the year as written: year 0 is a leap year like 2000.
    return Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInAMonth(Year, Month) && Hour >= 0 && Hour <= 23 &&
           Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59;
}

bool EncodeTextTime(int Year, int Month, int Day, int Hour, int Minute, int Second, TDateTime& Result)
{
    // Runs after IsValidDateTime, so a day is checked against the year as written but encoded in
    // 2000 onward.
    if (Year < 100)
        Year += 2000;
    return TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0, Result);
}

} // namespace

int FindTimeZone(const std::string& Text)
{
    // No offset in the table is -1 minute, so -1 can serve as the not-found result.
    for (const TZoneEntry& entry : TimeZoneTable) {
        if (!SameText(Text, entry.Name))
            continue;
        std::string offset = entry.Offset;
        const bool west = offset[0] == '-';
        if (west)
            offset.erase(0, 1);
        const int hours = StrToIntDef(offset.substr(0, offset.size() - 2), 0);
        const int minutes = StrToIntDef(offset.substr(offset.size() - 2), 0);
        return (west ? -1 : 1) * (hours * 60 + minutes);
    }
    return -1;
}

bool ParseDayTimeText(const std::string& Text, TATextTime& Result)
{
    std::string dayText, monthText, yearText, zoneText, dateText, timeText;
    bool daySet = false, monthSet = false, yearSet = false, zoneSet = false;
    bool afterDash = false; // the previous token ended at a "-"

    std::string rest = Text;
    while (!rest.empty()) {
        // Only the first pass lowers anything; later rests are cut from text already lowered.
        const std::string lower = LowerCase(rest);
        const size_t end = lower.find_first_of(" -");
        std::string token = StripListPunctuation(lower.substr(0, end));
        const bool dashBefore = afterDash;
        // Worked through "12:34:56 -0500": the dash right after the blank yields an empty token.
        // The empty token is skipped below, but it still marks afterDash, so "0500" arrives as
        // west.
        afterDash = end != std::string::npos && lower[end] == '-';
        rest = end == std::string::npos ? std::string() : Trim(lower.substr(end + 1));
        if (token.empty())
            continue;

        if (token[0] == '+' && token.size() > 1 && std::isdigit(static_cast<unsigned char>(token[1]))) {
            // "+hhmm" lies east of UTC, as "-hhmm" lies west; a lone "+" says nothing.
            if (!zoneSet) {
                zoneText = token;
                zoneSet = true;
            }
        } else if (!std::isdigit(static_cast<unsigned char>(token[0]))) {
            // Month names come before zone names, so a month word is never read as a zone. Other
            // words, such as weekday names, are dropped.
            if (!monthSet && MonthOfName(token) != 0) {
                monthText = std::to_string(MonthOfName(token));
                monthSet = true;
            } else if (!zoneSet && FindTimeZone(token) != -1) {
                zoneText = token;
                zoneSet = true;
            }
        } else if (token.find(':') != std::string::npos) {
            timeText = token;
        } else if (token.find('.') != std::string::npos) {
            dateText = token;
            // After a dotted date, any further bare number can only be the zone.
            daySet = monthSet = yearSet = true;
        } else if (!daySet) {
            dayText = token, daySet = true;
        } else if (!monthSet) {
            monthText = token, monthSet = true;
        } else if (!yearSet) {
            yearText = token, yearSet = true;
        } else if (!zoneSet) {
            // A "-" just before a numeric zone is its sign: "12:34:56 -0500" lies west of UTC.
            zoneText = dashBefore ? "-" + token : token;
            zoneSet = true;
        }
    }

    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (dateText.empty()) {
        day = StrToIntDef(dayText, 0);
        month = StrToIntDef(monthText, 0);
        // A missing year stays 3000, which the range check below rejects.
        year = StrToIntDef(yearText, 3000);
    } else {
        ReadTriple(dateText, '.', day, 0, month, 0, year, 3000);
    }
    // The seconds default to 60, so a time without all three parts, or none at all, fails
    // IsValidDateTime.
    ReadTriple(timeText, ':', hour, 0, minute, 0, second, 60);

    int zone = 0;
    // A zone that is present but unreadable fails the whole parse, rather than being treated as
    // UTC.
    if (!zoneText.empty() && !ReadZone(zoneText, zone))
        return false;
    if (year < 0 || year >= 3000 || !IsValidDateTime(year, month, day, hour, minute, second))
        return false;
    if (!EncodeTextTime(year, month, day, hour, minute, second, Result.Time))
        return false;
    // Zone is written only once the date and the time have both been accepted.
    Result.Zone = zone;
    return true;
}

bool ParseNistText(const std::string& Text, TATextTime& Result)
{
    std::string rest = Trim(Text), skipped, dateField, timeField;
    // The first field is skipped whatever it holds; a line without blanks leaves the date and time
    // empty and fails.
    if (SplitAt(rest, ' ', skipped, rest)) {
        rest = Trim(rest);
        if (SplitAt(rest, ' ', dateField, rest)) {
            // The time field ends at the next blank, or with the line.
            std::string after;
            rest = Trim(rest);
            if (!SplitAt(rest, ' ', timeField, after))
                timeField = rest;
        }
    }

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Year 100 marks a missing or unreadable year, so an explicit year of 100 is rejected as well.
    ReadTriple(dateField, '-', year, 100, month, 0, day, 0);
    ReadTriple(timeField, ':', hour, 0, minute, 0, second, 0);
    if (year < 0 || year == 100 || !IsValidDateTime(year, month, day, hour, minute, second))
        return false;
    if (!EncodeTextTime(year, month, day, hour, minute, second, Result.Time))
        return false;
    Result.Zone = 0;
    return true;
}
