/*
 * Starts loopback TCP and UDP peers on ports the system picks, each served by background threads
 * that run until the destructor sets a pollable stop event. The TCP server's acceptor thread gives
 * each accepted connection its own thread running Serve and counts connections under a mutex. The
 * destructor joins the acceptor first, so no thread is added while the connection threads are
 * joined. ClosedPort learns a free port by binding a probe to port 0.
 */
#include "LoopbackPeers.h"

#include <chrono>

#include "rtl/Messages.h"

TLoopbackServer::TLoopbackServer(TServe Serve)
{
    listener_.Create(TSocketKind::Stream);
    // Port 0 lets the system choose; LocalAddress reads the chosen port back.
    listener_.Bind({Loopback, 0});
    listener_.Listen(64);
    TSocketAddress address;
    listener_.LocalAddress(address);
    port_ = address.Port;
    acceptor_ = std::thread([this, Serve] {
        for (;;) {
            // A shared pointer, so the socket lives on in the serve thread's lambda after this
            // loop iteration ends.
            auto connection = std::make_shared<TOsSocket>();
            // A failed Accept, or one cut short by stop_, ends the acceptor thread.
            if (!listener_.Accept(*connection, {&stop_}))
                return;
            // Guards connections_ against Connections() read on the test thread.
            std::lock_guard lock(mutex_);
            ++connections_;
            threads_.emplace_back([this, Serve, connection] { Serve(*connection, stop_); });
        }
    });
}

TLoopbackServer::~TLoopbackServer()
{
    stop_.Set();
    // The acceptor is the only one that adds to threads_, so it must be joined before threads_ is
    // walked.
    acceptor_.join();
    for (std::thread& t : threads_)
        t.join();
}

int TLoopbackServer::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void TLoopbackServer::Echo(TOsSocket& Connection, const TPollableEvent& Stop)
{
    char buffer[4096];
    // Any wait result other than Ready, such as Stop being set, ends the echo.
    while (Connection.WaitReadable(-1, {&Stop}) == TSocketWait::Ready) {
        const int n = Connection.Receive(buffer, sizeof buffer);
        // Zero means the peer closed; a short send also ends the echo.
        if (n <= 0 || Connection.Send(buffer, n) != n)
            return;
    }
}

TLoopbackServer::TServe TLoopbackServer::SendAndClose(std::string Text)
{
    // Text is captured by value, so the function does not depend on the caller's string; Stop is
    // ignored because it sends only once.
    return [Text](TOsSocket& Connection, const TPollableEvent&) {
        Connection.Send(Text.data(), static_cast<int>(Text.size()));
        Connection.Close();
    };
}

TLoopbackDatagramServer::TLoopbackDatagramServer(TAnswer Answer)
{
    socket_.Create(TSocketKind::Datagram);
    socket_.Bind({Loopback, 0});
    TSocketAddress address;
    socket_.LocalAddress(address);
    port_ = address.Port;
    thread_ = std::thread([this, Answer] {
        char buffer[2048];
        while (socket_.WaitReadable(-1, {&stop_}) == TSocketWait::Ready) {
            TSocketAddress from;
            const int n = socket_.ReceiveFrom(buffer, sizeof buffer, from);
            // A failed receive skips this round instead of stopping the server.
            if (n < 0)
                continue;
            const std::string answer = Answer(std::string(buffer, static_cast<size_t>(n)));
            // An empty answer sends nothing back.
            if (!answer.empty())
                socket_.SendTo(answer.data(), static_cast<int>(answer.size()), from);
        }
    });
}

TLoopbackDatagramServer::~TLoopbackDatagramServer()
{
    stop_.Set();
    thread_.join();
}

uint16_t ClosedPort()
{
    TOsSocket probe;
    probe.Create(TSocketKind::Stream);
    probe.Bind({Loopback, 0});
    TSocketAddress address;
    probe.LocalAddress(address);
    return address.Port; // free again once the probe is closed, and nothing listened
}

