// How well an SNTP query measures the local clock: asks a chronyd on loopback (inside a
// private network) many times with the local clock simulated 3 s ahead, and prints the median
// and 99th percentile of the offset error and of the exchange time; then does the same with
// ntpdig against the same chronyd, on the machine's clock (true offset 0).
// Needs root (for the private network). Run it without the right to set the clock:
//   setpriv --bounding-set -sys_time --inh-caps -sys_time build/default/bench/timequery_bench [queries]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/Atimeclient.h"
#include "base/Clock.h"
#include "base/Usage.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"

namespace {

constexpr int64_t SimulatedOffsetMs = 3000;

struct TFigures {
    std::vector<double> offsetErrorMs; // absolute
    std::vector<double> exchangeMs;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

double ShareWithin(const std::vector<double>& values, double limit)
{
    const auto n = std::count_if(values.begin(), values.end(), [&](double v) { return v <= limit; });
    return values.empty() ? NAN : 100.0 * static_cast<double>(n) / static_cast<double>(values.size());
}

void Print(const char* name, const TFigures& f, int asked)
{
    std::printf("%-7s %4zu/%-4d answered | offset error ms: median %.3f p99 %.3f max %.3f, within 1 ms %.1f%% | "
                "exchange ms: median %.3f p99 %.3f\n",
                name, f.offsetErrorMs.size(), asked, Percentile(f.offsetErrorMs, 50), Percentile(f.offsetErrorMs, 99),
                Percentile(f.offsetErrorMs, 100), ShareWithin(f.offsetErrorMs, 1.0), Percentile(f.exchangeMs, 50),
                Percentile(f.exchangeMs, 99));
}

// Exchange time: the whole GetTime call (socket, request, wait, answer, decode).
TFigures Ours(int queries)
{
    SetSimulatedClockOffset(SimulatedOffsetMs);
    TATimeClient client(nullptr);
    client.Address = "127.0.0.1";
    client.Protocol = tpSntp;
    TFigures f;
    for (int i = 0; i < queries; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = client.GetTime();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!ok)
            continue;
        f.offsetErrorMs.push_back(std::fabs(static_cast<double>(client.SntpData.LocalClockOffset() + SimulatedOffsetMs)));
        f.exchangeMs.push_back(took.count());
    }
    SetSimulatedClockOffset(0);
    return f;
}

// ntpdig -d prints the four timestamps of its exchange, last in seconds with microseconds.
// Exchange time: from its send (t1) to its receipt (t4).
TFigures Ntpdig(int queries)
{
    TFigures f;
    for (int i = 0; i < queries; ++i) {
        FILE* out = popen("ntpdig -d 127.0.0.1 2>&1", "r");
        if (!out)
            break;
        char line[512];
        double t1 = 0, t2 = 0, t3 = 0, t4 = 0, a, b;
        bool first = false, second = false;
        while (std::fgets(line, sizeof line, out)) {
            if (std::sscanf(line, " org t1: %lf rec t2: %lf", &a, &b) == 2)
                t1 = a, t2 = b, first = true;
            else if (std::sscanf(line, " xmt t3: %lf dst t4: %lf", &a, &b) == 2)
                t3 = a, t4 = b, second = true;
        }
        pclose(out);
        if (!first || !second)
            continue;
        f.offsetErrorMs.push_back(std::fabs(((t2 - t1) + (t3 - t4)) / 2 * 1000));
        f.exchangeMs.push_back((t4 - t1) * 1000);
    }
    return f;
}

const char* Usage =
    "usage: timequery_bench [QUERIES]\n"
    "As root, in a private network it makes itself: asks a chronyd on loopback QUERIES times (1000\n"
    "unless given) and prints the offset error and exchange time beside ntpdig's.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const int queries = argc > 1 ? std::atoi(argv[1]) : 1000;
    char root[] = "/tmp/tikkora-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("TIKKORA_ROOT", root, 1);
    setenv("TIKKORA_CLOCK", "simulated", 1);

    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "timequery_bench: %s\n", why.c_str());
        return 1;
    }
    int status = 1;
    if (auto chronyd = StartChronyd(root)) {
        std::printf("SNTP queries to chronyd on 127.0.0.1, local clock simulated %lld ms ahead for ours\n",
                    static_cast<long long>(SimulatedOffsetMs));
        Print("ours", Ours(queries), queries);
        Print("ntpdig", Ntpdig(queries), queries);
        status = 0;
    } else {
        std::fprintf(stderr, "timequery_bench: chronyd did not start\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
