#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>

#include "net/Asntpdata.h"
#include "net/Asocket.h"
#include "os/Winsock.h"
#include "rtl/Messages.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

// The socket components on the service ports, which only a network of the test's own has
// free: service names, broadcasts, a real SNTP client, names that do not resolve.
class SocketsOnTheWire : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
    }
};

TEST_F(SocketsOnTheWire, AClientFindsItsPortByServiceName)
{
    auto inetd = StartInetd(MakeTestFolder("inetd"));
    ASSERT_TRUE(inetd) << "inetd did not start";
    std::mutex mutex;
    std::string text;
    std::atomic<int> disconnects{0};
    int looked = 0;
    TAClientSocket client(nullptr);
    client.OnServiceLookup = [&](TObject*, int Port) { looked = Port; };
    client.OnRead = [&](TObject*) {
        std::lock_guard lock(mutex);
        text += client.ReceiveText();
    };
    client.OnDisconnect = [&](TObject*) { ++disconnects; };
    client.Host = "127.0.0.1";
    client.Port = 65535; // no usable port: the service decides
    client.Service = "daytime";
    client.Open();
    EXPECT_EQ(looked, 13);
    ASSERT_TRUE(PumpUntil([&] { return disconnects == 1; }));
    std::lock_guard lock(mutex);
    EXPECT_NE(text.find(":"), std::string::npos) << text; // inetd's ctime text
}

TEST_F(SocketsOnTheWire, NamesThatDoNotResolve)
{
    TAClientSocket client(nullptr);
    int error = -1;
    client.OnError = [&](TObject*, TASocketError Error, int, const std::string&) { error = Error; };
    client.Mode = rmBlocking;
    client.Host = "no-such-host.invalid";
    client.Port = 13;
    client.Open();
    EXPECT_EQ(error, seRemoteHostNotFound);
    EXPECT_EQ(client.Handle(), 0);

    TADatagramSocket datagram(nullptr);
    datagram.Host = "no-such-host.invalid";
    datagram.Port = 123;
    EXPECT_EQ(datagram.Send("x", 1), 0);
    EXPECT_FALSE(datagram.LastErrorText().empty());
    datagram.Host = "127.0.0.1"; // the next send sets it up afresh
    EXPECT_EQ(datagram.Send("x", 1), 1);
}

// The service's broadcast sender and its SNTP server: a datagram socket sending to
// 255.255.255.255 on port 123 reaches a datagram server that found its port by the name "ntp".
TEST_F(SocketsOnTheWire, ABroadcastReachesAServerOnTheServicePort)
{
    TAServerSocket server(nullptr);
    int looked = 0;
    std::mutex mutex;
    std::vector<std::string> seen;
    server.OnServiceLookup = [&](TObject*, int Port) { looked = Port; };
    server.OnDatagram = [&](TObject*, TAServerDatagramSocket* Client) {
        char buffer[64];
        const int n = Client->ReceiveBuf(buffer, sizeof buffer);
        std::lock_guard lock(mutex);
        seen.push_back(std::string(buffer, static_cast<size_t>(std::max(n, 0))) + " from " + Client->RemoteAddress());
    };
    server.Type = stDatagram;
    server.Port = 0;
    server.Service = "ntp";
    server.Open();
    ASSERT_TRUE(server.Active());
    EXPECT_EQ(looked, 123);

    TADatagramSocket sender(nullptr);
    sender.Port = 123;
    sender.Broadcast = true;
    sender.Host = "192.0.2.99"; // ignored: a broadcast goes to everyone
    ASSERT_EQ(sender.Send("to all", 6), 6) << sender.LastErrorText();
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(mutex);
        return !seen.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen[0], "to all from 127.0.0.1");
}

// A standard SNTP client against a datagram server whose handler answers as the service's
// SNTP server does.
TEST_F(SocketsOnTheWire, NtpdigTakesTheAnswersOfADatagramServer)
{
    TAServerSocket server(nullptr);
    server.OnDatagram = [](TObject*, TAServerDatagramSocket* Client) {
        std::array<uint8_t, SntpPacketSize> packet{};
        if (Client->ReceiveBuf(packet.data(), SntpPacketSize) < 0)
            return;
        const TDateTime now = IncMilliSecond(NowUTC(), 5000); // 5 s ahead
        std::copy(packet.begin() + 40, packet.end(), packet.begin() + 24);
        packet[0] = 0x1C;
        packet[1] = 2;
        packet[3] = 0xEC; // precision 2^-20 s: ntpdig's error is then the exchange's
        WriteTimeStamp(packet, 16, now);
        WriteTimeStamp(packet, 32, now);
        WriteTimeStamp(packet, 40, now);
        Client->SendBuf(packet.data(), SntpPacketSize);
    };
    server.Type = stDatagram;
    server.Port = 123;
    server.Open();
    ASSERT_TRUE(server.Active());

    std::string output;
    FILE* pipe = popen("ntpdig -t 2 127.0.0.1 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (fgets(line, sizeof line, pipe))
        output += line;
    pclose(pipe);
    // "<date> <time> (+0000) +4.999474 +/- 1.000190 127.0.0.1 s2 no-leap": 5 s ahead, within the
    // error ntpdig gives (a loaded machine stretches the exchange and with it the error).
    std::smatch found;
    ASSERT_TRUE(std::regex_search(output, found, std::regex(R"( ([+-][0-9.]+) \+/- ([0-9.]+) 127\.0\.0\.1 s2 )")))
        << output;
    EXPECT_NEAR(std::stod(found[1]), 5.0, std::stod(found[2]) + 0.002) << output; // and the dropped ms
}

} // namespace
