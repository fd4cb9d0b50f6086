#pragma once
// Facts about the machine, gathered once when the component is made (memory and the computer's
// and user's names are read at each access), with the meaning the class library's programs
// give them. On Linux (platform/os/SystemFacts.h, ShellFolders.h): the folders come from the
// XDG folders where there is a counterpart and stay empty where there is none; the version is
// the kernel's, whose platform id no Windows table knows, so Platform and OSName stay empty;
// an x86-64 or ARM processor is no architecture of the table either. The printers are the print
// server's destinations (os/Printers.h), none without one.

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Component.h"
#include "rtl/StringList.h"

// One local IPv4 address as the address table gives it.
class TAIpAddressRow : public TObject {
public:
    std::string Address;
    std::string Mask;
    std::string Broadcast;
    uint32_t InterfaceIndex = 0;
    uint32_t ReassemblySize = 0;
};

// The local IPv4 addresses, one per line in address order; a line has its row as object when
// the address came from the interfaces' table (else from resolving the host name, without one).
class TAIpAddressTable : public TStringList {};

class TAWinsockInfo : public TObject {
public:
    TAWinsockInfo();
    ~TAWinsockInfo() override;

    const std::string& Version() const { return version_; }
    const std::string& Status() const { return status_; }
    const std::string& Description() const { return description_; }
    const std::string& HostName() const { return hostName_; }
    TAIpAddressTable& Addresses() { return addresses_; }

private:
    std::string version_, status_, description_, hostName_;
    TAIpAddressTable addresses_;
};

class TASystemInfo : public TComponent {
public:
    explicit TASystemInfo(TComponent* Owner);
    ~TASystemInfo() override;

    const std::string& Windows() const { return windows_; }
    const std::string& System() const { return system_; }
    const std::string& Temp() const { return temp_; }
    const std::string& AppData() const { return appData_; }
    const std::string& Cache() const { return cache_; }
    const std::string& Cookies() const { return cookies_; }
    const std::string& DeskTop() const { return deskTop_; }
    const std::string& Favorites() const { return favorites_; }
    const std::string& Fonts() const { return fonts_; }
    const std::string& History() const { return history_; }
    const std::string& NetHood() const { return netHood_; }
    const std::string& Personal() const { return personal_; }
    const std::string& PrintHood() const { return printHood_; }
    const std::string& Programs() const { return programs_; }
    const std::string& Recent() const { return recent_; }
    const std::string& SendTo() const { return sendTo_; }
    const std::string& StartMenu() const { return startMenu_; }
    const std::string& StartUp() const { return startUp_; }
    const std::string& Templates() const { return templates_; }
    const std::string& MyPictures() const { return myPictures_; }
    const std::string& LocalSettings() const { return localSettings_; }
    const std::string& LocalAppData() const { return localAppData_; }
    const std::string& Content() const { return content_; }
    const std::string& RegUserName() const { return regUserName_; }
    const std::string& RegCompanyName() const { return regCompanyName_; }
    const std::string& CommonStartMenu() const { return commonStartMenu_; }
    const std::string& CommonStartUp() const { return commonStartUp_; }
    const std::string& CommonCommonStartUp() const { return commonCommonStartUp_; }
    const std::string& CommonCommonTemplates() const { return commonCommonTemplates_; }
    const std::string& CommonAppData() const { return commonAppData_; }
    const std::string& CommonDeskTop() const { return commonDeskTop_; }
    const std::string& CommonFavorites() const { return commonFavorites_; }
    const std::string& CommonPrograms() const { return commonPrograms_; }
    const std::string& CommonFiles() const { return commonFiles_; }
    const std::string& Config() const { return config_; }
    const std::string& Device() const { return device_; }
    const std::string& Media() const { return media_; }
    const std::string& OtherDevice() const { return otherDevice_; }
    const std::string& ProgramFiles() const { return programFiles_; }
    const std::string& SystemRoot() const { return systemRoot_; }
    const std::string& WallPaper() const { return wallPaper_; }
    const std::string& MajorVersion() const { return majorVersion_; }
    const std::string& MinorVersion() const { return minorVersion_; }
    const std::string& ServicePackMajor() const { return servicePackMajor_; }
    const std::string& ServicePackMinor() const { return servicePackMinor_; }
    const std::string& BuildNumber() const { return buildNumber_; }
    const std::string& Platform() const { return platform_; }
    const std::string& OSName() const { return oSName_; }
    const std::string& PlatformID() const { return platformID_; }
    const std::string& Architecture() const { return architecture_; }
    const std::string& ProcessorType() const { return processorType_; }
    int32_t NumberOfProcessors() const { return numberOfProcessors_; }
    // In KB, read at each access.
    int32_t TotalPhysMemory() const;
    int32_t AvailPhysMemory() const;
    int32_t TotalSwapMemory() const;
    int32_t AvailSwapMemory() const;
    // Read at each access; "Unknown" when they cannot be had.
    std::string ComputerName() const;
    std::string NetworkUserName() const;
    // The user's default printer.
    const std::string& CurrentPrinter() const { return currentPrinter_; }
    // Makes a printer of Printers the user's default; other names change nothing, and so does a
    // choice the printing system does not take.
    void SetCurrentPrinter(const std::string& Value);
    // One line "name=name,driver,port" per printer.
    TStringList& Printers() { return printers_; }
    TAWinsockInfo& Winsock() { return *winsock_; }

    // The decoding of the version and processor facts: (Platform, OSName) and
    // (Architecture, ProcessorType).
    static std::pair<std::string, std::string> OSNames(uint32_t PlatformId, const std::string& Major,
                                                       const std::string& Minor);
    static std::pair<std::string, std::string> ProcessorNames(uint16_t Architecture, uint32_t ProcessorType);

protected:
    void LoadSystemInfo();

private:
    std::string windows_;
    std::string system_;
    std::string temp_;
    std::string appData_;
    std::string cache_;
    std::string cookies_;
    std::string deskTop_;
    std::string favorites_;
    std::string fonts_;
    std::string history_;
    std::string netHood_;
    std::string personal_;
    std::string printHood_;
    std::string programs_;
    std::string recent_;
    std::string sendTo_;
    std::string startMenu_;
    std::string startUp_;
    std::string templates_;
    std::string myPictures_;
    std::string localSettings_;
    std::string localAppData_;
    std::string content_;
    std::string regUserName_;
    std::string regCompanyName_;
    std::string commonStartMenu_;
    std::string commonStartUp_;
    std::string commonCommonStartUp_;
    std::string commonCommonTemplates_;
    std::string commonAppData_;
    std::string commonDeskTop_;
    std::string commonFavorites_;
    std::string commonPrograms_;
    std::string commonFiles_;
    std::string config_;
    std::string device_;
    std::string media_;
    std::string otherDevice_;
    std::string programFiles_;
    std::string systemRoot_;
    std::string wallPaper_;
    std::string majorVersion_;
    std::string minorVersion_;
    std::string servicePackMajor_;
    std::string servicePackMinor_;
    std::string buildNumber_;
    std::string platform_;
    std::string oSName_;
    std::string platformID_;
    std::string architecture_;
    std::string processorType_;
    int32_t numberOfProcessors_ = 0;
    std::string currentPrinter_;
    TStringList printers_;
    std::unique_ptr<TAWinsockInfo> winsock_;
};
