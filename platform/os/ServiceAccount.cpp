/*
 * RunAsServiceAccount drops a process running as root to the service account in a fixed order. It
 * sets the supplementary groups and the group while still root, then the user with PR_SET_KEEPCAPS
 * so that the rights survive. It then narrows the rights to the kept ones and raises them as
 * ambient rights. MakeServiceAccountFolder makes the folder through TTrustedFolder and hands a
 * newly made folder to the account.
 */
#include "ServiceAccount.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/TrustedFolder.h"

namespace {

// Both rights are numbered below 32, so the first word of the capability data holds their bits.
constexpr int KeptRights[] = {CAP_SYS_TIME, CAP_NET_BIND_SERVICE};

TServiceAccountResult Failed(const char* Step, std::string& Why)
{
    Why = std::string(Step) + ": " + std::strerror(errno);
    return saFailed;
}

} // namespace

TServiceAccountResult RunAsServiceAccount(std::string& Why)
{
    if (geteuid() != 0)
        return saNotRoot;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!FindServiceAccount(uid, gid))
        return saNoUser;

    // The rights survive the change of user in this thread only; the changes of user and groups
    // reach every thread of the process.
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
        return Failed("keeping the rights", Why);
    // Groups go before the user: once the user is no longer root they could not be changed.
    if (initgroups(ServiceAccountName.c_str(), gid) != 0)
        return Failed("setting the groups", Why);
    if (setresgid(gid, gid, gid) != 0)
        return Failed("setting the group", Why);
    if (setresuid(uid, uid, uid) != 0) {
        prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
        return Failed("setting the user", Why);
    }

    prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);

    // Of the two, those the process holds (a test run without the right to set the clock keeps
    // only the other).
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return Failed("reading the rights", Why);
    uint32_t kept = 0;
    for (const int right : KeptRights)
        kept |= data[0].permitted & (1u << right);
    for (auto& set : data)
        set = {};
    // The inheritable bit is needed too, because the kernel raises an ambient right only when it
    // is both permitted and inheritable.
    data[0].effective = data[0].permitted = data[0].inheritable = kept;
    if (syscall(SYS_capset, &header, data) != 0)
        return Failed("keeping the two rights", Why);
    for (const int right : KeptRights)
        if ((kept & (1u << right)) && prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, right, 0, 0) != 0)
            return Failed("passing the rights on", Why);
    return saDropped;
}

bool MakeServiceAccountFolder(const std::string& Path, std::string& Why)
{
    uid_t uid = 0;
    gid_t gid = 0;
    const bool account = FindServiceAccount(uid, gid);
    // Without the account the uid stays 0.
    const TTrustedFolder folder(Path, uid, 0755, 0755);
    if (!folder.IsOpen()) {
        Why = folder.Why();
        return false;
    }
    // AT_EMPTY_PATH with the folder's own descriptor changes the folder itself. It is done only
    // for a folder made here, by root.
    if (folder.Made() && account && geteuid() == 0 && fchownat(folder.Fd(), "", uid, gid, AT_EMPTY_PATH) != 0) {
        Why = Path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
