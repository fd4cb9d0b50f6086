#include "Hostlist.h"

#include "rtl/IniFiles.h"

std::vector<THostEntry> ReadWizardHosts(const std::string& HostsPath)
{
    std::vector<THostEntry> hosts;
    const std::string path = HostsFileToRead(HostsPath);
    if (path.empty())
        return hosts;
    const TIniFile file(path);
    for (int code = 0; code < HostProtocolCount; ++code)
        for (THostEntry& host : ReadHostSection(file, code)) {
            // The value up to its first ";" (the panel splits it from the right).
            host.Description = host.Description.substr(0, host.Description.find(';'));
            host.Country.clear();
            host.State.clear();
            hosts.push_back(std::move(host));
        }
    return hosts;
}
