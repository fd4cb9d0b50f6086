// Which sync reports the panel takes, and what it reads of them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "panel/SyncReportReader.h"
#include "settings/SyncReport.h"

namespace {

// Builds a successful report when ErrorCode is zero, or a failure with the error text "boom"
// otherwise; the zero-initialised record leaves every unset byte zero.
TATikkoraSyncReport Report(int32_t ErrorCode = 0)
{
    TATikkoraSyncReport report{};
    report.DateTime = 46000.5;
    std::strcpy(report.HostName, "ntp.test");
    std::strcpy(report.HostAddr, "127.0.0.2");
    report.Mode = 3;
    report.ErrorCode = ErrorCode;
    std::strcpy(report.ErrorText, ErrorCode ? "boom" : "");
    return report;
}

std::vector<uint8_t> Bytes(const TATikkoraSyncReport& Report, size_t Size)
{
    // Bytes past the record stay 0xEE, so no reader can lean on zero padding. A Size below the
    // record keeps only its first Size bytes: Size 100 copies 100 bytes of it.
    std::vector<uint8_t> bytes(Size, 0xEE);
    std::memcpy(bytes.data(), &Report, std::min(Size, sizeof Report));
    return bytes;
}

TEST(ReadSyncReport, TakesTheRecordOrLongerReadsOnlyTheRecordAndDropsLess)
{
    struct Case {
        size_t Size;
        TSyncReportKind Kind;
    };
    // 495 bytes is dropped and 496 taken, so the reader needs at least 496 bytes and ignores any
    // beyond them, reading the same fields at 497 and 4096.
    const Case cases[] = {{1, rkDropped}, {100, rkDropped}, {495, rkDropped}, {496, rkReport}, {497, rkReport},
                          {4096, rkReport}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(Report(), c.Size);
        TSyncReportFields fields;
        ASSERT_EQ(ReadSyncReport(bytes.data(), bytes.size(), fields), c.Kind) << c.Size;
        if (c.Kind != rkReport)
            continue;
        EXPECT_EQ(fields.DateTime, 46000.5);
        EXPECT_EQ(fields.HostName, "ntp.test");
        EXPECT_EQ(fields.Mode, 3);
        EXPECT_EQ(fields.ErrorCode, 0);
        EXPECT_EQ(fields.ErrorText, "");
    }

    TSyncReportFields fields;
    const uint8_t byte = 0;
    // A null pointer or a zero length reads as empty rather than dropped, even when the length
    // claims a full 496 bytes.
    EXPECT_EQ(ReadSyncReport(nullptr, 0, fields), rkEmpty);
    EXPECT_EQ(ReadSyncReport(nullptr, 496, fields), rkEmpty);
    EXPECT_EQ(ReadSyncReport(&byte, 0, fields), rkEmpty);
}

TEST(ReadSyncReport, TextsEndAtTheirFieldsWhenTheyCarryNoZeroByte)
{
    TATikkoraSyncReport report = Report(1);
    // Filling whole fields leaves no terminating zero, so the expected texts stop at the field
    // widths of 200 and 260 characters.
    std::memset(report.HostName, 'h', sizeof report.HostName);
    std::memset(report.ErrorText, 'e', sizeof report.ErrorText);
    const std::vector<uint8_t> bytes = Bytes(report, 600); // bytes beyond the record are not zero either
    TSyncReportFields fields;
    ASSERT_EQ(ReadSyncReport(bytes.data(), bytes.size(), fields), rkReport);
    EXPECT_EQ(fields.HostName, std::string(200, 'h'));
    EXPECT_EQ(fields.ErrorText, std::string(260, 'e'));
    EXPECT_EQ(fields.ErrorCode, 1);
}

TEST(ReadSyncReport, AnAnswerWhoseTimeIsNoDateIsDropped)
{
    // NaN, infinity, huge magnitudes and 2958466.0 all lie outside the dates the DateTime tests
    // count as valid.
    for (double time : {std::nan(""), double(INFINITY), -1e300, 1e300, 2958466.0}) {
        TATikkoraSyncReport answer = Report();
        answer.DateTime = time;
        TSyncReportFields fields;
        EXPECT_EQ(ReadSyncReport(&answer, sizeof answer, fields), rkDropped) << time;
        // A failure's time is not shown, so a failure report stays.
        TATikkoraSyncReport failure = Report(4);
        failure.DateTime = time;
        EXPECT_EQ(ReadSyncReport(&failure, sizeof failure, fields), rkReport) << time;
    }
}

} // namespace
