/*
 * Starts server programs for the tests as child processes, each with a config written into a test
 * folder and its output logged there, and hands them out only once they answer. TPeerProcess forks
 * and execs a program; its destructor sends SIGTERM, sends SIGKILL after about two seconds and
 * collects the child, while Running collects a child that has ended. WhenReady polls a probe (an
 * SNTP request, a TCP or Unix socket connect) every 50 ms for up to 10 s while the child runs, and
 * yields null otherwise. Other helpers pick a free UDP port, report the coarse clock's lag and add
 * a user by bind-mounting extended copies of the password files.
 */
#include "Peers.h"

#include <arpa/inet.h>
#include <chrono>
#include <crypt.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Pointers into the strings' own buffers, plus the terminating null that execve needs; texts must
// stay alive and unchanged while the result is used.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Address (dotted; 127.0.0.1 when empty) and port.
sockaddr_in Loopback(uint16_t port, const std::string& address = "")
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!address.empty())
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

bool AnswersSntp(const std::string& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A 48-byte request whose first byte carries the client's header fields, the rest zero.
    uint8_t request[48] = {0x1B};
    const sockaddr_in to = Loopback(123, address);
    sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    // Ready only when a reply arrives within 100 ms and is exactly 48 bytes long; anything else
    // counts as not answering yet.
    const bool answered = poll(&p, 1, 100) == 1 && recv(fd, request, sizeof request, 0) == 48;
    close(fd);
    return answered;
}

bool AcceptsTcp(uint16_t port, const std::string& address = "")
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port, address);
    // A blocking connect: success means something listens on the port and its queue took the
    // connection.
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return accepted;
}

bool AcceptsOnSocket(const std::string& Path)
{
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // A path that would not fit with its terminating zero counts as not accepting rather than
    // being truncated.
    if (Path.size() >= sizeof to.sun_path)
        return false;
    Path.copy(to.sun_path, Path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return accepted;
}

template <typename Ready>
std::unique_ptr<TPeerProcess> WhenReady(std::unique_ptr<TPeerProcess> peer, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops as soon as the child has ended (a failed exec, a config it rejected), so a dead peer
    // does not cost the full 10 s.
    while (std::chrono::steady_clock::now() < deadline && peer->Running()) {
        if (ready())
            return peer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Returning null destroys peer, whose destructor ends and collects the child.
    return nullptr;
}

} // namespace

TPeerProcess::TPeerProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
                           const std::string& LogPath)
    : logPath_(LogPath)
{
    // Copies, because Pointers needs writable strings that outlive execve.
    std::vector<std::string> args = Args;
    std::vector<std::string> env = Environment;
    // The given variables come ahead of the inherited ones, so a lookup that takes the first
    // match, as getenv does, sees them.
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Built before fork, so the child makes only system calls, as a child of a process with
    // threads may.
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ == 0) {
        // The child gets SIGTERM when the forking thread ends; checking the parent afterwards
        // catches a parent that ended before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // Stdout and stderr both go to LogPath, truncated at each start; stdin reads /dev/null.
        const int log = open(LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed; _exit skips the atexit handlers and stream flushes
        // inherited through fork.
        _exit(127);
    }
}

TPeerProcess::~TPeerProcess()
{
    // pid_ is -1 once Running collected the child and negative when fork failed, so there is
    // nothing to end.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Up to 100 waits of 20 ms, about 2 s, for the program to exit on SIGTERM before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool TPeerProcess::Running()
{
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1; // collected: the id may be reused, never signal it again
    return pid_ > 0;
}

std::string ChronydOwnFiles(const std::string& Folder, int CommandPort)
{
    // Every path the config names lies in Folder.
    std::string lines = "pidfile " + Folder + "/chronyd.pid\n" + "driftfile " + Folder + "/chronyd.drift\n" +
                        "dumpdir " + Folder + "\n" + "ntsdumpdir " + Folder + "\n" + "logdir " + Folder + "\n" +
                        "ntpsigndsocket " + Folder + "/ntp_signd\n" + "bindcmdaddress /\n";
    if (CommandPort == 0)
        return lines + "cmdport 0\n";
    return lines + "cmdport " + std::to_string(CommandPort) + "\n"; // on loopback only, by default
}

// Binding port 0 lets the kernel pick an unused loopback port, which getsockname reads back before
// the socket is closed.
uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

std::unique_ptr<TPeerProcess> StartChronyd(const std::string& Folder, const std::string& Address)
{
    const std::string config = Folder + "/chrony.conf";
    // The temporary ofstream writes and closes the file within this statement, so the config is
    // complete before the daemon starts.
    std::ofstream(config) << (Address.empty() ? "" : "bindaddress " + Address + "\n") << "port 123\n"
                             "local stratum 8\n"
                             "allow 127.0.0.0/8\n"
                             "allow 198.18.0.0/16\n"
                          << ChronydOwnFiles(Folder);
    // Ready once an SNTP request to port 123 of Address (loopback when empty) gets a reply.
    return WhenReady(std::make_unique<TPeerProcess>(
                         std::vector<std::string>{"/usr/sbin/chronyd", "-x", "-d", "-u", "root", "-f", config},
                         std::vector<std::string>{}, Folder + "/chronyd.log"),
                     [Address] { return AnswersSntp(Address); });
}

std::unique_ptr<TPeerProcess> StartInetd(const std::string& Folder, const std::string& Address)
{
    const std::string config = Folder + "/inetd.conf";
    const std::string at = Address.empty() ? "" : Address + ":";
    std::ofstream(config) << at << "time\tstream\ttcp\tnowait\troot\tinternal\n"
                          << at << "time\tdgram\tudp\twait\troot\tinternal\n"
                          << at << "daytime\tstream\ttcp\tnowait\troot\tinternal\n"
                          << at << "daytime\tdgram\tudp\twait\troot\tinternal\n";
    // TZ=UTC goes ahead of the inherited environment; readiness is a TCP connect to port 37, the
    // stream time service configured above.
    return WhenReady(std::make_unique<TPeerProcess>(std::vector<std::string>{"/usr/sbin/inetd", "-d", "-E", config},
                                                    std::vector<std::string>{"TZ=UTC"}, Folder + "/inetd.log"),
                     [Address] { return AcceptsTcp(37, Address); });
}

int64_t CoarseClockLagMs()
{
    // Computed once: the resolution of CLOCK_REALTIME_COARSE rounded up to whole milliseconds,
    // e.g. 4000000 ns gives (4000000 + 999999) / 1000000 = 4 ms and 1 ns gives 1 ms.
    static const int64_t lag = [] {
        timespec tick{};
        clock_getres(CLOCK_REALTIME_COARSE, &tick);
        return (int64_t{tick.tv_sec} * 1000000000 + tick.tv_nsec + 999999) / 1000000;
    }();
    return lag;
}

std::unique_ptr<TPeerProcess> StartDanted(const std::string& Folder, bool Login)
{
    const std::string config = Folder + "/danted.conf";
    std::ofstream(config) << "logoutput: " << Folder << "/danted.log\n"
                          << "internal: 127.0.0.1 port = 1080\n"
                             "external: lo\n"
                          << "socksmethod: " << (Login ? "username" : "none") << "\n"
                          << "clientmethod: none\n"
                             "user.privileged: root\n"
                             "user.unprivileged: root\n"
                             "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                             "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: connect udpassociate udpreply }\n";
    return WhenReady(std::make_unique<TPeerProcess>(
                         std::vector<std::string>{"/usr/sbin/danted", "-f", config, "-p", Folder + "/danted.pid"},
                         std::vector<std::string>{}, Folder + "/danted.out"),
                     [] { return AcceptsTcp(1080); });
}

std::unique_ptr<TPeerProcess> StartCupsd(const std::string& Folder)
{
    // The daemon gets its own configuration, state, cache, log and spool folders under Folder,
    // named in cups-files.conf below.
    for (const char* sub : {"etc", "state", "cache", "log", "spool", "spool/tmp"})
        std::filesystem::create_directories(Folder + "/" + sub);
    std::ofstream(Folder + "/etc/cups-files.conf") << "ServerRoot " << Folder << "/etc\n"
                                                   << "StateDir " << Folder << "/state\n"
                                                   << "CacheDir " << Folder << "/cache\n"
                                                   << "RequestRoot " << Folder << "/spool\n"
                                                   << "TempDir " << Folder << "/spool/tmp\n"
                                                   << "AccessLog " << Folder << "/log/access_log\n"
                                                   << "ErrorLog " << Folder << "/log/error_log\n"
                                                   << "PageLog " << Folder << "/log/page_log\n"
                                                   << "FileDevice Yes\n";
    // Only the socket, which only this test knows, and no one asked for a password there.
    std::ofstream(Folder + "/etc/cupsd.conf") << "Listen " << Folder << "/cups.sock\n"
                                              << "Browsing No\n"
                                                 "WebInterface No\n"
                                                 "LogLevel warn\n"
                                                 "DefaultAuthType None\n"
                                                 "<Policy default>\n"
                                                 "  <Limit All>\n"
                                                 "    Order deny,allow\n"
                                                 "  </Limit>\n"
                                                 "</Policy>\n";
    const std::string socket = Folder + "/cups.sock";
    // Without an executable cupsd the configs are still written, but null tells the caller no peer
    // runs.
    if (access("/usr/sbin/cupsd", X_OK) != 0)
        return nullptr;
    // Ready once the Unix socket named in Listen accepts a connect.
    return WhenReady(std::make_unique<TPeerProcess>(
                         std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", Folder + "/etc/cupsd.conf", "-s",
                                                  Folder + "/etc/cups-files.conf"},
                         std::vector<std::string>{}, Folder + "/log/cupsd.out"),
                     [socket] { return AcceptsOnSocket(socket); });
}

bool AddSystemUser(const std::string& Folder, const std::string& Name, const std::string& Password, std::string& Why)
{
    crypt_data data{};
    // A $6$ salt asks for a SHA-512 crypt hash; a null result or one starting with '*' means
    // hashing failed.
    const char* hash = crypt_r(Password.c_str(), "$6$tikkoratest$", &data);
    if (!hash || hash[0] == '*') {
        Why = "crypt failed";
        return false;
    }
    // The new user gets uid and gid 64999, home /nonexistent and nologin as shell; each file's
    // extended copy is bind-mounted over the original in /etc, which needs root, instead of
    // writing to /etc itself.
    for (const auto& [file, line] :
         {std::pair<std::string, std::string>{"passwd", Name + ":x:64999:64999::/nonexistent:/usr/sbin/nologin"},
          std::pair<std::string, std::string>{"shadow", Name + ":" + hash + ":19000:0:99999:7:::"}}) {
        const std::string copy = Folder + "/" + file;
        {
            std::ifstream original("/etc/" + file);
            std::ofstream out(copy);
            out << original.rdbuf() << line << "\n";
        }
        if (mount(copy.c_str(), ("/etc/" + file).c_str(), nullptr, MS_BIND, nullptr) != 0) {
            Why = "cannot mount over /etc/" + file;
            return false;
        }
    }
    return true;
}
