#pragma once
// What the manager runs, kept in a run-time file (RuntimeDir()/scm.state) so that a manager
// started after one that died unexpectedly finds it again: how the processes are kept, and the
// programs of the services whose processes have not all ended yet. A manager that ends cleanly
// removes the file.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ServiceGroups.h"

struct TRunningService {
    std::string Name;
    pid_t Pid = 0;          // the program, which began the service's session; it may have ended
    uint64_t StartTime = 0; // ProcessStartTime of Pid when it was started
    bool Simple = false;
};

struct TRunState {
    TProcessTracking Tracking = ptAuto; // ptAuto: the file does not say (there is none, or an older one)
    std::vector<TRunningService> Services;
};

// Replaces the file at once (a reader sees the old state or the new one). False when it cannot be written.
bool SaveRunState(const TRunState& State);
// What the file holds; empty when there is none. Malformed lines are skipped.
TRunState LoadRunState();
void RemoveRunState();
