#pragma once
// A folder of the system's state (Paths.h: the machine's stores, the run-time files, the logs, the
// autostart entries, a user's store). Root's programs make and write files there, so a folder that
// someone else put there or can change (a link that another user made as "run", a folder of
// theirs) would have root write wherever that user chose.
//
// So it is opened as a TTrustedFolder whose trusted user is the time service's account: no link on
// the way, every folder root's, the caller's or the account's, and none that anyone else may write
// (a sticky one on the way excepted); it is made, with its missing parents (0755), only where those
// checks hold. Files in it are made through its descriptor, or by their path right after: no one but
// root, the caller and the account can change a folder on that path, so it leads where the check
// went. A refusal is said on standard error, once per process and reason.

#include <string>

#include "TrustedFolder.h"

class TStateFolder {
public:
    // Opens Path; where it is missing, makes it with Mode (exactly) unless that is 0. With fsGroup
    // its group may write it too: made, it gets the group "tikkora" where the machine has it, and
    // it is taken only when its group is that, root's or the caller's own. With fsSticky anyone may add to it.
    TStateFolder(const std::string& Path, unsigned Mode = 0, TFolderShare Share = fsOwner);
    TStateFolder(const TStateFolder&) = delete;
    TStateFolder& operator=(const TStateFolder&) = delete;

    bool IsOpen() const { return why_.empty(); }
    // The folder's descriptor (O_PATH), for the *at calls; -1 when it did not open.
    int Fd() const { return IsOpen() ? folder_.Fd() : -1; }
    bool Made() const { return folder_.Made(); }
    // It, or a folder on its way, is not there (and was not to be made): nothing was refused.
    bool Missing() const { return folder_.Missing(); }
    // Why it did not open ("/srv/state/run is a symbolic link").
    const std::string& Why() const { return why_; }

private:
    TTrustedFolder folder_;
    std::string why_;
};
