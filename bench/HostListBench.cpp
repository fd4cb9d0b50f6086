// How long the server list takes with many servers: reading hosts.dat, writing it with hosts.bak,
// and opening the "Select Server" dialog (reading, filling and sorting the list) on Qt's
// offscreen platform, for 100, 1000 and 10000 servers. Prints the median of 5 runs of each.
//
//   hostlist_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MedianTime.h"
#include "panel/HostsFile.h"
#include "panel/Selecthost.h"
#include "rtl/IniFiles.h"
#include "ui/Forms.h"

namespace {

std::vector<THostEntry> Servers(int Count)
{
    std::vector<THostEntry> servers;
    for (int i = 0; i < Count; ++i)
        servers.push_back({"ntp" + std::to_string(i * 7919 % Count) + ".example", "Server; number " + std::to_string(i),
                           i % HostProtocolCount, "Country", "State"});
    return servers;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's state (its window for other processes) goes into a folder of its own.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "hostlist_bench";
    std::filesystem::create_directories(folder);
    setenv("TIKKORA_ROOT", folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TGuiApplication app(nullptr, argc, argv);
    auto* form = app.CreateForm<THostForm>();
    const std::string path = (folder / "hosts.dat").string();
    form->HostsPath = path;

    std::printf("%8s %10s %10s %12s\n", "servers", "read ms", "save ms", "opening ms");
    for (const int count : {100, 1000, 10000}) {
        const std::vector<THostEntry> servers = Servers(count);
        SaveHostsFile(path, servers);
        const double read = MedianMs([&] {
            const TIniFile file(path);
            size_t rows = 0;
            for (int code = 0; code < HostProtocolCount; ++code)
                rows += ReadHostSection(file, code).size();
            if (rows != servers.size())
                std::abort();
        });
        const double save = MedianMs([&] { SaveHostsFile(path, servers); });
        const double opening = MedianMs([&] {
            form->Show();
            form->Hide();
        });
        std::printf("%8d %10.2f %10.2f %12.2f\n", count, read, save, opening);
    }
    delete form;
    std::filesystem::remove_all(folder);
    return 0;
}
