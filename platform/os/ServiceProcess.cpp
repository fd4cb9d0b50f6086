#include "ServiceProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ServiceCommandLine.h"
#include "ServiceProgram.h"
#include "ServiceProtocol.h"
#include "rtl/Strings.h"

namespace {

constexpr int ChildChannelFd = 3;

std::string UserName(const std::string& ObjectName)
{
    return ObjectName.rfind(".\\", 0) == 0 ? ObjectName.substr(2) : ObjectName;
}

struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::vector<gid_t> Groups;
    std::string Name = "root";
    std::string Home = "/root";
};

bool LookUpAccount(const std::string& ObjectName, TAccount& Account)
{
    if (IsLocalSystemAccount(ObjectName)) {
        Account.Uid = getuid();
        Account.Gid = getgid();
        if (const passwd* self = getpwuid(Account.Uid)) {
            Account.Name = self->pw_name;
            Account.Home = self->pw_dir;
        }
        return true;
    }
    const passwd* user = getpwnam(UserName(ObjectName).c_str());
    if (!user)
        return false;
    Account.Uid = user->pw_uid;
    Account.Gid = user->pw_gid;
    Account.Name = user->pw_name;
    Account.Home = user->pw_dir;
    int count = 32;
    Account.Groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, Account.Groups.data(), &count) < 0) {
        Account.Groups.resize(static_cast<size_t>(count));
        getgrouplist(user->pw_name, user->pw_gid, Account.Groups.data(), &count);
    }
    Account.Groups.resize(static_cast<size_t>(count));
    return true;
}

std::vector<std::string> ServiceEnvironment(const std::string& ServiceName, const TAccount& Account, bool WithChannel)
{
    std::vector<std::string> environment = {
        std::string("PATH=") + ServicePath,
        "HOME=" + Account.Home,
        "USER=" + Account.Name,
        "LOGNAME=" + Account.Name,
        std::string(ServiceNameEnvironment) + "=" + ServiceName,
    };
    for (const char* name : {"TIKKORA_ROOT", "TIKKORA_CLOCK"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    if (WithChannel)
        environment.push_back(std::string(ServiceChannelEnvironment) + "=" + std::to_string(ChildChannelFd));
    return environment;
}

std::vector<char*> CStrings(std::vector<std::string>& Texts)
{
    std::vector<char*> pointers;
    for (std::string& text : Texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the child reports through the error pipe when it cannot become the service.
enum TChildFailure : int { cfAccount = 1, cfExec = 2, cfGroup = 3 };

// The descriptors the child is given: all close on exec.
struct TChildFds {
    int Group = -1;   // the process list of the service's control group, or -1
    int Program = -1; // what it runs
    int Script = -1;  // the script the interpreter reads, or -1
    int Channel = -1; // the service's end of the control channel, or -1
    int DevNull = -1;
    int Pipe = -1; // for the failure report
};

// Where the child's descriptors wait while it puts the ones it hands on in place.
constexpr int FirstParkedFd = 10;

// The number the script is handed on as: after the channel's.
int ScriptFdNumber(bool WithChannel) { return WithChannel ? ChildChannelFd + 1 : ChildChannelFd; }

[[noreturn]] void FailChild(int Pipe, TChildFailure Stage)
{
    const int report[2] = {Stage, errno};
    [[maybe_unused]] ssize_t written = write(Pipe, report, sizeof report);
    _exit(127);
}

int Park(int Fd) { return Fd >= 0 ? fcntl(Fd, F_DUPFD_CLOEXEC, FirstParkedFd) : -1; }

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeService(const TAccount& Account, bool SwitchAccount, TChildFds Fds, char* const* Argv,
                                char* const* Environment)
{
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    // Into the service's group before anything of it runs.
    if (Fds.Group >= 0 && write(Fds.Group, "0", 1) != 1)
        FailChild(Fds.Pipe, cfGroup);
    setsid();
    // Out of the way of the numbers handed on first.
    for (int* fd : {&Fds.Pipe, &Fds.Program, &Fds.Script, &Fds.Channel, &Fds.DevNull})
        *fd = Park(*fd);
    dup2(Fds.DevNull, STDIN_FILENO);
    // The copies are not closed on exec.
    if (Fds.Channel >= 0)
        dup2(Fds.Channel, ChildChannelFd);
    const int script = ScriptFdNumber(Fds.Channel >= 0);
    if (Fds.Script >= 0)
        dup2(Fds.Script, script);
    close_range(Fds.Script >= 0 ? script + 1 : script, ~0U, CLOSE_RANGE_CLOEXEC);
    if (SwitchAccount && (setgroups(Account.Groups.size(), Account.Groups.data()) != 0 ||
                          setgid(Account.Gid) != 0 || setuid(Account.Uid) != 0))
        FailChild(Fds.Pipe, cfAccount);
    if (chdir("/") != 0)
        FailChild(Fds.Pipe, cfExec);
    umask(022);
    // The kernel checks that the account may run a program it runs; a script is read by its
    // interpreter instead, so that check is made here.
    if (Fds.Script >= 0 && faccessat(script, "", X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0)
        FailChild(Fds.Pipe, cfExec);
    fexecve(Fds.Program, Argv, Environment);
    FailChild(Fds.Pipe, cfExec);
}

} // namespace

bool IsLocalSystemAccount(const std::string& ObjectName)
{
    return ObjectName.empty() || SameText(UserName(ObjectName), "LocalSystem");
}

std::string CanonicalAccountName(const std::string& ObjectName)
{
    return IsLocalSystemAccount(ObjectName) ? "LocalSystem" : UserName(ObjectName);
}

bool ServiceAccountExists(const std::string& ObjectName)
{
    TAccount account;
    return LookUpAccount(ObjectName, account);
}

DWORD StartServiceProcess(const std::string& ServiceName, const std::string& ImagePath, const std::string& ObjectName,
                          bool WithChannel, int GroupFd, TServiceProcess& Process)
{
    std::vector<std::string> arguments = ResolveImagePath(ImagePath);
    if (arguments.empty() || arguments.front().empty())
        return ERROR_INVALID_PARAMETER;
    TAccount account;
    if (!LookUpAccount(ObjectName, account))
        return ERROR_SERVICE_LOGON_FAILED;
    TCheckedProgram program;
    if (const DWORD error = CheckProgram(arguments, account.Uid, program); error != ERROR_SUCCESS) {
        Process.Failure = program.Failure;
        return error;
    }
    if (program.ScriptFd >= 0) {
        // As the kernel runs a script: the interpreter, its argument, the script, the arguments.
        arguments.front() = "/dev/fd/" + std::to_string(ScriptFdNumber(WithChannel));
        arguments.insert(arguments.begin(), program.Interpreter.begin(), program.Interpreter.end());
    }
    std::vector<std::string> environment = ServiceEnvironment(ServiceName, account, WithChannel);
    const std::vector<char*> argv = CStrings(arguments);
    const std::vector<char*> envp = CStrings(environment);

    int channel[2] = {-1, -1};
    if (WithChannel && socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0)
        return WinErrorFromErrno(errno);
    // The manager's end never blocks: a program the service started may hold the other end
    // open after the service ended, and a service may stop reading it.
    if (channel[0] >= 0)
        fcntl(channel[0], F_SETFL, O_NONBLOCK);
    int pipeFds[2] = {-1, -1};
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        const DWORD error = WinErrorFromErrno(errno);
        for (int fd : {channel[0], channel[1], devNull})
            if (fd >= 0)
                close(fd);
        return error;
    }

    const pid_t pid = fork();
    if (pid == 0)
        BecomeService(account, !IsLocalSystemAccount(ObjectName),
                      {GroupFd, program.Fd, program.ScriptFd, channel[1], devNull, pipeFds[1]}, argv.data(),
                      envp.data());
    const int forkErrno = errno;
    close(pipeFds[1]);
    close(devNull);
    if (channel[1] >= 0)
        close(channel[1]);

    DWORD error = pid < 0 ? WinErrorFromErrno(forkErrno) : ERROR_SUCCESS;
    int report[2] = {0, 0};
    ssize_t got = 0;
    if (pid > 0) {
        do
            got = read(pipeFds[0], report, sizeof report);
        while (got < 0 && errno == EINTR);
    }
    close(pipeFds[0]);
    if (got == static_cast<ssize_t>(sizeof report)) {
        error = report[0] == cfAccount ? ERROR_SERVICE_LOGON_FAILED : WinErrorFromErrno(report[1]);
        if (report[0] == cfGroup)
            Process.Failure = std::string("cannot join its control group: ") + std::strerror(report[1]);
        waitpid(pid, nullptr, 0);
    }
    if (error != ERROR_SUCCESS) {
        if (channel[0] >= 0)
            close(channel[0]);
        return error;
    }
    Process.Pid = pid;
    Process.Channel = channel[0];
    return ERROR_SUCCESS;
}
