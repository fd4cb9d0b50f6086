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

#include "TrustedFolder.h"
#include "base/Paths.h"

namespace {

// Path opened as a TTrustedFolder of the user's alone (made 0700 when missing, with its missing
// parents when MakeParents): every folder on the way root's or the user's and no link, the folder
// itself the user's and closed to everyone else. Nothing is made or opened through a folder
// another user could change.
bool OpenPrivateFolder(const std::string& Path, bool MakeParents, std::optional<TTrustedFolder>& Folder)
{
    Folder.emplace(Path, geteuid(), 0700, MakeParents);
    struct stat st {};
    if (Folder->IsOpen() && fstat(Folder->Fd(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        return true;
    Folder.reset();
    return false;
}

// The first of the user's run-time folders for markers that will do, opened in Folder; its path in
// Path. False when none will.
bool OpenMarkerFolder(std::optional<TTrustedFolder>& Folder, std::string& Path)
{
    // (The store's parents are made as the store is elsewhere; the run-time folders' exist.)
    std::vector<std::pair<std::string, bool>> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        candidates.emplace_back(std::string(runtime) + "/tikkora", false);
    // Another user may have made this name first: then the user's store, where no one else can.
    candidates.emplace_back("/tmp/tikkora-" + std::to_string(geteuid()), false);
    candidates.emplace_back(UserStateDir(), true);
    for (const auto& [candidate, makeParents] : candidates)
        if (OpenPrivateFolder(candidate, makeParents, Folder)) {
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
