#pragma once
// Facts about this machine with the meaning Windows gives them, from Linux's sources:
//   GetVersionEx       uname's kernel release ("6.1.0-13-amd64": major 6, minor 1, build 0);
//                      platform id VER_PLATFORM_LINUX, which no Windows table knows
//   GetSystemInfo      the processors online; architecture and processor type by the machine
//                      uname names (x86 as Intel 0 with type 386, 486 or 586; x86_64 as AMD64 9;
//                      aarch64 as ARM64 12; others unknown 0xFFFF)
//   GlobalMemoryStatus /proc/meminfo: MemTotal, MemAvailable, SwapTotal, SwapFree
//   the Windows, system and temporary folders: /etc, the multiarch library folder, $TMPDIR or /tmp
//   GetIpAddrTable     getifaddrs: the interfaces' IPv4 addresses, up or down

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t VER_PLATFORM_LINUX = 100;

struct TOsVersionInfo {
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    uint32_t PlatformId = 0;
    uint16_t ServicePackMajor = 0;
    uint16_t ServicePackMinor = 0;
};
bool GetVersionEx(TOsVersionInfo& Info);

constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct TSystemInfo {
    uint16_t ProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    uint32_t NumberOfProcessors = 0;
    uint32_t ProcessorType = 0;
};
void GetSystemInfo(TSystemInfo& Info);

// In bytes.
struct TMemoryStatus {
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalPageFile = 0;
    uint64_t AvailPageFile = 0;
};
bool GlobalMemoryStatus(TMemoryStatus& Status);

bool GetComputerName(std::string& Name);
// The name of the effective user.
bool GetUserName(std::string& Name);

std::string GetWindowsDirectory();
std::string GetSystemDirectory();
// With a trailing "/", as Windows gives it.
std::string GetTempPath();

// One IPv4 address of an interface; addresses and masks in network order, as Windows keeps them.
struct TMibIpAddrRow {
    uint32_t Addr = 0;
    uint32_t Mask = 0;
    uint32_t BCastAddr = 0;
    uint32_t Index = 0;
    uint32_t ReasmSize = 0;
};
// Sorted by address (in host order, ascending) when asked; false when the table cannot be read.
bool GetIpAddrTable(std::vector<TMibIpAddrRow>& Table, bool Sort);
// Every IPv4 address of a host name, in the resolver's order (host order).
std::vector<uint32_t> HostAddresses(const std::string& Name);
