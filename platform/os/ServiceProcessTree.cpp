#include "ServiceProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

#include "ServiceProtocol.h"

namespace {

struct TProcessEntry {
    pid_t Pid = 0;
    pid_t Parent = 0;
    pid_t Group = 0;
    pid_t Session = 0;
    uint64_t StartTime = 0;
};

// /proc/<pid>/stat; false for a process that is gone or a zombie.
bool ReadProcessEntry(pid_t Pid, TProcessEntry& Entry)
{
    std::ifstream file("/proc/" + std::to_string(Pid) + "/stat");
    // Through the stream, which takes a failed read (the process ended after the open: ESRCH)
    // as a failed state; an iterator over its buffer would throw and end the manager.
    std::string text;
    std::getline(file, text, '\0');
    // The name in parentheses may hold anything, blanks and parentheses too: the fields follow the last ")".
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return false;
    std::istringstream fields(text.substr(nameEnd + 1));
    char state = 0;
    fields >> state >> Entry.Parent >> Entry.Group >> Entry.Session;
    std::string skipped;
    for (int field = 7; field < 22; ++field) // tty_nr .. nice, num_threads, itrealvalue
        fields >> skipped;
    fields >> Entry.StartTime;
    Entry.Pid = Pid;
    return fields && state != 'Z' && state != 'X';
}

std::vector<TProcessEntry> ProcessTable()
{
    std::vector<TProcessEntry> table;
    DIR* proc = opendir("/proc");
    if (!proc)
        return table;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        TProcessEntry process;
        if (*end == '\0' && pid > 0 && ReadProcessEntry(static_cast<pid_t>(pid), process))
            table.push_back(process);
    }
    closedir(proc);
    return table;
}

// Whether the process's environment names the service (as the manager set it at the start).
bool CarriesServiceName(pid_t Pid, const std::string& ServiceName)
{
    std::ifstream file("/proc/" + std::to_string(Pid) + "/environ");
    const std::string wanted = std::string(ServiceNameEnvironment) + "=" + ServiceName;
    std::string variable;
    while (std::getline(file, variable, '\0'))
        if (variable == wanted)
            return true;
    return false;
}

// The roots and everything below them.
std::vector<TProcessEntry> WithDescendants(const std::vector<TProcessEntry>& Table, std::set<pid_t> Found)
{
    for (bool grew = true; grew;) {
        grew = false;
        for (const TProcessEntry& process : Table)
            if (!Found.count(process.Pid) && Found.count(process.Parent))
                grew = Found.insert(process.Pid).second;
    }
    std::vector<TProcessEntry> live;
    for (const TProcessEntry& process : Table)
        if (Found.count(process.Pid))
            live.push_back(process);
    return live;
}

// A number stays taken while a session or group of that name exists, so that the number Main names
// the service's session and group until another process has it as its own.
bool MainStillNamesTheService(pid_t Main, uint64_t MainStartTime)
{
    const uint64_t startTime = ProcessStartTime(Main);
    return Main > 1 && (startTime == 0 || startTime == MainStartTime);
}

} // namespace

uint64_t ProcessStartTime(pid_t Pid)
{
    TProcessEntry entry;
    return Pid > 0 && ReadProcessEntry(Pid, entry) ? entry.StartTime : 0;
}

std::vector<pid_t> SignalServiceProcesses(pid_t Main, uint64_t MainStartTime, const std::string& ServiceName,
                                          int Signal, std::map<pid_t, int>& Followed)
{
    const std::vector<TProcessEntry> table = ProcessTable();
    const pid_t self = getpid();
    const bool sessionIsOurs = MainStillNamesTheService(Main, MainStartTime);
    std::set<pid_t> roots;
    for (const TProcessEntry& process : table)
        if ((sessionIsOurs && (process.Pid == Main || process.Session == Main || process.Group == Main)) ||
            (process.Parent == self && CarriesServiceName(process.Pid, ServiceName)))
            roots.insert(process.Pid);
    roots.erase(self);
    std::vector<pid_t> found;
    for (const TProcessEntry& process : WithDescendants(table, roots)) {
        found.push_back(process.Pid);
        if (Followed.count(process.Pid))
            continue;
        // Opened, then checked: the descriptor is the process that was found, or it is closed.
        const int fd = OpenProcessFd(process.Pid);
        if (fd >= 0 && ProcessStartTime(process.Pid) == process.StartTime)
            Followed[process.Pid] = fd;
        else if (fd >= 0)
            close(fd);
    }
    if (sessionIsOurs)
        SignalProcessGroup(Main, Signal); // also what was started since the search
    for (const auto& [pid, fd] : Followed)
        SignalProcessFd(fd, Signal);
    return found;
}

std::vector<pid_t> DescendantProcesses(pid_t Ancestor)
{
    const std::vector<TProcessEntry> table = ProcessTable();
    std::set<pid_t> roots;
    for (const TProcessEntry& process : table)
        if (process.Parent == Ancestor)
            roots.insert(process.Pid);
    std::vector<pid_t> descendants;
    for (const TProcessEntry& process : WithDescendants(table, roots))
        descendants.push_back(process.Pid);
    return descendants;
}

bool SignalProcessGroup(pid_t Group, int Signal)
{
    if (Group <= 1 || Group == getpgrp()) {
        errno = EINVAL;
        return false;
    }
    return kill(-Group, Signal) == 0;
}

int OpenProcessFd(pid_t Pid)
{
    return Pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)) : -1;
}

bool SignalProcessFd(int ProcessFd, int Signal)
{
    return syscall(SYS_pidfd_send_signal, ProcessFd, Signal, nullptr, 0) == 0;
}
