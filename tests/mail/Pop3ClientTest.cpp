// The POP3 client against Dovecot's POP3 server (own configuration, 127.0.0.1, a free port,
// users in a passwd-file of its own) and against a scripted server for what Dovecot never does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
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

const std::string User = "alice";
const std::string Secret = "s3cret-Pw";

// A client on 127.0.0.1 whose debug texts, errors and disconnections are recorded.
struct TRecordedClient {
    TAPop3Client Client{nullptr};
    std::mutex Mutex;
    std::string Debug;
    int Disconnects = 0;

    TRecordedClient(uint16_t Port, const std::string& Folder)
    {
        Client.Address = "127.0.0.1";
        Client.Port = Port;
        Client.UserName = User;
        Client.Password = Secret;
        Client.TempDirectory = Folder;
        Client.DataDirectory = Folder;
        Client.OnDebug = [this](TObject*, const std::string& Direction, const std::string& Data) {
            std::lock_guard lock(Mutex);
            Debug += Direction + " " + Data + "\n";
        };
        Client.OnDisconnect = [this](TObject*) {
            std::lock_guard lock(Mutex);
            ++Disconnects;
        };
    }

    // Runs an operation and waits until the server has closed the connection.
    void Run(const std::function<void()>& Operation)
    {
        const int before = DisconnectCount();
        Operation();
        ASSERT_TRUE(PumpUntil([&] { return DisconnectCount() > before || !Client.Connected(); }, 15000));
        ASSERT_TRUE(PumpUntil([&] { return DisconnectCount() > before; }, 15000)) << DebugText();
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
        char pattern[] = "/tmp/tikkora-pop3-XXXXXX";
        folder_ = mkdtemp(pattern);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        port_ = ClosedPort();
        fs::create_directories(Maildir() + "/tmp");
        fs::create_directories(Maildir() + "/cur");
        fs::create_directories(Maildir() + "/new");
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
        peer_.reset();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    std::string Maildir() const { return folder_ + "/mail/" + User + "/Maildir"; }
    uint16_t Port() const { return port_; }

    void AddMessage(const std::string& Name, const std::string& Text)
    {
        std::ofstream(Maildir() + "/new/" + Name, std::ios::binary) << Text;
    }

    // Starts the server once the mailbox is filled; false when it does not accept within 10 s.
    bool Start()
    {
        RunCommand({"chown", "-R", "dovecot:dovecot", folder_ + "/mail"});
        peer_ = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"/usr/sbin/dovecot", "-F", "-c", folder_ + "/dovecot.conf"}, std::vector<std::string>{},
            folder_ + "/dovecot.out");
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
    Client.Client.UidlMode = true;
    Client.Client.DeleteMode = false;
    Client.Run([&] { Client.Client.GetHeaders(0); });
    std::vector<std::string> uids = Lines(Client.Client.UidlList());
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
        if (geteuid() != 0 || RunCommand({"sh", "-c", "test -x /usr/sbin/dovecot"}).ExitCode != 0)
            GTEST_SKIP() << "Dovecot runs its mail processes as its own user: needs root and dovecot-pop3d";
        folder_ = MakeTestFolder("pop3");
    }
    std::string folder_;
    Dovecot server_;
};

const std::string PlainMessage = "From: a@example.org\r\nSubject: plain\r\n\r\nHello\r\n.leading dot\r\n..two dots\r\n"
                                 ".\r\nlast line\r\n";
const std::string MessageWithId =
    "From: b@example.org\r\nMessage-Id:\r\n <old@example.org>\r\nSubject: with id\r\n\r\nBody one\r\nBody two\r\n"
    "Body three\r\n";

TEST_F(Pop3ClientDovecot, EachLoginMethodAcceptsTheRightPasswordAndRefusesAWrongOne)
{
    ASSERT_TRUE(server_.Start()) << server_.Log();
    const std::string encodedSecret = RemoveChars(EncodeBase64String(Secret, static_cast<int>(Secret.size())), "\r\n");
    const std::string plainBlob = User + '\0' + User + '\0' + Secret;
    const std::string encodedBlob = RemoveChars(EncodeBase64String(plainBlob, static_cast<int>(plainBlob.size())), "\r\n");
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

    client.Run([&] { client.Client.GetMessages(); });
    EXPECT_EQ(client.Client.FileList().Count(), 2) << client.DebugText();
    EXPECT_EQ(server_.MessageCount(), 2);

    // With OnUidl the handler decides, whatever the list holds.
    client.Client.OnUidl = [&](TObject*, int, const std::string& Uid, bool& Handled) { Handled = Uid == uid2; };
    client.Run([&] { client.Client.GetMessages(); });
    ASSERT_EQ(client.Client.FileList().Count(), 3);
    EXPECT_EQ(ReadFile(client.Client.FileList().Strings(2)), ReadFile(client.Client.FileList().Strings(1)));
}

TEST_F(Pop3ClientDovecot, SizeLimitSkipsALargeMessageAndHeadersKeepTheFirstLines)
{
    server_.AddMessage("1.host", "Subject: big\r\n\r\n" + std::string(1500, 'x') + "\r\n");
    server_.AddMessage("2.host", MessageWithId);
    ASSERT_TRUE(server_.Start()) << server_.Log();
    TRecordedClient client(server_.Port(), folder_);
    client.Client.MaxMessageSize = 1000;
    client.Client.DeleteMode = false;
    client.Run([&] { client.Client.GetMessages(); });
    EXPECT_EQ(StoredFiles(client.Client), std::vector<std::string>{MessageWithId}) << client.DebugText();
    EXPECT_EQ(client.DebugText().find("RETR 1"), std::string::npos);

    client.Client.FileList().Clear();
    client.Client.MaxMessageSize = 0;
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
    const std::vector<std::string> uids = ReadUniqueIds(client);
    ASSERT_EQ(uids.size(), 2u);
    const std::string uid2 = uids[1];

    client.Run([&] { client.Client.GetSingleMessage(1); });
    client.Run([&] { client.Client.GetSingleMessage(uid2); });
    EXPECT_EQ(StoredFiles(client.Client),
              (std::vector<std::string>{PlainMessage, "From: b@example.org\r\nMessage-Id: " + uid2 +
                                                          "\r\nSubject: with id\r\n\r\nBody one\r\nBody two\r\nBody three\r\n"}));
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

    client.Client.AddReceiveAction(1);
    client.Client.AddReceiveAction(uid3);
    client.Client.AddDeleteAction(uid2);
    client.Client.AddDeleteAction(1);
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

// --- a scripted server ---

// Answers each command line by the script (a missing command: "-ERR unknown"); QUIT ends the
// session. With ByteByByte every reply goes out one byte per send.
TLoopbackServer::TServe Scripted(std::map<std::string, std::string> Script, bool ByteByByte,
                                 std::shared_ptr<std::vector<std::string>> Commands)
{
    return [=](TOsSocket& Connection, const TPollableEvent& Stop) {
        auto send = [&](const std::string& Text) {
            if (!ByteByByte)
                return void(Connection.Send(Text.data(), static_cast<int>(Text.size())));
            for (char c : Text)
                Connection.Send(&c, 1);
        };
        send(Script.count("") ? Script.at("") : "+OK ready <1.2@test>\r\n");
        std::string line;
        char c;
        while (Connection.WaitReadable(10000, {&Stop}) == TSocketWait::Ready && Connection.Receive(&c, 1) == 1) {
            line += c;
            if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
                continue;
            line.resize(line.size() - 2);
            Commands->push_back(line);
            const auto reply = Script.find(line);
            send(reply != Script.end() ? reply->second : "-ERR unknown\r\n");
            if (line == "QUIT")
                return;
            line.clear();
        }
    };
}

const std::map<std::string, std::string> LoginScript = {
    {"USER alice", "+OK\r\n"}, {"PASS s3cret-Pw", "+OK logged in\r\n"}, {"QUIT", "+OK bye\r\n"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> Script)
{
    Script.insert(LoginScript.begin(), LoginScript.end());
    return Script;
}

TEST(Pop3ClientScripted, FailedRetrieveIsReportedAndStopsOnlyWithStopOnError)
{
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
    const Case cases[] = {
        {true, {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "RETR 1", "QUIT"}, 0},
        {false, {"USER alice", "PASS s3cret-Pw", "STAT", "LIST 1", "RETR 1", "LIST 2", "RETR 2", "DELE 2", "QUIT"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StopOnError);
        auto commands = std::make_shared<std::vector<std::string>>();
        TLoopbackServer server(Scripted(script, false, commands));
        TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
        client.Client.StopOnError = c.StopOnError;
        std::vector<std::pair<TAPop3ClientError, std::string>> errors;
        client.Client.OnError = [&](TObject*, TAPop3ClientError Error, const std::string& Text) {
            errors.emplace_back(Error, Text);
        };
        client.Run([&] { client.Client.GetMessages(); });
        EXPECT_EQ(*commands, c.Commands);
        EXPECT_EQ(errors, (std::vector<std::pair<TAPop3ClientError, std::string>>{{peTransferError, "message is gone"}}));
        EXPECT_EQ(StoredFiles(client.Client).size(), c.Files);
        if (c.Files) {
            EXPECT_EQ(StoredFiles(client.Client)[0], "Subject: two\r\n\r\n.x\r\n");
        }
    }
}

TEST(Pop3ClientScripted, RepliesSplitByteByByteGiveTheSameMessage)
{
    auto commands = std::make_shared<std::vector<std::string>>();
    TLoopbackServer server(Scripted(With({{"UIDL", "+OK\r\n1 first\r\n2 second\r\n.\r\n"},
                                          {"LIST 2", "+OK 2 30\r\n"},
                                          {"RETR 2", "+OK 30 octets\r\nSubject: s\r\n\r\n..a\r\n.b\r\n\r\n.\r\n"}}),
                                    true, commands));
    TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
    client.Run([&] { client.Client.GetSingleMessage("SECOND"); });
    EXPECT_EQ(client.Client.ErrorCode(), peSuccess) << client.DebugText();
    EXPECT_EQ(StoredFiles(client.Client), std::vector<std::string>{"Subject: s\r\nMessage-Id: SECOND\r\n\r\n.a\r\nb\r\n\r\n"});
}

TEST(Pop3ClientScripted, RefusalsEndWithTheirErrorAndNeverHang)
{
    struct Case {
        const char* Name;
        std::map<std::string, std::string> Script;
        TAPop3ClientAuthMethod Method;
        std::function<void(TAPop3Client&)> Operation;
        TAPop3ClientError Error;
    };
    const Case cases[] = {
        {"UIDL refused", With({{"UIDL", "-ERR no unique ids\r\n"}}), paDefault,
         [](TAPop3Client& C) { C.GetSingleMessage("x"); }, peInvalidCommand},
        {"NTLM", LoginScript, paNtlm, [](TAPop3Client& C) { C.GetMessages(); }, peInvalidAuthMethod},
        {"APOP without time stamp", {{"", "+OK ready\r\n"}, {"QUIT", "+OK\r\n"}}, paApop,
         [](TAPop3Client& C) { C.GetMessages(); }, peInvalidAuthMethod},
        {"CRAM-MD5 not offered", LoginScript, paCramMd5, [](TAPop3Client& C) { C.GetMessages(); },
         peInvalidAuthMethod},
        {"over-long reply line", With({{"STAT", "+OK " + std::string(100000, '1')}}), paDefault,
         [](TAPop3Client& C) { C.GetMessages(); }, peGeneralError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto commands = std::make_shared<std::vector<std::string>>();
        TLoopbackServer server(Scripted(c.Script, false, commands));
        TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
        client.Client.AuthMethod = c.Method;
        client.Run([&] { c.Operation(client.Client); });
        EXPECT_EQ(client.Client.ErrorCode(), c.Error) << client.DebugText();
        ASSERT_FALSE(commands->empty());
        EXPECT_EQ(commands->back(), "QUIT");
        for (const std::string& command : *commands) // only USER/PASS sends it
            EXPECT_TRUE(c.Method == paDefault || command.find(Secret) == std::string::npos) << command;
    }
}

TEST(Pop3ClientScripted, LoginGivesUpOnAServerThatNeverAnswers)
{
    TLoopbackServer server([](TOsSocket& Connection, const TPollableEvent& Stop) {
        Connection.WaitReadable(60000, {&Stop}); // accepts and says nothing
    });
    TRecordedClient client(server.Port(), MakeTestFolder("pop3"));
    client.Client.LoginTimeout = 300;
    EXPECT_FALSE(client.Client.Login());
    EXPECT_EQ(client.Client.ErrorCode(), peGeneralError);
    EXPECT_EQ(client.Client.ErrorText(), "Timeout");
}

TEST(Pop3ClientScripted, FileNamesAreNewFilesInTheFolder)
{
    const std::string folder = MakeTestFolder("names");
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
