#pragma once
// Mailslots: one-way slots for short messages, named as Windows names them.
//   "\\.\mailslot\NAME"         this computer: a Unix datagram socket RuntimeDir()/mailslot/NAME
//                               (one message per datagram; the kernel tells the receiver the
//                               sender's user). The folder is open to all, with the sticky bit:
//                               anyone may make a slot and write to any, nobody may take over
//                               another user's slot.
//   "\\HOST\mailslot\NAME"      another computer: one UDP datagram to HOST, port MailslotPort
//   "\\*\mailslot\NAME"         every computer of the local network: a UDP broadcast to that port
// A UDP datagram holds the slot's name, a zero byte, then the message. A server receives them
// only when the machine's setting NetworkMailslots (REG_DWORD in HKLM\Software\TikkoraSync) is 1,
// and only one server on a computer can hold the port (the first to open); nothing vouches for
// the sender of a message that came over the network.

#include <cstdint>
#include <string>
#include <sys/types.h>

inline constexpr uint16_t MailslotPort = 1138;
// The longest message a server takes; longer ones are dropped whole.
inline constexpr size_t MaxMailslotMessage = 65535;

// A slot name stays inside the mailslot folder: not empty, no "/", no zero byte, not "." or
// "..", at most 100 bytes (a socket path has room for little more).
bool ValidMailslotName(const std::string& Name);

// Whether servers take messages that come over the network (the setting above).
bool NetworkMailslotsEnabled();

// This computer's name as Windows gives it: the host name up to its first ".".
std::string HostShortName();

struct TMailslotMessage {
    std::string Data;
    bool Local = false; // from this computer: Sender is the kernel's word for who sent it
    uid_t Sender = static_cast<uid_t>(-1);
};

class TMailslotServer {
public:
    TMailslotServer() = default;
    ~TMailslotServer() { Close(); }
    TMailslotServer(const TMailslotServer&) = delete;
    TMailslotServer& operator=(const TMailslotServer&) = delete;

    // Makes the slot (and, with the setting on, takes the network port when it is free). False
    // when the name is not valid or a running server holds it; a slot left by a server that
    // ended is taken over when its owner may remove it.
    bool Create(const std::string& Name);
    // One message, waiting up to TimeoutMs or until WakeFd (when not -1) is readable; false
    // then, for a message longer than MaxMailslotMessage or one over the network for another
    // slot (both dropped), and on failure.
    bool Read(TMailslotMessage& Message, int TimeoutMs, int WakeFd = -1);
    void Close();
    int Handle() const { return local_ >= 0 ? local_ : 0; }

private:
    bool ReadLocal(TMailslotMessage& Message);
    bool ReadNetwork(TMailslotMessage& Message);

    int local_ = -1;
    int network_ = -1;
    std::string name_;
    std::string path_;
};

class TMailslotClient {
public:
    TMailslotClient() = default;
    ~TMailslotClient() { Close(); }
    TMailslotClient(const TMailslotClient&) = delete;
    TMailslotClient& operator=(const TMailslotClient&) = delete;

    // Target "." is this computer: false when no server of that name runs. "*" is the local
    // network; any other target is a host name or address (false when it does not resolve).
    bool Open(const std::string& Target, const std::string& Name);
    // One message; the bytes of Data written, 0 on failure.
    int Write(const std::string& Data);
    void Close();
    int Handle() const { return fd_ >= 0 ? fd_ : 0; }

private:
    int fd_ = -1;
    std::string prefix_; // before the message: the slot name and a zero byte over the network
};
