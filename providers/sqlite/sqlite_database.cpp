#include "sqlite/sqlite_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <utility>

#include "common/sql_refusal.h"
#include "ole/error_info.h"
#include "schema/where_clause_parser.h"
#include "sqlite/sql_functions.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/system_tables.h"
#include "sqlite/table_catalog.h"
#include "system/text.h"
#include "wendle/cancel_tracker.h"

namespace {

constexpr char kHeaderMagic[] = "SQLite format 3";  // 16 bytes with its NUL
constexpr size_t kHeaderSize = 100;
constexpr size_t kUserVersionAt = 60;
constexpr size_t kApplicationIdAt = 68;

int32_t BigEndian32(const unsigned char* at) {
  return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]));
}

std::u16string WithPath(std::u16string_view text, std::u16string_view path) {
  return std::u16string(text) + u": " + std::u16string(path);
}

// The checks made before SQLite sees an existing file: it exists, is a regular file that may be
// written, and starts with the header of a geodatabase. Reads the header only.
HRESULT CheckExistingFile(const std::u16string& path, const IID& failingInterface) {
  const std::string file = Utf16ToUtf8(path);
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0)
    return ReportFailure(errno == ENOENT || errno == ENOTDIR ? kDatabaseNotFound : kFileReadWriteError,
                         failingInterface, WithPath(Utf8ToUtf16(std::strerror(errno)), path));
  if (!S_ISREG(status.st_mode))
    return ReportFailure(kWorkspaceWrongType, failingInterface, WithPath(u"not a file", path));
  // The mode bits decide even for a user (root) whom access() would let write.
  if ((status.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0)
    return ReportFailure(E_ACCESSDENIED, failingInterface, WithPath(u"the geodatabase file is read-only", path));
  unsigned char header[kHeaderSize] = {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return ReportFailure(kFileReadWriteError, failingInterface, WithPath(Utf8ToUtf16(std::strerror(errno)), path));
  const ssize_t got = ::read(fd, header, sizeof header);
  ::close(fd);
  if (got < ssize_t(sizeof header) || std::memcmp(header, kHeaderMagic, sizeof kHeaderMagic) != 0)
    return ReportFailure(kWorkspaceWrongType, failingInterface, WithPath(u"not a SQLite database", path));
  if (BigEndian32(header + kApplicationIdAt) != SqliteDatabase::kApplicationId)
    return ReportFailure(kWorkspaceWrongType, failingInterface,
                         WithPath(u"a SQLite database but not a geodatabase", path));
  if (BigEndian32(header + kUserVersionAt) > SqliteDatabase::kCatalogVersion)
    return ReportFailure(kReleaseInvalid, failingInterface, WithPath(u"made by a newer release", path));
  return S_OK;
}

constexpr std::u16string_view kIdsBeyondTheTop = u"IDs beyond 2147483647";
constexpr std::u16string_view kQueryTextTooLong = u"the query is longer than a query may be";

// The functions a query around a caller's text may call: the where-clause dialect's, the provider's,
// what the provider's own SQL around the text writes (COALESCE in translated comparisons, COUNT for a
// search's row count), what SQLite's R*Tree module calls while it connects to a spatial index as the
// query compiles (LENGTH), and what a query definition's sub-fields may hold to choose among values
// or sum them up (the aggregates). Each does work and makes values bounded by what it reads. Any
// other (randomblob, printf, zeroblob, replace, group_concat, ...) could make values of any size.
bool IsQueryFunction(std::u16string_view name) {
  static constexpr std::u16string_view kProviderSqlFunctions[] = {
      u"COALESCE", u"IFNULL", u"NULLIF", u"LENGTH", u"COUNT", u"MIN", u"MAX", u"SUM", u"AVG"};
  for (const WhereFunction& function : kWhereFunctions)
    if (CompareNoCase(function.name, name) == 0) return true;
  for (const std::u16string_view allowed : kProviderSqlFunctions)
    if (CompareNoCase(allowed, name) == 0) return true;
  return IsRegisteredSqlFunction(name);
}

// Whether a write of the table `name` may change what the schema cache read: the provider's catalog
// tables (KES_, but not the spatial indexes' KES_SI_ tables, which the cache never reads) and
// SQLite's own.
bool WritesCatalog(const char* name) {
  if (!name) return true;
  const auto startsWith = [&](const char* prefix) {
    return sqlite3_strnicmp(name, prefix, int(std::strlen(prefix))) == 0;
  };
  return (startsWith("KES_") && !startsWith("KES_SI_")) || startsWith("sqlite_");
}

}  // namespace

int SqliteDatabase::AuthorizeCallerStatement(void* self, int action, const char* a, const char*, const char*,
                                             const char*) {
  auto& database = *static_cast<SqliteDatabase*>(self);
  switch (action) {
    // A caller's statement may not end or start transactions behind the workspace's back, nor attach
    // other files.
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (WritesCatalog(a)) database.callerReachesSchema_ = true;
      return SQLITE_OK;
    default:  // a definition, a pragma, anything else: the schema as read may be gone
      database.callerReachesSchema_ = true;
      return SQLITE_OK;
  }
}

std::u16string SqliteDatabase::AbsolutePath(std::u16string_view path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(Utf16ToUtf8(path)), error);
  return error ? std::u16string(path) : Utf8ToUtf16(absolute.lexically_normal().string());
}

HRESULT SqliteDatabase::Connect(const std::u16string& path, int flags, const IID& failingInterface, sqlite3** db) {
  *db = nullptr;
  int rc = sqlite3_open_v2(Utf16ToUtf8(path).c_str(), db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc == SQLITE_OK) rc = RegisterSqlFunctions(*db);
  // A name in double quotes is always a name: an unknown one is an error, never a text value.
  if (rc == SQLITE_OK) rc = sqlite3_db_config(*db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(*db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Every write of a table with a spatial index runs its index trigger, so SQLite keeps a statement
  // journal for it; inside a transaction that journal would otherwise go to a temporary file and be
  // written at every row. Kept in memory, with the connection's other temporary storage.
  if (rc == SQLITE_OK) rc = sqlite3_exec(*db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(*db, SqliteDatabase::kBusyTimeoutMs);
  if (rc == SQLITE_OK && sqlite3_db_readonly(*db, "main") == 1) {
    sqlite3_close_v2(*db);
    *db = nullptr;
    return ReportFailure(E_ACCESSDENIED, failingInterface, WithPath(u"the geodatabase file is read-only", path));
  }
  if (rc != SQLITE_OK) {
    const HRESULT hr = ReportSqliteError(*db, rc, failingInterface);
    sqlite3_close_v2(*db);
    *db = nullptr;
    return hr;
  }
  return S_OK;
}

HRESULT SqliteDatabase::Open(std::u16string_view path, const IID& failingInterface,
                             std::unique_ptr<SqliteDatabase>* database) {
  database->reset();
  const std::u16string absolute = AbsolutePath(path);
  HRESULT hr = CheckExistingFile(absolute, failingInterface);
  sqlite3* db = nullptr;
  if (SUCCEEDED(hr)) hr = Connect(absolute, SQLITE_OPEN_READWRITE, failingInterface, &db);
  if (FAILED(hr)) return hr;
  std::unique_ptr<SqliteDatabase> opened(new (std::nothrow) SqliteDatabase(db, absolute));
  if (!opened) {
    sqlite3_close_v2(db);
    return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  }
  // Reading the catalog reads the schema: a damaged file fails here, before anything is written.
  hr = TableCatalog::CheckCatalog(*opened, failingInterface);
  if (SUCCEEDED(hr)) *database = std::move(opened);
  return hr;
}

HRESULT SqliteDatabase::Create(std::u16string_view path, const IID& failingInterface,
                               std::unique_ptr<SqliteDatabase>* database) {
  return Create(path, SystemTableLayout{}, failingInterface, database);
}

HRESULT SqliteDatabase::Create(std::u16string_view path, const SystemTableLayout& layout, const IID& failingInterface,
                               std::unique_ptr<SqliteDatabase>* database) {
  database->reset();
  const std::u16string absolute = AbsolutePath(path);
  const std::string file = Utf16ToUtf8(absolute);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);  // never an existing file
  if (fd < 0)
    return ReportFailure(errno == EEXIST ? kWorkspaceExists : kFileReadWriteError, failingInterface,
                         WithPath(Utf8ToUtf16(std::strerror(errno)), absolute));
  ::close(fd);
  sqlite3* db = nullptr;
  HRESULT hr = Connect(absolute, SQLITE_OPEN_READWRITE, failingInterface, &db);
  std::unique_ptr<SqliteDatabase> created(SUCCEEDED(hr) ? new (std::nothrow) SqliteDatabase(db, absolute) : nullptr);
  if (SUCCEEDED(hr) && !created) {
    sqlite3_close_v2(db);
    hr = ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  }
  if (SUCCEEDED(hr)) hr = created->Execute(u"BEGIN", failingInterface);
  if (SUCCEEDED(hr))
    hr = created->Execute(u"PRAGMA application_id = " + Utf8ToUtf16(std::to_string(kApplicationId)), failingInterface);
  if (SUCCEEDED(hr))
    hr = created->Execute(u"PRAGMA user_version = " + Utf8ToUtf16(std::to_string(kCatalogVersion)), failingInterface);
  if (SUCCEEDED(hr)) hr = TableCatalog::CreateCatalog(*created, failingInterface);
  if (SUCCEEDED(hr) && layout.systemTables) hr = SystemTables::Create(*created, layout, failingInterface);
  if (SUCCEEDED(hr)) hr = created->Execute(u"COMMIT", failingInterface);
  if (FAILED(hr)) {
    created.reset();
    ::unlink(file.c_str());
    return hr;
  }
  *database = std::move(created);
  return S_OK;
}

SqliteDatabase::SqliteDatabase(sqlite3* db, std::u16string path) noexcept : db_(db), path_(std::move(path)) {
  // A rollback may take the schema back to a version the cache has seen with other contents.
  // The hook may not touch the connection's statements: the kept queries are dropped at their next use.
  sqlite3_rollback_hook(
      db_,
      [](void* self) {
        static_cast<SqliteDatabase*>(self)->schema_.Clear();
        ++static_cast<SqliteDatabase*>(self)->rollbacks_;
      },
      this);
  // Set once: it counts only while StepQuery runs a query (a switch per step would cost two more
  // calls into SQLite for every row a search reads).
  sqlite3_progress_handler(db_, kQueryProgressInterval, OnQueryProgress, this);
  sqlite3_set_authorizer(db_, Authorize, this);
}

SqliteDatabase::~SqliteDatabase() {
  WritePending();
  if (writeBatchOpen_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  schemaVersion_ = SqlStatement();
  keptQueries_.clear();
  sqlite3_rollback_hook(db_, nullptr, nullptr);
  // A session that was never ended leaves the file in the rollback journal all the same, when the
  // connection can (nothing open, no other connection).
  if (sessionJournal_ && sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);  // rolls back whatever is still open
}

HRESULT SqliteDatabase::Prepare(std::u16string_view sql, SqlStatement* statement, const IID& failingInterface) {
  return Compiled(statement->Prepare(db_, sql), statement, failingInterface);
}

HRESULT SqliteDatabase::Compiled(int rc, SqlStatement* statement, const IID& failingInterface) {
  if (rc == SQLITE_MISMATCH) return ReportFailure(kInvalidSql, failingInterface, kUnpairedSurrogate);
  if (rc != SQLITE_OK) return Fail(rc, failingInterface);
  if (!statement->IsPrepared() || statement->HasTrailingText()) {
    *statement = SqlStatement();
    return ReportFailure(kInvalidSql, failingInterface, u"exactly one SQL statement is expected");
  }
  statement->WritePendingFirst(&pending_);
  return S_OK;
}

HRESULT SqliteDatabase::PrepareAuthorized(std::u16string_view sql, Authorizer authorizer, SqlStatement* statement,
                                          const IID& failingInterface) {
  authorizing_ = authorizer;
  const HRESULT hr = Prepare(sql, statement, failingInterface);
  authorizing_ = nullptr;
  return hr;
}

HRESULT SqliteDatabase::PrepareKeptQuery(const std::u16string& sql, SqlStatement* statement, QuerySchema* schema,
                                         const IID& failingInterface) {
  *schema = CurrentQuerySchema();
  std::erase_if(keptQueries_, [&](const KeptQuery& kept) {
    return kept.schema.version != schema->version || kept.schema.rollbacks != schema->rollbacks;
  });
  // Searches' texts share long beginnings: the hashes part them first.
  const size_t hash = std::hash<std::u16string>{}(sql);
  for (auto kept = keptQueries_.begin(); kept != keptQueries_.end(); ++kept) {
    if (kept->hash != hash || kept->sql != sql) continue;
    *statement = std::move(kept->statement);
    keptQueries_.erase(kept);
    return S_OK;
  }
  return PrepareQuery(sql, statement, failingInterface);
}

void SqliteDatabase::KeepQuery(std::u16string sql, SqlStatement statement, QuerySchema schema) noexcept {
  const QuerySchema now = CurrentQuerySchema();
  if (!statement.IsPrepared() || schema.version < 0 || schema.version != now.version ||
      schema.rollbacks != now.rollbacks)
    return;
  statement.Reset();
  statement.ClearBindings();
  try {
    if (keptQueries_.size() >= kMaxKeptQueries) keptQueries_.erase(keptQueries_.begin());
    const size_t hash = std::hash<std::u16string>{}(sql);
    keptQueries_.push_back({std::move(sql), hash, std::move(statement), schema});
  } catch (const std::bad_alloc&) {
    // Not kept: the next search compiles its own.
  }
}

void SqliteDatabase::ForgetSchema() noexcept {
  schema_.Clear();
  keptQueries_.clear();
}

SqliteDatabase::QuerySchema SqliteDatabase::CurrentQuerySchema() noexcept {
  QuerySchema schema;
  schema.rollbacks = rollbacks_;
  if (!schemaVersion_.IsPrepared() && (schemaVersion_.Prepare(db_, u"PRAGMA schema_version") != SQLITE_OK ||
                                       !schemaVersion_.IsPrepared()))
    return schema;
  if (schemaVersion_.Step() == SQLITE_ROW) schema.version = sqlite3_column_int64(schemaVersion_.Handle(), 0);
  schemaVersion_.Reset();
  return schema;
}

int SqliteDatabase::Authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d) {
  const Authorizer authorizer = static_cast<SqliteDatabase*>(self)->authorizing_;
  return authorizer ? authorizer(self, action, a, b, c, d) : SQLITE_OK;
}

// Queries built around a caller's text may read, and call the functions IsQueryFunction allows, and
// nothing else; a recursive query (which can run without end) is refused with them. The authorizer
// also hears the statements SQLite compiles for a virtual table while the query compiles: the first
// query of a connection (or the first after the schema was read again) that names a spatial index
// connects its R*Tree, whose declaration SQLite compiles as an update of sqlite_master and whose
// module compiles its own inserts and deletes of the index's shadow tables (and reads the size of its
// root node, through LENGTH). Those are compiled, never run by a query, and the authorizer cannot tell
// them from the query's own operations. So it lets inserts, updates and deletes compile, and the
// query's own program is judged once compiled (PrepareQuery: it must change nothing in the file),
// which no statement compiled for a virtual table takes part in. Everything else stays refused while
// compiling: a pragma acts as it compiles, and transaction control, attaching and schema changes are
// not changes a compiled program's read-only flag counts or belong in a query at all.
int SqliteDatabase::AuthorizeQuery(void* self, int action, const char*, const char* function, const char*,
                                   const char*) {
  auto& database = *static_cast<SqliteDatabase*>(self);
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: return SQLITE_OK;
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: break;
    default: return SQLITE_DENY;
  }
  try {  // SQLite calls in from C: nothing may be thrown back
    if (action == SQLITE_RECURSIVE) {
      if (database.queryRefusal_.empty()) database.queryRefusal_ = u"a query may not be recursive";
      return SQLITE_DENY;
    }
    const std::u16string name = Utf8ToUtf16(function ? function : "");
    if (IsQueryFunction(name)) return SQLITE_OK;
    if (database.queryRefusal_.empty()) database.queryRefusal_ = u"a query may not call the function " + name;
  } catch (const std::bad_alloc&) {
    // Refused all the same, without its reason.
  }
  return SQLITE_DENY;
}

HRESULT SqliteDatabase::PrepareQuery(std::u16string_view sql, SqlStatement* statement, const IID& failingInterface) {
  if (sql.size() > size_t(kQueryTextLimit)) {  // more UTF-16 units than bytes of text allowed
    *statement = SqlStatement();
    return ReportFailure(kInvalidSql, failingInterface, kQueryTextTooLong);
  }
  // The limits hold while the query compiles: its text, and every literal in it.
  const int textLimit = sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, kQueryTextLimit);
  const int lengthLimit = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kQueryTextLimit);
  queryRefusal_.clear();
  authorizing_ = AuthorizeQuery;
  ++queriesCompiled_;
  const int rc = statement->Prepare(db_, sql);
  authorizing_ = nullptr;
  sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, textLimit);
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, lengthLimit);
  const std::u16string refusal = std::exchange(queryRefusal_, std::u16string());
  if (rc != SQLITE_OK && (!refusal.empty() || (rc & 0xFF) == SQLITE_TOOBIG)) {
    *statement = SqlStatement();
    return ReportFailure(kInvalidSql, failingInterface, refusal.empty() ? kQueryTextTooLong : refusal);
  }
  const HRESULT hr = Compiled(rc, statement, failingInterface);
  if (FAILED(hr) || sqlite3_stmt_readonly(statement->Handle())) return hr;
  // A write: refused with the code and text of the authorizer's own refusals.
  *statement = SqlStatement();
  return ReportFailure(HResultOfSqlite(SQLITE_AUTH), failingInterface, u"not authorized: a query may only read");
}

int SqliteDatabase::StepQuery(SqlStatement& statement, ICancelTracker* tracker) noexcept {
  WritePending();  // outside the query's bounds
  querySteps_ = 0;
  queryTracker_ = tracker;
  queryStop_ = QueryStop::kNone;
  const int valueLimit = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kQueryValueLimit);
  queryRunning_ = true;
  const int rc = statement.Step();
  queryRunning_ = false;
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, valueLimit);
  queryTracker_ = nullptr;
  if ((rc & 0xFF) == SQLITE_TOOBIG) queryStop_ = QueryStop::kTooBig;
  return rc;
}

int SqliteDatabase::OnQueryProgress(void* self) noexcept {
  auto& database = *static_cast<SqliteDatabase*>(self);
  if (!database.queryRunning_) return 0;
  database.querySteps_ += kQueryProgressInterval;
  if (database.querySteps_ > kQueryStepBudget) {
    database.queryStop_ = QueryStop::kSteps;
    return 1;
  }
  if (database.queryTracker_ && database.queryTracker_->Continue() != S_OK) {
    database.queryStop_ = QueryStop::kCancelled;
    return 1;
  }
  return 0;
}

HRESULT SqliteDatabase::ExecuteCallerStatement(std::u16string_view sql, const IID& failingInterface) {
  SqlStatement statement;
  callerReachesSchema_ = false;
  HRESULT hr = PrepareAuthorized(sql, AuthorizeCallerStatement, &statement, failingInterface);
  if (SUCCEEDED(hr)) hr = Run(statement, failingInterface);
  // A statement that wrote only the caller's own rows leaves the schema as read (and the kept
  // queries, which its version guards): the network's element writes run one after another.
  if (callerReachesSchema_ || FAILED(hr)) ForgetSchema();
  return hr;
}

HRESULT SqliteDatabase::Execute(std::u16string_view sql, const IID& failingInterface) {
  SqlStatement statement;
  const HRESULT hr = Prepare(sql, &statement, failingInterface);
  return FAILED(hr) ? hr : Run(statement, failingInterface);
}

HRESULT SqliteDatabase::Run(SqlStatement& statement, const IID& failingInterface) {
  int rc;
  while ((rc = statement.Step()) == SQLITE_ROW) {
  }
  const HRESULT hr = rc == SQLITE_DONE ? S_OK : Fail(rc, failingInterface);
  statement.Reset();
  return hr;
}

HRESULT SqliteDatabase::InsertedId(LONG* id, const IID& failingInterface) {
  const sqlite3_int64 row = sqlite3_last_insert_rowid(db_);
  if (row < 1 || row > INT32_MAX) return ReportFailure(kUnderlyingDatabaseError, failingInterface, kIdsBeyondTheTop);
  *id = LONG(row);
  return S_OK;
}

HRESULT SqliteDatabase::Fail(int rc, const IID& failingInterface) {
  const QueryStop stop = std::exchange(queryStop_, QueryStop::kNone);
  if (stop != QueryStop::kNone && ((rc & 0xFF) == SQLITE_INTERRUPT || (rc & 0xFF) == SQLITE_TOOBIG)) {
    SyncTransactionState();
    return ReportFailure(E_FAIL, failingInterface,
                         stop == QueryStop::kSteps       ? u"the query was stopped: it took too many steps"
                         : stop == QueryStop::kCancelled ? u"the query was cancelled"
                                                         : u"the query read or made a value too long for a query");
  }
  const HRESULT hr = ReportSqliteError(db_, rc, failingInterface);
  SyncTransactionState();
  return hr;
}

HRESULT SqliteDatabase::Schema(const IID& failingInterface, SchemaCache** schema) {
  if (!schemaVersion_.IsPrepared()) {
    const HRESULT hr = Prepare(u"PRAGMA schema_version", &schemaVersion_, failingInterface);
    if (FAILED(hr)) return hr;
  }
  const int rc = schemaVersion_.Step();
  // Read only from a row: reading a column of none would replace SQLite's message of the failure.
  const int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(schemaVersion_.Handle(), 0) : 0;
  const HRESULT hr = rc == SQLITE_ROW ? S_OK : Fail(rc, failingInterface);
  schemaVersion_.Reset();
  if (FAILED(hr)) return hr;
  schema_.Check(version);
  *schema = &schema_;
  return S_OK;
}

void SqliteDatabase::SyncTransactionState() noexcept {
  if (!sqlite3_get_autocommit(db_)) return;
  if (transactionOpen_ || writeBatchOpen_ || editOperationOpen_) ++transactionEnds_;
  transactionOpen_ = writeBatchOpen_ = editOperationOpen_ = false;
  rowsLostInTransaction_ = rowsLostInOperation_ = S_OK;  // gone with what they were lost to
}

void SqliteDatabase::NoteLostRows(HRESULT failure) noexcept {
  SyncTransactionState();
  HRESULT& lost = editOperationOpen_ ? rowsLostInOperation_ : rowsLostInTransaction_;
  if ((editOperationOpen_ || transactionOpen_) && SUCCEEDED(lost)) lost = failure;
}

HRESULT SqliteDatabase::ReportLostRows(HRESULT failure, const IID& failingInterface) {
  return ReportFailure(failure, failingInterface, u"rows held back by a buffering insert cursor could not be written");
}

HRESULT SqliteDatabase::WriteHeldRows(bool transaction, const IID& failingInterface) {
  if (const HRESULT hr = WritePending(failingInterface); FAILED(hr)) return hr;
  const HRESULT lost = FAILED(rowsLostInOperation_) ? rowsLostInOperation_
                       : transaction                ? rowsLostInTransaction_
                                                    : S_OK;
  return FAILED(lost) ? ReportLostRows(lost, failingInterface) : S_OK;
}

bool SqliteDatabase::InTransaction() {
  SyncTransactionState();
  return transactionOpen_;
}

HRESULT SqliteDatabase::StartTransaction(const IID& failingInterface) {
  // Inside a transaction or an edit operation no write batch is open.
  if (InTransaction() || editOperationOpen_) return S_FALSE;
  // Rows held back from before belong to no transaction: written and committed first.
  HRESULT hr = WritePending(failingInterface);
  if (SUCCEEDED(hr)) hr = CommitWriteBatch(failingInterface);
  if (FAILED(hr)) return hr;
  hr = Execute(u"BEGIN IMMEDIATE", failingInterface);
  transactionOpen_ = SUCCEEDED(hr);
  return hr;
}

HRESULT SqliteDatabase::CommitTransaction(const IID& failingInterface) {
  if (!InTransaction()) return ReportFailure(E_FAIL, failingInterface, u"no transaction is open");
  // The rows held back are the transaction's own: written in it first. Those it lost (the edit
  // operation's too, which the commit would end) keep it from committing.
  HRESULT hr = WriteHeldRows(true, failingInterface);
  if (FAILED(hr)) return hr;
  hr = Execute(u"COMMIT", failingInterface);
  SyncTransactionState();
  return hr;
}

HRESULT SqliteDatabase::AbortTransaction(const IID& failingInterface) {
  if (!InTransaction()) return ReportFailure(E_FAIL, failingInterface, u"no transaction is open");
  DropPending();
  const HRESULT hr = Execute(u"ROLLBACK", failingInterface);
  SyncTransactionState();
  return hr;
}

HRESULT SqliteDatabase::BeginEditOperation(const IID& failingInterface) {
  // Rows held back from before belong to what is around the operation: written first.
  HRESULT hr = WritePending(failingInterface);
  if (SUCCEEDED(hr)) hr = CommitWriteBatch(failingInterface);
  if (SUCCEEDED(hr)) hr = Execute(u"SAVEPOINT kes_edit_operation", failingInterface);
  editOperationOpen_ = SUCCEEDED(hr);
  return hr;
}

HRESULT SqliteDatabase::EndEditOperation(bool keep, const IID& failingInterface) {
  SyncTransactionState();
  if (!editOperationOpen_) {
    return keep ? S_OK
                : ReportFailure(E_FAIL, failingInterface, u"the edit operation ended with the transaction around it");
  }
  // The rows held back are the operation's own: written in it first when it is kept (a failure,
  // or rows it lost before, leave it open), dropped with it.
  HRESULT hr = S_OK;
  if (keep && FAILED(hr = WriteHeldRows(false, failingInterface))) return hr;
  if (!keep) {
    DropPending();
    hr = Execute(u"ROLLBACK TO kes_edit_operation", failingInterface);
    ForgetSchema();  // the operation may have made or dropped tables
    NoteRollback();
    if (SUCCEEDED(hr)) rowsLostInOperation_ = S_OK;
  }
  if (SUCCEEDED(hr)) hr = Execute(u"RELEASE kes_edit_operation", failingInterface);
  if (SUCCEEDED(hr)) editOperationOpen_ = false;
  SyncTransactionState();
  return hr;
}

HRESULT SqliteDatabase::PragmaText(std::u16string_view sql, std::string* text, const IID& failingInterface) {
  SqlStatement statement;
  HRESULT hr = Prepare(sql, &statement, failingInterface);
  if (FAILED(hr)) return hr;
  const int rc = statement.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc, failingInterface);
  const auto* value = rc == SQLITE_ROW ? sqlite3_column_text(statement.Handle(), 0) : nullptr;
  *text = value ? reinterpret_cast<const char*>(value) : "";
  statement.Reset();
  return S_OK;
}

HRESULT SqliteDatabase::BeginSessionJournal(const IID& failingInterface) {
  HRESULT hr = CommitWriteBatch(failingInterface);
  if (FAILED(hr)) return hr;
  if (sessionJournal_ || !sqlite3_get_autocommit(db_)) return S_FALSE;
  std::string level, mode;
  if (FAILED(hr = PragmaText(u"PRAGMA synchronous", &level, failingInterface))) return hr;
  // A statement still reading (an open cursor) keeps the journal as it is: the session works with it.
  if (FAILED(PragmaText(u"PRAGMA journal_mode = WAL", &mode, failingInterface)) || mode != "wal") {
    SetErrorInfo(0, nullptr);
    return S_FALSE;
  }
  sessionJournal_ = true;
  sessionSyncLevel_ = std::atoi(level.c_str());
  return Execute(u"PRAGMA synchronous = NORMAL", failingInterface);
}

HRESULT SqliteDatabase::SyncSessionCommits(const IID& failingInterface) {
  if (sessionSyncLevel_ < 0) return S_FALSE;
  // The sync level changes outside a transaction only: a buffering cursor's write batch commits first.
  HRESULT hr = CommitWriteBatch(failingInterface);
  if (FAILED(hr)) return hr;
  const std::u16string level = Utf8ToUtf16(std::to_string(sessionSyncLevel_));
  hr = Execute(u"PRAGMA synchronous = " + level, failingInterface);
  if (SUCCEEDED(hr)) sessionSyncLevel_ = -1;
  return hr;
}

HRESULT SqliteDatabase::EndSessionJournal(const IID& failingInterface) {
  if (!sessionJournal_) return S_FALSE;
  if (const HRESULT hr = SyncSessionCommits(failingInterface); FAILED(hr)) return hr;
  sessionJournal_ = false;
  // Another connection holding the file keeps it in the log, synced at each commit from now on.
  std::string mode;
  if (FAILED(PragmaText(u"PRAGMA journal_mode = DELETE", &mode, failingInterface))) SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT SqliteDatabase::JoinWriteBatch(const IID& failingInterface) {
  if (!sqlite3_get_autocommit(db_)) return S_OK;
  const HRESULT hr = Execute(u"BEGIN", failingInterface);
  writeBatchOpen_ = SUCCEEDED(hr);
  return hr;
}

HRESULT SqliteDatabase::CommitWriteBatch(const IID& failingInterface) {
  SyncTransactionState();
  if (!writeBatchOpen_) return S_OK;
  const HRESULT hr = Execute(u"COMMIT", failingInterface);
  SyncTransactionState();
  return hr;
}

void SqliteDatabase::HoldPendingWrite(PendingWrite* write) noexcept {
  if (pending_ != write) WritePending();
  pending_ = write;
}

void SqliteDatabase::LetGoPendingWrite(PendingWrite* write) noexcept {
  if (pending_ == write) pending_ = nullptr;
}

Savepoint::~Savepoint() {
  if (!open_) return;
  // Errors here leave nothing to report to: the caller already answers the failure that got here.
  database_.WritePending();  // rolled back with the rest
  sqlite3_exec(database_.Handle(), "ROLLBACK TO kes_operation; RELEASE kes_operation", nullptr, nullptr, nullptr);
  database_.ForgetSchema();
  database_.NoteRollback();
}

HRESULT Savepoint::Begin(const IID& failingInterface) {
  const HRESULT hr = database_.Execute(u"SAVEPOINT kes_operation", failingInterface);
  open_ = SUCCEEDED(hr);
  return hr;
}

HRESULT Savepoint::Release(const IID& failingInterface) {
  const HRESULT hr = database_.Execute(u"RELEASE kes_operation", failingInterface);
  if (SUCCEEDED(hr)) open_ = false;
  return hr;
}

HRESULT Savepoint::Rollback(const IID& failingInterface) {
  if (!open_) return S_FALSE;
  open_ = false;
  HRESULT hr = database_.Execute(u"ROLLBACK TO kes_operation", failingInterface);
  if (SUCCEEDED(hr)) hr = database_.Execute(u"RELEASE kes_operation", failingInterface);
  database_.ForgetSchema();
  database_.NoteRollback();
  return hr;
}
