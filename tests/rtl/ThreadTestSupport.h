#pragma once
// Threads whose Execute is a closure, and pumping the test thread's queue until something
// happened.

#include <functional>
#include <utility>

#include "rtl/Messages.h"
#include "rtl/Thread.h"
#include "support/PumpUntil.h"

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

