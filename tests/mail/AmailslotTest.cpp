/*
 * Tests the mail-slot component: a server slot gathers what clients send through an OnMessage
 * callback that appends under a mutex, while senders are a client in the same process, a separate
 * probe program, socat writing raw datagrams, or UDP. The cases cover round trips, the checks a
 * hand-made message must pass before delivery (layout, repeated tick, claimed user), refusal of
 * bad names, that a slot stays with its owner, ReadBuf taking whole messages only, and UDP
 * delivery that depends on a machine-wide registry value. WaitFor pumps the loop until enough
 * messages came and returns a copy taken under the lock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"
#include "mail/Amailslot.h"
#include "os/Mailslot.h"
#include "os/Registry.h"
#include "rtl/Application.h"
#include "support/Command.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

struct TReceived {
    std::string Message, ComputerName, UserName;
    bool operator==(const TReceived&) const = default;
};

// Lets gtest print a TReceived, so a failed EXPECT_EQ on whole vectors shows each message's text,
// computer and user.
std::ostream& operator<<(std::ostream& Out, const TReceived& R)
{
    return Out << "{" << R.Message << ", " << R.ComputerName << ", " << R.UserName << "}";
}

// A server slot whose messages the test collects, on a main loop of its own.
class Mailslot : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        server.Mode = msmServer;
        server.SlotName = "tikkora-test";
        // The callback runs on the slot's reader thread, not the test's, so every touch of
        // received goes through the mutex.
        server.OnMessage = [this](TObject*, const std::string& Message, const std::string& Computer,
                                  const std::string& User) {
            std::lock_guard lock(mutex);
            received.push_back({Message, Computer, User});
        };
    }

    // Waits until Count messages came; what came.
    std::vector<TReceived> WaitFor(size_t Count)
    {
        // The result of PumpUntil is ignored: on a time-out WaitFor returns what did arrive, and
        // the caller's EXPECT_EQ shows the shortfall.
        PumpUntil([&] {
            std::lock_guard lock(mutex);
            return received.size() >= Count;
        });
        // A copy is returned under the lock, so the reader thread may go on appending while the
        // caller compares.
        std::lock_guard lock(mutex);
        return received;
    }

    static TCommandResult Probe(const std::vector<std::string>& Args, bool AsNobody = false)
    {
        std::vector<std::string> command = {BuildDir() + "/tests/mail/mailslot-probe"};
        command.insert(command.end(), Args.begin(), Args.end());
        // setpriv is put in front, so the probe itself runs as the unprivileged user, with no
        // supplementary groups.
        if (AsNobody)
            command.insert(command.begin(), {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups"});
        return RunCommand(command);
    }

    TApplication app{nullptr};
    TAMailSlot server{nullptr};
    std::mutex mutex;
    std::vector<TReceived> received;
};

TEST_F(Mailslot, TwoProcessesExchangeMessagesOnThisComputer)
{
    ASSERT_TRUE(server.Open());
    ASSERT_NE(server.Handle(), 0);
    TAMailSlot client(nullptr);
    client.SlotName = "tikkora-test";
    client.TargetName = "";
    ASSERT_TRUE(client.Open());
    // Opening a client with an empty target makes it "." for this computer.
    EXPECT_EQ(client.TargetName, ".");
    EXPECT_GT(client.SendText("from the same process"), 0);
    ASSERT_EQ(Probe({"send", ".", "tikkora-test", "from a probe; with a \";\""}).ExitCode, 0);
    const std::string me = client.UserName(), host = client.ComputerName();
    const std::vector<TReceived> expected = {{"from the same process", host, me},
                                             {"from a probe; with a \";\"", host, me}};
    EXPECT_EQ(WaitFor(2), expected);

    // A server slot only reads; sending through it returns 0.
    EXPECT_EQ(server.SendText("a server does not write"), 0);
    server.Close();
    EXPECT_EQ(server.Handle(), 0);
    // After Close the slot no longer exists, so the probe's send fails.
    EXPECT_NE(Probe({"send", ".", "tikkora-test", "nobody listens"}).ExitCode, 0) << "a client opens existing slots only";
}

// Hand-made messages from socat, as root or as nobody: the repeat check, the layout, and the
// senders' claims checked against who really sent them. A last message marks the end.
TEST_F(Mailslot, HandMadeMessagesAreCheckedBeforeTheyAreDelivered)
{
    if (std::system("command -v socat >/dev/null && command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "socat or setpriv is missing";
    // Lets processes run as nobody reach the slot folder under the test's state root.
    chmod(TestStateRoot().c_str(), 0755);
    ASSERT_TRUE(server.Open());
    const std::string slots = RuntimeDir() + "/mailslot"; // socat is run there: the full path may be too long
    struct Case {
        const char* what;
        std::string message;
        bool asNobody, delivered;
    };
    const std::vector<Case> cases = {
        {"first", "pc;root;5;hello", false, true},
        {"the same tick again", "pc;root;5;hello", false, false},
        {"a new tick, data with ';'", "pc;root;6;a;b", false, true},
        {"fewer than three ';'", "pc;root;7", false, false},
        {"root claims to be nobody", "pc;nobody;8;forged", false, false},
        {"nobody claims to be root", "pc;root;9;forged", true, false},
        {"a first tick of 0", "pc;nobody;zero;dropped", true, false},
        {"nobody as nobody", "pc;nobody;10;own", true, true},
        {"root's tick of a moment ago is not a repeat for nobody", "pc;nobody;6;other user", true, true},
    };
    std::vector<TReceived> expected;
    const std::string input = MakeTestFolder("input") + "/message";
    chmod(input.substr(0, input.rfind('/')).c_str(), 0755);
    for (const Case& c : cases) {
        // The file is truncated for each case, so socat sends exactly this one message, and -b
        // 131072 lets it go out as a single datagram.
        std::ofstream(input, std::ios::binary | std::ios::trunc) << c.message;
        std::vector<std::string> socat = {
            "sh", "-c", "cd " + ShellQuote(slots) + " && exec socat -u -b 131072 OPEN:" + ShellQuote(input) +
                            " UNIX-SENDTO:tikkora-test"};
        if (c.asNobody)
            socat.insert(socat.begin(), {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups"});
        const TCommandResult sent = RunCommand(socat);
        ASSERT_EQ(sent.ExitCode, 0) << c.what << ": " << sent.Err;
        // Until the reader has taken it (a slot queues only a few messages).
        ASSERT_TRUE(PumpUntil([&] {
            int next = 0;
            // For a datagram socket SIOCINQ gives the size of the next waiting datagram, so 0
            // means the reader has taken everything.
            return ioctl(server.Handle(), SIOCINQ, &next) == 0 && next == 0;
        })) << c.what;
        if (c.delivered) {
            // The data starts after the third ';': for "pc;root;6;a;b" the ';' are at 2, 7 and 9,
            // so the data is "a;b"; the user expected is the real sender, not the claim.
            const size_t third = c.message.find(';', c.message.find(';', c.message.find(';') + 1) + 1);
            expected.push_back({c.message.substr(third + 1), "pc", c.asNobody ? "nobody" : "root"});
        }
    }
    // A message longer than a slot takes is dropped whole; then one to mark the end.
    TMailslotClient raw;
    ASSERT_TRUE(raw.Open(".", "tikkora-test"));
    // Write succeeds, but the slot drops the message, so it is not among the expected; the end
    // marker after it shows nothing slipped in.
    ASSERT_GT(raw.Write("pc;root;11;" + std::string(MaxMailslotMessage, 'x')), 0);
    TAMailSlot client(nullptr);
    client.SlotName = "tikkora-test";
    ASSERT_TRUE(client.Open());
    ASSERT_GT(client.SendText("the end"), 0);
    expected.push_back({"the end", client.ComputerName(), client.UserName()});
    EXPECT_EQ(WaitFor(expected.size()), expected);
}

TEST_F(Mailslot, NamesStayInTheirFolderAndSlotsWithTheirOwner)
{
    // Empty and dot names, separators, an embedded NUL and a 101-character name must all be
    // refused, in both modes.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../escape", "a/b", std::string("a\0b", 3), std::string(101, 'n')}) {
        TAMailSlot slot(nullptr);
        slot.Mode = msmServer;
        slot.SlotName = name;
        EXPECT_FALSE(slot.Open()) << name;
        slot.Mode = msmClient;
        EXPECT_FALSE(slot.Open()) << name;
    }
    // "../escape" must have made nothing outside the slot folder.
    EXPECT_EQ(access((RuntimeDir() + "/escape").c_str(), F_OK), -1);

    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is missing";
    chmod(TestStateRoot().c_str(), 0755);
    ASSERT_TRUE(server.Open());
    TAMailSlot second(nullptr);
    second.Mode = msmServer;
    second.SlotName = server.SlotName;
    EXPECT_FALSE(second.Open()) << "a running slot cannot be made twice";
    EXPECT_NE(Probe({"serve", "tikkora-test"}, true).ExitCode, 0) << "another user took over the slot";
    server.Close();
    EXPECT_EQ(Probe({"serve", "tikkora-test"}, true).ExitCode, 0) << "a free name is anyone's";
    struct stat st {};
    EXPECT_EQ(stat((RuntimeDir() + "/mailslot").c_str(), &st), 0);
    // World-writable with the sticky bit: anyone may make a slot, but only its owner may remove
    // it.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
}

TEST_F(Mailslot, ReadBufTakesWholeMessagesThatFit)
{
    server.OnMessage = nullptr; // no reader thread: the owner reads
    ASSERT_TRUE(server.Open());
    TAMailSlot client(nullptr);
    client.SlotName = server.SlotName;
    ASSERT_TRUE(client.Open());
    char buffer[64];
    EXPECT_EQ(client.ReadBuf(buffer, sizeof buffer), 0) << "a client does not read";
    const std::string text = "fits";
    const int written = client.SendText(text);
    const std::string header = client.ComputerName() + ";" + client.UserName() + ";";
    // The datagram is longer than header and text together; the checks below find the header at
    // its start and the text at its end, with more in between.
    ASSERT_GT(written, static_cast<int>(header.size() + text.size()));
    const int read = server.ReadBuf(buffer, sizeof buffer);
    ASSERT_EQ(read, written);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(read)).substr(0, header.size()), header);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(read)).substr(static_cast<size_t>(read) - text.size()), text);
    client.SendText(std::string(100, 'x'));
    // With the header, 100 characters exceed the 64-byte buffer, so ReadBuf takes nothing rather
    // than a part.
    EXPECT_EQ(server.ReadBuf(buffer, sizeof buffer), 0) << "longer than the buffer";
}

// Over UDP, in a network of the test's own (the port is fixed, broadcasts stay inside).
class NetworkMailslot : public Mailslot {
protected:
    // The skip comes first, so without a private network no state folder is set up.
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        Mailslot::SetUp();
    }

    static void AllowNetworkMailslots(bool Allow)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Passing true creates the key if it is missing; the value is read machine-wide.
        ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraSync", true));
        reg.WriteInteger("NetworkMailslots", Allow ? 1 : 0);
    }
};

TEST_F(NetworkMailslot, MessagesComeOverUdpOnlyWhenTheMachineAllowsIt)
{
    AllowNetworkMailslots(false);
    ASSERT_TRUE(server.Open());
    // The send itself succeeds; that the server dropped it shows later, since "not taken" never
    // appears in what WaitFor returns.
    ASSERT_EQ(Probe({"send", "127.0.0.1", "tikkora-test", "not taken"}).ExitCode, 0);
    server.Close();

    AllowNetworkMailslots(true);
    ASSERT_TRUE(server.Open());
    // A datagram for another slot must not reach this one; the expectations below would show it if
    // it did.
    ASSERT_EQ(Probe({"send", "127.0.0.1", "other-slot", "for another slot"}).ExitCode, 0);
    TAMailSlot client(nullptr);
    std::vector<TReceived> expected;
    for (const auto& [target, text] : std::vector<std::pair<std::string, std::string>>{
             {"127.0.0.1", "unicast"}, {"*", "broadcast"}, {".", "local"}}) {
        // The broadcast names the slot in capitals and still arrives, so the match for it ignores
        // case.
        ASSERT_EQ(Probe({"send", target, target == "*" ? "TIKKORA-TEST" : "tikkora-test", text}).ExitCode, 0);
        // This client is never opened; it only supplies this computer's and user's names for the
        // expectations.
        expected.push_back({text, client.ComputerName(), client.UserName()});
        EXPECT_EQ(WaitFor(expected.size()), expected);
    }
    // An unresolvable host makes the probe exit with 1.
    EXPECT_EQ(Probe({"send", "no-such-host.invalid", "tikkora-test", "x"}).ExitCode, 1);
}

} // namespace
