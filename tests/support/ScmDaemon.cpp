/*
 * Runs a tikkora-scm of the test's own as a forked child whose output is appended to a log, and
 * waits until its socket accepts connections. Stop ends it with SIGTERM, falling back to SIGKILL,
 * then reads the log to find the control-group hierarchies it used and removes any groups left
 * there. Restart and RestartAfterKill reuse Start on the same log and state; WaitUntil is the
 * polling loop for all of these waits.
 */
#include "ScmDaemon.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "TestEnvironment.h"
#include "os/ServiceGroups.h"
#include "os/ServiceProtocol.h"

namespace {

// A successful connection means the daemon listens; the descriptor is closed at once.
bool Serving()
{
    const int fd = ConnectScm();
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

} // namespace

TScmDaemon::TScmDaemon(bool WithOperatorGroup, std::vector<std::string> Arguments, std::vector<std::string> Wrapper)
    : logPath_(std::string(std::getenv("TIKKORA_ROOT")) + "/scm.log"), arguments_(std::move(Arguments)),
      wrapper_(std::move(Wrapper))
{
    if (WithOperatorGroup) {
        groupFile_ = std::string(std::getenv("TIKKORA_ROOT")) + "/group";
        // The machine's /etc/group copied whole, with the tikkora group appended.
        std::ofstream(groupFile_) << std::ifstream("/etc/group").rdbuf() << "tikkora:x:" << TestOperatorGid << ":\n";
    }
    Start();
}

TScmDaemon::~TScmDaemon() { Stop(); }

void TScmDaemon::Start()
{
    std::vector<std::string> command;
    // In sh -c the tool path is $0 and the group file $1; shift drops the file so "$@" holds the
    // daemon's arguments, and the bind mount stays inside the new private namespace.
    if (!groupFile_.empty())
        command = {"unshare", "--mount",  "--propagation", "private", "sh", "-c",
                   "g=$1; shift; mount --bind \"$g\" /etc/group && exec \"$0\" \"$@\"",
                   ToolPath("tikkora-scm"), groupFile_};
    else
        command = {ToolPath("tikkora-scm")};
    command.insert(command.end(), arguments_.begin(), arguments_.end());
    command.insert(command.begin(), wrapper_.begin(), wrapper_.end());
    // The pointers refer into command's strings, which live until Start returns, past execvp.
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Opened with O_APPEND, so every restart writes into the same log; 127 marks a failed
        // exec.
        const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // ASSERT_ macros return from Start at once when they fail.
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitUntil(10000, Serving)) << "tikkora-scm did not serve its socket:\n" << Log();
}

void TScmDaemon::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitUntil(20000, [this, &status] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ADD_FAILURE() << "tikkora-scm did not end on SIGTERM";
    }
    // Zero makes a later Stop, such as the destructor's, do nothing.
    pid_ = 0;
    CheckGroupsLeft();
}

void TScmDaemon::CheckGroupsLeft()
{
    const std::string log = Log();
    for (const TProcessTracking kind : {ptCgroup2, ptCgroup1}) {
        // The log accumulates across restarts, so a hierarchy named by any earlier daemon is
        // checked too.
        if (log.find(std::string("kept in a control group (") + TrackingName(kind) + ")") == std::string::npos)
            continue;
        TServiceGroups groups;
        std::string why;
        if (!groups.Open(kind, why))
            continue; // none can be had now, so none is left
        for (const std::string& group : groups.Groups()) {
            ADD_FAILURE() << "tikkora-scm left the control group " << group << " (" << TrackingName(kind) << ")";
            // Retries SIGKILL for up to 5 s until Signal returns an empty result, then removes the
            // group.
            WaitUntil(5000, [&] { return groups.Signal(group, SIGKILL).empty(); });
            groups.Remove(group);
        }
        groups.Close();
    }
}

void TScmDaemon::Restart()
{
    Stop();
    Start();
}

// No CheckGroupsLeft here: a daemon killed this way ends none of its services.
void TScmDaemon::RestartAfterKill(const std::function<void()>& WhileDown)
{
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    if (WhileDown)
        WhileDown();
    Start();
}

std::string TScmDaemon::Log() const { return ReadFile(logPath_); }

std::string TestServicePath() { return BuildDir() + "/tests/services/tikkora-test-service"; }

std::string CopyForOtherUsers(const std::string& Program)
{
    const std::filesystem::path folder = std::filesystem::path(TestStateRoot()) / "programs";
    std::filesystem::create_directories(folder);
    // 0711 lets other users pass through the state folder without listing it.
    chmod(TestStateRoot().c_str(), 0711);
    chmod(folder.c_str(), 0755);
    const std::filesystem::path copy = folder / std::filesystem::path(Program).filename();
    // skip_existing makes a second call return the earlier copy as it is.
    std::filesystem::copy_file(Program, copy, std::filesystem::copy_options::skip_existing);
    chmod(copy.c_str(), 0755);
    return copy.string();
}

bool WaitUntil(int TimeoutMs, const std::function<bool()>& Condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        // Checks once more at the deadline, so a condition that became true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return Condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
