#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/socket.h>
#include <thread>

#include "LoopbackPeers.h"
#include "net/Asocket.h"
#include "base/Clock.h"
#include "os/Winsock.h"

namespace {

using Events = std::vector<std::string>;

// What a server reported, in order.
class ServerLog {
public:
    // Tests that need more replace single handlers after Watch. A replacement that still wants the
    // event logged calls Add itself.
    void Watch(TAServerSocket& Server)
    {
        Server.OnListen = [this](TObject*) { Add("listen"); };
        Server.OnThreadStart = [this](TObject*, TAServerClientThread*) { Add("threadstart"); };
        Server.OnThreadEnd = [this](TObject*, TAServerClientThread*) { Add("threadend"); };
        Server.OnAccept = [this](TObject*, TAServerClientSocket*) { Add("accept"); };
        Server.OnAcceptEx = [this](TObject*, TAServerClientSocket*, bool&) { Add("acceptex"); };
        Server.OnClientConnect = [this](TObject*, TAServerClientSocket*) { Add("connect"); };
        Server.OnClientDisconnect = [this](TObject*, TAServerClientSocket*) { Add("disconnect"); };
        Server.OnAutoClose = [this](TObject*, TAServerClientSocket*) { Add("autoclose"); };
        Server.OnError = [this](TObject*, TASocketError Error, int Code, const std::string&, TAServerClientSocket*) {
            Add("error:" + std::to_string(Error) + ":" + std::to_string(Code));
        };
    }
    void Add(const std::string& Event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(Event);
    }
    // Returns the events so far and leaves the log empty, through std::exchange.
    Events Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    int Count(const std::string& Event)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), Event));
    }

private:
    std::mutex mutex_;
    Events events_;
};

// Opens Server on 127.0.0.1 and a free port.
void Listen(TAServerSocket& Server, TASocketType Type, TARunningMode Mode)
{
    Server.Type = Type;
    Server.Mode = Mode;
    Server.UseIp = "127.0.0.1";
    Server.Port = ClosedPort();
    Server.Open();
}

// Listen stored the chosen port in Server.Port, so this reads it back as the port number clients
// connect to.
uint16_t PortOf(const TAServerSocket& Server) { return static_cast<uint16_t>(Server.Port); }

// A client of the test: connects to 127.0.0.1:Port and reads what comes until the close.
std::string ReadAll(uint16_t Port, const std::string& Send = "")
{
    TOsSocket s;
    // Returns the marker "(no connect)" when the socket cannot be made or does not connect within
    // 2000 ms, so the test sees a plain mismatch.
    if (!s.Create(TSocketKind::Stream) || !s.Connect({Loopback, Port}, 2000))
        return "(no connect)";
    if (!Send.empty())
        s.Send(Send.data(), static_cast<int>(Send.size()));
    std::string text;
    char buffer[256];
    // Stops after 5 s of silence, on a close (Receive returning 0) or on an error, and returns
    // whatever arrived.
    while (s.WaitReadable(5000) == TSocketWait::Ready) {
        const int n = s.Receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// One request and its answer of Length bytes over a connection that stays open.
std::string Ask(TOsSocket& s, const std::string& Request, size_t Length, int WaitMs = 5000)
{
    s.Send(Request.data(), static_cast<int>(Request.size()));
    std::string text;
    char buffer[256];
    // Stops once Length bytes have arrived, after WaitMs of silence, or when the peer closes, so
    // the text can be shorter than Length.
    while (text.size() < Length && s.WaitReadable(WaitMs) == TSocketWait::Ready) {
        const int n = s.Receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class StreamServer : public testing::Test {
protected:
    // Watch runs before Listen so the listen event is captured. A failed ASSERT here ends only
    // Open, not the calling test.
    void Open(TARunningMode Mode = rmThreadBlocking)
    {
        log.Watch(server);
        Listen(server, stStream, Mode);
        ASSERT_TRUE(server.Active());
    }

    ServerLog log; // outlives the server, whose threads report to it
    TAServerSocket server{nullptr};
};

TEST_F(StreamServer, AHandlerThatRepliesAndClosesSeesTheEventsInOrder)
{
    Open();
    // Logs, sends "time" and closes at once, so ReadAll gets exactly "time" followed by the close.
    server.OnClientConnect = [this](TObject*, TAServerClientSocket* Client) {
        log.Add("connect");
        Client->SendText("time");
        Client->Close();
    };
    EXPECT_EQ(ReadAll(PortOf(server)), "time");
    // The server drops the connection from its lists before the last two events fire: wait for them.
    ASSERT_TRUE(PumpUntil([&] {
        return server.NumThreads() == 0 && server.NumClients() == 0 && log.Count("disconnect") == 1;
    }));
    // Each connection has its own thread: threadstart precedes accept, and threadend comes before
    // disconnect.
    EXPECT_EQ(log.Take(), (Events{"listen", "threadstart", "accept", "acceptex", "connect", "threadend", "disconnect"}));
}

TEST_F(StreamServer, ARefusedConnectionIsRemovedAtOnce)
{
    Open();
    // Refusing in OnAcceptEx closes the connection without a connect event, so the client reads
    // nothing. Only the disconnect still fires.
    server.OnAcceptEx = [this](TObject*, TAServerClientSocket*, bool& Accept) {
        log.Add("acceptex");
        Accept = false;
    };
    EXPECT_EQ(ReadAll(PortOf(server)), "");
    // (The connection leaves the server's list before its disconnect event fires.)
    ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == 0 && log.Count("disconnect") > 0; }));
    const Events events = log.Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "connect"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "disconnect"), 1);
}

TEST_F(StreamServer, TwoHundredClientsInParallelEachGetTheirAnswer)
{
    Open();
    // Answers each read with "re:" and the received text.
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->SendText("re:" + Client->ReceiveText()); };
    // The clients connect one after the other: a burst of 200 connects overruns the backlog
    // of 5, and the system drops the surplus and tries it again only after 1, 3, 7, 15 s.
    // Then all 200 connections are open at once, and all ask at once.
    std::vector<TOsSocket> sockets(200);
    for (int i = 0; i < 200; ++i) {
        TOsSocket& s = sockets[static_cast<size_t>(i)];
        ASSERT_TRUE(s.Create(TSocketKind::Stream) && s.Connect({Loopback, PortOf(server)}, 2000));
        // Waits until each connection is counted before making the next, so the pending queue
        // stays short.
        ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == i + 1; }));
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i)
        clients.emplace_back([&, i] {
            const std::string request = std::to_string(i);
            // Each thread sends its number and waits up to 30 s for "re:" plus that number, whose
            // length is the request's plus 3.
            if (Ask(sockets[static_cast<size_t>(i)], request, request.size() + 3, 30000) == "re:" + request)
                ++answered;
        });
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(answered, 200);
    // Destroys every client socket; the server must then count none.
    sockets.clear();
    EXPECT_TRUE(PumpUntil([&] { return server.NumClients() == 0; }));
}

TEST_F(StreamServer, ClientsThatResetAtOnceDoNotStopTheServer)
{
    Open();
    server.OnClientConnect = [](TObject*, TAServerClientSocket* Client) { Client->SendText("hello"); };
    // Each socket gets a zero linger and leaves scope right after its connect, so the server meets
    // connections that are reset at once.
    for (int i = 0; i < 20; ++i) {
        TOsSocket s;
        ASSERT_TRUE(s.Create(TSocketKind::Stream));
        ASSERT_TRUE(s.Connect({Loopback, PortOf(server)}, 2000));
        const linger abort{1, 0};
        setsockopt(s.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    TOsSocket s;
    ASSERT_TRUE(s.Create(TSocketKind::Stream));
    ASSERT_TRUE(s.Connect({Loopback, PortOf(server)}, 2000));
    // A normal client connecting after all the resets is still greeted with "hello".
    EXPECT_EQ(Ask(s, "", 5), "hello");
    EXPECT_TRUE(server.Active());
}

TEST_F(StreamServer, ConnectionsBeyondMaxThreadsAreClosedBeforeAThreadIsMade)
{
    // Set before Open so the limit holds from the first connection.
    server.MaxThreads = 3;
    Open();
    server.OnClientConnect = [](TObject*, TAServerClientSocket* Client) { Client->SendText("hi"); };
    // The served connections stay open, each holding its thread.
    const auto connect = [&](TOsSocket& s) {
        // Returns the 2-byte greeting for a served connection, or an empty string when the connect
        // fails or the server closes without sending.
        return s.Create(TSocketKind::Stream) && s.Connect({Loopback, PortOf(server)}, 2000) ? Ask(s, "", 2) : "";
    };
    std::vector<TOsSocket> served(3), refused(5);
    for (TOsSocket& s : served)
        ASSERT_EQ(connect(s), "hi");
    for (TOsSocket& s : refused)
        EXPECT_EQ(connect(s), ""); // closed at once
    // Only the three served connections got a thread and an accept event; the five refused ones
    // reached neither.
    EXPECT_EQ(log.Count("threadstart"), 3);
    EXPECT_EQ(log.Count("accept"), 3);
    EXPECT_EQ(server.NumClients(), 3);
    // TakeRefused returns the number of refused connections and resets it, so a second call gives
    // 0.
    EXPECT_EQ(server.TakeRefused(), 5);
    EXPECT_EQ(server.TakeRefused(), 0);

    // Once a thread has ended, a connection is served again.
    served.pop_back();
    // Destroying the last served socket ended its connection's thread.
    ASSERT_TRUE(PumpUntil([&] { return server.NumThreads() == 2; }));
    // Makes a fresh connect on each check until one is greeted with "hi".
    EXPECT_TRUE(PumpUntil([&] {
        TOsSocket again;
        return connect(again) == "hi";
    }));
}

TEST_F(StreamServer, IdleConnectionsAreDroppedAfterTheIdleTime)
{
    // AutoClose of 1; the test expects the silent connection to be dropped no sooner than 1000 ms.
    server.AutoClose = 1;
    Open();
    TOsSocket silent, busy;
    for (TOsSocket* s : {&silent, &busy}) {
        ASSERT_TRUE(s->Create(TSocketKind::Stream));
        ASSERT_TRUE(s->Connect({Loopback, PortOf(server)}, 2000));
    }
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->ReceiveText(); };
    ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == 2; }));
    // The timer ticks every 5 s on this thread; the busy client keeps talking meanwhile.
    const uint64_t start = GetTickCount64();
    // Each check sends a byte on busy, so only silent stays idle. The 8000 limit leaves room for a
    // 5 s timer tick after the idle second.
    ASSERT_TRUE(PumpUntil(
        [&] {
            busy.Send("x", 1);
            return log.Count("autoclose") == 1;
        },
        8000));
    EXPECT_GE(GetTickCount64() - start, 1000u);
    // Only silent was dropped, through OnAutoClose, and it reads an orderly close (Receive
    // returning 0).
    EXPECT_EQ(server.NumClients(), 1);
    EXPECT_EQ(silent.WaitReadable(2000), TSocketWait::Ready);
    char c;
    EXPECT_EQ(silent.Receive(&c, 1), 0); // closed by the server
}

TEST_F(StreamServer, CloseFreesConnectionsWithoutEventsAndTheServerReopensAtOnce)
{
    Open();
    server.OnClientConnect = [](TObject*, TAServerClientSocket* Client) { Client->SendText("hi"); };
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->SendText(Client->ReceiveText()); };
    std::vector<std::unique_ptr<TOsSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<TOsSocket>());
        ASSERT_TRUE(clients.back()->Create(TSocketKind::Stream));
        ASSERT_TRUE(clients.back()->Connect({Loopback, PortOf(server)}, 2000));
        ASSERT_EQ(Ask(*clients.back(), "", 2), "hi");
    }
    ASSERT_EQ(server.NumClients(), 20);
    ASSERT_EQ(server.NumThreads(), 20);
    // Each of the 20 connection threads reports this server as its owner. Indices outside 0..19
    // give nullptr.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(server.GetClientThread(i)->Server(), &server);
    EXPECT_EQ(server.GetClientThread(-1), nullptr);
    EXPECT_EQ(server.GetClientThread(20), nullptr);
    // Clears the log, so the check after Close sees only what Close itself fired: nothing.
    log.Take();
    server.Close(); // the server closes first: its ends of the connections linger
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.NumClients(), 0);
    EXPECT_EQ(server.NumThreads(), 0);
    EXPECT_EQ(server.Handle(), 0);
    EXPECT_EQ(log.Take(), Events{});

    // Reopens the same port at once, although the server's ends of the old connections still
    // linger there.
    server.Open();
    ASSERT_TRUE(server.Active()) << "reopening port " << server.Port;
    TOsSocket again;
    ASSERT_TRUE(again.Create(TSocketKind::Stream));
    ASSERT_TRUE(again.Connect({Loopback, PortOf(server)}, 2000));
    EXPECT_EQ(Ask(again, "", 2), "hi");
}

TEST_F(StreamServer, AConnectionClosedInsideItsHandlerIsFreedAfterIt)
{
    Open();
    std::atomic<int> readsAfterClose{0};
    // Closes the connection inside its own read handler. The client object must stay valid and
    // answer Active and Server until the handler returns.
    server.OnClientRead = [&](TObject*, TAServerClientSocket* Client) {
        const std::string text = Client->ReceiveText();
        if (text == "late")
            ++readsAfterClose;
        Client->Close();
        EXPECT_FALSE(Client->Active()); // still there to be asked
        EXPECT_EQ(Client->Server(), &server);
    };
    TOsSocket s;
    ASSERT_TRUE(s.Create(TSocketKind::Stream));
    ASSERT_TRUE(s.Connect({Loopback, PortOf(server)}, 2000));
    s.Send("bye", 3);
    ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == 0; }));
    // "late" is sent after the server has dropped the connection, so no handler may read it.
    s.Send("late", 4);
    server.Close(); // returns once the connection's thread has ended
    // Close waited for the connection's thread, so any read of "late" would already be counted.
    EXPECT_EQ(readsAfterClose, 0);
}

TEST_F(StreamServer, OnClientWriteFiresRoundAfterRoundWhenAssigned)
{
    std::atomic<int> writes{0};
    // Set before Open so the handler is in place from the first connection.
    server.OnClientWrite = [&](TObject*, TAServerClientSocket*) { ++writes; };
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->SendText(Client->ReceiveText()); };
    Open();
    TOsSocket s;
    ASSERT_TRUE(s.Create(TSocketKind::Stream));
    ASSERT_TRUE(s.Connect({Loopback, PortOf(server)}, 2000));
    EXPECT_TRUE(PumpUntil([&] { return writes >= 10; })); // the socket can always take data here
    EXPECT_EQ(Ask(s, "ping", 4), "ping");
    server.Close(); // before the count it writes goes
}

TEST_F(StreamServer, MessageDrivenServersAcceptReadAndSeeTheClose)
{
    Open(rmNonBlocking);
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->SendText("re:" + Client->ReceiveText()); };
    TOsSocket s;
    ASSERT_TRUE(s.Create(TSocketKind::Stream));
    ASSERT_TRUE(s.Connect({Loopback, PortOf(server)}, 2000));
    s.Send("hi", 2);
    std::string answer;
    // Reads with a zero wait inside PumpUntil, so this thread keeps pumping the messages that
    // drive the server.
    ASSERT_TRUE(PumpUntil([&] {
        char buffer[16];
        if (s.WaitReadable(0) == TSocketWait::Ready) {
            const int n = s.Receive(buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
        return answer == "re:hi";
    }));
    s.Close();
    ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == 0; }));
    // A message-driven server has no connection threads, so no threadstart or threadend events
    // appear.
    EXPECT_EQ(log.Take(), (Events{"listen", "accept", "acceptex", "connect", "disconnect"}));
}


// A burst of connects waits in the system's queue until the server accepts: a message-driven
// server accepts only while this thread pumps its messages, which it does not during the burst.
// (A queue of 5 would leave the seventh connect waiting for a SYN sent again a second later.)
TEST_F(StreamServer, ABurstOfConnectsIsQueuedUntilAccepted)
{
    Open(rmNonBlocking);
    // The burst is capped at 64 and at the limit MaxListenBacklog returns.
    const int burst = std::min(64, MaxListenBacklog());
    std::vector<std::unique_ptr<TOsSocket>> clients;
    for (int i = 0; i < burst; ++i) {
        clients.push_back(std::make_unique<TOsSocket>());
        ASSERT_TRUE(clients.back()->Create(TSocketKind::Stream));
        // The 500 ms connect limit is shorter than the one-second SYN retry, so a connect the
        // queue had dropped would fail here.
        ASSERT_TRUE(clients.back()->Connect({Loopback, PortOf(server)}, 500)) << "connect " << i;
    }
    // Only once this thread pumps messages does the server accept the whole queued burst.
    EXPECT_TRUE(PumpUntil([&] { return server.NumClients() == burst; }));
}
TEST_F(StreamServer, AMessageDrivenServerClosesFromAnotherThread)
{
    Open(rmNonBlocking);
    server.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->SendText(Client->ReceiveText()); };
    std::vector<std::unique_ptr<TOsSocket>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<TOsSocket>());
        ASSERT_TRUE(clients.back()->Create(TSocketKind::Stream));
        ASSERT_TRUE(clients.back()->Connect({Loopback, PortOf(server)}, 2000));
    }
    ASSERT_TRUE(PumpUntil([&] { return server.NumClients() == 5; }));
    log.Take();
    std::atomic<bool> closed{false};
    // Close runs on another thread while this thread keeps sending on every connection and pumping
    // the notifications those sends cause.
    std::thread closer([&] {
        server.Close();
        closed = true;
    });
    // The notifications keep coming to this thread meanwhile.
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& c : clients)
            c->Send("x", 1);
        return closed.load();
    }));
    closer.join();
    EXPECT_EQ(server.NumClients(), 0);
    // Close freed all connections without firing any event.
    EXPECT_EQ(log.Take(), Events{});
}

TEST_F(StreamServer, OpeningFailuresLeaveTheServerClosed)
{
    Open();
    const struct {
        int port;
        const char* service;
        TASocketError error;
    } cases[] = {
        {0, "", seInvalidService},
        {65535, "no-such-service", seInvalidService},
        {server.Port, "", seInvalidLocalAddress}, // busy
    };
    // Each case uses a fresh server and log. The third case asks for the port the running server
    // holds, so its bind fails as a local-address error. Every case must record one error of the
    // expected kind and leave the server inactive without a handle.
    for (const auto& c : cases) {
        ServerLog otherLog;
        TAServerSocket other(nullptr);
        otherLog.Watch(other);
        other.UseIp = "127.0.0.1";
        other.Port = c.port;
        other.Service = c.service;
        other.Open();
        const Events events = otherLog.Take();
        ASSERT_EQ(events.size(), 1u) << c.port;
        EXPECT_EQ(events[0].rfind("error:" + std::to_string(c.error) + ":", 0), 0u) << events[0];
        EXPECT_FALSE(other.Active());
        EXPECT_EQ(other.Handle(), 0);
    }
}

TEST(BlockingServer, WaitsForOneConnectionLongerThanTheTimeOut)
{
    ServerLog log;
    TAServerSocket server(nullptr);
    log.Watch(server);
    server.Mode = rmBlocking;
    // Timeout 100 is far below the 400 ms before the client connects, yet Open keeps waiting.
    server.Timeout = 100;
    server.UseIp = "127.0.0.1";
    server.Port = ClosedPort();
    // Connects after 400 ms and keeps the socket open 200 ms more, so the server sees a live
    // connection.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        TOsSocket s;
        s.Create(TSocketKind::Stream);
        s.Connect({Loopback, PortOf(server)}, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    server.Open(); // returns with the connection
    late.join();
    EXPECT_TRUE(server.Active());
    EXPECT_EQ(server.NumClients(), 1);
    // Blocking mode fires no thread events, and Close below fires no disconnect.
    EXPECT_EQ(log.Take(), (Events{"listen", "accept", "acceptex", "connect"}));
    server.Close();
    EXPECT_EQ(log.Take(), Events{});
}

TEST(BlockingServer, CloseFromAnotherThreadEndsTheWaitQuietly)
{
    ServerLog log;
    TAServerSocket server(nullptr);
    log.Watch(server);
    server.Mode = rmBlocking;
    server.UseIp = "127.0.0.1";
    server.Port = ClosedPort();
    std::atomic<bool> listening{false};
    // Replaces the logged handler so the closer thread can wait until listening begins before it
    // calls Close.
    server.OnListen = [&](TObject*) {
        log.Add("listen");
        listening = true;
    };
    std::thread closer([&] {
        while (!listening)
            std::this_thread::yield();
        server.Close();
    });
    // Open blocks waiting for a connection until the closer's Close ends it, without recording an
    // error.
    server.Open();
    closer.join();
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(log.Take(), Events{"listen"});
}

class DatagramServer : public testing::Test {
protected:
    // The client binds to loopback on port 0 so the system picks a port, giving the server an
    // address to answer.
    void SetUp() override
    {
        log.Watch(server);
        Listen(server, stDatagram, rmThreadBlocking);
        ASSERT_TRUE(server.Active());
        ASSERT_TRUE(client.Create(TSocketKind::Datagram));
        ASSERT_TRUE(client.Bind({Loopback, 0}));
    }

    // Sends Datagram to the server and returns its answer. It returns "(none)" after 2 s without
    // one, or "(failed)" when the receive fails.
    std::string Exchange(const std::string& Datagram)
    {
        client.SendTo(Datagram.data(), static_cast<int>(Datagram.size()), {Loopback, PortOf(server)});
        char buffer[256];
        TSocketAddress from;
        if (client.WaitReadable(2000) != TSocketWait::Ready)
            return "(none)";
        const int n = client.ReceiveFrom(buffer, sizeof buffer, from);
        return n < 0 ? "(failed)" : std::string(buffer, static_cast<size_t>(n));
    }

    ServerLog log;
    TAServerSocket server{nullptr};
    TOsSocket client;
};

TEST_F(DatagramServer, AnswersGoToTheSenderAndEmptyDatagramsArrive)
{
    std::string sender;
    server.OnDatagram = [&](TObject*, TAServerDatagramSocket* Client) {
        EXPECT_EQ(Client->RemoteAddress(), "0.0.0.0");
        char buffer[48];
        // ReceiveBuf returns a negative count when the datagram exceeds the 48-byte buffer, as the
        // 120-byte case shows.
        const int n = Client->ReceiveBuf(buffer, sizeof buffer);
        sender = Client->RemoteAddress();
        const std::string answer = n < 0 ? "too long" : "got " + std::to_string(n);
        // SendBuf answers the sender of the datagram just read.
        EXPECT_EQ(Client->SendBuf(answer.data(), static_cast<int>(answer.size())), static_cast<int>(answer.size()));
    };
    EXPECT_EQ(Exchange("hello"), "got 5");
    EXPECT_EQ(sender, "127.0.0.1");
    EXPECT_EQ(Exchange(""), "got 0");
    EXPECT_EQ(Exchange(std::string(120, 'x')), "too long");
    EXPECT_EQ(Exchange("still here"), "got 10");
    // A datagram server fires no events but listen.
    EXPECT_EQ(log.Take(), Events{"listen"});
}

TEST_F(DatagramServer, ABurstIsAnsweredInOrderDatagramByDatagram)
{
    // Sent before the server reads, they are taken in batches and handed out one by one.
    server.OnDatagram = [](TObject*, TAServerDatagramSocket* Client) {
        char buffer[48];
        const int n = Client->ReceiveBuf(buffer, sizeof buffer);
        const std::string answer = n < 0 ? "too long" : "got " + std::string(buffer, static_cast<size_t>(n));
        Client->SendBuf(answer.data(), static_cast<int>(answer.size()));
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // Datagram 10 is 120 bytes and datagram 20 is empty, covering both edge cases inside the
        // burst.
        const std::string datagram = i == 10 ? std::string(120, 'x') : i == 20 ? "" : std::to_string(i);
        client.SendTo(datagram.data(), static_cast<int>(datagram.size()), {Loopback, PortOf(server)});
        expected.push_back(i == 10 ? "too long" : "got " + datagram);
    }
    std::vector<std::string> answers;
    char buffer[64];
    TSocketAddress from;
    while (answers.size() < expected.size() && client.WaitReadable(2000) == TSocketWait::Ready) {
        const int n = client.ReceiveFrom(buffer, sizeof buffer, from);
        // A failed receive counts as an empty answer, so the list still lines up with expected.
        answers.emplace_back(buffer, static_cast<size_t>(std::max(n, 0)));
    }
    EXPECT_EQ(answers, expected);
}

TEST_F(DatagramServer, ADatagramNoHandlerReadIsDropped)
{
    int calls = 0;
    server.OnDatagram = [&](TObject*, TAServerDatagramSocket* Client) {
        // The first datagram is left unread and gets no answer. The next call receives the
        // following datagram, not the old one.
        if (++calls == 1)
            return; // not read: dropped
        char buffer[16];
        const int n = Client->ReceiveBuf(buffer, sizeof buffer);
        Client->SendBuf(buffer, n);
    };
    client.SendTo("first", 5, {Loopback, PortOf(server)});
    EXPECT_EQ(Exchange("second"), "second");
    EXPECT_EQ(calls, 2);
}

TEST_F(DatagramServer, SendBufBeforeReceiveBufSendsNothing)
{
    // -2 marks that the handler has not run yet; SendBuf must return 0 when no datagram has been
    // read.
    std::atomic<int> result{-2};
    server.OnDatagram = [&](TObject*, TAServerDatagramSocket* Client) { result = Client->SendBuf("x", 1); };
    client.SendTo("a", 1, {Loopback, PortOf(server)});
    EXPECT_TRUE(PumpUntil([&] { return result != -2; }));
    EXPECT_EQ(result, 0);
}

TEST_F(DatagramServer, TwoHundredClientsInParallelEachGetTheirAnswer)
{
    server.OnDatagram = [](TObject*, TAServerDatagramSocket* Client) {
        char buffer[64];
        const int n = Client->ReceiveBuf(buffer, sizeof buffer);
        if (n > 0)
            Client->SendBuf(buffer, n);
    };
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i)
        clients.emplace_back([&, i] {
            TOsSocket s;
            s.Create(TSocketKind::Datagram);
            s.Bind({Loopback, 0});
            const std::string request = "request " + std::to_string(i);
            for (int attempt = 0; attempt < 3; ++attempt) { // datagrams may be lost under load
                s.SendTo(request.data(), static_cast<int>(request.size()), {Loopback, PortOf(server)});
                char buffer[64];
                TSocketAddress from;
                // An answer counts only if its length equals the request's.
                if (s.WaitReadable(2000) == TSocketWait::Ready &&
                    s.ReceiveFrom(buffer, sizeof buffer, from) == static_cast<int>(request.size())) {
                    ++answered;
                    return;
                }
            }
        });
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(answered, 200);
}

// Once Close has returned the port is free: a program that opens it at once (here a socket
// that reuses nothing) binds it. The threads of the server must have let go of it by then.
TEST(ServerClose, LetsGoOfThePortBeforeItReturns)
{
    // For each type, 100 rounds of Close, then binding the same port with a fresh socket, then
    // reopening.
    for (const TASocketType type : {stStream, stDatagram}) {
        SCOPED_TRACE(type == stStream ? "stream" : "datagram");
        TAServerSocket server(nullptr);
        Listen(server, type, rmThreadBlocking);
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(server.Active());
            server.Close();
            TOsSocket other;
            ASSERT_TRUE(other.Create(type == stStream ? TSocketKind::Stream : TSocketKind::Datagram));
            // The bind succeeds only if Close left nothing holding the port.
            ASSERT_TRUE(other.Bind({Loopback, PortOf(server)})) << "round " << i;
            other.Close();
            server.Open();
        }
    }
}

} // namespace
