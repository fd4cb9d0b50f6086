/*
 * Tests TThread through TTestThread, which runs a closure as Execute and calls an optional
 * callback from its destructor as a "freed" signal. The tests cover termination waking a sleep or
 * an event wait, self-freeing threads, and ReturnValue with exceptions that escape Execute. They
 * also cover deleting a running thread, and Synchronize and OnTerminate running on the thread that
 * runs TApplication's main loop, or raising when there is none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "rtl/Application.h"
#include "rtl/Exceptions.h"
#include "rtl/SyncObjs.h"
#include "ThreadTestSupport.h"

namespace {

TEST(Thread, SelfFreeingThreadToldToTerminateWhileSleepingEndsAndFreesItself)
{
    TSimpleEvent sleeping, freed;
    auto* thread = new TTestThread(
        [&](TTestThread& self) {
            sleeping.SetEvent();
            self.Sleep(-1); // only Terminate ends it
        },
        [&] { freed.SetEvent(); });
    thread->SetFreeOnTerminate(true);
    thread->Start();
    // Waiting until the body is asleep makes Terminate hit a sleep in progress.
    ASSERT_EQ(sleeping.WaitFor(5000), wrSignaled);
    thread->Terminate();
    // The callback runs in the destructor, so this shows the thread deleted itself.
    EXPECT_EQ(freed.WaitFor(30000), wrSignaled);
    freed.WaitFor(); // never leave it running into the next test
}

TEST(Thread, TerminateWakesAPollOnTheCurrentThreadsTerminateEvent)
{
    // The test's own thread is not a TThread.
    EXPECT_EQ(TThread::CurrentThread(), nullptr);
    TThread* seen = nullptr;
    TTestThread thread([&](TTestThread&) {
        seen = TThread::CurrentThread();
        // Only Terminate setting this event ends the wait.
        seen->TerminateEvent().WaitFor(-1);
    });
    thread.Start();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(seen, &thread);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, WaitForReturnsReturnValueAndKeepsWhatEscapedExecute)
{
    TTestThread thread([](TTestThread& self) {
        self.ReturnValue = 7;
        throw Exception("failed");
    });
    thread.Start();
    // WaitFor still returns ReturnValue after Execute threw, and the exception is kept in
    // FatalException instead of escaping.
    EXPECT_EQ(thread.WaitFor(), 7);
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), Exception);
    // A finished thread cannot be started again.
    EXPECT_THROW(thread.Start(), EThread);

    TTestThread selfFreeing([](TTestThread&) {});
    selfFreeing.SetFreeOnTerminate(true);
    // WaitFor is refused on a thread set to free itself.
    EXPECT_THROW(selfFreeing.WaitFor(), EThread);
}

TEST(Thread, WhatEscapesASelfFreeingThreadIsWrittenToTheLog)
{
    TSimpleEvent freed;
    auto* thread = new TTestThread([](TTestThread&) { throw Exception("lost otherwise"); }, [&] { freed.SetEvent(); });
    thread->SetFreeOnTerminate(true);
    testing::internal::CaptureStderr();
    thread->Start();
    // Wait for the destructor before reading the captured output.
    freed.WaitFor();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lost otherwise"), std::string::npos);
}

TEST(Thread, DeletingARunningThreadTerminatesItAndWaits)
{
    std::atomic<bool> ended = false;
    auto* thread = new TTestThread([&](TTestThread& self) {
        while (!self.Terminated())
            self.Sleep(-1);
        ended = true;
    });
    thread->Start();
    // delete terminates the thread, which wakes its Sleep, then waits for it, so ended is true
    // once delete returns.
    delete thread;
    EXPECT_TRUE(ended);
}

// The test's thread runs the main loop.
class MainLoop : public testing::Test {
protected:
    TApplication app{nullptr};
};

TEST_F(MainLoop, SynchronizeAndOnTerminateRunOnTheMainLoopsThread)
{
    std::thread::id synchronizedOn, terminatedOn;
    std::string raised;
    TTestThread thread([&](TTestThread&) {
        TThread::Synchronize([&] { synchronizedOn = std::this_thread::get_id(); });
        try {
            TThread::Synchronize([] { throw Exception("handler failed"); });
        } catch (const Exception& e) {
            // An exception thrown in a synchronized call is raised again in the worker that called
            // Synchronize.
            raised = e.Message();
        }
    });
    thread.OnTerminate = [&](TObject*) {
        terminatedOn = std::this_thread::get_id();
        // Ending the loop from OnTerminate lets Run return.
        Application->Terminate();
    };
    thread.Start();
    Application->Run();
    thread.WaitFor();
    EXPECT_EQ(synchronizedOn, std::this_thread::get_id());
    EXPECT_EQ(terminatedOn, std::this_thread::get_id());
    EXPECT_EQ(raised, "handler failed");
    EXPECT_EQ(TThread::CurrentThread(), nullptr);
    // A second TApplication while one exists raises EThread.
    EXPECT_THROW(TApplication second(nullptr), EThread);
}

TEST_F(MainLoop, WaitingOnTheMainThreadServesSynchronize)
{
    int calls = 0;
    auto body = [&](TTestThread&) { TThread::Synchronize([&] { ++calls; }); };
    TTestThread waited(body);
    waited.Start();
    // WaitFor on the main thread serves pending Synchronize calls. Without that, the main thread
    // and the worker would wait on each other.
    waited.WaitFor();
    auto* deleted = new TTestThread(body);
    deleted->Start();
    // delete serves them too, which makes 2 calls.
    delete deleted;
    EXPECT_EQ(calls, 2);
}

TEST(Thread, SynchronizeRaisesWhenTheMainLoopIsGoneOrEndsMeanwhile)
{
    auto synchronize = [](TTestThread& self) {
        try {
            TThread::Synchronize([] {});
        } catch (const EThread&) {
            self.ReturnValue = 1;
        }
    };
    TTestThread withoutLoop(synchronize);
    withoutLoop.Start();
    // Without a TApplication, Synchronize raises EThread, which the body turns into 1.
    EXPECT_EQ(withoutLoop.WaitFor(), 1);

    auto app = std::make_unique<TApplication>(nullptr);
    auto queue = TMessageQueue::ForCurrentThread();
    // Drain the queue so the wake seen below comes from the worker's call.
    queue->ProcessMessages();
    TTestThread pending(synchronize);
    pending.Start();
    queue->WakeEvent().WaitFor(-1); // the call is handed over
    // Destroying the application while the call waits makes Synchronize raise.
    app.reset();
    EXPECT_EQ(pending.WaitFor(), 1);
    queue->ProcessMessages();
}

} // namespace
