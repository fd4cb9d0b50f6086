#include "InternetConnection.h"

#include <fstream>
#include <net/if.h>
#include <sstream>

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
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> skip >> skip >> skip >> mask))
            continue;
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
    return HasDefaultRouteUp(text.str(), [](const std::string& Name) {
        // A name from the kernel's own table; it never holds "/".
        unsigned flags = 0;
        std::ifstream file("/sys/class/net/" + Name + "/flags");
        file >> std::hex >> flags;
        return flags;
    });
}
