#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <string>
#include <vector>

#include "os/AsyncSelect.h"
#include "os/Socket.h"
#include "os/Winsock.h"
#include "rtl/Messages.h"
#include "support/PumpUntil.h"

namespace {

constexpr UINT Notification = WM_USER + 100;
constexpr uint32_t Loopback = 0x7F000001;

std::string Name(int Event)
{
    switch (Event) {
    case FD_READ: return "read";
    case FD_WRITE: return "write";
    case FD_ACCEPT: return "accept";
    case FD_CONNECT: return "connect";
    case FD_CLOSE: return "close";
    default: return "?";
    }
}

// A hidden window of the test thread that records the notifications it gets, as "event" or
// "event:error", and runs the test's action for each.
class Recorder {
public:
    Recorder() : window_(AllocateHWnd([this](TMessage& m) { Handle(m); })) {}
    ~Recorder() { DeallocateHWnd(window_); }

    HWND Window() const { return window_; }
    // Hands over what came: waits for the Expected number of notifications (the peer's acts
    // reach the socket on their own time), then has everything due now told, so that one
    // too many shows without waiting out a time.
    std::vector<std::string> Take(size_t Expected = 0)
    {
        PumpUntil([&] { return seen_.size() >= Expected; });
        SettleSelections();
        ProcessThreadMessages();
        return std::exchange(seen_, {});
    }

    TOsSocket* Socket = nullptr; // notifications of other selections are recorded as "stale"
    std::function<void(int Event)> OnEvent;

private:
    void Handle(TMessage& m)
    {
        if (m.Msg != Notification)
            return;
        if (Socket && !IsCurrentNotification(*Socket, m)) {
            seen_.push_back("stale");
            return;
        }
        const int event = WSAGETSELECTEVENT(m.LParam);
        const int error = WSAGETSELECTERROR(m.LParam);
        seen_.push_back(Name(event) + (error ? ":" + std::to_string(error) : ""));
        if (OnEvent)
            OnEvent(event);
    }

    HWND window_;
    std::vector<std::string> seen_;
};

using Events = std::vector<std::string>;

TSocketAddress Listen(TOsSocket& Listener)
{
    EXPECT_TRUE(Listener.Create(TSocketKind::Stream));
    EXPECT_TRUE(Listener.Bind({Loopback, 0}));
    EXPECT_TRUE(Listener.Listen(5));
    TSocketAddress address;
    EXPECT_TRUE(Listener.LocalAddress(address));
    return address;
}

// A connected pair: Client is selected after connecting (so its first write notification
// says it is connected), Peer is the accepted end.
class SelectedConnection : public testing::Test {
protected:
    void SetUp() override
    {
        const TSocketAddress address = Listen(listener);
        ASSERT_TRUE(client.Create(TSocketKind::Stream));
        ASSERT_TRUE(client.Connect(address, 1000));
        ASSERT_TRUE(listener.Accept(peer));
        recorder.Socket = &client;
        ASSERT_EQ(WSAAsyncSelect(client, recorder.Window(), Notification, FD_READ | FD_WRITE | FD_CLOSE), 0);
        ASSERT_EQ(recorder.Take(1), Events{"write"});
    }

    void PeerSends(const std::string& Text) { ASSERT_EQ(peer.Send(Text.data(), static_cast<int>(Text.size())), int(Text.size())); }

    // The handler reads up to Size bytes at each read notification.
    void ReadAtEachNotification(int Size)
    {
        recorder.OnEvent = [this, Size](int Event) {
            if (Event != FD_READ)
                return;
            char buffer[64];
            const int n = client.Receive(buffer, Size);
            if (n > 0)
                received.append(buffer, static_cast<size_t>(n));
        };
    }

    TOsSocket listener, client, peer;
    Recorder recorder;
    std::string received;
};

TEST(AsyncSelect, AConnectGivesOneConnectThenOneWrite)
{
    TOsSocket listener;
    const TSocketAddress address = Listen(listener);
    TOsSocket client;
    ASSERT_TRUE(client.Create(TSocketKind::Stream));
    Recorder recorder;
    ASSERT_EQ(WSAAsyncSelect(client, recorder.Window(), Notification, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    EXPECT_EQ(recorder.Take(), Events{}); // nothing before the connect
    ASSERT_TRUE(client.StartConnect(address));
    EXPECT_EQ(recorder.Take(2), (Events{"connect", "write"}));
    EXPECT_EQ(recorder.Take(), Events{});
}

TEST(AsyncSelect, ARefusedConnectGivesOnlyTheConnectWithItsError)
{
    TOsSocket probe;
    const TSocketAddress closed = Listen(probe);
    probe.Close(); // nothing listens there now
    TOsSocket client;
    ASSERT_TRUE(client.Create(TSocketKind::Stream));
    Recorder recorder;
    ASSERT_EQ(WSAAsyncSelect(client, recorder.Window(), Notification, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    if (!client.StartConnect(closed)) { // refused at once: no notification, as on Windows
        EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
        EXPECT_EQ(recorder.Take(), Events{});
        return;
    }
    EXPECT_EQ(recorder.Take(1), Events{"connect:" + std::to_string(WSAECONNREFUSED)});
}

TEST_F(SelectedConnection, WriteComesAgainOnlyAfterASendThatWouldBlock)
{
    std::vector<char> block(65536, 'x');
    int sent = 0;
    for (int n; (n = client.Send(block.data(), int(block.size()))) > 0;)
        sent += n;
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(recorder.Take(), Events{}); // full: nothing to tell yet

    // The peer takes everything: the socket can take data again, said once.
    std::vector<char> sink(1 << 20);
    for (int drained = 0; drained < sent;) {
        ASSERT_EQ(peer.WaitReadable(2000), TSocketWait::Ready);
        const int n = peer.Receive(sink.data(), int(sink.size()));
        ASSERT_GT(n, 0);
        drained += n;
    }
    EXPECT_EQ(recorder.Take(1), Events{"write"});
    EXPECT_EQ(client.Send("y", 1), 1); // a send that did not block enables nothing
    EXPECT_EQ(recorder.Take(), Events{});
}

TEST_F(SelectedConnection, DataInPiecesGivesOneReadPerPieceWhenEachIsRead)
{
    ReadAtEachNotification(64);
    for (const char* piece : {"one", "two", "three"}) {
        PeerSends(piece);
        EXPECT_EQ(recorder.Take(1), Events{"read"}) << piece;
    }
    EXPECT_EQ(received, "onetwothree");
}

TEST_F(SelectedConnection, ReadIsNotToldAgainUntilAReceive)
{
    PeerSends("one");
    EXPECT_EQ(recorder.Take(1), Events{"read"});
    PeerSends("two");
    EXPECT_EQ(recorder.Take(), Events{}); // still unread: no second notification
    char buffer[4];
    ASSERT_EQ(client.Receive(buffer, 3), 3); // data remains: told again at once
    EXPECT_EQ(recorder.Take(1), Events{"read"});
}

TEST_F(SelectedConnection, APeerCloseComesAfterTheLastByteWasRead)
{
    ReadAtEachNotification(2); // reads lag behind: "hello" takes three reads
    PeerSends("hello");
    peer.Close();
    EXPECT_EQ(recorder.Take(4), (Events{"read", "read", "read", "close"}));
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(recorder.Take(), Events{});
}

TEST_F(SelectedConnection, AResetIsACloseWithItsError)
{
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(peer.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    peer.Close();
    EXPECT_EQ(recorder.Take(1), Events{"close:" + std::to_string(WSAECONNRESET)});
}

TEST_F(SelectedConnection, NotificationsOfAClosedSocketAreStale)
{
    PeerSends("late");
    ASSERT_EQ(client.WaitReadable(1000), TSocketWait::Ready);
    const auto queue = TMessageQueue::ForCurrentThread();
    while (!queue->WakeEvent().IsSet()) // the poller has posted; nobody handled it
        std::this_thread::yield();
    client.Close();
    ASSERT_TRUE(client.Create(TSocketKind::Stream)); // most likely under the same number
    EXPECT_EQ(recorder.Take(1), Events{"stale"});
}

TEST(AsyncSelect, AcceptIsToldOncePerAcceptWhileConnectionsWait)
{
    TOsSocket listener;
    const TSocketAddress address = Listen(listener);
    Recorder recorder;
    ASSERT_EQ(WSAAsyncSelect(listener, recorder.Window(), Notification, FD_ACCEPT), 0);
    TOsSocket first, second;
    for (TOsSocket* c : {&first, &second}) {
        ASSERT_TRUE(c->Create(TSocketKind::Stream));
        ASSERT_TRUE(c->Connect(address, 1000));
    }
    EXPECT_EQ(recorder.Take(1), Events{"accept"});
    TOsSocket accepted;
    ASSERT_TRUE(listener.Accept(accepted));
    EXPECT_EQ(recorder.Take(1), Events{"accept"}); // the second still waits
    ASSERT_TRUE(listener.Accept(accepted));
    EXPECT_EQ(recorder.Take(), Events{});
    EXPECT_FALSE(listener.Accept(accepted)); // selected: never waits
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

} // namespace
