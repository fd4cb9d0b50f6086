#pragma once
// TTikkoraService, the working core of the time service. The service module makes one and keeps
// it for the life of the process. It owns the configuration and the clock status, the five time
// servers and the broadcast socket, and the service's logs. Its operations live in one file per
// concern:
//   Tikkoraserv.cpp    construction, start, the once-a-second registry poll and reload, stop,
//                      the shared configuration and clock status
//   Clockdecision.cpp  the clock decision, the clock status and the report to the panels
//   Timeservers.cpp    the SNTP, Time and Daytime servers and the SNTP broadcast
//
// The client thread, the broadcast thread and the servers' threads all read the settings and the
// clock status while the client thread may reload or update them: every reader takes them under
// the worker's lock (ReadSettings, ClockStatusNow) and never sees a half-loaded object.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "net/Asntpdata.h"
#include "net/Asocket.h"
#include "os/WindowMessages.h"
#include "service/Clientthread.h"
#include "service/Multicastthread.h"
#include "service/Servicelog.h"
#include "settings/Data.h"
#include "settings/SyncReport.h"

// The ports of the servers and of the broadcast; tests outside a private network pass high ones.
struct TTikkoraPorts {
    int Sntp = 123;
    int Time = 37;
    int Daytime = 13;
    int Broadcast = 123;
};

class TTikkoraService {
public:
    // Owner: the service module, the owner of the six sockets.
    explicit TTikkoraService(TComponent* Owner, TTikkoraPorts Ports = {});
    ~TTikkoraService();
    TTikkoraService(const TTikkoraService&) = delete;
    TTikkoraService& operator=(const TTikkoraService&) = delete;

    // ---- start, the registry poll, stop ----

    // With true the start of the service (always true): loads the configuration, starts the
    // client thread, the servers the settings ask for and the broadcast thread. With false the
    // reload after a changed "TimeStamp" (on the client thread): servers off, reload, servers on.
    bool Start(bool Initial);
    // Loads the settings and the clock status and makes the log folder; true.
    bool Initialize();
    // Once a second from the client thread: a changed "TimeStamp" reloads, "MustUpdate" asks for
    // an update (2 and more: a forced one) and is deleted.
    void CheckConfiguration();
    // Tells the threads to end (without waiting), logs the stop and writes what the server log
    // has queued; a second call does nothing more.
    void Stop();
    // After Stop: waits up to TimeoutMs for the threads to end and frees them; false when one
    // is still running (the process must then end without freeing what it uses).
    bool EndThreads(int TimeoutMs);

    // What the client thread asks of the machine and of the time servers (tests replace it), and
    // the length of a broadcast pass; both are read by Start(true).
    TTikkoraClientThread::TSystem ClientSystem = TTikkoraClientThread::DefaultSystem();
    int MulticastPassMilliseconds = 1000;
    // The file version of the service program, for the start lines of the log.
    std::string ProgramVersion;
    // The folder of the service program, without a trailing "/".
    std::string AppDir;
    // The running threads; none before Start and after Stop.
    std::atomic<TTikkoraClientThread*> ClientThread{nullptr};
    std::atomic<TTikkoraMulticastThread*> MulticastThread{nullptr};

    // ---- the configuration and the clock status, shared by all threads ----

    // Runs Read on the settings in force, with their reload held off.
    void ReadSettings(const TSettingsRead& Read) const;
    TSettingsReader SettingsReader();
    // Runs Change on the settings with every reader held off (tests and the reload use it).
    void ChangeSettings(const std::function<void(TATikkoraSettings& Settings)>& Change);
    // What the SNTP server tells its clients, kept in memory beside the clock status: whether
    // the last query of this run found the clock agreeing with its answer within SyncMinDiff
    // (after setting it, or because it already did; the clock status's Sync says only whether
    // the clock was set), and how far from the reference the clock was then.
    struct TServedSync {
        bool Synchronised = false;
        // In ms: the answering server's root delay plus the round trip of our exchange, and
        // its root dispersion plus the error of our exchange (SyncDistance).
        double RootDelay = 0;
        double RootDispersion = 0;
        uint64_t Tick = 0; // GetTickCount64() of the sync: the dispersion grows from there
    };
    // A copy of the clock status and the served sync, and a change of both with every reader
    // held off.
    struct TClockState : TServedSync {
        std::string Addr;
        TDateTime DateTime = 0;
    };
    TClockState ClockStateNow() const;
    void ChangeClockStatus(const std::function<void(TATikkoraClockStatus& Status, TServedSync& Served)>& Change);

    // ---- the clock decision and the report to the panels ----

    // Handler of the client thread's OnDateTime: records an answer (ErrorCode 0) or a failure in
    // the clock status, sets the clock when the decision says so, saves the clock status and
    // sends the sync report to every panel window.
    void ClientDateTime(TObject* Sender, TDateTime DateTime, const std::string& HostName,
                        const std::string& HostAddr, int Mode, int ErrorCode, const std::string& ErrorText,
                        const TASntpData* Data);
    // A forced update is pending: the next answer sets the clock regardless of the clock-setting
    // option and the limits.
    std::atomic<bool> ForceSync{false};
    // The last report sent; the record stays as it is until the next report.
    TATikkoraSyncReport Report{};

    // ---- the time servers and the broadcast ----

    // The most connections each TCP server serves at once; more are refused before a thread is
    // made for them.
    static constexpr int MaxConnections = 256;

    // Fills the 48-byte SNTP reply in the request's buffer. Broadcast gives the broadcast form:
    // mode 5, originate zero.
    void BuildSntpReply(std::span<uint8_t, SntpPacketSize> Packet, bool Broadcast, TDateTime ReceiveUtc) const;

    void SntpDatagram(TObject* Sender, TAServerDatagramSocket* Client);
    void TimeTcpClient(TObject* Sender, TAServerClientSocket* Client);
    void TimeUdpDatagram(TObject* Sender, TAServerDatagramSocket* Client);
    void DaytimeTcpClient(TObject* Sender, TAServerClientSocket* Client);
    void DaytimeUdpDatagram(TObject* Sender, TAServerDatagramSocket* Client);
    void SntpListen(TObject* Sender);
    void TimeTcpListen(TObject* Sender);
    void TimeUdpListen(TObject* Sender);
    void DaytimeTcpListen(TObject* Sender);
    void DaytimeUdpListen(TObject* Sender);
    void SntpError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText,
                   TAServerClientSocket* Client);
    void TimeTcpError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText,
                      TAServerClientSocket* Client);
    void TimeUdpError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText,
                      TAServerClientSocket* Client);
    void DaytimeTcpError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText,
                         TAServerClientSocket* Client);
    void DaytimeUdpError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText,
                         TAServerClientSocket* Client);
    // Handler of the broadcast thread's OnMulticast.
    void SendMulticast(TObject* Sender);

    // ---- the logs ----

    const TServiceLog& Log() const { return log_; }
    void LogServer(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                   const std::string& Text) const;
    void LogClient(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                   const std::string& Text) const;

    // The sockets, made in the constructor and owned by the module.
    TADatagramSocket* BroadcastSocket;
    TAServerSocket* SntpServer;
    TAServerSocket* TimeTcpServer;
    TAServerSocket* TimeUdpServer;
    TAServerSocket* DaytimeTcpServer;
    TAServerSocket* DaytimeUdpServer;

private:
    // The five servers as the flags say (all off unless fServerMode).
    void SwitchServers(const TATikkoraFlags& Flags);
    bool AnyServerActive() const;
    TATikkoraFlags Flags() const;
    // Loads a copy of the settings and swaps it in; false with the reason when a stored value is
    // damaged (the settings in force stay).
    bool ReloadSettings(std::string& Why);

    void ReportToPanels(TDateTime DateTime, const std::string& HostName, const std::string& HostAddr, int Mode,
                        int ErrorCode, const std::string& ErrorText);
    // The Time and Daytime answers on either transport.
    void AnswerTime(const std::string& Service, const std::string& Address,
                    const std::function<void(const void* Data, int Length)>& Send);
    void AnswerDaytime(const std::string& Service, const std::string& Address,
                       const std::function<void(const void* Data, int Length)>& Send);
    // The connections the TCP server Sender refused since the last one it took on, in one line.
    void ReportRefused(TObject* Sender, const std::string& Service);

    TComponent* const owner_;
    mutable std::mutex lock_; // the settings and the clock status
    std::unique_ptr<TATikkoraSettings> settings_;
    std::unique_ptr<TATikkoraClockStatus> clockStatus_;
    TServedSync served_;
    TServiceLog log_;
    // The thread objects, kept until EndThreads so that nothing they use goes before them.
    std::vector<std::unique_ptr<TThread>> threads_;
    int32_t failedStamp_ = 0; // the "TimeStamp" whose settings could not be loaded, logged once
    std::mutex reportLock_; // Report
};
