/*
 * Tests the time-client thread through ClientThreadRun, which scripts the Internet connection and
 * the servers and records the queries, log lines and reports. The schedule cases check in which
 * pass a round comes, with passes of 1 ms and 60 of them counted as a minute. The round cases
 * check the order in which hosts are asked and how each host=code entry picks a protocol. Further
 * cases cover the proxy, the removal of old log files, the service log written from the thread's
 * events, and the route-table test behind the Internet connection check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "os/InternetConnection.h"
#include "os/Winsock.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "service/Clientthread.h"
#include "service/Servicelog.h"
#include "support/TestEnvironment.h"
#include "ClientThreadRun.h"

namespace {

// ---- the schedule ----

using TEachPass = std::function<void(ClientThreadRun& Run, TTikkoraClientThread& Thread, int Pass)>;

// One schedule row: the flags set, ScheduleInterval in minutes, how many passes run, an optional
// action per pass, whether the connection is up at start, and the passes in which a query was
// made.
struct ScheduleCase {
    const char* Name;
    std::vector<TATikkoraFlag> Flags;
    int Interval;
    int Passes;
    TEachPass EachPass;
    bool ConnectedAtStart;
    std::vector<int> RoundsInPass; // 0: the start-up round
};

TEST(ClientThreadSchedule, RoundsComeWhenTheScheduleSays)
{
    // Turns a rule on the pass number into an action that sets the scripted connection in that
    // pass's OnUpdate, so a round can follow in the same pass, as pass 5 shows.
    const auto connected = [](std::function<bool(int Pass)> When) -> TEachPass {
        return [=](ClientThreadRun& Run, TTikkoraClientThread&, int Pass) { Run.Connected = When(Pass); };
    };
    // With the connection rule, the round at 0 comes from being connected at start; dropping at 20
    // and returning at 30 gives a round at 30 and none at 20. Interval 0 asks in every pass, the
    // start-up pass included, and two minutes are 120 passes.
    const ScheduleCase cases[] = {
        {"start-up", {fScheduleStartup}, 0, 130, {}, false, {0}},
        {"nothing set", {}, 0, 130, {}, true, {}},
        // The connection rule fires at start too, and then every 10 counted minutes.
        {"connected at start", {fScheduleAuto}, 0, 650, {}, true, {0, 600}},
        {"connection comes up", {fScheduleAuto}, 0, 100, connected([](int Pass) { return Pass >= 5; }), false, {5}},
        {"connection drops and comes back", {fScheduleAuto}, 0, 100,
         connected([](int Pass) { return Pass < 20 || Pass >= 30; }), true, {0, 30}},
        {"periodic every 2 minutes", {fSchedulePeriodic}, 2, 250, {}, false, {120, 240}},
        {"periodic interval 0: every pass", {fSchedulePeriodic}, 0, 4, {}, false, {0, 1, 2, 3, 4}},
        // Only the schedule's own rounds start its count again.
        {"start-up leaves the periodic count", {fScheduleStartup, fSchedulePeriodic}, 1, 130, {}, false,
         {0, 60, 120}},
        {"update request, served in its pass", {}, 0, 10,
         [](ClientThreadRun&, TTikkoraClientThread& Thread, int Pass) {
             // A request raised from OnUpdate at pass 3 gets its round in pass 3 itself.
             if (Pass == 3)
                 Thread.SetMustUpdate(true);
         },
         false, {3}},
        {"an update request in a pass the schedule is due too: one round", {fSchedulePeriodic}, 2, 130,
         [](ClientThreadRun&, TTikkoraClientThread& Thread, int Pass) {
             if (Pass == 120)
                 Thread.SetMustUpdate(true);
         },
         false, {120}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        // A fresh run per row, so no flags, hosts or counts carry over.
        ClientThreadRun run;
        for (auto flag : row.Flags)
            run.Settings.Flags.set(flag);
        run.Settings.ScheduleInterval = row.Interval;
        // One host, so each round makes exactly one query and QueriedInPass lists the rounds.
        run.Settings.HostList().Add("host=1");
        run.Connected = row.ConnectedAtStart;
        // Captures row and run by reference; both outlive Run, which waits for the thread to end.
        run.EachPass = [&](TTikkoraClientThread& Thread, int Pass) {
            if (row.EachPass)
                row.EachPass(run, Thread, Pass);
        };
        // Run terminates the thread in the pass after Passes, which asks nobody, so a round in
        // pass Passes still counts.
        run.Run(row.Passes);
        EXPECT_EQ(run.QueriedInPass, row.RoundsInPass);
    }
}

TEST(ClientThreadSchedule, AFailureInAPassIsLoggedAndTheLoopGoesOn)
{
    ClientThreadRun run;
    run.Settings.Flags.set(fSchedulePeriodic);
    run.Settings.ScheduleInterval = 0; // a round in every pass
    run.Settings.HostList().Add("host=1");
    run.EachPass = [](TTikkoraClientThread&, int Pass) {
        if (Pass == 2) // as a reload meeting a value of the wrong type
            throw ERegistryException("Invalid data type for 'Flags'");
    };
    run.Run(4);
    // Pass 2 is missing: the exception thrown in its OnUpdate leaves that pass without a round,
    // and passes 3 and 4 go on.
    EXPECT_EQ(run.QueriedInPass, (std::vector<int>{0, 1, 3, 4}));
    // The failure is logged once, at level 1 with no service or host, under the ERR topic.
    EXPECT_EQ(std::count(run.LogLines.begin(), run.LogLines.end(), "1|||ERR|Invalid data type for 'Flags'"), 1);
}

// The simulated clock is moved one second per pass, as with passes of a second.
TEST(ClientThreadSchedule, DailyAtTheSetMinute)
{
    // Kiritimati is 14 hours ahead of UTC, so 08:00 local there is 18:00 UTC the day before.
    ScopedEnv zone("TZ", "Pacific/Kiritimati");
    const auto setLocal = [](TDateTime Local) {
        // The local time becomes UTC by adding ClockBiasMinutes, which this formula needs to be
        // negative for a zone ahead of UTC.
        const int64_t utc = DateTimeToUnixMs(Local) + int64_t{ClockBiasMinutes(ClockUtcMilliseconds())} * 60000;
        // The offset is cleared before ClockUtcMilliseconds is read again, so the new offset is
        // measured from the real clock instead of stacking on the old one.
        SetSimulatedClockOffset(0);
        ASSERT_TRUE(SetSimulatedClockOffset(utc - ClockUtcMilliseconds()));
    };
    const TDateTime day = EncodeDate(2026, 12, 12);
    const TDateTime second = 1.0 / 86400;
    ClientThreadRun run;
    run.Settings.Flags.set(fSchedulePeriodic).set(fScheduleDaily);
    run.Settings.ScheduleTime = 3 + EncodeTime(8, 0, 0, 0); // its date is not looked at
    run.Settings.HostList().Add("host=1");
    // Set before Run, so the thread starts at 08:00:30 local.
    setLocal(day + EncodeTime(8, 0, 30, 0));
    run.EachPass = [&](TTikkoraClientThread&, int Pass) {
        if (Pass < 100) // started at 08:00:30: the first counted minute ends at 08:01:30
            setLocal(day + EncodeTime(8, 0, 30, 0) + Pass * second);
        else if (Pass < 400) // the next day from 07:59:00
            setLocal(day + 1 + EncodeTime(7, 59, 0, 0) + (Pass - 100) * second);
        else // set back over the scheduled minute
            setLocal(day + 1 + EncodeTime(7, 59, 30, 0) + (Pass - 400) * second);
    };
    // 520 passes cover all three phases of the clock set in EachPass.
    run.Run(520);
    // Clears the offset so later tests see the real clock.
    SetSimulatedClockOffset(0);
    // 160: 08:00:00 the next day. 180: a counted minute ends while still in 08:00: due once more.
    // 430: the clock set back crosses 08:00 again after minutes were counted; 480 as 180.
    EXPECT_EQ(run.QueriedInPass, (std::vector<int>{160, 180, 430, 480}));
}

TEST(ClientThreadSchedule, AFailedDialUpDropsTheRequest)
{
    ClientThreadRun run;
    // With dial-up and connect set, a round first opens the profile; the failure text shows the
    // dial cannot succeed here, so no host is asked.
    run.Settings.Flags.set(fDialup).set(fDialupConnect);
    run.Settings.DialupProfile = "Provider";
    run.Settings.HostList().Add("host=1");
    run.EachPass = [](TTikkoraClientThread& Thread, int Pass) {
        if (Pass == 2)
            Thread.SetMustUpdate(true);
    };
    // Four passes after the request at 2 show the failed request is dropped, not retried.
    run.Run(6);
    EXPECT_TRUE(run.Queried.empty());
    const std::string failure = "Dialup network failed; RASAPI32.DLL was not found";
    EXPECT_EQ(run.LogLines, (std::vector<std::string>{"2|||***|Opening dialup network profile 'Provider'",
                                                       "1|||ERR|" + failure}));
    // The failure reaches OnDateTime with no host, mode 0, DialupFailedError and the same text as
    // the log.
    EXPECT_EQ(run.Reports, (std::vector<TReport>{{"", "", 0, DialupFailedError, failure, false}}));
}

TEST(ClientThreadSchedule, NoDialUpForBroadcastQueries)
{
    ClientThreadRun run;
    // Anycast asks the local broadcast address, so the round needs no host list and is made with
    // the dial-up flags set.
    run.Settings.Flags.set(fScheduleStartup).set(fDialup).set(fDialupConnect).set(fClientAnycast);
    run.Run(0);
    EXPECT_EQ(run.Queried, (std::vector<std::string>{"(anycast)"}));
}

// ---- the round ----

struct RoundCase {
    // One round row: the host list entries, the scripted servers, and the queries, log lines and
    // reports the round must give in order.
    const char* Name;
    std::vector<std::string> Hosts;
    std::map<std::string, TServer> Servers;
    std::vector<std::string> Queried;
    std::vector<std::string> LogLines;
    std::vector<TReport> Reports;
};

TEST(ClientThreadRound, HostsAreAskedInOrderUntilOneAnswers)
{
    const std::string refusedText = "The time query was refused";
    const std::string received = "Received time: 2026-01-21 16:00:00 UTC";
    // A dead server's error is logged with its Winsock code in brackets, 10061 for
    // WSAECONNREFUSED, while the report carries the text alone.
    const std::string dead = "[10061] " + WsaErrorText(WSAECONNREFUSED);
    const std::string deadText = WsaErrorText(WSAECONNREFUSED);
    // Each entry is host=code, the code choosing the service and reported as the mode: 0 SNTP, 1
    // Time TCP, 2 Time UDP, 3 Daytime TCP, 4 Daytime UDP, 5 NIST. The host is the text before the
    // first "="; a code that is not a number, as "abc" or "1=2", gives SNTP with mode 0. Level 4
    // lines show a Time answer's seconds or a Daytime answer's text.
    const RoundCase cases[] = {
        {"first dead, second answers, third never asked",
         {"dead.example=1", "live.example=1", "third.example=1"},
         {{"live.example", Answers}},
         {"dead.example", "live.example"},
         {"2|Time TCP|dead.example|<--|Requesting time from 'dead.example'", "1|Time TCP|dead.example|ERR|" + dead,
          "2|Time TCP|live.example|<--|Requesting time from 'live.example'", "4|Time TCP|live.example|-->|3978000000",
          "2|Time TCP|live.example|<--|" + received},
         {{"dead.example", "192.0.2.9", 1, esConnectFailed, deadText, false},
          {"live.example", "192.0.2.7", 1, 0, "", false}}},
        {"all dead; an entry without = is passed over",
         {"a=2", "no equals sign", "b=4"},
         {},
         {"a", "b"},
         {"2|Time UDP|a|<--|Requesting time from 'a'", "1|Time UDP|a|ERR|" + dead,
          "2|Daytime UDP|b|<--|Requesting time from 'b'", "1|Daytime UDP|b|ERR|" + dead},
         {{"a", "192.0.2.9", 2, esConnectFailed, deadText, false},
          {"b", "192.0.2.9", 4, esConnectFailed, deadText, false}}},
        {"a code that is no number is SNTP; two =; an empty host",
         {"x=abc", "h=1=2", "=5"},
         {},
         {"x", "h", ""},
         {"2|SNTP|x|<--|Requesting time from 'x'", "1|SNTP|x|ERR|" + dead, "2|SNTP|h|<--|Requesting time from 'h'",
          "1|SNTP|h|ERR|" + dead, "2|NIST||<--|Requesting time from ''", "1|NIST||ERR|" + dead},
         {{"x", "192.0.2.9", 0, esConnectFailed, deadText, false},
          {"h", "192.0.2.9", 0, esConnectFailed, deadText, false},
          {"", "192.0.2.9", 5, esConnectFailed, deadText, false}}},
        {"an unknown code keeps the protocol before it and has no detail line",
         {"d=3", "seven=7"},
         {{"seven", Answers}},
         {"d", "seven"},
         {"2|Daytime TCP|d|<--|Requesting time from 'd'", "1|Daytime TCP|d|ERR|" + dead,
          "2|Daytime TCP|seven|<--|Requesting time from 'seven'", "2|Daytime TCP|seven|<--|" + received},
         {{"d", "192.0.2.9", 3, esConnectFailed, deadText, false}, {"seven", "192.0.2.7", 7, 0, "", false}}},
        {"a daytime answer logs its text",
         {"d=3"},
         {{"d", Answers}},
         {"d"},
         {"2|Daytime TCP|d|<--|Requesting time from 'd'", "4|Daytime TCP|d|-->|a daytime text",
          "2|Daytime TCP|d|<--|" + received},
         {{"d", "192.0.2.7", 3, 0, "", false}}},
        {"a refused query is a failure, never an answer",
         {"live=1", "busy=1"},
         {{"busy", Refuses}},
         {"live", "busy"},
         {"2|Time TCP|live|<--|Requesting time from 'live'", "1|Time TCP|live|ERR|" + dead,
          "2|Time TCP|busy|<--|Requesting time from 'busy'", "1|Time TCP|busy|ERR|[0] " + refusedText},
         {{"live", "192.0.2.9", 1, esConnectFailed, deadText, false},
          {"busy", "192.0.2.9", 1, QueryRefusedError, refusedText, false}}},
        {"an empty list asks nobody", {}, {}, {}, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        ClientThreadRun run;
        // Only the start-up round runs, since Run(0) ends the thread at its first pass.
        run.Settings.Flags.set(fScheduleStartup);
        for (const auto& host : row.Hosts)
            run.Settings.HostList().Add(host);
        // Hosts not in the map are dead, so an empty map makes every host fail.
        run.Servers = row.Servers;
        run.Run(0);
        EXPECT_EQ(run.Queried, row.Queried);
        EXPECT_EQ(run.LogLines, row.LogLines);
        EXPECT_EQ(run.Reports, row.Reports);
    }
}

TEST(ClientThreadRound, AnycastAsksTheLocalNetworkWithoutTheProxy)
{
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers);
        ClientThreadRun run;
        // fProxyMode and a proxy address are set, yet the anycast query must carry no proxy.
        run.Settings.Flags.set(fScheduleStartup).set(fClientAnycast).set(fProxyMode);
        run.Settings.ProxyAddr = "proxy";
        run.Settings.HostList().Add("never=0");
        if (answers)
            run.Servers["(anycast)"] = Answers;
        run.Run(0);
        EXPECT_EQ(run.Queried, (std::vector<std::string>{"(anycast)"}));
        // ":0:" is an empty proxy host, port 0 and an empty login.
        EXPECT_EQ(run.ProxyAtQuery, (std::vector<std::string>{":0:"}));
        const std::vector<std::string> lines =
            answers ? std::vector<std::string>{"2|||<--|Sending anycast request to local broadcast address",
                                               "4|SNTP|192.0.2.7|-->|(packet)",
                                               "2|SNTP|192.0.2.7|<--|Received time: 2026-01-21 16:00:00 UTC"}
                    : std::vector<std::string>{"2|||<--|Sending anycast request to local broadcast address",
                                               "1|SNTP|192.0.2.9|ERR|[10061] " + WsaErrorText(WSAECONNREFUSED)};
        EXPECT_EQ(run.LogLines, lines);
        // The report names the answering address as both host and address; only an answer carries
        // SNTP data.
        const TReport report = answers ? TReport{"192.0.2.7", "192.0.2.7", 0, 0, "", true}
                                       : TReport{"192.0.2.9", "192.0.2.9", 0, esConnectFailed,
                                                 WsaErrorText(WSAECONNREFUSED), false};
        EXPECT_EQ(run.Reports, (std::vector<TReport>{report}));
    }
}

TEST(ClientThreadRound, TheProxyIsUsedOnlyWhenSet)
{
    for (bool proxy : {true, false}) {
        ClientThreadRun run;
        run.Settings.Flags.set(fScheduleStartup);
        if (proxy)
            run.Settings.Flags.set(fProxyMode);
        // The address, port and login are set in both loops, so ':0:' without fProxyMode shows
        // they are not handed on.
        run.Settings.ProxyAddr = "127.0.0.1";
        run.Settings.ProxyPort = 1080;
        run.Settings.ProxyLogin = "user";
        run.Settings.HostList().Add("h=0");
        run.Run(0);
        EXPECT_EQ(run.ProxyAtQuery, (std::vector<std::string>{proxy ? "127.0.0.1:1080:user" : ":0:"}));
    }
}

// ---- the log cleanup ----

TEST(ClientThreadLogs, OnlyTheServicesOwnOldLogFilesGo)
{
    const std::string folder = MakeTestFolder("logs");
    // Formats today's date minus Days as yyyymmdd, the date part of a log file name.
    const auto daysAgo = [](int Days) { return FormatDateTime("yyyymmdd", Date() - Days); };
    // A link to a file outside the folder and a directory, both named like old log files, must
    // survive, and the linked file's contents must stay.
    const std::string outside = MakeTestFolder("outside") + "/c20000101.txt";
    std::ofstream(outside) << "kept";
    std::filesystem::create_symlink(outside, folder + "/s20000102.txt");
    std::filesystem::create_directory(folder + "/c20000103.txt");
    // The second field says whether the file must survive: a c or s, a date and .txt goes once 10
    // or more days old, in either case of letters, and any other name stays.
    const std::vector<std::pair<std::string, bool>> files = {
        {"c" + daysAgo(10) + ".txt", false}, // exactly MaxLogTime days old
        {"s" + daysAgo(11) + ".txt", false},
        {"C" + daysAgo(30) + ".TXT", false},
        {"c" + daysAgo(9) + ".txt", true}, // a day younger
        {"s" + daysAgo(0) + ".txt", true},
        {"c.txt", true}, // names the service never writes
        {"settings.txt", true},
        {"1readme.txt", true},
        {"c20000101.txt.bak", true},
        {".c20000101.txt", true},
    };
    for (const auto& file : files)
        std::ofstream(folder + "/" + file.first) << "x";
    const auto surviving = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto all = surviving();

    // MaxLogTime 0 turns the cleanup off; 61 passes take this run past its first counted minute.
    ClientThreadRun keep;
    keep.Settings.LogPath = folder;
    keep.Settings.MaxLogTime = 0;
    keep.Run(61);
    EXPECT_EQ(surviving(), all); // MaxLogTime 0 keeps everything

    // The cleanup runs once after the first counted minute of the thread.
    ClientThreadRun run;
    // The same folder, now with a limit of 10 days.
    run.Settings.LogPath = folder;
    run.Settings.MaxLogTime = 10;
    run.Run(60);
    // The link and the directory survive along with every file marked true.
    std::vector<std::string> expected = {"c20000103.txt", "s20000102.txt"};
    for (const auto& file : files)
        if (file.second)
            expected.push_back(file.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(surviving(), expected);
    EXPECT_EQ(ReadFile(outside), "kept");
}

// ---- the service log on the thread's events ----

TEST(ClientThreadLogs, TheServiceLogWritesTheRound)
{
    TATikkoraSettings settings;
    settings.Flags.set(fScheduleStartup);
    settings.HostList().Clear();
    settings.HostList().Add("silent.example=0");
    settings.LogPath = MakeTestFolder("service-log");
    // The default settings must have client logging with its error and request lines on, or
    // nothing would be written.
    ASSERT_TRUE(settings.Flags[fLogMode] && settings.Flags[fLogClientError] && settings.Flags[fLogClientRequest]);
    const TSettingsReader reader = [&](const TSettingsRead& Read) { Read(settings); };
    // The service log reads its settings through the same reader as the thread, so it writes into
    // LogPath.
    const TServiceLog log(reader);

    // Starts from the default system and replaces only the pass length and the query, which fails
    // with a timeout.
    TTikkoraClientThread::TSystem system = TTikkoraClientThread::DefaultSystem();
    system.PassMilliseconds = 1;
    system.GetTime = [](TATimeClient& Client) {
        WSASetLastError(WSAETIMEDOUT);
        Client.SetError(esTimeout);
        return false;
    };
    TTikkoraClientThread thread(reader, system);
    // The thread is on the stack and WaitFor follows, so it must not free itself on termination.
    thread.SetFreeOnTerminate(false);
    thread.OnLog = [&](TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                       const std::string& Topic, const std::string& Text) {
        log.ClientLog(Sender, Level, Service, Host, Topic, Text);
    };
    thread.OnLogSntp = [&](TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                           const std::string& Topic, const TASntpData* Data) {
        log.ClientLogSntp(Sender, Level, Service, Host, Topic, Data);
    };
    // Terminating in the first OnUpdate leaves only the start-up round.
    thread.OnUpdate = [&](TObject*) { thread.Terminate(); };
    thread.Start();
    thread.WaitFor();
    // The client log is named c, today's date as yyyymmdd, then .txt.
    const std::string written = ReadFile(settings.LogPath + "/c" + FormatDateTime("yyyymmdd", Date()) + ".txt");
    EXPECT_NE(written.find("Requesting time from 'silent.example'"), std::string::npos) << written;
    // The timeout shows as [10060], the WSAETIMEDOUT code, after ERR and two spaces.
    EXPECT_NE(written.find("ERR  [10060] " + WsaErrorText(WSAETIMEDOUT)), std::string::npos) << written;
}

// ---- the Internet connection ----

TEST(InternetConnection, ADefaultRouteThroughAnInterfaceThatIsUp)
{
    // A header in the tab-separated layout of the Linux /proc/net/route table.
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const auto route = [](const std::string& Iface, const std::string& Destination, const std::string& Flags,
                          const std::string& Mask) {
        // Builds one row; destination, flags and mask are hex fields, the gateway is fixed and the
        // other numbers are 0.
        return Iface + "\t" + Destination + "\t010200C0\t" + Flags + "\t0\t0\t0\t" + Mask + "\t0\t0\t0\n";
    };
    // Interface flags by name; an interface not listed gets 0, as a vanished one would.
    const std::map<std::string, unsigned> links = {{"eth0", 0x1003}, {"down0", 0x1002}, {"lo", 0x9}};
    const auto flags = [&](const std::string& Name) {
        const auto link = links.find(Name);
        return link == links.end() ? 0u : link->second;
    };
    // A route counts only with destination 0, the default route, with its route flags up, and
    // through an interface that is up and not loopback. One such row among others is enough, as
    // the last case shows.
    const struct {
        std::string Table;
        bool Connected;
    } cases[] = {
        {head + route("eth0", "00000000", "0003", "00000000"), true},
        {head, false},
        {head + route("eth0", "000200C0", "0001", "00FFFFFF"), false},  // no default route
        {head + route("down0", "00000000", "0003", "00000000"), false}, // interface down
        {head + route("lo", "00000000", "0001", "00000000"), false},    // loopback
        {head + route("gone0", "00000000", "0003", "00000000"), false}, // interface gone
        {head + route("eth0", "00000000", "0002", "00000000"), false},  // route not up
        {head + route("lo", "00000000", "0001", "00000000") + route("eth0", "00000000", "0003", "00000000"), true},
    };
    // HasDefaultRouteUp gets the table text and the flag lookup, so no real interface is read.
    for (const auto& row : cases)
        EXPECT_EQ(HasDefaultRouteUp(row.Table, flags), row.Connected) << row.Table;
}

} // namespace
