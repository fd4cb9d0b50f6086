#include "Program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int ExitCodeOf(int Status)
{
    if (WIFEXITED(Status))
        return WEXITSTATUS(Status);
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : -1;
}

} // namespace

TProgramResult RunProgram(const std::vector<std::string>& Arguments, int TimeoutMs)
{
    TProgramResult result;
    if (Arguments.empty()) {
        result.Output = "no program to run";
        return result;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.Output = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    for (const std::string& argument : Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        result.Output = Arguments[0] + ": " + std::strerror(spawned);
        return result;
    }
    result.Started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.TimedOut = true;
            break;
        }
        pollfd readable{out[0], POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // every writer has closed: the program (and what it started) is done writing
        result.Output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // It may close its output before it ends: it still has until the deadline.
    int status = 0;
    bool reaped = false;
    while (!result.TimedOut && !reaped) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0 && errno != EINTR) {
            status = -1; // reaped elsewhere: gone, its status unknown
            reaped = true;
        }
        reaped = reaped || ended == pid;
        if (reaped || ended < 0)
            continue;
        if (std::chrono::steady_clock::now() >= deadline)
            result.TimedOut = true;
        else
            usleep(10000);
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.ExitCode = status == -1 ? -1 : ExitCodeOf(status);
    return result;
}
