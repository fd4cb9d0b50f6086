#include "WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

bool WriteWholeFile(const std::string& FileName, const std::string& Data)
{
    if (FileName.empty())
        return false;
    std::vector<char> temporary(FileName.begin(), FileName.end());
    for (const char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    mode_t mode;
    if (lstat(FileName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0644;
    }
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < Data.size();) {
        const ssize_t n = write(fd, Data.data() + done, Data.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.data(), FileName.c_str()) == 0;
    if (!ok) {
        const int why = errno; // for the caller, past the clean-up
        unlink(temporary.data());
        errno = why;
    }
    return ok;
}
