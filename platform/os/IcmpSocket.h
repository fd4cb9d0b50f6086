#pragma once
// A socket for ICMP echo requests. It is raw where the process may make one (root, or the
// capability CAP_NET_RAW given to the program with setcap: never a setuid program), and lets
// only echo replies, unreachable and time-exceeded messages through, so that a probe of a
// local address does not read its own request. Otherwise it is the kernel's unprivileged ICMP
// datagram socket, where net.ipv4.ping_group_range allows it: the kernel then sets the
// identifier and checksum of each request and hands this socket only its own answers.
// Either way an answer is read as the raw socket gives it, IPv4 header first. Failures leave
// their Windows Sockets code as the thread's last error (os/Winsock.h).

#include <cstdint>

class TIcmpSocket {
public:
    TIcmpSocket() = default;
    ~TIcmpSocket();
    TIcmpSocket(const TIcmpSocket&) = delete;
    TIcmpSocket& operator=(const TIcmpSocket&) = delete;

    // A raw socket, or else a datagram one; false when neither can be made.
    bool Open();
    void Close();
    bool IsRaw() const { return raw_; }

    bool SetReceiveTimeout(int Milliseconds);
    bool SetSendTimeout(int Milliseconds);
    bool SetTimeToLive(int Ttl);
    // The identifier that answers to this socket's requests carry, as read from an answer in
    // the machine's byte order.
    uint16_t Identifier() const;

    // The count sent, or -1.
    int SendTo(const void* Data, int Length, uint32_t Address);
    // Waits up to Milliseconds for an answer: 1 when one waits, 0 after the time, -1 on failure.
    int WaitReadable(int Milliseconds) const;
    // One answer of at most Size bytes (IPv4 header first) and its sender: the count, or -1.
    int ReceiveFrom(uint8_t* Buffer, int Size, uint32_t& From);

private:
    // A datagram socket's probe that a router answered (queued as an error): rebuilt as the
    // router's ICMP message.
    int ReceiveQueuedError(uint8_t* Buffer, int Size, uint32_t& From);

    int fd_ = -1;
    bool raw_ = false;
};
