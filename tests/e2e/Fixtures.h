#pragma once
// Small servers of the test's own for answers no real peer gives: canned texts, wrong
// lengths and modes, spoofed senders, silence. Each serves on a thread until destroyed.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/PollableEvent.h"
#include "os/Socket.h"

using TBytes = std::vector<uint8_t>;

class TUdpFixture {
public:
    // What to do with one request: the handler replies through the fixture, or stays silent.
    using THandler = std::function<void(TUdpFixture& Fixture, const TBytes& Request, const TSocketAddress& From)>;

    // On Address (host byte order; 0: every address).
    TUdpFixture(uint16_t Port, THandler Handler, uint32_t Address = 0);
    ~TUdpFixture();

    // Replies from the served port, or from another port of the same address.
    void Reply(const TBytes& Data, const TSocketAddress& To);
    void ReplyFromOtherPort(const TBytes& Data, const TSocketAddress& To);

    int Requests() const { return requests_; }

private:
    void Serve();

    TOsSocket socket_;
    TOsSocket other_;
    THandler handler_;
    TPollableEvent stop_;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class TTcpFixture {
public:
    // Sends Reply on each connection in one piece and closes it. On Address (host byte order;
    // 0: every address).
    TTcpFixture(uint16_t Port, std::function<std::string()> Reply, uint32_t Address = 0);
    ~TTcpFixture();

private:
    void Serve();

    int fd_;
    std::function<std::string()> reply_;
    TPollableEvent stop_;
    std::thread thread_;
};

// An SNTP answer to Request: version 3 in the given mode, server time = local UTC now plus
// AheadMs, with the request's transmit time as the originate time unless told otherwise.
TBytes SntpAnswer(const TBytes& Request, int Mode = 4, int64_t AheadMs = 0, bool EchoOriginate = true);

using TPacket = std::array<uint8_t, 48>;

// The broadcast packet the service sends: mode 5 (version 3, stratum 2), originate 0, its
// receive and transmit times now, here AheadMs ahead of this machine's clock.
TPacket Broadcast(int64_t AheadMs, uint8_t First = 0x1D);
