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

#include "TestEnvironment.h"
#include "os/ServiceProtocol.h"

namespace {

bool Serving()
{
    const int fd = ConnectScm();
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

} // namespace

TScmDaemon::TScmDaemon(bool WithOperatorGroup) : logPath_(std::string(std::getenv("TIKKORA_ROOT")) + "/scm.log")
{
    if (WithOperatorGroup) {
        groupFile_ = std::string(std::getenv("TIKKORA_ROOT")) + "/group";
        std::ofstream(groupFile_) << std::ifstream("/etc/group").rdbuf() << "tikkora:x:" << TestOperatorGid << ":\n";
    }
    Start();
}

TScmDaemon::~TScmDaemon() { Stop(); }

void TScmDaemon::Start()
{
    const std::string program = ToolPath("tikkora-scm");
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        if (groupFile_.empty())
            execl(program.c_str(), program.c_str(), nullptr);
        else
            execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
                   "mount --bind \"$1\" /etc/group && exec \"$0\"", program.c_str(), groupFile_.c_str(), nullptr);
        _exit(127);
    }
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
    pid_ = 0;
}

void TScmDaemon::Restart()
{
    Stop();
    Start();
}

std::string TScmDaemon::Log() const { return ReadFile(logPath_); }

std::string TestServicePath() { return BuildDir() + "/tests/services/tikkora-test-service"; }

std::string CopyForOtherUsers(const std::string& Program)
{
    const std::filesystem::path folder = std::filesystem::path(TestStateRoot()) / "programs";
    std::filesystem::create_directories(folder);
    chmod(TestStateRoot().c_str(), 0711);
    chmod(folder.c_str(), 0755);
    const std::filesystem::path copy = folder / std::filesystem::path(Program).filename();
    std::filesystem::copy_file(Program, copy, std::filesystem::copy_options::skip_existing);
    chmod(copy.c_str(), 0755);
    return copy.string();
}

bool WaitUntil(int TimeoutMs, const std::function<bool()>& Condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return Condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
