#pragma once
// Small peers on 127.0.0.1 for the socket tests, on ports of the system's choice, and a
// wait for conditions that other threads or the test thread's messages bring about.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/PollableEvent.h"
#include "os/Socket.h"
#include "support/PumpUntil.h"

constexpr uint32_t Loopback = 0x7F000001;

// A TCP server that runs Serve for each connection on a thread of its own, until it is
// destroyed (Stop is set then; Serve should watch it in its waits).
class TLoopbackServer {
public:
    using TServe = std::function<void(TOsSocket& Connection, const TPollableEvent& Stop)>;
    explicit TLoopbackServer(TServe Serve);
    ~TLoopbackServer();

    uint16_t Port() const { return port_; }
    int Connections() const;

    // Serve functions: echo everything until the peer closes; send a text and close.
    static void Echo(TOsSocket& Connection, const TPollableEvent& Stop);
    static TServe SendAndClose(std::string Text);

private:
    TOsSocket listener_;
    TPollableEvent stop_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    int connections_ = 0;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// A UDP server that answers every datagram with Answer(datagram) (no answer when empty).
class TLoopbackDatagramServer {
public:
    using TAnswer = std::function<std::string(const std::string& Datagram)>;
    explicit TLoopbackDatagramServer(TAnswer Answer);
    ~TLoopbackDatagramServer();
    uint16_t Port() const { return port_; }

private:
    TOsSocket socket_;
    TPollableEvent stop_;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

