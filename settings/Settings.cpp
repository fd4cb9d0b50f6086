/*
 * Maps TATikkoraSettings to the registry settings key and back. FlagPlaces splits the flags over
 * the integer values "Flags" and "Options". The PlainValues table reads and writes the other
 * values through member pointers, and the hosts are values of the subkey "Hosts". Load reads
 * everything under a read transaction, then resets to defaults and applies only what it found.
 * Save and SaveFlags write under one transaction and store a new TimeStamp, the value the service
 * compares when it decides to reload.
 */
#include "Settings.h"

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "os/Registry.h"
#include "settings/PasswordCipher.h"

namespace {

// Used by SetDefaults, and by Load when the value "Language" is missing.
constexpr const char* DefaultLanguage = "00000409";

// Where each flag lives in the registry, and whether SetDefaults adds it.
enum TFlagWord { fwFlags, fwOptions };
struct TFlagPlace {
    TFlagWord Word;
    uint32_t Bit;
    bool Default;
};
// Indexed by flag number, so each entry must sit at its flag's position. A bit is unique only
// within its word: fSyncClock is 0x1 in "Flags" and fAutoStart is 0x1 in "Options".
constexpr TFlagPlace FlagPlaces[TATikkoraFlagCount] = {
    {fwOptions, 0x1, true},        // fAutoStart
    {fwFlags, 0x1, true},          // fSyncClock
    {fwOptions, 0x2, true},        // fViewLocalTime
    {fwOptions, 0x4, true},        // fViewServerTime
    {fwOptions, 0x8, true},        // fViewTimeDiff
    {fwOptions, 0x1000, true},     // fViewMenu
    {fwOptions, 0x400, true},      // fViewToolbar
    {fwOptions, 0x800, true},      // fViewStatusbar
    {fwFlags, 0x2, false},         // fScheduleDaily
    {fwFlags, 0x4, true},          // fScheduleStartup
    {fwFlags, 0x8, true},          // fSchedulePeriodic
    {fwFlags, 0x10, false},        // fScheduleAuto
    {fwFlags, 0x20, false},        // fServerMode
    {fwFlags, 0x40, false},        // fDialup
    {fwFlags, 0x80, false},        // fDialupConnect
    {fwFlags, 0x100, false},       // fDialupHangup
    {fwFlags, 0x200, false},       // fProxyMode
    {fwFlags, 0x800000, false},    // fClientAnycast
    {fwFlags, 0x1000000, false},   // fClientMulticast
    {fwFlags, 0x2000000, false},   // fServerMulticast
    {fwOptions, 0x10, false},      // fSuccessMessage
    {fwOptions, 0x20, false},      // fSuccessSound
    {fwOptions, 0x40, true},       // fErrorMessage
    {fwOptions, 0x80, true},       // fErrorSound
    {fwOptions, 0x100, true},      // fWarningMessage
    {fwOptions, 0x200, true},      // fDiffWarning
    {fwFlags, 0x400, true},        // fLogMode
    {fwFlags, 0x800, true},        // fLogClientError
    {fwFlags, 0x1000, true},       // fLogClientRequest
    {fwFlags, 0x2000, false},      // fLogClientDetail
    {fwFlags, 0x4000, true},       // fLogServerError
    {fwFlags, 0x8000, true},       // fLogServerRequest
    {fwFlags, 0x10000, false},     // fLogServerDetail
    {fwFlags, 0x20000, false},     // fServerTimeTcp
    {fwFlags, 0x40000, false},     // fServerTimeUdp
    {fwFlags, 0x80000, false},     // fServerDaytimeTcp
    {fwFlags, 0x100000, false},    // fServerDaytimeUdp
    {fwFlags, 0x200000, false},    // fServerDaytimeLcl
    {fwFlags, 0x400000, false},    // fServerSntp
};

// ORs the bit of every set flag placed in Word; with only fSyncClock and fScheduleStartup set, the
// Flags word is 0x1 | 0x4 = 0x5.
int32_t WordOf(const TATikkoraFlags& Flags, TFlagWord Word)
{
    uint32_t bits = 0;
    for (int flag = 0; flag < TATikkoraFlagCount; ++flag)
        if (Flags[flag] && FlagPlaces[flag].Word == Word)
            bits |= FlagPlaces[flag].Bit;
    return static_cast<int32_t>(bits);
}

// The flags whose bits are set in the word; other bits are ignored.
TATikkoraFlags FlagsOf(int32_t Bits, TFlagWord Word)
{
    TATikkoraFlags flags;
    for (int flag = 0; flag < TATikkoraFlagCount; ++flag)
        if (FlagPlaces[flag].Word == Word && (static_cast<uint32_t>(Bits) & FlagPlaces[flag].Bit))
            flags.set(flag);
    return flags;
}

// The values that Load reads and Save writes alike, in the order Save writes them.
using TField = std::variant<std::string TATikkoraSettings::*, int32_t TATikkoraSettings::*,
                            TDateTime TATikkoraSettings::*>;
// Name is the registry value; the alternative held by Field picks the string, integer or date-time
// reader and writer.
struct TPlainValue {
    const char* Name;
    TField Field;
    bool Password = false; // stored through the cipher
};
// Load and Save both follow this table, but Assign copies members by hand, so a member added here
// must be added there too.
const TPlainValue PlainValues[] = {
    {"LocalIp", &TATikkoraSettings::ServerAddr},
    {"ProxyAddr", &TATikkoraSettings::ProxyAddr},
    {"ProxyPort", &TATikkoraSettings::ProxyPort},
    {"ProxyLogin", &TATikkoraSettings::ProxyLogin},
    {"ProxyPassword", &TATikkoraSettings::ProxyPassword, true},
    {"LogPath", &TATikkoraSettings::LogPath},
    {"MaxLogAge", &TATikkoraSettings::MaxLogTime},
    {"MaxLogRequests", &TATikkoraSettings::MaxLogRequests},
    {"ScheduleInterval", &TATikkoraSettings::ScheduleInterval},
    {"ScheduleTime", &TATikkoraSettings::ScheduleTime},
    {"DialupProfile", &TATikkoraSettings::DialupProfile},
    {"DialupLogin", &TATikkoraSettings::DialupLogin},
    {"DialupPassword", &TATikkoraSettings::DialupPassword, true},
    {"SuccessSound", &TATikkoraSettings::SuccessSound},
    {"ErrorSound", &TATikkoraSettings::ErrorSound},
    {"WarningTime", &TATikkoraSettings::WarningTime},
    {"MaxDiffTime", &TATikkoraSettings::MaxDiffTime},
    {"MulticastInterval", &TATikkoraSettings::MulticastInterval},
    {"SyncMinDiff", &TATikkoraSettings::SyncMinDiff},
    {"SyncMaxDiff", &TATikkoraSettings::SyncMaxDiff},
};
constexpr size_t PlainValueCount = std::size(PlainValues);

using TStoredValue = std::variant<std::string, int32_t, TDateTime>;

// The reader is chosen from the member's type at compile time. A password is decrypted while it is
// read, so an ECipherException for damaged text leaves ReadStoredSettings and Load before the
// object changes.
TStoredValue ReadPlainValue(TRegistry& Reg, const TPlainValue& Value)
{
    return std::visit(
        [&](auto member) -> TStoredValue {
            using T = std::remove_reference_t<decltype(std::declval<TATikkoraSettings&>().*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                const std::string text = Reg.ReadString(Value.Name);
                return Value.Password ? DecryptText(text) : text;
            } else if constexpr (std::is_same_v<T, int32_t>) {
                return Reg.ReadInteger(Value.Name);
            } else {
                return Reg.ReadDateTime(Value.Name);
            }
        },
        Value.Field);
}

// Mirror of ReadPlainValue; an empty password is stored as an empty string, since EncryptText
// returns empty for empty text.
void WritePlainValue(TRegistry& Reg, const TPlainValue& Value, const TATikkoraSettings& Settings)
{
    std::visit(
        [&](auto member) {
            const auto& field = Settings.*member;
            using T = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::string>)
                Reg.WriteString(Value.Name, Value.Password ? EncryptText(field) : field);
            else if constexpr (std::is_same_v<T, int32_t>)
                Reg.WriteInteger(Value.Name, field);
            else
                Reg.WriteDateTime(Value.Name, field);
        },
        Value.Field);
}

// What the settings key holds, read before anything of the object changes.
struct TStoredSettings {
    // An empty optional means the value was absent, so Load keeps the default instead of taking a
    // zero or empty text.
    std::optional<int32_t> Flags, Options, TimeStamp, DebugLevel;
    std::optional<std::string> Language;
    std::optional<TStoredValue> Plain[PlainValueCount];
    // The texts of every value of "Hosts", whatever their names, in the order GetValueNames gives
    // them.
    std::vector<std::string> Hosts;
};

std::optional<int32_t> ReadIntegerIfThere(TRegistry& Reg, const char* Name)
{
    return Reg.ValueExists(Name) ? std::optional<int32_t>(Reg.ReadInteger(Name)) : std::nullopt;
}

// A key that cannot be opened gives an all-empty result, which Load turns into the defaults.
TStoredSettings ReadStoredSettings()
{
    TStoredSettings stored;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(SettingsKey))
        return stored;
    TRegistryTransaction snapshot(reg, rtmRead);
    stored.Flags = ReadIntegerIfThere(reg, "Flags");
    stored.Options = ReadIntegerIfThere(reg, "Options");
    if (reg.ValueExists("Language"))
        stored.Language = reg.ReadString("Language");
    for (size_t i = 0; i < PlainValueCount; ++i)
        if (reg.ValueExists(PlainValues[i].Name))
            stored.Plain[i] = ReadPlainValue(reg, PlainValues[i]);
    stored.TimeStamp = ReadIntegerIfThere(reg, "TimeStamp");
    stored.DebugLevel = ReadIntegerIfThere(reg, "DebugLevel");
    // Comes last, because reg then points at the subkey "Hosts" and no value of the settings key
    // can be read after it.
    if (reg.OpenKeyReadOnly("Hosts"))
        for (const std::string& name : reg.GetValueNames())
            stored.Hosts.push_back(reg.ReadString(name));
    snapshot.Commit();
    return stored;
}

// Local date and time packed as a file date: (year - 1980) * 512 + month * 32 + day in the
// high 16 bits, hour * 2048 + minute * 32 + second div 2 in the low ones.
uint32_t DateTimeToFileDate(TDateTime Value)
{
    const TDateTimeParts t = DecodeDateTime(Value);
    // At 13:45:31 the time half is 13 * 2048 + 45 * 32 + 31 / 2 = 26624 + 1440 + 15 = 28079.
    // Seconds are halved, so the stamp steps only every two seconds.
    const auto date = static_cast<uint32_t>((t.Year - 1980) * 512 + t.Month * 32 + t.Day);
    const auto time = static_cast<uint32_t>(t.Hour * 2048 + t.Minute * 32 + t.Second / 2);
    return (date & 0xFFFF) << 16 | time;
}

// The service reloads when the stamp differs from the one it loaded, so a save must never
// store a stamp that was stored before: within the stamp's two-second step (or after the clock
// went back) the stamp counts on from the stored one. A stored stamp that is no number is
// damage this save repairs, not a reason to refuse it.
int32_t NextTimeStamp(TRegistry& Reg)
{
    uint32_t stamp = DateTimeToFileDate(Now());
    TRegDataInfo stored;
    // Only a 4-byte integer counts as a stamp. Two saves within one step: the first stores S, the
    // second gets S from the clock again, finds S stored and stores S + 1.
    if (Reg.GetDataInfo("TimeStamp", stored) && stored.RegData == rdInteger && stored.DataSize == 4)
        stamp = std::max(stamp, static_cast<uint32_t>(Reg.ReadInteger("TimeStamp")) + 1);
    return static_cast<int32_t>(stamp);
}

} // namespace

// hostList_ is created in the initialiser, before SetDefaults, which clears it.
TATikkoraSettings::TATikkoraSettings() : hostList_(std::make_unique<TStringList>()) { SetDefaults(); }

TATikkoraSettings::~TATikkoraSettings() = default;

// Copies each setting and the host list's entries, so the two objects keep separate lists.
void TATikkoraSettings::Assign(const TATikkoraSettings& Source)
{
    Flags = Source.Flags;
    ProxyAddr = Source.ProxyAddr;
    ProxyLogin = Source.ProxyLogin;
    ProxyPassword = Source.ProxyPassword;
    ServerAddr = Source.ServerAddr;
    LogPath = Source.LogPath;
    DialupProfile = Source.DialupProfile;
    DialupLogin = Source.DialupLogin;
    DialupPassword = Source.DialupPassword;
    SuccessSound = Source.SuccessSound;
    ErrorSound = Source.ErrorSound;
    ProxyPort = Source.ProxyPort;
    MaxLogTime = Source.MaxLogTime;
    MaxLogRequests = Source.MaxLogRequests;
    ScheduleInterval = Source.ScheduleInterval;
    WarningTime = Source.WarningTime;
    MaxDiffTime = Source.MaxDiffTime;
    MulticastInterval = Source.MulticastInterval;
    SyncMinDiff = Source.SyncMinDiff;
    SyncMaxDiff = Source.SyncMaxDiff;
    ScheduleTime = Source.ScheduleTime;
    language_ = Source.language_;
    timeStamp_ = Source.timeStamp_;
    debugLevel_ = Source.debugLevel_;
    hostList_->Assign(*Source.hostList_);
}

// Only sets: flags already set stay set, and the string members, ScheduleTime and timeStamp_ keep
// whatever they held.
void TATikkoraSettings::SetDefaults()
{
    hostList_->Clear();
    MaxLogTime = 30;
    MaxLogRequests = 100;
    ScheduleInterval = 120;
    WarningTime = 720;
    MaxDiffTime = 10;
    language_ = DefaultLanguage;
    ProxyPort = 1080;
    MulticastInterval = 60;
    SyncMinDiff = 500;
    SyncMaxDiff = 600000;
    debugLevel_ = 0;
    for (int flag = 0; flag < TATikkoraFlagCount; ++flag)
        if (FlagPlaces[flag].Default)
            Flags.set(flag);
}

void TATikkoraSettings::Load()
{
    const TStoredSettings stored = ReadStoredSettings();
    SetDefaults();
    // A stored "Flags" replaces the whole set, defaults of both words included, and "Options" then
    // ORs its flags back in; a missing "Flags" keeps every default.
    if (stored.Flags)
        Flags = FlagsOf(*stored.Flags, fwFlags);
    if (stored.Options)
        Flags |= FlagsOf(*stored.Options, fwOptions);
    language_ = stored.Language.value_or(DefaultLanguage);
    for (size_t i = 0; i < PlainValueCount; ++i)
        if (stored.Plain[i])
            std::visit(
                [&](auto member) {
                    using T = std::remove_reference_t<decltype(this->*member)>;
                    // std::get cannot fail: slot i was read with the type of PlainValues[i]'s
                    // member.
                    this->*member = std::get<T>(*stored.Plain[i]);
                },
                PlainValues[i].Field);
    // Without a stored stamp the previous one stays; DebugLevel falls back to the 0 that
    // SetDefaults set.
    timeStamp_ = stored.TimeStamp.value_or(timeStamp_);
    debugLevel_ = stored.DebugLevel.value_or(debugLevel_);
    for (const std::string& host : stored.Hosts)
        hostList_->Add(host);
}

// False only when the key cannot be opened; a failing write raises. Language and DebugLevel are
// not written here.
bool TATikkoraSettings::Save()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    // One transaction, so that a reader (the service's reload) never sees half a save.
    TRegistryTransaction transaction(reg, rtmWrite);
    reg.WriteInteger("Flags", WordOf(Flags, fwFlags));
    reg.WriteInteger("Options", WordOf(Flags, fwOptions));
    for (const TPlainValue& value : PlainValues)
        WritePlainValue(reg, value, *this);
    const int32_t stamp = NextTimeStamp(reg);
    reg.WriteInteger("TimeStamp", stamp);

    // Deleted and rebuilt so that removed hosts do not stay behind: three hosts saved and then two
    // leave only Item0 and Item1.
    if (reg.KeyExists("Hosts"))
        reg.DeleteKey("Hosts");
    // Moves reg into the subkey, so every value of the settings key must be written before this.
    if (!reg.OpenKey("Hosts", true))
        throw ERegistryException("Failed to set data for 'Hosts'");
    for (int i = 0; i < hostList_->Count(); ++i)
        reg.WriteString("Item" + std::to_string(i), hostList_->Strings(i));
    transaction.Commit();
    // Updated only after the commit, so the object's stamp is the one stored.
    timeStamp_ = stamp;
    return true;
}

// Stores only the flags in Which: with Which = {fAutoStart} the object's fAutoStart is written and
// every other flag keeps its stored value. Then the object takes all stored settings, so its
// unsaved changes to other members are dropped.
bool TATikkoraSettings::SaveFlags(const TATikkoraFlags& Which)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    TRegistryTransaction transaction(reg, rtmWrite);
    TATikkoraSettings stored;
    stored.Load(); // inside the transaction: no other save comes between the reading and the writing
    stored.Flags = (stored.Flags & ~Which) | (Flags & Which);
    // Both words: without "Flags" a load adds the default flags, which "Options" cannot clear.
    reg.WriteInteger("Flags", WordOf(stored.Flags, fwFlags));
    reg.WriteInteger("Options", WordOf(stored.Flags, fwOptions));
    const int32_t stamp = NextTimeStamp(reg);
    reg.WriteInteger("TimeStamp", stamp);
    transaction.Commit();
    // The new stamp goes into stored first, so Assign gives the object the stamp just written.
    stored.timeStamp_ = stamp;
    Assign(stored);
    return true;
}

// Writes MustUpdate 2 when Adjust, else 1, and writes no TimeStamp.
bool TATikkoraSettings::RequestUpdate(bool Adjust) const
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    reg.WriteInteger("MustUpdate", Adjust ? 2 : 1);
    return true;
}

// language_ changes before the key is opened, so on false the object holds Id though nothing was
// stored. No TimeStamp is written.
bool TATikkoraSettings::SaveLanguage(const std::string& Id)
{
    language_ = Id;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    reg.WriteString("Language", Id);
    return true;
}
