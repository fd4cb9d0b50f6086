/*
 * Tests TTimer across threads. A fixture thread owns a window, pumps its queue and makes timers on
 * request, so the test thread can change and delete timers that tick on that other thread. Tick
 * records the ticking thread, counts ticks and holds inside true for 3 ms, so a deletion during a
 * tick can be caught. Two standalone tests run on the test thread: a slow handler must leave one
 * due tick rather than a backlog, and a handler may delete its own timer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "rtl/SyncObjs.h"
#include "rtl/Timer.h"
#include "ThreadTestSupport.h"

namespace {

using namespace std::chrono_literals;

// A private message for the window's handler. WM_NULL is sent only to make a round trip.
constexpr UINT WM_MAKE_TIMER = WM_USER + 1;
constexpr UINT WM_NULL = 0;

// A thread that pumps its own queue and makes timers on request, so that the test's
// thread can change and free timers that tick elsewhere.
class TimerThread : public testing::Test {
protected:
    void SetUp() override
    {
        TSimpleEvent ready;
        thread = std::make_unique<TTestThread>([&](TTestThread& self) {
            window = AllocateHWnd([this](TMessage& Message) {
                if (Message.Msg != WM_MAKE_TIMER)
                    return;
                // The timer is made in the handler, on the worker thread, so its ticks arrive
                // there. The pointer goes back through Result.
                auto* timer = new TTimer(nullptr);
                timer->SetInterval(static_cast<uint32_t>(Message.WParam));
                timer->OnTimer = [this](TObject* Sender) { Tick(static_cast<TTimer*>(Sender)); };
                Message.Result = reinterpret_cast<LRESULT>(timer);
            });
            ready.SetEvent();
            while (!self.Terminated())
                TMessageQueue::ForCurrentThread()->RunFor(10);
            DeallocateHWnd(window);
        });
        thread->Start();
        // Tests use window, so SetUp must wait until it exists.
        ready.WaitFor();
    }
    void TearDown() override
    {
        thread->Terminate();
        thread->WaitFor();
    }

    TTimer* MakeTimer(uint32_t Interval)
    {
        // SendMessage blocks until the worker's handler has run, then returns its Result, the new
        // timer.
        return reinterpret_cast<TTimer*>(SendMessage(window, WM_MAKE_TIMER, Interval, 0));
    }

    void Tick(TTimer* Timer)
    {
        tickedOn = std::this_thread::get_id();
        inside = true;
        std::this_thread::sleep_for(3ms); // long enough to be caught in the middle
        EXPECT_GT(Timer->Interval(), 0u); // the timer is alive while its tick runs
        inside = false;
        ++ticks;
    }

    std::unique_ptr<TTestThread> thread;
    HWND window = 0;
    // Atomic, because the worker writes these while the test thread reads them.
    std::atomic<int> ticks = 0;
    std::atomic<bool> inside = false;
    std::thread::id tickedOn;
};

TEST_F(TimerThread, TicksArriveOnTheThreadThatMadeTheTimer)
{
    TTimer* timer = MakeTimer(10);
    timer->SetEnabled(false);
    timer->SetEnabled(true); // changed from this thread, ticking on the other
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    delete timer;
    EXPECT_EQ(tickedOn, thread->ThreadID());
}

TEST_F(TimerThread, ChangingAndFreeingFromAnotherThreadWhileTicking)
{
    for (int round = 0; round < 20; ++round) {
        TTimer* timer = MakeTimer(10);
        const int before = ticks;
        // Waiting for a tick past before makes sure this timer ticks before it is changed.
        ASSERT_TRUE(PumpUntil([&] { return ticks > before; }));
        timer->SetInterval(11);
        timer->SetEnabled(false);
        timer->SetEnabled(true);
        // A delay of 0 to 6 ms moves the deletion to different points in the tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
        delete timer;
        // delete waited for any running tick to end.
        ASSERT_FALSE(inside);
        const int after = ticks;
        // SendMessage returns only after the worker handled it, so the worker has pumped its
        // queue. No new tick means none was left queued.
        SendMessage(window, WM_NULL, 0, 0); // the timer thread has pumped since
        ASSERT_EQ(ticks, after) << "a tick after the timer was freed";
    }
}

TEST(Timer, ALongHandlerLeavesOneTickDueNotABacklog)
{
    TTimer timer(nullptr);
    timer.SetInterval(50);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 1)
            std::this_thread::sleep_for(300ms); // six periods
    };
    // After 60 ms one 50 ms tick is due.
    std::this_thread::sleep_for(60ms);
    ProcessThreadMessages();
    ASSERT_EQ(ticks, 1);
    // The first handler slept through six periods, yet only one more tick arrives.
    ProcessThreadMessages();
    ProcessThreadMessages();
    EXPECT_EQ(ticks, 2);
}

TEST(Timer, AHandlerMayFreeItsTimer)
{
    auto* timer = new TTimer(nullptr);
    timer->SetInterval(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject* Sender) {
        ++ticks;
        delete static_cast<TTimer*>(Sender);
    };
    // 50 ms covers five periods, but deleting in the first tick stops the rest.
    TMessageQueue::ForCurrentThread()->RunFor(50);
    EXPECT_EQ(ticks, 1);
}

} // namespace
