/*
 * Wakes once per pass and, while the multicast flag is set, fires OnMulticast when the pass
 * counter has reached the configured interval.
 */
#include "Multicastthread.h"

TTikkoraMulticastThread::TTikkoraMulticastThread(TSettingsReader Settings, int PassMilliseconds)
    : settings_(std::move(Settings)), passMilliseconds_(PassMilliseconds)
{
    SetFreeOnTerminate(true);
}

void TTikkoraMulticastThread::Execute()
{
    int32_t counter = 0;
    while (!Terminated()) {
        Sleep(passMilliseconds_);
        if (Terminated())
            break;
        // Both are read in every pass, so a reloaded configuration counts from the next one.
        bool multicast = false;
        int32_t interval = 0;
        settings_([&](const TATikkoraSettings& Settings) {
            multicast = Settings.Flags[fServerMulticast];
            interval = Settings.MulticastInterval;
        });
        // Counter starts at 0 and checks before incrementing, so an interval of 60 fires in the
        // 61st pass.
        if (multicast && counter >= interval) {
            counter = 0;
            if (OnMulticast)
                OnMulticast(this);
        }
        ++counter;
    }
}
