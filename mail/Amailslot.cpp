/*
 * Sends and receives mailslot messages of the form computer;user;tick;data. In server mode, Open
 * makes the slot and, with a handler set, a reader thread that parses each message. That thread
 * checks a local sender's user and drops repeats by comparing the tick with the last one
 * remembered for that user in a TAStringMap. It then delivers the text through Synchronize. In
 * client mode, SendBuf puts the names and the tick in front of the data. Close stops the thread
 * before destroying the server it reads from.
 */
#include "Amailslot.h"

#include <cstring>
#include <unistd.h>

#include "base/Clock.h"
#include "os/Mailslot.h"
#include "os/PipeSocket.h"
#include "rtl/Strings.h"
#include "rtl/Thread.h"

namespace {

constexpr int ReadTimeoutMs = 1000;
// Senders the repeat check remembers; the oldest is forgotten first, so that forged names
// cannot grow the map without end.
constexpr int MaxRememberedSenders = 4096;

// A name as the sender's computer fills it in: empty when longer than 15 characters (the
// 16-character buffer of the Windows call).
std::string FittingName(const std::string& Name) { return Name.size() <= 15 ? Name : ""; }

// Boxes a tick as a TObject so that the string map can own it.
class TTickValue : public TObject {
public:
    explicit TTickValue(int32_t Value) : Value(Value) {}
    const int32_t Value;
};

} // namespace

// The map owns its value objects, so it deletes each one on destruction.
TAStringMap::~TAStringMap()
{
    for (int i = 0; i < Count(); ++i)
        delete Objects(i);
}

void TAStringMap::DeleteKey(const std::string& Key)
{
    const int index = IndexOf(Key);
    if (index < 0)
        return;
    delete Objects(index);
    Delete(index);
}

void TAStringMap::SetKey(const std::string& Key, TObject* Value)
{
    // Deleting first moves an updated key to the end, so Strings(0) is always the sender updated
    // longest ago.
    DeleteKey(Key);
    AddObject(Key, Value);
}

TObject* TAStringMap::GetKey(const std::string& Key) const
{
    const int index = IndexOf(Key);
    return index < 0 ? nullptr : Objects(index);
}

class TAMailSlotThread : public TThread {
public:
    TAMailSlotThread(TAMailSlot* Owner, TMailslotServer& Server, TAMailSlotMessageEvent OnMessage)
        : owner_(Owner), server_(Server), onMessage_(std::move(OnMessage))
    {
        // The thread is started last in the constructor, after the members it reads are set.
        Start();
    }

protected:
    void Execute() override
    {
        while (!Terminated()) {
            TMailslotMessage message;
            // Read waits at most 1000 ms, so Terminated is checked at least that often. The
            // terminate event's descriptor is also passed to the wait.
            if (server_.Read(message, ReadTimeoutMs, TerminateEvent().Fd()))
                Deliver(message);
        }
    }

private:
    void Deliver(const TMailslotMessage& Message)
    {
        // computer ";" user ";" tick ";" data
        size_t ends[3];
        size_t from = 0;
        // Finds the first three semicolons and drops a message with fewer. The data itself may
        // hold further semicolons, since it takes the whole rest.
        for (size_t& end : ends) {
            end = Message.Data.find(';', from);
            if (end == std::string::npos)
                return;
            from = end + 1;
        }
        computerName_ = Message.Data.substr(0, ends[0]);
        userName_ = Message.Data.substr(ends[0] + 1, ends[1] - ends[0] - 1);
        text_ = Message.Data.substr(ends[2] + 1);
        // For a local message, the kernel's sending user, emptied above 15 characters just as a
        // sender fills it in, must match the claimed name, ignoring case.
        if (Message.Local && !SameText(userName_, FittingName(UserNameOf(Message.Sender))))
            return; // a forged sender
        // A tick that is not a number counts as 0. That equals the 0 assumed for an unknown
        // sender, so such a message from a new user is dropped as a repeat.
        const int32_t tick = StrToIntDef(Message.Data.substr(ends[1] + 1, ends[2] - ends[1] - 1), 0);
        const auto* last = static_cast<const TTickValue*>(map_.GetKey(userName_));
        if (tick == (last ? last->Value : 0))
            return; // a repeat
        map_.SetKey(userName_, new TTickValue(tick));
        // Above 4096 entries, the sender updated longest ago is forgotten.
        if (map_.Count() > MaxRememberedSenders)
            map_.DeleteKey(map_.Strings(0));
        // The parsed fields are members so that the lambda can read them on the main thread.
        Synchronize([this] { onMessage_(owner_, text_, computerName_, userName_); });
    }

    TAMailSlot* owner_;
    TMailslotServer& server_;
    TAMailSlotMessageEvent onMessage_;
    TAStringMap map_;
    std::string computerName_, userName_, text_;
};

TAMailSlot::TAMailSlot(TComponent* Owner)
    : TComponent(Owner), computerName_(FittingName(HostShortName())), userName_(FittingName(UserNameOf(geteuid())))
{
}

TAMailSlot::~TAMailSlot() { Close(); }

bool TAMailSlot::Open()
{
    // Only one of server or client may exist, so a second Open fails until Close.
    if (Designing() || server_ || client_)
        return false;
    if (Mode == msmServer) {
        auto server = std::make_unique<TMailslotServer>();
        if (!server->Create(SlotName))
            return false;
        server_ = std::move(server);
        // Without an OnMessage handler no reader thread is made, and ReadBuf can poll the slot
        // instead.
        if (OnMessage)
            thread_ = std::make_unique<TAMailSlotThread>(this, *server_, OnMessage);
    } else {
        if (TargetName.empty())
            TargetName = ".";
        auto client = std::make_unique<TMailslotClient>();
        if (!client->Open(TargetName, SlotName))
            return false;
        client_ = std::move(client);
    }
    if (OnOpen)
        OnOpen(this);
    return true;
}

bool TAMailSlot::Close()
{
    if (!server_ && !client_)
        return true;
    // The thread is stopped first, since it reads through server_.
    thread_.reset(); // terminates the reader and waits for it
    server_.reset();
    client_.reset();
    if (OnClose)
        OnClose(this);
    return true;
}

int TAMailSlot::SendText(const std::string& Text) { return SendBuf(Text.data(), static_cast<int>(Text.size())); }

int TAMailSlot::SendBuf(const void* Data, int Count)
{
    if (!client_ || Count < 0)
        return 0;
    // The tick is GetTickCount cut to 32 bits, which receivers compare to find repeats. A write
    // shorter than the whole message counts as a failure.
    const std::string message = computerName_ + ";" + userName_ + ";" +
                                std::to_string(static_cast<int32_t>(GetTickCount())) + ";" +
                                std::string(static_cast<const char*>(Data), static_cast<size_t>(Count));
    const int written = client_->Write(message);
    return written == static_cast<int>(message.size()) ? written : 0;
}

int TAMailSlot::ReadBuf(void* Buffer, int Size)
{
    TMailslotMessage message;
    // A message larger than Size is still taken from the slot and dropped, and 0 is returned.
    if (!server_ || Size < 0 || !server_->Read(message, ReadTimeoutMs) || message.Data.size() > static_cast<size_t>(Size))
        return 0;
    std::memcpy(Buffer, message.Data.data(), message.Data.size());
    return static_cast<int>(message.Data.size());
}

int TAMailSlot::GetHandle() const
{
    return server_ ? server_->Handle() : client_ ? client_->Handle() : 0;
}

void TAMailSlot::SetName(const std::string& Value)
{
    TComponent::SetName(Value);
    // This happens only at design time, and only while no slot name is set.
    if (Designing() && SlotName.empty())
        SlotName = Value;
}
