/*
 * Tests the time client's SOCKS5 path against a scripted proxy on loopback. FixtureProxy serves
 * each connection by reading the greeting, the optional username and password exchange, and the
 * request. It records every byte it reads, so tests compare them with the expected SOCKS5
 * messages, and it answers with bytes the test can replace. Its datagram server acts as the UDP
 * relay: it checks the 10-byte relay header and answers SNTP requests itself. Tests set fields on
 * the client and the proxy, call GetTime, then check the result, the error status and the recorded
 * bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <thread>

#include "LoopbackPeers.h"
#include "net/Atimeclient.h"
#include "os/Winsock.h"

namespace {

// Each value is cut to a char, so 0xFF gives the byte 255.
std::string Bytes(std::initializer_list<int> Values)
{
    std::string s;
    for (int v : Values)
        s.push_back(static_cast<char>(v));
    return s;
}

// May return fewer than Count bytes after a 5-second silence, on Stop, or when the peer closes;
// callers check the size.
std::string ReadExactly(TOsSocket& Connection, size_t Count, const TPollableEvent& Stop)
{
    std::string text;
    char buffer[512];
    while (text.size() < Count && Connection.WaitReadable(5000, {&Stop}) == TSocketWait::Ready) {
        // Asks for no more than what is still missing, so the bytes of the next message stay in
        // the socket for the next Read.
        const int n = Connection.Receive(buffer, static_cast<int>(std::min(sizeof buffer, Count - text.size())));
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// An SNTP server's answer to Request, mode 4, its transmit time now.
std::string SntpAnswer(const std::string& Request)
{
    std::array<uint8_t, SntpPacketSize> packet{};
    packet[0] = 0x1C; // version 3, server
    // Stratum 2.
    packet[1] = 2;
    // A request of any other size leaves the originate field zero.
    if (Request.size() == SntpPacketSize)
        std::copy(Request.begin() + 40, Request.end(), packet.begin() + 24); // originate = their transmit
    // The receive (offset 32) and transmit (offset 40) timestamps are both the current time.
    WriteTimeStamp(packet, 32, NowUTC());
    WriteTimeStamp(packet, 40, NowUTC());
    return std::string(packet.begin(), packet.end());
}

// A SOCKS5 proxy of the test's own, which answers from a script and records what the client
// sent; it also runs a UDP relay that answers SNTP requests itself.
class FixtureProxy {
public:
    FixtureProxy()
        : relay_([this](const std::string& d) { return Relay(d); }),
          proxy_([this](TOsSocket& c, const TPollableEvent& stop) { Serve(c, stop); })
    {
        RequestReply = Bytes({5, 0, 0, 1, 127, 0, 0, 1, relay_.Port() >> 8, relay_.Port() & 0xFF});
    }

    uint16_t Port() const { return proxy_.Port(); }
    int Connections() const { return proxy_.Connections(); }
    std::string Seen()
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::string RelayedRequest()
    {
        std::lock_guard lock(mutex_);
        return relayed_;
    }

    std::string GreetingReply = Bytes({5, 0});
    std::string LoginReply = Bytes({1, 0});
    std::string RequestReply; // by default success, bound to the relay
    std::string AfterReply;   // the time server's answer, right behind the reply
    bool Trickle = false;     // each of the proxy's replies one byte at a time

private:
    // Trickling sends one byte every 20 ms, so the client has to build each reply from several
    // reads.
    void Send(TOsSocket& c, const std::string& Reply)
    {
        if (!Trickle) {
            c.Send(Reply.data(), static_cast<int>(Reply.size()));
            return;
        }
        for (char byte : Reply) {
            c.Send(&byte, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string Read(TOsSocket& c, size_t Count, const TPollableEvent& stop)
    {
        const std::string text = ReadExactly(c, Count, stop);
        std::lock_guard lock(mutex_);
        seen_ += text;
        return text;
    }

    void Serve(TOsSocket& c, const TPollableEvent& stop)
    {
        // The greeting has three bytes: version, a method count of one, and that method.
        const std::string greeting = Read(c, 3, stop);
        Send(c, GreetingReply);
        // Stops after a reply too short to name a method, or one that names 0xFF, no acceptable
        // method.
        if (greeting.size() < 3 || GreetingReply.size() < 2 || GreetingReply[1] == char(0xFF))
            return;
        // The login exchange happens only when the proxy chose method 2 and the client offered it.
        // For "user" and "secret" it reads 1, 4, user, 6, secret, 13 bytes in all.
        if (GreetingReply[1] == 2 && greeting[2] == 2) {
            const std::string head = Read(c, 2, stop);
            if (head.size() < 2)
                return;
            Read(c, static_cast<uint8_t>(head[1]), stop);
            const std::string length = Read(c, 1, stop);
            if (length.empty())
                return;
            Read(c, static_cast<uint8_t>(length[0]), stop);
            Send(c, LoginReply);
            if (LoginReply.size() < 2 || LoginReply[1] != 0)
                return;
        }
        // Version, command, reserved byte, address type.
        const std::string request = Read(c, 4, stop);
        if (request.size() < 4)
            return;
        // Type 1 is four address bytes plus two port bytes; any other type is read as a length
        // byte, then that many name bytes plus the port, so "localhost" takes 9 + 2.
        if (request[3] == 1) {
            Read(c, 4 + 2, stop);
        } else {
            const std::string length = Read(c, 1, stop);
            if (length.empty())
                return;
            Read(c, static_cast<uint8_t>(length[0]) + 2u, stop);
        }
        // The time server's answer comes whole (and, untrickled, in the reply's segment);
        // then the connection closes, as a Time server closes it.
        Send(c, Trickle ? RequestReply : RequestReply + AfterReply);
        if (Trickle)
            c.Send(AfterReply.data(), static_cast<int>(AfterReply.size()));
    }

    std::string Relay(const std::string& Datagram)
    {
        {
            std::lock_guard lock(mutex_);
            relayed_ = Datagram;
        }
        // Ten bytes is the smallest IPv4 relay header: two reserved, fragment, type, four address
        // bytes, port. A shorter datagram or another type gets no answer.
        if (Datagram.size() < 10 || Datagram[3] != 1)
            return "";
        // The header goes back unchanged ahead of the time answer, so the client sees which server
        // it came from.
        return Datagram.substr(0, 10) + SntpAnswer(Datagram.substr(10));
    }

    // Declared before relay_ and proxy_, so these are destroyed after those servers have joined
    // the threads that use them.
    std::mutex mutex_;
    std::string seen_, relayed_;
    TLoopbackDatagramServer relay_;
    TLoopbackServer proxy_;
};

class Socks5 : public testing::Test {
protected:
    // Host is a name, so the client has to send it to the proxy as a domain name (type 3) for the
    // proxy to resolve.
    void SetUp() override
    {
        client.ProxyHost = "127.0.0.1";
        client.ProxyPort = proxy.Port();
        client.Protocol = tpTimeTcp;
        client.Host = "localhost";
        client.OnError = [this](TObject*) { ++errors; };
    }

    FixtureProxy proxy;
    TATimeClient client{nullptr};
    int errors = 0;
};

// Read high byte first, the four bytes are 3155673600 seconds, the value TimeValue must take.
const std::string TimeAnswer = Bytes({0xBC, 0x17, 0xC2, 0x00}); // 2000-01-01 00:00:00

TEST_F(Socks5, ATimeQueryByNameConnectsThroughTheProxy)
{
    proxy.AfterReply = TimeAnswer; // right behind the reply: it must not be read with it
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    EXPECT_EQ(client.TimeValue, 3155673600u);
    EXPECT_EQ(client.ServerAddress, "127.0.0.1"); // the proxy's side of the connection
    // Greeting: one method, none. Request: connect, domain name of length 9, then port 37 high
    // byte first.
    EXPECT_EQ(proxy.Seen(), Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 9}) + "localhost" + Bytes({0, 37}));
}

TEST_F(Socks5, RepliesInPiecesAreReadWhole)
{
    proxy.Trickle = true;
    proxy.AfterReply = TimeAnswer;
    client.Host = "192.0.2.7";
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    // An IP literal goes as address type 1 with its four bytes, even when each reply arrives one
    // byte at a time.
    EXPECT_EQ(proxy.Seen(), Bytes({5, 1, 0}) + Bytes({5, 1, 0, 1, 192, 0, 2, 7, 0, 37}));
}

TEST_F(Socks5, LogsInOnlyWhenTheProxyAsks)
{
    client.ProxyLogin = "user";
    client.ProxyPassword = "secret";
    proxy.AfterReply = TimeAnswer;
    proxy.GreetingReply = Bytes({5, 2});
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    // 16 bytes: the greeting offering method 2, then 1, 4, user, 6, secret.
    EXPECT_EQ(proxy.Seen().substr(0, 16), Bytes({5, 1, 2}) + Bytes({1, 4}) + "user" + Bytes({6}) + "secret");

    FixtureProxy open; // chooses "no authentication": no login is sent
    open.AfterReply = TimeAnswer;
    client.ProxyPort = open.Port();
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    // With a login set, the client still offers method 2, but when the proxy picks 0 the next byte
    // is the request's version 5, not a login.
    EXPECT_EQ(open.Seen().substr(0, 4), Bytes({5, 1, 2}) + Bytes({5}));
}

TEST_F(Socks5, RefusalsAndMalformedRepliesGiveTheProxyErrors)
{
    const struct {
        const char* name;
        std::string login;
        std::string greetingReply, loginReply, requestReply;
        TAErrorStatus status;
        const char* text;
    } cases[] = {
        {"method 02 without a login", "", Bytes({5, 2}), Bytes({1, 0}), "", esProxyDenied,
         "The connection was denied by the proxy server"},
        {"no acceptable method", "user", Bytes({5, 0xFF}), Bytes({1, 0}), "", esProxyDenied,
         "The connection was denied by the proxy server"},
        {"wrong password", "user", Bytes({5, 2}), Bytes({1, 1}), "", esProxyLoginFailed,
         "The proxy server login failed"},
        {"request refused", "", Bytes({5, 0}), "", Bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}), esProxyDenied,
         "The connection was denied by the proxy server"},
        {"another version", "", Bytes({4, 0}), "", "", esProxyDenied, "The connection was denied by the proxy server"},
        {"unknown address type", "", Bytes({5, 0}), "", Bytes({5, 0, 0, 7, 0, 0, 0, 0, 0, 0}), esProxyDenied,
         "The connection was denied by the proxy server"},
        {"greeting reply cut short", "", Bytes({5}), "", "", esProxyTimeout, "The proxy server has timed out"},
        {"request reply cut short", "", Bytes({5, 0}), "", Bytes({5, 0, 0, 1, 127}), esProxyTimeout,
         "The proxy server has timed out"},
    };
    // A fresh proxy for each case; a case without its own request reply keeps the successful
    // default.
    for (const auto& c : cases) {
        FixtureProxy fixture;
        fixture.GreetingReply = c.greetingReply;
        fixture.LoginReply = c.loginReply;
        if (!c.requestReply.empty())
            fixture.RequestReply = c.requestReply;
        client.ProxyPort = fixture.Port();
        client.ProxyLogin = c.login;
        client.ProxyPassword = "wrong";
        // Each failing GetTime must call OnError exactly once.
        errors = 0;
        EXPECT_FALSE(client.GetTime()) << c.name;
        EXPECT_EQ(client.ErrorStatus(), c.status) << c.name;
        EXPECT_EQ(client.LastErrorText(), c.text) << c.name;
        EXPECT_EQ(errors, 1) << c.name;
    }
}

TEST_F(Socks5, OverlongFieldsAreRefusedWithoutSendingThem)
{
    // 256 is one more than a one-byte length field can carry.
    client.ProxyLogin = std::string(256, 'u');
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esProxyLoginFailed);
    client.ProxyLogin = "user";
    client.ProxyPassword = std::string(256, 'p');
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esProxyLoginFailed);
    client.ProxyPassword = "";
    client.Host = std::string(256, 'h');
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esProxyDenied);
    // All three refusals happen before connecting, so the proxy accepted no connection.
    EXPECT_EQ(proxy.Connections(), 0);
}

TEST_F(Socks5, AProxyThatIsDownIsUnreachable)
{
    // Nothing listens on this port, so connecting to the proxy itself fails with connection
    // refused.
    client.ProxyPort = ClosedPort();
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esInvalidProxy);
    EXPECT_EQ(client.LastErrorText(), "The given proxy server was unreachable");
    EXPECT_EQ(client.LastWsaError, WSAECONNREFUSED);
}

TEST_F(Socks5, AnSntpQueryGoesThroughTheRelay)
{
    client.Protocol = tpSntp;
    client.Host = "192.0.2.7";
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    EXPECT_EQ(client.ServerAddress, "127.0.0.1"); // the relay
    // The association names no client address yet; the datagram names the time server.
    EXPECT_EQ(proxy.Seen(), Bytes({5, 1, 0}) + Bytes({5, 3, 0, 1, 0, 0, 0, 0, 0, 0}));
    const std::string relayed = proxy.RelayedRequest();
    // 10 bytes of relay header plus the 48-byte SNTP request.
    ASSERT_EQ(relayed.size(), 58u);
    EXPECT_EQ(relayed.substr(0, 10), Bytes({0, 0, 0, 1, 192, 0, 2, 7, 0, 123}));
    // The request's first byte: version 3, client mode, in the same layout as the 0x1C answer.
    EXPECT_EQ(relayed[10], 0x1B);

    // Zeroes the four address bytes of the reply, so the relay is given as 0.0.0.0.
    proxy.RequestReply[4] = proxy.RequestReply[5] = proxy.RequestReply[6] = proxy.RequestReply[7] = 0;
    ASSERT_TRUE(client.GetTime()) << "a relay at 0.0.0.0 is the proxy's own address";
}

} // namespace
