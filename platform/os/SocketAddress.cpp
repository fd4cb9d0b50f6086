/*
 * Converts IPv4 addresses between dotted text and host-order numbers and resolves host names,
 * service ports and reverse names through the system resolver, turning each failure into a Windows
 * Sockets code set with WSASetLastError.
 */
#include "SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include "Winsock.h"

bool ParseDottedAddress(const std::string& Text, uint32_t& Address)
{
    in_addr a{};
    if (inet_pton(AF_INET, Text.c_str(), &a) != 1)
        return false;
    Address = ntohl(a.s_addr);
    return true;
}

std::string DottedAddress(uint32_t Address)
{
    in_addr a{htonl(Address)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ParseLocalAddress(const std::string& Text, uint32_t& Address)
{
    Address = 0;
    // Address is zeroed first, so empty text yields 0, the any address, and succeeds.
    if (Text.empty() || ParseDottedAddress(Text, Address))
        return true;
    WSASetLastError(WSAEADDRNOTAVAIL);
    return false;
}

bool ResolveHostName(const std::string& Name, uint32_t& Address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address instead of one per socket type
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(Name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        WSASetLastError(rc != 0 ? WsaErrorFromAddrInfo(rc) : WSAHOST_NOT_FOUND);
        return false;
    }
    // Only the first entry is taken, and it is a sockaddr_in because the hints ask for AF_INET.
    Address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool ResolveServicePort(const std::string& Name, uint16_t& Port)
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // A null protocol matches the service under any protocol, and an empty name is refused before
    // any lookup.
    if (Name.empty() || getservbyname_r(Name.c_str(), nullptr, &entry, buffer, sizeof buffer, &found) != 0 ||
        !found) {
        WSASetLastError(WSANO_DATA);
        return false;
    }
    Port = ntohs(static_cast<uint16_t>(found->s_port));
    return true;
}

bool ResolveAddressName(uint32_t Address, std::string& Name)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(Address);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of yielding its dotted text.
    const int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        WSASetLastError(WsaErrorFromAddrInfo(rc));
        return false;
    }
    Name = host;
    return true;
}

std::string LocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}
