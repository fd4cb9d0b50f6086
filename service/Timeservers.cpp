// The time servers of TTikkoraService: SNTP (RFC 2030) on UDP, Time (RFC 868) and Daytime
// (RFC 867) on TCP and UDP, and the SNTP broadcast. The handlers run on the servers' own threads
// (one receive thread per datagram server, one thread per TCP connection) and on the broadcast
// thread; they keep no state of their own.
//
// None of them can be turned into a reflector: the SNTP server answers only client requests of
// at least 48 bytes (never more bytes than it got), and the UDP Time and Daytime servers ignore
// datagrams from the small services' own ports, so that two such servers cannot be set against
// each other.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Clock.h"
#include "rtl/ByteOrder.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "service/Clockdecision.h"
#include "service/Tikkoraserv.h"

namespace {

const std::string SntpService = "SNTP";
const std::string TimeTcpService = "Time TCP";
const std::string TimeUdpService = "Time UDP";
const std::string DaytimeTcpService = "Daytime TCP";
const std::string DaytimeUdpService = "Daytime UDP";
const std::string BroadcastHost = "255.255.255.255";

// Room for any datagram: a longer request (extension fields, a key and digest) is read whole and
// answered from its first 48 bytes, instead of failing the read.
constexpr int DatagramLimit = 65536;

// The reply's fixed fields: stratum 2, poll 2^10 s, precision 2^-6 s; while not synchronised
// root delay 0 and root dispersion 4808.167 ms.
constexpr uint8_t Stratum = 2, PollExponent = 10, PrecisionExponent = 0xFA;
constexpr uint8_t UnsynchronisedDispersion[4] = {0x00, 0x04, 0xCE, 0xE4};

constexpr int SntpVersionMin = 1, SntpVersionMax = 4;
constexpr int SntpClientMode = 3;

// Source ports of the small services (echo, daytime, chargen, time, ntp) and port 0: a datagram
// from one of them is another server's answer or forged to start a loop.
bool IsServicePort(int Port)
{
    return Port == 0 || Port == 7 || Port == 13 || Port == 19 || Port == 37 || Port == 123;
}

// Milliseconds since 1900-01-01 00:00:00, taken as non-negative.
uint64_t NtpMilliseconds(TDateTime Value)
{
    const int64_t ms = DateTimeToNtpMs(Value);
    return static_cast<uint64_t>(ms < 0 ? -ms : ms);
}

// Seconds (low 32 bits) and the millisecond fraction in units of 2^-32 s, big-endian.
void PutNtpTimeStamp(std::span<uint8_t, SntpPacketSize> Packet, size_t Offset, TDateTime Value)
{
    const uint64_t ms = NtpMilliseconds(Value);
    ToBigEndian32(static_cast<uint32_t>(ms / 1000), Packet.subspan(Offset, 4));
    ToBigEndian32(static_cast<uint32_t>((ms % 1000 << 32) / 1000), Packet.subspan(Offset + 4, 4));
}

// The reference identifier from the dotted address of the last answering server: each part up
// to a dot as a decimal number (0 when it is not one), its low 8 bits; the fourth part is the
// text after the third dot. Where a dot is missing, the bytes from there on stay as they were.
void PutReferenceId(std::span<uint8_t, SntpPacketSize> Packet, const std::string& Addr)
{
    size_t from = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t dot = i < 3 ? Addr.find('.', from) : Addr.size();
        if (dot == std::string::npos)
            return;
        Packet[12 + i] = static_cast<uint8_t>(StrToIntDef(Addr.substr(from, dot - from), 0));
        from = dot + 1;
    }
}

// Milliseconds as an NTP short (unsigned 16.16 seconds), rounded up: a client must never be
// told the clock is closer to the reference than it is.
void PutNtpShort(std::span<uint8_t, SntpPacketSize> Packet, size_t Offset, double Milliseconds)
{
    const double units = std::ceil(std::max(Milliseconds, 0.0) / 1000 * 65536);
    ToBigEndian32(static_cast<uint32_t>(std::min(units, 4294967295.0)), Packet.subspan(Offset, 4));
}

std::string SentTimeText(TDateTime Time, const std::string& Zone)
{
    return "Sent time: " + FormatDateTime("yyyy-mm-dd hh:nn:ss", Time) + " " + Zone;
}

} // namespace

void TTikkoraService::BuildSntpReply(std::span<uint8_t, SntpPacketSize> Packet, bool Broadcast,
                                     TDateTime ReceiveUtc) const
{
    std::array<uint8_t, 8> originate;
    std::copy_n(Packet.begin() + 40, 8, originate.begin());
    if (Broadcast)
        originate.fill(0); // sent to everyone, it answers no request

    const TClockState state = ClockStateNow();
    // Leap indicator 0 or 3 (alarm), version 3, mode 4 (server) or 5 (broadcast).
    const uint8_t leap = state.Synchronised ? 0x00 : 0xC0;
    Packet[0] = leap | 0x18 | (Broadcast ? 5 : 4);
    Packet[1] = Stratum;
    Packet[2] = PollExponent;
    Packet[3] = PrecisionExponent;
    // How far from the reference: what the last sync found, the dispersion growing with the
    // clock's possible drift since then.
    if (state.Synchronised) {
        const double sinceSync = static_cast<double>(GetTickCount64() - state.Tick);
        PutNtpShort(Packet, 4, state.RootDelay);
        PutNtpShort(Packet, 8, state.RootDispersion + ClockDriftPpm * 1e-6 * sinceSync);
    } else {
        std::fill_n(Packet.begin() + 4, 4, 0);
        std::copy_n(UnsynchronisedDispersion, 4, Packet.begin() + 8);
    }
    PutReferenceId(Packet, state.Addr);
    PutNtpTimeStamp(Packet, 16, state.DateTime);
    std::copy(originate.begin(), originate.end(), Packet.begin() + 24);
    PutNtpTimeStamp(Packet, 32, ReceiveUtc);
    PutNtpTimeStamp(Packet, 40, NowUTC());
}

void TTikkoraService::SntpDatagram(TObject*, TAServerDatagramSocket* Client)
{
    if (!Client)
        return;
    thread_local std::array<uint8_t, DatagramLimit> datagram;
    const int received = Client->ReceiveBuf(datagram.data(), DatagramLimit);
    if (received < SntpPacketSize)
        return;
    const int version = (datagram[0] >> 3) & 7;
    if ((datagram[0] & 7) != SntpClientMode || version < SntpVersionMin || version > SntpVersionMax)
        return;
    const TDateTime receiveUtc = NowUTC();
    std::array<uint8_t, SntpPacketSize> packet;
    std::copy_n(datagram.begin(), SntpPacketSize, packet.begin());
    BuildSntpReply(packet, false, receiveUtc);
    Client->SendBuf(packet.data(), SntpPacketSize);

    // The lines are built only when they are written: this is the busiest path of the service.
    TServiceLog::TRequest request = log_.BeginRequest(SntpService, [Client] { return Client->RemoteAddress(); });
    if (request.Logs(4)) {
        TASntpData data;
        data.DecodePacket(packet);
        request.AddSntpData(4, "<--", data);
    }
    if (request.Logs(2))
        request.Add(2, "<--", SentTimeText(receiveUtc, "UTC"));
    log_.EndRequest(request);
}

// The request line, the 4-byte answer, its value and the "Sent time" line.
void TTikkoraService::AnswerTime(const std::string& Service, const std::string& Address,
                                 const std::function<void(const void* Data, int Length)>& Send)
{
    TServiceLog::TRequest request = log_.BeginRequest(Service, [&] { return Address; });
    request.Add(2, "-->", Service + " Client request");
    const TDateTime t = NowUTC();
    const uint32_t seconds = static_cast<uint32_t>(NtpMilliseconds(t) / 1000);
    uint8_t answer[4];
    ToBigEndian32(seconds, answer);
    Send(answer, sizeof answer);
    if (request.Logs(4))
        request.Add(4, "<--", std::to_string(seconds));
    if (request.Logs(2))
        request.Add(2, "<--", SentTimeText(t, "UTC"));
    log_.EndRequest(request);
}

// "dd MMM yyyy hh:nn:ss UTC" and CR LF; in local mode the local time with its zone's name.
void TTikkoraService::AnswerDaytime(const std::string& Service, const std::string& Address,
                                    const std::function<void(const void* Data, int Length)>& Send)
{
    TServiceLog::TRequest request = log_.BeginRequest(Service, [&] { return Address; });
    request.Add(2, "-->", Service + " Client request");
    bool local = false;
    ReadSettings([&](const TATikkoraSettings& Settings) { local = Settings.Flags[fServerDaytimeLcl]; });
    const int64_t utcMs = ClockUtcMilliseconds();
    const TDateTime t = local ? UtcMsToLocalDateTime(utcMs) : UnixMsToDateTime(utcMs);
    const std::string zone = local ? ClockZoneAbbreviation(utcMs) : "UTC";
    const std::string text = UpperCase(FormatDateTime("dd mmm yyyy hh:nn:ss", t)) + " " + zone + "\r\n";
    Send(text.data(), static_cast<int>(text.size()));
    request.Add(4, "<--", text);
    if (request.Logs(2))
        request.Add(2, "<--", SentTimeText(t, zone));
    log_.EndRequest(request);
}

void TTikkoraService::TimeTcpClient(TObject*, TAServerClientSocket* Client)
{
    if (!Client)
        return;
    // Taken before the connection closes, for all three lines.
    const std::string address = Client->RemoteAddress();
    AnswerTime(TimeTcpService, address, [&](const void* Data, int Length) {
        Client->SendBuf(Data, Length);
        Client->Close();
    });
}

void TTikkoraService::DaytimeTcpClient(TObject*, TAServerClientSocket* Client)
{
    if (!Client)
        return;
    const std::string address = Client->RemoteAddress();
    AnswerDaytime(DaytimeTcpService, address, [&](const void* Data, int Length) {
        Client->SendBuf(Data, Length);
        Client->Close();
    });
}

namespace {

// Takes the datagram (its contents are not looked at); false when it is not to be answered.
bool TakeSmallServiceRequest(TAServerDatagramSocket& Client)
{
    thread_local std::array<uint8_t, DatagramLimit> datagram;
    return Client.ReceiveBuf(datagram.data(), DatagramLimit) >= 0 && !IsServicePort(Client.RemotePort());
}

} // namespace

void TTikkoraService::TimeUdpDatagram(TObject*, TAServerDatagramSocket* Client)
{
    if (!Client || !TakeSmallServiceRequest(*Client))
        return;
    AnswerTime(TimeUdpService, Client->RemoteAddress(),
               [&](const void* Data, int Length) { Client->SendBuf(Data, Length); });
}

void TTikkoraService::DaytimeUdpDatagram(TObject*, TAServerDatagramSocket* Client)
{
    if (!Client || !TakeSmallServiceRequest(*Client))
        return;
    AnswerDaytime(DaytimeUdpService, Client->RemoteAddress(),
                  [&](const void* Data, int Length) { Client->SendBuf(Data, Length); });
}

namespace {

std::string ListeningText(TObject* Sender, const std::string& Protocol)
{
    return "Listening to " + Protocol + " requests on port " + std::to_string(static_cast<TASocket*>(Sender)->Port);
}

std::string ErrorHost(TAServerClientSocket* Client) { return Client ? Client->RemoteAddress() : ""; }

} // namespace

void TTikkoraService::SntpListen(TObject* Sender)
{
    LogServer(1, SntpService, "SERVER", "***", ListeningText(Sender, "RFC2030 SNTP"));
}

void TTikkoraService::TimeTcpListen(TObject* Sender)
{
    LogServer(1, TimeTcpService, "SERVER", "***", ListeningText(Sender, "RFC868 Time TCP"));
}

void TTikkoraService::TimeUdpListen(TObject* Sender)
{
    LogServer(1, TimeUdpService, "SERVER", "***", ListeningText(Sender, "RFC868 Time UDP"));
}

void TTikkoraService::DaytimeTcpListen(TObject* Sender)
{
    LogServer(1, DaytimeTcpService, "SERVER", "***", ListeningText(Sender, "RFC867 Daytime TCP"));
}

void TTikkoraService::DaytimeUdpListen(TObject* Sender)
{
    LogServer(1, DaytimeUdpService, "SERVER", "***", ListeningText(Sender, "RFC867 Daytime UDP"));
}

void TTikkoraService::SntpError(TObject*, TASocketError, int, const std::string& ErrorText,
                                TAServerClientSocket* Client)
{
    LogServer(1, SntpService, ErrorHost(Client), "ERR", ErrorText);
}

void TTikkoraService::TimeTcpError(TObject*, TASocketError, int, const std::string& ErrorText,
                                   TAServerClientSocket* Client)
{
    LogServer(1, TimeTcpService, ErrorHost(Client), "ERR", ErrorText);
}

void TTikkoraService::TimeUdpError(TObject*, TASocketError, int, const std::string& ErrorText,
                                   TAServerClientSocket* Client)
{
    LogServer(1, TimeUdpService, ErrorHost(Client), "ERR", ErrorText);
}

void TTikkoraService::DaytimeTcpError(TObject*, TASocketError, int, const std::string& ErrorText,
                                      TAServerClientSocket* Client)
{
    LogServer(1, DaytimeTcpService, ErrorHost(Client), "ERR", ErrorText);
}

void TTikkoraService::DaytimeUdpError(TObject*, TASocketError, int, const std::string& ErrorText,
                                      TAServerClientSocket* Client)
{
    LogServer(1, DaytimeUdpService, ErrorHost(Client), "ERR", ErrorText);
}

// Runs on a connection's thread before the connection is served: a burst of refusals is counted
// in one line once a connection is taken on again.
void TTikkoraService::ReportRefused(TObject* Sender, const std::string& Service)
{
    if (const int refused = static_cast<TAServerSocket*>(Sender)->TakeRefused())
        LogServer(1, Service, "", "ERR",
                  Format("%d connections refused: more than %d at once", {refused, MaxConnections}));
}

void TTikkoraService::SendMulticast(TObject*)
{
    std::array<uint8_t, SntpPacketSize> packet{};
    BuildSntpReply(packet, true, NowUTC());
    const TDateTime t = NowUTC();
    if (BroadcastSocket->Send(packet.data(), SntpPacketSize) == 0) {
        LogServer(1, SntpService, BroadcastHost, "ERR",
                  "[" + std::to_string(BroadcastSocket->LastError()) + "] " + BroadcastSocket->LastErrorText());
        return;
    }
    if (log_.WillLog(4, "s")) {
        TASntpData data;
        data.DecodePacket(packet);
        log_.LogSntpData(4, SntpService, BroadcastHost, "<--", &data, "s");
    }
    LogServer(4, SntpService, BroadcastHost, "<--", SentTimeText(t, "UTC") + " to multicast address");
}
