#pragma once
// A manual-reset event that poll and epoll can watch (an eventfd): set from any thread,
// so that a thread blocked on sockets can be woken when it is told to stop.

class TPollableEvent {
public:
    TPollableEvent();
    ~TPollableEvent();
    TPollableEvent(const TPollableEvent&) = delete;
    TPollableEvent& operator=(const TPollableEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set or until TimeoutMs passes (negative: no limit); true when set.
    bool WaitFor(int TimeoutMs) const;
    // Readable while the event is set.
    int Fd() const { return fd_; }

private:
    int fd_;
};
