#pragma once
// The wizard's server list: the known time servers of hosts.dat (or of hosts.bak when only that
// exists), section by section in the order of their protocol codes.

#include <string>
#include <vector>

struct THostRow {
    std::string Name;
    std::string Description; // the value up to its first ";"
    int Code;                // the host protocol code of its section
    bool operator==(const THostRow&) const = default;
};

// The section and the name shown for a host protocol code 0..5.
const char* HostSection(int Code);
const char* ProtocolName(int Code);

// The rows of the file in Folder (with a trailing "/"); none when neither file exists.
std::vector<THostRow> ReadHostFile(const std::string& Folder);
