#pragma once
// The time client: one synchronous query of one time server by SNTP, Time (RFC 868, TCP or
// UDP), Daytime (RFC 867, TCP or UDP), the NIST daytime line or SNTP broadcast to the local
// network; the answer comes back as UTC and local time with the local clock's difference, or
// as a coded error with its text. It can also query on a timer while Active, go through a
// SOCKS5 proxy, and listen to SNTP multicast instead of asking.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "net/Asntpdata.h"
#include "net/Atimetexts.h"
#include "base/PollableEvent.h"
#include "os/Socket.h"
#include "rtl/Component.h"
#include "rtl/Timer.h"

enum TATimeProtocol {
    tpTimeTcp,
    tpTimeUdp,
    tpDayTimeTcp,
    tpDayTimeUdp,
    tpSntp,
    tpMulticastSntp,
    tpAnycastSntp,
    tpNist,
};

enum TAErrorStatus {
    esNoError,
    esSocketError,
    esInvalidHost,
    esConnectFailed,
    esTimeout,
    esInvalidFormat,
    esInvalidProxy,
    esProxyTimeout,
    esProxyDenied,
    esProxyLoginFailed,
    // An SNTP server that says it has no time to give. The service reports failures of its own
    // with 10 (dial-up) and 11 (a refused query).
    esNotSynchronised = 12,
};

// The time server's answer inside a datagram relayed by a SOCKS5 proxy; false when the
// header is malformed or the datagram is a fragment.
bool Socks5UnwrapDatagram(std::span<const uint8_t> Datagram, std::span<const uint8_t>& Payload);

class TATimeClient : public TComponent {
public:
    // The longest wait for a connection and for an answer.
    static constexpr int AnswerTimeoutMs = 10000;

    explicit TATimeClient(TComponent* Owner);
    // Ends a query still waiting on another thread promptly, and waits until it has returned.
    ~TATimeClient() override;
    // Freeing the client from a handler that runs inside its own query, on the query's thread
    // (a message handler dispatched during its wait, or one of its events), is deferred: the
    // client leaves its owner at once, the query ends as if its wait were cut short (WSAEINTR),
    // fires no further event and sets no clock, and the client is freed as GetTime returns; the
    // caller of GetTime must not touch it after that. The same holds for a listening tick.
    void operator delete(TATimeClient* Client, std::destroying_delete_t);

    // Properties.
    // While Active, the timer queries every Interval ms (none when Interval is 0). With
    // tpMulticastSntp, switching on listens to the NTP multicast group instead, and each tick
    // reads one packet; it may be switched off from another thread.
    bool Active() const { return active_; }
    void SetActive(bool Value);
    bool TimeValid() const { return timeValid_; }
    int Interval = 0; // ms; read when Active is switched on
    int ServerTimeZone() const { return serverTimeZone_; }
    int PresetTimeZone = 0; // minutes east of UTC, taken off Daytime answers
    TAErrorStatus ErrorStatus() const { return errorStatus_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    TATimeProtocol Protocol = tpTimeTcp;
    std::string Address; // used instead of Host when not empty
    std::string Host;
    TDateTime UtcTime() const { return utcTime_; }
    TDateTime LocalTime() const { return localTime_; }
    bool SetTime = false; // set the computer's clock after a valid answer
    std::string ProxyHost;
    int ProxyPort = 0;
    std::string ProxyLogin;
    std::string ProxyPassword;
    std::string LocalIp; // dotted local address of UDP queries; empty = any
    TNotifyEvent OnTime;
    TNotifyEvent OnError;
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;

    // Fields read after a query.
    std::string ServerAddress;
    std::string ReceivedText;
    int LastWsaError = 0;
    int32_t TimeDifference = 0;
    uint32_t TimeValue = 0;
    TASntpData SntpData;

    // One complete query; returns TimeValid. Refused (false, nothing changes) while another
    // query of this client runs and for tpMulticastSntp.
    bool GetTime();
    // Records Status with the thread's last Windows Sockets error and its text.
    void SetError(TAErrorStatus Status);
    // Waits until the socket is readable, dispatching the calling thread's messages and timers
    // meanwhile (one wait on the socket and the queue's wake event, no polling); ends early when
    // the client is freed or the calling thread is told to terminate (then the last error is
    // WSAEINTR).
    bool WaitForSocket(TOsSocket& Socket, int TimeoutMs);

    // Through the SOCKS5 proxy: the connection to the proxy, which leads on to the time
    // server (a CONNECT) or holds a UDP association whose relay it gives; then one request
    // datagram sent to the time server through that relay. Both set the error and return
    // false when they fail.
    bool OpenSocks5Connection(TOsSocket& Proxy, const std::string& Target, uint16_t Port, bool Udp,
                              TSocketAddress& Relay);
    bool SendSocks5UdpData(TOsSocket& Socket, const TSocketAddress& Relay, const std::string& Destination,
                           uint16_t Port, std::span<const uint8_t> Request);

    // The decoders: each sets the time and fires OnTime only on success.
    void CalcTime(uint32_t Value);
    void CalcTime(std::span<const uint8_t> Answer); // exactly 4 bytes, big-endian
    // Exactly 48 bytes, server or broadcast mode, from a synchronised server (leap indicator 0 to
    // 2, stratum 1 to 255) with a transmit time.
    void CalcSntp(std::span<const uint8_t> Answer);
    // The same for a packet heard while listening, which arrived at HeardAt (UTC).
    void CalcSntp(std::span<const uint8_t> Packet, TDateTime HeardAt);
    void CalcDayTime(std::span<const uint8_t> Answer);
    void CalcDayTime(const std::string& Text);
    void CalcNist(std::span<const uint8_t> Answer);
    void CalcNist(const std::string& Text);

    // "yyyy-mm-dd hh:nn:ss,zzz"
    static std::string FormatDateTimeString(TDateTime Value);

private:
    // Takes the busy mark for a query (or, with ListenTick, for a listening tick); false when
    // it is taken or the client is in the other state.
    bool BeginQuery(bool ListenTick);
    // Gives the mark back; true when the client is to be freed now.
    bool EndQuery();
    // A query or listening tick: gives the mark back at its end and frees the client when that
    // was deferred.
    struct TQueryScope {
        TATimeClient& Client;
        ~TQueryScope();
    };
    // True when the calling thread runs the client's query: the free waits for its end.
    bool DeferFree();
    static void Destroy(TATimeClient* Client);
    bool Fail(TAErrorStatus Status, const char* FixedText = nullptr);
    bool FailWait();
    bool Connect(TOsSocket& Socket, const TSocketAddress& Server);
    bool OpenDirect(TOsSocket& Socket, const std::string& Target, TSocketAddress& Server);
    bool ExchangeUdp(TOsSocket& Socket, const TSocketAddress& Server, std::vector<uint8_t>& Answer);
    bool ExchangeTcp(TOsSocket& Socket, const TSocketAddress& Server, std::vector<uint8_t>& Answer);
    bool ExchangeThroughProxy(TOsSocket& Proxy, const std::string& Target, std::vector<uint8_t>& Answer);
    // The protocol's request; returns its length.
    int BuildUdpRequest(std::span<uint8_t, SntpPacketSize> Request);
    // The answer from From (any sender when null), unwrapped when relayed by the proxy.
    bool ReceiveUdpAnswer(TOsSocket& Socket, const TSocketAddress* From, bool Relayed,
                          std::span<const uint8_t, SntpPacketSize> Request, std::vector<uint8_t>& Answer);
    bool ReceiveTcpAnswer(TOsSocket& Socket, std::vector<uint8_t>& Answer);
    bool Socks5Step(TOsSocket& Proxy, std::span<const uint8_t> Message, size_t Needed, std::vector<uint8_t>& Reply);
    bool Socks5Read(TOsSocket& Proxy, std::vector<uint8_t>& Reply, size_t Needed);
    bool Socks5Denied();
    void Decode(std::span<const uint8_t> Answer);
    // False for a decoded answer of a server that is not synchronised (its text is kept for the
    // error).
    bool IsUsableSntp(std::span<const uint8_t> Packet);
    // After a decoder: the format error or the unsynchronised server, or the clock set when asked to.
    void ReportDecoded();
    void StartListening();
    void StopListening();
    void ListenTick();
    void AcceptSntp();
    void AcceptTime(TDateTime Utc, int Zone, int32_t Difference);
    void Fire(const TNotifyEvent& Event);

    std::unique_ptr<TTimer> timer_; // ticks on the thread that made the client
    std::atomic<bool> active_{false};
    bool timeValid_ = false;
    int serverTimeZone_ = 0;
    TAErrorStatus errorStatus_ = esNoError;
    std::string lastErrorText_;
    TDateTime utcTime_ = 0;
    TDateTime localTime_ = 0;
    std::string unusableSntpText_; // why the last SNTP answer gave no time, until reported

    // The busy mark, guarded so that the destructor can wait for a query on another thread.
    std::mutex busyLock_;
    std::condition_variable idle_;
    bool busy_ = false;
    bool freeDeferred_ = false; // no event fires once set
    bool freeAtQueryEnd_ = false; // the end of the query frees the client (not its owner)
    std::atomic<bool> freeing_{false};
    std::thread::id queryThread_;
    TPollableEvent destroying_;

    // Multicast listening; while it is on, GetTime refuses as if busy.
    std::atomic<bool> listening_{false};
    std::mutex listenLock_;
    std::shared_ptr<TOsSocket> listener_;
};
