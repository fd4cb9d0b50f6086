/*
 * Builds a file's identity from one stat call, with each time in nanoseconds; if stat fails for
 * any reason, the identity has Exists false.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

TFileIdentity FileIdentityOf(const std::string& Path)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0)
        return {};
    const auto ns = [](const timespec& Time) { return static_cast<int64_t>(Time.tv_sec) * 1000000000 + Time.tv_nsec; };
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            ns(st.st_mtim), ns(st.st_ctim)};
}
