#include "ClockStatus.h"

#include <cstring>

#include "os/Registry.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"
#include "settings/Settings.h"

namespace {

constexpr uint32_t SyncFlag = 0x1;

// The text up to its first zero byte, at most the whole field.
template <size_t Size>
std::string GetText(const char (&Field)[Size])
{
    return std::string(Field, strnlen(Field, Size));
}

// Always ended by a zero byte inside its field (which starts all zero).
template <size_t Size>
void PutText(char (&Field)[Size], const std::string& Text)
{
    const std::string cut = TruncateUtf8(Text, Size - 1);
    std::memcpy(Field, cut.data(), cut.size());
}

} // namespace

void TATikkoraClockStatus::Load()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(SettingsKey) || !reg.ValueExists("ClockStatus"))
        return;
    TATikkoraClockRecord record{}; // what a shorter value lacks reads as zero
    reg.ReadBinaryData("ClockStatus", &record, ClockRecordSize);
    Addr = GetText(record.Addr);
    Host = GetText(record.Host);
    Mode = record.Mode;
    Leap = record.Leap;
    Diff = record.Diff;
    DateTime = record.DateTime;
    Sync = (record.Flags & SyncFlag) != 0;
}

bool TATikkoraClockStatus::Save() const
{
    TATikkoraClockRecord record{};
    PutText(record.Host, Host);
    PutText(record.Addr, Addr);
    record.Mode = Mode;
    record.Leap = Leap;
    record.Diff = Diff;
    record.DateTime = DateTime;
    record.Flags = Sync ? SyncFlag : 0;

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    try {
        reg.WriteBinaryData("ClockStatus", &record, ClockRecordSize);
    } catch (const ERegistryException&) {
        return false; // the service goes on; the next query writes it again
    }
    return true;
}
