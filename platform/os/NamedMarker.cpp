#include "NamedMarker.h"

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/TrustedFolder.h"
#include "base/Paths.h"
#include "base/ServiceAccountId.h"
#include "base/StateFolder.h"

namespace {

// Path opened as a folder of the user's alone (made 0700 when missing, with its missing parents
// with ParentMode unless 0): every folder on the way root's or the user's (root's: also the
// service's account's, as on the way to any state folder) and no link, the folder itself the
// user's and closed to everyone else. Nothing is made or opened through a folder another user
// could change.
bool OpenPrivateFolder(const std::string& Path, unsigned ParentMode, std::optional<TTrustedFolder>& Folder)
{
    Folder.emplace(Path, geteuid() == 0 ? ServiceAccountUid() : geteuid(), 0700, ParentMode);
    if (Folder->IsOpen() && OwnedAlone(Folder->Fd()))
        return true;
    Folder.reset();
    return false;
}

// The user's folder for markers, opened in Folder; its path in Path. False when there is none.
// Each user has one place, found the same way however the program was started, that no other
// user can make first: root's is in the machine's run-time folder; another user's is in the
// run-time folder the session gives (XDG_RUNTIME_DIR, where that is the user's own), else in the
// one the login gives the user (/run/user/<uid>, whose folder only root makes), else in the
// user's store.
bool OpenMarkerFolder(std::optional<TTrustedFolder>& Folder, std::string& Path)
{
    std::vector<std::pair<std::string, unsigned>> candidates;
    if (geteuid() == 0) {
        const TStateFolder runtime(RuntimeDir(), 0755);
        if (runtime.IsOpen())
            candidates.emplace_back(RuntimeDir() + "/markers", 0);
    } else {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
            candidates.emplace_back(std::string(runtime) + "/tikkora", 0);
        candidates.emplace_back("/run/user/" + std::to_string(geteuid()) + "/tikkora", 0);
        candidates.emplace_back(UserStateDir(), 0755); // its parents made as the store's are
    }
    for (const auto& [candidate, parentMode] : candidates)
        if (OpenPrivateFolder(candidate, parentMode, Folder)) {
            Path = candidate;
            return true;
        }
    return false;
}

} // namespace

std::string TNamedMarker::Folder()
{
    std::optional<TTrustedFolder> folder;
    std::string path;
    OpenMarkerFolder(folder, path);
    return path;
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
    std::optional<TTrustedFolder> folder;
    std::string path;
    if (!OpenMarkerFolder(folder, path)) {
        error_ = "no private run-time folder";
        return;
    }
    const std::string file = FileNameOf(Name);
    path += "/" + file;
    fd_ = openat(folder->Fd(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
