#include "TikkoraGroup.h"

#include <grp.h>

gid_t TikkoraGroup()
{
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrnam_r("tikkora", &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return static_cast<gid_t>(-1);
    return found->gr_gid;
}
