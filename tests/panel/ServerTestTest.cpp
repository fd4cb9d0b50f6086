// The server test's schedule and hand-over, with workers that answer after a delay on a clock
// the test moves: one start per tick, at most 10 at once, reports in order on the main thread,
// reports of an earlier test dropped, and an end while workers still wait.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "FakeHosts.h"
#include "panel/ServerTest.h"
#include "support/PumpUntil.h"

namespace {

// Milliseconds that pass only when the test says so.
std::atomic<uint32_t> FakeNow{0};

class ServerTestSchedule : public testing::Test {
protected:
    ServerTestSchedule()
    {
        FakeNow = 0;
        test_.TickCount = [] { return FakeNow.load(); };
        test_.ErrorTexts = {"socket", "unknown host", "no answer", "timeout", "format", "unknown"};
        test_.MakeWorker = [this](int Index, int Code, const std::string& HostName) {
            return DelayedHosts(plan_)(Index, Code, HostName);
        };
        test_.OnReport = [this](const TTestReport& Report) { reports_.push_back(Report); };
    }

    // Hosts "h<i>" answering after Delay(i) ms, failing when Fails(i).
    std::vector<TTestHost> Hosts(int Count, uint32_t (*Delay)(int), bool (*Fails)(int) = [](int) { return false; })
    {
        std::vector<TTestHost> hosts;
        for (int i = 0; i < Count; ++i) {
            hosts.push_back({"h" + std::to_string(i), i % 6});
            plan_["h" + std::to_string(i)] = {Delay(i), Fails(i)};
        }
        return hosts;
    }

    int Ended() const
    {
        return static_cast<int>(std::count_if(reports_.begin(), reports_.end(), [](const TTestReport& r) {
            return r.Kind == TTestReport::trTime || r.Kind == TTestReport::trError;
        }));
    }

    // Moves the clock to Now, lets the ExpectedEnded query ends due by then arrive, and ticks.
    int TickAt(uint32_t Now, int ExpectedEnded)
    {
        FakeNow = Now;
        EXPECT_TRUE(PumpUntil([&] { return Ended() == ExpectedEnded; })) << "at " << Now << " ms";
        const int started = test_.Tick();
        // The worker takes its start time when its thread runs: before the clock moves on.
        if (started >= 0) {
            EXPECT_TRUE(PumpUntil([&] {
                return std::any_of(reports_.begin(), reports_.end(), [&](const TTestReport& r) {
                    return r.Kind == TTestReport::trConnect && r.Index == started;
                });
            }));
        }
        return started;
    }

    std::map<std::string, HostPlan> plan_;
    std::vector<TTestReport> reports_;
    TServerTest test_;
};

TEST_F(ServerTestSchedule, TwentyFiveHostsStartOnePerTickAndAtMostTenAtOnce)
{
    // Every server answers 6 s after its start: the first start is at the first tick (0.5 s).
    test_.Start(Hosts(25, [](int) { return 6000u; }));
    std::vector<uint32_t> startedAt;
    const auto endedBy = [&](uint32_t Now) {
        return static_cast<int>(std::count_if(startedAt.begin(), startedAt.end(), [&](uint32_t s) { return s + 6000 <= Now; }));
    };
    uint32_t now = 500;
    for (;; now += 500) {
        const int started = TickAt(now, endedBy(now));
        if (started == TServerTest::AllStarted)
            break;
        if (started == TServerTest::NothingStarted) {
            EXPECT_EQ(test_.Running(), 10) << "at " << now << " ms";
        } else {
            EXPECT_EQ(started, static_cast<int>(startedAt.size()));
            startedAt.push_back(now);
        }
        ASSERT_LE(test_.Running(), 10);
        if (now == 5000) {
            EXPECT_EQ(test_.Running(), 10) << "at 5.0 s";
            EXPECT_EQ(test_.NextIndex(), 9);
        }
    }
    ASSERT_EQ(startedAt.size(), 25u);
    EXPECT_EQ(startedAt[9], 5000u);
    EXPECT_EQ(startedAt[10], 6500u) << "the first answer (started at 0.5 s) makes room for the eleventh";
    FakeNow = now + 10000;
    ASSERT_TRUE(PumpUntil([&] { return test_.Running() == 0; }));
    EXPECT_EQ(Ended(), 25);
    EXPECT_EQ(test_.FailedCount(), 0);

    // Each row's reports arrive in the order its worker made them.
    std::map<int, std::vector<TTestReport::TKind>> byRow;
    for (const TTestReport& r : reports_) {
        byRow[r.Index].push_back(r.Kind);
        if (r.Kind == TTestReport::trTime) {
            EXPECT_GE(r.ResponseMs, 6000);
            EXPECT_EQ(r.ServerTime, 45000.5);
        }
    }
    ASSERT_EQ(byRow.size(), 25u);
    for (const auto& [row, kinds] : byRow)
        EXPECT_EQ(kinds, (std::vector{TTestReport::trConnect, TTestReport::trDisconnect, TTestReport::trTime}))
            << "row " << row;
}

TEST_F(ServerTestSchedule, FailuresAreCountedWithTheirTexts)
{
    test_.Start(Hosts(3, [](int) { return 100u; }, [](int i) { return i != 1; }));
    TickAt(500, 0);
    TickAt(1000, 1);
    TickAt(1500, 2);
    EXPECT_EQ(TickAt(2000, 3), TServerTest::AllStarted);
    EXPECT_EQ(test_.Running(), 0);
    EXPECT_EQ(test_.FailedCount(), 2);
    std::vector<std::string> errors;
    for (const TTestReport& r : reports_)
        if (r.Kind == TTestReport::trError)
            errors.push_back(std::to_string(r.Index) + " " + r.Text);
    EXPECT_EQ(errors, (std::vector<std::string>{"0 timeout", "2 timeout"}));
}

TEST_F(ServerTestSchedule, ANewTestDropsTheReportsOfTheEarlierOne)
{
    // Two workers of the first test wait for an answer when the second test begins: they are
    // told to end, and what they report then reaches nobody.
    test_.Start(Hosts(2, [](int) { return 60000u; }));
    TickAt(500, 0);
    TickAt(1000, 0);
    ASSERT_EQ(test_.Running(), 2);
    ASSERT_TRUE(PumpUntil([&] { return reports_.size() == 2; })) << "both connected";
    reports_.clear();

    plan_["second"] = {100, false};
    test_.Start({{"second", 0}});
    EXPECT_EQ(test_.Running(), 0);
    EXPECT_EQ(TickAt(1500, 0), 0);
    FakeNow = 2000;
    ASSERT_TRUE(PumpUntil([&] { return Ended() == 1; }));
    // Let the stale error reports of the first test come in, too.
    PumpUntil([] { return false; }, 100);
    ASSERT_EQ(reports_.size(), 3u);
    for (const TTestReport& r : reports_)
        EXPECT_EQ(r.Index, 0);
    EXPECT_EQ(reports_.back().Kind, TTestReport::trTime);
    EXPECT_EQ(test_.Running(), 0);
    EXPECT_EQ(test_.FailedCount(), 0);
}

TEST_F(ServerTestSchedule, EndingWhileWorkersWaitIsPromptAndReportsNothing)
{
    auto test = std::make_unique<TServerTest>();
    test->TickCount = test_.TickCount;
    test->MakeWorker = test_.MakeWorker;
    bool reported = false;
    test->OnReport = [&](const TTestReport& Report) {
        if (Report.Kind == TTestReport::trError || Report.Kind == TTestReport::trTime)
            reported = true;
    };
    test->Start(Hosts(3, [](int) { return 600000u; }));
    for (int i = 0; i < 3; ++i)
        test->Tick();
    test.reset(); // the workers are told to end and waited for
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(reported);
}

} // namespace
