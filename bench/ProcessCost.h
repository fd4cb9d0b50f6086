#pragma once
// What a server process costs while a benchmark runs: its CPU time, and the system calls of it
// and of the threads it makes after the count began (a kernel tracepoint counter: root only, and
// only where the kernel's tracing folder is mounted).

#include <cstdint>
#include <fstream>
#include <sstream>
#include <linux/perf_event.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

class TSyscallCounter {
public:
    explicit TSyscallCounter(pid_t Pid)
    {
        std::ifstream idFile("/sys/kernel/tracing/events/raw_syscalls/sys_enter/id");
        uint64_t id = 0;
        if (!(idFile >> id))
            return;
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = id;
        attr.inherit = 1; // the threads made later count too
        attr.sample_period = 0;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, Pid, -1, -1, 0));
    }
    ~TSyscallCounter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TSyscallCounter(const TSyscallCounter&) = delete;
    TSyscallCounter& operator=(const TSyscallCounter&) = delete;

    bool Works() const { return fd_ >= 0; }
    // The system calls so far (0 when the counter does not work).
    uint64_t Count() const
    {
        uint64_t value = 0;
        return fd_ >= 0 && read(fd_, &value, sizeof value) == sizeof value ? value : 0;
    }

private:
    int fd_ = -1;
};

// User and system CPU time of a process (all its threads, also those that ended), in seconds.
inline double CpuSeconds(pid_t Pid)
{
    std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2)); // the name may hold blanks
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The most resident memory the process has had (VmHWM), in KiB; 0 when it cannot be read.
inline long PeakResidentKb(pid_t Pid)
{
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
