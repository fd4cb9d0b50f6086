// The settings dialog with the time service running (TikkoraSync under the test's own service
// manager, on the simulated clock, in a network of its own): what OK saves, the service takes up,
// and its servers answer as the server-mode page says.

#include "OptionFormFixture.h"
#include "base/Paths.h"
#include "rtl/DateTime.h"
#include "support/Command.h"
#include "support/PrivateNetwork.h"
#include "support/ScmDaemon.h"

namespace {

std::string TodaysLog(const char* Role) { return ReadFile(LogStateDir() + "/" + Role + FormatDateTime("yyyymmdd", Now()) + ".txt"); }

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

// An answer, taken or (the service has not synchronised in this run) refused as not in sync.
bool SntpAnswers()
{
    const TCommandResult ntpdig = RunCommand({"ntpdig", "-t", "2", "127.0.0.1"});
    return ntpdig.ExitCode == 0 || (ntpdig.Out + ntpdig.Err).find("leap not in sync") != std::string::npos;
}

bool TimeAnswers() { return RunCommand({"rdate", "-p", "127.0.0.1"}).ExitCode == 0; }

class OptionsWithService : public PrivateNetworkFirst, public OptionFormTest {
protected:
    void SetUp() override
    {
        if (!Entered)
            GTEST_SKIP() << Why;
        Settings.Flags.reset(fScheduleStartup);
        Settings.HostList().Add("127.0.0.1=0");
        ASSERT_TRUE(Settings.Save());
        scm = std::make_unique<TScmDaemon>();
        const TCommandResult installed = RunCommand({BuildDir() + "/service/TikkoraSync", "-install", "-silent"});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Out << installed.Err;
        ASSERT_EQ(RunCommand({ToolPath("tikkora-sc"), "start", "TikkoraSync"}).ExitCode, 0) << scm->Log();
        ASSERT_TRUE(WaitUntil(10000, [] { return TodaysLog("c").find("Tikkora Client (v") != std::string::npos; }))
            << scm->Log();
    }
    void TearDown() override
    {
        if (scm)
            RunCommand({ToolPath("tikkora-sc"), "stop", "TikkoraSync"});
        scm.reset();
    }

    // Waits for the service to take up the n-th save and for its server log to say Line.
    void WaitForUpdate(size_t N, const std::string& Line)
    {
        ASSERT_TRUE(WaitUntil(10000, [&] {
            return Count(TodaysLog("c"), "Updating configuration data") >= N && TodaysLog("s").find(Line) != std::string::npos;
        })) << TodaysLog("c") << TodaysLog("s");
    }

    std::unique_ptr<TScmDaemon> scm;
};

TEST_F(OptionsWithService, TheServiceServesAsTheServerModePageSays)
{
    EXPECT_FALSE(SntpAnswers());

    // SNTP on.
    ASSERT_EQ(Edit([&] {
                  Click(Form->ServerBtn);
                  Click(Form->ServerSntpBtn);
              }),
              mrOk);
    WaitForUpdate(1, "Listening to RFC2030 SNTP requests on port 123");
    EXPECT_TRUE(SntpAnswers());
    EXPECT_FALSE(TimeAnswers());

    // SNTP off, Time over TCP on.
    ASSERT_EQ(Edit([&] {
                  Click(Form->ServerSntpBtn);
                  Click(Form->ServerTimeBtn);
                  Click(Form->ServerTimeTcpBtn);
              }),
              mrOk);
    WaitForUpdate(2, "Listening to RFC868 Time TCP requests on port 37");
    EXPECT_TRUE(TimeAnswers());
    EXPECT_FALSE(SntpAnswers());
}

} // namespace
