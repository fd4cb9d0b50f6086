#include "Atimeclient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "base/Clock.h"
#include "os/Winsock.h"
#include "rtl/ByteOrder.h"
#include "rtl/Messages.h"

namespace {

const char* const TimedOutText = "The server has timed out";
const char* const InvalidFormatText = "The received data format is invalid";

constexpr int TcpAnswerLimit = 254;
constexpr int UdpAnswerLimit = 48;

bool IsUdp(TATimeProtocol Protocol)
{
    return Protocol == tpTimeUdp || Protocol == tpDayTimeUdp || Protocol == tpSntp || Protocol == tpAnycastSntp;
}

uint16_t PortOf(TATimeProtocol Protocol)
{
    switch (Protocol) {
    case tpTimeTcp:
    case tpTimeUdp: return 37;
    case tpDayTimeTcp:
    case tpDayTimeUdp:
    case tpNist: return 13;
    default: return 123;
    }
}

// Text answers end at the first zero byte.
std::string TextOf(std::span<const uint8_t> Answer)
{
    const auto end = std::find(Answer.begin(), Answer.end(), uint8_t{0});
    return std::string(Answer.begin(), end);
}

// Local time by the zone rule in force now.
TDateTime UtcToLocal(TDateTime Utc)
{
    return IncMilliSecond(Utc, -int64_t{ClockBiasMinutes(ClockUtcMilliseconds())} * 60000);
}

// Time, Daytime and NIST: the distance between the local clock and the answer, in ms.
int32_t DistanceFromLocalClock(TDateTime Utc)
{
    const int64_t distance = MilliSecondsBetween(Now(), UtcToLocal(Utc));
    return static_cast<int32_t>(std::min<int64_t>(distance, std::numeric_limits<int32_t>::max()));
}

} // namespace

TATimeClient::TATimeClient(TComponent* Owner) : TComponent(Owner), timer_(std::make_unique<TTimer>(nullptr))
{
    timer_->SetEnabled(false);
    timer_->SetInterval(0);
    timer_->OnTimer = [this](TObject*) {
        if (listening_)
            ListenTick();
        else
            GetTime();
    };
}

TATimeClient::~TATimeClient()
{
    destroying_.Set();
    timer_.reset(); // waits for a tick still running on the timer's thread
    std::unique_lock lock(busyLock_);
    idle_.wait(lock, [this] { return !busy_; });
}

// The first delete frees, at once or deferred; a second one does nothing.
void TATimeClient::operator delete(TATimeClient* Client, std::destroying_delete_t)
{
    if (!Client || Client->DeferFree() || Client->freeing_.exchange(true))
        return;
    Destroy(Client);
}

void TATimeClient::Destroy(TATimeClient* Client)
{
    Client->~TATimeClient();
    ::operator delete(Client);
}

bool TATimeClient::DeferFree()
{
    {
        std::lock_guard lock(busyLock_);
        if (!busy_ || queryThread_ != std::this_thread::get_id())
            return false;
        freeDeferred_ = true;
    }
    destroying_.Set(); // ends the query's wait
    // The owner, freed on another thread, may have taken the client from its list just before:
    // its delete then frees the client once the query is over. Otherwise the query's end does.
    if (LeaveOwner() && !freeing_.exchange(true)) {
        std::lock_guard lock(busyLock_);
        freeAtQueryEnd_ = true;
    }
    return true;
}

TATimeClient::TQueryScope::~TQueryScope()
{
    if (Client.EndQuery())
        Destroy(&Client);
}

void TATimeClient::SetActive(bool Value)
{
    if (Designing() || Value == active_)
        return;
    if (Value && Protocol == tpMulticastSntp)
        return StartListening();
    if (!Value && listening_)
        return StopListening();
    if (Value) {
        timer_->SetInterval(static_cast<uint32_t>(std::max(Interval, 0)));
        timer_->SetEnabled(Interval > 0);
    } else {
        timer_->SetEnabled(false);
    }
    active_ = Value;
}

bool TATimeClient::BeginQuery(bool ListenTick)
{
    std::lock_guard lock(busyLock_);
    if (busy_ || listening_ != ListenTick)
        return false;
    busy_ = true;
    queryThread_ = std::this_thread::get_id();
    return true;
}

bool TATimeClient::EndQuery()
{
    std::lock_guard lock(busyLock_);
    busy_ = false;
    idle_.notify_all();
    return freeAtQueryEnd_;
}

bool TATimeClient::GetTime()
{
    if (Designing() || Protocol == tpMulticastSntp || !BeginQuery(false))
        return false;
    const TQueryScope query{*this};

    WSASetLastError(0);
    LastWsaError = 0;
    errorStatus_ = esNoError;
    lastErrorText_.clear();
    unusableSntpText_.clear();
    timeValid_ = false;
    TimeDifference = 0;

    const std::string target = Address.empty() ? Host : Address;
    TOsSocket socket;
    TSocketAddress server;
    std::vector<uint8_t> answer;
    // Broadcasts never go through the proxy.
    if (!ProxyHost.empty() && Protocol != tpAnycastSntp) {
        if (!ExchangeThroughProxy(socket, target, answer))
            return false;
    } else if (!OpenDirect(socket, target, server) ||
               !(IsUdp(Protocol) ? ExchangeUdp(socket, server, answer) : ExchangeTcp(socket, server, answer))) {
        return false;
    }
    socket.Close();
    Fire(OnDisconnect);

    Decode(answer);
    ReportDecoded();
    return timeValid_;
}

void TATimeClient::ReportDecoded()
{
    if (!timeValid_) {
        const bool unsynchronised = !unusableSntpText_.empty();
        errorStatus_ = unsynchronised ? esNotSynchronised : esInvalidFormat;
        lastErrorText_ = unsynchronised ? std::exchange(unusableSntpText_, {}) : InvalidFormatText;
        Fire(OnError);
    } else if (SetTime && !freeDeferred_) {
        int code;
        std::string text;
        ClockSetUtcMilliseconds(DateTimeToUnixMs(utcTime_), code, text); // a refusal is not the query's failure
    }
}

bool TATimeClient::OpenDirect(TOsSocket& Socket, const std::string& Target, TSocketAddress& Server)
{
    if (!Socket.Create(IsUdp(Protocol) ? TSocketKind::Datagram : TSocketKind::Stream))
        return Fail(esSocketError);
    Server.Port = PortOf(Protocol);
    if (Protocol == tpAnycastSntp) {
        Server.Address = BroadcastAddress;
        return true;
    }
    if (!ParseDottedAddress(Target, Server.Address) && !ResolveHostName(Target, Server.Address))
        return Fail(esInvalidHost);
    ServerAddress = DottedAddress(Server.Address);
    return true;
}

int TATimeClient::BuildUdpRequest(std::span<uint8_t, SntpPacketSize> Request)
{
    if (Protocol == tpSntp || Protocol == tpAnycastSntp)
        SntpData.EncodeRequest(Request);
    return Protocol == tpTimeUdp ? 4 : SntpPacketSize;
}

bool TATimeClient::ExchangeUdp(TOsSocket& Socket, const TSocketAddress& Server, std::vector<uint8_t>& Answer)
{
    std::array<uint8_t, SntpPacketSize> request{};
    const int length = BuildUdpRequest(request);

    TSocketAddress local;
    if (!ParseLocalAddress(LocalIp, local.Address) || !Socket.Bind(local))
        return Fail(esConnectFailed);
    if (Protocol == tpAnycastSntp && !Socket.EnableBroadcast())
        return Fail(esSocketError);
    // Connected to the one server asked, the socket hears the kernel's "port unreachable" as
    // a failed receive (10061) at once, instead of waiting out the answer's time.
    if (Protocol != tpAnycastSntp && !Socket.Connect(Server, AnswerTimeoutMs))
        return Fail(esConnectFailed);
    if (Socket.SendTo(request.data(), length, Server) != length)
        return Fail(esConnectFailed);
    Fire(OnConnect);
    return ReceiveUdpAnswer(Socket, Protocol == tpAnycastSntp ? nullptr : &Server, false, request, Answer);
}

bool TATimeClient::ExchangeThroughProxy(TOsSocket& Proxy, const std::string& Target, std::vector<uint8_t>& Answer)
{
    TSocketAddress relay;
    if (!OpenSocks5Connection(Proxy, Target, PortOf(Protocol), IsUdp(Protocol), relay))
        return false;
    if (!IsUdp(Protocol))
        return ReceiveTcpAnswer(Proxy, Answer); // the proxy connection leads to the server
    std::array<uint8_t, SntpPacketSize> request{};
    const int length = BuildUdpRequest(request);
    TOsSocket udp;
    if (!SendSocks5UdpData(udp, relay, Target, PortOf(Protocol), std::span(request).first(length)))
        return false;
    Fire(OnConnect);
    return ReceiveUdpAnswer(udp, &relay, true, request, Answer);
}

// Only the asked server's answer counts (for a broadcast, the first server's; through the
// proxy, the relay's); for SNTP it must also carry our transmit time as its originate time,
// and for a broadcast be an SNTP answer at all. Anything else is ignored and the wait goes on
// until its end.
bool TATimeClient::ReceiveUdpAnswer(TOsSocket& Socket, const TSocketAddress* From, bool Relayed,
                                    std::span<const uint8_t, SntpPacketSize> Request, std::vector<uint8_t>& Answer)
{
    // Room for the relay's header (at most 4 + 256 + 2 bytes) before the answer.
    const int limit = Relayed ? 262 + UdpAnswerLimit : UdpAnswerLimit;
    std::vector<uint8_t> datagram(static_cast<size_t>(limit));
    const uint64_t deadline = GetTickCount64() + AnswerTimeoutMs;
    for (;;) {
        const uint64_t now = GetTickCount64();
        if (!WaitForSocket(Socket, now >= deadline ? 0 : static_cast<int>(deadline - now)))
            return FailWait();
        TSocketAddress sender;
        const int received = Socket.ReceiveFrom(datagram.data(), limit, sender);
        bool tooLong = received < 0 && WSAGetLastError() == WSAEMSGSIZE;
        if (received < 0 && !tooLong)
            return Fail(esTimeout);
        std::span<const uint8_t> answer(datagram.data(), static_cast<size_t>(std::max(received, 0)));
        bool stray = From && sender != *From;
        if (Relayed && !tooLong && !stray) {
            stray = !Socks5UnwrapDatagram(answer, answer);
            tooLong = !stray && answer.size() > UdpAnswerLimit;
        }
        const bool echoes = answer.size() == SntpPacketSize && std::memcmp(&answer[24], &Request[40], 8) == 0;
        // A broadcast hears anybody: only an answer to our own request counts there.
        const bool foreign = Protocol == tpAnycastSntp ? tooLong || !echoes
                                                       : Protocol == tpSntp && answer.size() == SntpPacketSize && !echoes;
        if (stray || foreign) {
            WSASetLastError(0); // a stray datagram is no failure of this query
            continue;
        }
        if (tooLong) {
            WSASetLastError(WSAEMSGSIZE);
            return Fail(esTimeout);
        }
        Answer.assign(answer.begin(), answer.end());
        ServerAddress = DottedAddress(sender.Address);
        return true;
    }
}

bool TATimeClient::ExchangeTcp(TOsSocket& Socket, const TSocketAddress& Server, std::vector<uint8_t>& Answer)
{
    if (!Connect(Socket, Server))
        return Fail(esConnectFailed);
    return ReceiveTcpAnswer(Socket, Answer);
}

bool TATimeClient::ReceiveTcpAnswer(TOsSocket& Socket, std::vector<uint8_t>& Answer)
{
    Fire(OnConnect);
    if (!WaitForSocket(Socket, AnswerTimeoutMs))
        return FailWait();
    Answer.resize(TcpAnswerLimit);
    const int received = Socket.Receive(Answer.data(), TcpAnswerLimit);
    Answer.resize(static_cast<size_t>(std::max(received, 0))); // nothing when the receive fails
    return true;
}

bool TATimeClient::Connect(TOsSocket& Socket, const TSocketAddress& Server)
{
    return Socket.Connect(Server, AnswerTimeoutMs, {&destroying_, CallerTerminateEvent()});
}

bool TATimeClient::WaitForSocket(TOsSocket& Socket, int TimeoutMs)
{
    const auto queue = TMessageQueue::ForCurrentThread();
    const TPollableEvent* terminate = CallerTerminateEvent();
    const int lastError = WSAGetLastError();
    const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(std::max(TimeoutMs, 0));
    for (;;) {
        const uint64_t now = GetTickCount64();
        int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        const int timer = queue->NextTimerDelay();
        const bool timerFirst = timer >= 0 && timer < wait;
        if (timerFirst)
            wait = timer;
        switch (Socket.WaitReadable(wait, {&destroying_, terminate, &queue->WakeEvent()})) {
        case TSocketWait::Ready: return true;
        case TSocketWait::Timeout:
            if (!timerFirst)
                return false;
            break;
        case TSocketWait::Stopped:
            if (destroying_.IsSet() || (terminate && terminate->IsSet()))
                return false;
            break; // woken for the queue
        case TSocketWait::Failed: return false;
        }
        ProcessThreadMessages();
        WSASetLastError(lastError); // neither the wake-up nor the handlers are this wait's outcome
    }
}

void TATimeClient::Decode(std::span<const uint8_t> Answer)
{
    switch (Protocol) {
    case tpTimeTcp:
    case tpTimeUdp: CalcTime(Answer); break;
    case tpSntp:
    case tpAnycastSntp: CalcSntp(Answer); break;
    case tpDayTimeTcp:
    case tpDayTimeUdp: CalcDayTime(TextOf(Answer)); break;
    case tpNist: CalcNist(TextOf(Answer)); break;
    case tpMulticastSntp: break;
    }
}

void TATimeClient::SetError(TAErrorStatus Status)
{
    errorStatus_ = Status;
    LastWsaError = WSAGetLastError();
    lastErrorText_ = WsaErrorText(LastWsaError);
}

bool TATimeClient::Fail(TAErrorStatus Status, const char* FixedText)
{
    SetError(Status);
    if (FixedText)
        lastErrorText_ = FixedText;
    Fire(OnError);
    return false;
}

// An expired wait has its own text; a wait cut short or failed keeps the system's.
bool TATimeClient::FailWait() { return Fail(esTimeout, WSAGetLastError() == 0 ? TimedOutText : nullptr); }

void TATimeClient::CalcTime(uint32_t Value)
{
    TimeValue = Value;
    const TDateTime utc = NtpMsToDateTime(int64_t{Value} * 1000);
    AcceptTime(utc, 0, DistanceFromLocalClock(utc));
}

void TATimeClient::CalcTime(std::span<const uint8_t> Answer)
{
    if (Answer.size() == 4)
        CalcTime(FromBigEndian32(Answer));
}

void TATimeClient::CalcSntp(std::span<const uint8_t> Answer)
{
    unusableSntpText_.clear();
    if (Answer.size() == SntpPacketSize && SntpData.DecodePacket(Answer.first<SntpPacketSize>()) && IsUsableSntp(Answer))
        AcceptSntp();
}

void TATimeClient::CalcSntp(std::span<const uint8_t> Packet, TDateTime HeardAt)
{
    unusableSntpText_.clear();
    if (Packet.size() == SntpPacketSize && SntpData.DecodePacket(Packet.first<SntpPacketSize>(), HeardAt) &&
        IsUsableSntp(Packet))
        AcceptSntp();
}

// A server that is not synchronised has no time to give (RFC 4330, section 5): it says so by
// leap indicator 3 (alarm), by stratum 0 (with a kiss code such as "INIT", "RATE" or "DENY" in
// place of the reference), or sends no transmit time.
bool TATimeClient::IsUsableSntp(std::span<const uint8_t> Packet)
{
    const bool alarm = (Packet[0] >> 6) == 3;
    const bool noTransmitTime = std::all_of(Packet.begin() + 40, Packet.begin() + 48, [](uint8_t b) { return b == 0; });
    if (Packet[1] != 0 && !alarm && !noTransmitTime)
        return true;
    const std::string code(Packet.begin() + 12, std::find(Packet.begin() + 12, Packet.begin() + 16, uint8_t{0}));
    const bool isKissCode = Packet[1] == 0 && !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
    });
    unusableSntpText_ = isKissCode ? "The server is not synchronised (kiss code " + code + ")"
                                   : "The server is not synchronised";
    return false;
}

void TATimeClient::AcceptSntp()
{
    // The low 32 bits of the signed offset.
    AcceptTime(SntpData.DateTime(), 0, static_cast<int32_t>(static_cast<uint32_t>(SntpData.LocalClockOffset())));
}

void TATimeClient::CalcDayTime(std::span<const uint8_t> Answer) { CalcDayTime(std::string(Answer.begin(), Answer.end())); }

void TATimeClient::CalcDayTime(const std::string& Text)
{
    ReceivedText = Text;
    TATextTime found;
    if (!ParseDayTimeText(Text, found))
        return;
    TDateTime utc = found.Time;
    if (PresetTimeZone != 0)
        utc = IncMilliSecond(utc, -int64_t{PresetTimeZone} * 60000);
    if (found.Zone != 0)
        utc = IncMilliSecond(utc, -int64_t{found.Zone} * 60000);
    AcceptTime(utc, found.Zone, DistanceFromLocalClock(utc));
}

void TATimeClient::CalcNist(std::span<const uint8_t> Answer) { CalcNist(std::string(Answer.begin(), Answer.end())); }

void TATimeClient::CalcNist(const std::string& Text)
{
    ReceivedText = Text;
    TATextTime found;
    if (ParseNistText(Text, found))
        AcceptTime(found.Time, 0, DistanceFromLocalClock(found.Time));
}

void TATimeClient::AcceptTime(TDateTime Utc, int Zone, int32_t Difference)
{
    utcTime_ = Utc;
    serverTimeZone_ = Zone;
    localTime_ = UtcToLocal(Utc);
    TimeDifference = Difference;
    timeValid_ = true;
    Fire(OnTime);
}

std::string TATimeClient::FormatDateTimeString(TDateTime Value)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    char text[64];
    std::snprintf(text, sizeof text, "%.04d-%.02d-%.02d %.02d:%.02d:%.02d,%.03d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.MilliSecond);
    return text;
}

void TATimeClient::Fire(const TNotifyEvent& Event)
{
    if (Event && !freeDeferred_)
        Event(this);
}
