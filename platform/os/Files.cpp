/*
 * Wraps POSIX file calls so callers get the file facts Windows code expects: a reader limited to
 * regular files with positioned reads, size and times; entry facts and attribute words looked up
 * by name; a check for creating files in a folder; and a writer that appends. StampMs turns every
 * file time into milliseconds, clamped at the int64 ends. TAppendFile opens its file relative to a
 * TTrustedFolder descriptor without following a final symbolic link, and records the file's device
 * and inode so StillNamed can tell when the name leads elsewhere. It keeps the text of its last
 * failure for ErrorText.
 */
#include "Files.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ServiceAccount.h"
#include "base/TrustedFolder.h"

namespace {

// A file time in whole milliseconds; one beyond what they hold (a file system may keep any
// 64-bit second) stops at their ends.
int64_t StampMs(int64_t Seconds, int64_t Nanoseconds)
{
    // Any larger second count would overflow once multiplied by 1000 and given up to 999 more
    // milliseconds: max/1000 is 9223372036854775, and 9223372036854775999 is above max, so one
    // second less is the limit.
    constexpr int64_t most = std::numeric_limits<int64_t>::max() / 1000 - 1;
    // Within ±most the value is exact; beyond it the result is the int64 end of the same sign.
    if (Seconds > most || Seconds < -most)
        return Seconds > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return Seconds * 1000 + Nanoseconds / 1000000;
}

// statx keeps whole seconds and nanoseconds in separate fields, so the same conversion applies.
int64_t StampMs(const statx_timestamp& t) { return StampMs(t.tv_sec, t.tv_nsec); }

std::string BaseName(const std::string& FileName)
{
    // Trailing slashes go first, so "/var/log/.x/" gives ".x"; a name of only slashes gives npos +
    // 1 = 0 and so an empty base name.
    const std::string trimmed = FileName.substr(0, FileName.find_last_not_of('/') + 1);
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::string& FileName)
{
    // O_NONBLOCK keeps the open of a FIFO from blocking and O_NOCTTY keeps a terminal from
    // becoming the controlling terminal; both are opened here only to be rejected below.
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    // The type is checked on the descriptor, not the name, so the check and later reads concern
    // the same file; a rejected file leaves fd_ at -1 and IsOpen false.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    fd_ = fd;
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string TReadOnlyFile::ReadAt(uint64_t Offset, size_t Count) const
{
    std::string data(Count, '\0');
    size_t done = 0;
    // pread uses no shared file position, which is why ReadAt can be const; a short read loops on,
    // and 0 (end of file) or an error stops the loop, leaving only the bytes that arrived.
    while (fd_ >= 0 && done < Count) {
        const ssize_t n = pread(fd_, data.data() + done, Count - done, static_cast<off_t>(Offset + done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return data;
}

int64_t TReadOnlyFile::Size() const
{
    struct stat st {};
    // fstat runs on every call, so the size follows a growing file; 0 when closed or on failure.
    return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

TFileTimes TReadOnlyFile::Times() const
{
    TFileTimes times;
    struct statx sx {};
    // An empty path with AT_EMPTY_PATH asks about the descriptor itself; a time is filled only
    // when stx_mask says the file system supplied it, and otherwise stays 0.
    if (fd_ < 0 || statx(fd_, "", AT_EMPTY_PATH, STATX_ATIME | STATX_MTIME | STATX_BTIME, &sx) != 0)
        return times;
    if (sx.stx_mask & STATX_BTIME)
        times.CreationUtcMs = StampMs(sx.stx_btime);
    if (sx.stx_mask & STATX_ATIME)
        times.LastAccessUtcMs = StampMs(sx.stx_atime);
    if (sx.stx_mask & STATX_MTIME)
        times.LastWriteUtcMs = StampMs(sx.stx_mtime);
    return times;
}

bool GetEntryFacts(const std::string& Path, bool FollowLink, TEntryFacts& Facts)
{
    struct stat st {};
    // lstat describes a link itself and stat what it points to, so Link can be true only without
    // FollowLink.
    if (Path.empty() || (FollowLink ? stat(Path.c_str(), &st) : lstat(Path.c_str(), &st)) != 0)
        return false;
    Facts.Folder = S_ISDIR(st.st_mode);
    Facts.Link = S_ISLNK(st.st_mode);
    // A folder's size is reported as 0 whatever st_size holds.
    Facts.Size = Facts.Folder ? 0 : static_cast<int64_t>(st.st_size);
    Facts.LastWriteUtcMs = StampMs(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool MayWriteInFolder(const std::string& Path, std::string& Why)
{
    struct stat st {};
    // Making a file needs both write and search permission on the folder; AT_EACCESS tests the
    // effective ids. When stat fails, faccessat still runs and its errno supplies the reason.
    if (stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        errno = ENOTDIR;
    else if (faccessat(AT_FDCWD, Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    // For example "/srv/x: Permission denied".
    Why = Path + ": " + std::strerror(errno);
    return false;
}

uint32_t GetFileAttributes(const std::string& FileName)
{
    struct stat st {};
    if (FileName.empty() || stat(FileName.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    uint32_t attributes = 0;
    // Mode 0444 counts as read-only; 0644 does not, since its owner may write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // rfind with start 0 can match only at position 0, so this is a test of a leading dot.
    if (BaseName(FileName).rfind('.', 0) == 0)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // Exactly one of directory, archive and system is set.
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    else
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    return attributes;
}

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Open(const std::string& FileName)
{
    Close();
    fileName_ = FileName;
    // "logs/a.log" gives folder "logs" and name "a.log"; "a.log" uses "." and "/a.log" uses "/";
    // npos + 1 is 0, so name is the whole string without a slash.
    const size_t slash = FileName.find_last_of('/');
    const TTrustedFolder folder(slash == std::string::npos ? "." : slash == 0 ? "/" : FileName.substr(0, slash),
                                ServiceAccountUid());
    if (!folder.IsOpen()) {
        errorText_ = folder.Why();
        return false;
    }
    // O_NONBLOCK keeps a planted FIFO from blocking the open; only regular files are written.
    const std::string name = FileName.substr(slash + 1);
    // openat relative to the trusted folder's descriptor keeps the folder from being swapped after
    // its check; O_NOFOLLOW refuses a final symbolic link, and O_APPEND sends each write to the
    // current end.
    const int fd = openat(folder.Fd(), name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        errorText_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A FIFO or device opened without blocking is still refused here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errorText_ = "Not a regular file";
        close(fd);
        return false;
    }
    fd_ = fd;
    // Device and inode identify the file for StillNamed.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void TAppendFile::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool TAppendFile::Append(const std::string& Data)
{
    for (size_t done = 0; done < Data.size();) {
        const ssize_t n = fd_ >= 0 ? write(fd_, Data.data() + done, Data.size() - done) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes is reported as ENOSPC; EINTR is retried above.
        if (n <= 0) {
            errorText_ = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TAppendFile::StillNamed() const
{
    struct stat st {};
    // lstat, so a symbolic link now at the name never matches; a rotated or replaced file has a
    // different device or inode.
    return fd_ >= 0 && lstat(fileName_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}
