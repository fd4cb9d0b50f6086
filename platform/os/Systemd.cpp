/*
 * Detects systemd as process 1 and runs systemctl with flags that keep it from paging output or
 * prompting for a password.
 */
#include "Systemd.h"

#include <fstream>

bool SystemdRuns()
{
    std::ifstream comm("/proc/1/comm");
    std::string name;
    return std::getline(comm, name) && name == "systemd";
}

TProgramResult Systemctl(const std::vector<std::string>& Arguments, int TimeoutMs)
{
    std::vector<std::string> command = {"systemctl", "--no-pager", "--no-ask-password"};
    command.insert(command.end(), Arguments.begin(), Arguments.end());
    return RunProgram(command, TimeoutMs);
}
