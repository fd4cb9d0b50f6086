#pragma once
// A flood of TCP connections to 127.0.0.1, all open at once, for the tests and the benchmarks of
// the TCP servers: several threads connect without waiting, hold their connections and reset
// them all once they are through.

#include <cstdint>
#include <sys/types.h>
#include <vector>

// The threads of process Pid (0: this process); 0 once it is gone.
int ThreadCount(pid_t Pid = 0);

struct TConnectFlood {
    static constexpr int Threads = 16; // the flood's own
    int Made = 0;                      // connections made at once (the rest were left to the system's next try)
    int PeakThreads = 0;               // the most threads of the watched process meanwhile
    double Seconds = 0;
};

// Count connects in all, to Ports in turn. PeakThreads counts the threads of process Watched
// (0: this process, without the flood's own) while the flood runs.
TConnectFlood ConnectFlood(const std::vector<uint16_t>& Ports, int Count, pid_t Watched = 0);
