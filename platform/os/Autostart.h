#pragma once
// Programs that start when a user logs in to a desktop, for all users: XDG autostart entries in
// /etc/xdg/autostart (or $TIKKORA_ROOT/autostart, base/Paths.h), the counterpart of a value of
// the local machine's key "Software\Microsoft\Windows\CurrentVersion\Run". Entry Name is the
// file Name + ".desktop" there.

#include <string>
#include <vector>

// Writes the entry Name, captioned Caption, that starts Program with Arguments (whole, through
// a new file). False when the folder does not exist (the machine starts nothing at login).
// Raises EOSError with the entry's path and the reason ("path: reason": the system's, or why the
// folder is refused as a state folder, base/StateFolder.h) when the entry cannot be written, and
// EConvertError for a name with a "/" or a text with a control character, which an entry cannot
// hold.
bool WriteAutostart(const std::string& Name, const std::string& Caption, const std::string& Program,
                    const std::vector<std::string>& Arguments);
// Removes the entry; false when there is none. Raises EOSError as above when it cannot be
// removed.
bool RemoveAutostart(const std::string& Name);
bool AutostartExists(const std::string& Name);

// The Exec value of a desktop entry that runs Program with Arguments: each argument quoted
// where the desktop entry rules ask for it, "%" doubled, and escaped as a string value.
std::string DesktopExec(const std::string& Program, const std::vector<std::string>& Arguments);
