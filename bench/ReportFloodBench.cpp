// The time service's report to a panel while another user floods the windows, inside a private
// network (needs root): TikkoraSync in the foreground with 1,024 descriptors (as a unit that sets
// no limit gives it) asks chronyd on loopback; a panel of root's in this program takes the
// reports. The user nobody floods in two ways: 1,500 endpoints of the panel's class that never
// answer, named to come first; then 12 processes that connect to the panel's window and close
// again, in a loop (also once the window's file lets anyone connect, as on a file system without
// access control lists). For a few requests ("MustUpdate" = 1) without and with each flood the
// program prints how many reports the panel took, the time from chronyd's answer (the server
// time the report carries) until the panel has the report, and the most descriptors the service
// held from the request until it was back at rest, next to what it holds at rest. During the
// connect loops it also times sends of its own to the window.
//   setpriv --bounding-set -sys_time --inh-caps -sys_time build/default/bench/report_flood_bench

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/Usage.h"
#include "os/Registry.h"
#include "rtl/DateTime.h"
#include "os/WindowMessages.h"
#include "settings/Data.h"
#include "settings/SyncReport.h"
#include "support/ConnectLoops.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Flood = 1500;
constexpr int ConnectLoops = 12;
constexpr int Rounds = 12;
constexpr int Sends = 20;
constexpr uid_t Nobody = 65534;

size_t OpenDescriptors(pid_t Pid)
{
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/" + std::to_string(Pid) + "/fd", error);
    return error ? 0 : static_cast<size_t>(std::distance(fds, std::filesystem::directory_iterator()));
}

struct TRound {
    double ReportMs = -1; // -1: no report within 10 s
    size_t MostDescriptors = 0;
};

// What the panel got: how many reports, and how long after the server's answer the last came.
struct TPanel {
    int Reports = 0;
    double LastMs = 0;
};

// One request: the time from the server's answer until the panel has the report, and the most
// descriptors the service held from the request until it is back at rest (or 3 s after the
// report).
TRound Request(pid_t Service, size_t AtRest, const TPanel& Panel)
{
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            most = std::max(most.load(), OpenDescriptors(Service));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int before = Panel.Reports;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(SettingsKey, true);
    reg.WriteInteger("MustUpdate", 1);
    TRound round;
    if (PumpUntil([&] { return Panel.Reports > before; }, 10000))
        round.ReportMs = Panel.LastMs;
    const auto reported = Clock::now();
    while (OpenDescriptors(Service) > AtRest && Clock::now() - reported < std::chrono::seconds(3))
        PumpUntil([] { return false; }, 10);
    done = true;
    sampler.join();
    round.MostDescriptors = most;
    return round;
}

void Print(const char* Name, size_t AtRest, std::vector<TRound> Rounds)
{
    std::sort(Rounds.begin(), Rounds.end(), [](const TRound& A, const TRound& B) { return A.ReportMs < B.ReportMs; });
    size_t most = 0;
    std::vector<double> taken;
    for (const TRound& round : Rounds) {
        most = std::max(most, round.MostDescriptors);
        if (round.ReportMs >= 0)
            taken.push_back(round.ReportMs);
    }
    std::printf("%-34s %8zu %10zu %6zu of %zu", Name, AtRest, most, taken.size(), Rounds.size());
    if (taken.empty())
        std::printf("\n");
    else
        std::printf(" %9.0f %9.0f\n", taken[taken.size() / 2], taken.back());
}

// Sends of this program's own to the window: how many it took, and the milliseconds each send
// took.
struct TSends {
    int Taken = 0;
    std::vector<double> Ms;
};

TSends TimeSends(const TPanel& Panel)
{
    TATikkoraSyncReport report{};
    TSends sends;
    for (int i = 0; i < Sends; ++i) {
        const auto start = Clock::now();
        sends.Taken += SendCopyDataToClass("TTikkoraPanel", 0,
                                           std::span(reinterpret_cast<const uint8_t*>(&report), sizeof report));
        sends.Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const int before = Panel.Reports;
    PumpUntil([&] { return Panel.Reports - before == sends.Taken; }, 10000);
    std::sort(sends.Ms.begin(), sends.Ms.end());
    return sends;
}

void Print(const char* Name, const TSends& Sends)
{
    std::printf("%-34s %5d of %zu %9.1f %9.1f\n", Name, Sends.Taken, Sends.Ms.size(), Sends.Ms[Sends.Ms.size() / 2],
                Sends.Ms.back());
}

std::string Contents(const std::string& Path)
{
    std::ifstream in(Path);
    return {std::istreambuf_iterator<char>(in), {}};
}

const char* Usage =
    "usage: report_flood_bench\n"
    "As root, in a private network it makes itself: runs TikkoraSync with 1,024 descriptors beside a\n"
    "chronyd and a panel of root's, has the user nobody make 1,500 window endpoints of the panel's\n"
    "class that never answer, then run 12 loops that connect to the panel's window and close again,\n"
    "and prints, for requests without and with each flood, the reports the panel took, the\n"
    "descriptors the service holds at rest and at most during the report, and the milliseconds from\n"
    "the server's answer until the panel has the report; during the connect loops also how many of\n"
    "20 sends of its own the window took and the milliseconds each send took.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "report_flood_bench needs a private network: %s\n", why.c_str());
        return 1;
    }
    const std::string folder = "/tmp/tikkora-report-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0755); // the other user reaches the folder of the windows
    setenv("TIKKORA_ROOT", folder.c_str(), 1);
    setenv("TIKKORA_CLOCK", "simulated", 1);

    TATikkoraSettings settings;
    settings.Flags.reset(fScheduleStartup);
    settings.HostList().Add("127.0.0.1=0");
    settings.Save();
    auto chronyd = StartChronyd(folder);
    const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() +
                                "/service/TikkoraSync";
    TPeerProcess service({"/usr/bin/prlimit", "--nofile=1024:1024", program, "-foreground"}, {},
                         folder + "/service.out");

    TPanel panel;
    TMessageWindow window("TTikkoraPanel", "Tikkora", [&](TMessage& Message) {
        if (Message.Msg != WM_COPYDATA)
            return;
        TATikkoraSyncReport report;
        std::memcpy(&report, reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam)->lpData, sizeof report);
        panel.LastMs = (NowUTC() - report.DateTime) * MSecsPerDay;
        ++panel.Reports;
    }, sizeof(TATikkoraSyncReport));
    // The first request (not counted) waits for the service to start.
    if (!chronyd || Request(service.Pid(), 0, panel).ReportMs < 0) {
        std::fprintf(stderr, "the service or chronyd did not start:\n%s\n", Contents(folder + "/service.out").c_str());
        return 1;
    }
    const size_t atRest = OpenDescriptors(service.Pid());

    const auto requests = [&] {
        std::vector<TRound> rounds;
        for (int i = 0; i < Rounds; ++i)
            rounds.push_back(Request(service.Pid(), atRest, panel));
        return rounds;
    };
    std::printf("%d requests each                   descriptors of the service  reports  ms from the answer\n", Rounds);
    std::printf("flood                               at rest  most held      taken    median   slowest\n");
    Print("none", atRest, requests());
    {
        TPeerProcess flood({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", FLOOD_SCRIPT,
                            WindowsFolder(), "TTikkoraPanel", std::to_string(Flood)},
                           {}, folder + "/flood.out");
        if (!PumpUntil([&] { return Contents(flood.LogPath()) == "ready\n"; }, 60000)) {
            std::fprintf(stderr, "the flood did not start: %s\n", Contents(flood.LogPath()).c_str());
            return 1;
        }
        Print("1,500 never answering", atRest, requests());
    }
    FindWindows("TTikkoraPanel"); // removes the endpoints the flood left
    TSends quietSends = TimeSends(panel), loopSends, openLoopSends;
    {
        TConnectLoops flood(window.Path(), ConnectLoops, Nobody, Nobody);
        Print("12 connect loops", atRest, requests());
        loopSends = TimeSends(panel);
    }
    chmod(window.Path().c_str(), 0666); // as on a file system without access control lists
    {
        TConnectLoops flood(window.Path(), ConnectLoops, Nobody, Nobody);
        Print("12 connect loops, open to all", atRest, requests());
        openLoopSends = TimeSends(panel);
    }
    std::printf("\n%d sends of this program's own       taken  ms per send: median  slowest\n", Sends);
    Print("none", quietSends);
    Print("12 connect loops", loopSends);
    Print("12 connect loops, open to all", openLoopSends);
    std::filesystem::remove_all(folder);
    return 0;
}
