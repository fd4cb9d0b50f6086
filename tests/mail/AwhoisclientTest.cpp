/*
 * Tests TAWhoisClient against WhoisFixture, a loopback server that records the one query line it
 * receives and then sends back scripted pieces of an answer. Ask installs the OnWhois and OnError
 * handlers, opens the client and pumps the loop until one of them fires. The cases cover the line
 * each query type sends, agreement with the system whois program, how answers are split into
 * lines, the cap on answer size, a refused connection and an unresolvable name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../net/LoopbackPeers.h"
#include "mail/Awhoisclient.h"
#include "support/PrivateNetwork.h"
#include "support/TestHelpers.h"

namespace {

using Strings = std::vector<std::string>;

// A whois server on loopback: records the query line it receives, then answers with the given
// pieces, each sent by itself (a pause between them keeps them apart), and closes.
class WhoisFixture {
public:
    explicit WhoisFixture(Strings Pieces)
        : server_([this, Pieces](TOsSocket& Connection, const TPollableEvent& Stop) {
              std::string line;
              char c;
              // The server reads one byte at a time until it has a newline, a 5 s wait passes,
              // Stop is signalled, or a receive returns anything but one byte. The recorded line
              // keeps its CR LF.
              while (line.find('\n') == std::string::npos &&
                     Connection.WaitReadable(5000, {&Stop}) == TSocketWait::Ready && Connection.Receive(&c, 1) == 1)
                  line += c;
              {
                  // The handler runs on the server's thread while Received is called from the test
                  // thread, hence the lock.
                  std::lock_guard lock(mutex_);
                  lines_.push_back(line);
              }
              for (const auto& piece : Pieces) {
                  Connection.Send(piece.data(), static_cast<int>(piece.size()));
                  // The 30 ms pause keeps each piece in its own segment, so the client has to join
                  // pieces that split a line. Closing the connection afterwards ends the answer.
                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
              }
              Connection.Close();
          })
    {
    }

    uint16_t Port() const { return server_.Port(); }
    Strings Received() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    Strings lines_;
    // Declared after mutex_ and lines_, so both exist before the server thread can use them and
    // still exist while server_ is torn down.
    TLoopbackServer server_;
};

struct Outcome {
    int whois = 0;
    std::vector<int> errors;
};

// Runs one query against the fixture until OnWhois or OnError.
Outcome Ask(TAWhoisClient& Client, uint16_t Port)
{
    Outcome outcome;
    Client.OnWhois = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Client);
        ++outcome.whois;
    };
    Client.OnError = [&](TObject*, TASocketError Error, int, const std::string& Text) {
        EXPECT_FALSE(Text.empty());
        outcome.errors.push_back(Error);
    };
    Client.Address = "127.0.0.1";
    Client.Port = Port;
    Client.Open();
    // Waits for whichever comes first, an answer or an error; each test then checks which one it
    // got.
    EXPECT_TRUE(PumpUntil([&] { return outcome.whois > 0 || !outcome.errors.empty(); }));
    return outcome;
}

TEST(WhoisClient, QueryLineByType)
{
    const struct {
        TAWhoisQueryType type;
        const char* query;
        const char* line;
    } cases[] = {
        {wqtDomain, "example.org", "example.org\r\n"},
        {wqtHost, "a", "HOST a\r\n"},
        {wqtNetwork, "a", "NETWORK a\r\n"},
        {wqtPerson, "a", "PERSON a\r\n"},
        {wqtName, "a", "NAME a\r\n"},
        {wqtHandle, "XY12-ORG", "HANDLE XY12-ORG\r\n"},
        {wqtPartial, "a", "PARTIAL a\r\n"},
        {wqtMailbox, "a", "MAILBOX a\r\n"},
        {wqtSummary, "a", "SUMMARY a\r\n"},
        {wqtDomain, "example.org\r\nsecond line", "example.org\r\n"}, // never a second line
        {wqtDomain, "a\nb", "a\r\n"},
    };
    // A domain query is sent as written, and every other type is prefixed with its keyword.
    // Everything after the first line break, CR LF or a bare LF alike, is dropped, so only one
    // line ever reaches the server.
    for (const auto& c : cases) {
        WhoisFixture server({"ok\r\n"});
        TAWhoisClient client(nullptr);
        client.Type = c.type;
        client.Query = c.query;
        EXPECT_EQ(Ask(client, server.Port()).whois, 1);
        EXPECT_EQ(server.Received(), Strings{c.line}) << c.query;
    }
}

TEST(WhoisClient, RequestEqualsTheWhoisProgramsLine)
{
    if (std::system("command -v whois >/dev/null") != 0)
        GTEST_SKIP() << "the whois program is not installed";
    for (const auto& [type, query, asked] : {std::tuple{wqtDomain, "example.org", "example.org"},
                                             std::tuple{wqtHandle, "xy12-org", "HANDLE xy12-org"}}) {
        // The system whois program sends the reference line to a fixture of its own, and the
        // client's line must match it byte for byte.
        WhoisFixture reference({"ok\r\n"});
        const std::string command = "whois -h 127.0.0.1 -p " + std::to_string(reference.Port()) + " '" + asked +
                                    "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        WhoisFixture server({"ok\r\n"});
        TAWhoisClient client(nullptr);
        client.Type = type;
        client.Query = query;
        Ask(client, server.Port());
        EXPECT_EQ(server.Received(), reference.Received());
    }
}

TEST(WhoisClient, AnswersSplitIntoLines)
{
    const struct {
        Strings pieces;
        Strings lines;
    } cases[] = {
        {{"one\r\ntwo\r\nthree\r\n"}, {"one", "two", "three"}},
        {{"one\r\ntwo\r\nthree"}, {"one", "two", "three"}},
        {{"one\ntwo\n\nfour\n"}, {"one", "two", "", "four"}},
        {{"Dom", "ain: exa", "mple.org\r", "\nStatus: ok"}, {"Domain: example.org", "Status: ok"}},
        {{}, {}},
    };
    // A last line without an end is still kept, a bare LF and an empty line count as lines, and a
    // CR and LF that arrive in different pieces are joined. With no pieces at all there is still
    // exactly one OnWhois, with no lines.
    for (const auto& c : cases) {
        WhoisFixture server(c.pieces);
        TAWhoisClient client(nullptr);
        client.Query = "example.org";
        EXPECT_EQ(Ask(client, server.Port()).whois, 1);
        EXPECT_EQ(Lines(client.ReplyLines()), c.lines);
        EXPECT_FALSE(client.Active());
    }
}

TEST(WhoisClient, OversizedAnswerIsCutOff)
{
    const std::string line(1000, 'x');
    std::string flood;
    // The answer is made of 1000-character lines until it reaches twice MaxWhoisReplyBytes. The
    // kept size counts one byte per line end, and must be at most the cap plus one and more than
    // half of it.
    while (flood.size() < 2 * MaxWhoisReplyBytes)
        flood += line + "\n";
    WhoisFixture server({flood});
    TAWhoisClient client(nullptr);
    EXPECT_EQ(Ask(client, server.Port()).whois, 1);
    size_t kept = 0;
    for (const auto& l : Lines(client.ReplyLines()))
        kept += l.size() + 1;
    EXPECT_LE(kept, MaxWhoisReplyBytes + 1);
    EXPECT_GT(kept, MaxWhoisReplyBytes / 2);
}

TEST(WhoisClient, RefusedConnectionReportsErrorAndNoAnswer)
{
    TAWhoisClient client(nullptr);
    // A closed port gives exactly one seConnectFailed and no answer. The client stays active until
    // Close is called.
    const Outcome outcome = Ask(client, ClosedPort());
    EXPECT_EQ(outcome.errors, std::vector<int>{seConnectFailed});
    EXPECT_EQ(outcome.whois, 0);
    EXPECT_TRUE(client.Active()); // until Close
    client.Close();
    EXPECT_FALSE(client.Active());
}

// Names resolve only inside a network of the test's own, where no name server answers.
TEST(WhoisClientOnTheWire, UnresolvableHostReportsErrorAndNoAnswer)
{
    std::string why;
    if (!EnterPrivateNetwork(why))
        GTEST_SKIP() << why;
    TAWhoisClient client(nullptr);
    client.Host = "no-such-host.invalid";
    Outcome outcome;
    client.OnWhois = [&](TObject*) { ++outcome.whois; };
    client.OnError = [&](TObject*, TASocketError Error, int, const std::string&) { outcome.errors.push_back(Error); };
    client.Open();
    // Resolution may take its full time, hence the 20 s limit rather than the default one.
    ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); }, 20000));
    client.Close();
    EXPECT_EQ(outcome.errors, std::vector<int>{seRemoteHostNotFound});
    EXPECT_EQ(outcome.whois, 0);
}

} // namespace
