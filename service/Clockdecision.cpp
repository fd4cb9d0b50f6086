// TTikkoraService: the end of every query. ClientDateTime records the result in the clock status,
// decides whether the clock is set and sets it, saves the clock status and reports to the panels.

#include "service/Clockdecision.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/Clock.h"
#include "rtl/Strings.h"
#include "service/Tikkoraserv.h"

namespace {

const std::string PanelClass = "TTikkoraPanel";

// Always ended by a zero byte within the field, cut at a character boundary.
template <size_t Size>
void PutText(char (&Field)[Size], const std::string& Text)
{
    const std::string cut = TruncateUtf8(Text, Size - 1);
    std::memcpy(Field, cut.data(), cut.size());
}

} // namespace

bool ClockMaySet(bool SyncClock, bool Force, int64_t Difference, int32_t SyncMinDiff, int32_t SyncMaxDiff)
{
    if (Force)
        return true;
    return SyncClock && Difference >= SyncMinDiff && (SyncMaxDiff <= 0 || Difference <= SyncMaxDiff);
}

TSyncDistance SyncDistance(const TASntpData* Data, int64_t ResidualMs)
{
    constexpr double ClockResolutionMs = 1;
    constexpr double WholeSecondMs = 1000;
    const double residual = static_cast<double>(ResidualMs);
    if (!Data)
        return {0, residual + WholeSecondMs + ClockResolutionMs};
    const double roundTrip = static_cast<double>(std::max<int64_t>(Data->RoundTripDelay(), 0));
    return {Data->RootDelay() + roundTrip, Data->RootDisp() + residual + Data->Precision() + ClockResolutionMs +
                                               ClockDriftPpm * 1e-6 * roundTrip};
}

void TTikkoraService::ClientDateTime(TObject*, TDateTime DateTime, const std::string& HostName,
                                     const std::string& HostAddr, int Mode, int ErrorCode,
                                     const std::string& ErrorText, const TASntpData* Data)
{
    bool syncClock = false;
    int32_t minDiff = 0, maxDiff = 0;
    ReadSettings([&](const TATikkoraSettings& Settings) {
        syncClock = Settings.Flags[fSyncClock];
        minDiff = Settings.SyncMinDiff;
        maxDiff = Settings.SyncMaxDiff;
    });

    // Computed in 64 bits: a difference beyond the 32-bit field is above every limit.
    const int64_t difference = std::abs(MilliSecondSpan(DateTime, NowUTC()));
    const bool answer = ErrorCode == 0;
    bool set = false;
    std::string setError;
    if (answer && ClockMaySet(syncClock, ForceSync, difference, minDiff, maxDiff)) {
        int code = 0;
        std::string text;
        set = ClockSetUtcMilliseconds(DateTimeToUnixMs(DateTime), code, text);
        if (set)
            ForceSync = false; // a failed setting keeps a forced update pending
        else
            setError = "[" + std::to_string(code) + "] Setting the system clock failed: " + text;
    }

    ChangeClockStatus([&](TATikkoraClockStatus& Status, TServedSync& Served) {
        Status.Sync = set;
        if (answer) {
            Status.DateTime = DateTime;
            Status.Host = HostName;
            Status.Addr = HostAddr;
            Status.Mode = Mode;
            Status.Diff = static_cast<int32_t>(std::min<int64_t>(difference, std::numeric_limits<int32_t>::max()));
            if (Data)
                Status.Leap = Data->LeapIndicator();
        }
        // What the time server tells its clients: the clock agrees with the last answer, and
        // how closely.
        Served = {};
        if (answer && (set || difference < minDiff)) {
            const TSyncDistance distance = SyncDistance(Data, set ? 0 : difference);
            Served = {true, distance.RootDelay, distance.RootDispersion, GetTickCount64()};
        }
        Status.Save();
    });
    if (!setError.empty())
        LogClient(1, "", "", "ERR", setError);

    ReportToPanels(DateTime, HostName, HostAddr, Mode, ErrorCode, ErrorText);
}

// The panel windows are looked up for every report: a panel started or restarted since the last
// report (another user's, too) gets it, where a window kept from an earlier look-up would miss it.
void TTikkoraService::ReportToPanels(TDateTime DateTime, const std::string& HostName, const std::string& HostAddr,
                                     int Mode, int ErrorCode, const std::string& ErrorText)
{
    std::lock_guard lock(reportLock_);
    Report = {}; // no tail of a longer earlier text stays behind
    Report.DateTime = DateTime;
    PutText(Report.HostName, HostName);
    PutText(Report.HostAddr, HostAddr);
    Report.Mode = Mode;
    Report.ErrorCode = ErrorCode;
    PutText(Report.ErrorText, ErrorText);
    SendCopyDataToClass(PanelClass, 0, std::span(reinterpret_cast<const uint8_t*>(&Report), sizeof Report));
}
