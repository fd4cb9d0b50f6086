#pragma once
// The processes the manager started, kept in a run-time file (RuntimeDir()/scm.state) so that a
// manager started after one that died unexpectedly finds them again.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct TRunningService {
    std::string Name;
    pid_t Pid = 0;
    uint64_t StartTime = 0; // ProcessStartTime of Pid when it was started
    bool Simple = false;
};

// Replaces the file at once (a reader sees the old list or the new one). False when it cannot be written.
bool SaveRunState(const std::vector<TRunningService>& Services);
// What the file lists; empty when there is none. Malformed lines are skipped.
std::vector<TRunningService> LoadRunState();
