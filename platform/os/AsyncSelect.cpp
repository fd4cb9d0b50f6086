/*
 * Emulates Winsock's WSAAsyncSelect over epoll: each selected socket gets a nonzero id and an
 * entry in one process-wide map, guarded by a mutex and watched by a detached thread. Whenever
 * epoll reports a socket, or a caller selects, re-enables or settles, Evaluate reads the socket's
 * present state, posts the requested FD_ events and clears each posted event's flag until
 * ReenableSelection sets it again. The id travels in the message's LParam, so
 * IsCurrentNotification can drop messages left from a cancelled or replaced selection.
 */
#include "AsyncSelect.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Winsock.h"

namespace {

// What the poller knows of one selected socket.
struct TSelection {
    int Fd = -1;
    HWND Window = 0;
    UINT Msg = 0;
    long Events = 0;
    bool Stream = true;
    bool Listening = false;
    bool Connecting = false;
    bool Connected = false;
    bool PeerClosed = false; // the peer's close was seen while data still waited
    bool Closed = false;     // FD_CLOSE is done: nothing more to tell
    // Each of these is cleared when its event is posted, whether or not the caller asked for it,
    // and only Reenable sets it again; while clear, the event is neither posted nor watched.
    bool ReadEnabled = true;
    bool WriteEnabled = true;
    bool AcceptEnabled = true;
};

// The process's poller; it lives as long as the process, as other threads may select while
// it exits.
class TSocketPoller {
public:
    TSocketPoller() : epoll_(epoll_create1(EPOLL_CLOEXEC))
    {
        if (epoll_ < 0)
            throw std::runtime_error("epoll_create1 failed");
        // The thread runs Run's endless loop; nothing joins it.
        std::thread([this] { Run(); }).detach();
    }

    uint32_t Select(int Fd, HWND Window, UINT Msg, long Events)
    {
        TSelection s;
        s.Fd = Fd;
        s.Window = Window;
        s.Msg = Msg;
        s.Events = Events;
        int value = 0;
        socklen_t length = sizeof value;
        s.Stream = getsockopt(Fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value == SOCK_STREAM;
        length = sizeof value;
        s.Listening = getsockopt(Fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) == 0 && value != 0;
        sockaddr_storage peer{};
        length = sizeof peer;
        // Connected means it already has a peer: an accepted socket, or one whose connect finished
        // before the select.
        s.Connected = !s.Listening && getpeername(Fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;

        std::lock_guard lock(mutex_);
        const uint32_t id = ++lastId_;
        epoll_event e{};
        e.data.u64 = id;
        // Added with no events while the lock is held, so the poller thread cannot meet this id
        // before it is in the map; Evaluate then arms it.
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, Fd, &e) != 0) {
            WSASetLastErrorFromErrno();
            return 0;
        }
        TSelection& added = selections_.emplace(id, s).first->second;
        // Conditions already true, such as waiting data, are posted now instead of waiting for
        // epoll.
        Evaluate(id, added);
        return id;
    }

    void Cancel(uint32_t Id)
    {
        std::lock_guard lock(mutex_);
        auto it = selections_.find(Id);
        if (it == selections_.end())
            return;
        // Messages already posted with this id stay queued; IsCurrentNotification rejects them.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.Fd, nullptr);
        selections_.erase(it);
    }

    void Reenable(uint32_t Id, TReenable What)
    {
        std::lock_guard lock(mutex_);
        auto it = selections_.find(Id);
        if (it == selections_.end())
            return;
        TSelection& s = it->second;
        switch (What) {
        case TReenable::Read: s.ReadEnabled = true; break;
        case TReenable::Write: s.WriteEnabled = true; break;
        case TReenable::Accept: s.AcceptEnabled = true; break;
        case TReenable::Connect:
            // A new connect on the same socket: watch for its completion and forget the old
            // connection's state.
            s.Connecting = true;
            s.Connected = s.PeerClosed = s.Closed = false;
            s.ReadEnabled = s.WriteEnabled = true;
            break;
        }
        Evaluate(Id, s);
    }

    void EvaluateAll()
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, selection] : selections_)
            Evaluate(id, selection);
    }

private:
    void Run()
    {
        epoll_event events[64];
        for (;;) {
            const int n = epoll_wait(epoll_, events, 64, -1);
            std::lock_guard lock(mutex_);
            for (int i = 0; i < n; ++i) {
                const uint32_t id = static_cast<uint32_t>(events[i].data.u64);
                auto it = selections_.find(id);
                if (it != selections_.end()) // cancelled meanwhile otherwise
                    Evaluate(id, it->second);
            }
        }
    }

    void Post(uint32_t Id, const TSelection& S, long Event, int Error)
    {
        // LParam packs the id in bits 32 to 63, the low 16 bits of the error in bits 16 to 31 and
        // the event in bits 0 to 15; id 3 with no error gives 3 << 32 | Event.
        if (S.Events & Event)
            PostMessage(S.Window, S.Msg, static_cast<WPARAM>(S.Fd),
                        static_cast<LPARAM>(uint64_t{Id} << 32 | uint64_t(Error & 0xFFFF) << 16 | uint64_t(Event)));
    }

    static int PendingError(int Fd)
    {
        // Reading SO_ERROR also clears the socket's pending error; a failed read reports errno
        // instead, both converted to Winsock codes.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(Fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        return WsaErrorFromErrno(error);
    }

    // Looks at the socket as it is now (not at the events epoll reported, which may be stale
    // by the time they are handled), posts what the rules allow, and arms the watch for
    // what may come next. Each arming reports once (EPOLLONESHOT), so a condition that
    // waits for the owner to act never spins the poller.
    void Evaluate(uint32_t Id, TSelection& S)
    {
        pollfd p{S.Fd, POLLIN | POLLOUT | POLLRDHUP, 0};
        if (poll(&p, 1, 0) < 0)
            p.revents = 0;
        const short now = p.revents;

        // A connect ends when the socket turns writable or errs: success makes it connected,
        // failure makes it closed, so no FD_CLOSE follows a failed FD_CONNECT.
        if (S.Connecting && (now & (POLLOUT | POLLERR | POLLHUP))) {
            const int error = PendingError(S.Fd);
            S.Connecting = false;
            Post(Id, S, FD_CONNECT, error);
            if (error == 0)
                S.Connected = true;
            else
                S.Closed = true;
        }
        if (S.Listening && S.AcceptEnabled && (now & POLLIN)) {
            Post(Id, S, FD_ACCEPT, 0);
            S.AcceptEnabled = false;
        }
        if (S.Connected && !S.Closed) {
            if (S.Stream && (now & POLLERR)) {
                Post(Id, S, FD_CLOSE, PendingError(S.Fd));
                S.Closed = true;
            } else if (S.Stream) {
                int waiting = 0;
                if (ioctl(S.Fd, FIONREAD, &waiting) != 0)
                    waiting = 0;
                // The peer's close is only remembered while bytes wait: with 10 bytes left FD_READ
                // is posted, and FD_CLOSE comes from a later evaluation that finds 0 waiting.
                if (now & (POLLRDHUP | POLLHUP))
                    S.PeerClosed = true;
                if (waiting > 0 && S.ReadEnabled) {
                    Post(Id, S, FD_READ, 0);
                    S.ReadEnabled = false;
                }
                if (S.PeerClosed && waiting == 0) {
                    Post(Id, S, FD_CLOSE, 0);
                    S.Closed = true;
                }
            } else if (now & (POLLIN | POLLERR)) {
                // A datagram, or an error that the next receive collects.
                if (!S.ReadEnabled)
                    return; // an error would report at once again: wait for the receive
                // The early return above also skips FD_WRITE and Arm: the one-shot watch stays off
                // until a Reenable evaluates again.
                Post(Id, S, FD_READ, 0);
                S.ReadEnabled = false;
            }
        }
        if (S.Connected && !S.Closed && S.WriteEnabled && (now & POLLOUT)) {
            Post(Id, S, FD_WRITE, 0);
            S.WriteEnabled = false;
        }
        Arm(Id, S);
    }

    void Arm(uint32_t Id, const TSelection& S)
    {
        // Only what could still lead to a posting is watched: a pending connect, accepting, and
        // the enabled events of a live connection.
        uint32_t watch = 0;
        if (S.Connecting)
            watch |= EPOLLOUT;
        if (S.Listening && S.AcceptEnabled)
            watch |= EPOLLIN;
        if (S.Connected && !S.Closed) {
            if (S.ReadEnabled)
                watch |= EPOLLIN;
            if (S.Stream && !S.PeerClosed)
                watch |= EPOLLRDHUP; // also brings a reset while reading is not enabled
            if (S.WriteEnabled)
                watch |= EPOLLOUT;
        }
        if (watch == 0)
            return; // left disarmed: the next re-enabling call looks again
        epoll_event e{};
        // EPOLLONESHOT turns the watch off after one report until the next Arm.
        e.events = watch | EPOLLONESHOT;
        e.data.u64 = Id;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, S.Fd, &e);
    }

    const int epoll_;
    std::mutex mutex_;
    std::unordered_map<uint32_t, TSelection> selections_;
    uint32_t lastId_ = 0;
};

TSocketPoller& Poller()
{
    static TSocketPoller& poller = *new TSocketPoller;
    return poller;
}

} // namespace

int WSAAsyncSelect(TOsSocket& Socket, HWND Window, UINT Msg, long Events)
{
    // A new selection replaces the old one; Events of 0 only cancels.
    if (Socket.selection_)
        CancelSelection(std::exchange(Socket.selection_, 0));
    if (Events == 0)
        return 0;
    const int flags = fcntl(Socket.Handle(), F_GETFL);
    if (flags < 0 || fcntl(Socket.Handle(), F_SETFL, flags | O_NONBLOCK) != 0) {
        WSASetLastErrorFromErrno();
        return SOCKET_ERROR;
    }
    Socket.selection_ = Poller().Select(Socket.Handle(), Window, Msg, Events);
    // Select returns 0 when epoll refuses the socket, with the last error already set.
    return Socket.selection_ ? 0 : SOCKET_ERROR;
}

bool IsCurrentNotification(const TOsSocket& Socket, const TMessage& Message)
{
    const uint32_t id = static_cast<uint32_t>(static_cast<uint64_t>(Message.LParam) >> 32);
    // Matches only when the id is the socket's present selection and WParam is its own descriptor;
    // id 0 never matches.
    return id != 0 && id == Socket.Selection() && Message.WParam == static_cast<WPARAM>(Socket.Handle());
}

void ReenableSelection(uint32_t Selection, TReenable What) { Poller().Reenable(Selection, What); }

void CancelSelection(uint32_t Selection) { Poller().Cancel(Selection); }

// Evaluates every selection now, posting what each socket's present state allows.
void SettleSelections() { Poller().EvaluateAll(); }
