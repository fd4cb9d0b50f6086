// TTikkoraService: construction, start, the once-a-second registry poll and reload, stop, and
// the configuration and clock status that all the service's threads share.

#include "service/Tikkoraserv.h"

#include <chrono>
#include <thread>

#include "base/Paths.h"
#include "os/Registry.h"
#include "service/Afileinfo.h"

namespace {

constexpr int ServerTimeout = 5000; // ms
constexpr int StopFlushMs = 2000;   // the longest a stop waits for the disk

TAServerSocket* MakeServer(TComponent* Owner, int Port, TASocketType Type)
{
    auto* server = new TAServerSocket(Owner);
    server->Port = Port;
    server->Type = Type;
    server->Mode = rmThreadBlocking;
    server->Timeout = ServerTimeout;
    return server;
}

} // namespace

TTikkoraService::TTikkoraService(TComponent* Owner, TTikkoraPorts Ports)
    : owner_(Owner), settings_(std::make_unique<TATikkoraSettings>()),
      clockStatus_(std::make_unique<TATikkoraClockStatus>()), log_(SettingsReader())
{
    using namespace std::placeholders;
    BroadcastSocket = new TADatagramSocket(Owner);
    BroadcastSocket->Port = Ports.Broadcast;
    BroadcastSocket->Broadcast = true;

    SntpServer = MakeServer(Owner, Ports.Sntp, stDatagram);
    SntpServer->OnDatagram = std::bind(&TTikkoraService::SntpDatagram, this, _1, _2);
    SntpServer->OnError = std::bind(&TTikkoraService::SntpError, this, _1, _2, _3, _4, _5);
    SntpServer->OnListen = std::bind(&TTikkoraService::SntpListen, this, _1);

    TimeTcpServer = MakeServer(Owner, Ports.Time, stStream);
    TimeTcpServer->OnClientConnect = std::bind(&TTikkoraService::TimeTcpClient, this, _1, _2);
    TimeTcpServer->OnError = std::bind(&TTikkoraService::TimeTcpError, this, _1, _2, _3, _4, _5);
    TimeTcpServer->OnListen = std::bind(&TTikkoraService::TimeTcpListen, this, _1);
    TimeTcpServer->MaxThreads = MaxConnections;
    TimeTcpServer->OnAccept = [this](TObject* Sender, TAServerClientSocket*) { ReportRefused(Sender, "Time TCP"); };

    TimeUdpServer = MakeServer(Owner, Ports.Time, stDatagram);
    TimeUdpServer->OnDatagram = std::bind(&TTikkoraService::TimeUdpDatagram, this, _1, _2);
    TimeUdpServer->OnError = std::bind(&TTikkoraService::TimeUdpError, this, _1, _2, _3, _4, _5);
    TimeUdpServer->OnListen = std::bind(&TTikkoraService::TimeUdpListen, this, _1);

    DaytimeTcpServer = MakeServer(Owner, Ports.Daytime, stStream);
    DaytimeTcpServer->OnClientConnect = std::bind(&TTikkoraService::DaytimeTcpClient, this, _1, _2);
    DaytimeTcpServer->OnError = std::bind(&TTikkoraService::DaytimeTcpError, this, _1, _2, _3, _4, _5);
    DaytimeTcpServer->OnListen = std::bind(&TTikkoraService::DaytimeTcpListen, this, _1);
    DaytimeTcpServer->MaxThreads = MaxConnections;
    DaytimeTcpServer->OnAccept = [this](TObject* Sender, TAServerClientSocket*) {
        ReportRefused(Sender, "Daytime TCP");
    };

    DaytimeUdpServer = MakeServer(Owner, Ports.Daytime, stDatagram);
    DaytimeUdpServer->OnDatagram = std::bind(&TTikkoraService::DaytimeUdpDatagram, this, _1, _2);
    DaytimeUdpServer->OnError = std::bind(&TTikkoraService::DaytimeUdpError, this, _1, _2, _3, _4, _5);
    DaytimeUdpServer->OnListen = std::bind(&TTikkoraService::DaytimeUdpListen, this, _1);

    TAFileInfo info(nullptr);
    info.SetFileName(ProgramFileName());
    ProgramVersion = info.FileVersion();
}

// The servers' threads and the worker's own call the worker: they end before anything of it goes.
TTikkoraService::~TTikkoraService()
{
    Stop();
    EndThreads(-1);
    SwitchServers({});
}

bool TTikkoraService::Initialize()
{
    std::string why;
    if (!ReloadSettings(why))
        LogClient(1, "", "", "ERR", "The settings could not be loaded; the last ones stay in force: " + why);
    try {
        // A damaged record raises and leaves the clock status as it was. What the SNTP server
        // says stays: only a query of this run makes it synchronised.
        ChangeClockStatus([](TATikkoraClockStatus& Status, TServedSync&) { Status.Load(); });
    } catch (const std::exception& e) {
        LogClient(1, "", "", "ERR", std::string("The clock status could not be loaded: ") + e.what());
    }
    AppDir = ProgramFolder();
    if (!AppDir.empty() && AppDir.back() == '/')
        AppDir.pop_back();
    std::string logPath;
    ReadSettings([&](const TATikkoraSettings& Settings) { logPath = Settings.LogPath; });
    // A folder that cannot be used loses this line too: the client log's report of the loss says
    // why, at once (also after a reload that named such a folder).
    if (std::string why; !PrepareLogFolder(logPath, why))
        LogClient(1, "", "", "ERR", "The log folder cannot be used: " + why);
    return true;
}

// A copy of the settings in force is loaded (values missing from the registry keep theirs) and
// swapped in whole, so that no reader sees a half-loaded configuration.
bool TTikkoraService::ReloadSettings(std::string& Why)
{
    auto loaded = std::make_unique<TATikkoraSettings>();
    ReadSettings([&](const TATikkoraSettings& Settings) { loaded->Assign(Settings); });
    try {
        loaded->Load();
    } catch (const std::exception& e) {
        Why = e.what();
        return false;
    }
    loaded->LogPath = LogFolderOf(*loaded); // in memory only
    std::lock_guard lock(lock_);
    settings_.swap(loaded);
    return true;
}

void TTikkoraService::SwitchServers(const TATikkoraFlags& Flags)
{
    const bool on = Flags[fServerMode];
    SntpServer->SetActive(on && Flags[fServerSntp]);
    TimeTcpServer->SetActive(on && Flags[fServerTimeTcp]);
    TimeUdpServer->SetActive(on && Flags[fServerTimeUdp]);
    DaytimeTcpServer->SetActive(on && Flags[fServerDaytimeTcp]);
    DaytimeUdpServer->SetActive(on && Flags[fServerDaytimeUdp]);
}

bool TTikkoraService::AnyServerActive() const
{
    for (TAServerSocket* server : {SntpServer, TimeTcpServer, TimeUdpServer, DaytimeTcpServer, DaytimeUdpServer})
        if (server->Active())
            return true;
    return false;
}

TATikkoraFlags TTikkoraService::Flags() const
{
    TATikkoraFlags flags;
    ReadSettings([&](const TATikkoraSettings& Settings) { flags = Settings.Flags; });
    return flags;
}

bool TTikkoraService::Start(bool Initial)
{
    if (!Initial) {
        // On the client thread. No lock is held while the servers go off: their handlers may be
        // waiting for one.
        LogClient(1, "", "CLIENT", "***", "Updating configuration data");
        if (Flags()[fServerMode]) {
            LogServer(1, "", "SERVER", "***", "Updating configuration data");
            SwitchServers({});
        }
        Initialize();
        if (Flags()[fServerMode])
            SwitchServers(Flags());
        return true;
    }

    Initialize();
    auto* client = new TTikkoraClientThread(SettingsReader(), ClientSystem);
    client->SetFreeOnTerminate(false); // kept until EndThreads
    client->OnUpdate = [this](TObject*) { CheckConfiguration(); };
    client->OnDateTime = std::bind_front(&TTikkoraService::ClientDateTime, this);
    client->OnLog = std::bind_front(&TServiceLog::ClientLog, &log_);
    client->OnLogSntp = std::bind_front(&TServiceLog::ClientLogSntp, &log_);
    threads_.emplace_back(client);
    ClientThread = client;
    client->Start();
    LogClient(1, "", "CLIENT", "***", "Tikkora Client (v" + ProgramVersion + ") started");

    if (Flags()[fServerMode]) {
        LogServer(1, "", "SERVER", "***", "Tikkora Server (v" + ProgramVersion + ") started");
        SwitchServers(Flags());
    }

    auto* multicast = new TTikkoraMulticastThread(SettingsReader(), MulticastPassMilliseconds);
    multicast->SetFreeOnTerminate(false);
    multicast->OnMulticast = [this](TObject* Sender) { SendMulticast(Sender); };
    threads_.emplace_back(multicast);
    MulticastThread = multicast;
    multicast->Start();
    return true;
}

void TTikkoraService::CheckConfiguration()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, false))
        return;
    // A value of another type than a 32-bit integer counts as absent.
    const auto integer = [&](const char* Name) { return reg.ValueExists(Name) && reg.GetDataType(Name) == rdInteger; };
    if (integer("TimeStamp")) {
        const int32_t stamp = reg.ReadInteger("TimeStamp");
        int32_t current = 0;
        ReadSettings([&](const TATikkoraSettings& Settings) { current = Settings.TimeStamp(); });
        // A stamp whose settings could not be loaded is not tried (and logged) again each second.
        if (stamp != current && stamp != failedStamp_) {
            failedStamp_ = stamp;
            Start(false);
        }
    }
    if (!reg.ValueExists("MustUpdate"))
        return;
    // Read and deleted in one step: a request written meanwhile is not lost.
    int32_t request = 0;
    {
        TRegistryTransaction transaction(reg, rtmWrite);
        if (integer("MustUpdate"))
            request = reg.ReadInteger("MustUpdate");
        reg.DeleteValue("MustUpdate");
        transaction.Commit();
    }
    if (request > 0) {
        ForceSync = request >= 2;
        if (TTikkoraClientThread* client = ClientThread)
            client->SetMustUpdate(true);
    }
}

void TTikkoraService::Stop()
{
    if (TTikkoraMulticastThread* multicast = MulticastThread.exchange(nullptr))
        multicast->Terminate();
    if (TTikkoraClientThread* client = ClientThread.exchange(nullptr)) {
        client->Terminate();
        LogClient(1, "", "CLIENT", "***", "Tikkora Client stopped");
        if (AnyServerActive())
            LogServer(1, "", "SERVER", "***", "Tikkora Server stopped");
    }
    // The process may end soon, without freeing the worker when a thread hangs: the server
    // log's queue is written now.
    log_.Flush(StopFlushMs);
}

bool TTikkoraService::EndThreads(int TimeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (const auto& thread : threads_)
        while (!thread->Finished()) {
            if (TimeoutMs >= 0 && std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    threads_.clear();
    return true;
}

void TTikkoraService::ReadSettings(const TSettingsRead& Read) const
{
    std::lock_guard lock(lock_);
    Read(*settings_);
}

TSettingsReader TTikkoraService::SettingsReader()
{
    return [this](const TSettingsRead& Read) { ReadSettings(Read); };
}

void TTikkoraService::ChangeSettings(const std::function<void(TATikkoraSettings& Settings)>& Change)
{
    std::lock_guard lock(lock_);
    Change(*settings_);
}

TTikkoraService::TClockState TTikkoraService::ClockStateNow() const
{
    std::lock_guard lock(lock_);
    TClockState state;
    static_cast<TServedSync&>(state) = served_;
    state.Addr = clockStatus_->Addr;
    state.DateTime = clockStatus_->DateTime;
    return state;
}

void TTikkoraService::ChangeClockStatus(
    const std::function<void(TATikkoraClockStatus& Status, TServedSync& Served)>& Change)
{
    std::lock_guard lock(lock_);
    Change(*clockStatus_, served_);
}

void TTikkoraService::LogServer(int Level, const std::string& Service, const std::string& Host,
                                const std::string& Topic, const std::string& Text) const
{
    log_.LogServer(Level, Service, Host, Topic, Text);
}

void TTikkoraService::LogClient(int Level, const std::string& Service, const std::string& Host,
                                const std::string& Topic, const std::string& Text) const
{
    log_.LogClient(Level, Service, Host, Topic, Text);
}
