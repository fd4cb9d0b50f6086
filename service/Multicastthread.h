#pragma once
// TTikkoraMulticastThread gives the time server its rhythm for SNTP broadcasts: a loop that wakes
// once a second and, while fServerMulticast is set, fires OnMulticast every MulticastInterval
// seconds. It sends nothing itself; the worker's handler builds, sends and logs the packet.
//
// The first broadcast comes after MulticastInterval + 1 passes (61 s with the default of 60), later
// ones every MulticastInterval passes; an interval of 0 or less fires in every pass. The pass
// counter runs on while the flag is clear, so the first broadcast after it is set comes at once
// once the interval has passed. Terminate ends the thread at once, even in its sleep, without a
// further broadcast.

#include "rtl/Thread.h"
#include "service/Settingsreader.h"

class TTikkoraMulticastThread : public TThread {
public:
    // Created suspended and self-freeing; the creator assigns OnMulticast and then resumes it.
    // A pass lasts PassMilliseconds (a second; tests pass less).
    explicit TTikkoraMulticastThread(TSettingsReader Settings, int PassMilliseconds = 1000);

    // Fired on this thread, Sender the thread.
    TNotifyEvent OnMulticast;

protected:
    void Execute() override;

private:
    TSettingsReader settings_;
    int passMilliseconds_;
};
