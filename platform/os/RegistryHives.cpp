/*
 * Lays out where registry keys live and finds the store for a key path. HiveMounts builds the
 * fixed list of mounted stores, then AddAlias appends copies of them shown under HKEY_CLASSES_ROOT
 * and HKEY_USERS. FindHive rebuilds that list on every call, picks the deepest mount that begins
 * the key's path, and turns the rest of the path into the key's path inside the store.
 */
#include "RegistryHives.h"

#include <algorithm>
#include <unistd.h>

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

namespace {

// The mounts of Root below From shown again below To of another root, and the one that shows
// From itself when a mount holds it.
void AddAlias(std::vector<THiveMount>& Mounts, HKEY Root, const std::vector<std::string>& From, HKEY AliasRoot,
              const std::vector<std::string>& To)
{
    // Taken before the loop, so aliases appended inside it are not aliased again.
    const size_t count = Mounts.size();
    for (size_t i = 0; i < count; ++i) {
        const THiveMount& mount = Mounts[i];
        if (mount.Root != Root)
            continue;
        const size_t common = std::min(mount.Path.size(), From.size());
        // Only the shared prefix is compared, so a mount passes when it lies at or below From, or
        // when From lies inside it.
        if (!std::equal(mount.Path.begin(), mount.Path.begin() + static_cast<long>(common), From.begin(), SameKeyName))
            continue;
        THiveMount alias = mount;
        alias.Root = AliasRoot;
        alias.Alias = true;
        alias.Path = To;
        // For the classes alias, the machine store mounted at the top gets Base Software\Classes
        // and an empty Path under HKEY_CLASSES_ROOT; a mount deeper than From keeps its names
        // below From.
        if (mount.Path.size() > From.size())
            alias.Path.insert(alias.Path.end(), mount.Path.begin() + static_cast<long>(From.size()), mount.Path.end());
        else
            alias.Base.insert(alias.Base.end(), From.begin() + static_cast<long>(mount.Path.size()), From.end());
        Mounts.push_back(std::move(alias));
    }
}

} // namespace

std::vector<THiveMount> HiveMounts()
{
    const std::string machine = MachineStateDir();
    std::vector<THiveMount> mounts = {
        {HKEY_LOCAL_MACHINE, {}, {machine, "machine.db", 0755, 0640, true}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(SettingsHivePath), {machine + "/settings", "settings.db", 02770, 0660, true}},
        {HKEY_CURRENT_USER, {}, {UserStateDir(), "user.db", 0700, 0600, false}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(KeyboardLayoutsPath), {"", "keyboard-layouts", 0, 0, false, &KeyboardLayoutFacts()}},
        {HKEY_LOCAL_MACHINE, SplitKeyPath(LanguageTagsPath), {"", "language-tags", 0, 0, false, &LanguageTagFacts()}},
        {HKEY_CURRENT_USER, SplitKeyPath(InternationalPath), {"", "international", 0, 0, false, &InternationalFacts()}},
        {HKEY_CURRENT_USER, SplitKeyPath(ShellFoldersPath), {"", "shell-folders", 0, 0, false, &ShellFolderFacts()}},
    };
    AddAlias(mounts, HKEY_LOCAL_MACHINE, {"Software", "Classes"}, HKEY_CLASSES_ROOT, {});
    // From is empty, so every HKEY_CURRENT_USER mount reappears under HKEY_USERS with the user id
    // put in front of its path.
    AddAlias(mounts, HKEY_CURRENT_USER, {}, HKEY_USERS, {std::to_string(getuid())});
    return mounts;
}

bool FindHive(HKEY Root, const std::vector<std::string>& Path, THiveMount& Hive, std::vector<std::string>& Inside)
{
    bool found = false;
    for (THiveMount& mount : HiveMounts()) {
        const bool under = mount.Root == Root && mount.Path.size() <= Path.size() &&
                           std::equal(mount.Path.begin(), mount.Path.end(), Path.begin(), SameKeyName);
        // Strict > keeps the first of equally deep mounts; a key below SettingsHivePath resolves
        // to settings.db rather than machine.db.
        if (under && (!found || mount.Path.size() > Hive.Path.size())) {
            Hive = std::move(mount);
            found = true;
        }
    }
    if (found) {
        // HKEY_CLASSES_ROOT\CLSID, for example, gives Inside Software\Classes\CLSID.
        Inside = Hive.Base;
        Inside.insert(Inside.end(), Path.begin() + static_cast<long>(Hive.Path.size()), Path.end());
    }
    return found;
}
