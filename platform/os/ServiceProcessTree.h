#pragma once
// What a service started, found in /proc, and the means to end it and to watch it. A service's
// program begins a session of its own; what it starts stays in that session or below it in the
// process tree, and what leaves both (a daemon that detached and lost its parent) comes to the
// manager, which is the child subreaper of everything it starts, still carrying the service's
// name in its environment.

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// The kernel's start time of a process (clock ticks since boot); 0 when there is none or it has
// ended (a zombie). With the pid it names one process for good: pids are used again, start times not.
uint64_t ProcessStartTime(pid_t Pid);

// Sends Signal to the live processes of the service whose program was Main, started at
// MainStartTime (it began the session Main): Main itself, its session and process group,
// everything below them, and the caller's adopted orphans that carry the service's name, with
// everything below those. Once another process has the number Main, the session and group of that
// name are no longer the service's. They are all found before any is signalled (a parent that
// ends passes its children on, out of the search's reach where no subreaper of the caller's takes
// them in), then the group is signalled at once and each of them by a pidfd. Followed holds
// pidfds by number of what was found before, and takes those of what is found now: they are
// signalled too, wherever they went since. Returns the processes found now.
std::vector<pid_t> SignalServiceProcesses(pid_t Main, uint64_t MainStartTime, const std::string& ServiceName,
                                          int Signal, std::map<pid_t, int>& Followed);
// The live processes below Ancestor in the process tree.
std::vector<pid_t> DescendantProcesses(pid_t Ancestor);

// Sends Signal to the process group Group. Refused (false, EINVAL) for a group that is not a
// single service's: 0 and negative numbers (kill's "my group" and "everyone"), 1 (init) and the
// caller's own group.
bool SignalProcessGroup(pid_t Group, int Signal);

// A descriptor that polls readable once the process has ended (a pidfd), or -1. Opened before the
// start time is checked, it is known to be the process that was meant.
int OpenProcessFd(pid_t Pid);
// Sends Signal to the process of such a descriptor (never to another that took its number).
bool SignalProcessFd(int ProcessFd, int Signal);
