#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/Atimetexts.h"

namespace {

TEST(TimeZoneTable, FindsAbbreviationsIgnoringCase)
{
    struct Case {
        const char* name;
        int minutes;
    };
    const Case cases[] = {
        {"est", -300}, {"EAST", 600}, {"NZDT", 780}, {"acsst", 630}, {"NDT", -150}, {"MART", -570}, {"utc", 0},
        {"Z", 0},      {"A", -60},    {"N", 60},     {"Y", 720},     {"M", -720},   {"HKT", 480},   {"XYZ", -1},
        {"", -1},      {"ES", -1},    {"ESTX", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTimeZone(c.name), c.minutes) << c.name;
}

struct DayTimeCase {
    const char* text;
    int year, month, day, hour, minute, second;
    int zone;
};

TEST(DayTimeText, ReadsTheCommonLayouts)
{
    const DayTimeCase cases[] = {
        // ctime, as inetd and most Unix servers send it
        {"Thu Apr  1 12:34:56 2004\r\n", 2004, 4, 1, 12, 34, 56, 0},
        {"Sat Dec 12 18:51:10 2026\r\n", 2026, 12, 12, 18, 51, 10, 0},
        // the weekday is skipped, the zone follows the time after a "-"
        {"Thursday, April 1, 2004 12:34:56-PST", 2004, 4, 1, 12, 34, 56, -480},
        {"01.04.04 12:34:56", 2004, 4, 1, 12, 34, 56, 0},
        {"29.02.00 00:00:00", 2000, 2, 29, 0, 0, 0, 0},
        {"1 4 2004 12:34:56 CEST", 2004, 4, 1, 12, 34, 56, 120},
        {"Tuesday, February 22, 1982 17:37:43-PST", 1982, 2, 22, 17, 37, 43, -480},
        {"Thu Apr 1 12:34:56 2004 GMT", 2004, 4, 1, 12, 34, 56, 0},
        {"dec 31 1999 23:59:59 nzdt", 1999, 12, 31, 23, 59, 59, 780},
        // one colon gives the hour only
        {"1 apr 2004 12:34", 2004, 4, 1, 12, 0, 0, 0},
        // two separators in a row make an empty token, which is skipped
        {"1 - apr 2004 12:34:56", 2004, 4, 1, 12, 34, 56, 0},
        // numeric zones: hhmm, hh, and a "-" before the number makes it west
        {"1 4 2004 12:34:56 0530", 2004, 4, 1, 12, 34, 56, 330},
        {"1 4 2004 12:34:56 -0500", 2004, 4, 1, 12, 34, 56, -300},
        {"1 4 2004 12:34:56 -05", 2004, 4, 1, 12, 34, 56, -300},
        {"1 4 2004 12:34:56 7", 2004, 4, 1, 12, 34, 56, 0},
        // "+" before the number makes it east; a lone "+" is skipped
        {"1 4 2004 12:34:56 +0500", 2004, 4, 1, 12, 34, 56, 300},
        {"Sat, 12 Dec 2026 19:47:00 +0100", 2026, 12, 12, 19, 47, 0, 60},
        {"1 4 2004 12:34:56 +", 2004, 4, 1, 12, 34, 56, 0},
    };
    for (const DayTimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        TATextTime found;
        ASSERT_TRUE(ParseDayTimeText(c.text, found));
        EXPECT_EQ(found.Time, EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0));
        EXPECT_EQ(found.Zone, c.zone);
    }
}

TEST(DayTimeText, RefusesWhatIsNoValidDateAndTime)
{
    const char* const cases[] = {
        "",
        "   \r\n",
        "Thu Apr 1 12:34:56",                   // no year: 3000
        "Thu Apr 1 24:00:00 2004",              // hour 24
        "Fri Apr 31 12:00:00 2004",             // 31st of a 30-day month
        "29.02.01 00:00:00",                    // no leap year
        "1 4 2004 12:34:xx",                    // second not a number: 60
        "1 13 2004 12:34:56",                   // month 13
        "0 4 2004 12:34:56",                    // day 0
        "1.4 12:34:56",                         // one dot: month and year 0
        "53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *", // 50.0 becomes the date
        "1 4 3000 12:34:56",                    // year 3000
        "1 4 2004 12:34:56 99999999999",        // a zone beyond 32 bits
        "hello world",
    };
    for (const char* text : cases) {
        TATextTime found;
        EXPECT_FALSE(ParseDayTimeText(text, found)) << text;
    }
}

TEST(NistText, ReadsTheDateAndTimeFields)
{
    struct Case {
        const char* text;
        bool valid;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    const Case cases[] = {
        {"53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *", true, 2004, 1, 1, 12, 34, 56},
        {"\n61381 26-12-12 18:51:10 00 0 0 0.0 UTC(NIST) * \n", true, 2026, 12, 12, 18, 51, 10},
        {"53056   04-01-01   12:34:56 x", true, 2004, 1, 1, 12, 34, 56},
        {"53056 04-01-01 12:34:56", true, 2004, 1, 1, 12, 34, 56}, // the time field may end the line
        {"53056 04-01-01", false},              // two fields
        {"53056", false},
        {"", false},
        {"53056 xx-01-01 12:34:56 00", false},  // year not a number: 100
        {"53056 04-02-30 12:34:56 00", false},  // 30 February
        {"53056 04-01-01 12:60:00 00", false},
        {"53056 04-01-01 12:34 00", true, 2004, 1, 1, 12, 0, 0}, // one colon: the hour alone
        {"53056 -1-01-01 12:34:56 00", false},
        {"53056 2147483647-01-01 12:34:56 00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TATextTime found;
        const bool valid = ParseNistText(c.text, found);
        ASSERT_EQ(valid, c.valid);
        if (valid) {
            EXPECT_EQ(found.Time, EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0));
            EXPECT_EQ(found.Zone, 0);
        }
    }
}

// Mutations of valid texts and random bytes: never a crash or a read out of bounds (the
// sanitizer build checks that), and whatever is accepted is a real date.
TEST(TimeTexts, SurviveMalformedInput)
{
    const std::string seeds[] = {
        "Thu Apr  1 12:34:56 2004\r\n",
        "Thursday, April 1, 2004 12:34:56-PST",
        "01.04.04 12:34:56 -0500",
        "53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *",
    };
    using namespace std::string_literals;
    const std::string alphabet = "0123456789 -+.:,;\t\r\n\0apzAPZxX$"s;
    std::mt19937 random(1106);
    for (int i = 0; i < 40000; ++i) {
        std::string text = seeds[i % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char c = i % 5 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1 + random() % 4); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        TATextTime found;
        for (const bool nist : {false, true}) {
            if (nist ? ParseNistText(text, found) : ParseDayTimeText(text, found)) {
                const TDateTimeParts p = DecodeDateTime(found.Time);
                ASSERT_GE(p.Year, 100) << text;
                ASSERT_LT(p.Year, 10000) << text;
            }
        }
    }
}

} // namespace
