/*
 * Tests message targets bound to the thread that creates them. Messages posted or sent from any
 * thread run on that thread, in posting order, when it pumps its queue. A handler may pump again.
 * A target that is destroyed, or whose thread has ended, takes nothing. Run returns a quit's code
 * once the messages posted before it are handled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Messages.h"
#include "ThreadTestSupport.h"

namespace {

constexpr UINT WM_TEST = WM_USER + 1;

// A message target on the test's thread that records what reaches it, and where.
class Target : public testing::Test {
protected:
    void SetUp() override
    {
        // Records each message before the test's handler runs, so a handler that pumps again still
        // leaves the outer message listed first.
        window = AllocateHWnd([this](TMessage& Message) {
            received.push_back(Message.WParam);
            receivedOn.push_back(std::this_thread::get_id());
            if (handler)
                handler(Message);
        });
    }
    void TearDown() override { DeallocateHWnd(window); }

    HWND window = 0;
    std::function<void(TMessage&)> handler;
    std::vector<WPARAM> received;
    std::vector<std::thread::id> receivedOn;
};

TEST_F(Target, MessagesPostedFromAnotherThreadArriveInOrderOnTheOwnersThread)
{
    std::thread poster([&] {
        for (WPARAM i = 1; i <= 100; ++i)
            EXPECT_TRUE(PostMessage(window, WM_TEST, i, 0));
    });
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 100; }));
    poster.join();
    for (WPARAM i = 0; i < 100; ++i)
        ASSERT_EQ(received[i], i + 1);
    EXPECT_EQ(receivedOn.front(), std::this_thread::get_id());
    EXPECT_EQ(receivedOn.back(), std::this_thread::get_id());
}

TEST_F(Target, AHandlerMayPumpAgain)
{
    std::vector<std::string> log;
    handler = [&](TMessage& Message) {
        if (Message.WParam != 1) {
            log.push_back(std::to_string(Message.WParam));
            return;
        }
        log.push_back("1 begins");
        PostMessage(window, WM_TEST, 2, 0);
        PostMessage(window, WM_TEST, 3, 0);
        // The nested pump delivers 2 and 3 before the handler of 1 returns.
        ProcessThreadMessages();
        log.push_back("1 ends");
    };
    PostMessage(window, WM_TEST, 1, 0);
    ProcessThreadMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"1 begins", "2", "3", "1 ends"}));
}

TEST_F(Target, MessagesForADestroyedTargetAreDropped)
{
    HWND other = AllocateHWnd([&](TMessage&) { FAIL() << "delivered to a destroyed target"; });
    ASSERT_TRUE(PostMessage(other, WM_TEST, 1, 0));
    // The queued message and a 10 ms timer give the destroyed target something to receive.
    // RunFor(30) below leaves time for the timer to fire, and the handler fails the test if
    // anything arrives.
    ASSERT_NE(SetTimer(other, 1, 10), 0u);
    DeallocateHWnd(other);
    EXPECT_FALSE(PostMessage(other, WM_TEST, 2, 0));
    EXPECT_EQ(SendMessage(other, WM_TEST, 3, 0), 0);
    EXPECT_EQ(SetTimer(other, 1, 10), 0u);
    TMessageQueue::ForCurrentThread()->RunFor(30);
}

TEST_F(Target, SendMessageReturnsTheHandlersResultFromTheOwnersThread)
{
    handler = [](TMessage& Message) { Message.Result = static_cast<LRESULT>(Message.WParam) * 2; };
    // Returns the handler's Result, 4 doubled.
    EXPECT_EQ(SendMessage(window, WM_TEST, 4, 0), 8);

    LRESULT fromOtherThread = 0;
    // The sending thread waits until this thread pumps and runs the handler, and then it gets 21
    // doubled, 42.
    std::thread sender([&] { fromOtherThread = SendMessage(window, WM_TEST, 21, 0); });
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
    sender.join();
    EXPECT_EQ(fromOtherThread, 42);
    EXPECT_EQ(receivedOn.back(), std::this_thread::get_id());

    // A target whose thread has ended takes nothing.
    HWND orphan = 0;
    std::thread([&] { orphan = AllocateHWnd([](TMessage& Message) { Message.Result = 1; }); }).join();
    EXPECT_FALSE(PostMessage(orphan, WM_TEST, 0, 0));
    EXPECT_EQ(SendMessage(orphan, WM_TEST, 0, 0), 0);
    DeallocateHWnd(orphan);
}

TEST_F(Target, RunEndsWithTheQuitAfterWhatWasPostedBefore)
{
    auto queue = TMessageQueue::ForCurrentThread();
    handler = [](TMessage& Message) {
        if (Message.WParam == 2)
            PostQuitMessage(3);
    };
    std::thread poster([&] {
        PostMessage(window, WM_TEST, 1, 0);
        queue->PostQuit(5);
    });
    // Message 1, posted before the quit, is handled, and Run then returns the code 5 given to
    // PostQuit.
    EXPECT_EQ(queue->Run(), 5);
    poster.join();
    EXPECT_EQ(received, (std::vector<WPARAM>{1}));

    PostMessage(window, WM_TEST, 2, 0);
    // The handler of 2 posts a quit with code 3, and RunFor reports it with false; with that quit
    // taken, RunFor(0) returns true.
    EXPECT_FALSE(queue->RunFor(5000));
    EXPECT_TRUE(queue->RunFor(0));
}

} // namespace
