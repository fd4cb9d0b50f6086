#pragma once
// A folder that no one but root and the users a program trusts can change or swap. Where a
// program makes files as root, a folder on the way that another user may change lets that user
// send them elsewhere: a symbolic link to /etc, or a folder of their own put in its place.
//
// The folder is opened from "/" one name at a time, following no symbolic link, and every folder
// is checked as it is met: it must belong to root, the process's effective user or the trusted
// user, and no one else may write it. A folder on the way that has the sticky bit (as /tmp) may
// be writable by all, since there only an entry's owner may remove or rename it; the folder itself
// may not, unless it is shared (below). Files are then made through the descriptor, never by the
// path again. ".." is taken by its name (the folder before it), which is where it leads when no
// link is followed.

#include <string>
#include <sys/types.h>

// Who besides its owner may write the folder itself, as its purpose gives it.
enum TFolderShare {
    fsOwner,  // no one else
    fsGroup,  // its group too (whose group that is, the caller judges)
    fsSticky, // everyone, with the sticky bit (only an entry's owner may remove or rename it)
};

class TTrustedFolder {
public:
    // Opens Path (a relative one from the working folder). With MakeMode, the folder is made with
    // that mode (exactly, past the umask) where it is missing and the checks hold, and so are its
    // missing parents with ParentMode unless that is 0; a name another user made first in a sticky
    // folder is refused as theirs.
    TTrustedFolder(const std::string& Path, uid_t Trusted, unsigned MakeMode = 0, unsigned ParentMode = 0,
                   TFolderShare Share = fsOwner);
    ~TTrustedFolder();
    TTrustedFolder(const TTrustedFolder&) = delete;
    TTrustedFolder& operator=(const TTrustedFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The folder's descriptor (opened O_PATH), for the *at calls; -1 when it did not open.
    int Fd() const { return fd_; }
    // Whether the folder itself was made here.
    bool Made() const { return made_; }
    // It did not open because a folder on the way, or itself, is not there (and was not to be
    // made, or could not be): nothing was refused.
    bool Missing() const { return missing_; }
    // Why it did not open: "/tmp/x is a symbolic link", "/srv/log belongs to another user (1000)",
    // "/srv may be written by others", "/srv/log: No such file or directory".
    const std::string& Why() const { return why_; }

private:
    int fd_ = -1;
    bool made_ = false;
    bool missing_ = false;
    std::string why_;
};

// Whether the object at Fd belongs to this process's (effective) user and is closed to everyone else.
bool OwnedAlone(int Fd);
