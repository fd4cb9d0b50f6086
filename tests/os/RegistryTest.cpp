/*
 * Tests TRegistry, a Windows-style registry kept in separate stores, each test on a fresh state
 * folder. Key and value names compare by Unicode uppercase and keep their first spelling. Values
 * keep creation order, subkeys sort without case, typed reads check type and size, and failures
 * show as ERegistryException or through LastError. The machine, the service's settings and the
 * user each have a store with its own file modes, and a read never creates one.
 * TRegistryTransaction groups the thread's writes: they roll back unless committed, a read
 * transaction sees one snapshot, and writers wait for each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Paths.h"
#include "os/Registry.h"
#include "os/LanguageNames.h"
#include "os/RegistryNames.h"
#include "rtl/Exceptions.h"
#include "support/TestEnvironment.h"

namespace {

// The leading backslash makes this an absolute path, so it resolves from the root whichever key is
// open.
const std::string Settings = std::string("\\") + SettingsHivePath;

// Every test on stores of its own.
class Registry : public testing::Test {
protected:
    void SetUp() override
    {
        // The state folder is reset before the root is chosen, so every store a test touches
        // starts empty.
        UseFreshStateFolder();
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    TRegistry reg;
};

// Gives the permission bits, including setuid, setgid and sticky, or 0 when the path is missing;
// tests use 0 to mean that no store file was created.
unsigned ModeOf(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraTest", true));
    reg.WriteString("Item0", "a");
    // "ITEM0" hits the existing value: the data becomes "b" but the name keeps the spelling
    // "Item0".
    reg.WriteString("ITEM0", "b");
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Item0"});
    EXPECT_EQ(reg.ReadString("item0"), "b");

    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\tikkoratest", false));
    EXPECT_EQ(reg.ReadString("Item0"), "b");
    ASSERT_TRUE(reg.OpenKey("\\software", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Classes", "TikkoraTest"})); // Classes: the language tags
}

// Rewriting a value keeps its place, while deleting and writing it again moves it to the end.
// Subkeys sort by uppercase: "_" (0x5F) follows "C" (0x43), whereas by lowercase it would come
// before "a" (0x61).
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

// Each case stores a raw value "V", or none, then reads it back typed. The result, or the
// exception message, is compared as text, so one table covers both successes and failures.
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
        // The 248-byte buffer sets the limit for binary reads: exactly 248 stored bytes fit, 249
        // fail with the type error.
        char buffer[248];
        return std::to_string(r.ReadBinaryData("V", buffer, sizeof buffer));
    };
    const std::string badType = "Invalid data type for 'V'";
    const std::string missing = "Failed to get data for 'V'";
    const std::string oneAndAHalf("\0\0\0\0\0\0\xF8\x3F", 8); // 1.5 as a little-endian double
    // Worked cases: DWORD bytes 01 02 00 00 read little-endian give 1 + 2×256 = 513. A 4-byte
    // REG_BINARY is not a DWORD. Text stops at its first zero, and REG_EXPAND_SZ comes back
    // unexpanded. A date-time needs exactly 8 binary bytes. REG_NONE reads as binary. Missing text
    // reads as "" and missing binary as 0, but a missing integer or date-time throws.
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
        // Each case starts without the previous case's value; the "missing" cases depend on this.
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

// -2 must be stored as the DWORD bytes FE FF FF FF, two's complement little-endian. A date-time
// must be stored as an 8-byte REG_BINARY double. GetDataSize gives the byte count, or -1 for a
// missing value.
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
    // Every failed open here returns false instead of throwing. The read-only open of the settings
    // path must not leave a settings.db behind, which ModeOf's 0 shows.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly(Settings));
    EXPECT_FALSE(reg.KeyExists(Settings));
    EXPECT_FALSE(reg.ValueExists("Anything"));
    EXPECT_EQ(ModeOf(MachineStateDir() + "/settings/settings.db"), 0u) << "a read must not create a store";

    // Creating A\B also creates the missing A on the way.
    ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", true));
    EXPECT_TRUE(reg.KeyExists("\\Software\\A"));
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    // Without a leading backslash the path is taken below the open key, and CurrentPath shows the
    // result without a leading backslash.
    ASSERT_TRUE(reg.OpenKey("A\\B", false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\A\\B");
    EXPECT_TRUE(reg.KeyExists("\\Software")); // absolute while a key is open
}

// After a read-only open, a write throws and DeleteValue returns false, and the stored value stays
// 1.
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

// The second TRegistry keeps B open while reg deletes the whole tree. Afterwards the holder sees
// no values and its writes throw instead of recreating the key. A second delete of the same key
// returns false.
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

    // Recreating B gives an empty key: the deleted values do not come back. The top key of a root
    // cannot be deleted.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\B", true));
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_FALSE(reg.DeleteKey("\\")) << "the top key of a root stays";
}

// Writes go to three stores: the service key to the machine store, the settings path to its own
// store, and the default root's key to the user store.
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
    // Expected modes: machine.db 0640; the settings folder 02770, whose setgid bit gives new files
    // the folder's group; settings.db and its -wal file 0660; the user folder 0700 and user.db
    // 0600.
    EXPECT_EQ(ModeOf(machine + "/machine.db"), 0640u);
    EXPECT_EQ(ModeOf(machine + "/settings"), 02770u);
    EXPECT_EQ(ModeOf(machine + "/settings/settings.db"), 0660u);
    EXPECT_EQ(ModeOf(machine + "/settings/settings.db-wal"), 0660u);
    EXPECT_EQ(ModeOf(UserStateDir()), 0700u);
    EXPECT_EQ(ModeOf(UserStateDir() + "/user.db"), 0600u);

    // The settings key is listed under the service's key, and outlives it.
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Services\\TikkoraSync", false));
    // The settings store shows as the service key's only subkey, yet deleting the service key
    // leaves its Flags readable.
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

// Without Commit the transaction rolls back when it goes out of scope. The second TRegistry on the
// same thread writes inside that transaction, so its new Hosts key disappears too.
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
        // Both writes become visible together once Commit runs.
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
    // The write runs on another thread and is joined, so it has finished before the next read; it
    // writes only if the key opens.
    const auto writeFromAnotherThread = [](int value) {
        std::thread([value] {
            TRegistry other;
            other.SetRootKey(HKEY_LOCAL_MACHINE);
            if (other.OpenKey(Settings, false))
                other.WriteInteger("Value", value);
        }).join();
    };
    {
        // Inside the read transaction the other thread's finished write of 2 must stay hidden.
        // Only after the snapshot is committed does the read see 2.
        TRegistryTransaction snapshot(reg, rtmRead);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        writeFromAnotherThread(2);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        snapshot.Commit();
    }
    EXPECT_EQ(reg.ReadInteger("Value"), 2);
}

// While a write transaction is open, a second writer on another thread must block, not fail. It
// writes 2 once the commit releases the lock, so no error is recorded and the final value is 2.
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
        // 300 ms gives the other thread time to reach its write; written still being false means
        // it is waiting for the lock.
        usleep(300000);
        EXPECT_FALSE(written) << "the second writer must wait for the lock";
        transaction.Commit();
    }
    other.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(reg.ReadInteger("Value"), 2);
}

// Only the settings store is written, yet every key above a mounted store must open read-only,
// list the mounted child, hold no values and refuse writes. Reading these parents must not create
// machine.db.
TEST_F(Registry, ParentsOfMountedHivesExistAndListThem)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true)); // only the settings are written
    reg.CloseKey();
    const std::vector<std::pair<std::string, std::vector<std::string>>> parents = {
        {"\\", {"Software", "System"}},
        {"\\Software\\Classes\\Mime\\Database", {"Rfc1766"}},
        {"\\System", {"CurrentControlSet"}},
        {"\\SYSTEM\\currentcontrolset", {"Control", "Services"}},
        {"\\System\\CurrentControlSet\\Control", {"Keyboard Layouts"}},
        {"\\System\\CurrentControlSet\\Services", {"TikkoraSync"}},
        {"\\System\\CurrentControlSet\\Services\\TikkoraSync", {"Settings"}},
    };
    for (const auto& [path, subKeys] : parents) {
        EXPECT_TRUE(reg.KeyExists(path)) << path;
        ASSERT_TRUE(reg.OpenKeyReadOnly(path)) << path;
        EXPECT_EQ(reg.GetKeyNames(), subKeys) << path;
        EXPECT_TRUE(reg.GetValueNames().empty()) << path;
        EXPECT_THROW(reg.WriteString("V", "x"), ERegistryException) << path;
    }
    EXPECT_EQ(ModeOf(MachineStateDir() + "/machine.db"), 0u) << "reading the parents must not make a store";
    // A sibling that leads to no mounted store is simply missing, with ERROR_FILE_NOT_FOUND rather
    // than access denied.
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\Services\\Other"));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);

    // Where the store above may be written, a parent opens for writing, and then holds values.
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Services\\TikkoraSync", false));
    reg.WriteString("ImagePath", "/usr/sbin/TikkoraSync");
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Services", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"TikkoraSync"});
}

// HKEY_CLASSES_ROOT is the machine's Software\\Classes, and HKEY_USERS holds the user's own store
// under the user's id, as on Windows; nothing else can be stored under HKEY_USERS.
TEST_F(Registry, TheClassesAndUsersRootsShowTheStoresOfTheOthers)
{
    // The user's key under HKEY_USERS is the numeric user id as decimal text.
    const std::string uid = std::to_string(getuid());
    struct Case {
        HKEY WrittenRoot;
        std::string Written;
        HKEY ReadRoot;
        std::string Read;
    };
    // Each case writes under one root and reads through the other, in both directions: the
    // machine's Software\Classes against HKEY_CLASSES_ROOT, and HKEY_CURRENT_USER against
    // HKEY_USERS\<uid>. The paths are spelled in different cases, so the mapping also ignores
    // case.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "\\Software\\Classes\\Tikkora.One", HKEY_CLASSES_ROOT, "\\Tikkora.One"},
        {HKEY_CLASSES_ROOT, "\\Tikkora.Two\\Shell", HKEY_LOCAL_MACHINE, "\\SOFTWARE\\classes\\Tikkora.Two\\Shell"},
        {HKEY_CURRENT_USER, "\\Software\\One", HKEY_USERS, "\\" + uid + "\\Software\\One"},
        {HKEY_USERS, "\\" + uid + "\\Software\\Two", HKEY_CURRENT_USER, "\\Software\\Two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        TRegistry writer, reader;
        writer.SetRootKey(c.WrittenRoot);
        reader.SetRootKey(c.ReadRoot);
        ASSERT_TRUE(writer.OpenKey(c.Written, true));
        writer.WriteString("Value", c.Written);
        ASSERT_TRUE(reader.OpenKeyReadOnly(c.Read));
        EXPECT_EQ(reader.ReadString("Value"), c.Written);
    }
    // The facts served read-only are there too.
    const struct {
        HKEY Root;
        std::string Path;
        HKEY ShownRoot;
        std::string Shown;
    } facts[] = {
        {HKEY_LOCAL_MACHINE, std::string("\\") + LanguageTagsPath, HKEY_CLASSES_ROOT, "\\Mime\\Database\\Rfc1766"},
        {HKEY_CURRENT_USER, std::string("\\") + InternationalPath, HKEY_USERS, "\\" + uid + "\\" + InternationalPath},
    };
    // The keys served read-only appear under the other root with the same value names, and opening
    // them for writing still fails.
    for (const auto& f : facts) {
        TRegistry original;
        original.SetRootKey(f.Root);
        reg.SetRootKey(f.ShownRoot);
        ASSERT_TRUE(original.OpenKeyReadOnly(f.Path));
        ASSERT_TRUE(reg.OpenKeyReadOnly(f.Shown)) << f.Shown;
        EXPECT_EQ(reg.GetValueNames(), original.GetValueNames()) << f.Shown;
        EXPECT_FALSE(reg.OpenKey(f.Shown, false)) << f.Shown;
    }
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Mime\\Database\\Rfc1766"));
    EXPECT_EQ(reg.ReadString("0407"), "de-DE;German (Germany)");

    reg.SetRootKey(HKEY_USERS);
    // At the top of HKEY_USERS only this user's id is listed.
    EXPECT_TRUE(reg.KeyExists("\\"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\"));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{uid});
    const struct {
        const char* What;
        std::function<bool(TRegistry&)> Call;
        DWORD Error;
    } refused[] = {
        {"a key outside any user's store", [](TRegistry& r) { return r.OpenKey("\\Software\\Tikkora", true); },
         ERROR_FILE_NOT_FOUND},
        {"another user's store", [](TRegistry& r) { return r.OpenKeyReadOnly("\\4294967294\\Software"); },
         ERROR_FILE_NOT_FOUND},
        {"writing above the stores", [](TRegistry& r) { return r.OpenKey("\\", false); }, ERROR_ACCESS_DENIED},
        {"deleting the user's store", [&](TRegistry& r) { return r.DeleteKey("\\" + uid); }, ERROR_ACCESS_DENIED},
        {"deleting the classes", [](TRegistry& r) { r.SetRootKey(HKEY_CLASSES_ROOT); return r.DeleteKey("\\"); },
         ERROR_ACCESS_DENIED},
    };
    for (const auto& c : refused) {
        reg.SetRootKey(HKEY_USERS);
        EXPECT_FALSE(c.Call(reg)) << c.What;
        EXPECT_EQ(reg.LastError(), c.Error) << c.What;
    }
    // The refused deletions left both the user's key and the classes key in place.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.KeyExists("\\Software\\Two"));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.KeyExists("\\Software\\Classes\\Tikkora.Two"));
}

// LastError tells a missing key or store (ERROR_FILE_NOT_FOUND) apart from a read-only key
// (ERROR_ACCESS_DENIED) and a bad name (ERROR_INVALID_PARAMETER), and is ERROR_SUCCESS after a
// success.
TEST_F(Registry, LastErrorTellsMissingFromRefused)
{
    const std::string layouts = "\\System\\CurrentControlSet\\Control\\Keyboard Layouts";
    struct Case {
        const char* what;
        std::function<bool(TRegistry&)> call;
        bool result;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"a missing key", [](TRegistry& r) { return r.OpenKey("\\Software\\Missing", false); }, false, ERROR_FILE_NOT_FOUND},
        {"a missing store", [](TRegistry& r) { return r.OpenKeyReadOnly(Settings); }, false, ERROR_FILE_NOT_FOUND},
        {"a read-only key, to read", [&](TRegistry& r) { return r.OpenKeyReadOnly(layouts); }, true, ERROR_SUCCESS},
        {"a read-only key, to write", [&](TRegistry& r) { return r.OpenKey(layouts, false); }, false, ERROR_ACCESS_DENIED},
        {"below a read-only key", [&](TRegistry& r) { return r.OpenKey(layouts + "\\New", true); }, false, ERROR_ACCESS_DENIED},
        {"deleting a read-only key", [&](TRegistry& r) { return r.DeleteKey(layouts); }, false, ERROR_ACCESS_DENIED},
        {"deleting a missing key", [](TRegistry& r) { return r.DeleteKey("\\Software\\Missing"); }, false, ERROR_FILE_NOT_FOUND},
        {"a bad name to create", [](TRegistry& r) { return r.OpenKey("\\Software\\Bad\x01", true); }, false, ERROR_INVALID_PARAMETER},
    };
    // All cases share one object in order, so LastError is checked right after each call; a
    // success must also reset it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(reg), c.result) << c.what;
        EXPECT_EQ(reg.LastError(), c.error) << c.what;
    }
}

// Key names allow at most 255 UTF-16 units and no control characters (C0, DEL or C1). Value names
// allow control characters and up to 16,383 characters. Both must be valid UTF-8, which rules out
// 0xFF and the overlong C0 AF. Length counts characters, not bytes: 255 two-byte characters (510
// bytes) are a valid key, but 128 four-byte ones take 256 units.
TEST_F(Registry, NamesFollowWindowsRules)
{
    struct Case {
        const char* what;
        std::string name;
        bool validKey, validValue;
    };
    std::string emoji; // U+1F600, two UTF-16 units
    for (int i = 0; i < 128; ++i)
        emoji += "\xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"plain", "TikkoraSync", true, true},
        {"blank and dot", "Keyboard Layouts.1", true, true},
        {"255 characters", std::string(255, 'k'), true, true},
        {"256 characters", std::string(256, 'k'), false, true},
        {"255 two-byte characters", [] { std::string s; for (int i = 0; i < 255; ++i) s += "\xC3\xA4"; return s; }(), true, true},
        {"128 characters beyond 16 bits (256 units)", emoji, false, true},
        {"line feed", "a\nb", false, true},
        {"escape", "a\x1B[2Jb", false, true},
        {"delete", "a\x7F", false, true},
        {"next line (C1)", "a\xC2\x85", false, true},
        {"not UTF-8", "a\xFF", false, false},
        {"overlong slash", "\xC0\xAF", false, false},
        {"16,383 characters", std::string(16383, 'v'), false, true},
        {"16,384 characters", std::string(16384, 'v'), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidKeyName(c.name), c.validKey) << c.what;
        EXPECT_EQ(ValidValueName(c.name), c.validValue) << c.what;
    }

    ASSERT_TRUE(reg.OpenKey("\\Software\\Names", true));
    // Refused key names must leave nothing behind, which KeyExists confirms for the line-feed
    // name.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Names\\" + std::string(256, 'k'), true));
    EXPECT_FALSE(reg.OpenKey("\\Software\\Names\\a\nb", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Names\\a\nb"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Names", false));
    // The longest allowed value name is stored, the next length throws, and only the first is
    // listed.
    reg.WriteString(std::string(16383, 'v'), "longest");
    EXPECT_THROW(reg.WriteString(std::string(16384, 'v'), "too long"), ERegistryException);
    EXPECT_EQ(reg.GetValueNames().size(), 1u);
}

TEST_F(Registry, NamesCompareByTheirUnicodeUppercase)
{
    // Names are matched through their Unicode uppercase. "ä" matches "Ä" and "ö" matches "Ö", but
    // "ß" stays "ß", so "GRÖSSE" is another name. Both "σ" and final "ς" uppercase to "Σ", so "σς"
    // finds "ΣΣ".
    ASSERT_TRUE(reg.OpenKey("\\Software\\\xC3\x84pfel", true)); // Äpfel
    reg.WriteString("Gr\xC3\xB6\xC3\x9F" "e", "1");               // Größe
    ASSERT_TRUE(reg.OpenKey("\\software\\\xC3\xA4PFEL", false)); // äPFEL
    EXPECT_EQ(reg.ReadString("GR\xC3\x96\xC3\x9F" "E"), "1");     // GRÖßE
    EXPECT_FALSE(reg.ValueExists("GR\xC3\x96SSE")) << "ß has no one-character uppercase";
    reg.WriteString("\xCE\xA3\xCE\xA3", "sigma"); // ΣΣ
    EXPECT_EQ(reg.ReadString("\xCF\x83\xCF\x82"), "sigma");  // σς
    // Two values: "Größe" and "ΣΣ"; the differently spelled writes and reads created no new ones.
    EXPECT_EQ(reg.GetValueNames().size(), 2u);

    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\\xC3\xA4pfel\\b", true));
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Classes", "\xC3\x84pfel"})) << "one key, first spelling kept";
    // The mount points compare the same way: "ſ" (long s) is an "S".
    ASSERT_TRUE(reg.OpenKey("\\\xC5\xBFystem\\CurrentControlSet\\Services\\TikkoraSync\\Settings", true));
    reg.WriteInteger("Flags", 7);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Settings));
    EXPECT_EQ(reg.ReadInteger("Flags"), 7);
}

TEST_F(Registry, DraftsOfAKilledMakerGoAtTheNextOpen)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    // Drafts are files named "." plus the store's file name plus a suffix, with -wal, -shm or
    // -journal companions. A fresh open must remove those of dead makers. It must keep the ones
    // whose draft is still locked, drafts of another store, and names without the leading dot.
    const std::string folder = MachineStateDir() + "/settings/";
    const std::vector<std::string> dead = {".settings.db.dead01", ".settings.db.dead01-wal", ".settings.db.dead01-shm",
                                           ".settings.db.gone02-journal"};
    const std::vector<std::string> kept = {".settings.db.live03", ".settings.db.live03-wal", ".other.db.dead04",
                                           "settings.db.dead05"};
    for (const std::vector<std::string>* names : {&dead, &kept})
        for (const std::string& name : *names)
            std::ofstream(folder + name) << "draft";
    // The exclusive flock marks the live03 draft as still in use, so it and its -wal must survive.
    // The lock is released only after the other thread's open.
    const int live = open((folder + ".settings.db.live03").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX), 0) << "a maker still at work holds its draft";

    // The open runs on a new thread so the store is opened afresh, which is when the cleanup runs.
    std::thread([] { // a thread opens the store afresh
        TRegistry other;
        other.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(other.OpenKeyReadOnly(Settings));
    }).join();
    close(live);
    for (const std::string& name : dead)
        EXPECT_EQ(access((folder + name).c_str(), F_OK), -1) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(access((folder + name).c_str(), F_OK), 0) << name;
}

// Inside a read transaction, beginning a write transaction throws and a plain write throws, each
// with its own message. A nested read transaction is allowed and still sees the snapshot value 1,
// although another thread has meanwhile committed 2.
TEST_F(Registry, AWriteInsideAReadTransactionIsRefusedAtBegin)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    reg.WriteInteger("Value", 1);
    {
        TRegistryTransaction snapshot(reg, rtmRead);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        std::thread([] { // another writer commits meanwhile: the snapshot is now stale
            TRegistry other;
            other.SetRootKey(HKEY_LOCAL_MACHINE);
            if (other.OpenKey(Settings, false))
                other.WriteInteger("Value", 2);
        }).join();
        try {
            TRegistryTransaction write(reg, rtmWrite);
            ADD_FAILURE() << "a write transaction began inside a read transaction";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Failed to begin a registry transaction: "
                                   "a write transaction cannot begin inside a read transaction");
        }
        try {
            reg.WriteInteger("Value", 3);
            ADD_FAILURE() << "a write went ahead inside a read transaction";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Failed to set data for 'Value': a read transaction is open");
        }
        TRegistryTransaction nested(reg, rtmRead);
        EXPECT_EQ(reg.ReadInteger("Value"), 1);
        nested.Commit();
        snapshot.Commit();
    }
    // With both read transactions committed, the other thread's 2 becomes visible and a write
    // transaction can begin again.
    EXPECT_EQ(reg.ReadInteger("Value"), 2);
    TRegistryTransaction write(reg, rtmWrite);
    reg.WriteInteger("Value", 3);
    write.Commit();
    EXPECT_EQ(reg.ReadInteger("Value"), 3);
}

TEST_F(Registry, TransactionDepthNeverGoesBelowZero)
{
    ASSERT_TRUE(reg.OpenKey(Settings, true));
    // The store opened here has the folder, file name and modes of the settings store.
    const std::shared_ptr<TRegistryStore> store =
        TRegistryStore::ForThread({MachineStateDir() + "/settings", "settings.db", 02770, 0660, true}, false);
    ASSERT_TRUE(store);
    // Rollback and Commit with no transaction open must leave the depth at zero. Commit reports
    // "no transaction is open" rather than succeeding.
    store->Rollback(); // nothing open: no effect
    EXPECT_FALSE(store->Commit());
    EXPECT_EQ(store->ErrorText(), "no transaction is open");

    // Because the stray calls left the depth at zero, this Begin opens a real transaction. The
    // write through reg goes into it and is undone by the Rollback.
    ASSERT_TRUE(store->Begin(true));
    reg.WriteInteger("Undone", 1);
    store->Rollback();
    EXPECT_FALSE(reg.ValueExists("Undone")) << "the transaction after the stray calls is a real one";
}

// A write to a key that another TRegistry has deleted throws, and the message ends with SQLite's
// own text for the failed foreign key.
TEST_F(Registry, FailuresCarrySQLitesMessage)
{
    ASSERT_TRUE(reg.OpenKey("\\Software\\Gone", true));
    TRegistry other;
    other.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(other.DeleteKey("\\Software\\Gone"));
    try {
        reg.WriteString("Value", "x");
        ADD_FAILURE() << "a write to a deleted key succeeded";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'Value': FOREIGN KEY constraint failed");
    }
}

} // namespace
