#include "Adatagramsocket.h"

#include "base/Clock.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"

namespace {

constexpr int BroadcastTtl = 128;
constexpr int PollMs = 5;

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
    socket_ = socket;
    uint16_t port;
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

int TADatagramSocket::Receive(void* Buffer, int Size)
{
    if (!socket_)
        return 0;
    const uint64_t start = GetTickCount64();
    for (;;) {
        const TSocketWait wait = socket_->WaitReadable(0);
        if (wait == TSocketWait::Ready)
            break;
        if (wait == TSocketWait::Failed || GetTickCount64() - start >= static_cast<uint64_t>(Timeout))
            return 0;
        ProcessThreadMessages();
        if (!socket_)
            return 0; // closed by a message handler
        socket_->WaitReadable(PollMs);
    }
    const int received = socket_->ReceiveFrom(Buffer, Size, localAddress_);
    if (received < 0) {
        lastError_ = WSAENOTCONN;
        return 0;
    }
    return received;
}
