#pragma once
// Makes the calling process the user User with the group Group alone, for good. Nothing but
// system calls, so that a child forked from a process with threads (which may make no more calls
// than a signal handler may) can call it. Needs root; false when it fails.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

inline bool BecomeUser(uid_t User, gid_t Group)
{
    return syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setresgid, Group, Group, Group) == 0 &&
           syscall(SYS_setresuid, User, User, User) == 0;
}
