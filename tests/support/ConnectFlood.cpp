#include "support/ConnectFlood.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

int ThreadCount(pid_t Pid)
{
    const std::string folder = Pid == 0 ? "/proc/self/task" : "/proc/" + std::to_string(Pid) + "/task";
    int count = 0;
    if (DIR* tasks = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

namespace {

// A connect that the server's full queue left to the system's next try counts as not made.
constexpr int ConnectWaitMs = 3000;

// The connects of Fds that are made, once each is made or failed or the wait is over.
int Connected(const std::vector<int>& Fds)
{
    std::vector<pollfd> waits;
    for (const int fd : Fds)
        waits.push_back({fd, POLLOUT, 0});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectWaitMs);
    size_t done = 0;
    while (done < waits.size() && std::chrono::steady_clock::now() < end) {
        if (poll(waits.data() + done, waits.size() - done, 10) < 0 && errno != EINTR)
            break;
        while (done < waits.size() && waits[done].revents != 0)
            ++done;
    }
    int made = 0;
    for (size_t i = 0; i < done; ++i) {
        int error = 0;
        socklen_t length = sizeof error;
        made += getsockopt(waits[i].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
                (waits[i].revents & POLLOUT) != 0;
    }
    return made;
}

// Resets the connections once they are through, counting those that were made.
int ResetAll(std::vector<int>& Fds)
{
    const int made = Connected(Fds);
    const linger reset{1, 0};
    for (const int fd : Fds) {
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
    }
    Fds.clear();
    return made;
}

// As many descriptors as the process may have: the flood holds its connections open.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// A connect that does not wait: on loopback it is made at once when the server's queue has room,
// and left to the system's next try otherwise. Each thread holds what it connected until its
// share is done (or the descriptors run out), so that the connections come all at once.
TConnectFlood ConnectFlood(const std::vector<uint16_t>& Ports, int Count, pid_t Watched)
{
    RaiseDescriptorLimit();
    TConnectFlood result;
    std::atomic<int> next{0}, made{0}, running{TConnectFlood::Threads};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < TConnectFlood::Threads; ++t)
        threads.emplace_back([&] {
            std::vector<int> held;
            for (int i; (i = next++) < Count;) {
                const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (fd < 0) {
                    made += ResetAll(held); // out of descriptors: this wave is over
                    continue;
                }
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(Ports[static_cast<size_t>(i) % Ports.size()]);
                to.sin_addr.s_addr = htonl(0x7F000001);
                connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to); // goes on without us
                held.push_back(fd);
            }
            made += ResetAll(held);
            --running;
        });
    const int own = Watched == 0 ? TConnectFlood::Threads : 0;
    while (running > 0)
        result.PeakThreads = std::max(result.PeakThreads, ThreadCount(Watched) - own);
    for (std::thread& thread : threads)
        thread.join();
    result.Made = made;
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
