/*
 * Implements named pipes as Unix stream sockets, each owned by one user. A server calls Listen,
 * which refuses a path a live server holds and renames a freshly bound socket into place; it then
 * calls WaitForClient and Accept, which admits only the same user or root. Hide and Reveal swap a
 * refusing placeholder in and out of the pipe's path. Both sides use Receive, which waits for data
 * or a stop event, and Send, which writes everything.
 */
#include "PipeSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/StateFolder.h"
#include "os/PipeNames.h"

namespace {

bool ToAddress(const std::string& Path, sockaddr_un& Address)
{
    Address = sockaddr_un{};
    Address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path as long as sun_path is refused.
    if (Path.size() >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    return true;
}

TPipeResult ResultOf(int Error)
{
    switch (Error) {
    case ENOENT:
    case ENOTDIR: return TPipeResult::NotFound;
    case ECONNREFUSED:
    // Both a refusing socket (such as Hide's placeholder) and a full backlog are reported as Busy.
    case EAGAIN: return TPipeResult::Busy;
    case EACCES:
    case EPERM: return TPipeResult::Denied;
    case EPIPE:
    case ECONNRESET: return TPipeResult::Broken;
    case EBADF: return TPipeResult::Closed;
    default: return TPipeResult::Failed;
    }
}

// The pipe folder, a state folder (StateFolder.h) owned by this user and closed to everyone else.
bool MakePipeFolder()
{
    const TStateFolder folder(PipeFolder(), 0700);
    return folder.IsOpen() && OwnedAlone(folder.Fd());
}

// A new socket bound at Path (whatever stood there removed first), the user's alone from its
// first moment; -1 with errno set when that fails.
int BoundSocket(const std::string& Path)
{
    sockaddr_un address;
    if (!ToAddress(Path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // bind fails with EADDRINUSE on an existing file, hence the unlink first.
    unlink(Path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A umask of 077 makes bind create the socket file closed to others; the old mask is put back
    // at once.
    const mode_t mask = umask(077);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(mask);
    if (bound != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Readable on Fd, or a stop event set.
TPipeResult WaitReadable(int Fd, TStopEvents Stops)
{
    std::vector<pollfd> fds{{Fd, POLLIN, 0}};
    for (const TPollableEvent* stop : Stops)
        if (stop)
            fds.push_back({stop->Fd(), POLLIN, 0});
    for (;;) {
        const int rc = poll(fds.data(), fds.size(), -1);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return ResultOf(errno);
        // Stop events are checked before the socket, so a set stop wins over pending data.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents)
                return TPipeResult::Stopped;
        // POLLNVAL means Fd is not an open descriptor.
        if (fds[0].revents & POLLNVAL)
            return TPipeResult::Closed;
        return TPipeResult::Done;
    }
}

} // namespace

TPipeSocket::~TPipeSocket() { Close(); }

void TPipeSocket::Close()
{
    if (!listening_.empty())
        return StopListening();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void TPipeSocket::Attach(int Fd)
{
    Close();
    fd_ = Fd;
}

int TPipeSocket::Detach() { return std::exchange(fd_, -1); }

void TPipeSocket::Shutdown()
{
    if (fd_ >= 0)
        shutdown(fd_, SHUT_RDWR);
}

TPipeResult TPipeSocket::Listen(const std::string& Path, int Backlog)
{
    sockaddr_un address;
    if (!ToAddress(Path, address) || !MakePipeFolder())
        return TPipeResult::Failed;
    // A live server keeps its pipe, also one with no room for another client now; a socket
    // left behind by one that is gone, or one standing for a busy pipe, refuses connections and
    // is replaced.
    TPipeSocket probe;
    const int probed = probe.ConnectError(Path);
    // A successful connect, or EAGAIN for a full backlog on the nonblocking probe, means a server
    // is there. ECONNREFUSED or ENOENT lets the new socket take the path.
    if (probed == 0 || probed == EAGAIN)
        return TPipeResult::Busy;
    // Made under a name no pipe has ("%" is always encoded) and renamed into place, so that a
    // client finds the old socket or the new one, never none.
    const std::string fresh = Path + "%new";
    const int fd = BoundSocket(fresh);
    if (fd < 0)
        return ResultOf(errno);
    fd_ = fd;
    // The fresh name is removed by hand, because listening_ is set only after success.
    if (listen(fd_, Backlog) != 0 || std::rename(fresh.c_str(), Path.c_str()) != 0) {
        const int error = errno;
        unlink(fresh.c_str());
        Close();
        return ResultOf(error);
    }
    listening_ = Path;
    hidden_ = false;
    return TPipeResult::Done;
}

bool TPipeSocket::SetBacklog(int Backlog) { return fd_ >= 0 && listen(fd_, Backlog) == 0; }

void TPipeSocket::StopListening()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!listening_.empty())
        unlink(listening_.c_str());
    // While hidden, the pipe's path holds the placeholder, removed just above, and the listener's
    // own file is the "%held" name.
    if (hidden_)
        unlink((listening_ + "%held").c_str());
    listening_.clear();
    hidden_ = false;
}

bool TPipeSocket::Hide()
{
    if (listening_.empty() || hidden_)
        return hidden_;
    // This socket keeps a second name, and a socket that never listens takes the pipe's path.
    const std::string held = listening_ + "%held";
    const std::string busy = listening_ + "%bsy";
    // Any "%held" file left from before is removed, because link fails on an existing name.
    unlink(held.c_str());
    if (link(listening_.c_str(), held.c_str()) != 0)
        return false;
    const int placeholder = BoundSocket(busy);
    // The placeholder is bound but never listens, so connecting to the pipe's path is refused and
    // clients see Busy. Its descriptor is closed at once, but its file stays.
    const bool placed = placeholder >= 0 && std::rename(busy.c_str(), listening_.c_str()) == 0;
    if (placeholder >= 0)
        close(placeholder);
    if (!placed) {
        unlink(busy.c_str());
        unlink(held.c_str());
        return false;
    }
    hidden_ = true;
    return true;
}

bool TPipeSocket::Reveal()
{
    if (!hidden_)
        return true;
    // Renaming the second name back replaces the placeholder's file in one step.
    if (std::rename((listening_ + "%held").c_str(), listening_.c_str()) != 0)
        return false;
    hidden_ = false;
    return true;
}

TPipeResult TPipeSocket::WaitForClient(TStopEvents Stops) { return WaitReadable(fd_, Stops); }

TPipeResult TPipeSocket::Accept(TPipeSocket& Client)
{
    for (;;) {
        // Accepted sockets are nonblocking, which is why Receive and Send wait through poll.
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0)
            return errno == EAGAIN || errno == ECONNABORTED ? TPipeResult::Busy : ResultOf(errno);
        Client.Attach(fd);
        const uid_t peer = Client.PeerUid();
        // Only a client of the same effective user or root is kept. A peer whose uid cannot be
        // read gets -1 and is denied.
        if (peer == geteuid() || peer == 0)
            return TPipeResult::Done;
        Client.Close();
        return TPipeResult::Denied;
    }
}

int TPipeSocket::ConnectError(const std::string& Path)
{
    sockaddr_un address;
    if (!ToAddress(Path, address))
        return ENAMETOOLONG;
    Close();
    // The socket is nonblocking so a full backlog fails at once with EAGAIN instead of waiting.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return errno;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        Close();
        return error;
    }
    return 0;
}

TPipeResult TPipeSocket::Connect(const std::string& Path)
{
    const int error = ConnectError(Path);
    // A path too long for an address gives Failed rather than a result mapped from errno.
    return error == 0 ? TPipeResult::Done : error == ENAMETOOLONG ? TPipeResult::Failed : ResultOf(error);
}

TPipeResult TPipeSocket::Receive(void* Buffer, int Size, int& Received, TStopEvents Stops)
{
    Received = 0;
    for (;;) {
        const TPipeResult ready = WaitReadable(fd_, Stops);
        if (ready != TPipeResult::Done)
            return ready;
        const ssize_t n = recv(fd_, Buffer, static_cast<size_t>(Size), 0);
        // Zero bytes means the other end has closed; this returns Done with Received 0.
        if (n >= 0) {
            Received = static_cast<int>(n);
            return TPipeResult::Done;
        }
        if (errno != EAGAIN && errno != EINTR)
            return ResultOf(errno);
    }
}

TPipeResult TPipeSocket::Send(const void* Data, int Length, int& Sent)
{
    Sent = 0;
    const auto* bytes = static_cast<const char*>(Data);
    while (Sent < Length) {
        const ssize_t n = send(fd_, bytes + Sent, static_cast<size_t>(Length - Sent), MSG_NOSIGNAL);
        if (n > 0) {
            Sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) { // the other end reads slower than we write
            pollfd p{fd_, POLLOUT, 0};
            // Waits without limit until the socket takes more data; stop events are not watched
            // here.
            poll(&p, 1, -1);
            continue;
        }
        return ResultOf(n < 0 ? errno : EPIPE);
    }
    return TPipeResult::Done;
}

uid_t TPipeSocket::PeerUid() const
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return static_cast<uid_t>(-1);
    return credentials.uid;
}

std::string UserNameOf(uid_t Uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(Uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    // A uid with no passwd entry, or a lookup that fails, gives the number as text, such as
    // "1005".
    return std::to_string(Uid);
}
