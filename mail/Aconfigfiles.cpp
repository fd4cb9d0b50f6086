/*
 * Provides file helpers for the remote-configuration code. They convert between local date-times
 * and packed DOS date-times, confine supplied names to a folder, match and list by Windows masks,
 * keep numbered backups and create exclusive draft files. FindFiles and DescribeEntry both build
 * on the entry facts from os/Files and the DOS packing. FileSetDate unpacks through
 * FileDateToDateTime and mktime to set a file's time.
 */
#include "Aconfigfiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "os/Files.h"

namespace fs = std::filesystem;

namespace {

bool HasWildcard(const std::string& Text) { return Text.find_first_of("*?") != std::string::npos; }

char Fold(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// At a '*' the matcher recursively tries the rest of the mask at every later position of Name, the
// end included. So 'a*c' matches 'abc' by trying 'bc' and then 'c'. Letter case is folded for
// ASCII only.
bool Match(const char* Name, const char* Mask)
{
    for (; *Mask; ++Mask, ++Name) {
        if (*Mask == '*') {
            for (const char* rest = Name;; ++rest) {
                if (Match(rest, Mask + 1))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        // A '*' always returns from its loop, so only '?' and literal characters reach this test,
        // and '?' still needs some character to be present.
        if (!*Name || (*Mask != '?' && Fold(*Mask) != Fold(*Name)))
            return false;
    }
    return !*Name;
}

} // namespace

int32_t DateTimeToFileDate(TDateTime Value)
{
    const TDateTimeParts parts = DecodeDateTime(Value);
    if (parts.Year < 1980 || parts.Year > 2107)
        return 0;
    // For example, 2024-03-15 packs to (44 << 9) | (3 << 5) | 15 = 22639 in the high word. Seconds
    // are halved, so 59 s is stored as 29.
    const uint32_t date = static_cast<uint32_t>(((parts.Year - 1980) << 9) | (parts.Month << 5) | parts.Day);
    const uint32_t time = static_cast<uint32_t>((parts.Hour << 11) | (parts.Minute << 5) | (parts.Second / 2));
    // From 2044 on, the year field reaches 64, which sets bit 31, so the result is negative.
    return static_cast<int32_t>(date << 16 | time);
}

TDateTime FileDateToDateTime(int32_t FileDate)
{
    const uint32_t value = static_cast<uint32_t>(FileDate);
    const uint32_t date = value >> 16;
    const uint32_t time = value & 0xFFFF;
    TDateTime result = 0;
    // result starts at 0, the value FileSetDate takes as no date.
    TryEncodeDateTime(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
                      static_cast<int>(date & 31), static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                      static_cast<int>((time & 31) * 2), 0, result);
    return result;
}

int32_t FileAge(const std::string& Path)
{
    TEntryFacts facts;
    // Passing true follows a symbolic link, so a link reports its target's time.
    return GetEntryFacts(Path, true, facts) ? DateTimeToFileDate(UtcMsToLocalDateTime(facts.LastWriteUtcMs)) : -1;
}

bool FileSetDate(const std::string& Path, int32_t FileDate)
{
    const TDateTime local = FileDateToDateTime(FileDate);
    if (FileDate == 0 || local == 0)
        return false;
    const TDateTimeParts parts = DecodeDateTime(local);
    std::tm tm{};
    tm.tm_year = parts.Year - 1900;
    tm.tm_mon = parts.Month - 1;
    tm.tm_mday = parts.Day;
    tm.tm_hour = parts.Hour;
    tm.tm_min = parts.Minute;
    tm.tm_sec = parts.Second;
    tm.tm_isdst = -1; // the zone's rule for that day
    // mktime reads tm as local time and returns seconds since the epoch, or -1 when it cannot.
    const std::time_t utc = std::mktime(&tm);
    if (utc == -1)
        return false;
    std::error_code error;
    // from_sys converts the system-clock time into the file clock that last_write_time needs. The
    // error_code overload reports failure without throwing.
    fs::last_write_time(Path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(utc)), error);
    return !error;
}

std::string ContainedPath(const std::string& Folder, const std::string& Name, bool MayBeTheFolder)
{
    std::string name = Name;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // These names are rejected before the disk is touched: a leading slash, and '..' anywhere,
    // even inside a name such as 'a..b'.
    if (Folder.empty() || (name.empty() && !MayBeTheFolder) || name.front() == '/' ||
        name.find("..") != std::string::npos)
        return {};
    std::error_code error;
    // weakly_canonical resolves links in the parts that exist. A name that leads out through a
    // link therefore resolves outside base and fails the prefix test below.
    const fs::path base = fs::weakly_canonical(Folder, error);
    if (error)
        return {};
    const fs::path full = name.empty() ? base : fs::weakly_canonical(base / name, error);
    if (error)
        return {};
    const std::string baseText = base.string();
    const std::string fullText = full.string();
    if (fullText == baseText)
        return MayBeTheFolder ? fullText : std::string();
    // The trailing slash keeps a sibling such as '/data/box2' from passing as inside '/data/box'.
    const std::string prefix = baseText.back() == '/' ? baseText : baseText + "/";
    return fullText.rfind(prefix, 0) == 0 ? fullText : std::string();
}

bool MatchesMask(const std::string& Name, const std::string& Mask)
{
    // '*.*' becomes '*' so that names without a dot also match.
    return Match(Name.c_str(), Mask == "*.*" ? "*" : Mask.c_str());
}

std::vector<TFoundFile> FindFiles(const std::string& Folder, const std::string& Mask, bool& Found)
{
    std::vector<TFoundFile> found;
    // Found starts true when a wildcard mask would match '.' or '..', which directory_iterator
    // never lists.
    Found = HasWildcard(Mask) && (MatchesMask(".", Mask) || MatchesMask("..", Mask));
    std::error_code error;
    // The loop stops at the first iterator error and returns what it has found so far.
    for (fs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!MatchesMask(name, Mask))
            continue;
        TFoundFile file;
        file.Name = name;
        // An entry whose facts cannot be read, such as one removed after listing, is skipped.
        if (DescribeEntry(it->path().string(), false, file)) {
            found.push_back(file);
            Found = true;
        }
    }
    return found;
}

bool DescribeEntry(const std::string& Path, bool FollowLink, TFoundFile& File)
{
    TEntryFacts facts;
    if (!GetEntryFacts(Path, FollowLink, facts))
        return false;
    File.Folder = facts.Folder;
    File.Link = facts.Link;
    File.Size = facts.Size;
    File.Time = DateTimeToFileDate(UtcMsToLocalDateTime(facts.LastWriteUtcMs));
    return true;
}

bool BackupFile(const std::string& Path, int Level)
{
    const size_t slash = Path.rfind('/');
    const size_t dot = Path.rfind('.');
    // A dot before the last slash is not used: '/a.b/c' keeps the whole path as base, while
    // 'x.txt' gives 'x.'.
    const std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? Path.substr(0, dot + 1) : Path;
    std::error_code error;
    // The loop works from the oldest generation down, so each rename has a free target. With Level
    // 3, 002 goes to 003, 001 to 002, then Path to 001. A Level of 0 or less does nothing and
    // returns true.
    for (int n = Level; n >= 1; --n) {
        const std::string target = base + "00" + std::to_string(n);
        const std::string source = n == 1 ? Path : base + "00" + std::to_string(n - 1);
        // Removing a missing target sets no error, so only a real failure stops here.
        fs::remove(target, error);
        if (error)
            return false;
        // symlink_status is used so that a dangling link is moved too, rather than taken as
        // missing.
        if (fs::exists(fs::symlink_status(source, error))) {
            fs::rename(source, target, error);
            if (error)
                return false;
        }
    }
    return true;
}

std::FILE* CreateDraftFile(const std::string& Folder, std::string& Path)
{
    // The shared counter and the per-thread random number make the names distinct. There are up to
    // 100 tries, and any error other than EEXIST stops them at once.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        Path = Folder + "/.upload-" + std::to_string(++counter) + "-" + std::to_string(random()) + ".tmp";
        // "x": created here, never an existing file or a link someone placed.
        if (std::FILE* file = std::fopen(Path.c_str(), "wbx"))
            return file;
        if (errno != EEXIST)
            break;
    }
    Path.clear();
    return nullptr;
}
