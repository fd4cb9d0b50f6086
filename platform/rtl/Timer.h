#pragma once
// The class library's timer component: OnTimer every Interval ms while Enabled, on the
// thread that made the timer (which must pump its messages). Interval and Enabled may be
// changed, and the timer freed, from any thread; once the destructor has returned, no tick
// runs or will run. A tick that is being delivered while another thread disables the timer
// may still arrive.

#include <cstdint>
#include <mutex>

#include "Component.h"
#include "Messages.h"

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    // 0 stops the ticks.
    uint32_t Interval() const;
    void SetInterval(uint32_t Value);

    TNotifyEvent OnTimer;

private:
    void UpdateTimer();
    void WndProc(TMessage& Message);

    mutable std::mutex mutex_;
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    HWND window_;
};
