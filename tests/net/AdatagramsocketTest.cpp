/*
 * Tests the datagram socket against loopback datagram peers. A send sets the socket up and fixes
 * its destination until Close, and Receive waits for an answer, up to Timeout, only after a send.
 * Further tests cover a message handler whose Close ends a wait, an answer longer than the buffer,
 * and a failed first send that leaves the socket unconfigured.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LoopbackPeers.h"
#include "net/Asocket.h"
#include "base/Clock.h"
#include "os/Winsock.h"

namespace {

TEST(DatagramSocket, SendsAndReceivesTheAnswer)
{
    TLoopbackDatagramServer echo([](const std::string& d) { return "re:" + d; });
    TADatagramSocket socket(nullptr);
    // The default time-out is 5000.
    EXPECT_EQ(socket.Timeout, 5000);
    socket.Address = "127.0.0.1";
    socket.Port = echo.Port();
    EXPECT_EQ(socket.Send("hello", 5), 5);
    char buffer[64];
    // The peer answers "re:" plus the datagram, 3 + 5 = 8 bytes.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "re:hello");
}

TEST(DatagramSocket, ReceiveWaitsOnlyAfterASend)
{
    TLoopbackDatagramServer silent([](const std::string&) { return ""; });
    TADatagramSocket socket(nullptr);
    socket.Timeout = 300;
    socket.Address = "127.0.0.1";
    socket.Port = silent.Port();
    char buffer[8];
    uint64_t start = GetTickCount64();
    EXPECT_EQ(socket.Receive(buffer, 8), 0); // nothing sent yet: no wait
    EXPECT_LT(GetTickCount64() - start, 100u);

    ASSERT_EQ(socket.Send("x", 1), 1);
    start = GetTickCount64();
    EXPECT_EQ(socket.Receive(buffer, 8), 0);
    const uint64_t waited = GetTickCount64() - start;
    // After a send, the wait with no answer lasts about Timeout (300), bounded here between 290
    // and 2000 ms.
    EXPECT_GE(waited, 290u);
    EXPECT_LT(waited, 2000u);
}

TEST(DatagramSocket, AMessageHandlerThatClosesTheSocketEndsTheWait)
{
    TLoopbackDatagramServer silent([](const std::string&) { return ""; });
    TADatagramSocket socket(nullptr);
    socket.Timeout = 60000;
    socket.Address = "127.0.0.1";
    socket.Port = silent.Port();
    // The posted message is handled while Receive waits, and the handler's Close ends that wait
    // and releases the handle.
    const HWND window = AllocateHWnd([&](TMessage&) { socket.Close(); });
    ASSERT_EQ(socket.Send("x", 1), 1);
    std::thread poster([&] { PostMessage(window, WM_USER, 0, 0); });
    char buffer[8];
    EXPECT_EQ(socket.Receive(buffer, 8), 0); // ends long before the time-out
    poster.join();
    EXPECT_EQ(socket.Handle(), 0);
    DeallocateHWnd(window);
}

TEST(DatagramSocket, ALongerAnswerThanTheBufferFailsWithNotConnected)
{
    TLoopbackDatagramServer echo([](const std::string&) { return std::string(100, 'a'); });
    TADatagramSocket socket(nullptr);
    socket.Address = "127.0.0.1";
    socket.Port = echo.Port();
    ASSERT_EQ(socket.Send("x", 1), 1);
    char buffer[48];
    // A 100-byte answer does not fit 48 bytes: Receive returns 0 and reports WSAENOTCONN.
    EXPECT_EQ(socket.Receive(buffer, 48), 0);
    EXPECT_EQ(socket.LastError(), WSAENOTCONN);
}

TEST(DatagramSocket, TheFirstSendFixesTheDestinationUntilClose)
{
    std::atomic<int> first{0}, second{0};
    TLoopbackDatagramServer one([&](const std::string&) { ++first; return ""; });
    TLoopbackDatagramServer two([&](const std::string&) { ++second; return ""; });
    TADatagramSocket socket(nullptr);
    socket.Address = "127.0.0.1";
    socket.Port = one.Port();
    ASSERT_EQ(socket.Send("a", 1), 1);
    socket.Port = two.Port(); // no effect before Close
    ASSERT_EQ(socket.Send("b", 1), 1);
    socket.Close();
    ASSERT_EQ(socket.Send("c", 1), 1);
    // "a" and "b" reach the first server, and only "c", sent after Close, reaches the second,
    // hence 2 and 1.
    EXPECT_TRUE(PumpUntil([&] { return first == 2 && second == 1; }));
}

TEST(DatagramSocket, AFailedFirstSendLeavesItUnconfigured)
{
    TLoopbackDatagramServer echo([](const std::string& d) { return d; });
    TADatagramSocket socket(nullptr);
    int looked = 0;
    socket.OnServiceLookup = [&](TObject*, int) { ++looked; };
    socket.Address = "127.0.0.1";
    socket.Port = 0;
    socket.Service = "no-such-service";
    // Port 0 with an unknown service fails without any OnServiceLookup call and leaves no handle
    // behind.
    EXPECT_EQ(socket.Send("x", 1), 0);
    EXPECT_EQ(socket.LastError(), WSANO_DATA);
    EXPECT_FALSE(socket.LastErrorText().empty());
    EXPECT_EQ(socket.Handle(), 0);

    socket.Port = echo.Port(); // the next send sets everything up again
    // The same socket sets itself up afresh on this send, and still fires no service lookup for a
    // numeric port.
    EXPECT_EQ(socket.Send("x", 1), 1);
    EXPECT_EQ(looked, 0);
}

} // namespace
