/*
 * Decides whether the machine is online by scanning the IPv4 route table for a default route that
 * is up on an interface that is up and not a loopback. HasDefaultRouteUp takes the table text and
 * an interface-flag lookup as arguments; InternetGetConnectedState reads /proc/net/route and
 * answers lookups with SIOCGIFFLAGS on one socket, closed afterward.
 */
#include "InternetConnection.h"

#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool HasDefaultRouteUp(const std::string& RouteTable, const std::function<unsigned(const std::string&)>& InterfaceFlags)
{
    constexpr unsigned RouteUp = 0x1; // RTF_UP
    std::istringstream lines(RouteTable);
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        std::istringstream fields(line);
        std::string name, destination, gateway, mask, skip;
        unsigned flags = 0;
        // Flags are hexadecimal; RefCnt, Use and Metric are skipped; a line that does not parse is
        // ignored.
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> skip >> skip >> skip >> mask))
            continue;
        // A zero destination with a zero mask is a default route; flags 0003 have RTF_UP set.
        if (destination != "00000000" || mask != "00000000" || !(flags & RouteUp))
            continue;
        const unsigned link = InterfaceFlags(name);
        if ((link & IFF_UP) && !(link & IFF_LOOPBACK))
            return true;
    }
    return false;
}

bool InternetGetConnectedState()
{
    std::ifstream table("/proc/net/route");
    std::ostringstream text;
    text << table.rdbuf();
    // The flags from the kernel of this network namespace (the mounted /sys may show another's).
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool connected = HasDefaultRouteUp(text.str(), [fd](const std::string& Name) {
        ifreq request{};
        // A name that does not fit ifr_name with its terminator gives 0, as for an interface that
        // is gone.
        if (fd < 0 || Name.size() >= sizeof request.ifr_name)
            return 0u;
        std::memcpy(request.ifr_name, Name.data(), Name.size());
        // ifr_flags is a short; going through uint16_t keeps a high flag bit from sign-extending.
        return ioctl(fd, SIOCGIFFLAGS, &request) == 0 ? static_cast<unsigned>(static_cast<uint16_t>(request.ifr_flags))
                                                      : 0u;
    });
    if (fd >= 0)
        close(fd);
    return connected;
}
