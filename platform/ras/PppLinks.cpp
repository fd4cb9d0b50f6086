/*
 * Starts pppd dial-up links and finds the running ones through the file system alone. Entries are
 * the regular files of the peers folder. Running links come from the pid files in the run folder,
 * each checked against /proc so that a stale file does not count. DialLink checks the entry
 * against PeerEntries and hands the login to pppd through a pipe on descriptor 3. It then waits
 * for pppd, the time limit or the cancel descriptor, and takes the new link's process id from
 * RunningLinks. HangUpLink and RasGetProjectionInfoA find a link again by that process id.
 */
#include "PppLinks.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/Ras.h"

namespace {

// An unset variable and an empty one both give Default, so TIKKORA_PPPD="" still runs
// /usr/sbin/pppd.
std::string Setting(const char* Name, const char* Default)
{
    const char* value = std::getenv(Name);
    return value && *value ? value : Default;
}

std::string PeersFolder() { return Setting("TIKKORA_PPP_PEERS", "/etc/ppp/peers"); }
std::string RunFolder() { return Setting("TIKKORA_PPP_RUN", "/run"); }
std::string PppdProgram() { return Setting("TIKKORA_PPPD", "/usr/sbin/pppd"); }

// atoi gives 0 for text that is not a number, so "abc" and "-5" both fall back to 60000 ms.
int DialTimeoutMs()
{
    const int value = std::atoi(Setting("TIKKORA_RAS_DIAL_TIMEOUT_MS", "60000").c_str());
    return value > 0 ? value : 60000;
}

// A folder that is missing or unreadable gives an empty list. "." and ".." are listed too, and
// callers drop them through IsValidEntryName. The sort keeps the order of entries and links stable
// from call to call.
std::vector<std::string> FolderNames(const std::string& Folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A pid file can outlive its pppd, and its number can be reused. Only a live process whose /proc
// comm reads exactly "pppd" counts, and a pid of 0 or below never does.
bool IsPppd(pid_t Pid)
{
    std::ifstream comm("/proc/" + std::to_string(Pid) + "/comm");
    std::string name;
    return Pid > 0 && std::getline(comm, name) && name == "pppd";
}

// An options-file word in double quotes: pppd reads backslash escapes inside them.
std::string Quoted(const std::string& Text)
{
    std::string quoted = "\"";
    for (char c : Text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool HasControlCharacter(const std::string& Text)
{
    // The cast to unsigned char keeps bytes from 0x80 up, such as UTF-8 letters, from counting as
    // control characters.
    return std::any_of(Text.begin(), Text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// pppd's exit status as a RAS result.
uint32_t DialError(int ExitStatus)
{
    switch (ExitStatus) {
    case 11: // the peer failed to authenticate itself
    case 19: // we failed to authenticate to the peer
        return ERROR_AUTHENTICATION_FAILURE;
    case 6: // the serial port could not be locked
    case 7: // or opened
        return ERROR_PORT_NOT_AVAILABLE;
    case 5: // ended by a signal
        return ERROR_USER_DISCONNECTION;
    case 10: // negotiation failed
    case 15: // the peer stopped answering
    case 16: // hung up
        return ERROR_PPP_LCP_TERMINATED;
    default:
        return ERROR_FROM_DEVICE;
    }
}

// Ends the dialling pppd and everything it started.
void EndDial(pid_t Child)
{
    kill(-Child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(Child, nullptr, WNOHANG) == Child)
            return;
        usleep(20000);
    }
    kill(-Child, SIGKILL);
    waitpid(Child, nullptr, 0);
}

} // namespace

// The limit is RAS_MaxEntryName. Without a "/" and a leading ".", the name joined to the peers
// folder cannot point outside it, and "." and ".." never count.
bool IsValidEntryName(const std::string& Name)
{
    return !Name.empty() && Name.size() <= RAS_MaxEntryName && Name[0] != '.' &&
           Name.find('/') == std::string::npos && !HasControlCharacter(Name);
}

// stat follows symbolic links, so a link to a regular file counts as an entry.
std::vector<std::string> PeerEntries()
{
    std::vector<std::string> entries;
    const std::string folder = PeersFolder();
    for (const std::string& name : FolderNames(folder)) {
        struct stat st {};
        if (IsValidEntryName(name) && stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            entries.push_back(name);
    }
    return entries;
}

std::vector<TPppLink> RunningLinks()
{
    std::vector<TPppLink> links;
    const std::string folder = RunFolder();
    for (const std::string& name : FolderNames(folder)) {
        // The name must be ppp-<name>.pid with at least one character between. For example,
        // "ppp-isp.pid" (11 characters) gives "isp", while "ppp-.pid" (8) is skipped.
        if (name.size() <= 8 || name.compare(0, 4, "ppp-") != 0 || name.compare(name.size() - 4, 4, ".pid") != 0)
            continue;
        TPppLink link;
        link.Name = name.substr(4, name.size() - 8);
        std::ifstream file(folder + "/" + name);
        std::string pid;
        if (!IsValidEntryName(link.Name) || !std::getline(file, pid))
            continue;
        link.Pid = static_cast<pid_t>(std::atoi(pid.c_str()));
        // A pid file without a second line leaves Interface empty.
        std::getline(file, link.Interface);
        if (IsPppd(link.Pid))
            links.push_back(link);
    }
    return links;
}

uint32_t DialLink(const std::string& Entry, const std::string& User, const std::string& Password, int CancelFd,
                  uint32_t& Handle)
{
    // This is reset first, so every error return leaves Handle at 0.
    Handle = 0;
    const std::vector<std::string> entries = PeerEntries();
    // Only a listed entry can be dialled, which also keeps Entry from carrying a path into the
    // pppd arguments.
    if (std::find(entries.begin(), entries.end(), Entry) == entries.end())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // A newline in the login would otherwise add a line of its own to the options text.
    if (HasControlCharacter(User) || HasControlCharacter(Password))
        return ERROR_INVALID_PARAMETER;

    // The login goes through a pipe that pppd reads as an options file (/dev/fd/3).
    std::string options;
    if (!User.empty())
        options += "user " + Quoted(User) + "\n";
    if (!Password.empty())
        options += "password " + Quoted(Password) + "\n";
    int pipeFds[2];
    // Both ends are close-on-exec, so pppd inherits only the copy on descriptor 3. The whole text
    // is written before the fork and the write end is closed, so pppd reads it and then end of
    // file. A short write counts as failure.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return ERROR_FROM_DEVICE;
    const bool written = write(pipeFds[1], options.data(), options.size()) == static_cast<ssize_t>(options.size());
    close(pipeFds[1]);
    // Clears this copy of the password once it is in the pipe.
    std::fill(options.begin(), options.end(), '\0');
    if (!written) {
        close(pipeFds[0]);
        return ERROR_FROM_DEVICE;
    }

    const std::string program = PppdProgram();
    const std::string peer = PeersFolder() + "/" + Entry;
    // "linkname Entry" makes pppd write ppp-<Entry>.pid, which RunningLinks reads after the dial.
    // "updetach" keeps the forked pppd alive until the link is up.
    std::vector<std::string> args = {program, "file", peer, "file", "/dev/fd/3", "linkname", Entry, "updetach"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setsid(); // a process group of its own, ended as a whole
        // On descriptor 3 already (a caller with only 0 to 2 open), dup2 would change nothing and
        // leave close-on-exec set: pppd would find no options there.
        if (pipeFds[0] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(pipeFds[0], 3);
        // Standard input, output and error go to /dev/null, so pppd writes nothing onto the
        // caller's terminal or streams.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent needs no read end; pppd holds its own copy.
    close(pipeFds[0]);
    if (child < 0)
        return ERROR_FROM_DEVICE;

    // pppd with "updetach" ends (0) once the link is up, leaving its daemon to hold it.
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DialTimeoutMs());
    uint32_t result = ERROR_REQUEST_TIMEOUT;
    for (;;) {
        // The time left is measured again each round, so a poll that EINTR cuts short does not
        // stretch the time limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fds[2] = {{exited, POLLIN, 0}, {CancelFd, POLLIN, 0}};
        // Once the deadline has passed, ready is 0 and the loop goes on to EndDial with
        // ERROR_REQUEST_TIMEOUT.
        const int ready = left > 0 ? poll(fds, 2, static_cast<int>(left)) : 0; // a CancelFd of -1 is passed over
        if (ready < 0 && errno == EINTR)
            continue;
        // When pppd has ended in the same poll, its exit status wins over the cancel.
        if (ready > 0 && (fds[1].revents & POLLIN) && !(fds[0].revents & POLLIN))
            result = ERROR_USER_DISCONNECTION;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            int status = 0;
            waitpid(child, &status, 0);
            // A pppd ended by a signal gives ERROR_USER_DISCONNECTION; exit 0 means the link came
            // up.
            result = WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? 0 : DialError(WEXITSTATUS(status)))
                                       : ERROR_USER_DISCONNECTION;
            close(exited);
            break;
        }
        // This is reached on timeout, on cancel, and on a poll failure other than EINTR, which
        // keeps ERROR_REQUEST_TIMEOUT.
        EndDial(child); // timed out or cancelled
        close(exited);
        return result;
    }
    if (result != 0)
        return result;
    // The forked pppd has exited by now, so the handle is the process id of the daemon it left
    // behind, read from the entry's pid file. If no such file is found, the dial returns
    // ERROR_FROM_DEVICE.
    for (const TPppLink& link : RunningLinks())
        if (link.Name == Entry)
            Handle = static_cast<uint32_t>(link.Pid);
    return Handle != 0 ? 0 : ERROR_FROM_DEVICE;
}

bool HangUpLink(uint32_t Handle)
{
    // Only process ids listed as running pppd links get SIGTERM, so a stale handle or 0 never
    // signals some other process.
    for (const TPppLink& link : RunningLinks())
        if (static_cast<uint32_t>(link.Pid) == Handle && Handle != 0)
            return kill(link.Pid, SIGTERM) == 0;
    return false;
}

bool InterfaceAddresses(const std::string& Interface, std::string& Local, std::string& Remote)
{
    // The name must fit ifr_name with its zero byte, that is at most IFNAMSIZ - 1 characters;
    // ifreq is zeroed, so the copy is terminated. An empty name, as with a pid file lacking its
    // interface line, fails here.
    if (Interface.empty() || Interface.size() >= IFNAMSIZ)
        return false;
    // The datagram socket serves only as a handle for the ioctl calls.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto ask = [&](unsigned long Request, std::string& Address) {
        ifreq request{};
        std::memcpy(request.ifr_name, Interface.data(), Interface.size());
        char text[INET_ADDRSTRLEN] = "0.0.0.0";
        const bool asked = ioctl(fd, Request, &request) == 0;
        if (asked)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr, text, sizeof text);
        Address = text;
        return asked || errno == EADDRNOTAVAIL;
    };
    const bool known = ask(SIOCGIFADDR, Local);
    ask(SIOCGIFDSTADDR, Remote);
    close(fd);
    return known;
}
