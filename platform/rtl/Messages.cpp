/*
 * Emulates window handles and per-thread message queues. AllocateHWnd registers a handler in a
 * process-wide table, tied to the calling thread's queue, and PostMessage, SendMessage and the
 * timer calls reach that queue through the handle. A queue keeps posted items in sequence order
 * and its timers under its mutex, and wakes its owner through wake_. Only the owning thread pumps
 * it; a send from another thread posts an item carrying a reply record and blocks in WaitUntil
 * until Deliver or Close marks the reply done. Each window's Running count lets DeallocateHWnd on
 * another thread wait until its handler has returned.
 */
#include "Messages.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <unordered_map>
#include <utility>

#include "Exceptions.h"
#include "MainThread.h"
#include "base/Clock.h"

namespace {

struct TWindow {
    std::weak_ptr<TMessageQueue> Queue;
    TWndMethod Method;
    // Raised under the table lock by LookUpWindow(lkEnter) and lowered through SignalWaiters when
    // the handler returns, so a WaitUntil in DeallocateHWnd sees it drop.
    std::atomic<int> Running{0}; // handlers of this window on its thread's stack
};

// The process's message targets. Never destroyed: other threads may post while it exits.
struct TWindows {
    std::mutex Mutex;
    std::unordered_map<HWND, std::shared_ptr<TWindow>> Map;
    // Handles come from incrementing Last, so the first is 1 and 0 never names a window; Deliver
    // takes a window-0 item as a wake-up.
    HWND Last = 0;
};

TWindows& Windows()
{
    static TWindows& windows = *new TWindows;
    return windows;
}

enum TLookup {
    lkFind,
    lkEnter, // count a handler that is about to run
    lkRemove
};

// Under the table lock, so that DeallocateHWnd either sees a handler entered or wins.
std::shared_ptr<TWindow> LookUpWindow(HWND Window, TLookup Action)
{
    TWindows& windows = Windows();
    std::lock_guard lock(windows.Mutex);
    auto it = windows.Map.find(Window);
    if (it == windows.Map.end())
        return nullptr;
    // This copy keeps the window alive after lkRemove has erased it from the map.
    auto window = it->second;
    if (Action == lkEnter)
        ++window->Running;
    else if (Action == lkRemove)
        windows.Map.erase(it);
    return window;
}

std::shared_ptr<TMessageQueue> QueueOf(HWND Window)
{
    auto window = LookUpWindow(Window, lkFind);
    // A window whose queue is gone yields null, so posts, sends and timers for it fail.
    return window ? window->Queue.lock() : nullptr;
}

// Runs the window's handler on the calling (owning) thread; a window removed meanwhile
// gets nothing.
void DispatchToWindow(HWND Window, TMessage& Message)
{
    auto window = LookUpWindow(Window, lkEnter);
    if (!window)
        return;
    struct TDone {
        TWindow& W;
        // Being a destructor, it lowers Running even when Method throws.
        ~TDone() { SignalWaiters([this] { --W.Running; }); }
    } done{*window};
    window->Method(Message);
}

} // namespace

// Closes the thread's queue when the thread ends.
struct TThreadQueue {
    std::shared_ptr<TMessageQueue> Queue;
    ~TThreadQueue()
    {
        if (Queue)
            Queue->Close();
    }
};

namespace {
thread_local TThreadQueue tThreadQueue;
}

struct TMessageQueue::TSentMessage {
    // Filled in under the SignalWaiters lock, by Deliver's TAnswer or by Close.
    LRESULT Result = 0;
    bool Done = false;
};

HWND AllocateHWnd(TWndMethod Method)
{
    auto window = std::make_shared<TWindow>();
    // Creates the thread's queue if it has none, so the window belongs to the allocating thread.
    window->Queue = TMessageQueue::ForCurrentThread();
    window->Method = std::move(Method);
    TWindows& windows = Windows();
    std::lock_guard lock(windows.Mutex);
    HWND handle = ++windows.Last;
    windows.Map.emplace(handle, std::move(window));
    return handle;
}

void DeallocateHWnd(HWND Window)
{
    auto window = LookUpWindow(Window, lkRemove);
    if (!window)
        return;
    auto queue = window->Queue.lock();
    if (!queue)
        return;
    // Items still queued for this window find no entry in DispatchToWindow and are dropped.
    queue->KillTimers(Window);
    // On the owning thread a running handler is our own caller; elsewhere wait it out.
    if (queue->OwnerThread() != std::this_thread::get_id())
        WaitUntil([&] { return window->Running == 0; });
}

bool PostMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto queue = QueueOf(Window);
    return queue && queue->Post(Window, TMessage{Msg, WParam, LParam, 0});
}

LRESULT SendMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto queue = QueueOf(Window);
    if (!queue)
        return 0;
    TMessage message{Msg, WParam, LParam, 0};
    // On the owning thread the handler runs directly, since queueing and waiting there could never
    // be answered. Result stays 0 when there is no queue or the send fails.
    if (queue->OwnerThread() == std::this_thread::get_id())
        DispatchToWindow(Window, message);
    else
        queue->Send(Window, message);
    return message.Result;
}

UINT_PTR SetTimer(HWND Window, UINT_PTR IDEvent, UINT Elapse)
{
    auto queue = QueueOf(Window);
    if (!queue)
        return 0;
    queue->SetTimer(Window, IDEvent, Elapse);
    // The id is returned as given; the queue raises Elapse to at least USER_TIMER_MINIMUM.
    return IDEvent;
}

bool KillTimer(HWND Window, UINT_PTR IDEvent)
{
    auto queue = QueueOf(Window);
    return queue && queue->KillTimer(Window, IDEvent);
}

void PostQuitMessage(int ExitCode) { TMessageQueue::ForCurrentThread()->PostQuit(ExitCode); }

void ProcessThreadMessages() { TMessageQueue::ForCurrentThread()->ProcessMessages(); }

std::shared_ptr<TMessageQueue> TMessageQueue::ForCurrentThread()
{
    if (!tThreadQueue.Queue)
        tThreadQueue.Queue.reset(new TMessageQueue);
    return tThreadQueue.Queue;
}

// Never creates a queue: null on a thread without one, and WaitUntil then skips sent-message
// delivery.
std::shared_ptr<TMessageQueue> TMessageQueue::OfCurrentThread() { return tThreadQueue.Queue; }

TMessageQueue::TMessageQueue() : owner_(std::this_thread::get_id()) {}

TMessageQueue::~TMessageQueue() { Close(); }

void TMessageQueue::CheckOwner() const
{
    if (owner_ != std::this_thread::get_id())
        throw EThread("A message queue is pumped only by its own thread");
}

void TMessageQueue::ProcessMessages()
{
    CheckOwner();
    wake_.Reset(); // before taking the snapshot, so a later post sets it again
    uint64_t lastSeq;
    {
        std::lock_guard lock(mutex_);
        // Only items posted before this snapshot are delivered now; say nextSeq_ is 5, items up to
        // Seq 4 go, and a handler's new post waits for the next call, so a handler that keeps
        // posting cannot keep this loop running.
        lastSeq = nextSeq_ - 1;
    }
    // Taken once, so a timer re-armed during this call comes due after now and cannot fire again
    // in it.
    const uint64_t now = GetTickCount64();
    TQueued next;
    try {
        while (TakeNext(lastSeq, now, next))
            Deliver(next);
    } catch (...) {
        wake_.Set(); // what is left must not wait for the next post
        throw;
    }
}

bool TMessageQueue::TakeNext(uint64_t LastSeq, uint64_t Now, TQueued& Next)
{
    std::lock_guard lock(mutex_);
    // Only the front needs testing: items are pushed in Seq order.
    if (!queued_.empty() && queued_.front().Seq <= LastSeq) {
        Next = std::move(queued_.front());
        queued_.pop_front();
        if (Next.Reply)
            --sentWaiting_;
        return true;
    }
    // Posted messages go first; a timer that was due is re-armed from now, so it has at
    // most one tick due and fires once per ProcessMessages.
    for (TTimerEntry& timer : timers_) {
        if (timer.Due <= Now) {
            // Re-armed from the current tick, so missed ticks are not caught up: a 100 ms timer
            // due at 1000 and taken at 1350 next comes due at about 1450.
            timer.Due = GetTickCount64() + timer.Elapse;
            Next = TQueued{0, timer.Window, TMessage{WM_TIMER, timer.Id, 0, 0}, nullptr};
            return true;
        }
    }
    return false;
}

bool TMessageQueue::TakeSent(TQueued& Next)
{
    std::lock_guard lock(mutex_);
    // Takes the first sent item wherever it stands, passing posted ones, so sends are answered
    // ahead of earlier posts.
    auto it = std::find_if(queued_.begin(), queued_.end(), [](const TQueued& q) { return q.Reply != nullptr; });
    if (it == queued_.end())
        return false;
    Next = std::move(*it);
    queued_.erase(it);
    --sentWaiting_;
    return true;
}

void TMessageQueue::DeliverSentMessages()
{
    CheckOwner();
    TQueued next;
    while (TakeSent(next))
        Deliver(next);
}

void TMessageQueue::Deliver(TQueued& Item)
{
    // Answering in a destructor releases the sender even when the handler throws.
    struct TAnswer {
        TQueued& Item;
        ~TAnswer()
        {
            if (Item.Reply)
                SignalWaiters([this] {
                    Item.Reply->Result = Item.Message.Result;
                    Item.Reply->Done = true;
                });
        }
    } answer{Item};
    if (Item.Window)
        DispatchToWindow(Item.Window, Item.Message);
    else
        CheckSynchronize(); // the wake-up that comes with each call handed to the main thread
}

int TMessageQueue::Run()
{
    CheckOwner();
    for (;;) {
        ProcessMessages();
        int exitCode;
        if (TakeQuit(exitCode))
            return exitCode;
        // A timeout of -1 sets no limit of its own; the wait still ends for a post or the next
        // timer.
        WaitForWork(-1);
    }
}

bool TMessageQueue::RunFor(int Milliseconds, const TPollableEvent* Stop)
{
    CheckOwner();
    // A negative time counts as 0: one pumping pass.
    const uint64_t end = GetTickCount64() + static_cast<uint64_t>(std::max(Milliseconds, 0));
    for (;;) {
        ProcessMessages();
        int exitCode;
        // False means a quit was taken (and consumed); true means the time ran out or Stop was
        // set.
        if (TakeQuit(exitCode))
            return false;
        const uint64_t now = GetTickCount64();
        if (now >= end || (Stop && Stop->IsSet()))
            return true;
        WaitForWork(static_cast<int>(end - now), Stop);
    }
}

void TMessageQueue::WaitForWork(int TimeoutMs, const TPollableEvent* Stop)
{
    wake_.Reset(); // anything posted before this is seen below, anything after sets it again
    int wait;
    {
        std::lock_guard lock(mutex_);
        // Returns at once when something is queued or a quit waits.
        if (!queued_.empty() || quit_)
            return;
        wait = NextTimerDelayLocked(GetTickCount64());
    }
    // A delay of -1 means no timers, and the caller's timeout is used; with a timer due in 30 ms
    // and a timeout of 100 the wait is 30, and a due timer gives 0, which skips waiting.
    if (wait < 0 || (TimeoutMs >= 0 && TimeoutMs < wait))
        wait = TimeoutMs;
    if (wait != 0)
        wake_.WaitFor(wait, Stop);
}

// As with Windows' WM_QUIT, the quit comes after every message posted before it.
bool TMessageQueue::TakeQuit(int& ExitCode)
{
    std::lock_guard lock(mutex_);
    ExitCode = exitCode_;
    // The exchange clears the flag, so one quit is reported once, and only once the queue is
    // empty.
    return queued_.empty() && std::exchange(quit_, false);
}

void TMessageQueue::PostQuit(int ExitCode)
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = ExitCode;
    }
    wake_.Set();
}

// Window 0 makes Deliver call CheckSynchronize.
bool TMessageQueue::WakeUp() { return Post(0, TMessage{}); }

bool TMessageQueue::Post(HWND Window, const TMessage& Message, std::shared_ptr<TSentMessage> Reply)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        // sentWaiting_ counts queued items with a reply; taking them lowers it and Close zeroes
        // it.
        if (Reply)
            ++sentWaiting_;
        queued_.push_back(TQueued{nextSeq_++, Window, Message, std::move(Reply)});
    }
    wake_.Set();
    return true;
}

bool TMessageQueue::Send(HWND Window, TMessage& Message)
{
    auto reply = std::make_shared<TSentMessage>();
    if (!Post(Window, Message, reply))
        return false;
    SignalWaiters([] {}); // the owner may be blocked in WaitUntil, which delivers it
    // If the sending thread has a queue, this wait delivers messages sent to it meanwhile, so two
    // threads sending to each other both get answered.
    WaitUntil([&] { return reply->Done; });
    // A reply released by Close keeps its Result of 0.
    Message.Result = reply->Result;
    return true;
}

void TMessageQueue::SetTimer(HWND Window, UINT_PTR Id, UINT Elapse)
{
    Elapse = std::max(Elapse, USER_TIMER_MINIMUM);
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        // Setting an existing id again replaces its Elapse and restarts it from now.
        const uint64_t due = GetTickCount64() + Elapse;
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const TTimerEntry& t) { return t.Window == Window && t.Id == Id; });
        if (it == timers_.end())
            timers_.push_back(TTimerEntry{Window, Id, Elapse, due});
        else
            *it = TTimerEntry{Window, Id, Elapse, due};
    }
    wake_.Set(); // the owner's wait may need to end sooner
}

bool TMessageQueue::KillTimer(HWND Window, UINT_PTR Id)
{
    std::lock_guard lock(mutex_);
    return std::erase_if(timers_, [&](const TTimerEntry& t) { return t.Window == Window && t.Id == Id; }) > 0;
}

void TMessageQueue::KillTimers(HWND Window)
{
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [&](const TTimerEntry& t) { return t.Window == Window; });
}

int TMessageQueue::NextTimerDelay() const
{
    std::lock_guard lock(mutex_);
    return NextTimerDelayLocked(GetTickCount64());
}

int TMessageQueue::NextTimerDelayLocked(uint64_t Now) const
{
    int delay = -1;
    for (const TTimerEntry& timer : timers_) {
        // Overdue timers count as 0 and far ones are clamped to INT_MAX.
        const int left = timer.Due <= Now ? 0 : static_cast<int>(std::min<uint64_t>(timer.Due - Now, INT_MAX));
        if (delay < 0 || left < delay)
            delay = left;
    }
    return delay;
}

void TMessageQueue::Close()
{
    std::deque<TQueued> dropped;
    {
        std::lock_guard lock(mutex_);
        // After this, Post and SetTimer do nothing and Post returns false.
        closed_ = true;
        dropped.swap(queued_);
        sentWaiting_ = 0;
        timers_.clear();
    }
    // Senders are released outside the queue lock, each through SignalWaiters so the WaitUntil in
    // Send sees Done.
    for (TQueued& item : dropped)
        if (item.Reply)
            SignalWaiters([&] { item.Reply->Done = true; });
}
