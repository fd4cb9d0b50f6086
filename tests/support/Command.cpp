/*
 * Runs the quoted arguments as one std::system line, stdin from /dev/null, stdout and stderr into
 * files of a fresh test folder that are read back afterwards.
 */
#include "Command.h"

#include <cstdlib>
#include <sys/wait.h>

#include "TestEnvironment.h"

std::string ShellQuote(const std::string& Text)
{
    std::string quoted = "'";
    for (char c : Text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

TCommandResult RunCommand(const std::vector<std::string>& Args)
{
    const std::string folder = MakeTestFolder("command-output");
    std::string line;
    for (const std::string& arg : Args)
        line += ShellQuote(arg) + " ";
    line += "</dev/null >" + folder + "/out 2>" + folder + "/err";
    const int status = std::system(line.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, ReadFile(folder + "/out"), ReadFile(folder + "/err")};
}
