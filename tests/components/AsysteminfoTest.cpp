#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/Asysteminfo.h"
#include "os/Printers.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/TestEnvironment.h"

namespace {

std::string Trimmed(std::string S)
{
    while (!S.empty() && (S.back() == '\n' || S.back() == ' '))
        S.pop_back();
    return S;
}

TEST(SystemInfo, AgreesWithTheSystemsOwnTools)
{
    TASystemInfo info(nullptr);
    EXPECT_EQ(info.ComputerName(), Trimmed(RunCommand({"hostname"}).Out));
    EXPECT_EQ(info.Winsock().HostName(), info.ComputerName());
    EXPECT_EQ(std::to_string(info.NumberOfProcessors()), Trimmed(RunCommand({"nproc"}).Out));
    EXPECT_EQ(info.NetworkUserName(), Trimmed(RunCommand({"id", "-un"}).Out));
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t total = 0;
    meminfo >> key >> total;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(info.TotalPhysMemory(), total);
    EXPECT_GT(info.AvailPhysMemory(), 0);
    EXPECT_EQ(info.Winsock().Version(), "2.2");
    EXPECT_FALSE(info.Temp().empty());
    EXPECT_NE(info.Temp().back(), '/');
}

TEST(SystemInfo, FoldersComeWithoutTrailingSeparatorsButTheEnvironmentsAsItIs)
{
    const ScopedEnv root("SystemRoot", "C:\\Windows\\");
    TASystemInfo info(nullptr);
    EXPECT_EQ(info.SystemRoot(), "C:\\Windows\\");
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        EXPECT_EQ(info.AppData(), std::string(config).substr(0, std::string(config).find_last_not_of('/') + 1));
    } else if (home && *home) {
        EXPECT_EQ(info.AppData(), std::string(home) + "/.config");
    }
    EXPECT_EQ(info.Cookies(), "") << "no counterpart on Linux";
}

TEST(SystemInfo, TheDecodingTablesOfVersionAndProcessor)
{
    struct Version {
        uint32_t Platform;
        const char *Major, *Minor, *PlatformName, *OSName;
    };
    const Version versions[] = {
        {0, "3", "1", "Win 32s under Windows 3.1", "Windows 3.1"}, {1, "4", "10", "Windows 9x", "Windows 98"},
        {1, "4", "90", "Windows 9x", "Windows ME"},                {1, "4", "0", "Windows 9x", "Windows 95"},
        {2, "5", "0", "Windows NT", "Windows 2000"},              {2, "5", "1", "Windows NT", "Windows XP"},
        {2, "6", "0", "Windows NT", "Windows NT 6.0"},            {100, "6", "1", "", ""},
    };
    for (const Version& v : versions)
        EXPECT_EQ(TASystemInfo::OSNames(v.Platform, v.Major, v.Minor), std::make_pair(std::string(v.PlatformName), std::string(v.OSName)))
            << v.Platform << " " << v.Major << "." << v.Minor;
    struct Processor {
        uint16_t Architecture;
        uint32_t Type;
        const char *Name, *TypeName;
    };
    const Processor processors[] = {
        {0, 386, "Intel Processor Architecture", "80386"}, {0, 486, "Intel Processor Architecture", "80486"},
        {0, 586, "Intel Processor Architecture", "Pentium"}, {0, 686, "Intel Processor Architecture", "Unknown"},
        {1, 0, "MIPS Processor Architecture", "Unknown"},   {2, 0, "DEC ALPHA Processor Architecture", "Unknown"},
        {3, 0, "PPC Processor Architecture", "Unknown"},    {0xFFFF, 0, "Unknown Processor Architecture", "Unknown"},
        {9, 8664, "", "Unknown"},
    };
    for (const Processor& p : processors)
        EXPECT_EQ(TASystemInfo::ProcessorNames(p.Architecture, p.Type), std::make_pair(std::string(p.Name), std::string(p.TypeName)))
            << p.Architecture << " " << p.Type;
}

// The address lines "Address=..." of the dump program, run in a network of its own with the
// given addresses on loopback, and what ip says of that network.
struct TNetworkView {
    bool Ran = false;
    std::vector<std::string> Table, Ip;
};

TNetworkView InPrivateNetwork(const std::vector<std::string>& Addresses)
{
    std::string script = "ip link set lo up";
    for (const std::string& address : Addresses)
        script += " && ip addr add " + address + " dev lo";
    script += " && ip -4 -o addr show && echo --- && " + BuildDir() + "/tests/components/system-info-dump";
    const TCommandResult result = RunCommand({"unshare", "-n", "sh", "-c", script});
    TNetworkView view;
    if (result.ExitCode != 0)
        return view;
    view.Ran = true;
    std::istringstream out(result.Out);
    bool dump = false;
    for (std::string line; std::getline(out, line);) {
        if (line == "---") {
            dump = true;
        } else if (!dump) { // "1: lo    inet 10.9.8.7/24 brd 10.9.8.255 scope global lo ..."
            std::istringstream words(line);
            std::string index, name, family, address;
            words >> index >> name >> family >> address;
            address = address.substr(0, address.find('/'));
            if (address != "127.0.0.1")
                view.Ip.push_back(address);
        } else if (line.rfind("Address=", 0) == 0) {
            view.Table.push_back(line.substr(8, line.find(' ') - 8));
        }
    }
    return view;
}

TEST(SystemInfo, TheAddressTableIsTheInterfacesAddressesWithoutLoopback)
{
    const TNetworkView alone = InPrivateNetwork({});
    if (!alone.Ran)
        GTEST_SKIP() << "no private network namespace (needs root)";
    EXPECT_TRUE(alone.Table.empty());

    const TNetworkView two = InPrivateNetwork({"192.0.2.77/24", "10.9.8.7/8"});
    ASSERT_TRUE(two.Ran);
    EXPECT_EQ(two.Table, (std::vector<std::string>{"10.9.8.7", "192.0.2.77"}));
    std::vector<std::string> ip = two.Ip;
    std::sort(ip.begin(), ip.end());
    EXPECT_EQ(two.Table, ip);
}

// The printers' lines and CurrentPrinter of the dump program, and the other programs the tests
// compare with, run as clients of the print server on Socket, with a home and a client
// configuration of their own in Folder.
class PrintClients {
public:
    PrintClients(const std::string& Folder, const std::string& Socket) : folder_(Folder), socket_(Socket)
    {
        std::filesystem::create_directories(Folder + "/home");
        std::filesystem::create_directories(Folder + "/client");
    }

    TCommandResult Run(const std::vector<std::string>& Args) const
    {
        std::vector<std::string> line = {"env",
                                         "-u",
                                         "LPDEST",
                                         "-u",
                                         "PRINTER",
                                         "CUPS_SERVER=" + socket_,
                                         "CUPS_SERVERROOT=" + folder_ + "/client",
                                         "HOME=" + folder_ + "/home"};
        line.insert(line.end(), Args.begin(), Args.end());
        return RunCommand(line);
    }

    // The dump's CurrentPrinter and its printer lines, after writing Printer to CurrentPrinter
    // when one is given.
    std::pair<std::string, std::vector<std::string>> SystemInfo(const std::string& Printer = "") const
    {
        std::vector<std::string> args = {BuildDir() + "/tests/components/system-info-dump"};
        if (!Printer.empty())
            args.push_back(Printer);
        std::istringstream out(Run(args).Out);
        std::pair<std::string, std::vector<std::string>> result;
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("CurrentPrinter=", 0) == 0)
                result.first = line.substr(15);
            else if (line.rfind("Printer=", 0) == 0)
                result.second.push_back(line.substr(8));
        }
        return result;
    }

    std::string UserOptions() const { return ReadFile(folder_ + "/home/.cups/lpoptions"); }

private:
    std::string folder_, socket_;
};

TEST(SystemInfo, WithoutAPrintServerThereAreNoPrinters)
{
    const std::string folder = MakeTestFolder("no-print-server");
    const PrintClients clients(folder, folder + "/cups.sock");
    EXPECT_EQ(clients.SystemInfo(), std::make_pair(std::string(), std::vector<std::string>{}));
    EXPECT_EQ(clients.SystemInfo("Office").first, "");
    EXPECT_EQ(clients.UserOptions(), "");
}

// The printers' "port" is their device URI, which may carry a password.
TEST(SystemInfo, DeviceUrisLoseTheirUserInformation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"smb://user:secret@server/queue", "smb://server/queue"},
        {"ipp://a@b:c@printer.example:631/ipp/print", "ipp://printer.example:631/ipp/print"},
        {"socket://192.0.2.1:9100", "socket://192.0.2.1:9100"},
        {"file:///tmp/out", "file:///tmp/out"},
        {"lpd://host/queue?mail=me@example.org", "lpd://host/queue?mail=me@example.org"},
        {"usb://Maker/Model?serial=1", "usb://Maker/Model?serial=1"},
        {"parallel:/dev/lp0", "parallel:/dev/lp0"},
        {"", ""},
    };
    for (const auto& [uri, shown] : cases)
        EXPECT_EQ(WithoutUserInfo(uri), shown) << uri;
}

// Two printers writing to files of the test, made with lpadmin on a print server of the test's
// own; the server's default is the first one until CurrentPrinter makes the second the user's.
TEST(SystemInfo, PrintersAndTheDefaultAreThePrintServers)
{
    const std::string folder = MakeTestFolder("print-server");
    const std::unique_ptr<TPeerProcess> cupsd = StartCupsd(folder + "/server");
    if (!cupsd)
        GTEST_SKIP() << "the print server (cupsd) did not start: "
                     << ReadFile(folder + "/server/log/cupsd.out") << ReadFile(folder + "/server/log/error_log");
    const PrintClients clients(folder, folder + "/server/cups.sock");
    EXPECT_EQ(clients.SystemInfo(), std::make_pair(std::string(), std::vector<std::string>{}));

    for (const char* name : {"Office", "Lab_2"}) {
        const TCommandResult added =
            clients.Run({"lpadmin", "-p", name, "-E", "-v", "file://" + folder + "/" + name + ".out"});
        ASSERT_EQ(added.ExitCode, 0) << added.Err;
    }
    ASSERT_EQ(clients.Run({"lpadmin", "-d", "Office"}).ExitCode, 0);
    // The driver is what the server says of the printer's make and model.
    const std::string options = clients.Run({"lpoptions", "-p", "Office"}).Out;
    const size_t model = options.find("printer-make-and-model='");
    ASSERT_NE(model, std::string::npos) << options;
    const std::string driver = options.substr(model + 24, options.find('\'', model + 24) - model - 24);
    EXPECT_FALSE(driver.empty());
    const auto line = [&](const std::string& Name) {
        return Name + "=" + Name + "," + driver + ",file://" + folder + "/" + Name + ".out";
    };
    EXPECT_EQ(clients.SystemInfo(), std::make_pair(std::string("Office"), std::vector<std::string>{line("Lab_2"), line("Office")}));

    EXPECT_EQ(clients.SystemInfo("Lab_2").first, "Lab_2");
    EXPECT_NE(clients.UserOptions().find("Default Lab_2"), std::string::npos) << clients.UserOptions();
    EXPECT_EQ(clients.Run({"lpstat", "-d"}).Out, "system default destination: Lab_2\n");
    EXPECT_EQ(clients.SystemInfo().first, "Lab_2");
    EXPECT_EQ(clients.Run({"env", "HOME=/nonexistent", "lpstat", "-d"}).Out, "system default destination: Office\n")
        << "the server's default stays";

    const std::string before = clients.UserOptions();
    EXPECT_EQ(clients.SystemInfo("Nowhere").first, "Lab_2");
    EXPECT_EQ(clients.SystemInfo("Lab").first, "Lab_2");
    EXPECT_EQ(clients.UserOptions(), before);
}

} // namespace
