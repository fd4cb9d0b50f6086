#pragma once
// Waiting in tests for what arrives through the calling thread's message queue.

#include <chrono>
#include <functional>

#include "rtl/Messages.h"

// Pumps the calling thread's queue until Condition holds; false when TimeoutMs pass without.
inline bool PumpUntil(const std::function<bool()>& Condition, int TimeoutMs = 5000)
{
    const auto queue = TMessageQueue::ForCurrentThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        queue->RunFor(5);
    }
    return true;
}
