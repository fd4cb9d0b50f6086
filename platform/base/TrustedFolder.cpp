#include "TrustedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The names of Path below "/", ".." taking away the name before it.
bool PathNames(const std::string& Path, std::vector<std::string>& Names, std::string& Why)
{
    std::string path = Path;
    if (path.empty()) {
        Why = "no folder named";
        return false;
    }
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            Why = Path + ": " + std::strerror(errno);
            return false;
        }
        path = std::string(cwd) + "/" + path;
    }
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, end - at);
        if (name == "..") {
            if (!Names.empty())
                Names.pop_back();
        } else if (!name.empty() && name != ".") {
            Names.push_back(name);
        }
        at = end + 1;
    }
    return true;
}

// Why the object St, met as Shown, is no folder that only root and the trusted users could change;
// Reached: it is the folder itself, not one on the way, shared as Share says.
std::string Refusal(const std::string& Shown, const struct stat& St, uid_t Trusted, bool Reached, TFolderShare Share)
{
    if (S_ISLNK(St.st_mode))
        return Shown + " is a symbolic link";
    if (!S_ISDIR(St.st_mode))
        return Shown + " is not a folder";
    if (St.st_uid != 0 && St.st_uid != geteuid() && St.st_uid != Trusted)
        return Shown + " belongs to another user (" + std::to_string(St.st_uid) + ")";
    const bool sticky = (!Reached || Share == fsSticky) && (St.st_mode & S_ISVTX);
    if ((St.st_mode & S_IWOTH) && !sticky)
        return Shown + " may be written by others";
    if ((St.st_mode & S_IWGRP) && !sticky && !(Reached && Share == fsGroup))
        return Shown + " may be written by its group";
    return {};
}

} // namespace

TTrustedFolder::TTrustedFolder(const std::string& Path, uid_t Trusted, unsigned MakeMode, unsigned ParentMode,
                               TFolderShare Share)
{
    std::vector<std::string> names;
    if (!PathNames(Path, names, why_))
        return;
    std::string shown = "/";
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0;; ++i) {
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            why_ = shown + ": " + std::strerror(errno);
            break;
        }
        const bool reached = i == names.size();
        if (std::string why = Refusal(shown, st, Trusted, reached, Share); !why.empty()) {
            why_ = std::move(why);
            break;
        }
        if (reached) {
            fd_ = fd;
            return;
        }
        const char* name = names[i].c_str();
        shown += (i == 0 ? "" : "/") + names[i];
        const bool lastName = i + 1 == names.size();
        int next = openat(fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const bool absent = next < 0 && errno == ENOENT;
        const unsigned mode = lastName ? MakeMode : ParentMode;
        if (absent && mode != 0) {
            // Made here, or by someone else meanwhile: whose it is, the check says. The rights
            // are set past the umask while the name is still the one made (the folder it is in
            // passed the checks: no one else can have swapped it).
            const bool madeHere = mkdirat(fd, name, mode) == 0 && fchmodat(fd, name, mode, 0) == 0;
            if (madeHere || errno == EEXIST) {
                made_ = madeHere && lastName;
                next = openat(fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        const int error = errno;
        close(fd);
        fd = next;
        errno = error;
        missing_ = fd < 0 && absent;
    }
    if (fd >= 0)
        close(fd);
    made_ = false;
}

TTrustedFolder::~TTrustedFolder()
{
    if (fd_ >= 0)
        close(fd_);
}

bool OwnedAlone(int Fd)
{
    struct stat st {};
    return fstat(Fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}
