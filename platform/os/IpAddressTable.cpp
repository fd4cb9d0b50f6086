/*
 * Lists the IPv4 address and mask of each interface that is up, using getifaddrs, in host byte
 * order, sorted by address.
 */
#include "os/IpAddressTable.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool GetIpAddressTable(std::vector<TIpAddressRow>& Rows)
{
    Rows.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // Entries without an address or mask, not IPv4, or down are skipped.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask || !(a->ifa_flags & IFF_UP))
            continue;
        Rows.push_back({ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr),
                        ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr)});
    }
    freeifaddrs(list);
    std::sort(Rows.begin(), Rows.end(),
              [](const TIpAddressRow& A, const TIpAddressRow& B) { return A.Address < B.Address; });
    return true;
}
