#pragma once
// TAPing: sends ICMP echo requests to a host and reports each answer with its response time,
// or traces the route to the host with growing time-to-live, reporting every router that
// answers. One probe runs every Delay ms on the thread that made the component (which must
// pump its messages); a probe waits up to Timeout ms for its answer.
//
// Probes need a raw ICMP socket (root, or the program given CAP_NET_RAW with setcap) or,
// without one, the kernel's unprivileged ICMP datagram socket (net.ipv4.ping_group_range).

#include <cstdint>
#include <functional>
#include <string>

#include "os/IcmpSocket.h"
#include "rtl/Component.h"
#include "rtl/Timer.h"

using TAPingEvent = std::function<void(TObject* Sender, const std::string& Address, int Bytes, int MilliSeconds)>;
using TATraceRouteEvent =
    std::function<void(TObject* Sender, int Sec, const std::string& Address, const std::string& ResolveHost)>;
using TAPingErrorEvent = std::function<void(TObject* Sender, int Index, const std::string& Error)>;
using TAPingOpenEvent = std::function<void(TObject* Sender, const std::string& Address, const std::string& Hostname,
                                           int Blocksize)>;

// An echo request is Blocksize + 12 bytes and must fit the 1024-byte buffers.
constexpr int MinPingBlocksize = 12;
constexpr int MaxPingBlocksize = 1012;

class TAPing : public TComponent {
public:
    explicit TAPing(TComponent* Owner);
    ~TAPing() override;

    bool Active() const { return active_; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& Value) { address_ = Value; }
    // Takes precedence over Address; Address becomes its dotted address at the start.
    const std::string& Host() const { return host_; }
    void SetHost(const std::string& Value) { host_ = Value; }
    int Blocksize() const { return blocksize_; }
    // Values outside MinPingBlocksize..MaxPingBlocksize are ignored.
    void SetBlocksize(int Value);
    bool TraceRoute() const { return traceRoute_; }
    // A change sets Count to 30 (tracing) or 4.
    void SetTraceRoute(bool Value);

    unsigned Timeout = 1000; // ms; also the socket's send and receive time-outs
    int Count = 4;           // probes before stopping; 0 = endless
    int Delay = 1000;        // ms between probes
    int TimeToLive = 30;
    bool ResolveHostname = false;

    TAPingEvent OnPing;
    TATraceRouteEvent OnTraceRoute;
    TAPingErrorEvent OnError;
    TAPingOpenEvent OnOpen;
    TNotifyEvent OnClose;

    // The Internet checksum (RFC 1071) of Length bytes.
    static uint16_t CalcCheckSum(const uint8_t* Packet, int Length);

private:
    void DoActivate(bool Value);
    void TimerEvent(TObject* Sender);
    void Probe();
    bool SendIcmpData(int Sequence);
    void FillIcmpData();
    void DoPing(int Bytes);
    void DoTraceRoute(int Bytes, int MilliSeconds);
    // The answer's ICMP type when it is long enough and of a kind a probe expects; -1 after
    // reporting it (TooFewCode: the code of a short answer).
    int CheckAnswer(int Bytes, int TooFewCode);
    void DoOpen(const std::string& Address, const std::string& Hostname);
    void DoClose();
    void DoError(int Code, const std::string& Error);
    // The failure of a send or receive: "Timed out" (code 1) or Failure with the system's code.
    void DoSocketError(const std::string& Failure);

    bool active_ = false;
    bool ready_ = true;
    bool traceRoute_ = false;
    std::string address_;
    std::string host_;
    int blocksize_ = 64;
    TTimer* timer_; // owned as a component
    int probes_ = 0;
    TIcmpSocket socket_;
    uint32_t source_ = 0;
    uint32_t destination_ = 0;
    uint8_t sendBuffer_[1024] = {};
    // An answer to the largest request, behind the largest IPv4 header, fits whole.
    uint8_t receiveBuffer_[60 + 1024] = {};
};
