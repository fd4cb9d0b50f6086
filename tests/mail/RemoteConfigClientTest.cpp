// The remote-configuration client against the project's server on 127.0.0.1, in both running
// modes that fire events: message-driven (events through the test thread's queue) and thread-blocking.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

#include "mail/Aconfigfiles.h"
#include "mail/Aremoteconfigclient.h"
#include "mail/Aremoteconfigserver.h"
#include "os/Socket.h"
#include "support/Command.h"
#include "support/PumpUntil.h"
#include "support/SecondFileSystem.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Binary mode writes every byte unchanged, zero bytes included, and replaces any earlier contents.
void WriteFile(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Sets the modification time through the touch command; a failed assertion here returns only from
// this helper, so the calling test carries on.
void Touch(const std::string& Path, const std::string& When)
{
    ASSERT_EQ(RunCommand({"touch", "-d", When, Path}).ExitCode, 0) << Path;
}

// Each test gets a fresh server on a free loopback port and a client logged in as admin against
// it, each side with its own folders under a new test folder; the suite runs once per running
// mode.
class RemoteConfigClientTest : public testing::TestWithParam<TARunningMode> {
protected:
    void SetUp() override
    {
        // Each side needs a cfg folder because the alias "cfg" maps to it on both sides, and the
        // temporary folders must exist because the tests check them for leftovers.
        for (const std::string& folder : {server_ + "/cfg", local_ + "/cfg", serverTemp_, localTemp_})
            fs::create_directories(folder);
        // Binding to port 0 lets the system pick a free port; the probe closes before the server
        // binds that port itself.
        TOsSocket probe;
        probe.Create(TSocketKind::Stream);
        probe.Bind({0x7F000001, 0});
        TSocketAddress address;
        probe.LocalAddress(address);
        server.UseIp = "127.0.0.1";
        server.SetPort(address.Port);
        probe.Close();
        server.SetDataDirectory(server_);
        server.SetTempDirectory(serverTemp_);
        TStringList aliases;
        aliases.Add("cfg=" + server_ + "/cfg");
        server.SetPathAliases(aliases);
        // Counts accepted connections, so a test can show that a batch used only one.
        server.OnAccept = [this](TObject*, TAConfigClientInfo*) { ++accepted; };
        server.OnLoginUser = [](TObject*, const std::string&, const std::string& User, const std::string& Password,
                                TAConfigClientInfo*, bool& Accept) { Accept = User == "admin" && Password == "secret"; };
        // Only "reload" succeeds; any other command makes the client report error 9, "Command
        // failed".
        server.OnCommand = [](TObject*, const std::string& Command, const std::string&, TAConfigClientInfo*,
                              bool& Done) { Done = Command == "reload"; };
        server.OnProperty = [](TObject*, const std::string& Name, std::string& Data, TAConfigClientInfo*) {
            if (Name == "Version")
                Data = "1.0";
            else if (Name == "Dots") // lines that would end the reply, or look like it
                Data = ".\r\n..two\r\nVersion 1.0.\r\n.";
        };
        server.SetActive(true);
        ASSERT_TRUE(server.Active());

        // The client takes the server's port after activation, and its own alias "cfg" points at
        // its local cfg folder, so alias names resolve on both sides.
        client.ServerName = "127.0.0.1";
        client.Port = server.Port();
        client.SocketMode = GetParam();
        client.UserName = "admin";
        client.Password = "secret";
        client.DataDirectory = local_;
        client.TempDirectory = localTemp_;
        client.PathAliases().Add("cfg=" + local_ + "/cfg");
        // The handlers fill state that the test thread reads, so the counters are atomic and the
        // collected texts are guarded by lock_.
        client.OnDisconnect = [this](TObject*) { ++disconnects; };
        client.OnError = [this](TObject*, TAConfigClientError Error, const std::string& Text) {
            std::lock_guard lock(lock_);
            // Stored as the numeric code followed by the text, for example "7 Invalid Filename".
            errors.push_back(std::to_string(Error) + " " + Text);
        };
        client.OnProgress = [this](TObject*, int Percent) {
            std::lock_guard lock(lock_);
            progress.push_back(Percent);
        };
        client.OnDebug = [this](TObject*, const std::string& Direction, const std::string& Data) {
            std::lock_guard lock(lock_);
            debug += Direction + " " + Data + "\n";
        };
    }

    // Runs an operation and waits until its connection has ended.
    void Run(const std::function<void()>& Operation)
    {
        const int before = disconnects;
        Operation();
        ASSERT_TRUE(PumpUntil([&] { return disconnects > before && !client.Connected(); }, 20000))
            << "the operation did not end";
    }

    // Empties the list while returning it, so each check sees only the errors since the previous
    // call.
    std::vector<std::string> Errors()
    {
        std::lock_guard lock(lock_);
        return std::exchange(errors, {});
    }

    // Members initialise in declaration order, so folder_ is set before the paths built from it,
    // and those paths are set before SetUp uses them.
    std::string folder_ = MakeTestFolder("remote-config-client");
    std::string server_ = folder_ + "/server";
    std::string local_ = folder_ + "/local";
    std::string serverTemp_ = folder_ + "/server-temp";
    std::string localTemp_ = folder_ + "/local-temp";
    std::atomic<int> accepted{0};
    std::atomic<int> disconnects{0};
    std::mutex lock_;
    std::vector<std::string> errors;
    std::vector<int> progress;
    std::string debug;
    // Both are created with no owner; the client is declared last, so it is destroyed before the
    // server.
    TARemoteConfigServer server{nullptr};
    TARemoteConfigClient client{nullptr};
};

TEST_P(RemoteConfigClientTest, GetAndPostKeepContentsAndDates)
{
    // A fixed seed makes the random contents repeat from run to run; the sizes cover an empty
    // file, a small one and one of 10 MiB.
    std::mt19937 random(7);
    for (const size_t size : {size_t(0), size_t(3 * 1024), size_t(10 * 1024 * 1024)}) {
        std::string contents(size, '\0');
        for (char& c : contents)
            c = static_cast<char>(random());
        const std::string name = "file" + std::to_string(size) + ".bin";
        WriteFile(server_ + "/" + name, contents);
        Touch(server_ + "/" + name, "2026-03-04 05:06:08");
        progress.clear();
        Run([&] { client.Get(name); });
        // Compares a bool so that a mismatch of a 10 MiB file does not print both contents.
        EXPECT_EQ(ReadFile(local_ + "/" + name) == contents, true) << name;
        EXPECT_EQ(FileAge(local_ + "/" + name), FileAge(server_ + "/" + name)) << name;
        {
            std::lock_guard lock(lock_);
            // Progress must rise and end at 100 for the download just made.
            ASSERT_FALSE(progress.empty()) << name;
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << name;
            EXPECT_EQ(progress.back(), 100) << name;
        }

        const std::string upload = "up" + name;
        // The upload is a copy of the download under a new name with a different date, so the date
        // check shows that Post carries the local file's date.
        fs::copy_file(local_ + "/" + name, local_ + "/" + upload);
        Touch(local_ + "/" + upload, "2025-07-08 09:10:12");
        Run([&] { client.Post(upload); });
        EXPECT_EQ(ReadFile(server_ + "/" + upload) == contents, true) << upload;
        if (size > 0) { // an empty upload is only made, with no date
            EXPECT_EQ(FileAge(server_ + "/" + upload), FileAge(local_ + "/" + upload)) << upload;
        }
    }
    EXPECT_TRUE(Errors().empty());
    // Every transfer must remove its temporary file on both sides.
    EXPECT_TRUE(fs::is_empty(localTemp_));
    EXPECT_TRUE(fs::is_empty(serverTemp_));
    std::lock_guard lock(lock_);
    // The password never appears in the client's debug text, while the login line does, marked
    // "<--".
    EXPECT_EQ(debug.find("secret"), std::string::npos) << debug;
    EXPECT_NE(debug.find("<-- LOGIN"), std::string::npos) << debug;
}

TEST_P(RemoteConfigClientTest, StatusCommandPropertyAndABatchInOneConnection)
{
    WriteFile(server_ + "/name with blanks.txt", "abc");
    Touch(server_ + "/name with blanks.txt", "2026-01-02 03:04:06");
    std::vector<std::string> listed;
    // Only the name and size are recorded; the date is ignored.
    client.OnStatus = [&](TObject*, const std::string&, const std::string& Name, int Size, TDateTime) {
        listed.push_back(Name + " " + std::to_string(Size));
    };
    Run([&] { client.Status("*.txt"); });
    EXPECT_EQ(listed, std::vector<std::string>{"name with blanks.txt 3"});
    // RemoteStatusList keeps the entries the last Status listed.
    EXPECT_EQ(client.RemoteStatusList().Count(), 1);

    std::atomic<int> commands{0};
    client.OnCommandSuccess = [&](TObject*) { ++commands; };
    Run([&] { client.Command("reload", "now"); });
    // The server refuses any command but "reload", so this call adds an error instead of a
    // success.
    Run([&] { client.Command("unknown", ""); });
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"9 Command failed"});

    std::string value;
    client.OnProperty = [&](TObject*, const std::string& Name, const std::string& Data) { value = Name + "=" + Data; };
    Run([&] { client.Property("Version"); });
    // The value comes back with a CRLF after its last line.
    EXPECT_EQ(value, "Version=1.0\r\n");
    Run([&] { client.Property("Dots"); });
    // Lines made of "." or starting with it arrive exactly as the server's handler set them, plus
    // the closing CRLF.
    EXPECT_EQ(value, "Dots=.\r\n..two\r\nVersion 1.0.\r\n.\r\n");

    // A batch of STAT, PROP and GET: one connection.
    WriteFile(server_ + "/cfg/a.ini", "x=1");
    // Taken before the batch, so the count below shows the batch opened exactly one connection.
    const int connections = accepted;
    std::atomic<int> ends{0};
    client.OnEndBatch = [&](TObject*) { ++ends; };
    // With BatchMode set, Status, Property and Get are queued rather than run; ExecuteBatch runs
    // them over one connection, fires OnEndBatch once and leaves BatchMode off.
    client.BatchMode = true;
    listed.clear();
    value.clear();
    client.Status("*.txt");
    client.Property("Version");
    // An alias name with a backslash separator, resolved on each side to its own cfg folder.
    client.Get("<cfg>\\a.ini");
    Run([&] { client.ExecuteBatch(); });
    EXPECT_EQ(accepted, connections + 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(client.BatchMode);
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(value, "Version=1.0\r\n");
    EXPECT_EQ(ReadFile(local_ + "/cfg/a.ini"), "x=1");
    EXPECT_TRUE(Errors().empty());
}

TEST_P(RemoteConfigClientTest, SyncronizeMovesTheNewerCopyTheAllowedWay)
{
    // Get and Post are the directions Syncronize may move files in; ServerNewer is what the local
    // a.ini must hold afterwards, and LocalNewer what the server's cfg/b.ini must hold.
    struct TCase {
        bool Get, Post;
        std::string ServerNewer, LocalNewer; // contents each side has after the synchronisation
    };
    const TCase cases[] = {
        {true, false, "server", "old"},  // only the server's newer copy comes down
        {false, true, "old", "local"},   // only the local newer copy goes up
        {true, true, "server", "local"}, // both
    };
    std::vector<std::string> synced;
    client.OnSyncSuccess = [&](TObject*, const std::string& Name) { synced.push_back(Name); };
    for (const TCase& test : cases) {
        // "a.ini" is newer on the server, "b.ini" newer here; "cfg.ini.bak" beside "cfg.ini" has no say.
        WriteFile(server_ + "/a.ini", "server");
        Touch(server_ + "/a.ini", "2026-06-01 12:00:00");
        WriteFile(local_ + "/a.ini", "old");
        Touch(local_ + "/a.ini", "2026-01-01 12:00:00");
        WriteFile(server_ + "/cfg/b.ini", "old");
        Touch(server_ + "/cfg/b.ini", "2026-01-01 12:00:00");
        WriteFile(local_ + "/cfg/b.ini", "local");
        Touch(local_ + "/cfg/b.ini", "2026-06-01 12:00:00");
        // cfg.ini has the same date on both sides, so neither direction moves it.
        for (const std::string& side : {server_, local_}) {
            WriteFile(side + "/cfg.ini", "same");
            Touch(side + "/cfg.ini", "2026-02-02 12:00:00");
        }
        WriteFile(local_ + "/cfg.ini.bak", "backup");
        Touch(local_ + "/cfg.ini.bak", "2026-12-01 12:00:00");
        // FileList names the files to compare and persists between calls, so it is rebuilt for
        // each case.
        client.FileList().Clear();
        for (const char* name : {"cfg.ini", "a.ini", "<cfg>b.ini"})
            client.FileList().Add(name);
        synced.clear();
        Run([&] { client.Syncronize(test.Get, test.Post); });
        EXPECT_EQ(ReadFile(local_ + "/a.ini"), test.ServerNewer) << test.Get << test.Post;
        EXPECT_EQ(ReadFile(server_ + "/cfg/b.ini"), test.LocalNewer) << test.Get << test.Post;
        EXPECT_EQ(ReadFile(server_ + "/cfg.ini"), "same");
        EXPECT_EQ(ReadFile(local_ + "/cfg.ini"), "same");
        EXPECT_EQ(synced.size(), 1u);
        EXPECT_TRUE(Errors().empty());
    }
    // One file against a local path of its own.
    const std::string elsewhere = folder_ + "/elsewhere.ini";
    WriteFile(elsewhere, "mine");
    Touch(elsewhere, "2020-01-01 00:00:00");
    // Takes a local path, a remote name and the two directions; the local file is older than the
    // server's a.ini, which holds "server" after the cases, so only a download happens.
    Run([&] { client.Syncronize(elsewhere, "a.ini", true, false); });
    EXPECT_EQ(ReadFile(elsewhere), "server");
}

// Mended: uploads the server refuses, at the POST (a folder in the file's place) or after the data
// (a backup that cannot be made), are reported and the synchronisation goes on with the files
// after them, to its end.
TEST_P(RemoteConfigClientTest, ASynchronisationGoesOnPastARefusedUpload)
{
    // With backup level 1, replacing keep.ini needs a backup named keep.001, which a non-empty
    // folder occupies, so that upload fails after its data; folder.ini is a folder on the server,
    // so its upload is refused at the POST.
    server.SetBackupLevel(1);
    fs::create_directories(server_ + "/folder.ini");
    fs::create_directories(server_ + "/keep.001/inside"); // the backup's name is taken
    for (const char* name : {"folder.ini", "keep.ini", "new.ini"}) {
        WriteFile(local_ + "/" + name, std::string("local ") + name);
        Touch(local_ + "/" + name, "2026-06-01 12:00:00");
    }
    WriteFile(server_ + "/keep.ini", "kept");
    WriteFile(server_ + "/new.ini", "old");
    for (const char* name : {"/folder.ini", "/keep.ini", "/new.ini"})
        Touch(server_ + name, "2026-01-01 12:00:00");
    std::vector<std::string> synced;
    client.OnSyncSuccess = [&](TObject*, const std::string& Name) { synced.push_back(Name); };
    for (const char* name : {"folder.ini", "keep.ini", "new.ini"})
        client.FileList().Add(name);
    Run([&] { client.Syncronize(false, true); });
    // The errors come in the order of FileList, and new.ini, listed after them, still goes up.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"7 Invalid Filename", "7 Internal Error"}));
    EXPECT_EQ(ReadFile(server_ + "/keep.ini"), "kept");
    EXPECT_EQ(ReadFile(server_ + "/new.ini"), "local new.ini");
    EXPECT_EQ(synced, std::vector<std::string>{"new.ini"});
    EXPECT_TRUE(fs::is_empty(serverTemp_));
}

// Mended: with the temporary folders on another file system than the files (a tmpfs /tmp), an
// upload and a download are moved into place by a copy beside the file, replacing it, and no
// temporary file stays behind.
TEST_P(RemoteConfigClientTest, TemporaryFoldersOnAnotherFileSystem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a file system of its own";
    std::string other;
    // When no second file system is available, the test ends here with nothing checked.
    if (!InSecondFileSystem(other))
        return;
    for (const std::string& folder : {other + "/server-temp", other + "/local-temp"})
        fs::create_directories(folder);
    server.SetTempDirectory(other + "/server-temp");
    client.TempDirectory = other + "/local-temp";
    WriteFile(server_ + "/cfg/down.ini", "from the server");
    WriteFile(local_ + "/cfg/down.ini", "replaced");
    WriteFile(local_ + "/up.ini", "from the client");
    WriteFile(server_ + "/up.ini", "replaced");
    Run([&] { client.Get("<cfg>down.ini"); });
    Run([&] { client.Post("up.ini"); });
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ReadFile(local_ + "/cfg/down.ini"), "from the server");
    EXPECT_EQ(ReadFile(server_ + "/up.ini"), "from the client");
    // A temporary file left in the temporary folders or beside the targets would show up as an
    // entry that is neither a folder nor an .ini file.
    for (const std::string& folder : {other + "/server-temp", other + "/local-temp", server_, local_ + "/cfg"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".ini") << entry.path();
}

TEST_P(RemoteConfigClientTest, FailuresAreReportedAndNamesThatBreakLinesNeverSent)
{
    // A failed download leaves neither a temporary file nor a local file.
    Run([&] { client.Get("missing.txt"); });
    EXPECT_EQ(Errors(), std::vector<std::string>{"7 Invalid Filename"});
    EXPECT_TRUE(fs::is_empty(localTemp_));
    EXPECT_FALSE(fs::exists(local_ + "/missing.txt"));

    // A wrong password gives error 4; the right one is restored for the steps below.
    client.Password = "wrong";
    Run([&] { client.Status("*"); });
    EXPECT_EQ(Errors(), std::vector<std::string>{"4 Login failed"});
    client.Password = "secret";

    // Names and data holding CR, LF or a quote are refused before any connection is made: each
    // call reports one error, the calls are not wrapped in Run because no connection ends, and the
    // server's accept count stays the same.
    const int connections = accepted;
    client.Get("a.ini\r\nQUIT");
    client.Status("x\ny");
    client.Post("quote\"d");
    client.Command("reload", "a\r\nCMD other");
    client.Property("Version\r\n");
    EXPECT_EQ(Errors().size(), 5u);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(accepted, connections);
}

// A server of the test's own that answers in pieces: each reply split in two sends with a pause
// between them, so that the client sees it in more than one read.
TEST_P(RemoteConfigClientTest, RepliesSplitOverReadsAreReadWhole)
{
    // Listens on a free loopback port, with a backlog of 1, for the single client connection.
    TOsSocket listener;
    ASSERT_TRUE(listener.Create(TSocketKind::Stream));
    ASSERT_TRUE(listener.Bind({0x7F000001, 0}));
    ASSERT_TRUE(listener.Listen(1));
    TSocketAddress address;
    listener.LocalAddress(address);
    std::thread fake([&] {
        TOsSocket peer;
        if (!listener.Accept(peer))
            return;
        // Sends the first half of a reply, waits 30 ms, then sends the rest, so a reply line is
        // cut in the middle.
        const auto answer = [&](const std::string& Reply) {
            const size_t half = Reply.size() / 2;
            peer.Send(Reply.data(), static_cast<int>(half));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            peer.Send(Reply.data() + half, static_cast<int>(Reply.size() - half));
        };
        // Reads one byte at a time up to "\n"; a wait of 5000 that runs out or a closed peer ends
        // the line early, so the thread does not hang.
        const auto awaitLine = [&] {
            std::string line;
            char c;
            while (peer.WaitReadable(5000) == TSocketWait::Ready && peer.Receive(&c, 1) == 1 && c != '\n')
                line += c;
            return line;
        };
        answer("+OK Send Login\r\n");
        awaitLine(); // LOGIN
        answer("+OK authenticated\r\n");
        awaitLine(); // STAT
        // Two entries follow: a name with a blank, and a folder with a leading backslash and size
        // 0. The "." line then ends the list.
        answer("+OK\r\nfirst file 10 " + std::to_string(DateTimeToFileDate(EncodeDateTime(2026, 5, 6, 7, 8, 10, 0))) +
               "\r\n\\folder 0 1569477570\r\n.\r\n");
        awaitLine(); // QUIT
        answer("+OK connection closed\r\n");
    });
    client.Port = address.Port;
    std::vector<std::string> listed;
    client.OnStatus = [&](TObject*, const std::string&, const std::string& Name, int Size, TDateTime) {
        listed.push_back(Name + " " + std::to_string(Size));
    };
    // The fake server does not close: the QUIT reply ends the operation, then the client cancels.
    client.Status("*");
    // The QUIT reply ends the operation on the client side; join then waits until the fake server
    // has sent that reply and returned.
    EXPECT_TRUE(PumpUntil([&] { return !client.Connected(); }, 10000));
    client.Cancel();
    fake.join();
    // The name with a blank and the folder's backslash survive the split reads unchanged.
    EXPECT_EQ(listed, (std::vector<std::string>{"first file 10", "\\folder 0"}));
    EXPECT_TRUE(Errors().empty());
}

// Covers both running modes that fire events; the name generator turns each mode into a readable
// suffix for the test names.
INSTANTIATE_TEST_SUITE_P(Modes, RemoteConfigClientTest, testing::Values(rmNonBlocking, rmThreadBlocking),
                         [](const testing::TestParamInfo<TARunningMode>& Info) {
                             return Info.param == rmNonBlocking ? std::string("MessageDriven")
                                                                : std::string("ThreadBlocking");
                         });

} // namespace
