// Times the time service's once-a-second registry poll: open the settings key, read
// "TimeStamp" and "MustUpdate", and when an update request is there, take it (read and
// delete it in one transaction). Runs on a store of its own in a temporary folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Usage.h"
#include "os/Registry.h"
#include "settings/Data.h"

namespace {

// With RequestEvery at 10, the 20000 rounds hold 2000 rounds that set a request, and main exits 0
// only when exactly that many polls serve one.
constexpr int Rounds = 20000;
constexpr int RequestEvery = 10; // every tenth round finds a request

// Returns the request value taken, or 0 when the key cannot be opened or holds no MustUpdate.
// Stamp changes only when TimeStamp is present, so it otherwise keeps the value from an earlier
// round.
int Poll(int32_t& Stamp)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, false))
        return 0;
    if (reg.ValueExists("TimeStamp"))
        Stamp = reg.ReadInteger("TimeStamp");
    if (!reg.ValueExists("MustUpdate"))
        return 0;
    // MustUpdate is checked again once the transaction is open, so a value gone since the first
    // check reads as 0 instead of being read; the delete and commit run either way.
    TRegistryTransaction take(reg, rtmWrite);
    const int request = reg.ValueExists("MustUpdate") ? reg.ReadInteger("MustUpdate") : 0;
    reg.DeleteValue("MustUpdate");
    take.Commit();
    return request;
}

// Micros comes by value, so sorting leaves the caller's vector in round order. With 2000 values
// the median is index 1000 and the 99th percentile index 1980; the min keeps a one-value vector at
// index 0.
void Report(const char* What, std::vector<double> Micros)
{
    std::sort(Micros.begin(), Micros.end());
    const double median = Micros[Micros.size() / 2];
    const double p99 = Micros[std::min(Micros.size() - 1, Micros.size() * 99 / 100)];
    std::printf("%-28s rounds %6zu   median %7.1f us   99th percentile %7.1f us\n", What, Micros.size(), median, p99);
}

const char* Usage =
    "usage: settings_poll\n"
    "Times the service's once-a-second look at the settings key (\"TimeStamp\", \"MustUpdate\") and\n"
    "prints the median and 99th percentile.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    // mkdtemp fills in the XXXXXX in place, which is why it gets the string's writable buffer.
    std::string root = (std::filesystem::temp_directory_path() / "tikkora-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    // Set before the settings object is built and saved, so the settings and every Poll work under
    // this new folder.
    setenv("TIKKORA_ROOT", root.c_str(), 1);

    TATikkoraSettings settings;
    for (int i = 0; i < 10; ++i)
        settings.HostList().Add("time" + std::to_string(i) + ".example=0");
    settings.Save();

    std::vector<double> all, withRequest;
    int32_t stamp = 0;
    int served = 0;
    for (int round = 0; round < Rounds; ++round) {
        const bool request = round % RequestEvery == 0;
        if (request)
            settings.RequestUpdate(false);
        // Only Poll is timed; the RequestUpdate that sets up a request stays outside the measured
        // span.
        const auto start = std::chrono::steady_clock::now();
        // A round counts as served only when Poll returns a positive request.
        served += Poll(stamp) > 0;
        const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        all.push_back(micros);
        if (request)
            withRequest.push_back(micros);
    }
    std::printf("settings poll (stamp %d, %d requests served)\n", stamp, served);
    Report("every round", all);
    Report("rounds that take a request", withRequest);
    // The temporary store is removed before the exit status is decided.
    std::filesystem::remove_all(root);
    return served == Rounds / RequestEvery ? 0 : 1;
}
