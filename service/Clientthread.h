#pragma once
// TTikkoraClientThread is the client side of the time service: a loop with a one-second rhythm
// for the life of the service. In each pass it lets the worker poll the registry (OnUpdate),
// decides whether a synchronisation round is due (start-up, Internet connection, periodic or daily
// schedule, or an update request), opens the dial-up connection around the round, runs the round,
// switches its time client to multicast listening when the settings ask for it, and removes old
// log files. It never sets the clock and never writes a log itself: it reports through its events,
// which the worker handles (the clock decision and the report to the panel, the log lines).
//
// Files: Clientthread.cpp (the loop, the schedule, the log cleanup, listen mode), Synctime.cpp (the
// synchronisation round) and Dialup.cpp (the dial-up connection around the round); whether the
// machine is connected comes from os/InternetConnection.h.
//
// Minutes are counted in passes: 60 passes make a minute, however long the passes took.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Atimeclient.h"
#include "rtl/Thread.h"
#include "service/Settingsreader.h"

// OnDateTime: after each query of a host or of the broadcast address, after a dial-up failure and
// after each packet heard in multicast-listen mode. ErrorCode 0 is an answer (DateTime the
// server's UTC time, Data the SNTP packet when there was one); otherwise the failure's code and
// text (DateTime the local time of the failure).
using TClientDateTimeEvent =
    std::function<void(TObject* Sender, TDateTime DateTime, const std::string& HostName, const std::string& HostAddr,
                       int Mode, int ErrorCode, const std::string& ErrorText, const TASntpData* Data)>;
// OnLog: one log line. Level 1 status and errors, 2 requests and answers, 4 details; Topic "***"
// status, "<--" request sent or answer taken, "-->" data received, "ERR" error.
using TClientLogEvent = std::function<void(TObject* Sender, int Level, const std::string& Service,
                                           const std::string& Host, const std::string& Topic, const std::string& Text)>;
// OnLogSntp: the dump of one SNTP packet.
using TClientLogSntpEvent = std::function<void(TObject* Sender, int Level, const std::string& Service,
                                               const std::string& Host, const std::string& Topic,
                                               const TASntpData* Data)>;

// The failure code of a query the time client refused (it was busy or listening): not one of the
// time client's own codes, so the panel shows its text as it is.
constexpr int QueryRefusedError = 11;
inline const std::string QueryRefusedText = "The time query was refused";
// The failure code of a dial-up connection that could not be opened (outside the time client's
// codes 2..9, so the panel shows the text as it is).
constexpr int DialupFailedError = 10;

class TTikkoraClientThread : public TThread {
public:
    // What the thread asks of the machine and of the time server; tests replace them.
    struct TSystem {
        // A pass: its sleep (a second).
        int PassMilliseconds = 1000;
        // Whether the machine has an Internet connection.
        std::function<bool()> IsInternetConnected;
        // One query of the time client (GetTime).
        std::function<bool(TATimeClient& Client)> GetTime;
    };
    static TSystem DefaultSystem();

    // Created suspended and self-freeing, with a time client of its own that never sets the clock.
    // The creator assigns the four events and then resumes it.
    explicit TTikkoraClientThread(TSettingsReader Settings, TSystem System = DefaultSystem());
    // Frees the time client (which ends a running listen mode). A held dial-up connection stays.
    ~TTikkoraClientThread() override;

    // An update was requested (the worker's OnUpdate handler sets it); served in the same pass.
    void SetMustUpdate(bool Value) { mustUpdate_ = Value; }

    TNotifyEvent OnUpdate;
    TClientDateTimeEvent OnDateTime;
    TClientLogEvent OnLog;
    TClientLogSntpEvent OnLogSntp;

    bool IsInternetConnected();
    // The schedule test; see Clientthread.cpp.
    bool IsSyncDue(bool Startup);
    // One synchronisation round: true when a server answered.
    bool SyncTime();
    // True when the round may run (no dial-up needed, or a connection is held).
    bool OpenDialup();
    void CloseDialup();
    // Removes the service's own daily log files older than MaxLogTime days.
    void DeleteOldLogFiles();
    // The time client's OnTime and OnError in multicast-listen mode.
    void TimeClientTime(TObject* Sender);
    void TimeClientError(TObject* Sender);

protected:
    void Execute() override;

private:
    // What one pass needs of the settings, copied at once.
    struct TClientSettings {
        TATikkoraFlags Flags;
        int32_t ScheduleInterval = 0;
        TDateTime ScheduleTime = 0;
        int32_t MaxLogTime = 0;
        std::string LogPath;
        std::vector<std::string> HostList;
        std::string ProxyAddr, ProxyLogin, ProxyPassword;
        int32_t ProxyPort = 0;
        std::string DialupProfile, DialupLogin, DialupPassword;
    };
    TClientSettings ReadSettings() const;
    // The round when due: dial-up, SyncTime, hang-up.
    void RunRound();
    void Pass(int& PassCounter, int& Cleanups);
    // Enters or leaves multicast-listen mode as the flag says.
    void SwitchListenMode(bool Multicast);

    void Log(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
             const std::string& Text);
    void LogSntp(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                 const TASntpData* Data);
    void ReportDateTime(TDateTime DateTime, const std::string& HostName, const std::string& HostAddr, int Mode,
                        int ErrorCode, const std::string& ErrorText, const TASntpData* Data);
    // The failure report of a query: the time client's error, or the refusal when it recorded none.
    void ReportQueryFailure(const std::string& Service, const std::string& Host, int Mode);

    TSettingsReader settings_;
    TSystem system_;
    std::unique_ptr<TATimeClient> timeClient_;
    uint32_t rasConnection_ = 0;
    bool wasConnected_ = false;
    bool listening_ = false;
    std::atomic<bool> mustUpdate_{false};
    int32_t syncMinutes_ = 0;
    int32_t connectedMinutes_ = 0;
    int32_t cleanupMinutes_ = 0;
    std::string localIp_; // the local address of the next queries ("" = any); the dial-up sets it
};
