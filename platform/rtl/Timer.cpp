#include "Timer.h"

namespace {
constexpr UINT_PTR TimerId = 1;
}

TTimer::TTimer(TComponent* Owner)
    : TComponent(Owner), window_(AllocateHWnd([this](TMessage& Message) { WndProc(Message); }))
{
    std::lock_guard lock(mutex_);
    UpdateTimer();
}

TTimer::~TTimer()
{
    // Also waits for a tick that runs on the owning thread just now.
    DeallocateHWnd(window_);
}

bool TTimer::Enabled() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

void TTimer::SetEnabled(bool Value)
{
    std::lock_guard lock(mutex_);
    if (enabled_ == Value)
        return;
    enabled_ = Value;
    UpdateTimer();
}

uint32_t TTimer::Interval() const
{
    std::lock_guard lock(mutex_);
    return interval_;
}

void TTimer::SetInterval(uint32_t Value)
{
    std::lock_guard lock(mutex_);
    if (interval_ == Value)
        return;
    interval_ = Value;
    UpdateTimer();
}

// Under mutex_, so that concurrent changes reach the queue in the order they were made.
void TTimer::UpdateTimer()
{
    if (enabled_ && interval_ > 0)
        SetTimer(window_, TimerId, interval_);
    else
        KillTimer(window_, TimerId);
}

void TTimer::WndProc(TMessage& Message)
{
    if (Message.Msg != WM_TIMER)
        return;
    TNotifyEvent handler = OnTimer; // the handler may free this timer
    if (handler)
        handler(this);
}
