/*
 * Tests TAPing in two layers: checks that need no network (checksum, settings, a missing
 * destination), then live probes inside a network namespace of the test's own. PingLog turns each
 * callback into a string in the order it arrives, and PumpUntil drives the event loop until
 * OnClose has fired, which is how every live test knows a run is over. The fixtures build on one
 * another: PingPrivateNetwork enters the namespace, PingLoopback also needs a raw ICMP socket, and
 * TraceRouteChain adds two routers and a target behind them. Where the system ping or traceroute
 * program is installed, its output is the reference the component must match.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "mail/Aping.h"
#include "os/Winsock.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

using Strings = std::vector<std::string>;

// Everything a ping component reports, in order.
struct PingLog {
    // Each handler captures this, so a PingLog must stay where it was built for as long as the
    // ping can fire; a copy would leave the handlers writing into the original.
    explicit PingLog(TAPing& Ping)
    {
        Ping.OnOpen = [this](TObject*, const std::string& Address, const std::string& Host, int Blocksize) {
            events.push_back("open " + Address + " " + Host + " " + std::to_string(Blocksize));
        };
        Ping.OnPing = [this](TObject*, const std::string& Address, int Bytes, int MilliSeconds) {
            EXPECT_GE(MilliSeconds, 0);
            // Bytes is the size the component reports for an answer; for the default blocksize of
            // 64 this is 96.
            events.push_back("ping " + Address + " " + std::to_string(Bytes));
            ++pings;
        };
        Ping.OnTraceRoute = [this](TObject*, int, const std::string& Address, const std::string&) {
            // Hops are also kept apart from the events, so Trace can return them without the open,
            // error and close entries.
            events.push_back("hop " + Address);
            hops.push_back(Address);
        };
        Ping.OnError = [this](TObject*, int Code, const std::string& Error) {
            events.push_back("error " + std::to_string(Code) + " " + Error);
        };
        Ping.OnClose = [this](TObject*) {
            events.push_back("close");
            // PumpUntil waits on this counter, so every live test depends on OnClose firing
            // exactly once at the end of a run.
            ++closes;
        };
    }
    Strings events;
    Strings hops;
    int pings = 0;
    int closes = 0;
};

// Runs a shell command and returns everything it wrote to standard output. The 512-byte reads are
// appended one after another, so a longer line still comes back whole. If popen fails, the result
// is an empty string.
std::string Output(const std::string& Command)
{
    std::string text;
    if (FILE* pipe = popen(Command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// The expected sums follow the ones'-complement Internet checksum. For example, ff ff adds up to
// 0xffff and complements to 0, and an empty buffer adds up to 0 and complements to 0xffff.
TEST(Ping, CheckSum)
{
    const struct {
        std::vector<uint8_t> bytes;
        uint16_t sum; // as read from memory in the machine's order
    } cases[] = {
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x0d22}, // the RFC's example: bytes 22 0d
        {{0x01, 0x02, 0x03}, 0xfdfb},                                // an odd last byte is added as it is
        {{0xff, 0xff}, 0x0000},
        {{}, 0xffff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAPing::CalcCheckSum(c.bytes.data(), static_cast<int>(c.bytes.size())), c.sum);
}

// The blocksize starts at 64, and any value outside 12 to 1012 leaves it at 64, so both ends of
// the range are accepted exactly. Turning trace route on sets Count to 30 only when it was off;
// turning it off brings Count back to 4.
TEST(Ping, Settings)
{
    TAPing ping(nullptr);
    for (const auto& [value, kept] : {std::pair{5000, 64}, std::pair{11, 64}, std::pair{-1, 64}, std::pair{1013, 64},
                                      std::pair{12, 12}, std::pair{1012, 1012}}) {
        ping.SetBlocksize(value);
        EXPECT_EQ(ping.Blocksize(), kept) << value;
    }
    EXPECT_EQ(ping.Count, 4);
    ping.SetTraceRoute(true);
    EXPECT_EQ(ping.Count, 30);
    ping.Count = 7;
    ping.SetTraceRoute(true); // no change, Count kept
    EXPECT_EQ(ping.Count, 7);
    ping.SetTraceRoute(false);
    EXPECT_EQ(ping.Count, 4);
}

TEST(Ping, StartWithoutDestinationReportsAndSendsNothing)
{
    // Neither an empty string nor a text that is no address gets an open event: Open reports error
    // -1 straight away and sends no probe.
    for (const char* address : {"", "not an address"}) {
        TAPing ping(nullptr);
        PingLog log(ping);
        ping.SetAddress(address);
        ping.Open();
        EXPECT_EQ(log.events, Strings{"error -1 Invalid address of hostname"});
        EXPECT_TRUE(ping.Active()); // without probes, until Close
        ping.Close();
        EXPECT_EQ(log.closes, 1);
    }
}

// Names, routers and the unprivileged socket inside networks of the test's own.
class PingPrivateNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP only returns from this SetUp, which is why the derived fixtures check
        // IsSkipped before going on.
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
    }
};

// Raw ICMP needs root or CAP_NET_RAW; the kernel's own responder answers on 127.0.0.1. A raw
// socket reads every echo reply of its network, so each test has a network of its own.
class PingLoopback : public PingPrivateNetwork {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that the raw socket is tried inside the private network.
        // The IsSkipped check stops this SetUp from going on after the base has skipped.
        PingPrivateNetwork::SetUp();
        if (IsSkipped())
            return;
        TIcmpSocket socket;
        // A socket that opens but is not raw is the unprivileged datagram kind, which these tests
        // do not cover.
        if (!socket.Open() || !socket.IsRaw())
            GTEST_SKIP() << "no raw ICMP socket here (needs CAP_NET_RAW)";
    }
};

// The reported size is 20 + blocksize + 12. For blocksize 64 that gives 96, and ping -s 68 reports
// 76 ICMP bytes (68 data plus the 8-byte header), and 20 + 76 = 96 again. The default Count of 4
// gives four answers, after which the component closes itself.
TEST_F(PingLoopback, AnswersCarryTheSizeThePingProgramReports)
{
    const bool haveReference = std::system("command -v ping >/dev/null") == 0;
    for (int blocksize : {12, 64, 1012}) {
        TAPing ping(nullptr);
        PingLog log(ping);
        ping.SetAddress("127.0.0.1");
        ping.SetBlocksize(blocksize);
        ping.Delay = 10;
        ping.Open();
        // Open returns at once; the probes and their answers arrive only while PumpUntil runs the
        // loop.
        ASSERT_TRUE(PumpUntil([&] { return log.closes > 0; }));
        const std::string answer = "ping 127.0.0.1 " + std::to_string(20 + blocksize + 12);
        EXPECT_EQ(log.events, (Strings{"open 127.0.0.1  " + std::to_string(blocksize), answer, answer, answer,
                                       answer, "close"}));
        EXPECT_FALSE(ping.Active());
        if (haveReference) {
            // ping -s counts the data after the 8-byte ICMP header and reports the ICMP bytes.
            const std::string reference =
                Output("ping -n -c 1 -s " + std::to_string(blocksize + 4) + " 127.0.0.1 2>&1");
            std::smatch m;
            // Only the first "bytes from" line of the reference is used, since a single probe was
            // asked for with -c 1.
            ASSERT_TRUE(std::regex_search(reference, m, std::regex("(\\d+) bytes from 127.0.0.1"))) << reference;
            EXPECT_EQ(answer, "ping 127.0.0.1 " + std::to_string(20 + std::stoi(m[1])));
        }
    }
}

// Count 0 means the pings never stop by themselves. The OnPing handler installed here replaces the
// one from PingLog, so answers are only counted and never logged; closing from inside the sixth
// answer leaves just the open and close events.
TEST_F(PingLoopback, CountZeroPingsUntilClosed)
{
    TAPing ping(nullptr);
    PingLog log(ping);
    ping.SetAddress("127.0.0.1");
    ping.Count = 0;
    ping.Delay = 5;
    ping.OnPing = [&](TObject*, const std::string&, int, int) {
        if (++log.pings == 6)
            ping.Close();
    };
    ping.Open();
    ASSERT_TRUE(PumpUntil([&] { return log.closes > 0; }));
    EXPECT_EQ(log.pings, 6);
    EXPECT_EQ(log.events, (Strings{"open 127.0.0.1  64", "close"}));
}

// Stands in for the kernel's echo responder on 127.0.0.1 (which is switched off): each echo
// request is answered with what Reply makes of its ICMP part (nothing when it gives an empty one).
class FakeResponder {
public:
    using TReply = std::function<std::string(std::string Request)>;
    // The kernel's echo responder is switched off first, so that each echo request gets exactly
    // one answer, the one from Serve. The thread starts last, once fd_ is set.
    explicit FakeResponder(TReply Reply) : reply_(std::move(Reply))
    {
        EXPECT_EQ(std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=1"), 0);
        fd_ = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        EXPECT_GE(fd_, 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeResponder()
    {
        // Serve checks stop_ after each poll of at most 20 ms, so join returns soon after this
        // flag is set.
        stop_ = true;
        thread_.join();
        close(fd_);
        // Switching the kernel responder back on leaves the namespace as the next test expects it.
        EXPECT_EQ(std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=0"), 0);
    }

private:
    // A raw IPv4 socket receives the IP header along with each packet. The header length is the
    // low nibble of the first byte times 4; for 0x45 that is 20 bytes.
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout makes the loop check stop_ regularly even when nothing arrives.
            if (poll(&p, 1, 20) <= 0)
                continue;
            uint8_t packet[2048];
            const ssize_t n = recv(fd_, packet, sizeof packet, 0);
            const int header = (packet[0] & 15) * 4;
            // Type 8 is an echo request. Its own answers come back to this raw socket too, and so
            // do the component's probes' answers, so anything else is skipped.
            if (n <= header || packet[header] != 8)
                continue; // only requests, not the answers this responder sends itself
            std::string icmp = reply_(std::string(reinterpret_cast<char*>(packet) + header, n - header));
            if (icmp.size() >= 4) {
                // The checksum bytes 2 and 3 must be zero while the sum is computed. The sum is
                // then stored as it comes from CalcCheckSum, which gives it in memory order.
                std::memset(icmp.data() + 2, 0, 2);
                const uint16_t sum =
                    TAPing::CalcCheckSum(reinterpret_cast<const uint8_t*>(icmp.data()), static_cast<int>(icmp.size()));
                std::memcpy(icmp.data() + 2, &sum, 2);
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // An empty reply sends nothing, so the component's Timeout runs out.
            if (!icmp.empty())
                sendto(fd_, icmp.data(), icmp.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    TReply reply_;
    int fd_ = -1;
    // stop_ is atomic because the test thread writes it while the Serve thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(PingLoopback, AnswersThatAreNotTheProbesAreReported)
{
    // Type 0 turns a request into an echo reply and leaves the rest of the message, including the
    // identifier and the data, unchanged.
    const auto asReply = [](std::string Icmp) {
        Icmp[0] = 0;
        return Icmp;
    };
    const struct {
        bool trace;
        FakeResponder::TReply reply;
        const char* error;
    } cases[] = {
        {false,
         [&](std::string Icmp) {
             Icmp = asReply(Icmp);
             // Byte 4 is the first byte of the echo identifier. Raising it by one makes the answer
             // look like a probe from some other sender.
             Icmp[4] = static_cast<char>(Icmp[4] + 1);
             return Icmp;
         },
         "error 3 Someone else's packet! "},
        {false,
         [&](std::string Icmp) {
             // The type is changed to 3 without first making the message a reply.
             Icmp[0] = 3;
             return Icmp;
         },
         "error 2 Non-echo type 3 received"},
        // The kernel passes on no ICMP message under 8 bytes; an echo reply without its tick is short too.
        {false, [&](std::string Icmp) { return asReply(Icmp).substr(0, 8); }, "error -1 Too few bytes from 127.0.0.1"},
        {false, [](std::string) { return std::string(); }, "error 1 Timed out"},
    };
    for (const auto& c : cases) {
        // The responder is declared before the ping, so it is destroyed after it, and the kernel
        // responder stays off for the whole run.
        FakeResponder responder(c.reply);
        TAPing ping(nullptr);
        PingLog log(ping);
        ping.SetTraceRoute(c.trace);
        ping.SetAddress("127.0.0.1");
        // A single probe makes each case end with exactly one error and then the close.
        ping.Count = 1;
        ping.Delay = 5;
        // The 200 ms limit bounds how long the case with no answer waits before reporting the
        // timeout.
        ping.Timeout = 200;
        ping.Open();
        ASSERT_TRUE(PumpUntil([&] { return log.closes > 0; })) << c.error;
        EXPECT_EQ(log.events, (Strings{"open 127.0.0.1  64", c.error, "close"}));
    }
}

TEST_F(PingPrivateNetwork, UnresolvableHostReportsAndSendsNothing)
{
    TAPing ping(nullptr);
    PingLog log(ping);
    // Resolution fails inside Open itself, so the error is already logged without any pumping, and
    // no open event comes first.
    ping.SetHost("no-such-host.invalid");
    ping.Open();
    EXPECT_EQ(log.events, Strings{"error -1 Unable to resolve hostname: no-such-host.invalid"});
}

TEST_F(PingPrivateNetwork, HostGivesItsAddress)
{
    TAPing ping(nullptr);
    PingLog log(ping);
    // The host name is resolved when the ping opens. The result replaces Address, and the open
    // event carries both the address and the name.
    ping.SetHost("localhost");
    ping.Count = 1;
    ping.Delay = 5;
    ping.Open();
    ASSERT_TRUE(PumpUntil([&] { return log.closes > 0; }));
    EXPECT_EQ(ping.Address(), "127.0.0.1");
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "open 127.0.0.1 localhost 64");
}

TEST_F(PingPrivateNetwork, WithoutRawSocketsTheDatagramSocketAnswersAlike)
{
    // This range admits every group, so an unprivileged process may open datagram ICMP sockets.
    ASSERT_EQ(std::system("sysctl -qw net.ipv4.ping_group_range='0 2147483647'"), 0);
    {
        // Running as nobody rules out the raw socket; the asserts confirm that the socket which
        // opens is the datagram kind.
        AsNobody nobody;
        TIcmpSocket socket;
        ASSERT_TRUE(socket.Open());
        EXPECT_FALSE(socket.IsRaw());
        TAPing ping(nullptr);
        PingLog log(ping);
        ping.SetAddress("127.0.0.1");
        ping.Count = 2;
        ping.Delay = 5;
        ping.Open();
        ASSERT_TRUE(PumpUntil([&] { return log.closes > 0; }));
        // The datagram socket yields the same 96 bytes that the raw socket reports for blocksize
        // 64.
        EXPECT_EQ(log.events, (Strings{"open 127.0.0.1  64", "ping 127.0.0.1 96", "ping 127.0.0.1 96", "close"}));
    }
    // The range '1 0' is empty, so the unprivileged ICMP socket is refused from here on.
    ASSERT_EQ(std::system("sysctl -qw net.ipv4.ping_group_range='1 0'"), 0);
    AsNobody nobody;
    TAPing ping(nullptr);
    PingLog log(ping);
    ping.SetAddress("127.0.0.1");
    ping.Delay = 5;
    ping.Open();
    // No probe is sent, so the component goes on trying until it is closed.
    ASSERT_TRUE(PumpUntil([&] { return log.events.size() >= 3; }));
    ping.Close();
    const std::string failed = "error " + std::to_string(WSAEACCES) + " WSASocket failed";
    EXPECT_EQ(Strings(log.events.begin(), log.events.begin() + 3), (Strings{"open 127.0.0.1  64", failed, failed}));
    EXPECT_EQ(log.events.back(), "close");
}

// src (this network) - r1 - r2 - dst, joined by veth pairs; r1 and r2 forward.
class TraceRouteChain : public PingLoopback {
protected:
    // The chain only works in both directions because each namespace has a route back toward the
    // other end. icmp_ratelimit 0 makes the routers answer every expired probe, so no hop is
    // missed.
    void SetUp() override
    {
        PingLoopback::SetUp();
        if (IsSkipped())
            return;
        const char* const script = R"(set -e
for n in r1 r2 dst; do ip netns add $n; ip -n $n link set lo up; done
ip link add s0 type veth peer name a0 netns r1
ip link add b0 netns r1 type veth peer name a1 netns r2
ip link add b1 netns r2 type veth peer name d0 netns dst
ip addr add 10.1.0.1/24 dev s0; ip link set s0 up
ip -n r1 addr add 10.1.0.2/24 dev a0; ip -n r1 link set a0 up
ip -n r1 addr add 10.2.0.1/24 dev b0; ip -n r1 link set b0 up
ip -n r2 addr add 10.2.0.2/24 dev a1; ip -n r2 link set a1 up
ip -n r2 addr add 10.3.0.1/24 dev b1; ip -n r2 link set b1 up
ip -n dst addr add 10.3.0.2/24 dev d0; ip -n dst link set d0 up
ip route add 10.0.0.0/8 via 10.1.0.2
ip -n r1 route add 10.3.0.0/24 via 10.2.0.2
ip -n r2 route add 10.1.0.0/24 via 10.2.0.1
ip -n dst route add default via 10.3.0.1
for n in r1 r2; do
  ip netns exec $n sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0
done
)";
        // With set -e, any failed command gives a non-zero status and fails the setup.
        ASSERT_EQ(std::system(script), 0);
    }
    // The kernel ends a deleted namespace later, with the veth ends in it: s0 goes here and now,
    // so that the next test finds this network as it was.
    void TearDown() override
    {
        // What is gone already is no failure.
        EXPECT_EQ(std::system("ip link del s0 2>/dev/null; for n in r1 r2 dst; do ip netns del $n 2>/dev/null; done; "
                              "true"),
                  0);
    }

    // The hops the component reports for a trace to dst.
    static Strings Trace()
    {
        // A TimeToLive of 4 after three hops means the trace stopped at the target, well short of
        // the 30 probes that Count allows when tracing.
        TAPing ping(nullptr);
        PingLog log(ping);
        ping.SetTraceRoute(true);
        ping.SetAddress("10.3.0.2");
        ping.Delay = 5;
        ping.Open();
        EXPECT_TRUE(PumpUntil([&] { return log.closes > 0; }));
        EXPECT_EQ(log.events.back(), "close");
        EXPECT_EQ(ping.TimeToLive, 4);
        return log.hops;
    }
};

TEST_F(TraceRouteChain, HopsEqualTraceroutes)
{
    const Strings traced = Trace();
    EXPECT_EQ(traced, (Strings{"10.1.0.2", "10.2.0.2", "10.3.0.2"}));

    if (std::system("command -v traceroute >/dev/null") != 0)
        return;
    // Options -I sends ICMP echo like the component, -n prints numeric addresses, -q 1 sends one
    // probe per hop, and -w 2 limits the wait for each.
    const std::string reference = Output("traceroute -I -n -q 1 -w 2 10.3.0.2 2>/dev/null");
    Strings hops;
    // This matches lines that begin with a hop number and takes the next field. The "traceroute
    // to" heading starts with no digit and is skipped.
    const std::regex hop("^\\s*\\d+\\s+(\\S+)");
    std::istringstream lines(reference);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, hop))
            hops.push_back(m[1]);
    }
    EXPECT_EQ(traced, hops) << reference;
}

TEST_F(TraceRouteChain, WithoutRawSocketsTheRoutersAreFoundAlike)
{
    // Admits all groups again, then traces as nobody, showing that the datagram socket also
    // reports the expired probes from each router.
    ASSERT_EQ(std::system("sysctl -qw net.ipv4.ping_group_range='0 2147483647'"), 0);
    AsNobody nobody;
    EXPECT_EQ(Trace(), (Strings{"10.1.0.2", "10.2.0.2", "10.3.0.2"}));
}

} // namespace
