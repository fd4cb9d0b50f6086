#pragma once
// The resources of the network as Windows' enumeration gives them (WNetOpenEnum and
// WNetEnumResource): domains, servers and shares, each possibly a container of more. On Linux
// they are the SMB network seen through libsmbclient, browsed anonymously (empty credentials,
// never a prompt, nothing stored): workgroups are domains, servers servers, and file, printer
// and IPC shares shares. Remote names keep Windows' form: "WORKGROUP", "\\SERVER",
// "\\SERVER\SHARE".

#include <functional>
#include <string>
#include <vector>

enum TNetDisplayType { ndtOther, ndtDomain, ndtGeneric, ndtServer, ndtShare };

struct TNetResource {
    std::string LocalName, RemoteName, Comment, Provider;
    TNetDisplayType DisplayType = ndtOther;
    bool Container = false;
};

// What lists the resources below Container (the whole network for null); false when the
// container cannot be opened or listed.
using TNetResourceLister = std::function<bool(const TNetResource* Container, std::vector<TNetResource>& Items)>;

bool ListNetResources(const TNetResource* Container, std::vector<TNetResource>& Items);
// The SMB network's lister, the one in place unless another was set.
bool ListSmbNetResources(const TNetResource* Container, std::vector<TNetResource>& Items);
// Puts another lister in place (tests); null brings back the SMB network.
void SetNetResourceLister(TNetResourceLister Lister);
