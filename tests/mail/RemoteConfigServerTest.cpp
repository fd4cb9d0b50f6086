// The remote-configuration server against scripted sessions (tests/mail/remote_config_session.py)
// that send exact bytes and get exact replies, and against many clients at once.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mail/Aconfigfiles.h"
#include "mail/Aremoteconfigserver.h"
#include "os/Socket.h"
#include "support/Command.h"
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t Loopback = 0x7F000001;

uint16_t FreePort()
{
    TOsSocket probe;
    probe.Create(TSocketKind::Stream);
    probe.Bind({Loopback, 0});
    TSocketAddress address;
    probe.LocalAddress(address);
    return address.Port;
}

// A session of this process (for many at once): sends Text, reads until the server closes.
// The server listens with a backlog of 5: with many clients at once the kernel drops the
// surplus connection requests, which come again after 1, 3, 7 ... s, so a client waits as
// long as a real one would.
std::string RawSession(uint16_t Port, const std::string& Text)
{
    TOsSocket client;
    if (!client.Create(TSocketKind::Stream) || !client.Connect({Loopback, Port}, 30000))
        return "(no connect)";
    for (size_t sent = 0; sent < Text.size();) {
        const int n = client.Send(Text.data() + sent, static_cast<int>(Text.size() - sent));
        if (n <= 0)
            return "(send failed)";
        sent += static_cast<size_t>(n);
    }
    std::string received;
    char buffer[4096];
    while (client.WaitReadable(10000) == TSocketWait::Ready) {
        const int n = client.Receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

void WriteFile(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

std::vector<std::string> FolderNames(const std::string& Folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RemoteConfigServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(data_ + "/sub");
        fs::create_directories(data_ + "/empty");
        fs::create_directories(data_ + "/.hidden");
        fs::create_directories(etc_);
        fs::create_directories(temp_);
        fs::create_directories(outside_);
        WriteFile(data_ + "/cfg.ini", "a=1\r\n");
        WriteFile(data_ + "/name with blanks.txt", "x");
        WriteFile(etc_ + "/e.conf", "e");
        WriteFile(outside_ + "/secret", "outside");
        fs::create_symlink(outside_, data_ + "/link");
        for (const std::string& file : {data_ + "/cfg.ini", data_ + "/name with blanks.txt", etc_ + "/e.conf"})
            ASSERT_TRUE(FileSetDate(file, date_));
        server_.UseIp = "127.0.0.1";
        server_.SetPort(FreePort());
        server_.SetDataDirectory(data_);
        server_.SetTempDirectory(temp_);
        TStringList aliases;
        aliases.Add("etc=" + etc_);
        server_.SetPathAliases(aliases);
        server_.OnLoginUser = [](TObject*, const std::string&, const std::string& User, const std::string& Password,
                                 TAConfigClientInfo*, bool& Accept) { Accept = User == "admin" && Password == "secret"; };
        server_.OnCommand = [](TObject*, const std::string& Command, const std::string& Data, TAConfigClientInfo*,
                               bool& Done) { Done = Command == "echo" && Data == "a b c d"; };
        server_.OnProperty = [](TObject*, const std::string& Name, std::string& Data, TAConfigClientInfo*) {
            if (Name == "Version")
                Data = "1.0";
            else if (Name == "Dots")
                Data = ".\r\nx\r\n..";
        };
        server_.OnDebug = [this](TObject*, const std::string& Topic, const std::string& Data, TAConfigClientInfo*) {
            std::lock_guard lock(debugLock_);
            debug_ += Topic + " " + Data + "\n";
        };
        server_.SetActive(true);
        ASSERT_TRUE(server_.Active());
    }

    // A scripted session: the packets sent, and everything the server sent until it closed.
    std::string Session(const std::vector<std::string>& Packets)
    {
        std::vector<std::string> command = {"/usr/bin/python3", std::string(MAIL_TEST_DIR) + "/remote_config_session.py",
                                            std::to_string(server_.Port())};
        command.insert(command.end(), Packets.begin(), Packets.end());
        const TCommandResult result = RunCommand(command);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        return result.Out;
    }

    std::string Dos() const { return std::to_string(date_); }

    std::string folder_ = MakeTestFolder("remote-config");
    std::string data_ = folder_ + "/data";
    std::string etc_ = folder_ + "/etc";
    std::string temp_ = folder_ + "/temp";
    std::string outside_ = folder_ + "/outside";
    int32_t date_ = DateTimeToFileDate(EncodeDateTime(2026, 12, 12, 10, 30, 4, 0));
    std::mutex debugLock_;
    std::string debug_;
    TARemoteConfigServer server_{nullptr};
};

const std::string Greeting = "+OK Send Login\r\n";
const std::string Login = "LOGIN \"ws 1\" \"admin\" \"secret\"\r\n";
const std::string Quit = "QUIT\r\n";
const std::string Closed = "+OK connection closed\r\n";

TEST_F(RemoteConfigServerTest, RepliesToEveryCommandInEveryState)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Quit, Closed},
        // Before the login, several commands in one packet, lower case too.
        {"GET \"cfg.ini\"\r\nget\r\nSTAT \"*\"\r\nfoo\r\n\r\nquit\r\n",
         "+ERR Invalid command in this state\r\n+ERR Invalid command in this state\r\n"
         "+ERR Invalid command in this state\r\n+ERR Syntax Error\r\n+ERR Syntax Error\r\n" + Closed},
        {"LOGIN \"ws\" \"admin\" \"wrong\"\r\nPROP Version\r\n" + Quit,
         "+ERR Permission denied\r\n+ERR Invalid command in this state\r\n" + Closed},
        // Missing tokens keep the earlier ones: the second LOGIN repeats the first.
        {"login \"ws\" \"admin\" \"secret\"\r\nLOGIN\r\nQuit\r\n", "+OK authenticated\r\n+OK authenticated\r\n" + Closed},
        {Login + "GET\r\nGET a b\r\nPOST \"x\" 1\r\nSTAT\r\nCMD\r\nPROP\r\nPROP a b\r\n" + Quit,
         "+OK authenticated\r\n+ERR Parameter missing\r\n+ERR Parameter missing\r\n+ERR Parameter missing\r\n"
         "+ERR Parameter missing\r\n+ERR Parameter missing\r\n+ERR Parameter missing\r\n+ERR Parameter missing\r\n" +
             Closed},
        {Login + "GET \"cfg.ini\"\r\nget \"<etc>\\e.conf\"\r\n" + Quit,
         "+OK authenticated\r\n+OK 5 " + Dos() + "\r\na=1\r\n+OK 1 " + Dos() + "\r\ne" + Closed},
        {Login + "STAT \"name with blanks.txt\"\r\nSTAT \"*.INI\"\r\nSTAT \"empty\\*\"\r\nSTAT \"sub\"\r\n"
                 "STAT \"nothing*\"\r\n" + Quit,
         "+OK authenticated\r\n+OK\r\nname with blanks.txt 1 " + Dos() + "\r\n.\r\n+OK\r\ncfg.ini 5 " + Dos() +
             "\r\n.\r\n+OK\r\n.\r\n+OK\r\n\\sub 0 " + std::to_string(FileAge(data_ + "/sub")) +
             "\r\n.\r\n+ERR Invalid Filename\r\n" + Closed},
        {Login + "CMD echo a \"b c\" d\r\nCMD other\r\nPROP Version\r\nPROP Nothing\r\n" + Quit,
         "+OK authenticated\r\n+OK\r\n+ERR\r\n+OK\r\n1.0\r\n.\r\n+ERR Invalid name\r\n" + Closed},
        // Value lines that begin with "." get another in front.
        {Login + "PROP Dots\r\n" + Quit, "+OK authenticated\r\n+OK\r\n..\r\nx\r\n...\r\n.\r\n" + Closed},
        // An upload sent with its command in one packet; the next command follows its bytes at once.
        {Login + "POST \"new.txt\" 5 " + Dos() + "\r\nhelloQUIT\r\n",
         "+OK authenticated\r\n+OK Send Data\r\n+OK Data Received\r\n" + Closed},
        {Login + "POST \"empty.txt\" 0 0\r\n" + Quit, "+OK authenticated\r\n+OK\r\n" + Closed},
    };
    for (const auto& [sent, expected] : cases)
        EXPECT_EQ(Session({sent}), Greeting + expected) << sent;
    EXPECT_EQ(ReadFile(data_ + "/new.txt"), "hello");
    EXPECT_EQ(FileAge(data_ + "/new.txt"), date_);
    EXPECT_TRUE(fs::exists(data_ + "/empty.txt"));
    EXPECT_EQ(fs::file_size(data_ + "/empty.txt"), 0u);
    std::lock_guard lock(debugLock_);
    EXPECT_EQ(debug_.find("secret"), std::string::npos) << debug_;
    EXPECT_NE(debug_.find("--> LOGIN ws 1 admin *****"), std::string::npos) << debug_;
    EXPECT_NE(debug_.find("<-- +OK authenticated"), std::string::npos) << debug_;
}

TEST_F(RemoteConfigServerTest, NamesNeverLeadOutOfTheDataFolder)
{
    const auto before = FolderNames(folder_);
    const std::string names[] = {"..\\outside\\secret", "../outside/secret", "sub\\..\\..\\outside\\secret",
                                 folder_ + "/outside/secret", "\\etc\\passwd", "<nope>secret", "<>secret",
                                 "link\\secret", "link", "sub", ""};
    for (const std::string& name : names) {
        EXPECT_EQ(Session({Login + "GET \"" + name + "\"\r\n" + Quit}),
                  Greeting + "+OK authenticated\r\n+ERR Invalid Filename\r\n" + Closed)
            << "GET " << name;
        // Refused, the bytes meant for the file are read as a command.
        EXPECT_EQ(Session({Login + "POST \"" + name + "\" 3 0\r\nabc\r\n" + Quit}),
                  Greeting + "+OK authenticated\r\n+ERR Invalid Filename\r\n+ERR Syntax Error\r\n" + Closed)
            << "POST " << name;
    }
    for (const std::string& name : std::vector<std::string>{"..\\*", "../outside/*", "<nope>*", "link\\*", folder_ + "/*"})
        EXPECT_EQ(Session({Login + "STAT \"" + name + "\"\r\n" + Quit}),
                  Greeting + "+OK authenticated\r\n+ERR Invalid Filename\r\n" + Closed)
            << "STAT " << name;
    // Without a data folder, nothing is found.
    server_.SetDataDirectory("");
    EXPECT_EQ(Session({Login + "GET \"cfg.ini\"\r\n" + Quit}),
              Greeting + "+OK authenticated\r\n+ERR Invalid Filename\r\n" + Closed);
    EXPECT_EQ(FolderNames(folder_), before);
    EXPECT_EQ(ReadFile(outside_ + "/secret"), "outside");
}

// Mended: the folders, the backup level and the aliases read as they were set; the aliases read as
// a copy, which changes nothing of the server's.
TEST_F(RemoteConfigServerTest, SettingsReadAsTheyWereSet)
{
    server_.SetBackupLevel(3);
    EXPECT_EQ(server_.DataDirectory(), data_);
    EXPECT_EQ(server_.TempDirectory(), temp_);
    EXPECT_EQ(server_.BackupLevel(), 3);
    const std::unique_ptr<TStringList> aliases = server_.PathAliases();
    EXPECT_EQ(aliases->Text(), "etc=" + etc_ + "\r\n");
    aliases->Clear();
    EXPECT_EQ(server_.PathAliases()->Count(), 1);
}

TEST_F(RemoteConfigServerTest, WithoutALoginHandlerNobodyLogsIn)
{
    // Handlers are set while the server is not active.
    server_.SetActive(false);
    server_.OnLoginUser = nullptr;
    server_.SetActive(true);
    ASSERT_TRUE(server_.Active());
    EXPECT_EQ(Session({Login + "GET \"cfg.ini\"\r\n" + Quit}),
              Greeting + "+ERR Permission denied\r\n+ERR Invalid command in this state\r\n" + Closed);
}

TEST_F(RemoteConfigServerTest, UploadsKeepBackupsAndADroppedOneChangesNothing)
{
    server_.SetBackupLevel(2);
    for (const std::string text : {"one", "two", "three"})
        EXPECT_EQ(Session({Login + "POST \"cfg.ini\" " + std::to_string(text.size()) + " 0\r\n" + text + Quit}),
                  Greeting + "+OK authenticated\r\n+OK Send Data\r\n+OK Data Received\r\n" + Closed);
    EXPECT_EQ(ReadFile(data_ + "/cfg.ini"), "three");
    EXPECT_EQ(ReadFile(data_ + "/cfg.001"), "two");
    EXPECT_EQ(ReadFile(data_ + "/cfg.002"), "one");
    // Level 10 names the tenth generation "0010"; a folder's dot does not count.
    fs::create_directories(data_ + "/conf.d");
    server_.SetBackupLevel(10);
    std::string uploads;
    for (int i = 0; i <= 10; ++i)
        uploads += "POST \"conf.d\\hosts\" 1 0\r\n" + std::to_string(i % 10);
    Session({Login + uploads + Quit});
    EXPECT_EQ(ReadFile(data_ + "/conf.d/hosts"), "0");
    EXPECT_EQ(ReadFile(data_ + "/conf.d/hosts001"), "9");
    EXPECT_EQ(ReadFile(data_ + "/conf.d/hosts0010"), "0");

    // A backup that cannot be made (its name is taken by a folder that is not empty): the upload
    // fails as such, the file stays, no draft is left.
    server_.SetBackupLevel(1);
    fs::create_directories(data_ + "/keep.001/inside");
    WriteFile(data_ + "/keep.ini", "kept");
    EXPECT_EQ(Session({Login + "POST \"keep.ini\" 3 0\r\nnew" + Quit}),
              Greeting + "+OK authenticated\r\n+OK Send Data\r\n+ERR Internal Error\r\n" + Closed);
    EXPECT_EQ(ReadFile(data_ + "/keep.ini"), "kept");
    EXPECT_TRUE(fs::is_empty(temp_));

    // A connection that ends in the middle of an upload: the file stays, no draft is left.
    {
        TOsSocket client;
        ASSERT_TRUE(client.Create(TSocketKind::Stream));
        ASSERT_TRUE(client.Connect({Loopback, static_cast<uint16_t>(server_.Port())}, 2000));
        const std::string partial = Login + "POST \"cfg.ini\" 100 0\r\nonly ten b";
        client.Send(partial.data(), static_cast<int>(partial.size()));
        ASSERT_TRUE(WaitUntil(5000, [&] { return !fs::is_empty(temp_); }));
    }
    EXPECT_TRUE(WaitUntil(5000, [&] { return server_.NumClients() == 0 && fs::is_empty(temp_); }));
    EXPECT_EQ(ReadFile(data_ + "/cfg.ini"), "three");
}

TEST_F(RemoteConfigServerTest, APostSizeThatIsNoCountIsRefusedAndTouchesNothing)
{
    server_.SetBackupLevel(2);
    WriteFile(data_ + "/victim.txt", "keep me");
    const auto before = FolderNames(folder_);
    for (const std::string size : {"abc", "-1", "-0", "+5", "5x", "1e3", "0x10", "\"\"", "99999999999999999999"}) {
        EXPECT_EQ(Session({Login + "POST \"victim.txt\" " + size + " 0\r\n" + Quit}),
                  Greeting + "+OK authenticated\r\n+ERR Syntax Error\r\n" + Closed)
            << size;
    }
    EXPECT_EQ(ReadFile(data_ + "/victim.txt"), "keep me");
    EXPECT_EQ(FolderNames(folder_), before);
}

TEST_F(RemoteConfigServerTest, StatDescribesALinkAsGetServesIt)
{
    // Links whose own time differs from that of what they lead to.
    fs::create_symlink(outside_ + "/secret", data_ + "/flink");
    fs::create_symlink(data_ + "/cfg.ini", data_ + "/inlink");
    for (const std::string link : {"/flink", "/link"})
        ASSERT_EQ(RunCommand({"touch", "-h", "-d", "2026-12-12 10:30:04", data_ + link}).ExitCode, 0);
    ASSERT_EQ(RunCommand({"touch", "-h", "-d", "2020-01-01 00:00:00", data_ + "/inlink"}).ExitCode, 0);
    const struct {
        std::string Name, Line;
    } cases[] = {
        // Leading outside: the link itself (its size is the length of what it names), never its target.
        {"flink", "flink " + std::to_string((outside_ + "/secret").size()) + " " + Dos()},
        {"link", "link " + std::to_string(outside_.size()) + " " + Dos()},
        // Leading inside: what GET sends.
        {"inlink", "inlink 5 " + Dos()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Session({Login + "STAT \"" + c.Name + "\"\r\n" + Quit}),
                  Greeting + "+OK authenticated\r\n+OK\r\n" + c.Line + "\r\n.\r\n" + Closed);
    EXPECT_EQ(Session({Login + "GET \"inlink\"\r\n" + Quit}),
              Greeting + "+OK authenticated\r\n+OK 5 " + Dos() + "\r\na=1\r\n" + Closed);
}

TEST_F(RemoteConfigServerTest, ALineWithoutAnEndClosesTheConnection)
{
    // Closed with the input unread, the connection may be reset before the reply is read.
    const std::string expected = Greeting + "+ERR Syntax Error\r\n";
    const std::string reply = Session({std::string(64 * 1024, 'x')});
    EXPECT_EQ(expected.substr(0, reply.size()), reply);
}

TEST_F(RemoteConfigServerTest, TwentyClientsUploadAtOnce)
{
    std::atomic<int> succeeded{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 20; ++i)
        clients.emplace_back([&, i] {
            const std::string text(3000 + i, static_cast<char>('a' + i));
            const std::string reply =
                RawSession(static_cast<uint16_t>(server_.Port()), Login + "POST \"up" + std::to_string(i) + ".txt\" " + std::to_string(text.size()) + " " +
                         Dos() + "\r\n" + text + Quit);
            if (reply == Greeting + "+OK authenticated\r\n+OK Send Data\r\n+OK Data Received\r\n" + Closed)
                ++succeeded;
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(succeeded, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ReadFile(data_ + "/up" + std::to_string(i) + ".txt"), std::string(3000 + i, static_cast<char>('a' + i)));
    EXPECT_TRUE(fs::is_empty(temp_));
}

} // namespace
