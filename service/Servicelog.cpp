#include "Servicelog.h"

#include <cstdint>
#include <vector>

#include "net/Atimeclient.h"
#include "os/Files.h"
#include "base/Paths.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "rtl/SyncObjs.h"

namespace {

// Lines of every log of the process are appended one after the other.
TCriticalSection FileLock;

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

TServiceLog::TServiceLog(TSettingsReader Settings) : settings_(std::move(Settings)) {}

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
    const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", now) + "  " + Column(Service, 11) + "  " +
                             Column(Host, 25) + "  " + Column(Topic, 3) + "  " + Printable(Trim(Text)) + "\r\n";
    if (folder.back() != '/')
        folder += '/';
    const std::string fileName = folder + Role + FormatDateTime("yyyymmdd", now) + ".txt";

    const TCriticalSectionGuard lock(FileLock);
    AppendToFile(fileName, line);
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

bool CreateLogFolder(const std::string& LogPath) { return ForceDirectories(LogPath, 0755); }
