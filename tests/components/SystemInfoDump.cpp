// Prints every value of the system information, one "Name=value" line each, one
// "Printer=line" line per printer and one "Address=address mask broadcast index reassembly"
// line per local address.
//
//   system-info-dump [printer]     (with a printer: writes it to CurrentPrinter first)

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "components/Asysteminfo.h"

int main(int argc, char** argv)
{
    TASystemInfo info(nullptr);
    // The printer is set before any value is read, so the CurrentPrinter line below is read after
    // the change.
    if (argc > 1)
        info.SetCurrentPrinter(argv[1]);
    // Every value is read here, in this order, before anything is printed. Numeric values become
    // decimal text through std::to_string so that one "%s=%s" format serves every line. Each
    // Winsock field is reached through the Winsock() accessor.
    const std::vector<std::pair<const char*, std::string>> values = {
        {"Windows", info.Windows()}, {"System", info.System()}, {"Temp", info.Temp()},
        {"AppData", info.AppData()}, {"Cache", info.Cache()}, {"Cookies", info.Cookies()},
        {"DeskTop", info.DeskTop()}, {"Favorites", info.Favorites()}, {"Fonts", info.Fonts()},
        {"History", info.History()}, {"NetHood", info.NetHood()}, {"Personal", info.Personal()},
        {"PrintHood", info.PrintHood()}, {"Programs", info.Programs()}, {"Recent", info.Recent()},
        {"SendTo", info.SendTo()}, {"StartMenu", info.StartMenu()}, {"StartUp", info.StartUp()},
        {"Templates", info.Templates()}, {"MyPictures", info.MyPictures()}, {"LocalSettings", info.LocalSettings()},
        {"LocalAppData", info.LocalAppData()}, {"Content", info.Content()}, {"RegUserName", info.RegUserName()},
        {"RegCompanyName", info.RegCompanyName()}, {"CommonStartMenu", info.CommonStartMenu()},
        {"CommonStartUp", info.CommonStartUp()}, {"CommonCommonStartUp", info.CommonCommonStartUp()},
        {"CommonCommonTemplates", info.CommonCommonTemplates()}, {"CommonAppData", info.CommonAppData()},
        {"CommonDeskTop", info.CommonDeskTop()}, {"CommonFavorites", info.CommonFavorites()},
        {"CommonPrograms", info.CommonPrograms()}, {"CommonFiles", info.CommonFiles()}, {"Config", info.Config()},
        {"Device", info.Device()}, {"Media", info.Media()}, {"OtherDevice", info.OtherDevice()},
        {"ProgramFiles", info.ProgramFiles()}, {"SystemRoot", info.SystemRoot()}, {"WallPaper", info.WallPaper()},
        {"MajorVersion", info.MajorVersion()}, {"MinorVersion", info.MinorVersion()},
        {"ServicePackMajor", info.ServicePackMajor()}, {"ServicePackMinor", info.ServicePackMinor()},
        {"BuildNumber", info.BuildNumber()}, {"Platform", info.Platform()}, {"OSName", info.OSName()},
        {"PlatformID", info.PlatformID()}, {"NumberOfProcessors", std::to_string(info.NumberOfProcessors())},
        {"Architecture", info.Architecture()}, {"ProcessorType", info.ProcessorType()},
        {"TotalPhysMemory", std::to_string(info.TotalPhysMemory())},
        {"AvailPhysMemory", std::to_string(info.AvailPhysMemory())},
        {"TotalSwapMemory", std::to_string(info.TotalSwapMemory())},
        {"AvailSwapMemory", std::to_string(info.AvailSwapMemory())}, {"ComputerName", info.ComputerName()},
        {"NetworkUserName", info.NetworkUserName()}, {"CurrentPrinter", info.CurrentPrinter()},
        {"WinsockVersion", info.Winsock().Version()},
        {"WinsockStatus", info.Winsock().Status()}, {"WinsockDescription", info.Winsock().Description()},
        {"HostName", info.Winsock().HostName()},
    };
    for (const auto& [name, value] : values)
        std::printf("%s=%s\n", name, value.c_str());
    // Printers() is called again on each pass, both for the count and for each line.
    for (int i = 0; i < info.Printers().Count(); ++i)
        std::printf("Printer=%s\n", info.Printers().Strings(i).c_str());
    // The table is held by reference, so the loop reads the table the info object keeps and not a
    // copy.
    TAIpAddressTable& addresses = info.Winsock().Addresses();
    for (int i = 0; i < addresses.Count(); ++i) {
        // Objects(i) holds the row for an entry. An entry with a row prints all five fields, with
        // InterfaceIndex and ReassemblySize as unsigned numbers. An entry without one prints only
        // its string after "Address=".
        const auto* row = static_cast<const TAIpAddressRow*>(addresses.Objects(i));
        if (row)
            std::printf("Address=%s %s %s %u %u\n", row->Address.c_str(), row->Mask.c_str(), row->Broadcast.c_str(),
                        row->InterfaceIndex, row->ReassemblySize);
        else
            std::printf("Address=%s\n", addresses.Strings(i).c_str());
    }
    // The program exits 0 whatever it found, and empty values still print as a bare "Name=" line.
    return 0;
}
