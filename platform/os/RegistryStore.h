#pragma once
// One registry hive: a SQLite database of keys and typed values (WAL journal, writers wait
// for each other up to a busy time-out instead of failing). Names are compared in their folded
// form (RegistryNames.h), kept beside the name as it was first spelt.
//
// Each thread has one connection per store file, shared by all registry objects of that
// thread, so that a transaction scope covers every registry object of the thread on that
// store. Connections are kept for the life of the thread; a forked child must not use the
// registry before it executes another program.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/TrustedFolder.h"

struct sqlite3;
struct sqlite3_stmt;

// A text value the project ships as a read-only fact of the machine (the keyboard-layout names
// Windows keeps in its registry).
struct TRegistryFact {
    const char* Key; // path below the hive's root
    const char* Name;
    const char* Text; // REG_SZ
};

// Where a hive's database lives and with which rights it is made.
struct THiveFile {
    std::string Folder;
    std::string Name; // file name inside Folder
    unsigned FolderMode;
    unsigned FileMode;
    bool GroupTikkora; // the file, and a folder its group may write, belong to the group "tikkora" when that group exists
    // A hive of facts: built in memory from them and read-only; Folder and the rights are unused.
    const std::vector<TRegistryFact>* Facts = nullptr;
    std::string Path() const { return Folder + "/" + Name; }
    // Who may write the folder besides its owner (base/StateFolder.h): its group, where the rights
    // it is made with give that.
    TFolderShare FolderShare() const { return (FolderMode & S_IWGRP) != 0 ? fsGroup : fsOwner; }
};

// Windows' value types, stored as they are.
enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// A value's type and bytes: REG_DWORD 4 bytes little-endian; texts without a terminating zero;
// REG_MULTI_SZ each text followed by a zero, and a final zero.
struct TRegValueData {
    uint32_t Type = REG_NONE;
    std::string Data;
};

class TRegistryStore {
public:
    static constexpr int64_t RootKeyId = 1;

    // This thread's connection to the store; null when it cannot be opened (missing and not
    // Create, no right to read it, not a store). Create makes the folder and the file with
    // their rights; it fails without the right to create them. A hive of facts opens always.
    // Drafts that a killed process left while making the store are removed first. A reader
    // that cannot use the store's journal files (they are gone and it may not make them) gets
    // a read-only copy of the store as it is now, new at each call.
    static std::shared_ptr<TRegistryStore> ForThread(const THiveFile& File, bool Create);

    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;
    ~TRegistryStore();

    // False when this process may only read the store.
    bool Writable() const { return writable_; }

    // Why the last call failed: SQLite's message, or the rule that refused it.
    const std::string& ErrorText() const { return error_; }

    // Keys by their path of names below the store's root; an empty path is the root, which
    // exists until it is deleted. CreateKey makes the missing ones, the root included, and
    // refuses names that break the rules of RegistryNames.h.
    std::optional<int64_t> FindKey(const std::vector<std::string>& Path);
    std::optional<int64_t> CreateKey(const std::vector<std::string>& Path);
    // Deletes the key with its subkeys and values.
    bool DeleteKey(int64_t Key);
    // In no particular order.
    std::vector<std::string> SubKeyNames(int64_t Key);
    // In the order the values were created.
    std::vector<std::string> ValueNames(int64_t Key);

    // Raises ERegistryException naming the value when the store cannot be read.
    std::optional<TRegValueData> ReadValue(int64_t Key, const std::string& Name);
    // A rewrite keeps the value's place and the spelling of its name. False when the key is
    // gone, the name breaks the rules, the store is read-only or the write fails.
    bool WriteValue(int64_t Key, const std::string& Name, const TRegValueData& Value);
    bool DeleteValue(int64_t Key, const std::string& Name);

    // Transactions: a write transaction takes the store's write lock at once (waiting for other
    // writers), a read transaction reads one snapshot. Nested ones join the outermost, which
    // alone commits or rolls back. Begin is false when the lock cannot be had in time, and for
    // a write transaction inside a read one (the snapshot may already be stale, so it could not
    // be turned into a write); writes inside a read transaction are refused for the same reason.
    // Commit and Rollback without a transaction do nothing (Commit is then false).
    bool Begin(bool Write);
    bool Commit();
    void Rollback();

private:
    TRegistryStore(sqlite3* Db, bool Writable, uint64_t Device, uint64_t Inode);
    static std::shared_ptr<TRegistryStore> FactsForThread(const THiveFile& File);
    static std::shared_ptr<TRegistryStore> Snapshot(const std::string& Path);

    class TStatement;
    TStatement Prepare(const char* Sql);
    bool Execute(const char* Sql);
    // True when a write may go ahead; else records why not.
    bool MayWrite();
    // Records SQLite's message for the failed call; returns false.
    bool Failed();
    // The first column of the rows Sql gives for a key id.
    std::vector<std::string> Names(const char* Sql, int64_t Key);

    sqlite3* db_;
    bool writable_;
    uint64_t device_, inode_; // the file this connection belongs to
    int depth_ = 0;           // nesting of transactions
    bool writing_ = false;    // the open transaction is a write transaction
    bool failed_ = false;     // an inner transaction rolled back
    std::string error_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_; // by their SQL text
};
