#include "ServiceGroups.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "RegistryNames.h"
#include "base/Clock.h"
#include "base/Paths.h"

namespace {

constexpr const char* TopFolder = "tikkora";
// How long Signal waits for the kernel to freeze a group (a process in an uninterruptible
// sleep holds it up); the signals go out either way.
constexpr int FreezeWaitMs = 200;

// FNV-1a: a short, stable name for a long text.
std::string Hash(const std::string& Text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : Text)
        hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

std::string Failed(const std::string& What)
{
    return What + ": " + std::strerror(errno);
}

// A detached mount of a cgroup hierarchy; -1 with the reason. A cgroup1 hierarchy that is being
// let go makes the kernel refuse for a moment (EBUSY); Attempts tries that many times.
int MountHierarchy(TProcessTracking Tracking, std::string& Error, int Attempts = 50)
{
    const bool version2 = Tracking == ptCgroup2;
    int mount = -1;
    for (int attempt = 0; mount < 0 && attempt < Attempts; ++attempt) {
        if (attempt > 0)
            usleep(10000);
        const int context = fsopen(version2 ? "cgroup2" : "cgroup", FSOPEN_CLOEXEC);
        if (context < 0)
            break;
        if ((version2 || (fsconfig(context, FSCONFIG_SET_FLAG, "none", nullptr, 0) == 0 &&
                          fsconfig(context, FSCONFIG_SET_STRING, "name", TopFolder, 0) == 0)) &&
            fsconfig(context, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0)
            mount = fsmount(context, FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC);
        const int error = errno;
        close(context);
        errno = error;
        if (mount < 0 && errno != EBUSY)
            break;
    }
    if (mount < 0)
        Error = Failed(version2 ? "cgroup2" : "cgroup name=tikkora");
    return mount;
}

// Whether the cgroup1 hierarchy named "tikkora" still exists (every process is in some group of it).
bool NamedHierarchyExists()
{
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line))
        if (line.find(std::string(":name=") + TopFolder + ":") != std::string::npos)
            return true;
    return false;
}

// The folders in Folder: the groups below it.
std::vector<std::string> SubFolders(int Folder)
{
    std::vector<std::string> names;
    const int fd = openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!folder) {
        if (fd >= 0)
            close(fd);
        return names;
    }
    while (const dirent* entry = readdir(folder))
        if (entry->d_type == DT_DIR && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(folder);
    return names;
}

// The processes in the group Folder and in the groups below it (a service that runs as root may
// make some).
void CollectMembers(int Folder, std::vector<pid_t>& Members)
{
    const int fd = openat(Folder, "cgroup.procs", O_RDONLY | O_CLOEXEC);
    std::string text;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    if (fd >= 0)
        close(fd);
    for (size_t at = 0; at < text.size();) {
        char* end = nullptr;
        const long pid = std::strtol(text.c_str() + at, &end, 10);
        if (end == text.c_str() + at)
            break;
        if (pid > 0)
            Members.push_back(static_cast<pid_t>(pid));
        at = static_cast<size_t>(end - text.c_str());
    }
    for (const std::string& name : SubFolders(Folder))
        if (const int below = openat(Folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); below >= 0) {
            CollectMembers(below, Members);
            close(below);
        }
}

// Removes the empty groups below Folder, the deepest first.
void RemoveBelow(int Folder)
{
    for (const std::string& name : SubFolders(Folder)) {
        if (const int below = openat(Folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); below >= 0) {
            RemoveBelow(below);
            close(below);
        }
        unlinkat(Folder, name.c_str(), AT_REMOVEDIR);
    }
}

bool MakeFolder(int Parent, const std::string& Name)
{
    return mkdirat(Parent, Name.c_str(), 0755) == 0 || errno == EEXIST;
}

constexpr std::pair<TProcessTracking, const char*> TrackingNames[] = {
    {ptAuto, "auto"}, {ptCgroup2, "cgroup2"}, {ptCgroup1, "cgroup1"}, {ptSession, "session"}};

} // namespace

const char* TrackingName(TProcessTracking Tracking)
{
    for (const auto& [kind, name] : TrackingNames)
        if (kind == Tracking)
            return name;
    return "";
}

bool ReadTrackingName(const std::string& Name, TProcessTracking& Tracking)
{
    for (const auto& [kind, name] : TrackingNames)
        if (Name == name) {
            Tracking = kind;
            return true;
        }
    return false;
}

TServiceGroups::~TServiceGroups()
{
    for (int fd : {instance_, mount_})
        if (fd >= 0)
            close(fd);
}

bool TServiceGroups::Open(TProcessTracking Wanted, std::string& Error)
{
    // Named by the folder itself, however its path is spelt.
    char canonical[PATH_MAX];
    instanceName_ = Hash(realpath(RuntimeDir().c_str(), canonical) ? canonical : RuntimeDir());
    const std::string folder = std::string(TopFolder) + "/" + instanceName_;
    std::vector<TProcessTracking> kinds;
    if (Wanted == ptAuto)
        kinds = {ptCgroup2, ptCgroup1};
    else if (Wanted != ptSession)
        kinds = {Wanted};
    for (TProcessTracking kind : kinds) {
        std::string why;
        mount_ = MountHierarchy(kind, why);
        // Another manager may remove "tikkora" between the two steps when it ends: then again.
        for (int attempt = 0; mount_ >= 0 && instance_ < 0 && attempt < 10; ++attempt)
            if (MakeFolder(mount_, TopFolder) && MakeFolder(mount_, folder))
                instance_ = openat(mount_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (instance_ >= 0) {
            tracking_ = kind;
            return true;
        }
        if (mount_ >= 0) {
            why = Failed("cannot make " + folder);
            close(std::exchange(mount_, -1));
        }
        Error += (Error.empty() ? "" : "; ") + why;
    }
    return Wanted == ptSession;
}

std::string TServiceGroups::GroupName(const std::string& ServiceName)
{
    const std::string folded = FoldName(ServiceName);
    if (folded.size() > NAME_MAX || folded == "." || folded == ".." || folded.find('/') != std::string::npos)
        return "~" + Hash(folded); // lower case: no folded name looks like it
    return folded;
}

int TServiceGroups::OpenJoin(const std::string& Group)
{
    if (!MakeFolder(instance_, Group))
        return -1;
    return openat(instance_, (Group + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
}

std::vector<pid_t> TServiceGroups::Members(const std::string& Group) const
{
    std::vector<pid_t> members;
    if (const int folder = openat(instance_, Group.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        CollectMembers(folder, members);
        close(folder);
    }
    return members;
}

std::vector<pid_t> TServiceGroups::Signal(const std::string& Group, int Signal)
{
    if (Signal == SIGKILL && WriteControl(Group, "cgroup.kill", "1"))
        return Members(Group); // those still on their way out
    const bool frozen = WriteControl(Group, "cgroup.freeze", "1");
    if (frozen)
        AwaitFrozen(Group);
    const std::vector<pid_t> members = Members(Group);
    for (pid_t pid : members)
        kill(pid, Signal);
    if (frozen)
        WriteControl(Group, "cgroup.freeze", "0"); // the signals are taken as they thaw
    return members;
}

void TServiceGroups::Remove(const std::string& Group)
{
    if (const int folder = openat(instance_, Group.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        RemoveBelow(folder);
        close(folder);
    }
    unlinkat(instance_, Group.c_str(), AT_REMOVEDIR);
}

std::vector<std::string> TServiceGroups::Groups() const { return SubFolders(instance_); }

void TServiceGroups::Close()
{
    if (instance_ < 0)
        return;
    for (const std::string& group : Groups())
        Remove(group);
    close(std::exchange(instance_, -1));
    unlinkat(mount_, (std::string(TopFolder) + "/" + instanceName_).c_str(), AT_REMOVEDIR);
    // "tikkora" stays while another manager has its folder there.
    const bool emptied = unlinkat(mount_, TopFolder, AT_REMOVEDIR) == 0;
    close(std::exchange(mount_, -1));
    // A cgroup1 hierarchy goes when its last mount goes while it has no groups. The kernel may
    // still have been releasing the ones just removed, so it is mounted and let go again until it
    // is going (the kernel then refuses the mount) or gone.
    for (int attempt = 0; emptied && tracking_ == ptCgroup1 && attempt < 100 && NamedHierarchyExists(); ++attempt) {
        usleep(20000);
        std::string ignored;
        const int mount = MountHierarchy(ptCgroup1, ignored, 1);
        if (mount < 0)
            break;
        close(mount);
    }
}

bool TServiceGroups::WriteControl(const std::string& Group, const char* File, const char* Text) const
{
    const int fd = openat(instance_, (Group + "/" + File).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, Text, std::strlen(Text)) == static_cast<ssize_t>(std::strlen(Text));
    close(fd);
    return written;
}

void TServiceGroups::AwaitFrozen(const std::string& Group) const
{
    const int fd = openat(instance_, (Group + "/cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const uint64_t deadline = GetTickCount64() + FreezeWaitMs;
    for (;;) {
        char text[256];
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        text[got > 0 ? got : 0] = '\0';
        const uint64_t now = GetTickCount64();
        if (std::strstr(text, "frozen 1") || got <= 0 || now >= deadline)
            break;
        // The kernel wakes a poll on the file when it changes.
        pollfd changed{fd, POLLPRI, 0};
        poll(&changed, 1, static_cast<int>(deadline - now));
    }
    close(fd);
}
