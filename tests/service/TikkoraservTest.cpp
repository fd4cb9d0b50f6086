#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/Paths.h"
#include "os/Registry.h"
#include "rtl/DateTime.h"
#include "service/Tikkoraserv.h"
#include "support/TestEnvironment.h"

namespace {

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

// The worker's registry poll, called as the client thread calls it, without the threads.
class RegistryPoll : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        TATikkoraSettings settings;
        settings.SyncMinDiff = 700;
        ASSERT_TRUE(settings.Save());
        worker = std::make_unique<TTikkoraService>(&owner, TTikkoraPorts{0, 0, 0, 0});
        worker->Initialize();
    }

    void Write(const std::function<void(TRegistry& Reg)>& Change)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        Change(reg);
    }
    void NewStamp(int Step)
    {
        Write([&](TRegistry& Reg) { Reg.WriteInteger("TimeStamp", Reg.ReadInteger("TimeStamp") + Step); });
    }
    bool Exists(const std::string& Name)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly(SettingsKey) && reg.ValueExists(Name);
    }
    int32_t SyncMinDiff()
    {
        int32_t value = 0;
        worker->ReadSettings([&](const TATikkoraSettings& Settings) { value = Settings.SyncMinDiff; });
        return value;
    }
    std::string ClientLog() { return ReadFile(LogStateDir() + "/c" + FormatDateTime("yyyymmdd", Now()) + ".txt"); }

    TComponent owner{nullptr};
    std::unique_ptr<TTikkoraService> worker;
};

TEST_F(RegistryPoll, ADamagedValueKeepsTheSettingsInForceAndIsReportedOnce)
{
    EXPECT_EQ(SyncMinDiff(), 700);
    Write([](TRegistry& Reg) { Reg.WriteString("SyncMinDiff", "not a number"); });
    NewStamp(2);
    worker->CheckConfiguration();
    worker->CheckConfiguration();
    EXPECT_EQ(SyncMinDiff(), 700);
    EXPECT_EQ(Count(ClientLog(), "ERR  The settings could not be loaded; the last ones stay in force"), 1u)
        << ClientLog();

    // Mended and saved again: the next stamp loads it.
    Write([](TRegistry& Reg) { Reg.WriteInteger("SyncMinDiff", 900); });
    NewStamp(4);
    worker->CheckConfiguration();
    EXPECT_EQ(SyncMinDiff(), 900);
    EXPECT_EQ(Count(ClientLog(), "Updating configuration data"), 2u);
}

// The settings may name another log folder at run time: the reload takes it as the start does.
// One that leads through a symbolic link gets nothing, neither a folder made through the link nor
// a line, and the reload says so at once, once, on standard error (and in the system log).
TEST_F(RegistryPoll, ALogFolderThroughALinkNamedByAReloadGetsNothing)
{
    const std::string target = MakeTestFolder("target"); // stands for /etc
    const std::string link = MakeTestFolder("links") + "/log";
    std::filesystem::create_symlink(target, link);
    Write([&](TRegistry& Reg) { Reg.WriteString("LogPath", link + "/Log"); });
    NewStamp(2);
    testing::internal::CaptureStderr();
    worker->CheckConfiguration();
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    worker->LogClient(1, "", "CLIENT", "***", "forged");
    const std::string saidAgain = testing::internal::GetCapturedStderr();

    EXPECT_NE(said.find("The client log " + link + "/Log/c" + FormatDateTime("yyyymmdd", Now()) +
                        ".txt cannot be written (" + link + " is a symbolic link)"),
              std::string::npos)
        << said;
    EXPECT_EQ(Count(said, "\n"), 1u) << said;
    EXPECT_EQ(saidAgain, "");
    EXPECT_TRUE(std::filesystem::is_empty(target));
    EXPECT_EQ(Count(ClientLog(), "Updating configuration data"), 1u) << "written before the reload, where it was";
}

TEST_F(RegistryPoll, UpdateRequestsAreTakenOnceAndDeleted)
{
    const struct {
        std::function<void(TRegistry&)> Write;
        bool Force;
    } cases[] = {
        {[](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 2); }, true},
        {[](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 0); }, true},  // deleted, nothing else
        {[](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 1); }, false}, // a plain request clears a forced one
        {[](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", 5); }, true},
        {[](TRegistry& Reg) { Reg.WriteString("MustUpdate", "2"); }, true}, // of another type: deleted, ignored
        {[](TRegistry& Reg) { Reg.WriteInteger("MustUpdate", -3); }, true},
    };
    for (const auto& c : cases) {
        Write(c.Write);
        worker->CheckConfiguration();
        EXPECT_FALSE(Exists("MustUpdate"));
        EXPECT_EQ(worker->ForceSync, c.Force);
    }
}

} // namespace
