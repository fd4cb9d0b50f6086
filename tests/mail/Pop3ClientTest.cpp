// The POP3 client against Dovecot's POP3 server (own configuration, 127.0.0.1, a free port,
// users in a passwd-file of its own) and against a scripted server for what Dovecot never does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <random>
#include <stdlib.h>
#include <unistd.h>

#include "../net/LoopbackPeers.h"
#include "mail/Apop3client.h"
#include "mail/MessageText.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace fs = std::filesystem;

namespace {

// Shared by the Dovecot passwd-file, every client and the literal USER and PASS lines of
// LoginScript, so changing either value means changing those script strings as well.
const std::string User = "alice";
const std::string Secret = "s3cret-Pw";

// A client on 127.0.0.1 whose debug texts, errors and disconnections are recorded.
struct TRecordedClient {
    TAPop3Client Client{nullptr};
    // Guards Debug and Disconnects, since the event handlers and the test's own reads may run on
    // different threads.
    std::mutex Mutex;
    std::string Debug;
    int Disconnects = 0;

    TRecordedClient(uint16_t Port, const std::string& Folder)
    {
        Client.Address = "127.0.0.1";
        Client.Port = Port;
        Client.UserName = User;
        Client.Password = Secret;
        // Temporary and stored files go to the same folder, so a test can count everything a
        // session left behind in one directory.
        Client.TempDirectory = Folder;
        Client.DataDirectory = Folder;
        // Each debug line is the direction marker followed by the data. Tests search it for text
        // such as "<-- QUIT", where "<--" marks what the client sent.
        Client.OnDebug = [this](TObject*, const std::string& Direction, const std::string& Data) {
            std::lock_guard lock(Mutex);
            Debug += Direction + " " + Data + "\n";
        };
        Client.OnDisconnect = [this](TObject*) {
            std::lock_guard lock(Mutex);
            ++Disconnects;
        };
    }

    // Runs an operation and waits until the server has closed the connection. Taking a limit's worth
    // of a flood (16 MiB of unique ids) takes long in the ThreadSanitizer build on a busy machine; only
    // a session that never ends reaches the deadline.
    void Run(const std::function<void()>& Operation)
    {
        constexpr int EndDeadlineMs = 60000;
        // Counting disconnects before the operation lets a reused client tell this session's
        // disconnect apart from earlier ones.
        const int before = DisconnectCount();
        Operation();
        // The first wait ends once a disconnect is counted or the client is no longer connected.
        // The second then insists on the disconnect event itself and prints the debug log if it
        // never came.
        ASSERT_TRUE(PumpUntil([&] { return DisconnectCount() > before || !Client.Connected(); }, EndDeadlineMs));
        ASSERT_TRUE(PumpUntil([&] { return DisconnectCount() > before; }, EndDeadlineMs)) << DebugText();
    }
    int DisconnectCount()
    {
        std::lock_guard lock(Mutex);
        return Disconnects;
    }
    std::string DebugText()
    {
        std::lock_guard lock(Mutex);
        return Debug;
    }
};

// Reads each file named in FileList, in list order, so tests compare stored contents rather than
// generated names.
std::vector<std::string> StoredFiles(TAPop3Client& Client)
{
    std::vector<std::string> contents;
    for (int i = 0; i < Client.FileList().Count(); ++i)
        contents.push_back(ReadFile(Client.FileList().Strings(i)));
    return contents;
}

// Dovecot's POP3 server on a free port of 127.0.0.1 with one user and a Maildir of its own.
class Dovecot {
public:
    Dovecot()
    {
        // mkdtemp fills in the X's in place with a unique suffix. The folder is opened to group
        // and others for traversal, so Dovecot's own users can reach the mail directories below
        // it.
        char pattern[] = "/tmp/tikkora-pop3-XXXXXX";
        folder_ = mkdtemp(pattern);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        port_ = ClosedPort();
        fs::create_directories(Maildir() + "/tmp");
        fs::create_directories(Maildir() + "/cur");
        fs::create_directories(Maildir() + "/new");
        // The password is stored under the PLAIN scheme, matching the passdb args, so methods that
        // need the clear password, such as CRAM-MD5 and APOP, can check it too.
        std::ofstream(folder_ + "/users") << User << ":{PLAIN}" << Secret << "\n";
        std::ofstream(folder_ + "/dovecot.conf")
            << "base_dir = " << folder_ << "/run\n"
            << "state_dir = " << folder_ << "/state\n"
            << "log_path = " << folder_ << "/dovecot.log\n"
            << "protocols = pop3\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n"
               "auth_mechanisms = plain login cram-md5 apop\nauth_failure_delay = 0\n"
            << "mail_location = maildir:" << folder_ << "/mail/%u/Maildir\n"
            << "default_login_user = dovenull\ndefault_internal_user = dovecot\nfirst_valid_uid = 100\n"
               "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN "
            << folder_ << "/users\n}\n"
            << "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" << folder_ << "/mail/%u\n}\n"
            << "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << port_
            << "\n  }\n}\nservice anvil {\n  chroot =\n}\n";
    }
    ~Dovecot()
    {
        // The server process is stopped before its folder is removed. The error_code overload
        // keeps a removal failure from throwing out of the destructor.
        peer_.reset();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    std::string Maildir() const { return folder_ + "/mail/" + User + "/Maildir"; }
    uint16_t Port() const { return port_; }

    void AddMessage(const std::string& Name, const std::string& Text)
    {
        // Files in new/ are unread Maildir messages, and binary mode keeps CRLF line ends byte for
        // byte.
        std::ofstream(Maildir() + "/new/" + Name, std::ios::binary) << Text;
    }

    // Starts the server once the mailbox is filled; false when it does not accept within 10 s.
    bool Start()
    {
        // Hands the mail tree to the dovecot user, the uid the userdb assigns, so the mail
        // processes can read and delete the messages.
        RunCommand({"chown", "-R", "dovecot:dovecot", folder_ + "/mail"});
        peer_ = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"/usr/sbin/dovecot", "-F", "-c", folder_ + "/dovecot.conf"}, std::vector<std::string>{},
            folder_ + "/dovecot.out");
        // Probes readiness by connecting with a 200 ms limit on each attempt until one succeeds or
        // 10 s pass.
        return PumpUntil(
            [&] {
                TOsSocket socket;
                socket.Create(TSocketKind::Stream);
                return socket.Connect({Loopback, port_}, 200);
            },
            10000);
    }

    std::string Log() const { return ReadFile(folder_ + "/dovecot.out") + ReadFile(folder_ + "/dovecot.log"); }

    // The number of messages in the mailbox, as Python's POP3 client sees it.
    int MessageCount() const
    {
        // A separate client, Python's poplib, checks the server side so the result does not depend
        // on the client under test. A failed run gives -1.
        const TCommandResult result = RunCommand(
            {"python3", "-c",
             "import poplib,sys\np=poplib.POP3('127.0.0.1'," + std::to_string(port_) + ")\np.user('" + User +
                 "')\np.pass_('" + Secret + "')\nprint(p.stat()[0])\np.quit()"});
        return result.ExitCode == 0 ? std::stoi(result.Out) : -1;
    }

private:
    std::string folder_;
    uint16_t port_ = 0;
    std::unique_ptr<TPeerProcess> peer_;
};

// The unique ids of the mailbox, learnt by a header walk that keeps the messages; the client is
// left as it was.
std::vector<std::string> ReadUniqueIds(TRecordedClient& Client)
{
    // UIDL mode without deletion makes a walk over all headers, with no body lines, fill UidlList
    // without changing the mailbox.
    Client.Client.UidlMode = true;
    Client.Client.DeleteMode = false;
    Client.Run([&] { Client.Client.GetHeaders(0); });
    std::vector<std::string> uids = Lines(Client.Client.UidlList());
    // Clears both lists and restores the two modes so the next operation starts with empty lists
    // and fetch-and-delete behaviour.
    Client.Client.UidlList().Clear();
    Client.Client.FileList().Clear();
    Client.Client.UidlMode = false;
    Client.Client.DeleteMode = true;
    return uids;
}

class Pop3ClientDovecot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips unless the test runs as root with the Dovecot binary present.
        if (geteuid() != 0 || RunCommand({"sh", "-c", "test -x /usr/sbin/dovecot"}).ExitCode != 0)
            GTEST_SKIP() << "Dovecot runs its mail processes as its own user: needs root and dovecot-pop3d";
        folder_ = MakeTestFolder("pop3");
    }
    std::string folder_;
    Dovecot server_;
};

// Lines that start with dots, including a lone dot line, exercise dot-stuffing: the stored file
// must equal this text exactly, so the client has to undo the doubled leading dots.
const std::string PlainMessage = "From: a@example.org\r\nSubject: plain\r\n\r\nHello\r\n.leading dot\r\n..two dots\r\n"
                                 ".\r\nlast line\r\n";
// The Message-Id value sits on a folded continuation line, so replacing the field must also remove
// its folded rest.
const std::string MessageWithId =
    "From: b@example.org\r\nMessage-Id:\r\n <old@example.org>\r\nSubject: with id\r\n\r\nBody one\r\nBody two\r\n"
    "Body three\r\n";

TEST_F(Pop3ClientDovecot, EachLoginMethodAcceptsTheRightPasswordAndRefusesAWrongOne)
{
    ASSERT_TRUE(server_.Start()) << server_.Log();
    // The secret is searched for in the debug log in three forms: raw, Base64-encoded, and as the
    // PLAIN blob of user, user and password joined by NUL. CRLF is removed from the encodings
    // because the encoder may append one.
    const std::string encodedSecret = RemoveChars(EncodeBase64String(Secret, static_cast<int>(Secret.size())), "\r\n");
    const std::string plainBlob = User + '\0' + User + '\0' + Secret;
    const std::string encodedBlob = RemoveChars(EncodeBase64String(plainBlob, static_cast<int>(plainBlob.size())), "\r\n");
    // Every login method is tried with the right and with a wrong password, and each attempt must
    // end with the client sending QUIT.
    for (TAPop3ClientAuthMethod method : {paDefault, paApop, paPlain, paLogin, paCramMd5}) {
        for (bool right : {true, false}) {
            SCOPED_TRACE(testing::Message() << "method " << method << (right ? " right" : " wrong"));
            TRecordedClient client(server_.Port(), folder_);
            client.Client.AuthMethod = method;
            if (!right)
                client.Client.Password = "wrong";
            EXPECT_EQ(client.Client.Login(), right);
            EXPECT_EQ(client.Client.ErrorCode(), right ? peSuccess : peLoginFailed) << client.DebugText();
            const std::string debug = client.DebugText();
            EXPECT_EQ(debug.find(Secret), std::string::npos) << debug;
            EXPECT_EQ(debug.find(encodedSecret), std::string::npos) << debug;
            EXPECT_EQ(debug.find(encodedBlob), std::string::npos) << debug;
            EXPECT_NE(debug.find("<-- QUIT"), std::string::npos) << debug;
        }
    }
}

TEST_F(Pop3ClientDovecot, GetMessagesStoresEachMessageAsSentAndEmptiesTheMailbox)
{
    server_.AddMessage("1.host", PlainMessage);
    server_.AddMessage("2.host", MessageWithId);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    std::vector<std::string> events;
    // The overall percentage reported by OnProgress must never go down.
    int lastPercentAll = 0;
    auto event = [&](const std::string& Name, int A, int B) {
        events.push_back(Name + " " + std::to_string(A) + " " + std::to_string(B));
    };
    client.Client.OnStat = [&](TObject*, int Count, int Size) { event("stat", Count, Size); };
    client.Client.OnList = [&](TObject*, int Index, int Size) { event("list", Index, Size); };
    client.Client.OnSuccess = [&](TObject*, int Index, int Size) { event("stored", Index, Size); };
    client.Client.OnProgress = [&](TObject*, int Message, int, int Percent, int PercentAll) {
        if (Percent == 100)
            event("done", Message, Percent);
        EXPECT_GE(PercentAll, lastPercentAll);
        lastPercentAll = PercentAll;
    };
    client.Run([&] { client.Client.GetMessages(); });
    EXPECT_EQ(client.Client.ErrorCode(), peSuccess) << client.DebugText();
    const int size1 = static_cast<int>(PlainMessage.size()), size2 = static_cast<int>(MessageWithId.size());
    // One stat event carries the summed size. Then, for each message in turn, come list, done at
    // 100 percent, and stored.
    EXPECT_EQ(events, (std::vector<std::string>{"stat 2 " + std::to_string(size1 + size2),
                                                "list 1 " + std::to_string(size1), "done 1 100",
                                                "stored 1 " + std::to_string(size1), "list 2 " + std::to_string(size2),
                                                "done 2 100", "stored 2 " + std::to_string(size2)}));
    EXPECT_EQ(StoredFiles(client.Client), (std::vector<std::string>{PlainMessage, MessageWithId}));
    for (int i = 0; i < client.Client.FileList().Count(); ++i)
        EXPECT_EQ(fs::path(client.Client.FileList().Strings(i)).extension(), ".in");
    EXPECT_EQ(server_.MessageCount(), 0);
    // Nothing is left behind in the folder but the stored messages.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(Pop3ClientDovecot, UidlModeFetchesEachMessageOnceAndMarksItWithItsUniqueId)
{
    server_.AddMessage("1.host", PlainMessage);
    server_.AddMessage("2.host", MessageWithId);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    client.Client.UidlMode = true;
    client.Client.DeleteMode = false;
    // An extension written with two leading dots still yields a plain .eml, as checked below.
    client.Client.FileExtension = "..eml";
    client.Run([&] { client.Client.GetMessages(); });
    ASSERT_EQ(client.Client.UidlList().Count(), 2) << client.DebugText();
    const std::string uid1 = client.Client.UidlList().Strings(0), uid2 = client.Client.UidlList().Strings(1);
    // Inserted before the empty line when missing; replaced, with its folded rest, when present.
    EXPECT_EQ(StoredFiles(client.Client),
              (std::vector<std::string>{
                  "From: a@example.org\r\nSubject: plain\r\nMessage-Id: " + uid1 +
                      "\r\n\r\nHello\r\n.leading dot\r\n..two dots\r\n.\r\nlast line\r\n",
                  "From: b@example.org\r\nMessage-Id: " + uid2 +
                      "\r\nSubject: with id\r\n\r\nBody one\r\nBody two\r\nBody three\r\n"}));
    EXPECT_EQ(fs::path(client.Client.FileList().Strings(0)).extension(), ".eml");

    // A second run with the same UidlList stores nothing new, because ids already in the list are
    // skipped. Nothing was deleted either, so the server still holds two.
    client.Run([&] { client.Client.GetMessages(); });
    EXPECT_EQ(client.Client.FileList().Count(), 2) << client.DebugText();
    EXPECT_EQ(server_.MessageCount(), 2);

    // With OnUidl the handler decides, whatever the list holds.
    client.Client.OnUidl = [&](TObject*, int, const std::string& Uid, bool& Handled) { Handled = Uid == uid2; };
    client.Run([&] { client.Client.GetMessages(); });
    ASSERT_EQ(client.Client.FileList().Count(), 3);
    // Only the message with uid2 gets Handled set, so only it is fetched, and the third file
    // matches the second.
    EXPECT_EQ(ReadFile(client.Client.FileList().Strings(2)), ReadFile(client.Client.FileList().Strings(1)));
}

TEST_F(Pop3ClientDovecot, SizeLimitSkipsALargeMessageAndHeadersKeepTheFirstLines)
{
    server_.AddMessage("1.host", "Subject: big\r\n\r\n" + std::string(1500, 'x') + "\r\n");
    server_.AddMessage("2.host", MessageWithId);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    // With a 1000-byte limit the 1500-byte message is skipped from its LIST size alone, before any
    // RETR is sent.
    client.Client.MaxMessageSize = 1000;
    client.Client.DeleteMode = false;
    client.Run([&] { client.Client.GetMessages(); });
    EXPECT_EQ(StoredFiles(client.Client), std::vector<std::string>{MessageWithId}) << client.DebugText();
    EXPECT_EQ(client.DebugText().find("RETR 1"), std::string::npos);

    client.Client.FileList().Clear();
    client.Client.MaxMessageSize = 0;
    // GetHeaders(1) asks for the header and one body line of each message. The first message's
    // body is a single line, so it arrives whole.
    client.Run([&] { client.Client.GetHeaders(1); });
    EXPECT_EQ(StoredFiles(client.Client),
              (std::vector<std::string>{"Subject: big\r\n\r\n" + std::string(1500, 'x') + "\r\n",
                                        "From: b@example.org\r\nMessage-Id:\r\n <old@example.org>\r\nSubject: with "
                                        "id\r\n\r\nBody one\r\n"}));
    EXPECT_EQ(server_.MessageCount(), 2); // headers are never deleted
}

TEST_F(Pop3ClientDovecot, SingleMessagesAndDeletionsByNumberAndUniqueId)
{
    server_.AddMessage("1.host", PlainMessage);
    server_.AddMessage("2.host", MessageWithId);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    // Dovecot chooses the unique ids, so they are read from the server first. The second message's
    // id is used for the lookups by id.
    const std::vector<std::string> uids = ReadUniqueIds(client);
    ASSERT_EQ(uids.size(), 2u);
    const std::string uid2 = uids[1];

    client.Run([&] { client.Client.GetSingleMessage(1); });
    // Fetching by id writes that id into the Message-Id field, while fetching by number stores the
    // message unchanged.
    client.Run([&] { client.Client.GetSingleMessage(uid2); });
    EXPECT_EQ(StoredFiles(client.Client),
              (std::vector<std::string>{PlainMessage, "From: b@example.org\r\nMessage-Id: " + uid2 +
                                                          "\r\nSubject: with id\r\n\r\nBody one\r\nBody two\r\nBody three\r\n"}));
    // An unknown id ends with peInvalidCommand, and the debug log shows the client sent LIST 0 on
    // the way.
    client.Run([&] { client.Client.GetSingleMessage("no-such-id"); });
    EXPECT_EQ(client.Client.ErrorCode(), peInvalidCommand);
    EXPECT_NE(client.DebugText().find("<-- LIST 0"), std::string::npos);

    client.Run([&] { client.Client.DeleteSingleMessage(uid2); });
    EXPECT_EQ(client.Client.ErrorCode(), peSuccess);
    EXPECT_EQ(server_.MessageCount(), 1);
    client.Run([&] { client.Client.DeleteSingleMessage(1); });
    EXPECT_EQ(server_.MessageCount(), 0);
}

TEST_F(Pop3ClientDovecot, ActionListRunsReceivesAndDeletionsByNumberAndUniqueId)
{
    const std::string third = "Subject: three\r\n\r\n3\r\n";
    server_.AddMessage("1.host", PlainMessage);
    server_.AddMessage("2.host", MessageWithId);
    server_.AddMessage("3.host", third);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    const std::vector<std::string> uids = ReadUniqueIds(client);
    ASSERT_EQ(uids.size(), 3u);
    const std::string uid2 = uids[1], uid3 = uids[2];

    // Actions are queued and then run in one session. The expected trace below shows one UIDL to
    // map the ids, the receives in the order added, then the deletions in the order added, then
    // QUIT.
    client.Client.AddReceiveAction(1);
    client.Client.AddReceiveAction(uid3);
    client.Client.AddDeleteAction(uid2);
    client.Client.AddDeleteAction(1);
    // Only the debug text written by ProcessActionList is examined, and USER and PASS lines are
    // left out of the trace.
    const size_t before = client.DebugText().size();
    client.Run([&] { client.Client.ProcessActionList(); });
    EXPECT_EQ(client.Client.ErrorCode(), peSuccess);
    std::string sent;
    std::istringstream lines(client.DebugText().substr(before));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("<-- ", 0) == 0 && line.find("PASS") == std::string::npos && line.find("USER") == std::string::npos)
            sent += line.substr(4) + ";";
    EXPECT_EQ(sent, "UIDL;LIST 1;RETR 1;LIST 3;RETR 3;DELE 2;DELE 1;QUIT;");
    EXPECT_EQ(StoredFiles(client.Client),
              (std::vector<std::string>{PlainMessage, "Subject: three\r\nMessage-Id: " + uid3 + "\r\n\r\n3\r\n"}));
    EXPECT_EQ(server_.MessageCount(), 1);

    // The list was used up: nothing runs again.
    client.Client.ProcessActionList();
    EXPECT_FALSE(client.Client.Connected());
}

// --- a scripted server, hostile where a case asks it to be ---

// What the server does on a command: its reply, then staying, closing, or sending Unit over
// and over until the client goes (or 256 MiB have gone).
struct TStep {
    // Stay goes on reading commands, Close ends the session right after the reply, and Flood sends
    // Unit repeatedly after the reply.
    enum TThen { Stay, Close, Flood };
    // Lets script entries be written as plain reply strings.
    TStep(const char* Reply) : Reply(Reply) {}
    TStep(std::string Reply, TThen Then = Stay, std::string Unit = {})
        : Reply(std::move(Reply)), Then(Then), Unit(std::move(Unit))
    {
    }
    std::string Reply;
    TThen Then = Stay;
    std::string Unit;
};
using TScript = std::map<std::string, TStep>;

// What the server saw: the command lines, and the bytes it sent.
struct TServerLog {
    // Mutex guards Commands, which the server thread appends to and CommandList copies. Sent is
    // atomic so the flood loop and the tests can read it without the lock.
    std::mutex Mutex;
    std::vector<std::string> Commands;
    std::atomic<int64_t> Sent = 0;
    std::vector<std::string> CommandList()
    {
        std::lock_guard lock(Mutex);
        return Commands;
    }
};

// The most a flood sends: 256 MiB.
constexpr int64_t FloodCap = 256LL << 20;

// Answers each command line by the script (a missing command: "-ERR unknown"); QUIT ends the
// session, and so does a client that says nothing for IdleMs. With ByteByByte every reply goes out
// one byte per send.
TLoopbackServer::TServe Scripted(TScript Script, bool ByteByByte, std::shared_ptr<TServerLog> Log, int IdleMs = 10000)
{
    // The lambda captures by value, so the server holds its own script and keeps the log alive
    // through the shared pointer.
    return [=](TOsSocket& Connection, const TPollableEvent& Stop) {
        Connection.SetTimeouts(5000); // a client that stops reading ends a flood
        // Counts only bytes that actually went out and reports whether all of Text did. In byte
        // mode each byte is its own Send, so the client sees replies split at every position.
        auto send = [&](const std::string& Text) {
            if (!ByteByByte) {
                const int n = Connection.Send(Text.data(), static_cast<int>(Text.size()));
                Log->Sent += std::max(n, 0);
                return n == static_cast<int>(Text.size());
            }
            for (char c : Text) {
                if (Connection.Send(&c, 1) != 1)
                    return false;
                ++Log->Sent;
            }
            return true;
        };
        // The empty key holds a custom greeting. The default one carries a time stamp in angle
        // brackets, which APOP needs.
        send(Script.count("") ? Script.at("").Reply : "+OK ready <1.2@test>\r\n");
        std::string line;
        char c;
        // Reads one byte at a time and answers only once a line ends in CRLF. A wait that is not
        // Ready, through idleness or Stop, or a failed Receive ends the session.
        while (Connection.WaitReadable(IdleMs, {&Stop}) == TSocketWait::Ready && Connection.Receive(&c, 1) == 1) {
            line += c;
            if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
                continue;
            line.resize(line.size() - 2);
            {
                std::lock_guard lock(Log->Mutex);
                Log->Commands.push_back(line);
            }
            const auto step = Script.find(line);
            send(step != Script.end() ? step->second.Reply : "-ERR unknown\r\n");
            // With Close and an empty reply, the server drops the connection without answering.
            if (step != Script.end() && step->second.Then == TStep::Close)
                return;
            if (step != Script.end() && step->second.Then == TStep::Flood) {
                // The flood stops at FloodCap, on Stop, or when a Send falls short, which includes
                // the 5 s send timeout once the client stops reading.
                while (Log->Sent < FloodCap && !Stop.IsSet() && send(step->second.Unit)) {
                }
                return;
            }
            // QUIT ends the session after its reply, which is -ERR unknown if the script lacks
            // QUIT.
            if (line == "QUIT")
                return;
            line.clear();
        }
    };
}

// Replies for a password login and QUIT. Any other command gets -ERR unknown unless a test adds it
// through With.
const TScript LoginScript = {
    {"USER alice", "+OK\r\n"}, {"PASS s3cret-Pw", "+OK logged in\r\n"}, {"QUIT", "+OK bye\r\n"}};

// Script with the steps of Base it does not replace.
TScript With(TScript Script, const TScript& Base = LoginScript)
{
    // std::map::insert keeps keys that are already present, so Script's own steps win over Base's.
    Script.insert(Base.begin(), Base.end());
    return Script;
}

TEST(Pop3ClientScripted, FailedRetrieveIsReportedAndStopsOnlyWithStopOnError)
{
    // RETR 1 fails, and message 2 carries a dot-stuffed line.
    const auto script = With({{"STAT", "+OK 2 40\r\n"},
                              {"LIST 1", "+OK 1 20\r\n"},
                              {"RETR 1", "-ERR message is gone\r\n"},
                              {"LIST 2", "+OK 2 20\r\n"},
                              {"RETR 2", "+OK\r\nSubject: two\r\n\r\n..x\r\n.\r\n"},
                              {"DELE 2", "+OK\r\n"}});
    struct Case {
        bool StopOnError;
        std::vector<std::string> Commands;
        size_t Files;
    };
    // With StopOnError the client quits right after the failed RETR. Without it, the client goes
    // on to fetch and delete message 2 and leaves message 1 undeleted. In both cases exactly one
    // error is reported.
    const Case cases[] = {
        {true, {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "RETR 1", "QUIT"}, 0},
        {false, {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "RETR 1", "LIST 2", "RETR 2", "DELE 2", "QUIT"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StopOnError);
        auto log = std::make_shared<TServerLog>();
        TLoopbackServer server(Scripted(script, false, log));
        TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
        client.Client.StopOnError = c.StopOnError;
        std::vector<std::pair<TAPop3ClientError, std::string>> errors;
        client.Client.OnError = [&](TObject*, TAPop3ClientError Error, const std::string& Text) {
            errors.emplace_back(Error, Text);
        };
        client.Run([&] { client.Client.GetMessages(); });
        EXPECT_EQ(log->CommandList(), c.Commands);
        EXPECT_EQ(errors, (std::vector<std::pair<TAPop3ClientError, std::string>>{{peTransferError, "message is gone"}}));
        EXPECT_EQ(StoredFiles(client.Client).size(), c.Files);
        if (c.Files) {
            // The "..x" line is stored as ".x", and the terminating dot line is not stored.
            EXPECT_EQ(StoredFiles(client.Client)[0], "Subject: two\r\n\r\n.x\r\n");
        }
    }
}

TEST(Pop3ClientScripted, RepliesSplitByteByByteGiveTheSameMessage)
{
    auto log = std::make_shared<TServerLog>();
    // Every reply goes out one byte per send, so the client has to join the pieces into lines.
    TLoopbackServer server(Scripted(With({{"UIDL", "+OK\r\n1 first\r\n2 second\r\n.\r\n"},
                                          {"LIST 2", "+OK 2 30\r\n"},
                                          {"RETR 2", "+OK 30 octets\r\nSubject: s\r\n\r\n..a\r\n.b\r\n\r\n.\r\n"}}),
                                    true, log));
    TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
    // The id lookup ignores case: "SECOND" matches the listed "second", and the stored Message-Id
    // uses the caller's spelling.
    client.Run([&] { client.Client.GetSingleMessage("SECOND"); });
    EXPECT_EQ(client.Client.ErrorCode(), peSuccess) << client.DebugText();
    // One leading dot is always removed, so ".b" is stored as "b". The blank line before the
    // terminator stays.
    EXPECT_EQ(StoredFiles(client.Client), std::vector<std::string>{"Subject: s\r\nMessage-Id: SECOND\r\n\r\n.a\r\nb\r\n\r\n"});
}

TEST(Pop3ClientScripted, RefusalsEndWithTheirErrorAndNeverHang)
{
    struct Case {
        const char* Name;
        TScript Script;
        TAPop3ClientAuthMethod Method;
        std::function<void(TAPop3Client&)> Operation;
        TAPop3ClientError Error;
    };
    // An unusable login method ends with peInvalidAuthMethod, a refused UIDL with
    // peInvalidCommand, and a malformed STAT or LIST reply with peGeneralError. In every case no
    // RETR is sent.
    const Case cases[] = {
        {"UIDL refused", With({{"UIDL", "-ERR no unique ids\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetSingleMessage("x"); }, peInvalidCommand},
        {"NTLM", LoginScript, paNtlm, [](TAPop3Client& C) { C.GetMessages(); }, peInvalidAuthMethod},
        {"APOP without time stamp", {{"", "+OK ready\r\n"}, {"QUIT", "+OK\r\n"}}, paApop,
         [](TAPop3Client& C) { C.GetMessages(); }, peInvalidAuthMethod},
        {"CRAM-MD5 not offered", LoginScript, paCramMd5, [](TAPop3Client& C) { C.GetMessages(); },
         peInvalidAuthMethod},
        // Listings that are no listings: protocol errors, never an empty mailbox or a skipped message.
        {"STAT total past 64 bits", With({{"STAT", "+OK 1 9223372036854775808\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetMessages(); }, peGeneralError},
        {"STAT without a size", With({{"STAT", "+OK 1\r\n"}}), paDefault, [](TAPop3Client& C) { C.GetMessages(); },
         peGeneralError},
        {"STAT with a negative count", With({{"STAT", "+OK -1 100\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetMessages(); }, peGeneralError},
        {"LIST without a size", With({{"STAT", "+OK 1 100\r\n"}, {"LIST 1", "+OK\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetMessages(); }, peGeneralError},
        {"LIST n with its number only", With({{"LIST 1", "+OK 1\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetSingleMessage(1); }, peGeneralError},
        {"LIST n with a size that is no number", With({{"LIST 1", "+OK 1 12x\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetSingleMessage(1); }, peGeneralError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto log = std::make_shared<TServerLog>();
        TLoopbackServer server(Scripted(c.Script, false, log));
        TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
        client.Client.AuthMethod = c.Method;
        client.Run([&] { c.Operation(client.Client); });
        EXPECT_EQ(client.Client.ErrorCode(), c.Error) << client.DebugText();
        const std::vector<std::string> commands = log->CommandList();
        ASSERT_FALSE(commands.empty());
        // Whatever the error, the session still ends with QUIT.
        EXPECT_EQ(commands.back(), "QUIT");
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& C) { return C.rfind("RETR", 0) == 0; }),
                  0);
        for (const std::string& command : commands) // only USER/PASS sends it
            EXPECT_TRUE(c.Method == paDefault || command.find(Secret) == std::string::npos) << command;
    }
}

// The files a client left in its folder (stored messages and temporary files alike).
size_t FilesIn(const std::string& Folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
}

using TErrors = std::vector<std::pair<TAPop3ClientError, std::string>>;

// A client of the scripted server, in a folder of its own, with every error it reported.
struct TScriptedSession {
    // Members are built in declaration order: Log, then Server using it, then Folder, then
    // Recorded using the server's port and the folder.
    explicit TScriptedSession(const TScript& Script, int IdleMs = 10000)
        : Server(Scripted(Script, false, Log, IdleMs)), Recorded(Server.Port(), Folder)
    {
        // Errors shares Recorded's mutex, since OnError may fire on another thread than the
        // test's.
        Recorded.Client.OnError = [this](TObject*, TAPop3ClientError Error, const std::string& Text) {
            std::lock_guard lock(Recorded.Mutex);
            Errors.emplace_back(Error, Text);
        };
    }
    std::shared_ptr<TServerLog> Log = std::make_shared<TServerLog>();
    TLoopbackServer Server;
    const std::string Folder = MakeTestFolder("pop3");
    TRecordedClient Recorded;
    TAPop3Client& Client = Recorded.Client;
    TErrors Errors;
};

// One 100-byte message. The cases add their own RETR and DELE steps on top of it.
const TScript OneMessage = With({{"STAT", "+OK 1 100\r\n"}, {"LIST 1", "+OK 1 100\r\n"}});

TEST(Pop3ClientScripted, ASessionTheServerEndsEarlyIsAnError)
{
    struct Case {
        const char* Name;
        TScript Script;
        bool LoginOnly;
        TAPop3ClientError Error;
    };
    // Each drop must produce exactly one "Connection closed by server" error: a transfer error
    // while RETR data is expected, a general error elsewhere.
    const Case cases[] = {
        {"PASS unanswered", With({{"PASS s3cret-Pw", {"", TStep::Close}}}), true, peGeneralError},
        {"after +OK to RETR", With({{"RETR 1", {"+OK\r\n", TStep::Close}}}, OneMessage),
         false, peTransferError},
        {"mid-message", With({{"RETR 1", {"+OK\r\nSubject: cut\r\n\r\nthe first li", TStep::Close}}}, OneMessage),
         false, peTransferError},
        {"DELE unanswered", With({{"RETR 1", "+OK\r\nSubject: whole\r\n\r\nbody\r\n.\r\n"}, {"DELE 1", {"", TStep::Close}}},
                                 OneMessage),
         false, peGeneralError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedSession session(c.Script);
        if (c.LoginOnly)
            EXPECT_FALSE(session.Client.Login());
        else
            session.Recorded.Run([&] { session.Client.GetMessages(); });
        EXPECT_EQ(session.Client.ErrorCode(), c.Error) << session.Recorded.DebugText();
        EXPECT_EQ(session.Errors, (TErrors{{c.Error, "Connection closed by server"}}));
        // A message stored before the drop stays; one cut off leaves nothing behind.
        EXPECT_EQ(FilesIn(session.Folder), session.Client.FileList().Count() == 1 ? 1u : 0u);
    }
}

TEST(Pop3ClientScripted, AServerThatNeverStopsSendingMeetsALimit)
{
    // 4096 digits with no line end make a reply line that never ends.
    const std::string digits(4096, '7');
    struct Case {
        const char* Name;
        TScript Script;
        int MaxMessageSize;
        TAPop3ClientError Error;
        std::string Text;
    };
    // What the client may take before it ends the connection: its limit and the socket buffers.
    constexpr int64_t MostSent = 64 << 20;
    // Endless reply lines must end with "Reply too long". A message that grows past
    // MaxMessageSize, whether through many short lines or one endless line, must end with a
    // transfer error.
    const Case cases[] = {
        {"reply line without end", With({{"STAT", {"+OK 1 ", TStep::Flood, digits}}}), 0, peGeneralError,
         "Reply too long"},
        {"RETR status line without end", With({{"RETR 1", {"+OK ", TStep::Flood, digits}}}, OneMessage),
         0, peGeneralError, "Reply too long"},
        {"unique-id list without end", With({{"UIDL", {"+OK\r\n", TStep::Flood, "1 uid\r\n"}}}), 0, peGeneralError,
         "Reply too long"},
        {"message past MaxMessageSize", With({{"RETR 1", {"+OK\r\n", TStep::Flood, "a message line\r\n"}}}, OneMessage),
         1000, peTransferError, "Message larger than MaxMessageSize"},
        {"message line past MaxMessageSize", With({{"RETR 1", {"+OK\r\n", TStep::Flood, digits}}}, OneMessage),
         1000, peTransferError, "Message larger than MaxMessageSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedSession session(c.Script);
        session.Client.MaxMessageSize = c.MaxMessageSize;
        session.Recorded.Run([&] {
            // Only an id lookup reaches the UIDL command, so that case needs GetSingleMessage.
            if (c.Script.count("UIDL"))
                session.Client.GetSingleMessage("uid");
            else
                session.Client.GetMessages();
        });
        EXPECT_EQ(session.Errors, (TErrors{{c.Error, c.Text}})) << session.Recorded.DebugText().substr(0, 2000);
        EXPECT_LT(session.Log->Sent, MostSent);
        // After any of these failures nothing is stored and no temporary file remains.
        EXPECT_EQ(session.Client.FileList().Count(), 0);
        EXPECT_EQ(FilesIn(session.Folder), 0u);
    }
}

TEST(Pop3ClientScripted, ListSizesNeitherSkipNorEndAMessage)
{
    // Sizes of 2^31 and more are read whole; a message runs to its "." line whatever LIST said.
    const std::string message = "Subject: long\r\n\r\n" + std::string(300, 'b') + "\r\n.. dotted\r\n";
    // With no limit, the huge listed size of message 1 does not skip it. With a 1000-byte limit it
    // is skipped on its LIST size alone, while message 2 is read up to its dot line even though
    // LIST said 10.
    const auto script = With({{"STAT", "+OK 2 6442450944\r\n"},
                              {"LIST 1", "+OK 1 3221225472\r\n"},
                              {"RETR 1", "+OK\r\nSubject: big\r\n\r\nsmall after all\r\n.\r\n"},
                              {"DELE 1", "+OK\r\n"},
                              {"LIST 2", "+OK 2 10\r\n"},
                              {"RETR 2", "+OK\r\n" + message + ".\r\n"},
                              {"DELE 2", "+OK\r\n"}});
    struct Case {
        int MaxMessageSize;
        std::vector<std::string> Commands;
        std::vector<std::string> Events;
    };
    const Case cases[] = {
        {0,
         {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "RETR 1", "DELE 1", "LIST 2", "RETR 2", "DELE 2", "QUIT"},
         {"stat 2 6442450944", "list 1 3221225472", "stored 1 3221225472", "list 2 10", "stored 2 10"}},
        {1000,
         {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "LIST 2", "RETR 2", "DELE 2", "QUIT"},
         {"stat 2 6442450944", "list 1 3221225472", "list 2 10", "stored 2 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.MaxMessageSize);
        auto log = std::make_shared<TServerLog>();
        TLoopbackServer server(Scripted(script, false, log));
        TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
        client.Client.MaxMessageSize = c.MaxMessageSize;
        std::vector<std::string> events;
        auto event = [&](const std::string& Name, int Index, int64_t Size) {
            events.push_back(Name + " " + std::to_string(Index) + " " + std::to_string(Size));
        };
        client.Client.OnStat = [&](TObject*, int Count, int64_t Size) { event("stat", Count, Size); };
        client.Client.OnList = [&](TObject*, int Index, int64_t Size) { event("list", Index, Size); };
        client.Client.OnSuccess = [&](TObject*, int Index, int64_t Size) { event("stored", Index, Size); };
        client.Run([&] { client.Client.GetMessages(); });
        EXPECT_EQ(client.Client.ErrorCode(), peSuccess) << client.DebugText();
        EXPECT_EQ(log->CommandList(), c.Commands);
        EXPECT_EQ(events, c.Events);
        ASSERT_FALSE(StoredFiles(client.Client).empty());
        // The ".. dotted" line is stored with one dot, and the whole message is kept past its
        // listed 10 bytes.
        EXPECT_EQ(StoredFiles(client.Client).back(), "Subject: long\r\n\r\n" + std::string(300, 'b') + "\r\n. dotted\r\n");
    }
}

TEST(Pop3ClientScripted, HeaderLinesOfAnyLengthKeepTheMessageIdRule)
{
    // Lines of 5000 and 3000 characters.
    const std::string a(5000, 'a'), c(3000, 'c');
    // The field is found after a long line and replaced together with its long folded rest. A
    // continuation line that merely contains "Message-Id:" is not a field, and a header with no
    // empty line is stored unchanged.
    const struct {
        const char* Name;
        std::string Message, Stored;
    } cases[] = {
        {"a long line before the field", "Subject: " + a + "\r\nMessage-Id: <x@y>\r\n\r\nbody\r\n",
         "Subject: " + a + "\r\nMessage-Id: uid\r\n\r\nbody\r\n"},
        {"a long field replaced with its long folded rest",
         "Message-Id: <" + a + ">\r\n " + c + "\r\nX-Long: " + c + "\r\n Message-Id: only folded\r\n\r\nb\r\n",
         "Message-Id: uid\r\nX-Long: " + c + "\r\n Message-Id: only folded\r\n\r\nb\r\n"},
        {"no field, long lines: inserted before the empty line", "X: " + a + "\r\n\r\n" + c + "\r\n",
         "X: " + a + "\r\nMessage-Id: uid\r\n\r\n" + c + "\r\n"},
        {"a header without end stays as it is", "Subject: only\r\nX: " + a + "\r\n", "Subject: only\r\nX: " + a + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedSession session(With({{"UIDL", "+OK\r\n1 uid\r\n.\r\n"},
                                       {"LIST 1", "+OK 1 " + std::to_string(c.Message.size()) + "\r\n"},
                                       {"RETR 1", "+OK\r\n" + c.Message + ".\r\n"}}));
        session.Recorded.Run([&] { session.Client.GetSingleMessage("uid"); });
        EXPECT_EQ(session.Client.ErrorCode(), peSuccess);
        EXPECT_EQ(StoredFiles(session.Client), std::vector<std::string>{c.Stored});
    }
}

TEST(Pop3ClientScripted, CancelDuringADownloadStopsCleanly)
{
    // The server sends one message without end; the client is cancelled while it arrives, from
    // the test's thread or from its own progress event, several times over to meet the race.
    const auto script = With({{"RETR 1", {"+OK\r\n", TStep::Flood, "line of a message that never ends\r\n"}}}, OneMessage);
    for (bool fromEvent : {false, true}) {
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(testing::Message() << (fromEvent ? "from its event" : "from another thread") << " run " << run);
            TScriptedSession session(script);
            std::atomic<int> progress = 0;
            // The 50th progress event cancels from inside the event when fromEvent is set.
            // Otherwise the test thread cancels after seeing 50.
            session.Client.OnProgress = [&](TObject*, int, int, int, int) {
                if (++progress == 50 && fromEvent)
                    session.Client.Cancel();
            };
            // Not wrapped in Run: the cancel ends this session, and the test waits for the
            // disconnect itself.
            session.Client.GetMessages();
            ASSERT_TRUE(PumpUntil([&] { return progress >= 50; }, 15000));
            if (!fromEvent)
                session.Client.Cancel();
            ASSERT_TRUE(PumpUntil([&] { return !session.Client.Connected(); }, 15000));
            EXPECT_EQ(FilesIn(session.Folder), 0u); // the temporary file went with the cancel
            // A cancel reports no error and keeps nothing in FileList.
            EXPECT_TRUE(session.Errors.empty());
            EXPECT_EQ(session.Client.FileList().Count(), 0);
        }
    }
}

TEST(Pop3ClientScripted, MutatedRepliesEndEverySessionWithinBounds)
{
    // A mailbox that answers every command the five operations may send. Each round mutates one to
    // three of its replies.
    const TScript session = With({{"STAT", "+OK 2 320\r\n"},
                                  {"LIST 1", "+OK 1 120\r\n"},
                                  {"RETR 1", "+OK 120 octets\r\nSubject: one\r\n\r\n..dot\r\nbody\r\n.\r\n"},
                                  {"TOP 1 0", "+OK\r\nSubject: one\r\n\r\n.\r\n"},
                                  {"DELE 1", "+OK\r\n"},
                                  {"LIST 2", "+OK 2 200\r\n"},
                                  {"RETR 2", "+OK\r\nSubject: two\r\nMessage-Id: <2@x>\r\n\r\n" + std::string(150, 'w') + "\r\n.\r\n"},
                                  {"TOP 2 0", "+OK\r\nSubject: two\r\n\r\n.\r\n"},
                                  {"DELE 2", "+OK\r\n"},
                                  {"UIDL", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"},
                                  {"UIDL 1", "+OK 1 uid-one\r\n"},
                                  {"UIDL 2", "+OK 2 uid-two\r\n"}});
    const std::function<void(TAPop3Client&)> operations[] = {
        [](TAPop3Client& C) { C.GetMessages(); },
        [](TAPop3Client& C) { C.GetHeaders(0); },
        [](TAPop3Client& C) { C.UidlMode = true, C.GetMessages(); },
        [](TAPop3Client& C) { C.GetSingleMessage("uid-two"); },
        [](TAPop3Client& C) { C.AddReceiveAction("uid-one"), C.AddDeleteAction(2), C.ProcessActionList(); },
    };
    // Line ends, dot terminators, status prefixes, a space, zero, a negative number, 2^32, and a
    // number past 64 bits.
    static const char* const pieces[] = {"\r\n", ".\r\n", "\r\n.\r\n", "-ERR ", "+", " ", "0", "-1", "4294967296",
                                         "99999999999999999999", "\0"};
    // A fixed seed makes every run mutate the same way, so a failing round number can be
    // reproduced.
    std::mt19937 random(104);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // At most 200 rounds or 40 seconds, whichever comes first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int rounds = 0, storing = 0, failing = 0;
    for (; rounds < 200 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        TScript script = session;
        for (size_t edits = 1 + pick(3); edits > 0; --edits) {
            auto step = std::next(script.begin(), static_cast<long>(pick(script.size())));
            std::string& reply = step->second.Reply;
            // at may equal the reply's length, which inserts at the end.
            const size_t at = pick(reply.size() + 1);
            // The four edits erase up to 20 characters, insert a piece, copy a stretch of the
            // reply into itself, or insert 3000 or 70000 z's or dots.
            switch (pick(4)) {
            case 0: reply.erase(at, 1 + pick(20)); break;
            case 1: reply.insert(at, pieces[pick(std::size(pieces))]); break;
            case 2: reply.insert(at, reply.substr(pick(reply.size() + 1), pick(80))); break;
            case 3: reply.insert(at, std::string(pick(2) ? 70000 : 3000, pick(2) ? 'z' : '.')); break;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        // An idle limit of 100 ms lets the server end sessions the client no longer drives, so a
        // stuck round costs little.
        TScriptedSession session(script, 100);
        TAPop3Client& client = session.Client;
        const int limits[] = {0, 150, 1000};
        // The limit is drawn at random from 0, 150 and 1000.
        client.MaxMessageSize = limits[pick(3)];
        session.Recorded.Run([&] { operations[pick(std::size(operations))](client); });

        // Bounds: no file left but the stored ones, no more stored than asked for, none larger than
        // what came (plus its Message-Id line) or than the limit.
        const std::vector<std::string> commands = session.Log->CommandList();
        const auto asked = std::count_if(commands.begin(), commands.end(), [](const std::string& C) {
            return C.rfind("RETR ", 0) == 0 || C.rfind("TOP ", 0) == 0;
        });
        const std::vector<std::string> stored = StoredFiles(client);
        // Each stored file must match a RETR or TOP command the server saw.
        ASSERT_LE(static_cast<long>(stored.size()), asked);
        // The folder holds exactly the stored files, so no temporary file survives a mutation.
        ASSERT_EQ(FilesIn(session.Folder), stored.size());
        // A stored file may exceed what was sent by one added Message-Id line, bounded by the
        // reader's longest line plus 16.
        const size_t idLine = TPop3Reader::MaxLine + 16;
        int64_t storedBytes = 0;
        for (const std::string& file : stored) {
            storedBytes += static_cast<int64_t>(file.size());
            if (client.MaxMessageSize > 0) {
                ASSERT_LE(file.size(), static_cast<size_t>(client.MaxMessageSize) + idLine);
            }
        }
        ASSERT_LE(storedBytes, session.Log->Sent + static_cast<int64_t>(stored.size() * idLine));
        // A session that went well ended with the client's QUIT (which the server, gone idle, may
        // not have read).
        if (client.ErrorCode() == peSuccess) {
            const std::string debug = session.Recorded.DebugText();
            // The client's last sent line must be QUIT.
            ASSERT_EQ(debug.substr(debug.rfind("<-- "), 9), "<-- QUIT\n") << debug;
        }
        storing += !stored.empty();
        failing += client.ErrorCode() != peSuccess;
    }
    // Enough rounds ran in the time given, and they reached both stored messages and errors.
    EXPECT_GE(rounds, 50);
    // At least a fifth of the rounds must store something and a fifth must fail, so the mutations
    // are neither too mild nor too harsh.
    EXPECT_GE(storing, rounds / 5);
    EXPECT_GE(failing, rounds / 5);
}

TEST(Pop3ClientScripted, LoginGivesUpOnAServerThatNeverAnswers)
{
    // Accepts the connection and then waits up to a minute without ever sending a greeting.
    TLoopbackServer server([](TOsSocket& Connection, const TPollableEvent& Stop) {
        Connection.WaitReadable(60000, {&Stop}); // accepts and says nothing
    });
    TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
    // A 300 ms LoginTimeout must end Login well before the server gives up, with the text
    // "Timeout".
    client.Client.LoginTimeout = 300;
    EXPECT_FALSE(client.Client.Login());
    EXPECT_EQ(client.Client.ErrorCode(), peGeneralError);
    EXPECT_EQ(client.Client.ErrorText(), "Timeout");
}

// Mended: at design time no operation connects (Login fails at once); once out of it, the first
// connection the server sees is the next operation's.
TEST(Pop3ClientScripted, OperationsDoNothingAtDesignTime)
{
    auto log = std::make_shared<TServerLog>();
    TLoopbackServer server(Scripted(LoginScript, false, log));
    TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
    TAPop3Client& pop3 = client.Client;
    // Design mode is switched on before anything else, including queuing a delete action.
    pop3.SetDesigning(true);
    pop3.AddDeleteAction(1);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"GetMessages", [&] { pop3.GetMessages(); }},
        {"GetHeaders", [&] { pop3.GetHeaders(5); }},
        {"GetSingleMessage by number", [&] { pop3.GetSingleMessage(1); }},
        {"GetSingleMessage by id", [&] { pop3.GetSingleMessage("id"); }},
        {"DeleteSingleMessage by number", [&] { pop3.DeleteSingleMessage(1); }},
        {"DeleteSingleMessage by id", [&] { pop3.DeleteSingleMessage("id"); }},
        {"ProcessActionList", [&] { pop3.ProcessActionList(); }},
        {"Login", [&] { EXPECT_FALSE(pop3.Login()); }},
    };
    for (const auto& [name, operation] : operations) {
        operation();
        EXPECT_FALSE(pop3.Connected()) << name;
    }
    pop3.SetDesigning(false);
    // Once design mode is off, Login works, and the command log holds only this login's commands.
    EXPECT_TRUE(pop3.Login()) << client.DebugText();
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(log->CommandList(), (std::vector<std::string>{"USER alice", "PASS s3cret-Pw", "QUIT"}));
}

TEST(Pop3ClientScripted, FileNamesAreNewFilesInTheFolder)
{
    const std::string folder = MakeTestFolder("names");
    // A trailing double slash still puts the file directly in the folder, and an empty extension
    // becomes .in. Each call creates its file, so later names differ, and a missing folder gives
    // an empty name.
    const std::string first = TAPop3Client::CreateFileName(folder + "//", ".txt");
    const std::string second = TAPop3Client::CreateFileName(folder, "");
    const std::string third = TAPop3Client::CreateFileName(folder, "in");
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(folder));
    EXPECT_EQ(fs::path(first).extension(), ".txt");
    EXPECT_EQ(fs::path(second).extension(), ".in");
    EXPECT_NE(second, third);
    EXPECT_TRUE(fs::exists(third));
    EXPECT_TRUE(TAPop3Client::CreateFileName(folder + "/missing", "in").empty());
}

} // namespace
