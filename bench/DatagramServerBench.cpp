// Load on the datagram server: client threads on loopback send SNTP requests to a
// TAServerSocket of type stDatagram whose handler answers each as an SNTP server does (read
// the request, build the 48-byte reply, send it back), each client waiting for its answer
// before the next request. Prints the answered requests per second and the reply times for
// several numbers of clients. Bounded in time; loopback only.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "SntpAnswer.h"
#include "base/Usage.h"
#include "net/Asntpdata.h"
#include "net/Asocket.h"
#include "os/Socket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t Loopback = 0x7F000001;
constexpr auto RunTime = std::chrono::seconds(3);
constexpr int AnswerWaitMs = 1000;

struct TResult {
    int64_t Sent = 0;
    int64_t Lost = 0;
    std::vector<double> Micros;
};

// One client: request, wait for the answer, again, until the time is up.
void Client(uint16_t Port, Clock::time_point End, TResult& Result)
{
    TOsSocket socket;
    if (!socket.Create(TSocketKind::Datagram) || !socket.Bind({Loopback, 0}))
        return;
    std::array<uint8_t, SntpPacketSize> request{}, answer{};
    request[0] = 0x1B;
    for (uint64_t sequence = 1; Clock::now() < End; ++sequence) {
        std::memcpy(&request[40], &sequence, sizeof sequence);
        const auto start = Clock::now();
        socket.SendTo(request.data(), SntpPacketSize, {Loopback, Port});
        ++Result.Sent;
        bool answered = false;
        while (!answered && socket.WaitReadable(AnswerWaitMs) == TSocketWait::Ready) {
            TSocketAddress from;
            answered = socket.ReceiveFrom(answer.data(), SntpPacketSize, from) == SntpPacketSize &&
                       std::memcmp(&answer[24], &sequence, sizeof sequence) == 0;
        }
        if (answered)
            Result.Micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        else
            ++Result.Lost;
    }
}

void Run(uint16_t Port, int Clients)
{
    std::vector<TResult> results(static_cast<size_t>(Clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end = start + RunTime;
    for (TResult& result : results)
        threads.emplace_back(Client, Port, end, std::ref(result));
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    TResult all;
    for (const TResult& r : results) {
        all.Sent += r.Sent;
        all.Lost += r.Lost;
        all.Micros.insert(all.Micros.end(), r.Micros.begin(), r.Micros.end());
    }
    std::sort(all.Micros.begin(), all.Micros.end());
    const size_t n = all.Micros.size();
    const double median = n ? all.Micros[n / 2] : 0;
    const double p99 = n ? all.Micros[std::min(n - 1, n * 99 / 100)] : 0;
    std::printf("clients %3d   answered %8zu   lost %4lld   %9.0f answers/s   median %7.1f us   99th percentile %7.1f us\n",
                Clients, n, static_cast<long long>(all.Lost), n / seconds, median, p99);
}

const char* Usage =
    "usage: datagram_server_bench\n"
    "Drives a datagram server that answers SNTP requests with 1 to 64 client threads on loopback,\n"
    "3 seconds each, and prints the answered requests per second and the median and 99th percentile\n"
    "reply times.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    // A free port of the system's choice.
    TOsSocket probe;
    probe.Create(TSocketKind::Datagram);
    probe.Bind({Loopback, 0});
    TSocketAddress address;
    probe.LocalAddress(address);
    probe.Close();

    TAServerSocket server(nullptr);
    server.Type = stDatagram;
    server.UseIp = "127.0.0.1";
    server.Port = address.Port;
    server.Timeout = 5000;
    server.OnDatagram = AnswerSntp;
    server.Open();
    if (!server.Active()) {
        std::fprintf(stderr, "the server did not open (error %d)\n", server.LastError());
        return 1;
    }
    std::printf("datagram server on 127.0.0.1:%d, SNTP answers, %lld s per run\n", server.Port,
                static_cast<long long>(RunTime.count()));
    for (const int clients : {1, 4, 16, 64})
        Run(address.Port, clients);
    server.Close();
    return 0;
}
