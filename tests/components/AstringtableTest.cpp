// A program's look-up of its messages: the table's text; for a key the table lacks, a report and
// the built-in English text (without a table, only a key the built-in text lacks is reported); the
// report written once per key to standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/Astringtable.h"

namespace {

TEST(LookUpMessage, TheTablesTextOrForAKeyItLacksAReportAndTheBuiltInText)
{
    const std::vector<std::string> builtIn = {"SAVE_CAPTION=Save", "TEST_TIME=Time received:"};
    TAStringTable table(nullptr);
    table.Data().Add("save_caption=Speichern");
    table.Data().Add("EMPTY=");
    std::vector<std::string> reported;
    SetMissingMessageHandler([&](const std::string& Key) { reported.push_back(Key); });
    struct {
        const TAStringTable* Table;
        const char* Key;
        const char* Text;
        bool Reported;
    } const cases[] = {
        {&table, "SAVE_CAPTION", "Speichern", false},
        {&table, "EMPTY", "", false},
        {&table, "Test_Time", "Time received:", true},
        {&table, "NO_SUCH_KEY", "", true},
        {nullptr, "SAVE_CAPTION", "Save", false},
        {nullptr, "NO_SUCH_KEY", "", true},
    };
    for (const auto& c : cases) {
        reported.clear();
        EXPECT_EQ(LookUpMessage(c.Table, builtIn, c.Key), c.Text) << c.Key;
        EXPECT_EQ(reported, c.Reported ? std::vector<std::string>{c.Key} : std::vector<std::string>{}) << c.Key;
    }
    SetMissingMessageHandler(nullptr);
}

TEST(LookUpMessage, WithoutAHandlerEachMissingKeyIsWrittenOnce)
{
    testing::internal::CaptureStderr();
    for (const char* key : {"GONE_ONE", "GONE_TWO", "gone_one", "GONE_ONE"})
        ReportMissingMessage(key);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "components_tests: no message text for GONE_ONE\n"
                       "components_tests: no message text for GONE_TWO\n");
}

} // namespace
