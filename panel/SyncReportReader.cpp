/*
 * Copies a sync report out of a raw message. It checks the size first, copies the record with
 * memcpy so Data need not be aligned, and checks the report's time. Only then does it copy each
 * field into Fields, turning each text field into a string that ends at its first zero byte.
 */
#include "SyncReportReader.h"

#include <cmath>
#include <cstring>

#include "settings/SyncReport.h"

namespace {

template <size_t N>
std::string FieldText(const char (&Field)[N])
{
    return std::string(Field, strnlen(Field, N));
}

} // namespace

// 0100-01-01 to 9999-12-31, the dates the class library can show.
bool IsShowableDate(TDateTime Value)
{
    return std::isfinite(Value) && Value >= -657434.0 && Value < 2958466.0;
}

TSyncReportKind ReadSyncReport(const void* Data, size_t Size, TSyncReportFields& Fields)
{
    if (!Data || Size == 0)
        return rkEmpty;
    if (Size < sizeof(TATikkoraSyncReport))
        return rkDropped;
    TATikkoraSyncReport report;
    std::memcpy(&report, Data, sizeof report);
    // Only answers (ErrorCode zero or below) need a showable time; an error report is kept
    // whatever its time.
    if (report.ErrorCode <= 0 && !IsShowableDate(report.DateTime))
        return rkDropped;
    Fields.DateTime = report.DateTime;
    Fields.HostName = FieldText(report.HostName);
    Fields.Mode = report.Mode;
    Fields.ErrorCode = report.ErrorCode;
    Fields.ErrorText = FieldText(report.ErrorText);
    return rkReport;
}
