// The server test against real peers in a network of its own, each on an address of its own:
// chronyd (SNTP), openbsd-inetd's time and daytime over TCP and UDP, a NIST line, a Time server
// that answers nonsense, one that stays silent, a closed port and a name that does not resolve.

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>

#include "HostFormFixture.h"
#include "e2e/Fixtures.h"
#include "rtl/Timer.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// The host list the form tests, one section per protocol with one "address=name;;" entry per line,
// ending each line in CRLF. The four entries that fail (silent, the unresolvable name, closed and
// nonsense) are the ones the first test expects to be removed.
const std::string Hosts = "[SNTP]\r\n"
                          "127.0.0.2=chronyd;;\r\n"
                          "127.0.0.5=silent;;\r\n"
                          "no-such-host.invalid=;;\r\n"
                          "[TimeTCP]\r\n"
                          "127.0.0.3=inetd;;\r\n"
                          "127.0.0.6=closed;;\r\n"
                          "127.0.0.7=nonsense;;\r\n"
                          "[TimeUDP]\r\n"
                          "127.0.0.3=inetd;;\r\n"
                          "[DaytimeTCP]\r\n"
                          "127.0.0.3=inetd;;\r\n"
                          "[DaytimeUDP]\r\n"
                          "127.0.0.3=inetd;;\r\n"
                          "[NIST]\r\n"
                          "127.0.0.4=NIST line;;\r\n";

class ServerTestOnTheWire : public PrivateNetworkFirst, public HostFormTest {
protected:
    void SetUp() override
    {
        // Without the private network no peer can take its own address, so each test is skipped
        // and the reason is given.
        if (!Entered)
            GTEST_SKIP() << Why;
        // inetd's UDP services ignore senders in 127/8: requests to its address leave from
        // the private network's other loopback address.
        ASSERT_EQ(std::system((std::string("ip route replace local 127.0.0.3 dev lo src ") + ExtraLoopbackAddress +
                               " table local").c_str()),
                  0);
        // Each peer gets its own folder and address. An ASSERT in SetUp ends the test before the
        // form runs if a peer did not start.
        chronyd = StartChronyd(MakeTestFolder("chronyd"), "127.0.0.2");
        ASSERT_TRUE(chronyd) << "chronyd did not start";
        inetd = StartInetd(MakeTestFolder("inetd"), "127.0.0.3");
        ASSERT_TRUE(inetd) << "inetd did not start";
        // The list is written before any test shows the form; a test may overwrite it first, as
        // the second one does.
        WriteHosts(Hosts);
        // Every message box is answered with IDYES at once, so no box waits for a user during a
        // test.
        SetMessageBoxHook([](const TMessageBoxRequest&) { return IDYES; });
    }
    // The hook is cleared so that it does not answer boxes in later tests.
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::unique_ptr<TPeerProcess> chronyd, inetd;
    // The address matches the NIST entry at 127.0.0.4. The test's pattern fixes the date, minutes
    // and seconds of this line but leaves the hour open.
    TTcpFixture nist{13, [] { return std::string("\n61381 26-12-12 18:51:10 00 0 0 0.0 UTC(NIST) * \n"); }, 0x7F000004};
    // The fixture has no answer, so a request to it waits until timeout. Its Requests() count
    // tells the second test when the worker has sent.
    TUdpFixture silent{123, nullptr, 0x7F000005};
    // Three bytes on the Time port, which the form reports as invalid data format.
    TTcpFixture nonsense{37, [] { return std::string("abc"); }, 0x7F000007};
};

TEST_F(ServerTestOnTheWire, TestAllGivesEachServersAnswerAndTheFailedCanGo)
{
    Form->Show();
    QTest::mouseClick(Form->TextAllBtn->Widget(), Qt::LeftButton);
    // The test is over only when the timer has stopped and no worker is running; waiting on just
    // one of these could read rows that are still changing.
    ASSERT_TRUE(PumpUntil([&] { return !Form->Timer->Enabled() && Form->Running() == 0; }, 30000))
        << "the test ends within 30 s";

    std::map<std::string, std::string> status; // "host|protocol" -> status
    for (const std::string& row : Rows(Form->TestList)) {
        std::smatch m;
        // Each row has four '|'-separated fields: host, protocol and two status parts. The key
        // joins host and protocol, so inetd's four protocols give four keys.
        ASSERT_TRUE(std::regex_match(row, m, std::regex(R"(([^|]*)\|([^|]*)\|([^|]*)\|(.*))"))) << row;
        status[m[1].str() + "|" + m[2].str()] = m[3].str() + " / " + m[4].str();
    }
    const std::string received = R"(Time received: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d / \d+,\d{3} sec\.)";
    const std::map<std::string, std::string> expected = {
        {"127.0.0.2|SNTP", received},
        {"127.0.0.3|Time TCP", received},
        {"127.0.0.3|Time UDP", received},
        {"127.0.0.3|Daytime TCP", received},
        {"127.0.0.3|Daytime UDP", received},
        {"127.0.0.4|NIST", R"(Time received: 2026-12-12 \d\d:51:10 / \d+,\d{3} sec\.)"},
        {"127.0.0.5|SNTP", "Error: Server timeout ! / Failed !"},
        {"127.0.0.6|Time TCP", "Error: No answer from host ! / Failed !"},
        {"127.0.0.7|Time TCP", "Error: Invalid data format ! / Failed !"},
        {"no-such-host.invalid|SNTP", "Error: Unknown host ! / Failed !"},
    };
    // The sizes are compared before the loop, because status[row] inserts an empty value for a row
    // that is missing.
    ASSERT_EQ(status.size(), expected.size());
    for (const auto& [row, pattern] : expected)
        EXPECT_TRUE(std::regex_match(status[row], std::regex(pattern))) << row << ": " << status[row];
    // Four failures: the silent, closed, nonsense and unresolvable entries.
    EXPECT_EQ(Form->StatusBar->Panels(0).Text(), "  4 Server Addresses failed !");

    QTest::mouseClick(Form->DeleteFailedBtn->Widget(), Qt::LeftButton);
    Form->SetModalResult(mrOk);
    // CloseQuery with mrOk saves the list. The old list goes to hosts.bak, and hosts.dat keeps
    // only the six rows that got a time.
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(ReadFile(Folder + "/hosts.bak"), Hosts);
    EXPECT_EQ(ReadFile(Folder + "/hosts.dat"), "[SNTP]\r\n"
                                               "127.0.0.2=chronyd;;\r\n"
                                               "[TimeTCP]\r\n"
                                               "127.0.0.3=inetd;;\r\n"
                                               "[TimeUDP]\r\n"
                                               "127.0.0.3=inetd;;\r\n"
                                               "[DaytimeTCP]\r\n"
                                               "127.0.0.3=inetd;;\r\n"
                                               "[DaytimeUDP]\r\n"
                                               "127.0.0.3=inetd;;\r\n"
                                               "[NIST]\r\n"
                                               "127.0.0.4=NIST line;;\r\n");
}

TEST_F(ServerTestOnTheWire, FreeingTheDialogCutsAWaitingQueryShort)
{
    // Only the silent server: its worker waits for an answer that never comes.
    WriteHosts("[SNTP]\r\n127.0.0.5=silent;;\r\n");
    Form->Show();
    QTest::mouseClick(Form->TextAllBtn->Widget(), Qt::LeftButton);
    // Both conditions hold only once the worker has sent its request and waits for the answer.
    ASSERT_TRUE(PumpUntil([&] { return Form->Running() == 1 && silent.Requests() == 1; }, 5000));
    const auto before = std::chrono::steady_clock::now();
    // Deleting the form has to stop the waiting worker, so the delete itself is timed.
    delete Form;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5))
        << "far less than the 10 s the query would have waited";
}

} // namespace
