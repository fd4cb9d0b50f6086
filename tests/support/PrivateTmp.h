#pragma once
// A /tmp of the test's own: the process moves into a mount namespace of its own with an empty
// /tmp (sticky, writable by all) over the machine's, so that a test may make the names in /tmp
// that the programs use, as another user would, without touching the machine's. The folder Keep
// (the test's state folder), when it lies in /tmp, stays where it is. The process goes back to
// the machine's mount namespace as it ends, so that the state folder is removed whole. Needs root.

#include <string>

// False with the reason when it cannot be done.
bool EnterPrivateTmp(const std::string& Keep, std::string& Why);
