#include "RegistryStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/StateFolder.h"
#include "RegistryHives.h"
#include "RegistryNames.h"
#include "base/TikkoraGroup.h"
#include "rtl/Exceptions.h"

namespace {

constexpr int BusyTimeoutMs = 10000;

// The settings' folder may be written by its group: a link put there in place of a store (or of a
// draft) is not followed. (SQLite opens the journal files without following links anyway.)
constexpr int StoreOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;

// Key ids are never reused (AUTOINCREMENT), so a registry object holding the id of a key that
// another process deleted reads nothing and fails to write, instead of reaching a newer key.
// Names are unique in their folded form and keep the spelling they were created with.
constexpr const char* Schema = R"(
CREATE TABLE key(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE value(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES key(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO key(id, parent, name, folded) VALUES(1, NULL, '', '');
PRAGMA user_version = 1;
)";

// Stores of the first version compared names without ASCII case only.
constexpr const char* AddFoldedNames = R"(
ALTER TABLE key ADD COLUMN folded TEXT NOT NULL DEFAULT '';
UPDATE key SET folded = fold(name);
CREATE UNIQUE INDEX key_folded ON key(parent, folded);
ALTER TABLE value ADD COLUMN folded TEXT NOT NULL DEFAULT '';
UPDATE value SET folded = fold(name);
CREATE UNIQUE INDEX value_folded ON value(key, folded);
PRAGMA user_version = 1;
)";

// SQLite's lock bytes on Unix: the shared range of the database file (a writer needs it all
// to fold the journal in at its close and remove it) and the first reader slot of the -shm
// file (a checkpoint needs it to copy journal pages into the database).
constexpr off_t SharedFirst = 0x40000000 + 2;
constexpr off_t SharedSize = 510;
constexpr off_t ShmFirstReaderByte = 120 + 3;

class TFd {
public:
    explicit TFd(int Fd) : fd_(Fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    operator int() const { return fd_; }

private:
    int fd_;
};

void Fold(sqlite3_context* Context, int, sqlite3_value** Args)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
    const std::string folded = FoldName(text ? std::string(text, static_cast<size_t>(sqlite3_value_bytes(Args[0]))) : "");
    sqlite3_result_text(Context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

std::optional<int64_t> QueryInteger(sqlite3* Db, const char* Sql)
{
    sqlite3_stmt* statement = nullptr;
    std::optional<int64_t> result;
    if (sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result;
}

// Prepares a connection; false when the file is not a usable store (also when its journal
// files cannot be opened). A writable store of the first version is brought up to date.
bool SetUp(sqlite3* Db, bool Writable)
{
    sqlite3_busy_timeout(Db, BusyTimeoutMs);
    // Keep the journal files when the last connection closes, so that processes that may only
    // read the store can still open it (they cannot create those files).
    int persist = 1;
    sqlite3_file_control(Db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // The journal shrinks back after checkpoints that a long reader held up.
    if (sqlite3_create_function(Db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, Fold,
                                nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(Db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 1048576",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    std::optional<int64_t> version = QueryInteger(Db, "PRAGMA user_version"); // reads the file
    if (version == 0 && Writable && sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        version = QueryInteger(Db, "PRAGMA user_version");
        const bool updated = version == 0 && sqlite3_exec(Db, AddFoldedNames, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (sqlite3_exec(Db, updated || version != 0 ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
            updated)
            version = 1;
    }
    return version == 1;
}

// Writes the schema into a new, empty database file, in WAL mode.
bool WriteSchema(const std::string& Path)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(Path.c_str(), &db, StoreOpenFlags, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, Schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
}

bool SameFile(int Fd, const std::string& Path)
{
    struct stat open {}, named {};
    return fstat(Fd, &open) == 0 && stat(Path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// A new draft file, locked (flock) for as long as its maker holds Fd, so that nobody takes it
// for one left by a killed process.
int MakeLockedDraft(std::string& Draft, const std::string& Template)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Draft = Template;
        const int fd = mkostemp(Draft.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, Draft))
            return fd;
        close(fd); // removed by a cleaner between its making and the lock
    }
    return -1;
}

// Removes the drafts ".<name>.XXXXXX" of the store, and their journal files, that no living
// process holds (the maker was killed while making the store).
void RemoveDeadDrafts(const THiveFile& File)
{
    if (euidaccess(File.Folder.c_str(), W_OK) != 0)
        return;
    DIR* folder = opendir(File.Folder.c_str());
    if (!folder)
        return;
    const std::string prefix = "." + File.Name + ".";
    const size_t draftLength = prefix.size() + 6; // mkostemp's six characters
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < draftLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string suffix = name.substr(draftLength);
        if (suffix != "" && suffix != "-wal" && suffix != "-shm" && suffix != "-journal")
            continue;
        const TFd draft(openat(dirfd(folder), name.substr(0, draftLength).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (draft < 0 || flock(draft, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(folder), name.c_str(), 0);
    }
    closedir(folder);
}

// Makes the store with the hive's rights in its folder (made and checked by the caller), set
// explicitly so that the umask does not change them (SQLite gives its journal files the rights
// and owner of the store file). The store is made complete under another name and then linked
// into place, so that nobody ever opens a half-made one.
bool MakeStoreFile(const THiveFile& File)
{
    const gid_t group = File.GroupTikkora ? TikkoraGroup() : static_cast<gid_t>(-1);
    const uid_t owner = static_cast<uid_t>(-1);
    std::string draft;
    const TFd fd(MakeLockedDraft(draft, File.Folder + "/." + File.Name + ".XXXXXX"));
    if (fd < 0)
        return false;
    const bool ok = fchown(fd, owner, group) == 0 && fchmod(fd, File.FileMode) == 0 && WriteSchema(draft) &&
                    (link(draft.c_str(), File.Path().c_str()) == 0 || errno == EEXIST);
    unlink(draft.c_str());
    return ok;
}

// A read lock on Length bytes from Start, waited for up to the busy time-out.
bool LockForReading(int Fd, off_t Start, off_t Length)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = Start;
    lock.l_len = Length;
    for (int waited = 0; waited < BusyTimeoutMs; ++waited) {
        if (fcntl(Fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        usleep(1000);
    }
    return false;
}

std::string ReadAll(int Fd)
{
    std::string data;
    char buffer[65536];
    for (ssize_t n; (n = pread(Fd, buffer, sizeof buffer, static_cast<off_t>(data.size()))) > 0;)
        data.append(buffer, static_cast<size_t>(n));
    return data;
}

// The pages of a store whose journal holds changes not yet in the database: both files are
// opened in a private folder, where SQLite may make the -shm file, and read through SQLite.
std::string FoldInJournal(const std::string& Image, const std::string& Journal)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tikkora-store-XXXXXX";
    if (!mkdtemp(folder.data()))
        return "";
    const std::string path = folder + "/store.db";
    const auto put = [](const std::string& Path, const std::string& Data) {
        const TFd fd(open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        return fd >= 0 && write(fd, Data.data(), Data.size()) == static_cast<ssize_t>(Data.size());
    };
    std::string pages;
    sqlite3* db = nullptr;
    if (put(path, Image) && put(path + "-wal", Journal) &&
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (unsigned char* data = sqlite3_serialize(db, "main", &size, 0)) {
            pages.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            sqlite3_free(data);
        }
    }
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    rmdir(folder.c_str());
    return pages;
}

// The store's pages as they are now, read under SQLite's shared locks so that no writer folds
// its journal into the database or removes the journal meanwhile.
std::string ReadConsistentImage(const std::string& Path)
{
    const TFd db(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (db < 0 || !LockForReading(db, SharedFirst, SharedSize))
        return "";
    const TFd shm(open((Path + "-shm").c_str(), O_RDONLY | O_CLOEXEC));
    if (shm >= 0 && !LockForReading(shm, ShmFirstReaderByte, 1))
        return "";
    const std::string image = ReadAll(db);
    const TFd wal(open((Path + "-wal").c_str(), O_RDONLY | O_CLOEXEC));
    const std::string journal = wal >= 0 ? ReadAll(wal) : "";
    return journal.empty() ? image : FoldInJournal(image, journal);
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
    // The folder is a state folder (StateFolder.h): nothing is read, made or written through one
    // that someone else could have put there or could change.
    const TStateFolder folder(File.Folder, Create ? File.FolderMode : 0, File.FolderShare());
    if (!folder.IsOpen())
        return nullptr;
    RemoveDeadDrafts(File);
    if (!exists) {
        if (!Create || !MakeStoreFile(File) || stat(path.c_str(), &st) != 0)
            return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, StoreOpenFlags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const bool writable = sqlite3_db_readonly(db, "main") == 0;
    if (!SetUp(db, writable)) {
        sqlite3_close(db);
        return Snapshot(path);
    }
    std::shared_ptr<TRegistryStore> store(new TRegistryStore(db, writable, st.st_dev, st.st_ino));
    connections[path] = store;
    return store;
}

std::shared_ptr<TRegistryStore> TRegistryStore::Snapshot(const std::string& Path)
{
    std::string image = ReadConsistentImage(Path);
    if (image.size() < 100)
        return nullptr;
    image[18] = image[19] = 1; // the copy has no journal: the rollback form of the header
    auto* data = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    sqlite3* db = nullptr;
    if (!data || sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_free(data);
        sqlite3_close(db);
        return nullptr;
    }
    std::memcpy(data, image.data(), image.size());
    const auto size = static_cast<sqlite3_int64>(image.size());
    if (sqlite3_deserialize(db, "main", data, size, size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
            SQLITE_OK ||
        !SetUp(db, true)) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::shared_ptr<TRegistryStore>(new TRegistryStore(db, false, 0, 0));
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
        sqlite3_exec(db, Schema, nullptr, nullptr, nullptr) != SQLITE_OK || !SetUp(db, true)) {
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
    auto it = statements_.find(std::string_view(Sql));
    if (it == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, Sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            Failed();
            sqlite3_finalize(statement);
            return TStatement(nullptr);
        }
        it = statements_.emplace(Sql, statement).first;
    }
    return TStatement(it->second);
}

bool TRegistryStore::Execute(const char* Sql)
{
    return sqlite3_exec(db_, Sql, nullptr, nullptr, nullptr) == SQLITE_OK || Failed();
}

bool TRegistryStore::Failed()
{
    error_ = sqlite3_errmsg(db_);
    return false;
}

bool TRegistryStore::MayWrite()
{
    if (!writable_)
        error_ = "the store may only be read";
    else if (depth_ > 0 && !writing_)
        error_ = "a read transaction is open";
    else
        return true;
    return false;
}

std::optional<int64_t> TRegistryStore::FindKey(const std::vector<std::string>& Path)
{
    TStatement root = Prepare("SELECT id FROM key WHERE id = 1");
    if (root.Step() != SQLITE_ROW)
        return std::nullopt;
    int64_t id = RootKeyId;
    for (const std::string& name : Path) {
        TStatement child = Prepare("SELECT id FROM key WHERE parent = ?1 AND folded = fold(?2)");
        child.Bind(1, id).BindText(2, name);
        if (child.Step() != SQLITE_ROW)
            return std::nullopt;
        id = child.Integer(0);
    }
    return id;
}

std::optional<int64_t> TRegistryStore::CreateKey(const std::vector<std::string>& Path)
{
    for (const std::string& name : Path) {
        if (!ValidKeyName(name)) {
            error_ = "invalid key name";
            return std::nullopt;
        }
    }
    if (!MayWrite() || !Begin(true))
        return std::nullopt;
    bool ok = Prepare("INSERT OR IGNORE INTO key(id, parent, name, folded) VALUES(1, NULL, '', '')").Done();
    int64_t id = RootKeyId;
    for (auto name = Path.begin(); ok && name != Path.end(); ++name) {
        ok = Prepare("INSERT INTO key(parent, name, folded) VALUES(?1, ?2, fold(?2)) ON CONFLICT(parent, folded) DO NOTHING")
                 .Bind(1, id)
                 .BindText(2, *name)
                 .Done() ||
             Failed();
        TStatement child = Prepare("SELECT id FROM key WHERE parent = ?1 AND folded = fold(?2)");
        child.Bind(1, id).BindText(2, *name);
        ok = ok && (child.Step() == SQLITE_ROW || Failed());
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
    return MayWrite() && (Prepare("DELETE FROM key WHERE id = ?1").Bind(1, Key).Done() || Failed()) &&
           sqlite3_changes(db_) > 0;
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
    TStatement query = Prepare("SELECT type, data FROM value WHERE key = ?1 AND folded = fold(?2)");
    query.Bind(1, Key).BindText(2, Name);
    switch (query.Step()) {
    case SQLITE_ROW:
        return TRegValueData{static_cast<uint32_t>(query.Integer(0)), query.Bytes(1)};
    case SQLITE_DONE:
        return std::nullopt;
    default:
        Failed();
        throw ERegistryException("Failed to get data for '" + Name + "': " + error_);
    }
}

bool TRegistryStore::WriteValue(int64_t Key, const std::string& Name, const TRegValueData& Value)
{
    if (!ValidValueName(Name)) {
        error_ = "invalid value name";
        return false;
    }
    return MayWrite() && (Prepare("INSERT INTO value(key, name, folded, type, data) VALUES(?1, ?2, fold(?2), ?3, ?4) "
                                  "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data")
                              .Bind(1, Key)
                              .BindText(2, Name)
                              .Bind(3, Value.Type)
                              .BindBlob(4, Value.Data)
                              .Done() ||
                          Failed());
}

bool TRegistryStore::DeleteValue(int64_t Key, const std::string& Name)
{
    return MayWrite() &&
           (Prepare("DELETE FROM value WHERE key = ?1 AND folded = fold(?2)").Bind(1, Key).BindText(2, Name).Done() ||
            Failed()) &&
           sqlite3_changes(db_) > 0;
}

bool TRegistryStore::Begin(bool Write)
{
    if (depth_ > 0 && Write && !writing_) {
        error_ = "a write transaction cannot begin inside a read transaction";
        return false;
    }
    if (depth_ == 0) {
        if (!Execute(Write ? "BEGIN IMMEDIATE" : "BEGIN"))
            return false;
        writing_ = Write;
        failed_ = false;
    }
    ++depth_;
    return true;
}

bool TRegistryStore::Commit()
{
    if (depth_ == 0) {
        error_ = "no transaction is open";
        return false;
    }
    if (--depth_ > 0)
        return !failed_;
    if (failed_)
        error_ = "an inner transaction was rolled back";
    else if (Execute("COMMIT"))
        return true;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); // keeps the message of the failure
    return false;
}

void TRegistryStore::Rollback()
{
    if (depth_ == 0)
        return;
    failed_ = true; // an inner scope's failure undoes the whole transaction
    if (--depth_ == 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
