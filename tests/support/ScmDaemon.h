#pragma once
// A service manager daemon (tikkora-scm) of the test's own, on the state folder TIKKORA_ROOT
// names when it is made: started by the constructor, ended by its pid in the destructor. What it and the services it
// starts write to stderr lands in a log file the test can read. Each time it has ended, the test
// fails if it left a control group behind (in a hierarchy its log says it used), and what it left
// is removed.

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The group id the daemon knows as "tikkora" when started WithOperatorGroup.
constexpr gid_t TestOperatorGid = 64999;

class TScmDaemon {
public:
    // Starts the daemon and waits until it serves its socket; a test fails when it does not.
    // WithOperatorGroup runs it in a private mount namespace whose /etc/group also holds the
    // group "tikkora" (TestOperatorGid): the machine's own groups stay as they are.
    // Arguments go to tikkora-scm (its time-outs and tracking); Wrapper is a command that runs it
    // (such as setpriv with fewer rights).
    explicit TScmDaemon(bool WithOperatorGroup = false, std::vector<std::string> Arguments = {},
                        std::vector<std::string> Wrapper = {});
    // SIGTERM, then SIGKILL if it has not ended within 20 s.
    ~TScmDaemon();
    TScmDaemon(const TScmDaemon&) = delete;
    TScmDaemon& operator=(const TScmDaemon&) = delete;

    // Ends the daemon (it ends its services) and starts a new one on the same state.
    void Restart();
    // Kills the daemon with SIGKILL (it ends nothing), runs WhileDown, and starts a new one on
    // the same state.
    void RestartAfterKill(const std::function<void()>& WhileDown = {});
    // The arguments of the daemons started from now on.
    void UseArguments(std::vector<std::string> Arguments) { arguments_ = std::move(Arguments); }
    pid_t Pid() const { return pid_; }
    std::string Log() const;

private:
    void Start();
    void Stop();
    // Fails the test for the control groups the daemon left, and removes them.
    void CheckGroupsLeft();

    pid_t pid_ = 0;
    std::string logPath_;
    std::string groupFile_; // empty: the machine's groups
    std::vector<std::string> arguments_;
    std::vector<std::string> wrapper_;
};

// The test service program built on the service framework (tests/services/TestService.cpp).
std::string TestServicePath();
// A copy of Program that other users (nobody) may run, wherever the build lives: in a folder below
// the test process's state folder, which becomes passable (0711) for them.
std::string CopyForOtherUsers(const std::string& Program);
// Waits up to TimeoutMs for Condition, checking every 20 ms; its last result.
bool WaitUntil(int TimeoutMs, const std::function<bool()>& Condition);
