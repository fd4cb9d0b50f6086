#pragma once
// The time service's own account. Where the machine has a system user "tikkora", a service
// started as root goes on as that user (its group and supplementary groups too), keeping only the
// rights to set the clock and to bind ports below 1024: in the calling thread, in the threads it
// makes afterwards and in the programs they start. Every other thread of the process runs as the
// user without any right. So it is called before the threads that need the rights are made.

#include <string>

inline const std::string ServiceAccountName = "tikkora";

enum TServiceAccountResult { saDropped, saNotRoot, saNoUser, saFailed };

// Why holds the failure's text for saFailed.
TServiceAccountResult RunAsServiceAccount(std::string& Why);
