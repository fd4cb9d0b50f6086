#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Paths.h"
#include "os/Registry.h"
#include "rtl/Exceptions.h"
#include "support/TestEnvironment.h"

namespace {

const std::string Settings = std::string("\\") + SettingsHivePath;

// Every test on stores of its own.
class Registry : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    TRegistry reg;
};

unsigned ModeOf(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraTest", true));
    reg.WriteString("Item0", "a");
    reg.WriteString("ITEM0", "b");
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Item0"});
    EXPECT_EQ(reg.ReadString("item0"), "b");

    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\tikkoratest", false));
    EXPECT_EQ(reg.ReadString("Item0"), "b");
    ASSERT_TRUE(reg.OpenKey("\\software", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"TikkoraTest"});
}

TEST_F(Registry, ValuesKeepCreationOrderAndSubkeysSortWithoutCase)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\Order", true));
    for (const char* name : {"b", "a", "C"})
        reg.WriteInteger(name, 1);
    reg.WriteString("a", "rewritten, same place");
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"b", "a", "C"}));
    reg.DeleteValue("b");
    reg.WriteInteger("b", 2);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"a", "C", "b"}));

    for (const char* name : {"b", "A", "c", "_"})
        ASSERT_TRUE(reg.OpenKey("\\Software\\Order\\" + std::string(name), true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Order", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "b", "c", "_"}));
}

TEST_F(Registry, TypedReadsCheckTypeAndSize)
{
    struct Case {
        const char* what;
        std::optional<TRegValueData> stored; // of the value "V"
        std::function<std::string(TRegistry&)> read;
        std::string expected; // the result, or the error's message
    };
    const auto integer = [](TRegistry& r) { return std::to_string(r.ReadInteger("V")); };
    const auto text = [](TRegistry& r) { return r.ReadString("V"); };
    const auto dateTime = [](TRegistry& r) { return std::to_string(r.ReadDateTime("V")); };
    const auto binary = [](TRegistry& r) {
        char buffer[248];
        return std::to_string(r.ReadBinaryData("V", buffer, sizeof buffer));
    };
    const std::string badType = "Invalid data type for 'V'";
    const std::string missing = "Failed to get data for 'V'";
    const std::string oneAndAHalf("\0\0\0\0\0\0\xF8\x3F", 8); // 1.5 as a little-endian double
    const std::vector<Case> cases = {
        {"dword all ones is -1", TRegValueData{REG_DWORD, "\xFF\xFF\xFF\xFF"}, integer, "-1"},
        {"dword little-endian", TRegValueData{REG_DWORD, std::string("\x01\x02\0\0", 4)}, integer, "513"},
        {"integer from text", TRegValueData{REG_SZ, "1"}, integer, badType},
        {"integer from 4 binary bytes", TRegValueData{REG_BINARY, "\1\0\0\0"}, integer, badType},
        {"integer missing", std::nullopt, integer, missing},
        {"text cut at its first zero", TRegValueData{REG_SZ, std::string("ab\0cd", 5)}, text, "ab"},
        {"expand text not expanded", TRegValueData{REG_EXPAND_SZ, "%HOME%"}, text, "%HOME%"},
        {"text from dword", TRegValueData{REG_DWORD, "\1\0\0\0"}, text, badType},
        {"text missing is empty", std::nullopt, text, ""},
        {"date-time of 8 bytes", TRegValueData{REG_BINARY, oneAndAHalf}, dateTime, "1.500000"},
        {"date-time of 7 bytes", TRegValueData{REG_BINARY, oneAndAHalf.substr(0, 7)}, dateTime, badType},
        {"date-time from text", TRegValueData{REG_SZ, "12345678"}, dateTime, badType},
        {"date-time missing", std::nullopt, dateTime, missing},
        {"binary that fits", TRegValueData{REG_BINARY, std::string(248, 'x')}, binary, "248"},
        {"binary too long", TRegValueData{REG_BINARY, std::string(249, 'x')}, binary, badType},
        {"binary of REG_NONE", TRegValueData{REG_NONE, "ab"}, binary, "2"},
        {"binary from text", TRegValueData{REG_SZ, "ab"}, binary, badType},
        {"binary missing is 0", std::nullopt, binary, "0"},
    };
    ASSERT_TRUE(reg.OpenKey("\\Software\\Types", true));
    for (const Case& c : cases) {
        reg.DeleteValue("V");
        if (c.stored)
            reg.WriteRawValue("V", *c.stored);
        std::string result;
        try {
            result = c.read(reg);
        } catch (const ERegistryException& e) {
            result = e.Message();
        }
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST_F(Registry, WritesStoreWindowsByteForms)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\Forms", true));
    reg.WriteInteger("Dword", -2);
    reg.WriteDateTime("When", 1.5);
    reg.WriteExpandString("Expand", "%HOME%");
    const unsigned char bytes[] = {0, 1, 255};
    reg.WriteBinaryData("Bytes", bytes, sizeof bytes);

    TRegValueData value;
    ASSERT_TRUE(reg.ReadRawValue("Dword", value));
    EXPECT_EQ(value.Type, REG_DWORD);
    EXPECT_EQ(value.Data, "\xFE\xFF\xFF\xFF");
    ASSERT_TRUE(reg.ReadRawValue("When", value));
    EXPECT_EQ(value.Type, REG_BINARY);
    EXPECT_EQ(value.Data, std::string("\0\0\0\0\0\0\xF8\x3F", 8));
    EXPECT_EQ(reg.GetDataType("Expand"), rdExpandString);
    EXPECT_EQ(reg.GetDataType("Bytes"), rdBinary);
    EXPECT_EQ(reg.GetDataSize("Bytes"), 3);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
}

TEST_F(Registry, OpeningIsAResultNeverAnException)
{
    EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly(Settings));
    EXPECT_FALSE(reg.KeyExists(Settings));
    EXPECT_FALSE(reg.ValueExists("Anything"));
    EXPECT_EQ(ModeOf(MachineStateDir() + "/settings/settings.db"), 0u) << "a read must not create a store";

    ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", true));
    EXPECT_TRUE(reg.KeyExists("\\Software\\A"));
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    ASSERT_TRUE(reg.OpenKey("A\\B", false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\A\\B");
    EXPECT_TRUE(reg.KeyExists("\\Software")); // absolute while a key is open
}

TEST_F(Registry, AReadOnlyOpenRefusesWrites)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\ReadOnly", true));
    reg.WriteInteger("Kept", 1);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\ReadOnly"));
    EXPECT_EQ(reg.ReadInteger("Kept"), 1);
    EXPECT_THROW(reg.WriteInteger("Kept", 2), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue("Kept"));
    EXPECT_EQ(reg.ReadInteger("Kept"), 1);
}

TEST_F(Registry, DeleteKeyTakesSubkeysAndValuesAndStalesOpenHandles)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\B\\C", true));
    reg.WriteString("Deep", "x");
    TRegistry holder;
    holder.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(holder.OpenKey("\\Software\\Tree\\B", false));
    holder.WriteString("Mid", "y");

    EXPECT_TRUE(reg.DeleteKey("\\Software\\Tree"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Tree\\B\\C"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Tree"));
    EXPECT_FALSE(holder.ValueExists("Mid"));
    EXPECT_THROW(holder.WriteString("Mid", "z"), ERegistryException);

    ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\B", true));
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_FALSE(reg.DeleteKey("\\")) << "the top key of a root stays";
}

TEST_F(Registry, HivesAreStoresOfTheirOwnWithTheirRights)
{
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Services\\TikkoraSync", true));
    reg.WriteString("ImagePath", "/usr/sbin/TikkoraSync");
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    reg.WriteInteger("Flags", 1);
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\TikkoraSync\\Window", true));
    user.WriteInteger("Left", 10);

    const std::string machine = MachineStateDir();
    EXPECT_EQ(ModeOf(machine + "/machine.db"), 0640u);
    EXPECT_EQ(ModeOf(machine + "/settings"), 02770u);
    EXPECT_EQ(ModeOf(machine + "/settings/settings.db"), 0660u);
    EXPECT_EQ(ModeOf(machine + "/settings/settings.db-wal"), 0660u);
    EXPECT_EQ(ModeOf(UserStateDir()), 0700u);
    EXPECT_EQ(ModeOf(UserStateDir() + "/user.db"), 0600u);

    // The settings key is listed under the service's key, and outlives it.
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Services\\TikkoraSync", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Settings"});
    EXPECT_TRUE(reg.DeleteKey("\\System\\CurrentControlSet\\Services\\TikkoraSync"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(Settings));
    EXPECT_EQ(reg.ReadInteger("Flags"), 1);

    // Deleting the settings key itself empties its store; creating it again starts afresh.
    EXPECT_TRUE(reg.DeleteKey(Settings));
    EXPECT_FALSE(reg.KeyExists(Settings));
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    EXPECT_FALSE(reg.ValueExists("Flags"));
}

TEST_F(Registry, AWriteTransactionCommitsAllOrNothing)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    {
        TRegistryTransaction transaction(reg, rtmWrite);
        reg.WriteInteger("One", 1);
        TRegistry hosts; // another object of this thread joins the transaction
        hosts.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(hosts.OpenKey(Settings + "\\Hosts", true));
        hosts.WriteString("Item0", "a=0");
    } // no commit: rolled back
    EXPECT_FALSE(reg.ValueExists("One"));
    EXPECT_FALSE(reg.KeyExists(Settings + "\\Hosts"));

    {
        TRegistryTransaction transaction(reg, rtmWrite);
        reg.WriteInteger("One", 1);
        reg.WriteInteger("Two", 2);
        transaction.Commit();
    }
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(Registry, AReadTransactionSeesOneSnapshot)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    reg.WriteInteger("Value", 1);
    const auto writeFromAnotherThread = [](int value) {
        std::thread([value] {
            TRegistry other;
            other.SetRootKey(HKEY_LOCAL_MACHINE);
            if (other.OpenKey(Settings, false))
                other.WriteInteger("Value", value);
        }).join();
    };
    {
        TRegistryTransaction snapshot(reg, rtmRead);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        writeFromAnotherThread(2);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        snapshot.Commit();
    }
    EXPECT_EQ(reg.ReadInteger("Value"), 2);
}

TEST_F(Registry, WritersWaitForEachOtherInsteadOfFailing)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    std::atomic<bool> written = false;
    std::string error;
    std::thread other;
    {
        TRegistryTransaction transaction(reg, rtmWrite);
        reg.WriteInteger("Value", 1);
        other = std::thread([&] {
            TRegistry second;
            second.SetRootKey(HKEY_LOCAL_MACHINE);
            try {
                if (second.OpenKey(Settings, false))
                    second.WriteInteger("Value", 2);
            } catch (const ERegistryException& e) {
                error = e.Message();
            }
            written = true;
        });
        usleep(300000);
        EXPECT_FALSE(written) << "the second writer must wait for the lock";
        transaction.Commit();
    }
    other.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(reg.ReadInteger("Value"), 2);
}

} // namespace
