#pragma once
// The time service's own account: the system user "tikkora", where the machine has one. Root
// trusts it with the service's folders (its logs are its own).

#include <string>
#include <sys/types.h>

inline const std::string ServiceAccountName = "tikkora";

// The account's user and group; false where the machine has no such user.
bool FindServiceAccount(uid_t& Uid, gid_t& Gid);

// The account's user id, looked up once per process; 0 (root) where the machine has no such user.
uid_t ServiceAccountUid();
