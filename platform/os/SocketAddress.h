#pragma once
// IPv4 socket addresses and the resolution of host and service names. Failures leave their
// Windows Sockets code as the thread's last error (os/Winsock.h).

#include <cstdint>
#include <string>

struct TSocketAddress {
    uint32_t Address = 0; // host byte order; 0 = any
    uint16_t Port = 0;

    bool operator==(const TSocketAddress&) const = default;
};

constexpr uint32_t BroadcastAddress = 0xFFFFFFFFu; // 255.255.255.255, the local network

// A strict dotted quad ("192.0.2.1"); false for anything else, names included.
bool ParseDottedAddress(const std::string& Text, uint32_t& Address);
std::string DottedAddress(uint32_t Address);
// A local address to bind to: a dotted quad, or any address (0) when Text is empty; false
// for anything else, with the last error WSAEADDRNOTAVAIL.
bool ParseLocalAddress(const std::string& Text, uint32_t& Address);

// The first IPv4 address of a host name (a dotted address resolves to itself).
bool ResolveHostName(const std::string& Name, uint32_t& Address);
// The port of a service name such as "ntp" or "daytime", of any protocol.
bool ResolveServicePort(const std::string& Name, uint16_t& Port);
// The name of an address by reverse look-up.
bool ResolveAddressName(uint32_t Address, std::string& Name);
// This computer's host name.
std::string LocalHostName();
