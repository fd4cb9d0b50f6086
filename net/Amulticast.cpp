// The time client's multicast listen mode: instead of asking, it joins the NTP multicast
// group 224.0.1.1 on UDP port 123 and reads at most one SNTP packet per timer tick. Packets
// sent to the local broadcast address on that port arrive too.
//
// Listening may be switched off from another thread while the ticks run on the thread that
// made the client: a tick works on its own reference to the socket, so it never reads a
// descriptor closed (and perhaps reused) under it.

#include <algorithm>
#include <array>

#include "net/Atimeclient.h"
#include "base/Clock.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"

namespace {

constexpr uint32_t NtpMulticastGroup = 0xE0000101; // 224.0.1.1
constexpr uint16_t NtpPort = 123;
constexpr int ListenDatagramLimit = 100;

} // namespace

void TATimeClient::StartListening()
{
    auto socket = std::make_shared<TOsSocket>();
    uint32_t interface = 0;
    if (!socket->Create(TSocketKind::Datagram)) {
        Fail(esSocketError);
        return;
    }
    if (!ParseLocalAddress(LocalIp, interface)) {
        Fail(esSocketError);
        return;
    }
    // Linux hands multicast and broadcast datagrams only to sockets bound to the wildcard
    // address, so LocalIp chooses the interface that joins the group instead.
    // A packet may wait up to a tick to be read: the system's stamp of its arrival keeps
    // that wait out of the offset.
    if (!socket->Bind({0, NtpPort}) || !socket->JoinGroup(NtpMulticastGroup, interface) || !socket->StampArrivals()) {
        Fail(esSocketError);
        return;
    }
    {
        std::lock_guard lock(listenLock_);
        listener_ = socket;
    }
    listening_ = true; // the busy mark: GetTime refuses meanwhile
    timer_->SetInterval(static_cast<uint32_t>(std::max(Interval, 0)));
    timer_->SetEnabled(Interval > 0);
    active_ = true;
}

void TATimeClient::StopListening()
{
    {
        std::lock_guard lock(listenLock_);
        if (listener_)
            listener_->Shutdown();
        listener_.reset();
    }
    timer_->SetEnabled(false);
    active_ = false;
    listening_ = false;
}

void TATimeClient::ListenTick()
{
    std::shared_ptr<TOsSocket> socket;
    {
        std::lock_guard lock(listenLock_);
        socket = listener_;
    }
    if (Designing() || !socket || socket->WaitReadable(0) != TSocketWait::Ready || !BeginQuery(true))
        return;
    const TQueryScope tick{*this};
    WSASetLastError(0); // an undecodable packet reports no stale code
    LastWsaError = 0;
    std::array<uint8_t, ListenDatagramLimit> datagram;
    TSocketAddress sender;
    int64_t arrived = 0;
    const int received = socket->ReceiveFrom(datagram.data(), ListenDatagramLimit, sender, &arrived);
    if (received < 0) { // a longer datagram fails too
        Fail(esSocketError);
        return;
    }
    if (received == 0)
        return; // an empty datagram: taken away, as it would hide those behind it
    ServerAddress = DottedAddress(sender.Address);
    timeValid_ = false;
    // Sent to everyone, the packet answers no request of ours: its transmit time tells the
    // server's time.
    const TDateTime heardAt = arrived ? UnixMsToDateTime(ClockFromSystemMilliseconds(arrived)) : NowUTC();
    CalcSntp(std::span(datagram).first(static_cast<size_t>(received)), heardAt);
    ReportDecoded();
}
