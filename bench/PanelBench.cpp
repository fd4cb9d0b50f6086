// What the configuration panel costs on an X desktop of its own (Xvfb, openbox, trayer): the time
// from its start until its main window is mapped (five starts), the time a second start takes
// to end, and, left alone for the given seconds (60 by default) with its 500 ms timer and its
// once-a-second look at the service running, its CPU time and its peak resident memory.
//   build/default/bench/panel_bench [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ProcessCost.h"
#include "base/Usage.h"
#include "support/Command.h"
#include "support/XSession.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

bool Mapped()
{
    return !RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Tikkora Client/Server$"}).Out.empty();
}

const char* Usage =
    "usage: panel_bench [SECONDS]\n"
    "Starts the panel on an X desktop of its own and prints the time until its window is mapped,\n"
    "the time a second start takes to end, and its CPU time and peak memory when left alone for\n"
    "SECONDS (60 unless given).\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::string folder = MakeTestFolder("panel-bench");
    setenv("TIKKORA_ROOT", (folder + "/state").c_str(), 1);
    setenv("TIKKORA_CLOCK", "simulated", 1);
    std::filesystem::create_directories(folder + "/runtime");
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    TXSession x(folder, true);
    if (!x.Started()) {
        std::fprintf(stderr, "the X desktop did not start (%s)\n", folder.c_str());
        return 1;
    }
    const std::string panel = BuildDir() + "/panel/TikkoraCfg";

    double total = 0, worst = 0;
    const int starts = 5;
    for (int i = 0; i < starts; ++i) {
        const Clock::time_point start = Clock::now();
        TPeerProcess process({panel}, {}, folder + "/panel.log");
        // Polled every 10 ms: a busier poll would take the processor from the panel's start.
        while (!Mapped() && MsSince(start) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double mapped = MsSince(start);
        total += mapped;
        worst = std::max(worst, mapped);
    }
    std::printf("start to window mapped: mean %.0f ms, worst %.0f ms (%d starts)\n", total / starts, worst, starts);

    TPeerProcess process({panel}, {}, folder + "/panel.log");
    while (!Mapped())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        const Clock::time_point start = Clock::now();
        TPeerProcess second({panel}, {}, folder + "/second.log");
        while (second.Running() && MsSince(start) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::printf("a second start ends after %.0f ms\n", MsSince(start));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = CpuSeconds(process.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = (CpuSeconds(process.Pid()) - cpu) * 1000;
    std::printf("idle for %d s: CPU %.0f ms (%.3f %% of a core), peak resident memory %.1f MB\n", seconds, used,
                used / (seconds * 10.0), PeakResidentKb(process.Pid()) / 1024.0);
    return 0;
}
