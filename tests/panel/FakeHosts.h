#pragma once
// Test workers in place of real queries: each "server" answers (or fails, for one of the time
// client's reasons) a set delay after the start, on the tick count its test gives; told to end, a
// worker fails at once, as a query cut short does.

#include <map>
#include <memory>
#include <string>

#include "panel/ServerTest.h"

class DelayedHost : public TATestHostThread {
public:
    DelayedHost(int Index, int Code, const std::string& HostName, uint32_t DelayMs, bool Fails,
                TAErrorStatus Error = esTimeout)
        : TATestHostThread(Index, Code, HostName), delayMs_(DelayMs), fails_(Fails), error_(Error)
    {
    }

protected:
    void Execute() override
    {
        StartTick = TickCount();
        OnConnect(this, Index);
        while (!Terminated() && TickCount() - StartTick < delayMs_)
            TerminateEvent().WaitFor(2);
        if (fails_ || Terminated()) {
            OnError(this, Index, ErrorTexts[(fails_ ? error_ : esTimeout) - 1]);
        } else {
            OnDisconnect(this, Index);
            OnTime(this, Index, static_cast<int>(TickCount() - StartTick), 45000.5);
        }
    }

private:
    uint32_t delayMs_;
    bool fails_;
    TAErrorStatus error_;
};

// What each host of a test does: its delay and whether it fails.
struct HostPlan {
    uint32_t DelayMs = 0;
    bool Fails = false;
    TAErrorStatus Error = esTimeout; // why it fails
};

inline TServerTest::TWorkerFactory DelayedHosts(const std::map<std::string, HostPlan>& Plan)
{
    return [Plan](int Index, int Code, const std::string& HostName) {
        const auto plan = Plan.find(HostName);
        const HostPlan p = plan == Plan.end() ? HostPlan{} : plan->second;
        return std::make_unique<DelayedHost>(Index, Code, HostName, p.DelayMs, p.Fails, p.Error);
    };
}
