// Our datagram server answering SNTP (no logging) side by side with chronyd -x, under the same
// load, inside a private network of its own. For each server, three runs of 5 s at saturation
// (client threads that keep requests in flight) give the medians of the answers per second, the
// server process's CPU time per answer (/proc/<pid>/stat) and its system calls per answer
// (perf stat, raw_syscalls:sys_enter on the server's process); then 10 s without load give the
// CPU and context switches of an idle server (/proc/<pid>/task/*/status).
// Needs root (for the private network) and perf. Run it without the right to set the clock:
//   setpriv --bounding-set -sys_time --inh-caps -sys_time build/default/bench/sntp_server_bench [clients]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProcessCost.h"
#include "SntpAnswer.h"
#include "base/Usage.h"
#include "os/Socket.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t Loopback = 0x7F000001;
constexpr uint16_t OurPort = 10123;
constexpr uint16_t ChronydPort = 123;
constexpr int InFlight = 32; // requests each client thread keeps under way
constexpr auto RunTime = std::chrono::seconds(5);
constexpr int IdleSeconds = 10;

// Our server in a process of its own, so that its CPU time and system calls are its alone.
pid_t StartOurServer()
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    TAServerSocket server(nullptr);
    server.Type = stDatagram;
    server.UseIp = "127.0.0.1";
    server.Port = OurPort;
    server.OnDatagram = AnswerSntp;
    server.Open();
    if (!server.Active())
        _exit(1);
    pause(); // until the benchmark ends it
    _exit(0);
}

long long ContextSwitches(pid_t Pid)
{
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    long long total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    while (const dirent* task = readdir(dir)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + task->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return total;
}

// System calls the process makes in Seconds, counted by perf; -1 when perf fails.
long long CountSyscalls(pid_t Pid, int Seconds)
{
    const std::string command = "perf stat -x, -e raw_syscalls:sys_enter -p " + std::to_string(Pid) + " -- sleep " +
                                std::to_string(Seconds) + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    long long count = -1;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        if (std::string(line).find("raw_syscalls:sys_enter") != std::string::npos)
            count = std::atoll(line);
    pclose(out);
    return count;
}

// One client thread: keeps InFlight requests under way until Stop, counting the answers.
void Load(uint16_t Port, const std::atomic<bool>& Stop, std::atomic<long long>& Answered)
{
    TOsSocket socket;
    if (!socket.Create(TSocketKind::Datagram) || !socket.Bind({Loopback, 0}))
        return;
    std::array<uint8_t, SntpPacketSize> request{};
    request[0] = 0x1B; // version 3, mode 3
    TDatagramBatch answers;
    while (!Stop) {
        for (int i = 0; i < InFlight; ++i)
            socket.SendTo(request.data(), SntpPacketSize, {Loopback, Port});
        // Until all came, or none came for 20 ms (lost under load: sent again).
        for (int got = 0; got < InFlight && socket.WaitReadable(20) == TSocketWait::Ready;) {
            const int n = socket.ReceiveBatch(answers);
            got += std::max(n, 0);
            Answered += std::max(n, 0);
        }
    }
}

struct TRun {
    double AnswersPerSecond;
    double CpuMicrosPerAnswer;
    double SyscallsPerAnswer;
};

TRun Saturate(pid_t Pid, uint16_t Port, int Clients)
{
    std::atomic<bool> stop{false};
    std::atomic<long long> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < Clients; ++i)
        clients.emplace_back(Load, Port, std::cref(stop), std::ref(answered));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the load settles
    const long long before = answered;
    const double cpu = CpuSeconds(Pid);
    const auto start = Clock::now();
    const long long syscalls = CountSyscalls(Pid, static_cast<int>(RunTime.count()));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuUsed = CpuSeconds(Pid) - cpu;
    const double count = static_cast<double>(answered - before);
    stop = true;
    for (std::thread& t : clients)
        t.join();
    return TRun{count / seconds, cpuUsed * 1e6 / count, static_cast<double>(syscalls) / count};
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

void Measure(const char* Name, pid_t Pid, uint16_t Port, int Clients)
{
    std::vector<double> rate, cpu, calls;
    for (int run = 0; run < 3; ++run) {
        const TRun r = Saturate(Pid, Port, Clients);
        rate.push_back(r.AnswersPerSecond);
        cpu.push_back(r.CpuMicrosPerAnswer);
        calls.push_back(r.SyscallsPerAnswer);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idleCpu = CpuSeconds(Pid);
    const long long idleSwitches = ContextSwitches(Pid);
    std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
    std::printf("%-8s %10.0f answers/s  %6.2f us CPU/answer  %5.2f syscalls/answer | idle %d s: %.3f %% of a core, "
                "%lld context switches\n",
                Name, Median(rate), Median(cpu), Median(calls), IdleSeconds,
                (CpuSeconds(Pid) - idleCpu) / IdleSeconds * 100, ContextSwitches(Pid) - idleSwitches);
}

const char* Usage =
    "usage: sntp_server_bench [CLIENTS]\n"
    "As root, in a private network it makes itself, with perf: loads a datagram server answering\n"
    "SNTP and a chronyd -x side by side with CLIENTS client threads (4 unless given) and prints, for\n"
    "each, the answers per second, the CPU time and system calls per answer, and what the idle server\n"
    "costs.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const int clients = argc > 1 ? std::atoi(argv[1]) : 4;
    char root[] = "/tmp/tikkora-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("TIKKORA_ROOT", root, 1);

    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "sntp_server_bench: %s\n", why.c_str());
        return 1;
    }
    const pid_t ours = StartOurServer();
    int status = 1;
    if (auto chronyd = StartChronyd(root)) {
        std::printf("SNTP servers on 127.0.0.1 under %d client threads with %d requests in flight each; medians of 3 "
                    "runs of %lld s\n",
                    clients, InFlight, static_cast<long long>(RunTime.count()));
        Measure("ours", ours, OurPort, clients);
        Measure("chronyd", chronyd->Pid(), ChronydPort, clients);
        status = 0;
    } else {
        std::fprintf(stderr, "sntp_server_bench: chronyd did not start\n");
    }
    kill(ours, SIGTERM);
    waitpid(ours, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
