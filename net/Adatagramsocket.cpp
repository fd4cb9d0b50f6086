/*
 * Sends UDP datagrams to a destination fixed by the first Send and waits for a reply while serving
 * the calling thread's messages. The socket, the destination and the local address stay until
 * Close.
 */
#include "Adatagramsocket.h"

#include <algorithm>

#include "base/Clock.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"

namespace {

// The multicast TTL set when Broadcast is on.
constexpr int BroadcastTtl = 128;

} // namespace

TADatagramSocket::TADatagramSocket(TComponent* Owner) : TASocket(Owner) { Timeout = 5000; }

TADatagramSocket::~TADatagramSocket() { Close(); }

void TADatagramSocket::DoError()
{
    lastError_ = WSAGetLastError();
    lastErrorText_ = WsaErrorText(lastError_);
}

void TADatagramSocket::Close()
{
    TCriticalSectionGuard guard(lock_);
    CloseSocket();
}

int TADatagramSocket::Send(const void* Data, int Length)
{
    // Set up on the first Send, or the first after Close; a failed setup closes its socket, so the
    // next Send tries again.
    if (!socket_ && !Setup())
        return 0;
    const int sent = socket_->SendTo(Data, Length, remoteAddress_);
    if (sent < 0) {
        DoError();
        return 0;
    }
    return sent;
}

// The first send's set-up: socket, destination and binding, which stay until Close.
bool TADatagramSocket::Setup()
{
    auto socket = std::make_shared<TOsSocket>();
    if (!socket->Create(TSocketKind::Datagram)) {
        DoError();
        return false;
    }
    // Stored before the checks, so that the Close on failure closes it.
    socket_ = socket;
    uint16_t port;
    // Kept as it is when Broadcast is set, as the host lookup is then skipped.
    uint32_t address = BroadcastAddress;
    const bool destination =
        FindPort(port) && (Broadcast || FindHostAddress(Address.empty() ? Host : Address, address, OnHostLookup));
    const bool bound = destination && FindLocalAddress(localAddress_.Address) && socket->Bind({localAddress_.Address, 0});
    if (!bound || (Broadcast && !(socket->EnableBroadcast() && socket->SetMulticastTtl(BroadcastTtl)))) {
        DoError();
        Close();
        return false;
    }
    remoteAddress_ = {address, port};
    return true;
}

// The wait serves the calling thread's messages and timers as they come, waking only for them.
int TADatagramSocket::Receive(void* Buffer, int Size)
{
    if (!socket_)
        return 0;
    const auto queue = TMessageQueue::ForCurrentThread();
    const uint64_t start = GetTickCount64();
    for (;;) {
        const uint64_t elapsed = GetTickCount64() - start;
        // Milliseconds left; a negative Timeout counts as 0. With Timeout 5000 and 1200 ms gone,
        // left is 3800; at 0 the wait below only polls.
        const int left = elapsed >= static_cast<uint64_t>(std::max(Timeout, 0)) ? 0 : Timeout - static_cast<int>(elapsed);
        const int timer = queue->NextTimerDelay();
        // Waits only until the next timer is due when that comes sooner, a negative delay meaning
        // no timer; the queue's wake event ends the wait when a message arrives.
        const TSocketWait wait = socket_->WaitReadable(timer >= 0 && timer < left ? timer : left, {&queue->WakeEvent()});
        if (wait == TSocketWait::Ready)
            break;
        // A timeout with time left means a timer was due: messages are served and the wait
        // resumes.
        if (wait == TSocketWait::Failed || (wait == TSocketWait::Timeout && left == 0))
            return 0;
        ProcessThreadMessages();
        if (!socket_)
            return 0; // closed by a message handler
    }
    const int received = socket_->ReceiveFrom(Buffer, Size, localAddress_);
    if (received < 0) {
        // The system's own code is not kept here.
        lastError_ = WSAENOTCONN;
        return 0;
    }
    return received;
}
