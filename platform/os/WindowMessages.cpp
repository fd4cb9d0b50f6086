#include "WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "ServiceProtocol.h"
#include "base/Paths.h"
#include "base/ServiceAccountId.h"
#include "base/StateFolder.h"
#include "base/PollableEvent.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exceptions.h"

// A request is one packet: "TKWM", its kind, the class it is meant for (a length byte and the
// name), then by kind: nothing (a query), dwData (8 bytes) and the data (copy-data), or the
// message, WParam and LParam (4 + 8 + 8 bytes, a post). The answer is "TKWM", 1 (taken) or 0,
// and for a query the window's class (a length byte and the name) and its title.
namespace {

constexpr char Magic[] = "TKWM";
constexpr char KindQuery = 'Q';
constexpr char KindCopyData = 'C';
constexpr char KindPost = 'P';
constexpr size_t MaxClassNameLength = 100;
constexpr size_t MaxTitleLength = 1024;
constexpr size_t MaxPacketSize = 4 + 1 + 1 + MaxClassNameLength + 8 + MaxCopyDataSize;

bool IsValidClassName(const std::string& Name)
{
    if (Name.empty() || Name.size() > MaxClassNameLength || Name[0] == '.')
        return false;
    for (unsigned char c : Name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string RequestHead(char Kind, const std::string& ClassName)
{
    return std::string(Magic, 4) + Kind + static_cast<char>(ClassName.size()) + ClassName;
}

// Reads the head of a request or an answer: the magic, then one byte.
bool ReadHead(const std::string& Packet, char& Byte)
{
    if (Packet.size() < 5 || Packet.compare(0, 4, Magic, 4) != 0)
        return false;
    Byte = Packet[4];
    return true;
}

// A name with its length byte at Offset; moves Offset behind it.
bool ReadName(const std::string& Packet, size_t& Offset, std::string& Name)
{
    if (Offset >= Packet.size())
        return false;
    const size_t length = static_cast<unsigned char>(Packet[Offset]);
    if (Packet.size() - Offset - 1 < length)
        return false;
    Name = Packet.substr(Offset + 1, length);
    Offset += 1 + length;
    return true;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point Deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The endpoints' folder (a state folder: no link, nobody else's, StateFolder.h), opened for
// listing; -1 otherwise, with the reason in Why. With Create it is made first, writable by all and
// sticky, so that every user's programs can register and none can remove another's endpoint; a
// folder of the caller's gets those rights back where they were changed.
int OpenWindowsFolder(bool Create, std::string& Why)
{
    const std::string folder = WindowsFolder();
    const TStateFolder checked(folder, Create ? 01777 : 0, fsSticky);
    const int fd = checked.IsOpen() ? openat(checked.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    struct stat st {};
    if (!checked.IsOpen())
        Why = checked.Why();
    else if (fd < 0 || fstat(fd, &st) != 0)
        Why = folder + ": " + strerror(errno);
    else if (Create && st.st_uid == geteuid() && (st.st_mode & 07777) != 01777 && fchmod(fd, 01777) != 0)
        Why = folder + ": " + strerror(errno);
    else
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

int OpenWindowsFolder()
{
    std::string unused;
    return OpenWindowsFolder(false, unused);
}

// Where an endpoint's name ends in ".<pid>.<n>", the class is what comes before.
std::string ClassOfEndpoint(const std::string& Name)
{
    const size_t last = Name.rfind('.');
    if (last == std::string::npos || last == 0)
        return "";
    const size_t middle = Name.rfind('.', last - 1);
    if (middle == std::string::npos || middle == 0)
        return "";
    for (size_t i = middle + 1; i < Name.size(); ++i)
        if (i != last && (Name[i] < '0' || Name[i] > '9'))
            return "";
    return Name.substr(0, middle);
}

// Connecting to an endpoint needs the right to write its file, and only the senders a window
// takes requests from get it: its own user, root (who needs no right) and the service's account,
// through an access control list. The connects of all others are refused before they reach the
// window's queue, so that no flood of theirs can fill it. On a file system without access
// control lists, where the service's account could not be let in alone, anyone may connect, and
// the window drops what others send as it takes it from the queue.
bool RestrictEndpoint(int Folder, const std::string& Name, uid_t ServiceUid)
{
    if (fchmodat(Folder, Name.c_str(), 0600, 0) != 0)
        return false;
    if (ServiceUid == 0 || ServiceUid == geteuid())
        return true;
    std::string list = LittleEndianBytes(POSIX_ACL_XATTR_VERSION, 4);
    const auto entry = [&list](uint16_t Tag, uint16_t Rights, uint32_t Id) {
        list += LittleEndianBytes(Tag, 2) + LittleEndianBytes(Rights, 2) + LittleEndianBytes(Id, 4);
    };
    constexpr uint16_t readWrite = ACL_READ | ACL_WRITE;
    constexpr auto none = static_cast<uint32_t>(ACL_UNDEFINED_ID);
    entry(ACL_USER_OBJ, readWrite, none);
    entry(ACL_USER, readWrite, ServiceUid);
    entry(ACL_GROUP_OBJ, 0, none);
    entry(ACL_MASK, readWrite, none);
    entry(ACL_OTHER, 0, none);
    const std::string path = "/proc/self/fd/" + std::to_string(Folder) + "/" + Name;
    if (lsetxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0)
        return true;
    return errno == EOPNOTSUPP && fchmodat(Folder, Name.c_str(), 0666, 0) == 0;
}

// An endpoint as the folder lists it: its name and the user whose file it is (the user whose
// process made it).
struct TEndpoint {
    std::string Name;
    uid_t User = 0;
};

// The endpoints of ClassName (all when empty) in the folder that this process may address,
// sorted by name. What is no socket, and the endpoints of users whose windows would not take a
// request of this process (they take them from root, their own user and the service's account),
// are passed by without a descriptor.
std::vector<TEndpoint> Endpoints(int Folder, const std::string& ClassName)
{
    const uid_t self = geteuid();
    const bool toEveryone = self == 0 || self == ServiceAccountUid();
    std::vector<TEndpoint> endpoints;
    const int listing = dup(Folder);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return endpoints;
    }
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] == '.')
            continue;
        const std::string cls = ClassOfEndpoint(name);
        struct stat st {};
        if (!cls.empty() && (ClassName.empty() || cls == ClassName) &&
            fstatat(Folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
            (toEveryone || st.st_uid == self))
            endpoints.push_back({name, st.st_uid});
    }
    closedir(dir);
    std::sort(endpoints.begin(), endpoints.end(),
              [](const TEndpoint& A, const TEndpoint& B) { return A.Name < B.Name; });
    return endpoints;
}

// One request on its way to one endpoint.
struct TExchange {
    int Fd = -1;
    bool Refused = false; // nothing listens there: an ended process left it
    bool Full = false;    // the endpoint's queue is full: tried again shortly
    bool Answered = false;
    std::string Answer;
    pid_t ProcessId = 0;
    uid_t UserId = 0;
};

// Connects to the socket at Path (relative to Folder when that is not -1) without following a
// link, and sends Request; with OwnOnly only when the process there runs as root or as the caller.
void Begin(TExchange& Exchange, int Folder, const std::string& Path, const std::string& Request, bool OwnOnly)
{
    Exchange.Full = false;
    const int node = openat(Folder >= 0 ? Folder : AT_FDCWD, Path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (node < 0)
        return;
    struct stat st {};
    if (fstat(node, &st) == 0 && S_ISSOCK(st.st_mode)) {
        Exchange.Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Exchange.Fd >= 0 && !ConnectUnixSocket(Exchange.Fd, "/proc/self/fd/" + std::to_string(node))) {
            Exchange.Refused = errno == ECONNREFUSED;
            Exchange.Full = errno == EAGAIN;
            close(Exchange.Fd);
            Exchange.Fd = -1;
        }
    }
    close(node);
    if (Exchange.Fd < 0)
        return;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = getsockopt(Exchange.Fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    if (known) {
        Exchange.ProcessId = peer.pid;
        Exchange.UserId = peer.uid;
    }
    if (OwnOnly && (!known || (peer.uid != 0 && peer.uid != geteuid()))) {
        close(Exchange.Fd);
        Exchange.Fd = -1;
        return;
    }
    if (send(Exchange.Fd, Request.data(), Request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Request.size())) {
        close(Exchange.Fd);
        Exchange.Fd = -1;
    }
}

// Takes the answer that has come, or the end of the connection, and closes it; false when
// nothing has come yet.
bool Finish(TExchange& Exchange)
{
    char buffer[MaxClassNameLength + MaxTitleLength + 16];
    const ssize_t received = recv(Exchange.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    if (received > 0) {
        Exchange.Answer.assign(buffer, static_cast<size_t>(received));
        Exchange.Answered = true;
    }
    close(Exchange.Fd);
    Exchange.Fd = -1;
    return true;
}

// A send keeps at most this many requests open at once, and at most PerUser of them to the
// windows of one user: an endpoint that never answers holds its descriptor (and one whose queue
// stays full its turn) until the send's time is up, and those of one user cannot keep the windows
// of the others from being reached in time.
constexpr size_t MaxOpenRequests = 64;
constexpr size_t MaxOpenRequestsPerUser = 8;
// How often a request tries again to connect to an endpoint whose queue was full: the window's
// thread takes the whole queue at once, and the room it makes goes to whoever connects first.
constexpr int FullQueueRetryMs = 1;

// Sends Request to the endpoints and waits for the answers, TimeoutMs for all of them. The users
// take turns: each gets a request begun before any gets its next one. A full queue is waited for,
// within the same time.
std::vector<TExchange> ExchangeAll(int Folder, const std::vector<TEndpoint>& Endpoints, const std::string& Request,
                                   int TimeoutMs, bool OwnOnly = false)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    std::vector<TExchange> exchanges(Endpoints.size());
    std::map<uid_t, std::deque<size_t>> waiting; // by user, in the order of the names
    for (size_t i = 0; i < Endpoints.size(); ++i)
        waiting[Endpoints[i].User].push_back(i);
    std::map<uid_t, size_t> openOfUser;
    std::vector<size_t> open;
    for (;;) {
        for (bool begun = true; begun && open.size() < MaxOpenRequests;) {
            begun = false;
            for (auto& [user, queue] : waiting) {
                if (queue.empty() || openOfUser[user] == MaxOpenRequestsPerUser || open.size() == MaxOpenRequests)
                    continue;
                const size_t i = queue.front();
                queue.pop_front();
                Begin(exchanges[i], Folder, Endpoints[i].Name, Request, OwnOnly);
                begun = true;
                if (exchanges[i].Fd >= 0 || exchanges[i].Full) {
                    open.push_back(i);
                    ++openOfUser[user];
                }
            }
        }
        const int left = MillisecondsLeft(deadline);
        if (open.empty() || left == 0)
            break;
        std::vector<pollfd> fds;
        bool full = false;
        for (const size_t i : open) {
            fds.push_back({exchanges[i].Fd, POLLIN, 0}); // (-1 while its queue is full: passed by)
            full = full || exchanges[i].Full;
        }
        if (poll(fds.data(), fds.size(), full ? std::min(left, FullQueueRetryMs) : left) < 0 && errno != EINTR)
            break;
        std::erase_if(open, [&](size_t i) {
            TExchange& exchange = exchanges[i];
            if (exchange.Full)
                Begin(exchange, Folder, Endpoints[i].Name, Request, OwnOnly);
            else if (!Finish(exchange))
                return false;
            if (exchange.Fd >= 0 || exchange.Full)
                return false;
            --openOfUser[Endpoints[i].User];
            return true;
        });
    }
    for (const size_t i : open)
        if (exchanges[i].Fd >= 0)
            close(exchanges[i].Fd);
    return exchanges;
}

bool Taken(const TExchange& Exchange)
{
    char status = 0;
    return Exchange.Answered && ReadHead(Exchange.Answer, status) && status == 1;
}

int CountTaken(const std::vector<TExchange>& Exchanges)
{
    return static_cast<int>(std::count_if(Exchanges.begin(), Exchanges.end(), Taken));
}

std::string CopyDataRequest(const std::string& ClassName, ULONG_PTR DwData, std::span<const uint8_t> Data)
{
    return RequestHead(KindCopyData, ClassName) + LittleEndianBytes(DwData, 8) +
           std::string(reinterpret_cast<const char*>(Data.data()), Data.size());
}

std::string PostRequest(const std::string& ClassName, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return RequestHead(KindPost, ClassName) + LittleEndianBytes(Msg, 4) + LittleEndianBytes(WParam, 8) +
           LittleEndianBytes(static_cast<uint64_t>(LParam), 8);
}

bool SendToWindow(const TWindowAddress& Window, const std::string& Request, int TimeoutMs)
{
    return Taken(ExchangeAll(-1, {{Window.Path, Window.UserId}}, Request, TimeoutMs).front());
}

int SendToClass(const std::string& ClassName, const std::string& Request, int TimeoutMs, bool OwnOnly = false)
{
    if (!IsValidClassName(ClassName))
        return 0;
    const int folder = OpenWindowsFolder();
    if (folder < 0)
        return 0;
    auto endpoints = Endpoints(folder, ClassName);
    if (OwnOnly)
        std::erase_if(endpoints, [](const TEndpoint& Endpoint) { return Endpoint.User != 0 && Endpoint.User != geteuid(); });
    const int taken = CountTaken(ExchangeAll(folder, endpoints, Request, TimeoutMs, OwnOnly));
    close(folder);
    return taken;
}

std::atomic<unsigned> endpointCounter{0};

} // namespace

std::string WindowsFolder() { return RuntimeDir() + "/windows"; }

bool MakeWindowsFolder(std::string& Why)
{
    const int folder = OpenWindowsFolder(true, Why);
    if (folder >= 0)
        close(folder);
    return folder >= 0;
}

// ---------------------------------------------------------------------------------------------
// The receiving side.

struct TMessageWindow::TState {
    std::string ClassName;
    TWndMethod Method;
    size_t CopyDataSize = 0;
    std::string Path;
    std::string Name;
    uid_t ServiceUid = 0;
    int Folder = -1;
    int ListenFd = -1;
    HWND Window = 0;
    TPollableEvent Stop;
    std::thread Listener;

    std::mutex Lock; // the title and the copy-data waiting for the window's thread
    std::string Title;
    std::deque<std::string> CopyData; // dwData (8 bytes) and the data

    void Listen();
    void Serve(int Fd);
    // The answer to Request, or nothing when it is dropped.
    std::optional<std::string> Take(const std::string& Request);
    void Handle(TMessage& Message);
};

void TMessageWindow::TState::Listen()
{
    for (;;) {
        pollfd fds[2] = {{ListenFd, POLLIN, 0}, {Stop.Fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // The whole queue at each wake, so that it has room again as soon as it can.
        while (!Stop.IsSet()) {
            const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            Serve(fd);
            close(fd);
        }
        if (Stop.IsSet())
            return;
    }
}

// A peer the window does not take requests from is dropped at once, before anything is read.
void TMessageWindow::TState::Serve(int Fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        (peer.uid != 0 && peer.uid != geteuid() && peer.uid != ServiceUid))
        return;
    pollfd fds[2] = {{Fd, POLLIN, 0}, {Stop.Fd(), POLLIN, 0}};
    if (poll(fds, 2, WindowMessageTimeoutMs) <= 0 || Stop.IsSet())
        return;
    std::string request(MaxPacketSize + 1, '\0');
    const ssize_t received = recv(Fd, request.data(), request.size(), MSG_TRUNC);
    if (received <= 0 || static_cast<size_t>(received) > MaxPacketSize)
        return;
    request.resize(static_cast<size_t>(received));
    if (const auto answer = Take(request))
        send(Fd, answer->data(), answer->size(), MSG_NOSIGNAL);
}

std::optional<std::string> TMessageWindow::TState::Take(const std::string& Request)
{
    char kind = 0;
    size_t offset = 5;
    std::string cls;
    if (!ReadHead(Request, kind) || !ReadName(Request, offset, cls) || (!cls.empty() && cls != ClassName))
        return std::nullopt;
    const std::string taken = std::string(Magic, 4) + '\1';
    if (kind == KindQuery) {
        std::lock_guard lock(Lock);
        return taken + static_cast<char>(ClassName.size()) + ClassName + Title;
    }
    if (cls.empty())
        return std::nullopt;
    const std::string body = Request.substr(offset);
    if (kind == KindCopyData) {
        if (CopyDataSize == 0 || body.size() != 8 + CopyDataSize)
            return std::nullopt;
        {
            std::lock_guard lock(Lock);
            CopyData.push_back(body);
        }
        // WM_COPYDATA cannot be posted from outside, so in the queue it means "the next copy-data".
        if (!PostMessage(Window, WM_COPYDATA, 0, 0)) {
            std::lock_guard lock(Lock);
            CopyData.pop_back();
            return std::nullopt;
        }
        return taken;
    }
    if (kind == KindPost && body.size() == 20) {
        const auto msg = static_cast<UINT>(FromLittleEndian(std::string_view(body).substr(0, 4)));
        const auto wParam = static_cast<WPARAM>(FromLittleEndian(std::string_view(body).substr(4, 8)));
        const auto lParam = static_cast<LPARAM>(FromLittleEndian(std::string_view(body).substr(12, 8)));
        if (msg == WM_COPYDATA || !PostMessage(Window, msg, wParam, lParam))
            return std::nullopt;
        return taken;
    }
    return std::nullopt;
}

void TMessageWindow::TState::Handle(TMessage& Message)
{
    if (Message.Msg == WM_QUIT) {
        PostQuitMessage(static_cast<int>(Message.WParam));
        return;
    }
    if (!Method)
        return;
    if (Message.Msg != WM_COPYDATA) {
        Method(Message);
        return;
    }
    std::string body;
    {
        std::lock_guard lock(Lock);
        if (CopyData.empty())
            return;
        body = std::move(CopyData.front());
        CopyData.pop_front();
    }
    COPYDATASTRUCT data{static_cast<ULONG_PTR>(FromLittleEndian(std::string_view(body).substr(0, 8))),
                        static_cast<uint32_t>(body.size() - 8), body.data() + 8};
    TMessage copyData{WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), 0};
    Method(copyData);
    Message.Result = copyData.Result;
}

TMessageWindow::TMessageWindow(const std::string& ClassName, const std::string& Title, TWndMethod Method,
                               size_t CopyDataSize)
    : state_(std::make_shared<TState>())
{
    if (!IsValidClassName(ClassName))
        throw EOSError("Invalid window class name: " + ClassName, EINVAL);
    if (CopyDataSize > MaxCopyDataSize)
        throw EOSError("Copy-data too large for a window message", EINVAL);
    auto& state = *state_;
    state.ClassName = ClassName;
    state.Title = Title.substr(0, MaxTitleLength);
    state.Method = std::move(Method);
    state.CopyDataSize = CopyDataSize;
    state.ServiceUid = ServiceAccountUid();

    const auto fail = [&](const std::string& What) {
        const int error = errno;
        if (state.ListenFd >= 0)
            close(state.ListenFd);
        if (state.Folder >= 0)
            close(state.Folder);
        throw EOSError("Cannot register the window " + ClassName + ": " + What + ": " + strerror(error), error);
    };
    std::string why;
    state.Folder = OpenWindowsFolder(true, why);
    if (state.Folder < 0)
        throw EOSError("Cannot register the window " + ClassName + ": " + why, EACCES);
    // Bound and listening under a hidden name first and then renamed, so that nobody finds an
    // endpoint that does not listen yet (and takes it for one left behind).
    const std::string prefix = ClassName + "." + std::to_string(getpid()) + ".";
    for (int attempt = 0; state.Name.empty(); ++attempt) {
        const std::string name = prefix + std::to_string(endpointCounter++);
        const std::string hidden = "." + name;
        unlinkat(state.Folder, hidden.c_str(), 0);
        state.ListenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (state.ListenFd < 0 || !BindUnixSocket(state.ListenFd, WindowsFolder() + "/" + hidden) ||
            !RestrictEndpoint(state.Folder, hidden, state.ServiceUid) || listen(state.ListenFd, 16) != 0)
            fail("socket");
        if (renameat(state.Folder, hidden.c_str(), state.Folder, name.c_str()) == 0) {
            state.Name = name;
        } else {
            const int error = errno;
            unlinkat(state.Folder, hidden.c_str(), 0);
            close(state.ListenFd);
            state.ListenFd = -1;
            errno = error;
            if (attempt == 10)
                fail(name);
        }
    }
    state.Path = WindowsFolder() + "/" + state.Name;
    // The handler holds the state only weakly: the window is removed before the state goes.
    std::weak_ptr<TState> weak = state_;
    state.Window = AllocateHWnd([weak](TMessage& Message) {
        if (const auto locked = weak.lock())
            locked->Handle(Message);
    });
    state.Listener = std::thread([&state] { state.Listen(); });
}

TMessageWindow::~TMessageWindow()
{
    auto& state = *state_;
    state.Stop.Set();
    state.Listener.join();
    unlinkat(state.Folder, state.Name.c_str(), 0);
    close(state.ListenFd);
    close(state.Folder);
    DeallocateHWnd(state.Window);
}

const std::string& TMessageWindow::ClassName() const { return state_->ClassName; }

std::string TMessageWindow::Title() const
{
    std::lock_guard lock(state_->Lock);
    return state_->Title;
}

void TMessageWindow::SetTitle(const std::string& Title)
{
    std::lock_guard lock(state_->Lock);
    state_->Title = Title.substr(0, MaxTitleLength);
}

const std::string& TMessageWindow::Path() const { return state_->Path; }

// ---------------------------------------------------------------------------------------------
// The sending side.

std::vector<TWindowAddress> FindWindows(const std::string& ClassName, const std::optional<std::string>& Title,
                                        int TimeoutMs)
{
    std::vector<TWindowAddress> windows;
    if (!ClassName.empty() && !IsValidClassName(ClassName))
        return windows;
    const int folder = OpenWindowsFolder();
    if (folder < 0)
        return windows;
    const auto endpoints = Endpoints(folder, ClassName);
    const auto exchanges = ExchangeAll(folder, endpoints, RequestHead(KindQuery, ClassName), TimeoutMs);
    for (size_t i = 0; i < endpoints.size(); ++i) {
        const std::string& name = endpoints[i].Name;
        if (exchanges[i].Refused)
            unlinkat(folder, name.c_str(), 0);
        if (!Taken(exchanges[i]))
            continue;
        TWindowAddress window;
        size_t offset = 5;
        if (!ReadName(exchanges[i].Answer, offset, window.ClassName) || window.ClassName != ClassOfEndpoint(name))
            continue;
        window.Title = exchanges[i].Answer.substr(offset);
        window.ProcessId = exchanges[i].ProcessId;
        window.UserId = exchanges[i].UserId;
        window.Path = WindowsFolder() + "/" + name;
        if (!Title || window.Title == *Title)
            windows.push_back(std::move(window));
    }
    close(folder);
    return windows;
}

bool OfThisUser(const TWindowAddress& Window) { return Window.UserId == geteuid(); }

bool SendCopyData(const TWindowAddress& Window, ULONG_PTR DwData, std::span<const uint8_t> Data, int TimeoutMs)
{
    return Data.size() <= MaxCopyDataSize &&
           SendToWindow(Window, CopyDataRequest(Window.ClassName, DwData, Data), TimeoutMs);
}

bool PostWindowMessage(const TWindowAddress& Window, UINT Msg, WPARAM WParam, LPARAM LParam, int TimeoutMs)
{
    return Msg != WM_COPYDATA && SendToWindow(Window, PostRequest(Window.ClassName, Msg, WParam, LParam), TimeoutMs);
}

int SendCopyDataToClass(const std::string& ClassName, ULONG_PTR DwData, std::span<const uint8_t> Data, int TimeoutMs)
{
    return Data.size() <= MaxCopyDataSize ? SendToClass(ClassName, CopyDataRequest(ClassName, DwData, Data), TimeoutMs)
                                          : 0;
}

int PostMessageToClass(const std::string& ClassName, UINT Msg, WPARAM WParam, LPARAM LParam, int TimeoutMs)
{
    return Msg != WM_COPYDATA ? SendToClass(ClassName, PostRequest(ClassName, Msg, WParam, LParam), TimeoutMs) : 0;
}

int PostMessageToOwnClass(const std::string& ClassName, UINT Msg, WPARAM WParam, LPARAM LParam, int TimeoutMs)
{
    return Msg != WM_COPYDATA ? SendToClass(ClassName, PostRequest(ClassName, Msg, WParam, LParam), TimeoutMs, true)
                              : 0;
}
