/*
 * Adapts a file descriptor owned elsewhere to TStream: Read, Write and Seek map onto read, write
 * and lseek, interrupted calls are retried, and the descriptor is never closed here.
 */
#include "os/HandleStream.h"

#include <unistd.h>

#include <cerrno>

int64_t THandleStream::Read(void* Buffer, int64_t Count)
{
    ssize_t n;
    do
        n = read(handle_, Buffer, static_cast<size_t>(Count > 0 ? Count : 0));
    while (n < 0 && errno == EINTR);
    // An error and the end of the file both return 0.
    return n > 0 ? n : 0;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count)
{
    int64_t written = 0;
    // Loops until all bytes are out; on error it returns the count already written.
    while (written < Count) {
        const ssize_t n = write(handle_, static_cast<const char*>(Buffer) + written, static_cast<size_t>(Count - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(handle_, static_cast<off_t>(Offset), whence);
    // -1 on failure.
    return position < 0 ? -1 : static_cast<int64_t>(position);
}
