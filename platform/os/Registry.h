#pragma once
// The class library's registry object, over the hives of RegistryHives.h.
//
// "Cannot be opened" is a result (false), never an exception: a missing key or store, or no
// right to the access asked for; LastError tells which, with Windows' codes. A key with hives
// mounted below it exists (as a key's parents do on Windows) and lists them among its subkeys;
// where its own store lacks it, it opens read-only without values. Typed reads of a value of
// the wrong type or size, reads of a missing number or date-time, and failed writes raise
// ERegistryException naming the value.
// A registry object belongs to the thread that uses it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RegistryHives.h"
#include "RegistryStore.h"
#include "WinError.h"
#include "rtl/Component.h"
#include "rtl/DateTime.h"

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry : public TObject {
public:
    // The root starts as HKEY_CURRENT_USER, as in the class library.
    TRegistry() = default;
    ~TRegistry() override = default;

    HKEY RootKey() const { return root_; }
    // Closes the open key.
    void SetRootKey(HKEY Value);
    // The open key's path below the root, names joined by "\".
    std::string CurrentPath() const;

    // A key path that begins with "\" starts at the root; any other starts at the open key
    // (at the root when none is open). OpenKey asks to read and write; CanCreate makes the
    // missing keys of the path.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // Of the last OpenKey, OpenKeyReadOnly or DeleteKey: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for a
    // key that is not there; ERROR_ACCESS_DENIED for one that is there (or whose store is) but
    // may not be opened, created or deleted as asked; ERROR_INVALID_PARAMETER for a name to
    // create that breaks the rules of RegistryNames.h; ERROR_REGISTRY_IO_FAILED when the store
    // fails.
    DWORD LastError() const { return lastError_; }
    bool KeyExists(const std::string& Key);
    // Deletes the key with its subkeys and values. A hive mounted below it stays (the settings
    // outlive the service's own key); a root's top key cannot be deleted.
    bool DeleteKey(const std::string& Key);

    // Of the open key.
    bool ValueExists(const std::string& Name);
    bool DeleteValue(const std::string& Name);
    // In the order the values were created (a rewrite keeps its place).
    std::vector<std::string> GetValueNames();
    // Sorted by their folded names; hives mounted below are among them.
    std::vector<std::string> GetKeyNames();

    // False, and -1 as size, when the value does not exist. Texts count without a terminating zero.
    bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
    TRegDataType GetDataType(const std::string& ValueName);
    int GetDataSize(const std::string& ValueName);

    // REG_SZ or REG_EXPAND_SZ (not expanded) up to its first zero byte; empty when missing.
    std::string ReadString(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);
    // REG_DWORD, signed.
    int32_t ReadInteger(const std::string& Name);
    void WriteInteger(const std::string& Name, int32_t Value);
    // REG_BINARY (or REG_NONE) of at most BufSize bytes into Buffer; returns its size, 0 when missing.
    int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);
    // REG_BINARY of exactly 8 bytes: a little-endian IEEE double.
    TDateTime ReadDateTime(const std::string& Name);
    void WriteDateTime(const std::string& Name, TDateTime Value);

    // Any type as stored (for tools); false when the value does not exist.
    bool ReadRawValue(const std::string& Name, TRegValueData& Value);
    void WriteRawValue(const std::string& Name, const TRegValueData& Value);

private:
    friend class TRegistryTransaction;

    bool Open(const std::string& Key, bool CanCreate, bool ReadOnly);
    // Records Error as LastError; returns false.
    bool Fail(DWORD Error);
    std::vector<std::string> FullPath(const std::string& Key) const;
    // The value, raising "Failed to get data" when it does not exist.
    TRegValueData RequireValue(const std::string& Name);
    // Raises "Invalid data type" unless Valid.
    static void CheckType(bool Valid, const std::string& Name);

    HKEY root_ = HKEY_CURRENT_USER;
    std::vector<std::string> path_;
    bool open_ = false;
    std::shared_ptr<TRegistryStore> store_; // null while no key is open, and for a key without values
    int64_t key_ = 0;
    bool readOnly_ = false;
    DWORD lastError_ = ERROR_SUCCESS;
};

enum TRegTransactionMode { rtmRead, rtmWrite };

// A transaction on the hive of a registry object's open key, covering every registry object of
// this thread on that hive: rtmRead reads one snapshot; rtmWrite takes the hive's write lock at
// once (other writers wait) and commits all writes together. Nested scopes join the outermost;
// an rtmWrite scope inside an rtmRead one is refused, and so are writes inside an rtmRead scope
// (its snapshot may be older than another writer's commit). Nothing happens when no key is
// open, or for a key without values. Failures carry SQLite's message.
class TRegistryTransaction {
public:
    // Raises ERegistryException when the transaction cannot begin (lock not had in time,
    // rtmWrite on a hive this process may only read, rtmWrite inside rtmRead).
    TRegistryTransaction(TRegistry& Registry, TRegTransactionMode Mode);
    // Rolls back unless committed.
    ~TRegistryTransaction();
    TRegistryTransaction(const TRegistryTransaction&) = delete;
    TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

    // Raises ERegistryException when the commit fails (everything is then rolled back).
    void Commit();

private:
    std::shared_ptr<TRegistryStore> store_;
};
