#pragma once
// The service manager's protocol. Clients (ServiceControl.h) and service processes (the
// framework) speak it with the manager daemon over Unix SOCK_SEQPACKET sockets: one message per
// packet, a message being an operation name and named text fields. Clients connect to the
// daemon's socket; a service process gets its control channel from the daemon at its start.

#include <map>
#include <string>

#include "WinSvc.h"

// Larger packets are refused unread.
constexpr size_t MaxScMessageSize = 64 * 1024;

class TScMessage {
public:
    TScMessage() = default;
    explicit TScMessage(const std::string& Op) { Set("op", Op); }

    std::string Op() const { return Get("op"); }
    bool Has(const std::string& Key) const { return fields_.count(Key) != 0; }
    std::string Get(const std::string& Key) const;
    // A decimal field; Default when absent or not a number.
    DWORD GetInt(const std::string& Key, DWORD Default = 0) const;
    void Set(const std::string& Key, const std::string& Value) { fields_[Key] = Value; }
    void SetInt(const std::string& Key, DWORD Value) { fields_[Key] = std::to_string(Value); }

    // Wire form: per field a 16-bit key length, the key, a 32-bit value length, the value (little-endian).
    std::string Encode() const;
    // False for anything that is not a well-formed message with an operation.
    static bool Decode(const std::string& Data, TScMessage& Message);

private:
    std::map<std::string, std::string> fields_;
};

// The status record as message fields, and back.
void WriteServiceStatus(TScMessage& Message, const SERVICE_STATUS_PROCESS& Status);
SERVICE_STATUS_PROCESS ReadServiceStatus(const TScMessage& Message);

// Whole-message transfer on a SOCK_SEQPACKET socket. Sending never raises SIGPIPE.
bool SendScMessage(int Fd, const TScMessage& Message);
enum class TScReceive { Message, Closed, Invalid, Again };
// Invalid: a packet too large or not well-formed (it is consumed). Again: a non-blocking socket
// has nothing yet, or a receive time-out passed.
TScReceive ReceiveScMessage(int Fd, TScMessage& Message);

// The daemon's socket: RuntimeDir()/scm.sock.
std::string ScmSocketPath();
// A socket connected to the daemon's socket (SOCK_SEQPACKET, close-on-exec), or -1 with errno;
// a daemon that is neither root's nor the caller's own counts as none (ECONNREFUSED).
int ConnectScm();
// Binds Fd to the Unix socket Path, or connects it. A path longer than a socket address holds is
// reached through its folder's descriptor (/proc/self/fd/N/name), so that any state folder serves.
bool BindUnixSocket(int Fd, const std::string& Path);
bool ConnectUnixSocket(int Fd, const std::string& Path);

// A name the manager accepts: the name of its registry key (UTF-8, 1..255 UTF-16 units, none of
// them "\" or a control character; RegistryNames.h), and no "/".
bool IsValidServiceName(const std::string& Name);

// Environment of a service process started by the manager: its name and its control channel.
constexpr const char* ServiceNameEnvironment = "TIKKORA_SERVICE_NAME";
constexpr const char* ServiceChannelEnvironment = "TIKKORA_SERVICE_FD";
