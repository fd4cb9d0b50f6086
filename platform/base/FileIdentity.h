#pragma once
// What tells whether a file changed since it was last read: which file the name leads to
// (device and inode: a file put in its place by a rename is another), its size, and the times
// of the last change of its contents and of its inode, to the nanosecond (the inode's time
// also moves when the contents' time is set back by hand). A change that keeps all of them
// goes unseen: a rewrite of the same size within one tick of the file system's clock (a few
// milliseconds on Linux's local file systems, up to seconds on some others).

#include <cstdint>
#include <string>

struct TFileIdentity {
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;

    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file Path names now (following links); Exists is false when there is none.
TFileIdentity FileIdentityOf(const std::string& Path);
