/*
 * Finds out what this process may do with the settings key: write unless write access is denied,
 * else read, else nothing.
 */
#include "SettingsAccess.h"

#include "Settings.h"
#include "os/Registry.h"
#include "os/WinError.h"

TSettingsAccess SettingsAccess()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(SettingsKey, false) || reg.LastError() != ERROR_ACCESS_DENIED)
        return saWrite;
    return reg.OpenKeyReadOnly(SettingsKey) ? saRead : saNone;
}
