#include "SyncObjs.h"

#include <chrono>

void TEvent::SetEvent()
{
    // Notified under the lock: a waiter that returns may free the event at once.
    std::lock_guard lock(mutex_);
    set_ = true;
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout)
{
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return set_; };
    if (Timeout == INFINITE)
        changed_.wait(lock, isSet);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(Timeout), isSet))
        return wrTimeout;
    if (!manualReset_)
        set_ = false;
    return wrSignaled;
}
