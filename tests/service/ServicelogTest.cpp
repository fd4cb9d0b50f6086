#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/Asntpdata.h"
#include "base/Clock.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "service/Servicelog.h"
#include "support/Command.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& Text, const std::string& End = "\n")
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < Text.size();) {
        size_t end = Text.find(End, start);
        if (end == std::string::npos)
            end = Text.size();
        lines.push_back(Text.substr(start, end - start));
        start = end + End.size();
    }
    return lines;
}

// What `cat -A` shows of a log file, with the time stamps (columns 0 to 18) masked.
std::string CatA(const std::string& Path)
{
    std::string masked;
    for (const std::string& line : Lines(RunCommand({"cat", "-A", Path}).Out))
        masked += "yyyy-mm-dd hh:nn:ss" + line.substr(std::min<size_t>(19, line.size())) + "\n";
    return masked;
}

std::string Golden(const std::string& Name) { return ReadFile(std::string(TIKKORA_TEST_DATA) + "/" + Name); }

// Moves the simulated clock so that the local time now is Local (twice, in case the first move
// crossed a change of daylight time).
void SetLocalNow(TDateTime Local)
{
    for (int i = 0; i < 2; ++i)
        SetSimulatedClockOffset(SimulatedClockOffset() + MilliSecondSpan(Local, Now()));
}

class ServiceLog : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTestFolder("log");
        settings.LogPath = folder;
        settings.Flags.set(fLogClientDetail);
        settings.Flags.set(fLogServerDetail);
    }
    void TearDown() override { SetSimulatedClockOffset(0); }

    std::string LogFile(const std::string& Role, TDateTime Day = Date()) const
    {
        return folder + "/" + Role + FormatDateTime("yyyymmdd", Day) + ".txt";
    }

    std::string folder;
    TATikkoraSettings settings;
    TServiceLog log{[this](const TSettingsRead& Read) { Read(settings); }};
};

TEST_F(ServiceLog, LinesHaveFixedColumnsAndEndInCrLf)
{
    const std::string before = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
    log.LogClient(1, "", "CLIENT", "***", "Tikkora Client (v1.0.3.0) started");
    const std::string after = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
    // A Daytime answer ends in CR LF; the text is trimmed.
    log.LogClient(4, "Daytime TCP", "192.168.100.200", "-->", "11 DEC 2026 10:59:29 UTC\r\n");
    // Fields longer than their columns are cut; the text still begins at column 66.
    log.LogClient(2, "Daytime UDP Server", "time-server.long-domain.example.org", "-->>", "  padded text  ");
    // Control bytes inside a text from outside become blanks: no forged second line.
    log.LogClient(1, "NIST", "10.0.0.1", "ERR", "first\r\n2026-12-11 10:59:29  SNTP  forged  ***  second");
    log.LogClient(4, "SNTP", "host\twith\x1b[31mcolour", "-->", std::string("Reference ID: GPS\0", 18));
    log.LogClient(1, "", "", "", "");

    EXPECT_EQ(CatA(LogFile("c")), Golden("lines.txt"));
    const std::string stamp = ReadFile(LogFile("c")).substr(0, 19);
    EXPECT_TRUE(stamp == before || stamp == after) << stamp;
    for (const std::string& line : Lines(ReadFile(LogFile("c")), "\r\n"))
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

// A server's answer: leap 3, version 3, mode 4, stratum 2, poll 2^6 s, precision 2^-20 s, root
// delay 1 s, root dispersion 4.808 s, reference 192.168.0.1.
const std::array<uint8_t, SntpPacketSize> Answer = {
    0xDC, 2, 6, 0xEC, 0, 1, 0, 0, 0, 4, 0xCE, 0xE4, 192, 168, 0, 1,
    0xEE, 0xC6, 0x56, 0x11, 0x0C, 0x08, 0x31, 0x27, // reference 2026-12-11 10:59:29.047
    0xBC, 0x17, 0xC2, 0x00, 0x80, 0x00, 0x00, 0x00, // originate 2000-01-01 00:00:00.500
    0xEE, 0xC6, 0x56, 0x11, 0x00, 0x00, 0x00, 0x00, // receive 2026-12-11 10:59:29.000
    0xEE, 0xC6, 0x56, 0x11, 0x00, 0x41, 0x89, 0x38, // transmit 2026-12-11 10:59:29.001
};

std::string Replace(std::string Text, const std::string& From, const std::string& To)
{
    return Text.replace(Text.find(From), From.size(), To);
}

TEST_F(ServiceLog, SntpDumpHasSixteenLinesPerPacket)
{
    TASntpData answer;
    ASSERT_TRUE(answer.DecodePacket(Answer));
    log.LogSntpData(4, "SNTP", "192.168.0.10", "<--", &answer, "s");
    // Refused packets (symmetric passive with leap 1 and version 4, symmetric active with leap 2
    // and version 2) show their first byte's fields and the rest as a new packet has them.
    for (uint8_t first : {0x62, 0x91}) {
        std::array<uint8_t, SntpPacketSize> packet{};
        packet[0] = first;
        TASntpData refused;
        EXPECT_FALSE(refused.DecodePacket(packet));
        log.LogSntpData(4, "SNTP", "192.168.0.10", "<--", &refused, "s");
    }
    log.LogSntpData(4, "SNTP", "192.168.0.10", "<--", nullptr, "s");
    log.Flush();

    // Delay and offset depend on the moment of decoding; they print from their low 32 bits.
    const int64_t t1 = DateTimeToMilliseconds(EncodeDateTime(2000, 1, 1, 0, 0, 0, 500));
    const int64_t t2 = DateTimeToMilliseconds(EncodeDateTime(2026, 12, 11, 10, 59, 29, 0));
    const int64_t t3 = t2 + 1;
    const int64_t t4 = DateTimeToMilliseconds(answer.DestTimeStamp());
    const int64_t delay = (t4 - t1) - (t3 - t2);
    const int64_t offset = ((t2 - t1) + (t3 - t4)) / 2;
    ASSERT_NE(static_cast<int32_t>(delay), delay);
    const std::string golden =
        Replace(Replace(Golden("sntp-dump.txt"), "{RoundTripDelay}", std::to_string(static_cast<int32_t>(delay))),
                "{LocalClockOffset}", std::to_string(static_cast<int32_t>(offset)));
    EXPECT_EQ(CatA(LogFile("s")), golden);
}

TEST_F(ServiceLog, SntpDumpNamesEveryLeapModeAndStratum)
{
    const struct {
        uint8_t First;
        uint8_t Stratum;
        const char* Leap;
        const char* Mode;
        const char* StratumText;
    } cases[] = {
        {0x1C, 1, "No warning", "Server", "Primary reference"},
        {0x5D, 15, "Last minute has 61 seconds", "Broadcast", "Secondary reference"},
        {0x1C, 16, "No warning", "Server", "Unknown"},
        {0x1B, 2, "No warning", "Client", "Unspecified or unavailable"},
        {0xD8, 2, "Alarm Condition", "Unknown", "Unspecified or unavailable"},
        {0x1E, 2, "No warning", "Unknown", "Unspecified or unavailable"},
        {0x1F, 2, "No warning", "Unknown", "Unspecified or unavailable"},
    };
    for (const auto& c : cases) {
        folder = MakeTestFolder("log");
        std::array<uint8_t, SntpPacketSize> packet{};
        packet[0] = c.First;
        packet[1] = c.Stratum;
        TASntpData data;
        data.DecodePacket(packet);
        log.LogSntpData(4, "SNTP", "", "-->", &data, "c");
        const std::vector<std::string> lines = Lines(ReadFile(LogFile("c")), "\r\n");
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines[0].substr(66), std::string("Leap Indicator:      ") + c.Leap);
        EXPECT_EQ(lines[2].substr(66), std::string("Mode:                ") + c.Mode);
        EXPECT_EQ(lines[3].substr(66), std::string("Stratum:             ") + c.StratumText);
    }
}

TEST_F(ServiceLog, RoleChoosesFileAndFlags)
{
    // Each case: the log flags set, the role, the level, whether a line is written.
    const struct {
        bool LogMode;
        std::vector<TATikkoraFlag> Flags;
        const char* Role;
        int Level;
        bool Written;
    } cases[] = {
        {false, {fLogClientError, fLogClientRequest, fLogClientDetail}, "c", 1, false},
        {false, {fLogClientError}, "c", 3, false},
        {true, {}, "c", 1, false},
        {true, {}, "c", 2, false},
        {true, {}, "c", 4, false},
        {true, {}, "s", 1, false},
        {true, {}, "c", 3, true}, // levels other than 1, 2 and 4 pass
        {true, {}, "s", 0, true},
        {true, {fLogClientError}, "c", 1, true},
        {true, {fLogClientError}, "s", 1, false},
        {true, {fLogServerError}, "s", 1, true},
        {true, {fLogServerError}, "c", 1, false},
        {true, {fLogServerRequest}, "s", 2, true},
        {true, {fLogServerRequest}, "s", 4, false},
        {true, {fLogServerDetail}, "s", 4, true},
        {true, {fLogClientRequest}, "c", 2, true},
        {true, {fLogClientDetail}, "c", 4, true},
        {true, {fLogClientDetail}, "x", 4, true}, // any role but "s" is the client's
        {true, {fLogServerDetail}, "x", 4, false},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case: the server log keeps its file open.
        settings.LogPath = folder = MakeTestFolder("log-" + std::to_string(&c - cases));
        settings.Flags = TATikkoraFlags();
        if (c.LogMode)
            settings.Flags.set(fLogMode);
        for (TATikkoraFlag flag : c.Flags)
            settings.Flags.set(flag);
        log.WriteLog(c.Level, "SNTP", "127.0.0.1", "<--", "Sent time", c.Role);
        log.Flush();
        EXPECT_EQ(fs::exists(LogFile(c.Role)), c.Written) << c.Role << " level " << c.Level;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.Written ? 1 : 0);
    }

    // Without a folder nothing is written anywhere.
    settings.Flags.set(fLogMode);
    settings.LogPath = "";
    log.LogClient(3, "", "", "", "lost");
    settings.LogPath = folder + "/";
    log.LogServer(3, "", "", "", "kept");
    log.Flush();
    EXPECT_NE(ReadFile(LogFile("s")).find("kept"), std::string::npos);
}

TEST_F(ServiceLog, ANewFileBeginsAfterLocalMidnight)
{
    const ScopedEnv india("TZ", "IST-5:30"); // local midnight is not UTC midnight
    const TDateTime midnight = Date() + 1;
    // The server log keeps its file open: it must move on to the new day's all the same.
    for (const std::string role : {"c", "s"}) {
        SetLocalNow(IncMilliSecond(midnight, -400));
        log.WriteLog(1, "", "SERVER", "***", "before midnight", role);
        log.Flush();
        SetLocalNow(IncMilliSecond(midnight, 100));
        log.WriteLog(1, "", "SERVER", "***", "after midnight", role);
        log.Flush();

        const std::vector<std::string> before = Lines(ReadFile(LogFile(role, midnight - 1)), "\r\n");
        const std::vector<std::string> after = Lines(ReadFile(LogFile(role, midnight)), "\r\n");
        ASSERT_EQ(before.size(), 1u) << role;
        ASSERT_EQ(after.size(), 1u) << role;
        EXPECT_EQ(before[0].substr(11, 8), "23:59:59");
        EXPECT_EQ(before[0].substr(66), "before midnight");
        EXPECT_EQ(after[0].substr(11, 8), "00:00:00");
        EXPECT_EQ(after[0].substr(66), "after midnight");
    }
}

// Log rotation by hand or by a tool: the server log opens the file anew once it notices (within
// a second) that the name no longer leads to the file it has open.
TEST_F(ServiceLog, TheServerLogIsOpenedAnewAfterItsFileWasRenamedOrRemoved)
{
    for (const bool rename : {true, false}) {
        settings.LogPath = folder = MakeTestFolder(rename ? "renamed" : "removed");
        log.LogServer(1, "", "SERVER", "***", "first");
        log.Flush();
        const std::string file = LogFile("s");
        if (rename)
            fs::rename(file, file + ".1");
        else
            fs::remove(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        log.LogServer(1, "", "SERVER", "***", "second");
        log.Flush();

        const std::vector<std::string> lines = Lines(ReadFile(file), "\r\n");
        ASSERT_EQ(lines.size(), 1u) << (rename ? "renamed" : "removed");
        EXPECT_EQ(lines[0].substr(66), "second");
        if (rename) {
            EXPECT_EQ(Lines(ReadFile(file + ".1"), "\r\n").size(), 1u);
        }
    }
}

// Whole lines in the order each thread wrote them; the server log's queue is written by the stop
// (the log going away) without a flush before it.
TEST_F(ServiceLog, LinesOfManyThreadsStayWholeAndAStopLosesNone)
{
    const struct {
        const char* Role;
        int Threads;
        int LinesPerThread; // all of the server's fit into its queue
    } cases[] = {{"c", 8, 1000}, {"s", 4, 2500}};
    for (const auto& c : cases) {
        {
            TServiceLog stopped{[this](const TSettingsRead& Read) { Read(settings); }};
            std::vector<std::thread> threads;
            for (int t = 0; t < c.Threads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < c.LinesPerThread; ++i)
                        stopped.WriteLog(2, "SNTP", "thread " + std::to_string(t), "-->",
                                         Format("line %d of thread %d", {i, t}), c.Role);
                });
            for (std::thread& thread : threads)
                thread.join();
        }

        const std::string text = ReadFile(LogFile(c.Role));
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
        std::vector<int> next(static_cast<size_t>(c.Threads));
        int count = 0;
        for (const std::string& line : Lines(text, "\r\n")) {
            int i = -1;
            int t = -1;
            ASSERT_EQ(std::sscanf(line.c_str() + 66, "line %d of thread %d", &i, &t), 2) << line;
            ASSERT_TRUE(t >= 0 && t < c.Threads) << line;
            EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << line;
            EXPECT_EQ(line.substr(34, 25), Format("thread %d", {t}) + std::string(17, ' '));
            ++count;
        }
        EXPECT_EQ(count, c.Threads * c.LinesPerThread) << c.Role;
    }
}

// A flood within one second: the server logs MaxLogRequests requests, however many lines each
// has (an SNTP answer with its details is seventeen), counts the rest and writes the count once
// the second is over, without waiting for another request. Status and error lines are not held
// back.
TEST_F(ServiceLog, AFloodOfRequestsWritesTheBoundAndOneCount)
{
    settings.MaxLogRequests = 100;
    TASntpData answer;
    ASSERT_TRUE(answer.DecodePacket(Answer));
    for (const bool details : {false, true}) {
        settings.LogPath = folder = MakeTestFolder(details ? "flood-details" : "flood");
        settings.Flags.set(fLogServerDetail, details);
        const size_t linesPerRequest = details ? 17 : 1;
        // The flood ends within the second.
        SetLocalNow(IncMilliSecond(Date() + EncodeTime(details ? 13 : 12, 0, 0, 0), 50));
        const auto requests = [&](int Count) {
            for (int i = 0; i < Count; ++i) {
                TServiceLog::TRequest request = log.BeginRequest("SNTP", [] { return "192.0.2.1"; });
                if (request.Logs(4)) // as the server does: a request only counted builds no dump
                    request.AddSntpData(4, "<--", answer);
                request.Add(2, "<--", "Sent time");
                log.EndRequest(request);
            }
        };
        requests(100);
        log.LogServer(1, "SNTP", "", "ERR", "an error amid the flood");
        log.Flush(); // the writer waits for lines; the count must come all the same
        requests(9900);
        std::vector<std::string> lines;
        ASSERT_TRUE(PumpUntil([&] {
            lines = Lines(ReadFile(LogFile("s")), "\r\n");
            return !lines.empty() && lines.back().find("further") != std::string::npos;
        }, 5000)) << lines.size() << " lines";
        log.Flush(); // the writer is done with the settings before they change
        ASSERT_EQ(lines.size(), 100 * linesPerRequest + 2) << "details " << details;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& Line) { return Line.ends_with("Sent time"); }),
                  100);
        EXPECT_EQ(lines[100 * linesPerRequest].substr(61), "ERR  an error amid the flood");
        EXPECT_EQ(lines.back().substr(21), "SNTP         SERVER                     ***  9900 further requests not logged");
    }

    // With 0 there is no bound.
    settings.MaxLogRequests = 0;
    settings.Flags.reset(fLogServerDetail);
    settings.LogPath = folder = MakeTestFolder("unbounded");
    for (int i = 0; i < 300; ++i) {
        TServiceLog::TRequest request = log.BeginRequest("SNTP", [] { return "192.0.2.1"; });
        request.Add(2, "<--", "Sent time");
        log.EndRequest(request);
    }
    log.Flush();
    EXPECT_EQ(Lines(ReadFile(LogFile("s")), "\r\n").size(), 300u);
}

// Nothing is logged, and the service goes on, when the log folder cannot be written (the
// service runs as its own user and no one made the folder): each log says so once, on standard
// error (the service manager's log) and in the system log, until it can be written again.
TEST_F(ServiceLog, AnUnwritableFolderIsReportedOnceForEachLog)
{
    log.LogClient(1, "", "CLIENT", "***", "written"); // a report before this test is over
    settings.LogPath = folder + "/missing";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        log.LogClient(1, "", "CLIENT", "***", "lost");
        log.LogServer(1, "", "SERVER", "***", "lost");
        log.Flush();
    }
    fs::create_directory(settings.LogPath);
    log.LogClient(1, "", "CLIENT", "***", "written again");
    log.LogServer(1, "", "SERVER", "***", "written again");
    log.Flush();
    const std::string said = testing::internal::GetCapturedStderr();

    const std::vector<std::string> lines = Lines(said);
    ASSERT_EQ(lines.size(), 2u) << said;
    const std::string day = FormatDateTime("yyyymmdd", Date());
    for (const std::string role : {"client", "server"})
        EXPECT_NE(said.find(": The " + role + " log " + folder + "/missing/" + role[0] + day + ".txt cannot be written (" +
                            folder + "/missing: No such file or directory); its lines are lost until it can be"),
                  std::string::npos)
            << said;
    for (const std::string role : {"c", "s"})
        EXPECT_EQ(Lines(ReadFile(settings.LogPath + "/" + role + day + ".txt"), "\r\n").size(), 1u) << role;
}

TEST_F(ServiceLog, NeverWritesThroughALinkAndMakesFoldersOthersCannotWrite)
{
    const std::string target = folder + "/target";
    std::ofstream(target) << "kept";
    fs::create_symlink(target, LogFile("c"));
    log.LogClient(1, "", "CLIENT", "***", "forged");
    EXPECT_EQ(ReadFile(target), "kept");

    const mode_t oldMask = umask(0);
    std::string why;
    const bool created = PrepareLogFolder(folder + "/new/Log", why);
    umask(oldMask);
    ASSERT_TRUE(created) << why;
    for (const std::string& made : {folder + "/new", folder + "/new/Log"})
        EXPECT_EQ(fs::status(made).permissions() & (fs::perms::group_write | fs::perms::others_write),
                  fs::perms::none) << made;
}

// Where the service runs as root (there is no user "tikkora"), a folder on the log's path that
// another user (nobody) made or may change would let them send root's day files anywhere: the log
// folder a link to /etc, their link in a folder writable by all or in a sticky one, a folder of
// theirs. Such a folder is refused, for the files as for its making (a reload makes it); each log
// says why on standard error (and in the system log), and nothing is written where it leads.
// Root's folders are used, also in a sticky folder.
TEST_F(ServiceLog, AFolderOthersCouldSwapIsRefusedAndNothingIsWrittenWhereItLeads)
{
    const bool root = geteuid() == 0;
    const std::string target = folder + "/target"; // stands for /etc
    const auto make = [&](const std::string& Name, fs::perms Mode) {
        fs::create_directory(folder + Name);
        fs::permissions(folder + Name, Mode);
    };
    const auto nobodys = [&](const std::string& Name) {
        if (root) {
            EXPECT_EQ(lchown((folder + Name).c_str(), 65534, 65534), 0) << Name;
        }
    };
    make("/target", fs::perms(0755));
    fs::create_symlink(target, folder + "/link");
    make("/open", fs::perms(0777));
    fs::create_symlink(target, folder + "/open/log");
    nobodys("/open/log");
    make("/sticky", fs::perms(01777));
    fs::create_symlink(target, folder + "/sticky/log");
    nobodys("/sticky/log");
    make("/sticky/roots", fs::perms(0755));
    make("/nobodys", fs::perms(0755));
    nobodys("/nobodys");
    make("/nobodys-parent", fs::perms(0755));
    make("/nobodys-parent/log", fs::perms(0755));
    nobodys("/nobodys-parent");
    make("/group", fs::perms(0775));

    const struct {
        std::string LogPath;
        std::string Why;
        bool NeedsRoot; // to be another user's
    } refused[] = {
        {"/link", "/link is a symbolic link", false},
        {"/open/log", "/open may be written by others", false},
        {"/sticky/log", "/sticky/log is a symbolic link", false},
        {"/nobodys", "/nobodys belongs to another user (65534)", true},
        {"/nobodys-parent/log", "/nobodys-parent belongs to another user (65534)", true},
        {"/group", "/group may be written by its group", false},
    };
    const std::string day = FormatDateTime("yyyymmdd", Date());
    // Written in between: each case is reported anew (and the next test finds the logs written).
    const auto written = [&] {
        settings.LogPath = folder + "/sticky/roots";
        log.LogClient(1, "", "CLIENT", "***", "written");
        log.LogServer(1, "", "SERVER", "***", "written");
        log.Flush();
    };
    for (const auto& c : refused) {
        if (c.NeedsRoot && !root)
            continue;
        written();

        testing::internal::CaptureStderr();
        settings.LogPath = folder + c.LogPath;
        for (int i = 0; i < 2; ++i) {
            log.LogClient(1, "", "CLIENT", "***", "forged");
            log.LogServer(1, "", "SERVER", "***", "forged");
            log.Flush();
        }
        std::string why;
        EXPECT_FALSE(PrepareLogFolder(settings.LogPath + "/made", why)) << c.LogPath;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(why, folder + c.Why);
        EXPECT_EQ(Lines(said).size(), 2u) << said;
        for (const std::string role : {"client", "server"})
            EXPECT_NE(said.find(": The " + role + " log " + settings.LogPath + "/" + role[0] + day +
                                ".txt cannot be written (" + folder + c.Why + "); its lines are lost until it can be"),
                      std::string::npos)
                << said;
    }

    written();
    EXPECT_TRUE(fs::is_empty(target));
    for (const std::string untouched : {"/nobodys", "/nobodys-parent/log", "/group"})
        EXPECT_TRUE(fs::is_empty(folder + untouched)) << untouched;
    for (const std::string role : {"c", "s"})
        EXPECT_EQ(Occurrences(ReadFile(folder + "/sticky/roots/" + role + day + ".txt"), "written"), root ? 7u : 5u);
}

TEST(ServiceLogTimes, FormatTimeStampKeepsMilliseconds)
{
    EXPECT_EQ(FormatTimeStamp(EncodeDateTime(2026, 12, 11, 10, 59, 29, 47)), "2026-12-11 10:59:29,047");
    EXPECT_EQ(FormatTimeStamp(EncodeDateTime(1900, 1, 1, 0, 0, 0, 0)), "1900-01-01 00:00:00,000");
    EXPECT_EQ(FormatTimeStamp(0), "1899-12-30 00:00:00,000");
}

TEST(ServiceLogTimes, ConvertTimeUsesTheBiasInForceNow)
{
    const ScopedEnv europe("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); // UTC+1 in winter, UTC+2 in summer
    const TDateTime summer = EncodeDateTime(2026, 7, 15, 12, 0, 0, 123);
    SetLocalNow(EncodeDateTime(2027, 1, 20, 12, 0, 0, 0));
    EXPECT_EQ(ConvertTime(false, summer), EncodeDateTime(2026, 7, 15, 11, 0, 0, 123));
    EXPECT_EQ(ConvertTime(true, summer), EncodeDateTime(2026, 7, 15, 13, 0, 0, 123));
    SetLocalNow(EncodeDateTime(2027, 7, 20, 12, 0, 0, 0));
    EXPECT_EQ(ConvertTime(false, summer), EncodeDateTime(2026, 7, 15, 10, 0, 0, 123));
    EXPECT_EQ(ConvertTime(true, summer), EncodeDateTime(2026, 7, 15, 14, 0, 0, 123));
    SetSimulatedClockOffset(0);
}

} // namespace
