#pragma once
// A host's entry as the name service gives it: its official name and first IPv4 address.
// Failures leave their Windows Sockets code as the thread's last error (os/Winsock.h).

#include <cstdint>
#include <string>

bool ResolveHostEntry(const std::string& Name, uint32_t& Address, std::string& OfficialName);
