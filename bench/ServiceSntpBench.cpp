// The service's SNTP server beside chronyd, under the same load in the same run, inside a
// private network (needs root): chronyd -x serves port 123; the service's worker runs in a
// process of its own (so that its CPU time and system calls are its alone) with its SNTP server
// on port 12300 and its Time server on TCP port 3700.
//
// Client threads each keep a few requests in flight and send a new one for every answer; a
// request unanswered within 200 ms counts as lost. For 1 to 64 clients the program prints, for
// chronyd and for the service with its server log off, with the default log levels, and with
// the default levels and no bound on request lines: answers per second, loss, median and 99th
// percentile reply times, CPU time and system calls per answer of the server process, and log
// bytes per answer. Each run lasts 3 seconds. Then a flood of 10,000 TCP connections to the Time
// server, all open at once, with the most threads the server process ran meanwhile, and a
// normal Time request after them.
//
//   setpriv --bounding-set -sys_time --inh-caps -sys_time build/default/bench/service_sntp_bench

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProcessCost.h"
#include "base/Clock.h"
#include "base/Usage.h"
#include "os/Socket.h"
#include "service/Tikkoraserv.h"
#include "support/ConnectFlood.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t Loopback = 0x7F000001;
constexpr uint16_t ChronydPort = 123, SntpPort = 12300, TimePort = 3700;
constexpr auto RunTime = std::chrono::seconds(3);
constexpr auto LostAfter = std::chrono::milliseconds(200);
constexpr int InFlight = 4;
constexpr int FloodConnections = 10000;

// ---- the service's worker in a child process, steered by one-line commands ----

std::string ReadLine(int Fd)
{
    std::string line;
    char c;
    while (read(Fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

void WriteLine(int Fd, const std::string& Line)
{
    const std::string text = Line + "\n";
    if (write(Fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::perror("write");
}

// Commands: "off" (server log off), "on N" (the default log levels, at most N request lines a
// second per server, 0 for no bound), "quit". Each is answered with "ok".
[[noreturn]] void Serve(int Control, const std::string& LogFolder)
{
    ReadLine(Control); // the parent counts from here on
    {
        TComponent owner(nullptr);
        TTikkoraService worker(&owner, {SntpPort, TimePort, 1300, SntpPort});
        worker.ChangeClockStatus([](TATikkoraClockStatus& Status, TTikkoraService::TServedSync& Served) {
            Status.Addr = "127.0.0.1";
            Served = {true, 0, 0, GetTickCount64()};
        });
        worker.ChangeSettings([&](TATikkoraSettings& Settings) {
            Settings.LogPath = LogFolder;
            Settings.Flags.reset(fLogMode);
        });
        worker.SntpServer->SetActive(true);
        worker.TimeTcpServer->SetActive(true);
        WriteLine(Control, worker.SntpServer->Active() && worker.TimeTcpServer->Active() ? "ok" : "failed");
        for (std::string command; (command = ReadLine(Control)) != "quit" && !command.empty();) {
            worker.ChangeSettings([&](TATikkoraSettings& Settings) {
                Settings.Flags.set(fLogMode, command != "off"); // the default levels: errors and requests
                if (command.starts_with("on "))
                    Settings.MaxLogRequests = std::atoi(command.c_str() + 3);
            });
            WriteLine(Control, "ok");
        }
        worker.SntpServer->SetActive(false);
        worker.TimeTcpServer->SetActive(false);
    }
    WriteLine(Control, "ok");
    _exit(0);
}

// ---- the load ----

struct TResult {
    int64_t Lost = 0;
    std::vector<float> Micros;
};

// One client with InFlight requests out; each carries its sequence number as transmit time,
// which the answer returns as originate time.
void Client(uint16_t Port, Clock::time_point End, TResult& Result)
{
    TOsSocket socket;
    if (!socket.Create(TSocketKind::Datagram) || !socket.Bind({Loopback, 0}))
        return;
    struct TSlot {
        uint64_t Sequence;
        Clock::time_point Sent;
    };
    std::array<TSlot, InFlight> slots;
    uint64_t next = 1;
    std::array<uint8_t, SntpPacketSize> request{}, answer{};
    request[0] = 0x23; // version 4, client
    const auto send = [&](TSlot& Slot) {
        Slot.Sequence = next++;
        std::memcpy(&request[40], &Slot.Sequence, 8);
        Slot.Sent = Clock::now();
        socket.SendTo(request.data(), SntpPacketSize, {Loopback, Port});
    };
    for (TSlot& slot : slots)
        send(slot);
    while (Clock::now() < End) {
        if (socket.WaitReadable(10) == TSocketWait::Ready) {
            TSocketAddress from;
            if (socket.ReceiveFrom(answer.data(), SntpPacketSize, from) != SntpPacketSize)
                continue;
            for (TSlot& slot : slots)
                if (std::memcmp(&answer[24], &slot.Sequence, 8) == 0) {
                    Result.Micros.push_back(std::chrono::duration<float, std::micro>(Clock::now() - slot.Sent).count());
                    send(slot);
                    break;
                }
        }
        const auto now = Clock::now();
        for (TSlot& slot : slots)
            if (now - slot.Sent > LostAfter) {
                ++Result.Lost;
                send(slot);
            }
    }
}

uint64_t FolderBytes(const std::string& Folder)
{
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        bytes += entry.file_size();
    return bytes;
}

struct TFigures {
    double PerSecond, LossPercent, Median, P99;
    double CpuMicros, Syscalls, LogBytes; // per answer
};

// The load on Port for RunTime; the cost is that of the process Server.
TFigures Run(uint16_t Port, int Clients, pid_t Server, const TSyscallCounter& Syscalls, const std::string& LogFolder)
{
    std::vector<TResult> results(static_cast<size_t>(Clients));
    std::vector<std::thread> threads;
    const double cpuBefore = CpuSeconds(Server);
    const uint64_t callsBefore = Syscalls.Count();
    const uint64_t bytesBefore = FolderBytes(LogFolder);
    const auto start = Clock::now();
    for (TResult& result : results)
        threads.emplace_back(Client, Port, start + RunTime, std::ref(result));
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(Server) - cpuBefore;
    const uint64_t calls = Syscalls.Count() - callsBefore;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the last second's lines are written
    const uint64_t bytes = FolderBytes(LogFolder) - bytesBefore;

    std::vector<float> all;
    int64_t lost = 0;
    for (const TResult& r : results) {
        all.insert(all.end(), r.Micros.begin(), r.Micros.end());
        lost += r.Lost;
    }
    std::sort(all.begin(), all.end());
    const size_t n = std::max<size_t>(all.size(), 1);
    return {all.size() / seconds,
            100.0 * static_cast<double>(lost) / static_cast<double>(n + lost),
            all.empty() ? 0.0 : all[n / 2],
            all.empty() ? 0.0 : all[std::min(n - 1, n * 99 / 100)],
            cpu * 1e6 / static_cast<double>(n),
            Syscalls.Works() ? static_cast<double>(calls) / static_cast<double>(n) : -1,
            static_cast<double>(bytes) / static_cast<double>(n)};
}

void Print(const char* Who, int Clients, const TFigures& F, const TFigures& Chrony)
{
    std::printf("%-26s %2d  %8.0f/s (%4.2fx)  loss %5.2f%%  median %7.1f us  p99 %7.1f us  CPU %5.2f us "
                "(%4.2fx)  syscalls %5.2f  log %6.2f B\n",
                Who, Clients, F.PerSecond, F.PerSecond / Chrony.PerSecond, F.LossPercent, F.Median, F.P99, F.CpuMicros,
                F.CpuMicros / Chrony.CpuMicros, F.Syscalls, F.LogBytes);
}

// Lines of the server log that are not one whole line of the layout (66 columns and more, CR LF).
size_t BrokenLines(const std::string& Folder, size_t& Lines)
{
    size_t broken = 0;
    Lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(file, line)) {
            ++Lines;
            broken += line.size() < 67 || line.back() != '\r' || line[4] != '-' ||
                      (line.compare(21, 4, "SNTP") != 0 && line.compare(21, 8, "Time TCP") != 0);
        }
    }
    return broken;
}

// ---- the connection flood ----

// A Time client as any: connect, read the 4 bytes.
bool TimeAnswered(uint16_t Port)
{
    TOsSocket socket;
    if (!socket.Create(TSocketKind::Stream) || !socket.Connect({Loopback, Port}, 5000))
        return false;
    char answer[4];
    int got = 0;
    while (got < 4 && socket.WaitReadable(5000) == TSocketWait::Ready) {
        const int n = socket.Receive(answer + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got == 4;
}

const char* Usage =
    "usage: service_sntp_bench\n"
    "As root, in a private network it makes itself: loads the service's own SNTP server and a\n"
    "chronyd beside it with the same clients and prints, for both, answers per second, loss, reply\n"
    "times, CPU time, system calls and log bytes per answer; then times 10,000 connects to the\n"
    "service's Time server.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "service_sntp_bench needs a private network: %s\n", why.c_str());
        return 1;
    }
    const std::string folder = "/tmp/tikkora-sntp-bench-" + std::to_string(getpid());
    const std::string logFolder = folder + "/log";
    std::filesystem::create_directories(logFolder);
    setenv("TIKKORA_ROOT", folder.c_str(), 1);

    int control[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0)
        return 1;
    const pid_t server = fork(); // while this process has one thread
    if (server == 0) {
        close(control[0]);
        Serve(control[1], logFolder);
    }
    close(control[1]);
    const int steer = control[0];
    const TSyscallCounter serverCalls(server);
    WriteLine(steer, "go");
    if (ReadLine(steer) != "ok") {
        std::fprintf(stderr, "the service's servers did not open\n");
        return 1;
    }
    auto chronyd = StartChronyd(folder);
    if (!chronyd) {
        std::fprintf(stderr, "chronyd did not start\n");
        return 1;
    }
    const TSyscallCounter chronydCalls(chronyd->Pid());
    if (!serverCalls.Works() || !chronydCalls.Works())
        std::printf("(system calls not counted: no tracepoint counter here)\n");

    std::printf("SNTP on loopback, %d requests in flight per client, %lld s per run; figures per answer; "
                "(x) against chronyd\n",
                InFlight, static_cast<long long>(RunTime.count()));
    std::printf("%-26s %2s  %17s\n", "server", "cl", "answers");
    const auto steerTo = [&](const std::string& Command) {
        WriteLine(steer, Command);
        return ReadLine(steer) == "ok";
    };
    for (const int clients : {1, 4, 16, 64}) {
        const TFigures chrony = Run(ChronydPort, clients, chronyd->Pid(), chronydCalls, logFolder);
        steerTo("off");
        const TFigures off = Run(SntpPort, clients, server, serverCalls, logFolder);
        steerTo("on 100");
        const TFigures logged = Run(SntpPort, clients, server, serverCalls, logFolder);
        steerTo("on 0");
        const TFigures unbounded = Run(SntpPort, clients, server, serverCalls, logFolder);
        steerTo("off");
        Print("chronyd -x", clients, chrony, chrony);
        Print("service, log off", clients, off, chrony);
        Print("service, default log", clients, logged, chrony);
        Print("service, default, no cap", clients, unbounded, chrony);
    }

    steerTo("on 100");
    const int threadsBefore = ThreadCount(server);
    const TConnectFlood flood = ConnectFlood({TimePort}, FloodConnections, server);
    const bool answered = TimeAnswered(TimePort);
    std::printf("Time TCP: %d connections at once from %d threads (%d made at once) in %.2f s; server threads %d "
                "before, at most %d meanwhile (bound %d connection threads); a normal client after them %s\n",
                FloodConnections, TConnectFlood::Threads, flood.Made, flood.Seconds, threadsBefore, flood.PeakThreads,
                TTikkoraService::MaxConnections, answered ? "answered" : "NOT answered");

    steerTo("quit");
    waitpid(server, nullptr, 0);
    size_t lines = 0;
    const size_t broken = BrokenLines(logFolder, lines);
    std::printf("server log: %zu lines, %zu not whole\n", lines, broken);
    chronyd.reset();
    std::filesystem::remove_all(folder);
    return broken == 0 && answered ? 0 : 1;
}
