#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Clock.h"
#include "Winsock.h"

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

} // namespace

TOsSocket::~TOsSocket() { Close(); }

bool TOsSocket::Create(TSocketKind Kind)
{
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
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool TOsSocket::Bind(const TSocketAddress& Local)
{
    const sockaddr_in a = ToSockAddr(Local);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        WSASetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool TOsSocket::EnableBroadcast()
{
    const int on = 1;
    if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        WSASetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool TOsSocket::Connect(const TSocketAddress& Remote, int TimeoutMs, TStopEvents Stops)
{
    const sockaddr_in a = ToSockAddr(Remote);
    if (!SetNonBlocking(fd_, true)) {
        WSASetLastErrorFromErrno();
        return false;
    }
    int error = 0;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        error = errno;
    if (error == EINPROGRESS) {
        switch (WaitFor(POLLOUT, TimeoutMs, Stops)) {
        case TSocketWait::Ready: {
            socklen_t length = sizeof error;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            break;
        }
        case TSocketWait::Timeout: error = ETIMEDOUT; break;
        case TSocketWait::Stopped: error = EINTR; break;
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

int TOsSocket::Send(const void* Data, int Length)
{
    const ssize_t n = send(fd_, Data, static_cast<size_t>(Length), MSG_NOSIGNAL);
    if (n < 0)
        WSASetLastErrorFromErrno();
    return static_cast<int>(n);
}

int TOsSocket::SendTo(const void* Data, int Length, const TSocketAddress& To)
{
    const sockaddr_in a = ToSockAddr(To);
    const ssize_t n = sendto(fd_, Data, static_cast<size_t>(Length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0)
        WSASetLastErrorFromErrno();
    return static_cast<int>(n);
}

int TOsSocket::Receive(void* Buffer, int Size)
{
    const ssize_t n = recv(fd_, Buffer, static_cast<size_t>(Size), 0);
    if (n < 0)
        WSASetLastErrorFromErrno();
    return static_cast<int>(n);
}

int TOsSocket::ReceiveFrom(void* Buffer, int Size, TSocketAddress& From)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // MSG_TRUNC makes Linux report the datagram's real length instead of truncating silently.
    const ssize_t n = recvfrom(fd_, Buffer, static_cast<size_t>(Size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a),
                               &length);
    if (n < 0) {
        WSASetLastErrorFromErrno();
        return -1;
    }
    From = FromSockAddr(a);
    if (n > Size) {
        WSASetLastError(WSAEMSGSIZE);
        return -1;
    }
    return static_cast<int>(n);
}

TSocketWait TOsSocket::WaitReadable(int TimeoutMs, TStopEvents Stops) const { return WaitFor(POLLIN, TimeoutMs, Stops); }

TSocketWait TOsSocket::WaitFor(short Events, int TimeoutMs, TStopEvents Stops) const
{
    std::vector<pollfd> fds{{fd_, Events, 0}};
    for (const TPollableEvent* stop : Stops)
        if (stop)
            fds.push_back({stop->Fd(), POLLIN, 0});
    const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(TimeoutMs < 0 ? 0 : TimeoutMs);
    for (;;) {
        const uint64_t now = GetTickCount64();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        const int rc = poll(fds.data(), fds.size(), left);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            WSASetLastErrorFromErrno();
            return TSocketWait::Failed;
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents) {
                WSASetLastError(WSAEINTR);
                return TSocketWait::Stopped;
            }
        if (fds[0].revents)
            return TSocketWait::Ready;
        if (rc == 0 && left == 0)
            return TSocketWait::Timeout;
    }
}
