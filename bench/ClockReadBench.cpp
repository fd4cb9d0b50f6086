// Times reading the wall clock through base/Clock.h: the machine's clock and the simulated
// one (whose offset comes from the state folder), in nanoseconds per read. Count the system
// calls of a run with `strace -c -f build/default/bench/clock_read_bench`.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Clock.h"
#include "base/Usage.h"

namespace {

constexpr int Reads = 2000000;

void Measure(const char* Clock)
{
    setenv("TIKKORA_CLOCK", Clock, 1);
    int64_t sum = ClockUtcMilliseconds(); // the first read maps the offset
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Reads; ++i)
        sum += ClockUtcMilliseconds();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    std::printf("%-10s %6.1f ns per read  (%lld)\n", Clock, took.count() / Reads, static_cast<long long>(sum % 10));
}

const char* Usage =
    "usage: clock_read_bench\n"
    "Prints the nanoseconds per read of the machine's clock and of the simulated clock, both read\n"
    "through base/Clock.h.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    std::string root = (std::filesystem::temp_directory_path() / "tikkora-clock-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    setenv("TIKKORA_ROOT", root.c_str(), 1);
    Measure("system");
    Measure("simulated");
    std::filesystem::remove_all(root);
    return 0;
}
