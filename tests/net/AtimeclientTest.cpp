/*
 * Tests TATimeClient by calling its decoders CalcTime, CalcDayTime, CalcNist and CalcSntp directly
 * with bytes or text, without a socket, and counting how often each one fires OnTime. The fixture
 * builds a client with no owner and wires OnTime to a counter, so a decoder that accepts an answer
 * raises the count by one and a rejected answer leaves it unchanged. The other tests check how the
 * client starts, that GetTime refuses multicast and the design state without any event, and how
 * FormatDateTimeString renders milliseconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "net/Atimeclient.h"
#include "base/Clock.h"

namespace {

// The decoders, fed directly: no network.
class TimeClientDecoders : public testing::Test {
protected:
    void SetUp() override
    {
        // Each accepted decode must report the client itself as the sender and adds one to times,
        // the count that the tests check.
        client.OnTime = [this](TObject* sender) {
            EXPECT_EQ(sender, &client);
            ++times;
        };
    }

    // The client is built with a null owner because no component tree is needed here.
    TATimeClient client{nullptr};
    int times = 0;
};

std::array<uint8_t, 4> BigEndian(uint32_t v)
{
    // Splits a value into four bytes, most significant first, the wire form that CalcTime expects.
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

TEST_F(TimeClientDecoders, TimeTakesExactlyFourBytes)
{
    const std::array<uint8_t, 5> bytes{0xBC, 0x17, 0xC2, 0x00, 0x00};
    // Three and five bytes are both refused; only a four-byte answer is decoded.
    client.CalcTime(std::span(bytes).first(3));
    client.CalcTime(std::span(bytes));
    EXPECT_FALSE(client.TimeValid());
    EXPECT_EQ(times, 0);

    client.CalcTime(std::span(bytes).first(4));
    EXPECT_TRUE(client.TimeValid());
    EXPECT_EQ(times, 1);
    // 3155673600 seconds after 1900 is 2000-01-01 00:00:00 UTC, and the Time protocol carries no
    // zone.
    EXPECT_EQ(client.TimeValue, 3155673600u);
    EXPECT_EQ(client.UtcTime(), EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(client.ServerTimeZone(), 0);
}

TEST_F(TimeClientDecoders, DifferenceIsTheDistanceFromTheLocalClock)
{
    // A server 5 s behind and one 5 s ahead both differ by 5000 ms.
    for (const int64_t ahead : {-5000, 5000}) {
        // Dropping the milliseconds puts the server up to 999 ms nearer, which the 1100 ms
        // tolerance allows for.
        const uint32_t seconds = static_cast<uint32_t>((DateTimeToNtpMs(NowUTC()) + ahead) / 1000);
        client.CalcTime(BigEndian(seconds));
        EXPECT_NEAR(client.TimeDifference, 5000, 1100) << ahead;
        // TimeDifference is a distance, never negative, whichever way the server is off.
        EXPECT_GE(client.TimeDifference, 0);
    }
    // Far beyond 24 days the distance stays at the largest positive value.
    client.CalcTime(0x00000001);
    EXPECT_EQ(client.TimeDifference, 2147483647);
}

TEST_F(TimeClientDecoders, LocalTimeFollowsTheZoneInForce)
{
    // CET-1CEST is UTC+1, or UTC+2 in summer, so LocalTime leads UtcTime by one or two hours.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    client.CalcTime(3155673600u);
    const int64_t shift = MilliSecondSpan(client.LocalTime(), client.UtcTime());
    EXPECT_TRUE(shift == 3600000 || shift == 7200000) << shift;
    unsetenv("TZ");
    tzset();
}

TEST_F(TimeClientDecoders, DayTimeTakesOffThePresetAndTheZone)
{
    struct Case {
        const char* text;
        int preset;
        TDateTime utc;
        int zone;
    };
    // UTC is the shown time less the preset and less the zone, in minutes: 12:34:56 with preset
    // -60 and zone -480 gives 12:34:56 + 60 + 480 minutes = 21:34:56.
    const Case cases[] = {
        {"Thu Apr 1 12:34:56 2004\r\n", 0, EncodeDateTime(2004, 4, 1, 12, 34, 56, 0), 0},
        {"Thu Apr 1 12:34:56 2004\r\n", 60, EncodeDateTime(2004, 4, 1, 11, 34, 56, 0), 0},
        {"Thursday, April 1, 2004 12:34:56-PST", 0, EncodeDateTime(2004, 4, 1, 20, 34, 56, 0), -480},
        // Both come off when both are given.
        {"Thursday, April 1, 2004 12:34:56-PST", -60, EncodeDateTime(2004, 4, 1, 21, 34, 56, 0), -480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        client.PresetTimeZone = c.preset;
        client.CalcDayTime(std::string(c.text));
        EXPECT_TRUE(client.TimeValid());
        EXPECT_EQ(client.UtcTime(), c.utc);
        EXPECT_EQ(client.ServerTimeZone(), c.zone);
        EXPECT_EQ(client.ReceivedText, c.text);
    }
    EXPECT_EQ(times, 4);
}

TEST_F(TimeClientDecoders, NistIgnoresThePreset)
{
    // A NIST line is already UTC, so a 120-minute preset does not move it.
    client.PresetTimeZone = 120;
    const std::string line = "53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *";
    client.CalcNist(std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    EXPECT_TRUE(client.TimeValid());
    EXPECT_EQ(client.UtcTime(), EncodeDateTime(2004, 1, 1, 12, 34, 56, 0));
    EXPECT_EQ(client.ServerTimeZone(), 0);
}

TEST_F(TimeClientDecoders, AFailedDecodeChangesOnlyTheReceivedText)
{
    // Sets a known valid time first, so any change made by the failing decodes would show.
    client.CalcTime(3155673600u);
    times = 0;
    // Both strings stop before the full date and time, so neither parser finds a time.
    for (const char* text : {"Thu Apr 1 12:34:56", "53056 04-01-01"}) {
        client.CalcDayTime(std::string(text));
        client.CalcNist(std::string(text));
        EXPECT_EQ(client.ReceivedText, text);
    }
    EXPECT_EQ(times, 0);
    EXPECT_EQ(client.UtcTime(), EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(client.TimeValue, 3155673600u);
}

TEST_F(TimeClientDecoders, SntpTakesExactlyOneAnswerPacket)
{
    // One byte longer than a packet so that the 47- and 49-byte spans below can be refused; 0x1C
    // is version 3, mode 4.
    std::array<uint8_t, 49> packet{};
    packet[0] = 0x1C; // version 3, server
    packet[1] = 2;    // stratum
    const TDateTime now = NowUTC();
    // A server 30 days ahead: the difference keeps the low 32 bits of the offset.
    const TDateTime server = IncMilliSecond(now, 30LL * 86400000);
    // Originate is now; receive and transmit both carry the server's time 30 days ahead.
    WriteTimeStamp(packet, 24, now);
    WriteTimeStamp(packet, 32, server);
    WriteTimeStamp(packet, 40, server);

    client.CalcSntp(std::span(packet).first(47));
    client.CalcSntp(std::span(packet));
    EXPECT_EQ(times, 0);
    // 0x1B is mode 3, a client request, which is refused even at 48 bytes.
    packet[0] = 0x1B; // client mode
    client.CalcSntp(std::span(packet).first(48));
    EXPECT_EQ(times, 0);

    packet[0] = 0x1C;
    client.CalcSntp(std::span(packet).first(48));
    ASSERT_EQ(times, 1);
    const int64_t offset = client.SntpData.LocalClockOffset();
    // The server's half of the exchange took no time: the offset is 30 days less half the time
    // from the request to the decode, however long that was (or, the clock stepped back, negative).
    const int64_t untilDecode = MilliSecondSpan(client.SntpData.DestTimeStamp(), now);
    // With T2 = T3 = T1 + 30 days, ((T2 - T1) + (T3 - T4)) / 2 = (60 days - (T4 - T1)) / 2.
    EXPECT_EQ(offset, (2 * 30LL * 86400000 - untilDecode) / 2);
    // 30 days is 2592000000 ms, above INT32_MAX, so its low 32 bits read as -1702967296.
    EXPECT_EQ(client.TimeDifference, static_cast<int32_t>(static_cast<uint32_t>(offset)));
    EXPECT_EQ(client.UtcTime(), client.SntpData.DateTime());
}

TEST_F(TimeClientDecoders, AnUnsynchronisedServerGivesNoTime)
{
    struct Case {
        const char* name;
        uint8_t leapVersionMode, stratum;
        const char* reference;
        bool transmitTime, valid;
    };
    // 0xDC is leap 3 in a version 3 server answer, 0x24 is a version 4 server answer and 0xDD is a
    // leap 3 broadcast. Leap 3, stratum 0 and an all-zero transmit timestamp give no time; leap 1
    // or 2, stratum 15 and a broadcast are accepted.
    const Case cases[] = {
        {"stratum 0, INIT", 0xDC, 0, "INIT", true, false},
        {"kiss code RATE", 0x1C, 0, "RATE", true, false},
        {"kiss code DENY", 0x24, 0, "DENY", true, false},
        {"stratum 0, no code", 0x1C, 0, "", true, false},
        {"no transmit time", 0x1C, 2, "", false, false},
        {"leap 3, stratum 1", 0xDC, 1, "GPS", true, false},
        {"leap 3, stratum 2", 0xDC, 2, "", true, false},
        {"leap 3, broadcast", 0xDD, 2, "", true, false},
        {"leap 1 (a second to insert), stratum 15", 0x5C, 15, "", true, true},
        {"leap 2 (a second to delete), stratum 1", 0x9C, 1, "GPS", true, true},
        {"broadcast, stratum 2", 0x1D, 2, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 48> packet{};
        packet[0] = c.leapVersionMode;
        packet[1] = c.stratum;
        // Copies the code without its terminator into the reference ID bytes 12 to 15.
        std::copy(c.reference, c.reference + std::strlen(c.reference), packet.begin() + 12);
        if (c.transmitTime)
            WriteTimeStamp(packet, 40, NowUTC());
        // Resetting before each case lets the check expect exactly 0 or 1.
        times = 0;
        client.CalcSntp(packet);
        EXPECT_EQ(times, c.valid ? 1 : 0);
    }
}

// Random answers of every length up to a TCP answer's: no crash, no read out of bounds (the
// sanitizer build checks), and only what the protocol allows gives a time.
TEST_F(TimeClientDecoders, RandomAnswersGiveATimeOnlyWhenTheyMay)
{
    std::mt19937 random(1105);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 254, so the 4- and 48-byte cases are met among many others.
        std::vector<uint8_t> answer(random() % 255);
        for (uint8_t& b : answer)
            b = i % 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(" 0123456789:.-apr"[random() % 17]);
        const bool sntpMode = !answer.empty() && ((answer[0] & 7) == 4 || (answer[0] & 7) == 5);
        // Expects a time only for exactly 48 bytes in mode 4 or 5 with a nonzero stratum and a
        // nonzero byte in the transmit timestamp.
        const bool sntpTime = answer.size() == 48 && sntpMode && answer[1] != 0 &&
                              std::any_of(answer.begin() + 40, answer.end(), [](uint8_t b) { return b != 0; });
        // A decoder that finds no time fires no OnTime.
        const auto timed = [&](auto decode) {
            // A decode counts as timed when the OnTime counter went up during the call.
            const int before = times;
            decode();
            return times > before;
        };
        const std::string text(answer.begin(), answer.end());
        // Scratch output for the parsers, whose verdicts on the same text are the expected results
        // for CalcDayTime and CalcNist.
        TATextTime found;
        EXPECT_EQ(timed([&] { client.CalcTime(answer); }), answer.size() == 4);
        EXPECT_EQ(timed([&] { client.CalcSntp(answer); }), sntpTime);
        EXPECT_EQ(timed([&] { client.CalcDayTime(answer); }), ParseDayTimeText(text, found));
        EXPECT_EQ(timed([&] { client.CalcNist(answer); }), ParseNistText(text, found));
    }
}

TEST(TimeClient, StartsAsTheComponentDefaults)
{
    TATimeClient client(nullptr);
    EXPECT_FALSE(client.Active());
    EXPECT_FALSE(client.TimeValid());
    EXPECT_EQ(client.Protocol, tpTimeTcp);
    EXPECT_EQ(client.ErrorStatus(), esNoError);
    EXPECT_EQ(client.LastErrorText(), "");
    EXPECT_FALSE(client.SetTime);
    EXPECT_EQ(client.UtcTime(), 0);
}

TEST(TimeClient, RefusesMulticastAndTheDesignStateWithoutATrace)
{
    TATimeClient client(nullptr);
    int events = 0;
    // The chained assignment gives all three handlers the same counter, so any event would show.
    client.OnError = client.OnConnect = client.OnTime = [&](TObject*) { ++events; };
    // GetTime refuses multicast SNTP, then the designing state; SetActive(true) in that state does
    // not activate the client either.
    client.Protocol = tpMulticastSntp;
    EXPECT_FALSE(client.GetTime());
    client.Protocol = tpTimeTcp;
    client.SetDesigning(true);
    EXPECT_FALSE(client.GetTime());
    client.SetActive(true);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(events, 0);
    EXPECT_EQ(client.ErrorStatus(), esNoError);
}

TEST(TimeClient, FormatsDateTimesWithMilliseconds)
{
    // Milliseconds follow a comma, padded to three digits.
    EXPECT_EQ(TATimeClient::FormatDateTimeString(EncodeDateTime(2004, 4, 1, 2, 3, 4, 56)), "2004-04-01 02:03:04,056");
}

} // namespace
