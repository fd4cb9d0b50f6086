/*
 * These tests run the tikkora-reg tool as a child process and check its exit status, its standard
 * output and its error text; one test also reads the stored bytes back through TRegistry. Each
 * test starts from a fresh state folder. RegistryRights runs commands as the user nobody through
 * setpriv, and RegistryGroup goes further: it runs shell scripts in a private mount namespace
 * where a group named tikkora exists. Across the tests, exit 0 is success, 1 means a key or value
 * is not there, 2 means bad input and 3 means access was denied.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <unistd.h>
#include <sys/stat.h>

#include "base/Paths.h"
#include "os/Registry.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

// The key uses the short root HKLM, which the tool accepts; its output always prints the long form
// HKEY_LOCAL_MACHINE.
const std::string SettingsKey = std::string("HKLM\\") + SettingsHivePath;

// Args is taken by value, so putting the tool's path in front as argv[0] leaves the caller's
// vector unchanged.
TCommandResult Reg(std::vector<std::string> Args)
{
    Args.insert(Args.begin(), ToolPath("tikkora-reg"));
    return RunCommand(Args);
}

class RegistryTool : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder keeps stores from earlier tests out of this one; the check that bad input
        // left HKCU\T absent depends on this.
        UseFreshStateFolder();
    }
};

TEST_F(RegistryTool, RoundTripsEveryValueType)
{
    // entered is what -d receives, shown is how query prints it, and stored is the raw type and
    // bytes that TRegistry reads back.
    struct Case {
        const char* type;
        std::string entered, shown;
        TRegValueData stored;
    };
    // Worked cases: "0x2000000" is stored little-endian as 00 00 00 02; "-1" and "4294967295" both
    // store FF FF FF FF and print as 0xffffffff. Binary hex is printed in uppercase. For
    // REG_MULTI_SZ, the typed \0 splits the strings, and each string is NUL-terminated plus a
    // final NUL: 6 + 12 + 1 = 19 bytes.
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
    // Every case writes the same name "Value", so each add overwrites the last one and the query
    // sees only the current case.
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " " + c.entered;
        ASSERT_EQ(Reg({"add", SettingsKey, "-v", "Value", "-t", c.type, "-d", c.entered}).ExitCode, 0) << what;
        const TCommandResult query = Reg({"query", SettingsKey, "-v", "Value"});
        EXPECT_EQ(query.ExitCode, 0) << what;
        // A query prints the key line, then four spaces, the name, the type and the data, each
        // separated by four spaces.
        EXPECT_EQ(query.Out, "HKEY_LOCAL_MACHINE\\" + std::string(SettingsHivePath) + "\n    Value    " + c.type +
                                 "    " + c.shown + "\n")
            << what;
        // Reading through TRegistry checks the bytes the store really holds, independent of how
        // the tool formats them.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        TRegValueData stored;
        // ASSERT stops the loop if the key cannot be opened, instead of comparing an empty result.
        ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + SettingsHivePath) && reg.ReadRawValue("Value", stored));
        EXPECT_EQ(stored.Type, c.stored.Type) << what;
        EXPECT_EQ(stored.Data, c.stored.Data) << what;
    }
}

TEST_F(RegistryTool, ListsValuesAndSubkeysAndDeletes)
{
    // Adding to Window creates Software\T on the way, so T ends up with one subkey.
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\T\\Window", "-v", "Left", "-t", "REG_DWORD", "-d", "10"}).ExitCode, 0);
    // An empty -v names the default value, which is listed as (Default); with no -t the type is
    // REG_SZ.
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\T", "-v", "", "-d", "default"}).ExitCode, 0);
    // list prints the key's values, then a blank line, then the full path of each subkey.
    EXPECT_EQ(Reg({"list", "HKEY_CURRENT_USER\\Software\\T"}).Out,
              "HKEY_CURRENT_USER\\Software\\T\n    (Default)    REG_SZ    default\n\n"
              "HKEY_CURRENT_USER\\Software\\T\\Window\n");

    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T\\Window", "-v", "Left"}).ExitCode, 0);
    // The value is already gone, so the second delete exits 1 rather than 0.
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T\\Window", "-v", "Left"}).ExitCode, 1);
    // Deleting with no -v removes the whole key together with its subkey Window, so the list below
    // cannot open it.
    EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T"}).ExitCode, 0);
    const TCommandResult gone = Reg({"list", "HKCU\\Software\\T\\Window"});
    EXPECT_EQ(gone.ExitCode, 1);
    EXPECT_EQ(gone.Err, "tikkora-reg: cannot open HKEY_CURRENT_USER\\Software\\T\\Window\n");
}

TEST_F(RegistryTool, NamesEveryRoot)
{
    const std::string uid = std::to_string(getuid());
    ASSERT_EQ(Reg({"add", "HKCR\\.tik", "-v", "", "-d", "Tikkora.Profile"}).ExitCode, 0);
    // A key added under HKCR can be read back through HKLM\Software\Classes.
    EXPECT_EQ(Reg({"query", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.tik"}).Out,
              "HKEY_LOCAL_MACHINE\\Software\\Classes\\.tik\n    (Default)    REG_SZ    Tikkora.Profile\n");
    EXPECT_EQ(Reg({"query", "HKEY_CLASSES_ROOT\\.tik"}).Out,
              "HKEY_CLASSES_ROOT\\.tik\n    (Default)    REG_SZ    Tikkora.Profile\n");
    // HKU followed by the caller's uid reaches the same store as HKCU, as the query on the next
    // line shows.
    ASSERT_EQ(Reg({"add", "HKU\\" + uid + "\\Software\\T", "-v", "V", "-d", "mine"}).ExitCode, 0);
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\T"}).Out, "HKEY_CURRENT_USER\\Software\\T\n    V    REG_SZ    mine\n");
    // This fresh state holds only the caller's own uid under HKEY_USERS.
    EXPECT_EQ(Reg({"list", "HKEY_USERS"}).Out, "HKEY_USERS\n\nHKEY_USERS\\" + uid + "\n");
    // "Software" is not a user under HKU, so the key cannot be opened and the tool exits 1, not 2.
    const TCommandResult nowhere = Reg({"add", "HKU\\Software\\T"});
    EXPECT_EQ(nowhere.ExitCode, 1);
    EXPECT_EQ(nowhere.Err, "tikkora-reg: cannot open HKEY_USERS\\Software\\T\n");
}

TEST_F(RegistryTool, BadInputGetsAMessageAndExitStatus2)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"query", "HKXX\\Software"}, "unknown root key \"HKXX\" (HKLM, HKCU, HKCR or HKU)"},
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
        // The first and last arguments are enough to tell which case failed.
        EXPECT_EQ(result.ExitCode, 2) << args[0] << " " << (args.size() > 1 ? args.back() : "");
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    }
    // None of the rejected adds to HKCU\T created the key, so the input was checked before
    // anything was written.
    EXPECT_FALSE(TRegistry().KeyExists("\\T")) << "bad input must change nothing";

    // --help exits 0 and prints the usage text on standard output.
    const TCommandResult help = Reg({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("Usage: tikkora-reg COMMAND KEY"), std::string::npos);
}

TEST_F(RegistryTool, ListsEveryNameAndTextOnItsOneLine)
{
    const std::string key = "HKCU\\Software\\Lines";
    const std::vector<std::pair<std::string, std::string>> values = {
        {"a\n    Forged    REG_SZ    x", "one\r\ntwo"},
        {"tab\there\x1B[2J", "next\xC2\x85line\xE2\x80\xA8separator"},
        {"back\\slash", "not UTF-8 \xFF"},
    };
    // Names and data carry a newline, CR, tab, ESC, NEL, U+2028, a backslash and a lone invalid
    // byte.
    for (const auto& [name, data] : values)
        ASSERT_EQ(Reg({"add", key, "-v", name, "-d", data}).ExitCode, 0) << name;
    EXPECT_EQ(Reg({"list", key}).Out, "HKEY_CURRENT_USER\\Software\\Lines\n"
                                      "    a\\x0A    Forged    REG_SZ    x    REG_SZ    one\\x0D\\x0Atwo\n"
                                      "    tab\\x09here\\x1B[2J    REG_SZ    next\\u0085line\\u2028separator\n"
                                      "    back\\\\slash    REG_SZ    not UTF-8 \\xFF\n");

    // Key names with a newline or 256 characters are refused with exit 2, and so are value names
    // of 16384 characters or the overlong UTF-8 bytes C0 AF.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"add", key + "\\a\nb"}, "invalid key name"},
        {{"add", key + "\\" + std::string(256, 'k')}, "invalid key name"},
        {{"add", key, "-v", std::string(16384, 'v')}, "invalid value name"},
        {{"add", key, "-v", "\xC0\xAF"}, "invalid value name"},
    };
    for (const auto& [args, message] : refused) {
        const TCommandResult result = Reg(args);
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    }
    // The key name with a newline was never created.
    EXPECT_EQ(Reg({"list", key}).Out.find("a\nb"), std::string::npos);
}

// Another user runs a command on this test's stores (the state folder must let them in).
class RegistryRights : public RegistryTool {
protected:
    void SetUp() override
    {
        RegistryTool::SetUp();
        // Mode 0755 lets other users pass through the state root, so only each store's own
        // permissions decide access.
        chmod(TestStateRoot().c_str(), 0755);
        // GTEST_SKIP in SetUp marks the test as skipped, and its body does not run.
        if (std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "setpriv is missing";
    }
};

TEST_F(RegistryRights, AnOutsiderCanNeitherReadNorWriteTheSettings)
{
    ASSERT_EQ(Reg({"add", SettingsKey, "-v", "Flags", "-t", "REG_DWORD", "-d", "1"}).ExitCode, 0);
    const std::string before = Reg({"list", SettingsKey}).Out;
    // Runs the tool as uid nobody with group nogroup and no supplementary groups.
    const auto asNobody = [](std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", ToolPath("tikkora-reg")});
        return RunCommand(args);
    };

    // Refusals say "access denied" (exit 3); only what is not there is "cannot open" (exit 1).
    const std::string denied = "tikkora-reg: access denied: HKEY_LOCAL_MACHINE\\" + std::string(SettingsHivePath) + "\n";
    // Writing, reading and both kinds of delete are each refused with exit 3 and the same message,
    // which names the key in its long form.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add", SettingsKey, "-v", "Flags", "-t", "REG_DWORD", "-d", "2"},
             {"query", SettingsKey},
             {"delete", SettingsKey, "-v", "Flags"},
             {"delete", SettingsKey}}) {
        const TCommandResult refused = asNobody(args);
        EXPECT_EQ(refused.ExitCode, 3) << args[0];
        EXPECT_EQ(refused.Err, denied) << args[0];
    }
    EXPECT_EQ(asNobody({"add", "HKLM\\Software\\TikkoraSync", "-v", "X"}).ExitCode, 3);
    // A key that does not exist gives exit 1, not 3, even to an outsider.
    EXPECT_EQ(asNobody({"query", "HKCU\\Software\\Missing"}).ExitCode, 1);
    // The settings still read the same, so none of the refused commands wrote anything.
    EXPECT_EQ(Reg({"list", SettingsKey}).Out, before);

    // The parents of the hives they may not read still open, without what is below them.
    const TCommandResult parent = asNobody({"list", "HKLM\\System\\CurrentControlSet\\Control"});
    EXPECT_EQ(parent.ExitCode, 0) << parent.Err;
    // nobody can list a parent key and see its subkey names.
    EXPECT_EQ(parent.Out, "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\n\n"
                          "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Keyboard Layouts\n");
    const TCommandResult service = asNobody({"list", "HKLM\\System\\CurrentControlSet\\Services\\TikkoraSync"});
    EXPECT_EQ(service.ExitCode, 0) << service.Err;
    // The service key lists the settings hive as a subkey, even though nobody cannot open the hive
    // itself.
    EXPECT_EQ(service.Out, "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\TikkoraSync\n\n"
                           "HKEY_LOCAL_MACHINE\\" + std::string(SettingsHivePath) + "\n");
    // Listing the parent is allowed, but writing to it is still refused.
    EXPECT_EQ(asNobody({"add", "HKLM\\System\\CurrentControlSet\\Services\\TikkoraSync", "-v", "X"}).ExitCode, 3);
}

// Runs Script as root in a private mount namespace where the group "tikkora" exists: a copy
// of /etc/group that names it is mounted over the machine's. The script finds the tool in $REG,
// and commands for running it as a member ($MEMBER) and as an outsider ($OUTSIDER).
class RegistryGroup : public RegistryRights {
protected:
    void SetUp() override
    {
        RegistryRights::SetUp();
        // GTEST_SKIP only returns from the base SetUp, so this SetUp has to check for a skip
        // itself.
        if (IsSkipped())
            return;
        if (std::system("unshare -m true 2>/dev/null") != 0)
            GTEST_SKIP() << "cannot make a private mount namespace here (unshare -m)";
        // The search starts at 4242 and moves up to the first gid /etc/group does not name, so the
        // added group cannot clash with a real one.
        gid = 4242;
        while (getgrgid(gid))
            ++gid;
        folder = MakeTestFolder("group");
        std::ifstream machineGroups("/etc/group");
        std::ofstream groups(folder + "/group");
        // The copy keeps every group on the machine and appends tikkora; it replaces /etc/group
        // only inside the script's mount namespace.
        groups << machineGroups.rdbuf() << "tikkora:x:" << gid << ":\n";
    }

    TCommandResult RunWithGroup(const std::string& Script)
    {
        const std::string reg = ToolPath("tikkora-reg");
        std::ofstream script(folder + "/script");
        // Exit codes 90 and above mark setup steps that failed, so they cannot be confused with
        // the checks, which use 1 to 6.
        script << "mount --bind " << folder << "/group /etc/group || exit 90\n"
               << "REG=" << ShellQuote(reg) << "\n"
               << "MEMBER=\"setpriv --reuid nobody --regid " << gid << " --clear-groups $REG\"\n"
               << "OUTSIDER=\"setpriv --reuid nobody --regid nogroup --clear-groups $REG\"\n"
               << "MACHINE=" << ShellQuote(MachineStateDir() + "/machine.db") << "\n"
               << "SETTINGS=" << ShellQuote(SettingsKey) << "\n"
               << Script;
        // Closing flushes the script before sh reads it.
        script.close();
        // The bind mount ends with the unshared namespace, so the machine's /etc/group is never
        // changed.
        return RunCommand({"unshare", "-m", "sh", folder + "/script"});
    }

    gid_t gid = 0;
    std::string folder;
};

TEST_F(RegistryGroup, TikkoraMembersWriteTheSettingsAndOnlyReadTheMachineStore)
{
    // Root fills both stores first. A member may then change Flags to 2 and read the machine
    // store, but a write to the machine store gives 3. An outsider gets 3 for both stores.
    const TCommandResult run = RunWithGroup(R"(
$REG add 'HKLM\Software\TikkoraSync' -v PassPhrase -d Phrase || exit 91
$REG add "$SETTINGS" -v Flags -t REG_DWORD -d 1 || exit 92
$MEMBER add "$SETTINGS" -v Flags -t REG_DWORD -d 2 || exit 1
$MEMBER query 'HKLM\Software\TikkoraSync' -v PassPhrase | grep -q Phrase || exit 2
$MEMBER add 'HKLM\Software\TikkoraSync' -v PassPhrase -d Other; [ $? = 3 ] || exit 3
$OUTSIDER query "$SETTINGS"; [ $? = 3 ] || exit 4
$OUTSIDER query 'HKLM\Software\TikkoraSync'; [ $? = 3 ] || exit 5
$REG query "$SETTINGS" -v Flags | grep -q 0x2 || exit 6
)");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    struct stat st {};
    ASSERT_EQ(stat((MachineStateDir() + "/settings/settings.db").c_str(), &st), 0);
    // The settings store's file belongs to the tikkora group, which is what lets members write it.
    EXPECT_EQ(st.st_gid, gid);
}

// SQLite removes the journal files when its last connection closes (the sqlite3 shell does),
// and people remove them; readers who may not make them again must still read the store, and
// see what was committed. Outsiders read a machine store that root made readable to all.
TEST_F(RegistryGroup, ReadersKeepReadingWhateverBecameOfTheJournalFiles)
{
    if (std::system("command -v sqlite3 >/dev/null") != 0)
        GTEST_SKIP() << "the sqlite3 shell is missing";
    // The script checks readers after the journal files are removed by the sqlite3 shell's
    // checkpoint, after each is removed by hand, and after a crash. Killing $PPID kills the shell
    // before it closes, so "Three" is committed only in -wal. Readers still see it with -shm gone,
    // but once -wal is removed as well they see Two again.
    const TCommandResult run = RunWithGroup(R"(
reads() { # the pass phrase expected, then the state's name
  for reader in "$MEMBER" "$OUTSIDER"; do
    out=$($reader query 'HKLM\Software\TikkoraSync' -v PassPhrase 2>&1)
    echo "$out" | grep -q "REG_SZ    $1\$" || { echo "$2: $reader read: $out"; exit 1; }
  done
}
$REG add 'HKLM\Software\TikkoraSync' -v PassPhrase -d One || exit 91
chmod 0644 "$MACHINE" "$MACHINE-wal" "$MACHINE-shm" || exit 92
reads One "as the tool left them"
sqlite3 "$MACHINE" 'PRAGMA wal_checkpoint' >/dev/null || exit 93
[ ! -e "$MACHINE-wal" ] && [ ! -e "$MACHINE-shm" ] || { echo "the shell left its journal"; exit 94; }
reads One "removed by the sqlite3 shell"
$REG add 'HKLM\Software\TikkoraSync' -v PassPhrase -d Two || exit 95
rm "$MACHINE-wal"; reads Two "-wal removed"
$REG query 'HKLM\Software\TikkoraSync' >/dev/null || exit 96
rm "$MACHINE-shm"; reads Two "-shm removed"
# A writer killed before its close leaves its commit in the journal only.
sqlite3 "$MACHINE" "UPDATE value SET data = CAST('Three' AS BLOB) WHERE name = 'PassPhrase'" '.system kill -9 $PPID'
[ -s "$MACHINE-wal" ] || { echo "the journal holds no commit"; exit 97; }
rm "$MACHINE-shm"; reads Three "a commit in the journal, -shm removed"
rm "$MACHINE-wal"; reads Two "both removed after a crash" # the commit was only in the journal
$REG add 'HKLM\Software\TikkoraSync' -v PassPhrase -d Four || exit 98
reads Four "written again"
)");
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
}

} // namespace
