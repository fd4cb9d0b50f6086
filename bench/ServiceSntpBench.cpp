// The service's SNTP server beside chronyd, under the same load in the same run, inside a
// private network (needs root): chronyd -x serves port 123, the service's server port 12300.
// Client threads each keep a few requests in flight and send a new one for every answer; a
// request unanswered within 200 ms counts as lost. For 1 to 64 clients the program prints the
// answered requests per second, the loss and the median and 99th percentile reply times, for
// chronyd, for the service with its server log off, and with the default log levels (then it
// checks that every logged line is whole). Each run lasts 3 seconds.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "os/Socket.h"
#include "service/Tikkoraserv.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t Loopback = 0x7F000001;
constexpr auto RunTime = std::chrono::seconds(3);
constexpr auto LostAfter = std::chrono::milliseconds(200);
constexpr int InFlight = 4;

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

struct TFigures {
    double PerSecond, LossPercent, Median, P99;
};

TFigures Run(uint16_t Port, int Clients)
{
    std::vector<TResult> results(static_cast<size_t>(Clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (TResult& result : results)
        threads.emplace_back(Client, Port, start + RunTime, std::ref(result));
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    int64_t lost = 0;
    for (const TResult& r : results) {
        all.insert(all.end(), r.Micros.begin(), r.Micros.end());
        lost += r.Lost;
    }
    std::sort(all.begin(), all.end());
    const size_t n = all.size();
    return {n / seconds, n + lost ? 100.0 * lost / double(n + lost) : 0, n ? all[n / 2] : 0.0,
            n ? all[std::min(n - 1, n * 99 / 100)] : 0.0};
}

void Print(const char* Who, int Clients, const TFigures& F)
{
    std::printf("%-22s clients %2d  %9.0f answers/s  loss %6.3f %%  median %7.1f us  p99 %8.1f us\n", Who, Clients,
                F.PerSecond, F.LossPercent, F.Median, F.P99);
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
            broken += line.size() < 67 || line.back() != '\r' || line[4] != '-' || line.compare(21, 4, "SNTP") != 0;
        }
    }
    return broken;
}

} // namespace

int main()
{
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "service_sntp_bench needs a private network: %s\n", why.c_str());
        return 1;
    }
    const std::string folder = "/tmp/tikkora-sntp-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder + "/log");
    setenv("TIKKORA_ROOT", folder.c_str(), 1);

    auto chronyd = StartChronyd(folder);
    if (!chronyd) {
        std::fprintf(stderr, "chronyd did not start\n");
        return 1;
    }
    TComponent owner(nullptr);
    TTikkoraService worker(&owner, {12300, 3700, 1300, 12300});
    worker.ChangeClockStatus([](TATikkoraClockStatus& Status, TTikkoraService::TServedSync& Served) {
        Status.Addr = "127.0.0.1";
        Served = {true, 0, 0, GetTickCount64()};
    });
    const auto logging = [&](bool On) {
        worker.ChangeSettings([&](TATikkoraSettings& Settings) {
            Settings.LogPath = folder + "/log";
            Settings.Flags.set(fLogMode, On); // the default levels: errors and requests
        });
    };
    worker.SntpServer->SetActive(true);
    if (!worker.SntpServer->Active()) {
        std::fprintf(stderr, "the service's SNTP server did not open\n");
        return 1;
    }

    std::printf("SNTP server on loopback, %d requests in flight per client, %lld s per run\n", InFlight,
                static_cast<long long>(RunTime.count()));
    double bestChrony = 0, bestOff = 0, bestLogged = 0;
    for (const int clients : {1, 4, 16, 64}) {
        const TFigures chrony = Run(123, clients);
        logging(false);
        const TFigures off = Run(12300, clients);
        logging(true);
        const TFigures logged = Run(12300, clients);
        logging(false);
        Print("chronyd -x", clients, chrony);
        Print("service, log off", clients, off);
        Print("service, default log", clients, logged);
        bestChrony = std::max(bestChrony, chrony.PerSecond);
        bestOff = std::max(bestOff, off.PerSecond);
        bestLogged = std::max(bestLogged, logged.PerSecond);
    }
    size_t lines = 0;
    const size_t broken = BrokenLines(folder + "/log", lines);
    std::printf("at saturation: chronyd %.0f/s, service log off %.0f/s (%.2f x chronyd), default log %.0f/s "
                "(%.2f x chronyd)\n",
                bestChrony, bestOff, bestOff / bestChrony, bestLogged, bestLogged / bestChrony);
    std::printf("server log: %zu lines, %zu not whole\n", lines, broken);
    worker.SntpServer->SetActive(false);
    chronyd.reset();
    std::filesystem::remove_all(folder);
    return broken == 0 ? 0 : 1;
}
