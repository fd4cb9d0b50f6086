/*
 * Tests the OS file helpers against real files in a folder made for each test. TAppendFile opens
 * only regular files, for appending, and can tell whether its path still leads to the file it
 * holds. GetFileAttributes maps a file's kind, name and permissions onto Windows attribute bits.
 * TReadOnlyFile opens only regular files and gives their size, reads at an offset and times in
 * milliseconds. Times too far out for milliseconds are checked on a tmpfs that only a single
 * thread can see.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

#include "os/Files.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Two opens of the same path must add to one file, created as rw-r--r--. A symbolic link, a FIFO
// or a path in a missing folder must all be refused.
TEST(Files, AppendingCreatesThenAppendsAndNeverFollowsALink)
{
    const std::string folder = MakeTestFolder("append");
    const std::string log = folder + "/log.txt";
    {
        TAppendFile file;
        ASSERT_TRUE(file.Open(log));
        ASSERT_TRUE(file.Append("one\r\n"));
    }
    TAppendFile file;
    ASSERT_TRUE(file.Open(log));
    ASSERT_TRUE(file.Append("two\r\n"));
    EXPECT_EQ(ReadFile(log), "one\r\ntwo\r\n");
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    const std::string target = folder + "/target";
    // The target keeps "kept" only if opening the link never wrote through it; the check at the
    // end relies on this.
    std::ofstream(target) << "kept";
    fs::create_symlink(target, folder + "/link.txt");
    ASSERT_EQ(mkfifo((folder + "/fifo.txt").c_str(), 0644), 0);
    for (const char* refused : {"/link.txt", "/fifo.txt", "/missing/log.txt"}) {
        EXPECT_FALSE(file.Open(folder + refused)) << refused;
        EXPECT_FALSE(file.ErrorText().empty()) << refused;
        // The same object had the log open before, so a failed Open must also drop that earlier
        // file; the Append after it must fail rather than go to the old log.
        EXPECT_FALSE(file.Append("lost\r\n")) << refused;
    }
    EXPECT_EQ(ReadFile(target), "kept");
}

// StillNamed is true only while the path still leads to the very file that is open. Renaming it,
// putting a new file in its place, or removing it must each make it false.
TEST(Files, AnAppendFileKnowsWhenItsNameNoLongerLeadsToIt)
{
    const std::string folder = MakeTestFolder("named");
    const std::string log = folder + "/log.txt";
    TAppendFile file;
    ASSERT_TRUE(file.Open(log));
    EXPECT_TRUE(file.StillNamed());
    fs::rename(log, folder + "/log.old");
    EXPECT_FALSE(file.StillNamed()) << "renamed away";
    std::ofstream(log) << "";
    EXPECT_FALSE(file.StillNamed()) << "replaced by another file";
    // The file is reopened on the replacement so that the removal case starts from a path that
    // matches again.
    ASSERT_TRUE(file.Open(log));
    fs::remove(log);
    EXPECT_FALSE(file.StillNamed()) << "removed";
    ASSERT_TRUE(file.Append("still writable\r\n")) << "an open file stays writable once unnamed";
}

// Expected mapping: a regular file is ARCHIVE. A leading dot adds HIDDEN. Missing owner write
// permission adds READONLY. A FIFO is SYSTEM. The folder itself, reached by the empty name plus
// "/", is DIRECTORY. A missing path gives INVALID_FILE_ATTRIBUTES.
TEST(Files, AttributesMapOntoWindowsBits)
{
    const std::string folder = MakeTestFolder("attributes");
    std::ofstream(folder + "/plain") << "x";
    std::ofstream(folder + "/.hidden") << "x";
    std::ofstream(folder + "/readonly") << "x";
    fs::permissions(folder + "/readonly", fs::perms::owner_read | fs::perms::group_read);
    mkfifo((folder + "/fifo").c_str(), 0644);
    const struct {
        std::string Name;
        uint32_t Attributes;
    } cases[] = {
        {"plain", FILE_ATTRIBUTE_ARCHIVE},
        {".hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"readonly", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"fifo", FILE_ATTRIBUTE_SYSTEM},
        {"", FILE_ATTRIBUTE_DIRECTORY},
        {"missing", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileAttributes(folder + "/" + c.Name), c.Attributes) << c.Name;
}

TEST(Files, ReadOnlyFilesOpenOnlyRegularFiles)
{
    const std::string folder = MakeTestFolder("readonly-file");
    std::ofstream(folder + "/data") << "0123456789";
    // Reads are clipped at the end: on 10 bytes, 4 bytes from offset 8 give just "89", and an
    // offset past the end gives an empty string rather than failing.
    const TReadOnlyFile file(folder + "/data");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.ReadAt(8, 4), "89");
    EXPECT_EQ(file.ReadAt(20, 4), "");

    // 2026-01-15 12:00:00.123 UTC
    const std::chrono::sys_time<std::chrono::milliseconds> written{std::chrono::milliseconds(1768478400123)};
    // The write time is set with millisecond precision and must come back exactly, so no part
    // below a second is lost on the way.
    fs::last_write_time(folder + "/data", fs::file_time_type::clock::from_sys(written));
    EXPECT_EQ(TReadOnlyFile(folder + "/data").Times().LastWriteUtcMs, 1768478400123);

    // A folder does not count as a regular file, and neither does a missing path, so neither
    // opens.
    EXPECT_FALSE(TReadOnlyFile(folder).IsOpen());
    EXPECT_FALSE(TReadOnlyFile(folder + "/missing").IsOpen());
}

// A file system may keep any 64-bit second (tmpfs does; ext4 stops in 2446): a time beyond what
// milliseconds hold reads as their end. The tmpfs is mounted in a mount namespace of a thread of
// its own, seen by nothing else and gone with the thread.
TEST(Files, AFileTimeBeyondWhatMillisecondsHoldReadsAsTheirEnd)
{
    const std::string folder = MakeTestFolder("far-times");
    // The folder is checked to be a non-empty absolute path before a tmpfs is mounted over it.
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(folder[0], '/');
    std::string skipped;
    // unshare(CLONE_NEWNS) gives only this thread a mount namespace of its own. Making "/"
    // recursively private stops the tmpfs from spreading to other namespaces. Without the needed
    // privilege the reason is recorded, and the skip is issued from the test's own thread after
    // the join.
    std::thread([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0700") != 0) {
            skipped = std::string("no tmpfs of its own: ") + std::strerror(errno);
            return;
        }
        const std::string file = folder + "/far";
        std::ofstream(file) << "x";
        // 2^62 seconds times 1000 is about 4.6e21 milliseconds, far beyond the int64 limit of
        // about 9.2e18. The positive time must read as the int64 maximum and the negative one as
        // the minimum, both through TReadOnlyFile and through GetEntryFacts.
        for (const int64_t seconds : {int64_t{1} << 62, -(int64_t{1} << 62)}) {
            const timespec times[2] = {{seconds, 0}, {seconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << std::strerror(errno);
            const int64_t end = seconds > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
            EXPECT_EQ(TReadOnlyFile(file).Times().LastWriteUtcMs, end);
            TEntryFacts facts;
            EXPECT_TRUE(GetEntryFacts(file, true, facts));
            EXPECT_EQ(facts.LastWriteUtcMs, end);
        }
    }).join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

} // namespace
