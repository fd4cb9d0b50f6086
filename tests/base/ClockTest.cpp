/*
 * Tests the clock layer the programs read and set time through: which backend an environment
 * variable picks, and the simulated clock, an offset over the machine's clock kept in a file of
 * the state folder and seen by every process using that folder. It also covers how a set succeeds
 * or fails with an error code and text, the time-zone bias and the tick count. Readings are
 * checked against the machine's clock read around each call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Clock.h"
#include "rtl/DateTime.h"
#include "support/TestEnvironment.h"

namespace {

// CAP_SYS_TIME (bit 25) in the effective set, read from /proc.
bool MaySetMachineClock()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 25) & 1;
    return false;
}

int64_t RealUtcMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Milliseconds since the Unix epoch with the nanoseconds cut down: 1 s and 999999999 ns give
    // 1999.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST(Clock, TestsRunOnTheSimulatedClock)
{
    EXPECT_EQ(ClockBackend(), TClockBackend::Simulated);
}

TEST(Clock, OnlyUnsetOrSystemMeansTheMachinesClock)
{
    {
        ScopedEnv unset("TIKKORA_CLOCK", nullptr);
        EXPECT_EQ(ClockBackend(), TClockBackend::System);
    }
    {
        ScopedEnv system("TIKKORA_CLOCK", "system");
        EXPECT_EQ(ClockBackend(), TClockBackend::System);
    }
    // Anything else, a typo above all, stops the program before it could set the real clock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Matching is exact, so a misspelling, an empty value, another case, a trailing blank and
    // another word all count as wrong; only an unset variable falls back to the machine's clock.
    for (const char* value : {"simulted", "", "System", "simulated ", "real"}) {
        SCOPED_TRACE(value);
        ScopedEnv wrong("TIKKORA_CLOCK", value);
        EXPECT_EXIT(ClockUtcMilliseconds(), testing::ExitedWithCode(2),
                    "TIKKORA_CLOCK=\"" + std::string(value) + "\" is no clock: use \"system\" or \"simulated\"");
    }
}

TEST(Clock, EveryProcessOfTheStateFolderSeesASetAtOnce)
{
    UseFreshStateFolder();
    // Reading first shows that a value read before another process sets the offset does not stay
    // in force.
    EXPECT_EQ(SimulatedClockOffset(), 0); // this process reads the offset before the others set it
    const pid_t child = fork();
    if (child == 0)
        _exit(SetSimulatedClockOffset(4242) && SimulatedClockOffset() == 4242 ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SimulatedClockOffset(), 4242);
    EXPECT_TRUE(SetSimulatedClockOffset(-7));
    EXPECT_EQ(SimulatedClockOffset(), -7);
}

TEST(Clock, AnOffsetFileOfAnotherFormIsReplaced)
{
    UseFreshStateFolder();
    const std::string run = std::string(std::getenv("TIKKORA_ROOT")) + "/run";
    std::filesystem::create_directories(run);
    // A bare number in the offset file is not taken as an offset: it reads as 0, and the next set
    // replaces the file.
    std::ofstream(run + "/simulated-clock") << "3000\n"; // as an older version wrote it
    EXPECT_EQ(SimulatedClockOffset(), 0);
    EXPECT_TRUE(SetSimulatedClockOffset(3000));
    EXPECT_EQ(SimulatedClockOffset(), 3000);
}

// Read() gives the machine's clock, read while it ran, plus Low to High ms.
void ExpectRealPlus(const std::function<int64_t()>& Read, int64_t Low, int64_t High)
{
    // The read must lie between the real time just before plus Low and just after plus High, so
    // Low equal to High checks an exact offset.
    const int64_t before = RealUtcMs();
    const int64_t read = Read();
    const int64_t after = RealUtcMs();
    EXPECT_GE(read, before + Low);
    EXPECT_LE(read, after + High);
}

TEST(Clock, SettingTheSimulatedClockMovesOnlyItsOffset)
{
    const int64_t asked = RealUtcMs();
    const int64_t target = asked + 3000;
    int code = -1;
    std::string text = "x";
    ASSERT_TRUE(ClockSetUtcMilliseconds(target, code, text));
    // The clock was 3000 ms ahead when it was asked to be, less the time the setting took.
    const int64_t took = RealUtcMs() - asked;
    EXPECT_EQ(code, 0);
    // The offset is target minus the real time at the set, which falls between asked and asked
    // plus took: with took 4 ms it is 2996 to 3000.
    ExpectRealPlus([] { return ClockUtcMilliseconds(); }, 3000 - took, 3000);
    ExpectRealPlus([] { return DateTimeToUnixMs(NowUTC()); }, 3000 - took, 3000);
    SetSimulatedClockOffset(-5000);
    ExpectRealPlus([] { return ClockUtcMilliseconds(); }, -5000, -5000);
    SetSimulatedClockOffset(0);
}

TEST(Clock, ASimulatedClockThatCannotStoreItsOffsetIsNotSet)
{
    const std::string notAFolder = MakeTestFolder("clock") + "/file";
    std::ofstream(notAFolder) << "";
    // The root is a plain file, so the offset file cannot be made under it; the set fails and the
    // offset stays 0.
    ScopedEnv root("TIKKORA_ROOT", notAFolder.c_str());
    int code = 0;
    std::string text;
    EXPECT_FALSE(ClockSetUtcMilliseconds(RealUtcMs() + 3600000, code, text));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(text, "Access is denied.");
    EXPECT_EQ(SimulatedClockOffset(), 0);
}

TEST(Clock, SystemClockCannotBeSetWithoutTheRight)
{
    // Run with the right, the call below would really move the machine's clock an hour ahead.
    if (MaySetMachineClock())
        GTEST_SKIP() << "this process may set the machine's clock; run the tests through scripts/test, "
                        "which takes that right away";

    ScopedEnv clock("TIKKORA_CLOCK", "system");
    ASSERT_EQ(ClockBackend(), TClockBackend::System);
    const int64_t before = RealUtcMs();
    int code = 0;
    std::string text;
    EXPECT_FALSE(ClockSetUtcMilliseconds(before + 3600000, code, text));
    EXPECT_EQ(code, 1314);
    EXPECT_EQ(text, "A required privilege is not held by the client.");
    EXPECT_NEAR(static_cast<double>(RealUtcMs() - before), 0.0, 1000.0);
}

TEST(Clock, BiasFollowsTheTimeZoneInForce)
{
    // Standard time at UTC+1, summer time from the last Sunday of March to 03:00 on the last
    // Sunday of October; the bias is the minutes added to local time to get UTC, hence negative.
    ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // 2026-01-15 12:00 UTC is winter (UTC+1), 2026-07-15 12:00 UTC summer (UTC+2).
    EXPECT_EQ(ClockBiasMinutes(1768478400000), -60);
    EXPECT_EQ(ClockBiasMinutes(1784116800000), -120);

    // The offset moves the simulated clock to the winter instant, so the zone information reports
    // standard time.
    SetSimulatedClockOffset(1768478400000 - RealUtcMs());
    TTimeZoneInformation info;
    EXPECT_EQ(GetTimeZoneInformation(info), TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(info.Bias + info.StandardBias, -60);
    SetSimulatedClockOffset(1784116800000 - RealUtcMs());
    EXPECT_EQ(GetTimeZoneInformation(info), TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(info.Bias + info.DaylightBias, -120);
    const int64_t before = DateTimeToUnixMs(NowUTC());
    const int64_t local = DateTimeToUnixMs(Now());
    const int64_t after = DateTimeToUnixMs(NowUTC());
    // In summer local time is UTC plus 7200000 ms, so it must fall between the two UTC reads once
    // that is taken off.
    EXPECT_GE(local - 7200000, before);
    EXPECT_LE(local - 7200000, after);
    SetSimulatedClockOffset(0);
}

TEST(Clock, TickCountIsMonotonic)
{
    const uint64_t a = GetTickCount64();
    const uint64_t b = GetTickCount64();
    EXPECT_LE(a, b);
}

} // namespace
