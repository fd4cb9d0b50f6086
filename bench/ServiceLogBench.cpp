// What a busy time server's logging costs: four threads write log lines as the service does, to
// the client log (every line re-reads the settings, opens the day's file, appends and closes it,
// one line at a time across the process) and to the server log (queued to its writer thread; the
// time ends once the queue is written), and the program prints lines per second for each.
//
//   service_log_bench [lines per thread (default 20000)] [folder (default a new one in /tmp)]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Usage.h"
#include "service/Servicelog.h"

namespace {

const char* Usage =
    "usage: service_log_bench [LINES [FOLDER]]\n"
    "Prints how many log lines per second four threads write to the client log and to the server\n"
    "log, LINES each (20000 unless given), in FOLDER (a new one in /tmp unless given).\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    constexpr int ThreadCount = 4;
    const int linesPerThread = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::string folder = argc > 2 ? argv[2] : "/tmp/tikkora-log-bench-XXXXXX";
    if (argc <= 2 && !mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::create_directories(folder);

    TATikkoraSettings settings; // the defaults log client and server requests
    settings.LogPath = folder;
    std::mutex settingsLock; // as the worker guards its settings against a reload
    const TSettingsReader reader = [&](const TSettingsRead& Read) {
        const std::lock_guard lock(settingsLock);
        Read(settings);
    };

    for (const char* role : {"c", "s"}) {
        const auto start = std::chrono::steady_clock::now();
        {
            const TServiceLog log(reader);
            std::vector<std::thread> threads;
            for (int t = 0; t < ThreadCount; ++t)
                threads.emplace_back([&log, t, linesPerThread, role] {
                    const std::string host = "192.168.1." + std::to_string(10 + t);
                    for (int i = 0; i < linesPerThread; ++i)
                        log.WriteLog(2, "SNTP", host, "-->", "Received time: 2026-12-11 10:59:29 UTC, difference 12 ms",
                                     role);
                });
            for (std::thread& thread : threads)
                thread.join();
        } // the server log's queue is written
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int lines = ThreadCount * linesPerThread;
        std::printf("%d %s log lines from %d threads in %.3f s: %.0f lines/s (%.2f us per line)\n", lines,
                    role[0] == 'c' ? "client" : "server", ThreadCount, seconds, lines / seconds, seconds * 1e6 / lines);
    }
    if (argc <= 2)
        std::filesystem::remove_all(folder);
    return 0;
}
