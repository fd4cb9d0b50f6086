#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "base/Clock.h"
#include "mail/MailDateTime.h"
#include "mail/ReferenceScript.h"
#include "rtl/DateTime.h"
#include "support/TestEnvironment.h"

namespace {

std::string Parts(const TARfc822DateTime& Date)
{
    return std::to_string(Date.Year()) + "-" + std::to_string(Date.Month()) + "-" + std::to_string(Date.Day()) + " " +
           std::to_string(Date.Hour()) + ":" + std::to_string(Date.Minute()) + ":" + std::to_string(Date.Second()) +
           " " + std::to_string(Date.TimeZone());
}

// A date at that UTC moment, expressed in the given zone.
void SetMoment(TARfc822DateTime& Date, TDateTime Utc, int Zone)
{
    Date.SetTimeZone(0);
    Date.SetDateTime(Utc);
    Date.SetTimeZone(Zone);
}

TEST(MailDateTime, Parsing)
{
    const struct {
        const char* text;
        const char* parts;
    } cases[] = {
        {"Mon, 05 Feb 2001 13:05:09 +0100", "2001-2-5 13:5:9 60"},
        {"05 Feb 2001 13:05:09 -0530", "2001-2-5 13:5:9 -330"},
        {"5 feb 2001 13:05:09 EDT", "2001-2-5 13:5:9 -240"},
        {"5 Feb 2001 13:05:09 X", "2001-2-5 13:5:9 0"},
        {"5 Feb 01 13:05:09 GMT", "2001-2-5 13:5:9 0"}, // years below 100: 1969..2068
        {"5 Feb 99 13:05:09 GMT", "1999-2-5 13:5:9 0"},
        {"Sun, 15 Jul 7 14:08 +0100", "2007-7-15 14:8:0 60"},
        {"5 Feb 68 13:05:09 GMT", "2068-2-5 13:5:9 0"},
        {"5 Feb 101 13:05:09 GMT", "101-2-5 13:5:9 0"},
        // Mended: what is no date changes nothing (nothing is made up for a part it lacks).
        {"Tue, 7 Xyz 2002 10:20:30 +0100", "2000-1-1 11:50:12 99"}, // no month
        {"7 Mar 2002", "2000-1-1 11:50:12 99"},                     // no time
        {"7 Mar 2002 1020 +0100", "2000-1-1 11:50:12 99"},
        {"(x) 5 May 2004 17:25:59 +0100", "2000-1-1 11:50:12 99"}, // a comment where the day goes
        {"Mon  ,  20  Mar  2020   10:20:30   +0100", "2000-1-1 11:50:12 99"},
        {"garbage", "2000-1-1 11:50:12 99"},
        {"5 Feb 2001 13:05:09 +0100 (CET)", "2001-2-5 13:5:9 60"}, // a comment after the zone
        // Mended: seconds are optional, folding white space separates like a blank, a weekday's
        // comma needs no blank after it, and a zone may be missing (read as 0).
        {"7 Mar 2002 10:20 +0100", "2002-3-7 10:20:0 60"},
        {"Thu, 07 Mar\r\n 2002 10:20:30\r\n\t-0800", "2002-3-7 10:20:30 -480"},
        {"Mon,5 Feb 2001 13:05:09 +0100", "2001-2-5 13:5:9 60"},
        {"5 Feb 2001 13:05:09", "2001-2-5 13:5:9 0"},
        // Obsolete forms: full month names, the month first, the zone on the time, military
        // letters other than Z read as an unknown zone.
        {"Monday, 5 February 2001 13:05:09 PDT", "2001-2-5 13:5:9 -420"},
        {"Feb 5 2001 13:05:09 +0100", "2001-2-5 13:5:9 60"},
        {"5 Feb 2001 13:05:09+0100", "2001-2-5 13:5:9 60"},
        {"5 Feb 2001 13:05:09 A", "2001-2-5 13:5:9 0"},
    };
    for (const auto& c : cases) {
        TARfc822DateTime date;
        SetMoment(date, EncodeDateTime(2000, 1, 1, 10, 11, 12, 0), 99);
        date.SetRfc822Date(c.text);
        EXPECT_EQ(Parts(date), c.parts) << c.text;
        EXPECT_EQ(date.Rfc822Date(), c.text);
    }
    TARfc822DateTime date;
    date.SetRfc2060Date("5-Feb-2001 13:05:09 -0130");
    EXPECT_EQ(Parts(date), "2001-2-5 13:5:9 -90");
    date.SetRfc822Date("");
    EXPECT_EQ(Parts(date), "2001-2-5 13:5:9 -90");
    date.SetRfc822Date("Sat, 99999999999 Feb 2001 99999999:05:09 +0100"); // huge parts stay bounded
    date.GetDateTime();
}

// A date value may come from anywhere (a record, a file): one beyond the dates the conversions
// hold sets the nearest of them, NaN the zero date.
TEST(MailDateTime, AValueBeyondTheDatesSetsTheNearestEnd)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Value;
        const char* Parts;
        const char* Text;
    } cases[] = {
        {1e300, "9999-12-31 23:59:59 0", "Fri, 31 Dec 9999 23:59:59 +0000"},
        {inf, "9999-12-31 23:59:59 0", "Fri, 31 Dec 9999 23:59:59 +0000"},
        {-1e300, "1-1-1 0:0:0 0", "Mon, 01 Jan 0001 00:00:00 +0000"},
        {-inf, "1-1-1 0:0:0 0", "Mon, 01 Jan 0001 00:00:00 +0000"},
        {std::numeric_limits<double>::quiet_NaN(), "1899-12-30 0:0:0 0", "Sat, 30 Dec 1899 00:00:00 +0000"},
    };
    for (const auto& c : cases) {
        TARfc822DateTime date;
        SetMoment(date, c.Value, 0);
        EXPECT_EQ(Parts(date), c.Parts) << c.Value;
        EXPECT_EQ(date.Rfc822Date(), c.Text) << c.Value;
    }
}

// A part set to anything, the largest and smallest numbers too, normalises without overflow into
// a date the conversions hold (beyond them: the nearest end, as SetDateTime does); a zone stays
// within what "+hhmm" writes and other readers take, a day either way.
TEST(MailDateTime, PartsOfAnySizeGiveADate)
{
    using Setter = void (TARfc822DateTime::*)(int);
    constexpr int Max = std::numeric_limits<int>::max(), Min = std::numeric_limits<int>::min();
    const char* const latest = "9999-12-31 23:59:59 60|Fri, 31 Dec 9999 23:59:59 +0100";
    const char* const earliest = "1-1-1 0:0:0 60|Mon, 01 Jan 0001 00:00:00 +0100";
    const struct {
        Setter Set;
        int Value;
        const char* Expected; // the parts, then the text built from them
    } cases[] = {
        {&TARfc822DateTime::SetYear, Max, latest},
        {&TARfc822DateTime::SetYear, Min, earliest},
        {&TARfc822DateTime::SetYear, 10000, latest},
        {&TARfc822DateTime::SetYear, 0, earliest},
        {&TARfc822DateTime::SetYear, 9999, "9999-2-5 13:5:9 60|Fri, 05 Feb 9999 13:05:09 +0100"},
        {&TARfc822DateTime::SetMonth, Max, latest},
        {&TARfc822DateTime::SetMonth, Min, earliest},
        {&TARfc822DateTime::SetMonth, 13, "2002-1-5 13:5:9 60|Sat, 05 Jan 2002 13:05:09 +0100"},
        {&TARfc822DateTime::SetMonth, 0, "2000-12-5 13:5:9 60|Tue, 05 Dec 2000 13:05:09 +0100"},
        {&TARfc822DateTime::SetDay, Max, latest},
        {&TARfc822DateTime::SetDay, Min, earliest},
        {&TARfc822DateTime::SetDay, 29, "2001-3-1 13:5:9 60|Thu, 01 Mar 2001 13:05:09 +0100"},
        {&TARfc822DateTime::SetDay, 0, "2001-1-31 13:5:9 60|Wed, 31 Jan 2001 13:05:09 +0100"},
        {&TARfc822DateTime::SetHour, Max, latest},
        {&TARfc822DateTime::SetHour, Min, earliest},
        {&TARfc822DateTime::SetHour, 24, "2001-2-6 0:5:9 60|Tue, 06 Feb 2001 00:05:09 +0100"},
        {&TARfc822DateTime::SetHour, -1, "2001-2-4 23:5:9 60|Sun, 04 Feb 2001 23:05:09 +0100"},
        {&TARfc822DateTime::SetMinute, Max, "6084-2-28 15:7:9 60|Mon, 28 Feb 6084 15:07:09 +0100"},
        {&TARfc822DateTime::SetMinute, Min, earliest},
        {&TARfc822DateTime::SetMinute, 60, "2001-2-5 14:0:9 60|Mon, 05 Feb 2001 14:00:09 +0100"},
        {&TARfc822DateTime::SetSecond, Max, "2069-2-23 16:19:7 60|Sat, 23 Feb 2069 16:19:07 +0100"},
        {&TARfc822DateTime::SetSecond, Min, "1933-1-18 9:50:52 60|Wed, 18 Jan 1933 09:50:52 +0100"},
        {&TARfc822DateTime::SetSecond, -1, "2001-2-5 13:4:59 60|Mon, 05 Feb 2001 13:04:59 +0100"},
        {&TARfc822DateTime::SetTimeZone, Max, "2001-2-6 12:4:9 1439|Tue, 06 Feb 2001 12:04:09 +2359"},
        {&TARfc822DateTime::SetTimeZone, 1440, "2001-2-6 12:4:9 1439|Tue, 06 Feb 2001 12:04:09 +2359"},
        {&TARfc822DateTime::SetTimeZone, Min, "2001-2-4 12:6:9 -1439|Sun, 04 Feb 2001 12:06:09 -2359"},
        {&TARfc822DateTime::SetTimeZone, -1440, "2001-2-4 12:6:9 -1439|Sun, 04 Feb 2001 12:06:09 -2359"},
    };
    for (const auto& c : cases) {
        TARfc822DateTime date;
        SetMoment(date, EncodeDateTime(2001, 2, 5, 12, 5, 9, 0), 60);
        (date.*c.Set)(c.Value);
        date.BuildDateStrings();
        EXPECT_EQ(Parts(date) + "|" + date.Rfc822Date(), c.Expected) << c.Value;
    }

    // A zone read from a text is held the same way.
    TARfc822DateTime date;
    for (const char* text : {"Mon, 05 Feb 2001 13:05:09 -9999", "Mon, 05 Feb 2001 13:05:09 -999999"}) {
        date.SetRfc822Date(text);
        date.GetDateTime();
        date.BuildDateStrings();
        EXPECT_EQ(date.Rfc822Date(), "Mon, 05 Feb 2001 13:05:09 -2359") << text;
    }
    date.SetRfc2060Date("5-Feb-2001 13:05:09 +9999");
    date.GetDateTime();
    date.BuildDateStrings();
    EXPECT_EQ(date.Rfc2060Date(), "5-Feb-2001 13:05:09 +2359");
}

TEST(MailDateTime, NormalisationAndZones)
{
    TARfc822DateTime date;
    SetMoment(date, EncodeDateTime(2001, 3, 1, 0, 0, 0, 0), 0);
    date.SetDay(0);
    EXPECT_EQ(Parts(date), "2001-2-28 0:0:0 0");
    SetMoment(date, EncodeDateTime(2001, 1, 31, 23, 30, 0, 0), 0);
    date.SetMonth(2);
    EXPECT_EQ(Parts(date), "2001-3-3 23:30:0 0");
    date.SetSecond(3600);
    EXPECT_EQ(Parts(date), "2001-3-4 0:30:0 0");
    date.SetHour(-1);
    EXPECT_EQ(Parts(date), "2001-3-3 23:30:0 0");

    SetMoment(date, EncodeDateTime(2001, 2, 5, 12, 5, 9, 0), 60);
    EXPECT_EQ(date.Rfc822Date(), "Mon, 05 Feb 2001 13:05:09 +0100");
    EXPECT_EQ(date.Rfc2060Date(), "5-Feb-2001 13:05:09 +0100");
    date.SetTimeZone(0);
    EXPECT_EQ(date.Rfc822Date(), "Mon, 05 Feb 2001 12:05:09 +0000");
    date.SetTimeZone(-90);
    EXPECT_EQ(date.Rfc822Date(), "Mon, 05 Feb 2001 10:35:09 -0130");
}

// Generated dates in the forms of RFC 5322 and its obsolete syntax, and texts near them that are no
// dates, parse as Python's email.utils.parsedate_tz reads them (what it cannot read changes
// nothing), and the built text is what `date -R` writes for the same moment and zone.
TEST(MailDateTime, AgreesWithPythonAndDate)
{
    static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::mt19937 random(32);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, std::string>> requests;
    static const char* fullMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "DECEMBER"};
    static const char* zoneNames[] = {"UT", "GMT", "Z", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT", "utc"};
    // Folding white space and extra blanks between the words.
    auto gap = [&] {
        static const char* gaps[] = {" ", " ", " ", "  ", "\t", "\r\n ", "\r\n\t", " \r\n  "};
        return std::string(gaps[pick(8)]);
    };
    auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    for (int i = 0; i < 300; ++i) {
        const int minutes = pick(14) * 60 + pick(4) * 15;
        std::string zone = (pick(2) ? "+" : "-") + two(minutes / 60) + two(minutes % 60);
        if (pick(4) == 0)
            zone = zoneNames[pick(12)];
        std::string time = two(pick(24)) + ":" + two(pick(60));
        if (pick(3) > 0)
            time += ":" + two(pick(60));
        const int month = pick(12);
        std::string year = std::to_string(1970 + pick(100));
        switch (pick(8)) {
        case 0: year = two(pick(100)); break;
        case 1: year = std::to_string(pick(10)); break;
        case 2: year = std::to_string(100 + pick(900)); break;
        }
        std::string s;
        switch (pick(5)) {
        case 1: s = std::string(names[pick(7)]) + "," + gap(); break;
        case 2: s = std::string(names[pick(7)]) + ","; break;              // no blank after the comma
        case 3: s = std::string(names[pick(7)]) + gap() + "," + gap(); break; // blanks before it
        case 4: s = "(comment)" + gap(); break;
        }
        s += std::to_string(1 + pick(28)) + gap() + (pick(4) ? months[month] : fullMonths[month]) + gap() + year +
             gap() + time + gap() + zone;
        if (pick(6) == 0)
            s += gap() + "(comment)";
        texts.push_back(s);
        requests.push_back({"date", s});
    }
    const std::vector<std::string> theirs = RunReference("reference_headers.py", requests);
    int unread = 0;
    for (int i = 0; i < 300; ++i) {
        TARfc822DateTime date;
        SetMoment(date, EncodeDateTime(2000, 1, 1, 10, 11, 12, 0), 99);
        const std::string before = Parts(date);
        date.SetRfc822Date(texts[i]);
        if (theirs[i].empty()) {
            ++unread;
            EXPECT_EQ(Parts(date), before) << texts[i];
            continue;
        }
        const std::vector<std::string> f = Fields(theirs[i]);
        ASSERT_EQ(f.size(), 7u) << texts[i];
        EXPECT_EQ(Parts(date), f[0] + "-" + f[1] + "-" + f[2] + " " + f[3] + ":" + f[4] + ":" + f[5] + " " + f[6])
            << texts[i];
    }
    EXPECT_GT(unread, 10); // both kinds were met
    EXPECT_LT(unread, 150);

    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"}) {
        ScopedEnv tz("TZ", zone);
        for (int i = 0; i < 20; ++i) {
            const int64_t unix = 86400LL * (365 * 5 + pick(365 * 50)) + pick(86400);
            TARfc822DateTime date;
            SetMoment(date, UnixMsToDateTime(unix * 1000), -ClockBiasMinutes(unix * 1000));
            const TCommandResult expected = RunCommand({"date", "-R", "-d", "@" + std::to_string(unix)});
            EXPECT_EQ(date.Rfc822Date() + "\n", expected.Out) << zone << " " << unix;
        }
    }
}

} // namespace
