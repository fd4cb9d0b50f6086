/*
 * Runs small UDP and TCP test servers on background threads and builds SNTP answer and broadcast
 * packets. Each fixture binds in its constructor and throws std::runtime_error if that fails. It
 * then starts a thread that blocks until a request or its stop event arrives. The destructor sets
 * that event and joins the thread, so handlers and reply callbacks run on the serving thread. The
 * UDP fixture counts each datagram it reads and hands it to the handler, which may answer from the
 * served socket or from a second socket on an ephemeral port.
 */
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

void Check(bool ok, uint16_t port)
{
    if (!ok)
        throw std::runtime_error("fixture cannot serve on port " + std::to_string(port));
}

} // namespace

TUdpFixture::TUdpFixture(uint16_t Port, THandler Handler, uint32_t Address) : handler_(std::move(Handler))
{
    Check(socket_.Create(TSocketKind::Datagram) && socket_.Bind({Address, Port}), Port);
    Check(other_.Create(TSocketKind::Datagram) && other_.Bind({Address, 0}), Port);
    // The thread starts only after both sockets are bound, because Serve reads them at once.
    thread_ = std::thread([this] { Serve(); });
}

TUdpFixture::~TUdpFixture()
{
    // Setting stop first wakes the endless wait in Serve; otherwise join would block forever.
    stop_.Set();
    thread_.join();
}

void TUdpFixture::Serve()
{
    while (socket_.WaitReadable(-1, {&stop_}) == TSocketWait::Ready) {
        TBytes request(2048);
        TSocketAddress from;
        const int n = socket_.ReceiveFrom(request.data(), static_cast<int>(request.size()), from);
        // A failed read is skipped and is not counted in requests_.
        if (n < 0)
            continue;
        request.resize(static_cast<size_t>(n));
        ++requests_;
        if (handler_)
            handler_(*this, request, from);
    }
}

void TUdpFixture::Reply(const TBytes& Data, const TSocketAddress& To)
{
    socket_.SendTo(Data.data(), static_cast<int>(Data.size()), To);
}

void TUdpFixture::ReplyFromOtherPort(const TBytes& Data, const TSocketAddress& To)
{
    other_.SendTo(Data.data(), static_cast<int>(Data.size()), To);
}

TTcpFixture::TTcpFixture(uint16_t Port, std::function<std::string()> Reply, uint32_t Address)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), reply_(std::move(Reply))
{
    // The fixture closes first, so its port lingers in TIME_WAIT; the next fixture reuses it.
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(Address);
    a.sin_port = htons(Port);
    Check(fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0, Port);
    thread_ = std::thread([this] { Serve(); });
}

TTcpFixture::~TTcpFixture()
{
    stop_.Set();
    thread_.join();
    close(fd_);
}

void TTcpFixture::Serve()
{
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
        // A poll error or the stop event ends serving, even when a connection is also waiting.
        if (poll(p, 2, -1) <= 0 || p[1].revents)
            return;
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
    // The low three bits hold the mode and bits 3–5 hold version 3; for example, Mode 4 gives
    // 0x1C.
    answer[0] = static_cast<uint8_t>(3 << 3 | Mode);
    answer[1] = 2;
    const TDateTime server = IncMilliSecond(NowUTC(), AheadMs);
    // Copies the request's transmit stamp (bytes 40–47) into the originate field; otherwise it
    // writes a time 1234 ms in the past.
    if (Request.size() >= SntpPacketSize && EchoOriginate)
        std::copy(Request.begin() + 40, Request.begin() + 48, answer.begin() + 24);
    else
        WriteTimeStamp(answer, 24, IncMilliSecond(NowUTC(), -1234));
    WriteTimeStamp(answer, 32, server);
    WriteTimeStamp(answer, 40, server);
    return answer;
}

TPacket Broadcast(int64_t AheadMs, uint8_t First)
{
    TPacket p{};
    p[0] = First;
    p[1] = 2;
    const TDateTime now = IncMilliSecond(NowUTC(), AheadMs);
    // Fills the reference stamp (offset 16) and leaves the originate stamp at offset 24 zero.
    WriteTimeStamp(p, 16, now);
    WriteTimeStamp(p, 32, now);
    WriteTimeStamp(p, 40, now);
    return p;
}
