#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "net/Atimeclient.h"
#include "base/Clock.h"
#include "os/Winsock.h"
#include "rtl/Messages.h"
#include "rtl/Thread.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/TestEnvironment.h"
#include "Fixtures.h"

namespace {

// Every test runs inside a network of its own, on the simulated clock.
class TimeClientOnTheWire : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        SetSimulatedClockOffset(0);
        client.Address = "127.0.0.1";
        client.OnConnect = [this](TObject*) { events += "C"; };
        client.OnDisconnect = [this](TObject*) { events += "D"; };
        client.OnTime = [this](TObject*) { events += "T"; };
        client.OnError = [this](TObject*) { events += "E"; };
    }

    void TearDown() override { SetSimulatedClockOffset(0); }

    // The machine's own UTC, without the simulated offset.
    static TDateTime RealUtc() { return IncMilliSecond(NowUTC(), -SimulatedClockOffset()); }

    void ExpectFailure(TAErrorStatus Status, int Code, const std::string& Text)
    {
        EXPECT_EQ(client.ErrorStatus(), Status);
        EXPECT_EQ(client.LastWsaError, Code);
        EXPECT_EQ(client.LastErrorText(), Text);
        EXPECT_FALSE(client.TimeValid());
    }

    std::unique_ptr<TPeerProcess> Chronyd()
    {
        auto peer = StartChronyd(MakeTestFolder("chronyd"));
        EXPECT_TRUE(peer) << "chronyd did not start";
        return peer;
    }

    TATimeClient client{nullptr};
    std::string events;
};

TEST_F(TimeClientOnTheWire, SntpFromChronydMeasuresTheSimulatedOffset)
{
    auto chronyd = Chronyd();
    ASSERT_TRUE(chronyd);
    client.Protocol = tpSntp;

    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    EXPECT_EQ(events, "CDT");
    EXPECT_EQ(client.ServerAddress, "127.0.0.1");
    EXPECT_EQ(client.ErrorStatus(), esNoError);
    EXPECT_EQ(client.SntpData.Mode(), smServer);
    EXPECT_EQ(client.SntpData.Stratum(), ssSecondary);
    EXPECT_EQ(client.SntpData.RefID(), "127.127.1.1");
    // Off by at most half the round trip, and the milliseconds the timestamps drop.
    EXPECT_NEAR(static_cast<double>(client.SntpData.LocalClockOffset()), 0,
                static_cast<double>(client.SntpData.RoundTripDelay()) / 2 + 2);

    // Our clock 3 s ahead: the server is 3 s behind us; 5 s behind: the server is 5 s ahead.
    for (const int64_t ours : {3000, -5000}) {
        SCOPED_TRACE(ours);
        SetSimulatedClockOffset(ours);
        ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
        const TASntpData& data = client.SntpData;
        EXPECT_GE(data.RoundTripDelay(), 0);
        // Off by at most half the round trip (long when a busy machine stalls the exchange).
        const double error = static_cast<double>(data.RoundTripDelay()) / 2 + 2;
        EXPECT_NEAR(static_cast<double>(data.LocalClockOffset()), static_cast<double>(-ours), error);
        EXPECT_EQ(client.TimeDifference, data.LocalClockOffset());
        EXPECT_EQ(client.UtcTime(), IncMilliSecond(data.DestTimeStamp(), client.TimeDifference));
        // The server's time when the answer was decoded: the machine's clock then, which has
        // moved on by the time it is looked at.
        const int64_t served = MilliSecondSpan(client.UtcTime(), RealUtc());
        const int64_t sinceDecode = MilliSecondSpan(NowUTC(), data.DestTimeStamp());
        EXPECT_LE(static_cast<double>(served), error);
        EXPECT_GE(static_cast<double>(served), -static_cast<double>(sinceDecode) - error);
    }
}

TEST_F(TimeClientOnTheWire, SetTimeSetsTheClockAfterOnTime)
{
    auto chronyd = Chronyd();
    ASSERT_TRUE(chronyd);
    client.Protocol = tpSntp;
    SetSimulatedClockOffset(3000);
    int64_t offsetDuringOnTime = 0;
    client.OnTime = [&](TObject*) { offsetDuringOnTime = SimulatedClockOffset(); };

    client.SetTime = true;
    const uint64_t asked = GetTickCount64();
    ASSERT_TRUE(client.GetTime());
    EXPECT_EQ(offsetDuringOnTime, 3000);
    // chronyd keeps the machine's time: the clock is set to it, off by at most what the query
    // took (half its round trip, and the moments from the decode to the setting).
    const int64_t took = static_cast<int64_t>(GetTickCount64() - asked) + 2;
    EXPECT_LE(std::abs(SimulatedClockOffset()), took);
}

TEST_F(TimeClientOnTheWire, InetdTimeAndDaytimeOverTcpAndUdp)
{
    auto inetd = StartInetd(MakeTestFolder("inetd"));
    ASSERT_TRUE(inetd) << "inetd did not start";
    // inetd's UDP services ignore senders in 127/8, and answer from the address the request
    // came to only when that is the one the answer goes to: ask it there, from there.
    client.Address = ExtraLoopbackAddress;
    client.LocalIp = ExtraLoopbackAddress;
    for (const TATimeProtocol protocol : {tpTimeTcp, tpTimeUdp, tpDayTimeTcp, tpDayTimeUdp}) {
        SCOPED_TRACE(protocol);
        client.Protocol = protocol;
        events.clear();
        const TDateTime asked = RealUtc();
        ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
        const TDateTime looked = RealUtc();
        EXPECT_EQ(events, "CDT");
        EXPECT_EQ(client.ServerAddress, ExtraLoopbackAddress);
        // Whole seconds: the answer lies within the second before it was given, during the query,
        // of a clock that may lag ours by a tick (daytime's time() reads the coarse clock).
        const int64_t behind = MilliSecondSpan(looked, client.UtcTime());
        EXPECT_GE(behind, 0);
        EXPECT_LT(behind, 1000 + MilliSecondSpan(looked, asked) + CoarseClockLagMs());
        // The difference was taken when the answer came, before the look here.
        EXPECT_LE(client.TimeDifference, behind);
        EXPECT_GE(client.TimeDifference, behind - MilliSecondSpan(looked, asked));
        if (protocol == tpTimeTcp || protocol == tpTimeUdp)
            EXPECT_EQ(NtpMsToDateTime(int64_t{client.TimeValue} * 1000), client.UtcTime());
        else
            EXPECT_EQ(client.ReceivedText.substr(client.ReceivedText.size() - 2), "\r\n");
    }
}

TEST_F(TimeClientOnTheWire, NistAndDaytimeTextsFromAFixture)
{
    using namespace std::string_literals;
    struct Case {
        TATimeProtocol protocol;
        std::string text;
        TDateTime utc;
    };
    const Case cases[] = {
        {tpNist, "\n53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *\n", EncodeDateTime(2004, 1, 1, 12, 34, 56, 0)},
        {tpDayTimeTcp, "Thu Apr  1 12:34:56 2004\r\n", EncodeDateTime(2004, 4, 1, 12, 34, 56, 0)},
        {tpDayTimeTcp, "Thursday, April 1, 2004 12:34:56-PST\r\n", EncodeDateTime(2004, 4, 1, 20, 34, 56, 0)},
        {tpDayTimeTcp, "01.04.04 12:34:56\r\n", EncodeDateTime(2004, 4, 1, 12, 34, 56, 0)},
        {tpDayTimeTcp, "1 Apr 2004 12:34:56 CEST\r\n", EncodeDateTime(2004, 4, 1, 10, 34, 56, 0)},
        // The text ends at a zero byte.
        {tpDayTimeTcp, "Thu Apr  1 12:34:56 2004\r\n\0 2 2 2002"s, EncodeDateTime(2004, 4, 1, 12, 34, 56, 0)},
    };
    std::string served;
    TTcpFixture server(13, [&] { return served; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        served = c.text;
        client.Protocol = c.protocol;
        ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
        EXPECT_EQ(client.UtcTime(), c.utc);
        EXPECT_EQ(client.ReceivedText, c.text.substr(0, c.text.find('\0')));
    }
}

TEST_F(TimeClientOnTheWire, AClosedTcpPortIsAFailedConnect)
{
    client.Protocol = tpTimeTcp;
    EXPECT_FALSE(client.GetTime());
    ExpectFailure(esConnectFailed, WSAECONNREFUSED, WsaErrorText(WSAECONNREFUSED));
    EXPECT_EQ(events, "E");
}

TEST_F(TimeClientOnTheWire, AnUnknownHostIsAnInvalidHost)
{
    client.Address.clear();
    client.Host = "no-such-host.invalid";
    client.Protocol = tpSntp;
    EXPECT_FALSE(client.GetTime());
    EXPECT_EQ(client.ErrorStatus(), esInvalidHost);
    EXPECT_TRUE(client.LastWsaError == WSAHOST_NOT_FOUND || client.LastWsaError == WSATRY_AGAIN)
        << client.LastWsaError;
    EXPECT_EQ(client.LastErrorText(), WsaErrorText(client.LastWsaError));
    EXPECT_EQ(events, "E");

    // A dotted Address wins over the name.
    auto chronyd = Chronyd();
    ASSERT_TRUE(chronyd);
    client.Address = "127.0.0.1";
    EXPECT_TRUE(client.GetTime()) << client.LastErrorText();
}

TEST_F(TimeClientOnTheWire, ASilentServerTimesOut)
{
    TUdpFixture silent(123, nullptr);
    client.Protocol = tpSntp;
    EXPECT_FALSE(client.GetTime());
    ExpectFailure(esTimeout, 0, "The server has timed out");
    EXPECT_EQ(events, "CE");
    EXPECT_EQ(silent.Requests(), 1);
}

TEST_F(TimeClientOnTheWire, AClosedUdpPortFailsWithTheRefusalNotTheTimeOut)
{
    for (const TATimeProtocol protocol : {tpSntp, tpTimeUdp, tpDayTimeUdp}) {
        SCOPED_TRACE(protocol);
        client.Protocol = protocol;
        events.clear();
        EXPECT_FALSE(client.GetTime());
        ExpectFailure(esTimeout, WSAECONNREFUSED, WsaErrorText(WSAECONNREFUSED));
        EXPECT_EQ(events, "CE");
    }
}

TEST_F(TimeClientOnTheWire, DestroyingTheClientEndsItsWaitAtOnce)
{
    TUdpFixture silent(123, nullptr);
    auto waiting = std::make_unique<TATimeClient>(nullptr);
    waiting->Address = "127.0.0.1";
    waiting->Protocol = tpSntp;
    std::atomic<bool> connected = false;
    std::atomic<int> result = -1;
    waiting->OnConnect = [&](TObject*) { connected = true; };
    std::thread query([&] { result = waiting->GetTime(); });
    while (!connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto start = std::chrono::steady_clock::now();
    waiting.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    query.join();
    EXPECT_LT(took, std::chrono::milliseconds(100));
    EXPECT_EQ(result, 0);
}

TEST_F(TimeClientOnTheWire, FreedInsideItsOwnQueryTheClientGoesWhenTheQueryEnds)
{
    TUdpFixture silent(123, nullptr);
    enum TFreedBy { fbPostedMessage, fbTimer, fbSentFromAnotherThread, fbItsOwnEvent, fbItsOwner };
    for (const TFreedBy by : {fbPostedMessage, fbTimer, fbSentFromAnotherThread, fbItsOwnEvent, fbItsOwner}) {
        SCOPED_TRACE(by);
        auto* owner = new TComponent(nullptr);
        auto* doomed = new TATimeClient(owner);
        doomed->Address = "127.0.0.1";
        doomed->Protocol = tpSntp;
        std::string seen;
        doomed->OnError = [&](TObject*) { seen += "E"; };
        doomed->OnDisconnect = [&](TObject*) { seen += "D"; };
        const HWND window = AllocateHWnd([&](TMessage& message) {
            delete (by == fbItsOwner ? owner : static_cast<TComponent*>(doomed));
            message.Result = 42;
        });
        std::thread sender;
        std::atomic<LRESULT> sent = 0;
        switch (by) {
        case fbPostedMessage:
        case fbItsOwner: PostMessage(window, WM_USER, 0, 0); break;
        case fbTimer: SetTimer(window, 1, 10); break;
        case fbSentFromAnotherThread:
            doomed->OnConnect = [&](TObject*) {
                sender = std::thread([&] { sent = SendMessage(window, WM_USER, 0, 0); });
            };
            break;
        case fbItsOwnEvent: doomed->OnConnect = [&](TObject*) { delete doomed; }; break;
        }

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(doomed->GetTime());
        // Cut short, not ended by the answer time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TATimeClient::AnswerTimeoutMs / 2));
        EXPECT_EQ(seen, "") << "no event after the free";
        if (sender.joinable())
            sender.join();
        EXPECT_EQ(sent, by == fbSentFromAnotherThread ? 42 : 0);
        DeallocateHWnd(window);
        if (by != fbItsOwner) {
            EXPECT_EQ(owner->ComponentCount(), 0) << "the client left its owner at once";
            delete owner;
        }
    }
}

// A thread that asks a silent server, as the service's client thread does.
class TQueryThread : public TThread {
public:
    std::atomic<bool> Connected = false;
    TAErrorStatus Status = esNoError;
    int Code = -1;
    std::string Text;

protected:
    void Execute() override
    {
        TATimeClient client(nullptr);
        client.Address = "127.0.0.1";
        client.Protocol = tpSntp;
        client.OnConnect = [this](TObject*) { Connected = true; };
        ReturnValue = client.GetTime();
        Status = client.ErrorStatus();
        Code = client.LastWsaError;
        Text = client.LastErrorText();
    }
};

TEST_F(TimeClientOnTheWire, TerminatingTheThreadEndsItsWaitAtOnce)
{
    TUdpFixture silent(123, nullptr);
    TQueryThread thread;
    thread.Start();
    while (!thread.Connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto start = std::chrono::steady_clock::now();
    thread.Terminate();
    EXPECT_EQ(thread.WaitFor(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(thread.Status, esTimeout);
    EXPECT_EQ(thread.Code, WSAEINTR);
    EXPECT_EQ(thread.Text, WsaErrorText(WSAEINTR));
}

TEST_F(TimeClientOnTheWire, ActiveQueriesOnTheTimerOfItsThread)
{
    TUdpFixture sntp(123, [](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
        f.Reply(SntpAnswer(request), from);
    });
    const auto queue = TMessageQueue::ForCurrentThread();
    client.Protocol = tpSntp;

    // Interval 0: active, but no tick.
    client.SetActive(true);
    EXPECT_TRUE(client.Active());
    queue->RunFor(150);
    EXPECT_EQ(sntp.Requests(), 0);
    client.SetActive(false);

    // The interval is read when Active is switched on.
    client.Interval = 50;
    client.SetActive(true);
    client.Interval = 100000;
    queue->RunFor(300);
    EXPECT_GE(sntp.Requests(), 3);
    EXPECT_EQ(events.substr(0, 6), "CDTCDT");

    client.SetActive(false);
    EXPECT_FALSE(client.Active());
    queue->RunFor(20); // a tick already due may still come
    const int requests = sntp.Requests();
    queue->RunFor(200);
    EXPECT_EQ(sntp.Requests(), requests);
}

TEST_F(TimeClientOnTheWire, TicksDuringAQueryAreRefused)
{
    TUdpFixture slow(123, [](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        f.Reply(SntpAnswer(request), from);
    });
    client.Protocol = tpSntp;
    client.Interval = 10;
    client.SetActive(true);
    // The wait dispatches the thread's messages: the one posted before the query, and the
    // timer's ticks, each of which finds the query running and does nothing.
    const HWND window = AllocateHWnd([this](TMessage&) { events += "M"; });
    PostMessage(window, WM_USER, 0, 0);
    ASSERT_TRUE(client.GetTime());
    client.SetActive(false);
    DeallocateHWnd(window);
    EXPECT_EQ(slow.Requests(), 1);
    EXPECT_EQ(events, "CMDT");
    EXPECT_EQ(client.ErrorStatus(), esNoError);
}

TEST_F(TimeClientOnTheWire, WrongLengthsAndModesAreNoTime)
{
    struct Case {
        const char* name;
        TATimeProtocol protocol;
        std::function<TBytes(const TBytes&)> answer;
        TAErrorStatus status;
        int code;
    };
    const Case cases[] = {
        {"SNTP 47 bytes", tpSntp, [](const TBytes& r) { TBytes a = SntpAnswer(r); a.pop_back(); return a; },
         esInvalidFormat, 0},
        {"SNTP 49 bytes", tpSntp, [](const TBytes& r) { TBytes a = SntpAnswer(r); a.push_back(0); return a; },
         esTimeout, WSAEMSGSIZE},
        {"SNTP client mode", tpSntp, [](const TBytes& r) { return SntpAnswer(r, 3); }, esInvalidFormat, 0},
        {"SNTP empty", tpSntp, [](const TBytes&) { return TBytes{}; }, esInvalidFormat, 0},
        {"Time 3 bytes", tpTimeUdp, [](const TBytes&) { return TBytes{0xBC, 0x17, 0xC2}; }, esInvalidFormat, 0},
        {"Time 5 bytes", tpTimeUdp, [](const TBytes&) { return TBytes{0xBC, 0x17, 0xC2, 0, 0}; }, esInvalidFormat, 0},
        {"Daytime nonsense", tpDayTimeUdp, [](const TBytes&) { return TBytes{'h', 'i'}; }, esInvalidFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUdpFixture server(c.protocol == tpSntp ? 123 : c.protocol == tpTimeUdp ? 37 : 13,
                           [&](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
                               f.Reply(c.answer(request), from);
                           });
        client.Protocol = c.protocol;
        events.clear();
        EXPECT_FALSE(client.GetTime());
        ExpectFailure(c.status, c.code,
                      c.status == esInvalidFormat ? "The received data format is invalid" : WsaErrorText(c.code));
        EXPECT_EQ(events, c.status == esInvalidFormat ? "CDE" : "CE");
    }

    // Over TCP: 3 or 5 bytes of Time, and a server that closes without a word.
    std::string served;
    TTcpFixture time(37, [&] { return served; });
    client.Protocol = tpTimeTcp;
    for (const std::string& text : {std::string("\xBC\x17\xC2", 3), std::string("\xBC\x17\xC2\0\0", 5), std::string()}) {
        served = text;
        EXPECT_FALSE(client.GetTime());
        ExpectFailure(esInvalidFormat, 0, "The received data format is invalid");
    }
    served = std::string("\xBC\x17\xC2\0", 4);
    ASSERT_TRUE(client.GetTime());
    EXPECT_EQ(client.UtcTime(), EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(client.TimeValue, 3155673600u);
}

TEST_F(TimeClientOnTheWire, SpoofedAnswersAreIgnored)
{
    // Before the real answer: one from another port, and, for SNTP, one that does not echo
    // our transmit time. Both claim a day later; the real one says now.
    constexpr int64_t day = 86400000;
    std::atomic<uint32_t> sender = 0;
    TUdpFixture sntp(123, [&](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
        sender = from.Address;
        f.ReplyFromOtherPort(SntpAnswer(request, 4, day), from);
        f.Reply(SntpAnswer(request, 4, day, false), from);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.Reply(SntpAnswer(request), from);
    });
    TUdpFixture time(37, [&](TUdpFixture& f, const TBytes&, const TSocketAddress& from) {
        const uint32_t now = static_cast<uint32_t>(DateTimeToNtpMs(NowUTC()) / 1000);
        const auto bytes = [](uint32_t v) {
            return TBytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        };
        f.ReplyFromOtherPort(bytes(now + 86400), from);
        f.Reply(bytes(now), from);
    });

    client.Address = ExtraLoopbackAddress;
    client.LocalIp = ExtraLoopbackAddress;
    for (const TATimeProtocol protocol : {tpSntp, tpTimeUdp}) {
        SCOPED_TRACE(protocol);
        client.Protocol = protocol;
        ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
        EXPECT_LT(MilliSecondsBetween(client.UtcTime(), NowUTC()), 2000);
        EXPECT_EQ(client.ServerAddress, ExtraLoopbackAddress);
        EXPECT_EQ(client.LastWsaError, 0);
    }
    // The requests left from LocalIp.
    EXPECT_EQ(DottedAddress(sender), ExtraLoopbackAddress);
}

TEST_F(TimeClientOnTheWire, AnycastTakesTheFirstServerAndNoProxy)
{
    TUdpFixture sntp(123, [](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
        f.Reply(SntpAnswer(request, 4, 2000), from);
    });
    client.Address.clear();
    client.ProxyHost = "192.0.2.1"; // broadcasts never use the proxy
    client.ProxyPort = 1080;
    client.Protocol = tpAnycastSntp;
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    EXPECT_EQ(client.ServerAddress, "127.0.0.1");
    // Off by at most half the round trip (a loaded machine may hold either way up), and the
    // milliseconds the timestamps drop.
    EXPECT_NEAR(client.TimeDifference, 2000, client.SntpData.RoundTripDelay() / 2.0 + 2);
}

TEST_F(TimeClientOnTheWire, AnycastTakesOnlyAnAnswerToItsRequest)
{
    // Before the real answer, from another sender: a server answer that echoes no request of
    // ours (zero originate time, a day ahead) and a datagram that is no SNTP answer at all.
    TUdpFixture sntp(123, [](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
        TBytes forged = SntpAnswer(request, 4, 86400000, false);
        std::fill(forged.begin() + 24, forged.begin() + 32, 0);
        f.ReplyFromOtherPort(forged, from);
        f.ReplyFromOtherPort(TBytes{0xBC, 0x17, 0xC2, 0x00}, from);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.Reply(SntpAnswer(request, 4, 2000), from);
    });
    client.Address.clear();
    client.Protocol = tpAnycastSntp;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.GetTime()) << client.LastErrorText();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    // The server's 20 ms pause makes the paths unequal: off by at most half the round trip,
    // which lies within the query.
    EXPECT_LE(client.SntpData.RoundTripDelay(), took.count() + 1);
    EXPECT_NEAR(client.TimeDifference, 2000, client.SntpData.RoundTripDelay() / 2.0 + 2);
    EXPECT_EQ(client.LastWsaError, 0);
}

TEST_F(TimeClientOnTheWire, AServerWithoutATimeIsAFailedQuery)
{
    struct Case {
        const char* name;
        uint8_t leapVersionMode, stratum;
        const char* reference;
        bool transmitTime;
        const char* text;
    };
    const Case cases[] = {
        {"just started", 0xDC, 0, "INIT", true, "The server is not synchronised (kiss code INIT)"},
        {"rate limited", 0x1C, 0, "RATE", true, "The server is not synchronised (kiss code RATE)"},
        {"no transmit time", 0x1C, 3, "", false, "The server is not synchronised"},
        {"leap indicator 3, stratum 2", 0xDC, 2, "", true, "The server is not synchronised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUdpFixture sntp(123, [&](TUdpFixture& f, const TBytes& request, const TSocketAddress& from) {
            TBytes answer = SntpAnswer(request);
            answer[0] = c.leapVersionMode;
            answer[1] = c.stratum;
            std::copy(c.reference, c.reference + std::strlen(c.reference), answer.begin() + 12);
            if (!c.transmitTime)
                std::fill(answer.begin() + 40, answer.end(), 0);
            f.Reply(answer, from);
        });
        client.Protocol = tpSntp;
        events.clear();
        EXPECT_FALSE(client.GetTime());
        ExpectFailure(esNotSynchronised, 0, c.text);
        EXPECT_EQ(events, "CDE");
    }
}

TEST_F(TimeClientOnTheWire, ANestedQueryIsRefusedWithoutATrace)
{
    auto chronyd = Chronyd();
    ASSERT_TRUE(chronyd);
    client.Protocol = tpSntp;
    bool nested = true;
    client.OnConnect = [&](TObject*) { nested = client.GetTime(); };
    ASSERT_TRUE(client.GetTime());
    EXPECT_FALSE(nested);
    EXPECT_EQ(client.ErrorStatus(), esNoError);
}

TEST_F(TimeClientOnTheWire, AConnectToAVanishingAddressEndsAfterTenSeconds)
{
    client.Address = "198.18.0.2"; // routed to loopback, where nothing owns it: no answer at all
    client.Protocol = tpDayTimeTcp;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.GetTime());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ExpectFailure(esConnectFailed, WSAETIMEDOUT, WsaErrorText(WSAETIMEDOUT));
}

} // namespace
