#pragma once
// The class library's locks and events: a re-entrant critical section with a guard that
// leaves it on every path, and events that threads wait on with a time-out.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    // The owning thread may enter again; it leaves as often as it entered.
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

// Holds the section from construction to the end of the scope.
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& Section) : section_(Section) { section_.Enter(); }
    ~TCriticalSectionGuard() { section_.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& section_;
};

// wrAbandoned and wrError belong to the class library's results; these events, which no
// other process owns, never give them.
enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

constexpr uint32_t INFINITE = 0xFFFFFFFF;

class TEvent {
public:
    // A manual-reset event stays set until ResetEvent; an auto-reset one lets one wait
    // through and is reset by it.
    TEvent(bool ManualReset, bool InitialState) : manualReset_(ManualReset), set_(InitialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Timeout in ms, INFINITE for no limit.
    TWaitResult WaitFor(uint32_t Timeout = INFINITE);

private:
    const bool manualReset_;
    bool set_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A manual-reset event, not set at first.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};
