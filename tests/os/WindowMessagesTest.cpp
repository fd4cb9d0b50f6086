#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/Command.h"
#include "support/ConnectLoops.h"
#include "support/Peers.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"
#include "base/Paths.h"
#include "os/ServiceProtocol.h"
#include "rtl/Exceptions.h"
#include "os/WindowMessages.h"

namespace {

constexpr char Panel[] = "TTikkoraPanel";
constexpr size_t ReportSize = 496;

struct TReceived {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    ULONG_PTR DwData = 0;
    std::vector<uint8_t> Data;
    std::thread::id Thread;
};

// A window of this thread that records what it gets.
class RecordingWindow {
public:
    explicit RecordingWindow(const std::string& ClassName = Panel, const std::string& Title = "",
                             size_t CopyDataSize = ReportSize)
        : window_(ClassName, Title, [this](TMessage& Message) { Record(Message); }, CopyDataSize)
    {
    }
    TMessageWindow& Window() { return window_; }
    std::vector<TReceived> Received;

private:
    void Record(TMessage& Message)
    {
        TReceived received{Message.Msg, Message.WParam, Message.LParam, 0, {}, std::this_thread::get_id()};
        if (Message.Msg == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
            const auto* bytes = static_cast<const uint8_t*>(data->lpData);
            received.DwData = data->dwData;
            received.Data.assign(bytes, bytes + data->cbData);
        }
        Received.push_back(std::move(received));
    }
    TMessageWindow window_;
};

std::vector<uint8_t> Pattern(size_t Size)
{
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// A socket at Path that listens but never accepts or reads.
int DeafListener(const std::string& Path)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    EXPECT_TRUE(BindUnixSocket(fd, Path));
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

bool SomeoneConnected(int ListenFd)
{
    const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

class WindowMessagesTest : public testing::Test {
protected:
    void SetUp() override { UseFreshStateFolder(); }
};

TEST_F(WindowMessagesTest, CopyDataArrivesWholeOnTheRegisteringThread)
{
    RecordingWindow panel;
    const auto report = Pattern(ReportSize);
    EXPECT_EQ(SendCopyDataToClass(Panel, 0x1234, report), 1);
    ASSERT_TRUE(PumpUntil([&] { return panel.Received.size() == 1; }));
    EXPECT_EQ(panel.Received[0].Msg, WM_COPYDATA);
    EXPECT_EQ(panel.Received[0].DwData, 0x1234u);
    EXPECT_EQ(panel.Received[0].Data, report);
    EXPECT_EQ(panel.Received[0].Thread, std::this_thread::get_id());
}

TEST_F(WindowMessagesTest, OnlyCopyDataOfTheWindowsSizeIsTaken)
{
    RecordingWindow panel;
    RecordingWindow noCopyData("TTikkoraWizard", "", 0);
    for (size_t size : {size_t{0}, ReportSize - 1, ReportSize + 1, MaxCopyDataSize})
        EXPECT_EQ(SendCopyDataToClass(Panel, 0, Pattern(size)), 0) << size;
    EXPECT_EQ(SendCopyDataToClass("TTikkoraWizard", 0, Pattern(ReportSize)), 0);
    // WM_COPYDATA carries a pointer inside the receiving process: it cannot be posted.
    EXPECT_EQ(PostMessageToClass(Panel, WM_COPYDATA, 0, 12345), 0);
    EXPECT_EQ(SendCopyDataToClass(Panel, 7, Pattern(ReportSize)), 1);
    ASSERT_TRUE(PumpUntil([&] { return !panel.Received.empty(); }));
    ASSERT_EQ(panel.Received.size(), 1u);
    EXPECT_EQ(panel.Received[0].DwData, 7u);
    EXPECT_TRUE(noCopyData.Received.empty());
}

TEST_F(WindowMessagesTest, PostedMessagesAndQuit)
{
    RecordingWindow panel;
    EXPECT_EQ(PostMessageToClass(Panel, WM_ACTIVATE, WA_ACTIVE, -5), 1);
    ASSERT_TRUE(PumpUntil([&] { return !panel.Received.empty(); }));
    EXPECT_EQ(panel.Received[0].Msg, WM_ACTIVATE);
    EXPECT_EQ(panel.Received[0].WParam, WA_ACTIVE);
    EXPECT_EQ(panel.Received[0].LParam, -5);

    // WM_QUIT ends the loop of the window's thread and never reaches the window.
    const auto window = FindWindows(Panel);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_TRUE(PostWindowMessage(window[0], WM_QUIT, 3, 0));
    EXPECT_EQ(TMessageQueue::ForCurrentThread()->Run(), 3);
    EXPECT_EQ(panel.Received.size(), 1u);
}

TEST_F(WindowMessagesTest, EveryWindowOfTheClassGetsIt)
{
    RecordingWindow first, second;
    RecordingWindow other("TOtherClass");
    EXPECT_EQ(SendCopyDataToClass(Panel, 0, Pattern(ReportSize)), 2);
    ASSERT_TRUE(PumpUntil([&] { return first.Received.size() == 1 && second.Received.size() == 1; }));
    EXPECT_TRUE(other.Received.empty());
}

TEST_F(WindowMessagesTest, FindsByClassAndTitle)
{
    RecordingWindow a(Panel, "Tikkora"), b(Panel, "Other"), c("TTikkoraWizard", "Tikkora");
    const auto titles = [](const std::vector<TWindowAddress>& Windows) {
        std::vector<std::string> found;
        for (const auto& window : Windows)
            found.push_back(window.ClassName + ":" + window.Title);
        std::sort(found.begin(), found.end());
        return found;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(titles(FindWindows(Panel)), (Names{"TTikkoraPanel:Other", "TTikkoraPanel:Tikkora"}));
    EXPECT_EQ(titles(FindWindows("", std::string("Tikkora"))), (Names{"TTikkoraPanel:Tikkora", "TTikkoraWizard:Tikkora"}));
    EXPECT_EQ(titles(FindWindows(Panel, std::string("Tikkora"))), (Names{"TTikkoraPanel:Tikkora"}));
    EXPECT_TRUE(FindWindows("TNoSuchClass").empty());
    a.Window().SetTitle("");
    EXPECT_EQ(titles(FindWindows("", std::string("Tikkora"))), (Names{"TTikkoraWizard:Tikkora"}));
    EXPECT_EQ(FindWindows(Panel, std::string("Other"))[0].ProcessId, getpid());
}

TEST_F(WindowMessagesTest, BadClassNamesAreRefused)
{
    for (const std::string& name : std::vector<std::string>{"", ".hidden", "a/b", "a\\b", "tab\tname", std::string(101, 'x')})
        EXPECT_THROW(TMessageWindow(name, "", {}), EOSError) << name;
}

TEST_F(WindowMessagesTest, ARestartedReceiverIsFoundAgain)
{
    auto panel = std::make_unique<RecordingWindow>();
    const auto old = FindWindows(Panel);
    ASSERT_EQ(old.size(), 1u);
    panel.reset();
    panel = std::make_unique<RecordingWindow>();
    // The cached address no longer reaches anything; a new search does.
    EXPECT_FALSE(SendCopyData(old[0], 0, Pattern(ReportSize)));
    const auto found = FindWindows(Panel);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(SendCopyData(found[0], 0, Pattern(ReportSize)));
    EXPECT_EQ(SendCopyDataToClass(Panel, 0, Pattern(ReportSize)), 1);
    EXPECT_TRUE(PumpUntil([&] { return panel->Received.size() == 2; }));
}

TEST_F(WindowMessagesTest, AnEndpointAnsweringToAnotherClassIsNotReached)
{
    RecordingWindow wizard("TTikkoraWizard");
    auto address = FindWindows("TTikkoraWizard")[0];
    address.ClassName = Panel;
    EXPECT_FALSE(SendCopyData(address, 0, Pattern(ReportSize)));
    EXPECT_FALSE(PostWindowMessage(address, WM_QUIT, 0, 0));
}

TEST_F(WindowMessagesTest, AReceiverThatNeverReadsHoldsTheSenderOnlyForItsBound)
{
    RecordingWindow panel;
    ForceDirectories(WindowsFolder());
    const int deaf = DeafListener(WindowsFolder() + "/TTikkoraPanel.99999.0");
    constexpr int bound = 300;
    const auto start = std::chrono::steady_clock::now();
    // The live window still gets it, within the one bound for all windows.
    EXPECT_EQ(SendCopyDataToClass(Panel, 0, Pattern(ReportSize), bound), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(bound + 2000));
    EXPECT_TRUE(PumpUntil([&] { return panel.Received.size() == 1; }));
    close(deaf);
}

// The window's queue is full when a report is sent: its thread serves a sender that sends
// nothing (until the window's own time-out for it), and closed connections wait behind. The report
// waits for room within its time-out instead of giving up at once.
TEST_F(WindowMessagesTest, ASendWaitsForRoomInAFullQueue)
{
    RecordingWindow panel;
    const auto connectToPanel = [&] {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && !ConnectUnixSocket(fd, panel.Window().Path())) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        return fd;
    };
    const int holder = connectToPanel();
    ASSERT_GE(holder, 0);
    std::vector<int> queued;
    for (int fd; (fd = connectToPanel()) >= 0;)
        queued.push_back(fd);
    ASSERT_EQ(errno, EAGAIN) << "the queue is full";
    for (const int fd : queued)
        close(fd);
    EXPECT_EQ(SendCopyDataToClass(Panel, 5, Pattern(ReportSize), 30000), 1);
    close(holder);
    ASSERT_TRUE(PumpUntil([&] { return panel.Received.size() == 1; }));
    EXPECT_EQ(panel.Received[0].DwData, 5u);
}

TEST_F(WindowMessagesTest, OnlySocketsAreFollowed)
{
    // Names of endpoints that are a link to a listening socket, a pipe and a plain file.
    ForceDirectories(WindowsFolder());
    const std::string elsewhere = MakeTestFolder("elsewhere") + "/socket";
    const int target = DeafListener(elsewhere);
    std::filesystem::create_symlink(elsewhere, WindowsFolder() + "/TTikkoraPanel.99999.1");
    ASSERT_EQ(mkfifo((WindowsFolder() + "/TTikkoraPanel.99999.2").c_str(), 0666), 0);
    std::ofstream(WindowsFolder() + "/TTikkoraPanel.99999.3") << "x";
    EXPECT_EQ(SendCopyDataToClass(Panel, 0, Pattern(ReportSize)), 0);
    EXPECT_EQ(PostMessageToClass(Panel, WM_QUIT, 0, 0), 0);
    EXPECT_TRUE(FindWindows(Panel).empty());
    EXPECT_FALSE(SomeoneConnected(target));
    close(target);
}

TEST_F(WindowMessagesTest, AnEndpointLeftBehindIsNotFoundAndRemoved)
{
    ForceDirectories(WindowsFolder());
    const std::string stale = WindowsFolder() + "/TTikkoraPanel.99999.4";
    close(DeafListener(stale)); // the file stays, nobody listens
    EXPECT_TRUE(FindWindows(Panel).empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
}

// ---- other processes: the tool ----

class WindowMessagesToolTest : public WindowMessagesTest {};

TEST_F(WindowMessagesToolTest, ListenerPrintsEachReportFieldByField)
{
    const std::string folder = MakeTestFolder("listener");
    TPeerProcess listener({ToolPath("tikkora-winmsg"), "listen", Panel, "--count", "2"}, {}, folder + "/out");
    std::string path;
    ASSERT_TRUE(PumpUntil([&] {
        const auto found = FindWindows(Panel);
        path = found.empty() ? "" : found[0].Path;
        return !path.empty();
    }, 10000));

    std::vector<uint8_t> report(ReportSize, 0);
    const double dateTime = 46000.5; // 2025-12-09 12:00
    std::memcpy(report.data(), &dateTime, 8);
    std::memcpy(report.data() + 8, "time.example", 12);
    std::memcpy(report.data() + 208, "127.0.0.1", 9);
    report[228] = 3;                            // Mode
    report[232] = 4;                            // ErrorCode
    std::memcpy(report.data() + 236, "Timeout\tnow", 11);
    std::memcpy(report.data() + 300, "behind the end", 14); // behind the text's zero: not shown
    EXPECT_EQ(SendCopyDataToClass(Panel, 0, report), 1);
    EXPECT_EQ(PostMessageToClass(Panel, WM_ACTIVATE, WA_ACTIVE, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return !listener.Running(); }, 10000));
    EXPECT_EQ(ReadFile(folder + "/out"),
              "listening as TTikkoraPanel at " + path +
                  "\n"
                  "WM_COPYDATA dwData=0 cbData=496\n"
                  "DateTime: 46000.5000000000 (2025-12-09 12:00:00.000)\n"
                  "HostName: time.example\n"
                  "HostAddr: 127.0.0.1\n"
                  "Mode: 3\n"
                  "ErrorCode: 4\n"
                  "ErrorText: Timeout\\x09now\n"
                  "message 6 wParam=1 lParam=0\n"
                  "WM_QUIT\n");
}

// A report's time is whatever its sender put there: one that is no date shows as the number.
TEST_F(WindowMessagesToolTest, ListenerShowsATimeThatIsNoDateAsItsNumber)
{
    const std::string folder = MakeTestFolder("listener");
    const std::pair<double, const char*> times[] = {
        {1e300, "DateTime: 1e+300 (no date)\n"},
        {-1e300, "DateTime: -1e+300 (no date)\n"},
        {std::numeric_limits<double>::infinity(), "DateTime: inf (no date)\n"},
        {std::numeric_limits<double>::quiet_NaN(), "DateTime: nan (no date)\n"},
        {2958466.0, "DateTime: 2.95847e+06 (no date)\n"},
        {2958465.5, "DateTime: 2958465.5000000000 (9999-12-31 12:00:00.000)\n"},
    };
    TPeerProcess listener({ToolPath("tikkora-winmsg"), "listen", Panel, "--count", std::to_string(std::size(times))},
                          {}, folder + "/out");
    ASSERT_TRUE(PumpUntil([&] { return !FindWindows(Panel).empty(); }, 30000));
    for (const auto& [time, shown] : times) {
        std::vector<uint8_t> report(ReportSize, 0);
        std::memcpy(report.data(), &time, 8);
        EXPECT_EQ(SendCopyDataToClass(Panel, 0, report), 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return !listener.Running(); }, 30000));
    const std::string out = ReadFile(folder + "/out");
    for (const auto& [time, shown] : times)
        EXPECT_EQ(Occurrences(out, shown), 1u) << shown << out;
}

TEST_F(WindowMessagesToolTest, SenderPostsToAClassAndSaysHowManyTookIt)
{
    RecordingWindow first, second;
    std::thread sender([] {
        const auto result = RunCommand({ToolPath("tikkora-winmsg"), "post", Panel, "WM_ACTIVATE", "1"});
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, "2 windows took it\n");
    });
    EXPECT_TRUE(PumpUntil([&] { return first.Received.size() == 1 && second.Received.size() == 1; }));
    sender.join();
    EXPECT_EQ(first.Received[0].Msg, WM_ACTIVATE);
    const auto none = RunCommand({ToolPath("tikkora-winmsg"), "post", "TNoSuchClass", "WM_QUIT"});
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(none.Out, "0 windows took it\n");
}

// ---- other users ----

// As root, in a state folder that other users may reach, with the folder of the endpoints as the
// service makes it; AsUser runs a command as another user.
class WindowMessagesOtherUsersTest : public WindowMessagesTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
        root_ = (std::filesystem::temp_directory_path() / "tikkora-winmsg-XXXXXX").string();
        ASSERT_NE(mkdtemp(root_.data()), nullptr);
        chmod(root_.c_str(), 0755);
        env_ = std::make_unique<ScopedEnv>("TIKKORA_ROOT", root_.c_str());
        std::string why;
        ASSERT_TRUE(MakeWindowsFolder(why)) << why;
    }
    void TearDown() override
    {
        env_.reset();
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }
    static std::vector<std::string> AsUser(uid_t User, const std::vector<std::string>& Args)
    {
        std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(User),
                                            "--regid=" + std::to_string(User), "--clear-groups"};
        command.insert(command.end(), Args.begin(), Args.end());
        return command;
    }
    // A report (all zero: a valid record) in a file every user may read.
    std::string ReportFile()
    {
        const std::string report = root_ + "/report.bin";
        std::ofstream(report, std::ios::binary) << std::string(ReportSize, '\0');
        chmod(report.c_str(), 0644);
        return report;
    }

    std::string root_;
    std::unique_ptr<ScopedEnv> env_;
};

constexpr uid_t Nobody = 65534;
constexpr uid_t Daemon = 1;

// Another user cannot even connect to a window. Where it can (on a file system without access
// control lists, where the service's account has to be let in), the window takes nothing from it.
TEST_F(WindowMessagesOtherUsersTest, AMessageFromAnotherUserIsDropped)
{
    RecordingWindow panel;
    const std::string report = ReportFile();
    EXPECT_NE(RunCommand(AsUser(Nobody, {"test", "-w", panel.Window().Path()})).ExitCode, 0);
    ASSERT_EQ(chmod(panel.Window().Path().c_str(), 0666), 0);
    // The other user can reach the endpoint now ...
    EXPECT_EQ(RunCommand(AsUser(Nobody, {"test", "-w", panel.Window().Path()})).ExitCode, 0);
    const auto sent = RunCommand(AsUser(Nobody, {ToolPath("tikkora-winmsg"), "copydata", Panel, report}));
    // ... but the window takes nothing from it, and finds nothing for it.
    EXPECT_EQ(sent.Out, "0 windows took it\n");
    EXPECT_EQ(RunCommand(AsUser(Nobody, {ToolPath("tikkora-winmsg"), "find", Panel})).Out, "");
    // What root sends next is the first thing the window gets.
    EXPECT_EQ(SendCopyDataToClass(Panel, 9, Pattern(ReportSize)), 1);
    ASSERT_TRUE(PumpUntil([&] { return !panel.Received.empty(); }));
    ASSERT_EQ(panel.Received.size(), 1u);
    EXPECT_EQ(panel.Received[0].DwData, 9u);
}

TEST_F(WindowMessagesOtherUsersTest, APostToOwnWindowsPassesAnotherUsersWindowBy)
{
    RecordingWindow own;
    // Another user's window of the panel's class, which takes what root sends.
    TPeerProcess planted(AsUser(Nobody, {ToolPath("tikkora-winmsg"), "listen", Panel}), {}, root_ + "/planted.out");
    ASSERT_TRUE(PumpUntil([&] { return FindWindows(Panel).size() == 2; }, 10000)) << ReadFile(root_ + "/planted.out");

    constexpr UINT Message = 0x0400;
    EXPECT_EQ(PostMessageToOwnClass(Panel, Message, 0, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return own.Received.size() == 1; }));
    EXPECT_EQ(own.Received[0].Msg, Message);
    // Any post reaches the other user's window: only the first one passed it by.
    EXPECT_EQ(PostMessageToClass(Panel, WM_QUIT, 0, 0), 2);
    ASSERT_TRUE(PumpUntil([&] { return !planted.Running(); }, 10000));
    EXPECT_EQ(ReadFile(root_ + "/planted.out").find("message 1024"), std::string::npos);
}

// A user makes 1,500 endpoints of the panel's class that never answer, named to come first. A
// sender with far fewer descriptors still reaches root's panel and another user's within the
// time-out, while they listen and after their process ended.
TEST_F(WindowMessagesOtherUsersTest, EndpointsThatNeverAnswerCannotKeepAReportFromThePanels)
{
    constexpr int Flood = 1500;
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_max < Flood + 64)
        GTEST_SKIP() << "the endpoints' maker needs " << Flood + 64 << " descriptors; this machine allows "
                     << descriptors.rlim_max;
    const std::string report = ReportFile();
    const auto listen = [&](const std::vector<std::string>& Command, const std::string& Out) {
        auto listener = std::make_unique<TPeerProcess>(Command, std::vector<std::string>{}, Out);
        EXPECT_TRUE(PumpUntil([&] { return ReadFile(Out).find("listening") != std::string::npos; }, 10000));
        return listener;
    };
    const std::vector<std::string> panel = {ToolPath("tikkora-winmsg"), "listen", Panel};
    const auto rootPanel = listen(panel, root_ + "/root.out");
    const auto otherPanel = listen(AsUser(Daemon, panel), root_ + "/daemon.out");
    auto flood = std::make_unique<TPeerProcess>(
        AsUser(Nobody, {std::string(OS_TEST_DIR) + "/never_answering_endpoints.py", WindowsFolder(), Panel,
                        std::to_string(Flood)}),
        std::vector<std::string>{}, root_ + "/flood.out");
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(flood->LogPath()) == "ready\n"; }, 60000))
        << ReadFile(flood->LogPath());

    const auto send = [&] {
        return RunCommand({"prlimit", "--nofile=128", ToolPath("tikkora-winmsg"), "copydata", Panel, report}).Out;
    };
    const auto reports = [&](const std::string& Out) { return Occurrences(ReadFile(Out), "WM_COPYDATA"); };
    EXPECT_EQ(send(), "2 windows took it\n");
    EXPECT_TRUE(PumpUntil([&] { return reports(root_ + "/root.out") == 1 && reports(root_ + "/daemon.out") == 1; }));

    flood.reset(); // its endpoints stay, with nothing listening
    EXPECT_EQ(send(), "2 windows took it\n");
    EXPECT_TRUE(PumpUntil([&] { return reports(root_ + "/root.out") == 2 && reports(root_ + "/daemon.out") == 2; }));
}

// Twelve processes of another user connect to root's window and close again, in a loop: every
// report sent meanwhile reaches the window all the same.
TEST_F(WindowMessagesOtherUsersTest, AnotherUsersConnectLoopsKeepNoReportFromAWindow)
{
    constexpr int Reports = 20;
    RecordingWindow panel;
    TConnectLoops flood(panel.Window().Path(), 12, Nobody, Nobody);
    for (int i = 0; i < Reports; ++i)
        EXPECT_EQ(SendCopyDataToClass(Panel, static_cast<ULONG_PTR>(i), Pattern(ReportSize)), 1) << i;
    ASSERT_TRUE(PumpUntil([&] { return panel.Received.size() == Reports; }));
    for (int i = 0; i < Reports; ++i)
        EXPECT_EQ(panel.Received[static_cast<size_t>(i)].DwData, static_cast<ULONG_PTR>(i));
}

// The service's account, which the machine has in the user database that each command of
// WithServiceAccount sees: a copy of the machine's that names it, mounted over the machine's in a
// mount namespace of the command's own.
constexpr uid_t Account = 64999;

class WindowMessagesServiceAccountTest : public WindowMessagesOtherUsersTest {
protected:
    void SetUp() override
    {
        WindowMessagesOtherUsersTest::SetUp();
        if (IsSkipped())
            return;
        if (getpwuid(Account))
            GTEST_SKIP() << "the machine has a user " << Account;
        if (RunCommand({"unshare", "-m", "--propagation", "private", "true"}).ExitCode != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (unshare -m)";
        std::ifstream machine("/etc/passwd");
        std::ofstream(root_ + "/passwd") << machine.rdbuf() << "tikkora:x:" << Account << ":" << Account
                                         << "::/nonexistent:/usr/sbin/nologin\n";
        chmod((root_ + "/passwd").c_str(), 0644);
    }
    std::vector<std::string> WithServiceAccount(const std::vector<std::string>& Command) const
    {
        std::vector<std::string> command = {
            "/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
            R"(case "$0" in /?*) ;; *) exit 90 ;; esac; mount --bind "$0" /etc/passwd || exit 91; exec "$@")",
            root_ + "/passwd"};
        command.insert(command.end(), Command.begin(), Command.end());
        return command;
    }
    // A panel (Command) that prints what it gets to Out; the path of its window.
    std::string Listen(std::unique_ptr<TPeerProcess>& Listener, const std::vector<std::string>& Command,
                       const std::string& Out)
    {
        Listener = std::make_unique<TPeerProcess>(WithServiceAccount(Command), std::vector<std::string>{}, Out);
        const std::string head = std::string("listening as ") + Panel + " at ";
        EXPECT_TRUE(PumpUntil([&] { return ReadFile(Out).find('\n') != std::string::npos; }, 10000)) << ReadFile(Out);
        const std::string out = ReadFile(Out);
        return out.starts_with(head) ? out.substr(head.size(), out.find('\n') - head.size()) : "";
    }
};

// The service's account reaches the windows of root and of the other users; no other user may
// so much as connect to another's window.
TEST_F(WindowMessagesServiceAccountTest, TheServiceAccountReachesEveryWindowAndNoOtherUserConnects)
{
    const std::string report = ReportFile();
    const std::vector<std::string> panel = {ToolPath("tikkora-winmsg"), "listen", Panel};
    std::unique_ptr<TPeerProcess> rootPanel, otherPanel;
    const std::string rootWindow = Listen(rootPanel, panel, root_ + "/root.out");
    const std::string otherWindow = Listen(otherPanel, AsUser(Nobody, panel), root_ + "/nobody.out");
    ASSERT_FALSE(rootWindow.empty()) << ReadFile(root_ + "/root.out");
    ASSERT_FALSE(otherWindow.empty()) << ReadFile(root_ + "/nobody.out");

    for (const auto& [user, window] : {std::pair{Nobody, rootWindow}, std::pair{Daemon, rootWindow},
                                       std::pair{Daemon, otherWindow}})
        EXPECT_NE(RunCommand(AsUser(user, {"test", "-w", window})).ExitCode, 0) << user << " " << window;
    const auto sent =
        RunCommand(WithServiceAccount(AsUser(Account, {ToolPath("tikkora-winmsg"), "copydata", Panel, report})));
    EXPECT_EQ(sent.Out, "2 windows took it\n") << sent.Err;
    for (const char* out : {"/root.out", "/nobody.out"})
        EXPECT_TRUE(PumpUntil([&] { return ReadFile(root_ + out).find("WM_COPYDATA") != std::string::npos; }, 10000))
            << ReadFile(root_ + out);
}

} // namespace
