#pragma once
// The machine's state folders that root's programs (the time service, the service manager) make or
// write in: the run-time folder (the simulated clock, the manager's lock and socket), the folder of
// the windows in it, and the folders of the machine's stores. Each is a state folder
// (base/StateFolder.h); one that is refused keeps such a program from starting.

#include <string>

// False, with the reason, where one of them is refused. The run-time folder is made where it is
// missing; the others are made, or found missing, where they are used.
bool MachineStateFoldersUsable(std::string& Why);
