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
//
// Two roots show keys of the others, as on Windows: HKEY_CLASSES_ROOT is the machine's
// HKEY_LOCAL_MACHINE\Software\Classes (the classes of the user's own store are not merged in),
// and HKEY_USERS holds the calling user's store under the user's id (the decimal user id, in
// place of Windows' security id), so HKEY_USERS\<uid> is that user's HKEY_CURRENT_USER. Other
// users' stores are not there, and nothing can be stored elsewhere under HKEY_USERS.

#include <cstdint>
#include <string>
#include <vector>

#include "RegistryStore.h"

enum HKEY : uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000,
    HKEY_CURRENT_USER = 0x80000001,
    HKEY_LOCAL_MACHINE = 0x80000002,
    HKEY_USERS = 0x80000003,
};

inline constexpr const char* SettingsHivePath = "System\\CurrentControlSet\\Services\\TikkoraSync\\Settings";

struct THiveMount {
    HKEY Root;
    std::vector<std::string> Path; // key names from the root to the mount point
    THiveFile File;
    // Where the mount point sits in the store: its top, or, for a root that shows a key of
    // another (HKEY_CLASSES_ROOT), that key's path in the store.
    std::vector<std::string> Base = {};
    // A view of a hive mounted elsewhere too: its mount point cannot be deleted through it.
    bool Alias = false;
};

// Key names of a path: separated by "\", empty ones (a leading "\", doubled "\") dropped.
std::vector<std::string> SplitKeyPath(const std::string& Path);
std::string JoinKeyPath(const std::vector<std::string>& Names);

// The hives of this machine and user (they follow TIKKORA_ROOT).
std::vector<THiveMount> HiveMounts();

// The hive a key belongs to: the deepest mount whose path begins the key's path (names compared
// in their folded form). Inside is the key's path in the store: the mount's Base and the rest of
// the path below the mount point. False for a key of no hive.
bool FindHive(HKEY Root, const std::vector<std::string>& Path, THiveMount& Hive, std::vector<std::string>& Inside);
