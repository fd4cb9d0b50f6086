/*
 * Fills Windows-shaped system structures from Linux sources: uname for the kernel release and
 * machine, sysconf for processors, /proc/meminfo for memory, getpwuid_r and gethostname for names,
 * and getifaddrs and getaddrinfo for addresses. Each function that fills a structure resets it to
 * its defaults first, so fields a source does not supply stay zero or unknown.
 */
#include "SystemFacts.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

bool GetVersionEx(TOsVersionInfo& Info)
{
    utsname name{};
    if (uname(&name) != 0)
        return false;
    std::istringstream release(name.release); // "6.1.0-13-amd64"
    char dot = 0;
    Info = TOsVersionInfo{};
    // Reading stops at the first non-number: "6.1.0-13-amd64" gives 6, 1 and 0, and a release such
    // as "6.1" leaves the build at 0 from the reset.
    release >> Info.MajorVersion >> dot >> Info.MinorVersion >> dot >> Info.BuildNumber;
    Info.PlatformId = VER_PLATFORM_LINUX;
    return true;
}

void GetSystemInfo(TSystemInfo& Info)
{
    Info = TSystemInfo{};
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which is reported as 0 processors.
    Info.NumberOfProcessors = online > 0 ? static_cast<uint32_t>(online) : 0;
    utsname name{};
    if (uname(&name) != 0)
        return;
    const std::string machine = name.machine;
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") {
        Info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        // i586 and i686 both report 586.
        Info.ProcessorType = machine == "i386" ? 386 : machine == "i486" ? 486 : 586;
    } else if (machine == "x86_64") {
        Info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
        Info.ProcessorType = 8664;
    } else if (machine == "aarch64") {
        Info.ProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    }
}

bool GlobalMemoryStatus(TMemoryStatus& Status)
{
    std::ifstream meminfo("/proc/meminfo");
    if (!meminfo)
        return false;
    Status = TMemoryStatus{};
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // Each line reads as key, number and unit, e.g. "MemTotal: 16318756 kB", and getline drops the
    // rest of the line so the next key starts on the following one. Values are in kB, so that one
    // gives 16710406144 bytes.
    while (meminfo >> key >> kilobytes) {
        std::getline(meminfo, unit);
        const uint64_t bytes = kilobytes * 1024;
        if (key == "MemTotal:")
            Status.TotalPhys = bytes;
        else if (key == "MemAvailable:")
            Status.AvailPhys = bytes;
        else if (key == "SwapTotal:")
            Status.TotalPageFile = bytes;
        else if (key == "SwapFree:")
            Status.AvailPageFile = bytes;
    }
    return true;
}

bool GetComputerName(std::string& Name)
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    Name = host;
    return true;
}

bool GetUserName(std::string& Name)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    Name = found->pw_name;
    return true;
}

std::string GetWindowsDirectory() { return "/etc"; }

std::string GetSystemDirectory()
{
#ifdef TIKKORA_MULTIARCH_LIBDIR
    return TIKKORA_MULTIARCH_LIBDIR;
#else
    return "/usr/lib";
#endif
}

std::string GetTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = tmp && *tmp ? tmp : "/tmp";
    // The slash is added only when missing: TMPDIR=/var/tmp gives "/var/tmp/".
    return path.back() == '/' ? path : path + "/";
}

bool GetIpAddrTable(std::vector<TMibIpAddrRow>& Table, bool Sort)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    Table.clear();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        TMibIpAddrRow row;
        row.Addr = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (entry->ifa_netmask)
            row.Mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        row.BCastAddr = (entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr
                            ? reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr
                            : (row.Addr | ~row.Mask);
        row.Index = if_nametoindex(entry->ifa_name);
        row.ReasmSize = 65535;
        Table.push_back(row);
    }
    freeifaddrs(list);
    if (Sort)
        std::stable_sort(Table.begin(), Table.end(),
                         [](const TMibIpAddrRow& A, const TMibIpAddrRow& B) { return ntohl(A.Addr) < ntohl(B.Addr); });
    return true;
}

std::vector<uint32_t> HostAddresses(const std::string& Name)
{
    std::vector<uint32_t> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // SOCK_STREAM limits the results to one entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(Name.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next)
        addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
    freeaddrinfo(found);
    return addresses;
}
