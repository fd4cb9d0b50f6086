/*
 * Checks the run-time folder, the windows folder and the folders of the machine's store files,
 * stopping at the first one refused and reporting its reason.
 */
#include "MachineStateFolders.h"

#include "RegistryHives.h"
#include "WindowMessages.h"
#include "base/Paths.h"
#include "base/StateFolder.h"

bool MachineStateFoldersUsable(std::string& Why)
{
    const auto refused = [&Why](const TStateFolder& Folder) {
        if (Folder.IsOpen() || Folder.Missing())
            return false;
        Why = Folder.Why();
        return true;
    };
    if (refused(TStateFolder(RuntimeDir(), 0755)) || refused(TStateFolder(WindowsFolder(), 0, fsSticky)))
        return false;
    // Only HKEY_LOCAL_MACHINE mounts that are neither an Alias nor marked Facts are checked here.
    for (const THiveMount& mount : HiveMounts())
        if (mount.Root == HKEY_LOCAL_MACHINE && !mount.File.Facts && !mount.Alias &&
            refused(TStateFolder(mount.File.Folder, 0, mount.File.FolderShare())))
            return false;
    return true;
}
