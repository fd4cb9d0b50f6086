/*
 * Implements the socket family's shared base: creating and closing the system socket, finding
 * ports and addresses, reporting both endpoints, and the client data operations. The handle lives
 * in socket_, a shared pointer guarded by lock_. Data operations take a copy through CurrentSocket
 * and use it outside the lock, so a close on another thread drops only the member's reference
 * while the copy stays usable until released. Failures go to lastError_ and, through DoError, to
 * OnError.
 */
#include "Asocketbase.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "os/SocketAddress.h"
#include "os/Winsock.h"

namespace {

// SendStream's stack buffer size; a stream is read and sent at most this many bytes at a time.
constexpr int StreamChunk = 255;

} // namespace

TASocket::TASocket(TComponent* Owner) : TComponent(Owner) {}

TASocket::~TASocket()
{
    // Done before the lock is taken; a derived destructor that already called it leaves window_ at
    // 0, making this a no-op.
    DestroyMessageWindow();
    TCriticalSectionGuard guard(lock_);
    CloseSocket();
}

void TASocket::SetActive(bool Value) { active_ = Value; }

int TASocket::Handle() const
{
    TCriticalSectionGuard guard(lock_);
    // In the design state no handle is reported.
    return socket_ && !Designing() ? socket_->Handle() : 0;
}

TASocket::TOpenStart TASocket::StartOpen()
{
    if (Designing()) {
        // In the design state no system socket is made; only the flag records that the component
        // is active.
        active_ = true;
        return TOpenStart::Skip;
    }
    if (socket_)
        return TOpenStart::Skip;
    auto socket = std::make_shared<TOsSocket>();
    if (!socket->Create(Type == stDatagram ? TSocketKind::Datagram : TSocketKind::Stream))
        return TOpenStart::Failed;
    // socket_ is set only after Create succeeds, so a failed create leaves the component without a
    // handle.
    socket_ = std::move(socket);
    return TOpenStart::Created;
}

std::shared_ptr<TOsSocket> TASocket::CurrentSocket() const
{
    TCriticalSectionGuard guard(lock_);
    return socket_;
}

void TASocket::CloseSocket()
{
    if (!socket_)
        return;
    // Shutdown wakes threads blocked on this socket; their shared copies keep the object alive
    // until they let go.
    socket_->Shutdown();
    socket_.reset();
}

HWND TASocket::MessageWindow(TWndMethod Method)
{
    if (!window_)
        window_ = AllocateHWnd(std::move(Method));
    return window_;
}

void TASocket::DestroyMessageWindow()
{
    if (window_)
        DeallocateHWnd(std::exchange(window_, 0));
}

bool TASocket::FindPort(uint16_t& Result)
{
    // 0 and 65535 are not taken as numbers; they fall through to the Service lookup.
    if (Port >= 1 && Port <= 65534) {
        Result = static_cast<uint16_t>(Port);
        return true;
    }
    if (!ResolveServicePort(Service, Result))
        return false;
    if (OnServiceLookup)
        OnServiceLookup(this, Result);
    return true;
}

bool TASocket::FindLocalAddress(uint32_t& Result) const { return ParseLocalAddress(UseIp, Result); }

bool TASocket::FindHostAddress(const std::string& Target, uint32_t& Result, const TAHostLookupEvent& OnHostLookup)
{
    if (ParseDottedAddress(Target, Result))
        return true;
    // An empty name fails here with WSAHOST_NOT_FOUND instead of being passed to the resolver.
    if (Target.empty()) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    if (!ResolveHostName(Target, Result))
        return false;
    if (OnHostLookup)
        OnHostLookup(this, DottedAddress(Result));
    return true;
}

std::string TASocket::RemoteHost() const
{
    const auto s = CurrentSocket();
    TSocketAddress peer;
    std::string name;
    // Evaluated left to right, so the reverse look-up runs only once a peer address has been read.
    if (Designing() || !s || !active_ || !s->PeerAddress(peer) || !ResolveAddressName(peer.Address, name))
        return "";
    return name;
}

std::string TASocket::RemoteAddress() const
{
    const auto s = CurrentSocket();
    TSocketAddress peer;
    return !Designing() && s && active_ && s->PeerAddress(peer) ? DottedAddress(peer.Address) : "";
}

int TASocket::RemotePort() const
{
    const auto s = CurrentSocket();
    TSocketAddress peer;
    return !Designing() && s && active_ && s->PeerAddress(peer) ? peer.Port : 0;
}

std::string TASocket::LocalHost() const { return Designing() ? "" : LocalHostName(); }

std::string TASocket::LocalAddress() const
{
    const auto s = CurrentSocket();
    TSocketAddress local;
    return !Designing() && s && s->LocalAddress(local) ? DottedAddress(local.Address) : "";
}

int TASocket::LocalPort() const
{
    const auto s = CurrentSocket();
    TSocketAddress local;
    return !Designing() && s && s->LocalAddress(local) ? local.Port : -1;
}

TAAbstractClientSocket::TAAbstractClientSocket(TComponent* Owner) : TASocket(Owner) {}

TAAbstractClientSocket::~TAAbstractClientSocket() = default;

void TAAbstractClientSocket::DoError(TASocketError Error)
{
    if (OnError)
        OnError(this, Error, lastError_, WsaErrorText(lastError_));
}

void TAAbstractClientSocket::ReportError(TASocketError Error)
{
    lastError_ = WSAGetLastError();
    DoError(Error);
}

int TAAbstractClientSocket::NotConnected()
{
    WSASetLastError(WSAENOTCONN);
    ReportError(seNotConnected);
    return 0;
}

// The data operations work on the socket as it is when they begin and fire OnError with no
// lock held, so that a handler may wait for another thread that closes the socket meanwhile.

int TAAbstractClientSocket::ReceiveLength()
{
    const auto socket = CurrentSocket();
    if (!socket)
        return NotConnected();
    // A negative (failed) count becomes 0.
    return std::max(socket->BytesWaiting(), 0);
}

int TAAbstractClientSocket::ReceiveBuf(void* Buffer, int Size)
{
    const auto socket = CurrentSocket();
    if (!socket)
        return NotConnected();
    // Receive is called only when bytes already wait, so it does not block here.
    if (socket->BytesWaiting() <= 0)
        return 0;
    const int received = socket->Receive(Buffer, Size);
    // A receive failure only records its code; unlike SendBuf it fires no OnError.
    if (received < 0)
        lastError_ = WSAGetLastError();
    return received;
}

std::string TAAbstractClientSocket::ReceiveText()
{
    std::vector<char> bytes(static_cast<size_t>(ReceiveLength()));
    if (bytes.empty())
        return "";
    const int received = ReceiveBuf(bytes.data(), static_cast<int>(bytes.size()));
    // A failed receive counts as 0 bytes and yields an empty string.
    const auto end = bytes.begin() + std::max(received, 0);
    return std::string(bytes.begin(), std::find(bytes.begin(), end, '\0'));
}

int TAAbstractClientSocket::SendBuf(const void* Data, int Length)
{
    const auto socket = CurrentSocket();
    if (!socket)
        return NotConnected();
    const int sent = socket->Send(Data, Length);
    if (sent < 0) {
        lastError_ = WSAGetLastError();
        // "Would block" is not fatal: -1 is returned with LastError set, and the socket stays
        // open.
        if (lastError_ != WSAEWOULDBLOCK) {
            DoError(seSendFailed);
            TCriticalSectionGuard guard(lock_);
            // Closes only if the member still holds the socket that failed; one opened meanwhile
            // by another thread is left alone.
            if (socket_ == socket)
                CloseSocket();
        }
    }
    return sent;
}

int TAAbstractClientSocket::SendText(const std::string& Text)
{
    return SendBuf(Text.data(), static_cast<int>(Text.size()));
}

bool TAAbstractClientSocket::SendStream(TStream& Stream)
{
    char chunk[StreamChunk];
    for (;;) {
        const int length = static_cast<int>(Stream.Read(chunk, StreamChunk));
        if (length <= 0)
            return true;
        // Partial sends are resumed from where they stopped: with 255 bytes read and 100 sent, the
        // next call sends 155 from chunk+100.
        for (int sent = 0; sent < length;) {
            const int n = SendBuf(chunk + sent, length - sent);
            // A count of 0 also ends the send, so the loop cannot spin without progress.
            if (n <= 0)
                return false;
            sent += n;
        }
    }
}
