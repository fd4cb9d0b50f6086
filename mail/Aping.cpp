/*
 * Runs a ping or trace-route session from a timer. DoActivate resolves the target, fills the fixed
 * part of the echo request and starts the timer. Each tick runs Probe, which opens the ICMP
 * socket, sets its time-outs (and time-to-live when tracing), sends one request and waits for one
 * answer. DoPing or DoTraceRoute check the answer and raise their events, and failures go to
 * OnError with a code.
 */
#include "mail/Aping.h"

#include <cstring>
#include <unistd.h>

#include "base/Clock.h"
#include "os/HostEntry.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"

namespace {

constexpr int HeaderPart = 12; // type, code, checksum, identifier, sequence, tick count
constexpr uint8_t EchoRequest = 8;
constexpr uint8_t EchoReply = 0;
constexpr uint8_t TimeExceeded = 11;

uint16_t ProcessIdentifier()
{
    return static_cast<uint16_t>(getpid());
}

} // namespace

TAPing::TAPing(TComponent* Owner) : TComponent(Owner), timer_(new TTimer(this))
{
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](TObject* Sender) { TimerEvent(Sender); };
}

TAPing::~TAPing()
{
    delete timer_;
}

void TAPing::SetActive(bool Value)
{
    if (Value == active_)
        return;
    if (Designing()) {
        active_ = Value;
        return;
    }
    DoActivate(Value);
}

void TAPing::SetBlocksize(int Value)
{
    if (Value >= MinPingBlocksize && Value <= MaxPingBlocksize)
        blocksize_ = Value;
}

void TAPing::SetTraceRoute(bool Value)
{
    if (Value == traceRoute_)
        return;
    traceRoute_ = Value;
    Count = Value ? 30 : 4;
}

void TAPing::DoActivate(bool Value)
{
    if (!Value) {
        active_ = false;
        timer_->SetEnabled(false);
        DoClose();
        return;
    }
    active_ = true;
    ready_ = true;
    std::string hostName;
    if (host_.empty()) {
        // Without Host, Address must be a dotted address; the reverse lookup runs only when
        // ResolveHostname is set, and a failed one leaves the name empty.
        if (address_.empty() || !ParseDottedAddress(address_, destination_)) {
            DoError(-1, "Invalid address of hostname");
            return;
        }
        if (ResolveHostname && !ResolveAddressName(destination_, hostName))
            hostName.clear();
    } else {
        if (!ResolveHostEntry(host_, destination_, hostName)) {
            DoError(-1, "Unable to resolve hostname: " + host_);
            return;
        }
        address_ = DottedAddress(destination_);
    }
    DoOpen(DottedAddress(destination_), hostName);
    // Tracing starts at one hop and Probe raises it after each send, so the nth probe goes n hops
    // out.
    TimeToLive = traceRoute_ ? 1 : 30;
    probes_ = 0;
    FillIcmpData();
    timer_->SetInterval(static_cast<uint32_t>(Delay));
    timer_->SetEnabled(true);
}

void TAPing::TimerEvent(TObject*)
{
    // ready_ is false while a probe runs, so a tick delivered meanwhile is skipped rather than
    // starting a second probe on the same socket.
    if (!ready_)
        return;
    ready_ = false;
    Probe();
    socket_.Close();
    ready_ = true;
    // Count 0 never matches, so probing goes on until Close; probes that timed out count too.
    if (active_ && Count > 0 && probes_ >= Count)
        DoActivate(false);
}

void TAPing::Probe()
{
    if (!socket_.Open()) {
        DoError(WSAGetLastError(), "WSASocket failed");
        return;
    }
    if (!socket_.SetReceiveTimeout(static_cast<int>(Timeout))) {
        DoError(WSAGetLastError(), "Failed to set receive timeout");
        return;
    }
    if (!socket_.SetSendTimeout(static_cast<int>(Timeout))) {
        DoError(WSAGetLastError(), "Failed to set send timeout");
        return;
    }
    if (traceRoute_) {
        if (!socket_.SetTimeToLive(TimeToLive)) {
            DoError(WSAGetLastError(), "TTL setsockopt failed");
            return;
        }
        SendIcmpData(probes_++);
        ++TimeToLive;
    } else
        SendIcmpData(probes_++);
}

void TAPing::FillIcmpData()
{
    std::memset(sendBuffer_, 0, sizeof sendBuffer_);
    // Type 8, code 0, identifier at offset 4; sequence, send time and checksum are filled per
    // probe. For blocksize 64, bytes 12 to 63 hold 'E' and 76 bytes are sent.
    sendBuffer_[0] = EchoRequest;
    sendBuffer_[1] = 0;
    const uint16_t identifier = ProcessIdentifier();
    std::memcpy(sendBuffer_ + 4, &identifier, 2);
    std::memset(sendBuffer_ + HeaderPart, 'E', static_cast<size_t>(blocksize_ - HeaderPart));
}

bool TAPing::SendIcmpData(int Sequence)
{
    const int length = blocksize_ + HeaderPart;
    const uint32_t sent = GetTickCount();
    const uint16_t sequence = static_cast<uint16_t>(Sequence);
    std::memcpy(sendBuffer_ + 6, &sequence, 2);
    std::memcpy(sendBuffer_ + 8, &sent, 4);
    // The checksum field lies inside the summed bytes, so it must be zero while they are summed.
    std::memset(sendBuffer_ + 2, 0, 2);
    const uint16_t checksum = CalcCheckSum(sendBuffer_, length);
    std::memcpy(sendBuffer_ + 2, &checksum, 2);

    if (socket_.SendTo(sendBuffer_, length, destination_) < 0) {
        DoSocketError("sendto failed");
        return false;
    }
    // Waits in poll, so that nothing spins.
    const int waited = socket_.WaitReadable(static_cast<int>(Timeout));
    // 0 is the time-out; a negative result is a poll failure, reported through DoSocketError like
    // a failed receive.
    if (waited == 0) {
        DoError(1, "Timed out");
        return false;
    }
    const int bytes = waited < 0 ? -1 : socket_.ReceiveFrom(receiveBuffer_, sizeof receiveBuffer_, source_);
    if (bytes < 0) {
        DoSocketError("recvfrom failed");
        return false;
    }
    // The round trip measured from this send; tracing reports it, while DoPing uses the send time
    // echoed in the reply.
    const int milliSeconds = static_cast<int>(GetTickCount() - sent);
    if (traceRoute_)
        DoTraceRoute(bytes, milliSeconds);
    else
        DoPing(bytes);
    return true;
}

uint16_t TAPing::CalcCheckSum(const uint8_t* Packet, int Length)
{
    uint32_t sum = 0;
    int i = 0;
    // Sums 16-bit words in machine order; an odd last byte is added as it is. Folding carries:
    // 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, whose complement is 0.
    for (; i + 1 < Length; i += 2) {
        uint16_t word;
        std::memcpy(&word, Packet + i, 2);
        sum += word;
    }
    if (i < Length)
        sum += Packet[i];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

int TAPing::CheckAnswer(int Bytes, int TooFewCode)
{
    // The IPv4 header length is the low four bits of its first byte in 32-bit words: 0x45 gives
    // 20, so at least 28 bytes must arrive to cover the 8-byte ICMP header.
    const int headerLength = (receiveBuffer_[0] & 15) * 4;
    // A short answer is reported and not read: the rest of the buffer is not part of it.
    if (Bytes < headerLength + 8) {
        DoError(TooFewCode, "Too few bytes from " + DottedAddress(source_));
        return -1;
    }
    const int type = receiveBuffer_[headerLength];
    if (type != EchoReply && type != TimeExceeded) {
        DoError(2, "Non-echo type " + std::to_string(type) + " received");
        return -1;
    }
    return type;
}

void TAPing::DoPing(int Bytes)
{
    if (!OnPing || !active_)
        return;
    if (CheckAnswer(Bytes, -1) < 0)
        return;
    const uint8_t* icmp = receiveBuffer_ + (receiveBuffer_[0] & 15) * 4;
    uint16_t identifier;
    std::memcpy(&identifier, icmp + 4, 2);
    // The send time lies at ICMP bytes 8 to 11, so the reply must reach 12 bytes past its IP
    // header before it is read.
    const int end = static_cast<int>(icmp - receiveBuffer_) + HeaderPart;
    if (identifier != socket_.Identifier()) {
        DoError(3, "Someone else's packet! ");
        return;
    }
    if (Bytes < end) {
        DoError(-1, "Too few bytes from " + DottedAddress(source_));
        return;
    }
    uint32_t sent;
    std::memcpy(&sent, icmp + 8, 4);
    OnPing(this, DottedAddress(source_), Bytes, static_cast<int>(GetTickCount() - sent));
}

void TAPing::DoTraceRoute(int Bytes, int MilliSeconds)
{
    if (!OnTraceRoute || !active_)
        return;
    if (CheckAnswer(Bytes, 4) < 0)
        return;
    socket_.Close();
    const std::string answering = DottedAddress(source_);
    std::string hostName;
    if (ResolveHostname && !ResolveAddressName(source_, hostName))
        hostName.clear();
    OnTraceRoute(this, MilliSeconds, answering, hostName);
    // Reaching the target's own address ends the trace before Count runs out; active_ is checked
    // again since the handler may have closed the session.
    if (answering == address_ && active_)
        DoActivate(false);
}

void TAPing::DoOpen(const std::string& Address, const std::string& Hostname)
{
    if (OnOpen)
        OnOpen(this, Address, Hostname, blocksize_);
}

void TAPing::DoClose()
{
    if (OnClose)
        OnClose(this);
}

void TAPing::DoSocketError(const std::string& Failure)
{
    const int code = WSAGetLastError();
    // A send or receive that ran into its time-out reports code 1, the same as a poll time-out.
    if (code == WSAETIMEDOUT || code == WSAEWOULDBLOCK)
        DoError(1, "Timed out");
    else
        DoError(code, Failure);
}

void TAPing::DoError(int Code, const std::string& Error)
{
    if (OnError)
        OnError(this, Code, Error);
}
