#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "base/Clock.h"
#include "rtl/DateTime.h"
#include "service/Clientthread.h"
#include "service/Servicelog.h"
#include "service/Tikkoraserv.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/TestEnvironment.h"

namespace {

// The client thread with its real time client, its events on the service log, inside a network of
// the test's own.
class ClientThreadOnTheWire : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        SetSimulatedClockOffset(0);
        settings.Flags.reset();
        settings.Flags.set(fLogMode).set(fLogClientError).set(fLogClientRequest).set(fLogClientDetail);
        settings.HostList().Clear();
        settings.LogPath = MakeTestFolder("log");
    }

    // A running thread on the settings; it is stopped and waited for by the test.
    std::unique_ptr<TTikkoraClientThread> Start(TTikkoraClientThread::TSystem System = TTikkoraClientThread::DefaultSystem())
    {
        auto thread = std::make_unique<TTikkoraClientThread>(reader, System);
        thread->SetFreeOnTerminate(false);
        thread->OnLog = [this](TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                               const std::string& Topic, const std::string& Text) {
            log.ClientLog(Sender, Level, Service, Host, Topic, Text);
            std::lock_guard lock(mutex);
            lines.push_back(Topic + " " + Host + " " + Text);
        };
        thread->OnLogSntp = [this](TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                                   const std::string& Topic, const TASntpData* Data) {
            log.ClientLogSntp(Sender, Level, Service, Host, Topic, Data);
        };
        thread->OnDateTime = [this](TObject*, TDateTime, const std::string& HostName, const std::string&, int,
                                    int ErrorCode, const std::string&, const TASntpData*) {
            std::lock_guard lock(mutex);
            reports.push_back(HostName + "=" + std::to_string(ErrorCode));
        };
        thread->Start();
        return thread;
    }

    bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(mutex);
                if (Condition())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One start-up round over the host list; the report it gave ("host=code"), or "" without one.
    std::string Round(const std::string& Entry)
    {
        settings.Flags.set(fScheduleStartup);
        settings.HostList().Clear();
        settings.HostList().Add(Entry);
        reports.clear();
        auto thread = Start();
        WaitFor([&] { return !reports.empty(); }, 15000);
        thread->Terminate();
        thread->WaitFor();
        return reports.empty() ? "" : reports[0];
    }

    std::string ClientLog() const { return ReadFile(settings.LogPath + "/c" + FormatDateTime("yyyymmdd", Date()) + ".txt"); }

    TATikkoraSettings settings;
    // The settings as the worker keeps them: read and changed under its lock.
    TSettingsReader reader = [this](const TSettingsRead& Read) {
        std::lock_guard lock(settingsLock);
        Read(settings);
    };
    void ChangeSettings(const std::function<void()>& Change)
    {
        std::lock_guard lock(settingsLock);
        Change();
    }
    std::mutex settingsLock;
    TServiceLog log{reader};
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> reports;
};

TEST_F(ClientThreadOnTheWire, ADeadAndALiveHostAndNoThird)
{
    const auto chronyd = StartChronyd(MakeTestFolder("chronyd"));
    ASSERT_TRUE(chronyd);
    settings.Flags.set(fScheduleStartup);
    // Nothing serves Time on TCP: refused at once.
    for (const char* host : {"127.0.0.1=1", "127.0.0.1=0", "127.0.0.2=0"})
        settings.HostList().Add(host);
    auto thread = Start();
    ASSERT_TRUE(WaitFor([&] { return reports.size() == 2; }, 15000));
    thread->Terminate();
    thread->WaitFor();
    EXPECT_EQ(reports, (std::vector<std::string>{"127.0.0.1=3", "127.0.0.1=0"}));
    const std::string written = ClientLog();
    for (const std::string expected :
         {"Time TCP     127.0.0.1                  <--  Requesting time from '127.0.0.1'",
          "Time TCP     127.0.0.1                  ERR  [10061] ", "SNTP         127.0.0.1                  <--  Requesting time from '127.0.0.1'",
          "SNTP         127.0.0.1                  -->  ", "SNTP         127.0.0.1                  <--  Received time: "})
        EXPECT_NE(written.find(expected), std::string::npos) << expected << "\n" << written;
    EXPECT_EQ(written.find("127.0.0.2"), std::string::npos) << written;
}

TEST_F(ClientThreadOnTheWire, EveryProtocolAgainstRealPeers)
{
    {
        auto inetd = StartInetd(MakeTestFolder("inetd"));
        ASSERT_TRUE(inetd);
        // inetd's UDP services ignore senders in 127/8: ask the other loopback address.
        for (int code = 1; code <= 4; ++code)
            EXPECT_EQ(Round(std::string(ExtraLoopbackAddress) + "=" + std::to_string(code)),
                      std::string(ExtraLoopbackAddress) + "=0")
                << code;
    }
    TTcpFixture nist(13, [] { return "\n61021 25-12-12 17:38:31 00 0 0 50.0 UTC(NIST) *\n"; });
    EXPECT_EQ(Round("127.0.0.1=5"), "127.0.0.1=0");
    const std::string written = ClientLog();
    for (const std::string expected : {"Time TCP     198.18.0.1                 -->  ", "Time UDP     198.18.0.1                 -->  ",
                                       "Daytime TCP  198.18.0.1                 -->  ", "Daytime UDP  198.18.0.1                 -->  ",
                                       "NIST         127.0.0.1                  -->  61021 25-12-12 17:38:31",
                                       "NIST         127.0.0.1                  <--  Received time: 2025-12-12 17:38:31 UTC"})
        EXPECT_NE(written.find(expected), std::string::npos) << expected << "\n" << written;
}

// Another time service whose SNTP server is not synchronised (as it says until a query of its
// own has synchronised it): its answer is refused, logged and reported as a failure of its own.
TEST_F(ClientThreadOnTheWire, AnUnsynchronisedServerIsAFailure)
{
    TComponent owner(nullptr);
    TTikkoraService unsynchronised(&owner);
    unsynchronised.SntpServer->SetActive(true);
    ASSERT_TRUE(unsynchronised.SntpServer->Active());
    EXPECT_EQ(Round("127.0.0.1=0"), "127.0.0.1=" + std::to_string(esNotSynchronised));
    const std::string expected = "SNTP         127.0.0.1                  ERR  [0] The server is not synchronised\r\n";
    EXPECT_NE(ClientLog().find(expected), std::string::npos) << ClientLog();
}

TEST_F(ClientThreadOnTheWire, SntpAndTimeThroughTheSocksProxy)
{
    auto dante = StartDanted(MakeTestFolder("danted"), false);
    ASSERT_TRUE(dante);
    auto chronyd = StartChronyd(MakeTestFolder("chronyd"));
    ASSERT_TRUE(chronyd);
    auto inetd = StartInetd(MakeTestFolder("inetd"));
    ASSERT_TRUE(inetd);
    settings.Flags.set(fProxyMode);
    settings.ProxyAddr = "127.0.0.1";
    settings.ProxyPort = 1080;
    EXPECT_EQ(Round("localhost=0"), "localhost=0");
    EXPECT_EQ(Round("localhost=1"), "localhost=0");
    // With the proxy gone the query fails; without the proxy flag it goes straight to the server.
    dante.reset();
    EXPECT_NE(Round("localhost=1"), "localhost=0");
    settings.Flags.reset(fProxyMode);
    EXPECT_EQ(Round("localhost=1"), "localhost=0");
}

TEST_F(ClientThreadOnTheWire, ListenModeReportsEachPacketAndKeepsTheRequest)
{
    TOsSocket sender;
    ASSERT_TRUE(sender.Create(TSocketKind::Datagram));
    settings.Flags.set(fClientMulticast).set(fScheduleStartup);
    settings.HostList().Add("127.0.0.1=1"); // nothing serves it: a failure report when asked
    TTikkoraClientThread::TSystem system = TTikkoraClientThread::DefaultSystem();
    system.PassMilliseconds = 50;
    auto thread = Start(system);
    ASSERT_TRUE(WaitFor([&] { return !lines.empty(); }, 5000));
    EXPECT_EQ(lines[0], "***  Initializing multicast listen mode"); // no start-up round before it
    // Each packet heard is logged and reported, without the packet (the leap indicator stays).
    ASSERT_TRUE(WaitFor([&] {
        const auto packet = Broadcast(0);
        sender.SendTo(packet.data(), static_cast<int>(packet.size()), {0xE0000101, 123});
        return !reports.empty();
    }, 5000));
    EXPECT_EQ(reports[0], "127.0.0.1=0");
    // A request while listening waits until the mode is left.
    thread->SetMustUpdate(true);
    ASSERT_TRUE(WaitFor([&] { return lines.size() >= 3; }, 5000)); // another packet heard meanwhile
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& Line) {
        return Line.find("Requesting") != std::string::npos;
    }));
    ChangeSettings([&] { settings.Flags.reset(fClientMulticast); });
    // It is served by the pass that sees the flag cleared.
    EXPECT_TRUE(WaitFor([&] { return reports.back() == "127.0.0.1=3"; }, 5000)) << testing::PrintToString(reports);
    thread->Terminate();
    thread->WaitFor();
}

TEST_F(ClientThreadOnTheWire, AStopDuringTheWaitOnASilentHostEndsAtOnce)
{
    TUdpFixture silent(123, [](TUdpFixture&, const TBytes&, const TSocketAddress&) {});
    settings.Flags.set(fScheduleStartup);
    settings.HostList().Add("127.0.0.1=0");
    settings.HostList().Add("127.0.0.1=2");
    auto thread = Start();
    ASSERT_TRUE(WaitFor([&] { return silent.Requests() == 1; }, 5000));
    const auto stop = std::chrono::steady_clock::now();
    thread->Terminate();
    thread->WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(1));
    // The interrupted query is reported (as a time-out); the next host is not asked.
    EXPECT_EQ(reports, (std::vector<std::string>{"127.0.0.1=4"}));
}

TEST_F(ClientThreadOnTheWire, AConnectionComingUpStartsARound)
{
    settings.Flags.set(fScheduleAuto);
    settings.HostList().Add("127.0.0.1=1");
    auto thread = Start();
    // Only the private network's route over loopback so far: not connected, no round.
    // A link of the private network's own for the route (a veth pair: not every kernel has dummy links).
    ASSERT_EQ(RunCommand({"ip", "link", "add", "veth0", "type", "veth", "peer", "name", "veth1"}).ExitCode, 0);
    ASSERT_EQ(RunCommand({"ip", "link", "set", "veth0", "up"}).ExitCode, 0);
    ASSERT_EQ(RunCommand({"ip", "link", "set", "veth1", "up"}).ExitCode, 0);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(reports.empty());
    }
    const auto added = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCommand({"ip", "route", "add", "default", "dev", "veth0", "metric", "50"}).ExitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return !reports.empty(); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - added, std::chrono::seconds(2));
    thread->Terminate();
    thread->WaitFor();
    RunCommand({"ip", "link", "del", "veth0"});
}

} // namespace
