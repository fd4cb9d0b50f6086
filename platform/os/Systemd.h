#pragma once
// systemd, where it runs the machine: whether it does, and its control tool.

#include <string>
#include <vector>

#include "Program.h"

// Whether process 1 is systemd.
bool SystemdRuns();
// Runs "systemctl --no-pager --no-ask-password" with Arguments, waiting at most TimeoutMs.
TProgramResult Systemctl(const std::vector<std::string>& Arguments, int TimeoutMs);
