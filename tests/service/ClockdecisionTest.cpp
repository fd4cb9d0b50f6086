#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "os/Registry.h"
#include "os/WindowMessages.h"
#include "rtl/ByteOrder.h"
#include "service/Clockdecision.h"
#include "service/Tikkoraserv.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

TEST(ClockDecision, TheLimitsAreInclusiveAndForcingIgnoresThem)
{
    const struct {
        bool SyncClock, Force;
        int64_t Difference;
        int32_t MaxDiff;
        bool Set;
    } cases[] = {
        {true, false, 499, 600000, false},
        {true, false, 500, 600000, true},
        {true, false, 600000, 600000, true},
        {true, false, 600001, 600000, false},
        {true, false, 5000000000, 600000, false}, // beyond 32 bits: above every limit
        {true, false, 5000000000, 0, true},       // no upper limit
        {true, false, 499, 0, false},
        {false, false, 5000, 600000, false},
        {false, true, 1, 600000, true},
        {false, true, 18000000, 600000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockMaySet(c.SyncClock, c.Force, c.Difference, 500, c.MaxDiff), c.Set)
            << c.SyncClock << c.Force << " " << c.Difference << " " << c.MaxDiff;
}

// Decodes into Data an SNTP answer with the given root delay and dispersion (whole ms),
// precision 2^-10 s, whose exchange took RoundTripMs from our request's sending to now.
void DecodeAnswer(TASntpData& Data, uint32_t RootDelayMs, uint32_t RootDispersionMs, int RoundTripMs)
{
    std::array<uint8_t, SntpPacketSize> packet{};
    packet[0] = 0x1C;
    packet[1] = 2;
    packet[3] = 0xF6; // 2^-10 s
    ToBigEndian32(RootDelayMs * 65536 / 1000, std::span(packet).subspan(4, 4));
    ToBigEndian32(RootDispersionMs * 65536 / 1000, std::span(packet).subspan(8, 4));
    const TDateTime now = NowUTC();
    WriteTimeStamp(packet, 24, IncMilliSecond(now, -RoundTripMs));
    WriteTimeStamp(packet, 32, now);
    WriteTimeStamp(packet, 40, now);
    Data.DecodePacket(packet);
}

TEST(ClockDecision, TheSyncDistanceAddsOurExchangeToTheServersFigures)
{
    TASntpData near, far;
    DecodeAnswer(near, 30, 5, 0);
    DecodeAnswer(far, 10, 20, 40);
    ASSERT_GE(far.RoundTripDelay(), 40);
    const struct {
        const char* What;
        const TASntpData* Data;
        int64_t Residual;
        // Without our round trip (whose length a loaded machine may stretch), in ms.
        double RootDelay, RootDispersion;
    } cases[] = {
        // The server's figures plus the round trip, and its dispersion plus what the answer
        // left of the difference, its precision (2^-10 s), our clock's resolution (1 ms) and
        // the drift over the round trip.
        {"SNTP, clock set", &far, 0, 10, 20 + 0.977 + 1},
        {"SNTP, clock left 300 ms off", &far, 300, 10, 20 + 300 + 0.977 + 1},
        {"SNTP, a near server", &near, 0, 30, 5 + 0.977 + 1},
        // Time and Daytime answers say nothing of their server, and count whole seconds.
        {"no packet, clock set", nullptr, 0, 0, 1000 + 1},
        {"no packet, clock left 200 ms off", nullptr, 200, 0, 200 + 1000 + 1},
    };
    for (const auto& c : cases) {
        const double roundTrip = c.Data ? static_cast<double>(c.Data->RoundTripDelay()) : 0;
        const TSyncDistance distance = SyncDistance(c.Data, c.Residual);
        // The packet keeps its figures in units of 2^-16 s.
        EXPECT_NEAR(distance.RootDelay, c.RootDelay + roundTrip, 0.02) << c.What;
        EXPECT_NEAR(distance.RootDispersion, c.RootDispersion + 15e-6 * roundTrip, 0.02) << c.What;
    }
}

// The worker's decision on the simulated clock, with a panel window of the test's own.
class ClientDateTime : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        SetSimulatedClockOffset(0);
        worker = std::make_unique<TTikkoraService>(&owner);
        logFolder = MakeTestFolder("log");
        worker->ChangeSettings([&](TATikkoraSettings& Settings) { Settings.LogPath = logFolder; });
        panel = std::make_unique<TMessageWindow>(
            "TTikkoraPanel", "Tikkora",
            [this](TMessage& Message) {
                if (Message.Msg != WM_COPYDATA)
                    return;
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
                const auto* bytes = static_cast<const uint8_t*>(data->lpData);
                reports.emplace_back(bytes, bytes + data->cbData);
            },
            sizeof(TATikkoraSyncReport));
    }
    void TearDown() override { SetSimulatedClockOffset(0); }

    // Reports an answer AheadMs ahead of the clock; returns how far the clock moved.
    int64_t Answer(int64_t AheadMs, const TASntpData* Data = nullptr, const std::string& Host = "ntp.example")
    {
        const int64_t before = SimulatedClockOffset();
        const size_t count = reports.size();
        const uint64_t made = GetTickCount64();
        worker->ClientDateTime(nullptr, IncMilliSecond(NowUTC(), AheadMs), Host, "192.0.2.7", 0, 0, "", Data);
        // Two readings of whole ms each side of the moment: two more than the ticks counted.
        age = static_cast<int64_t>(GetTickCount64() - made) + 2;
        EXPECT_TRUE(PumpUntil([&] { return reports.size() > count; }));
        return SimulatedClockOffset() - before;
    }

    // The answer aged while the worker handled it (a loaded machine makes that long): what it
    // gave (the clock's move, the difference) is Fresh ms less up to that age.
    void ExpectAged(int64_t Value, int64_t Fresh) const
    {
        EXPECT_LE(Value, Fresh);
        EXPECT_GE(Value, Fresh - age);
    }

    // The record in the registry.
    struct TSaved {
        std::string Host, Addr;
        int32_t Leap, Diff;
        bool Sync;
        TDateTime DateTime;
    };
    TSaved Saved()
    {
        TATikkoraClockStatus status;
        status.Load();
        return {status.Host, status.Addr, status.Leap, status.Diff, status.Sync, status.DateTime};
    }

    TATikkoraSyncReport LastReport()
    {
        TATikkoraSyncReport report{};
        EXPECT_EQ(reports.back().size(), sizeof report);
        std::memcpy(&report, reports.back().data(), std::min(sizeof report, reports.back().size()));
        return report;
    }

    TComponent owner{nullptr};
    std::unique_ptr<TTikkoraService> worker;
    std::unique_ptr<TMessageWindow> panel;
    std::vector<std::vector<uint8_t>> reports;
    std::string logFolder;
    int64_t age = 0; // ms, the longest the last answer can have aged
};

TEST_F(ClientDateTime, AnswersSetTheClockWithinTheLimitsInEveryZone)
{
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        ScopedEnv tz("TZ", zone);
        worker->ChangeSettings([](TATikkoraSettings& Settings) { Settings.Flags.set(fSyncClock); });

        SCOPED_TRACE(zone);
        ExpectAged(Answer(3000), 3000);
        EXPECT_TRUE(Saved().Sync) << zone;
        EXPECT_TRUE(worker->ClockStateNow().Synchronised) << zone;
        EXPECT_EQ(worker->ClockStateNow().RootDispersion, 1001) << zone << ": set to a whole second";

        // Close enough: the clock stays, and the server counts as synchronised, the difference
        // left adding to its dispersion.
        EXPECT_EQ(Answer(200), 0) << zone;
        EXPECT_FALSE(Saved().Sync) << zone;
        ExpectAged(Saved().Diff, 200);
        EXPECT_TRUE(worker->ClockStateNow().Synchronised) << zone;
        EXPECT_NEAR(worker->ClockStateNow().RootDispersion, 1001 + Saved().Diff, 1) << zone;

        // Too far: the clock stays, and the server says it is not synchronised.
        EXPECT_EQ(Answer(-700000), 0) << zone;
        ExpectAged(-Saved().Diff, -700000);
        EXPECT_FALSE(worker->ClockStateNow().Synchronised) << zone;

        // Clock setting off; a forced update sets it all the same, near or far, once.
        worker->ChangeSettings([](TATikkoraSettings& Settings) { Settings.Flags.reset(fSyncClock); });
        EXPECT_EQ(Answer(5000), 0) << zone;
        for (const int64_t ahead : {1, 5 * 3600 * 1000}) {
            worker->ForceSync = true;
            ExpectAged(Answer(ahead), ahead);
            EXPECT_FALSE(worker->ForceSync) << zone;
            EXPECT_TRUE(Saved().Sync) << zone;
        }
        SetSimulatedClockOffset(0);
    }
}

TEST_F(ClientDateTime, AFailureChangesOnlySyncAndKeepsAForcedUpdatePending)
{
    TASntpData leapData;
    std::array<uint8_t, SntpPacketSize> packet{};
    packet[0] = 0xDC; // leap 3, version 3, server
    leapData.DecodePacket(packet);
    worker->ForceSync = true;
    Answer(2000, &leapData, "first.example");
    ASSERT_TRUE(Saved().Sync);
    const TSaved before = Saved();

    worker->ForceSync = true;
    worker->ClientDateTime(nullptr, Now(), "second.example", "", 2, 5, "Timeout", nullptr);
    ASSERT_TRUE(PumpUntil([&] { return reports.size() == 2; }));
    const TSaved after = Saved();
    EXPECT_FALSE(after.Sync);
    EXPECT_EQ(after.Host, "first.example");
    EXPECT_EQ(after.Addr, before.Addr);
    EXPECT_EQ(after.Leap, 3);
    EXPECT_EQ(after.Diff, before.Diff);
    EXPECT_EQ(after.DateTime, before.DateTime);
    EXPECT_TRUE(worker->ForceSync);
    EXPECT_FALSE(worker->ClockStateNow().Synchronised);
    EXPECT_EQ(LastReport().ErrorCode, 5);
    EXPECT_STREQ(LastReport().ErrorText, "Timeout");
    EXPECT_STREQ(LastReport().HostName, "second.example");

    // A Time-protocol answer (no packet) keeps the leap indicator of the last SNTP answer.
    Answer(100, nullptr, "time.example");
    EXPECT_EQ(Saved().Leap, 3);
    EXPECT_EQ(Saved().Host, "time.example");
}

TEST_F(ClientDateTime, AClockThatCannotBeSetLeavesSyncClearAndSaysWhy)
{
    // A state folder whose run-time folder cannot be made: the simulated clock cannot be set.
    const std::string root = MakeTestFolder("unsettable");
    std::ofstream(root + "/run") << "in the way";
    ScopedEnv env("TIKKORA_ROOT", root.c_str());
    worker->ChangeSettings([](TATikkoraSettings& Settings) { Settings.Flags.set(fSyncClock); });
    worker->ForceSync = true;
    worker->ClientDateTime(nullptr, IncMilliSecond(NowUTC(), 5000), "ntp.example", "192.0.2.7", 0, 0, "", nullptr);
    EXPECT_EQ(SimulatedClockOffset(), 0);
    EXPECT_FALSE(Saved().Sync);
    EXPECT_EQ(Saved().Host, "ntp.example");
    EXPECT_TRUE(worker->ForceSync);
    EXPECT_FALSE(worker->ClockStateNow().Synchronised);
    const std::string log = ReadFile(logFolder + "/c" + FormatDateTime("yyyymmdd", Now()) + ".txt");
    EXPECT_NE(log.find("ERR  [5] Setting the system clock failed: Access is denied."), std::string::npos) << log;
}

// The server says how close it is only from what this run learnt: a stored record that says the
// clock was set (by an earlier run, maybe days ago) does not make a new one synchronised, and a
// reload of the settings keeps what the run learnt.
TEST_F(ClientDateTime, OnlyAQueryOfThisRunMakesTheServerSynchronised)
{
    worker->ChangeSettings([](TATikkoraSettings& Settings) { Settings.Flags.set(fSyncClock); });
    TASntpData packet;
    DecodeAnswer(packet, 10, 20, 40);
    Answer(3000, &packet);
    ASSERT_TRUE(Saved().Sync);
    const TTikkoraService::TClockState learnt = worker->ClockStateNow();
    ASSERT_TRUE(learnt.Synchronised);
    EXPECT_NEAR(learnt.RootDelay, 10 + static_cast<double>(packet.RoundTripDelay()), 0.02);

    worker->Initialize();
    const TTikkoraService::TClockState reloaded = worker->ClockStateNow();
    EXPECT_TRUE(reloaded.Synchronised);
    EXPECT_EQ(reloaded.RootDelay, learnt.RootDelay);
    EXPECT_EQ(reloaded.RootDispersion, learnt.RootDispersion);

    TComponent otherOwner(nullptr);
    TTikkoraService restarted(&otherOwner);
    restarted.Initialize();
    EXPECT_TRUE(Saved().Sync);
    EXPECT_FALSE(restarted.ClockStateNow().Synchronised);
    EXPECT_EQ(restarted.ClockStateNow().Addr, "192.0.2.7") << "the record itself is loaded";
}

TEST_F(ClientDateTime, TheRecordIsZeroedAndItsTextsCutAtACharacter)
{
    Answer(0, nullptr, std::string(250, 'h'));
    const std::vector<uint8_t> first = reports.back();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[8])), std::string(199, 'h'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[208])), "192.0.2.7");

    // "é" (two bytes) would straddle the end of the host field: the cut goes before it.
    worker->ClientDateTime(nullptr, NowUTC(), std::string(198, 'x') + "\xC3\xA9", "", 3, 7, std::string(300, 'e'),
                           nullptr);
    ASSERT_TRUE(PumpUntil([&] { return reports.size() == 2; }));
    const std::vector<uint8_t>& record = reports.back();
    ASSERT_EQ(record.size(), 496u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[8])), std::string(198, 'x'));
    for (size_t i = 206; i < 208; ++i)
        EXPECT_EQ(record[i], 0) << "byte " << i << ": the longer earlier host stays behind";
    for (size_t i = 208; i < 228; ++i)
        EXPECT_EQ(record[i], 0) << "byte " << i;
    int32_t mode, code;
    std::memcpy(&mode, &record[228], 4);
    std::memcpy(&code, &record[232], 4);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[236])), std::string(259, 'e'));
    EXPECT_EQ(record[495], 0);
}

TEST_F(ClientDateTime, EveryPanelGetsTheReportAndARestartedOneIsFoundAgain)
{
    std::vector<std::vector<uint8_t>> second;
    auto other = std::make_unique<TMessageWindow>(
        "TTikkoraPanel", "Tikkora", [&](TMessage& Message) { second.emplace_back(Message.Msg == WM_COPYDATA); },
        sizeof(TATikkoraSyncReport));
    Answer(0);
    EXPECT_TRUE(PumpUntil([&] { return second.size() == 1; }));

    // The second panel ends and comes back: the next report finds it.
    other.reset();
    other = std::make_unique<TMessageWindow>(
        "TTikkoraPanel", "Tikkora", [&](TMessage& Message) { second.emplace_back(Message.Msg == WM_COPYDATA); },
        sizeof(TATikkoraSyncReport));
    Answer(0);
    EXPECT_TRUE(PumpUntil([&] { return second.size() == 2; }));
}

} // namespace
