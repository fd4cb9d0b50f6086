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
    // Waits until set (or Other is set) or until TimeoutMs passes (negative: no limit); true when
    // one of them is set.
    bool WaitFor(int TimeoutMs, const TPollableEvent* Other = nullptr) const;
    // Readable while the event is set.
    int Fd() const { return fd_; }

private:
    int fd_;
};
