#include "Fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "net/Asntpdata.h"
#include "rtl/DateTime.h"

namespace {

sockaddr_in ToSockAddr(const TSocketAddress& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.Address);
    s.sin_port = htons(a.Port);
    return s;
}

int BoundSocket(int type, uint16_t port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = ToSockAddr({0, port});
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && listen(fd, 16) != 0))
        throw std::runtime_error("fixture cannot serve on port " + std::to_string(port));
    return fd;
}

// Waits for the socket or the stop event; true when the socket is ready.
bool Ready(int fd, const TPollableEvent& stop)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    return poll(p, 2, -1) > 0 && !p[1].revents && p[0].revents;
}

} // namespace

TUdpFixture::TUdpFixture(uint16_t Port, THandler Handler)
    : fd_(BoundSocket(SOCK_DGRAM, Port)), otherFd_(BoundSocket(SOCK_DGRAM, 0)), handler_(std::move(Handler)),
      thread_([this] { Serve(); })
{
}

TUdpFixture::~TUdpFixture()
{
    stop_.Set();
    thread_.join();
    close(fd_);
    close(otherFd_);
}

void TUdpFixture::Serve()
{
    while (Ready(fd_, stop_)) {
        TBytes request(2048);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            continue;
        request.resize(static_cast<size_t>(n));
        ++requests_;
        if (handler_)
            handler_(*this, request, {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)});
    }
}

void TUdpFixture::Reply(const TBytes& Data, const TSocketAddress& To)
{
    const sockaddr_in a = ToSockAddr(To);
    sendto(fd_, Data.data(), Data.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

void TUdpFixture::ReplyFromOtherPort(const TBytes& Data, const TSocketAddress& To)
{
    const sockaddr_in a = ToSockAddr(To);
    sendto(otherFd_, Data.data(), Data.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

TTcpFixture::TTcpFixture(uint16_t Port, std::function<std::string()> Reply)
    : fd_(BoundSocket(SOCK_STREAM, Port)), reply_(std::move(Reply)), thread_([this] { Serve(); })
{
}

TTcpFixture::~TTcpFixture()
{
    stop_.Set();
    thread_.join();
    close(fd_);
}

void TTcpFixture::Serve()
{
    while (Ready(fd_, stop_)) {
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const std::string text = reply_();
        send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        close(connection);
    }
}

TBytes SntpAnswer(const TBytes& Request, int Mode, int64_t AheadMs, bool EchoOriginate)
{
    TBytes answer(SntpPacketSize, 0);
    answer[0] = static_cast<uint8_t>(3 << 3 | Mode);
    answer[1] = 2;
    const TDateTime server = IncMilliSecond(NowUTC(), AheadMs);
    if (Request.size() >= SntpPacketSize && EchoOriginate)
        std::copy(Request.begin() + 40, Request.begin() + 48, answer.begin() + 24);
    else
        WriteTimeStamp(answer, 24, IncMilliSecond(NowUTC(), -1234));
    WriteTimeStamp(answer, 32, server);
    WriteTimeStamp(answer, 40, server);
    return answer;
}
