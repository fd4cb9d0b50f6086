#include "WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Makes a new file beside FileName with the given mode, lets Fill write it, and flushes it;
// returns its name, empty (errno set, nothing left behind) when any step fails.
std::string WriteTemporary(const std::string& FileName, mode_t Mode, const std::function<bool(int)>& Fill)
{
    std::vector<char> temporary(FileName.begin(), FileName.end());
    for (const char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return "";
    bool ok = fchmod(fd, Mode) == 0 && Fill(fd);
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

// Writes all of Data to fd; false (errno set) when the system takes less.
bool WriteAll(int fd, const char* Data, size_t Size)
{
    for (size_t done = 0; done < Size;) {
        const ssize_t n = write(fd, Data + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes Data to a new file beside FileName, with FileName's mode when that is a regular file
// (else 0644), and flushes it; returns its name, empty (errno set) when that fails.
std::string WriteTemporary(const std::string& FileName, const std::string& Data)
{
    struct stat old {};
    const mode_t mode = lstat(FileName.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644;
    return WriteTemporary(FileName, mode, [&](int fd) { return WriteAll(fd, Data.data(), Data.size()); });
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

bool MoveFileReplacing(const std::string& From, const std::string& To)
{
    if (rename(From.c_str(), To.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: a copy beside To takes its place in one step, so that To is the old
    // file or the new one at every moment; From goes only once the copy is in place.
    const int source = open(From.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (source < 0)
        return false;
    struct stat st {};
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        errno = EINVAL;
        return false;
    }
    const std::string copy = WriteTemporary(To, st.st_mode & 07777, [&](int fd) {
        char buffer[65536];
        for (ssize_t n; (n = read(source, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || !WriteAll(fd, buffer, static_cast<size_t>(n)))
                return false;
        }
        return true;
    });
    close(source);
    if (copy.empty())
        return false;
    if (rename(copy.c_str(), To.c_str()) != 0) {
        const int why = errno;
        unlink(copy.c_str());
        errno = why;
        return false;
    }
    unlink(From.c_str());
    return true;
}
