#include "TikkoraGroup.h"

#include <cerrno>
#include <grp.h>
#include <vector>

gid_t TikkoraGroup()
{
    group entry{};
    group* found = nullptr;
    // A group of many members needs a larger buffer than the usual size.
    std::vector<char> buffer(16384);
    int error;
    while ((error = getgrnam_r("tikkora", &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return error == 0 && found ? found->gr_gid : static_cast<gid_t>(-1);
}
