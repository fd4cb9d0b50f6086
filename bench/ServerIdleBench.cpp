// What idle servers cost: a datagram server and a stream server with 50 connections held open
// (no OnClientWrite handler), on loopback, left alone for 10 s. Prints the context switches
// the process's threads made meanwhile (from /proc) and the CPU time they used.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Usage.h"
#include "net/Asocket.h"
#include "os/Socket.h"

namespace {

// Measures what two idle loopback servers cost: each server gets a port the kernel picked, then 50
// plain stream sockets connect to the stream server and stay open. Once the stream server reports
// at least 50 threads and a settling second has passed, it takes a baseline of context switches
// and process CPU time. After a 10-second sleep it prints the differences.
constexpr uint32_t Loopback = 0x7F000001;
constexpr int HeldConnections = 50;

// The voluntary and involuntary context switches of every thread of this process.
long long ContextSwitches()
{
    long long total = 0;
    // Every thread of the process shows up as a directory here, so the total covers the server
    // threads as well as main.
    DIR* tasks = opendir("/proc/self/task");
    // Returns -1 when /proc cannot be read; the caller subtracts it like any other count.
    if (!tasks)
        return -1;
    while (const dirent* task = readdir(tasks)) {
        // Skips "." and "..", which are not thread directories.
        if (task->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
        // Both "voluntary_ctxt_switches:" and "nonvoluntary_ctxt_switches:" contain the searched
        // text, so each thread adds both kinds.
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    closedir(tasks);
    return total;
}

double ProcessCpuSeconds()
{
    timespec t{};
    // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of all the process's threads, not only this
    // one.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

uint16_t FreePort(TSocketKind Kind)
{
    TOsSocket probe;
    probe.Create(Kind);
    // Binding to port 0 lets the kernel choose a free port, which LocalAddress then reads back.
    probe.Bind({Loopback, 0});
    TSocketAddress address;
    probe.LocalAddress(address);
    return address.Port;
}

const char* Usage =
    "usage: server_idle_bench\n"
    "Prints the context switches and CPU time of a datagram server and a stream server with 50 open\n"
    "connections left alone for 10 seconds.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    TAServerSocket datagrams(nullptr), streams(nullptr);
    datagrams.Type = stDatagram;
    datagrams.OnDatagram = [](TObject*, TAServerDatagramSocket*) {};
    streams.OnClientRead = [](TObject*, TAServerClientSocket* Client) { Client->ReceiveText(); };
    for (TAServerSocket* server : {&datagrams, &streams}) {
        server->UseIp = "127.0.0.1";
        server->Port = FreePort(server == &datagrams ? TSocketKind::Datagram : TSocketKind::Stream);
        server->Open();
        if (!server->Active()) {
            std::fprintf(stderr, "a server did not open (error %d)\n", server->LastError());
            return 1;
        }
    }
    std::vector<std::unique_ptr<TOsSocket>> held;
    for (int i = 0; i < HeldConnections; ++i) {
        held.push_back(std::make_unique<TOsSocket>());
        held.back()->Create(TSocketKind::Stream);
        held.back()->Connect({Loopback, static_cast<uint16_t>(streams.Port)}, 2000);
    }
    // Polls every 10 ms until the stream server runs at least as many threads as there are held
    // connections.
    while (streams.NumThreads() < HeldConnections)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the start-up settles

    // The baseline is taken only now, so connecting and thread start-up stay out of the measured
    // interval.
    const long long switches = ContextSwitches();
    const double cpu = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // This thread's own sleep counts one switch.
    std::printf("idle 10 s: a datagram server and a stream server with %d open connections, %d threads: "
                "%lld context switches, %.4f s CPU (%.3f %% of a core)\n",
                HeldConnections, streams.NumThreads() + 3, ContextSwitches() - switches - 1, ProcessCpuSeconds() - cpu,
                (ProcessCpuSeconds() - cpu) / 10 * 100);
    return 0;
}
