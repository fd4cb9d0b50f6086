/*
 * Wraps an IPv4 socket descriptor behind Winsock-style calls. Each failure is stored as the
 * Winsock last error, and waits go through ppoll together with up to three stop events. An
 * operation that may leave more to do re-arms the socket's asynchronous selection (selection_), so
 * its notifications keep coming. Blocking accepts and connects are built from non-blocking calls
 * plus waits, so a stop event or Shutdown can end them. TDatagramBatch holds preset buffers for
 * taking up to sixteen datagrams in one recvmmsg call.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <utility>
#include <vector>

#include "AsyncSelect.h"
#include "base/Clock.h"
#include "Winsock.h"
#include "rtl/Thread.h"

namespace {

sockaddr_in ToSockAddr(const TSocketAddress& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.Address);
    s.sin_port = htons(a.Port);
    return s;
}

TSocketAddress FromSockAddr(const sockaddr_in& s)
{
    return TSocketAddress{ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}

bool SetNonBlocking(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// True on success; otherwise records errno as the last error.
bool Succeeded(int rc)
{
    if (rc == 0)
        return true;
    WSASetLastErrorFromErrno();
    return false;
}

template <typename T>
bool SetOption(int fd, int Level, int Name, const T& Value)
{
    return Succeeded(setsockopt(fd, Level, Name, &Value, sizeof Value));
}

} // namespace

// Gives the current thread's terminate event, for use as a stop event, or null when
// TThread::CurrentThread gives no thread.
const TPollableEvent* CallerTerminateEvent()
{
    const TThread* caller = TThread::CurrentThread();
    return caller ? &caller->TerminateEvent() : nullptr;
}

TOsSocket::~TOsSocket() { Close(); }

bool TOsSocket::Create(TSocketKind Kind)
{
    // Closing first lets the object be reused: its old descriptor and any selection are released.
    Close();
    fd_ = socket(AF_INET, (Kind == TSocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        WSASetLastErrorFromErrno();
        return false;
    }
    return true;
}

void TOsSocket::Close()
{
    if (selection_)
        CancelSelection(std::exchange(selection_, 0)); // before the number can be reused
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void TOsSocket::Shutdown()
{
    // Also wakes a thread in accept, and pollers of an unconnected datagram socket (which
    // then fails with ENOTCONN, but still wakes them).
    if (fd_ >= 0)
        shutdown(fd_, SHUT_RDWR);
}

bool TOsSocket::Bind(const TSocketAddress& Local)
{
    const sockaddr_in a = ToSockAddr(Local);
    return Succeeded(bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

bool TOsSocket::EnableBroadcast() { return SetOption(fd_, SOL_SOCKET, SO_BROADCAST, 1); }

// Unlike Windows' option of that name, this lets no second listener take a busy port.
bool TOsSocket::EnableAddressReuse() { return SetOption(fd_, SOL_SOCKET, SO_REUSEADDR, 1); }

bool TOsSocket::SetMulticastTtl(int Ttl) { return SetOption(fd_, IPPROTO_IP, IP_MULTICAST_TTL, Ttl); }

bool TOsSocket::JoinGroup(uint32_t Group, uint32_t Interface)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(Group);
    request.imr_interface.s_addr = htonl(Interface);
    return SetOption(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, request);
}

// A negative time becomes 0, which for these options means no time-out. 2500 ms gives 2 s and
// 500000 µs, for sends and receives alike.
bool TOsSocket::SetTimeouts(int Milliseconds)
{
    const int ms = Milliseconds < 0 ? 0 : Milliseconds;
    const timeval t{ms / 1000, (ms % 1000) * 1000};
    return SetOption(fd_, SOL_SOCKET, SO_SNDTIMEO, t) && SetOption(fd_, SOL_SOCKET, SO_RCVTIMEO, t);
}

bool TOsSocket::LocalAddress(TSocketAddress& Address) const
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!Succeeded(getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length)))
        return false;
    Address = FromSockAddr(a);
    return true;
}

bool TOsSocket::PeerAddress(TSocketAddress& Address) const
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!Succeeded(getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &length)))
        return false;
    Address = FromSockAddr(a);
    return true;
}

bool TOsSocket::Connect(const TSocketAddress& Remote, int TimeoutMs, TStopEvents Stops)
{
    const sockaddr_in a = ToSockAddr(Remote);
    // Non-blocking mode makes connect return EINPROGRESS, so a time-out or a stop event can end
    // the wait. SO_ERROR then gives the outcome, 0 on success. A negative time-out counts as 0, so
    // an attempt that does not finish at once times out.
    if (!SetNonBlocking(fd_, true)) {
        WSASetLastErrorFromErrno();
        return false;
    }
    int error = 0;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        error = errno;
    if (error == EINPROGRESS) {
        switch (WaitFor(POLLOUT, std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs), Stops)) {
        case TSocketWait::Ready: {
            socklen_t length = sizeof error;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            break;
        }
        case TSocketWait::Timeout: error = ETIMEDOUT; break;
        case TSocketWait::Stopped: error = EINTR; break;
        // WaitFor has already set the last error.
        case TSocketWait::Failed: return false;
        }
    }
    if (error != 0) {
        WSASetLastError(WsaErrorFromErrno(error));
        return false;
    }
    if (!SetNonBlocking(fd_, false)) {
        WSASetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool TOsSocket::StartConnect(const TSocketAddress& Remote)
{
    const sockaddr_in a = ToSockAddr(Remote);
    if (!SetNonBlocking(fd_, true)) {
        WSASetLastErrorFromErrno();
        return false;
    }
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        WSASetLastErrorFromErrno();
        return false;
    }
    // Like a non-blocking Winsock connect, this reports would-block even when connect finished at
    // once. The Connect re-enable lets the selection report when the connection completes.
    WSASetLastError(WSAEWOULDBLOCK);
    if (selection_)
        ReenableSelection(selection_, TReenable::Connect);
    return true;
}

int MaxListenBacklog()
{
    // The kernel's limit from somaxconn, read once. SOMAXCONN is used when the file can't be read
    // or holds no positive number. At most 15 bytes are read, so text stays zero-terminated.
    static const int backlog = [] {
        int value = 0;
        const int fd = open("/proc/sys/net/core/somaxconn", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char text[16] = {};
            if (read(fd, text, sizeof text - 1) > 0)
                value = std::atoi(text);
            close(fd);
        }
        return value > 0 ? value : SOMAXCONN;
    }();
    return backlog;
}

bool TOsSocket::Listen(int Backlog)
{
    // Accept never blocks in the kernel: a blocking socket waits in poll, where a stop
    // event and Shutdown reach it.
    return Succeeded(listen(fd_, Backlog)) && Succeeded(SetNonBlocking(fd_, true) ? 0 : -1);
}

bool TOsSocket::Accept(TOsSocket& Client, TStopEvents Stops)
{
    for (;;) {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // errno is saved before ReenableSelection can change it.
        const int error = errno;
        if (selection_)
            ReenableSelection(selection_, TReenable::Accept);
        if (fd >= 0) {
            Client.Close();
            Client.fd_ = fd;
            return true;
        }
        WSASetLastError(WsaErrorFromErrno(error));
        // With a selection, the caller waits for notifications, so would-block comes back as a
        // failure. Otherwise the loop waits without a time limit until a connection is pending or
        // a stop event fires, then tries again.
        if ((error != EAGAIN && error != EWOULDBLOCK) || selection_)
            return false;
        if (WaitReadable(-1, Stops) != TSocketWait::Ready)
            return false;
    }
}

int TOsSocket::Send(const void* Data, int Length)
{
    const ssize_t n = send(fd_, Data, static_cast<size_t>(Length), MSG_NOSIGNAL);
    if (n < 0) {
        WSASetLastErrorFromErrno();
        // Would-block re-arms the write notification, so the selection reports when the socket can
        // send again.
        if (selection_ && WSAGetLastError() == WSAEWOULDBLOCK)
            ReenableSelection(selection_, TReenable::Write);
    }
    return static_cast<int>(n);
}

int TOsSocket::SendTo(const void* Data, int Length, const TSocketAddress& To)
{
    const sockaddr_in a = ToSockAddr(To);
    const ssize_t n = sendto(fd_, Data, static_cast<size_t>(Length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0) {
        WSASetLastErrorFromErrno();
        if (selection_ && WSAGetLastError() == WSAEWOULDBLOCK)
            ReenableSelection(selection_, TReenable::Write);
    }
    return static_cast<int>(n);
}

int TOsSocket::Receive(void* Buffer, int Size)
{
    const ssize_t n = recv(fd_, Buffer, static_cast<size_t>(Size), 0);
    if (n < 0)
        WSASetLastErrorFromErrno();
    if (selection_)
        ReenableSelection(selection_, TReenable::Read);
    return static_cast<int>(n);
}

int TOsSocket::ReceiveFrom(void* Buffer, int Size, TSocketAddress& From, int64_t* Arrived)
{
    sockaddr_in a{};
    iovec data{Buffer, static_cast<size_t>(Size)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
    msghdr message{};
    message.msg_name = &a;
    message.msg_namelen = sizeof a;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC makes Linux report the datagram's real length instead of truncating silently.
    const ssize_t n = recvmsg(fd_, &message, MSG_TRUNC);
    const int error = errno;
    if (selection_)
        ReenableSelection(selection_, TReenable::Read);
    if (n < 0) {
        WSASetLastError(WsaErrorFromErrno(error));
        return -1;
    }
    From = FromSockAddr(a);
    if (Arrived) {
        *Arrived = 0;
        // *Arrived stays 0 unless StampArrivals was enabled and the datagram carries a timestamp.
        // A stamp of 5 s and 123456 µs gives 5123 ms.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMP) {
                timeval stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                *Arrived = int64_t{stamp.tv_sec} * 1000 + stamp.tv_usec / 1000;
            }
    }
    // n is the datagram's full length. The first Size bytes are in Buffer, and the call fails with
    // WSAEMSGSIZE.
    if (n > Size) {
        WSASetLastError(WSAEMSGSIZE);
        return -1;
    }
    return static_cast<int>(n);
}

// Room for the longest UDP datagram in each place, so that none is ever cut short.
struct TDatagramBatch::TBuffers {
    // 16 slots of 65536 bytes each, 1 MiB per batch.
    static constexpr int Count = 16;
    static constexpr size_t Room = 65536;
    // Left uninitialised: only the pages that datagrams fill are ever touched.
    std::unique_ptr<char[]> Data = std::make_unique_for_overwrite<char[]>(Count * Room);
    std::array<mmsghdr, Count> Headers{};
    std::array<iovec, Count> Parts{};
    std::array<sockaddr_in, Count> Senders{};
};

TDatagramBatch::TDatagramBatch() : buffers_(std::make_unique<TBuffers>()) {}

TDatagramBatch::~TDatagramBatch() = default;

// Each call hands out the next datagram of the last ReceiveBatch, in order, pointing into its own
// slot, which the next ReceiveBatch overwrites. The length is the datagram's full length, because
// the batch asks for it with MSG_TRUNC.
TDatagramBatch::TDatagram TDatagramBatch::Take()
{
    const size_t i = static_cast<size_t>(next_++);
    const mmsghdr& header = buffers_->Headers[i];
    return TDatagram{buffers_->Data.get() + i * TBuffers::Room, static_cast<int>(header.msg_len),
                     (header.msg_hdr.msg_flags & MSG_TRUNC) != 0, FromSockAddr(buffers_->Senders[i])};
}

int TOsSocket::ReceiveBatch(TDatagramBatch& Batch)
{
    auto& b = *Batch.buffers_;
    // The headers are rebuilt before each call because recvmmsg writes lengths and flags back into
    // them.
    for (size_t i = 0; i < b.Headers.size(); ++i) {
        b.Parts[i] = {b.Data.get() + i * TDatagramBatch::TBuffers::Room, TDatagramBatch::TBuffers::Room};
        b.Headers[i].msg_hdr = msghdr{};
        b.Headers[i].msg_hdr.msg_name = &b.Senders[i];
        b.Headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        b.Headers[i].msg_hdr.msg_iov = &b.Parts[i];
        b.Headers[i].msg_hdr.msg_iovlen = 1;
    }
    // The counts are reset first, so a failed call leaves an empty batch. MSG_DONTWAIT keeps
    // recvmmsg from blocking even on a blocking socket.
    Batch.count_ = Batch.next_ = 0;
    // MSG_TRUNC makes Linux report each datagram's real length.
    const int n = recvmmsg(fd_, b.Headers.data(), static_cast<unsigned>(b.Headers.size()), MSG_DONTWAIT | MSG_TRUNC,
                           nullptr);
    if (n >= 0) {
        Batch.count_ = n;
        return n;
    }
    const int error = errno;
    // The last error is recorded even when the result counts as zero datagrams.
    WSASetLastError(WsaErrorFromErrno(error));
    // An error left by an earlier send (an ICMP notice) is collected by the call: no datagram.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNREFUSED ||
                   error == EHOSTUNREACH || error == ENETUNREACH
               ? 0
               : -1;
}

bool TOsSocket::StampArrivals() { return SetOption(fd_, SOL_SOCKET, SO_TIMESTAMP, 1); }

// FIONREAD gives the bytes queued for reading. On a Linux datagram socket, that is the size of the
// next datagram.
int TOsSocket::BytesWaiting() const
{
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0) {
        WSASetLastErrorFromErrno();
        return -1;
    }
    return count;
}

TSocketWait TOsSocket::WaitReadable(int TimeoutMs, TStopEvents Stops) const
{
    return WaitFor(POLLIN, std::chrono::milliseconds(TimeoutMs), Stops);
}

TSocketWait TOsSocket::WaitReadable(std::chrono::microseconds Timeout, TStopEvents Stops) const
{
    return WaitFor(POLLIN, Timeout, Stops);
}

TSocketWait TOsSocket::WaitWritable(std::chrono::microseconds Timeout, TStopEvents Stops) const
{
    return WaitFor(POLLOUT, Timeout, Stops);
}

TSocketWait TOsSocket::WaitFor(short Events, std::chrono::microseconds Timeout, TStopEvents Stops) const
{
    using namespace std::chrono;
    std::array<pollfd, 4> fds; // the socket and the stop events: no allocation per wait
    size_t used = 0;
    fds[used++] = {fd_, Events, 0};
    for (const TPollableEvent* stop : Stops)
        if (stop && used < fds.size())
            fds[used++] = {stop->Fd(), POLLIN, 0};
    // A negative Timeout waits without a limit. The deadline is fixed before the loop, so retries
    // after a signal do not extend the wait.
    const bool forever = Timeout.count() < 0;
    const auto deadline = steady_clock::now() + (forever ? microseconds(0) : Timeout);
    for (;;) {
        const auto left = forever ? microseconds(0) : duration_cast<microseconds>(deadline - steady_clock::now());
        timespec wait{};
        if (left.count() > 0)
            wait = {static_cast<time_t>(left.count() / 1000000), static_cast<long>(left.count() % 1000000 * 1000)};
        const int rc = ppoll(fds.data(), used, forever ? nullptr : &wait, nullptr);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            WSASetLastErrorFromErrno();
            return TSocketWait::Failed;
        }
        // Stop events are checked before the socket, so a stop wins even when the socket is ready
        // as well.
        for (size_t i = 1; i < used; ++i)
            if (fds[i].revents) {
                WSASetLastError(WSAEINTR);
                return TSocketWait::Stopped;
            }
        if (fds[0].revents)
            return TSocketWait::Ready;
        // Only a zero result once no time is left counts as a time-out. Otherwise the loop polls
        // again with the time that remains.
        if (rc == 0 && left.count() <= 0)
            return TSocketWait::Timeout;
    }
}
