// InsertBatch: the rows a buffering insert cursor (SqliteCursor) holds back, written into its table
// by one multi-row INSERT per batch. A row's values are bound when it is added, under an object ID
// taken at once from the table's AUTOINCREMENT sequence (SqliteTable::ReserveOid once, then the
// IDs after it while the batch holds the connection), so the caller learns the ID and any failure
// of a value at once. The batch is written when it is full, when its cursor flushes or goes, and
// before any other statement of the connection runs (PendingWrite): every read and write of the
// workspace sees the rows added before it, and no other writer can take their IDs. One statement
// for many rows keeps one statement journal for them all where a statement per row would open one
// per row (each row fires the spatial index's trigger). A failed batch writes none of its rows, and
// the transaction it was given in cannot commit without them (SqliteDatabase::NoteLostRows). Only
// the first ID of a batch is kept in the sequence before the batch is written: the IDs handed out
// for the other rows of a failed batch may be given to later rows. IDs past 2147483647 are never
// taken: the row that would need one is refused.
// Owned by its cursor, which holds the table; used by one thread at a time.
#pragma once

#include <memory>
#include <span>

#include "ole/unknown.h"
#include "sqlite/sql_statement.h"
#include "wendle/variant.h"

class SqliteTable;
struct TableDefinition;

class InsertBatch final : public PendingWrite {
 public:
  // The most rows one statement writes; fewer for a table too wide for SQLite's parameter bound.
  static constexpr int kMaxRows = 100;

  explicit InsertBatch(SqliteTable& table) noexcept : table_(table) {}
  // Lets go of the connection (rows not written by Write are dropped).
  ~InsertBatch();
  InsertBatch(const InsertBatch&) = delete;
  InsertBatch& operator=(const InsertBatch&) = delete;

  // Whether the rows of `table` can be held back: those of a table with an object-ID field.
  static bool Fits(const TableDefinition& table) noexcept;

  // Adds the row of `cells` (as SqliteTable::InsertCells takes them) under a new object ID, handed
  // out in *oid; writes the batch when it is full. S_OK; a failure of an earlier batch written
  // before another statement, of a value or of taking the ID (SqliteTable::ReserveOid: the row not
  // added, the sequence unchanged), or of writing the full batch (none of its rows written):
  // reported against `failingInterface`.
  HRESULT Add(std::span<const Variant> cells, LONG* oid, const IID& failingInterface);
  // Writes the rows held. S_OK; the failure of this batch or of one written before another
  // statement, reported (the batch's rows not written, and lost to the transaction around them:
  // SqliteDatabase::NoteLostRows).
  HRESULT Write(const IID& failingInterface) override;
  // PendingWrite: Write, its failure kept for the next Add or Write.
  void WriteNow() noexcept override;
  // PendingWrite: the rows held dropped unwritten (their transaction rolled back).
  void Drop() noexcept override;

 private:
  // A failure kept by WriteNow, reported again against `failingInterface`, and forgotten.
  HRESULT TakeFailure(const IID& failingInterface);

  SqliteTable& table_;
  SqlStatement statement_;  // of capacity_ rows, prepared by the first Add
  std::shared_ptr<const TableDefinition> preparedFor_;  // the table's definition statement_ was made for
  int columns_ = 0;         // parameters per row
  int capacity_ = 0;
  int rows_ = 0;            // rows bound and not written
  LONG nextOid_ = -1;       // the next row's ID; -1 until taken from the sequence
  HRESULT failure_ = S_OK;  // WriteNow's
};
