#include "ClockStatus.h"

#include <bit>
#include <string_view>

#include "os/Registry.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"
#include "settings/Settings.h"

namespace {

constexpr size_t HostAt = 0, HostSize = 200;
constexpr size_t AddrAt = 200, AddrSize = 20;
constexpr size_t ModeAt = 220, LeapAt = 224, DiffAt = 228, DateTimeAt = 232, FlagsAt = 240;
constexpr uint32_t SyncFlag = 0x1;

using TRecord = std::string; // ClockRecordSize bytes

void Put(TRecord& Record, size_t At, uint64_t Value, size_t Bytes)
{
    Record.replace(At, Bytes, LittleEndianBytes(Value, Bytes));
}

uint64_t Get(const TRecord& Record, size_t At, size_t Bytes)
{
    return FromLittleEndian(std::string_view(Record).substr(At, Bytes));
}

// The text up to its first zero byte, at most Size bytes.
std::string GetText(const TRecord& Record, size_t At, size_t Size)
{
    const std::string_view field = std::string_view(Record).substr(At, Size);
    return std::string(field.substr(0, field.find('\0')));
}

// Always ended by a zero byte inside its field.
void PutText(TRecord& Record, size_t At, size_t Size, const std::string& Text)
{
    const std::string cut = TruncateUtf8(Text, Size - 1);
    Record.replace(At, cut.size(), cut);
}

int32_t GetInt32(const TRecord& Record, size_t At) { return static_cast<int32_t>(static_cast<uint32_t>(Get(Record, At, 4))); }

} // namespace

void TATikkoraClockStatus::Load()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(SettingsKey) || !reg.ValueExists("ClockStatus"))
        return;
    TRecord record(ClockRecordSize, '\0');
    reg.ReadBinaryData("ClockStatus", record.data(), ClockRecordSize);
    Addr = GetText(record, AddrAt, AddrSize);
    Host = GetText(record, HostAt, HostSize);
    Mode = GetInt32(record, ModeAt);
    Leap = GetInt32(record, LeapAt);
    Diff = GetInt32(record, DiffAt);
    DateTime = std::bit_cast<double>(Get(record, DateTimeAt, 8));
    Sync = (Get(record, FlagsAt, 4) & SyncFlag) != 0;
}

bool TATikkoraClockStatus::Save() const
{
    TRecord record(ClockRecordSize, '\0');
    PutText(record, HostAt, HostSize, Host);
    PutText(record, AddrAt, AddrSize, Addr);
    Put(record, ModeAt, static_cast<uint32_t>(Mode), 4);
    Put(record, LeapAt, static_cast<uint32_t>(Leap), 4);
    Put(record, DiffAt, static_cast<uint32_t>(Diff), 4);
    Put(record, DateTimeAt, std::bit_cast<uint64_t>(DateTime), 8);
    Put(record, FlagsAt, Sync ? SyncFlag : 0, 4);

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SettingsKey, true))
        return false;
    try {
        reg.WriteBinaryData("ClockStatus", record.data(), ClockRecordSize);
    } catch (const ERegistryException&) {
        return false; // the service goes on; the next query writes it again
    }
    return true;
}
