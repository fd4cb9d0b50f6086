/*
 * Opens an ICMP socket for echo probes, raw when allowed and the unprivileged datagram kind
 * otherwise, and makes both read alike: on the datagram path it writes the IPv4 header a raw
 * socket would deliver, and rebuilds router errors queued on the socket into the ICMP message the
 * router sent. Open must come first; the setters, SendTo and the receive calls then use fd_, and
 * raw_ chooses the receive path and the identifier. Each failure stores a Windows Sockets error
 * through Fail.
 */
#include "os/IcmpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "os/Winsock.h"

namespace {

// An IPv4 header without options is 20 bytes; an ICMP header is 8.
constexpr int IpHeaderSize = 20;
constexpr int IcmpHeaderSize = 8;

// Returning false lets Fail end a || chain, as in SetTimeout.
bool Fail()
{
    WSASetLastErrorFromErrno();
    return false;
}

bool SetTimeout(int Fd, int Option, int Milliseconds)
{
    // 1500 ms becomes 1 s and 500000 µs.
    const timeval t{Milliseconds / 1000, (Milliseconds % 1000) * 1000};
    return setsockopt(Fd, SOL_SOCKET, Option, &t, sizeof t) == 0 || Fail();
}

// An IPv4 header in front of an ICMP message that the datagram socket gives without one.
void WriteIpHeader(uint8_t* Buffer, int Total, uint32_t From, int Ttl)
{
    std::memset(Buffer, 0, IpHeaderSize);
    // Version 4, header length 5 32-bit words; bytes 2–3 hold the total length big-endian, byte 8
    // the TTL, byte 9 the protocol, bytes 12–15 the source; the checksum stays 0.
    Buffer[0] = 0x45;
    Buffer[2] = static_cast<uint8_t>(Total >> 8);
    Buffer[3] = static_cast<uint8_t>(Total);
    Buffer[8] = static_cast<uint8_t>(Ttl);
    Buffer[9] = IPPROTO_ICMP;
    const uint32_t from = htonl(From);
    std::memcpy(Buffer + 12, &from, 4);
}

} // namespace

TIcmpSocket::~TIcmpSocket()
{
    Close();
}

bool TIcmpSocket::Open()
{
    Close();
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) {
        raw_ = true;
        // Set bits in the filter block ICMP types, so inverting the three allowed bits passes only
        // those types.
        icmp_filter filter{~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED))};
        if (setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
            Close();
            return Fail();
        }
        return true;
    }
    // Only a refusal for lack of permission falls back to the datagram socket.
    if (errno != EPERM && errno != EACCES)
        return Fail();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0)
        return Fail();
    raw_ = false;
    const int on = 1;
    // IP_RECVERR queues ICMP errors such as time exceeded on the error queue; IP_RECVTTL delivers
    // each reply's TTL as control data.
    if (setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
        Close();
        return Fail();
    }
    // Bound at once, so that the identifier is known before the first request.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Port 0 lets the kernel pick the port, which then serves as the echo identifier.
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        Close();
        return Fail();
    }
    return true;
}

void TIcmpSocket::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool TIcmpSocket::SetReceiveTimeout(int Milliseconds) { return SetTimeout(fd_, SO_RCVTIMEO, Milliseconds); }

bool TIcmpSocket::SetSendTimeout(int Milliseconds) { return SetTimeout(fd_, SO_SNDTIMEO, Milliseconds); }

bool TIcmpSocket::SetTimeToLive(int Ttl)
{
    return setsockopt(fd_, IPPROTO_IP, IP_TTL, &Ttl, sizeof Ttl) == 0 || Fail();
}

uint16_t TIcmpSocket::Identifier() const
{
    // On a raw socket the identifier is the process id cut to 16 bits.
    if (raw_)
        return static_cast<uint16_t>(getpid());
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    return local.sin_port; // as the kernel writes it into the requests
}

int TIcmpSocket::SendTo(const void* Data, int Length, uint32_t Address)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(Address);
    const ssize_t n =
        sendto(fd_, Data, static_cast<size_t>(Length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0)
        Fail();
    return static_cast<int>(n);
}

int TIcmpSocket::WaitReadable(int Milliseconds) const
{
    pollfd p{fd_, POLLIN, 0};
    const int n = poll(&p, 1, Milliseconds);
    if (n < 0) {
        Fail();
        return -1;
    }
    return n > 0 ? 1 : 0;
}

int TIcmpSocket::ReceiveFrom(uint8_t* Buffer, int Size, uint32_t& From)
{
    sockaddr_in from{};
    if (raw_) {
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd_, Buffer, static_cast<size_t>(Size), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            Fail();
            return -1;
        }
        From = ntohl(from.sin_addr.s_addr);
        return static_cast<int>(n);
    }
    // Queued router errors are read first; a nonzero result is already a rebuilt message.
    const int queued = ReceiveQueuedError(Buffer, Size, From);
    if (queued != 0)
        return queued;
    // Too small for the header: -1 without storing an error.
    if (Size < IpHeaderSize)
        return -1;
    // The payload lands after 20 reserved bytes, which WriteIpHeader fills in afterward.
    iovec data{Buffer + IpHeaderSize, static_cast<size_t>(Size - IpHeaderSize)};
    alignas(cmsghdr) char control[64];
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &data;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &m, 0);
    if (n < 0) {
        Fail();
        return -1;
    }
    // 64 stands when no TTL control message arrives.
    int ttl = 64;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    From = ntohl(from.sin_addr.s_addr);
    // A 64-byte echo reply gives a total of 84.
    const int total = IpHeaderSize + static_cast<int>(n);
    WriteIpHeader(Buffer, total, From, ttl);
    return total;
}

int TIcmpSocket::ReceiveQueuedError(uint8_t* Buffer, int Size, uint32_t& From)
{
    // The request that the router answered comes back as the message's payload.
    const int headers = IpHeaderSize + IcmpHeaderSize + IpHeaderSize;
    if (Size < headers)
        return 0;
    iovec data{Buffer + headers, static_cast<size_t>(Size - headers)};
    alignas(cmsghdr) char control[256];
    msghdr m{};
    sockaddr_in target{};
    m.msg_name = &target;
    m.msg_namelen = sizeof target;
    m.msg_iov = &data;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // MSG_DONTWAIT returns at once on an empty error queue, and 0 then sends ReceiveFrom on to an
    // ordinary reply.
    const ssize_t n = recvmsg(fd_, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0)
        return 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
            continue;
        const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        // Only errors that an ICMP message reported are rebuilt.
        if (error->ee_origin != SO_EE_ORIGIN_ICMP)
            continue;
        // The offender is the router that sent the ICMP message.
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        From = ntohl(offender->sin_addr.s_addr);
        const int total = headers + static_cast<int>(n);
        WriteIpHeader(Buffer, total, From, 64);
        uint8_t* icmp = Buffer + IpHeaderSize;
        std::memset(icmp, 0, IcmpHeaderSize);
        icmp[0] = error->ee_type;
        icmp[1] = error->ee_code;
        // The inner header gets source 0 and TTL 1; its length covers itself and the request bytes
        // read.
        WriteIpHeader(icmp + IcmpHeaderSize, IpHeaderSize + static_cast<int>(n), 0, 1);
        const uint32_t to = target.sin_addr.s_addr;
        // Offset 16 of an IPv4 header is the destination: the probe's target, taken from msg_name.
        std::memcpy(icmp + IcmpHeaderSize + 16, &to, 4);
        return total;
    }
    return 0;
}
