#pragma once
// A folder that no one but root and the users a program trusts can change or swap. Where a
// program makes files as root, a folder on the way that another user may change lets that user
// send them elsewhere: a symbolic link to /etc, or a folder of their own put in its place.
//
// The folder is opened from "/" one name at a time, following no symbolic link, and every folder
// is checked as it is met: it must belong to root, the process's effective user or the trusted
// user, and no one else may write it. A folder on the way that has the sticky bit (as /tmp) may
// be writable by all, since there only an entry's owner may remove or rename it; the folder itself
// may not. Files are then made through the descriptor, never by the path again. ".." is taken
// by its name (the folder before it), which is where it leads when no link is followed.

#include <string>
#include <sys/types.h>

class TTrustedFolder {
public:
    // Opens Path (a relative one from the working folder). With MakeMode, the folder is made with
    // that mode where it is missing and the checks hold, and so are its missing parents unless
    // MakeParents is false; a name another user made first in a sticky folder is refused as theirs.
    TTrustedFolder(const std::string& Path, uid_t Trusted, unsigned MakeMode = 0, bool MakeParents = true);
    ~TTrustedFolder();
    TTrustedFolder(const TTrustedFolder&) = delete;
    TTrustedFolder& operator=(const TTrustedFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The folder's descriptor (opened O_PATH), for the *at calls; -1 when it did not open.
    int Fd() const { return fd_; }
    // Whether the folder itself was made here.
    bool Made() const { return made_; }
    // Why it did not open: "/tmp/x is a symbolic link", "/srv/log belongs to another user (1000)",
    // "/srv may be written by others", "/srv/log: No such file or directory".
    const std::string& Why() const { return why_; }

private:
    int fd_ = -1;
    bool made_ = false;
    std::string why_;
};
