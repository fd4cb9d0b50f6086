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
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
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

// Why someone other than root or the account could change what Program runs; empty when nobody
// can. Resolved (its real path in RealPath, which is then what runs) so that no link can be
// swapped between this check and the start.
std::string UnsafeProgram(const std::string& Program, uid_t Account, std::string& RealPath)
{
    char resolved[PATH_MAX];
    // A program that is not there is left to the start, which reports it missing.
    if (!realpath((Program.front() == '/' ? Program : "/" + Program).c_str(), resolved)) {
        RealPath = Program;
        return {};
    }
    RealPath = resolved;
    for (std::string path = RealPath;; path = path.substr(0, std::max<size_t>(path.rfind('/'), 1))) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return path + ": " + strerror(errno);
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if (st.st_uid != 0 && st.st_uid != Account)
            return path + " belongs to user " + std::to_string(st.st_uid) + ", neither root nor the service's account";
        if ((st.st_mode & S_IWOTH) && !sticky)
            return path + " may be written by anyone";
        if ((st.st_mode & S_IWGRP) && !sticky)
            return path + " may be written by its group";
        if (path == "/")
            return {};
    }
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
enum TChildFailure : int { cfAccount = 1, cfExec = 2 };

[[noreturn]] void FailChild(int Pipe, TChildFailure Stage)
{
    const int report[2] = {Stage, errno};
    [[maybe_unused]] ssize_t written = write(Pipe, report, sizeof report);
    _exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeService(const TAccount& Account, bool SwitchAccount, int Channel, int DevNull, int Pipe,
                                const char* Program, char* const* Argv, char* const* Environment)
{
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    setsid();
    // Out of the way of the channel's fixed number first.
    Pipe = fcntl(Pipe, F_DUPFD_CLOEXEC, ChildChannelFd + 1);
    dup2(DevNull, STDIN_FILENO);
    if (Channel >= 0) {
        if (Channel == ChildChannelFd)
            fcntl(Channel, F_SETFD, 0);
        else
            dup2(Channel, ChildChannelFd); // the copy is not closed on exec
        close_range(ChildChannelFd + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    } else {
        close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    }
    if (SwitchAccount && (setgroups(Account.Groups.size(), Account.Groups.data()) != 0 ||
                          setgid(Account.Gid) != 0 || setuid(Account.Uid) != 0))
        FailChild(Pipe, cfAccount);
    if (chdir("/") != 0)
        FailChild(Pipe, cfExec);
    umask(022);
    execve(Program, Argv, Environment);
    FailChild(Pipe, cfExec);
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
                          bool WithChannel, TServiceProcess& Process)
{
    std::vector<std::string> arguments = SplitImagePath(QuoteImagePath(ImagePath));
    if (arguments.empty() || arguments.front().empty())
        return ERROR_INVALID_PARAMETER;
    TAccount account;
    if (!LookUpAccount(ObjectName, account))
        return ERROR_SERVICE_LOGON_FAILED;
    std::string program;
    if (const std::string unsafe = UnsafeProgram(arguments.front(), account.Uid, program); !unsafe.empty()) {
        Process.Failure = "others may change its program " + arguments.front() + ": " + unsafe;
        return ERROR_ACCESS_DENIED;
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
        BecomeService(account, !IsLocalSystemAccount(ObjectName), channel[1], devNull, pipeFds[1], program.c_str(),
                      argv.data(), envp.data());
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
