#pragma once
// The service control manager daemon (tikkora-scm). It serves the service control calls on a
// Unix socket, checking every request against the caller's credentials (SO_PEERCRED):
//   root (or the daemon's own user)  everything;
//   members of the group "tikkora"   start, stop, pause, continue, interrogate and query;
//   anyone else                      query only.
// Opening the manager or a service names the access wanted: whoever may only query is refused
// (5) any right beyond querying, so that a full-access open tells them at once; root and the
// group's members open with any rights, and each request is then checked on its own.
// It starts services as their accounts, hands each a control channel, follows their status
// reports and their processes' exits, and starts the auto-start services when it starts. Each
// service's processes are kept in a control group of its own (ServiceGroups.h), so that a service
// ends whole: when it is stopped, and when its program ends on its own (what it left is ended
// then), and a service counts as stopped only once its group is empty. Where no control group
// can be had, the manager finds them by session and process tree instead, as the child subreaper
// of what the services start (ServiceProcessTree.h). The programs it runs are listed in a
// run-time file for a manager that follows one that died.
// One thread: all sockets, the service processes' exits and the time-outs are served by one
// poll loop, so no request ever waits for another.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ServiceDatabase.h"
#include "ServiceGroups.h"
#include "ServiceProtocol.h"
#include "ServiceRunState.h"

// How long the manager waits for its services, in milliseconds.
struct TServiceManagerTimeouts {
    uint64_t ReplyMs = 30000;    // for a started service's first report, and a service's answer to a control
    uint64_t StopMs = 5000;      // for a service it ends (SIGTERM) before it sends SIGKILL
    uint64_t ShutdownMs = 10000; // for all services to end when the manager stops, before SIGKILL
};

class TServiceManager {
public:
    explicit TServiceManager(const TServiceManagerTimeouts& Timeouts = {}, TProcessTracking Tracking = ptAuto);
    ~TServiceManager();
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    // Takes the lock file (RuntimeDir()/scm.lock), makes the socket (ScmSocketPath()) and opens
    // the control groups (with ptAuto falling back to tracking by session). A manager that takes
    // over the services of one that died keeps that one's tracking, whatever was asked for: their
    // processes are found only so. False, with the reason, when another manager runs, the socket
    // cannot be made or the tracking cannot be had.
    bool Open(std::string& Error);
    // Takes over the processes a manager that died left running (or ends those it cannot
    // control, and what is left in the groups of services whose program has ended), starts the
    // auto-start services, then serves until SIGTERM or SIGINT, then ends the services and all
    // they started (SIGTERM, SIGKILL for what is still there after the wait).
    void Run();

private:
    enum TCallerRights { crQuery, crOperate, crAdminister };
    struct TClient {
        int Fd = -1;
        uid_t Uid = 0;
        TCallerRights Rights = crQuery;
        bool Waiting = false; // a reply is outstanding: no further request is read
    };
    struct TService;

    void Serve();
    void BeginShutdown();
    bool AnyRunning() const;
    void AcceptClient();
    void ReadClient(uint64_t Id);
    void CloseClient(uint64_t Id);
    // Handles one message of a service's channel; false when none was waiting or the channel closed.
    bool ReadChannel(TService& Service);
    void CloseChannel(TService& Service);
    void ReapChildren();
    // The service's program ended; WaitStatus is unknown for one the manager adopted. What it
    // left is ended as at a stop, and its own outcome stands.
    void ProcessEnded(TService& Service, std::optional<int> WaitStatus);
    // Signals the service's program and all it started and watches them until they have ended.
    void EndProcesses(TService& Service, int Signal);
    // Ends what is in the groups of services that do not run (after a manager that died).
    void EndLeftGroups();
    // Without control groups: ends what is left in the session of a service whose program ended
    // while no manager ran.
    void EndLeftSession(const TRunningService& Left);
    // Kills what Kill signals until nothing of it is left; false, logged, when something stays.
    bool EndLeft(const std::string& What, const std::function<std::vector<pid_t>()>& Kill);
    void BeginEnding(TService& Service, uint64_t WaitMs);
    // One of the processes watched while the service ends has gone.
    void WatchedProcessEnded(TService& Service, int ProcessFd);
    // Once nothing of the service runs any more: STOPPED, and the waiting client is answered.
    void FinishIfEnded(TService& Service);
    void Stopped(TService& Service, DWORD ExitCode);
    // Removes the record of a service marked for deletion, now that it has stopped. Should the
    // registry fail, the record stays, no longer marked, so that it can be deleted again.
    void RemoveIfMarked(TService& Service);
    void CheckDeadlines();
    int PollTimeout() const;
    void SaveProcesses();
    void AdoptProcesses();

    // The reply to a request; none when it comes later (from the service or at a time-out).
    std::optional<TScMessage> Handle(uint64_t ClientId, const TScMessage& Request);
    TScMessage OpenService(const TClient& Client, const TScMessage& Request);
    TScMessage Create(const TScMessage& Request);
    TScMessage ChangeConfig(const TScMessage& Request);
    TScMessage Delete(const TScMessage& Request);
    std::optional<TScMessage> Start(uint64_t ClientId, const TScMessage& Request);
    std::optional<TScMessage> Control(uint64_t ClientId, const TScMessage& Request);
    TScMessage Query(const TScMessage& Request);

    // Starts a service's process; ERROR_SUCCESS or the reason it did not start.
    DWORD Launch(const TServiceConfig& Config, uint64_t Waiter);
    void StartAutoServices();
    DWORD ValidateConfig(const TServiceConfig& Config, const std::string& OwnName) const;
    // The service Name for a change or a start: 1060 when there is none, 1072 when it is marked
    // for deletion. Runtime is null while it has not run.
    DWORD FindForChange(const std::string& Name, TServiceConfig& Config, TService*& Runtime);
    TService& Runtime(const TServiceConfig& Config);
    TService* FindRuntime(const std::string& Name);
    SERVICE_STATUS_PROCESS StatusOf(const TServiceConfig& Config);
    // As queries see it: stopping, not stopped, while processes of the service are still there.
    static SERVICE_STATUS_PROCESS Shown(const TService& Service);
    void Reply(uint64_t ClientId, DWORD Error, const SERVICE_STATUS_PROCESS* Status);
    void Log(int Priority, const std::string& Text);

    TServiceManagerTimeouts timeouts_;
    TProcessTracking tracking_;
    TServiceGroups groups_;
    TRunState takenOver_; // what a manager that died left, read at the start
    TServiceDatabase database_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int signalFd_ = -1;
    std::string socketPath_;
    bool stopping_ = false;
    uint64_t nextClientId_ = 1;
    std::map<uint64_t, TClient> clients_;
    std::map<std::string, std::unique_ptr<TService>> services_; // by folded name (FoldName)
};
