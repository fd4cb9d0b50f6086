// The rules of the "Select Server" dialog: the enabling of its controls, its status text and
// the texts of a test row.

#include <gtest/gtest.h>

#include "panel/SelecthostRules.h"
#include "rtl/DateTime.h"

// Lists every flag, so a failed comparison shows which control differs.
void PrintTo(const THostFormControls& C, std::ostream* Out)
{
    *Out << "test " << C.Test << " edit " << C.Edit << " delete " << C.Delete << " start " << C.Start << " stop "
         << C.Stop << " testEdit " << C.TestEdit << " testDelete " << C.TestDelete << " deleteFailed "
         << C.DeleteFailed << " ok " << C.Ok << " cancel " << C.Cancel;
}

namespace {

// Edit needs exactly one host; OK needs a selection on the page in front and no worker running.
// When stopped with workers still out, every control is off, Cancel included.
TEST(SelecthostRules, Enabling)
{
    struct Case {
        const char* what;
        THostFormFacts facts;
        THostFormControls controls;
    } cases[] = {
        // hosts selected, test rows, tests selected, running, timer, failed, test page
        {"nothing", {0, 0, 0, 0, false, 0, false}, {.Cancel = true}},
        {"one host", {1, 0, 0, 0, false, 0, false}, {.Test = true, .Edit = true, .Delete = true, .Ok = true, .Cancel = true}},
        {"two hosts", {2, 0, 0, 0, false, 0, false}, {.Test = true, .Delete = true, .Ok = true, .Cancel = true}},
        {"test page without selection", {2, 3, 0, 0, false, 0, true},
         {.Test = true, .Delete = true, .Start = true, .Cancel = true}},
        {"idle test, one row selected, failures", {0, 3, 1, 0, false, 2, true},
         {.Start = true, .TestEdit = true, .TestDelete = true, .DeleteFailed = true, .Ok = true, .Cancel = true}},
        {"idle test, two rows selected", {0, 3, 2, 0, false, 0, true},
         {.Start = true, .TestDelete = true, .Ok = true, .Cancel = true}},
        {"running", {1, 3, 1, 2, true, 1, true}, {.Test = true, .Edit = true, .Delete = true, .Stop = true}},
        {"timer on, none running yet", {0, 3, 1, 0, true, 1, true}, {.Stop = true, .Ok = true, .Cancel = true}},
        {"stopped, workers still out", {0, 3, 1, 1, false, 0, true}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostFormControls(c.facts), c.controls) << c.what;
}

// A running worker or the timer being on gives the progress text; stopped workers still out give
// "stopping"; otherwise a failure count, put before its text. Each non-empty text is indented by
// two spaces.
TEST(SelecthostRules, StatusText)
{
    const auto text = [](int Running, bool Timer, int Failed) {
        return HostFormStatusText(Running, Timer, Failed, "progress", "stopping", "failed");
    };
    EXPECT_EQ(text(3, true, 1), "  progress");
    EXPECT_EQ(text(0, true, 1), "  progress");
    EXPECT_EQ(text(2, false, 0), "  stopping");
    EXPECT_EQ(text(0, false, 3), "  3 failed");
    EXPECT_EQ(text(0, false, 0), "");
}

TEST(SelecthostRules, RowTexts)
{
    // Milliseconds show as seconds with three decimals and a decimal comma: 45 gives "0,045".
    for (const auto& [ms, text] : std::initializer_list<std::pair<int, const char*>>{
             {1234, "1,234 sec."}, {45, "0,045 sec."}, {0, "0,000 sec."}, {10000, "10,000 sec."}})
        EXPECT_EQ(ResponseText(ms), text);
    // Milliseconds are dropped, not rounded: 02.999 shows as 02.
    EXPECT_EQ(TimeReceivedText("Time received:", EncodeDateTime(2026, 3, 7, 9, 5, 2, 999)),
              "Time received: 2026-03-07 09:05:02");
}

// The third argument picks the column and true reverses the sign. "SNTP" sorts after "NIST", "de"
// equals "DE", and an empty field sorts before "x".
TEST(SelecthostRules, RowsCompareByColumnWithoutCase)
{
    const std::vector<std::string> a = {"alpha.example", "Zeta", "SNTP", "de", ""};
    const std::vector<std::string> b = {"Beta.example", "eta", "NIST", "DE", "x"};
    EXPECT_LT(CompareHostRows(a, b, 0, false), 0);
    EXPECT_GT(CompareHostRows(a, b, 0, true), 0);
    EXPECT_GT(CompareHostRows(a, b, 1, false), 0);
    EXPECT_GT(CompareHostRows(a, b, 2, false), 0);
    EXPECT_EQ(CompareHostRows(a, b, 3, false), 0) << "the same without regard to case";
    EXPECT_EQ(CompareHostRows(a, b, 3, true), 0);
    EXPECT_LT(CompareHostRows(a, b, 4, false), 0);
}

} // namespace
