#include "Registry.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "RegistryNames.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"

namespace {

bool IsText(uint32_t Type) { return Type == REG_SZ || Type == REG_EXPAND_SZ; }
bool IsBinary(uint32_t Type) { return Type == REG_BINARY || Type == REG_NONE; }

TRegDataType DataTypeOf(uint32_t Type)
{
    switch (Type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// Why a store could not be had: it is not there, or this process may not read it.
DWORD MissingOrDenied(const THiveFile& File)
{
    return euidaccess(File.Path().c_str(), R_OK) != 0 && errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

// A mounted hive's top key exists while its store holds its root; in a store this process may
// not read, it is taken to exist.
bool HiveRootExists(const THiveMount& Hive)
{
    const std::shared_ptr<TRegistryStore> store = TRegistryStore::ForThread(Hive.File, false);
    return store ? store->FindKey(Hive.Base).has_value() : MissingOrDenied(Hive.File) == ERROR_ACCESS_DENIED;
}

// Adds Name unless it is listed already.
void AddKeyName(std::vector<std::string>& Names, const std::string& Name)
{
    if (std::none_of(Names.begin(), Names.end(), [&](const std::string& other) { return SameKeyName(other, Name); }))
        Names.push_back(Name);
}

// The names just below Path that lead to mounted hives whose top key exists. A key with such
// names below it exists, as a key's parents always do on Windows.
std::vector<std::string> MountedNamesBelow(HKEY Root, const std::vector<std::string>& Path)
{
    std::vector<std::string> names;
    for (const THiveMount& hive : HiveMounts()) {
        const bool below = hive.Root == Root && hive.Path.size() > Path.size() &&
                           std::equal(Path.begin(), Path.end(), hive.Path.begin(), SameKeyName);
        if (below && HiveRootExists(hive))
            AddKeyName(names, hive.Path[Path.size()]);
    }
    return names;
}

} // namespace

void TRegistry::SetRootKey(HKEY Value)
{
    CloseKey();
    root_ = Value;
}

std::string TRegistry::CurrentPath() const { return JoinKeyPath(path_); }

std::vector<std::string> TRegistry::FullPath(const std::string& Key) const
{
    std::vector<std::string> path = SplitKeyPath(Key);
    if (open_ && (Key.empty() || Key[0] != '\\'))
        path.insert(path.begin(), path_.begin(), path_.end());
    return path;
}

bool TRegistry::Fail(DWORD Error)
{
    lastError_ = Error;
    return false;
}

bool TRegistry::Open(const std::string& Key, bool CanCreate, bool ReadOnly)
{
    const std::vector<std::string> path = FullPath(Key);
    THiveMount hive;
    std::vector<std::string> inside;
    const bool inHive = FindHive(root_, path, hive, inside);
    const bool parentOfMount = !MountedNamesBelow(root_, path).empty();
    // Above every hive of its root (HKEY_USERS itself) a key only lists them.
    if (!inHive && !parentOfMount)
        return Fail(ERROR_FILE_NOT_FOUND);
    if (!inHive && !ReadOnly)
        return Fail(ERROR_ACCESS_DENIED);
    if (CanCreate && !std::all_of(path.begin(), path.end(), ValidKeyName))
        return Fail(ERROR_INVALID_PARAMETER);
    // Opening a parent of a mount point for writing makes it in its store.
    const bool create = !ReadOnly && (CanCreate || parentOfMount);
    std::shared_ptr<TRegistryStore> store = inHive ? TRegistryStore::ForThread(hive.File, create) : nullptr;
    std::optional<int64_t> key = store ? store->FindKey(inside) : std::nullopt;
    if (!key && create && store && store->Writable())
        key = store->CreateKey(inside);
    if (key ? !ReadOnly && !store->Writable() : !(ReadOnly && parentOfMount)) {
        if (key || (create && (!store || !store->Writable())))
            return Fail(ERROR_ACCESS_DENIED);
        if (create)
            return Fail(ERROR_REGISTRY_IO_FAILED);
        return Fail(store ? ERROR_FILE_NOT_FOUND : MissingOrDenied(hive.File));
    }
    // A parent of mount points that its own store lacks has no values.
    store_ = key ? std::move(store) : nullptr;
    key_ = key.value_or(0);
    path_ = path;
    readOnly_ = ReadOnly;
    open_ = true;
    lastError_ = ERROR_SUCCESS;
    return true;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) { return Open(Key, CanCreate, false); }

bool TRegistry::OpenKeyReadOnly(const std::string& Key) { return Open(Key, false, true); }

void TRegistry::CloseKey()
{
    store_.reset();
    path_.clear();
    key_ = 0;
    readOnly_ = false;
    open_ = false;
}

bool TRegistry::KeyExists(const std::string& Key)
{
    const std::vector<std::string> path = FullPath(Key);
    THiveMount hive;
    std::vector<std::string> inside;
    if (!MountedNamesBelow(root_, path).empty())
        return true;
    if (!FindHive(root_, path, hive, inside))
        return false;
    const std::shared_ptr<TRegistryStore> store = TRegistryStore::ForThread(hive.File, false);
    return store && store->FindKey(inside).has_value();
}

bool TRegistry::DeleteKey(const std::string& Key)
{
    THiveMount hive;
    std::vector<std::string> inside;
    const std::vector<std::string> path = FullPath(Key);
    if (!FindHive(root_, path, hive, inside))
        return Fail(ERROR_FILE_NOT_FOUND);
    // A root's top key stays, and so does a hive seen through another root (a user's key under
    // HKEY_USERS).
    if (path.empty() || (hive.Alias && path.size() == hive.Path.size()))
        return Fail(ERROR_ACCESS_DENIED);
    const std::shared_ptr<TRegistryStore> store = TRegistryStore::ForThread(hive.File, false);
    const std::optional<int64_t> key = store ? store->FindKey(inside) : std::nullopt;
    if (!key && !MountedNamesBelow(root_, path).empty())
        return Fail(ERROR_ACCESS_DENIED); // a parent of mount points, not in a store of its own
    if (!key)
        return Fail(store ? ERROR_FILE_NOT_FOUND : MissingOrDenied(hive.File));
    if (!store->Writable())
        return Fail(ERROR_ACCESS_DENIED);
    if (!store->DeleteKey(*key))
        return Fail(ERROR_REGISTRY_IO_FAILED);
    lastError_ = ERROR_SUCCESS;
    return true;
}

bool TRegistry::ValueExists(const std::string& Name) { return store_ && store_->ReadValue(key_, Name).has_value(); }

bool TRegistry::DeleteValue(const std::string& Name)
{
    return store_ && !readOnly_ && store_->DeleteValue(key_, Name);
}

std::vector<std::string> TRegistry::GetValueNames()
{
    return store_ ? store_->ValueNames(key_) : std::vector<std::string>();
}

std::vector<std::string> TRegistry::GetKeyNames()
{
    if (!open_)
        return {};
    std::vector<std::string> names = store_ ? store_->SubKeyNames(key_) : std::vector<std::string>();
    for (const std::string& name : MountedNamesBelow(root_, path_))
        AddKeyName(names, name);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return FoldName(a) < FoldName(b); });
    return names;
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value)
{
    TRegValueData data;
    if (!ReadRawValue(ValueName, data)) {
        Value = TRegDataInfo{rdUnknown, -1};
        return false;
    }
    Value = TRegDataInfo{DataTypeOf(data.Type), static_cast<int>(data.Data.size())};
    return true;
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName)
{
    TRegDataInfo info;
    GetDataInfo(ValueName, info);
    return info.RegData;
}

int TRegistry::GetDataSize(const std::string& ValueName)
{
    TRegDataInfo info;
    GetDataInfo(ValueName, info);
    return info.DataSize;
}

bool TRegistry::ReadRawValue(const std::string& Name, TRegValueData& Value)
{
    std::optional<TRegValueData> data = store_ ? store_->ReadValue(key_, Name) : std::nullopt;
    if (data)
        Value = std::move(*data);
    return data.has_value();
}

void TRegistry::WriteRawValue(const std::string& Name, const TRegValueData& Value)
{
    if (!store_ || readOnly_)
        throw ERegistryException("Failed to set data for '" + Name + "': the key is not open for writing");
    if (!store_->WriteValue(key_, Name, Value))
        throw ERegistryException("Failed to set data for '" + Name + "': " + store_->ErrorText());
}

TRegValueData TRegistry::RequireValue(const std::string& Name)
{
    TRegValueData data;
    if (!ReadRawValue(Name, data))
        throw ERegistryException("Failed to get data for '" + Name + "'");
    return data;
}

void TRegistry::CheckType(bool Valid, const std::string& Name)
{
    if (!Valid)
        throw ERegistryException("Invalid data type for '" + Name + "'");
}

std::string TRegistry::ReadString(const std::string& Name)
{
    TRegValueData data;
    if (!ReadRawValue(Name, data))
        return "";
    CheckType(IsText(data.Type), Name);
    return data.Data.substr(0, data.Data.find('\0'));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) { WriteRawValue(Name, {REG_SZ, Value}); }

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value)
{
    WriteRawValue(Name, {REG_EXPAND_SZ, Value});
}

int32_t TRegistry::ReadInteger(const std::string& Name)
{
    const TRegValueData data = RequireValue(Name);
    CheckType(data.Type == REG_DWORD && data.Data.size() == 4, Name);
    return static_cast<int32_t>(static_cast<uint32_t>(FromLittleEndian(data.Data)));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value)
{
    WriteRawValue(Name, {REG_DWORD, LittleEndianBytes(static_cast<uint32_t>(Value), 4)});
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize)
{
    TRegValueData data;
    if (!ReadRawValue(Name, data))
        return 0;
    CheckType(IsBinary(data.Type) && data.Data.size() <= static_cast<size_t>(std::max(BufSize, 0)), Name);
    if (!data.Data.empty())
        std::memcpy(Buffer, data.Data.data(), data.Data.size());
    return static_cast<int>(data.Data.size());
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize)
{
    WriteRawValue(Name, {REG_BINARY, std::string(static_cast<const char*>(Buffer), static_cast<size_t>(BufSize))});
}

TDateTime TRegistry::ReadDateTime(const std::string& Name)
{
    const TRegValueData data = RequireValue(Name);
    CheckType(data.Type == REG_BINARY && data.Data.size() == 8, Name);
    return std::bit_cast<double>(FromLittleEndian(data.Data));
}

void TRegistry::WriteDateTime(const std::string& Name, TDateTime Value)
{
    WriteRawValue(Name, {REG_BINARY, LittleEndianBytes(std::bit_cast<uint64_t>(Value), 8)});
}

TRegistryTransaction::TRegistryTransaction(TRegistry& Registry, TRegTransactionMode Mode) : store_(Registry.store_)
{
    const bool write = Mode == rtmWrite;
    if (!store_)
        return;
    std::string why;
    if (write && !store_->Writable())
        why = "the store may only be read";
    else if (!store_->Begin(write))
        why = store_->ErrorText();
    else
        return;
    store_.reset();
    throw ERegistryException("Failed to begin a registry transaction: " + why);
}

TRegistryTransaction::~TRegistryTransaction()
{
    if (store_)
        store_->Rollback();
}

void TRegistryTransaction::Commit()
{
    if (!store_)
        return;
    const bool committed = store_->Commit();
    const std::string why = store_->ErrorText();
    store_.reset();
    if (!committed)
        throw ERegistryException("Failed to commit registry changes: " + why);
}
