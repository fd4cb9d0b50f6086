#pragma once
// The panel's autostart entry "TikkoraSync": the panel of a program folder, started at every
// user's login with "-tray". The setup wizard writes it and removes it again; the panel's settings
// write it or remove it by fAutoStart. (See os/Autostart.h for where entries live and what raises.)

#include <string>

// Writes the entry for TikkoraCfg in Folder (with or without a trailing "/"); false when the
// folder of the entries does not exist.
bool WritePanelAutostart(const std::string& Folder);
// Removes the entry; false when there was none.
bool RemovePanelAutostart();
bool PanelAutostartExists();
