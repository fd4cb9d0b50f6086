/*
 * Runs the service manager. Open claims the run-time folder, its lock, the client socket, a signal
 * descriptor and the subreaper role, and settles how services' processes are tracked. Run first
 * takes over the services a manager that died left running, then starts the automatic ones, then
 * loops in Serve until a shutdown signal has come and every service has stopped. Client requests
 * go through Handle; a start or control the service must answer is replied to later, from
 * ReadChannel, Stopped or CheckDeadlines. Ending runs through BeginEnding, EndProcesses,
 * ProcessEnded or WatchedProcessEnded, FinishIfEnded and Stopped, and SaveProcesses keeps the
 * run-state file in step.
 */
#include "ServiceManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/Paths.h"
#include "base/StateFolder.h"
#include "ErrorLine.h"
#include "MachineStateFolders.h"
#include "ServiceCommandLine.h"
#include "ServiceProcess.h"
#include "ServiceProcessTree.h"
#include "RegistryNames.h"
#include "ServiceRunState.h"
#include "base/TikkoraGroup.h"
#include "WindowMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"

namespace {

// Connections held open at once: by each user other than root, and by all of them together.
// Root is never turned away, so nobody can lock the administrator out by holding connections.
constexpr size_t MaxClientsPerUser = 8;
// Counted in AcceptClient before the new connection is added: with 64 connections held, a 65th
// from anyone but an administrator is closed at once.
constexpr size_t MaxClients = 64;
// What a service is told to wait before its first report.
constexpr DWORD InitialWaitHintMs = 2000;

// What a caller who may only query may open.
constexpr DWORD QueryManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
// Rights a crQuery caller may ask for when opening a service; any bit outside this set makes
// OpenService answer ERROR_ACCESS_DENIED.
constexpr DWORD QueryServiceRights =
    SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | READ_CONTROL;

// Runtime records are keyed by the folded name, so names that fold alike reach the same record.
std::string KeyOf(const std::string& Name) { return FoldName(Name); }

// Text as it may go to the log: UTF-8 without control characters, or every byte outside ASCII
// and every control character written as \xNN.
std::string Printable(const std::string& Text)
{
    // The common case: valid UTF-8 with no control character goes to the log unchanged.
    std::u32string characters;
    if (DecodeUtf8(Text, characters) && std::none_of(characters.begin(), characters.end(), IsControlCharacter))
        return Text;
    // Otherwise each byte is handled alone, so valid multi-byte characters are escaped too when
    // any control character is present.
    std::string printable;
    for (unsigned char c : Text) {
        if (c >= 0x20 && c < 0x7F) {
            printable += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            // The byte's high and low half pick two hex digits: 0xC3 gives 12 and 3, written as
            // \xc3; a tab (0x09) becomes \x09.
            printable += {'\\', 'x', digits[c >> 4], digits[c & 15]};
        }
    }
    return printable;
}

// A reply always carries an error code, and the full status only when one is given.
TScMessage MakeReply(DWORD Error, const SERVICE_STATUS_PROCESS* Status = nullptr)
{
    TScMessage reply("reply");
    reply.SetInt("error", Error);
    if (Status)
        WriteServiceStatus(reply, *Status);
    return reply;
}

// States in which a service takes no control (Windows answers 1061).
bool IsStartingOrStopping(DWORD State) { return State == SERVICE_START_PENDING || State == SERVICE_STOP_PENDING; }

// Whether the peer of Fd belongs to Group: first by the primary group from its credentials, then
// by its supplementary groups from SO_PEERGROUPS.
bool InGroup(int Fd, gid_t PrimaryGid, gid_t Group)
{
    if (PrimaryGid == Group)
        return true;
    // Room for 64 groups first; a peer in more makes the first call fail with ERANGE and report
    // the size needed, and the second call uses that size.
    std::vector<gid_t> groups(64);
    socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(Fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) != 0) {
        if (errno != ERANGE) // else length now tells the room needed
            return false;
        groups.resize(length / sizeof(gid_t));
        if (getsockopt(Fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) != 0)
            return false;
    }
    // The kernel gives the bytes it wrote in length; the list is cut to that many entries before
    // the search.
    groups.resize(length / sizeof(gid_t));
    return std::find(groups.begin(), groups.end(), Group) != groups.end();
}

} // namespace

// Where the manager is with a service's processes (its reported state is in Status).
enum TServicePhase {
    spStopped,     // nothing of it runs
    spStarting,    // its first report is awaited, until the reply time-out
    spRunning,     // it runs, nothing outstanding
    spControlling, // the answer to PendingControl is awaited, until the reply time-out
    spEnding,      // it and all it started were sent SIGTERM; SIGKILL follows at the deadline
    spKilling,     // it and all it started were sent SIGKILL; their end is awaited
};

// The manager's run-time record of one service, made by Runtime on first launch or adoption and
// kept in services_ after the service stops, so its last status can still be queried.
struct TServiceManager::TService {
    std::string Name;
    SERVICE_STATUS_PROCESS Status; // what queries return; its process id is 0 while stopped
    TServicePhase Phase = spStopped;
    pid_t Pid = 0;          // the program until it has ended, also after it reported STOPPED
    pid_t Session = 0;      // the session and process group the program began, until all of it has ended
    uint64_t StartTime = 0; // of the program: with it, Session names the service's processes for good
    int ProcessFd = -1;     // a pidfd of Pid when the manager adopted it (it is no child to reap)
    std::map<pid_t, int> Watched; // pidfds of the processes it started, by number, while it ends
    // The socket to the service program: polled in Serve and drained in ReadChannel; -1 once
    // closed or when there is none.
    int Channel = -1;
    // A service of SERVICE_SIMPLE_PROCESS type: shown as running from its launch, sends no
    // reports, and takes only a stop, which ends its processes directly.
    bool Simple = false;
    // Set by Delete while the service runs; RemoveIfMarked removes its database entry once it
    // stops.
    bool MarkedForDelete = false;
    bool ToldToEnd = false; // its program was told to end (a stop, the manager's end), so its end is no failure
    DWORD ExitCode = ERROR_PROCESS_ABORTED; // recorded when the process ends without reporting STOPPED
    uint64_t Waiter = 0;      // client waiting for the first report, or for the answer to PendingControl
    DWORD PendingControl = 0; // a control sent and not answered yet
    DWORD ControlsSent = 0;   // numbers the controls: an answer names the control it answers
    uint64_t Deadline = 0;    // tick count of the phase's time-out; 0 for none

    // Only the state is set here; Launch and AdoptProcesses replace the whole status before a
    // service is run.
    TService() { Status.dwCurrentState = SERVICE_STOPPED; }
};

TServiceManager::TServiceManager(const TServiceManagerTimeouts& Timeouts, TProcessTracking Tracking)
    : timeouts_(Timeouts), tracking_(Tracking)
{
    openlog("tikkora-scm", LOG_PID, LOG_DAEMON);
}

// Closes every descriptor the manager holds; the socket file is removed only when this manager
// made it (listenFd_ open).
TServiceManager::~TServiceManager()
{
    for (auto& [id, client] : clients_)
        close(client.Fd);
    for (auto& [key, service] : services_) {
        CloseChannel(*service);
        for (const auto& [pid, fd] : service->Watched)
            close(fd);
        if (service->ProcessFd >= 0)
            close(service->ProcessFd);
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    if (signalFd_ >= 0)
        close(signalFd_);
    // The lock goes last: the socket file is already gone, so the next manager to take the lock
    // cannot have its own new socket removed by this one.
    if (lockFd_ >= 0)
        close(lockFd_);
    closelog();
}

// Steps in order: state folder, windows folder, lock, tracking, socket, signals, subreaper. A
// false return with Error set leaves the manager unusable; whatever was opened is closed by the
// destructor.
bool TServiceManager::Open(std::string& Error)
{
    socketPath_ = ScmSocketPath();
    // The lock, the socket and the record of the services run are made in it, by its descriptor
    // or by paths through it once checked.
    std::string refused;
    // Opened (and made when missing) with mode 0755; both it and the machine's state folders must
    // be usable, else the manager does not start.
    const TStateFolder runtime(RuntimeDir(), 0755);
    if (!runtime.IsOpen() || !MachineStateFoldersUsable(refused)) {
        Error = "the state folder cannot be used: " + (runtime.IsOpen() ? refused : runtime.Why());
        return false;
    }
    // Programs register their windows in it (the panels, to take the time service's reports):
    // there from the manager's start on, so that a panel of a normal user, who cannot make it, may
    // start before the service does.
    std::string windowsWhy;
    if (!MakeWindowsFolder(windowsWhy))
        Log(LOG_WARNING, "the panels cannot take the service's reports: " + windowsWhy);
    // Held for the manager's life: only its holder may replace the socket.
    const std::string lockPath = RuntimeDir() + "/scm.lock";
    // Opened through the folder's descriptor with O_NOFOLLOW, so a symbolic link named scm.lock is
    // not followed.
    lockFd_ = openat(runtime.Fd(), "scm.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        Error = "cannot open " + lockPath + ": " + strerror(errno);
        return false;
    }
    // LOCK_NB makes a second manager fail at once instead of waiting.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        Error = errno == EWOULDBLOCK ? "another service manager runs (it holds " + lockPath + ")"
                                     : "cannot lock " + lockPath + ": " + strerror(errno);
        return false;
    }
    // How the services' processes are kept is settled before anything is served: as the manager
    // that died kept them, when it left any.
    takenOver_ = LoadRunState();
    TProcessTracking tracking = tracking_;
    // A saved tracking other than ptAuto wins over the option, so processes kept in control groups
    // by a manager that died are still found in them.
    if (takenOver_.Tracking != ptAuto && takenOver_.Tracking != tracking_) {
        tracking = takenOver_.Tracking;
        Log(LOG_INFO, std::string("the run it takes over kept its services' processes with --tracking=") +
                          TrackingName(tracking) + ", so this one does too" +
                          (tracking_ == ptAuto ? std::string()
                                               : std::string(" (--tracking=") + TrackingName(tracking_) +
                                                     " holds from a start after a clean stop)"));
    }
    std::string why;
    // Only ptAuto may fail here: the groups then stay unused and processes are found by session. A
    // named kind that cannot be opened stops the start.
    if (!groups_.Open(tracking, why) && tracking != ptAuto) {
        Error = tracking == tracking_ ? "cannot use control groups: " + why
                                      : std::string("the run it takes over kept its services' processes in ") +
                                            TrackingName(tracking) + " control groups, which cannot be used: " + why;
        return false;
    }
    if (groups_.InUse())
        Log(LOG_INFO, std::string("each service's processes are kept in a control group (") +
                          TrackingName(groups_.Tracking()) + ")");
    else if (tracking == ptAuto)
        Log(LOG_WARNING, "no control group can be used (" + why +
                             "); a service's processes are found by their session and parents");
    else
        Log(LOG_INFO, "a service's processes are found by their session and parents");

    // The lock is held by now, so any socket file left here is from a manager that is gone.
    unlink(socketPath_.c_str());

    // SOCK_SEQPACKET keeps each message whole, and the descriptor is non-blocking so a slow client
    // never stalls the loop.
    listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Mode 0666 lets any user connect; what each may do is decided per connection from its
    // credentials in AcceptClient.
    if (listenFd_ < 0 || !BindUnixSocket(listenFd_, socketPath_) || chmod(socketPath_.c_str(), 0666) != 0 ||
        listen(listenFd_, 16) != 0) {
        Error = "cannot serve " + socketPath_ + ": " + strerror(errno);
        return false;
    }

    // These signals are blocked so they arrive only through signalFd_, read in Serve's loop rather
    // than in a handler.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    // A write to a client or service that has gone fails with EPIPE instead of ending the manager.
    signal(SIGPIPE, SIG_IGN);
    signalFd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) {
        Error = std::string("cannot watch signals: ") + strerror(errno);
        return false;
    }
    // What a service's processes leave behind comes to the manager, not to init: it is still
    // found, and ended with the service.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        Error = std::string("cannot become the subreaper of the services: ") + strerror(errno);
        return false;
    }
    return true;
}

// Adoption comes before the automatic starts, so a service taken over is not stopped and is
// skipped there as running.
void TServiceManager::Run()
{
    AdoptProcesses();
    StartAutoServices();
    Serve();
    // What no service claims (orphans that dropped the service's name) ends with the manager too.
    for (pid_t pid : DescendantProcesses(getpid()))
        kill(pid, SIGKILL);
    // Reaps the descendants just killed, which are children or orphans taken in by the subreaper.
    ReapChildren();
    groups_.Close();
    RemoveRunState(); // nothing is left for a manager after this one to take over
    Log(LOG_INFO, "stopped");
}

// The poll list is rebuilt each round from the current clients and services; watched runs parallel
// to fds and tells what each descriptor belongs to.
void TServiceManager::Serve()
{
    enum TSource { sSignal, sListen, sClient, sChannel, sProcess };
    // ClientId for clients, ServiceKey for channels and process descriptors; the rest is unused by
    // the other kinds.
    struct TWatched {
        TSource Source;
        uint64_t ClientId;
        std::string ServiceKey;
    };
    // After BeginShutdown the loop goes on until every service is stopped, so ending processes are
    // still reaped and killed at their deadlines.
    while (!stopping_ || AnyRunning()) {
        std::vector<pollfd> fds;
        std::vector<TWatched> watched;
        // The signal descriptor is always watched, also while stopping, since SIGCHLD reports the
        // ends awaited then.
        fds.push_back({signalFd_, POLLIN, 0});
        watched.push_back({sSignal, 0, {}});
        // New connections are taken only while not stopping.
        if (!stopping_) {
            fds.push_back({listenFd_, POLLIN, 0});
            watched.push_back({sListen, 0, {}});
        }
        // A client awaiting a deferred reply is not read, so each client has at most one request
        // in hand.
        for (const auto& [id, client] : clients_)
            if (!client.Waiting) {
                fds.push_back({client.Fd, POLLIN, 0});
                watched.push_back({sClient, id, {}});
            }
        for (const auto& [key, service] : services_) {
            if (service->Channel >= 0) {
                fds.push_back({service->Channel, POLLIN, 0});
                watched.push_back({sChannel, 0, key});
            }
            if (service->ProcessFd >= 0) {
                fds.push_back({service->ProcessFd, POLLIN, 0});
                watched.push_back({sProcess, 0, key});
            }
            for (const auto& [pid, fd] : service->Watched) {
                fds.push_back({fd, POLLIN, 0});
                watched.push_back({sProcess, 0, key});
            }
        }

        // PollTimeout wakes the loop at the nearest deadline; an interrupted poll just goes on to
        // the deadline check.
        if (poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) {
            Log(LOG_ERR, std::string("poll failed: ") + strerror(errno));
            return;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            switch (watched[i].Source) {
            case sSignal: {
                signalfd_siginfo info{};
                // The signal descriptor is non-blocking, so this reads every queued signal;
                // SIGTERM or SIGINT begin the shutdown only once.
                while (read(signalFd_, &info, sizeof info) == sizeof info)
                    if (info.ssi_signo == SIGCHLD)
                        ReapChildren();
                    else if (!stopping_)
                        BeginShutdown();
                break;
            }
            case sListen: AcceptClient(); break;
            case sClient: ReadClient(watched[i].ClientId); break;
            case sChannel: {
                // A handler earlier in this round may have closed or replaced the channel, and its
                // number may belong to another descriptor now, so it is read only if it is still
                // the service's own.
                const auto it = services_.find(watched[i].ServiceKey);
                if (it != services_.end() && it->second->Channel == fds[i].fd)
                    ReadChannel(*it->second);
                break;
            }
            case sProcess: {
                const auto it = services_.find(watched[i].ServiceKey);
                if (it == services_.end())
                    break;
                TService& service = *it->second;
                // The adopted program's pidfd reports its end, as there is no child to reap; it is
                // closed before ProcessEnded so ReapChildren will not take the service for it.
                if (service.ProcessFd == fds[i].fd) {
                    close(std::exchange(service.ProcessFd, -1));
                    ProcessEnded(service, std::nullopt);
                } else {
                    WatchedProcessEnded(service, fds[i].fd);
                }
                break;
            }
            }
        }
        // Run every round, also when poll timed out with nothing ready.
        CheckDeadlines();
    }
}

// Closing all clients also clears each service's waiter, so no deferred reply is sent during the
// shutdown.
void TServiceManager::BeginShutdown()
{
    Log(LOG_INFO, "stopping");
    stopping_ = true;
    while (!clients_.empty())
        CloseClient(clients_.begin()->first);
    // A service already stopped is left alone, and one being killed keeps its SIGKILL; every other
    // one gets the shutdown time to end.
    for (auto& [key, service] : services_)
        if (service->Phase != spStopped && service->Phase != spKilling)
            BeginEnding(*service, timeouts_.ShutdownMs);
    // Also reaches processes no service claims, such as orphans taken in as subreaper.
    for (pid_t pid : DescendantProcesses(getpid()))
        kill(pid, SIGTERM);
}

bool TServiceManager::AnyRunning() const
{
    return std::any_of(services_.begin(), services_.end(),
                       [](const auto& entry) { return entry.second->Phase != spStopped; });
}

// Rights by the peer's credentials: root or the manager's own user administer, members of the
// operators' group operate, anyone else keeps TClient's default.
void TServiceManager::AcceptClient()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    TClient client;
    client.Fd = fd;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // Without credentials no rights can be decided, so the connection is dropped.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        close(fd);
        return;
    }
    client.Uid = credentials.uid;
    const gid_t operators = TikkoraGroup();
    // An operators group of -1 means there is none, so no one gets crOperate by group.
    if (credentials.uid == 0 || credentials.uid == geteuid())
        client.Rights = crAdminister;
    else if (operators != static_cast<gid_t>(-1) && InGroup(fd, credentials.gid, operators))
        client.Rights = crOperate;
    // Administrators bypass both limits; for others, a ninth connection of one user or any
    // connection beyond 64 in all is closed.
    if (client.Rights != crAdminister) {
        const auto sameUser = std::count_if(clients_.begin(), clients_.end(),
                                            [&](const auto& entry) { return entry.second.Uid == client.Uid; });
        if (clients_.size() >= MaxClients || static_cast<size_t>(sameUser) >= MaxClientsPerUser) {
            close(fd);
            return;
        }
    }
    // Client ids only grow, so an id stored as a service's waiter never names a later client.
    clients_[nextClientId_++] = client;
}

// Reads one request, handles it and replies at once, or marks the client waiting when the reply is
// deferred.
void TServiceManager::ReadClient(uint64_t Id)
{
    const auto found = clients_.find(Id);
    if (found == clients_.end())
        return; // closed meanwhile in this round
    TScMessage request;
    switch (ReceiveScMessage(found->second.Fd, request)) {
    case TScReceive::Again: return;
    case TScReceive::Closed: CloseClient(Id); return;
    // A malformed message is answered with ERROR_INVALID_DATA, then the connection is dropped.
    case TScReceive::Invalid:
        SendScMessage(found->second.Fd, MakeReply(ERROR_INVALID_DATA));
        CloseClient(Id);
        return;
    case TScReceive::Message: break;
    }
    std::optional<TScMessage> reply;
    // A database error during handling is logged and answered as ERROR_REGISTRY_IO_FAILED instead
    // of reaching the loop.
    try {
        reply = Handle(Id, request);
    } catch (const Exception& e) {
        Log(LOG_ERR, "service database: " + e.Message());
        reply = MakeReply(ERROR_REGISTRY_IO_FAILED);
    }
    // The client is looked up again before use, as the map may have changed while handling.
    const auto it = clients_.find(Id);
    if (it == clients_.end())
        return;
    // No reply yet: Waiting keeps Serve from reading the client until Reply answers it.
    if (!reply)
        it->second.Waiting = true;
    else if (!SendScMessage(it->second.Fd, *reply))
        CloseClient(Id);
}

// Sends a deferred answer; clearing Waiting lets Serve read the client's next request.
void TServiceManager::Reply(uint64_t ClientId, DWORD Error, const SERVICE_STATUS_PROCESS* Status)
{
    const auto it = clients_.find(ClientId);
    if (it == clients_.end())
        return;
    it->second.Waiting = false;
    if (!SendScMessage(it->second.Fd, MakeReply(Error, Status)))
        CloseClient(ClientId);
}

// Services waiting to answer this client are cleared, so their later answers go nowhere.
void TServiceManager::CloseClient(uint64_t Id)
{
    const auto it = clients_.find(Id);
    if (it == clients_.end())
        return;
    close(it->second.Fd);
    clients_.erase(it);
    for (auto& [key, service] : services_)
        if (service->Waiter == Id)
            service->Waiter = 0;
}

// Checks rights per request: opening is open to all, queries to anyone with a valid name, starts
// and basic controls need crOperate, and create, change and delete need crAdminister.
std::optional<TScMessage> TServiceManager::Handle(uint64_t ClientId, const TScMessage& Request)
{
    const TClient& client = clients_.at(ClientId);
    const std::string op = Request.Op();
    if (op == "open-manager") {
        // A crQuery caller asking for any right outside QueryManagerRights is refused; other
        // callers may ask for any.
        const bool tooMuch = client.Rights == crQuery && (Request.GetInt("access") & ~QueryManagerRights);
        return MakeReply(tooMuch ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
    }
    // Every operation below names a service, so the name is checked once here.
    if (!IsValidServiceName(Request.Get("name")))
        return MakeReply(ERROR_INVALID_NAME);
    if (op == "open-service")
        return OpenService(client, Request);
    if (op == "query")
        return Query(Request);
    if (op == "start")
        return client.Rights >= crOperate ? Start(ClientId, Request) : MakeReply(ERROR_ACCESS_DENIED);
    if (op == "control") {
        const DWORD code = Request.GetInt("code");
        // STOP through INTERROGATE (1 to 4) need crOperate; every other code, shutdown and user
        // codes included, needs crAdminister.
        const TCallerRights needed = code >= SERVICE_CONTROL_STOP && code <= SERVICE_CONTROL_INTERROGATE ? crOperate
                                                                                                         : crAdminister;
        return client.Rights >= needed ? Control(ClientId, Request) : MakeReply(ERROR_ACCESS_DENIED);
    }
    // An unknown operation is refused before rights are checked.
    if (op != "create" && op != "change-config" && op != "delete")
        return MakeReply(ERROR_INVALID_FUNCTION);
    if (client.Rights < crAdminister)
        return MakeReply(ERROR_ACCESS_DENIED);
    if (op == "create")
        return Create(Request);
    if (op == "change-config")
        return ChangeConfig(Request);
    return Delete(Request);
}

TScMessage TServiceManager::OpenService(const TClient& Client, const TScMessage& Request)
{
    TServiceConfig config;
    if (!database_.Read(Request.Get("name"), config))
        return MakeReply(ERROR_SERVICE_DOES_NOT_EXIST);
    // Same check as for the manager, against the query rights a service allows.
    const bool tooMuch = Client.Rights == crQuery && (Request.GetInt("access") & ~QueryServiceRights);
    return MakeReply(tooMuch ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
}

// Returns the Windows error a create or change answers: ERROR_SUCCESS when Config may be stored.
// OwnName is skipped in the duplicate check.
DWORD TServiceManager::ValidateConfig(const TServiceConfig& Config, const std::string& OwnName) const
{
    // The interactive and simple flags are taken off, so only own-process services, with or
    // without them, pass.
    const DWORD baseType = Config.Type & ~(SERVICE_INTERACTIVE_PROCESS | SERVICE_SIMPLE_PROCESS);
    const bool interactive = Config.Type & SERVICE_INTERACTIVE_PROCESS;
    // Start must be auto, demand or disabled (boot and system start are refused), the image path
    // must give a command, and an interactive service must run as LocalSystem.
    if (baseType != SERVICE_WIN32_OWN_PROCESS || Config.Start < SERVICE_AUTO_START ||
        Config.Start > SERVICE_DISABLED || Config.ErrorControl > SERVICE_ERROR_CRITICAL ||
        SplitImagePath(Config.ImagePath).empty() || (interactive && !IsLocalSystemAccount(Config.ObjectName)))
        return ERROR_INVALID_PARAMETER;
    if (!ServiceAccountExists(Config.ObjectName))
        return ERROR_INVALID_SERVICE_ACCOUNT;
    // The display name must not equal another service's name or display name; the service's own
    // entry is skipped, so a change may keep its own display name.
    for (const std::string& name : database_.Names()) {
        TServiceConfig other;
        if (SameKeyName(name, OwnName) || !database_.Read(name, other))
            continue;
        if (SameKeyName(Config.DisplayName, other.Name) || SameKeyName(Config.DisplayName, other.DisplayName))
            return ERROR_DUPLICATE_SERVICE_NAME;
    }
    return ERROR_SUCCESS;
}

TScMessage TServiceManager::Create(const TScMessage& Request)
{
    TServiceConfig config;
    config.Name = Request.Get("name");
    // Without a display name the service name is used.
    config.DisplayName = Request.Has("display") ? Request.Get("display") : config.Name;
    config.Type = Request.GetInt("type");
    config.Start = Request.GetInt("start");
    config.ErrorControl = Request.GetInt("error-control");
    config.ImagePath = Request.Get("image-path");
    config.ObjectName = CanonicalAccountName(Request.Get("account"));
    // A deleted service that still runs is in the database until it stops, so it answers as marked
    // for delete rather than as existing.
    const TService* runtime = FindRuntime(config.Name);
    if (runtime && runtime->MarkedForDelete)
        return MakeReply(ERROR_SERVICE_MARKED_FOR_DELETE);
    TServiceConfig existing;
    if (database_.Read(config.Name, existing))
        return MakeReply(ERROR_SERVICE_EXISTS);
    const DWORD error = ValidateConfig(config, config.Name);
    if (error == ERROR_SUCCESS) {
        // Nothing is stored when validation fails.
        database_.Write(config);
        Log(LOG_INFO, "service " + config.Name + " created");
    }
    return MakeReply(error);
}

// Reads the service and finds its runtime record; a service marked for delete refuses changes and
// starts.
DWORD TServiceManager::FindForChange(const std::string& Name, TServiceConfig& Config, TService*& Runtime)
{
    if (!database_.Read(Name, Config))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    Runtime = FindRuntime(Config.Name);
    return Runtime && Runtime->MarkedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SUCCESS;
}

// Only the fields the request carries change; the merged config is validated as a whole before
// being stored.
TScMessage TServiceManager::ChangeConfig(const TScMessage& Request)
{
    TServiceConfig config;
    TService* runtime = nullptr;
    if (const DWORD error = FindForChange(Request.Get("name"), config, runtime))
        return MakeReply(error);
    if (Request.Has("type"))
        config.Type = Request.GetInt("type");
    if (Request.Has("start"))
        config.Start = Request.GetInt("start");
    if (Request.Has("error-control"))
        config.ErrorControl = Request.GetInt("error-control");
    if (Request.Has("image-path"))
        config.ImagePath = Request.Get("image-path");
    if (Request.Has("display"))
        config.DisplayName = Request.Get("display");
    if (Request.Has("account"))
        config.ObjectName = CanonicalAccountName(Request.Get("account"));
    const DWORD error = ValidateConfig(config, config.Name);
    if (error == ERROR_SUCCESS)
        database_.Write(config);
    return MakeReply(error);
}

TScMessage TServiceManager::Delete(const TScMessage& Request)
{
    TServiceConfig config;
    TService* runtime = nullptr;
    if (const DWORD error = FindForChange(Request.Get("name"), config, runtime))
        return MakeReply(error);
    // A service with processes still running stays until they end; Stopped or a STOPPED report
    // removes it then.
    if (runtime && runtime->Phase != spStopped) {
        runtime->MarkedForDelete = true; // removed when it stops
    } else {
        database_.Remove(config.Name);
        Log(LOG_INFO, "service " + config.Name + " deleted");
    }
    return MakeReply(ERROR_SUCCESS);
}

// Returns the reply now, or nothing when it waits for the service's first report.
std::optional<TScMessage> TServiceManager::Start(uint64_t ClientId, const TScMessage& Request)
{
    TServiceConfig config;
    TService* runtime = nullptr;
    if (const DWORD error = FindForChange(Request.Get("name"), config, runtime))
        return MakeReply(error);
    // Checked against the stored config, so a disabled service cannot be started by a client.
    if (config.Start == SERVICE_DISABLED)
        return MakeReply(ERROR_SERVICE_DISABLED);
    if (runtime && runtime->Phase != spStopped)
        return MakeReply(ERROR_SERVICE_ALREADY_RUNNING); // also while what it started still ends
    const DWORD error = Launch(config, ClientId);
    // A simple service sends no report, so its start is answered at once, as is any failure.
    if (error != ERROR_SUCCESS || (config.Type & SERVICE_SIMPLE_PROCESS))
        return MakeReply(error);
    return std::nullopt; // answered at the service's first report
}

// Starts the program and fills the service's record; Waiter is answered at its first report.
// Returns the Windows error of a failed start, with the record left as it was.
DWORD TServiceManager::Launch(const TServiceConfig& Config, uint64_t Waiter)
{
    // Makes the record on first launch or reuses the stopped one of an earlier run.
    TService& service = Runtime(Config);
    const bool simple = Config.Type & SERVICE_SIMPLE_PROCESS;
    TServiceProcess process;
    int group = -1;
    // The group is made and opened before the program starts and handed to it, so the program and
    // everything it starts are in the group from the beginning.
    if (groups_.InUse() && (group = groups_.OpenJoin(TServiceGroups::GroupName(Config.Name))) < 0) {
        // errno is taken before Log, whose calls may change it.
        const int error = errno;
        Log(LOG_ERR, "service " + Config.Name + " not started: cannot make its control group: " + strerror(error));
        return WinErrorFromErrno(error);
    }
    const DWORD error = StartServiceProcess(Config.Name, Config.ImagePath, Config.ObjectName, !simple, group, process);
    // The descriptor was only needed for the start.
    if (group >= 0)
        close(group);
    if (error != ERROR_SUCCESS) {
        if (!process.Failure.empty())
            Log(LOG_ERR, "service " + Config.Name + " not started: " + process.Failure);
        return error;
    }
    // Drops a channel still left from the service's earlier run before the new one replaces it.
    CloseChannel(service);
    service.Pid = process.Pid;
    // The program begins its own session, so its pid also names the session its processes are
    // found by without control groups.
    service.Session = process.Pid;
    // With the pid, the start time tells this process from a later one that gets the same number.
    service.StartTime = ProcessStartTime(process.Pid);
    service.Channel = process.Channel;
    service.Simple = simple;
    service.Phase = simple ? spRunning : spStarting;
    service.ExitCode = ERROR_PROCESS_ABORTED;
    service.ToldToEnd = false;
    // Only a reporting service has a deadline for its first report, after which CheckDeadlines
    // kills it.
    service.Deadline = simple ? 0 : GetTickCount64() + timeouts_.ReplyMs;
    service.Status = SERVICE_STATUS_PROCESS{};
    service.Status.dwServiceType = Config.Type;
    // A simple service is shown running from the start and accepts only a stop; a reporting one is
    // start-pending with a 2000 ms wait hint.
    service.Status.dwCurrentState = simple ? SERVICE_RUNNING : SERVICE_START_PENDING;
    service.Status.dwControlsAccepted = simple ? SERVICE_ACCEPT_STOP : 0;
    service.Status.dwWaitHint = simple ? 0 : InitialWaitHintMs;
    service.Status.dwProcessId = static_cast<DWORD>(process.Pid);
    if (!simple)
        service.Waiter = Waiter;
    // Saved once the record is complete, so a manager started after this one dies finds the
    // service.
    SaveProcesses();
    Log(LOG_INFO, "service " + Config.Name + " started as process " + std::to_string(process.Pid));
    return ERROR_SUCCESS;
}

// Returns the reply now, or nothing when the answer awaits the service.
std::optional<TScMessage> TServiceManager::Control(uint64_t ClientId, const TScMessage& Request)
{
    const DWORD code = Request.GetInt("code");
    // Accepted codes are the standard ones from STOP to SHUTDOWN (1 to 5) and the user-defined 128
    // to 255.
    if (!(code >= SERVICE_CONTROL_STOP && code <= SERVICE_CONTROL_SHUTDOWN) && !(code >= 128 && code <= 255))
        return MakeReply(ERROR_INVALID_PARAMETER);
    TServiceConfig config;
    if (!database_.Read(Request.Get("name"), config))
        return MakeReply(ERROR_SERVICE_DOES_NOT_EXIST);
    TService* service = FindRuntime(config.Name);
    // The shown status, so a service that reported STOPPED while its processes still end counts as
    // stop-pending and takes no control.
    SERVICE_STATUS_PROCESS status = StatusOf(config);
    if (!service || status.dwCurrentState == SERVICE_STOPPED)
        return MakeReply(ERROR_SERVICE_NOT_ACTIVE, &status);
    // Interrogating a simple service is answered from its record, as it has no channel.
    if (code == SERVICE_CONTROL_INTERROGATE && service->Simple)
        return MakeReply(ERROR_SUCCESS, &status);
    // No control is sent while the service is starting or stopping, or while an earlier control is
    // unanswered.
    if (IsStartingOrStopping(status.dwCurrentState) || service->Phase != spRunning)
        return MakeReply(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, &status);
    DWORD needed = 0;
    if (code == SERVICE_CONTROL_STOP)
        needed = SERVICE_ACCEPT_STOP;
    else if (code == SERVICE_CONTROL_PAUSE || code == SERVICE_CONTROL_CONTINUE)
        needed = SERVICE_ACCEPT_PAUSE_CONTINUE;
    else if (code == SERVICE_CONTROL_SHUTDOWN)
        needed = SERVICE_ACCEPT_SHUTDOWN;
    // The control must be in the service's accepted set; a simple service takes only a stop.
    if ((needed && !(status.dwControlsAccepted & needed)) || (service->Simple && code != SERVICE_CONTROL_STOP))
        return MakeReply(ERROR_INVALID_SERVICE_CONTROL, &status);

    // Stopping a simple service ends its processes directly; the reply already shows it
    // stop-pending.
    if (service->Simple) {
        BeginEnding(*service, timeouts_.StopMs);
        status = Shown(*service);
        return MakeReply(ERROR_SUCCESS, &status);
    }
    TScMessage control("control");
    control.SetInt("code", code);
    // Each control gets the next number, which the service's answer must carry to be matched in
    // ReadChannel.
    control.SetInt("number", ++service->ControlsSent);
    // Without a channel the control cannot reach the service; the phase stays running.
    if (service->Channel < 0 || !SendScMessage(service->Channel, control))
        return MakeReply(ERROR_SERVICE_REQUEST_TIMEOUT, &status);
    service->Phase = spControlling;
    service->PendingControl = code;
    service->Waiter = ClientId;
    // The answer is awaited until ReplyMs; CheckDeadlines then answers the waiter with a time-out.
    service->Deadline = GetTickCount64() + timeouts_.ReplyMs;
    return std::nullopt; // answered when the service has handled it
}

// Any caller may query; a service without a runtime record is shown stopped.
TScMessage TServiceManager::Query(const TScMessage& Request)
{
    TServiceConfig config;
    if (!database_.Read(Request.Get("name"), config))
        return MakeReply(ERROR_SERVICE_DOES_NOT_EXIST);
    const SERVICE_STATUS_PROCESS status = StatusOf(config);
    return MakeReply(ERROR_SUCCESS, &status);
}

// Handles one message from the service program. True when a message was taken, so ProcessEnded can
// drain what is queued until nothing is left.
bool TServiceManager::ReadChannel(TService& Service)
{
    TScMessage message;
    const TScReceive received = ReceiveScMessage(Service.Channel, message);
    if (received == TScReceive::Again)
        return false;
    // A closed or malformed channel is closed; the service goes on until its process is reaped.
    if (received != TScReceive::Message) {
        CloseChannel(Service); // the process's end is seen when it is reaped
        return false;
    }
    if (message.Op() == "status") {
        const DWORD state = message.GetInt("state");
        // A state outside STOPPED to PAUSED (1 to 7) is treated as a broken channel.
        if (state < SERVICE_STOPPED || state > SERVICE_PAUSED) {
            CloseChannel(Service);
            return false;
        }
        // Only these fields come from the report; the service type stays the manager's and the
        // process id is set from the program's pid.
        const SERVICE_STATUS_PROCESS reported = ReadServiceStatus(message);
        SERVICE_STATUS_PROCESS& status = Service.Status;
        status.dwCurrentState = state;
        status.dwControlsAccepted = reported.dwControlsAccepted;
        status.dwWin32ExitCode = reported.dwWin32ExitCode;
        status.dwServiceSpecificExitCode = reported.dwServiceSpecificExitCode;
        status.dwCheckPoint = reported.dwCheckPoint;
        status.dwWaitHint = reported.dwWaitHint;
        // The program may still run after reporting STOPPED, but the pid is shown as 0 as Windows
        // does.
        status.dwProcessId = state == SERVICE_STOPPED ? 0 : static_cast<DWORD>(Service.Pid);
        // The first report, of any state, ends the start: the waiting client is told the start
        // succeeded.
        if (Service.Phase == spStarting) {
            Service.Phase = spRunning;
            Service.Deadline = 0;
            if (const uint64_t waiter = std::exchange(Service.Waiter, 0))
                Reply(waiter, ERROR_SUCCESS, nullptr);
        }
        // A service marked for delete is removed at its STOPPED report, before its processes have
        // ended.
        if (state == SERVICE_STOPPED)
            RemoveIfMarked(Service);
    } else if (message.Op() == "control-done" && Service.Phase == spControlling &&
               message.GetInt("number", Service.ControlsSent) == Service.ControlsSent) {
        // The answer to the control awaited, not a late one to a control that timed out before
        // (a service program of an earlier build names none: its answer is taken as before).
        Service.Phase = spRunning;
        // The late answer check relies on the number: a control that timed out has already
        // returned the phase to running, so its answer no longer matches.
        Service.PendingControl = 0;
        Service.Deadline = 0;
        // Sent with the answer so the caller sees the state the control left.
        const SERVICE_STATUS_PROCESS status = Shown(Service);
        if (const uint64_t waiter = std::exchange(Service.Waiter, 0))
            Reply(waiter, message.GetInt("error"), &status);
    }
    return true;
}

// Safe to call with no channel; the descriptor is always left at -1.
void TServiceManager::CloseChannel(TService& Service)
{
    if (Service.Channel >= 0)
        close(Service.Channel);
    Service.Channel = -1;
}

// Reaps every ended child without blocking; an ended process that matches no service's program is
// just reaped.
void TServiceManager::ReapChildren()
{
    int status = 0;
    pid_t pid;
    // Orphans the manager took in as subreaper are reaped here too.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        for (auto& [key, service] : services_)
            if (service->Pid == pid && service->ProcessFd < 0)
                ProcessEnded(*service, status);
}

// The service's program has ended; WaitStatus is empty for an adopted program, whose status cannot
// be read.
void TServiceManager::ProcessEnded(TService& Service, std::optional<int> WaitStatus)
{
    // What the process reported before it ended counts first (its exit may be seen before its last reports).
    while (Service.Channel >= 0 && ReadChannel(Service)) {
    }
    // The channel is closed whatever the drain left, as no more reports can come.
    CloseChannel(Service);
    // Pid is cleared before BeginEnding, so a program that ended unasked is not marked as told to
    // end and keeps its failure code.
    Service.Pid = 0;
    Service.Status.dwProcessId = 0;
    // Not yet ending: the program ended on its own, so what it started is now told to end, with
    // StopMs to do so.
    if (Service.Phase != spEnding && Service.Phase != spKilling) {
        // An adopted program's exit status is unknown: it counts as a clean end.
        const bool cleanExit = !WaitStatus || (WIFEXITED(*WaitStatus) && WEXITSTATUS(*WaitStatus) == 0);
        // A reporting service that ends without reporting STOPPED keeps ERROR_PROCESS_ABORTED,
        // whatever its exit status.
        if (Service.Simple && cleanExit)
            Service.ExitCode = ERROR_SUCCESS;
        // The state becomes stop-pending unless the service reported STOPPED.
        BeginEnding(Service, timeouts_.StopMs);
    }
    FinishIfEnded(Service); // the rest of what it started may still be ending
}

// Starts ending a service: stop-pending status, a deadline of WaitMs, and SIGTERM to the program
// and all it started.
void TServiceManager::BeginEnding(TService& Service, uint64_t WaitMs)
{
    // Only a live program is marked as told to end, so its end is not counted as a failure in
    // Stopped.
    if (Service.Pid > 0)
        Service.ToldToEnd = true;
    SERVICE_STATUS_PROCESS& status = Service.Status;
    if (status.dwCurrentState != SERVICE_STOPPED) { // a service's own STOPPED report stays as it gave it
        status.dwCurrentState = SERVICE_STOP_PENDING;
        status.dwControlsAccepted = 0;
        status.dwWaitHint = static_cast<DWORD>(WaitMs);
    }
    Service.Phase = spEnding;
    // At this deadline CheckDeadlines switches to SIGKILL.
    Service.Deadline = GetTickCount64() + WaitMs;
    EndProcesses(Service, SIGTERM);
}

// Sends Signal to all of the service's processes and follows each of them through a pidfd in
// Watched, so FinishIfEnded sees when the last one is gone.
void TServiceManager::EndProcesses(TService& Service, int Signal)
{
    // Without control groups the processes are found by the session the program began, its start
    // time and name.
    if (!groups_.InUse()) {
        SignalServiceProcesses(Service.Session, Service.StartTime, Service.Name, Signal, Service.Watched);
        return;
    }
    // The signalled list names what was in the group at the time.
    const std::vector<pid_t> signalled = groups_.Signal(TServiceGroups::GroupName(Service.Name), Signal);
    // A program a manager that tracked by session started is in no group: it is told itself.
    if (Service.Pid > 0 && std::find(signalled.begin(), signalled.end(), Service.Pid) == signalled.end()) {
        // An adopted program is signalled through its pidfd, which keeps naming it even once its
        // number is reused.
        if (Service.ProcessFd >= 0)
            SignalProcessFd(Service.ProcessFd, Signal);
        else
            kill(Service.Pid, Signal); // a child: its number stays its own until it is reaped
    }
    // Each other process signalled is followed, so the service stays ending until it is gone too.
    for (pid_t pid : signalled) {
        // Skipped: the program is followed through Pid, and a process already watched has its
        // descriptor.
        if (pid == Service.Pid || Service.Watched.count(pid))
            continue; // followed as the program, or already
        // A process that is gone by now has nothing to watch.
        if (const int fd = OpenProcessFd(pid); fd >= 0)
            Service.Watched[pid] = fd;
    }
}

// A followed process has ended; a descriptor no longer in Watched is ignored.
void TServiceManager::WatchedProcessEnded(TService& Service, int ProcessFd)
{
    const auto it = std::find_if(Service.Watched.begin(), Service.Watched.end(),
                                 [ProcessFd](const auto& Entry) { return Entry.second == ProcessFd; });
    if (it == Service.Watched.end())
        return;
    close(ProcessFd);
    Service.Watched.erase(it);
    FinishIfEnded(Service);
}

// Stops the service once its program and every followed process have ended.
void TServiceManager::FinishIfEnded(TService& Service)
{
    // Something is still running; the next end brings the call here again.
    if (Service.Pid > 0 || !Service.Watched.empty())
        return;
    // Processes may have been started meanwhile: they are told the same and followed too.
    EndProcesses(Service, Service.Phase == spKilling ? SIGKILL : SIGTERM);
    // Still empty after the new signal: no process was started meanwhile. The exit code is the one
    // the service reported with STOPPED, else ExitCode, such as ERROR_SERVICE_REQUEST_TIMEOUT
    // after a start that timed out.
    if (Service.Watched.empty())
        Stopped(Service, Service.Status.dwCurrentState == SERVICE_STOPPED ? Service.Status.dwWin32ExitCode
                                                                          : Service.ExitCode);
}

// Records the service as stopped, answers any waiter and forgets its processes.
void TServiceManager::Stopped(TService& Service, DWORD ExitCode)
{
    // A service the manager ended was asked to stop: that is no failure of its own.
    const bool toldToEnd = Service.ToldToEnd;
    if (toldToEnd && ExitCode == ERROR_PROCESS_ABORTED)
        ExitCode = ERROR_SUCCESS;
    // A service that reported STOPPED and was not told to end keeps its status as it gave it.
    SERVICE_STATUS_PROCESS& status = Service.Status;
    if (status.dwCurrentState != SERVICE_STOPPED && ExitCode != ERROR_SUCCESS)
        Log(LOG_ERR, "service " + Service.Name + " ended: " + Trim(SystemErrorMessage(ExitCode)));
    else if (toldToEnd)
        Log(LOG_INFO, "service " + Service.Name + " stopped");
    // Otherwise the status is rebuilt as stopped, keeping the codes a STOPPED report gave, or else
    // ExitCode.
    if (status.dwCurrentState != SERVICE_STOPPED || toldToEnd) {
        const DWORD type = status.dwServiceType;
        const SERVICE_STATUS_PROCESS reported = status;
        status = SERVICE_STATUS_PROCESS{};
        status.dwServiceType = type;
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwWin32ExitCode = reported.dwCurrentState == SERVICE_STOPPED ? reported.dwWin32ExitCode : ExitCode;
        status.dwServiceSpecificExitCode =
            reported.dwCurrentState == SERVICE_STOPPED ? reported.dwServiceSpecificExitCode : 0;
    }
    // Session is cleared before saving, so the service drops out of the run-state list.
    Service.Phase = spStopped;
    Service.Session = 0;
    Service.Deadline = 0;
    Service.ToldToEnd = false;
    SaveProcesses();
    // The group is empty by now and is removed.
    if (groups_.InUse())
        groups_.Remove(TServiceGroups::GroupName(Service.Name));
    for (const auto& [pid, fd] : std::exchange(Service.Watched, {}))
        close(fd);
    // A waiter left with no pending control is a client whose start never got its first report: it
    // gets the exit code, or ERROR_PROCESS_ABORTED when that is 0. A stop or shutdown waiter
    // succeeds, as the service ended as asked; any other control is answered as aborted.
    const DWORD control = std::exchange(Service.PendingControl, 0);
    if (const uint64_t waiter = std::exchange(Service.Waiter, 0)) {
        if (control == 0) // the start
            Reply(waiter, status.dwWin32ExitCode ? status.dwWin32ExitCode : ERROR_PROCESS_ABORTED, nullptr);
        else
            Reply(waiter,
                  control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN ? ERROR_SUCCESS
                                                                                         : ERROR_PROCESS_ABORTED,
                  &status);
    }
    // A service deleted while it ran goes from the database now.
    RemoveIfMarked(Service);
}

// Removes the service's database entry once when it was marked; database errors are logged, as no
// request is there to answer them.
void TServiceManager::RemoveIfMarked(TService& Service)
{
    if (!std::exchange(Service.MarkedForDelete, false))
        return;
    try {
        database_.Remove(Service.Name);
        Log(LOG_INFO, "service " + Service.Name + " deleted");
    } catch (const Exception& e) {
        Log(LOG_ERR, "service database: " + e.Message());
    }
}

// Acts on every deadline that has passed; each is cleared first, so it fires once.
void TServiceManager::CheckDeadlines()
{
    const uint64_t now = GetTickCount64();
    for (auto& [key, service] : services_) {
        if (!service->Deadline || now < service->Deadline)
            continue;
        service->Deadline = 0;
        switch (service->Phase) {
        // No first report in time: the start is answered with a time-out and every process of the
        // service is killed at once.
        case spStarting:
            Log(LOG_ERR, "service " + service->Name + " did not report in time; its process is ended");
            service->ExitCode = ERROR_SERVICE_REQUEST_TIMEOUT;
            if (const uint64_t waiter = std::exchange(service->Waiter, 0))
                Reply(waiter, ERROR_SERVICE_REQUEST_TIMEOUT, nullptr);
            service->Phase = spKilling;
            EndProcesses(*service, SIGKILL);
            break;
        // No answer to the control in time: the service is running again and the waiter gets a
        // time-out; an answer arriving later no longer matches the control number.
        case spControlling: {
            service->Phase = spRunning;
            service->PendingControl = 0;
            const SERVICE_STATUS_PROCESS status = Shown(*service);
            if (const uint64_t waiter = std::exchange(service->Waiter, 0))
                Reply(waiter, ERROR_SERVICE_REQUEST_TIMEOUT, &status);
            break;
        }
        // SIGTERM was not enough: everything still there is killed; FinishIfEnded stops the
        // service now if nothing is left to follow.
        case spEnding:
            Log(LOG_WARNING, "service " + service->Name + " did not end in time; its processes are killed");
            service->Phase = spKilling;
            EndProcesses(*service, SIGKILL);
            FinishIfEnded(*service);
            break;
        case spStopped:
        case spRunning:
        case spKilling: break;
        }
    }
}

// Milliseconds until the nearest deadline: -1 with none, 0 once passed, else at most 60000. A
// deadline 1500 ms ahead gives 1500.
int TServiceManager::PollTimeout() const
{
    const uint64_t now = GetTickCount64();
    uint64_t next = UINT64_MAX;
    for (const auto& [key, service] : services_)
        if (service->Deadline)
            next = std::min(next, service->Deadline);
    if (next == UINT64_MAX)
        return -1;
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
}

// Writes the run state a later manager takes over: the tracking in use and each service with a
// session still open.
void TServiceManager::SaveProcesses()
{
    // A service is listed until all of it has ended: without control groups, what its program
    // left is found by the session that program began.
    TRunState state;
    // Recorded so that a later manager keeps the processes the same way.
    state.Tracking = groups_.Tracking();
    // The session number equals the program's pid, so it is saved as the pid AdoptProcesses looks
    // for.
    for (const auto& [key, service] : services_)
        if (service->Session > 0)
            state.Services.push_back({service->Name, service->Session, service->StartTime, service->Simple});
    if (!SaveRunState(state))
        Log(LOG_ERR, std::string("cannot keep the list of running services: ") + strerror(errno));
}

// Takes over the services a previous manager left running, then clears the control groups of those
// that did not survive.
void TServiceManager::AdoptProcesses()
{
    for (const TRunningService& found : takenOver_.Services) {
        // Opened first, then checked: the descriptor is the process that was started, or it is closed.
        const int fd = OpenProcessFd(found.Pid);
        const uint64_t startTime = ProcessStartTime(found.Pid);
        // No pidfd, or a different start time, means the saved program is gone and its number may
        // now be someone else's.
        if (fd < 0 || startTime != found.StartTime) {
            if (fd >= 0)
                close(fd);
            // Its program ended while no manager ran (another process with its number would
            // mean its session is gone). With control groups, EndLeftGroups ends what it left.
            if (startTime == 0 && !groups_.InUse())
                EndLeftSession(found);
            continue;
        }
        TServiceConfig config;
        // A service deleted meanwhile is still taken over, under its saved name, so that it is
        // ended.
        const bool known = database_.Read(found.Name, config);
        if (!known)
            config.Name = found.Name;
        // Adopted services start in the running phase; one started as simple and still configured
        // keeps running.
        TService& service = Runtime(config);
        service.Pid = found.Pid;
        service.Session = found.Pid;
        service.StartTime = found.StartTime;
        service.ProcessFd = fd;
        service.Simple = found.Simple;
        service.Phase = spRunning;
        service.Status = SERVICE_STATUS_PROCESS{};
        // Known services show their configured type; unknown ones are shown as own-process
        // services.
        service.Status.dwServiceType = known ? config.Type : SERVICE_WIN32_OWN_PROCESS;
        service.Status.dwCurrentState = SERVICE_RUNNING;
        service.Status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
        service.Status.dwProcessId = static_cast<DWORD>(found.Pid);
        // Only a simple service, which needs no channel, can be kept; a service whose config is
        // gone is ended too.
        if (known && found.Simple) {
            Log(LOG_INFO, "service " + found.Name + " runs on as process " + std::to_string(found.Pid));
            continue;
        }
        // Its control channel went with the manager that started it: it can no longer be controlled.
        Log(LOG_WARNING, "service " + found.Name + " (process " + std::to_string(found.Pid) +
                             ") lost its control channel; it is ended");
        // Ending is tracked as usual, through its pidfd and the followed processes.
        BeginEnding(service, timeouts_.StopMs);
    }
    // Saved after adoption, so the file lists only what this manager now follows.
    SaveProcesses();
    // Run after adoption, so the groups of adopted services count as running and are kept.
    EndLeftGroups();
}

// Kills what is left in each group whose service is not running, and removes the group when it
// empties.
void TServiceManager::EndLeftGroups()
{
    if (!groups_.InUse())
        return;
    for (const std::string& group : groups_.Groups()) {
        // A group belongs to a running service when that service's group name equals it.
        const bool running = std::any_of(services_.begin(), services_.end(), [&](const auto& entry) {
            return entry.second->Phase != spStopped && TServiceGroups::GroupName(entry.second->Name) == group;
        });
        if (running)
            continue;
        // Its program ended while no manager ran: what it left goes now.
        if (EndLeft("control group " + group, [&] { return groups_.Signal(group, SIGKILL); }))
            groups_.Remove(group);
    }
}

// Kills what is left of a service whose program ended while no manager ran; pidfds the search
// opened are closed afterwards.
void TServiceManager::EndLeftSession(const TRunningService& Left)
{
    std::map<pid_t, int> followed;
    EndLeft("the session of service " + Left.Name,
            [&] { return SignalServiceProcesses(Left.Pid, Left.StartTime, Left.Name, SIGKILL, followed); });
    for (const auto& [pid, fd] : followed)
        close(fd);
}

// Kill signals the processes and returns those still there; true once that list is empty.
bool TServiceManager::EndLeft(const std::string& What, const std::function<std::vector<pid_t>()>& Kill)
{
    // They are no children of this manager and go as they end, so a short wait here sees them go.
    std::vector<pid_t> left = Kill();
    // Repeated every 10 ms for up to 2000 ms, about 200 rounds, since ended processes that are no
    // children leave on their own.
    for (int waited = 0; !left.empty() && waited < 2000; waited += 10) {
        usleep(10000);
        left = Kill();
    }
    // Processes left after that are logged and their group is kept.
    if (!left.empty())
        Log(LOG_ERR, What + " keeps " + std::to_string(left.size()) + " processes that do not end on SIGKILL");
    return left.empty();
}

// Starts each service set to start automatically that is not already running, with no client
// waiting; a database error ends the pass.
void TServiceManager::StartAutoServices()
{
    try {
        for (const std::string& name : database_.Names()) {
            TServiceConfig config;
            const TService* runtime = FindRuntime(name);
            // Adopted services are running and are skipped.
            if (!database_.Read(name, config) || config.Start != SERVICE_AUTO_START ||
                (runtime && runtime->Phase != spStopped))
                continue;
            // Each service starts on its own, so one failure does not stop the others.
            const DWORD error = Launch(config, 0);
            if (error == ERROR_SUCCESS)
                continue;
            // How loud a failure is logged follows the service's error control: ignore is
            // informational, normal an error, severe and critical critical.
            const int priority = config.ErrorControl == SERVICE_ERROR_IGNORE   ? LOG_INFO
                                 : config.ErrorControl == SERVICE_ERROR_NORMAL ? LOG_ERR
                                                                               : LOG_CRIT;
            Log(priority, "The " + config.DisplayName + " service failed to start due to the following error: " +
                              Trim(SystemErrorMessage(error)));
        }
    } catch (const Exception& e) {
        Log(LOG_ERR, "service database: " + e.Message());
    }
}

// Finds or makes the record keyed by the folded name; the name and service type are refreshed from
// Config each time.
TServiceManager::TService& TServiceManager::Runtime(const TServiceConfig& Config)
{
    std::unique_ptr<TService>& service = services_[KeyOf(Config.Name)];
    if (!service)
        service = std::make_unique<TService>();
    service->Name = Config.Name;
    service->Status.dwServiceType = Config.Type;
    return *service;
}

TServiceManager::TService* TServiceManager::FindRuntime(const std::string& Name)
{
    const auto it = services_.find(KeyOf(Name));
    return it == services_.end() ? nullptr : it->second.get();
}

// A service that reported STOPPED while its processes still end is shown as stop-pending until
// Stopped records it.
SERVICE_STATUS_PROCESS TServiceManager::Shown(const TService& Service)
{
    SERVICE_STATUS_PROCESS status = Service.Status;
    if (status.dwCurrentState == SERVICE_STOPPED && Service.Phase != spStopped)
        status.dwCurrentState = SERVICE_STOP_PENDING;
    return status;
}

// The status queries and controls see: from the runtime record when there is one.
SERVICE_STATUS_PROCESS TServiceManager::StatusOf(const TServiceConfig& Config)
{
    if (const TService* service = FindRuntime(Config.Name))
        return Shown(*service);
    // A service never run in this manager shows as stopped with its configured type.
    SERVICE_STATUS_PROCESS status;
    status.dwServiceType = Config.Type;
    status.dwCurrentState = SERVICE_STOPPED;
    return status;
}

// Writes to syslog and the error output, with the text made printable first.
void TServiceManager::Log(int Priority, const std::string& Text)
{
    const std::string printable = Printable(Text);
    // The text is passed as an argument, never as the format, so a % in it is printed as it
    // stands.
    syslog(Priority, "%s", printable.c_str());
    WriteErrorLine("tikkora-scm: " + printable);
}
