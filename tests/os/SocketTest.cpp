#include <gtest/gtest.h>

#include <cerrno>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "base/Clock.h"
#include "os/Socket.h"
#include "os/Winsock.h"

namespace {

TEST(Winsock, MapsErrnoAndResolverCodesOnce)
{
    EXPECT_EQ(WsaErrorFromErrno(ECONNREFUSED), WSAECONNREFUSED);
    // EINPROGRESS and EAGAIN share WSAEWOULDBLOCK, so a connect still in progress and an empty
    // read report the same code.
    EXPECT_EQ(WsaErrorFromErrno(EINPROGRESS), WSAEWOULDBLOCK);
    EXPECT_EQ(WsaErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
    EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), WSAETIMEDOUT);
    EXPECT_EQ(WsaErrorFromErrno(EPIPE), WSAECONNRESET);
    // Zero passes through unchanged, so "no error" stays zero after mapping.
    EXPECT_EQ(WsaErrorFromErrno(0), 0);
    EXPECT_EQ(WsaErrorFromAddrInfo(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WsaErrorFromAddrInfo(EAI_AGAIN), WSATRY_AGAIN);

    EXPECT_EQ(WsaErrorText(WSAECONNREFUSED), "No connection could be made because the target machine actively refused it.");
    EXPECT_EQ(WsaErrorText(WSAHOST_NOT_FOUND), "No such host is known.");
    // Zero and any unmapped code give an empty text, which the loops below use as the sign of a
    // missing text.
    EXPECT_EQ(WsaErrorText(0), "");
    EXPECT_EQ(WsaErrorText(12345), "");
    // Every code the mapping gives has a text.
    for (int e = 1; e < 135; ++e)
        EXPECT_NE(WsaErrorText(WsaErrorFromErrno(e)), "") << e;
    for (const int e : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_NODATA, EAI_MEMORY, EAI_SERVICE})
        EXPECT_NE(WsaErrorText(WsaErrorFromAddrInfo(e)), "") << e;
}

TEST(Winsock, NetworkErrorsThatAcceptPassesOnDoNotReadAsAFaultOfTheListener)
{
    // Linux's accept passes on what went wrong with the connection it was about to hand out;
    // a server goes on after those, and stops only for a bad handle, a non-socket or a socket
    // that does not listen (its Windows codes below, the last also that of unknown errors).
    for (const int e : {ECONNABORTED, EPROTO, ENETDOWN, ENONET, ENOPROTOOPT, EHOSTDOWN, EHOSTUNREACH, ENETUNREACH,
                        EOPNOTSUPP, ETIMEDOUT, EPERM, ENOSR, ENOBUFS, ENOMEM, EMFILE}) {
        const int code = WsaErrorFromErrno(e);
        // These three are the only codes that end a server's accept loop.
        EXPECT_TRUE(code != WSAEBADF && code != WSAENOTSOCK && code != WSAEINVAL) << e;
    }
}

TEST(Winsock, TheLastErrorBelongsToTheThread)
{
    WSASetLastError(WSAEINTR);
    int other = -1;
    // A new thread starts at zero, which shows the value set just above is not shared between
    // threads.
    std::thread([&] { other = WSAGetLastError(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(WSAGetLastError(), WSAEINTR);
    // Cleared so later tests on this thread start from zero.
    WSASetLastError(0);
}

TEST(SocketAddress, ParsesOnlyDottedQuadsAndResolvesNames)
{
    uint32_t a = 0;
    EXPECT_TRUE(ParseDottedAddress("192.0.2.1", a));
    // Each part fills one byte, most significant first: 192 is 0xC0, then 0x00, 0x02, 0x01, giving
    // 0xC0000201 in host order.
    EXPECT_EQ(a, 0xC0000201u);
    EXPECT_TRUE(ParseDottedAddress("255.255.255.255", a));
    EXPECT_EQ(a, BroadcastAddress);
    for (const char* bad : {"", "localhost", "1.2.3", "1.2.3.256", " 1.2.3.4", "1.2.3.4 "})
        EXPECT_FALSE(ParseDottedAddress(bad, a)) << bad;
    EXPECT_EQ(DottedAddress(0x7F000001), "127.0.0.1");

    ASSERT_TRUE(ResolveHostName("localhost", a));
    EXPECT_EQ(a, 0x7F000001u);
    uint16_t port = 0;
    ASSERT_TRUE(ResolveServicePort("ntp", port));
    EXPECT_EQ(port, 123);
    EXPECT_TRUE(ResolveServicePort("daytime", port));
    EXPECT_EQ(port, 13);
    EXPECT_FALSE(ResolveServicePort("no-such-service", port));
    // A service that cannot be found sets WSANO_DATA as the last error.
    EXPECT_EQ(WSAGetLastError(), WSANO_DATA);
}

// A loopback datagram socket on a port of the system's choice.
TSocketAddress BoundLoopback(TOsSocket& s)
{
    EXPECT_TRUE(s.Create(TSocketKind::Datagram));
    // Port 0 makes the system choose a free port.
    EXPECT_TRUE(s.Bind({0x7F000001, 0}));
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // Reads back the chosen port, which comes in network order and is turned into host order
    // below.
    getsockname(s.Handle(), reinterpret_cast<sockaddr*>(&a), &length);
    return {0x7F000001, ntohs(a.sin_port)};
}

TEST(Socket, ADatagramLongerThanTheBufferFailsButNamesItsSender)
{
    TOsSocket receiver, sender;
    const TSocketAddress to = BoundLoopback(receiver);
    const TSocketAddress from = BoundLoopback(sender);
    const char data[49] = {};
    // 49 bytes is one more than the receiver's 48-byte buffer; the 48-byte datagram follows it.
    ASSERT_EQ(sender.SendTo(data, 49, to), 49);
    ASSERT_EQ(sender.SendTo(data, 48, to), 48);

    char buffer[48];
    TSocketAddress seen;
    ASSERT_EQ(receiver.WaitReadable(1000), TSocketWait::Ready);
    // The oversized datagram fails with WSAEMSGSIZE, yet the sender's address is still filled in.
    EXPECT_EQ(receiver.ReceiveFrom(buffer, 48, seen), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(seen, from);
    // Getting the 48-byte datagram next shows the long one was dropped, not left queued.
    EXPECT_EQ(receiver.ReceiveFrom(buffer, 48, seen), 48); // the long one is gone
}

TEST(Socket, WaitsEndByTimeOrByAStopEvent)
{
    TOsSocket s;
    BoundLoopback(s);
    // Nothing was sent, so the wait ends only by its 20 ms limit.
    EXPECT_EQ(s.WaitReadable(20), TSocketWait::Timeout);

    TPollableEvent stop;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop.Set();
    });
    const uint64_t start = GetTickCount64();
    // The stop event, set after 30 ms, ends a wait whose limit is 10 s.
    EXPECT_EQ(s.WaitReadable(10000, {nullptr, &stop}), TSocketWait::Stopped);
    setter.join();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    // A wait ended by the stop event sets WSAEINTR.
    EXPECT_EQ(WSAGetLastError(), WSAEINTR);
}

TEST(Socket, ConnectReportsARefusalWithItsCode)
{
    TOsSocket probe;
    // The port is held by UDP only, so a TCP connect to it is refused.
    const TSocketAddress closed = BoundLoopback(probe); // a UDP port: no TCP listener there
    TOsSocket s;
    ASSERT_TRUE(s.Create(TSocketKind::Stream));
    EXPECT_FALSE(s.Connect(closed, 1000));
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST(Socket, AcceptWaitsPastTheReceiveTimeOutUntilShutdown)
{
    TOsSocket listener;
    ASSERT_TRUE(listener.Create(TSocketKind::Stream));
    ASSERT_TRUE(listener.Bind({0x7F000001, 0}));
    // A 50 ms time-out with the client arriving after 300 ms means Accept must keep waiting
    // through about six time-outs.
    ASSERT_TRUE(listener.SetTimeouts(50));
    ASSERT_TRUE(listener.Listen(5));
    TSocketAddress address;
    ASSERT_TRUE(listener.LocalAddress(address));

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TOsSocket client;
        client.Create(TSocketKind::Stream);
        client.Connect(address, 1000);
    });
    TOsSocket accepted;
    EXPECT_TRUE(listener.Accept(accepted)); // six time-outs later
    late.join();

    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Shutdown from another thread is what ends the second Accept, which then returns false.
        listener.Shutdown();
    });
    EXPECT_FALSE(listener.Accept(accepted));
    closer.join();
}

} // namespace
