#pragma once
// An IPv4 socket with the manners of Windows Sockets: failures leave their Windows Sockets code
// as the thread's last error (os/Winsock.h), sends never raise SIGPIPE, a connect is bounded,
// and a wait can be cut short by events: a thread told to stop, a component being destroyed.

#include <initializer_list>

#include "PollableEvent.h"
#include "SocketAddress.h"

enum class TSocketKind { Stream, Datagram };

enum class TSocketWait {
    Ready,   // readable: data waits, or the peer closed (a read then returns 0)
    Timeout, // the time passed; the last error is left as it was
    Stopped, // a stop event was set; last error WSAEINTR
    Failed,  // the wait itself failed; last error set
};

// Events that end a wait early; null entries are skipped.
using TStopEvents = std::initializer_list<const TPollableEvent*>;

class TOsSocket {
public:
    TOsSocket() = default;
    ~TOsSocket();
    TOsSocket(const TOsSocket&) = delete;
    TOsSocket& operator=(const TOsSocket&) = delete;

    bool Create(TSocketKind Kind);
    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    void Close();

    bool Bind(const TSocketAddress& Local);
    bool EnableBroadcast();
    // Connects within TimeoutMs: WSAETIMEDOUT when it passes, WSAEINTR when a stop event is set,
    // instead of the system's minutes-long default.
    bool Connect(const TSocketAddress& Remote, int TimeoutMs, TStopEvents Stops = {});

    // These return the byte count, or -1 with the last error set.
    int Send(const void* Data, int Length);
    int SendTo(const void* Data, int Length, const TSocketAddress& To);
    int Receive(void* Buffer, int Size); // 0: the peer closed
    // One datagram and its sender. A datagram longer than Size is consumed and fails with
    // WSAEMSGSIZE, as on Windows; From is still filled.
    int ReceiveFrom(void* Buffer, int Size, TSocketAddress& From);

    TSocketWait WaitReadable(int TimeoutMs, TStopEvents Stops = {}) const;

private:
    TSocketWait WaitFor(short Events, int TimeoutMs, TStopEvents Stops) const;

    int fd_ = -1;
};
