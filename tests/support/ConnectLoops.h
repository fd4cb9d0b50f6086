#pragma once
// Processes of another user that connect to a Unix socket and close again, in a loop, as fast as
// they can, whether the connect is taken or refused: the flood a window's queue meets when any
// user may connect to it. Needs root, to act as the user.

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

class TConnectLoops {
public:
    // Starts Count processes as User and Group against the SOCK_SEQPACKET socket at Path (at most
    // 107 bytes); returns once each has tried at least once. Raises std::runtime_error when they
    // cannot be started.
    TConnectLoops(const std::string& Path, int Count, uid_t User, gid_t Group);
    // Ends the processes, through their process descriptors, and collects them.
    ~TConnectLoops();
    TConnectLoops(const TConnectLoops&) = delete;
    TConnectLoops& operator=(const TConnectLoops&) = delete;

    // Connects so far that the socket's queue took, and those refused (no right, queue full).
    long Taken() const { return counts_->Taken; }
    long Refused() const { return counts_->Refused; }

private:
    void End();

    // In memory the processes share.
    struct TCounts {
        std::atomic<long> Taken{0};
        std::atomic<long> Refused{0};
        std::atomic<int> Started{0};
    };
    TCounts* counts_ = nullptr;
    std::vector<pid_t> pids_;
    std::vector<int> pidfds_;
};
