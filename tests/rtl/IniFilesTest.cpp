/*
 * Tests TIniFile against files the test writes itself. Section and key names match regardless of
 * case, the first section and the first key of a name win, spaces around names and values are
 * trimmed, and paired quotes are stripped. Writes rewrite the file with CRLF line ends and keep
 * untouched lines in place, while text that could not be read back raises EIniFileException. A
 * file left unchanged is opened once for many reads, yet every change to it is seen.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

using Strings = std::vector<std::string>;

struct KeyCase {
    const char* section;
    const char* key;
    const char* value;
};

class IniFile : public testing::Test {
protected:
    // path_ names test.ini inside the folder MakeTestFolder gives; the file exists only once
    // WriteFile or a write through TIniFile makes it.
    void SetUp() override { path_ = MakeTestFolder("ini") + "/test.ini"; }

    void WriteFile(const std::string& text)
    {
        // Binary mode keeps each line end as written, so the tests set CR, LF and CRLF exactly.
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

    std::string FileText() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string path_;
};

// Every line end, comments, blanks, quotes, names in other letter cases and doubled names.
const char* const Sample = "; servers known to the panel\r\n"
                           "top=outside any section\r\n"
                           "[SNTP]\n"
                           "ntp.example=Example;DE;\r"
                           "  Spaced Key   =   spaced value   \r\n"
                           "quoted=\"  both kept  \"\r\n"
                           "single='x'\r\n"
                           "mismatched=\"x'\r\n"
                           "empty=\r\n"
                           "comment=value ; not a comment\r\n"
                           ";commented=1\r\n"
                           "NTP.EXAMPLE=second\r\n"
                           "noequals\r\n"
                           "=novalue\r\n"
                           "[ timetcp ]\r\n"
                           "time.example=Time;US;CA\r\n"
                           "[sntp]\r\n"
                           "late=in the second SNTP section\r\n"
                           "[Empty]\r\n"
                           "; nothing here\r\n"
                           "[OptionForm.ScheduleIntervalCombo.Items]\r\n"
                           "Item1=Hours\r\n"
                           "Item0=Minutes\r\n"
                           "[Numbers]\r\n"
                           "dec=42\r\n"
                           "hex=$1F\r\n"
                           "hex2=0x10\r\n"
                           "neg= -7 \r\n"
                           "bad=12a\r\n"
                           "zero=0\r\n"
                           "two=2\r\n";

TEST_F(IniFile, ReadsByTheProfileRules)
{
    WriteFile(Sample);
    const TIniFile ini(path_);
    // Matching ignores case and outer spaces, including those inside "[ timetcp ]". A ; starts a
    // comment only at the start of a line. Paired single or double quotes are removed, but a
    // mismatched pair is kept. The second NTP.EXAMPLE and the second [sntp] are never read. Lines
    // before the first section and lines without = give no keys.
    const KeyCase cases[] = {
        {"SNTP", "ntp.example", "Example;DE;"},
        {"sntp", "NTP.Example", "Example;DE;"},
        {"SNTP", "spaced key", "spaced value"},
        {"SNTP", "quoted", "  both kept  "},
        {"SNTP", "single", "x"},
        {"SNTP", "mismatched", "\"x'"},
        {"SNTP", "empty", ""},
        {"SNTP", "comment", "value ; not a comment"},
        {"SNTP", ";commented", "DEFAULT"},
        {"SNTP", "commented", "DEFAULT"},
        {"SNTP", "noequals", "DEFAULT"},
        {"SNTP", "late", "DEFAULT"},
        {"TimeTCP", "time.example", "Time;US;CA"},
        {"SNTP", "time.example", "DEFAULT"},
        {"", "top", "DEFAULT"},
        {"Missing", "x", "DEFAULT"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "DEFAULT"), c.value);
    }

    // Integers accept $ and 0x hex and surrounding spaces; text that does not parse as a whole,
    // like 12a, yields the default.
    EXPECT_EQ(ini.ReadInteger("Numbers", "dec", 5), 42);
    EXPECT_EQ(ini.ReadInteger("Numbers", "hex", 5), 31);
    EXPECT_EQ(ini.ReadInteger("Numbers", "hex2", 5), 16);
    EXPECT_EQ(ini.ReadInteger("Numbers", "neg", 5), -7);
    EXPECT_EQ(ini.ReadInteger("Numbers", "bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Numbers", "missing", 5), 5);
    // ReadBool takes any nonzero integer as true and falls back to the default when the value is
    // not an integer.
    EXPECT_FALSE(ini.ReadBool("Numbers", "zero", true));
    EXPECT_TRUE(ini.ReadBool("Numbers", "two", false));
    EXPECT_TRUE(ini.ReadBool("Numbers", "bad", true));
    EXPECT_FALSE(ini.ReadBool("Numbers", "missing", false));
}

TEST_F(IniFile, ListsSectionsAndKeysInFileOrderOnce)
{
    WriteFile(Sample);
    const TIniFile ini(path_);
    TStringList list;
    // Each read replaces what the list holds, so the leftover line must be gone.
    list.Add("left over");
    ini.ReadSection("sntp", list);
    // Keys come in file order and in the file's spelling, without the duplicates from the second
    // NTP.EXAMPLE or the second [sntp].
    EXPECT_EQ(Lines(list), (Strings{"ntp.example", "Spaced Key", "quoted", "single", "mismatched", "empty", "comment"}));
    ini.ReadSection("OptionForm.ScheduleIntervalCombo.Items", list);
    EXPECT_EQ(Lines(list), (Strings{"Item1", "Item0"}));
    ini.ReadSection("Empty", list);
    EXPECT_EQ(Lines(list), Strings{});

    ini.ReadSections(list);
    // Each section is listed once, named as first written, with the spaces inside its brackets
    // trimmed.
    EXPECT_EQ(Lines(list), (Strings{"SNTP", "timetcp", "Empty", "OptionForm.ScheduleIntervalCombo.Items", "Numbers"}));

    ini.ReadSectionValues("SNTP", list);
    EXPECT_EQ(Lines(list), (Strings{"ntp.example=Example;DE;", "Spaced Key=spaced value", "quoted=  both kept  ",
                                    "single=x", "mismatched=\"x'", "empty=", "comment=value ; not a comment"}));

    EXPECT_TRUE(ini.SectionExists("TIMETCP"));
    // A section with no keys counts as absent, even though ReadSections lists it.
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    // A key with an empty value exists, while a line without = does not.
    EXPECT_TRUE(ini.ValueExists("SNTP", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("SNTP", "noequals"));
    EXPECT_FALSE(ini.ValueExists("Missing", "x"));
}

TEST_F(IniFile, MissingFileReadsAsEmptyAndRemovalsDoNotCreateIt)
{
    TIniFile ini(path_);
    EXPECT_EQ(ini.FileName(), path_);
    EXPECT_EQ(ini.ReadString("SNTP", "x", "d"), "d");
    TStringList list;
    list.Add("left over");
    ini.ReadSections(list);
    EXPECT_EQ(list.Count(), 0);
    // Removing from a missing file is not an error and does not create the file.
    ini.EraseSection("SNTP");
    ini.DeleteKey("SNTP", "x");
    EXPECT_FALSE(std::filesystem::exists(path_));

    // A folder in place of the file reads as empty too.
    const TIniFile folder(MakeTestFolder("ini-folder"));
    EXPECT_EQ(folder.ReadString("SNTP", "x", "d"), "d");
}

TEST_F(IniFile, WritesInPlace)
{
    WriteFile("; hosts\n"
              "[SNTP]\n"
              "  a.example = A;DE;\n"
              "; between\n"
              "b.example=B;US;\n"
              "\n"
              "[TimeTCP]\r"
              "; no keys yet\r");
    TIniFile ini(path_);
    // An existing key is replaced where it stands, keeping the file's spelling a.example but
    // without its spaces. A new key goes after the section's last key and before the blank line.
    // In a section with no keys it follows the header, and a new section goes at the end. Every
    // line comes out with CRLF, and booleans are stored as 1 and 0.
    ini.WriteString("sntp", "A.EXAMPLE", "new;;");
    ini.WriteString("SNTP", "c.example", "C;;");
    ini.WriteString("TIMETCP", "t.example", "T;;");
    ini.WriteString("NIST", "n.example", "N;;");
    ini.WriteInteger("Numbers", "negative", -5);
    ini.WriteBool("Numbers", "on", true);
    ini.WriteBool("Numbers", "off", false);
    EXPECT_EQ(FileText(), "; hosts\r\n"
                          "[SNTP]\r\n"
                          "a.example=new;;\r\n"
                          "; between\r\n"
                          "b.example=B;US;\r\n"
                          "c.example=C;;\r\n"
                          "\r\n"
                          "[TimeTCP]\r\n"
                          "t.example=T;;\r\n"
                          "; no keys yet\r\n"
                          "[NIST]\r\n"
                          "n.example=N;;\r\n"
                          "[Numbers]\r\n"
                          "negative=-5\r\n"
                          "on=1\r\n"
                          "off=0\r\n");
    EXPECT_EQ(ini.ReadInteger("numbers", "NEGATIVE", 0), -5);

    // Every read goes to the file: a change made behind the object's back is seen.
    WriteFile("[SNTP]\r\na.example=changed\r\n");
    EXPECT_EQ(ini.ReadString("SNTP", "a.example", ""), "changed");
}

TEST_F(IniFile, ErasesSectionsAndDeletesKeysEverywhereTheyStand)
{
    WriteFile("[SNTP]\r\n"
              "a=1\r\n"
              "; a comment of the section\r\n"
              "A=2\r\n"
              "b=3\r\n"
              "[TimeTCP]\r\n"
              "a=4\r\n"
              "[sntp]\r\n"
              "c=5\r\n");
    TIniFile ini(path_);
    // Both a and A leave [SNTP], while the key of the same name in [TimeTCP] stays.
    ini.DeleteKey("sntp", "A");
    EXPECT_EQ(ini.ReadString("SNTP", "a", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("TimeTCP", "a", ""), "4");

    // Every section named SNTP, in any case, goes together with its keys and comment lines.
    ini.EraseSection("SNTP");
    EXPECT_EQ(FileText(), "[TimeTCP]\r\na=4\r\n");
    // The writer of hosts.dat erases its sections, then writes the rows.
    ini.WriteString("SNTP", "ntp.example", "Example;;");
    EXPECT_EQ(FileText(), "[TimeTCP]\r\na=4\r\n[SNTP]\r\nntp.example=Example;;\r\n");
}

TEST_F(IniFile, RefusesWritesThatCannotBeStored)
{
    WriteFile("[SNTP]\r\na=1\r\n");
    TIniFile ini(path_);
    // Line breaks anywhere, ] in a section name and = in a key are refused. So are keys that would
    // read as a header or a comment, and empty or blank keys. The file must come out unchanged.
    const KeyCase cases[] = {
        {"SNTP", "a", "line\r\nbreak"},
        {"SNTP", "a", "line\nbreak"},
        {"SNTP", "new\r[Injected]", "x"},
        {"SNTP]", "a", "x"},
        {"SN\nTP", "a", "x"},
        {"SNTP", "a=b", "x"},
        {"SNTP", "[Injected]", "x"},
        {"SNTP", " ;comment", "x"},
        {"SNTP", "", "x"},
        {"SNTP", "  ", "x"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.section) + "/" + c.key + "=" + c.value));
        EXPECT_EQ(MessageOf<EIniFileException>([&] { ini.WriteString(c.section, c.key, c.value); }),
                  "Unable to write to " + path_);
    }
    EXPECT_EQ(FileText(), "[SNTP]\r\na=1\r\n");

    // A path inside folders that do not exist cannot be written, so this write throws as well.
    TIniFile nowhere(path_ + ".d/no/such/folder.ini");
    EXPECT_THROW(nowhere.WriteString("SNTP", "a", "1"), EIniFileException);
}

// How often the file was opened since the watch began.
int Opens(int Watch)
{
    int opens = 0;
    // Aligned for inotify_event, since each record is read in place through a cast.
    alignas(inotify_event) char buffer[4096];
    // On the non-blocking watch, read returns -1 once the queue is drained, which ends the loop.
    // Each record is the fixed header followed by len bytes of name.
    for (ssize_t n; (n = read(Watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len)
            opens += (reinterpret_cast<inotify_event*>(buffer + at)->mask & IN_OPEN) != 0;
    return opens;
}

// A list read key by key (a language file's combo items) costs one read of the file, not one
// per key; every read still sees the file as it is now, whatever changed it.
TEST_F(IniFile, ReadsAnUnchangedFileOnceAndSeesEveryChange)
{
    const std::string section = "OptionForm.UnitCombo.Items";
    std::string text = "[" + section + "]\r\n";
    for (int i = 0; i < 300; ++i)
        text += "Item" + std::to_string(i) + "=Text " + std::to_string(i) + "\r\n";
    WriteFile(text);
    // Non-blocking, so Opens can drain the events without waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The closes keep the opens apart: inotify merges events that follow alike.
    ASSERT_GE(inotify_add_watch(watch, path_.c_str(), IN_OPEN | IN_CLOSE), 0);
    TIniFile ini(path_);
    TStringList keys;
    ini.ReadSection(section, keys);
    ASSERT_EQ(keys.Count(), 300);
    for (int i = 0; i < keys.Count(); ++i)
        EXPECT_EQ(ini.ReadString(section, keys.Strings(i), ""), "Text " + std::to_string(i));
    EXPECT_TRUE(ini.ValueExists(section, "ITEM299"));
    // One open covers the section listing, 300 reads and ValueExists: an unchanged file is read
    // once.
    EXPECT_EQ(Opens(watch), 1);
    close(watch);

    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    const auto keepTime = [&](const std::string& Path) {
        // Puts back the access and modification times from before the change, so the changed file
        // shows neither a new size nor a new modification time.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
    };
    const auto replace = [&](std::string From, const std::string& To) {
        // Each replacement is as long as the text it replaces, so the file keeps its size.
        text.replace(text.find(From), From.size(), To);
    };
    struct Case {
        const char* What;
        std::function<void()> Change;
        const char* Item0;
    };
    const Case cases[] = {
        {"rewritten in place, the same size and modification time",
         [&] {
             replace("Text 0\r", "Txet 0\r");
             // Opening for input and output does not truncate, so the same bytes are overwritten
             // in place.
             std::fstream(path_, std::ios::in | std::ios::out | std::ios::binary) << text;
             keepTime(path_);
         },
         "Txet 0"},
        {"replaced by another file of the same size and time",
         [&] {
             replace("Txet 0\r", "Tyxt 0\r");
             std::ofstream(path_ + ".new", std::ios::binary) << text;
             keepTime(path_ + ".new");
             // The rename puts a different file in place under the same name.
             std::filesystem::rename(path_ + ".new", path_);
         },
         "Tyxt 0"},
        {"written through another object", [&] { TIniFile(path_).WriteString(section, "Item0", "Written"); }, "Written"},
        {"written through this one", [&] { ini.WriteString(section, "Item0", "Mine"); }, "Mine"},
        {"removed", [&] { std::filesystem::remove(path_); }, ""},
    };
    for (const Case& c : cases) {
        // A change within one tick of the file system's clock that keeps the size would go
        // unseen (FileIdentity.h): the changes here come in later ticks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.Change();
        // After the removal the file reads as missing, which gives the empty default.
        EXPECT_EQ(ini.ReadString(section, "Item0", ""), c.Item0) << c.What;
    }
}

} // namespace
