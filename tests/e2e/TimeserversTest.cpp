#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Clock.h"
#include "net/Atimeclient.h"
#include "os/Socket.h"
#include "service/Multicastthread.h"
#include "service/Tikkoraserv.h"
#include "support/Command.h"
#include "support/ConnectFlood.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

constexpr uint32_t Loopback = 0x7F000001;

void SetUtcNow(TDateTime Utc)
{
    int code;
    std::string text;
    ASSERT_TRUE(ClockSetUtcMilliseconds(DateTimeToUnixMs(Utc), code, text)) << text;
}

// Threads of a TCP server that have counted themselves out and are still ending: on a loaded
// machine they may wait a while for the processor, and the sanitizer builds' thread exit takes
// long (over three hundred were seen ending at once under ASan beside another suite). The bound
// without them is what counts (TimeServers.TcpConnectionsBeyondTheBoundGetNoThread holds it
// exactly); this allowance, as many as the bound, only keeps a flood from growing threads
// without end.
constexpr int FewEnding = TTikkoraService::MaxConnections;

// What waits in the kernel for the server on Port of this network: connections not yet accepted
// (TCP) or bytes of datagrams not yet read (UDP).
unsigned long Waiting(const std::string& Protocol, uint16_t Port)
{
    std::ifstream table("/proc/net/" + Protocol);
    std::string line;
    std::getline(table, line); // the heading
    unsigned long waiting = 0;
    while (std::getline(table, line)) {
        unsigned localPort = 0, state = 0;
        unsigned long queued = 0;
        if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%*x %x %*x:%lx", &localPort, &state, &queued) == 3 &&
            localPort == Port && (Protocol == "udp" || state == 0x0A)) // TCP: the listening socket's queue
            waiting += queued;
    }
    return waiting;
}

// The service's time servers in a network of the test's own, on their real ports, asked by
// real clients.
class TimeServersOnTheWire : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        UseFreshStateFolder();
        SetSimulatedClockOffset(0);
    }
    void TearDown() override
    {
        worker.reset();
        SetSimulatedClockOffset(0);
    }

    void StartServers(TTikkoraPorts Ports = {})
    {
        worker = std::make_unique<TTikkoraService>(&owner, Ports);
        for (TAServerSocket* server : {worker->SntpServer, worker->TimeTcpServer, worker->TimeUdpServer,
                                       worker->DaytimeTcpServer, worker->DaytimeUdpServer}) {
            server->SetActive(true);
            ASSERT_TRUE(server->Active());
        }
    }

    void SetSynchronised(bool Synchronised)
    {
        worker->ChangeClockStatus([&](TATikkoraClockStatus& Status, TTikkoraService::TServedSync& Served) {
            Status.Addr = "192.0.2.1";
            Status.DateTime = NowUTC();
            Served = {Synchronised, 0.5, 2, GetTickCount64()};
        });
    }

    TComponent owner{nullptr};
    std::unique_ptr<TTikkoraService> worker;
};

TEST_F(TimeServersOnTheWire, SntpClientsMeasureTheServersClock)
{
    StartServers();
    SetSimulatedClockOffset(3000);
    SetSynchronised(true);

    const TCommandResult ntpdig = RunCommand({"ntpdig", "-j", "-t", "2", "127.0.0.1"});
    EXPECT_EQ(ntpdig.ExitCode, 0) << ntpdig.Out << ntpdig.Err;
    EXPECT_NE(ntpdig.Out.find("\"stratum\":2"), std::string::npos) << ntpdig.Out;
    // The offset lies within the error ntpdig gives ("precision": the server's dispersion and half
    // the exchange's round trip, which a loaded machine stretches), and the dropped milliseconds.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(ntpdig.Out, found, std::regex(R"("offset":([-0-9.]+),"precision":([0-9.]+))")))
        << ntpdig.Out;
    EXPECT_NEAR(std::stod(found[1]), 3.0, std::stod(found[2]) + 0.002) << ntpdig.Out;

    const std::string folder = MakeTestFolder("chrony");
    const TCommandResult chronyd = RunCommand({"timeout", "30", "chronyd", "-Q", "-u", "root", "-f", "/dev/null",
                                               "server 127.0.0.1 iburst", "pidfile " + folder + "/chronyd.pid"});
    const std::string said = chronyd.Out + chronyd.Err;
    const size_t wrong = said.find("System clock wrong by ");
    ASSERT_NE(wrong, std::string::npos) << said;
    EXPECT_NEAR(std::stod(said.substr(wrong + 22)), 3.0, 0.01) << said;

    // Unsynchronised, the server says so and standard clients refuse it.
    SetSynchronised(false);
    const TCommandResult refused = RunCommand({"ntpdig", "-t", "2", "127.0.0.1"});
    EXPECT_NE((refused.Out + refused.Err).find("leap not in sync"), std::string::npos) << refused.Out << refused.Err;
}

TEST_F(TimeServersOnTheWire, TimeAndDaytimeClientsReadTheDate)
{
    StartServers();
    const TDateTime moment = EncodeDateTime(2031, 5, 17, 12, 0, 0, 0);
    // The clients end on the answer (the server closes; -W 1: the first datagram); their
    // time-outs only end a run whose server never answers, so a slow build still gets its answer.
    const struct {
        std::vector<std::string> Command;
        std::string Expected;
    } cases[] = {
        {{"env", "TZ=UTC", "rdate", "-p", "127.0.0.1"}, "Sat May 17 12:00:0"},
        {{"env", "TZ=UTC", "rdate", "-p", "-u", "127.0.0.1"}, "Sat May 17 12:00:0"},
        {{"sh", "-c", "nc -N -w 30 127.0.0.1 13 </dev/null"}, "17 MAY 2031 12:00:0"},
        {{"sh", "-c", "printf x | nc -u -W 1 -w 30 127.0.0.1 13"}, "17 MAY 2031 12:00:0"},
    };
    for (const auto& c : cases) {
        SetUtcNow(moment);
        const TCommandResult result = RunCommand(c.Command);
        EXPECT_NE(result.Out.find(c.Expected), std::string::npos) << c.Command.back() << ": " << result.Out << result.Err;
    }
}

TEST_F(TimeServersOnTheWire, TheListenModeReadsEveryBroadcast)
{
    worker = std::make_unique<TTikkoraService>(&owner);
    SetSimulatedClockOffset(3000);
    SetSynchronised(true);
    worker->ChangeSettings([](TATikkoraSettings& Settings) {
        Settings.Flags.set(fServerMulticast);
        Settings.MulticastInterval = 0; // every pass
    });

    TATimeClient listener(nullptr);
    listener.Protocol = tpMulticastSntp;
    listener.Interval = 20;
    struct THeard {
        int64_t Difference; // the server's time as the listener took it, less the time now
        TDateTime Now;
    };
    std::vector<THeard> heard;
    listener.OnTime = [&](TObject*) {
        const TDateTime now = NowUTC();
        heard.push_back({MilliSecondSpan(listener.UtcTime(), now), now});
    };
    listener.SetActive(true);
    ASSERT_TRUE(listener.Active()) << listener.LastErrorText();

    std::mutex sentLock;
    std::vector<TDateTime> sent; // when each broadcast was about to be made
    // Kept, not self-freeing: it sends and logs through the worker, and has ended (its delete
    // waits for it) before the worker goes.
    std::unique_ptr<TTikkoraMulticastThread> thread(new TTikkoraMulticastThread(worker->SettingsReader(), 100));
    thread->SetFreeOnTerminate(false);
    thread->OnMulticast = [&, this](TObject* Sender) {
        {
            std::lock_guard lock(sentLock);
            sent.push_back(NowUTC());
        }
        worker->SendMulticast(Sender);
    };
    thread->Start();
    ASSERT_TRUE(PumpUntil([&] { return heard.size() >= 3; }));
    thread.reset();
    // Each broadcast is heard, in order; its time is the server's then, aged by the time from its
    // making to the look at the clock (long on a loaded machine), and by nothing more.
    ASSERT_GE(sent.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_LE(heard[i].Difference, 0) << i;
        EXPECT_GE(heard[i].Difference, MilliSecondSpan(sent[i], heard[i].Now)) << i;
    }
}

TEST_F(TimeServersOnTheWire, UdpTimeAndDaytimeIgnoreTheSmallServicesPorts)
{
    StartServers({12300, 3700, 1300, 12300});
    for (uint16_t port : {3700, 1300}) {
        std::vector<std::unique_ptr<TOsSocket>> services;
        for (uint16_t source : {7, 13, 19, 37, 123}) {
            services.push_back(std::make_unique<TOsSocket>());
            ASSERT_TRUE(services.back()->Create(TSocketKind::Datagram) && services.back()->Bind({Loopback, source}));
            ASSERT_EQ(services.back()->SendTo("x", 1, {Loopback, port}), 1);
        }
        TOsSocket ordinary;
        ASSERT_TRUE(ordinary.Create(TSocketKind::Datagram) && ordinary.Bind({Loopback, 0}));
        ASSERT_EQ(ordinary.SendTo("x", 1, {Loopback, port}), 1);
        // The server takes its datagrams in order: once the last is answered, an answer to
        // any of the others would be waiting already.
        ASSERT_EQ(ordinary.WaitReadable(5000), TSocketWait::Ready) << port;
        for (const auto& service : services)
            EXPECT_NE(service->WaitReadable(0), TSocketWait::Ready) << port;
    }
}

TEST_F(TimeServersOnTheWire, AFloodLeavesTheServersWorking)
{
    StartServers();
    const int threadsBefore = ThreadCount();

    // A million random datagrams to the three UDP ports, from one socket that counts the answers.
    TOsSocket flood;
    ASSERT_TRUE(flood.Create(TSocketKind::Datagram) && flood.Bind({Loopback, 0}));
    std::mt19937 random(12345);
    std::array<uint8_t, 120> datagram;
    int validRequests = 0;
    int oversized = 0, answers = 0;
    const auto drain = [&] {
        uint8_t answer[200];
        TSocketAddress from;
        while (flood.WaitReadable(0) == TSocketWait::Ready) {
            const int received = flood.ReceiveFrom(answer, sizeof answer, from);
            if (from.Port == 123 && received != 48)
                ++oversized;
            answers += from.Port == 123;
        }
    };
    for (int i = 0; i < 1000000; ++i) {
        const size_t size = random() % datagram.size();
        for (size_t b = 0; b < size; ++b)
            datagram[b] = static_cast<uint8_t>(random());
        const uint16_t port = std::array<uint16_t, 3>{123, 37, 13}[i % 3];
        if (port == 123 && size >= 48 && (datagram[0] & 7) == 3 && ((datagram[0] >> 3) & 7) >= 1 &&
            ((datagram[0] >> 3) & 7) <= 4)
            ++validRequests;
        flood.SendTo(datagram.data(), static_cast<int>(size), {Loopback, port});
        if (i % 64 == 0)
            drain();
    }
    drain();
    EXPECT_EQ(oversized, 0);
    EXPECT_LE(answers, validRequests);

    // Ten thousand connections at once to the Time and Daytime servers: each server runs at most
    // its bound of connection threads (and a few that are ending), refusing the rest.
    const TConnectFlood connects = ConnectFlood({37, 13}, 10000);
    EXPECT_LE(connects.PeakThreads, threadsBefore + 2 * (TTikkoraService::MaxConnections + FewEnding));

    // The servers work through what the flood left in their queues (on a loaded machine this
    // takes a while): until then a request may find the queue full, and a connection may come
    // while those of the flood still hold every thread the bound allows.
    ASSERT_TRUE(PumpUntil([&] {
        return Waiting("udp", 123) == 0 && Waiting("tcp", 37) == 0 && Waiting("tcp", 13) == 0 &&
               worker->TimeTcpServer->NumThreads() == 0 && worker->DaytimeTcpServer->NumThreads() == 0;
    }, 60000)) << Waiting("udp", 123) << " bytes and " << Waiting("tcp", 37) + Waiting("tcp", 13)
                << " connections waiting, " << worker->TimeTcpServer->NumThreads() + worker->DaytimeTcpServer->NumThreads()
                << " connection threads";

    // Still up: a valid request is answered, and the connection threads are gone again.
    std::array<uint8_t, 48> request{};
    request[0] = 0x23;
    TOsSocket client;
    ASSERT_TRUE(client.Create(TSocketKind::Datagram) && client.Bind({Loopback, 0}));
    ASSERT_EQ(client.SendTo(request.data(), 48, {Loopback, 123}), 48);
    ASSERT_EQ(client.WaitReadable(5000), TSocketWait::Ready);
    uint8_t answer[100];
    TSocketAddress from;
    EXPECT_EQ(client.ReceiveFrom(answer, sizeof answer, from), 48);
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsBefore; }, 60000))
        << ThreadCount() << " threads, " << threadsBefore << " before";
    EXPECT_EQ(RunCommand({"env", "TZ=UTC", "rdate", "-p", "127.0.0.1"}).ExitCode, 0);
    EXPECT_NE(RunCommand({"sh", "-c", "nc -N -w 30 127.0.0.1 13 </dev/null"}).Out.find(" UTC\r\n"), std::string::npos);
}

} // namespace
