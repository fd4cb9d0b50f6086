/*
 * Gathers machine facts once, in LoadSystemInfo, which the constructor calls. Folders come from
 * platform calls and four registry keys; each key is read through a list of TFolderValue entries
 * that ties a value name to the member it fills. Environment variables fill ProgramFiles and
 * SystemRoot only where the registry left them empty. Version and processor numbers are turned
 * into names by OSNames and ProcessorNames, and the printers are listed. TAWinsockInfo builds its
 * address list from the interface table and resolves the host name only when that table could not
 * be read.
 */
#include "Asysteminfo.h"

#include <cstdlib>
#include <tuple>

#include "os/Printers.h"
#include "os/Registry.h"
#include "os/SocketAddress.h"
#include "os/SystemFacts.h"

namespace {

// Field points at a member of the TASystemInfo being loaded; the arrays that hold these entries
// live only for one LoadSystemInfo call.
struct TFolderValue {
    std::string* Field;
    const char* Name;
};

// Folders never end in "\\" or "/".
std::string WithoutTrailingSeparators(std::string Folder)
{
    // Strips every trailing separator, not just one: "C:\\Temp\\\\" becomes "C:\\Temp", and "C:\\"
    // becomes "C:".
    while (!Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/'))
        Folder.pop_back();
    return Folder;
}

// The values of a key that opens; a key that does not leaves them empty.
void ReadKey(HKEY Root, const std::string& Key, const TFolderValue* Values, size_t Count, bool Folders)
{
    TRegistry registry;
    registry.SetRootKey(Root);
    if (!registry.OpenKeyReadOnly(Key))
        return;
    for (size_t i = 0; i < Count; ++i) {
        std::string value;
        // When the read throws, the field is still written, as empty. So a key that opens sets
        // every listed field, found or not.
        try {
            value = registry.ReadString(Values[i].Name);
        } catch (const std::exception&) {
            // a value of another type is no folder
        }
        *Values[i].Field = Folders ? WithoutTrailingSeparators(value) : value;
    }
}

// The member pointer picks which byte count to report; dividing by 1024 turns 8589934592 bytes
// into 8388608. A failed status read gives 0.
int32_t Kilobytes(uint64_t TMemoryStatus::*Field)
{
    TMemoryStatus status;
    return GlobalMemoryStatus(status) ? static_cast<int32_t>(status.*Field / 1024) : 0;
}

// A 32-bit address in network order as dotted decimal.
std::string Dotted(uint32_t NetworkOrder)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&NetworkOrder);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

} // namespace

TAWinsockInfo::TAWinsockInfo()
{
    std::vector<TMibIpAddrRow> table;
    // The rows are used whatever tableRead says; only the host-name fallback below depends on it.
    const bool tableRead = GetIpAddrTable(table, true);
    for (const TMibIpAddrRow& entry : table) {
        auto row = std::make_unique<TAIpAddressRow>();
        row->Address = Dotted(entry.Addr);
        row->Mask = Dotted(entry.Mask);
        row->Broadcast = Dotted(entry.BCastAddr);
        row->InterfaceIndex = entry.Index;
        row->ReassemblySize = entry.ReasmSize;
        // Unspecified and loopback addresses are left out; the skipped row is freed by its
        // unique_ptr.
        if (row->Address == "0.0.0.0" || row->Address == "127.0.0.1")
            continue;
        // The address is copied first because the order in which arguments are evaluated is
        // unspecified. Reading row->Address in the same call as row.release() could dereference a
        // released pointer.
        const std::string address = row->Address;
        // The list takes ownership of the row; the destructor deletes it.
        addresses_.AddObject(address, row.release());
    }
    // Sockets need no start-up here; the version is the one the layer speaks.
    version_ = "2.2";
    description_ = "WinSock 2.0";
    status_ = "Running";
    hostName_ = LocalHostName();
    // Addresses added below come from resolving the host name and carry no row object.
    if (tableRead)
        return;
    for (uint32_t address : HostAddresses(hostName_)) {
        const std::string text = DottedAddress(address);
        if (text != "127.0.0.1" && text != "0.0.0.0")
            addresses_.Add(text);
    }
}

TAWinsockInfo::~TAWinsockInfo()
{
    // Lines from the host-name fallback hold null objects, and delete on null does nothing.
    for (int i = 0; i < addresses_.Count(); ++i)
        delete addresses_.Objects(i);
}

// winsock_ is built in the member initializer, so the address facts are gathered before the other
// facts are loaded.
TASystemInfo::TASystemInfo(TComponent* Owner) : TComponent(Owner), winsock_(std::make_unique<TAWinsockInfo>())
{
    LoadSystemInfo();
}

TASystemInfo::~TASystemInfo() = default;

void TASystemInfo::LoadSystemInfo()
{
    windows_ = WithoutTrailingSeparators(GetWindowsDirectory());
    system_ = WithoutTrailingSeparators(GetSystemDirectory());
    temp_ = WithoutTrailingSeparators(GetTempPath());
    const TFolderValue shellFolders[] = {
        {&appData_, "AppData"},
        {&cache_, "Cache"},
        {&cookies_, "Cookies"},
        {&deskTop_, "DeskTop"},
        {&favorites_, "Favorites"},
        {&fonts_, "Fonts"},
        {&history_, "History"},
        {&netHood_, "NetHood"},
        {&personal_, "Personal"},
        {&printHood_, "PrintHood"},
        {&programs_, "Programs"},
        {&recent_, "Recent"},
        {&sendTo_, "SendTo"},
        {&startMenu_, "Start Menu"},
        {&startUp_, "StartUp"},
        {&templates_, "Templates"},
        {&myPictures_, "My Pictures"},
        {&localSettings_, "Local Settings"},
        {&localAppData_, "Local AppData"},
        {&content_, "Content"},
    };
    const TFolderValue userInfo[] = {
        {&regUserName_, "DefName"},
        {&regCompanyName_, "DefCompany"},
    };
    const TFolderValue commonFolders[] = {
        {&commonStartMenu_, "Common Start Menu"},
        {&commonStartUp_, "Common Startup"},
        {&commonCommonStartUp_, "Common StartUp"},
        {&commonCommonTemplates_, "Common Templates"},
        {&commonAppData_, "Common AppData"},
        {&commonDeskTop_, "Common DeskTop"},
        {&commonFavorites_, "Common Favorites"},
        {&commonPrograms_, "Common Programs"},
    };
    const TFolderValue currentVersion[] = {
        {&commonFiles_, "CommonFilesDir"},
        {&config_, "ConfigPath"},
        {&device_, "DevicePath"},
        {&media_, "MediaPath"},
        {&otherDevice_, "OtherDevicePath"},
        {&programFiles_, "ProgramFilesDir"},
        {&systemRoot_, "SystemRoot"},
        {&wallPaper_, "WallPaperDir"},
    };
    // The same key is read under both roots: the user's folders come from the current user, the
    // "Common" ones from the local machine.
    const std::string shell = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    ReadKey(HKEY_CURRENT_USER, shell, shellFolders, std::size(shellFolders), true);
    // User and company names are not folders, so their trailing slashes are kept.
    ReadKey(HKEY_CURRENT_USER, "\\Software\\Microsoft\\MS Setup (ACME)\\User Info", userInfo, std::size(userInfo),
            false);
    ReadKey(HKEY_LOCAL_MACHINE, shell, commonFolders, std::size(commonFolders), true);
    ReadKey(HKEY_LOCAL_MACHINE, "\\Software\\Microsoft\\Windows\\CurrentVersion", currentVersion,
            std::size(currentVersion), true);
    // A variable is copied only when the registry left the field empty and the variable is set;
    // otherwise the registry value stands.
    for (auto [field, variable] : {std::pair{&programFiles_, "ProgramFiles"}, std::pair{&systemRoot_, "SystemRoot"}})
        if (field->empty() && std::getenv(variable))
            *field = std::getenv(variable);

    TOsVersionInfo version;
    // When the version cannot be read, all the version fields and both names stay empty.
    if (GetVersionEx(version)) {
        majorVersion_ = std::to_string(version.MajorVersion);
        minorVersion_ = std::to_string(version.MinorVersion);
        servicePackMajor_ = std::to_string(version.ServicePackMajor);
        servicePackMinor_ = std::to_string(version.ServicePackMinor);
        buildNumber_ = std::to_string(version.BuildNumber);
        platformID_ = std::to_string(version.PlatformId);
        // For example, platform 2 with "5" and "1" gives ("Windows NT", "Windows XP").
        std::tie(platform_, oSName_) = OSNames(version.PlatformId, majorVersion_, minorVersion_);
    }

    TSystemInfo processor;
    GetSystemInfo(processor);
    numberOfProcessors_ = static_cast<int32_t>(processor.NumberOfProcessors);
    std::tie(architecture_, processorType_) = ProcessorNames(processor.ProcessorArchitecture, processor.ProcessorType);

    // Each line reads name=name,driver,port.
    for (const TPrinterDevice& device : GetPrinterDevices(currentPrinter_))
        printers_.Add(device.Name + "=" + device.Name + "," + device.Driver + "," + device.Port);
}

std::pair<std::string, std::string> TASystemInfo::OSNames(uint32_t PlatformId, const std::string& Major,
                                                          const std::string& Minor)
{
    switch (PlatformId) {
    case 0: return {"Win 32s under Windows 3.1", "Windows " + Major + "." + Minor};
    // Minor "10" gives Windows 98 and "90" gives Windows ME; any other minor gives Windows 95.
    case 1: return {"Windows 9x", Minor == "10" ? "Windows 98" : Minor == "90" ? "Windows ME" : "Windows 95"};
    case 2:
        // Under major 5, minor "0" gives Windows 2000 and any other minor gives Windows XP.
        // Another major, such as 6.1, gives "Windows NT 6.1".
        if (Major == "5")
            return {"Windows NT", Minor == "0" ? "Windows 2000" : "Windows XP"};
        return {"Windows NT", "Windows NT " + Major + "." + Minor};
    default: return {"", ""};
    }
}

std::pair<std::string, std::string> TASystemInfo::ProcessorNames(uint16_t Architecture, uint32_t ProcessorType)
{
    switch (Architecture) {
    case 0: {
        // Types are compared as decimal numbers: 586 gives "Pentium", and any unlisted type, such
        // as 8664, gives "Unknown".
        const char* type = ProcessorType == 386 ? "80386" : ProcessorType == 486 ? "80486"
                           : ProcessorType == 586 ? "Pentium" : "Unknown";
        return {"Intel Processor Architecture", type};
    }
    case 1: return {"MIPS Processor Architecture", "Unknown"};
    case 2: return {"DEC ALPHA Processor Architecture", "Unknown"};
    case 3: return {"PPC Processor Architecture", "Unknown"};
    // 0xFFFF names an unknown architecture outright, while any unlisted value leaves the
    // architecture empty.
    case 0xFFFF: return {"Unknown Processor Architecture", "Unknown"};
    default: return {"", "Unknown"};
    }
}

int32_t TASystemInfo::TotalPhysMemory() const { return Kilobytes(&TMemoryStatus::TotalPhys); }
int32_t TASystemInfo::AvailPhysMemory() const { return Kilobytes(&TMemoryStatus::AvailPhys); }
int32_t TASystemInfo::TotalSwapMemory() const { return Kilobytes(&TMemoryStatus::TotalPageFile); }
int32_t TASystemInfo::AvailSwapMemory() const { return Kilobytes(&TMemoryStatus::AvailPageFile); }

std::string TASystemInfo::ComputerName() const
{
    std::string name;
    return ::GetComputerName(name) ? name : "Unknown";
}

std::string TASystemInfo::NetworkUserName() const
{
    std::string name;
    return ::GetUserName(name) ? name : "Unknown";
}

void TASystemInfo::SetCurrentPrinter(const std::string& Value)
{
    // Nothing changes at design time or when the name is already the current printer.
    if (Designing() || Value == currentPrinter_)
        return;
    const int index = printers_.IndexOfName(Value);
    // The printer must be listed and have a non-empty value, and the change must succeed. Only
    // then is currentPrinter_ updated, so a refused choice keeps the old name.
    if (index >= 0 && !printers_.ValueFromIndex(index).empty() && SetDefaultPrinter(Value))
        currentPrinter_ = Value;
}
