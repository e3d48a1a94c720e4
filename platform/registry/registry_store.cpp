#include "registry/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

#include "system/text.h"

namespace {

// Marks a file as a registry of this format ("KREG"); a file with another mark is refused.
constexpr int64_t kApplicationId = 0x4B524547;
constexpr int64_t kFormatVersion = 1;
// How long a call waits for another process's transaction before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Keys and values are rows; names are UTF-8 text. `fold` is the name through FoldUpper: it makes
// look-ups ignore case and orders enumeration. The hives are the parentless rows 1 (machine) and 2 (user).
constexpr const char* kSchema = R"sql(
CREATE TABLE reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  written INTEGER NOT NULL);
CREATE UNIQUE INDEX reg_keys_by_name ON reg_keys(parent, fold);
CREATE TABLE reg_values(
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT INTO reg_keys(id, parent, name, fold, written) VALUES
  (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0),
  (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0);
PRAGMA application_id = 1263682887;
PRAGMA user_version = 1;
)sql";
static_assert(kMachineHive == 1 && kUserHive == 2 && kApplicationId == 1263682887 && kFormatVersion == 1,
              "kSchema spells these out");

// Now, in 100-nanosecond ticks since 1601-01-01 (FILETIME's scale).
int64_t FileTimeNow() {
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
  auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  return kTicksFrom1601To1970 + std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
}

FILETIME ToFileTime(int64_t ticks) {
  return FILETIME{DWORD(uint64_t(ticks) & 0xFFFFFFFF), DWORD(uint64_t(ticks) >> 32)};
}

// The registry file: KESTRUM_REGISTRY, else under $XDG_CONFIG_HOME (when absolute) or ~/.config.
// Empty when no home folder is known.
std::string RegistryFilePath() {
  if (const char* named = std::getenv("KESTRUM_REGISTRY"); named && *named) return named;
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    return {};
  return base + "/kestrum/registry.db";
}

// Creates the missing folders above `file` (mode 0700) and the file itself (mode 0600) when absent,
// so that the store is private from its first byte. Existing folders and files are left as they are.
bool CreateFileAndFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return close(fd) == 0;
  return errno == EEXIST;
}

}  // namespace

// One prepared statement in use: binds its parameters, steps it, reads its columns, and resets it
// when it goes out of scope. A failed prepare or bind is answered by Step.
class RegistryQuery {
 public:
  RegistryQuery(sqlite3_stmt* stmt, int status) : stmt_(stmt), status_(status) {}
  ~RegistryQuery() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  RegistryQuery(const RegistryQuery&) = delete;
  RegistryQuery& operator=(const RegistryQuery&) = delete;

  void Bind(int index, int64_t value) {
    if (status_ == SQLITE_OK) status_ = sqlite3_bind_int64(stmt_, index, value);
  }
  void Bind(int index, std::u16string_view text) {
    std::string utf8 = Utf16ToUtf8(text);
    if (status_ == SQLITE_OK)
      status_ = sqlite3_bind_text(stmt_, index, utf8.c_str(), int(utf8.size()), SQLITE_TRANSIENT);
  }
  void BindBytes(int index, std::span<const BYTE> bytes) {
    static const BYTE kNone = 0;
    const BYTE* data = bytes.empty() ? &kNone : bytes.data();
    if (status_ == SQLITE_OK) status_ = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or a failure code.
  int Step() { return status_ == SQLITE_OK ? sqlite3_step(stmt_) : status_; }

  int64_t Integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::u16string Text(int column) const {
    const char* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return utf8 ? Utf8ToUtf16(std::string_view(utf8, size_t(sqlite3_column_bytes(stmt_, column)))) : std::u16string();
  }
  std::vector<BYTE> Bytes(int column) const {
    const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
    size_t size = size_t(sqlite3_column_bytes(stmt_, column));
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* stmt_;
  int status_;
};

// ---- connection ----

void RegistryStore::Close() {
  if (db_ && owner_ != getpid()) return Abandon();
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  sqlite3_close(db_);
  db_ = nullptr;
}

// A process made by fork must not use or close its parent's connection: closing it could release
// locks and files the parent still relies on. The child forgets it, unclosed (kept reachable for
// leak checkers), and opens its own.
void RegistryStore::Abandon() {
  try {
    inherited_.push_back(db_);
  } catch (const std::bad_alloc&) {
    // Forgotten all the same.
  }
  db_ = nullptr;
  statements_.clear();
}

LONG RegistryStore::Open() {
  std::string path = RegistryFilePath();
  if (path.empty()) return ERROR_CANTREAD;
  if (!CreateFileAndFolders(path)) return ERROR_CANTWRITE;
  if (LONG opened = OpenConnection(path); opened != ERROR_SUCCESS) return opened;
  LONG checked = CheckFormat();
  if (checked != ERROR_SUCCESS) Close();
  return checked;
}

LONG RegistryStore::OpenConnection(const std::string& path) {
  // No CREATE flag: the file exists with its mode by now. The mode bits decide, even for a user (root)
  // whom the kernel would let read or write anyway: no read bit refuses the file, no write bit opens
  // it for reading only.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 0444) == 0) return ERROR_CANTREAD;
  const int mode = (status.st_mode & 0222) == 0 ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(path.c_str(), &db_, mode, nullptr);
  owner_ = getpid();  // a failed open leaves a handle to close, too
  if (rc != SQLITE_OK) {
    Close();
    return rc == SQLITE_NOMEM ? ERROR_OUTOFMEMORY : ERROR_CANTREAD;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Every commit reaches the disk before the call returns.
  Execute("PRAGMA synchronous = FULL");
  return ERROR_SUCCESS;
}

// Accepts a registry of this format and makes the tables in an empty file; anything else
// (garbage, another program's database, a newer format) is ERROR_BADDB and left untouched.
LONG RegistryStore::CheckFormat() {
  access_ = Access::kRead;
  bool blank = false;
  LONG format = ReadFormat(&blank);
  if (format != ERROR_SUCCESS || !blank) return format;
  if (LONG created = CreateTables(); created != ERROR_SUCCESS) return created;
  format = ReadFormat(&blank);
  return blank ? ERROR_BADDB : format;
}

// ERROR_SUCCESS for a registry of this format, and for a blank file with *blank set.
LONG RegistryStore::ReadFormat(bool* blank) {
  int64_t application = 0, version = 0, tables = 0;
  for (auto [sql, out] : {std::pair{"PRAGMA application_id", &application}, std::pair{"PRAGMA user_version", &version}})
    if (LONG read = ReadInteger(sql, out); read != ERROR_SUCCESS) return read;
  if (LONG counted = CountTables(&tables); counted != ERROR_SUCCESS) return counted;
  *blank = application == 0 && tables == 0;
  if (*blank) return ERROR_SUCCESS;
  return application == kApplicationId && version == kFormatVersion ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG RegistryStore::ReadInteger(const char* sql, int64_t* value) {
  RegistryQuery query = Statement(sql);
  int rc = query.Step();
  if (rc != SQLITE_ROW) return Failure(rc);
  *value = query.Integer(0);
  return ERROR_SUCCESS;
}

LONG RegistryStore::CountTables(int64_t* tables) { return ReadInteger("SELECT count(*) FROM sqlite_schema", tables); }

LONG RegistryStore::CreateTables() {
  LONG result = Transact(Access::kWrite, [&] {
    // Another process may have made them since the first look.
    int64_t tables = 0;
    if (LONG counted = CountTables(&tables); counted != ERROR_SUCCESS) return counted;
    if (tables != 0) return ERROR_SUCCESS;
    int rc = Execute(kSchema);
    return rc == SQLITE_OK ? ERROR_SUCCESS : Failure(rc);
  });
  if (result != ERROR_SUCCESS) return result;
  // Writers then block readers of other processes only briefly. Kept in the file once set.
  Execute("PRAGMA journal_mode = WAL");
  return ERROR_SUCCESS;
}

// ---- statements and transactions ----

RegistryQuery RegistryStore::Statement(const char* sql) {
  if (auto found = statements_.find(sql); found != statements_.end()) return RegistryQuery(found->second, SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return RegistryQuery(nullptr, rc);
  try {
    statements_.emplace(sql, stmt);
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  return RegistryQuery(stmt, SQLITE_OK);
}

int RegistryStore::Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

LONG RegistryStore::Failure(int sqliteCode) const {
  switch (sqliteCode & 0xFF) {
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // a table or column missing: not a file of this format
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_FULL:
      return ERROR_CANTWRITE;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    default:  // busy beyond the timeout, I/O errors, permissions
      return access_ == Access::kWrite ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// Runs `body` in one transaction: IMMEDIATE for writes, so that a read-modify-write holds the write
// lock from its first read and no other process's update is lost. Commits when `body` succeeds.
template <class Body>
LONG RegistryStore::Transact(Access access, Body body) {
  access_ = access;
  if (int rc = Execute(access == Access::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); rc != SQLITE_OK) return Failure(rc);
  LONG result;
  try {
    result = body();
  } catch (...) {
    Execute("ROLLBACK");
    throw;
  }
  if (result == ERROR_SUCCESS) {
    int rc = Execute("COMMIT");
    if (rc == SQLITE_OK) return ERROR_SUCCESS;
    result = Failure(rc);
  }
  Execute("ROLLBACK");
  return result;
}

// Transact on the open file. A file found corrupt is closed, so the next call looks at it afresh.
template <class Body>
LONG RegistryStore::InTransaction(Access access, Body body) {
  if (db_ && owner_ != getpid()) Abandon();
  if (!db_)
    if (LONG opened = Open(); opened != ERROR_SUCCESS) return opened;
  LONG result = Transact(access, body);
  if (result == ERROR_BADDB) Close();
  return result;
}

// ---- steps inside a transaction ----

namespace {

// Reads the columns (name, type, data) of the row `query` stands on.
void ReadValue(const RegistryQuery& query, RegistryValue* value) {
  value->name = query.Text(0);
  value->type = DWORD(query.Integer(1));
  value->data = query.Bytes(2);
}

}  // namespace

LONG RegistryStore::Settled(int rc) const {
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

LONG RegistryStore::CheckKey(RegistryKeyId key) {
  RegistryQuery query = Statement("SELECT 1 FROM reg_keys WHERE id = ?1");
  query.Bind(1, key);
  int rc = query.Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Failure(rc);
}

// *child is the subkey's id, 0 when there is none.
LONG RegistryStore::FindChild(RegistryKeyId parent, std::u16string_view name, RegistryKeyId* child) {
  RegistryQuery query = Statement("SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
  query.Bind(1, parent);
  query.Bind(2, FoldUpper(name));
  int rc = query.Step();
  *child = rc == SQLITE_ROW ? query.Integer(0) : 0;
  return Settled(rc);
}

LONG RegistryStore::AddChild(RegistryKeyId parent, std::u16string_view name, RegistryKeyId* child) {
  RegistryQuery query = Statement("INSERT INTO reg_keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)");
  query.Bind(1, parent);
  query.Bind(2, name);
  query.Bind(3, FoldUpper(name));
  query.Bind(4, FileTimeNow());
  int rc = query.Step();
  *child = sqlite3_last_insert_rowid(db_);
  return Settled(rc);
}

LONG RegistryStore::Walk(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key) {
  RegistryKeyId at = parent;
  for (std::u16string_view name : path) {
    if (LONG found = FindChild(at, name, &at); found != ERROR_SUCCESS) return found;
    if (at == 0) return ERROR_FILE_NOT_FOUND;
  }
  *key = at;
  return ERROR_SUCCESS;
}

LONG RegistryStore::HasSubkeys(RegistryKeyId key, bool* any) {
  RegistryQuery query = Statement("SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1");
  query.Bind(1, key);
  int rc = query.Step();
  *any = rc == SQLITE_ROW;
  return Settled(rc);
}

LONG RegistryStore::Touch(RegistryKeyId key) {
  RegistryQuery query = Statement("UPDATE reg_keys SET written = ?2 WHERE id = ?1");
  query.Bind(1, key);
  query.Bind(2, FileTimeNow());
  int rc = query.Step();
  return Settled(rc);
}

// Runs `sql` with ?1 = `key` and ?2 = `second` in a read transaction on a live key, and hands its
// first row to `read`; `missing` when there is none.
template <class Second, class Read>
LONG RegistryStore::ReadRow(RegistryKeyId key, const char* sql, const Second& second, LONG missing, Read read) {
  return InTransaction(Access::kRead, [&] {
    if (LONG live = CheckKey(key); live != ERROR_SUCCESS) return live;
    RegistryQuery query = Statement(sql);
    query.Bind(1, key);
    query.Bind(2, second);
    int rc = query.Step();
    if (rc == SQLITE_DONE) return missing;
    if (rc != SQLITE_ROW) return Failure(rc);
    read(query);
    return ERROR_SUCCESS;
  });
}

// ---- operations ----

LONG RegistryStore::CreateKey(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key, bool* created) {
  RegistryKeyId at = parent;
  bool added = false;
  LONG result = InTransaction(Access::kWrite, [&] {
    if (LONG live = CheckKey(parent); live != ERROR_SUCCESS) return live;
    at = parent;
    added = false;
    for (std::u16string_view name : path) {
      RegistryKeyId child = 0;
      if (LONG found = FindChild(at, name, &child); found != ERROR_SUCCESS) return found;
      added = child == 0;
      if (added)
        if (LONG made = AddChild(at, name, &child); made != ERROR_SUCCESS) return made;
      at = child;
    }
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  *key = at;
  *created = added;
  return ERROR_SUCCESS;
}

LONG RegistryStore::OpenKey(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key) {
  RegistryKeyId found = 0;
  LONG result = InTransaction(Access::kRead, [&] {
    if (LONG live = CheckKey(parent); live != ERROR_SUCCESS) return live;
    return Walk(parent, path, &found);
  });
  if (result == ERROR_SUCCESS) *key = found;
  return result;
}

LONG RegistryStore::DeleteKey(RegistryKeyId parent, const RegistryPath& path) {
  return InTransaction(Access::kWrite, [&] {
    RegistryKeyId target = 0;
    if (LONG live = CheckKey(parent); live != ERROR_SUCCESS) return live;
    if (LONG found = Walk(parent, path, &target); found != ERROR_SUCCESS) return found;
    if (target == kMachineHive || target == kUserHive) return ERROR_ACCESS_DENIED;
    bool subkeys = false;
    if (LONG looked = HasSubkeys(target, &subkeys); looked != ERROR_SUCCESS) return looked;
    if (subkeys) return ERROR_ACCESS_DENIED;
    for (const char* sql : {"DELETE FROM reg_values WHERE key = ?1", "DELETE FROM reg_keys WHERE id = ?1"}) {
      RegistryQuery query = Statement(sql);
      query.Bind(1, target);
      int rc = query.Step();
      if (rc != SQLITE_DONE) return Failure(rc);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegistryStore::SetValue(RegistryKeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  return InTransaction(Access::kWrite, [&] {
    if (LONG live = CheckKey(key); live != ERROR_SUCCESS) return live;
    RegistryQuery query = Statement(
        "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    query.Bind(1, key);
    query.Bind(2, name);
    query.Bind(3, FoldUpper(name));
    query.Bind(4, int64_t(type));
    query.BindBytes(5, data);
    int rc = query.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
    return Touch(key);
  });
}

LONG RegistryStore::QueryValue(RegistryKeyId key, std::u16string_view name, RegistryValue* value) {
  RegistryValue found;
  LONG result = ReadRow(key, "SELECT name, type, data FROM reg_values WHERE key = ?1 AND fold = ?2", FoldUpper(name),
                        ERROR_FILE_NOT_FOUND, [&](const RegistryQuery& row) { ReadValue(row, &found); });
  if (result == ERROR_SUCCESS) *value = std::move(found);
  return result;
}

LONG RegistryStore::DeleteValue(RegistryKeyId key, std::u16string_view name) {
  return InTransaction(Access::kWrite, [&] {
    if (LONG live = CheckKey(key); live != ERROR_SUCCESS) return live;
    RegistryQuery query = Statement("DELETE FROM reg_values WHERE key = ?1 AND fold = ?2");
    query.Bind(1, key);
    query.Bind(2, FoldUpper(name));
    int rc = query.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
    if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
    return Touch(key);
  });
}

LONG RegistryStore::SubkeyAt(RegistryKeyId key, DWORD index, RegistrySubkey* subkey) {
  RegistrySubkey found;
  LONG result = ReadRow(key, "SELECT name, written FROM reg_keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
                        int64_t(index), ERROR_NO_MORE_ITEMS, [&](const RegistryQuery& row) {
                          found.name = row.Text(0);
                          found.lastWrite = ToFileTime(row.Integer(1));
                        });
  if (result == ERROR_SUCCESS) *subkey = std::move(found);
  return result;
}

LONG RegistryStore::ValueAt(RegistryKeyId key, DWORD index, RegistryValue* value) {
  RegistryValue found;
  LONG result = ReadRow(key, "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
                        int64_t(index), ERROR_NO_MORE_ITEMS, [&](const RegistryQuery& row) { ReadValue(row, &found); });
  if (result == ERROR_SUCCESS) *value = std::move(found);
  return result;
}
