#include "NamedMarker.h"

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"

namespace {

// Makes the folder (0700) when missing; true when it is a folder of the user that no one else may
// enter.
bool PrivateFolder(const std::string& Path)
{
    if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string TNamedMarker::Folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && PrivateFolder(std::string(runtime) + "/tikkora"))
        return std::string(runtime) + "/tikkora";
    const std::string tmp = "/tmp/tikkora-" + std::to_string(geteuid());
    if (PrivateFolder(tmp))
        return tmp;
    // Another user made that name first: the user's store, where no one else can.
    const std::string store = UserStateDir();
    ForceDirectories(store, 0700);
    return PrivateFolder(store) ? store : "";
}

std::string TNamedMarker::FileNameOf(const std::string& Name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : Name) {
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !file.empty()))
            file += static_cast<char>(c);
        else
            file += {'%', hex[c >> 4], hex[c & 15]};
    }
    return file.substr(0, 200) + ".lock";
}

TNamedMarker::TNamedMarker(const std::string& Name)
{
    const std::string folder = Folder();
    if (folder.empty()) {
        error_ = "no private run-time folder";
        return;
    }
    const std::string path = folder + "/" + FileNameOf(Name);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error_ = path + ": " + (fd_ < 0 ? std::strerror(errno) : "not a file of this user");
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return;
    }
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        alreadyExisted_ = true;
        break;
    }
}

TNamedMarker::~TNamedMarker()
{
    if (fd_ >= 0)
        close(fd_);
}
