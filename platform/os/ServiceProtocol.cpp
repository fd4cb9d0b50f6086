/*
 * Turns service-manager messages into packets and back, and opens the Unix sockets they travel on.
 * A message is a map of named text fields. Encode lays each field out as lengths and bytes, and
 * Decode rebuilds and validates it. SendScMessage and ReceiveScMessage move one encoded message
 * per SOCK_SEQPACKET packet. WithUnixAddress builds the socket address for both bind and connect,
 * and ConnectScm also checks whose daemon answered before the socket is returned.
 */
#include "ServiceProtocol.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "RegistryNames.h"
#include "base/Paths.h"

namespace {

// Writes the low Bytes bytes of Value, least significant first: Value 0x0102 with Bytes 2 appends
// 0x02, then 0x01.
void PutLength(std::string& Out, uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// Reads Bytes little-endian bytes at At and moves At past them. Returns false, with At unchanged,
// when fewer bytes remain. The subtraction stays in range because callers here only advance At
// after such a check.
bool TakeLength(const std::string& In, size_t& At, int Bytes, uint32_t& Value)
{
    if (In.size() - At < static_cast<size_t>(Bytes))
        return false;
    Value = 0;
    for (int i = 0; i < Bytes; ++i)
        Value |= static_cast<uint32_t>(static_cast<unsigned char>(In[At + i])) << (8 * i);
    At += Bytes;
    return true;
}

bool TakeText(const std::string& In, size_t& At, uint32_t Length, std::string& Text)
{
    if (In.size() - At < Length)
        return false;
    Text = In.substr(At, Length);
    At += Length;
    return true;
}

} // namespace

std::string TScMessage::Get(const std::string& Key) const
{
    const auto it = fields_.find(Key);
    return it == fields_.end() ? std::string() : it->second;
}

// At most ten digits are taken, so the sum fits in 64 bits before the range check. "4294967295"
// gives 0xFFFFFFFF. "4294967296", "12345678901", "", "-1" and "+5" all give Default.
DWORD TScMessage::GetInt(const std::string& Key, DWORD Default) const
{
    const auto it = fields_.find(Key);
    if (it == fields_.end() || it->second.empty() || it->second.size() > 10)
        return Default;
    uint64_t value = 0;
    for (char c : it->second) {
        if (c < '0' || c > '9')
            return Default;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value > 0xFFFFFFFFu ? Default : static_cast<DWORD>(value);
}

// Fields come out in the map's key order, so equal messages encode to equal bytes. {"op":"start"}
// gives 02 00 'o' 'p' 05 00 00 00 's' 't' 'a' 'r' 't'.
std::string TScMessage::Encode() const
{
    std::string out;
    for (const auto& [key, value] : fields_) {
        PutLength(out, static_cast<uint32_t>(key.size()), 2);
        out += key;
        PutLength(out, static_cast<uint32_t>(value.size()), 4);
        out += value;
    }
    return out;
}

bool TScMessage::Decode(const std::string& Data, TScMessage& Message)
{
    // Building into a local leaves Message untouched on any failure.
    TScMessage decoded;
    size_t at = 0;
    while (at < Data.size()) {
        uint32_t length = 0;
        std::string key, value;
        // A field is refused when its key is empty, when either length runs past the data, or when
        // its key was already seen. Trailing bytes too short for a header fail the same way.
        if (!TakeLength(Data, at, 2, length) || length == 0 || !TakeText(Data, at, length, key) ||
            !TakeLength(Data, at, 4, length) || !TakeText(Data, at, length, value) || decoded.Has(key))
            return false;
        decoded.Set(key, value);
    }
    if (decoded.Op().empty())
        return false;
    Message = std::move(decoded);
    return true;
}

void WriteServiceStatus(TScMessage& Message, const SERVICE_STATUS_PROCESS& Status)
{
    Message.SetInt("type", Status.dwServiceType);
    Message.SetInt("state", Status.dwCurrentState);
    Message.SetInt("controls", Status.dwControlsAccepted);
    Message.SetInt("exit", Status.dwWin32ExitCode);
    Message.SetInt("specific-exit", Status.dwServiceSpecificExitCode);
    Message.SetInt("checkpoint", Status.dwCheckPoint);
    Message.SetInt("wait-hint", Status.dwWaitHint);
    Message.SetInt("pid", Status.dwProcessId);
}

SERVICE_STATUS_PROCESS ReadServiceStatus(const TScMessage& Message)
{
    SERVICE_STATUS_PROCESS status;
    status.dwServiceType = Message.GetInt("type");
    status.dwCurrentState = Message.GetInt("state");
    status.dwControlsAccepted = Message.GetInt("controls");
    status.dwWin32ExitCode = Message.GetInt("exit");
    status.dwServiceSpecificExitCode = Message.GetInt("specific-exit");
    status.dwCheckPoint = Message.GetInt("checkpoint");
    status.dwWaitHint = Message.GetInt("wait-hint");
    status.dwProcessId = Message.GetInt("pid");
    return status;
}

bool SendScMessage(int Fd, const TScMessage& Message)
{
    const std::string data = Message.Encode();
    // A larger message could not be received whole, since ReceiveScMessage reads at most
    // MaxScMessageSize bytes.
    if (data.size() > MaxScMessageSize)
        return false;
    ssize_t sent;
    do
        sent = send(Fd, data.data(), data.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // On a SOCK_SEQPACKET socket any count other than the whole message, or an error, is failure.
    return sent == static_cast<ssize_t>(data.size());
}

TScReceive ReceiveScMessage(int Fd, TScMessage& Message)
{
    std::string buffer(MaxScMessageSize, '\0');
    ssize_t received;
    do
        received = recv(Fd, buffer.data(), buffer.size(), MSG_TRUNC);
    while (received < 0 && errno == EINTR);
    if (received < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? TScReceive::Again : TScReceive::Closed;
    if (received == 0)
        return TScReceive::Closed;
    if (static_cast<size_t>(received) > buffer.size())
        return TScReceive::Invalid;
    buffer.resize(static_cast<size_t>(received));
    return TScMessage::Decode(buffer, Message) ? TScReceive::Message : TScReceive::Invalid;
}

std::string ScmSocketPath() { return RuntimeDir() + "/scm.sock"; }

namespace {

// Runs Call (bind or connect) on Fd with a Unix address for Path. sun_path must also hold a
// terminating zero, so a path that does not fit is reached through an O_PATH descriptor of its
// folder. A path with no slash uses "." as its folder and, because npos + 1 wraps to 0, keeps the
// whole path as the name.
bool WithUnixAddress(int Fd, const std::string& Path, int (*Call)(int, const sockaddr*, socklen_t))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int folder = -1;
    std::string name = Path;
    if (Path.size() >= sizeof address.sun_path) {
        const size_t slash = Path.rfind('/');
        folder = open(slash == std::string::npos ? "." : Path.substr(0, slash).c_str(),
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        name = "/proc/self/fd/" + std::to_string(folder) + "/" + Path.substr(slash + 1);
    }
    bool done = false;
    if (name.size() < sizeof address.sun_path) {
        name.copy(address.sun_path, name.size());
        done = Call(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    } else {
        errno = ENAMETOOLONG;
    }
    if (folder >= 0) {
        // close could change errno, so the failure's errno is saved and restored for the caller.
        const int error = errno;
        close(folder);
        errno = error;
    }
    return done;
}

} // namespace

bool BindUnixSocket(int Fd, const std::string& Path) { return WithUnixAddress(Fd, Path, bind); }

bool ConnectUnixSocket(int Fd, const std::string& Path) { return WithUnixAddress(Fd, Path, connect); }

int ConnectScm()
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int error = 0;
    if (!ConnectUnixSocket(fd, ScmSocketPath())) {
        error = errno;
    } else {
        // Only root's manager, or one of the caller's own, is told what to run and believed.
        ucred peer {};
        socklen_t length = sizeof peer;
        // SO_PEERCRED gives the credentials of the process on the listening end, so the check is
        // of the daemon, not of the socket file's owner.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
            error = errno;
        else if (peer.uid != 0 && peer.uid != geteuid())
            error = ECONNREFUSED;
    }
    if (error == 0)
        return fd;
    close(fd);
    errno = error;
    return -1;
}

bool IsValidServiceName(const std::string& Name)
{
    return ValidKeyName(Name) && Name.find('/') == std::string::npos;
}
