/*
 * Looks up the service account by name with a fixed 16 KiB buffer; a lookup error or an absent
 * user gives false.
 */
#include "ServiceAccountId.h"

#include <pwd.h>
#include <vector>

bool FindServiceAccount(uid_t& Uid, gid_t& Gid)
{
    passwd entry{};
    passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(ServiceAccountName.c_str(), &entry, buffer.data(), buffer.size(), &user) != 0 || !user)
        return false;
    Uid = user->pw_uid;
    Gid = user->pw_gid;
    return true;
}

uid_t ServiceAccountUid()
{
    // Computed on the first call only; a missing account is cached as 0 too.
    static const uid_t uid = [] {
        uid_t found = 0;
        gid_t gid = 0;
        return FindServiceAccount(found, gid) ? found : 0;
    }();
    return uid;
}
