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
// reports and their processes' exits, and starts the auto-start services when it starts.
// One thread: all sockets, the service processes' exits and the time-outs are served by one
// poll loop, so no request ever waits for another.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "ServiceDatabase.h"
#include "ServiceProtocol.h"

class TServiceManager {
public:
    TServiceManager();
    ~TServiceManager();
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    // Makes the socket (ScmSocketPath()). False, with the reason, when another manager serves
    // it already or it cannot be made.
    bool Open(std::string& Error);
    // Starts the auto-start services, then serves until SIGTERM or SIGINT, then ends the
    // services' processes (SIGTERM, SIGKILL for those still there after the grace time).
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
    void Shutdown();
    void AcceptClient();
    void ReadClient(uint64_t Id);
    void CloseClient(uint64_t Id);
    // Handles one message of a service's channel; false when none was waiting or the channel closed.
    bool ReadChannel(TService& Service);
    void CloseChannel(TService& Service);
    void ReapChildren();
    void ProcessEnded(TService& Service, int WaitStatus);
    // Removes the record of a service marked for deletion, now that it has stopped. Should the
    // registry fail, the record stays, no longer marked, so that it can be deleted again.
    void RemoveIfMarked(TService& Service);
    void CheckDeadlines();
    int PollTimeout() const;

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
    void Reply(uint64_t ClientId, DWORD Error, const SERVICE_STATUS_PROCESS* Status);
    void Log(int Priority, const std::string& Text);

    TServiceDatabase database_;
    int listenFd_ = -1;
    int signalFd_ = -1;
    std::string socketPath_;
    bool stopping_ = false;
    uint64_t nextClientId_ = 1;
    std::map<uint64_t, TClient> clients_;
    std::map<std::string, std::unique_ptr<TService>> services_; // by upper-case name
};
