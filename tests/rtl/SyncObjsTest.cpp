/*
 * Tests TCriticalSection for reentrance by its owner and exclusion of other threads. It also tests
 * the results of TEvent and TSimpleEvent waits for each kind of reset, and waking a waiter from
 * another thread.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rtl/SyncObjs.h"

namespace {

TEST(CriticalSection, TheOwnerReentersOthersAreKeptOut)
{
    TCriticalSection section;
    {
        TCriticalSectionGuard outer(section);
        TCriticalSectionGuard inner(section);
        // The owning thread may enter a third time. Leave balances this extra entry.
        ASSERT_TRUE(section.TryEnter());
        section.Leave();
        bool otherGotIn = true;
        // The section is still held twice, so another thread cannot enter.
        std::thread([&] { otherGotIn = section.TryEnter(); }).join();
        EXPECT_FALSE(otherGotIn);
    }
    bool otherGotIn = false;
    std::thread([&] {
        otherGotIn = section.TryEnter();
        if (otherGotIn)
            section.Release();
    }).join();
    EXPECT_TRUE(otherGotIn);

    // Unguarded read-modify-write would lose updates.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TCriticalSectionGuard guard(section);
                counter = counter + 1;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 10000 increments.
    EXPECT_EQ(counter, 40000);
}

TEST(Event, WaitsTimeOutOrPassByKindOfReset)
{
    struct Case {
        bool ManualReset;
        bool InitialState;
        TWaitResult First, Second;
    };
    const Case cases[] = {
        {true, false, wrTimeout, wrTimeout},
        {true, true, wrSignaled, wrSignaled}, // stays set
        {false, true, wrSignaled, wrTimeout}, // the first wait resets it
    };
    for (const Case& c : cases) {
        TEvent event(c.ManualReset, c.InitialState);
        EXPECT_EQ(event.WaitFor(10), c.First);
        EXPECT_EQ(event.WaitFor(10), c.Second);
    }

    TSimpleEvent simple;
    simple.SetEvent();
    simple.ResetEvent();
    // ResetEvent clears the set state, and WaitFor(0) returns without blocking.
    EXPECT_EQ(simple.WaitFor(0), wrTimeout);
}

TEST(Event, SetFromAnotherThreadWakesAWaiter)
{
    TEvent event(false, false);
    std::thread setter([&] { event.SetEvent(); });
    EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
    setter.join();
    // Auto-reset: the wait above consumed the signal.
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

} // namespace
