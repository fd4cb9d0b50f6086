// Running another program for a bounded time.

#include <gtest/gtest.h>

#include <chrono>

#include "os/Program.h"

namespace {

TEST(Program, OutputExitStatusAndTheBound)
{
    const TProgramResult done = RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, 5000);
    EXPECT_TRUE(done.Started);
    EXPECT_FALSE(done.TimedOut);
    EXPECT_EQ(done.ExitCode, 3);
    EXPECT_EQ(done.Output, "out\nerr\n");

    const auto begun = std::chrono::steady_clock::now();
    const TProgramResult hung = RunProgram({"sleep", "30"}, 300);
    EXPECT_TRUE(hung.TimedOut);
    EXPECT_EQ(hung.ExitCode, 128 + 9);
    // One that closes its output and goes on is held to the same bound.
    const TProgramResult quiet = RunProgram({"sh", "-c", "exec >&- 2>&-; sleep 30"}, 300);
    EXPECT_TRUE(quiet.TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));

    const TProgramResult missing = RunProgram({"/nonexistent/program"}, 1000);
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.Output, "/nonexistent/program: No such file or directory");
}

} // namespace
