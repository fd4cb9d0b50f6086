// What the idle time service costs, beside an idle chronyd in the same run, inside a private
// network (needs root): TikkoraSync in the foreground with all five time servers on and nothing
// due (no start-up query, no hosts), chronyd -x serving on port 12300. After a settling second,
// both are left alone for the given seconds (60 by default); the program prints the CPU time
// each used meanwhile (/proc/<pid>/stat) and its peak resident memory (VmHWM).
//   setpriv --bounding-set -sys_time --inh-caps -sys_time build/default/bench/service_idle_bench [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/Usage.h"
#include "settings/Data.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"

namespace {

// User and system CPU time of the process, in ms.
double CpuMs(pid_t Pid)
{
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakKb(pid_t Pid)
{
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// "a / b" in the ratio column's width, or a dash when b is 0.
std::string Ratio(double A, double B)
{
    char text[16];
    if (B > 0)
        std::snprintf(text, sizeof text, "%7.2f", A / B);
    else
        std::snprintf(text, sizeof text, "%7s", "-");
    return text;
}

const char* Usage =
    "usage: service_idle_bench [SECONDS]\n"
    "As root, in a private network it makes itself: leaves TikkoraSync with its five servers on and\n"
    "an idle chronyd alone for SECONDS (60 unless given) and prints the CPU time and peak memory of\n"
    "each.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "service_idle_bench needs a private network: %s\n", why.c_str());
        return 1;
    }
    const std::string folder = "/tmp/tikkora-idle-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    setenv("TIKKORA_ROOT", folder.c_str(), 1);
    setenv("TIKKORA_CLOCK", "simulated", 1); // nothing is due, and nothing could move this machine's clock

    TATikkoraSettings settings;
    settings.Flags.reset(fScheduleStartup);
    for (TATikkoraFlag flag : {fServerMode, fServerSntp, fServerTimeTcp, fServerTimeUdp, fServerDaytimeTcp,
                               fServerDaytimeUdp})
        settings.Flags.set(flag);
    settings.Save();

    std::ofstream(folder + "/chrony.conf") << "port 12300\nlocal stratum 8\nallow 127.0.0.0/8\n"
                                            << ChronydOwnFiles(folder);
    const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() +
                                "/service/TikkoraSync";
    TPeerProcess service({program, "-foreground"}, {}, folder + "/service.out");
    TPeerProcess chronyd({"/usr/sbin/chronyd", "-x", "-d", "-u", "root", "-f", folder + "/chrony.conf"}, {},
                         folder + "/chronyd.log");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!service.Running() || !chronyd.Running()) {
        std::fprintf(stderr, "the service or chronyd did not start\n");
        return 1;
    }
    const double serviceStart = CpuMs(service.Pid()), chronyStart = CpuMs(chronyd.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double serviceCpu = CpuMs(service.Pid()) - serviceStart, chronyCpu = CpuMs(chronyd.Pid()) - chronyStart;
    const long serviceKb = PeakKb(service.Pid()), chronyKb = PeakKb(chronyd.Pid());
    std::printf("idle for %d s        CPU time     peak RSS\n", seconds);
    std::printf("TikkoraSync         %7.0f ms   %7ld kB\n", serviceCpu, serviceKb);
    std::printf("chronyd -x          %7.0f ms   %7ld kB\n", chronyCpu, chronyKb);
    // A ratio to nothing says nothing: where chronyd's figure is 0 the two figures above stand alone.
    std::printf("ratio               %s      %s\n", Ratio(serviceCpu, chronyCpu).c_str(),
                Ratio(double(serviceKb), double(chronyKb)).c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
