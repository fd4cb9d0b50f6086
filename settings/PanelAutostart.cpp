/*
 * Writes, removes and checks one autostart entry, all under EntryName; the written entry runs
 * TikkoraCfg from the given folder with "-tray".
 */
#include "PanelAutostart.h"

#include "os/Autostart.h"

namespace {

constexpr char EntryName[] = "TikkoraSync";

} // namespace

bool WritePanelAutostart(const std::string& Folder)
{
    const std::string separator = !Folder.empty() && Folder.back() == '/' ? "" : "/";
    return WriteAutostart(EntryName, "Tikkora", Folder + separator + "TikkoraCfg", {"-tray"});
}

bool RemovePanelAutostart() { return RemoveAutostart(EntryName); }

bool PanelAutostartExists() { return AutostartExists(EntryName); }
