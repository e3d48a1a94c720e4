// SqliteDatabase: the provider's connection to one geodatabase file. The workspace factory opens
// or creates it and hands it to the workspace, which owns it; tables, cursors and rows reach it
// through their workspace, which they keep alive. It checks a file before SQLite may write to it,
// adds the provider's SQL functions, runs statements and reports their failures, and keeps the
// transaction state: the workspace's own transaction (IWorkspaceTransactions) and the write batch
// that buffering insert cursors share when no transaction is open. Used by one thread at a time.
//
// A geodatabase file is a SQLite database whose header carries the provider's application ID and a
// catalog version the provider knows (kCatalogVersion); its catalog tables are TableCatalog's.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/edit_session_storage.h"
#include "ole/unknown.h"
#include "sqlite/schema_cache.h"
#include "sqlite/sql_statement.h"
#include "sqlite/sql_translator.h"

struct ICancelTracker;  // wendle/cancel_tracker.h
struct SystemTableLayout;

class SqliteDatabase final : public EditSessionStorage {
 public:
  // The application ID in the header of every geodatabase file ("KSGD") and the catalog version.
  static constexpr int32_t kApplicationId = 0x4B534744;
  static constexpr int32_t kCatalogVersion = 1;

  // Opens the geodatabase file at `path` for reading and writing. Nothing is written while the file
  // is checked: kDatabaseNotFound for a missing file; E_ACCESSDENIED for a file that is read-only;
  // kWorkspaceWrongType for one that is not a SQLite database or not a geodatabase; kReleaseInvalid
  // for a newer catalog; SQLite's failure otherwise. Failures are reported against
  // `failingInterface`; *database is empty on failure.
  static HRESULT Open(std::u16string_view path, const IID& failingInterface, std::unique_ptr<SqliteDatabase>* database);
  // Creates a new geodatabase file at `path` with the catalog and the system tables of the current
  // release (SystemTables). kWorkspaceExists when the path exists; kFileReadWriteError when the file
  // cannot be made; a half-made file is removed again.
  static HRESULT Create(std::u16string_view path, const IID& failingInterface,
                        std::unique_ptr<SqliteDatabase>* database);
  // As Create, with the system tables of `layout`: files as older releases made them.
  static HRESULT Create(std::u16string_view path, const SystemTableLayout& layout, const IID& failingInterface,
                        std::unique_ptr<SqliteDatabase>* database);

  // `path` made absolute (lexically: the file need not exist).
  static std::u16string AbsolutePath(std::u16string_view path);

  // Commits an open write batch, rolls back a transaction still open, finalizes the statements the
  // connection keeps and closes the file.
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // How long a statement waits for another connection's lock before it fails as busy.
  static constexpr int kBusyTimeoutMs = 5000;

  sqlite3* Handle() const noexcept { return db_; }
  // Whether the catalog's KES_Fields keeps the geometry fields' grid sizes (column GridSizes): files
  // made before it came have no such column, and their fields keep none. Set by TableCatalog.
  bool CatalogKeepsGrids() const noexcept { return catalogKeepsGrids_; }
  void SetCatalogKeepsGrids(bool keeps) noexcept { catalogKeepsGrids_ = keeps; }
  // The absolute path of the file.
  const std::u16string& Path() const noexcept { return path_; }

  // Compiles the one statement `sql` into *statement. S_OK; the failure, reported (kInvalidSql for
  // text holding no statement or more than one).
  HRESULT Prepare(std::u16string_view sql, SqlStatement* statement, const IID& failingInterface);
  // The bounds of a query that holds a caller's text (PrepareQuery, StepQuery), so that no clause
  // makes the provider work without end: the longest statement text it compiles (longer: kInvalidSql);
  // the most virtual-machine steps one StepQuery may take (several seconds of work, far above what a
  // search of millions of rows takes between two rows); how often the step count and the caller's
  // cancel tracker are looked at; and the longest text, blob or row such a query may read or make
  // while it runs. That last one stays far above what the library stores (shapes of millions of
  // points), since a search must read every stored value back.
  static constexpr int kQueryTextLimit = 8 << 20;
  static constexpr int64_t kQueryStepBudget = 500'000'000;
  static constexpr int kQueryProgressInterval = 10'000;
  static constexpr int kQueryValueLimit = 256 << 20;

  // As Prepare, for a query that holds a caller's text (a where clause, a query definition): the
  // statement may only read. An authorizer refuses pragmas, transaction control, attaching and schema
  // changes while it compiles, and a compiled statement that would change the file is refused after;
  // either answers E_ACCESSDENIED (*statement empty). The authorizer also refuses recursive queries
  // and every function but a short list (the dialect's kWhereFunctions, the provider's registered
  // ones, COALESCE, IFNULL, NULLIF, LENGTH and the aggregates COUNT, MIN, MAX, SUM and AVG), and the
  // text may be kQueryTextLimit bytes long: these answer kInvalidSql (*statement empty). What SQLite
  // compiles on its own meanwhile (a spatial index's R*Tree connecting to the connection) is let
  // through.
  HRESULT PrepareQuery(std::u16string_view sql, SqlStatement* statement, const IID& failingInterface);
  // Steps `statement`, compiled by PrepareQuery or PrepareKeptQuery, within the bounds of a query:
  // at most kQueryStepBudget virtual-machine steps, `tracker` (may be null) asked to go on every
  // kQueryProgressInterval of them, no value longer than kQueryValueLimit. SQLITE_ROW, SQLITE_DONE or
  // the failure's code; a step a bound stopped answers SQLITE_INTERRUPT or SQLITE_TOOBIG, which the
  // next Fail reports as E_FAIL naming the bound. The statement can be reset and run again, and the
  // connection is as it was.
  int StepQuery(SqlStatement& statement, ICancelTracker* tracker = nullptr) noexcept;
  // Compiled queries kept for the next query of the same text (the searches of RowSearch):
  // PrepareKeptQuery answers, as PrepareQuery, a kept statement of `sql` (reset, parameters NULL)
  // when the schema is still the one it was compiled for (same schema version, no rollback since),
  // else a new one; *schema tells which schema the statement serves. KeepQuery takes a statement back
  // (reset, parameters NULL; the oldest goes past a few) unless that schema is gone. A change of the
  // schema version, a rollback, ForgetSchema and the database's end drop what is kept.
  struct QuerySchema {
    int64_t version = -1;  // -1: unknown (never kept)
    uint64_t rollbacks = 0;
  };
  HRESULT PrepareKeptQuery(const std::u16string& sql, SqlStatement* statement, QuerySchema* schema,
                           const IID& failingInterface);
  void KeepQuery(std::u16string sql, SqlStatement statement, QuerySchema schema) noexcept;
  // The where clauses translated for this connection's searches, kept for the next search of the
  // same clause.
  WhereClauseMemo& WhereClauses() noexcept { return whereClauses_; }
  // How many queries PrepareQuery compiled on this connection (what the tests of kept statements count).
  uint64_t QueriesCompiled() const noexcept { return queriesCompiled_; }
  // Runs the one statement `sql` to its end. S_OK; the failure, reported.
  HRESULT Execute(std::u16string_view sql, const IID& failingInterface);
  // Runs a caller's statement (IWorkspace::ExecuteSQL): anything but transaction control (which
  // belongs to IWorkspaceTransactions) and attaching other files. S_OK; the failure, reported.
  HRESULT ExecuteCallerStatement(std::u16string_view sql, const IID& failingInterface);
  // Steps `statement` to its end and resets it. S_OK; the failure, reported.
  HRESULT Run(SqlStatement& statement, const IID& failingInterface);
  // The row ID the last insert on this connection gave, into *id: kUnderlyingDatabaseError naming the
  // bound, *id untouched, when it passes 2147483647 (an ID is 32 bits; rows other programs stored
  // can take a table's row IDs past it), so that the caller's savepoint takes the row back.
  HRESULT InsertedId(LONG* id, const IID& failingInterface);
  // Reports SQLite's result `rc` (the connection's last error) and answers its code; E_FAIL naming the
  // bound for a query StepQuery stopped. A transaction SQLite ended by itself on that failure is no
  // longer counted as open.
  HRESULT Fail(int rc, const IID& failingInterface);

  // The connection's schema cache, checked against the schema version SQLite reads now (emptied when
  // it changed). S_OK; SQLite's failure, reported (*schema untouched).
  HRESULT Schema(const IID& failingInterface, SchemaCache** schema);
  // Empties the schema cache: after what may undo a schema change without a new version (a rollback
  // to a savepoint) or change the catalog without one (a caller's statement). Every rollback of a
  // transaction empties it by itself.
  void ForgetSchema() noexcept;

  // The workspace's transaction. InTransaction: one started by StartTransaction is open.
  // StartTransaction writes the rows held back (PendingWrite) and commits an open write batch first
  // (their failure answered, no transaction started); S_OK when it started a transaction, S_FALSE
  // when one was open. Commit and Abort end it (E_FAIL when none is open): the rows held back are
  // the transaction's, written first by the commit (their failure answered, the transaction left
  // open) and dropped by the abort. Rows held back that could not be written earlier in the
  // transaction (NoteLostRows) fail every commit likewise, until the abort.
  bool InTransaction();
  HRESULT StartTransaction(const IID& failingInterface);
  HRESULT CommitTransaction(const IID& failingInterface);
  HRESULT AbortTransaction(const IID& failingInterface);
  // How many times the connection's changes were ended: a transaction, write batch or edit
  // operation committed or rolled back (also by SQLite itself), or a savepoint rolled back. It only
  // grows (wrapping at its limit); a holder of uncommitted state compares it for a change.
  uint32_t TransactionEnds() noexcept {
    SyncTransactionState();
    return transactionEnds_;
  }
  // A stamp that moves with every row the connection writes and every end of its changes
  // (TransactionEnds, which also counts the rollbacks that write no row): equal stamps mean that no
  // row changed through the connection in between. It only grows.
  uint64_t ChangeStamp() noexcept {
    WritePending();
    return uint64_t(sqlite3_total_changes64(db_)) + TransactionEnds();
  }
  // Counts a rollback to a savepoint, which leaves the transaction around it open.
  void NoteRollback() noexcept { ++transactionEnds_; }

  // The savepoint of an open edit operation (IWorkspaceEditing): BeginEditOperation opens it, and
  // with it a transaction when none is open; EndEditOperation keeps its changes (`keep`: released,
  // so that they commit with the transaction around it or at once) or rolls them back, and closes
  // it. While it is open StartTransaction answers S_FALSE: what runs inside the operation commits or
  // rolls back with it. The rows held back are written as it begins and as it is kept, and dropped
  // as it is rolled back, as the workspace's transaction does; rows lost inside it (NoteLostRows)
  // fail its keeping until it is rolled back. S_OK; the failure, reported; E_FAIL
  // for a roll-back when the savepoint was already ended by the caller's commit or abort of the
  // transaction around it.
  HRESULT BeginEditOperation(const IID& failingInterface) override;
  HRESULT EndEditOperation(bool keep, const IID& failingInterface) override;

  // The journal of an edit session (IWorkspaceEditing). BeginSessionJournal, outside a transaction,
  // moves the connection to the write-ahead log with its usual sync level (NORMAL): an edit
  // operation then commits without a file sync, and a crash keeps the file whole, losing at most the
  // last operations, which the session had not saved anyway. SyncSessionCommits, before the
  // session's edits are saved, commits an open write batch and puts back the connection's sync
  // level, so that the save commits durably (one sync of the log). EndSessionJournal, once the
  // session ended, does the same and puts back the rollback journal (only when no other connection
  // has the file open; the log otherwise stays, synced at each commit). S_OK; S_FALSE when there
  // was nothing to do (Begin: a transaction is open, or the file takes no log); the failure,
  // reported.
  HRESULT BeginSessionJournal(const IID& failingInterface) override;
  HRESULT SyncSessionCommits(const IID& failingInterface) override;
  HRESULT EndSessionJournal(const IID& failingInterface) override;

  // The write batch of buffering insert cursors: JoinWriteBatch starts it unless a transaction (the
  // workspace's or the batch) is open; CommitWriteBatch commits it when one is open. S_OK; the
  // failure, reported.
  HRESULT JoinWriteBatch(const IID& failingInterface);
  HRESULT CommitWriteBatch(const IID& failingInterface);
  // The write held back until the connection's next statement (a buffering insert cursor's rows),
  // one at a time: every statement the connection compiled writes it before it steps, and so do
  // StepQuery, ChangeStamp, a savepoint's rollback and the database's end. HoldPendingWrite makes
  // `write` the one held, writing the one held before first; LetGoPendingWrite forgets `write` when
  // it is the one held; WritePending writes the one held now (its failure stays with its writer,
  // and with the transaction around: NoteLostRows).
  void HoldPendingWrite(PendingWrite* write) noexcept;
  void LetGoPendingWrite(PendingWrite* write) noexcept;
  void WritePending() noexcept {
    if (pending_) pending_->WriteNow();
  }
  // Writes the one held now answering its failure (S_OK; the failure, reported); drops it unwritten.
  HRESULT WritePending(const IID& failingInterface) { return pending_ ? pending_->Write(failingInterface) : S_OK; }
  void DropPending() noexcept {
    if (pending_) pending_->Drop();
  }
  // Rows held back, their IDs handed out, that could not be written (`failure`): lost to the edit
  // operation open, else to the workspace's transaction open, which then may not commit (above)
  // until rolled back; an operation's roll-back forgets only what it lost. Outside both (a write
  // batch, no transaction) what commits was never promised the rows: their writer alone answers.
  void NoteLostRows(HRESULT failure) noexcept;
  // Reports `failure` as that of rows held back that could not be written; answers it.
  static HRESULT ReportLostRows(HRESULT failure, const IID& failingInterface);

 private:
  SqliteDatabase(sqlite3* db, std::u16string path) noexcept;

  // Compiles `sql` with `authorizer` watching. The connection keeps one authorizer for its whole life
  // (Authorize), which asks the one a compilation set: setting an authorizer on the connection would
  // expire every prepared statement, and the kept ones would be compiled again at their next step.
  using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
  HRESULT PrepareAuthorized(std::u16string_view sql, Authorizer authorizer, SqlStatement* statement,
                            const IID& failingInterface);
  // Prepare's answer for SQLite's result `rc` of compiling *statement.
  HRESULT Compiled(int rc, SqlStatement* statement, const IID& failingInterface);
  // The connection's authorizer: the answer of `authorizing_` (`self` the database, which it is
  // given too), SQLITE_OK when none is set.
  static int Authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
  // The authorizer of PrepareQuery (`self` the database): what a query may do, the reason of a
  // refusal that is no write kept in queryRefusal_.
  static int AuthorizeQuery(void* self, int action, const char* a, const char* b, const char* c, const char* d);
  // The authorizer of ExecuteCallerStatement (`self` the database): refuses transaction control and
  // attaching; notes in callerReachesSchema_ whether the statement may change what the schema cache
  // read (writes the catalog or SQLite's tables, defines, runs a pragma).
  static int AuthorizeCallerStatement(void* self, int action, const char* a, const char* b, const char* c,
                                      const char* d);
  // The progress handler of StepQuery (`self` the database), set on the connection for good: while a
  // query's step runs, counts its steps and asks its tracker; nonzero stops the step.
  static int OnQueryProgress(void* self) noexcept;
  // Opens the connection to an existing file and adds the provider's functions and settings.
  static HRESULT Connect(const std::u16string& path, int flags, const IID& failingInterface, sqlite3** db);
  // Runs the pragma `sql` and hands out the first column of its row as text (empty for none).
  HRESULT PragmaText(std::u16string_view sql, std::string* text, const IID& failingInterface);
  // Forgets a transaction or batch that SQLite rolled back by itself.
  void SyncTransactionState() noexcept;
  // Before a commit: writes the rows held back, then answers the rows lost to the edit operation
  // and, with `transaction`, to the workspace's transaction. S_OK; the failure, reported.
  HRESULT WriteHeldRows(bool transaction, const IID& failingInterface);

  sqlite3* db_;
  std::u16string path_;
  PendingWrite* pending_ = nullptr;  // HoldPendingWrite
  bool transactionOpen_ = false;  // started by StartTransaction
  bool writeBatchOpen_ = false;   // started by JoinWriteBatch
  bool editOperationOpen_ = false;  // the savepoint of BeginEditOperation is open
  HRESULT rowsLostInTransaction_ = S_OK;  // NoteLostRows: the first failure, until the transaction ends
  HRESULT rowsLostInOperation_ = S_OK;    // the same, until the edit operation ends
  uint32_t transactionEnds_ = 0;    // TransactionEnds
  bool catalogKeepsGrids_ = true;
  bool sessionJournal_ = false;     // BeginSessionJournal moved the connection to the log
  int sessionSyncLevel_ = -1;       // the sync level SyncSessionCommits puts back (-1: none)
  SchemaCache schema_;
  SqlStatement schemaVersion_;  // PRAGMA schema_version, prepared on first use
  Authorizer authorizing_ = nullptr;  // the authorizer of the compilation under way
  std::u16string queryRefusal_;       // why AuthorizeQuery refused the query being compiled
  bool callerReachesSchema_ = false;  // set by AuthorizeCallerStatement
  // The step of a query under way (StepQuery) and what stopped the last one, until Fail reports it.
  enum class QueryStop { kNone, kSteps, kCancelled, kTooBig };
  int64_t querySteps_ = 0;
  bool queryRunning_ = false;  // StepQuery's step is under way: the progress handler counts
  ICancelTracker* queryTracker_ = nullptr;  // the caller's, held by the caller for the step
  QueryStop queryStop_ = QueryStop::kNone;
  // The schema queries are compiled for now (its version -1 when it cannot be read).
  QuerySchema CurrentQuerySchema() noexcept;
  struct KeptQuery {
    std::u16string sql;
    size_t hash = 0;  // of sql
    SqlStatement statement;
    QuerySchema schema;
  };
  static constexpr size_t kMaxKeptQueries = 16;
  std::vector<KeptQuery> keptQueries_;
  WhereClauseMemo whereClauses_;
  uint64_t rollbacks_ = 0;  // counted by the rollback hook
  uint64_t queriesCompiled_ = 0;
};

// Savepoint: makes the statements of one provider operation (a table's creation, a row's write with
// its catalog changes) all-or-nothing, inside or outside a transaction. Begin opens it; Release keeps
// its changes; Rollback undoes them (S_FALSE when it is not open; the failure, reported, the
// savepoint ended all the same); going out of scope unreleased rolls them back reporting nothing.
class Savepoint {
 public:
  explicit Savepoint(SqliteDatabase& database) noexcept : database_(database) {}
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  HRESULT Begin(const IID& failingInterface);
  HRESULT Release(const IID& failingInterface);
  HRESULT Rollback(const IID& failingInterface);

 private:
  SqliteDatabase& database_;
  bool open_ = false;
};
