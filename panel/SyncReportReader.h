#pragma once
// What the panel takes from a sync report the service sent (settings/SyncReport.h): copies of
// the fields it shows, so that nothing points into the message once it is handled.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/DateTime.h"

struct TSyncReportFields {
    TDateTime DateTime = 0; // UTC server time of an answer
    std::string HostName;
    int32_t Mode = 0;
    int32_t ErrorCode = 0;
    std::string ErrorText;
};

enum TSyncReportKind {
    rkDropped, // not a report: shorter than the record, or an answer whose time is no date
    rkEmpty,   // no data: the view is only brought up to date
    rkReport,
};

// Reads the record from Data (Size bytes): no data is rkEmpty; fewer bytes than the record
// are dropped; of more, only the record's are read. Each text ends at its first zero byte or
// at the end of its field.
TSyncReportKind ReadSyncReport(const void* Data, size_t Size, TSyncReportFields& Fields);

// Whether a server time is a date the panel can show (years 100 to 9999); the stored result of
// the last update is checked with it too.
bool IsShowableDate(TDateTime Value);
