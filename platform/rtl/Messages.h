#pragma once
// Window messages inside the process: every thread has a message queue, "hidden windows"
// (message targets) belong to the thread that made them, and timers tick on the queue of
// their window's thread. Messages may be posted from any thread; only the owning thread
// dispatches them, with no lock held while a handler runs, so a handler may pump again.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/PollableEvent.h"

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
// A message target; 0 is none. Handles are never reused within a process.
using HWND = uintptr_t;

constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
// Shorter timer periods are raised to this, as Windows does.
constexpr UINT USER_TIMER_MINIMUM = 10;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// A target for messages, owned by the calling thread.
HWND AllocateHWnd(TWndMethod Method);
// Removes the target and its timers. Messages still queued for it are dropped. Called from
// another thread while the owner runs its handler, it waits until that handler returned.
void DeallocateHWnd(HWND Window);

// Queues the message for the target's thread; false when the target or its thread is gone.
bool PostMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// Runs the target's handler and returns its Result: at once on the owner's thread, otherwise
// through the owner's queue while the caller waits. 0 when the target or its thread is gone.
LRESULT SendMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

// Sends WM_TIMER (WParam = IDEvent) to the target every Elapse ms, from any thread; setting
// an existing timer again restarts its period. Returns IDEvent, 0 when the target is gone.
// Ticks never pile up: a timer has at most one tick due, however long a handler ran.
UINT_PTR SetTimer(HWND Window, UINT_PTR IDEvent, UINT Elapse);
bool KillTimer(HWND Window, UINT_PTR IDEvent);

// Ends the calling thread's TMessageQueue::Run with ExitCode.
void PostQuitMessage(int ExitCode);
// Handles what is pending in the calling thread's queue, then returns.
void ProcessThreadMessages();

class TMessageQueue {
public:
    // The calling thread's queue, made on first use; it closes when the thread ends.
    static std::shared_ptr<TMessageQueue> ForCurrentThread();
    // The calling thread's queue when it has one, else null.
    static std::shared_ptr<TMessageQueue> OfCurrentThread();

    ~TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    std::thread::id OwnerThread() const { return owner_; }

    // On the owning thread only. ProcessMessages handles the messages posted before it was
    // called and each timer that was due then, once; on the main thread also the calls
    // handed over by Synchronize.
    void ProcessMessages();
    // Delivers only the messages sent (SendMessage) from other threads, as Windows does
    // while the thread waits: a sender never waits for the end of the owner's wait.
    void DeliverSentMessages();
    // From any thread: whether a sent message waits for delivery.
    bool HasSentMessages() const { return sentWaiting_ > 0; }

    // Pumps until a quit is posted; returns its exit code.
    int Run();
    // Pumps for Milliseconds, or until Stop (when given) is set; false when a quit ended it early.
    bool RunFor(int Milliseconds, const TPollableEvent* Stop = nullptr);

    // From any thread.
    void PostQuit(int ExitCode);
    // Makes the owner's loop pump once (it then runs calls handed to the main thread);
    // false when the queue has closed.
    bool WakeUp();

    // Set while work may wait; a foreign event loop watches it and calls ProcessMessages.
    const TPollableEvent& WakeEvent() const { return wake_; }
    // Milliseconds until the next timer is due (0: due now), -1 when no timer is set.
    int NextTimerDelay() const;

private:
    struct TSentMessage;
    struct TQueued {
        uint64_t Seq = 0;
        HWND Window = 0;
        TMessage Message;
        std::shared_ptr<TSentMessage> Reply; // set for a message sent from another thread
    };
    struct TTimerEntry {
        HWND Window;
        UINT_PTR Id;
        UINT Elapse;
        uint64_t Due;
    };

    TMessageQueue();
    friend struct TThreadQueue;
    friend bool PostMessage(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);
    friend UINT_PTR SetTimer(HWND, UINT_PTR, UINT);
    friend bool KillTimer(HWND, UINT_PTR);
    friend void DeallocateHWnd(HWND);

    bool Post(HWND Window, const TMessage& Message, std::shared_ptr<TSentMessage> Reply = nullptr);
    bool Send(HWND Window, TMessage& Message);
    void SetTimer(HWND Window, UINT_PTR Id, UINT Elapse);
    bool KillTimer(HWND Window, UINT_PTR Id);
    void KillTimers(HWND Window);
    // Drops what is queued and refuses further posts; waiting senders get 0.
    void Close();

    void CheckOwner() const;
    bool TakeNext(uint64_t LastSeq, uint64_t Now, TQueued& Next);
    bool TakeSent(TQueued& Next);
    void Deliver(TQueued& Item);
    void WaitForWork(int TimeoutMs, const TPollableEvent* Stop = nullptr);
    bool TakeQuit(int& ExitCode);
    int NextTimerDelayLocked(uint64_t Now) const;

    const std::thread::id owner_;
    TPollableEvent wake_;
    mutable std::mutex mutex_;
    std::deque<TQueued> queued_;
    std::atomic<int> sentWaiting_{0}; // queued items that carry a Reply
    std::vector<TTimerEntry> timers_;
    uint64_t nextSeq_ = 1;
    bool closed_ = false;
    bool quit_ = false;
    int exitCode_ = 0;
};
