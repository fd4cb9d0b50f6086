#pragma once
// A network of the test's own: the process moves into new network and mount namespaces, so
// that peers on ports 123, 37 and 13, broadcasts and name look-ups stay inside it. Only
// loopback exists there, with a second address for peers that refuse 127/8 senders, a default
// route over loopback (broadcasts stay on it), a private /run for the peers' pid files and a
// resolver that asks 127.0.0.1, where nothing answers.
// Must be called while the process has one thread; needs root.

#include <string>

constexpr const char* ExtraLoopbackAddress = "198.18.0.1";

// True when the process is inside its own network (also on later calls); otherwise false
// with the reason, and nothing changed.
bool EnterPrivateNetwork(std::string& Why);

// For a test fixture that makes threads (a GUI): as its first base, it enters the network before
// the other bases are made. Entered tells whether it did, Why why not.
struct PrivateNetworkFirst {
    PrivateNetworkFirst() { Entered = EnterPrivateNetwork(Why); }
    bool Entered;
    std::string Why;
};
