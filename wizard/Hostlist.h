#pragma once
// The wizard's server list: the known time servers of hosts.dat (or of hosts.bak when only that
// exists; the file the panel keeps, panel/HostsFile.h), section by section in the order of their
// protocol codes. Unlike the panel's list it shows no country or state, and a description ends at
// its first ";".

#include <string>
#include <vector>

#include "panel/HostsFile.h"

std::vector<THostEntry> ReadWizardHosts(const std::string& HostsPath);
