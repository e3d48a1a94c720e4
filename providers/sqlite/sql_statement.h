// SqlStatement: one compiled SQLite statement, finalized when its holder goes. The provider's
// objects make one per statement they run (or keep one to run again, as insert cursors do); the
// holder binds parameters, steps and reads columns through Handle() with SQLite's own column calls.
// Move-only; used by one thread at a time, like the connection it belongs to, which must outlive it.
// A statement the connection compiled (SqliteDatabase::Prepare) first writes what the connection
// holds back (PendingWrite) before it steps, so that it sees, and follows, every write asked for.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "ole/guid.h"
#include "ole/hresult.h"

// A write the connection holds back until it runs its next statement: a buffering insert cursor's
// rows (InsertBatch). WriteNow writes it and lets the connection's slot go; its failure stays with
// the writer, which answers it to its own caller (and keeps the transaction around from committing
// without the rows: SqliteDatabase::NoteLostRows). Write does the same and answers the failure itself
// (S_OK; the failure, reported against `failingInterface`); Drop lets the slot go writing nothing.
class PendingWrite {
 public:
  virtual void WriteNow() noexcept = 0;
  virtual HRESULT Write(const IID& failingInterface) = 0;
  virtual void Drop() noexcept = 0;

 protected:
  ~PendingWrite() = default;
};

class SqlStatement {
 public:
  SqlStatement() noexcept = default;
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Compiles the first statement of `sql` for `db`, finalizing any statement held before. SQLite's
  // result code (SQLITE_OK also for text holding no statement: IsPrepared then answers false).
  // HasTrailingText tells whether more than white space and ";" followed the first statement.
  // SQLITE_MISMATCH (which compiling never answers) when `sql` holds an unpaired surrogate, which
  // the statement's UTF-8 cannot carry: nothing is compiled.
  int Prepare(sqlite3* db, std::u16string_view sql);
  bool IsPrepared() const noexcept { return statement_ != nullptr; }
  bool HasTrailingText() const noexcept { return trailingText_; }
  sqlite3_stmt* Handle() const noexcept { return statement_; }

  // Before each step, the write held in `*pending` (when one is) is written: the connection's slot.
  void WritePendingFirst(PendingWrite** pending) noexcept { pending_ = pending; }

  // SQLITE_ROW, SQLITE_DONE or the failure's (extended) code; SQLITE_MISMATCH, without running,
  // while a parameter's text was refused (BindText) and not bound again since. A held write goes
  // first either way.
  int Step() noexcept {
    if (pending_ && *pending_) (*pending_)->WriteNow();
    return refused_ || refusedBeyond_ ? SQLITE_MISMATCH : sqlite3_step(statement_);
  }
  // Ready to run again from the start; parameters keep their values.
  void Reset() noexcept { sqlite3_reset(statement_); }
  // Every parameter back to NULL.
  void ClearBindings() noexcept {
    sqlite3_clear_bindings(statement_);
    refused_ = 0;
    refusedBeyond_ = false;
  }

  // Parameters count from 1. SQLite's result code.
  int BindNull(int index) noexcept { return Bound(index, sqlite3_bind_null(statement_, index)); }
  int BindInt(int index, int64_t value) noexcept { return Bound(index, sqlite3_bind_int64(statement_, index, value)); }
  int BindDouble(int index, double value) noexcept {
    return Bound(index, sqlite3_bind_double(statement_, index, value));
  }
  // The text and bytes are copied by SQLite. A text holding an unpaired surrogate, which the
  // database's UTF-8 cannot carry, is refused: SQLITE_MISMATCH, and Step refuses to run until the
  // parameter is bound again (so a caller that skips the answer stores nothing in its place).
  int BindText(int index, std::u16string_view text) noexcept;
  int BindBlob(int index, const void* bytes, size_t size) noexcept;

 private:
  void Finalize() noexcept;
  // Answers `rc`; a parameter bound anew is no longer refused.
  int Bound(int index, int rc) noexcept;

  sqlite3_stmt* statement_ = nullptr;
  PendingWrite** pending_ = nullptr;  // WritePendingFirst
  bool trailingText_ = false;
  // The parameters whose text was refused: bit i - 1 for parameter i up to 64; refusedBeyond_ for a
  // later one, held until ClearBindings.
  uint64_t refused_ = 0;
  bool refusedBeyond_ = false;
};
