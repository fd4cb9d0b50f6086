#include "Servicelog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "net/Atimeclient.h"
#include "os/Files.h"
#include "os/ServiceAccount.h"
#include "base/Clock.h"
#include "base/Paths.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "rtl/SyncObjs.h"
#include "service/Logwriter.h"

namespace {

// Server lines queued at most (some megabytes): more wait only while the disk stalls.
constexpr size_t MaxQueuedLines = 16384;

// Client lines of every log of the process are appended one after the other.
TCriticalSection FileLock;
TLogTrouble ClientTrouble("client log");

// Control bytes inside a text (a CR LF in a Daytime answer, the zero bytes of a reference id)
// become blanks, so that no text from outside breaks or forges a line.
std::string Printable(std::string Text)
{
    for (char& c : Text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return Text;
}

// A field padded with blanks on the right or cut to its width.
std::string Column(const std::string& Text, size_t Width)
{
    std::string field = Printable(Text.substr(0, Width));
    field.resize(Width, ' ');
    return field;
}

bool LevelPasses(const TATikkoraSettings& Settings, int Level, bool Server)
{
    switch (Level) {
    case 1:
        return Settings.Flags[Server ? fLogServerError : fLogClientError];
    case 2:
        return Settings.Flags[Server ? fLogServerRequest : fLogClientRequest];
    case 4:
        return Settings.Flags[Server ? fLogServerDetail : fLogClientDetail];
    default:
        return true;
    }
}

bool Writes(const TATikkoraSettings& Settings, int Level, const std::string& Role)
{
    return Settings.Flags[fLogMode] && !Settings.LogPath.empty() && LevelPasses(Settings, Level, Role == "s");
}

std::string LogFileName(std::string Folder, const std::string& Role, TDateTime Now)
{
    if (Folder.back() != '/')
        Folder += '/';
    return Folder + Role + FormatDateTime("yyyymmdd", Now) + ".txt";
}

// The columns before the topic.
std::string LinePrefix(TDateTime Now, const std::string& Service, const std::string& Host)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", Now) + "  " + Column(Service, 11) + "  " + Column(Host, 25) + "  ";
}

std::string LineEnd(const std::string& Topic, const std::string& Text)
{
    return Column(Topic, 3) + "  " + Printable(Trim(Text)) + "\r\n";
}

// The dump's names of the packet's leap indicator, mode and stratum class, by their values.
const char* const LeapTexts[] = {"No warning", "Last minute has 61 seconds", "Last minute has 59 seconds",
                                 "Alarm Condition"};
const char* const ModeTexts[] = {"Unknown", "Symetric active", "Symetric passive", "Client", "Server", "Broadcast"};
const char* const StratumTexts[] = {"Unspecified or unavailable", "Primary reference", "Secondary reference", "Unknown"};

// Milliseconds as the dump prints them: from their low 32 bits, signed.
int32_t Low32(int64_t Milliseconds) { return static_cast<int32_t>(static_cast<uint32_t>(Milliseconds)); }

std::vector<std::string> SntpDump(const TASntpData& Data)
{
    return {
        "Leap Indicator:      " + std::string(LeapTexts[Data.LeapIndicator()]),
        "NTP/SNTP Version:    " + Format("%d", {Data.Version()}),
        "Mode:                " + std::string(ModeTexts[Data.Mode()]),
        "Stratum:             " + std::string(StratumTexts[Data.Stratum()]),
        "Poll interval:       " + Format("%d s", {Data.PollInterval()}),
        "Precision:           " + Format("%.6f ms", {Data.Precision()}),
        "Root delay:          " + Format("%.3f ms", {Data.RootDelay()}),
        "Root dispersion:     " + Format("%.3f ms", {Data.RootDisp()}),
        "Reference ID:        " + Data.RefID(),
        "Reference timestamp: " + FormatTimeStamp(Data.RefTimeStamp()),
        "Init timestamp:      " + FormatTimeStamp(Data.InitTimeStamp()),
        "Originate timestamp: " + FormatTimeStamp(Data.OrigTimeStamp()),
        "Receive timestamp:   " + FormatTimeStamp(Data.RecTimeStamp()),
        "Transmit timestamp:  " + FormatTimeStamp(Data.TransTimeStamp()),
        "Round trip delay:    " + Format("%d ms", {Low32(Data.RoundTripDelay())}),
        "Local clock offset:  " + Format("%d ms", {Low32(Data.LocalClockOffset())}),
    };
}

} // namespace

// What the threads that log share: the writer of the server log, made with the first server
// line, and each server's requests in the current second.
struct TServiceLog::TShared {
    std::once_flag writerMade;
    std::unique_ptr<TLogWriter> writer;

    struct TSecond {
        int64_t Second = 0;
        int Logged = 0;      // requests whose lines are written
        int64_t Refused = 0; // requests only counted
    };
    std::mutex secondsLock;
    std::map<std::string, TSecond> seconds; // by service

    // The server's second, begun anew when Second is a later one; the count of the second
    // before, when it is due, goes to Due.
    TSecond& SecondOf(const std::string& Service, int64_t Second, int64_t& Due)
    {
        TSecond& current = seconds[Service];
        if (Second > current.Second) {
            Due = current.Refused;
            current = {Second, 0, 0};
        }
        return current;
    }
};

TServiceLog::TServiceLog(TSettingsReader Settings)
    : settings_(std::move(Settings)), shared_(std::make_unique<TShared>())
{
}

TServiceLog::~TServiceLog()
{
    if (shared_->writer)
        shared_->writer->Stop();
}

bool TServiceLog::WillLog(int Level, const std::string& Role) const
{
    bool write = false;
    settings_([&](const TATikkoraSettings& Settings) {
        write = Writes(Settings, Level, Role);
    });
    return write;
}

void TServiceLog::WriteLog(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                           const std::string& Text, const std::string& Role) const
{
    bool write = false;
    std::string folder;
    settings_([&](const TATikkoraSettings& Settings) {
        write = Writes(Settings, Level, Role);
        if (write)
            folder = Settings.LogPath;
    });
    if (!write)
        return;

    // One reading of the clock for the line and its file: a line stamped before midnight goes
    // into that day's file.
    const TDateTime now = Now();
    std::string line = LinePrefix(now, Service, Host) + LineEnd(Topic, Text);
    const std::string fileName = LogFileName(folder, Role, now);
    if (Role == "s")
        return QueueServerLines(fileName, std::move(line), 1);

    const TCriticalSectionGuard lock(FileLock);
    TAppendFile file;
    if (file.Open(fileName) && file.Append(line))
        ClientTrouble.Written();
    else
        ClientTrouble.Failed(fileName, file.ErrorText());
}

TLogWriter& TServiceLog::Writer() const
{
    std::call_once(shared_->writerMade, [this] {
        shared_->writer = std::make_unique<TLogWriter>(
            MaxQueuedLines, [this](bool Final) { return Tick(Final); }, "server log");
    });
    return *shared_->writer;
}

void TServiceLog::QueueServerLines(const std::string& FileName, std::string Lines, int LineCount) const
{
    if (!Writer().Write(FileName, std::move(Lines), LineCount))
        Writer().AskTick();
}

// A status line of the server log that no level holds back (only the log being off).
void TServiceLog::WriteServerNote(const std::string& Service, const std::string& Topic, const std::string& Text) const
{
    WriteLog(0, Service, "SERVER", Topic, Text, "s");
}

bool TServiceLog::Flush(int TimeoutMs) const { return !shared_->writer || shared_->writer->Flush(TimeoutMs); }

TServiceLog::TRequest TServiceLog::BeginRequest(const std::string& Service,
                                                const std::function<std::string()>& Host) const
{
    TRequest request;
    std::string folder;
    int maxRequests = 0; // 0: no bound
    settings_([&](const TATikkoraSettings& Settings) {
        if (!Settings.Flags[fLogMode] || Settings.LogPath.empty())
            return;
        request.requests_ = Settings.Flags[fLogServerRequest];
        request.details_ = Settings.Flags[fLogServerDetail];
        maxRequests = std::max(Settings.MaxLogRequests, 0);
        folder = Settings.LogPath;
    });
    if (!request.requests_ && !request.details_)
        return request;
    // The local time (and with it the time zone, a system call) only for lines written.
    const int64_t utcMs = ClockUtcMilliseconds();
    if (maxRequests > 0) {
        int64_t due = 0;
        {
            const std::lock_guard lock(shared_->secondsLock);
            TShared::TSecond& second = shared_->SecondOf(Service, utcMs / 1000, due);
            // A second already full: the request is only counted, and its lines are not built.
            if (second.Logged < maxRequests) {
                ++second.Logged;
            } else {
                if (second.Refused++ == 0)
                    Writer().AskTick();
                request.requests_ = request.details_ = false;
            }
        }
        if (due)
            WriteServerNote(Service, "***", std::to_string(due) + " further requests not logged");
    }
    if (request.requests_ || request.details_) {
        const TDateTime now = UtcMsToLocalDateTime(utcMs);
        request.fileName_ = LogFileName(folder, "s", now);
        request.prefix_ = LinePrefix(now, Service, Host());
    }
    return request;
}

void TServiceLog::EndRequest(TRequest& Request) const
{
    if (Request.lineCount_ == 0)
        return;
    QueueServerLines(Request.fileName_, std::move(Request.lines_), Request.lineCount_);
    Request.lineCount_ = 0;
}

bool TServiceLog::Tick(bool Final) const
{
    const int64_t now = ClockUtcMilliseconds() / 1000;
    std::map<std::string, int64_t> due;
    bool more = false;
    {
        const std::lock_guard lock(shared_->secondsLock);
        for (auto& [service, second] : shared_->seconds) {
            if (second.Refused == 0)
                continue;
            if (Final || second.Second < now)
                due[service] = std::exchange(second.Refused, 0);
            else
                more = true;
        }
    }
    for (const auto& [service, count] : due)
        WriteServerNote(service, "***", std::to_string(count) + " further requests not logged");
    if (const int64_t dropped = shared_->writer->TakeDropped())
        WriteServerNote("", "ERR", std::to_string(dropped) + " lines not logged: the disk did not keep up");
    return more;
}

bool TServiceLog::TRequest::Logs(int Level) const { return Level == 2 ? requests_ : Level == 4 && details_; }

void TServiceLog::TRequest::Add(int Level, const std::string& Topic, const std::string& Text)
{
    if (!Logs(Level))
        return;
    lines_ += prefix_ + LineEnd(Topic, Text);
    ++lineCount_;
}

void TServiceLog::TRequest::AddSntpData(int Level, const std::string& Topic, const TASntpData& Data)
{
    for (const std::string& text : SntpDump(Data))
        Add(Level, Topic, text);
}

void TServiceLog::LogServer(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                            const std::string& Text) const
{
    WriteLog(Level, Service, Host, Topic, Text, "s");
}

void TServiceLog::LogClient(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                            const std::string& Text) const
{
    WriteLog(Level, Service, Host, Topic, Text, "c");
}

void TServiceLog::LogSntpData(int Level, const std::string& Service, const std::string& Host,
                              const std::string& Topic, const TASntpData* Data, const std::string& Role) const
{
    if (!Data)
        return;
    for (const std::string& text : SntpDump(*Data))
        WriteLog(Level, Service, Host, Topic, text, Role);
}

void TServiceLog::ClientLog(TObject*, int Level, const std::string& Service, const std::string& Host,
                            const std::string& Topic, const std::string& Text) const
{
    LogClient(Level, Service, Host, Topic, Text);
}

void TServiceLog::ClientLogSntp(TObject*, int Level, const std::string& Service, const std::string& Host,
                                const std::string& Topic, const TASntpData* Data) const
{
    LogSntpData(Level, Service, Host, Topic, Data, "c");
}

std::string FormatTimeStamp(TDateTime Value) { return TATimeClient::FormatDateTimeString(Value); }

TDateTime ConvertTime(bool ToLocal, TDateTime Value)
{
    // The shift of the SNTP packet's LocalToUtc (the bias in force now), backwards for local.
    const int64_t bias = MilliSecondSpan(TASntpData::LocalToUtc(Value), Value);
    return IncMilliSecond(Value, ToLocal ? -bias : bias);
}

std::string LogFolderOf(const TATikkoraSettings& Settings)
{
    return Settings.LogPath.empty() ? LogStateDir() : Settings.LogPath;
}

bool PrepareLogFolder(const std::string& LogPath, std::string& Why)
{
    return MakeServiceAccountFolder(LogPath, Why) && MayWriteInFolder(LogPath, Why);
}
