#pragma once
// The time service's own account. Where the machine has a system user "tikkora", a service
// started as root goes on as that user (its group and supplementary groups too), keeping only the
// rights to set the clock and to bind ports below 1024: in the calling thread, in the threads it
// makes afterwards and in the programs they start. Every other thread of the process runs as the
// user without any right. So it is called before the threads that need the rights are made.

#include <string>
#include <sys/types.h>

#include "base/ServiceAccountId.h"

enum TServiceAccountResult { saDropped, saNotRoot, saNoUser, saFailed };

// Why holds the failure's text for saFailed.
TServiceAccountResult RunAsServiceAccount(std::string& Why);

// Makes the folder Path, with its missing parents (mode 0755), for the service to write in once it
// runs as its account: called as root on a machine that has the account, the folder made here
// (not its parents, nor a folder that exists already) belongs to the account and its group. The
// whole path is opened as a TTrustedFolder of the account's: no symbolic link on the way, and
// every folder root's or the account's (or the caller's) and writable by no one else. False, with
// the reason, when Path cannot be made, is no folder or fails those checks.
bool MakeServiceAccountFolder(const std::string& Path, std::string& Why);
