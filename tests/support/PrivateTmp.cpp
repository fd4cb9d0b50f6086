#include "PrivateTmp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The kept folder where the machine has it: its folder, held open, and its name.
int keptParent = -1;
std::string keptName;

} // namespace

bool EnterPrivateTmp(const std::string& Keep, std::string& Why)
{
    int kept = -1;
    const auto failed = [&](const std::string& What) {
        Why = What + ": " + std::strerror(errno);
        if (kept >= 0)
            close(kept);
        return false;
    };
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("cannot make a private mount namespace");
    // Held open (in the new namespace) while the new /tmp covers it, then mounted back in place.
    kept = open(Keep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (kept < 0)
        return failed("cannot open " + Keep);
    const bool inTmp = Keep.rfind("/tmp/", 0) == 0;
    if (inTmp && keptParent < 0) {
        const std::filesystem::path path(Keep);
        keptParent = open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (keptParent < 0)
            return failed("cannot open the folder of " + Keep);
        keptName = path.filename();
        // Where the process sees it the folder is a mount point, which cannot be removed: it goes
        // where the machine has it (before the state folder's own clean-up, which finds it gone).
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all("/proc/self/fd/" + std::to_string(keptParent) + "/" + keptName, ignored);
        });
    }
    if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
        return failed("cannot make a private /tmp");
    if (inTmp) {
        std::error_code ignored;
        std::filesystem::create_directories(Keep, ignored);
        if (mount(("/proc/self/fd/" + std::to_string(kept)).c_str(), Keep.c_str(), nullptr, MS_BIND | MS_REC,
                  nullptr) != 0)
            return failed("cannot keep " + Keep);
    }
    close(kept);
    return true;
}
