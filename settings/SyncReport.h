#pragma once
// The sync report: the record the time service sends to every running panel after each query
// (as WM_COPYDATA, dwData 0, cbData 496). Integers little-endian; texts 8-bit, each ended by a
// zero byte within its field (a reader takes a text up to its first zero byte only).

#include <bit>
#include <cstddef>
#include <cstdint>

#include "rtl/DateTime.h"

struct TATikkoraSyncReport {
    TDateTime DateTime;   // UTC server time for an answer; the time of the failure otherwise
    char HostName[200];   // the host as written in the host list
    char HostAddr[20];    // the address the query went to
    int32_t Mode;         // host protocol code
    int32_t ErrorCode;    // 0 for an answer, otherwise the failure's code
    char ErrorText[260];  // the failure's text
};

static_assert(std::endian::native == std::endian::little, "the record is little-endian");
static_assert(sizeof(TATikkoraSyncReport) == 496);
static_assert(offsetof(TATikkoraSyncReport, HostName) == 8 && offsetof(TATikkoraSyncReport, HostAddr) == 208 &&
              offsetof(TATikkoraSyncReport, Mode) == 228 && offsetof(TATikkoraSyncReport, ErrorCode) == 232 &&
              offsetof(TATikkoraSyncReport, ErrorText) == 236);
