#include "Clientthread.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "os/InternetConnection.h"
#include "rtl/DateTime.h"
#include "rtl/Messages.h"

TTikkoraClientThread::TSystem TTikkoraClientThread::DefaultSystem()
{
    TSystem system;
    system.IsInternetConnected = InternetGetConnectedState;
    system.GetTime = [](TATimeClient& Client) { return Client.GetTime(); };
    return system;
}

TTikkoraClientThread::TTikkoraClientThread(TSettingsReader Settings, TSystem System)
    : settings_(std::move(Settings)), system_(std::move(System))
{
    SetFreeOnTerminate(true);
}

TTikkoraClientThread::~TTikkoraClientThread() = default;

TTikkoraClientThread::TClientSettings TTikkoraClientThread::ReadSettings() const
{
    TClientSettings copy;
    settings_([&](const TATikkoraSettings& Settings) {
        copy.Flags = Settings.Flags;
        copy.ScheduleInterval = Settings.ScheduleInterval;
        copy.ScheduleTime = Settings.ScheduleTime;
        copy.MaxLogTime = Settings.MaxLogTime;
        copy.LogPath = Settings.LogPath;
        for (int i = 0; i < Settings.HostList().Count(); ++i)
            copy.HostList.push_back(Settings.HostList().Strings(i));
        copy.ProxyAddr = Settings.ProxyAddr;
        copy.ProxyPort = Settings.ProxyPort;
        copy.ProxyLogin = Settings.ProxyLogin;
        copy.ProxyPassword = Settings.ProxyPassword;
        copy.DialupProfile = Settings.DialupProfile;
        copy.DialupLogin = Settings.DialupLogin;
        copy.DialupPassword = Settings.DialupPassword;
    });
    return copy;
}

void TTikkoraClientThread::Execute()
{
    // Made here, so that its timer (multicast listening) ticks on this thread, which pumps its
    // messages while it sleeps between passes.
    timeClient_ = std::make_unique<TATimeClient>(nullptr);
    timeClient_->SetTime = false; // only the worker's clock decision sets the clock
    timeClient_->OnTime = [this](TObject* Sender) { TimeClientTime(Sender); };
    timeClient_->OnError = [this](TObject* Sender) { TimeClientError(Sender); };
    timeClient_->Interval = 1000;

    try {
        if (!ReadSettings().Flags[fClientMulticast] && IsSyncDue(true))
            RunRound();
    } catch (const std::exception& e) {
        Log(1, "", "", "ERR", e.what());
    }

    int passCounter = 0;
    int cleanups = 0;
    listening_ = false;
    syncMinutes_ = cleanupMinutes_ = connectedMinutes_ = 0;
    wasConnected_ = IsInternetConnected();
    while (!Terminated()) {
        // Nothing may end synchronisation silently: a bad setting or any other failure inside a
        // pass is logged and the next pass comes all the same.
        try {
            Pass(passCounter, cleanups);
        } catch (const std::exception& e) {
            Log(1, "", "", "ERR", e.what());
            Sleep(system_.PassMilliseconds); // a pass that keeps failing still keeps the rhythm
        }
    }
    timeClient_.reset();
}

void TTikkoraClientThread::SwitchListenMode(bool Multicast)
{
    TATimeClient& client = *timeClient_;
    if (Multicast && !listening_) {
        Log(2, "SNTP", "", "***", "Initializing multicast listen mode");
        client.Protocol = tpMulticastSntp;
        client.SetActive(true);
        listening_ = true;
    } else if (!Multicast && listening_) {
        // Left: the protocol goes back to one that queries (a listening client refuses every
        // query), and setting the flag again enters the mode again.
        client.SetActive(false);
        client.Protocol = tpSntp;
        listening_ = false;
    }
}

void TTikkoraClientThread::Pass(int& PassCounter, int& Cleanups)
{
    SwitchListenMode(ReadSettings().Flags[fClientMulticast]);

    // The pass's sleep; the time client's listening ticks arrive meanwhile, and a stop ends it.
    TMessageQueue::ForCurrentThread()->RunFor(system_.PassMilliseconds, &TerminateEvent());
    if (Terminated())
        return;

    if (OnUpdate)
        OnUpdate(this);

    if (++PassCounter == 60) {
        PassCounter = 0;
        ++syncMinutes_;
        ++cleanupMinutes_;
        connectedMinutes_ = wasConnected_ ? connectedMinutes_ + 1 : 0;
    }

    if (!ReadSettings().Flags[fClientMulticast]) {
        // The flag may have been cleared by OnUpdate: the mode is left before anything is asked.
        SwitchListenMode(false);
        // Asked in every pass, for its effect on the counters.
        const bool due = IsSyncDue(false);
        if (due || mustUpdate_)
            RunRound();
        mustUpdate_ = false;
    }

    // Also once after the first minute of every start, so that a machine restarted more often
    // than the cleanup's rhythm still has its old logs removed.
    if (cleanupMinutes_ >= 3600 || (Cleanups == 0 && cleanupMinutes_ >= 1)) {
        DeleteOldLogFiles();
        cleanupMinutes_ = 0;
        ++Cleanups;
    }
}

void TTikkoraClientThread::RunRound()
{
    localIp_.clear();
    if (OpenDialup()) {
        SyncTime();
        CloseDialup();
    }
}

bool TTikkoraClientThread::IsInternetConnected() { return system_.IsInternetConnected(); }

bool TTikkoraClientThread::IsSyncDue(bool Startup)
{
    const TClientSettings settings = ReadSettings();
    if (Startup && settings.Flags[fScheduleStartup])
        return true;
    if (settings.Flags[fScheduleAuto]) {
        if (IsInternetConnected()) {
            if (!wasConnected_ || connectedMinutes_ >= 10) {
                wasConnected_ = true;
                connectedMinutes_ = 0;
                return true;
            }
        } else {
            wasConnected_ = false;
        }
    }
    if (settings.Flags[fSchedulePeriodic]) {
        if (settings.Flags[fScheduleDaily]) {
            const TDateTimeParts now = DecodeDateTime(Now());
            const TDateTimeParts scheduled = DecodeDateTime(settings.ScheduleTime);
            if (syncMinutes_ > 0 && now.Hour == scheduled.Hour && now.Minute == scheduled.Minute) {
                syncMinutes_ = 0;
                return true;
            }
        } else if (syncMinutes_ >= settings.ScheduleInterval) {
            syncMinutes_ = 0;
            return true;
        }
    }
    return false;
}

void TTikkoraClientThread::DeleteOldLogFiles()
{
    const TClientSettings settings = ReadSettings();
    if (settings.MaxLogTime <= 0 || settings.LogPath.empty())
        return;
    const std::string limit = FormatDateTime("yyyymmdd", Date() - settings.MaxLogTime);
    // Only the service's own daily files: "c" or "s", the date, ".txt"; regular files, never a
    // link, so that nothing else kept in the folder is lost.
    const auto isLogName = [](const std::string& Name) {
        return Name.size() == 13 && (Name[0] == 'c' || Name[0] == 's') && Name.compare(9, 4, ".txt") == 0 &&
               std::all_of(Name.begin() + 1, Name.begin() + 9, [](unsigned char c) { return std::isdigit(c); });
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(settings.LogPath, error)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::error_code statusError;
        if (!isLogName(name) || !entry.is_regular_file(statusError) || entry.is_symlink(statusError))
            continue;
        if (name.substr(1, 8) <= limit)
            std::filesystem::remove(entry.path(), statusError); // a failure is passed over
    }
}

void TTikkoraClientThread::TimeClientTime(TObject*)
{
    if (!ReadSettings().Flags[fClientMulticast])
        return;
    const TATimeClient& client = *timeClient_;
    const std::string address = client.ServerAddress;
    LogSntp(4, "SNTP", address, "-->", &client.SntpData);
    Log(2, "SNTP", address, "<--", "Received time: " + FormatDateTime("yyyy-mm-dd hh:nn:ss", client.UtcTime()) + " UTC");
    ReportDateTime(client.UtcTime(), address, address, 0, 0, "", nullptr);
}

void TTikkoraClientThread::TimeClientError(TObject*)
{
    if (!ReadSettings().Flags[fClientMulticast])
        return;
    const TATimeClient& client = *timeClient_;
    Log(1, "SNTP", client.ServerAddress, "ERR",
        "[" + std::to_string(client.LastWsaError) + "] " + client.LastErrorText());
}

void TTikkoraClientThread::Log(int Level, const std::string& Service, const std::string& Host,
                               const std::string& Topic, const std::string& Text)
{
    if (OnLog)
        OnLog(this, Level, Service, Host, Topic, Text);
}

void TTikkoraClientThread::LogSntp(int Level, const std::string& Service, const std::string& Host,
                                   const std::string& Topic, const TASntpData* Data)
{
    if (OnLogSntp)
        OnLogSntp(this, Level, Service, Host, Topic, Data);
}

void TTikkoraClientThread::ReportDateTime(TDateTime DateTime, const std::string& HostName,
                                          const std::string& HostAddr, int Mode, int ErrorCode,
                                          const std::string& ErrorText, const TASntpData* Data)
{
    if (OnDateTime)
        OnDateTime(this, DateTime, HostName, HostAddr, Mode, ErrorCode, ErrorText, Data);
}
