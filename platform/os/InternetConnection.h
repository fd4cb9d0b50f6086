#pragma once
// Whether the machine has an Internet connection, as Windows' InternetGetConnectedState answers
// it: here, when an IPv4 default route leads out through an interface that is up and is not a
// loopback.

#include <functional>
#include <string>

bool InternetGetConnectedState();

// The test behind it: RouteTable in the form of /proc/net/route, InterfaceFlags giving an
// interface's IFF_* flags (0 when it is gone).
bool HasDefaultRouteUp(const std::string& RouteTable, const std::function<unsigned(const std::string&)>& InterfaceFlags);
