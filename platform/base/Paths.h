#pragma once
// Where the system keeps its state. TIKKORA_ROOT moves all of it under one folder
// (tests and the README's run command use that); otherwise the usual system places.

#include <string>

// Machine-wide stores (registry hives, configuration): $TIKKORA_ROOT/lib or /var/lib/tikkora.
std::string MachineStateDir();
// Run-time files (sockets, pid files, the simulated clock): $TIKKORA_ROOT/run or /run/tikkora.
std::string RuntimeDir();
// The calling user's store: $TIKKORA_ROOT/user/<uid> or $XDG_CONFIG_HOME/tikkora (~/.config/tikkora,
// the home taken from the user database when HOME is not set).
std::string UserStateDir();
// The service's daily logs: $TIKKORA_ROOT/log or /var/log/tikkora.
std::string LogStateDir();
// The desktop's autostart entries for all users: $TIKKORA_ROOT/autostart or /etc/xdg/autostart.
std::string AutostartDir();
// Whether TIKKORA_ROOT moves the state under one folder. The programs then leave the machine's
// own services alone too (no systemd unit is stopped, disabled or started).
bool StateRootMoved();
// The full path of the running program.
std::string ProgramFileName();
// The file name of the running program, without its folder.
std::string ProgramName();
// The folder of the running program, with a trailing "/".
std::string ProgramFolder();
// The folder of the program's data (hosts.dat, Language/, Help/), with a trailing "/": for a
// program installed into <prefix>/lib/tikkora, <prefix>/share/tikkora; otherwise (a program of
// the build tree) the program's own folder.
std::string DataFolder();
// The same for a program in ProgramFolder.
std::string DataFolderOf(const std::string& ProgramFolder);
// The file Name in Folder (with a trailing "/"), its name matched without regard to the case of
// ASCII letters, as Windows finds "0000040A.ini" for "0000040a.ini": Folder + Name when that is a
// file, else the first in name order of the files whose names differ from it only in case, else
// Folder + Name (for a file that is not there).
std::string FindFileIgnoringCase(const std::string& Folder, const std::string& Name);

// Creates a folder and its missing parents with the given mode; true when it exists afterwards.
bool ForceDirectories(const std::string& Path, unsigned Mode = 0755);
