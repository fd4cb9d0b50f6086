// The service manager daemon with its client calls, tikkora-sc and the service framework, against
// a daemon of the test's own (root) and the test service program.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/file.h>
#include <pwd.h>
#include <filesystem>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "base/Paths.h"
#include "os/Registry.h"
#include "os/ServiceControl.h"
#include "os/ServiceDatabase.h"
#include "os/ServiceProcessTree.h"
#include "os/ServiceProtocol.h"
#include "support/BecomeUser.h"
#include "support/Command.h"
#include "support/ScmDaemon.h"
#include "support/TestEnvironment.h"

namespace {

// A process of the test's, followed by a pidfd from the moment its number is known (it runs then):
// never taken for another that has its number later (numbers come round again within seconds on a
// busy machine), and killed when the test is done with it, so that nothing a failure left runs on.
class TFollowed {
public:
    explicit TFollowed(pid_t Pid) : pid_(Pid), fd_(OpenProcessFd(Pid)) {}
    ~TFollowed()
    {
        if (fd_ >= 0) {
            Kill();
            close(fd_);
        }
    }
    TFollowed(TFollowed&& Other) noexcept : pid_(Other.pid_), fd_(std::exchange(Other.fd_, -1)) {}
    TFollowed(const TFollowed&) = delete;
    TFollowed& operator=(const TFollowed&) = delete;

    pid_t Pid() const { return fd_ >= 0 ? pid_ : 0; }
    // Whether it still runs: an ended process that its parent has not collected yet has ended.
    bool Alive() const
    {
        pollfd ended{fd_, POLLIN, 0};
        return fd_ >= 0 && poll(&ended, 1, 0) == 0;
    }
    void Kill() const { SignalProcessFd(fd_, SIGKILL); }

private:
    pid_t pid_;
    int fd_;
};

class ServiceManagerTest : public testing::Test {
protected:
    explicit ServiceManagerTest(bool WithOperatorGroup = false, std::vector<std::string> DaemonArguments = {},
                                std::vector<std::string> DaemonWrapper = {})
        : daemon_(WithOperatorGroup, std::move(DaemonArguments), std::move(DaemonWrapper))
    {
    }

    TCommandResult Sc(const std::vector<std::string>& Args)
    {
        std::vector<std::string> command = {ToolPath("tikkora-sc")};
        command.insert(command.end(), Args.begin(), Args.end());
        return RunCommand(command);
    }

    // The test service under Name with its options.
    void CreateTestService(const std::string& Name, const std::string& Options, const std::string& More = "")
    {
        const TCommandResult created =
            Sc({"create", Name, "binPath=", TestServicePath() + " " + Options + " " + More});
        ASSERT_EQ(created.ExitCode, 0) << created.Out;
    }

    SERVICE_STATUS_PROCESS Query(const std::string& Name)
    {
        SERVICE_STATUS_PROCESS status;
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenService(manager, Name.c_str(), SERVICE_QUERY_STATUS);
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<uint8_t*>(&status),
                                         sizeof status, &needed))
            << GetLastError();
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return status;
    }

    bool WaitForState(const std::string& Name, DWORD State, int TimeoutMs = 10000)
    {
        return WaitUntil(TimeoutMs, [&] { return Query(Name).dwCurrentState == State; });
    }

    TServiceConfig Record(const std::string& Name)
    {
        TServiceConfig config;
        EXPECT_TRUE(TServiceDatabase().Read(Name, config)) << Name;
        return config;
    }

    long Beat() { return std::atol(ReadFile(RecordFile() + ".beat").c_str()); }
    std::string RecordFile() const { return folder_ + "/record"; }

    // Waits for a process to write its number to File (then removes it); one whose Pid() is 0
    // when none came.
    TFollowed StartedProcess(const std::string& File)
    {
        const std::string path = folder_ + "/" + File;
        pid_t pid = 0;
        const bool found = WaitUntil(5000, [&] {
            const std::string text = ReadFile(path);
            pid = std::atoi(text.c_str());
            return pid > 0 && text.back() == '\n';
        });
        std::filesystem::remove(path);
        return TFollowed(found ? pid : 0);
    }

    // The program of a running service.
    TFollowed Program(const std::string& Name) { return TFollowed(static_cast<pid_t>(Query(Name).dwProcessId)); }

    // A script of this test's own, run by /bin/sh.
    std::string Script(const std::string& Name, const std::string& Body) const
    {
        const std::string path = folder_ + "/" + Name;
        std::ofstream(path) << "#!/bin/sh\n" << Body;
        chmod(path.c_str(), 0755);
        return path;
    }

    // A script that starts a process of each of Kinds (Process), each writing "<kind>.pid", and sleeps.
    std::string TreeScript(const std::vector<std::string>& Kinds) const
    {
        std::string body;
        for (const std::string& kind : Kinds)
            body += Process(kind + ".pid", kind);
        return Script("tree.sh", body + "exec sleep 120\n");
    }

    // The processes of Kinds a tree script started, in that order; the test fails for one that did not come.
    std::vector<TFollowed> StartedProcesses(const std::vector<std::string>& Kinds)
    {
        std::vector<TFollowed> started;
        for (const std::string& kind : Kinds) {
            started.push_back(StartedProcess(kind + ".pid"));
            EXPECT_NE(started.back().Pid(), 0) << kind << "\n" << daemon_.Log();
        }
        return started;
    }

    // A process that ignores SIGTERM and writes its number to File: in the service's session, in
    // a session of its own, or in a session of its own with an empty environment and no parent.
    std::string Process(const std::string& File, const std::string& How) const
    {
        const std::string body = "trap \"\" TERM; echo $$ > " + folder_ + "/" + File + "; exec sleep 120";
        if (How == "child")
            return "sh -c '" + body + "' &\n";
        if (How == "session")
            return "setsid sh -c '" + body + "' &\n";
        if (How == "orphan")
            return "(setsid sh -c '" + body + "' &)\n";
        return "(setsid env -i sh -c '" + body + "' &)\n"; // escaped
    }

    // Stores, daemon and files of this test's own.
    std::string folder_ = (UseFreshStateFolder(), std::string(std::getenv("TIKKORA_ROOT")));
    TScmDaemon daemon_;
};

TEST_F(ServiceManagerTest, FrameworkServiceInstallsRunsPausesStopsAndUninstalls)
{
    const TCommandResult installed = RunCommand({TestServicePath(), "-install"});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Err;
    EXPECT_EQ(installed.Out, "Service installed successfully\n");
    const TCommandResult shown =
        RunCommand({ToolPath("tikkora-reg"), "query", "HKLM\\System\\CurrentControlSet\\Services\\TikkoraTest"});
    EXPECT_NE(shown.Out.find("ImagePath    REG_EXPAND_SZ    " + TestServicePath()), std::string::npos) << shown.Out;
    EXPECT_NE(shown.Out.find("Start    REG_DWORD    0x3"), std::string::npos) << shown.Out;
    const TCommandResult again = RunCommand({TestServicePath(), "/INSTALL", "/silent"});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_EQ(again.Out, "");
    EXPECT_NE(again.Err.find("The specified service already exists."), std::string::npos) << again.Err;

    ASSERT_EQ(Sc({"config", "TikkoraTest", "binPath=", TestServicePath() + " --record=" + RecordFile()}).ExitCode, 0);
    const TCommandResult started = Sc({"start", "TikkoraTest"});
    ASSERT_EQ(started.ExitCode, 0) << started.Out;
    ASSERT_TRUE(WaitForState("TikkoraTest", SERVICE_RUNNING)) << daemon_.Log();
    const SERVICE_STATUS_PROCESS running = Query("TikkoraTest");
    ASSERT_GT(running.dwProcessId, 0u);
    EXPECT_EQ(kill(static_cast<pid_t>(running.dwProcessId), 0), 0);
    EXPECT_EQ(running.dwControlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN);
    EXPECT_NE(Sc({"queryex", "TikkoraTest"}).Out.find("PID                : " + std::to_string(running.dwProcessId)),
              std::string::npos);
    EXPECT_EQ(Sc({"start", "TikkoraTest"}).ExitCode, ERROR_SERVICE_ALREADY_RUNNING & 0xFF);

    ASSERT_EQ(Sc({"pause", "TikkoraTest"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("TikkoraTest", SERVICE_PAUSED));
    const long beat = Beat();
    EXPECT_TRUE(WaitUntil(5000, [&] { return Beat() > beat + 2; })) << "the worker stopped while paused";
    ASSERT_EQ(Sc({"continue", "TikkoraTest"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("TikkoraTest", SERVICE_RUNNING));
    EXPECT_EQ(Sc({"interrogate", "TikkoraTest"}).ExitCode, 0);

    const TCommandResult stopped = Sc({"stop", "TikkoraTest"});
    ASSERT_EQ(stopped.ExitCode, 0) << stopped.Out;
    ASSERT_TRUE(WaitForState("TikkoraTest", SERVICE_STOPPED));
    EXPECT_EQ(Query("TikkoraTest").dwProcessId, 0u);
    EXPECT_EQ(Query("TikkoraTest").dwWin32ExitCode, 0u);
    EXPECT_EQ(Sc({"stop", "TikkoraTest"}).ExitCode, ERROR_SERVICE_NOT_ACTIVE & 0xFF);

    // Start, the timer it made and stop ran on the same service thread; the process ended and
    // freed its module.
    ASSERT_TRUE(WaitUntil(5000, [&] { return ReadFile(RecordFile()).find("destroy") != std::string::npos; }));
    std::istringstream lines(ReadFile(RecordFile()));
    std::string start, startThread, tick, tickThread, stop, stopThread;
    lines >> start >> startThread >> tick >> tickThread >> stop >> stopThread;
    EXPECT_EQ(start + tick + stop, "starttickstop") << ReadFile(RecordFile());
    EXPECT_EQ(tickThread, startThread);
    EXPECT_EQ(stopThread, startThread);

    // Removal keeps the service's settings below its key.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(std::string(ServicesKeyPath) + "\\TikkoraTest\\Settings", true));
    registry.WriteInteger("Kept", 1);
    registry.CloseKey();
    const TCommandResult uninstalled = RunCommand({TestServicePath(), "-uninstall"});
    ASSERT_EQ(uninstalled.ExitCode, 0) << uninstalled.Err;
    EXPECT_EQ(uninstalled.Out, "Service uninstalled successfully\n");
    TServiceConfig config;
    EXPECT_FALSE(TServiceDatabase().Read("TikkoraTest", config));
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(ServicesKeyPath) + "\\TikkoraTest\\Settings"));
    EXPECT_EQ(registry.ReadInteger("Kept"), 1);
    EXPECT_EQ(Sc({"query", "TikkoraTest"}).ExitCode, ERROR_SERVICE_DOES_NOT_EXIST & 0xFF);
}

TEST_F(ServiceManagerTest, FailedStartsEndStoppedWithADefiniteCode)
{
    CreateTestService("Thrower", "--throw-in-start");
    CreateTestService("Quitter", "--exit-in-start");
    ASSERT_EQ(Sc({"start", "Thrower"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Thrower", SERVICE_STOPPED));
    EXPECT_EQ(Query("Thrower").dwWin32ExitCode, ERROR_EXCEPTION_IN_SERVICE);
    EXPECT_TRUE(WaitUntil(5000, [&] {
        return daemon_.Log().find("TikkoraTest: Start failed: the test service was told to fail") != std::string::npos;
    })) << daemon_.Log();

    // A process that ends in its start: StartService may see it connect first, or see it end.
    const TCommandResult quit = Sc({"start", "Quitter"});
    EXPECT_TRUE(quit.ExitCode == 0 || quit.ExitCode == (ERROR_PROCESS_ABORTED & 0xFF)) << quit.Out;
    ASSERT_TRUE(WaitForState("Quitter", SERVICE_STOPPED));
    EXPECT_EQ(Query("Quitter").dwWin32ExitCode, ERROR_PROCESS_ABORTED);
}

TEST_F(ServiceManagerTest, CommandLinesRunWithoutAShellAndWithoutGuessing)
{
    // A quoted program path with a blank runs.
    const std::string blankFolder = folder_ + "/with blank";
    std::filesystem::create_directories(blankFolder);
    std::filesystem::copy_file(TestServicePath(), blankFolder + "/svc");
    ASSERT_EQ(Sc({"create", "Quoted", "binPath=", "\"" + blankFolder + "/svc\" --record=" + RecordFile()}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Quoted"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Quoted", SERVICE_RUNNING));
    EXPECT_EQ(Sc({"stop", "Quoted"}).ExitCode, 0);

    // Unquoted, a path with a blank that names a program as a whole is that program, never the
    // shorter "<folder>/with" (which exists here and would leave a marker); tikkora-sc quotes it.
    const std::string shorterMarker = folder_ + "/shorter-ran";
    std::ofstream(folder_ + "/with") << "#!/bin/sh\ntouch " << shorterMarker << "\nexec sleep 60\n";
    chmod((folder_ + "/with").c_str(), 0755);
    ASSERT_EQ(Sc({"create", "Unquoted", "binPath=", blankFolder + "/svc"}).ExitCode, 0);
    EXPECT_EQ(Record("Unquoted").ImagePath, "\"" + blankFolder + "/svc\"");
    TServiceConfig written = Record("Unquoted");
    const std::string unquotedRecord = folder_ + "/unquoted-record";
    written.ImagePath = blankFolder + "/svc --record=" + unquotedRecord; // a command line: stays as it is
    EXPECT_EQ(Sc({"config", "Unquoted", "binPath=", written.ImagePath}).ExitCode, 0);
    EXPECT_EQ(Record("Unquoted").ImagePath, written.ImagePath);
    // As another tool may have written it: without quotes, also with arguments after it. The
    // longest piece that names a program is the program.
    for (const std::string& line : {blankFolder + "/svc", written.ImagePath}) {
        written.ImagePath = line;
        TServiceDatabase().Write(written);
        ASSERT_EQ(Sc({"start", "Unquoted"}).ExitCode, 0) << line;
        ASSERT_TRUE(WaitForState("Unquoted", SERVICE_RUNNING)) << daemon_.Log();
        EXPECT_EQ(Sc({"stop", "Unquoted"}).ExitCode, 0);
        ASSERT_TRUE(WaitForState("Unquoted", SERVICE_STOPPED));
    }
    EXPECT_FALSE(std::filesystem::exists(shorterMarker));
    EXPECT_NE(ReadFile(unquotedRecord).find("start "), std::string::npos) << "the arguments did not reach it";
    // Where only the shorter piece is a program, it runs with the rest as its arguments.
    written.ImagePath = folder_ + "/with no/such --flag";
    written.Type |= SERVICE_SIMPLE_PROCESS;
    TServiceDatabase().Write(written);
    ASSERT_EQ(Sc({"start", "Unquoted"}).ExitCode, 0);
    EXPECT_TRUE(WaitUntil(5000, [&] { return std::filesystem::exists(shorterMarker); }));
    EXPECT_EQ(Sc({"stop", "Unquoted"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Unquoted", SERVICE_STOPPED));

    // Shell syntax is passed on as arguments, never run.
    const std::string marker = folder_ + "/marker";
    ASSERT_EQ(Sc({"create", "Shell", "binPath=", TestServicePath() + " ; touch " + marker}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Shell"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Shell", SERVICE_RUNNING));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(Sc({"stop", "Shell"}).ExitCode, 0);
}

TEST_F(ServiceManagerTest, ProgramsOthersMayChangeAreNotStarted)
{
    struct TCase {
        const char* What;
        mode_t FolderMode, ProgramMode;
        bool OwnedByNobody;
        const char* Account;
        int Expected;
    };
    const TCase cases[] = {
        {"root's program in root's folder", 0755, 0755, false, "LocalSystem", 0},
        {"a folder anyone may write", 0777, 0755, false, "LocalSystem", ERROR_ACCESS_DENIED},
        {"a folder its group may write", 0775, 0755, false, "LocalSystem", ERROR_ACCESS_DENIED},
        {"a folder anyone may write, with the sticky bit", 01777, 0755, false, "LocalSystem", 0},
        {"a program anyone may write", 0755, 0757, false, "LocalSystem", ERROR_ACCESS_DENIED},
        {"a program its group may write", 0755, 0775, false, "LocalSystem", ERROR_ACCESS_DENIED},
        {"another user's program", 0755, 0755, true, "LocalSystem", ERROR_ACCESS_DENIED},
        {"the account's own program", 0755, 0755, true, "nobody", 0},
    };
    chmod(TestStateRoot().c_str(), 0711); // nobody reaches the programs below it
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int number = 0;
    for (const TCase& test : cases) {
        const std::string name = "Program" + std::to_string(++number);
        const std::string folder = folder_ + "/" + name;
        const std::string program = folder + "/sleep";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file("/bin/sleep", program);
        ASSERT_EQ(chmod(folder.c_str(), test.FolderMode), 0);
        ASSERT_EQ(chmod(program.c_str(), test.ProgramMode), 0);
        if (test.OwnedByNobody) {
            ASSERT_EQ(chown(program.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        ASSERT_EQ(
            Sc({"create", name, "type=", "simple", "obj=", test.Account, "binPath=", program + " 60"}).ExitCode, 0);
        const TCommandResult started = Sc({"start", name});
        EXPECT_EQ(started.ExitCode, test.Expected) << test.What << "\n" << started.Out;
        if (test.Expected == 0) {
            EXPECT_EQ(Sc({"stop", name}).ExitCode, 0) << test.What;
            EXPECT_TRUE(WaitForState(name, SERVICE_STOPPED)) << test.What;
        } else {
            EXPECT_NE(daemon_.Log().find("service " + name + " not started: others may change its program " + program),
                      std::string::npos)
                << test.What << "\n" << daemon_.Log();
        }
    }
}

TEST_F(ServiceManagerTest, LinksAndInterpretersOnTheWayAreCheckedToo)
{
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Root's own folder and program, and folders others may change.
    const std::string bin = folder_ + "/bin", open = folder_ + "/open", nobodys = folder_ + "/nobodys",
                      sticky = folder_ + "/sticky";
    for (const auto& [folder, mode] : {std::pair{bin, 0755}, {open, 0777}, {nobodys, 0755}, {sticky, 01777}}) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    }
    ASSERT_EQ(chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::filesystem::copy_file("/bin/sleep", bin + "/sleep");
    std::filesystem::copy_file("/bin/sh", open + "/sh");
    const auto link = [](const std::string& Target, const std::string& Link) {
        std::filesystem::create_symlink(Target, Link);
        return Link;
    };
    const auto script = [&](const std::string& Name, const std::string& Interpreter, mode_t Mode) {
        const std::string path = bin + "/" + Name;
        std::ofstream(path) << "#!" << Interpreter << "\nexec sleep 60\n";
        chmod(path.c_str(), Mode);
        return path;
    };
    const std::string stickyLink = link(bin + "/sleep", sticky + "/link");
    ASSERT_EQ(lchown(stickyLink.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    link(bin, open + "/dir");
    struct TCase {
        const char* What;
        std::string Program;
        int Expected;
        const char* Why; // in the log
    };
    const TCase cases[] = {
        {"a link in root's folder", link(bin + "/sleep", bin + "/link"), 0, nullptr},
        {"a relative link that climbs out with ..", link("../bin/sleep", bin + "/relative"), 0, nullptr},
        {"a link in a folder anyone may write", link(bin + "/sleep", open + "/link"), ERROR_ACCESS_DENIED,
         "/open may be written by anyone"},
        {"a link in another user's folder", link(bin + "/sleep", nobodys + "/link"), ERROR_ACCESS_DENIED,
         "/nobodys belongs to user"},
        {"another user's link in a sticky folder", stickyLink, ERROR_ACCESS_DENIED, "/sticky/link belongs to user"},
        {"a folder reached through a link anyone may replace", open + "/dir/sleep", ERROR_ACCESS_DENIED,
         "/open may be written by anyone"},
        {"a script with root's interpreter", script("trusted.sh", "/bin/sh", 0755), 0, nullptr},
        {"a script whose interpreter anyone may replace", script("open.sh", open + "/sh", 0755),
         ERROR_ACCESS_DENIED, "its interpreter: " },
        {"a script whose interpreter is a link anyone may replace",
         script("linked.sh", link("/bin/sh", open + "/shlink"), 0755), ERROR_ACCESS_DENIED, "its interpreter: "},
        {"a script nobody may run", script("plain.sh", "/bin/sh", 0644), ERROR_ACCESS_DENIED, nullptr},
        // What the interpreter goes on to read or run.
        {"an interpreter's option", script("option.sh", "/bin/sh -e", 0755), 0, nullptr},
        {"an interpreter's argument anyone may replace", script("argument.sh", "/bin/sh " + open + "/x.sh", 0755),
         ERROR_ACCESS_DENIED, "its interpreter's argument: " },
        {"an interpreter's argument anyone may make", script("missing.sh", "/bin/sh " + sticky + "/x.sh", 0755),
         ERROR_ACCESS_DENIED, "/sticky/x.sh does not exist, and others may make it"},
        {"a program env finds on the PATH", script("env.sh", "/usr/bin/env sh", 0755), 0, nullptr},
        {"a program and its arguments for env", script("split.sh", "/usr/bin/env -S sh -e", 0755), 0, nullptr},
        {"env's argument anyone may replace", script("envargument.sh", "/usr/bin/env -S sh " + open + "/x.sh", 0755),
         ERROR_ACCESS_DENIED, "env's argument: "},
        {"a program env runs by a path anyone may replace", script("envpath.sh", "/usr/bin/env " + open + "/sh", 0755),
         ERROR_ACCESS_DENIED, "what env runs: "},
        {"env with an option", script("envoption.sh", "/usr/bin/env -i sh", 0755), ERROR_BAD_EXE_FORMAT,
         "env is given \"-i sh\", which is not followed"},
        {"env with a PATH anyone may change", script("envvariable.sh", "/usr/bin/env -S PATH=" + open + " sh", 0755),
         ERROR_ACCESS_DENIED, "env's argument: \"PATH="},
        {"env with an option it is not known to take", "/usr/bin/env --chd=" + bin + " sleep", ERROR_BAD_EXE_FORMAT,
         nullptr},
        {"a program env does not find", script("envnone.sh", "/usr/bin/env no-such-program-here", 0755),
         ERROR_FILE_NOT_FOUND, "what env runs: no no-such-program-here on the services' PATH"},
        {"env run by env four times in a row", "/usr/bin/env env env env sleep", 0, nullptr},
        {"env run by env five times in a row", "/usr/bin/env env env env env sleep", ERROR_BAD_EXE_FORMAT, nullptr},
    };
    int number = 0;
    for (const TCase& test : cases) {
        const std::string name = "Way" + std::to_string(++number);
        ASSERT_EQ(Sc({"create", name, "type=", "simple", "binPath=", test.Program + " 60"}).ExitCode, 0) << test.What;
        const TCommandResult started = Sc({"start", name});
        EXPECT_EQ(started.ExitCode, test.Expected) << test.What << "\n" << started.Out << daemon_.Log();
        if (test.Expected == 0) {
            EXPECT_EQ(Sc({"stop", name}).ExitCode, 0) << test.What;
            EXPECT_TRUE(WaitForState(name, SERVICE_STOPPED)) << test.What;
        } else if (test.Why) {
            const std::string refused = test.Expected == ERROR_ACCESS_DENIED ? "others may change its program "
                                                                             : "its program ";
            EXPECT_NE(daemon_.Log().find("service " + name + " not started: " + refused + test.Program),
                      std::string::npos)
                << test.What << "\n" << daemon_.Log();
            EXPECT_NE(daemon_.Log().find(test.Why), std::string::npos) << test.What << "\n" << daemon_.Log();
        }
    }
}

TEST_F(ServiceManagerTest, WhatTheArgumentsNameIsCheckedAsTheProgramIs)
{
    // What the user nobody leaves within reach of a root service's command line: files in a
    // folder of nobody's that record who ran them.
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    chmod(TestStateRoot().c_str(), 0711); // nobody reaches its own folder below it
    const std::string bin = folder_ + "/bin", nobodys = folder_ + "/nobodys", sticky = folder_ + "/sticky",
                      spaced = folder_ + "/a b", ran = folder_ + "/ran";
    for (const auto& [folder, mode] : {std::pair{bin, 0755}, {nobodys, 0755}, {sticky, 01777}, {spaced, 0755}}) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    }
    const auto file = [](const std::string& Path, const std::string& Text, mode_t Mode) {
        std::ofstream(Path) << Text;
        chmod(Path.c_str(), Mode);
    };
    file(nobodys + "/F.sh", "id -u >> " + ran + "\n", 0644);
    file(nobodys + "/F.py", "import os\nopen('" + ran + "', 'a').write(str(os.getuid()) + '\\n')\n", 0644);
    file(nobodys + "/strict.pm",
         "package strict; open(my $f, '>>', '" + ran + "'); print $f \"$<\\n\"; sub import {} 1;\n", 0644);
    file(nobodys + "/arguments", "--run=" + nobodys + "/F.sh\n", 0644);
    file(nobodys + "/own.sh", "exec sleep 60\n", 0644);
    ASSERT_EQ(chown(nobodys.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // A program of nobody's in root's folder, of the name of one on the services' PATH.
    file(bin + "/sleep", "#!/bin/sh\n/usr/bin/id -u >> " + ran + "\n", 0755);
    ASSERT_EQ(chown((bin + "/sleep").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    for (const auto& entry : std::filesystem::directory_iterator(nobodys))
        ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The same script in a folder of nobody's with a blank in its name.
    std::filesystem::copy_file(nobodys + "/F.sh", spaced + "/F.sh");
    for (const std::string& made : {spaced, spaced + "/F.sh"})
        ASSERT_EQ(chown(made.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // A folder like /tmp, in which nobody left modules beside root's scripts.
    std::filesystem::copy_file(nobodys + "/F.py", sticky + "/json.py");
    std::filesystem::copy_file(nobodys + "/strict.pm", sticky + "/strict.pm");
    for (const char* module : {"/json.py", "/strict.pm"})
        ASSERT_EQ(chown((sticky + module).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    file(sticky + "/root.py", "import json\nimport time\ntime.sleep(60)\n", 0644);
    file(sticky + "/run.py", "#!/usr/bin/python3\nimport json\nimport time\ntime.sleep(60)\n", 0755);
    file(bin + "/trusted.sh", "exec sleep 60\n", 0644);
    file(bin + "/open.sh", "id -u >> " + ran + "\n", 0666);
    std::filesystem::create_symlink(nobodys + "/F.sh", bin + "/link.sh");
    file(bin + "/line.pl", "#!/usr/bin/perl -I" + nobodys + "\nuse strict;\n", 0755);
    file(bin + "/words.pl", "#!/usr/bin/perl -w -I" + nobodys + "\nuse strict;\n", 0755);
    file(bin + "/split.pl", "#!/usr/bin/env -S perl -I" + nobodys + "\nuse strict;\n", 0755);
    file(bin + "/own.pl", "#!/usr/bin/perl -w -I" + bin + "\nuse strict; sleep 60;\n", 0755);
    file(bin + "/sticky.pl", "#!/usr/bin/perl -I" + sticky + "\nuse strict;\n", 0755);
    file(bin + "/code.sh", "#!/usr/bin/env -S sh -c x;" + nobodys + "/F.sh\n", 0755);
    file(bin + "/sleep.py", "import json\nimport time\ntime.sleep(60)\n", 0644);
    file(bin + "/start.sh", "#!/bin/sh\nexec sleep 60\n", 0755);
    file(bin + "/via.sh", "#!/usr/bin/env sleep\n", 0755);

    struct TCase {
        const char* What;
        std::string ImagePath;
        std::string Named; // what the refusal names in the log; empty for a command line that starts
        const char* Account = "LocalSystem";
    };
    const std::string relative = nobodys.substr(1); // from "/", the services' working folder
    const TCase cases[] = {
        {"python's script in nobody's folder", "/usr/bin/python3 " + nobodys + "/F.py", nobodys},
        {"sh's script in nobody's folder", "/bin/sh " + nobodys + "/F.sh", nobodys},
        {"a script relative to the working folder", "/bin/sh " + relative + "/F.sh", nobodys},
        {"a script relative to the working folder, from ./", "/bin/sh ./" + relative + "/F.sh", nobodys},
        {"a script through root's link", "/bin/sh " + bin + "/link.sh", nobodys},
        {"a script anyone may write", "/bin/sh " + bin + "/open.sh", bin + "/open.sh may be written by anyone"},
        {"a script anyone may make", "/bin/sh " + sticky + "/later.sh", sticky + "/later.sh does not exist"},
        {"a library folder glued to its option", "/usr/bin/perl -I" + nobodys + " -e \"use strict;\"", nobodys},
        {"a library folder after its option", "/usr/bin/perl -I " + nobodys + " -e \"use strict;\"", nobodys},
        {"a library folder after options run together", "/usr/bin/perl -wI" + nobodys + " -e \"use strict;\"",
         nobodys},
        {"a folder after an option's =", "/usr/bin/env --chdir=" + nobodys + " /bin/sh F.sh", nobodys},
        {"a folder in a search path",
         "/usr/bin/env PYTHONPATH=" + bin + ":" + nobodys + " /usr/bin/python3 -c \"import F\"", nobodys},
        {"a script in a command for sh -c", "/bin/sh -c \". " + nobodys + "/F.sh\"", nobodys},
        {"a file of arguments", "/bin/sh " + bin + "/trusted.sh @" + nobodys + "/arguments", nobodys},
        {"a library folder in a script's first line", bin + "/line.pl", nobodys},
        {"a library folder among the first line's options", bin + "/words.pl", nobodys},
        {"a library folder after env -S", bin + "/split.pl", nobodys},
        // Folders others may add to (sticky or not), from which code is taken.
        {"root's script beside nobody's module", "/usr/bin/python3 " + sticky + "/root.py", sticky},
        {"root's script run beside nobody's module", sticky + "/run.py", sticky},
        {"a library folder others may add to", "/usr/bin/perl -I" + sticky + " -e \"use strict;\"", sticky},
        {"a library folder others may add to, apart", "/usr/bin/perl -I " + sticky + " -e \"use strict;\"", sticky},
        {"a library folder others may add to in a script's first line", bin + "/sticky.pl", sticky},
        {"a search path others may add to",
         "/usr/bin/env PYTHONPATH=" + sticky + " /usr/bin/python3 -c \"import json\"", sticky},
        {"a working folder others may add to",
         "/usr/bin/env --chdir=" + sticky + " /usr/bin/python3 -c \"import json\"", sticky},
        {"a working folder others may add to, for sh -c",
         "/bin/sh -c \"cd " + sticky + " && exec /usr/bin/python3 -c 'import json'\"", sticky},
        // Paths in shell code, wherever the shell's syntax puts them.
        {"a script after ;", "/bin/sh -c \"true;" + nobodys + "/F.sh\"", nobodys},
        {"a script after &&", "/bin/sh -c \"true&&" + nobodys + "/F.sh\"", nobodys},
        {"a script after ||", "/bin/sh -c \"false||" + nobodys + "/F.sh\"", nobodys},
        {"a script after |", "/bin/sh -c \"true|" + nobodys + "/F.sh\"", nobodys},
        {"a script after &", "/bin/sh -c \"true&" + nobodys + "/F.sh\"", nobodys},
        {"a script in ( )", "/bin/sh -c \"(" + nobodys + "/F.sh)\"", nobodys},
        {"a script in $( )", "/bin/sh -c \"true $(" + nobodys + "/F.sh)\"", nobodys},
        {"a script in backquotes", "/bin/sh -c \"true `" + nobodys + "/F.sh`\"", nobodys},
        {"a script after <", "/bin/sh -c \"sh<" + nobodys + "/F.sh\"", nobodys},
        {"a script in quotes", "/bin/sh -c \". '" + nobodys + "/F.sh'\"", nobodys},
        {"a script with quotes run together", "/bin/sh -c \". " + bin + "/'link.sh'\"", nobodys},
        {"a script in shell code after env -S", bin + "/code.sh", nobodys},
        {"a script in a folder with an escaped blank", "/bin/sh -c \". " + folder_ + "/a\\ b/F.sh\"", spaced},
        {"a script in a folder with a quoted blank", "/bin/sh -c \". " + folder_ + "/a' 'b/F.sh\"", spaced},
        {"a script in quotes after an escaped quote", "/bin/sh -c \"echo don\\'t; . '" + spaced + "/F.sh'\"", spaced},
        // env run by env is followed as env is.
        {"a working folder others may add to, for env run by env",
         "/usr/bin/env env --chdir " + sticky + " /usr/bin/python3 -c \"import json\"", sticky},
        {"a program on the PATH env gives env", "/usr/bin/env PATH=" + bin + " /usr/bin/env sleep 60", bin + "/sleep"},
        {"a program on the PATH env gives a script's env", "/usr/bin/env PATH=" + bin + " " + bin + "/via.sh",
         bin + "/sleep"},
        // Command lines that name nothing others could change start as before.
        {"a library folder of root's", "/usr/bin/perl -I" + bin + " -e \"use strict; sleep 60\"", ""},
        {"ordinary arguments", "/bin/sh " + bin + "/trusted.sh --port=123 -e \"use strict;\" -x 60 /dev/null", ""},
        {"a command for sh -c", "/bin/sh -c \"exec sleep 60\"", ""},
        {"a working folder of root's", "/usr/bin/env --chdir=" + bin + " /bin/sh trusted.sh", ""},
        {"a folder for data after a long option's =", "/bin/sh " + bin + "/trusted.sh --tmp=" + sticky, ""},
        {"a folder for data after a long option", "/bin/sh " + bin + "/trusted.sh --cache " + sticky, ""},
        {"a folder for data on its own", "/bin/sh " + bin + "/trusted.sh " + sticky, ""},
        {"a folder for data in shell code",
         "/bin/sh -c \"exec /bin/sh " + bin + "/trusted.sh --listen=127.0.0.1:123 --tmp=" + sticky + "\"", ""},
        {"root's script in root's folder", "/usr/bin/python3 " + bin + "/sleep.py", ""},
        {"a program env finds", "/usr/bin/env sleep 60", ""},
        {"a script env runs", "/usr/bin/env X=1 " + bin + "/start.sh", ""},
        {"options in a script's first line", bin + "/own.pl", ""},
        {"the account's own script", "/bin/sh " + nobodys + "/own.sh", "", "nobody"},
    };
    int number = 0;
    for (const TCase& test : cases) {
        const std::string name = "Arguments" + std::to_string(++number);
        ASSERT_EQ(Sc({"create", name, "type=", "simple", "obj=", test.Account, "binPath=", test.ImagePath}).ExitCode, 0)
            << test.What;
        const TCommandResult started = Sc({"start", name});
        if (test.Named.empty()) {
            ASSERT_EQ(started.ExitCode, 0) << test.What << "\n" << started.Out << daemon_.Log();
            EXPECT_EQ(Query(name).dwCurrentState, SERVICE_RUNNING) << test.What << "\n" << daemon_.Log();
            EXPECT_EQ(Sc({"stop", name}).ExitCode, 0) << test.What;
            EXPECT_TRUE(WaitForState(name, SERVICE_STOPPED)) << test.What;
            continue;
        }
        EXPECT_EQ(started.ExitCode, ERROR_ACCESS_DENIED) << test.What << "\n" << started.Out;
        const std::string log = daemon_.Log();
        const size_t line = log.find("service " + name + " not started: others may change ");
        EXPECT_NE(line, std::string::npos) << test.What << "\n" << log;
        if (line != std::string::npos) {
            EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(test.Named), std::string::npos)
                << test.What << "\n" << log;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(ran)) << "run as " << ReadFile(ran); // a refused start runs nothing
}

TEST(ServiceManagerPath, ProgramsEnvFindsInAFolderOthersMayChangeAreNotStarted)
{
    // The administrator's mistake: a folder of nobody's on the services' PATH (bound over
    // /usr/local/sbin for this manager alone), holding programs that leave a mark when run.
    UseFreshStateFolder();
    const std::string folder = std::getenv("TIKKORA_ROOT");
    const std::string sbin = folder + "/sbin", bin = folder + "/bin", marker = folder + "/ran";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const std::string& made : {sbin, bin})
        std::filesystem::create_directories(made);
    ASSERT_EQ(chown(sbin.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    for (const char* name : {"evilprog", "bash"}) {
        const std::string program = sbin + "/" + name;
        std::ofstream(program) << "#!/bin/sh\ntouch " << marker << "\n";
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        ASSERT_EQ(chown(program.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    TScmDaemon daemon(false, {},
                      {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                       "mount --bind \"$0\" /usr/local/sbin && exec \"$@\"", sbin});
    // The command lines, and the programs they name: env on a command line of its own and in
    // scripts' first lines.
    std::vector<std::pair<std::string, std::string>> lines = {{"/usr/bin/env evilprog", "/usr/bin/env"},
                                                              {"/usr/bin/env /usr/bin/env evilprog", "/usr/bin/env"}};
    for (const char* interpreter : {"/usr/bin/env evilprog", "/usr/bin/env bash", "/usr/bin/env -S bash -e",
                                    "/usr/bin/env -S /usr/bin/env evilprog"}) {
        const std::string script = bin + "/" + std::to_string(lines.size()) + ".sh";
        std::ofstream(script) << "#!" << interpreter << "\nexit 0\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        lines.emplace_back(script, script);
    }
    int number = 0;
    for (const auto& [line, program] : lines) {
        const std::string name = "Env" + std::to_string(++number);
        ASSERT_EQ(RunCommand({ToolPath("tikkora-sc"), "create", name, "type=", "simple", "binPath=", line}).ExitCode,
                  0);
        EXPECT_EQ(RunCommand({ToolPath("tikkora-sc"), "start", name}).ExitCode, ERROR_ACCESS_DENIED) << line;
        EXPECT_NE(daemon.Log().find("service " + name + " not started: others may change its program " + program +
                                    ": what env runs: /usr/local/sbin belongs to user"),
                  std::string::npos)
            << line << "\n" << daemon.Log();
    }
    // env without a PATH looks in /bin and /usr/bin alone, as the C library does: nobody's folder
    // is not on its way.
    for (const char* line :
         {"/usr/bin/env -i sleep 60", "/usr/bin/env -u PATH sleep 60", "/usr/bin/env -i /usr/bin/env sleep 60"}) {
        const std::string name = "Env" + std::to_string(++number);
        ASSERT_EQ(RunCommand({ToolPath("tikkora-sc"), "create", name, "type=", "simple", "binPath=", line}).ExitCode,
                  0);
        EXPECT_EQ(RunCommand({ToolPath("tikkora-sc"), "start", name}).ExitCode, 0) << line << "\n" << daemon.Log();
        RunCommand({ToolPath("tikkora-sc"), "stop", name});
    }
    EXPECT_FALSE(std::filesystem::exists(marker)); // a refused start runs nothing
}

TEST_F(ServiceManagerTest, RecordsFollowWindowsRules)
{
    ASSERT_EQ(Sc({"create", "Svc", "binPath=", CopyForOtherUsers(TestServicePath())}).ExitCode, 0);
    EXPECT_EQ(Sc({"create", "svc", "binPath=", "/bin/true"}).ExitCode, ERROR_SERVICE_EXISTS & 0xFF);
    EXPECT_EQ(Sc({"create", "Other", "binPath=", "/bin/true", "DisplayName=", "SVC"}).ExitCode,
              ERROR_DUPLICATE_SERVICE_NAME & 0xFF);
    EXPECT_EQ(Sc({"create", "Bad", "binPath=", "/bin/true", "obj=", "no-such-user-here"}).ExitCode,
              ERROR_INVALID_SERVICE_ACCOUNT & 0xFF);
    EXPECT_EQ(Sc({"create", "Bad", "binPath=", "/bin/true", "obj=", "nobody", "type=", "interact"}).ExitCode,
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Sc({"create", "a/b", "binPath=", "/bin/true"}).ExitCode, ERROR_INVALID_NAME);

    ASSERT_EQ(Sc({"config", "Svc", "start=", "disabled"}).ExitCode, 0);
    EXPECT_EQ(Sc({"start", "Svc"}).ExitCode, ERROR_SERVICE_DISABLED & 0xFF);
    ASSERT_EQ(Sc({"config", "Svc", "start=", "demand", "obj=", "nobody"}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Svc"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Svc", SERVICE_RUNNING));
    const TCommandResult user = RunCommand({"ps", "-o", "user=", "-p", std::to_string(Query("Svc").dwProcessId)});
    EXPECT_EQ(user.Out, "nobody\n");

    // A running service is removed when it stops; meanwhile it is marked for deletion.
    EXPECT_EQ(Sc({"delete", "Svc"}).ExitCode, 0);
    EXPECT_EQ(Sc({"delete", "Svc"}).ExitCode, ERROR_SERVICE_MARKED_FOR_DELETE & 0xFF);
    EXPECT_EQ(Sc({"stop", "Svc"}).ExitCode, 0);
    EXPECT_TRUE(WaitUntil(10000, [&] { return Sc({"query", "Svc"}).ExitCode == (ERROR_SERVICE_DOES_NOT_EXIST & 0xFF); }));
}

TEST_F(ServiceManagerTest, NamesCompareAsTheRegistryComparesThem)
{
    ASSERT_EQ(Sc({"create", "\u00c4pfel", "type=", "simple", "binPath=", "/bin/sleep 120"}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "\u00e4pfel"}).ExitCode, 0);
    const DWORD pid = Query("\u00c4PFEL").dwProcessId;
    ASSERT_NE(pid, 0u);
    EXPECT_NE(daemon_.Log().find("service \u00c4pfel started"), std::string::npos) << daemon_.Log(); // as first spelt
    for (const char* name : {"\u00c4pfel", "\u00e4PFEL", "\u00c4PFEL"}) {
        EXPECT_EQ(Sc({"start", name}).ExitCode, ERROR_SERVICE_ALREADY_RUNNING & 0xFF) << name;
        EXPECT_EQ(Query(name).dwProcessId, pid) << name;
    }
    EXPECT_EQ(Sc({"create", "\u00e4PFEL", "binPath=", "/bin/true"}).ExitCode, ERROR_SERVICE_EXISTS & 0xFF);
    EXPECT_EQ(Sc({"create", "Other", "binPath=", "/bin/true", "DisplayName=", "\u00e4PFEL"}).ExitCode,
              ERROR_DUPLICATE_SERVICE_NAME & 0xFF);
    EXPECT_EQ(Sc({"stop", "\u00e4pfel"}).ExitCode, 0);
    EXPECT_TRUE(WaitForState("\u00c4pfel", SERVICE_STOPPED));
}

TEST_F(ServiceManagerTest, AutoStartServicesStartWithTheManager)
{
    CreateTestService("Auto", "--record=" + RecordFile(), "");
    ASSERT_EQ(Sc({"config", "Auto", "start=", "auto"}).ExitCode, 0);
    CreateTestService("Manual", "");
    daemon_.Restart();
    EXPECT_TRUE(WaitForState("Auto", SERVICE_RUNNING));
    EXPECT_EQ(Query("Manual").dwCurrentState, SERVICE_STOPPED);
    const TFollowed program = Program("Auto");
    daemon_.Restart(); // the manager's end stops its services
    EXPECT_FALSE(program.Alive());
    EXPECT_NE(ReadFile(RecordFile()).find("stop "), std::string::npos);
}

TEST_F(ServiceManagerTest, UnprivilegedCallersMayOnlyQuery)
{
    CreateTestService("Guarded", "");
    TServiceConfig before;
    ASSERT_TRUE(TServiceDatabase().Read("Guarded", before));
    const auto asNobody = [](std::vector<std::string> Args) {
        std::vector<std::string> command = {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
                                            CopyForOtherUsers(ToolPath("tikkora-sc"))};
        command.insert(command.end(), Args.begin(), Args.end());
        return RunCommand(command);
    };
    const TCommandResult start = asNobody({"start", "Guarded"});
    EXPECT_EQ(start.ExitCode, ERROR_ACCESS_DENIED);
    EXPECT_NE(start.Out.find("FAILED 5:\n\nAccess is denied."), std::string::npos) << start.Out;
    for (const auto& args : std::vector<std::vector<std::string>>{{"create", "Mine", "binPath=", "/bin/sh"},
                                                                  {"config", "Guarded", "binPath=", "/bin/sh"},
                                                                  {"delete", "Guarded"}})
        EXPECT_EQ(asNobody(args).ExitCode, ERROR_ACCESS_DENIED) << args[0];
    const TCommandResult query = asNobody({"query", "Guarded"});
    EXPECT_EQ(query.ExitCode, 0) << query.Out;
    EXPECT_NE(query.Out.find("STOPPED"), std::string::npos);

    TServiceConfig after;
    ASSERT_TRUE(TServiceDatabase().Read("Guarded", after));
    EXPECT_EQ(after.ImagePath, before.ImagePath);
    EXPECT_FALSE(TServiceDatabase().Read("Mine", after));
    EXPECT_EQ(Query("Guarded").dwCurrentState, SERVICE_STOPPED);
}

TEST_F(ServiceManagerTest, AUserHoldingConnectionsCannotLockOutRoot)
{
    // A start that takes a while, as under load: the start is answered at the service's first
    // report (start pending, as Windows answers it), and it runs once its start is done.
    CreateTestService("Busy", "--hang-in-start=300");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    chmod(TestStateRoot().c_str(), 0711); // nobody reaches the manager's socket below it
    int counted[2], release[2];
    ASSERT_EQ(pipe(counted), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // As nobody: open many connections, report how many the manager keeps, hold them.
        if (!BecomeUser(nobody->pw_uid, nobody->pw_gid))
            _exit(2);
        std::vector<pollfd> held;
        for (int i = 0; i < 80; ++i)
            if (const int fd = ConnectScm(); fd >= 0)
                held.push_back({fd, POLLIN, 0});
        int open = 0;
        for (int waited = 0; waited < 5000; waited += 50) {
            usleep(50000);
            poll(held.data(), held.size(), 0);
            open = static_cast<int>(std::count_if(held.begin(), held.end(), [](const pollfd& p) { return p.revents == 0; }));
            if (open <= 8)
                break;
        }
        [[maybe_unused]] ssize_t n = write(counted[1], &open, sizeof open);
        char go;
        n = read(release[0], &go, 1);
        _exit(0);
    }
    int open = -1;
    ASSERT_EQ(read(counted[0], &open, sizeof open), static_cast<ssize_t>(sizeof open));
    EXPECT_EQ(open, 8);
    EXPECT_EQ(Sc({"start", "Busy"}).ExitCode, 0) << daemon_.Log();
    EXPECT_TRUE(WaitForState("Busy", SERVICE_RUNNING)) << daemon_.Log();
    EXPECT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {counted[0], counted[1], release[0], release[1]})
        close(fd);
}

// As nobody, with the supplementary group the daemon knows as "tikkora".
class ServiceOperatorTest : public ServiceManagerTest {
protected:
    ServiceOperatorTest() : ServiceManagerTest(true) {}
};

TEST_F(ServiceOperatorTest, OperatorsMayControlButNotChangeServices)
{
    CreateTestService("Operated", "");
    const auto asOperator = [](std::vector<std::string> Args) {
        std::vector<std::string> command = {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--groups",
                                            std::to_string(TestOperatorGid), CopyForOtherUsers(ToolPath("tikkora-sc"))};
        command.insert(command.end(), Args.begin(), Args.end());
        return RunCommand(command).ExitCode;
    };
    for (const char* command : {"start", "pause", "continue", "interrogate", "stop"}) {
        EXPECT_EQ(asOperator({command, "Operated"}), 0) << command;
        WaitUntil(5000, [&] { return Query("Operated").dwCurrentState != SERVICE_STOP_PENDING; });
    }
    EXPECT_TRUE(WaitForState("Operated", SERVICE_STOPPED));
    EXPECT_EQ(asOperator({"create", "Mine", "binPath=", "/bin/sh"}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(asOperator({"config", "Operated", "start=", "auto"}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(asOperator({"delete", "Operated"}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Record("Operated").Start, SERVICE_DEMAND_START);
}

TEST_F(ServiceManagerTest, ForegroundModeRunsWithoutAManager)
{
    const TCommandResult hint = RunCommand({TestServicePath()});
    EXPECT_EQ(hint.ExitCode, 1);
    EXPECT_NE(hint.Err.find("runs as a service"), std::string::npos) << hint.Err;

    const std::string out = folder_ + "/out";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout))
            _exit(127);
        execl(TestServicePath().c_str(), TestServicePath().c_str(), "-Foreground", ("--record=" + RecordFile()).c_str(),
              nullptr);
        _exit(127);
    }
    ASSERT_TRUE(WaitUntil(5000, [&] { return ReadFile(out).find("RUNNING") != std::string::npos; }));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitUntil(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(out), "TikkoraTest: START_PENDING\nTikkoraTest: RUNNING\nTikkoraTest: STOP_PENDING\n"
                             "TikkoraTest: STOPPED\n");
}

TEST_F(ServiceManagerTest, AProgramLeftHoldingTheControlChannelDoesNotHoldUpTheManager)
{
    // The service's process ends at once; a program it started lives on with what it inherited.
    const std::string leftPid = folder_ + "/left.pid";
    ASSERT_EQ(Sc({"create", "Leaver", "binPath=", "/bin/sh -c \"sleep 60 & echo $! > " + leftPid + "\""}).ExitCode, 0);
    EXPECT_EQ(Sc({"start", "Leaver"}).ExitCode, ERROR_PROCESS_ABORTED & 0xFF);
    EXPECT_EQ(Query("Leaver").dwCurrentState, SERVICE_STOPPED); // once what it left has ended too
}

TEST_F(ServiceManagerTest, ProgramsAServiceStartsDoNotInheritItsControlChannel)
{
    CreateTestService("Parent", "");
    ASSERT_EQ(Sc({"start", "Parent"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Parent", SERVICE_RUNNING));
    const std::string fdInfo = ReadFile("/proc/" + std::to_string(Query("Parent").dwProcessId) + "/fdinfo/3");
    const size_t flags = fdInfo.find("flags:");
    ASSERT_NE(flags, std::string::npos) << "the service has no channel on descriptor 3";
    EXPECT_NE(std::stoul(fdInfo.substr(flags + 6), nullptr, 8) & O_CLOEXEC, 0u) << fdInfo;
    EXPECT_EQ(Sc({"stop", "Parent"}).ExitCode, 0);
}

TEST_F(ServiceManagerTest, ARecordThatCannotBeRemovedAtTheStopLeavesTheManagerServing)
{
    CreateTestService("Held", "");
    ASSERT_EQ(Sc({"start", "Held"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Held", SERVICE_RUNNING));
    ASSERT_EQ(Sc({"delete", "Held"}).ExitCode, 0); // removed when it stops
    const TFollowed program = Program("Held");
    {
        // Another writer holds the records longer than the manager waits for them.
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(ServicesKeyPath, false));
        TRegistryTransaction held(registry, rtmWrite);
        Sc({"stop", "Held"});
        ASSERT_TRUE(WaitUntil(20000, [&] { return !program.Alive(); }));
        // Held until the manager has given up on the records, however soon the process ended.
        ASSERT_TRUE(WaitUntil(20000, [&] { return daemon_.Log().find("service database:") != std::string::npos; }))
            << daemon_.Log();
    }
    // The record stays, no longer marked: it can be deleted again.
    EXPECT_EQ(Query("Held").dwCurrentState, SERVICE_STOPPED) << daemon_.Log();
    EXPECT_EQ(Sc({"delete", "Held"}).ExitCode, 0);
    EXPECT_EQ(Sc({"query", "Held"}).ExitCode, ERROR_SERVICE_DOES_NOT_EXIST & 0xFF);
}

// Sends raw bytes as one packet on a new connection; the reply's error, or -1 when the daemon closed it.
long RawRequest(const std::string& Data)
{
    const int fd = ConnectScm();
    const timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    long result = -2;
    if (fd >= 0 && send(fd, Data.data(), Data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Data.size())) {
        TScMessage reply;
        const TScReceive received = ReceiveScMessage(fd, reply);
        result = received == TScReceive::Message ? static_cast<long>(reply.GetInt("error")) : -1;
    }
    close(fd);
    return result;
}

TEST_F(ServiceManagerTest, BadInputGetsAnErrorOrAClosedConnectionAndTheDaemonServesOn)
{
    CreateTestService("Fine", "");
    const auto query = [](const std::string& Name) {
        TScMessage request("query");
        request.Set("name", Name);
        return request.Encode();
    };
    const auto create = [](const std::string& Name) {
        TScMessage request("create");
        request.Set("name", Name);
        request.Set("image-path", "/bin/true");
        request.SetInt("type", SERVICE_WIN32_OWN_PROCESS);
        request.SetInt("start", SERVICE_DEMAND_START);
        request.SetInt("error-control", SERVICE_ERROR_NORMAL);
        return request.Encode();
    };
    std::string longest; // 255 characters, 510 bytes: a name the registry holds
    for (int i = 0; i < 255; ++i)
        longest += "\u00e4";
    std::string longestBeyondTheBmp; // 127 characters that count as two UTF-16 units each: 254
    for (int i = 0; i < 127; ++i)
        longestBeyondTheBmp += "\U0001F600";
    TScMessage unknown("format-disk");
    unknown.Set("name", "Fine");
    const std::pair<std::string, long> cases[] = {
        {"garbage\x01\x02", ERROR_INVALID_DATA},
        {std::string(200000, 'x'), ERROR_INVALID_DATA}, // a huge packet
        {query(std::string(300, 'a')), ERROR_INVALID_NAME},
        {query("../../etc"), ERROR_INVALID_NAME},
        {query(""), ERROR_INVALID_NAME},
        {create(std::string(256, 'a')), ERROR_INVALID_NAME}, // longer than a key's name may be
        {create(longest + "a"), ERROR_INVALID_NAME},
        {create("bad\xff\xfe\nname"), ERROR_INVALID_NAME},
        {create("bad\xc3"), ERROR_INVALID_NAME},
        {create(longest), ERROR_SUCCESS},
        {create(longestBeyondTheBmp + "\U0001F600"), ERROR_INVALID_NAME}, // 256 units
        {create(longestBeyondTheBmp + "a"), ERROR_SUCCESS},
        {unknown.Encode(), ERROR_INVALID_FUNCTION},
        {query("Fine"), ERROR_SUCCESS},
    };
    for (const auto& [data, error] : cases) {
        const long result = RawRequest(data);
        EXPECT_TRUE(result == error || (error != ERROR_SUCCESS && result == -1)) << data.substr(0, 40) << ": " << result;
    }
    EXPECT_EQ(Query("Fine").dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(daemon_.Log().find_first_of("\xff\xfe"), std::string::npos) << daemon_.Log(); // never raw
}

TEST_F(ServiceManagerTest, SimpleServiceThatIgnoresSigtermIsKilledAfterTheWaitHint)
{
    ASSERT_EQ(Sc({"create", "Stubborn", "type=", "simple", "binPath=", "/bin/sh -c \"trap '' TERM; exec sleep 60\""})
                  .ExitCode,
              0);
    ASSERT_EQ(Sc({"start", "Stubborn"}).ExitCode, 0);
    const TFollowed program = Program("Stubborn");
    ASSERT_TRUE(
        WaitUntil(2000, [&] { return ReadFile("/proc/" + std::to_string(program.Pid()) + "/comm") == "sleep\n"; }));
    ASSERT_EQ(Sc({"stop", "Stubborn"}).ExitCode, 0);
    EXPECT_EQ(Query("Stubborn").dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(Sc({"stop", "Stubborn"}).ExitCode, ERROR_SERVICE_CANNOT_ACCEPT_CTRL & 0xFF);
    EXPECT_TRUE(WaitForState("Stubborn", SERVICE_STOPPED, 15000));
    EXPECT_FALSE(program.Alive());
}

// With time-outs short enough to reach the paths that end services that do not end on their own.
// The time a service has for its first report stays as it is: a program may take that long to
// start on a loaded machine (an ASan build took 0.5 s under load).
class ServiceEndingTest : public ServiceManagerTest {
protected:
    ServiceEndingTest() : ServiceManagerTest(false, {"--stop-timeout=500", "--shutdown-timeout=500"}) {}
};

// With a reply time-out short enough to wait out, yet long enough for a program's start.
class ServiceReplyTimeoutTest : public ServiceManagerTest {
protected:
    ServiceReplyTimeoutTest() : ServiceManagerTest(false, {"--reply-timeout=2000"}) {}
};

// How the manager keeps each service's processes, with the short time-outs.
struct TTracking {
    const char* Name;
    std::string Option;
    std::vector<std::string> Wrapper; // runs the manager
    const char* Says;                 // in its log at the start
    bool FollowsEscapes; // finds what left the session, cleared its environment and lost its parent
};
void PrintTo(const TTracking& Tracking, std::ostream* Out) { *Out << Tracking.Name; }

class ServiceTrackingTest : public ServiceManagerTest, public testing::WithParamInterface<TTracking> {
protected:
    ServiceTrackingTest()
        : ServiceManagerTest(false,
                             {"--stop-timeout=500", "--shutdown-timeout=500", GetParam().Option},
                             GetParam().Wrapper)
    {
    }
};

TEST_P(ServiceTrackingTest, EverythingASimpleServiceStartedEndsWithIt)
{
    EXPECT_NE(daemon_.Log().find(GetParam().Says), std::string::npos) << daemon_.Log();
    std::vector<std::string> kinds = {"child", "session", "orphan"};
    if (GetParam().FollowsEscapes)
        kinds.push_back("escaped");
    ASSERT_EQ(Sc({"create", "Tree", "type=", "simple", "binPath=", TreeScript(kinds)}).ExitCode, 0);
    for (const bool atShutdown : {false, true}) {
        ASSERT_EQ(Sc({"start", "Tree"}).ExitCode, 0);
        const std::vector<TFollowed> started = StartedProcesses(kinds);
        if (atShutdown) {
            daemon_.Restart();
        } else {
            ASSERT_EQ(Sc({"stop", "Tree"}).ExitCode, 0);
            ASSERT_TRUE(WaitForState("Tree", SERVICE_STOPPED)) << daemon_.Log();
            EXPECT_EQ(Query("Tree").dwWin32ExitCode, 0u);
        }
        // Reported stopped only once all of it has ended.
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_FALSE(started[i].Alive()) << kinds[i] << (atShutdown ? " at the shutdown" : " at the stop");
    }
    // Told to stop (also by the manager's end), it did not fail.
    EXPECT_EQ(daemon_.Log().find("service Tree ended"), std::string::npos) << daemon_.Log();
    EXPECT_NE(daemon_.Log().find("service Tree stopped"), std::string::npos) << daemon_.Log();
}

TEST_P(ServiceTrackingTest, WhatAServiceProgramLeavesEndsWithIt)
{
    // A framework service's own child, at its stop and when the program ends by itself.
    // It waits for the child to ignore SIGTERM and give its number.
    const std::string child = folder_ + "/child.sh", ready = folder_ + "/ready";
    std::ofstream(child) << "rm -f " << ready << "; mkfifo " << ready << "\n"
                         << "sh -c 'trap \"\" TERM; echo $$ > " << folder_ << "/child.pid; echo > " << ready
                         << "; exec sleep 120' &\n"
                         << "read x < " << ready << "\n";
    const std::string spawn = "\"--spawn=/bin/sh " + child + "\"";
    CreateTestService("Parent", spawn);
    CreateTestService("Quitter", spawn, "--exit-in-start");
    ASSERT_EQ(Sc({"start", "Parent"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Parent", SERVICE_RUNNING));
    const TFollowed spawned = StartedProcess("child.pid");
    ASSERT_NE(spawned.Pid(), 0);
    ASSERT_EQ(Sc({"stop", "Parent"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Parent", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(spawned.Alive());
    EXPECT_EQ(Query("Parent").dwWin32ExitCode, 0u);

    Sc({"start", "Quitter"});
    const TFollowed quitterSpawned = StartedProcess("child.pid");
    ASSERT_NE(quitterSpawned.Pid(), 0);
    ASSERT_TRUE(WaitForState("Quitter", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(quitterSpawned.Alive());
    EXPECT_EQ(Query("Quitter").dwWin32ExitCode, ERROR_PROCESS_ABORTED); // its own end stands

    // A simple service's program that ends on its own, leaving a process that ignores SIGTERM:
    // the service is stopping until that is gone too.
    const std::string script = Script("leaver.sh", Process("left.pid", "child") + "exec sleep 1\n");
    ASSERT_EQ(Sc({"create", "Leaver", "type=", "simple", "binPath=", script}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Leaver"}).ExitCode, 0);
    const TFollowed left = StartedProcess("left.pid");
    ASSERT_NE(left.Pid(), 0);
    ASSERT_TRUE(WaitUntil(5000, [&] { return Query("Leaver").dwCurrentState != SERVICE_RUNNING; }));
    ASSERT_TRUE(WaitForState("Leaver", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(left.Alive());
    EXPECT_EQ(Query("Leaver").dwWin32ExitCode, 0u);
}

const TTracking Trackings[] = {
    {"Cgroup2", "--tracking=cgroup2", {}, "kept in a control group (cgroup2)", true},
    {"Cgroup1", "--tracking=cgroup1", {}, "kept in a control group (cgroup1)", true},
    {"Session", "--tracking=session", {}, "a service's processes are found by their session and parents", false},
    {"WithoutTheRightToMount", "--tracking=auto", {"setpriv", "--bounding-set", "-sys_admin", "--inh-caps", "-sys_admin"},
     "no control group can be used", false},
};
std::string TrackingName(const testing::TestParamInfo<TTracking>& Info) { return Info.param.Name; }
INSTANTIATE_TEST_SUITE_P(, ServiceTrackingTest, testing::ValuesIn(Trackings), TrackingName);

TEST_P(ServiceTrackingTest, AfterTheManagerWasKilledWhatAServiceLeftEndsWithItsProgram)
{
    // What it leaves: by session, a process that stayed in the program's session and process
    // group, with its environment.
    const std::string script =
        Script("keeper.sh", Process("left.pid", GetParam().FollowsEscapes ? "escaped" : "child") + "exec sleep 120\n");
    ASSERT_EQ(Sc({"create", "Keeper", "type=", "simple", "binPath=", script}).ExitCode, 0);

    // The program ends while no manager runs: the next one ends what it left.
    ASSERT_EQ(Sc({"start", "Keeper"}).ExitCode, 0);
    const TFollowed left = StartedProcess("left.pid");
    ASSERT_NE(left.Pid(), 0);
    const TFollowed program = Program("Keeper");
    daemon_.RestartAfterKill([&] {
        program.Kill();
        EXPECT_TRUE(WaitUntil(5000, [&] { return !program.Alive(); }));
    });
    EXPECT_EQ(Query("Keeper").dwCurrentState, SERVICE_STOPPED);
    EXPECT_FALSE(left.Alive()) << daemon_.Log();

    // The program ends after the next manager took it over: the service stops once what it left
    // has gone (it ignores SIGTERM, so it goes at the stop time-out).
    ASSERT_EQ(Sc({"start", "Keeper"}).ExitCode, 0);
    const TFollowed leftAgain = StartedProcess("left.pid");
    ASSERT_NE(leftAgain.Pid(), 0);
    daemon_.RestartAfterKill();
    ASSERT_EQ(Query("Keeper").dwCurrentState, SERVICE_RUNNING) << daemon_.Log();
    Program("Keeper").Kill();
    ASSERT_TRUE(WaitForState("Keeper", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(leftAgain.Alive());
}

TEST_F(ServiceReplyTimeoutTest, AServiceThatNeverReportsIsEndedAtTheReplyTimeout)
{
    ASSERT_EQ(Sc({"create", "Silent", "binPath=", "/bin/sleep 120"}).ExitCode, 0);
    EXPECT_EQ(Sc({"start", "Silent"}).ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT & 0xFF);
    ASSERT_TRUE(WaitForState("Silent", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_EQ(Query("Silent").dwWin32ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT);
    EXPECT_EQ(Sc({"start", "Silent"}).ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT & 0xFF); // it can start again
}

TEST_F(ServiceReplyTimeoutTest, AControlNotAnsweredInTimeFailsAndTheServiceTakesControlsAgain)
{
    CreateTestService("Slow", "--slow-controls=4000");
    ASSERT_EQ(Sc({"start", "Slow"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Slow", SERVICE_RUNNING));
    EXPECT_EQ(Sc({"interrogate", "Slow"}).ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT & 0xFF);
    EXPECT_EQ(Query("Slow").dwCurrentState, SERVICE_RUNNING);
    // The interrogation's late answer comes while the stop waits for its own: it answers
    // nothing. The stop is taken all the same and ends the service.
    EXPECT_EQ(Sc({"stop", "Slow"}).ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT & 0xFF);
    EXPECT_TRUE(WaitForState("Slow", SERVICE_STOPPED, 20000)) << daemon_.Log();
    EXPECT_EQ(Query("Slow").dwWin32ExitCode, 0u);
}

TEST_F(ServiceEndingTest, AManagerStartedAfterOneWasKilledTakesOverWhatItStarted)
{
    ASSERT_EQ(Sc({"create", "Sleeper", "type=", "simple", "binPath=", "/bin/sleep 120"}).ExitCode, 0);
    ASSERT_EQ(Sc({"create", "Other", "type=", "simple", "binPath=", "/bin/sleep 120"}).ExitCode, 0);
    CreateTestService("Framework", "");
    ASSERT_EQ(Sc({"start", "Sleeper"}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Framework"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Framework", SERVICE_RUNNING));
    const TFollowed sleeper = Program("Sleeper");
    const TFollowed framework = Program("Framework");
    // A process of someone else under a listed name, with another start time: neither taken nor ended.
    const pid_t stranger = fork();
    if (stranger == 0) {
        execl("/bin/sleep", "sleep", "120", nullptr);
        _exit(127);
    }
    std::ofstream(RuntimeDir() + "/scm.state", std::ios::app) << stranger << " 1 1 Other\n";

    daemon_.RestartAfterKill();
    const SERVICE_STATUS_PROCESS adopted = Query("Sleeper");
    EXPECT_EQ(adopted.dwCurrentState, SERVICE_RUNNING) << daemon_.Log();
    EXPECT_EQ(adopted.dwProcessId, static_cast<DWORD>(sleeper.Pid()));
    EXPECT_EQ(Sc({"start", "Sleeper"}).ExitCode, ERROR_SERVICE_ALREADY_RUNNING & 0xFF);
    // The framework service lost its control channel: it is ended, and may start again.
    ASSERT_TRUE(WaitForState("Framework", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(framework.Alive());
    EXPECT_EQ(Query("Other").dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger ended";

    ASSERT_EQ(Sc({"stop", "Sleeper"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Sleeper", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(sleeper.Alive());
    EXPECT_EQ(Query("Sleeper").dwWin32ExitCode, 0u);
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
}

TEST_F(ServiceEndingTest, GroupsARootServiceMakesBelowItsOwnEndWithIt)
{
    if (daemon_.Log().find("control group (cgroup2)") == std::string::npos)
        GTEST_SKIP() << "the manager keeps no cgroup2 groups here";
    // It makes a group below its own, where a process that ignores SIGTERM goes.
    const std::string script = Script("nested.sh", "own=$(sed -n 's/^0:://p' /proc/self/cgroup)\n"
                                                   "root=$(grep -m1 ' - cgroup2 ' /proc/self/mountinfo | cut -d' ' -f5)\n"
                                                   "mkdir \"$root$own/inner\" || exit 1\n"
                                                   "sh -c 'echo $$ > \"$0/cgroup.procs\"; trap \"\" TERM; echo $$ > " +
                                                       folder_ +
                                                       "/inner.pid; exec sleep 120' \"$root$own/inner\" &\n"
                                                       "exec sleep 120\n");
    ASSERT_EQ(Sc({"create", "Nested", "type=", "simple", "binPath=", script}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Nested"}).ExitCode, 0);
    const TFollowed inner = StartedProcess("inner.pid");
    ASSERT_NE(inner.Pid(), 0) << daemon_.Log();
    ASSERT_NE(ReadFile("/proc/" + std::to_string(inner.Pid()) + "/cgroup").find("/NESTED/inner"), std::string::npos);
    ASSERT_EQ(Sc({"stop", "Nested"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Nested", SERVICE_STOPPED)) << daemon_.Log();
    EXPECT_FALSE(inner.Alive());
}

// A manager killed, and the next one started with another --tracking.
struct TTrackingChange {
    const char* Name;
    std::string First, Then; // the option of the manager that is killed, and of the next
    const char* Kept;        // what the next one says it does: the first one's tracking
    const char* Asked;       // what a manager after a clean stop says it does: the tracking asked for
    bool FollowsEscapes;     // the first tracking finds what left the session, cleared its environment and lost its parent
};
void PrintTo(const TTrackingChange& Change, std::ostream* Out) { *Out << Change.Name; }

class ServiceTrackingChangeTest : public ServiceManagerTest, public testing::WithParamInterface<TTrackingChange> {
protected:
    ServiceTrackingChangeTest()
        : ServiceManagerTest(false, {"--stop-timeout=500", "--shutdown-timeout=500", GetParam().First})
    {
    }
};

TEST_P(ServiceTrackingChangeTest, TheNextManagerKeepsTheTrackingOfTheRunItTakesOverAndLeavesNothing)
{
    std::vector<std::string> kinds = {"child", "session"};
    if (GetParam().FollowsEscapes)
        kinds.insert(kinds.end(), {"orphan", "escaped"});
    ASSERT_EQ(Sc({"create", "Tree", "type=", "simple", "binPath=", TreeScript(kinds)}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Tree"}).ExitCode, 0);
    const std::vector<TFollowed> started = StartedProcesses(kinds);

    daemon_.UseArguments({"--stop-timeout=500", "--shutdown-timeout=500", GetParam().Then});
    daemon_.RestartAfterKill();
    const std::string log = daemon_.Log();
    const size_t taking = log.find("the run it takes over kept its services' processes with " + GetParam().First);
    EXPECT_NE(taking, std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().Kept, taking), std::string::npos) << log;
    EXPECT_EQ(Query("Tree").dwCurrentState, SERVICE_RUNNING) << log;
    ASSERT_EQ(Sc({"stop", "Tree"}).ExitCode, 0);
    ASSERT_TRUE(WaitForState("Tree", SERVICE_STOPPED)) << daemon_.Log();
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_FALSE(started[i].Alive()) << kinds[i] << "\n" << daemon_.Log();

    // After a clean stop (which fails the test for any group left), the tracking asked for holds.
    const size_t before = daemon_.Log().size();
    daemon_.Restart();
    EXPECT_NE(daemon_.Log().find(GetParam().Asked, before), std::string::npos) << daemon_.Log();
    EXPECT_EQ(daemon_.Log().find("the run it takes over", before), std::string::npos) << daemon_.Log();
}

const char* const InCgroup2 = "kept in a control group (cgroup2)";
const char* const InCgroup1 = "kept in a control group (cgroup1)";
const char* const BySession = "found by their session and parents";
const TTrackingChange TrackingChanges[] = {
    {"Cgroup2ThenSession", "--tracking=cgroup2", "--tracking=session", InCgroup2, BySession, true},
    {"SessionThenCgroup2", "--tracking=session", "--tracking=cgroup2", BySession, InCgroup2, false},
    {"Cgroup1ThenCgroup2", "--tracking=cgroup1", "--tracking=cgroup2", InCgroup1, InCgroup2, true},
    {"Cgroup2ThenCgroup1", "--tracking=cgroup2", "--tracking=cgroup1", InCgroup2, InCgroup1, true},
};
std::string TrackingChangeName(const testing::TestParamInfo<TTrackingChange>& Info) { return Info.param.Name; }
INSTANTIATE_TEST_SUITE_P(, ServiceTrackingChangeTest, testing::ValuesIn(TrackingChanges), TrackingChangeName);

TEST_F(ServiceManagerTest, AManagerThatCannotTrackAsTheRunItTakesOverDoesNotStart)
{
    if (daemon_.Log().find("kept in a control group (cgroup2)") == std::string::npos)
        GTEST_SKIP() << "the manager keeps no cgroup2 groups here";
    ASSERT_EQ(Sc({"create", "Sleeper", "type=", "simple", "binPath=", "/bin/sleep 120"}).ExitCode, 0);
    ASSERT_EQ(Sc({"start", "Sleeper"}).ExitCode, 0);
    const DWORD program = Query("Sleeper").dwProcessId;
    daemon_.RestartAfterKill([] {
        // Without the right to mount, a manager could find the services' processes only by session.
        const TCommandResult refused = RunCommand({"timeout", "10", "setpriv", "--bounding-set", "-sys_admin",
                                                   "--inh-caps", "-sys_admin", ToolPath("tikkora-scm")});
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_NE(refused.Err.find("the run it takes over kept its services' processes in cgroup2 control groups, "
                                   "which cannot be used"),
                  std::string::npos)
            << refused.Err;
    });
    // The services wait for a manager that can take them over.
    EXPECT_EQ(Query("Sleeper").dwProcessId, program) << daemon_.Log();
}

// A socket in the manager's place that another user listens on (as where a link in the state
// folder led root's tools into that user's folder) is no manager: nothing is sent to it, so that
// it learns no command line and gives no answer that is believed.
TEST(ServiceManagerPeer, AnotherUsersSocketInTheManagersPlaceIsNoManager)
{
    UseFreshStateFolder();
    ASSERT_TRUE(ForceDirectories(RuntimeDir()));
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(BindUnixSocket(listener, ScmSocketPath()));
    int heard[2];
    ASSERT_EQ(pipe(heard), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The peer's credentials are those of the process that listens: nobody's.
        if (!BecomeUser(nobody->pw_uid, nobody->pw_gid) || listen(listener, 8) != 0)
            _exit(2);
        // Tells the test that it listens, then the size of each request it is sent, and closes
        // the connection.
        [[maybe_unused]] ssize_t n = write(heard[1], "r", 1);
        for (;;) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            char request[65536];
            const ssize_t size = recv(connection, request, sizeof request, 0);
            n = write(heard[1], &size, sizeof size);
            close(connection);
        }
    }
    close(heard[1]);
    char ready = 0;
    if (read(heard[0], &ready, 1) != 1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "nobody's process did not come to listen";
    }
    const TCommandResult query = RunCommand({ToolPath("tikkora-sc"), "query", "TikkoraSync"});
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(query.ExitCode, RPC_S_SERVER_UNAVAILABLE % 256) << query.Out;
    ssize_t size = 0;
    std::string sizes;
    while (read(heard[0], &size, sizeof size) == static_cast<ssize_t>(sizeof size))
        sizes += std::to_string(size) + " ";
    EXPECT_EQ(sizes.find_first_not_of("0 "), std::string::npos) << "requests of these sizes went to nobody's socket: " << sizes;
    close(heard[0]);
    close(listener);
}

TEST(ServiceManagerLock, ASecondManagerStaysOutWhileTheLockIsHeld)
{
    UseFreshStateFolder();
    ASSERT_TRUE(ForceDirectories(RuntimeDir()));
    const int lock = open((RuntimeDir() + "/scm.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const TCommandResult second = RunCommand({"timeout", "10", ToolPath("tikkora-scm")});
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_NE(second.Err.find("another service manager runs"), std::string::npos) << second.Err;
    EXPECT_FALSE(std::filesystem::exists(ScmSocketPath()));
    close(lock);
}

} // namespace
