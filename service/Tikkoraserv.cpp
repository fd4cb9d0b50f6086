// TTikkoraService: construction, the shared configuration and clock status.

#include "service/Tikkoraserv.h"

namespace {

constexpr int ServerTimeout = 5000; // ms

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
    TimeTcpServer->OnAcceptEx = [this](TObject*, TAServerClientSocket*, bool& Accept) {
        LimitConnections(TimeTcpServer, refusedTime_, "Time TCP", Accept);
    };

    TimeUdpServer = MakeServer(Owner, Ports.Time, stDatagram);
    TimeUdpServer->OnDatagram = std::bind(&TTikkoraService::TimeUdpDatagram, this, _1, _2);
    TimeUdpServer->OnError = std::bind(&TTikkoraService::TimeUdpError, this, _1, _2, _3, _4, _5);
    TimeUdpServer->OnListen = std::bind(&TTikkoraService::TimeUdpListen, this, _1);

    DaytimeTcpServer = MakeServer(Owner, Ports.Daytime, stStream);
    DaytimeTcpServer->OnClientConnect = std::bind(&TTikkoraService::DaytimeTcpClient, this, _1, _2);
    DaytimeTcpServer->OnError = std::bind(&TTikkoraService::DaytimeTcpError, this, _1, _2, _3, _4, _5);
    DaytimeTcpServer->OnListen = std::bind(&TTikkoraService::DaytimeTcpListen, this, _1);
    DaytimeTcpServer->OnAcceptEx = [this](TObject*, TAServerClientSocket*, bool& Accept) {
        LimitConnections(DaytimeTcpServer, refusedDaytime_, "Daytime TCP", Accept);
    };

    DaytimeUdpServer = MakeServer(Owner, Ports.Daytime, stDatagram);
    DaytimeUdpServer->OnDatagram = std::bind(&TTikkoraService::DaytimeUdpDatagram, this, _1, _2);
    DaytimeUdpServer->OnError = std::bind(&TTikkoraService::DaytimeUdpError, this, _1, _2, _3, _4, _5);
    DaytimeUdpServer->OnListen = std::bind(&TTikkoraService::DaytimeUdpListen, this, _1);
}

// The servers' threads call the worker: they end before anything of it goes.
TTikkoraService::~TTikkoraService()
{
    for (TAServerSocket* server : {SntpServer, TimeTcpServer, TimeUdpServer, DaytimeTcpServer, DaytimeUdpServer})
        server->SetActive(false);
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
    return {clockStatus_->Addr, clockStatus_->DateTime, synchronised_};
}

void TTikkoraService::ChangeClockStatus(
    const std::function<void(TATikkoraClockStatus& Status, bool& Synchronised)>& Change)
{
    std::lock_guard lock(lock_);
    Change(*clockStatus_, synchronised_);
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
