/*
 * Carries mailslot messages over one Unix datagram socket per slot and, optionally, a UDP port. A
 * server's Create binds the slot file and, with the setting on, the port. Read waits on both and
 * on a wake descriptor, then hands off to ReadLocal or ReadNetwork, which check size and sender
 * credentials or slot name. A client's Open connects one datagram socket, and Write sends each
 * message as one datagram.
 */
#include "Mailslot.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Registry.h"
#include "ServiceProtocol.h"
#include "base/Paths.h"
#include "base/StateFolder.h"
#include "rtl/Strings.h"

namespace {

std::string MailslotFolder() { return RuntimeDir() + "/mailslot"; }

// A slot file whose server has ended: nobody receives on it.
bool Abandoned(const std::string& Path)
{
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a datagram socket to a path with nothing bound fails with ECONNREFUSED. Any other
    // failure, such as a missing file, is not taken as abandoned.
    const bool refused = probe >= 0 && !ConnectUnixSocket(probe, Path) && errno == ECONNREFUSED;
    if (probe >= 0)
        close(probe);
    return refused;
}

int UdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

} // namespace

bool ValidMailslotName(const std::string& Name)
{
    // The set is built with length 2 so the zero byte is searched for too; a plain "/\0" literal
    // would end at "/".
    return !Name.empty() && Name.size() <= 100 && Name.find_first_of(std::string("/\0", 2)) == std::string::npos &&
           Name != "." && Name != "..";
}

bool NetworkMailslotsEnabled()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly("\\Software\\TikkoraSync") && reg.GetDataType("NetworkMailslots") == rdInteger &&
           reg.ReadInteger("NetworkMailslots") == 1;
}

std::string HostShortName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    const std::string host = name;
    return host.substr(0, host.find('.'));
}

bool TMailslotServer::Create(const std::string& Name)
{
    // Closing first releases any slot this server held, and removes its file, before a new one is
    // taken.
    Close();
    const std::string folder = MailslotFolder();
    if (!ValidMailslotName(Name) || !TStateFolder(folder, 01777, fsSticky).IsOpen())
        return false;
    local_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    path_ = folder + "/" + Name;
    // SO_PASSCRED makes each received datagram carry the sender's credentials, which ReadLocal
    // requires. On EADDRINUSE the file is removed and bound again only when no server receives on
    // it.
    if (local_ < 0 || setsockopt(local_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        !(BindUnixSocket(local_, path_) || (errno == EADDRINUSE && Abandoned(path_) && unlink(path_.c_str()) == 0 &&
                                            BindUnixSocket(local_, path_))) ||
        chmod(path_.c_str(), 0666) != 0) { // anyone may write to a slot, as on Windows
        if (local_ >= 0)
            close(local_);
        local_ = -1;
        return false;
    }
    name_ = Name;
    // Failing to get the UDP port does not fail Create; the server then receives local messages
    // only.
    if (NetworkMailslotsEnabled()) {
        network_ = UdpSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(MailslotPort);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (network_ >= 0 && bind(network_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(network_);
            network_ = -1;
        }
    }
    return true;
}

bool TMailslotServer::Read(TMailslotMessage& Message, int TimeoutMs, int WakeFd)
{
    pollfd fds[3] = {{local_, POLLIN, 0}, {WakeFd, POLLIN, 0}, {network_, POLLIN, 0}};
    // poll ignores entries with a negative descriptor, so a WakeFd of -1 or a missing network
    // socket simply drops out. A readable WakeFd wins over a waiting message, which stays queued
    // for a later Read.
    if (local_ < 0 || poll(fds, 3, TimeoutMs) <= 0 || (fds[1].revents & POLLIN))
        return false;
    // A local message is taken before a network one when both are ready.
    if (fds[0].revents & POLLIN)
        return ReadLocal(Message);
    return (fds[2].revents & POLLIN) && ReadNetwork(Message);
}

bool TMailslotServer::ReadLocal(TMailslotMessage& Message)
{
    std::string buffer(MaxMailslotMessage, '\0');
    iovec data{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // MSG_TRUNC makes recvmsg return the datagram's full length. A message longer than the buffer
    // therefore shows up here and is dropped, already consumed.
    const ssize_t size = recvmsg(local_, &header, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (size < 0 || static_cast<size_t>(size) > MaxMailslotMessage)
        return false;
    const cmsghdr* credentials = CMSG_FIRSTHDR(&header);
    if (!credentials || credentials->cmsg_level != SOL_SOCKET || credentials->cmsg_type != SCM_CREDENTIALS)
        return false;
    const auto* sender = reinterpret_cast<const ucred*>(CMSG_DATA(credentials));
    buffer.resize(static_cast<size_t>(size));
    Message = TMailslotMessage{std::move(buffer), true, sender->uid};
    return true;
}

bool TMailslotServer::ReadNetwork(TMailslotMessage& Message)
{
    const size_t most = name_.size() + 1 + MaxMailslotMessage;
    std::string buffer(most, '\0');
    const ssize_t size = recv(network_, buffer.data(), buffer.size(), MSG_TRUNC);
    if (size < 0 || static_cast<size_t>(size) > most)
        return false;
    buffer.resize(static_cast<size_t>(size));
    const size_t zero = buffer.find('\0');
    // The text before the first zero byte must match this slot's name by SameText. For example,
    // "alerts\0hi" reaching slot "alerts" gives the message "hi".
    if (zero == std::string::npos || !SameText(buffer.substr(0, zero), name_))
        return false;
    Message = TMailslotMessage{buffer.substr(zero + 1), false, static_cast<uid_t>(-1)};
    return true;
}

void TMailslotServer::Close()
{
    if (local_ >= 0) {
        unlink(path_.c_str());
        close(local_);
    }
    if (network_ >= 0)
        close(network_);
    local_ = network_ = -1;
    name_.clear();
    path_.clear();
}

bool TMailslotClient::Open(const std::string& Target, const std::string& Name)
{
    Close();
    if (!ValidMailslotName(Name) || Target.empty())
        return false;
    if (Target == ".") {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && ConnectUnixSocket(fd_, MailslotFolder() + "/" + Name))
            return true;
        Close();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(MailslotPort);
    fd_ = UdpSocket();
    const int on = 1;
    bool ok = fd_ >= 0;
    // "*" sends a broadcast, which needs SO_BROADCAST; any other target is resolved to its first
    // IPv4 address.
    if (ok && Target == "*") {
        address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        ok = setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
    } else if (ok) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        ok = getaddrinfo(Target.c_str(), nullptr, &hints, &found) == 0 && found;
        if (ok)
            address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        if (found)
            freeaddrinfo(found);
    }
    if (!ok || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    // Only network clients get a prefix; a local client's prefix stays empty after Close.
    prefix_ = Name + std::string(1, '\0');
    return true;
}

int TMailslotClient::Write(const std::string& Data)
{
    const std::string datagram = prefix_ + Data;
    if (fd_ < 0 || send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(datagram.size()))
        return 0;
    // The count covers the caller's bytes only, not the prefix.
    return static_cast<int>(Data.size());
}

void TMailslotClient::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    prefix_.clear();
}
