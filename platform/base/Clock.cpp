#include "Clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Paths.h"
#include "StateFolder.h"

namespace {

int64_t ReadClockMs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The simulated clock's offset is an 8-byte file of the run-time folder that every process of
// the state folder maps: setting the clock stores into the shared mapping, so reading it costs
// no system call. The file is made once and never replaced (a replaced file would leave the
// other processes reading the old one); a file of another size, left by an older version,
// is replaced by a new one holding 0.
struct TOffsetMap {
    std::string Root; // the TIKKORA_ROOT it belongs to
    int64_t* Offset;  // in the shared mapping
    bool Writable;
};

const char* RootKey()
{
    const char* root = std::getenv("TIKKORA_ROOT");
    return root ? root : "";
}

constexpr const char* OffsetFileName = "simulated-clock";

// Publishes a new file holding 0 at Path (in the run-time folder just checked, which no one else can
// change): linked in when none exists, renamed over a stale one. False when no file can be made
// there (a folder of root's, for another user).
bool MakeOffsetFile(const std::string& Path, bool ReplaceStale)
{
    std::string temp = Path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const int64_t zero = 0;
    // Every process of the state folder reads the offset, whoever it runs as.
    const bool written = fchmod(fd, 0644) == 0 && write(fd, &zero, sizeof zero) == sizeof zero;
    if (close(fd) == 0 && written) {
        // A failure leaves no file or another process's (link's EEXIST: it made one meanwhile),
        // which the caller's next look finds.
        [[maybe_unused]] const int published =
            ReplaceStale ? std::rename(temp.c_str(), Path.c_str()) : link(temp.c_str(), Path.c_str());
    }
    unlink(temp.c_str());
    return true;
}

// Null when the file can neither be found nor made (the offset is 0 then), also when the
// run-time folder is refused (StateFolder.h).
int64_t* MapOffsetFile(bool& Writable)
{
    const TStateFolder folder(RuntimeDir(), 0755);
    if (!folder.IsOpen())
        return nullptr;
    const std::string path = RuntimeDir() + "/" + OffsetFileName;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Writable = true;
        int fd = openat(folder.Fd(), OffsetFileName, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == EACCES) {
            Writable = false;
            fd = openat(folder.Fd(), OffsetFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) {
            if (errno != ENOENT)
                return nullptr;
            if (!MakeOffsetFile(path, false))
                return nullptr;
            continue;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size != sizeof(int64_t) || !S_ISREG(st.st_mode)) {
            close(fd);
            if (!Writable)
                return nullptr;
            if (!MakeOffsetFile(path, true))
                return nullptr;
            continue;
        }
        void* map = mmap(nullptr, sizeof(int64_t), PROT_READ | (Writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
        close(fd);
        return map == MAP_FAILED ? nullptr : static_cast<int64_t*>(map);
    }
    return nullptr;
}

// The mapping of the current state folder. Mappings are kept for the life of the process, so
// that a reader may use one without a lock; the last one used is found without a lock too.
const TOffsetMap* OffsetMap()
{
    static std::atomic<const TOffsetMap*> lastUsed{nullptr};
    const char* root = RootKey();
    const TOffsetMap* last = lastUsed.load(std::memory_order_acquire);
    if (last && last->Root == root)
        return last;

    static std::mutex lock;
    static std::vector<std::unique_ptr<TOffsetMap>> maps;
    std::lock_guard guard(lock);
    auto found = std::find_if(maps.begin(), maps.end(), [&](const auto& m) { return m->Root == root; });
    if (found == maps.end()) {
        bool writable = false;
        int64_t* offset = MapOffsetFile(writable);
        if (!offset)
            return nullptr; // tried again at the next read
        found = maps.insert(maps.end(), std::make_unique<TOffsetMap>(TOffsetMap{root, offset, writable}));
    }
    lastUsed.store(found->get(), std::memory_order_release);
    return found->get();
}

} // namespace

TClockBackend ClockBackend()
{
    const char* value = std::getenv("TIKKORA_CLOCK");
    if (!value || std::string_view(value) == "system")
        return TClockBackend::System;
    if (std::string_view(value) == "simulated")
        return TClockBackend::Simulated;
    // A misspelt "simulated" must not quietly set this machine's clock.
    std::fprintf(stderr, "TIKKORA_CLOCK=\"%s\" is no clock: use \"system\" or \"simulated\"\n", value);
    _exit(2);
}

int64_t SimulatedClockOffset()
{
    const TOffsetMap* map = OffsetMap();
    return map ? std::atomic_ref<int64_t>(*map->Offset).load(std::memory_order_relaxed) : 0;
}

bool SetSimulatedClockOffset(int64_t Milliseconds)
{
    const TOffsetMap* map = OffsetMap();
    if (!map || !map->Writable)
        return false;
    std::atomic_ref<int64_t>(*map->Offset).store(Milliseconds, std::memory_order_relaxed);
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
