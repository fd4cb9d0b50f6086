#include "StateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "ServiceAccountId.h"
#include "TikkoraGroup.h"

namespace {

// Once per process and reason: a program may look at a folder again and again (the simulated
// clock at each reading until it finds its file).
void SayRefused(const std::string& Path, const std::string& Why)
{
    static std::mutex lock;
    static std::set<std::string> said;
    const std::string line = "The state folder " + Path + " is not used: " + Why;
    std::lock_guard guard(lock);
    if (said.insert(line).second)
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

TStateFolder::TStateFolder(const std::string& Path, unsigned Mode, TFolderShare Share)
    : folder_(Path, ServiceAccountUid(), Mode, Mode != 0 ? 0755 : 0, Share)
{
    // (The group is looked up only for a folder shared with it: a lookup may ask other databases.)
    const gid_t group = Share == fsGroup ? TikkoraGroup() : static_cast<gid_t>(-1);
    struct stat st {};
    if (!folder_.IsOpen())
        why_ = folder_.Why();
    else if (Share != fsGroup)
        return;
    else if (folder_.Made() && group != static_cast<gid_t>(-1) &&
             fchownat(folder_.Fd(), "", static_cast<uid_t>(-1), group, AT_EMPTY_PATH) != 0)
        why_ = Path + ": " + std::strerror(errno);
    else if (fstat(folder_.Fd(), &st) != 0)
        why_ = Path + ": " + std::strerror(errno);
    else if ((st.st_mode & S_IWGRP) && st.st_gid != group && st.st_gid != 0 && st.st_gid != getegid())
        why_ = Path + " may be written by its group (" + std::to_string(st.st_gid) + ")";
    else
        return;
    if (!folder_.Missing())
        SayRefused(Path, why_);
}
