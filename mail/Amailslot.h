#pragma once
// TAMailSlot: short messages through mailslots (os/Mailslot.h). A client writes messages that
// carry this computer's name, the user's name and a tick stamp to a slot on a target (this
// computer ".", another computer, or "*" for the local network); a server makes the slot and
// its reader thread hands each new message to OnMessage on the main thread, dropping the
// repeated copies that arrive when one message travels several ways.
//
// The names in a message are the sender's claims. On this computer the server knows the
// sending user from the kernel and drops a message that claims another user's name; a message
// that came over the network (only taken when the machine allows it) is not verified.
// Failures are reported by the results only (Open false, SendBuf and ReadBuf 0).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Component.h"
#include "rtl/StringList.h"

class TMailslotClient;
class TMailslotServer;
class TAMailSlotThread;

enum TAMailSlotMode { msmClient, msmServer };

using TAMailSlotMessageEvent = std::function<void(TObject* Sender, const std::string& Message,
                                                  const std::string& ComputerName, const std::string& UserName)>;

// A string list that maps each text to one value object, which it owns.
class TAStringMap : public TStringList {
public:
    ~TAStringMap() override;
    void DeleteKey(const std::string& Key);
    // Replaces the key's entry by one at the end.
    void SetKey(const std::string& Key, TObject* Value);
    // Null when the key is missing.
    TObject* GetKey(const std::string& Key) const;
};

class TAMailSlot : public TComponent {
public:
    explicit TAMailSlot(TComponent* Owner);
    ~TAMailSlot() override;

    TAMailSlotMode Mode = msmClient;
    std::string SlotName;
    std::string TargetName = ".";
    // Empty when the name is longer than 15 characters.
    const std::string& ComputerName() const { return computerName_; }
    const std::string& UserName() const { return userName_; }
    int Handle() const { return GetHandle(); }

    TAMailSlotMessageEvent OnMessage;
    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;

    // False at design time, when already open, or when the slot cannot be made or found.
    bool Open();
    bool Close();
    int SendText(const std::string& Text);
    // Client mode: one message (computer name ";" user name ";" tick ";" data); the bytes
    // written, 0 on failure.
    int SendBuf(const void* Data, int Count);
    // Server mode: one whole message, waiting up to 1000 ms; 0 when none came, on failure and
    // for a message longer than Size (dropped).
    int ReadBuf(void* Buffer, int Size);
    int GetHandle() const;
    // At design time an empty SlotName takes the component's new name.
    void SetName(const std::string& Value);

private:
    std::string computerName_;
    std::string userName_;
    std::unique_ptr<TMailslotServer> server_;
    std::unique_ptr<TMailslotClient> client_;
    std::unique_ptr<TAMailSlotThread> thread_;
};
