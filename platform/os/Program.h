#pragma once
// Running another program (a system tool such as systemctl) and waiting for it, for a bounded
// time: its argument list without a shell, its output collected.

#include <string>
#include <vector>

struct TProgramResult {
    bool Started = false;  // false: it could not be run (Output says why)
    bool TimedOut = false; // it did not end within the time-out and was killed
    int ExitCode = -1;     // its exit status, or 128 + the number of the signal that ended it
    std::string Output;    // what it wrote to standard output and standard error
};

// Runs Arguments[0], found on PATH when it holds no "/", with standard input from /dev/null.
// After TimeoutMs it is killed (SIGKILL to its process).
TProgramResult RunProgram(const std::vector<std::string>& Arguments, int TimeoutMs);
