// hosts.dat: reading values split from the right, writing them back, the file an opening reads,
// and saving with hosts.bak kept whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Printers.h"
#include "ReadOnlyFolder.h"
#include "panel/HostsFile.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

// The stream opens in binary, so "\r\n" and single bytes reach the disk unchanged, and the
// temporary closes at the end of the statement, so the file is complete before a test reads it.
void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Sections are read in protocol-code order, not file order, so expectations list code 0 first: in
// the fixture, SNTP (0) and DaytimeUDP (4) come before NIST (5), although NIST stands first in the
// file.
std::vector<THostEntry> ReadAll(const std::string& Path)
{
    const TIniFile file(Path);
    std::vector<THostEntry> all;
    for (int code = 0; code < HostProtocolCount; ++code)
        for (THostEntry& entry : ReadHostSection(file, code))
            all.push_back(std::move(entry));
    return all;
}

TEST(HostsFile, ValuesSplitFromTheRight)
{
    // Values split from the right: the last field is the state and the one before it the country,
    // and everything left is the description, semicolons included. With one semicolon,
    // "Physikalisches Institut;DE" gives description and country, and the state stays empty.
    struct Case {
        const char* value;
        const char* description;
        const char* country;
        const char* state;
    } cases[] = {
        {"", "", "", ""},
        {"Only a description", "Only a description", "", ""},
        {"Physikalisches Institut;DE", "Physikalisches Institut", "DE", ""},
        {"Pool;CH;Bern", "Pool", "CH", "Bern"},
        {"A; with; semicolons;US;Colorado", "A; with; semicolons", "US", "Colorado"},
        {";;", "", "", ""},
        {";US;", "", "US", ""},
        {"x;;", "x", "", ""},
    };
    // Each case fills a fresh entry, and the value is streamed with every failure to name the
    // input.
    for (const Case& c : cases) {
        THostEntry entry;
        SplitHostValue(c.value, entry);
        EXPECT_EQ(entry.Description, c.description) << c.value;
        EXPECT_EQ(entry.Country, c.country) << c.value;
        EXPECT_EQ(entry.State, c.state) << c.value;
    }
}

TEST(HostsFile, FixtureReadsWithoutCaseAndWritesBackWithBothSemicolons)
{
    const std::string path = MakeTestFolder("fixture") + "/hosts.dat";
    // Section names match without case ("nist", "Sntp"), and so do keys: "POOL.EXAMPLE" repeats
    // "Pool.Example" and is dropped. The "[Other]" section and the "; known servers" comment are
    // skipped, and LF and CRLF line ends both read.
    WriteText(path, "; known servers\r\n"
                    "[nist]\r\n"
                    "time.example=NIST server;US;Colorado\r\n"
                    "[Sntp]\n"
                    "Pool.Example=Pool; with; semicolons;DE;Hessen\n"
                    "bare.example=no semicolon\n"
                    "POOL.EXAMPLE=the second spelling does not count\n"
                    "[Other]\n"
                    "ignored.example=x\n"
                    "[daytimeUDP]\n"
                    "day.example=\n"
                    "time.example=one;two\n");
    const std::vector<THostEntry> read = ReadAll(path);
    // "one;two" has a single semicolon, so "two" lands in the country, and "bare.example" keeps
    // its whole value as the description.
    EXPECT_EQ(read, (std::vector<THostEntry>{{"Pool.Example", "Pool; with; semicolons", 0, "DE", "Hessen"},
                                             {"bare.example", "no semicolon", 0, "", ""},
                                             {"day.example", "", 4, "", ""},
                                             {"time.example", "one", 4, "two", ""},
                                             {"time.example", "NIST server", 5, "US", "Colorado"}}));
    // Sections are written under their fixed spelling with CRLF, and every value gets both
    // semicolons, so "one;two" comes back as "one;two;".
    EXPECT_EQ(HostsFileText(read), "[SNTP]\r\n"
                                   "Pool.Example=Pool; with; semicolons;DE;Hessen\r\n"
                                   "bare.example=no semicolon;;\r\n"
                                   "[DaytimeUDP]\r\n"
                                   "day.example=;;\r\n"
                                   "time.example=one;two;\r\n"
                                   "[NIST]\r\n"
                                   "time.example=NIST server;US;Colorado\r\n");
}

TEST(HostsFile, WindowsCodePageReadsAsUtf8)
{
    // A file of the Windows versions (Windows-1252), and a UTF-8 one with a stray byte: the
    // lists show, and a save writes, the letters the bytes stand for.
    const std::string path = MakeTestFolder("codepage") + "/hosts.dat";
    // The second value is valid UTF-8 apart from one lone byte, and the expectation shows that
    // only the lone byte is converted while the valid sequence stays as it was.
    WriteText(path, "[SNTP]\r\n"
                    "z\xFCrich.example=Z\xFCrich \x80;Schweiz;Z\xFCrich\r\n"
                    "utf8.example=K\xC3\xB6ln \xB0;DE;\r\n");
    const std::vector<THostEntry> read = ReadAll(path);
    EXPECT_EQ(read, (std::vector<THostEntry>{{"z\xC3\xBCrich.example", "Z\xC3\xBCrich \xE2\x82\xAC", 0, "Schweiz",
                                              "Z\xC3\xBCrich"},
                                             {"utf8.example", "K\xC3\xB6ln \xC2\xB0", 0, "DE", ""}}));
}

TEST(HostsFile, WrittenEntriesReadBackAsTheyWere)
{
    // In list order, so sections start where their first entry stands; quotes, UTF-8 and
    // blanks inside the fields survive.
    const std::vector<THostEntry> entries = {
        {"ntp.example", "\"Quoted\" at both ends", 5, "CH", "\"Bern\""},
        {"'single'", "'x'", 5, "", "'"},
        {"zürich.example", "Zürich; Uhr", 0, "CH", "Zürich"},
        {"10.0.0.1", "", 3, "", ""},
        {"spaced name", "a  b", 0, "c  d", "e  f"},
    };
    const std::string path = MakeTestFolder("roundtrip") + "/hosts.dat";
    WriteText(path, HostsFileText(entries));
    // Entries are grouped by code (0, 3, 5), and within a code they keep list order: zürich before
    // spaced, ntp before 'single'.
    std::vector<THostEntry> expected = {entries[2], entries[4], entries[3], entries[0], entries[1]};
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(HostsFile, WriterLeavesOutWhatCannotStandAndKeepsOneKeyPerSection)
{
    const std::vector<THostEntry> entries = {
        {"a.example", "first", 0, "", ""},
        {"b=c", "equals", 0, "", ""},
        {"[x", "bracket", 0, "", ""},
        {";x", "semicolon", 0, "", ""},
        {"line\nbreak", "", 0, "", ""},
        {"tab\tinside", "", 0, "", ""}, // harmless to the file: kept
        {" blank", "", 0, "", ""},
        {"", "empty", 0, "", ""},
        {"outside.example", "", 6, "", ""},
        {"A.EXAMPLE", "second", 0, "", ""}, // the same key: the first's place, the last's value
        {"a.example", "other section", 1, "", ""},
        {"multi.example", "two\r\nlines", 1, "", ""},
    };
    // Names with '=', a leading '[' or ';', a line break, a leading blank or no text are dropped,
    // and so is the code-6 entry. "A.EXAMPLE" overwrites the value of "a.example" in place under
    // the first spelling. The same key in TimeTCP stands apart. Each of "\r" and "\n" in a value
    // becomes a blank.
    EXPECT_EQ(HostsFileText(entries), "[SNTP]\r\n"
                                      "a.example=second;;\r\n"
                                      "tab\tinside=;;\r\n"
                                      "[TimeTCP]\r\n"
                                      "a.example=other section;;\r\n"
                                      "multi.example=two  lines;;\r\n");
}

TEST(HostsFile, HostNames)
{
    // Inner blanks, ';', '[' and tabs are allowed. A name must not be empty, contain '=', CR or
    // LF, start with '[' or ';', or start or end with a blank or tab.
    for (const char* good : {"pool.ntp.example", "192.0.2.1", "a b", "ä.example", "a;b", "a[b", "a\tb"})
        EXPECT_TRUE(IsValidHostName(good)) << good;
    for (const char* bad : {"", "a=b", "[a", ";a", " a", "a ", "\ta", "a\rb", "a\nb"})
        EXPECT_FALSE(IsValidHostName(bad)) << bad;
}

TEST(HostsFile, OpeningReadsTheBackupOnlyWithoutHostsDat)
{
    const std::string folder = MakeTestFolder("choice");
    const std::string path = folder + "/hosts.dat";
    // The backup sits next to hosts.dat in the same folder.
    EXPECT_EQ(HostsBackupPath(path), folder + "/hosts.bak");
    // Neither file exists, so there is nothing to read.
    EXPECT_EQ(HostsFileToRead(path), "");
    WriteText(folder + "/hosts.bak", "");
    EXPECT_EQ(HostsFileToRead(path), folder + "/hosts.bak");
    WriteText(path, "");
    // hosts.dat wins whenever it exists, even when empty.
    EXPECT_EQ(HostsFileToRead(path), path);
}

class HostsFileSave : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from its own "save" folder, so FileCount sees only hosts.dat and
        // hosts.bak.
        folder_ = MakeTestFolder("save");
        path_ = folder_ + "/hosts.dat";
        backup_ = folder_ + "/hosts.bak";
    }

    size_t FileCount() const
    {
        // FileCount counts every directory entry, so a temporary file left by a save would raise
        // the count.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }

    const std::vector<THostEntry> entries_ = {{"new.example", "New", 0, "DE", ""}};
    // The odd spacing and the comment are text HostsFileText never produces, so the backup's
    // byte-for-byte match shows a copy rather than a rewrite.
    const std::string old_ = "[TimeTCP]\nold.example = Old ;; \n; a comment the new file will not have\n";
    std::string folder_, path_, backup_;
};

TEST_F(HostsFileSave, KeepsTheOldFileByteForByte)
{
    WriteText(path_, old_);
    WriteText(backup_, "the backup before");
    SaveHostsFile(path_, entries_);
    // The earlier backup is replaced by the old hosts.dat.
    EXPECT_EQ(ReadFile(backup_), old_);
    EXPECT_EQ(ReadFile(path_), HostsFileText(entries_));
    EXPECT_EQ(FileCount(), 2u) << "no file of the save is left behind";
}

TEST_F(HostsFileSave, WithoutHostsDatTheBackupStays)
{
    // The list was read from the backup: the new file is written, the backup kept.
    WriteText(backup_, old_);
    SaveHostsFile(path_, entries_);
    EXPECT_EQ(ReadFile(path_), HostsFileText(entries_));
    EXPECT_EQ(ReadFile(backup_), old_);
}

TEST_F(HostsFileSave, FailuresLeaveBothFilesAsTheyWere)
{
    WriteText(path_, old_);
    WriteText(backup_, "the backup before");
    const auto saveFails = [&](const std::string& reason) {
        const std::string message = MessageOf<EIniFileException>([&] { SaveHostsFile(path_, entries_); });
        // The message joins the path and the system's error text in parentheses.
        EXPECT_EQ(message, "Unable to write to " + path_ + " (" + reason + ")");
        EXPECT_EQ(ReadFile(path_), old_);
        EXPECT_EQ(ReadFile(backup_), "the backup before");
        EXPECT_EQ(FileCount(), 2u);
    };
    {
        // The folder is writable again when the block ends, so the next case can run.
        const ReadOnlyFolder readOnly(folder_);
        saveFails("Permission denied");
    }
    {
        // A file may not grow past a few bytes: as on a full disk, the write stops short.
        signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Files already on disk are larger than 8 bytes, but the limit stops only growth, so the
        // new write fails.
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
        saveFails("File too large");
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_DFL);
    }
}

TEST_F(HostsFileSave, WhatIsNoRegularFileIsLeftAlone)
{
    // A named pipe would block the save for good, a device be read without end.
    WriteText(backup_, "the backup before");
    const auto saveRefused = [&](const std::string& what) {
        const std::string message = MessageOf<EIniFileException>([&] { SaveHostsFile(path_, entries_); });
        EXPECT_EQ(message, "Unable to write to " + path_ + " (not a regular file)") << what;
        // The save refuses before writing, so the pipe, link or folder stays what it was.
        EXPECT_FALSE(std::filesystem::is_regular_file(path_)) << what;
        EXPECT_EQ(ReadFile(backup_), "the backup before") << what;
        EXPECT_EQ(FileCount(), 2u) << what;
        // This clears the path for the next kind; the folder is empty, so remove succeeds.
        std::filesystem::remove(path_);
    };
    ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
    saveRefused("named pipe");
    // is_regular_file follows the link to the device, so the link counts as not regular.
    std::filesystem::create_symlink("/dev/zero", path_);
    saveRefused("link to a device");
    std::filesystem::create_directory(path_);
    saveRefused("folder");
}

} // namespace
