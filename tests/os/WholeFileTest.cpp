#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "os/WholeFile.h"
#include "support/SecondFileSystem.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& Path, const std::string& Data, fs::perms Mode)
{
    std::ofstream(Path, std::ios::binary) << Data;
    fs::permissions(Path, Mode);
}

std::vector<std::string> Entries(const std::string& Folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A move from a tmpfs of the test's own to the state folder's file system, where rename cannot
// go: the target is replaced whole (a reader sees the old file or the new one, never a part)
// with the source's mode, a link there is replaced and not written through, and a move that
// fails leaves target and source as they were and no copy behind.
TEST(WholeFile, AMoveToAnotherFileSystemReplacesTheTargetWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a file system of its own";
    std::string other;
    if (!InSecondFileSystem(other))
        return;
    const std::string folder = MakeTestFolder("targets");
    struct stat a {}, b {};
    ASSERT_TRUE(stat(other.c_str(), &a) == 0 && stat(folder.c_str(), &b) == 0 && a.st_dev != b.st_dev);

    std::mt19937 random(36);
    std::string fresh(8 << 20, '\0');
    for (char& c : fresh)
        c = static_cast<char>(random());
    const std::string old(8 << 20, 'o');
    const std::string source = other + "/upload.tmp", target = folder + "/cfg.ini";
    WriteFile(source, fresh, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(target, old, fs::perms::owner_all | fs::perms::others_read);
    std::atomic<bool> moved{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!moved) {
            const std::string seen = ReadFile(target);
            torn += seen != old && seen != fresh;
            ++reads;
        }
    });
    const bool done = MoveFileReplacing(source, target);
    const int why = errno;
    moved = true;
    reader.join();
    ASSERT_TRUE(done) << std::strerror(why);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(ReadFile(target) == fresh);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"cfg.ini"});

    // A link at the target is replaced by the file; what it led to stays.
    WriteFile(folder + "/elsewhere", "kept", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(folder + "/elsewhere", folder + "/link.ini");
    WriteFile(source, "new", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(MoveFileReplacing(source, folder + "/link.ini"));
    EXPECT_FALSE(fs::is_symlink(folder + "/link.ini"));
    EXPECT_EQ(ReadFile(folder + "/link.ini"), "new");
    EXPECT_EQ(ReadFile(folder + "/elsewhere"), "kept");

    // Failures: a folder in the target's place, a folder that is not there.
    fs::create_directory(folder + "/taken");
    const auto before = Entries(folder);
    for (const std::string& refused : {folder + "/taken", folder + "/missing/cfg.ini"}) {
        WriteFile(source, "lost?", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(MoveFileReplacing(source, refused)) << refused;
        EXPECT_EQ(ReadFile(source), "lost?") << refused;
        EXPECT_EQ(Entries(folder), before) << refused;
        EXPECT_TRUE(fs::is_empty(folder + "/taken")) << refused;
    }
}

} // namespace
