// The service's sync reports and the display of a server time.

#include <cstdlib>

#include "Main.h"
#include "MainMessages.h"
#include "components/Astringtable.h"
#include "MainTimeText.h"
#include "SyncReportReader.h"
#include "base/Clock.h"
#include "components/Adigitaldisplay.h"
#include "os/Sound.h"
#include "os/WindowMessages.h"
#include "rtl/Timer.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

void PlaySoundFile(const std::string& FileName)
{
    if (!FileName.empty())
        PlaySound(FileName.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

} // namespace

void TTikkoraPanel::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_COPYDATA)
        WMCopyData(Message);
    else
        TSkinnedForm::WndProc(Message);
}

void TTikkoraPanel::WMCopyData(TMessage& Message)
{
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    if (!data)
        return;
    // Copies of the fields: a message box below runs a loop in which the next report may come.
    TSyncReportFields report;
    const TSyncReportKind kind = ReadSyncReport(data->lpData, data->cbData, report);
    if (kind == rkDropped)
        return;
    UpdateGuardTimer->SetEnabled(false);
    SetLit(ServerActiveLabel, true);
    if (kind == rkReport && report.ErrorCode <= 0) {
        LastSync = report.DateTime;
        ShowServerTime(report.HostName, report.Mode, 0, LastSync, true);
        if (Settings->Flags[fSuccessSound])
            PlaySoundFile(Settings->SuccessSound);
        if (Settings->Flags[fSuccessMessage])
            ShowInformation(FormatMessage(MessageText("MSG_SYNC_SUCCESS"), {report.HostName}));
    } else if (kind == rkReport) {
        // The report's own text where the code has no message.
        const auto errorText = [this, key = ErrorMessageKey(report.ErrorCode), own = report.ErrorText] {
            return key.empty() ? own : MessageText(key);
        };
        const std::string text = errorText();
        SetLit(ServerErrorLabel, true);
        ShowStatus([errorText] { return "  " + errorText(); });
        if (Settings->Flags[fErrorSound])
            PlaySoundFile(Settings->ErrorSound);
        if (Settings->Flags[fErrorMessage])
            ShowInformation(FormatMessage(MessageText("MSG_SYNC_FAILED"), {report.HostName}) + "\r\n\r\n" + text);
    }
    ApplyViewFlags();
}

void TTikkoraPanel::ShowServerTime(const std::string& Host, int32_t Mode, int32_t Diff, TDateTime ServerTime,
                                   bool FromReport)
{
    if (ServerTime == 0)
        return;
    // In the local time of that moment, so that a time from before a change of daylight saving
    // shows as the clock showed it then.
    const int64_t serverUtc = DateTimeToUnixMs(ServerTime);
    const TDateTime local = UtcMsToLocalDateTime(serverUtc);
    ServerDateDisplay->SetCaption(FormatDateTime(datePicture_, local));
    ServerTimeDisplay->SetCaption(FormatDateTime(timePicture_, local));
    const std::string protocol = ProtocolName(Mode);
    trayHintDetail_ =
        ServerDateDisplay->Caption() + " " + ServerTimeDisplay->Caption() + "\r\n" + protocol + ": " + Host;

    // A stored difference is signed; one computed here is the time between then and now.
    const int64_t difference = Diff != 0 ? Diff : std::abs(serverUtc - ClockUtcMilliseconds());
    const int64_t magnitude = difference < 0 ? -difference : difference;
    const TDifferenceText text = DifferenceText(difference);
    DiffDisplay->SetCaption(text.Text);
    unitKey_ = text.UnitKey;
    ShowReportTexts();

    ShowStatus([status = protocol + ": " + Host] { return status; });
    SetLit(ServerErrorLabel, false);

    const TATikkoraFlags& flags = Settings->Flags;
    const bool withinLimits = WithinSyncLimits(magnitude, Settings->SyncMinDiff, Settings->SyncMaxDiff);
    if (flags[fDiffWarning] && FromReport && magnitude / 60000 >= Settings->MaxDiffTime) {
        WarningShown = true;
        const TMinutesMessage message =
            MinutesOrHoursMessage("MSG_DIFF_MINUTES", "MSG_DIFF_HOURS", Settings->MaxDiffTime);
        const std::string action = flags[fSyncClock] && withinLimits ? "MSG_SYNC_AUTO" : "MSG_SYNC_CHECK";
        ShowInformation(FormatMessage(MessageText(message.Key), {message.Value}) + " " + MessageText(action));
    }
    if (flags[fSyncClock]) {
        SetLit(LocalSyncLabel, true);
        SetLit(DiffSyncLabel, withinLimits);
        WarningShown = false;
    }
}
