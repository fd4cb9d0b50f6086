#include "RegistryStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"
#include "TikkoraGroup.h"
#include "RegistryHives.h"
#include "rtl/Exceptions.h"

namespace {

constexpr int BusyTimeoutMs = 10000;

// Key ids are never reused (AUTOINCREMENT), so a registry object holding the id of a key that
// another process deleted reads nothing and fails to write, instead of reaching a newer key.
// Names compare without ASCII case and keep the spelling they were created with.
constexpr const char* Schema = R"(
CREATE TABLE key(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE TABLE value(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
INSERT INTO key(id, parent, name) VALUES(1, NULL, '');
)";

// Writes the schema into a new, empty database file, in WAL mode.
bool WriteSchema(const std::string& Path)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, Schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// Makes the store's folder (when missing) and the store with the hive's rights, set explicitly
// so that the umask does not change them (SQLite gives its journal files the rights and owner
// of the store file). The store is made complete under another name and then linked into
// place, so that nobody ever opens a half-made one.
bool MakeStoreFile(const THiveFile& File)
{
    const gid_t group = File.GroupTikkora ? TikkoraGroup() : static_cast<gid_t>(-1);
    const uid_t owner = static_cast<uid_t>(-1);
    const size_t slash = File.Folder.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ForceDirectories(File.Folder.substr(0, slash), 0755);
    if (mkdir(File.Folder.c_str(), File.FolderMode) == 0 &&
        (chown(File.Folder.c_str(), owner, group) != 0 || chmod(File.Folder.c_str(), File.FolderMode) != 0))
        return false;
    std::string draft = File.Folder + "/." + File.Name + ".XXXXXX";
    const int fd = mkostemp(draft.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchown(fd, owner, group) == 0 && fchmod(fd, File.FileMode) == 0;
    close(fd);
    ok = ok && WriteSchema(draft) && (link(draft.c_str(), File.Path().c_str()) == 0 || errno == EEXIST);
    unlink(draft.c_str());
    return ok;
}

// Prepares a new connection; false when the file is not a usable store.
bool SetUp(sqlite3* db)
{
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Keep the journal files when the last connection closes, so that processes that may only
    // read the store can still open it (they cannot create those files).
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // The journal shrinks back after checkpoints that a long reader held up.
    return sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 1048576",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::map<std::string, std::shared_ptr<TRegistryStore>>& ThreadConnections()
{
    thread_local std::map<std::string, std::shared_ptr<TRegistryStore>> connections;
    return connections;
}

} // namespace

// A cached prepared statement, reset and unbound when the wrapper goes.
class TRegistryStore::TStatement {
public:
    explicit TStatement(sqlite3_stmt* Statement) : s_(Statement) {}
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement()
    {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }

    TStatement& Bind(int Index, int64_t Value)
    {
        if (s_)
            sqlite3_bind_int64(s_, Index, Value);
        return *this;
    }
    TStatement& BindText(int Index, const std::string& Value)
    {
        if (s_)
            sqlite3_bind_text(s_, Index, Value.data(), static_cast<int>(Value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& BindBlob(int Index, const std::string& Value)
    {
        // A zero-length blob must still be a blob, not NULL.
        if (s_)
            sqlite3_bind_blob(s_, Index, Value.empty() ? "" : Value.data(), static_cast<int>(Value.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }

    int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    bool Done() { return Step() == SQLITE_DONE; }
    int64_t Integer(int Column) { return sqlite3_column_int64(s_, Column); }
    std::string Bytes(int Column)
    {
        const void* data = sqlite3_column_blob(s_, Column);
        const int size = sqlite3_column_bytes(s_, Column);
        return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    }

private:
    sqlite3_stmt* s_;
};

std::shared_ptr<TRegistryStore> TRegistryStore::ForThread(const THiveFile& File, bool Create)
{
    if (File.Facts)
        return FactsForThread(File);
    const std::string path = File.Path();
    auto& connections = ThreadConnections();
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (auto it = connections.find(path); it != connections.end()) {
        if (exists && it->second->device_ == st.st_dev && it->second->inode_ == st.st_ino)
            return it->second;
        connections.erase(it); // the file was removed or replaced
    }
    if (!exists) {
        if (!Create || !MakeStoreFile(File) || stat(path.c_str(), &st) != 0)
            return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const bool writable = sqlite3_db_readonly(db, "main") == 0;
    if (!SetUp(db)) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<TRegistryStore> store(new TRegistryStore(db, writable, st.st_dev, st.st_ino));
    connections[path] = store;
    return store;
}

std::shared_ptr<TRegistryStore> TRegistryStore::FactsForThread(const THiveFile& File)
{
    auto& connections = ThreadConnections();
    const std::string name = "facts:" + File.Name;
    if (auto it = connections.find(name); it != connections.end())
        return it->second;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, Schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<TRegistryStore> store(new TRegistryStore(db, true, 0, 0));
    for (const TRegistryFact& fact : *File.Facts) {
        const std::optional<int64_t> key = store->CreateKey(SplitKeyPath(fact.Key));
        if (key)
            store->WriteValue(*key, fact.Name, TRegValueData{REG_SZ, fact.Text});
    }
    store->writable_ = false;
    connections[name] = store;
    return store;
}

TRegistryStore::TRegistryStore(sqlite3* Db, bool Writable, uint64_t Device, uint64_t Inode)
    : db_(Db), writable_(Writable), device_(Device), inode_(Inode)
{
}

TRegistryStore::~TRegistryStore()
{
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

TRegistryStore::TStatement TRegistryStore::Prepare(const char* Sql)
{
    auto it = statements_.find(Sql);
    if (it == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, Sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return TStatement(nullptr);
        }
        it = statements_.emplace(Sql, statement).first;
    }
    return TStatement(it->second);
}

bool TRegistryStore::Execute(const char* Sql)
{
    return sqlite3_exec(db_, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<int64_t> TRegistryStore::FindKey(const std::vector<std::string>& Path)
{
    TStatement root = Prepare("SELECT id FROM key WHERE id = 1");
    if (root.Step() != SQLITE_ROW)
        return std::nullopt;
    int64_t id = RootKeyId;
    for (const std::string& name : Path) {
        TStatement child = Prepare("SELECT id FROM key WHERE parent = ?1 AND name = ?2");
        child.Bind(1, id).BindText(2, name);
        if (child.Step() != SQLITE_ROW)
            return std::nullopt;
        id = child.Integer(0);
    }
    return id;
}

std::optional<int64_t> TRegistryStore::CreateKey(const std::vector<std::string>& Path)
{
    if (!writable_ || !Begin(true))
        return std::nullopt;
    bool ok = Prepare("INSERT OR IGNORE INTO key(id, parent, name) VALUES(1, NULL, '')").Done();
    int64_t id = RootKeyId;
    for (auto name = Path.begin(); ok && name != Path.end(); ++name) {
        ok = Prepare("INSERT INTO key(parent, name) VALUES(?1, ?2) ON CONFLICT(parent, name) DO NOTHING")
                 .Bind(1, id)
                 .BindText(2, *name)
                 .Done();
        TStatement child = Prepare("SELECT id FROM key WHERE parent = ?1 AND name = ?2");
        child.Bind(1, id).BindText(2, *name);
        ok = ok && child.Step() == SQLITE_ROW;
        if (ok)
            id = child.Integer(0);
    }
    if (!ok) {
        Rollback();
        return std::nullopt;
    }
    return Commit() ? std::optional<int64_t>(id) : std::nullopt;
}

bool TRegistryStore::DeleteKey(int64_t Key)
{
    return writable_ && Prepare("DELETE FROM key WHERE id = ?1").Bind(1, Key).Done() && sqlite3_changes(db_) > 0;
}

std::vector<std::string> TRegistryStore::Names(const char* Sql, int64_t Key)
{
    std::vector<std::string> names;
    TStatement query = Prepare(Sql);
    query.Bind(1, Key);
    while (query.Step() == SQLITE_ROW)
        names.push_back(query.Bytes(0));
    return names;
}

std::vector<std::string> TRegistryStore::SubKeyNames(int64_t Key)
{
    return Names("SELECT name FROM key WHERE parent = ?1", Key);
}

std::vector<std::string> TRegistryStore::ValueNames(int64_t Key)
{
    return Names("SELECT name FROM value WHERE key = ?1 ORDER BY id", Key);
}

std::optional<TRegValueData> TRegistryStore::ReadValue(int64_t Key, const std::string& Name)
{
    TStatement query = Prepare("SELECT type, data FROM value WHERE key = ?1 AND name = ?2");
    query.Bind(1, Key).BindText(2, Name);
    switch (query.Step()) {
    case SQLITE_ROW:
        return TRegValueData{static_cast<uint32_t>(query.Integer(0)), query.Bytes(1)};
    case SQLITE_DONE:
        return std::nullopt;
    default:
        throw ERegistryException("Failed to get data for '" + Name + "'");
    }
}

bool TRegistryStore::WriteValue(int64_t Key, const std::string& Name, const TRegValueData& Value)
{
    return writable_ && Prepare("INSERT INTO value(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                                "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data")
                            .Bind(1, Key)
                            .BindText(2, Name)
                            .Bind(3, Value.Type)
                            .BindBlob(4, Value.Data)
                            .Done();
}

bool TRegistryStore::DeleteValue(int64_t Key, const std::string& Name)
{
    return writable_ && Prepare("DELETE FROM value WHERE key = ?1 AND name = ?2").Bind(1, Key).BindText(2, Name).Done() &&
           sqlite3_changes(db_) > 0;
}

bool TRegistryStore::Begin(bool Write)
{
    if (depth_ == 0) {
        if (!Execute(Write ? "BEGIN IMMEDIATE" : "BEGIN"))
            return false;
        failed_ = false;
    }
    ++depth_;
    return true;
}

bool TRegistryStore::Commit()
{
    if (--depth_ > 0)
        return !failed_;
    if (!failed_ && Execute("COMMIT"))
        return true;
    Execute("ROLLBACK");
    return false;
}

void TRegistryStore::Rollback()
{
    failed_ = true; // an inner scope's failure undoes the whole transaction
    if (--depth_ == 0)
        Execute("ROLLBACK");
}
