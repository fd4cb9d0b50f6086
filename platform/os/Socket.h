#pragma once
// An IPv4 socket with the manners of Windows Sockets: failures leave their Windows Sockets code
// as the thread's last error (os/Winsock.h), sends never raise SIGPIPE, a connect is bounded,
// and a wait can be cut short by events: a thread told to stop, a component being destroyed.
// Threads that share a socket hold it by shared_ptr: Shutdown wakes them all, and the
// descriptor is closed only when the last of them lets go, so its number is never reused
// under a thread that still polls it.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "base/PollableEvent.h"
#include "SocketAddress.h"

enum class TSocketKind { Stream, Datagram };

enum class TSocketWait {
    Ready,   // readable: data waits, or the peer closed (a read then returns 0)
    Timeout, // the time passed; the last error is left as it was
    Stopped, // a stop event was set; last error WSAEINTR
    Failed,  // the wait itself failed; last error set
};

// Events that end a wait early (at most three); null entries are skipped.
using TStopEvents = std::initializer_list<const TPollableEvent*>;

// The terminate event of the calling TThread, so that its waits end when it is told to stop;
// null on threads not made by TThread.
const TPollableEvent* CallerTerminateEvent();

// Datagrams taken from a socket in one call (TOsSocket::ReceiveBatch), handed out in order.
class TDatagramBatch {
public:
    struct TDatagram {
        const char* Data;
        int Length;     // the datagram's real length
        bool Truncated; // longer than the room for it: Data holds only its start
        TSocketAddress From;
    };
    TDatagramBatch();
    ~TDatagramBatch();
    TDatagramBatch(const TDatagramBatch&) = delete;
    TDatagramBatch& operator=(const TDatagramBatch&) = delete;

    int Left() const { return count_ - next_; }
    // The next datagram; only while Left() > 0.
    TDatagram Take();

private:
    friend class TOsSocket;
    struct TBuffers;
    std::unique_ptr<TBuffers> buffers_;
    int count_ = 0;
    int next_ = 0;
};

// The longest queue of waiting connections the system grants a listener
// (net.core.somaxconn), so that a burst of connects is queued rather than dropped.
int MaxListenBacklog();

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
    // Ends the connection both ways and wakes every thread waiting on the socket; the
    // descriptor stays open until Close.
    void Shutdown();

    bool Bind(const TSocketAddress& Local);
    bool EnableBroadcast();
    // Before Bind: a listener can be opened again at once after a restart, although
    // connections of the last run still linger in TIME_WAIT.
    bool EnableAddressReuse();
    bool SetMulticastTtl(int Ttl);
    // Joins the group on the interface with that address (0: the default interface).
    bool JoinGroup(uint32_t Group, uint32_t Interface);
    // The send and receive time-outs of blocking calls.
    bool SetTimeouts(int Milliseconds);
    bool LocalAddress(TSocketAddress& Address) const;
    bool PeerAddress(TSocketAddress& Address) const;

    // Connects within TimeoutMs: WSAETIMEDOUT when it passes, WSAEINTR when a stop event is set,
    // instead of the system's minutes-long default.
    bool Connect(const TSocketAddress& Remote, int TimeoutMs, TStopEvents Stops = {});
    // Starts a connect and returns at once, for message-driven sockets: true when it is under
    // way (last error WSAEWOULDBLOCK) or done; the outcome comes as FD_CONNECT.
    bool StartConnect(const TSocketAddress& Remote);
    // Backlog: connections the system keeps waiting for an accept (see MaxListenBacklog).
    bool Listen(int Backlog);
    // Accepts a connection into Client. A blocking socket waits for one as long as it takes,
    // also when a receive time-out is set (as Windows does), until a stop event is set
    // (WSAEINTR) or the socket is shut down; a message-driven one fails with WSAEWOULDBLOCK
    // when none waits.
    bool Accept(TOsSocket& Client, TStopEvents Stops = {});

    // These return the byte count, or -1 with the last error set.
    int Send(const void* Data, int Length);
    int SendTo(const void* Data, int Length, const TSocketAddress& To);
    int Receive(void* Buffer, int Size); // 0: the peer closed
    // One datagram and its sender. A datagram longer than Size is consumed and fails with
    // WSAEMSGSIZE, as on Windows; From is still filled. Arrived, when asked for, gets the
    // moment the system stamped the datagram on arrival, in ms since 1970 by the machine's
    // clock (0 without a stamp: see StampArrivals).
    int ReceiveFrom(void* Buffer, int Size, TSocketAddress& From, int64_t* Arrived = nullptr);
    // The datagrams waiting now (as many as the batch holds) without waiting for one: the
    // count, 0 when none waits (a pending error is collected then), -1 on failure.
    int ReceiveBatch(TDatagramBatch& Batch);
    // Has the system stamp each datagram with the moment it arrived.
    bool StampArrivals();
    // Bytes waiting to be read (of a datagram socket: the size of the next datagram);
    // -1 when the query fails.
    int BytesWaiting() const;

    // A negative TimeoutMs waits without limit.
    TSocketWait WaitReadable(int TimeoutMs, TStopEvents Stops = {}) const;
    TSocketWait WaitReadable(std::chrono::microseconds Timeout, TStopEvents Stops = {}) const;
    TSocketWait WaitWritable(std::chrono::microseconds Timeout, TStopEvents Stops = {}) const;

    // The message-driven registration (os/AsyncSelect.h); 0 when there is none.
    uint32_t Selection() const { return selection_; }

private:
    friend int WSAAsyncSelect(TOsSocket& Socket, uintptr_t Window, uint32_t Msg, long Events);

    TSocketWait WaitFor(short Events, std::chrono::microseconds Timeout, TStopEvents Stops) const;

    int fd_ = -1;
    uint32_t selection_ = 0;
};
