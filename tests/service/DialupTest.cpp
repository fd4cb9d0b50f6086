/*
 * Tests the service's dial-up step against the remote-access library, with pppd replaced by
 * TIKKORA_FAKE_PPPD, which acts on the first line of a peers file each test writes. SetUp points
 * the library's variables at the fixture's own peers and run folders. Each test writes scripts
 * with Peer, runs a client round with Round, then checks the log lines, reports and queried hosts,
 * and whether pid files remain in run. TearDown ends any pppd daemon still holding a pid file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "ClientThreadRun.h"
#include "os/Ras.h"
#include "os/ServiceProcessTree.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

// The first log line of every round here, since each one dials the profile "Provider".
const std::string Opening = "2|||***|Opening dialup network profile 'Provider'";

// The dial-up against the remote-access library (or a variant of it without a function), whose
// pppd is the stand-in of FakePppd.cpp: peers, pid files and the library's time limit in folders of
// the test's own.
class DialupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // peers holds the scripts that pppd reads by entry name; run receives the ppp-NAME.pid
        // files that LinkUp and TearDown look at.
        peers = MakeTestFolder("peers");
        run = MakeTestFolder("run");
        // Kept apart from env so that UseLibrary can swap only this variable between rounds.
        library = std::make_unique<ScopedEnv>("TIKKORA_RASAPI", Library("rasapi32").c_str());
        env.emplace_back(std::make_unique<ScopedEnv>("TIKKORA_PPP_PEERS", peers.c_str()));
        env.emplace_back(std::make_unique<ScopedEnv>("TIKKORA_PPP_RUN", run.c_str()));
        env.emplace_back(std::make_unique<ScopedEnv>("TIKKORA_PPPD", TIKKORA_FAKE_PPPD));
        // A 10 s limit on each dial, which TheDialIsBoundedAndEndsWithTheThread lowers and raises
        // with ScopedEnv of its own.
        env.emplace_back(std::make_unique<ScopedEnv>("TIKKORA_RAS_DIAL_TIMEOUT_MS", "10000"));
    }

    // Ends the links the tests left up (the stand-ins started for them). A pid file may outlive its
    // process and the number be another's by now: only a process that is still the stand-in is
    // signalled, through a descriptor opened before the check.
    void TearDown() override
    {
        // A file left in run means a daemon is still up, because the daemon unlinks its own file
        // on SIGTERM.
        for (const auto& entry : std::filesystem::directory_iterator(run)) {
            std::ifstream file(entry.path());
            pid_t pid = 0;
            // Skips a file that does not start with a number above 1.
            if (!(file >> pid) || pid <= 1)
                continue;
            const int process = OpenProcessFd(pid);
            std::error_code error;
            if (process >= 0 &&
                std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == TIKKORA_FAKE_PPPD)
                SignalProcessFd(process, SIGTERM);
            if (process >= 0)
                close(process);
        }
    }

    // For example "rasapi32-nodial" becomes TIKKORA_RAS_DIR + "/rasapi32-nodial.so".
    static std::string Library(const std::string& Name) { return std::string(TIKKORA_RAS_DIR) + "/" + Name + ".so"; }
    void UseLibrary(const std::string& Path)
    {
        library.reset(); // the old value back first, so that the new one restores it
        library = std::make_unique<ScopedEnv>("TIKKORA_RASAPI", Path.c_str());
    }
    // pppd reads only the first two words, so "up lo" brings the link up on lo and "fail 19" makes
    // pppd exit with status 19.
    void Peer(const std::string& Name, const std::string& Script) { std::ofstream(peers + "/" + Name) << Script << "\n"; }

    // One round with the dial-up on, the profile "Provider".
    std::unique_ptr<ClientThreadRun> Round(bool Connect = true, bool HangUp = true)
    {
        auto run = std::make_unique<ClientThreadRun>();
        ClientThreadRun& round = *run;
        // With Connect false the round may only use a link that is already open; HangUp makes it
        // close the link after the round.
        round.Settings.Flags.set(fScheduleStartup).set(fDialup);
        if (Connect)
            round.Settings.Flags.set(fDialupConnect);
        if (HangUp)
            round.Settings.Flags.set(fDialupHangup);
        round.Settings.DialupProfile = "Provider";
        round.Settings.DialupLogin = "tikkora user";
        // A quote and a backslash, so the options pppd receives must be escaped, as
        // TheLoginNeverShowsOnTheCommandLineOrInTheEnvironment checks.
        round.Settings.DialupPassword = "se\"cr\\et pass";
        // A single host; Queried equal to {"h"} shows that the round went past the dial-up step.
        round.Settings.HostList().Add("h=1");
        round.Run(0);
        return run;
    }

    // The pid file name keeps the case of the entry, so "provider" and "Provider" are different
    // links here.
    bool LinkUp(const std::string& Name) { return std::filesystem::exists(run + "/ppp-" + Name + ".pid"); }
    bool WaitLinkDown(const std::string& Name)
    {
        // Waits up to 500 × 10 ms, about 5 s, for the daemon to unlink its pid file after the
        // hang-up.
        for (int i = 0; i < 500 && LinkUp(Name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !LinkUp(Name);
    }

    std::string peers, run;
    std::unique_ptr<ScopedEnv> library;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

// One row of WhatFailsAndHow: Lines and Reports are the exact log lines and reports the round must
// produce.
struct FailureCase {
    const char* Name;
    std::string Library;
    std::string Script; // the profile's peers entry; none when empty
    bool Connect;
    std::vector<std::string> Lines;
    std::vector<TReport> Reports;
};

TEST_F(DialupTest, WhatFailsAndHow)
{
    const std::string notFound = "Dialup network failed; RASAPI32.DLL was not found";
    const std::string loading = "Dialup network failed; Error loading RASAPI32.DLL";
    const std::string denied =
        "Dialup network failed; Access was denied because the username and/or password was invalid on the domain.";
    const std::string noEntry = "Dialup network failed; The system could not find the phone book entry for this connection.";
    // Without RasGetErrorStringA a failed dial logs only the opening line and files no report. The
    // same holds when no link is open and Connect is false.
    const FailureCase cases[] = {
        {"no library", "/nonexistent/rasapi32.so", "up lo", true, {Opening, "1|||ERR|" + notFound},
         {{"", "", 0, DialupFailedError, notFound, false}}},
        {"no RasEnumConnectionsA", "rasapi32-noenum", "up lo", true, {Opening, "1|||ERR|" + loading},
         {{"", "", 0, DialupFailedError, loading, false}}},
        {"no RasDialA", "rasapi32-nodial", "up lo", true, {Opening, "1|||ERR|" + loading},
         {{"", "", 0, DialupFailedError, loading, false}}},
        {"the peer refuses the login", "rasapi32", "fail 19", true, {Opening, "1|||ERR|" + denied},
         {{"", "", 0, DialupFailedError, denied, false}}},
        {"no such entry", "rasapi32", "", true, {Opening, "1|||ERR|" + noEntry},
         {{"", "", 0, DialupFailedError, noEntry, false}}},
        {"dialling fails without RasGetErrorStringA", "rasapi32-noerrorstring", "fail 19", true, {Opening}, {}},
        {"not connected, and not to connect", "rasapi32", "up lo", false, {Opening}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        // Empties peers for each row, removing the previous row's script together with its .calls
        // file.
        std::filesystem::remove_all(peers);
        std::filesystem::create_directory(peers);
        if (!row.Script.empty())
            Peer("Provider", row.Script);
        // A path starting with '/' is used as it stands; any other value names a library under
        // TIKKORA_RAS_DIR.
        UseLibrary(row.Library[0] == '/' ? row.Library : Library(row.Library));
        const auto round = Round(row.Connect);
        EXPECT_TRUE(round->Queried.empty()); // the round was skipped
        EXPECT_EQ(round->LogLines, row.Lines);
        EXPECT_EQ(round->Reports, row.Reports);
        // No row may leave a link up.
        EXPECT_FALSE(LinkUp("Provider"));
    }
}

TEST_F(DialupTest, ADialledLinkCarriesTheRoundAndIsHungUp)
{
    Peer("Provider", "up lo");
    const auto round = Round();
    EXPECT_EQ(round->Queried, (std::vector<std::string>{"h"}));
    ASSERT_GE(round->LogLines.size(), 2u);
    EXPECT_EQ(round->LogLines[0], Opening);
    EXPECT_EQ(round->LogLines[1], "2|||***|Dialup network profile 'Provider' was successfully opened; Using IP address: 127.0.0.1");
    EXPECT_EQ(round->LogLines.back(), "2|||***|Closing dialup network profile 'Provider'");
    EXPECT_TRUE(WaitLinkDown("Provider"));

    // Without the projection the round binds to any address.
    UseLibrary(Library("rasapi32-noprojection"));
    const auto any = Round();
    ASSERT_GE(any->LogLines.size(), 2u);
    // The address after "Using IP address: " is empty when the library gives no projection.
    EXPECT_EQ(any->LogLines[1], "2|||***|Dialup network profile 'Provider' was successfully opened; Using IP address: ");
    EXPECT_EQ(any->Queried, (std::vector<std::string>{"h"}));
    EXPECT_TRUE(WaitLinkDown("Provider"));
}

TEST_F(DialupTest, AnOpenLinkIsFoundByNameAmongOthers)
{
    Peer("provider", "up lo");
    Peer("Other", "up lo");
    Peer("Third", "up lo");
    // Dials straight through the library, outside the service, so that three links are up before
    // the round. Copy writes no terminator; the zeroed parameters supply it.
    const auto dial = [&](const std::string& Entry) {
        const HMODULE module = LoadLibrary(Library("rasapi32"));
        const auto rasDial = reinterpret_cast<TRasDialA>(GetProcAddress(module, "RasDialA"));
        RASDIALPARAMSA parameters{};
        parameters.dwSize = sizeof parameters;
        Entry.copy(parameters.szEntryName, Entry.size());
        HRASCONN connection = 0;
        EXPECT_EQ(rasDial(nullptr, nullptr, &parameters, 0, nullptr, &connection), 0u);
        FreeLibrary(module);
    };
    dial("Other");
    dial("provider"); // the name compares without case
    dial("Third");
    // No connecting, only hanging up: the round must find the open link by name and close it.
    const auto round = Round(false, true);
    ASSERT_GE(round->LogLines.size(), 2u);
    EXPECT_EQ(round->LogLines[1], "2|||***|Dialup network profile 'Provider' is already open; Using IP address: 127.0.0.1");
    EXPECT_EQ(round->Queried, (std::vector<std::string>{"h"}));
    EXPECT_TRUE(WaitLinkDown("provider")); // hung up like one the service dialled itself
    EXPECT_TRUE(LinkUp("Other"));
    EXPECT_TRUE(LinkUp("Third"));
}

TEST_F(DialupTest, TheLoginNeverShowsOnTheCommandLineOrInTheEnvironment)
{
    Peer("Provider", "fail 19");
    const auto round = Round();
    for (const auto& line : round->LogLines)
        EXPECT_EQ(line.find("se\"cr"), std::string::npos) << line;
    // pppd appends ARGS, ENV and OPTIONS sections to this file for each call.
    const std::string calls = ReadFile(peers + "/Provider.calls");
    // In the options, each quote becomes \" and each backslash becomes \\, with every value
    // wrapped in quotes.
    ASSERT_NE(calls.find("OPTIONS: user \"tikkora user\"\npassword \"se\\\"cr\\\\et pass\"\n"), std::string::npos)
        << calls;
    // Everything before the options is the command line and the environment.
    const std::string argsAndEnvironment = calls.substr(0, calls.find("OPTIONS:"));
    EXPECT_EQ(argsAndEnvironment.find("se\"cr"), std::string::npos);
    EXPECT_EQ(argsAndEnvironment.find("tikkora user"), std::string::npos);
    EXPECT_NE(argsAndEnvironment.find("ARGS: " TIKKORA_FAKE_PPPD " file " + peers + "/Provider file /dev/fd/3 linkname Provider updetach"),
              std::string::npos)
        << calls;
}

TEST_F(DialupTest, TheLoginReachesPppdWhenTheOptionsPipeLandsOnDescriptorThree)
{
    // In a process with only 0 to 2 open, the pipe's read end is descriptor 3 already.
    Peer("Provider", "fail 19");
    // The probe closes every descriptor from 3 up, so the pipe that carries the options itself
    // becomes descriptor 3, the number pppd is told to read.
    const TCommandResult probe = RunCommand({TIKKORA_DIAL_PROBE, Library("rasapi32"), "Provider", "user3", "pass3"});
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err;
    // The test expects pppd's exit status 19 to come back as ERROR_AUTHENTICATION_FAILURE.
    EXPECT_EQ(probe.Out, std::to_string(ERROR_AUTHENTICATION_FAILURE) + "\n");
    EXPECT_NE(ReadFile(peers + "/Provider.calls").find("OPTIONS: user \"user3\"\npassword \"pass3\"\n"), std::string::npos)
        << ReadFile(peers + "/Provider.calls");
}

TEST_F(DialupTest, TheDialIsBoundedAndEndsWithTheThread)
{
    Peer("Provider", "hang");
    // With "hang" pppd never comes up, so only the 200 ms limit can end the dial.
    ScopedEnv limit("TIKKORA_RAS_DIAL_TIMEOUT_MS", "200");
    const auto round = Round();
    const std::string timedOut = "Dialup network failed; The request has timed out.";
    EXPECT_EQ(round->LogLines, (std::vector<std::string>{Opening, "1|||ERR|" + timedOut}));

    // A stop request ends a dial at once.
    ScopedEnv longer("TIKKORA_RAS_DIAL_TIMEOUT_MS", "60000");
    // Removed so that the wait for "OPTIONS" below matches only this dial's call.
    std::filesystem::remove(peers + "/Provider.calls");
    ClientThreadRun stopped;
    stopped.Settings.Flags.set(fScheduleStartup).set(fDialup).set(fDialupConnect);
    stopped.Settings.DialupProfile = "Provider";
    std::thread stopper;
    // The stopper waits until pppd has logged its options, so the dial is in progress, and then
    // asks the client thread to terminate.
    stopped.Started = [&](TTikkoraClientThread& Thread) {
        stopper = std::thread([&] {
            while (ReadFile(peers + "/Provider.calls").find("OPTIONS") == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Thread.Terminate();
        });
    };
    stopped.Run(0);
    // The stopper holds references to this test's locals, so it is joined before they go out of
    // scope.
    stopper.join();
    EXPECT_EQ(stopped.LogLines,
              (std::vector<std::string>{Opening, "1|||ERR|Dialup network failed; The connection was terminated by the user."}));
}

} // namespace
