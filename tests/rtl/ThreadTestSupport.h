#pragma once
// Threads whose Execute is a closure, and pumping the test thread's queue until something
// happened.

#include <functional>
#include <utility>

#include "rtl/Messages.h"
#include "rtl/Thread.h"

class TTestThread : public TThread {
public:
    using TBody = std::function<void(TTestThread& Self)>;
    explicit TTestThread(TBody Body, std::function<void()> OnDestroy = nullptr)
        : body_(std::move(Body)), onDestroy_(std::move(OnDestroy))
    {
    }
    ~TTestThread() override
    {
        if (onDestroy_)
            onDestroy_();
    }
    using TThread::ReturnValue;
    using TThread::Sleep;

protected:
    void Execute() override { body_(*this); }

private:
    TBody body_;
    std::function<void()> onDestroy_;
};

// Pumps the calling thread's queue until Done holds; false after five seconds without.
inline bool PumpUntil(const std::function<bool()>& Done)
{
    auto queue = TMessageQueue::ForCurrentThread();
    for (int i = 0; i < 1000 && !Done(); ++i)
        queue->RunFor(5);
    return Done();
}
