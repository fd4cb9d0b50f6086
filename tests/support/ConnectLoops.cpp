#include "support/ConnectLoops.h"

#include "support/BecomeUser.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The loop of one process. It runs in a child of a process that may have threads, so it uses
// nothing but system calls.
[[noreturn]] void Loop(const sockaddr_un& Address, uid_t User, gid_t Group, pid_t Parent, std::atomic<long>& Taken,
                       std::atomic<long>& Refused, std::atomic<int>& Started)
{
    if (!BecomeUser(User, Group))
        _exit(126);
    // Set after the change of user, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent)
        _exit(127);
    for (bool first = true;; first = false) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0)
            ++Taken;
        else
            ++Refused;
        close(fd);
        if (first)
            ++Started;
    }
}

} // namespace

TConnectLoops::TConnectLoops(const std::string& Path, int Count, uid_t User, gid_t Group)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (Path.size() >= sizeof address.sun_path)
        throw std::runtime_error("the path is too long for a socket address: " + Path);
    std::memcpy(address.sun_path, Path.data(), Path.size());
    void* shared = mmap(nullptr, sizeof(TCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        throw std::runtime_error("no shared memory for the counts");
    counts_ = new (shared) TCounts;
    const pid_t parent = getpid();
    for (int i = 0; i < Count; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            Loop(address, User, Group, parent, counts_->Taken, counts_->Refused, counts_->Started);
        if (pid < 0)
            break;
        pids_.push_back(pid);
        // Taken while the child cannot have been collected: the descriptor names it for good.
        pidfds_.push_back(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(pids_.size()) == Count && counts_->Started < Count &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (static_cast<int>(pids_.size()) != Count || counts_->Started < Count) {
        End();
        throw std::runtime_error("the connect loops did not start");
    }
}

TConnectLoops::~TConnectLoops() { End(); }

void TConnectLoops::End()
{
    for (size_t i = 0; i < pids_.size(); ++i) {
        // (A child not yet collected keeps its id: signalling it by the id is safe too.)
        if (pidfds_[i] < 0 || syscall(SYS_pidfd_send_signal, pidfds_[i], SIGKILL, nullptr, 0) != 0)
            kill(pids_[i], SIGKILL);
        if (pidfds_[i] >= 0)
            close(pidfds_[i]);
        waitpid(pids_[i], nullptr, 0);
    }
    pids_.clear();
    pidfds_.clear();
    if (counts_) {
        counts_->~TCounts();
        munmap(counts_, sizeof(TCounts));
        counts_ = nullptr;
    }
}
