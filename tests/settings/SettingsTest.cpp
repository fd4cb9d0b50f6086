/*
 * Checks how the settings object keeps its values under the settings key. Load reads the values it
 * knows and falls back to defaults where nothing is stored. Save writes its own values after
 * whatever the key already holds, and SaveFlags merges chosen flags into what is stored. The flag
 * set is split over two integer words: a stored "Flags" replaces the whole set, while "Options"
 * only adds bits. Each save stores a new time stamp packed as a file date, a Load that raises
 * leaves the object unchanged, and two process tests run the probe program for concurrent saves
 * and other users' access.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include "base/Clock.h"
#include "base/Paths.h"
#include "os/Registry.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "settings/Data.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

// The flag positions set when no "Flags" value is stored: 19 positions of the flag enumeration,
// compared as a whole set.
TATikkoraFlags DefaultFlags()
{
    TATikkoraFlags flags;
    for (int flag : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 22, 23, 24, 25, 26, 27, 28, 30, 31})
        flags.set(flag);
    return flags;
}

// A set holding one flag; set returns the set, so calls chain as in
// Only(fProxyMode).set(fServerSntp).
TATikkoraFlags Only(TATikkoraFlag Flag) { return TATikkoraFlags().set(Flag); }

class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh state folder per test, so no key or store file carries over.
        UseFreshStateFolder();
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    // Opens the settings key (or a key below it), creating it.
    TRegistry& Key(const std::string& Below = "")
    {
        // Creates the key, so values can be planted before any Save; the fixture's one registry
        // object is left open on it.
        EXPECT_TRUE(reg.OpenKey(SettingsKey + Below, true));
        return reg;
    }

    TRegistry reg;
};

TEST_F(Settings, WithoutAKeyLoadGivesTheDefaults)
{
    TATikkoraSettings settings;
    settings.Load();
    EXPECT_EQ(settings.Flags, DefaultFlags());
    EXPECT_EQ(settings.Language(), "00000409");
    EXPECT_EQ(settings.HostList().Count(), 0);
    EXPECT_EQ(settings.ProxyPort, 1080);
    EXPECT_EQ(settings.MaxLogTime, 30);
    EXPECT_EQ(settings.MaxLogRequests, 100);
    EXPECT_EQ(settings.ScheduleInterval, 120);
    EXPECT_EQ(settings.WarningTime, 720);
    EXPECT_EQ(settings.MaxDiffTime, 10);
    EXPECT_EQ(settings.MulticastInterval, 60);
    EXPECT_EQ(settings.SyncMinDiff, 500);
    EXPECT_EQ(settings.SyncMaxDiff, 600000);
    EXPECT_EQ(settings.DebugLevel(), 0);
    EXPECT_EQ(settings.TimeStamp(), 0);
    struct stat st {};
    EXPECT_NE(stat((MachineStateDir() + "/settings/settings.db").c_str(), &st), 0) << "Load must not create the store";
}

// Each flag alone: the words Save writes, and the flag alone after Load.
TEST_F(Settings, EveryFlagHasItsBitInFlagsOrOptions)
{
    struct Case {
        TATikkoraFlag flag;
        int32_t flags, options;
    };
    // Each of the 39 flags maps to one bit: 26 in "Flags" (0x1 up to 0x2000000) and 13 in
    // "Options" (0x1 up to 0x1000). A flag alone leaves the other word zero.
    const std::vector<Case> cases = {
        {fAutoStart, 0, 0x1},           {fSyncClock, 0x1, 0},           {fViewLocalTime, 0, 0x2},
        {fViewServerTime, 0, 0x4},      {fViewTimeDiff, 0, 0x8},        {fViewMenu, 0, 0x1000},
        {fViewToolbar, 0, 0x400},       {fViewStatusbar, 0, 0x800},     {fScheduleDaily, 0x2, 0},
        {fScheduleStartup, 0x4, 0},     {fSchedulePeriodic, 0x8, 0},    {fScheduleAuto, 0x10, 0},
        {fServerMode, 0x20, 0},         {fDialup, 0x40, 0},             {fDialupConnect, 0x80, 0},
        {fDialupHangup, 0x100, 0},      {fProxyMode, 0x200, 0},         {fClientAnycast, 0x800000, 0},
        {fClientMulticast, 0x1000000, 0}, {fServerMulticast, 0x2000000, 0}, {fSuccessMessage, 0, 0x10},
        {fSuccessSound, 0, 0x20},       {fErrorMessage, 0, 0x40},       {fErrorSound, 0, 0x80},
        {fWarningMessage, 0, 0x100},    {fDiffWarning, 0, 0x200},       {fLogMode, 0x400, 0},
        {fLogClientError, 0x800, 0},    {fLogClientRequest, 0x1000, 0}, {fLogClientDetail, 0x2000, 0},
        {fLogServerError, 0x4000, 0},   {fLogServerRequest, 0x8000, 0}, {fLogServerDetail, 0x10000, 0},
        {fServerTimeTcp, 0x20000, 0},   {fServerTimeUdp, 0x40000, 0},   {fServerDaytimeTcp, 0x80000, 0},
        {fServerDaytimeUdp, 0x100000, 0}, {fServerDaytimeLcl, 0x200000, 0}, {fServerSntp, 0x400000, 0},
    };
    // The count ties the table to 39 flags, matching 26 + 13 bits.
    ASSERT_EQ(cases.size(), 39u);
    for (const Case& c : cases) {
        TATikkoraSettings settings;
        settings.Flags = Only(c.flag);
        ASSERT_TRUE(settings.Save());
        ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
        EXPECT_EQ(reg.ReadInteger("Flags"), c.flags) << c.flag;
        EXPECT_EQ(reg.ReadInteger("Options"), c.options) << c.flag;
        TATikkoraSettings loaded;
        loaded.Load();
        // Load rebuilds exactly the one flag, so no bit of either word stands for two flags.
        EXPECT_EQ(loaded.Flags, Only(c.flag)) << c.flag;
    }
}

TEST_F(Settings, FlagsClearsTheSetAndOptionsOnlyAdds)
{
    struct Case {
        const char* what;
        std::optional<int32_t> flags, options;
        TATikkoraFlags expected;
    };
    // A stored "Flags" clears the set, even flags kept in "Options", so Flags 0 with Options
    // 0x1000 gives fViewMenu alone. Without "Flags" the defaults stay and Options 0 adds nothing.
    // Bits above 0x2000000 in "Flags" and above 0x1000 in "Options" belong to no flag and are
    // dropped.
    const std::vector<Case> cases = {
        {"Flags 0x1 alone", 0x1, std::nullopt, Only(fSyncClock)},
        {"Options 0 alone", std::nullopt, 0, DefaultFlags()},
        {"Flags 0x2000000", 0x2000000, 0, Only(fServerMulticast)},
        {"Options 0x1000", 0, 0x1000, Only(fViewMenu)},
        {"bits of no flag", static_cast<int32_t>(0xFC000001), static_cast<int32_t>(0xFFFFE000), Only(fSyncClock)},
    };
    for (const Case& c : cases) {
        TRegistry& key = Key();
        // Both words are deleted first, so each case sees only the values it writes.
        key.DeleteValue("Flags");
        key.DeleteValue("Options");
        if (c.flags)
            key.WriteInteger("Flags", *c.flags);
        if (c.options)
            key.WriteInteger("Options", *c.options);
        TATikkoraSettings settings;
        settings.Load();
        EXPECT_EQ(settings.Flags, c.expected) << c.what;
    }
}

TEST_F(Settings, SaveWritesItsValuesInOrderAndNeverTheOthers)
{
    // Values Save does not write are planted first; Save must keep each of them and its place.
    TRegistry& key = Key();
    key.WriteString("Language", "00000407");
    key.WriteInteger("DebugLevel", 1);
    key.WriteInteger("MustUpdate", 2);
    key.WriteBinaryData("ClockStatus", "x", 1);
    key.WriteString("Obsolete", "kept");

    TATikkoraSettings settings;
    settings.ProxyPassword = "password";
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
    // Names come back in the order first written: the five planted values, then Save's own in its
    // fixed order. ServerAddr is stored as "LocalIp".
    EXPECT_EQ(reg.GetValueNames(),
              (std::vector<std::string>{"Language", "DebugLevel", "MustUpdate", "ClockStatus", "Obsolete", "Flags",
                                        "Options", "LocalIp", "ProxyAddr", "ProxyPort", "ProxyLogin", "ProxyPassword",
                                        "LogPath", "MaxLogAge", "MaxLogRequests", "ScheduleInterval", "ScheduleTime", "DialupProfile",
                                        "DialupLogin", "DialupPassword", "SuccessSound", "ErrorSound", "WarningTime",
                                        "MaxDiffTime", "MulticastInterval", "SyncMinDiff", "SyncMaxDiff", "TimeStamp"}));
    EXPECT_EQ(reg.ReadString("Language"), "00000407");
    EXPECT_EQ(reg.ReadInteger("DebugLevel"), 1);
    EXPECT_EQ(reg.ReadInteger("MustUpdate"), 2);
    EXPECT_EQ(reg.GetDataSize("ClockStatus"), 1);
    EXPECT_EQ(reg.ReadString("Obsolete"), "kept");
    // Stored encrypted: this is the Base64 text the cipher gives for "password".
    EXPECT_EQ(reg.ReadString("ProxyPassword"), "2geWXVyIOH5Jb8LsChqmhQ==");
    EXPECT_EQ(reg.ReadString("DialupPassword"), "") << "an empty password is an empty text";
    EXPECT_EQ(reg.GetDataType("ProxyPort"), rdInteger);
    // ScheduleTime is stored as 8 raw bytes, not as a number value.
    EXPECT_EQ(reg.GetDataType("ScheduleTime"), rdBinary);
    EXPECT_EQ(reg.GetDataSize("ScheduleTime"), 8);
}

TEST_F(Settings, EveryFieldComesBack)
{
    TATikkoraSettings settings;
    settings.Flags = Only(fProxyMode).set(fServerSntp);
    settings.ProxyAddr = "10.0.0.1";
    settings.ProxyLogin = "user";
    // A password with a zero byte inside must survive both the cipher and the store.
    settings.ProxyPassword = std::string("p\0w", 3);
    settings.ServerAddr = "192.0.2.7";
    settings.LogPath = "/var/log/tikkora";
    settings.DialupProfile = "provider";
    settings.DialupLogin = "dial";
    settings.DialupPassword = "geheim";
    settings.SuccessSound = "ok.wav";
    settings.ErrorSound = "error.wav";
    settings.ProxyPort = 1081;
    settings.MaxLogTime = 0;
    settings.MaxLogRequests = 7;
    settings.ScheduleInterval = 5;
    settings.WarningTime = 1;
    settings.MaxDiffTime = 2;
    settings.MulticastInterval = 3;
    settings.SyncMinDiff = 4;
    // A negative value is stored and read back as it is.
    settings.SyncMaxDiff = -1;
    settings.ScheduleTime = EncodeTime(23, 59, 0, 0);
    settings.HostList().Add("a.example=0");
    ASSERT_TRUE(settings.Save());
    // The language goes through its own call, since Save leaves "Language" as it is.
    ASSERT_TRUE(settings.SaveLanguage("00000407"));

    TATikkoraSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Flags, settings.Flags);
    EXPECT_EQ(loaded.ProxyAddr, "10.0.0.1");
    EXPECT_EQ(loaded.ProxyLogin, "user");
    EXPECT_EQ(loaded.ProxyPassword, std::string("p\0w", 3));
    EXPECT_EQ(loaded.ServerAddr, "192.0.2.7");
    EXPECT_EQ(loaded.LogPath, "/var/log/tikkora");
    EXPECT_EQ(loaded.DialupProfile, "provider");
    EXPECT_EQ(loaded.DialupLogin, "dial");
    EXPECT_EQ(loaded.DialupPassword, "geheim");
    EXPECT_EQ(loaded.SuccessSound, "ok.wav");
    EXPECT_EQ(loaded.ErrorSound, "error.wav");
    EXPECT_EQ(loaded.ProxyPort, 1081);
    EXPECT_EQ(loaded.MaxLogTime, 0);
    EXPECT_EQ(loaded.MaxLogRequests, 7);
    EXPECT_EQ(loaded.ScheduleInterval, 5);
    EXPECT_EQ(loaded.WarningTime, 1);
    EXPECT_EQ(loaded.MaxDiffTime, 2);
    EXPECT_EQ(loaded.MulticastInterval, 3);
    EXPECT_EQ(loaded.SyncMinDiff, 4);
    EXPECT_EQ(loaded.SyncMaxDiff, -1);
    EXPECT_EQ(loaded.ScheduleTime, settings.ScheduleTime);
    EXPECT_EQ(loaded.Language(), "00000407");
    // The stamp Save set is the one stored and read back.
    EXPECT_EQ(loaded.TimeStamp(), settings.TimeStamp());
    EXPECT_EQ(Lines(loaded.HostList()), std::vector<std::string>{"a.example=0"});
}

TEST_F(Settings, HostsLoadInRegistryOrderAndSaveAsItems)
{
    // Host values planted under names neither sorted nor numbered in order.
    TRegistry& hosts = Key("\\Hosts");
    hosts.WriteString("zeta", "first=0");
    hosts.WriteString("Item7", "second=1");
    hosts.WriteString("alpha", "third=5");
    TATikkoraSettings settings;
    settings.Load();
    ASSERT_EQ(Lines(settings.HostList()), (std::vector<std::string>{"first=0", "second=1", "third=5"}));

    settings.HostList().Exchange(0, 2);
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey + "\\Hosts"));
    // Save renames the hosts Item0, Item1, ... by list position, and no old name remains.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Item0", "Item1", "Item2"}));
    EXPECT_EQ(reg.ReadString("Item0"), "third=5");
    EXPECT_EQ(reg.ReadString("Item2"), "first=0");

    settings.HostList().Clear();
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey + "\\Hosts")) << "an empty list leaves an empty subkey";
    EXPECT_TRUE(reg.GetValueNames().empty());
}

// The stamp is the local time packed as a file date, and each save stores a new one.
TEST_F(Settings, EverySaveChangesTheTimeStamp)
{
    // UTC, so the local time packed into the stamp equals the time set below.
    ScopedEnv tz("TZ", "UTC");
    int code;
    std::string text;
    const auto setClock = [&](int hour, int minute, int second) {
        const TDateTime utc = EncodeDateTime(2026, 12, 11, hour, minute, second, 0);
        ASSERT_TRUE(ClockSetUtcMilliseconds(DateTimeToUnixMs(utc), code, text));
    };
    // The date half: (year - 1980) * 512 + month * 32 + day, later shifted into the high 16 bits.
    const int32_t date = (2026 - 1980) * 512 + 12 * 32 + 11;
    const auto packed = [&](int hour, int minute, int second) {
        // The time half counts seconds in twos: 10:59:28 gives 10 * 2048 + 59 * 32 + 28 / 2 =
        // 22382.
        return static_cast<int32_t>(date << 16 | (hour * 2048 + minute * 32 + second / 2));
    };
    const auto stored = [&] {
        EXPECT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
        return reg.ReadInteger("TimeStamp");
    };

    TATikkoraSettings settings;
    setClock(10, 59, 28);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settings.TimeStamp(), packed(10, 59, 28));
    ASSERT_TRUE(settings.Save()); // within the same two seconds
    // A save whose packed time equals the last stamp stores the last stamp plus one, so every save
    // changes it.
    EXPECT_EQ(settings.TimeStamp(), packed(10, 59, 28) + 1);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settings.TimeStamp(), packed(10, 59, 28) + 2);
    EXPECT_EQ(stored(), settings.TimeStamp());

    setClock(11, 0, 0);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settings.TimeStamp(), packed(11, 0, 0));
    setClock(9, 0, 0); // the clock went back
    ASSERT_TRUE(settings.Save());
    // With the clock set back, the stamp still grows by one from the object's last stamp instead
    // of falling to the earlier time.
    EXPECT_EQ(settings.TimeStamp(), packed(11, 0, 0) + 1);
    EXPECT_EQ(stored(), settings.TimeStamp());
}

// Every value of a key as stored (type and bytes), by name, the subkey "Hosts" under "Hosts\".
std::map<std::string, std::pair<uint32_t, std::string>> StoredValues()
{
    // Keyed by name, with host values prefixed "Hosts\\" so names from the two keys cannot clash.
    std::map<std::string, std::pair<uint32_t, std::string>> values;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    for (const std::string below : {"", "\\Hosts"}) {
        // A missing key adds nothing instead of failing.
        if (!reg.OpenKeyReadOnly(SettingsKey + below))
            continue;
        for (const std::string& name : reg.GetValueNames()) {
            TRegValueData data;
            EXPECT_TRUE(reg.ReadRawValue(name, data));
            values[(below.empty() ? "" : "Hosts\\") + name] = {data.Type, data.Data};
        }
    }
    return values;
}

// A view change of the panel stores its flag into what another program has stored since the
// panel loaded, and leaves everything else exactly as stored.
TEST_F(Settings, SaveFlagsChangesOnlyThoseFlagsAndTheStampAndThenHoldsWhatIsStored)
{
    // The panel saves first, then keeps its loaded state while another program changes the store.
    TATikkoraSettings panel;
    panel.ServerAddr = "10.9.9.9";
    panel.HostList().Add("old.example=0");
    ASSERT_TRUE(panel.Save());

    // Another program, meanwhile: another address, password, flag and host list, hosts by other
    // names than Save gives them, a value no save writes.
    TATikkoraSettings other;
    other.Load();
    other.ServerAddr = "10.8.8.8";
    other.ProxyPassword = "secret";
    other.Flags.set(fServerMode);
    ASSERT_TRUE(other.Save());
    // Host values under names Save never gives, so any rewrite of the hosts by SaveFlags would
    // change the snapshot.
    Key("\\Hosts").DeleteValue("Item0");
    Key("\\Hosts").WriteString("Custom", "new.example=5");
    Key().WriteString("Obsolete", "kept");
    // A snapshot of every stored value, type and bytes, to compare after SaveFlags.
    auto before = StoredValues();

    panel.Flags.reset(fViewToolbar);
    panel.Flags.reset(fSyncClock); // not among the flags saved
    // Only fViewToolbar is in the mask: its bit comes from the panel, and every other flag from
    // what is stored.
    ASSERT_TRUE(panel.SaveFlags(Only(fViewToolbar)));

    auto after = StoredValues();
    // Flags, Options and TimeStamp are the values SaveFlags may change, so they are set aside
    // before comparing.
    for (const char* flagsAndStamp : {"Flags", "Options", "TimeStamp"}) {
        before.erase(flagsAndStamp);
        after.erase(flagsAndStamp);
    }
    EXPECT_EQ(after, before) << "every other value as it was stored";
    TATikkoraSettings stored;
    stored.Load();
    // The other program's fServerMode is kept, and the toolbar bit cleared.
    EXPECT_EQ(stored.Flags, (other.Flags & ~Only(fViewToolbar)));
    EXPECT_GT(stored.TimeStamp(), other.TimeStamp());

    // The object now holds what is stored.
    EXPECT_EQ(panel.Flags, stored.Flags);
    // SaveFlags ends by loading what is stored, so the panel now holds the other program's
    // address, password and hosts.
    EXPECT_EQ(panel.ServerAddr, "10.8.8.8");
    EXPECT_EQ(panel.ProxyPassword, "secret");
    EXPECT_EQ(Lines(panel.HostList()), std::vector<std::string>{"new.example=5"});
    EXPECT_EQ(panel.TimeStamp(), stored.TimeStamp());
}

// What cannot be read as it is stored raises, as Load does, and nothing is written.
TEST_F(Settings, SaveFlagsOverAValueThatCannotBeReadRaisesAndWritesNothing)
{
    TATikkoraSettings panel;
    ASSERT_TRUE(panel.Save());
    // ProxyPort stored as a text, a type Load rejects.
    Key().WriteString("ProxyPort", "1080");
    const auto before = StoredValues();
    panel.Flags.reset(fViewToolbar);
    EXPECT_EQ(MessageOf<Exception>([&] { panel.SaveFlags(Only(fViewToolbar)); }),
              "Invalid data type for 'ProxyPort'");
    // The store is as it was, so SaveFlags reads everything before it writes anything.
    EXPECT_EQ(StoredValues(), before);
}

// Without "Flags" a load adds the default flags, which "Options" alone could not take back.
TEST_F(Settings, SaveFlagsKeepsAHiddenPartHiddenWhereNoFlagsWereStored)
{
    // An unrelated value only, with no "Flags" or "Options".
    Key().WriteString("LocalIp", "10.8.8.8");
    TATikkoraSettings panel;
    panel.Load();
    panel.Flags.reset(fViewToolbar);
    // SaveFlags must write "Flags" as well: with "Options" alone the next load would add the
    // defaults back, toolbar included.
    ASSERT_TRUE(panel.SaveFlags(Only(fViewToolbar)));
    TATikkoraSettings stored;
    stored.Load();
    // Defaults minus the toolbar, with the stored address kept.
    EXPECT_EQ(stored.Flags, DefaultFlags() & ~Only(fViewToolbar));
    EXPECT_EQ(stored.ServerAddr, "10.8.8.8");
}

TEST_F(Settings, SaveRepairsAStampThatIsNoNumber)
{
    // A stamp stored as text cannot be read as a number; Save overwrites it with an integer
    // instead of raising.
    Key().WriteString("TimeStamp", "damaged");
    TATikkoraSettings settings;
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(reg.GetDataType("TimeStamp"), rdInteger);
    TATikkoraSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.TimeStamp(), settings.TimeStamp());
}

TEST_F(Settings, RequestUpdateWritesOnlyMustUpdate)
{
    TATikkoraSettings settings;
    // On an empty key this creates the key holding only MustUpdate: 2 for true, 1 for false.
    ASSERT_TRUE(settings.RequestUpdate(true));
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"MustUpdate"});
    EXPECT_EQ(reg.ReadInteger("MustUpdate"), 2);
    ASSERT_TRUE(settings.RequestUpdate(false));
    EXPECT_EQ(reg.ReadInteger("MustUpdate"), 1);

    ASSERT_TRUE(settings.SaveLanguage("00000407"));
    EXPECT_EQ(settings.Language(), "00000407");
    // SaveLanguage adds only "Language", after the values already there.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"MustUpdate", "Language"}));
}

TEST_F(Settings, AReloadKeepsWhatTheRegistryDoesNotHold)
{
    Key().WriteString("ProxyLogin", "stored");
    TATikkoraSettings settings;
    // Fields with no stored value keep what the object holds: ProxyAddr stays, ProxyLogin takes
    // the stored text.
    settings.ProxyAddr = "kept";
    settings.Flags = Only(fServerMode);
    settings.HostList().Add("dropped=0");
    settings.Load();
    EXPECT_EQ(settings.ProxyAddr, "kept");
    EXPECT_EQ(settings.ProxyLogin, "stored");
    EXPECT_EQ(settings.Flags, DefaultFlags() | Only(fServerMode)) << "without \"Flags\" the defaults are added";
    // The host list is cleared even though no Hosts subkey exists.
    EXPECT_EQ(settings.HostList().Count(), 0);
}

TEST_F(Settings, ALoadThatRaisesLeavesTheObjectAsItWas)
{
    struct Case {
        const char* key;
        const char* name;
        TRegValueData value;
        std::string message;
    };
    // Each case damages one value of a good store: a wrong type, a ScheduleTime of 4 bytes instead
    // of 8, a password of 3 decoded bytes (no whole block) or of non-Base64 text, or a host of
    // number type.
    const std::vector<Case> cases = {
        {"", "ProxyPort", {REG_SZ, "1080"}, "Invalid data type for 'ProxyPort'"},
        {"", "ScheduleTime", {REG_BINARY, "1234"}, "Invalid data type for 'ScheduleTime'"},
        {"", "LogPath", {REG_DWORD, "\1\0\0\0"}, "Invalid data type for 'LogPath'"},
        {"", "DialupPassword", {REG_SZ, "AAAA"}, "Invalid file format"},
        {"", "ProxyPassword", {REG_SZ, "not base64"}, "Invalid Base64 Character"},
        {"\\Hosts", "Item1", {REG_DWORD, "\1\0\0\0"}, "Invalid data type for 'Item1'"},
    };
    for (const Case& c : cases) {
        TATikkoraSettings saved;
        saved.Flags = Only(fDialup);
        saved.ProxyPort = 99;
        saved.LogPath = "/log";
        saved.HostList().Add("h=0");
        ASSERT_TRUE(saved.Save());

        TATikkoraSettings settings;
        // Loads the good state first, so the failing Load has fields it could overwrite.
        settings.Load();
        Key(c.key).WriteRawValue(c.name, c.value);
        // Load raises before changing any field, so flags, port, path and hosts keep the values of
        // the good load.
        EXPECT_EQ(MessageOf<Exception>([&] { settings.Load(); }), c.message) << c.name;
        EXPECT_EQ(settings.Flags, Only(fDialup)) << c.name;
        EXPECT_EQ(settings.ProxyPort, 99) << c.name;
        EXPECT_EQ(settings.LogPath, "/log") << c.name;
        EXPECT_EQ(Lines(settings.HostList()), std::vector<std::string>{"h=0"}) << c.name;
        // Removes the whole key, so the next case starts from an empty store.
        reg.DeleteKey(SettingsKey);
    }
}

// The probe runs as another process, and as other users.
class SettingsProcesses : public Settings {
protected:
    // The probe program in the build tree.
    std::string Probe() { return BuildDir() + "/tests/settings/settings_probe"; }
};

TEST_F(SettingsProcesses, AReaderNeverSeesHalfASave)
{
    const std::string probe = ShellQuote(Probe());
    // Writer in the background and reader in the foreground, each for 2 seconds. The shell exits 9
    // when the writer fails and otherwise with the reader's status, so a mixed state seen by the
    // reader fails the run.
    const TCommandResult run = RunCommand(
        {"sh", "-c", probe + " write 2 & writer=$!; " + probe + " read 2; reader=$?; wait $writer || exit 9; exit $reader"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // Takes the number after "generations=", a prefix of 12 characters.
    const int generations = std::stoi(run.Out.substr(run.Out.find("generations=") + 12));
    EXPECT_GT(generations, 10) << "the reader must have seen many saves: " << run.Out;
}

TEST_F(SettingsProcesses, OtherUsersAreRefusedOrReadWithoutWriting)
{
    // setpriv runs the probe as the nobody user; without it the test cannot run.
    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is missing";
    // Lets other users pass through the state root, so the first probes run into the settings
    // folder's own rights.
    chmod(TestStateRoot().c_str(), 0755);
    TATikkoraSettings settings;
    settings.ProxyPort = 1234;
    settings.HostList().Add("h=0");
    ASSERT_TRUE(settings.Save());
    TATikkoraClockStatus status;
    status.Host = "last.example";
    ASSERT_TRUE(status.Save());
    const auto asNobody = [&](const std::string& command) {
        return RunCommand({"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups", Probe(), command});
    };

    // An outsider: no right to the store at all.
    TCommandResult save = asNobody("save");
    // A refusal is a normal result: exit status 0 and "refused", not an error.
    EXPECT_EQ(save.ExitCode, 0) << save.Err;
    EXPECT_EQ(save.Out, "refused\n");
    // A user who cannot open the store gets the defaults and an empty clock host.
    EXPECT_EQ(asNobody("load").Out, "ProxyPort=1080 Hosts=0 ClockHost=\n");

    // Someone who may read the store but not write it gets what is stored.
    const std::string folder = MachineStateDir() + "/settings";
    chmod(folder.c_str(), 0755);
    // The database file and its -wal and -shm files, made readable by all.
    for (const char* file : {"/settings.db", "/settings.db-wal", "/settings.db-shm"})
        chmod((folder + file).c_str(), 0644);
    EXPECT_EQ(asNobody("load").Out, "ProxyPort=1234 Hosts=1 ClockHost=last.example\n");
    save = asNobody("save");
    // Read rights alone still lead to a refused save.
    EXPECT_EQ(save.Out, "refused\n") << save.Err;

    TATikkoraSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.ProxyPort, 1234) << "nothing changed";
    // The stamp is unchanged, so no refused save wrote anything.
    EXPECT_EQ(loaded.TimeStamp(), settings.TimeStamp());
}

} // namespace
