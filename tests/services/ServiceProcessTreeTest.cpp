// The service manager's look at the process table while processes come and go, as they do on
// any machine: a process that ends between the opening and the reading of its /proc entry is
// passed over, and never ends the manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <thread>
#include <vector>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ServiceProcessTree.h"

namespace {

TEST(ServiceProcessTree, ProcessesEndingDuringAScanArePassedOver)
{
    // Children that end and are collected as fast as they come, for three seconds of scans.
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (int i = 0; i < 8; ++i)
        churn.emplace_back([&] {
            while (!stop) {
                const pid_t child = fork();
                if (child == 0)
                    _exit(0);
                waitpid(child, nullptr, 0);
            }
        });
    const pid_t lasting = fork();
    if (lasting == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // gone with the test, however it ends
        pause();
        _exit(0);
    }
    bool found = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<pid_t> below = DescendantProcesses(getpid());
        found = found && std::find(below.begin(), below.end(), lasting) != below.end();
    }
    stop = true;
    for (std::thread& thread : churn)
        thread.join();
    kill(lasting, SIGKILL);
    waitpid(lasting, nullptr, 0);
    EXPECT_TRUE(found) << "a process that lasts is found in every scan";
}

} // namespace
