/*
 * Reads, writes and removes service records in the registry, one key per service under
 * ServicesKeyPath. Read accepts a key only when it opens and holds an integer "Type". It fills in
 * defaults for missing values and returns the key name as stored. Names lists each subkey that
 * Read accepts, so settings keys without "Type" are skipped. Write and Remove each make their
 * changes inside a registry write transaction that is committed at the end.
 */
#include "ServiceDatabase.h"

#include "Registry.h"
#include "RegistryNames.h"
#include "rtl/Exceptions.h"

namespace {

// For example, "svc" gives ServicesKeyPath followed by "\svc".
std::string KeyOf(const std::string& Name) { return std::string(ServicesKeyPath) + "\\" + Name; }

} // namespace

bool TServiceDatabase::Read(const std::string& Name, TServiceConfig& Config) const
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A key without an integer "Type" is settings only, not a service.
    if (!registry.OpenKeyReadOnly(KeyOf(Name)) || registry.GetDataType("Type") != rdInteger)
        return false;
    // The transaction is held until Read returns, around every value read below.
    TRegistryTransaction snapshot(registry, rtmRead);
    // The key's name as first spelt, whichever spelling found it.
    Config.Name = Name;
    TRegistry services;
    services.SetRootKey(HKEY_LOCAL_MACHINE);
    // The stored spelling of a matching subkey replaces Name. When the Services key cannot be
    // opened, Name stays as the caller asked.
    if (services.OpenKeyReadOnly(ServicesKeyPath))
        for (const std::string& stored : services.GetKeyNames())
            if (SameKeyName(stored, Name))
                Config.Name = stored;
    Config.Type = static_cast<DWORD>(registry.ReadInteger("Type"));
    // Missing values get the same defaults TServiceConfig starts with.
    Config.Start = registry.ValueExists("Start") ? static_cast<DWORD>(registry.ReadInteger("Start")) : SERVICE_DEMAND_START;
    Config.ErrorControl = registry.ValueExists("ErrorControl") ? static_cast<DWORD>(registry.ReadInteger("ErrorControl"))
                                                               : SERVICE_ERROR_NORMAL;
    Config.ImagePath = registry.ReadString("ImagePath");
    // With no "DisplayName" value, the stored key name serves.
    Config.DisplayName = registry.ValueExists("DisplayName") ? registry.ReadString("DisplayName") : Config.Name;
    Config.ObjectName = registry.ValueExists("ObjectName") ? registry.ReadString("ObjectName") : "LocalSystem";
    return true;
}

void TServiceDatabase::Write(const TServiceConfig& Config)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // true creates the key when it is missing.
    if (!registry.OpenKey(KeyOf(Config.Name), true))
        throw ERegistryException("Failed to create key " + Config.Name);
    TRegistryTransaction transaction(registry, rtmWrite);
    registry.WriteInteger("Type", static_cast<int32_t>(Config.Type));
    registry.WriteInteger("Start", static_cast<int32_t>(Config.Start));
    registry.WriteInteger("ErrorControl", static_cast<int32_t>(Config.ErrorControl));
    // ImagePath is written as an expandable string.
    registry.WriteExpandString("ImagePath", Config.ImagePath);
    registry.WriteString("DisplayName", Config.DisplayName);
    registry.WriteString("ObjectName", Config.ObjectName);
    // When any write above throws, Commit is never reached.
    transaction.Commit();
}

void TServiceDatabase::Remove(const std::string& Name)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(KeyOf(Name), false))
        return;
    bool hasSubkeys = false;
    {
        TRegistryTransaction transaction(registry, rtmWrite);
        // Every value goes, including values that Write did not set.
        for (const std::string& value : registry.GetValueNames())
            registry.DeleteValue(value);
        hasSubkeys = !registry.GetKeyNames().empty();
        transaction.Commit();
    }
    // The key is closed before it is deleted.
    registry.CloseKey();
    if (!hasSubkeys)
        registry.DeleteKey(KeyOf(Name));
}

std::vector<std::string> TServiceDatabase::Names() const
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    std::vector<std::string> names;
    if (!registry.OpenKeyReadOnly(ServicesKeyPath))
        return names;
    for (const std::string& name : registry.GetKeyNames()) {
        TServiceConfig config;
        // Read drops keys without "Type" and returns the stored spelling.
        if (Read(name, config))
            names.push_back(config.Name);
    }
    return names;
}
