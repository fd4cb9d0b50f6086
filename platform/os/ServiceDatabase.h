#pragma once
// The manager's service records, kept as Windows keeps them: one key per service under
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services, with the values Type, Start,
// ErrorControl, ImagePath, DisplayName and ObjectName. A key is a service only while it holds
// "Type": a service's settings key may exist below it before the service is installed and
// stays after it is removed.

#include <string>
#include <vector>

#include "WinSvc.h"

constexpr const char* ServicesKeyPath = "\\System\\CurrentControlSet\\Services";

struct TServiceConfig {
    std::string Name; // the key's name, as first spelled
    std::string DisplayName;
    DWORD Type = SERVICE_WIN32_OWN_PROCESS;
    DWORD Start = SERVICE_DEMAND_START;
    DWORD ErrorControl = SERVICE_ERROR_NORMAL;
    std::string ImagePath;
    std::string ObjectName = "LocalSystem";
};

// Registry failures raise ERegistryException.
class TServiceDatabase {
public:
    // False when Name is no service.
    bool Read(const std::string& Name, TServiceConfig& Config) const;
    // Creates or rewrites the record (other values of the key, such as Description, stay).
    void Write(const TServiceConfig& Config);
    // Removes the service's values; its subkeys stay, and the key goes once it has none.
    void Remove(const std::string& Name);
    std::vector<std::string> Names() const;
};
