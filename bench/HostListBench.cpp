// How long the server list takes with many servers: reading hosts.dat, writing it with hosts.bak,
// opening the "Select Server" dialog (reading, filling and sorting the list) on Qt's offscreen
// platform, and "Remove failed hosts" after a test in which every second server failed (the
// selection of the failed rows in both lists, and their removal), for 100, 1000 and 10000
// servers. Prints the median of 5 runs of each.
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
#include "OffscreenForms.h"
#include "base/Usage.h"
#include "panel/HostsFile.h"
#include "panel/Selecthost.h"
#include "rtl/IniFiles.h"
#include "rtl/Timer.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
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

const char* Usage =
    "usage: hostlist_bench\n"
    "Prints how long reading and saving hosts.dat, opening the \"Select Server\" dialog and \"Remove\n"
    "failed hosts\" (every second server failed) take with 100, 1000 and 10000 servers: the median of\n"
    "5 runs each, on Qt's offscreen platform.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const std::filesystem::path folder = UseOffscreenFormsState("hostlist_bench");
    if (folder.empty())
        return 1;
    TGuiApplication app(nullptr, argc, argv);
    auto* form = app.CreateForm<THostForm>();
    const std::string path = (folder / "hosts.dat").string();
    form->HostsPath = path;

    SetMessageBoxHook([](const TMessageBoxRequest&) { return IDYES; });
    std::printf("%8s %10s %10s %12s %18s\n", "servers", "read ms", "save ms", "opening ms", "remove failed ms");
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
        const double removeFailed = MedianMs([&] { form->DeleteFailedBtnClick(nullptr); },
                                             [&] {
                                                 form->Hide();
                                                 form->Show();
                                                 form->TextAllBtnClick(nullptr);
                                                 form->Timer->SetEnabled(false);
                                                 for (int i = 0; i < count; i += 2)
                                                     form->TestList->Items().Items(i)->SetImageIndex(TestFailedPicture);
                                             });
        form->Hide();
        std::printf("%8d %10.2f %10.2f %12.2f %18.2f\n", count, read, save, opening, removeFailed);
    }
    delete form;
    std::filesystem::remove_all(folder);
    return 0;
}
