/*
 * Tests the SNTP packet handling of TASntpData and the timestamp helpers WriteTimeStamp and
 * ReadTimeStamp, feeding in hand-built 48-byte packets with no network. Answer builds a server
 * reply from a few chosen fields, and ReadUInt32 checks raw bytes after a write. The cases cover
 * the millisecond round trip of timestamps, client request encoding, field decoding by version and
 * stratum, refusal of non-server modes, the offset and delay arithmetic, broadcasts, local-to-UTC
 * conversion and a random-input sweep.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "net/Asntpdata.h"
#include "rtl/DateTime.h"

namespace {

using TPacket = std::array<uint8_t, SntpPacketSize>;

uint32_t ReadUInt32(const TPacket& p, int at)
{
    // Reads four bytes as a big-endian value, the NTP wire order, with no bounds check, so callers
    // keep at + 3 below SntpPacketSize.
    return uint32_t{p[at]} << 24 | uint32_t{p[at + 1]} << 16 | uint32_t{p[at + 2]} << 8 | p[at + 3];
}

// A server answer: byte 0 from leap, version and mode, then stratum, poll, precision, and
// the four timestamps.
TPacket Answer(int Leap, int Version, int Mode, uint8_t Stratum, TDateTime T1, TDateTime T2, TDateTime T3)
{
    TPacket p{};
    // Leap goes in the top two bits, version in the next three and mode in the low three, so
    // Answer(3, 3, 4, ...) gives 0xDC.
    p[0] = static_cast<uint8_t>(Leap << 6 | Version << 3 | Mode);
    p[1] = Stratum;
    // Poll exponent 6, which the decode test expects as an interval of 2^6 = 64.
    p[2] = 6;
    // As a signed byte 0xEC is -20, a precision of 2^-20 s, which the decode test expects in
    // milliseconds.
    p[3] = 0xEC;
    // Root delay is 16.16 fixed point in bytes 4 to 7, so 0x0001 in the integer half is one
    // second, read as 1000 ms.
    p[4] = 0x00, p[5] = 0x01; // root delay 1 s
    // The first fraction byte of root dispersion (bytes 8 to 11); 0x80 there is half a second,
    // read as 500 ms.
    p[10] = 0x80;             // root dispersion 0.5 s
    p[12] = 127, p[13] = 127, p[14] = 1, p[15] = 1;
    // Reference at 16 and originate at 24 both take T1, receive at 32 takes T2, and transmit at 40
    // takes T3.
    WriteTimeStamp(p, 16, T1);
    WriteTimeStamp(p, 24, T1);
    WriteTimeStamp(p, 32, T2);
    WriteTimeStamp(p, 40, T3);
    return p;
}

TEST(SntpTimeStamp, WritesMillisecondsAsBinaryFractions)
{
    struct Case {
        int ms;
        uint32_t fraction;
    };
    // The fraction is ms * 2^32 / 1000 truncated, so 1 ms gives 4294967.296, stored as 0x00418937,
    // and 500 ms gives exactly 2^31.
    for (const Case c : {Case{0, 0}, Case{1, 0x00418937}, Case{500, 0x80000000}, Case{999, 0xFFBE76C8}}) {
        TPacket p{};
        WriteTimeStamp(p, 40, EncodeDateTime(2000, 1, 1, 0, 0, 0, c.ms));
        // 0xBC17C200 is 3155673600, the seconds from 1900 to 2000, unchanged by the milliseconds.
        EXPECT_EQ(ReadUInt32(p, 40), 0xBC17C200u) << c.ms;
        EXPECT_EQ(ReadUInt32(p, 44), c.fraction) << c.ms;
        EXPECT_EQ(DateTimeToMilliseconds(TASntpData::ReadTimeStamp(p, 40, true)) % 1000, c.ms);
    }
}

TEST(SntpTimeStamp, ReadsFractionsDownToTheMillisecond)
{
    TPacket p{};
    p[40] = 0xBC, p[41] = 0x17, p[42] = 0xC2;
    p[44] = 0x80;
    // With the last argument true the fraction 0x80000000 reads as 500 ms; with false the fraction
    // is left out and the time has 0 ms.
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 40, true), EncodeDateTime(2000, 1, 1, 0, 0, 0, 500));
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 40, false), EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
    p[44] = p[45] = p[46] = p[47] = 0xFF;
    // An all-ones fraction stays at 999 ms rather than carrying into the next second.
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 40, true), EncodeDateTime(2000, 1, 1, 0, 0, 0, 999));
    // Every millisecond we write reads back as itself.
    for (int ms = 0; ms < 1000; ++ms) {
        WriteTimeStamp(p, 40, EncodeDateTime(2026, 12, 12, 18, 0, 0, ms));
        ASSERT_EQ(TASntpData::ReadTimeStamp(p, 40, true), EncodeDateTime(2026, 12, 12, 18, 0, 0, ms)) << ms;
    }
    // A zero timestamp is the NTP origin; one that does not fit the buffer reads as 0.
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 0, true), EncodeDateTime(1900, 1, 1, 0, 0, 0, 0));
    // Offset 41 needs bytes up to 48, one past the end of the 48-byte packet; a negative offset is
    // refused the same way.
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 41, true), 0);
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, -1, true), 0);
}

TEST(SntpData, StartsEmpty)
{
    TASntpData data;
    EXPECT_EQ(data.Mode(), smUnknown);
    EXPECT_EQ(data.Version(), 0);
    EXPECT_EQ(data.RefID(), "");
    EXPECT_EQ(data.DateTime(), 0);
    EXPECT_EQ(data.LocalClockOffset(), 0);
}

TEST(SntpData, EncodesAClientRequestAndLeavesTheMiddleAlone)
{
    TASntpData data;
    TPacket p;
    p.fill(0xAA);
    const TDateTime before = NowUTC();
    data.EncodeRequest(p);
    const TDateTime after = NowUTC();

    // 0x1B is leap 0, version 3 and mode 3, a client request.
    EXPECT_EQ(p[0], 0x1B);
    EXPECT_EQ(p[1] | p[2] | p[3], 0);
    // Bytes 4 to 39 keep the 0xAA fill, so only the header and the transmit timestamp are written.
    for (int i = 4; i < 40; ++i)
        EXPECT_EQ(p[i], 0xAA) << i;
    // The init timestamp is taken during EncodeRequest and is the same value written at offset 40.
    EXPECT_GE(data.InitTimeStamp(), before);
    EXPECT_LE(data.InitTimeStamp(), after);
    EXPECT_EQ(TASntpData::ReadTimeStamp(p, 40, true), data.InitTimeStamp());
}

TEST(SntpData, DecodesTheFieldsOfAnAnswer)
{
    TASntpData data;
    const TDateTime t = NowUTC();
    TPacket p = Answer(3, 3, 4, 2, t, t, t);
    ASSERT_TRUE(data.DecodePacket(p));
    // Leap 3 maps to liAlarm, mode 4 to smServer and stratum 2 to ssSecondary.
    EXPECT_EQ(data.LeapIndicator(), liAlarm);
    EXPECT_EQ(data.Version(), 3);
    EXPECT_EQ(data.Mode(), smServer);
    EXPECT_EQ(data.Stratum(), ssSecondary);
    EXPECT_EQ(data.PollInterval(), 64u);
    EXPECT_DOUBLE_EQ(data.Precision(), std::ldexp(1.0, -20) * 1000);
    EXPECT_DOUBLE_EQ(data.RootDelay(), 1000);
    EXPECT_DOUBLE_EQ(data.RootDisp(), 500);
    EXPECT_EQ(data.RefID(), "127.127.1.1");
    EXPECT_EQ(data.RefTimeStamp(), TASntpData::ReadTimeStamp(p, 16, true));
    EXPECT_EQ(data.TransTimeStamp(), TASntpData::ReadTimeStamp(p, 40, true));

    // Stratum 0 and 1 carry a four-character code, zero bytes included.
    p = Answer(0, 3, 5, 1, t, t, t);
    // Stratum 0 and 1 keep all four bytes as the code, so the trailing zero stays in the string.
    p[12] = 'G', p[13] = 'P', p[14] = 'S', p[15] = 0;
    ASSERT_TRUE(data.DecodePacket(p));
    EXPECT_EQ(data.Mode(), smBroadcast);
    EXPECT_EQ(data.Stratum(), ssPrimary);
    EXPECT_EQ(data.RefID(), std::string("GPS\0", 4));
    // Stratum 0 reads as ssUnspecified and the packet is still accepted.
    p[1] = 0;
    ASSERT_TRUE(data.DecodePacket(p));
    EXPECT_EQ(data.Stratum(), ssUnspecified);

    // A version 4 secondary names the time of its reference, in UTC.
    p = Answer(0, 4, 4, 3, t, t, t);
    // Writing a timestamp at 12 puts its seconds in the reference ID bytes, which a version 4
    // secondary formats as a date and time without milliseconds.
    WriteTimeStamp(p, 12, EncodeDateTime(2026, 12, 12, 18, 30, 5, 0));
    ASSERT_TRUE(data.DecodePacket(p));
    EXPECT_EQ(data.Version(), 4);
    EXPECT_EQ(data.RefID(), "2026-12-12 18:30:05");
}

TEST(SntpData, ReadsPollExponentsAndVersionsAsTheClassesSay)
{
    TASntpData data;
    const TDateTime t = NowUTC();
    struct Case {
        uint8_t poll;
        uint32_t interval;
    };
    // Exponents 0 to 31 give 2^n, so 31 gives 2147483648; 32 and 0xFA both give 0.
    for (const Case c : {Case{0, 1}, Case{6, 64}, Case{31, 2147483648u}, Case{32, 0}, Case{0xFA, 0}}) {
        TPacket p = Answer(0, 3, 4, 2, t, t, t);
        p[2] = c.poll;
        ASSERT_TRUE(data.DecodePacket(p));
        EXPECT_EQ(data.PollInterval(), c.interval) << int{c.poll};
    }

    // Version 2 reads as 0, and a secondary then has no reference text.
    ASSERT_TRUE(data.DecodePacket(Answer(0, 2, 4, 2, t, t, t)));
    EXPECT_EQ(data.Version(), 0);
    EXPECT_EQ(data.RefID(), "N/A");

    // Stratum 16 and above keep the previous reference text.
    ASSERT_TRUE(data.DecodePacket(Answer(0, 3, 4, 2, t, t, t)));
    // Stratum 17 reads as ssUnknown and leaves the reference text of the previous decode in place.
    ASSERT_TRUE(data.DecodePacket(Answer(0, 3, 4, 17, t, t, t)));
    EXPECT_EQ(data.Stratum(), ssUnknown);
    EXPECT_EQ(data.RefID(), "127.127.1.1");
}

TEST(SntpData, RefusesOtherModesAndKeepsThePreviousAnswer)
{
    TASntpData data;
    const TDateTime t = NowUTC();
    ASSERT_TRUE(data.DecodePacket(Answer(0, 3, 4, 2, t, t, t)));
    const TDateTime answered = data.DateTime();

    for (const int mode : {0, 1, 2, 3, 6, 7}) {
        // Only modes 4 and 5 are accepted; for every other mode DecodePacket returns false.
        EXPECT_FALSE(data.DecodePacket(Answer(1, 4, mode, 9, t, t, t))) << mode;
        // Mode, leap, version and stratum are still taken from the refused packet, but DateTime
        // keeps the earlier answer.
        EXPECT_EQ(data.Mode(), mode == 3 ? smClient : mode == 1 ? smSymActive : mode == 2 ? smSymPassive : smUnknown);
        EXPECT_EQ(data.LeapIndicator(), liLastMinute61);
        EXPECT_EQ(data.Version(), 4);
        EXPECT_EQ(data.Stratum(), ssSecondary);
        EXPECT_EQ(data.DateTime(), answered);
        EXPECT_EQ(data.RefID(), "127.127.1.1");
    }
}

TEST(SntpData, ComputesOffsetDelayAndServerTime)
{
    // A server 5 s ahead or behind, 2 ms away each way, that takes 1 ms to answer.
    for (const int64_t serverAhead : {5000, -5000, 0}) {
        SCOPED_TRACE(serverAhead);
        TASntpData data;
        // T1 lies 5 ms in the past, T2 is 2 ms later plus the server's lead, and T3 is 1 ms after
        // T2.
        const TDateTime t1 = IncMilliSecond(NowUTC(), -5);
        const TDateTime t2 = IncMilliSecond(t1, 2 + serverAhead);
        const TDateTime t3 = IncMilliSecond(t2, 1);
        ASSERT_TRUE(data.DecodePacket(Answer(0, 3, 4, 2, t1, t2, t3)));
        const int64_t t4 = DateTimeToMilliseconds(data.DestTimeStamp());
        const int64_t sent = DateTimeToMilliseconds(t1);
        // The answer arrived at T4: delay = (T4 - T1) - 1, offset = serverAhead + (5 - (T4 - T1)) / 2.
        EXPECT_EQ(data.RoundTripDelay(), (t4 - sent) - 1);
        // The offset is ((T2 - T1) + (T3 - T4)) / 2; with T4 - T1 = 5 and a lead of 5000 this is
        // (5002 + 4998) / 2 = 5000. Integer division can drop a millisecond.
        EXPECT_EQ(data.LocalClockOffset(), ((2 + serverAhead) + (3 + serverAhead - (t4 - sent))) / 2);
        // Off by at most half the round trip (longer on a loaded machine) and a dropped millisecond.
        EXPECT_NEAR(static_cast<double>(data.LocalClockOffset()), static_cast<double>(serverAhead),
                    static_cast<double>(t4 - sent) / 2 + 1);
        // The server time is the destination timestamp moved on by the offset.
        EXPECT_EQ(DateTimeToMilliseconds(data.DateTime()), t4 + data.LocalClockOffset());
    }
}

TEST(SntpData, AHeardBroadcastGivesTheServerTimeByItsTransmitTimeAlone)
{
    // A broadcast (mode 5) of a server 5 s ahead or behind, originate and receive timestamps
    // 0, heard 300 ms before it is decoded.
    for (const int64_t serverAhead : {5000, -5000}) {
        SCOPED_TRACE(serverAhead);
        TASntpData data;
        const TDateTime heard = IncMilliSecond(NowUTC(), -300);
        TPacket p = Answer(0, 3, 5, 2, heard, heard, IncMilliSecond(heard, serverAhead));
        // Zeroing bytes 24 to 39 clears the originate and receive timestamps, as in a broadcast.
        std::fill(p.begin() + 24, p.begin() + 40, uint8_t{0});
        // The second argument gives the moment the packet was heard, so the offset is the transmit
        // time less that moment and the delay is 0.
        ASSERT_TRUE(data.DecodePacket(p, heard));
        EXPECT_EQ(data.LocalClockOffset(), serverAhead);
        EXPECT_EQ(data.RoundTripDelay(), 0);
        EXPECT_EQ(data.DateTime(), IncMilliSecond(data.DestTimeStamp(), serverAhead)); // the server's time now
    }
}

TEST(SntpData, LocalToUtcAddsTheBiasInForce)
{
    // EST5EDT is UTC-5, or UTC-4 under daylight saving, so LocalToUtc must add 5 or 4 hours.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    const TDateTime local = Now();
    const int64_t off = DateTimeToMilliseconds(TASntpData::LocalToUtc(local)) - DateTimeToMilliseconds(local);
    EXPECT_TRUE(off == 4 * 3600000 || off == 5 * 3600000) << off;
    // TZ is cleared and tzset called again so later tests use the process's usual zone.
    unsetenv("TZ");
    tzset();
}

TEST(SntpData, DecodesAnyFortyEightBytes)
{
    // A fixed seed makes every run decode the same 20000 packets.
    std::mt19937 random(48);
    TASntpData data;
    for (int i = 0; i < 20000; ++i) {
        TPacket p;
        for (uint8_t& b : p)
            b = static_cast<uint8_t>(random());
        // Acceptance depends only on the mode bits: 4 (server) or 5 (broadcast).
        const bool answer = (p[0] & 7) == 4 || (p[0] & 7) == 5;
        EXPECT_EQ(data.DecodePacket(p), answer);
        // 19 characters is the length of the longest reference text, "YYYY-MM-DD hh:mm:ss".
        EXPECT_LE(data.RefID().size(), 19u);
    }
}

} // namespace
