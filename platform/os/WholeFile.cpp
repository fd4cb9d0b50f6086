#include "WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Writes Data to a new file beside FileName, with FileName's mode when that is a regular file
// (else 0644), and flushes it; returns its name, empty (errno set) when that fails.
std::string WriteTemporary(const std::string& FileName, const std::string& Data)
{
    std::vector<char> temporary(FileName.begin(), FileName.end());
    for (const char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return "";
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
        if (n == 0)
            errno = ENOSPC;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        const int why = errno;
        unlink(temporary.data());
        errno = why;
        return "";
    }
    return temporary.data();
}

// The whole contents of a file; false (errno set) when it cannot be read. Opened without
// blocking, so that a named pipe put in the file's place meanwhile cannot hold the caller.
bool ReadAll(const std::string& FileName, std::string& Data)
{
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    Data.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        Data.append(buffer, static_cast<size_t>(n));
    const int why = errno;
    close(fd);
    errno = why;
    return n == 0;
}

} // namespace

bool WriteWholeFile(const std::string& FileName, const std::string& Data)
{
    if (FileName.empty())
        return false;
    const std::string temporary = WriteTemporary(FileName, Data);
    if (temporary.empty())
        return false;
    if (rename(temporary.c_str(), FileName.c_str()) == 0)
        return true;
    const int why = errno; // for the caller, past the clean-up
    unlink(temporary.c_str());
    errno = why;
    return false;
}

bool ReplaceFileKeepingBackup(const std::string& FileName, const std::string& BackupName, const std::string& Data,
                              std::string& ErrorText)
{
    struct stat old {};
    const bool hasOld = stat(FileName.c_str(), &old) == 0;
    // A named pipe or a device would be read without end: only a regular file is replaced.
    if (hasOld && !S_ISREG(old.st_mode)) {
        ErrorText = "not a regular file";
        return false;
    }
    std::string oldData;
    std::string newFile;
    std::string backupFile;
    bool ok = (hasOld || errno == ENOENT) && (!hasOld || ReadAll(FileName, oldData)) &&
              !(newFile = WriteTemporary(FileName, Data)).empty() &&
              (!hasOld || !(backupFile = WriteTemporary(BackupName, oldData)).empty()) &&
              (!hasOld || rename(backupFile.c_str(), BackupName.c_str()) == 0);
    if (ok) {
        backupFile.clear();
        ok = rename(newFile.c_str(), FileName.c_str()) == 0;
    }
    if (!ok) {
        ErrorText = std::strerror(errno);
        for (const std::string& left : {newFile, backupFile})
            if (!left.empty())
                unlink(left.c_str());
    }
    return ok;
}
