#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "os/Files.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

TEST(Files, AppendingCreatesThenAppendsAndNeverFollowsALink)
{
    const std::string folder = MakeTestFolder("append");
    const std::string log = folder + "/log.txt";
    ASSERT_TRUE(AppendToFile(log, "one\r\n"));
    ASSERT_TRUE(AppendToFile(log, "two\r\n"));
    EXPECT_EQ(ReadFile(log), "one\r\ntwo\r\n");
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    const std::string target = folder + "/target";
    std::ofstream(target) << "kept";
    fs::create_symlink(target, folder + "/link.txt");
    EXPECT_FALSE(AppendToFile(folder + "/link.txt", "forged\r\n"));
    ASSERT_EQ(mkfifo((folder + "/fifo.txt").c_str(), 0644), 0);
    EXPECT_FALSE(AppendToFile(folder + "/fifo.txt", "blocked\r\n"));
    EXPECT_FALSE(AppendToFile(folder + "/missing/log.txt", "lost\r\n"));
    EXPECT_EQ(ReadFile(target), "kept");
}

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
    const TReadOnlyFile file(folder + "/data");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.ReadAt(8, 4), "89");
    EXPECT_EQ(file.ReadAt(20, 4), "");

    // 2026-01-15 12:00:00.123 UTC
    const std::chrono::sys_time<std::chrono::milliseconds> written{std::chrono::milliseconds(1768478400123)};
    fs::last_write_time(folder + "/data", fs::file_time_type::clock::from_sys(written));
    EXPECT_EQ(TReadOnlyFile(folder + "/data").Times().LastWriteUtcMs, 1768478400123);

    EXPECT_FALSE(TReadOnlyFile(folder).IsOpen());
    EXPECT_FALSE(TReadOnlyFile(folder + "/missing").IsOpen());
}

} // namespace
