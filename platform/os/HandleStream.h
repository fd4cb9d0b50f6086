#pragma once
// A stream over a file descriptor that someone else opened and will close (the class library's
// stream over a file handle).

#include "rtl/Streams.h"

class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle) : handle_(Handle) {}

    int Handle() const { return handle_; }
    // A read or write error moves nothing (the count is 0), like the end of the file.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    int handle_;
};
