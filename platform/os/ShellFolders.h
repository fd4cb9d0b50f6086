#pragma once
// The user's shell folders, served read-only where Windows keeps them
// (HKEY_CURRENT_USER\<ShellFoldersPath>), from the XDG user folders (user-dirs.dirs) and base
// folders: "DeskTop", "Personal", "My Pictures", "Templates" (when user-dirs names them),
// "AppData" ($XDG_CONFIG_HOME), "Local AppData" ($XDG_DATA_HOME), "Cache" ($XDG_CACHE_HOME) and
// "Fonts" (the data folder's fonts). The other names Windows has there have no counterpart.

#include <vector>

#include "RegistryStore.h"

inline constexpr const char* ShellFoldersPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Read once per process.
const std::vector<TRegistryFact>& ShellFolderFacts();
