#include "RegistryHives.h"

#include "KeyboardLayouts.h"
#include "LanguageNames.h"
#include "RegistryNames.h"
#include "ShellFolders.h"
#include "base/Paths.h"

std::vector<std::string> SplitKeyPath(const std::string& Path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= Path.size()) {
        size_t end = Path.find('\\', start);
        if (end == std::string::npos)
            end = Path.size();
        if (end > start)
            names.push_back(Path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string JoinKeyPath(const std::vector<std::string>& Names)
{
    std::string path;
    for (const std::string& name : Names)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

std::vector<THiveMount> HiveMounts()
{
    const std::string machine = MachineStateDir();
    return {
        {HKEY_LOCAL_MACHINE, {}, {machine, "machine.db", 0755, 0640, true}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(SettingsHivePath), {machine + "/settings", "settings.db", 02770, 0660, true}},
        {HKEY_CURRENT_USER, {}, {UserStateDir(), "user.db", 0700, 0600, false}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(KeyboardLayoutsPath), {"", "keyboard-layouts", 0, 0, false, &KeyboardLayoutFacts()}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(LanguageTagsPath), {"", "language-tags", 0, 0, false, &LanguageTagFacts()}},
        {HKEY_CURRENT_USER, SplitKeyPath(InternationalPath), {"", "international", 0, 0, false, &InternationalFacts()}},
        {HKEY_CURRENT_USER, SplitKeyPath(ShellFoldersPath), {"", "shell-folders", 0, 0, false, &ShellFolderFacts()}},
    };
}

bool FindHive(HKEY Root, const std::vector<std::string>& Path, THiveMount& Hive, std::vector<std::string>& Inside)
{
    bool found = false;
    for (THiveMount& mount : HiveMounts()) {
        const bool under = mount.Root == Root && mount.Path.size() <= Path.size() &&
                           std::equal(mount.Path.begin(), mount.Path.end(), Path.begin(), SameKeyName);
        if (under && (!found || mount.Path.size() > Hive.Path.size())) {
            Hive = std::move(mount);
            found = true;
        }
    }
    if (found)
        Inside.assign(Path.begin() + static_cast<long>(Hive.Path.size()), Path.end());
    return found;
}
