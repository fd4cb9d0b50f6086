/*
 * Keeps one process-wide record, guarded by a single mutex and condition variable, of the main
 * thread's id, its message queue and the calls other threads have handed to it. RunInMainThread
 * queues a TSyncCall, wakes the main queue with an empty post and sleeps until the call is marked
 * Done; CheckSynchronize, on the main thread, drains the queue and marks each call through
 * SignalWaiters. WaitUntil sleeps on that same condition variable, so any hand-over or signalled
 * change wakes every waiter to test again.
 */
#include "MainThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "Messages.h"

namespace {

struct TSyncCall {
    std::function<void()> Call;
    // Done without Ran means SetMainLoop(null) dropped the call, and RunInMainThread then returns
    // false.
    bool Done = false; // ran, or given up because the main loop ended
    bool Ran = false;
    std::exception_ptr Error;
};

struct TMainThread {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::shared_ptr<TSyncCall>> Calls;
    std::shared_ptr<TMessageQueue> Queue;
    TThreadID Id;
};

// Never destroyed: self-freeing threads may still hand over or wait while the process exits.
TMainThread& Main()
{
    static TMainThread& main = *new TMainThread;
    return main;
}

} // namespace

TThreadID MainThreadID()
{
    std::lock_guard lock(Main().Mutex);
    return Main().Id;
}

void SetMainLoop(std::shared_ptr<TMessageQueue> Queue)
{
    TMainThread& main = Main();
    {
        std::lock_guard lock(main.Mutex);
        main.Id = Queue ? std::this_thread::get_id() : TThreadID();
        main.Queue = std::move(Queue);
        if (!main.Queue) {
            // Each dropped call is marked Done with Ran left false; the notify after unlocking
            // wakes their waiters.
            for (auto& call : main.Calls)
                call->Done = true;
            main.Calls.clear();
        }
    }
    main.Changed.notify_all();
}

bool RunInMainThread(const std::function<void()>& Call)
{
    TMainThread& main = Main();
    std::unique_lock lock(main.Mutex);
    if (!main.Queue)
        return false;
    // The lock is released first so that Call may itself hand over, wait or signal.
    if (main.Id == std::this_thread::get_id()) {
        lock.unlock();
        Call();
        return true;
    }
    // The empty post is a window-0 item whose delivery calls CheckSynchronize.
    if (!main.Queue->WakeUp()) // the main thread has ended
        return false;
    auto call = std::make_shared<TSyncCall>();
    call->Call = Call;
    main.Calls.push_back(call);
    main.Changed.notify_all(); // a main thread blocked in WaitUntil
    main.Changed.wait(lock, [&] { return call->Done; });
    if (std::exception_ptr error = std::move(call->Error))
        std::rethrow_exception(error);
    return call->Ran;
}

void CheckSynchronize()
{
    TMainThread& main = Main();
    std::deque<std::shared_ptr<TSyncCall>> calls;
    {
        std::lock_guard lock(main.Mutex);
        if (main.Id != std::this_thread::get_id())
            return;
        // Calls are taken all at once and run outside the lock; calls queued meanwhile wait for
        // the next run.
        calls.swap(main.Calls);
    }
    for (auto& call : calls) {
        try {
            call->Call();
        } catch (...) {
            // The error goes to the waiting thread, and the remaining calls still run.
            call->Error = std::current_exception();
        }
        SignalWaiters([&] { call->Done = call->Ran = true; });
    }
}

void WaitUntil(const std::function<bool()>& Condition)
{
    TMainThread& main = Main();
    const auto queue = TMessageQueue::OfCurrentThread();
    std::unique_lock lock(main.Mutex);
    while (!Condition()) {
        // Running pending calls here lets a thread waiting for the main thread finish, so it can
        // make Condition true.
        if (!main.Calls.empty() && main.Id == std::this_thread::get_id()) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
            continue;
        }
        if (queue && queue->HasSentMessages()) {
            lock.unlock();
            queue->DeliverSentMessages();
            lock.lock();
            continue;
        }
        main.Changed.wait(lock);
    }
}

void SignalWaiters(const std::function<void()>& Change)
{
    TMainThread& main = Main();
    {
        std::lock_guard lock(main.Mutex);
        Change();
    }
    main.Changed.notify_all();
}
