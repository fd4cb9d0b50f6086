#pragma once
// Files by name, with the meaning Windows gives their facts: times, attribute word, appending.

#include <cstdint>
#include <string>

// A file's times in milliseconds since 1970-01-01 UTC; 0 for a time the file system does not keep
// (the creation time, on many file systems).
struct TFileTimes {
    int64_t CreationUtcMs = 0;
    int64_t LastAccessUtcMs = 0;
    int64_t LastWriteUtcMs = 0;
};

// A regular file opened for reading. Folders and devices do not open, as Windows opens no folder
// this way.
class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const std::string& FileName);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Up to Count bytes from Offset on; fewer at the end of the file or on a read error.
    std::string ReadAt(uint64_t Offset, size_t Count) const;
    // The size in bytes (the position of the file's end).
    int64_t Size() const;
    TFileTimes Times() const;

private:
    int fd_ = -1;
};

// What a folder listing tells of an entry.
struct TEntryFacts {
    bool Folder = false;
    bool Link = false; // a symbolic link (only when not followed)
    int64_t Size = 0;
    int64_t LastWriteUtcMs = 0;
};
// The facts of the entry Path itself (a symbolic link's own, not those of what it points to), or,
// with FollowLink, of what a link points to. False when there is nothing there.
bool GetEntryFacts(const std::string& Path, bool FollowLink, TEntryFacts& Facts);

// Whether the calling process may make files in the folder Path, as the kernel decides it for the
// process's effective user and groups; false, with the reason in Why, when it may not.
bool MayWriteInFolder(const std::string& Path, std::string& Why);

// Windows' attribute bits. Linux files map onto them: read-only when no one may write it, hidden
// when the name begins with ".", system when it is neither a regular file nor a folder, archive
// for a regular file.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The attribute word of a file or folder; INVALID_FILE_ATTRIBUTES when it cannot be read.
uint32_t GetFileAttributes(const std::string& FileName);

// A file kept open for appending: created (mode 0644) when it does not exist, never emptied,
// only a regular file, and reached only through a TTrustedFolder (base/TrustedFolder.h) of the
// service's account: no symbolic link on the way, nor a folder anyone but root, the process's
// user and the account could change.
class TAppendFile {
public:
    TAppendFile() = default;
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    // Closes the file open before and opens FileName; false (see ErrorText) when it cannot.
    bool Open(const std::string& FileName);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& FileName() const { return fileName_; }
    // Appends all of Data at the end; false (see ErrorText) when the system takes less.
    bool Append(const std::string& Data);
    // Whether the name it was opened by still leads to this file: false once the file was
    // removed, renamed away or replaced.
    bool StillNamed() const;
    // The system's text for the last failure of Open or Append.
    const std::string& ErrorText() const { return errorText_; }

private:
    int fd_ = -1;
    std::string fileName_;
    uint64_t device_ = 0, inode_ = 0;
    std::string errorText_;
};
