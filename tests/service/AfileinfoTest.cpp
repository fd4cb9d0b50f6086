/*
 * Checks TAFileInfo, which on SetFileName reads a file's version strings, language, executable
 * type, size, attributes and local last-write time, and the free CompareVersion function. Most
 * cases write a file under the test state folder with WriteFile and point a TAFileInfo at it.
 * Several reuse one object across files to show what a later SetFileName keeps from the one
 * before. The version block comes either from the test binary itself or from a section added with
 * objcopy to a copy of /bin/true.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/Afileinfo.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Resolves the /proc/self/exe link, which on Linux gives the path of the running test binary, the
// file whose version block the first test reads.
std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").string(); }

std::string WriteFile(const std::string& Name, const std::string& Contents)
{
    // The earlier file of that name is removed first, so each call starts from a new file rather
    // than one an earlier case left behind.
    const std::string path = TestStateRoot() + "/" + Name;
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << Contents;
    return path;
}

TEST(FileInfo, ReadsTheVersionBlockOfAProgram)
{
    TAFileInfo info(nullptr);
    info.SetFileName(OwnProgram());
    // The file version carries a fourth part, ".0", after the project version, while the product
    // version is the project version as it stands.
    EXPECT_EQ(info.FileVersion(), TIKKORA_PROJECT_VERSION ".0");
    EXPECT_EQ(info.ProductVersion(), TIKKORA_PROJECT_VERSION);
    EXPECT_EQ(info.ProductName(), "Tikkora");
    EXPECT_EQ(info.FileDescription(), "Tikkora service tests");
    EXPECT_EQ(info.InternalName(), "service_tests");
    EXPECT_EQ(info.OrigFileName(), "service_tests");
    EXPECT_FALSE(info.CompanyName().empty());
    EXPECT_FALSE(info.LegalCopyright().empty());
    EXPECT_EQ(info.LegalTrademarks(), "");
    EXPECT_EQ(info.Comments(), "");
    // Language code 0409 is shown as "US", its name from the table the language is looked up in.
    EXPECT_EQ(info.LanguageCode(), "0409");
    EXPECT_EQ(info.Language(), "US");
    EXPECT_EQ(info.AppType(), atUnknown);
    // Size is the byte count of the same binary, read here through std::filesystem and narrowed to
    // 32 bits.
    EXPECT_EQ(info.Size(), static_cast<int32_t>(fs::file_size(OwnProgram())));
    // A plain file reads as archive plus any-file, with no read-only or hidden bit.
    EXPECT_EQ(info.Attr(), TAFileAttr().set(fatArchive).set(fatAnyFile));
    EXPECT_GT(info.LastWriteTime(), 0);
}

// A program whose block names a language the keyboard-layout table does not know.
TEST(FileInfo, UnknownLanguageLeavesItsNameEmpty)
{
    // Each entry is a key=value text ended by a NUL. The Translation entry chooses 0c0004e4, so
    // only strings under that key are read and the ProductName under 040904b0 is not.
    std::string entries;
    for (const char* entry : {"\\VarFileInfo\\Translation=0c0004e4", "\\StringFileInfo\\0c0004e4\\FileVersion=2.0",
                              "\\StringFileInfo\\040904b0\\ProductName=other"})
        entries += std::string(entry) + '\0';
    const std::string block = WriteFile("block", entries);
    const std::string program = TestStateRoot() + "/program";
    fs::copy_file("/bin/true", program, fs::copy_options::overwrite_existing);
    // objcopy on the path must add the entries as a section named .tikkora.version, and the test
    // stops if it exits non-zero.
    ASSERT_EQ(RunCommand({"objcopy", "--add-section", ".tikkora.version=" + block, program}).ExitCode, 0);
    TAFileInfo info(nullptr);
    info.SetFileName(program);
    // The code comes out as the first four hex digits of the translation in capitals, 0C00, which
    // has no name in the table.
    EXPECT_EQ(info.LanguageCode(), "0C00");
    EXPECT_EQ(info.Language(), "");
    EXPECT_EQ(info.FileVersion(), "2.0");
    EXPECT_EQ(info.ProductName(), "");
}

TEST(FileInfo, TextFilesHaveNoVersion)
{
    TAFileInfo info(nullptr);
    // The text holds a FileVersion line, but a text file is not searched for one.
    info.SetFileName(WriteFile("notes.txt", "FileVersion=9.9.9.9\n"));
    EXPECT_EQ(info.AppType(), atUnknown);
    // 20 bytes: 11 for "FileVersion", 1 for "=", 7 for the digits and 1 for the newline.
    EXPECT_EQ(info.Size(), 20);
    for (const std::string& text : {info.FileVersion(), info.CompanyName(), info.Language(), info.LanguageCode()})
        EXPECT_EQ(text, "");
}

TEST(FileInfo, ExecutableTypeFromTheDosHeader)
{
    // A DOS header whose offset at 60 points to byte 64, followed by the given signature.
    auto program = [](const std::string& Signature) {
        std::string bytes = "MZ" + std::string(62, '\0');
        bytes[60] = 64;
        return bytes + Signature;
    };
    // "PE" without its two NULs falls back to DOS, as does a signature other than PE or NE. A file
    // of only "MZ", too short to hold the offset at byte 60, still reads as DOS. Anything not
    // starting with MZ, such as an ELF header or an empty file, is unknown.
    const struct {
        std::string Bytes;
        TAApplicationType Type;
    } cases[] = {
        {program(std::string("PE\0\0", 4)), atWin32},
        {program("NE\x05\x3C"), atWin16},
        {program("PE"), atDos},
        {program("LE\0\0"), atDos},
        {"MZ", atDos},
        {"\x7F" "ELF", atUnknown},
        {"", atUnknown},
    };
    TAFileInfo info(nullptr);
    for (const auto& c : cases) {
        // One object serves every case, so each existing file must set AppType afresh; the printed
        // bytes name the failing case.
        info.SetFileName(WriteFile("program.exe", c.Bytes));
        EXPECT_EQ(info.AppType(), c.Type) << testing::PrintToString(c.Bytes);
    }
}

TEST(FileInfo, AttributesOfFilesAndFolders)
{
    // The folder holds a file for each attribute and is itself the directory case.
    const std::string folder = MakeTestFolder("attributes");
    std::ofstream(folder + "/readonly") << "x";
    // owner_read alone leaves no write bit, which reads as read-only; the leading dot of .hidden
    // reads as hidden.
    fs::permissions(folder + "/readonly", fs::perms::owner_read);
    std::ofstream(folder + "/.hidden") << "x";
    const struct {
        std::string Path;
        TAFileAttr Attr;
    } cases[] = {
        {folder + "/readonly", TAFileAttr().set(fatReadOnly).set(fatArchive).set(fatAnyFile)},
        {folder + "/.hidden", TAFileAttr().set(fatHidden).set(fatArchive).set(fatAnyFile)},
        {folder, TAFileAttr().set(fatDirectory).set(fatAnyFile)},
        // Unreadable attributes give none, not all.
        {folder + "/missing", TAFileAttr()},
    };
    TAFileInfo info(nullptr);
    for (const auto& c : cases) {
        info.SetFileName(c.Path);
        EXPECT_EQ(info.Attr(), c.Attr) << c.Path;
    }
    // After the missing path the size is 0, not the size of an earlier file.
    EXPECT_EQ(info.Size(), 0);
}

TEST(FileInfo, TimesInLocalTimeWithMilliseconds)
{
    const std::string path = WriteFile("stamped", "x");
    const auto setWritten = [&](int64_t UnixMs) {
        const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(UnixMs)};
        // from_sys converts the Unix milliseconds to the file clock, so the stamp keeps its
        // milliseconds.
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(at));
    };
    // Central European time: one hour ahead of UTC in winter, two in summer.
    const ScopedEnv europe("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    TAFileInfo info(nullptr);
    setWritten(1768478400123); // 2026-01-15 12:00:00.123 UTC
    info.SetFileName(path);
    // 13:00 is 12:00 UTC plus the winter hour, and the 123 ms survive the move to local time.
    EXPECT_EQ(info.LastWriteTime(), EncodeDateTime(2026, 1, 15, 13, 0, 0, 123));
    setWritten(1784116800123); // 2026-07-15 12:00:00.123 UTC
    info.SetFileName(path);
    // In July daylight time applies, so 12:00 UTC becomes 14:00.
    EXPECT_EQ(info.LastWriteTime(), EncodeDateTime(2026, 7, 15, 14, 0, 0, 123));
}

TEST(FileInfo, AnEmptyNameClearsAllButTheExecutableType)
{
    TAFileInfo info(nullptr);
    // "MZ", 58 NULs, 0x40 at byte 60 and three NULs make a 64-byte header whose offset points to
    // byte 64, where PE and two NULs follow.
    info.SetFileName(WriteFile("win32.exe", std::string("MZ") + std::string(58, '\0') + "\x40" + std::string(3, '\0') +
                                                std::string("PE\0\0", 4)));
    ASSERT_EQ(info.AppType(), atWin32);
    // The test binary sets the type to unknown, so the empty name after it shows unknown kept
    // rather than the earlier atWin32.
    info.SetFileName(OwnProgram());
    info.SetFileName("");
    EXPECT_EQ(info.AppType(), atUnknown);

    info.SetFileName(TestStateRoot() + "/win32.exe");
    info.SetFileName("");
    // The empty name clears the name, size, time and attributes but leaves atWin32 from the file
    // before.
    EXPECT_EQ(info.AppType(), atWin32);
    EXPECT_EQ(info.FileName(), "");
    EXPECT_EQ(info.Size(), 0);
    EXPECT_EQ(info.LastWriteTime(), 0);
    EXPECT_TRUE(info.Attr().none());

    // A file that does not open keeps the type too.
    info.SetFileName(TestStateRoot() + "/missing.exe");
    EXPECT_EQ(info.AppType(), atWin32);
}

TEST(FileInfo, SizesBeyond32BitsShowTheLargest)
{
    const std::string path = WriteFile("large", "");
    // 3 << 30 is 3221225472 bytes, above INT32_MAX (2147483647), so Size reports INT32_MAX.
    fs::resize_file(path, uint64_t(3) << 30);
    TAFileInfo info(nullptr);
    info.SetFileName(path);
    EXPECT_EQ(info.Size(), INT32_MAX);
    fs::remove(path);
}

TEST(FileInfo, CompareVersionByFourDecimalParts)
{
    const struct {
        const char* A;
        const char* B;
        int Result;
    } cases[] = {
        {"1.0.3.0", "1.0.10", -1}, {"2", "1.9.9.9", 1},       {"1.0", "1.0.0.0", 0},   {"1.0.0.0.5", "1.0.0.0.1", 0},
        {"", "0.0.0.0", 0},        {"1.x.2", "1.0.2", 0},     {"1.$10", "1.0", 0},    {"1.0x1", "1", 0},
        {"10.0", "9.99", 1},       {"1..2", "1.0.2", 0},      {"0.1.0.1", "0.1", 1},  {"1. 2", "1.0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersion(c.A, c.B), c.Result) << c.A << " vs " << c.B;
        // Swapping the arguments must negate the result, so each row is also checked in reverse
        // order.
        EXPECT_EQ(CompareVersion(c.B, c.A), -c.Result) << c.B << " vs " << c.A;
    }
}

} // namespace
