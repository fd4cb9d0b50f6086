/*
 * Resolves a host name through getaddrinfo to its first IPv4 address and canonical name, storing a
 * Windows Sockets error code on failure.
 */
#include "os/HostEntry.h"

#include <netdb.h>
#include <netinet/in.h>

#include "os/Winsock.h"

bool ResolveHostEntry(const std::string& Name, uint32_t& Address, std::string& OfficialName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address instead of one per socket type
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(Name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        WSASetLastError(rc != 0 ? WsaErrorFromAddrInfo(rc) : WSAHOST_NOT_FOUND);
        return false;
    }
    // The address comes out in host byte order.
    Address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    // The given name stands in when no canonical name comes back.
    OfficialName = found->ai_canonname ? found->ai_canonname : Name;
    freeaddrinfo(found);
    return true;
}
