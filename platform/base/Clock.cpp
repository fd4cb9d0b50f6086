#include "Clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Paths.h"

namespace {

int64_t ReadClockMs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string OffsetFile() { return RuntimeDir() + "/simulated-clock"; }

} // namespace

TClockBackend ClockBackend()
{
    const char* value = std::getenv("TIKKORA_CLOCK");
    return value && std::string_view(value) == "simulated" ? TClockBackend::Simulated : TClockBackend::System;
}

int64_t SimulatedClockOffset()
{
    FILE* f = std::fopen(OffsetFile().c_str(), "r");
    if (!f)
        return 0;
    long long offset = 0;
    if (std::fscanf(f, "%lld", &offset) != 1)
        offset = 0;
    std::fclose(f);
    return offset;
}

bool SetSimulatedClockOffset(int64_t Milliseconds)
{
    // Written to a new file and renamed over the old one: readers see the old or the new offset.
    if (!ForceDirectories(RuntimeDir()))
        return false;
    const std::string path = OffsetFile();
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(Milliseconds) + "\n";
    // Every process of the state folder reads the offset, whoever it runs as.
    const bool written = fchmod(fd, 0644) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

int64_t ClockUtcMilliseconds() { return ClockFromSystemMilliseconds(ReadClockMs(CLOCK_REALTIME)); }

int64_t ClockFromSystemMilliseconds(int64_t SystemUnixMilliseconds)
{
    return ClockBackend() == TClockBackend::Simulated ? SystemUnixMilliseconds + SimulatedClockOffset()
                                                      : SystemUnixMilliseconds;
}

bool ClockSetUtcMilliseconds(int64_t UnixMilliseconds, int& ErrorCode, std::string& ErrorText)
{
    if (ClockBackend() == TClockBackend::Simulated) {
        if (!SetSimulatedClockOffset(UnixMilliseconds - ReadClockMs(CLOCK_REALTIME))) {
            ErrorCode = 5;
            ErrorText = "Access is denied.";
            return false;
        }
        ErrorCode = 0;
        ErrorText.clear();
        return true;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(UnixMilliseconds / 1000);
    ts.tv_nsec = static_cast<long>(UnixMilliseconds % 1000) * 1000000;
    if (UnixMilliseconds < 0 || clock_settime(CLOCK_REALTIME, &ts) != 0) {
        const int err = UnixMilliseconds < 0 ? EINVAL : errno;
        if (err == EPERM) {
            ErrorCode = 1314;
            ErrorText = "A required privilege is not held by the client.";
        } else {
            ErrorCode = 87;
            ErrorText = "The parameter is incorrect.";
        }
        return false;
    }
    ErrorCode = 0;
    ErrorText.clear();
    return true;
}

TTimeZoneId GetTimeZoneInformation(TTimeZoneInformation& Info)
{
    const time_t now = static_cast<time_t>(ClockUtcMilliseconds() / 1000);
    tzset(); // TZ may have changed since the last call
    tm local{};
    localtime_r(&now, &local);
    Info.Bias = static_cast<int>(timezone / 60);
    Info.StandardBias = 0;
    if (local.tm_isdst > 0) {
        Info.DaylightBias = static_cast<int>(-local.tm_gmtoff / 60) - Info.Bias;
        return TIME_ZONE_ID_DAYLIGHT;
    }
    Info.DaylightBias = daylight ? -60 : 0;
    return daylight ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN;
}

int ClockBiasMinutes(int64_t UtcMilliseconds)
{
    const time_t at = static_cast<time_t>(UtcMilliseconds / 1000);
    tzset();
    tm local{};
    localtime_r(&at, &local);
    return static_cast<int>(-local.tm_gmtoff / 60);
}

std::string ClockZoneAbbreviation(int64_t UtcMilliseconds)
{
    const time_t at = static_cast<time_t>(UtcMilliseconds / 1000);
    tzset();
    tm local{};
    localtime_r(&at, &local);
    return local.tm_zone ? local.tm_zone : "";
}

uint64_t GetTickCount64() { return static_cast<uint64_t>(ReadClockMs(CLOCK_MONOTONIC)); }
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }
