#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "net/Asntpdata.h"
#include "net/Asocket.h"
#include "net/Atimeclient.h"
#include "base/Clock.h"
#include "os/Winsock.h"
#include "rtl/Messages.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "Fixtures.h"

namespace {

constexpr uint32_t Group = 0xE0000101; // 224.0.1.1

// The time client listening in a network of the test's own, whose packets come from a
// sender of the test: to the group, or to the local broadcast address, on port 123.
class Listening : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(sender.Create(TSocketKind::Datagram));
        ASSERT_TRUE(sender.EnableBroadcast());
        client.Protocol = tpMulticastSntp;
        client.Interval = 50;
        client.OnTime = [this](TObject*) { events += "T"; };
        client.OnError = [this](TObject*) { events += "E"; };
    }

    void Send(const void* Data, int Length, uint32_t To = Group)
    {
        ASSERT_EQ(sender.SendTo(Data, Length, {To, 123}), Length) << WSAGetLastError();
    }
    void Send(const TPacket& Packet, uint32_t To = Group) { Send(Packet.data(), SntpPacketSize, To); }

    // Starts listening. The system turns arrival stamps on a moment after the first socket of
    // the machine asks for them; a packet arriving before that is stamped when it is read,
    // up to a tick late. Tests that measure the offset let that moment pass first.
    void ListenWithStamps()
    {
        client.SetActive(true);
        ASSERT_TRUE(client.Active()) << client.LastErrorText();
        TMessageQueue::ForCurrentThread()->RunFor(100);
        events.clear();
    }

    // Pumps this thread's messages (the client's ticks) until Count events came.
    bool Await(size_t Count)
    {
        return PumpUntil([&] { return events.size() >= Count; });
    }

    // Sends a broadcast AheadMs ahead and waits for its event.
    bool SendAndAwait(int64_t AheadMs, uint32_t To = Group)
    {
        made = GetTickCount64();
        Send(Broadcast(AheadMs), To);
        return Await(events.size() + 1);
    }
    // The packet ages from its making to its arrival, and what is read from it to the moment it
    // is looked at: Value is the Fresh time the packet said less up to that age, however long a
    // loaded machine made it (and the whole ms of two clock readings).
    void ExpectAged(int64_t Value, int64_t Fresh) const
    {
        const int64_t age = static_cast<int64_t>(GetTickCount64() - made) + 2;
        EXPECT_LE(Value, Fresh);
        EXPECT_GE(Value, Fresh - age);
    }

    TOsSocket sender;
    TATimeClient client{nullptr};
    std::string events;
    uint64_t made = 0; // GetTickCount64() when the last broadcast was made
};

TEST_F(Listening, APacketToTheGroupOrToAllGivesTheServerTime)
{
    ListenWithStamps();
    for (const uint32_t to : {Group, BroadcastAddress}) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(SendAndAwait(5000, to));
        EXPECT_EQ(events.back(), 'T');
        EXPECT_EQ(client.ServerAddress, "127.0.0.1");
        EXPECT_TRUE(client.TimeValid());
        ExpectAged(client.TimeDifference, 5000); // the whole offset, not half of it
        ExpectAged(MilliSecondSpan(client.UtcTime(), NowUTC()), 5000);
        EXPECT_EQ(client.SntpData.Mode(), smBroadcast);
    }
}

TEST_F(Listening, FreedFromItsOwnTickTheClientGoesWhenTheTickEnds)
{
    auto* heard = new TATimeClient(nullptr);
    heard->Protocol = tpMulticastSntp;
    heard->Interval = 50;
    heard->SetTime = true;
    bool freed = false;
    heard->OnTime = [&](TObject*) {
        delete heard;
        freed = true;
    };
    heard->SetActive(true);
    ASSERT_TRUE(heard->Active()) << heard->LastErrorText();
    const int64_t offset = SimulatedClockOffset();
    Send(Broadcast(5000));
    ASSERT_TRUE(PumpUntil([&] { return freed; }));
    EXPECT_EQ(SimulatedClockOffset(), offset) << "a client freed in its OnTime sets no clock";
}

TEST_F(Listening, EachPacketIsJudgedOnItsOwn)
{
    ListenWithStamps();
    Send(Broadcast(0, 0x1B)); // a client request: no time
    ASSERT_TRUE(Await(1));
    EXPECT_EQ(client.ErrorStatus(), esInvalidFormat);
    EXPECT_EQ(client.LastErrorText(), "The received data format is invalid");
    EXPECT_EQ(client.LastWsaError, 0);

    const std::array<uint8_t, 120> tooLong{};
    Send(tooLong.data(), 120);
    ASSERT_TRUE(Await(2));
    EXPECT_EQ(client.ErrorStatus(), esSocketError);
    EXPECT_EQ(client.LastWsaError, WSAEMSGSIZE);

    Send(nullptr, 0); // an empty datagram: taken away without a word
    ASSERT_TRUE(SendAndAwait(-3000));
    EXPECT_EQ(events, "EET");
    ExpectAged(client.TimeDifference, -3000);
}

TEST_F(Listening, WithoutAnIntervalNothingIsRead)
{
    client.Interval = 0;
    client.SetActive(true);
    ASSERT_TRUE(client.Active());
    Send(Broadcast(0));
    TMessageQueue::ForCurrentThread()->RunFor(300);
    EXPECT_EQ(events, "");
}

TEST_F(Listening, QueriesWaitUntilListeningStops)
{
    TUdpFixture time(37, [](TUdpFixture& f, const TBytes&, const TSocketAddress& From) {
        f.Reply({0xBC, 0x17, 0xC2, 0x00}, From);
    });
    client.SetActive(true);
    ASSERT_TRUE(client.Active());
    client.Protocol = tpTimeUdp;
    client.Address = "127.0.0.1";
    EXPECT_FALSE(client.GetTime()); // busy: refused without a trace
    EXPECT_EQ(events, "");
    EXPECT_EQ(time.Requests(), 0);
    client.SetActive(false);
    EXPECT_FALSE(client.Active());
    EXPECT_TRUE(client.GetTime()) << client.LastErrorText();
    EXPECT_EQ(client.TimeValue, 3155673600u);
}

TEST_F(Listening, APortInUseFailsTheStart)
{
    TOsSocket holder;
    ASSERT_TRUE(holder.Create(TSocketKind::Datagram));
    ASSERT_TRUE(holder.Bind({0, 123}));
    client.SetActive(true);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.ErrorStatus(), esSocketError);
    EXPECT_EQ(client.LastWsaError, WSAEADDRINUSE);
    EXPECT_EQ(events, "E");
}

TEST_F(Listening, SwitchingOffFromAnotherThreadWhileTicksRun)
{
    client.Interval = 10;
    for (int round = 0; round < 20; ++round) {
        client.SetActive(true);
        ASSERT_TRUE(client.Active());
        std::atomic<bool> done{false};
        std::thread off([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            client.SetActive(false);
            done = true;
        });
        while (!done) {
            Send(Broadcast(0));
            TMessageQueue::ForCurrentThread()->RunFor(2);
        }
        off.join();
        EXPECT_FALSE(client.Active());
    }
    EXPECT_EQ(events.find('E'), std::string::npos) << events;
}

} // namespace
