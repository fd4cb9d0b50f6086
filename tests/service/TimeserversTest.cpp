#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/PollableEvent.h"
#include "os/Socket.h"
#include "rtl/ByteOrder.h"
#include "rtl/DateTime.h"
#include "service/Tikkoraserv.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

using TPacket = std::array<uint8_t, SntpPacketSize>;
constexpr uint32_t Loopback = 0x7F000001;

std::string Hex(const uint8_t* Bytes, size_t Count)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < Count; ++i) {
        snprintf(byte, sizeof byte, i ? " %02X" : "%02X", Bytes[i]);
        text += byte;
    }
    return text;
}

// A log line from the service column on.
std::string Line(const std::string& Service, const std::string& Host, const std::string& Topic, const std::string& Text)
{
    std::string line = Service;
    line.resize(13, ' ');
    line += Host;
    line.resize(40, ' ');
    return line + Topic + "  " + Text;
}

// Ports no one uses now, for TCP and for UDP alike (the time and daytime servers take one number
// for both): the system's choice for a TCP socket bound to port 0 that a UDP socket can take too.
// A port free for UDP alone may be another process's TCP port, and the TCP server would fail.
TTikkoraPorts FreePorts()
{
    std::vector<std::unique_ptr<TOsSocket>> held; // no port is chosen twice
    int ports[3] = {};
    for (int chosen = 0, attempt = 0; chosen < 3 && attempt < 100; ++attempt) {
        TOsSocket* tcp = held.emplace_back(std::make_unique<TOsSocket>()).get();
        TOsSocket* udp = held.emplace_back(std::make_unique<TOsSocket>()).get();
        TSocketAddress local{Loopback, 0};
        if (tcp->Create(TSocketKind::Stream) && tcp->Bind(local) && tcp->LocalAddress(local) &&
            udp->Create(TSocketKind::Datagram) && udp->Bind(local))
            ports[chosen++] = local.Port;
    }
    EXPECT_NE(ports[2], 0);
    return {ports[0], ports[1], ports[2], ports[0]};
}

void SetUtcNow(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    int code;
    std::string text;
    ASSERT_TRUE(ClockSetUtcMilliseconds(DateTimeToUnixMs(EncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0)),
                                        code, text))
        << text;
}

// The worker with its servers on free high ports, logging everything into a folder of the test.
class TimeServers : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        SetSimulatedClockOffset(0); // a test run again in this process finds the offset it left
        ports = FreePorts();
        worker = std::make_unique<TTikkoraService>(&owner, ports);
        logFolder = MakeTestFolder("log");
        worker->ChangeSettings([&](TATikkoraSettings& Settings) {
            Settings.LogPath = logFolder;
            for (TATikkoraFlag flag : {fLogMode, fLogServerError, fLogServerRequest, fLogServerDetail})
                Settings.Flags.set(flag);
        });
    }
    void TearDown() override { worker.reset(); }

    void Activate(TAServerSocket* Server)
    {
        Server->SetActive(true);
        ASSERT_TRUE(Server->Active());
    }

    // Sends the datagrams in order from one socket to Port, and returns the first answer.
    std::vector<uint8_t> AskUdp(int Port, const std::vector<std::vector<uint8_t>>& Datagrams)
    {
        TOsSocket socket;
        EXPECT_TRUE(socket.Create(TSocketKind::Datagram) && socket.Bind({Loopback, 0}));
        for (const auto& datagram : Datagrams)
            EXPECT_EQ(socket.SendTo(datagram.data(), static_cast<int>(datagram.size()),
                                    {Loopback, static_cast<uint16_t>(Port)}),
                      static_cast<int>(datagram.size()));
        std::vector<uint8_t> answer(1000);
        if (socket.WaitReadable(5000) != TSocketWait::Ready)
            return {};
        TSocketAddress from;
        answer.resize(static_cast<size_t>(std::max(socket.ReceiveFrom(answer.data(), 1000, from), 0)));
        return answer;
    }

    std::string AskTcp(int Port)
    {
        TOsSocket socket;
        EXPECT_TRUE(socket.Create(TSocketKind::Stream) && socket.Connect({Loopback, static_cast<uint16_t>(Port)}, 5000));
        std::string answer;
        char buffer[100];
        while (socket.WaitReadable(5000) == TSocketWait::Ready) {
            const int received = socket.Receive(buffer, sizeof buffer);
            if (received <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(received));
        }
        return answer;
    }

    // The server log's lines from the service column on (the time stamps cut off), once it
    // holds at least Count lines.
    std::vector<std::string> ServerLog(size_t Count)
    {
        const std::string path = logFolder + "/s" + FormatDateTime("yyyymmdd", Now()) + ".txt";
        std::vector<std::string> lines;
        PumpUntil([&] {
            lines.clear();
            const std::string text = ReadFile(path);
            for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
                lines.push_back(text.substr(start + 21, end - start - 21));
            return lines.size() >= Count;
        });
        return lines;
    }

    TComponent owner{nullptr};
    TTikkoraPorts ports;
    std::unique_ptr<TTikkoraService> worker;
    std::string logFolder;
};

// A client request: version 3, mode 3, with a transmit time of its own.
std::vector<uint8_t> Request(size_t Size = SntpPacketSize, uint8_t First = 0x1B)
{
    std::vector<uint8_t> request(Size, 0);
    request[0] = First;
    for (size_t i = 40; i < 48 && i < Size; ++i)
        request[i] = static_cast<uint8_t>(0xA0 + i);
    return request;
}

// An NTP short (unsigned 16.16 seconds) at Offset, in ms.
double NtpShortMs(const TPacket& Packet, size_t Offset)
{
    return FromBigEndian32(std::span<const uint8_t>(Packet).subspan(Offset, 4)) / 65536.0 * 1000;
}

TEST_F(TimeServers, TheSntpReplyCarriesTheClockStatus)
{
    const struct {
        const char* What;
        bool Synchronised;
        std::string Addr;
        TDateTime DateTime;
        bool Broadcast;
        const char* Head;      // bytes 0 to 3 and 12 to 15
        const char* Reference; // bytes 16 to 23
    } cases[] = {
        {"unsynchronised", false, "192.168.0.1", 0, false, "DC 02 0A FA C0 A8 00 01", "00 02 A3 00 00 00 00 00"},
        {"synchronised", true, "10.0.0.300", 0, false, "1C 02 0A FA 0A 00 00 2C", "00 02 A3 00 00 00 00 00"},
        {"a part that is no number is 0", true, "a.1.b.2", EncodeDateTime(2000, 1, 1, 0, 0, 0, 500), false,
         "1C 02 0A FA 00 01 00 02", "BC 17 C2 00 80 00 00 00"},
        {"missing dots keep the request's bytes", true, "7.8", 0, false, "1C 02 0A FA 07 EE EE EE",
         "00 02 A3 00 00 00 00 00"},
        {"an empty address keeps all four", true, "", 0, false, "1C 02 0A FA EE EE EE EE", "00 02 A3 00 00 00 00 00"},
        {"broadcast, synchronised", true, "1.2.3.4", 0, true, "1D 02 0A FA 01 02 03 04", "00 02 A3 00 00 00 00 00"},
        {"broadcast, unsynchronised", false, "1.2.3.4", 0, true, "DD 02 0A FA 01 02 03 04",
         "00 02 A3 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        worker->ChangeClockStatus([&](TATikkoraClockStatus& Status, TTikkoraService::TServedSync& Served) {
            Status.Addr = c.Addr;
            Status.DateTime = c.DateTime;
            Served = {c.Synchronised, 1000, 250, GetTickCount64()};
        });
        TPacket packet;
        packet.fill(0xEE);
        for (int i = 40; i < 48; ++i)
            packet[i] = static_cast<uint8_t>(i);
        const TDateTime receive = EncodeDateTime(2026, 12, 11, 10, 59, 29, 1);
        const TDateTime before = NowUTC();
        worker->BuildSntpReply(packet, c.Broadcast, receive);
        EXPECT_EQ(Hex(&packet[0], 4) + " " + Hex(&packet[12], 4), c.Head) << c.What;
        if (c.Synchronised) { // root delay and dispersion as the last sync found them
            EXPECT_EQ(Hex(&packet[4], 4), "00 01 00 00") << c.What;
            EXPECT_NEAR(NtpShortMs(packet, 8), 250, 0.1) << c.What;
        } else { // the fixed figures of a server that says it is not synchronised
            EXPECT_EQ(Hex(&packet[4], 8), "00 00 00 00 00 04 CE E4") << c.What;
        }
        EXPECT_EQ(Hex(&packet[16], 8), c.Reference) << c.What;
        EXPECT_EQ(Hex(&packet[24], 8), c.Broadcast ? "00 00 00 00 00 00 00 00" : "28 29 2A 2B 2C 2D 2E 2F") << c.What;
        EXPECT_EQ(Hex(&packet[32], 8), "EE C6 56 11 00 41 89 37") << c.What;
        const TDateTime transmit = TASntpData::ReadTimeStamp(packet, 40, true);
        EXPECT_LE(MilliSecondSpan(before, transmit), 0) << c.What;
        EXPECT_LE(MilliSecondSpan(transmit, NowUTC()), 0) << c.What;
    }
}

// The root dispersion grows at 15 ppm from the sync on: 1.5 ms after 100 s, 54 ms after an hour.
TEST_F(TimeServers, TheRootDispersionGrowsWithTheTimeSinceTheSync)
{
    for (const uint64_t since : {0ull, 100000ull, 3600000ull}) {
        worker->ChangeClockStatus([&](TATikkoraClockStatus&, TTikkoraService::TServedSync& Served) {
            Served = {true, 0.4, 3.25, GetTickCount64() - since};
        });
        TPacket packet{};
        worker->BuildSntpReply(packet, false, NowUTC());
        EXPECT_EQ(Hex(&packet[4], 4), "00 00 00 1B") << since; // 0.4 ms rounded up to 27/65536 s
        EXPECT_NEAR(NtpShortMs(packet, 8), 3.25 + static_cast<double>(since) * 15e-6, 0.05) << since;
        EXPECT_GE(NtpShortMs(packet, 8), 3.25 + static_cast<double>(since) * 15e-6) << "never less than it is";
    }
}

TEST_F(TimeServers, SntpAnswersOnlyClientRequestsOfAWholePacket)
{
    Activate(worker->SntpServer);
    worker->ChangeClockStatus([](TATikkoraClockStatus& Status, TTikkoraService::TServedSync& Served) {
        Status.Addr = "192.168.0.1";
        Served = {true, 0, 0, GetTickCount64()};
    });
    const std::vector<uint8_t> refused[] = {
        Request(12),           // shorter than a packet: would be a 4x amplifier
        Request(47),           //
        Request(48, 0x1C),     // a server's answer (mode 4)
        Request(48, 0x1D),     // a broadcast (mode 5)
        Request(48, 0x1E),     // control (mode 6)
        Request(48, 0x1F),     // private (mode 7)
        Request(48, 0x03),     // version 0
        Request(48, 0x2B),     // version 5
        {},                    // empty
    };
    // The first answer to come is the one to the valid request sent last: a longer request with
    // extension fields, answered from its first 48 bytes.
    std::vector<std::vector<uint8_t>> datagrams(std::begin(refused), std::end(refused));
    std::vector<uint8_t> valid = Request(200, 0x23);
    valid[40] = 0x42;
    datagrams.push_back(valid);
    const std::vector<uint8_t> answer = AskUdp(ports.Sntp, datagrams);
    ASSERT_EQ(answer.size(), 48u);
    EXPECT_EQ(Hex(&answer[0], 4) + " " + Hex(&answer[12], 4), "1C 02 0A FA C0 A8 00 01");
    EXPECT_EQ(Hex(&answer[24], 8), Hex(&valid[40], 8));

    const std::vector<std::string> log = ServerLog(18);
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log[0], Line("SNTP", "SERVER", "***", "Listening to RFC2030 SNTP requests on port ") +
                          std::to_string(ports.Sntp));
    EXPECT_EQ(log[1], Line("SNTP", "127.0.0.1", "<--", "Leap Indicator:      No warning"));
    EXPECT_EQ(log[3], Line("SNTP", "127.0.0.1", "<--", "Mode:                Server"));
    EXPECT_EQ(log[9], Line("SNTP", "127.0.0.1", "<--", "Reference ID:        192.168.0.1"));
    EXPECT_EQ(log[17].substr(0, 56), Line("SNTP", "127.0.0.1", "<--", "Sent time: "));
}

TEST_F(TimeServers, TimeAnswersTheSecondsSince1900)
{
    Activate(worker->TimeTcpServer);
    Activate(worker->TimeUdpServer);
    SetUtcNow(2026, 12, 11, 10, 59, 29);
    EXPECT_EQ(AskTcp(ports.Time), "\xEE\xC6\x56\x11");
    ServerLog(3); // the answer's lines come after the connection closed
    SetUtcNow(2026, 12, 11, 10, 59, 29);
    const std::vector<uint8_t> answer = AskUdp(ports.Time, {{}}); // RFC 868 clients send an empty one
    EXPECT_EQ(Hex(answer.data(), answer.size()), "EE C6 56 11");

    // (The listen lines went into the file of the day before the clock moved.)
    const std::vector<std::string> log = ServerLog(6);
    const std::vector<std::string> expected = {
        Line("Time TCP", "127.0.0.1", "-->", "Time TCP Client request"),
        Line("Time TCP", "127.0.0.1", "<--", "4005975569"),
        Line("Time TCP", "127.0.0.1", "<--", "Sent time: 2026-12-11 10:59:29 UTC"),
        Line("Time UDP", "127.0.0.1", "-->", "Time UDP Client request"),
        Line("Time UDP", "127.0.0.1", "<--", "4005975569"),
        Line("Time UDP", "127.0.0.1", "<--", "Sent time: 2026-12-11 10:59:29 UTC"),
    };
    EXPECT_EQ(log, expected);
}

TEST_F(TimeServers, DaytimeAnswersInUtcOrInTheLocalZone)
{
    ScopedEnv zone("TZ", "Europe/Berlin");
    Activate(worker->DaytimeTcpServer);
    Activate(worker->DaytimeUdpServer);
    SetUtcNow(2026, 2, 1, 8, 5, 9);
    EXPECT_EQ(AskTcp(ports.Daytime), "01 FEB 2026 08:05:09 UTC\r\n");
    ServerLog(3);
    worker->ChangeSettings([](TATikkoraSettings& Settings) { Settings.Flags.set(fServerDaytimeLcl); });
    SetUtcNow(2026, 2, 1, 8, 5, 9);
    const std::vector<uint8_t> answer = AskUdp(ports.Daytime, {{'x'}});
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "01 FEB 2026 09:05:09 CET\r\n");

    const std::vector<std::string> expected = {
        Line("Daytime TCP", "127.0.0.1", "-->", "Daytime TCP Client request"),
        Line("Daytime TCP", "127.0.0.1", "<--", "01 FEB 2026 08:05:09 UTC"),
        Line("Daytime TCP", "127.0.0.1", "<--", "Sent time: 2026-02-01 08:05:09 UTC"),
        Line("Daytime UDP", "127.0.0.1", "-->", "Daytime UDP Client request"),
        Line("Daytime UDP", "127.0.0.1", "<--", "01 FEB 2026 09:05:09 CET"),
        Line("Daytime UDP", "127.0.0.1", "<--", "Sent time: 2026-02-01 09:05:09 CET"),
    };
    EXPECT_EQ(ServerLog(6), expected);
}

// A flood of requests at the default levels: within each second of the log at most
// MaxLogRequests answer lines and one line with the count of the second before; every answer is
// either logged or counted.
TEST_F(TimeServers, AFloodOfSntpRequestsIsLoggedWithinTheBound)
{
    worker->ChangeSettings([](TATikkoraSettings& Settings) {
        Settings.Flags.reset(fLogServerDetail);
        Settings.MaxLogRequests = 100;
    });
    Activate(worker->SntpServer);
    TOsSocket socket;
    ASSERT_TRUE(socket.Create(TSocketKind::Datagram) && socket.Bind({Loopback, 0}));
    const std::vector<uint8_t> request = Request();
    const auto send = [&] { socket.SendTo(request.data(), SntpPacketSize, {Loopback, static_cast<uint16_t>(ports.Sntp)}); };
    constexpr int Requests = 10000, InFlight = 8;
    for (int i = 0; i < InFlight; ++i)
        send();
    int answered = 0;
    TPacket answer;
    TSocketAddress from;
    while (answered < Requests && socket.WaitReadable(5000) == TSocketWait::Ready) {
        ASSERT_EQ(socket.ReceiveFrom(answer.data(), SntpPacketSize, from), SntpPacketSize);
        if (++answered <= Requests - InFlight)
            send();
    }
    ASSERT_EQ(answered, Requests);

    // Lines by the second of their time stamp: answers, and counts of requests not logged.
    std::map<std::string, std::pair<int, int>> seconds;
    int logged = 0, counted = 0;
    EXPECT_TRUE(PumpUntil([&] {
        seconds.clear();
        logged = counted = 0;
        const std::string text = ReadFile(logFolder + "/s" + FormatDateTime("yyyymmdd", Now()) + ".txt");
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = text.substr(start, end - start);
            auto& [answers, counts] = seconds[line.substr(0, 19)];
            if (line.find("Sent time: ") != std::string::npos) {
                ++answers;
                ++logged;
            } else if (line.ends_with(" further requests not logged")) {
                ++counts;
                counted += std::stoi(line.substr(66));
            }
        }
        return logged + counted == Requests;
    }, 5000)) << logged << " logged, " << counted << " counted";
    for (const auto& [second, lines] : seconds) {
        EXPECT_LE(lines.first, 100) << second;
        EXPECT_LE(lines.second, 1) << second;
    }
}

// Connections that each hold their thread (as on a machine too slow to keep up) up to the bound;
// those beyond it get no thread, and are counted in one line once a connection is served again.
TEST_F(TimeServers, TcpConnectionsBeyondTheBoundGetNoThread)
{
    Activate(worker->TimeTcpServer);
    TAServerSocket& server = *worker->TimeTcpServer;
    std::atomic<int> threads{0};
    // The server's threads use `release` and `threads`: it is closed before they go, also when the
    // test fails (its Close waits for threads held in the handler, so they are released first).
    struct TRelease : TPollableEvent {
        TAServerSocket& Server;
        explicit TRelease(TAServerSocket& Server) : Server(Server) {}
        ~TRelease()
        {
            Set();
            Server.Close();
        }
    } release(server);
    server.OnThreadStart = [&](TObject*, TAServerClientThread*) { ++threads; };
    server.OnClientConnect = [&, answer = server.OnClientConnect](TObject* Sender, TAServerClientSocket* Client) {
        release.WaitFor(-1);
        answer(Sender, Client);
    };
    constexpr int Beyond = 10;
    std::vector<TOsSocket> held(TTikkoraService::MaxConnections + Beyond);
    for (TOsSocket& s : held)
        ASSERT_TRUE(s.Create(TSocketKind::Stream) && s.Connect({Loopback, static_cast<uint16_t>(ports.Time)}, 5000));
    ASSERT_TRUE(PumpUntil([&] { return server.NumThreads() + Beyond == static_cast<int>(held.size()); }));
    for (size_t i = TTikkoraService::MaxConnections; i < held.size(); ++i) {
        char byte;
        ASSERT_EQ(held[i].WaitReadable(5000), TSocketWait::Ready);
        EXPECT_EQ(held[i].Receive(&byte, 1), 0) << "closed unanswered";
    }
    EXPECT_EQ(threads, TTikkoraService::MaxConnections);

    // Served again once a thread has ended; a connection that comes before is refused too.
    release.Set();
    int refused = Beyond;
    ASSERT_TRUE(PumpUntil([&] { return AskTcp(ports.Time).size() == 4 || (++refused, false); }));
    // The refusals are counted in the lines written as connections are served again.
    const std::string prefix = Line("Time TCP", "", "ERR", "");
    const std::string suffix = " connections refused: more than 256 at once";
    int counted = 0;
    EXPECT_TRUE(PumpUntil([&] {
        counted = 0;
        for (const std::string& line : ServerLog(0))
            if (line.starts_with(prefix) && line.ends_with(suffix))
                counted += std::stoi(line.substr(prefix.size()));
        return counted == refused;
    })) << counted << " counted, " << refused << " refused";
}

TEST_F(TimeServers, APortInUseIsOneErrorLineWithoutAHost)
{
    TComponent other{nullptr};
    TTikkoraService first(&other, ports);
    first.SntpServer->SetActive(true);
    ASSERT_TRUE(first.SntpServer->Active());
    worker->SntpServer->SetActive(true);
    EXPECT_FALSE(worker->SntpServer->Active());
    const std::vector<std::string> log = ServerLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 45), Line("SNTP", "", "ERR", ""));
}

} // namespace
