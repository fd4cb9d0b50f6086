/*
 * Computes the dialog's rules from plain facts rather than from the form: which controls are
 * enabled, the status text, the response and time texts of a test row, and the order of two rows
 * when the list is sorted.
 */
#include "SelecthostRules.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include "rtl/Format.h"

THostFormControls HostFormControls(const THostFormFacts& Facts)
{
    THostFormControls c;
    c.Test = Facts.HostsSelected >= 1;
    c.Edit = Facts.HostsSelected == 1;
    c.Delete = Facts.HostsSelected >= 1;
    // Start needs an idle test that has rows, and Stop is only for a timer still on, so with
    // Running 2 and the timer off both are false while the workers finish.
    c.Start = Facts.Running == 0 && !Facts.TimerEnabled && Facts.TestRows >= 1;
    c.Stop = !c.Start && Facts.TimerEnabled;
    c.TestEdit = Facts.TestsSelected == 1 && c.Start;
    c.TestDelete = Facts.TestsSelected >= 1 && c.Start;
    c.DeleteFailed = Facts.FailedCount > 0 && c.Start;
    // OK counts the selection of the page on view: with the test page active and no test row
    // selected, OK is off even when hosts are selected.
    c.Ok = Facts.Running <= 0 && (Facts.TestPageActive ? Facts.TestsSelected : Facts.HostsSelected) >= 1;
    c.Cancel = Facts.Running < 1;
    return c;
}

bool TestInProgress(int Running, bool TimerEnabled) { return Running >= 1 || TimerEnabled; }

std::string HostFormStatusText(int Running, bool TimerEnabled, int FailedCount, const std::string& Progress,
                               const std::string& Stopping, const std::string& AddrFailed)
{
    if (TestInProgress(Running, TimerEnabled))
        return "  " + (TimerEnabled ? Progress : Stopping);
    return FailedCount >= 1 ? "  " + std::to_string(FailedCount) + " " + AddrFailed : "";
}

std::string ResponseText(int ResponseMs)
{
    return Format("%d,%.03d sec.", {ResponseMs / 1000, ResponseMs % 1000});
}

std::string TimeReceivedText(const std::string& TimeText, TDateTime ServerTime)
{
    return TimeText + " " + FormatDateTime("yyyy-mm-dd hh:nn:ss", ServerTime);
}

int CompareHostRows(const std::vector<std::string>& A, const std::vector<std::string>& B, int SortColumn,
                    bool Descending)
{
    // Built once, on the first call, with the system locale of that moment.
    static const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const auto text = [&](const std::vector<std::string>& Row) {
        const size_t column = static_cast<size_t>(SortColumn);
        // A row that lacks the column compares as empty text.
        return QString::fromStdString(column < Row.size() ? Row[column] : std::string());
    };
    const int order = collator.compare(text(A), text(B));
    return Descending ? -order : order;
}
