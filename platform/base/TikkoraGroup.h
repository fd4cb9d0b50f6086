#pragma once
// The group "tikkora": its members may run the panel, change the settings and start and stop
// the time service. A machine may have no such group.

#include <sys/types.h>

// The group's id, or -1 (which chown takes as "leave the group") when there is none.
gid_t TikkoraGroup();
