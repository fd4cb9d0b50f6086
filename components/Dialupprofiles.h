#pragma once
// The dial-up profiles (phone-book entries) the settings dialog and the setup wizard offer, read
// from the remote-access library, which is loaded by name for the call (os/Ras.h).

#include <string>
#include <vector>

// The entries in the library's order; none when the library or its function is missing or the
// call fails.
std::vector<std::string> ReadDialupProfiles();
