#include "sqlite/insert_batch.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_table.h"

InsertBatch::~InsertBatch() { table_.Database().LetGoPendingWrite(this); }

bool InsertBatch::Fits(const TableDefinition& table) noexcept { return table.oidField >= 0; }

HRESULT InsertBatch::Add(std::span<const Variant> cells, LONG* oid, const IID& failingInterface) {
  if (FAILED(failure_)) return TakeFailure(failingInterface);
  const TableDefinition& table = *table_.Definition();
  // A field added or deleted since the statement was made (which wrote the rows held first) needs
  // a statement of the columns the table has now.
  if (!statement_.IsPrepared() || preparedFor_ != table_.Definition()) {
    if (rows_ > 0) {
      if (const HRESULT hr = Write(failingInterface); FAILED(hr)) return hr;
    }
    preparedFor_ = table_.Definition();
    columns_ = int(table.fields.size());
    const int parameters = sqlite3_limit(table_.Database().Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) - 1;
    capacity_ = std::clamp(parameters / std::max(columns_, 1), 1, kMaxRows);
    const HRESULT hr = table_.PrepareInsertBatch(capacity_, &statement_, failingInterface);
    if (FAILED(hr)) return hr;
  }
  // The values are bound first, so that a refused one takes no ID.
  const int first = rows_ * columns_;
  HRESULT hr = table_.BindCells(statement_, first, cells, &nextOid_, failingInterface);
  if (FAILED(hr)) return hr;
  // Taking the ID runs statements, which write what another writer held back first. From then on
  // the batch holds the connection: whatever else runs writes the batch and so forgets the ID.
  if (nextOid_ < 0) {
    if (FAILED(hr = table_.ReserveOid(&nextOid_, failingInterface))) return hr;
    table_.Database().HoldPendingWrite(this);
    statement_.BindInt(first + table.oidField + 1, nextOid_);
  }
  *oid = nextOid_;
  nextOid_ = nextOid_ < INT32_MAX ? nextOid_ + 1 : -1;  // the sequence answers the one after the last
  return ++rows_ == capacity_ || nextOid_ < 0 ? Write(failingInterface) : S_OK;
}

HRESULT InsertBatch::Write(const IID& failingInterface) {
  SqliteDatabase& database = table_.Database();
  database.LetGoPendingWrite(this);
  // Whatever runs next may insert rows too: the next ID comes from the sequence again.
  nextOid_ = -1;
  if (FAILED(failure_)) return TakeFailure(failingInterface);
  if (rows_ == 0) return S_OK;
  statement_.BindInt(capacity_ * columns_ + 1, std::exchange(rows_, 0));
  const HRESULT hr = database.Run(statement_, failingInterface);
  // Their IDs are handed out: the transaction they were given in may not commit without them.
  if (FAILED(hr)) database.NoteLostRows(hr);
  return hr;
}

void InsertBatch::Drop() noexcept {
  table_.Database().LetGoPendingWrite(this);
  nextOid_ = -1;
  rows_ = 0;
}

void InsertBatch::WriteNow() noexcept {
  if (const HRESULT hr = Write(IID_IRowCursor); FAILED(hr)) failure_ = hr;
}

HRESULT InsertBatch::TakeFailure(const IID& failingInterface) {
  return SqliteDatabase::ReportLostRows(std::exchange(failure_, S_OK), failingInterface);
}
