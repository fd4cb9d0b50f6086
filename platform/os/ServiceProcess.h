#pragma once
// Starting a service's program for the manager daemon: the argument list from its ImagePath
// (no shell), the switch to its account, a clean environment, and the control channel.

#include <string>
#include <sys/types.h>

#include "WinError.h"

// "LocalSystem" (any case, optionally ".\LocalSystem") or empty: the manager's own account (root).
bool IsLocalSystemAccount(const std::string& ObjectName);
// The account as stored in a record: "LocalSystem" for the system account, else the user name.
std::string CanonicalAccountName(const std::string& ObjectName);
// The system account or a user that exists on this machine.
bool ServiceAccountExists(const std::string& ObjectName);

struct TServiceProcess {
    pid_t Pid = 0;
    int Channel = -1; // the manager's end of the control channel, non-blocking; -1 without one
    std::string Failure; // why it was not started, for the log, where the code alone does not say it
};

// Starts the program: ImagePath's program and arguments (ResolveImagePath) as CheckProgram finds
// and checks them (5 when anyone but root and the account could change what runs or what an
// argument names; Failure then says what), run through the descriptor that was checked. It runs in a new
// session, in the control group whose process list GroupFd is open for (none for -1), stdin
// from /dev/null, stdout and stderr those of the manager, working folder "/", the account's user,
// group and groups, and an environment of PATH (ServicePath), HOME, USER, LOGNAME, the TIKKORA_ROOT and
// TIKKORA_CLOCK of the manager, and the service's name. WithChannel hands the process the other
// end of a new control channel (as fd 3, named in its environment); a script gets the file its
// interpreter reads as the next descriptor. Returns ERROR_SUCCESS, or the Windows code of the
// failure: 1069 for an account that cannot be used, 2 for a missing program, 5 for one that may
// not run, 87 for an empty command line, ...
DWORD StartServiceProcess(const std::string& ServiceName, const std::string& ImagePath, const std::string& ObjectName,
                          bool WithChannel, int GroupFd, TServiceProcess& Process);
