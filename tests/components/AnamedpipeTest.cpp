/*
 * Exercises TAServerPipe and TAClientPipe, which carry named pipes over Unix domain sockets at the
 * path PipeSocketPath gives for a name. Each test runs them against each other or against socat
 * peers started as child processes. Whatever the callbacks record is kept in atomics or under a
 * mutex, and the main thread waits for it with PumpUntil. Client builds a client whose events go
 * into a TClientLog, so a test can compare the exact order of connects, disconnects and errors.
 * The cases cover chunking, error codes and texts, the instance limit, buffer bounds, teardown and
 * file-system access rights.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "base/Paths.h"
#include "components/Anamedpipe.h"
#include "os/PipeNames.h"
#include "rtl/Streams.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

// 10,000 bytes, none of them zero.
std::string Payload()
{
    // Letters a to z repeated, so no byte is zero and calls that read text up to a zero see all of
    // it.
    std::string data(10000, ' ');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

std::string PathOf(const std::string& Name)
{
    std::string path;
    // Fails the current test when the name has no socket path.
    EXPECT_TRUE(PipeSocketPath(Name, path));
    return path;
}

class NamedPipes : public testing::Test {
protected:
    void SetUp() override { UseFreshStateFolder(); }

    // What a client saw, in order: C connect, D disconnect, E<code> error.
    struct TClientLog {
        // Guards Events, which handlers may append to while the test thread reads Text.
        std::mutex Lock;
        std::string Events;
        // Atomic so that PumpUntil can poll them without taking the lock.
        std::atomic<int> Connects = 0, Disconnects = 0;
        void Add(const std::string& Event)
        {
            std::lock_guard lock(Lock);
            Events += Event;
        }
        std::string Text()
        {
            std::lock_guard lock(Lock);
            return Events;
        }
    };

    // Log is captured by reference and must outlive the returned client; errors are logged as
    // "E<code> <text>;".
    static std::unique_ptr<TAClientPipe> Client(const std::string& Name, TClientLog& Log)
    {
        auto client = std::make_unique<TAClientPipe>(nullptr);
        client->PipeName = Name;
        client->OnConnect = [&Log](TObject*) { Log.Add("C"), ++Log.Connects; };
        client->OnDisconnect = [&Log](TObject*) { Log.Add("D"), ++Log.Disconnects; };
        client->OnError = [&Log](TObject*, TAPipeError Error, const std::string& Text) {
            Log.Add("E" + std::to_string(Error) + " " + Text + ";");
        };
        return client;
    }
};

TEST_F(NamedPipes, AServerTalksToSocat)
{
    TAServerPipe server(nullptr);
    server.PipeName = "talk";
    std::mutex lock;
    std::vector<int> reads;
    std::string remote, events;
    std::atomic<bool> disconnected = false;
    int seen = 0;
    server.OnClientConnect = [&](TAPipe* client) {
        std::lock_guard guard(lock);
        remote = client->GetRemoteName();
        events += "C";
    };
    server.OnClientRead = [&](TAPipe* client) {
        std::lock_guard guard(lock);
        // ReceiveLength is the total still buffered, so its growth since the last call is the size
        // of the newest chunk.
        const int length = client->ReceiveLength();
        reads.push_back(length - seen);
        seen = length;
        if (length == 10000) { // all there: send it back and end the connection
            std::string data(10000, '\0');
            // All 10000 bytes come out in one call, leaving the buffer empty.
            EXPECT_EQ(client->ReceiveBuf(data.data(), 20000), 10000);
            EXPECT_EQ(client->ReceiveLength(), 0);
            EXPECT_EQ(client->SendText(data), 10000);
            client->Close();
        }
    };
    server.OnClientDisconnect = [&](TAPipe*) { disconnected = true; };
    server.OnError = [&](TObject*, TAPipeError Error, const std::string& Text, TAPipe*) {
        std::lock_guard guard(lock);
        events += "E" + std::to_string(Error) + Text;
    };
    server.Open();
    // The socket file appears once the server listens.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("talk")); }));
    EXPECT_TRUE(server.Active());

    const std::string folder = MakeTestFolder("socat");
    std::ofstream(folder + "/in") << Payload();
    // socat sends the file in, writes whatever comes back to out, and waits up to 10 seconds after
    // its input ends.
    const TCommandResult socat =
        RunCommand({"socat", "-t", "10", "OPEN:" + folder + "/in!!CREATE:" + folder + "/out", "UNIX-CONNECT:" + PathOf("talk")});
    ASSERT_EQ(socat.ExitCode, 0) << socat.Err;
    ASSERT_TRUE(PumpUntil([&] { return disconnected.load(); }));
    EXPECT_EQ(ReadFile(folder + "/out"), Payload());
    std::lock_guard guard(lock);
    EXPECT_EQ(events, "C");
    // The test expects socat's connection to report the user root.
    EXPECT_EQ(remote, "root");
    // Every chunk the server was told of holds between 1 and 4096 bytes.
    for (int read : reads)
        EXPECT_TRUE(read > 0 && read <= 4096) << read;

    server.Close();
    EXPECT_FALSE(server.Active());
    // Closing the server removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(PathOf("talk")));
}

TEST_F(NamedPipes, ABrokenPipeEndsThatConnectionOnly)
{
    TAServerPipe server(nullptr);
    server.PipeName = "broken";
    std::mutex lock;
    std::string events;
    std::atomic<int> connected = 0, disconnected = 0;
    const auto add = [&](const std::string& event) {
        std::lock_guard guard(lock);
        events += event;
    };
    server.OnClientConnect = [&](TAPipe*) { ++connected; };
    // The client sends and leaves without reading: sending to it goes on until its end is gone.
    server.OnClientRead = [&](TAPipe* client) {
        add("R");
        client->ReceiveText();
        const std::string block(65536, 'y');
        // The loop ends at the first send that moves fewer bytes than the block; that failure
        // reaches OnError as E1.
        while (client->SendText(block) == static_cast<int>(block.size())) {
        }
    };
    server.OnClientDisconnect = [&](TAPipe*) { add("D"), ++disconnected; };
    server.OnError = [&](TObject*, TAPipeError Error, const std::string& Text, TAPipe* client) {
        add("E" + std::to_string(Error) + " " + Text + (client ? ";" : " (no client);"));
    };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("broken")); }));

    // A one-way peer: socat sends "bye" and exits without reading.
    const TCommandResult socat = RunCommand({"sh", "-c", "echo bye | socat -u - UNIX-CONNECT:" + ShellQuote(PathOf("broken"))});
    ASSERT_EQ(socat.ExitCode, 0) << socat.Err;
    ASSERT_TRUE(PumpUntil([&] { return disconnected == 1; }));
    {
        std::lock_guard guard(lock);
        // One read, one broken-pipe error tied to that client, then its disconnect.
        EXPECT_EQ(events, "RE1 Pipe is broken;D");
    }
    // The server goes on serving.
    EXPECT_TRUE(server.Active());
    TClientLog log;
    auto next = Client("broken", log);
    next->Open();
    // Open is synchronous: the connect is logged before it returns.
    EXPECT_EQ(log.Text(), "C");
    ASSERT_TRUE(PumpUntil([&] { return connected == 2; }));
    next->Close(); // the client leaving is a disconnect, not an error
    ASSERT_TRUE(PumpUntil([&] { return disconnected == 2; }));
    std::lock_guard guard(lock);
    EXPECT_EQ(events, "RE1 Pipe is broken;DD");
}

TEST_F(NamedPipes, AClientTalksToSocat)
{
    // The folder must exist before socat can make its socket there; mode 0700 limits it to the
    // owner.
    ASSERT_TRUE(ForceDirectories(PipeFolder(), 0700));
    // socat listens on the pipe's path and echoes every byte back through cat until echo is reset.
    auto echo = std::make_unique<TPeerProcess>(
        std::vector<std::string>{"/usr/bin/socat", "UNIX-LISTEN:" + PathOf("echo") + ",mode=600", "EXEC:cat"},
        std::vector<std::string>{}, MakeTestFolder("echo") + "/log");
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("echo")); }));

    TClientLog log;
    auto client = Client("echo", log);
    std::atomic<int> reads = 0;
    client->OnRead = [&](TObject*) { ++reads; };
    // Leading backslashes are stripped from the server name, leaving ".".
    client->SetServer("\\\\.");
    EXPECT_EQ(client->ServerName(), ".");
    client->Open();
    ASSERT_TRUE(client->Active()) << log.Text();
    EXPECT_NE(client->Handle(), 0);

    // A zero byte ends the text of its 4096-byte chunk only.
    std::string data = Payload();
    data[100] = '\0';
    // Empty text sends nothing and returns 0.
    EXPECT_EQ(client->SendText(""), 0);
    EXPECT_EQ(client->SendText(data), 10000);
    ASSERT_TRUE(PumpUntil([&] { return client->ReceiveLength() == 10000; }));
    // 10000 bytes in chunks of at most 4096 make at least three reads.
    EXPECT_GE(reads, 3);
    // ReceiveText reads each 4096-byte chunk as text up to its first zero: the first stops at byte
    // 100 and drops bytes 100 to 4095, and the others come whole.
    EXPECT_EQ(client->ReceiveText(), data.substr(0, 100) + data.substr(4096));
    EXPECT_EQ(client->ReceiveLength(), 0);

    TMemoryStream stream;
    stream.Write(data.data(), 5000);
    // SendStream sends the stream's 5000 bytes, and cat returns all of them.
    EXPECT_EQ(client->SendStream(stream), 5000);
    ASSERT_TRUE(PumpUntil([&] { return client->ReceiveLength() == 5000; }));

    // The server ends: a disconnect, not an error.
    echo.reset();
    ASSERT_TRUE(PumpUntil([&] { return log.Disconnects == 1; }));
    EXPECT_EQ(log.Text(), "CD");
    EXPECT_FALSE(client->Active());
    // After the disconnect the client holds no handle.
    EXPECT_EQ(client->Handle(), 0);
}

TEST_F(NamedPipes, WithoutAConnectionEveryOperationIsAnError)
{
    TClientLog log;
    auto client = Client("none", log);
    char buffer[8];
    TMemoryStream stream;
    // Each of the six calls returns 0 or empty and logs one E2 error.
    EXPECT_EQ(client->SendBuf("x", 1), 0);
    EXPECT_EQ(client->SendText("x"), 0);
    EXPECT_EQ(client->SendStream(stream), 0);
    EXPECT_EQ(client->ReceiveBuf(buffer, 8), 0);
    EXPECT_EQ(client->ReceiveLength(), 0);
    EXPECT_EQ(client->ReceiveText(), "");
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += "E2 Pipe already closed;";
    EXPECT_EQ(log.Text(), expected);
}

TEST_F(NamedPipes, DesigningOrSwitchingToTheSameStateDoesNothing)
{
    TAServerPipe server(nullptr);
    server.PipeName = "design";
    int listens = 0;
    server.OnListen = [&](TObject*) { ++listens; };
    server.SetDesigning(true);
    server.Open();
    // In design mode Open does not listen.
    EXPECT_FALSE(server.Active());
    server.SetDesigning(false);
    server.Open();
    server.Open();
    // A second Open on an active server does not listen again, and a second Close does nothing.
    EXPECT_EQ(listens, 1);
    server.Close();
    server.Close();
    EXPECT_FALSE(server.Active());

    TClientLog log;
    auto client = Client("design", log);
    client->SetDesigning(true);
    client->Open();
    client->SetDesigning(false);
    client->Close();
    // Neither the client's Open in design mode nor its Close afterwards raises any event.
    EXPECT_EQ(log.Text(), "");
    client->SetServer("//");
    // A name of slashes only leaves an empty server name.
    EXPECT_EQ(client->ServerName(), "");
}

TEST_F(NamedPipes, OpeningFailsWithTheReason)
{
    // A pipe whose every instance is taken: it is there, but busy.
    TPipeSocket stale;
    ASSERT_EQ(stale.Listen(PathOf("stale")), TPipeResult::Done);
    ASSERT_TRUE(stale.Hide());

    struct Case {
        const char* server;
        const char* name;
        const char* error;
    };
    // A name nobody serves is not found; a server other than the local one, or ".." as the name,
    // cannot be opened; the hidden listener is busy.
    const Case cases[] = {
        {"", "nobody-serves-this", "E4 Pipe not found;"},
        {"fileserver", "stale", "E5 Cannot open pipe;"},
        {"", "..", "E5 Cannot open pipe;"},
        {".", "stale", "E3 Pipe busy;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientLog log;
        auto client = Client(c.name, log);
        client->SetServer(c.server);
        // Bounds the wait for a free instance in the busy case.
        client->WaitTimeOut = 100;
        client->Open();
        EXPECT_FALSE(client->Active());
        EXPECT_EQ(log.Text(), c.error);
    }
}

TEST_F(NamedPipes, TheServersInstancesRunOutAtTwoHundredFiftyFive)
{
    TAServerPipe server(nullptr);
    server.PipeName = "many";
    std::atomic<int> connected = 0, disconnected = 0;
    server.OnClientConnect = [&](TAPipe*) { ++connected; };
    server.OnClientDisconnect = [&](TAPipe*) { ++disconnected; };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("many")); }));

    std::vector<std::unique_ptr<TClientLog>> logs;
    std::vector<std::unique_ptr<TAClientPipe>> clients;
    for (int i = 0; i < TAServerPipe::MaxInstances; ++i) {
        logs.push_back(std::make_unique<TClientLog>());
        clients.push_back(Client("many", *logs.back()));
        clients.back()->Open();
        ASSERT_TRUE(clients.back()->Active()) << i << logs.back()->Text();
    }
    ASSERT_TRUE(PumpUntil([&] { return connected == TAServerPipe::MaxInstances; }));

    // One more waits for a free instance, and gets one when a client goes.
    TClientLog waitingLog;
    auto waiting = Client("many", waitingLog);
    std::atomic<bool> connecting = false;
    waiting->OnConnecting = [&](TObject*) { connecting = true; };
    // Open blocks until an instance is free, so it runs on its own thread while the main thread
    // closes one.
    std::thread opener([&] { waiting->Open(); });
    ASSERT_TRUE(PumpUntil([&] { return connecting.load(); }));
    clients.front()->Close();
    opener.join();
    EXPECT_EQ(waitingLog.Text(), "C");
    ASSERT_TRUE(PumpUntil([&] { return connected == TAServerPipe::MaxInstances + 1; }));

    // Freeing the server with every client connected: each client is told.
    server.Close();
    // Close reports every connection's disconnect before it returns, the late client's included.
    EXPECT_EQ(disconnected, TAServerPipe::MaxInstances + 1);
    ASSERT_TRUE(PumpUntil([&] { return waitingLog.Disconnects == 1; }));
    // Index 0 closed its own connection earlier, so it is not waited on.
    for (size_t i = 1; i < logs.size(); ++i)
        ASSERT_TRUE(PumpUntil([&] { return logs[i]->Disconnects == 1; })) << i;
}

TEST_F(NamedPipes, ClientsBeyondTheInstancesFindThePipeBusyNeverDropped)
{
    TAServerPipe server(nullptr);
    server.PipeName = "crowd";
    std::atomic<int> connected = 0, disconnected = 0;
    server.OnClientConnect = [&](TAPipe*) { ++connected; };
    server.OnClientDisconnect = [&](TAPipe*) { ++disconnected; };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("crowd")); }));

    // 300 clients at once from 20 threads: 255 get an instance and keep it; the others wait
    // their time for a free one and are told the pipe is busy.
    constexpr int Clients = 300, Threads = 20;
    std::vector<std::unique_ptr<TClientLog>> logs;
    std::vector<std::unique_ptr<TAClientPipe>> clients;
    for (int i = 0; i < Clients; ++i) {
        logs.push_back(std::make_unique<TClientLog>());
        clients.push_back(Client("crowd", *logs.back()));
        clients.back()->WaitTimeOut = 300;
    }
    std::vector<std::thread> openers;
    for (int t = 0; t < Threads; ++t)
        openers.emplace_back([&, t] {
            // Thread t opens clients t, t + 20, t + 40 and so on, so each of the 300 is opened
            // exactly once.
            for (int i = t; i < Clients; i += Threads)
                clients[static_cast<size_t>(i)]->Open();
        });
    for (std::thread& opener : openers)
        opener.join();
    ASSERT_TRUE(PumpUntil([&] { return connected == TAServerPipe::MaxInstances; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a drop would show by now
    std::map<std::string, int> outcomes;
    for (auto& log : logs)
        ++outcomes[log->Text()];
    // Each client's whole log is either a single connect or a single busy error.
    EXPECT_EQ(outcomes, (std::map<std::string, int>{{"C", TAServerPipe::MaxInstances},
                                                    {"E3 Pipe busy;", Clients - TAServerPipe::MaxInstances}}));
    // No connected client was dropped to make room for another.
    EXPECT_EQ(disconnected, 0);
    EXPECT_EQ(connected, TAServerPipe::MaxInstances);
}

TEST_F(NamedPipes, APeerThatSendsWithoutEndMeetsTheBufferBound)
{
    TAServerPipe server(nullptr);
    server.PipeName = "flood";
    // The server buffers at most 64 KiB per connection.
    server.MaxBufferLength = 64 * 1024;
    std::mutex lock;
    std::string events;
    std::atomic<int> largest = 0;
    std::atomic<bool> disconnected = false;
    server.OnClientRead = [&](TAPipe* client) { largest = std::max(largest.load(), client->ReceiveLength()); };
    server.OnClientDisconnect = [&](TAPipe*) { disconnected = true; };
    server.OnError = [&](TObject*, TAPipeError Error, const std::string& Text, TAPipe* client) {
        std::lock_guard guard(lock);
        events += "E" + std::to_string(Error) + " " + Text + (client ? ";" : " (no client);");
    };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("flood")); }));

    // The server's handler takes nothing; the peer sends until the connection ends.
    const TCommandResult socat =
        RunCommand({"timeout", "30", "socat", "-u", "/dev/zero", "UNIX-CONNECT:" + PathOf("flood")});
    EXPECT_NE(socat.ExitCode, 124) << "the peer was never stopped";
    ASSERT_TRUE(PumpUntil([&] { return disconnected.load(); }));
    EXPECT_LE(largest, 64 * 1024);
    std::lock_guard guard(lock);
    // A single buffer-full error, with no broken-pipe error after it.
    EXPECT_EQ(events, "E6 Pipe buffer full;");
}

// A client that sends without reading to a server that echoes everything: its buffer fills,
// and the connection ends on both sides although each end waits for the other to read.
TEST_F(NamedPipes, AClientThatOnlySendsToAnEchoEndsTheConnection)
{
    TAServerPipe server(nullptr);
    server.PipeName = "echo";
    std::mutex lock;
    std::string serverEvents;
    std::atomic<int> serverDisconnects = 0;
    // Sends back each chunk as soon as it is taken, so everything the client sends returns to it.
    server.OnClientRead = [](TAPipe* client) {
        char chunk[4096];
        for (int n; (n = client->ReceiveBuf(chunk, sizeof chunk)) > 0;)
            client->SendBuf(chunk, n);
    };
    server.OnClientDisconnect = [&](TAPipe*) { ++serverDisconnects; };
    server.OnError = [&](TObject*, TAPipeError Error, const std::string& Text, TAPipe*) {
        std::lock_guard guard(lock);
        serverEvents += "E" + std::to_string(Error) + " " + Text + ";";
    };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("echo")); }));

    TClientLog log;
    auto client = Client("echo", log);
    // The echoed data fills this 64 KiB bound on the client's side.
    client->MaxBufferLength = 64 * 1024;
    client->Open();
    ASSERT_EQ(log.Text(), "C");
    const std::string block(16 * 1024 * 1024, 'x'); // far more than both ends' buffers hold
    // SendText blocks while the data goes out, so it runs on its own thread while the test thread
    // pumps.
    auto sending = std::async(std::launch::async, [&] { return client->SendText(block); });
    const bool ended = sending.wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
                       PumpUntil([&] { return log.Disconnects == 1 && serverDisconnects == 1; }, 30000);
    if (!ended)
        shutdown(client->Handle(), SHUT_RDWR); // frees the threads the fault holds, so that the test ends
    ASSERT_TRUE(ended) << "the connection did not end: " << log.Text();
    // The send stops short once the connection ends.
    EXPECT_LT(sending.get(), static_cast<int>(block.size()));
    EXPECT_EQ(log.Text(), "CE6 Pipe buffer full;D");
    std::lock_guard guard(lock);
    // The server may end with no error or with a single broken pipe, depending on how its end sees
    // the close.
    EXPECT_TRUE(serverEvents.empty() || serverEvents == "E1 Pipe is broken;") << serverEvents;
}

TEST_F(NamedPipes, FreeingTheServerWithClientsConnectedIsClean)
{
    auto server = std::make_unique<TAServerPipe>(nullptr);
    server->PipeName = "twenty";
    std::atomic<int> connected = 0;
    server->OnClientConnect = [&](TAPipe* client) {
        ++connected;
        // Each connection has data on its way when the server is freed.
        client->SendText("hello");
    };
    server->Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("twenty")); }));
    std::vector<std::unique_ptr<TClientLog>> logs;
    std::vector<std::unique_ptr<TAClientPipe>> clients;
    for (int i = 0; i < 20; ++i) {
        logs.push_back(std::make_unique<TClientLog>());
        clients.push_back(Client("twenty", *logs.back()));
        clients.back()->Open();
    }
    ASSERT_TRUE(PumpUntil([&] { return connected == 20; }));
    // Destroying the server ends every connection, and each client must log one disconnect.
    server.reset();
    for (auto& log : logs)
        ASSERT_TRUE(PumpUntil([&] { return log->Disconnects == 1; }));
    // The clients go before the logs their handlers write into.
    clients.clear();
}

TEST_F(NamedPipes, AnotherUserCannotConnect)
{
    TAServerPipe server(nullptr);
    server.PipeName = "private";
    std::atomic<int> connected = 0;
    server.OnClientConnect = [&](TAPipe*) { ++connected; };
    server.Open();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(PathOf("private")); }));
    // Everything above the pipe folder may be passed through: only the folder keeps others out.
    namespace fs = std::filesystem;
    // Walks up from the pipe folder to the root, skipping the folder itself.
    for (fs::path p = PipeFolder(); p.has_parent_path() && p != p.parent_path(); p = p.parent_path()) {
        if (p == fs::path(PipeFolder()))
            continue;
        // Adds group and other search rights on every ancestor, so that only the folder's own mode
        // can keep another user out.
        fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    }
    // socat run as nobody, with no supplementary groups, must fail with Permission denied.
    const TCommandResult nobody = RunCommand({"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
                                              "socat", "-u", "/dev/null", "UNIX-CONNECT:" + PathOf("private")});
    EXPECT_NE(nobody.ExitCode, 0);
    EXPECT_NE(nobody.Err.find("Permission denied"), std::string::npos) << nobody.Err;
    // The owner still may.
    TClientLog log;
    auto owner = Client("private", log);
    owner->Open();
    // The owner's connect is logged before Open returns.
    EXPECT_EQ(log.Text(), "C");
    ASSERT_TRUE(PumpUntil([&] { return connected == 1; }));
}

} // namespace
