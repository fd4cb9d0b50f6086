/*
 * Tests the asynchronous client socket against loopback peers in each running mode: connecting,
 * sending and receiving, closing, failed connects, errors while opening, lookups, a send after a
 * reset and a close from another thread. EventLog hooks every handler of a client and records each
 * event with the thread it ran on, so a test can check both the order of events and which thread
 * fired them. Where a test uses an EventLog it declares it before the client, so the client,
 * destroyed first, can still report into it. Most tests open the client, wait on this thread with
 * PumpUntil for a condition, then check what was recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "LoopbackPeers.h"
#include "net/Asocket.h"
#include "os/Winsock.h"
#include "rtl/Streams.h"

namespace {

// Every event of a client socket but OnWrite (counted) and OnRead (its text collected), in
// order, with the thread it ran on.
class EventLog {
public:
    // Points every handler of Client at this log. The handlers keep both this and Client, so both
    // must outlive any event the client can still fire. OnRead drains the received text before
    // taking the lock, so the collected text grows by each read in arrival order.
    void Watch(TAClientSocket& Client)
    {
        Client.OnConnecting = [this](TObject*) { Add("connecting"); };
        Client.OnConnect = [this](TObject*) { Add("connect"); };
        Client.OnDisconnect = [this](TObject*) { Add("disconnect"); };
        // Only counts, through the atomic writes, because it may run on a worker thread while the
        // test thread reads the count.
        Client.OnWrite = [this](TObject*) { writes++; };
        Client.OnRead = [this, &Client](TObject*) {
            const std::string text = Client.ReceiveText();
            std::lock_guard lock(mutex_);
            received_ += text;
        };
        // Records an error as "error:<kind>:<code>", the same form ConnectFailed and the tests
        // build to count matching errors. Every error must come with a non-empty text.
        Client.OnError = [this](TObject*, TASocketError Error, int Code, const std::string& Text) {
            EXPECT_FALSE(Text.empty());
            Add("error:" + std::to_string(Error) + ":" + std::to_string(Code));
        };
    }

    // Returns a copy of the names taken under the lock, so callers can inspect it while handlers
    // on other threads keep adding.
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> events;
        for (const auto& e : events_)
            events.push_back(e.first);
        return events;
    }
    // Counts through Events instead of locking here, since std::mutex is not recursive and Events
    // already takes it.
    int Count(const std::string& Event) const
    {
        const auto events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), Event));
    }
    // Returns the thread of the first event with that name, or a default-constructed id, which
    // matches no running thread, if none was recorded.
    std::thread::id ThreadOf(const std::string& Event) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.first == Event)
                return e.second;
        return {};
    }
    std::string Received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

    std::atomic<int> writes{0};

private:
    void Add(const std::string& Event)
    {
        std::lock_guard lock(mutex_);
        events_.emplace_back(Event, std::this_thread::get_id());
    }

    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> events_;
    std::string received_;
};

using Events = std::vector<std::string>;

// Opens Client in Mode to 127.0.0.1:Port.
void OpenTo(TAClientSocket& Client, TARunningMode Mode, uint16_t Port)
{
    Client.Mode = Mode;
    Client.Address = "127.0.0.1";
    Client.Port = Port;
    Client.Open();
}

// Builds the entry EventLog records for a refused connect: "error:", then seConnectFailed, then
// ":" and WSAECONNREFUSED.
std::string ConnectFailed() { return "error:" + std::to_string(seConnectFailed) + ":" + std::to_string(WSAECONNREFUSED); }

class ClientModes : public testing::TestWithParam<TARunningMode> {};

// Uses the mode's numeric value as the index into names to give each instantiated test a readable
// suffix.
std::string ModeName(const testing::TestParamInfo<TARunningMode>& Info)
{
    const char* names[] = {"ThreadBlocking", "NonBlocking", "Blocking"};
    return names[Info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ClientModes, testing::Values(rmThreadBlocking, rmNonBlocking, rmBlocking), ModeName);

TEST_P(ClientModes, ConnectsWritesReadsAndCloses)
{
    TLoopbackServer echo(TLoopbackServer::Echo);
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    OpenTo(client, GetParam(), echo.Port());
    // Waits in every mode; in thread-blocking mode the worker connects, so Active turns true only
    // some time after Open.
    ASSERT_TRUE(PumpUntil([&] { return client.Active(); }));
    EXPECT_EQ(client.RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(client.RemotePort(), echo.Port());
    EXPECT_EQ(client.LocalAddress(), "127.0.0.1");
    EXPECT_GT(client.LocalPort(), 0);
    EXPECT_GT(client.Handle(), 0);

    // SendText returns the byte count, 4 for "ping".
    EXPECT_EQ(client.SendText("ping"), 4);
    if (GetParam() == rmBlocking) { // no events after connecting: the caller polls
        ASSERT_TRUE(PumpUntil([&] { return client.ReceiveLength() == 4; }));
        EXPECT_EQ(client.ReceiveText(), "ping");
    } else {
        // In the event modes the echo arrives through OnRead, which appends it to the log.
        ASSERT_TRUE(PumpUntil([&] { return log.Received() == "ping"; }));
        EXPECT_GE(log.writes, 1);
    }

    client.Close();
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.Handle(), 0);
    // After Close the log holds exactly one connecting, one connect and one disconnect, in that
    // order, with no error between them.
    EXPECT_EQ(log.Events(), (Events{"connecting", "connect", "disconnect"}));
    // The worker connects; Close fires OnDisconnect on the thread that closes.
    EXPECT_EQ(log.ThreadOf("connect") == std::this_thread::get_id(), GetParam() != rmThreadBlocking);
    EXPECT_EQ(log.ThreadOf("disconnect"), std::this_thread::get_id());
}

TEST_P(ClientModes, AConnectToAClosedPortFailsAndASecondOpenTriesAgain)
{
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    client.Mode = GetParam();
    client.Address = "127.0.0.1";
    client.Port = ClosedPort();
    // Opens the same client twice against a port with no listener. Each attempt must add exactly
    // one connecting event and one refused-connect error, so a failed Open leaves the client
    // reusable.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        client.Open();
        ASSERT_TRUE(PumpUntil([&] { return log.Count(ConnectFailed()) == attempt; })) << attempt;
        // Also waits for the handle to clear, so the next Open starts only once the failed socket
        // is gone.
        ASSERT_TRUE(PumpUntil([&] { return client.Handle() == 0; }));
        EXPECT_EQ(log.Count("connecting"), attempt);
    }
    // LastError keeps the code of the latest failure.
    EXPECT_EQ(client.LastError(), WSAECONNREFUSED);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(log.Count("connect"), 0);
    EXPECT_EQ(log.Count("disconnect"), 0);
}

class PeerClose : public testing::TestWithParam<TARunningMode> {};

// Only the two event-driven modes: in blocking mode no events fire after connecting, so there
// would be no disconnect to wait for.
INSTANTIATE_TEST_SUITE_P(EventModes, PeerClose, testing::Values(rmThreadBlocking, rmNonBlocking), ModeName);

TEST_P(PeerClose, ReadsTheLastDataThenDisconnectsOnceOnTheEventThread)
{
    TLoopbackServer server(TLoopbackServer::SendAndClose("bye"));
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    OpenTo(client, GetParam(), server.Port());
    // The server sends "bye" and closes. The client must deliver that text through OnRead before
    // it reports the disconnect.
    ASSERT_TRUE(PumpUntil([&] { return log.Count("disconnect") == 1; }));
    EXPECT_EQ(log.Received(), "bye");
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.Handle(), 0);
    // Keeps pumping this thread's messages a while longer, so any event still queued, such as a
    // second disconnect, reaches the log before the list is checked.
    TMessageQueue::ForCurrentThread()->RunFor(100);
    EXPECT_EQ(log.Events(), (Events{"connecting", "connect", "disconnect"}));
    // In thread-blocking mode both connect and disconnect run on the worker, and in non-blocking
    // mode both run here. This differs from the first test, where Close fires disconnect on the
    // closing thread.
    const bool onWorker = GetParam() == rmThreadBlocking;
    EXPECT_EQ(log.ThreadOf("connect") != std::this_thread::get_id(), onWorker);
    EXPECT_EQ(log.ThreadOf("disconnect") != std::this_thread::get_id(), onWorker);
}

TEST(ClientSocket, MessageDrivenNotificationsComeAsWindowsGivesThem)
{
    // Three pieces with pauses, then the close: one write after the connect (no send ever
    // blocked), one read per piece, one close after the last byte.
    TLoopbackServer server([](TOsSocket& c, const TPollableEvent&) {
        // The 100 ms pause before each byte lets each piece arrive on its own, so each gives its
        // own read notification.
        for (const char* piece : {"a", "b", "c"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.Send(piece, 1);
        }
        c.Close();
    });
    // In non-blocking mode the handlers run on this thread, as the peer-close test checks, so the
    // plain vector needs no lock.
    TAClientSocket client(nullptr);
    std::vector<std::string> order;
    client.OnWrite = [&](TObject*) { order.push_back("write"); };
    client.OnRead = [&](TObject*) { order.push_back("read:" + client.ReceiveText()); };
    client.OnConnect = [&](TObject*) { order.push_back("connect"); };
    client.OnDisconnect = [&](TObject*) { order.push_back("disconnect"); };
    OpenTo(client, rmNonBlocking, server.Port());
    // Waits until the last entry is the disconnect. The full order must show exactly one write,
    // straight after connect.
    ASSERT_TRUE(PumpUntil([&] { return !order.empty() && order.back() == "disconnect"; }));
    EXPECT_EQ(order, (Events{"connect", "write", "read:a", "read:b", "read:c", "disconnect"}));
}

TEST(ClientSocket, FailuresWhileOpeningCloseTheSocket)
{
    // Each case must fail before any connect is tried: port 0 with no service name, port 65535
    // with an unknown service, and a local address to bind that is not on this machine or does not
    // parse.
    const struct {
        int port;
        const char* service;
        const char* useIp;
        TASocketError error;
    } cases[] = {
        {0, "", "", seInvalidService},
        {65535, "no-such-service", "", seInvalidService},
        {7, "", "192.0.2.1", seInvalidLocalAddress}, // not an address of this machine
        {7, "", "not an address", seInvalidLocalAddress},
    };
    for (const auto& c : cases) {
        EventLog log;
        TAClientSocket client(nullptr);
        log.Watch(client);
        // Blocking mode: Open reports the failure before it returns, so the events can be read at
        // once.
        client.Mode = rmBlocking;
        client.Address = "127.0.0.1";
        client.Port = c.port;
        client.Service = c.service;
        client.UseIp = c.useIp;
        client.Open();
        const auto events = log.Events();
        // Exactly one event, the error: no connecting, connect or disconnect.
        ASSERT_EQ(events.size(), 1u) << c.port << c.service << c.useIp;
        // rfind from position 0 matches only at the start, so this checks the prefix
        // "error:<kind>:" whatever code follows.
        EXPECT_EQ(events[0].rfind("error:" + std::to_string(c.error) + ":", 0), 0u) << events[0];
        EXPECT_EQ(client.Handle(), 0);
        EXPECT_FALSE(client.Active());
    }
}

TEST(ClientSocket, UsablePortsAreNotLookedUp)
{
    // 65534 is a port; only 0 and 65535 send Open to the service name.
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    // Counts OnServiceLookup calls.
    int looked = 0;
    client.OnServiceLookup = [&](TObject*, int) { ++looked; };
    client.Mode = rmBlocking;
    client.Address = "127.0.0.1";
    client.Port = 65534;
    client.Service = "no-such-service";
    client.Open();
    client.Close();
    EXPECT_EQ(looked, 0);
    // Whether the connect to 65534 succeeds does not matter here. Only the absence of a lookup and
    // of a service error is checked.
    EXPECT_EQ(log.Count("error:" + std::to_string(seInvalidService) + ":" + std::to_string(WSANO_DATA)), 0);
}

TEST(ClientSocket, AddressWinsOverHostAndADottedOneIsNotLookedUp)
{
    TLoopbackServer echo(TLoopbackServer::Echo);
    std::vector<std::string> lookups;
    TAClientSocket client(nullptr);
    client.OnHostLookup = [&](TObject*, const std::string& Address) { lookups.push_back(Address); };
    client.Mode = rmBlocking;
    client.Port = echo.Port();
    // Both Host and Address are set. Address is used and, being dotted, is connected to without a
    // host lookup.
    client.Host = "localhost";
    client.Address = "127.0.0.1";
    client.Open();
    EXPECT_TRUE(client.Active());
    EXPECT_TRUE(lookups.empty());
    client.Close();

    client.Address = "";
    client.Open();
    EXPECT_TRUE(client.Active());
    EXPECT_EQ(lookups, Events{"127.0.0.1"});
}

TEST(ClientSocket, DataOperationsWithoutASocketReportNotConnected)
{
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    char buffer[8];
    // Each of the four data calls on a never-opened client returns an empty result and raises one
    // not-connected error, so four matching errors are expected.
    EXPECT_EQ(client.SendBuf("x", 1), 0);
    EXPECT_EQ(client.ReceiveBuf(buffer, 8), 0);
    EXPECT_EQ(client.ReceiveLength(), 0);
    EXPECT_EQ(client.ReceiveText(), "");
    EXPECT_EQ(client.LastError(), WSAENOTCONN);
    EXPECT_EQ(log.Count("error:" + std::to_string(seNotConnected) + ":" + std::to_string(WSAENOTCONN)), 4);
}

TEST(ClientSocket, ReceiveTextNeverWaits)
{
    TLoopbackServer echo(TLoopbackServer::Echo);
    TAClientSocket client(nullptr);
    OpenTo(client, rmBlocking, echo.Port());
    ASSERT_TRUE(client.Active());
    // Nothing has been sent to the echo peer yet, so both reads must return empty at once instead
    // of blocking this blocking-mode client.
    EXPECT_EQ(client.ReceiveText(), "");
    char buffer[8];
    EXPECT_EQ(client.ReceiveBuf(buffer, 8), 0);
}

// A stream that records the size of every read.
class CountingStream : public TMemoryStream {
public:
    // Forwards to the memory stream and appends each returned size, including a final 0 at the end
    // of the data.
    int64_t Read(void* Buffer, int64_t Count) override
    {
        const int64_t n = TMemoryStream::Read(Buffer, Count);
        reads.push_back(n);
        return n;
    }
    std::vector<int64_t> reads;
};

TEST(ClientSocket, SendStreamSendsChunksOfAtMost255Bytes)
{
    std::atomic<int> arrived{0};
    // The sink counts received bytes until the peer closes or the server's stop event is set. The
    // count grows on the sink's thread, hence the atomic.
    TLoopbackServer sink([&](TOsSocket& c, const TPollableEvent& stop) {
        char buffer[1024];
        while (c.WaitReadable(-1, {&stop}) == TSocketWait::Ready) {
            const int n = c.Receive(buffer, sizeof buffer);
            if (n <= 0)
                return;
            arrived += n;
        }
    });
    TAClientSocket client(nullptr);
    OpenTo(client, rmBlocking, sink.Port());
    CountingStream stream;
    const std::string data(600, 'x');
    stream.Write(data.data(), 600);
    stream.SetPosition(0);
    EXPECT_TRUE(client.SendStream(stream));
    // 600 bytes go out in reads of 255, 255 and 90 (255 + 255 + 90 = 600), and a last read that
    // returns 0 ends the sending.
    EXPECT_EQ(stream.reads, (std::vector<int64_t>{255, 255, 90, 0}));
    EXPECT_TRUE(PumpUntil([&] { return arrived == 600; }));

    client.Close();
    stream.SetPosition(0);
    // After Close, SendStream has no socket and returns false.
    EXPECT_FALSE(client.SendStream(stream));
}

TEST(ClientSocket, ASendToAResetPeerFailsClosesAndRaisesNoSignal)
{
    // The peer resets only once the client is connected (earlier, the connect itself fails).
    TPollableEvent connected;
    // Polls in 20 ms steps until the client is connected or the server is stopping. It then closes
    // with a zero linger, so the close sends a reset instead of a normal shutdown.
    TLoopbackServer server([&connected](TOsSocket& c, const TPollableEvent& Stop) {
        while (!connected.WaitFor(20) && !Stop.IsSet()) {
        }
        const linger abort{1, 0};
        setsockopt(c.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        c.Close();
    });
    EventLog log; // outlives the client
    TAClientSocket client(nullptr);
    log.Watch(client);
    OpenTo(client, rmBlocking, server.Port());
    ASSERT_TRUE(client.Active());
    connected.Set();
    pollfd reset{client.Handle(), POLLIN, 0}; // the reset makes the socket readable
    // Waits up to 10 s for the reset to arrive, so the sends below meet a connection that is
    // already reset.
    ASSERT_EQ(poll(&reset, 1, 10000), 1);
    int result = 0;
    // Sends until the client has dropped its socket, at most ten times, so a send that still
    // returns success before the failure shows up does not end the test.
    for (int i = 0; i < 10 && client.Handle() != 0; ++i)
        result = client.SendText("after the reset");
    // The last send fails with -1, the socket is released, and exactly one send-failed error was
    // recorded with the code LastError holds. Reaching these checks also shows the failed send
    // raised no signal that ended the process.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(client.Handle(), 0);
    EXPECT_EQ(log.Count("error:" + std::to_string(seSendFailed) + ":" + std::to_string(client.LastError())), 1);
    EXPECT_TRUE(client.LastError() == WSAECONNRESET || client.LastError() == WSAECONNABORTED) << client.LastError();
    client.Close(); // no socket any more: no OnDisconnect
    EXPECT_EQ(log.Count("disconnect"), 0);
}

TEST(ClientSocket, CloseFromAnotherThreadStopsABusyWorker)
{
    // The peer sends without pause; the worker reads while another thread closes.
    TLoopbackServer flood([](TOsSocket& c, const TPollableEvent& stop) {
        const std::string block(4096, 'z');
        while (!stop.IsSet() && c.Send(block.data(), int(block.size())) > 0) {
        }
    });
    // Each of twenty rounds opens a fresh client against a peer that floods data and waits for the
    // first read. It then closes the client from a separate thread while the worker may still be
    // reading.
    for (int round = 0; round < 20; ++round) {
        auto* const client = new TAClientSocket(nullptr); // the handler reads this, never a changing holder
        std::atomic<int> reads{0};
        client->OnRead = [&](TObject*) {
            client->ReceiveText();
            ++reads;
        };
        client->Address = "127.0.0.1";
        client->Port = flood.Port();
        client->Open();
        ASSERT_TRUE(PumpUntil([&] { return reads > 0; }));
        // join waits for Close to return, so Active is checked only after the close has finished.
        std::thread([&] { client->Close(); }).join();
        EXPECT_FALSE(client->Active());
        delete client; // waits for the worker
    }
}

} // namespace
