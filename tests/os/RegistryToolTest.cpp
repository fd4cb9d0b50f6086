#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>

#include "base/Paths.h"
#include "os/Registry.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

const std::string SettingsKey = std::string("HKLM\\") + SettingsHivePath;

TCommandResult Reg(std::vector<std::string> Args)
{
    Args.insert(Args.begin(), ToolPath("tikkora-reg"));
    return RunCommand(Args);
}

class RegistryTool : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
    }
};

TEST_F(RegistryTool, RoundTripsEveryValueType)
{
    struct Case {
        const char* type;
        std::string entered, shown;
        TRegValueData stored;
    };
    const std::vector<Case> cases = {
        {"REG_SZ", "pool.example=0", "pool.example=0", {REG_SZ, "pool.example=0"}},
        {"REG_EXPAND_SZ", "%HOME%/log", "%HOME%/log", {REG_EXPAND_SZ, "%HOME%/log"}},
        {"REG_DWORD", "0x2000000", "0x2000000", {REG_DWORD, std::string("\0\0\0\2", 4)}},
        {"REG_DWORD", "-1", "0xffffffff", {REG_DWORD, "\xFF\xFF\xFF\xFF"}},
        {"REG_DWORD", "4294967295", "0xffffffff", {REG_DWORD, "\xFF\xFF\xFF\xFF"}},
        {"REG_BINARY", "00ff10Ab", "00FF10AB", {REG_BINARY, std::string("\0\xFF\x10\xAB", 4)}},
        {"REG_BINARY", "", "", {REG_BINARY, ""}},
        {"REG_MULTI_SZ", "first\\0second text", "first\\0second text", {REG_MULTI_SZ, std::string("first\0second text\0\0", 19)}},
        {"REG_NONE", "01", "01", {REG_NONE, "\1"}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " " + c.entered;
        ASSERT_EQ(Reg({"add", SettingsKey, "-v", "Value", "-t", c.type, "-d", c.entered}).ExitCode, 0) << what;
        const TCommandResult query = Reg({"query", SettingsKey, "-v", "Value"});
        EXPECT_EQ(query.ExitCode, 0) << what;
        EXPECT_EQ(query.Out, "HKEY_LOCAL_MACHINE\\" + std::string(SettingsHivePath) + "\n    Value    " + c.type +
                                 "    " + c.shown + "\n")
            << what;
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        TRegValueData stored;
        ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + SettingsHivePath) && reg.ReadRawValue("Value", stored));
        EXPECT_EQ(stored.Type, c.stored.Type) << what;
        EXPECT_EQ(stored.Data, c.stored.Data) << what;
    }
}

TEST_F(RegistryTool, ListsValuesAndSubkeysAndDeletes)
{
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\T\\Window", "-v", "Left", "-t", "REG_DWORD", "-d", "10"}).ExitCode, 0);
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\T", "-v", "", "-d", "default"}).ExitCode, 0);
    EXPECT_EQ(Reg({"list", "HKEY_CURRENT_USER\\Software\\T"}).Out,
              "HKEY_CURRENT_USER\\Software\\T\n    (Default)    REG_SZ    default\n\n"
              "HKEY_CURRENT_USER\\Software\\T\\Window\n");

    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T\\Window", "-v", "Left"}).ExitCode, 0);
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T\\Window", "-v", "Left"}).ExitCode, 1);
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T"}).ExitCode, 0);
    const TCommandResult gone = Reg({"list", "HKCU\\Software\\T\\Window"});
    EXPECT_EQ(gone.ExitCode, 1);
    EXPECT_EQ(gone.Err, "tikkora-reg: cannot open HKEY_CURRENT_USER\\Software\\T\\Window\n");
}

TEST_F(RegistryTool, BadInputGetsAMessageAndExitStatus2)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"query", "HKXX\\Software"}, "unknown root key \"HKXX\""},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_BINARY", "-d", "0g"}, "not hexadecimal data"},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_BINARY", "-d", "abc"}, "two digits per byte"},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_WORD", "-d", "1"}, "unknown value type \"REG_WORD\""},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_DWORD", "-d", "4294967296"}, "not a REG_DWORD number"},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_DWORD", "-d", "12abc"}, "not a REG_DWORD number"},
        {{"add", "HKCU\\T", "-v", "V", "-t", "REG_DWORD"}, "not a REG_DWORD number"},
        {{"add", "HKCU\\T", "-d", "1"}, "-t and -d belong to add with -v"},
        {{"add", "HKCU\\T", "-v"}, "option -v needs an argument"},
        {{"add", "HKCU\\T", "--force"}, "unknown option"},
        {{"copy", "HKCU\\T"}, "unknown command \"copy\""},
        {{"list"}, "a command and a key are needed"},
    };
    for (const auto& [args, message] : cases) {
        const TCommandResult result = Reg(args);
        EXPECT_EQ(result.ExitCode, 2) << args[0] << " " << (args.size() > 1 ? args.back() : "");
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    }
    EXPECT_FALSE(TRegistry().KeyExists("\\T")) << "bad input must change nothing";

    const TCommandResult help = Reg({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("Usage: tikkora-reg COMMAND KEY"), std::string::npos);
}

// Another user runs a command on this test's stores (the state folder must let them in).
class RegistryRights : public RegistryTool {
protected:
    void SetUp() override
    {
        RegistryTool::SetUp();
        chmod(TestStateRoot().c_str(), 0755);
        if (std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "setpriv is missing";
    }
};

TEST_F(RegistryRights, AnOutsiderCanNeitherReadNorWriteTheSettings)
{
    ASSERT_EQ(Reg({"add", SettingsKey, "-v", "Flags", "-t", "REG_DWORD", "-d", "1"}).ExitCode, 0);
    const std::string before = Reg({"list", SettingsKey}).Out;
    const auto asNobody = [](std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", ToolPath("tikkora-reg")});
        return RunCommand(args);
    };

    const TCommandResult write = asNobody({"add", SettingsKey, "-v", "Flags", "-t", "REG_DWORD", "-d", "2"});
    EXPECT_EQ(write.ExitCode, 3);
    EXPECT_EQ(write.Err, "tikkora-reg: cannot open HKEY_LOCAL_MACHINE\\" + std::string(SettingsHivePath) +
                             " for writing\n");
    EXPECT_EQ(asNobody({"query", SettingsKey}).ExitCode, 1);
    EXPECT_EQ(asNobody({"add", "HKLM\\Software\\TikkoraSync", "-v", "X"}).ExitCode, 3);
    EXPECT_EQ(Reg({"list", SettingsKey}).Out, before);
}

// The group "tikkora" exists only inside a private mount namespace of the test, where a copy
// of /etc/group that names it is mounted over the machine's.
TEST_F(RegistryRights, TikkoraMembersWriteTheSettingsAndOnlyReadTheMachineStore)
{
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a private mount namespace here (unshare -m)";
    gid_t gid = 4242;
    while (getgrgid(gid))
        ++gid;
    const std::string folder = MakeTestFolder("group");
    std::ifstream machineGroups("/etc/group");
    std::ofstream groups(folder + "/group");
    groups << machineGroups.rdbuf() << "tikkora:x:" << gid << ":\n";
    groups.close();

    const std::string reg = ShellQuote(ToolPath("tikkora-reg"));
    const std::string settings = ShellQuote(SettingsKey);
    const std::string member = "setpriv --reuid nobody --regid " + std::to_string(gid) + " --clear-groups " + reg;
    const std::string outsider = "setpriv --reuid nobody --regid nogroup --clear-groups " + reg;
    std::ofstream script(folder + "/script");
    script << "mount --bind " << folder << "/group /etc/group || exit 90\n"
           << reg << " add 'HKLM\\Software\\TikkoraSync' -v PassPhrase -d Phrase || exit 91\n"
           << reg << " add " << settings << " -v Flags -t REG_DWORD -d 1 || exit 92\n"
           << member << " add " << settings << " -v Flags -t REG_DWORD -d 2 || exit 1\n"
           << member << " query 'HKLM\\Software\\TikkoraSync' -v PassPhrase | grep -q Phrase || exit 2\n"
           << member << " add 'HKLM\\Software\\TikkoraSync' -v PassPhrase -d Other; [ $? = 3 ] || exit 3\n"
           << outsider << " query " << settings << "; [ $? = 1 ] || exit 4\n"
           << outsider << " query 'HKLM\\Software\\TikkoraSync'; [ $? = 1 ] || exit 5\n";
    script.close();

    const TCommandResult run = RunCommand({"unshare", "-m", "sh", folder + "/script"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    struct stat st {};
    ASSERT_EQ(stat((MachineStateDir() + "/settings/settings.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_NE(Reg({"query", SettingsKey, "-v", "Flags"}).Out.find("0x2"), std::string::npos);
}

} // namespace
