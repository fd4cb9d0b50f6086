#pragma once
// Runs another program (a tool, a helper, a peer) and collects what it printed.

#include <string>
#include <vector>

struct TCommandResult {
    int ExitCode; // 128 + signal number when a signal ended it
    std::string Out, Err;
};

// Runs Args[0] with the other arguments (through the shell, each argument quoted).
TCommandResult RunCommand(const std::vector<std::string>& Args);
// The text in single quotes for the shell.
std::string ShellQuote(const std::string& Text);
