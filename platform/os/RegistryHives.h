#pragma once
// Where the registry's keys are kept. As on Windows, hives are mounted at key paths; each is
// a store of its own whose file rights decide who may read and write it:
//   HKEY_LOCAL_MACHINE                      machine store: root writes, root and the group
//                                           "tikkora" read (whoever can write a service's
//                                           ImagePath runs code as root)
//   HKEY_LOCAL_MACHINE\<SettingsHivePath>   the time service's settings: root and the group
//                                           "tikkora" read and write (members run the panel)
//   HKEY_CURRENT_USER                       the calling user's own store
//   HKEY_LOCAL_MACHINE\<KeyboardLayoutsPath> the keyboard-layout names: facts the project
//                                           ships, read-only for everyone
//   HKEY_LOCAL_MACHINE\<LanguageTagsPath>    language tags and names, and
//   HKEY_CURRENT_USER\<InternationalPath>    the user's locale: read-only (LanguageNames.h)
//   HKEY_CURRENT_USER\<ShellFoldersPath>     the user's folders: read-only (ShellFolders.h)
// Without the group "tikkora" on the machine those stores belong to root alone.

#include <cstdint>
#include <string>
#include <vector>

#include "RegistryStore.h"

enum HKEY : uint32_t {
    HKEY_CURRENT_USER = 0x80000001,
    HKEY_LOCAL_MACHINE = 0x80000002,
};

inline constexpr const char* SettingsHivePath = "System\\CurrentControlSet\\Services\\TikkoraSync\\Settings";

struct THiveMount {
    HKEY Root;
    std::vector<std::string> Path; // key names from the root to the mount point
    THiveFile File;
};

// Key names of a path: separated by "\", empty ones (a leading "\", doubled "\") dropped.
std::vector<std::string> SplitKeyPath(const std::string& Path);
std::string JoinKeyPath(const std::vector<std::string>& Names);

// The hives of this machine and user (they follow TIKKORA_ROOT).
std::vector<THiveMount> HiveMounts();

// The hive a key belongs to: the deepest mount whose path begins the key's path (names compared
// in their folded form). Inside is the rest of the path, below the mount point. False for a root
// that has no hive.
bool FindHive(HKEY Root, const std::vector<std::string>& Path, THiveMount& Hive, std::vector<std::string>& Inside);
