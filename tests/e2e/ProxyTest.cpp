#include <gtest/gtest.h>

#include <memory>

#include "net/Atimeclient.h"
#include "os/Winsock.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/TestEnvironment.h"

namespace {

constexpr int DantePort = 1080;

// Queries through dante-server, a real SOCKS5 proxy, to chronyd and inetd in a network of
// the test's own: by CONNECT for TCP, by UDP association and dante's relay for SNTP.
class ThroughDante : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        client.ProxyHost = "127.0.0.1";
        client.ProxyPort = DantePort;
        client.Host = "localhost";
    }

    void Start(bool Login)
    {
        const std::string folder = MakeTestFolder("danted");
        if (Login) {
            std::string why;
            ASSERT_TRUE(AddSystemUser(folder, "tikkora-proxy", "proxy-secret", why)) << why;
        }
        dante = StartDanted(folder, Login);
        ASSERT_TRUE(dante) << "danted did not start";
        chronyd = StartChronyd(MakeTestFolder("chronyd"));
        ASSERT_TRUE(chronyd) << "chronyd did not start";
        inetd = StartInetd(MakeTestFolder("inetd"));
        ASSERT_TRUE(inetd) << "inetd did not start";
    }

    void ExpectTime(TATimeProtocol Protocol)
    {
        client.Protocol = Protocol;
        ASSERT_TRUE(client.GetTime()) << Protocol << ": " << client.LastErrorText();
        EXPECT_NEAR(static_cast<double>(MilliSecondSpan(client.UtcTime(), NowUTC())), 0, 2000) << Protocol;
        EXPECT_EQ(client.ServerAddress, "127.0.0.1") << Protocol; // dante's side, or its relay
    }

    std::unique_ptr<TPeerProcess> dante, chronyd, inetd;
    TATimeClient client{nullptr};
};

TEST_F(ThroughDante, SntpAndTimeWithoutLogin)
{
    Start(false);
    ExpectTime(tpSntp);
    ExpectTime(tpTimeTcp);
    client.Host = "127.0.0.1"; // by address: type 01 instead of the name
    ExpectTime(tpTimeTcp);
}

TEST_F(ThroughDante, SntpAndTimeWithLogin)
{
    Start(true);
    client.ProxyLogin = "tikkora-proxy";
    client.ProxyPassword = "proxy-secret";
    ExpectTime(tpSntp);
    ExpectTime(tpTimeTcp);

    client.ProxyPassword = "wrong";
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esProxyLoginFailed);
    EXPECT_EQ(client.LastErrorText(), "The proxy server login failed");

    client.ProxyLogin = ""; // dante wants a login: no method is acceptable
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esProxyDenied);
}

TEST_F(ThroughDante, AProxyThatIsDownIsUnreachable)
{
    client.Protocol = tpSntp;
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esInvalidProxy);
    EXPECT_EQ(client.LastWsaError, WSAECONNREFUSED);
    EXPECT_EQ(client.LastErrorText(), "The given proxy server was unreachable");
}

} // namespace
