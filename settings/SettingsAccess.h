#pragma once
// What this process may do with the settings key: the panel and the wizard tell a user who may not
// keep (or not even read) the settings why the defaults show and changes are not kept.

enum TSettingsAccess {
    saWrite, // also when that cannot be told before a save, as for a key that is not there yet
    saRead,
    saNone // the key is there but closed to this user: Load leaves the defaults
};

TSettingsAccess SettingsAccess();
