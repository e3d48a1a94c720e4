// PgConnection: the provider's connection to one PostgreSQL database, the one place that calls libpq.
// The workspace factory connects it and hands it to the workspace, which owns it. Every statement
// runs through PQexecParams: outside values are bound as parameters (PgValue), never written into
// the text, and names are quoted by QuotePgName (a database's by common/sql_quoting.h). Results come
// back as text (PgResult), a search's rows in binary where their columns allow.
//
// A statement run many times over (a buffering cursor's multi-row INSERT) runs prepared
// (PgPreparedStatement), and so does a pipeline's statement marked reused (a spatial search's), kept
// by its text; a buffering cursor's batches go by COPY (CopyIn), streamed into one left open as its
// rows come (OpenCopy), which any other statement ends first.
//
// A server cursor's next batch may be sent ahead (SendAhead) while its caller works through the
// last one, and a finished cursor's ROLLBACK is sent without waiting: the connection's next use
// reads such an answer first (keeping the batch for TakeAhead), so every statement still finds
// the connection idle; a pipeline (the next search's) goes behind that ROLLBACK in one round trip.
//
// Transactions: the workspace's own (StartTransaction answers S_FALSE when one is open, and only
// the starter ends it) and PgSavepoint, which makes one operation of several statements all or
// nothing inside or outside a transaction. A statement that fails inside a transaction leaves
// PostgreSQL's transaction refusing every statement until it is rolled back: operations that go on
// after a failure run in a savepoint. Rows that buffering insert cursors hold back (PgHeldRows)
// belong to the transaction or edit operation they were given in: its start writes those held from
// before, its commit writes its own first, its roll-back drops them.
//
// The password: taken from the settings or, when they give none, from libpq's environment and
// password file; it is never kept by the connection once connected, and a failure's detail never
// holds it. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/edit_session_storage.h"
#include "ole/guid.h"
#include "ole/hresult.h"

struct pg_conn;    // libpq's PGconn
struct pg_result;  // libpq's PGresult

// How long a connection attempt may take, in seconds, when the settings give no bound.
inline constexpr int kPgDefaultConnectTimeoutSeconds = 10;

// Where to connect (UTF-8; empty: libpq's default from its environment, as PGHOST and so on). `host`
// is a socket folder when it starts with "/", else a host name. `connectTimeout`: the bound on the
// whole attempt in whole seconds (empty: kPgDefaultConnectTimeoutSeconds).
struct PgConnectionSettings {
  std::string host;
  std::string port;
  std::string database;
  std::string user;
  std::string password;
  std::string connectTimeout = {};
};

// One value bound to a statement's parameter: text that PostgreSQL reads as the parameter's type
// (numbers written without the locale), bytes (for bytea, sent in binary), or NULL. A number keeps
// its value, which a binary COPY encodes as it is; its text is written at the first Data only, so
// that a value that never goes as text is never turned into digits.
class PgValue {
 public:
  static PgValue Null() { return PgValue(); }
  static PgValue Text(std::u16string_view text);
  static PgValue Utf8(std::string text);
  static PgValue Integer(int64_t value);
  static PgValue Double(double value);
  static PgValue Bytes(std::span<const uint8_t> bytes);
  static PgValue Bytes(std::string bytes);  // bytes already in a string: kept, not copied

  bool IsNull() const noexcept { return null_; }
  bool IsBinary() const noexcept { return binary_; }
  // The text or the bytes sent (a number's digits written here at the first call).
  const std::string& Data() const {
    if (number_ != Number::kNone && data_.empty()) WriteDigits();
    return data_;
  }
  // Whether Integer (Double) made the value, and its number.
  bool IsInteger() const noexcept { return number_ == Number::kInteger; }
  bool IsDouble() const noexcept { return number_ == Number::kDouble; }
  int64_t IntegerValue() const noexcept { return integer_; }
  double DoubleValue() const noexcept { return double_; }
  // The bytes the value takes in a batch: its text's or bytes' size; 8 for a number.
  size_t Size() const noexcept { return number_ != Number::kNone ? 8 : data_.size(); }
  // Whether Text was handed an unpaired surrogate, which PostgreSQL's UTF-8 cannot carry: the
  // connection refuses a statement binding such a value (kValueTypeIncompatible) instead of sending
  // U+FFFD in its place.
  bool IsRefused() const noexcept { return refused_; }

 private:
  bool null_ = true;
  bool binary_ = false;
  bool refused_ = false;
  enum class Number : uint8_t { kNone, kInteger, kDouble };
  Number number_ = Number::kNone;
  union {
    int64_t integer_ = 0;
    double double_;
  };
  mutable std::string data_;  // a number's digits: written by Data, once

  void WriteDigits() const;
};

// The rows of a statement: empty for a statement that returns none. Read as text, or in binary
// when asked for (PgConnection::SendAhead) and every column is of a type ReadableInBinary names;
// each accessor reads a cell in either form alike.
class PgResult {
 public:
  friend class PgConnection;
  PgResult() noexcept;
  explicit PgResult(pg_result* result) noexcept;
  int Rows() const noexcept;
  int Columns() const noexcept;
  std::string ColumnName(int column) const;
  // The PostgreSQL type (its oid in pg_type) of `column`'s values.
  unsigned ColumnType(int column) const noexcept;
  // Whether every column is of a type the accessors read in binary (integers, floating-point
  // numbers, texts, bytea): a statement of the same columns may ask for its rows in binary.
  bool ReadableInBinary() const noexcept;
  // The command's tag ("INSERT 0 1", "COMMIT", "ROLLBACK", ...).
  std::string_view CommandStatus() const noexcept;
  // The rows an INSERT, UPDATE, DELETE (and the like) wrote; 0 for other commands.
  int64_t AffectedRows() const noexcept;
  bool IsNull(int row, int column) const noexcept;
  // A text cell's UTF-8 (a cell read as text: its text).
  std::string_view Utf8(int row, int column) const noexcept;
  // Whether Utf8 reads the cells of `column` as their text (read as text, or texts in binary).
  bool HoldsText(int column) const noexcept;
  // A cell's text; read in binary, a number in its shortest exact digits (a floating-point
  // number's notation may differ from the server's) and bytea in its hex form.
  std::u16string Text(int row, int column) const;
  int64_t Integer(int row, int column) const noexcept;
  double Double(int row, int column) const noexcept;
  // A bytea cell's bytes: in the result when read in binary, else the server's text form decoded
  // into *scratch. Valid while the result and *scratch are.
  std::span<const uint8_t> Bytes(int row, int column, std::vector<uint8_t>* scratch) const;

 private:
  // Whether `column` was read in binary.
  bool Binary(int column) const noexcept;

  std::unique_ptr<pg_result, void (*)(pg_result*)> result_;
  // Each column's type and whether it was read in binary, read from libpq once rather than at every
  // cell (empty when there was no room: libpq is asked each time).
  struct ColumnForm {
    unsigned type;
    bool binary;
  };
  std::vector<ColumnForm> forms_;
};

// One statement of a pipeline (PgConnection::ExecutePipeline): its text, the values it binds,
// whether its rows come in binary (which the caller knows every column's type allows: see
// PgResult::ReadableInBinary), and whether it is kept prepared on the connection by its text, so
// that a statement run over and over with other values (a spatial search's box) is parsed and
// planned once.
struct PgStatement {
  std::u16string sql;
  std::span<const PgValue> values;
  bool binary = false;
  bool reused = false;
};

// The rows a buffering insert cursor (PgCursor) holds back, as the connection it writes through
// sees them (PgConnection::Hold).
class PgHeldRows {
 public:
  // Writes the rows held. S_OK; the failure, reported (the rows dropped, as a failed batch's).
  virtual HRESULT WriteHeld() = 0;
  // Drops the rows held, writing none.
  virtual void DropHeld() noexcept = 0;

 protected:
  ~PgHeldRows() = default;
};

class PgConnection final : public EditSessionStorage {
 public:
  // Connects with `settings`, the attempt bounded by their connectTimeout. S_OK; where the server
  // answered, the code of its SQLSTATE (HResultOfSqlState: kDatabaseNotFound for no such database,
  // kInvalidUserOrPassword for no such role or a refused password) with its message and SQLSTATE;
  // kInvalidUserOrPassword when it wants a password the settings and libpq's environment do not
  // give; kServerNotFound when no server answered within the bound; E_INVALIDARG for a
  // connectTimeout that is no whole number of seconds from 1 on. Reported against
  // `failingInterface`; *connection is empty on failure.
  static HRESULT Connect(const PgConnectionSettings& settings, const IID& failingInterface,
                         std::unique_ptr<PgConnection>* connection);
  // Rolls back a transaction still open and closes the connection.
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // The server, port, database and role the connection was made for, as one text: what tells
  // workspaces of one geodatabase and role apart (the password is no part of it). KeyOf: the key of
  // a connection made over `settings`, libpq's defaults standing in for the settings left empty.
  const std::u16string& Key() const noexcept { return key_; }
  static std::u16string KeyOf(const PgConnectionSettings& settings);
  // The database and the role connected as, as the server names them.
  const std::u16string& Database() const noexcept { return database_; }
  const std::u16string& User() const noexcept { return user_; }
  // The schema the connection's bare names reach (PostgreSQL's current_schema() when it connected;
  // empty when its search path names no schema that exists): where the geodatabase's tables live,
  // the connected role's own schema in a geodatabase the provider made.
  const std::u16string& Schema() const noexcept { return schema_; }
  // The schema holding the geodatabase's system tables (empty until the workspace's factory found
  // them): the administrator's, which a role without the geodatabase in its own schema reaches
  // after its own (ReachDictionarySchema).
  const std::u16string& DictionarySchema() const noexcept { return dictionarySchema_; }
  // The process ID of the connection's server process (libpq keeps it; no round trip).
  int ServerProcessId() const noexcept;
  // Whether the session is still there: false once the server ended it (a restart, a crash, an
  // administrator's end), which is found without a round trip. A lost connection stays lost; every
  // statement on it fails with kWorkspaceNotConnected. CheckConnected: S_OK, or that failure,
  // reported with libpq's message.
  bool Connected() noexcept;
  HRESULT CheckConnected(const IID& failingInterface);
  // Remembers `schema` as the dictionary's; when it is not the schema bare names reach, the search
  // path becomes the role's own schema, then `schema`, and Schema() is read again. S_OK; the
  // server's failure, reported.
  HRESULT ReachDictionarySchema(const std::u16string& schema, const IID& failingInterface);

  // Whether the geodatabase's kes_fields has its grid_sizes column (geodatabases made before it
  // have none), as PgTableCatalog last found it: read once per connection, and again while a column
  // the connection added itself is in a transaction still open, which an abort takes back.
  enum class CatalogColumn { kUnknown, kPresent, kMissing, kAddedInTransaction };
  CatalogColumn& GridSizesColumn() noexcept { return gridSizesColumn_; }

  // Runs the one statement `sql` with `values` bound to $1, $2, ... and hands out its rows
  // (`result` may be null), in binary with `binary` (which the caller knows every column's type
  // allows: see PgResult::ReadableInBinary). S_OK; the failure, reported (HResultOfSqlState).
  HRESULT Execute(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface,
                  PgResult* result = nullptr, bool binary = false);
  HRESULT Execute(std::u16string_view sql, const IID& failingInterface, PgResult* result = nullptr) {
    return Execute(sql, {}, failingInterface, result);
  }

  // Runs `sql`, a COPY ... FROM STDIN, and sends it `data` (in the form the statement names), as one
  // statement: all of it is written or none. S_OK; the failure, reported (HResultOfSqlState).
  HRESULT CopyIn(std::u16string_view sql, std::string_view data, const IID& failingInterface);

  // A COPY ... FROM STDIN left open while its rows are sent as they come (a buffering cursor's
  // batch, PgCopyWriter). OpenCopy runs `sql` and leaves the COPY open (S_OK; the failure,
  // reported); until it ends, every other use of the connection first calls `interrupt` (when
  // given), which must end it (EndCopy) and what its owner opened around it. PutCopyData sends
  // `data`, in the form the statement names: false when the connection takes it no more (EndCopy
  // then says why). EndCopy ends the COPY: with `refusal` null its rows are written (S_OK; the
  // server's failure, reported), else the server refuses the statement with that text (S_OK,
  // nothing reported), which spoils a transaction around it until its owner rolls it back.
  HRESULT OpenCopy(std::u16string_view sql, std::function<void()> interrupt, const IID& failingInterface);
  bool PutCopyData(std::string_view data) noexcept;
  HRESULT EndCopy(const char* refusal, const IID& failingInterface);

  // Runs `statements` in order in one round trip (libpq's pipeline mode), each one's rows into the
  // same place of *results. A failure skips the statements after it and leaves the transaction as
  // the failed statement left it (the caller rolls back what it opened). S_OK; the first failure,
  // reported.
  // A statement `reused` runs as the one prepared on the connection for its text (the latest
  // kReusedStatements texts stay prepared), prepared in the same round trip when it is not yet.
  HRESULT ExecutePipeline(std::span<const PgStatement> statements, const IID& failingInterface,
                          std::vector<PgResult>* results);
  // Whether the last pipeline failed because a statement kept prepared no longer fits its tables (a
  // column's type changed since, SQLSTATE 0A000) or is gone from the session (26000): that
  // statement is forgotten and prepared anew when next run, so the caller may run the pipeline
  // again. Answers once per such failure.
  bool TakeStaleStatement() noexcept { return std::exchange(staleStatement_, false); }
  static constexpr size_t kReusedStatements = 32;

  // As Execute, for a statement reading the server's sessions (pg_stat_activity): a transaction
  // keeps its first view of them until it ends, so that view is dropped first
  // (pg_stat_clear_snapshot, in the same round trip) and sessions begun since are seen.
  HRESULT ExecuteOnCurrentActivity(std::u16string_view sql, std::span<const PgValue> values,
                                   const IID& failingInterface, PgResult* result);

  // Runs a caller's statement (IWorkspace::ExecuteSQL), one statement, in a savepoint of its own: a
  // failure leaves an open transaction usable, and a procedure or block cannot end the transaction
  // around it. Transaction control belongs to the workspace (StartTransaction and its siblings): a
  // statement starting with BEGIN, START, COMMIT, END, ROLLBACK, ABORT, SAVEPOINT, RELEASE or PREPARE
  // is refused with E_ACCESSDENIED before it runs. S_OK; the failure, reported.
  HRESULT ExecuteCallerStatement(std::u16string_view sql, const IID& failingInterface);
  // Runs `sql` (no parameters) reporting nothing, for clean-up that must not replace the failure a
  // caller is about to read: inside a transaction in a savepoint of its own, so that a failure
  // leaves the transaction as it was; not at all in a transaction a failure spoilt. True when it ran.
  bool ExecuteQuietly(std::u16string_view sql) noexcept;

  // Takes back what a failed step opened, reporting nothing: the savepoint `savepoint` (rolled back
  // to and released), or with an empty name the transaction the step began (rolled back).
  void UndoQuietly(std::string_view savepoint) noexcept;

  // A name for a new server cursor, never given out before on this connection.
  std::u16string NewCursorName();

  // The transaction a server cursor declared itself in outside the workspace's (PgServerCursor),
  // left open while that cursor alone reads, so that its rows stream from the running query rather
  // than being kept aside by a commit. LeaveOpenFor marks the open transaction as `cursor`'s; every
  // other statement on the connection first commits it (which keeps the cursor's remaining rows on
  // the server). CloseCursorTransaction rolls it back, which drops the cursor (it wrote nothing).
  void LeaveOpenFor(std::u16string cursor) { cursorTransaction_ = std::move(cursor); }
  bool OpenFor(const std::u16string& cursor) const noexcept {
    return !cursorTransaction_.empty() && cursorTransaction_ == cursor;
  }
  void CloseCursorTransaction() noexcept;

  // Sends `fetch`, a FETCH from `cursor`, without waiting for its rows (in binary with `binary`):
  // the server reads them while the cursor's caller works through the last batch. The next use of
  // the connection collects them and keeps them for TakeAhead. False when another cursor's batch is
  // sent or kept already or the send fails: nothing is read ahead then.
  bool SendAhead(const std::u16string& cursor, std::u16string_view fetch, bool binary);
  // The batch sent ahead for `cursor`, into *result: S_OK; S_FALSE when none was; its failure,
  // reported.
  HRESULT TakeAhead(const std::u16string& cursor, const IID& failingInterface, PgResult* result);
  // Forgets a batch sent ahead for `cursor` (closed before it read it).
  void DropAhead(const std::u16string& cursor) noexcept;

  // The workspace's transaction. StartTransaction: S_OK when it started one, S_FALSE when one is
  // open. Commit and Abort end it (E_FAIL, reported, when none is open). A transaction the server
  // ended by itself (a lost connection) is no longer counted as open. The rows held back (Hold) are
  // written before a transaction starts (their failure answered, none started) and before it
  // commits (their failure answered, the transaction left open to be aborted), and dropped as it is
  // aborted or when a failed statement spoilt it.
  bool InTransaction() const noexcept;
  // True while the server has a transaction open on the connection: the workspace's, a savepoint's,
  // or one a failure spoilt (a server cursor's own is committed first).
  bool TransactionBlockOpen() noexcept;
  HRESULT StartTransaction(const IID& failingInterface);
  HRESULT CommitTransaction(const IID& failingInterface);
  HRESULT AbortTransaction(const IID& failingInterface);

  // The edit operation of the workspace's edit session (EditSessionStorage): Begin opens a
  // transaction of its own when none is open, else the savepoint kes_edit_operation; End commits or
  // releases it (`keep`) or rolls it back. A transaction a failed statement spoilt is not kept: End
  // with `keep` refuses (kUnderlyingDatabaseError, reported) and leaves the operation open, to be
  // rolled back. The rows held back are written as the operation begins and as it is kept, and
  // dropped as it is rolled back, as the workspace's transaction does. S_OK; the failure, reported;
  // E_FAIL for a roll-back when the caller's commit or abort of the transaction around the savepoint
  // ended it.
  HRESULT BeginEditOperation(const IID& failingInterface) override;
  HRESULT EndEditOperation(bool keep, const IID& failingInterface) override;

  // Makes `rows` (a buffering cursor's, from its opening until LetGo) one of those the transactions
  // above write and drop, in the order they were made.
  void Hold(PgHeldRows* rows) { held_.push_back(rows); }
  void LetGo(PgHeldRows* rows) noexcept { std::erase(held_, rows); }

 private:
  friend class PgSavepoint;
  friend class PgServerCursor;
  explicit PgConnection(pg_conn* connection) noexcept : connection_(connection) {}
  // Commits the open transaction: the failure, or kUnderlyingDatabaseError when the server rolled it
  // back instead (a statement of it had failed).
  HRESULT Commit(const IID& failingInterface);
  // Writes the rows held back, cursor by cursor: S_OK; the first failure, reported (the cursors
  // after it keep theirs). DropHeldRows drops them all.
  HRESULT WriteHeldRows();
  void DropHeldRows() noexcept;
  // Runs `sql` through PQexec, reporting nothing; true when it succeeded.
  bool RunQuietly(const char* sql) noexcept;
  // Sends ROLLBACK, whose answer nobody reads, reporting nothing, in pipeline mode left open: the
  // next pipeline (ExecutePipeline) goes behind it in the same round trip, and every other use
  // first reads its answer (ReadRollbackSent, which leaves pipeline mode).
  void SendRollback() noexcept;
  void ReadRollbackSent() noexcept;
  // Ends an open COPY through its interrupt and reads the answer to a statement sent without
  // waiting (SendAhead, SendRollback), keeping a batch read ahead; first thing on every use of the
  // connection.
  void Collect() noexcept;
  // `sql` as UTF-8 into *text, with `values` checked: S_OK; kInvalidSql for a statement holding an
  // unpaired surrogate, kValueTypeIncompatible for a refused value (PgValue::IsRefused), reported.
  static HRESULT Encoded(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface,
                         std::string* text);
  // Execute without committing a server cursor's open transaction first: that cursor's own reads.
  HRESULT Run(std::u16string_view sql, std::span<const PgValue> values, const IID& failingInterface, PgResult* result,
              bool binary = false);
  // Commits a server cursor's open transaction (LeaveOpenFor) before another statement runs,
  // reporting nothing: a commit that fails rolls it back, and the cursor's next read tells.
  void Settle() noexcept;
  // S_OK with `ran` handed out into *result (when given) if it succeeded; else its failure, reported.
  HRESULT Take(PgResult ran, const IID& failingInterface, PgResult* result);
  // Reports the failed statement's result `failed` (null: none came): kWorkspaceNotConnected
  // (ReportLost) when the connection is lost, else the server's failure (ReportPgError).
  HRESULT ReportFailed(const pg_result* failed, const IID& failingInterface);
  HRESULT ReportLost(const IID& failingInterface);
  // The name of the statement kept prepared for `text`, marked as the latest used; empty when none is.
  std::string ReusedName(const std::string& text);
  // Forgets the statement kept prepared for `text` when `failure` says it went stale (TakeStaleStatement).
  void ForgetReused(const std::string& text, const pg_result* failure);
  // Deallocates the statements kept prepared beyond kReusedStatements (the least lately used) and
  // those forgotten as stale, reporting nothing.
  void DropUnusedStatements() noexcept;

  pg_conn* connection_;
  std::u16string key_;
  std::u16string database_;
  std::u16string user_;
  std::u16string schema_;
  std::u16string dictionarySchema_;
  CatalogColumn gridSizesColumn_ = CatalogColumn::kUnknown;
  bool transactionOpen_ = false;
  int savepoints_ = 0;  // savepoints open now, which name the next one
  int cursors_ = 0;     // server cursors named so far
  int statements_ = 0;  // prepared statements named so far
  std::u16string cursorTransaction_;  // the server cursor whose own transaction is open; empty: none
  enum class EditOperation { kNone, kOwnTransaction, kSavepoint };
  EditOperation editOperation_ = EditOperation::kNone;  // BeginEditOperation's
  bool sent_ = false;         // a statement's answer is still to be collected
  bool rollbackSent_ = false;  // SendRollback's answer is
  std::u16string sentFor_;    // the cursor whose batch was sent; empty: an answer nobody reads
  std::u16string aheadFor_;   // the cursor whose batch ahead_ keeps; empty: none
  PgResult ahead_;
  std::function<void()> copyInterrupt_;  // ends the open COPY (OpenCopy); empty: none open, or none to call
  std::vector<PgHeldRows*> held_;        // Hold
  // The statements kept prepared (PgStatement::reused), by text: each one's name and when it was last
  // used (a count of uses); the names of those forgotten, to deallocate.
  struct ReusedStatement {
    std::string name;
    uint64_t used = 0;
  };
  std::unordered_map<std::string, ReusedStatement> reused_;
  uint64_t reuses_ = 0;
  std::vector<std::string> forgotten_;
  bool staleStatement_ = false;
  friend class PgPreparedStatement;
};

// A statement prepared on the server under a name of its own while its owner runs it over and over
// (a buffering cursor's multi-row INSERT): parsed and planned once. Run with the form it was prepared
// for (the owner's key for its text) it runs prepared, its text not even written; with another form
// it is prepared anew. Its parameters' types are those PostgreSQL
// infers when it is prepared, so an owner keeps it no longer than the table definition it wrote it
// for. Deallocated when the owner lets go (quietly; in a transaction a failure spoilt it stays
// until the session ends).
class PgPreparedStatement {
 public:
  explicit PgPreparedStatement(PgConnection& connection) noexcept : connection_(connection) {}
  ~PgPreparedStatement() { Deallocate(); }
  PgPreparedStatement(const PgPreparedStatement&) = delete;
  PgPreparedStatement& operator=(const PgPreparedStatement&) = delete;

  // As PgConnection::Execute, the statement of form `form` whose text `sql` writes. S_OK; the
  // failure to prepare or run it, reported.
  HRESULT Execute(const std::string& form, const std::function<std::u16string()>& sql, std::span<const PgValue> values,
                  const IID& failingInterface, PgResult* result = nullptr);

 private:
  void Deallocate() noexcept;

  PgConnection& connection_;
  std::string name_;  // empty: none prepared
  std::string form_;
};

// Makes the statements of one provider operation all or nothing, inside or outside a transaction:
// Begin opens a savepoint (a transaction of its own when none is open); Release keeps the changes;
// Rollback, or going out of scope unreleased, rolls them back (quietly: Rollback answers S_OK).
class PgSavepoint {
 public:
  explicit PgSavepoint(PgConnection& connection) noexcept : connection_(connection) {}
  ~PgSavepoint();
  PgSavepoint(const PgSavepoint&) = delete;
  PgSavepoint& operator=(const PgSavepoint&) = delete;

  HRESULT Begin(const IID& failingInterface);
  HRESULT Release(const IID& failingInterface);
  HRESULT Rollback(const IID& failingInterface);

 private:
  std::u16string Name() const;
  void RollBackQuietly() noexcept;

  PgConnection& connection_;
  bool open_ = false;
  bool ownsTransaction_ = false;  // began outside a transaction: a BEGIN of its own
  int depth_ = 0;
};
