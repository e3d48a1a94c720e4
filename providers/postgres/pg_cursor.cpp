/*
 * Serves the rows of a search or update one at a time, or takes rows in for insertion, with kind_
 * deciding which calls are answered. NextRow finds a record through NextPassing and fills a row
 * through LoadCurrentRow; current_, batch_ and at_ then name the one record that UpdateRow and
 * DeleteRow act on. InsertRow reads its buffer through ReadCells and either writes at once or,
 * when buffering, collects rows in pending_ until Flush writes them. All pending rows share the
 * layout of pendingDefinition_, so FollowDefinition has to run before a row joins them and before
 * they are written.
 */
#include "postgres/pg_cursor.h"

#include <algorithm>
#include <utility>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/preset_id_insert.h"
#include "ole/error_info.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_row_search.h"
#include "postgres/pg_sql_translator.h"

PgCursor::~PgCursor() {
  // Nobody can receive a failure from a destructor, so its error info is cleared rather than left
  // on the thread for an unrelated call to find.
  if (!pending_.empty() && FAILED(Flush())) SetErrorInfo(0, nullptr);
  // The connection holds a pointer to heldRows_, a member of this object, so it has to let go
  // before the members are destroyed. The flush comes first, while the cursor is still registered.
  if (buffering_) table_->Connection().LetGo(&heldRows_);
  ReleaseCurrentRow();
}

void PgCursor::ReleaseCurrentRow() {
  // classRows_ is told while current_ still holds the row. Clearing batch_ afterwards makes a
  // later CurrentRecord::ReadField fail instead of reading a record the cursor has left.
  if (classRows_) classRows_->LetGo(current_.Get());
  current_.Release();
  currentRow_ = nullptr;
  batch_ = nullptr;
}

HRESULT PgCursor::OpenReader(Kind kind, PgTable* table, Source rows, std::vector<int> columns,
                             std::shared_ptr<const RowLayout> layout, const IID& failingInterface,
                             IRowCursor** cursor, bool recycling, IUnknown* owner) {
  *cursor = nullptr;
  PgCursor* made = NewComObject<PgCursor>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->kind_ = kind;
  made->recycling_ = recycling;
  if (table) made->tableReference_.Assign(table->Holder());
  made->ownerReference_.Assign(owner);
  made->table_ = table;
  made->rows_ = std::move(rows);
  made->columns_ = std::move(columns);
  made->layout_ = std::move(layout);
  // From here held owns the new cursor, so an early return destroys it and leaves *cursor null.
  InterfacePtr<IRowCursor> held;
  held.Attach(made);
  // Reads made->rows_ and made->layout_ because the parameters of those names were moved from
  // above.
  SetShapeOutput(made->shapes_, made->rows_.shapeOutput.Get(), *made->layout_->table);
  if (table && table->BoundClass()) {
    const HRESULT hr = ClassRowMaker::Make(table->BoundClass(), made->layout_, &made->classRows_);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the class's rows cannot be made");
    made->classRows_->SetShapeOutputReference(made->rows_.shapeOutput.Get());
  }
  *cursor = held.Detach();
  return S_OK;
}

HRESULT PgCursor::OpenInserter(PgTable* table, bool buffering, std::shared_ptr<const RowLayout> layout,
                               const IID& failingInterface, IRowCursor** cursor) {
  *cursor = nullptr;
  PgCursor* made = NewComObject<PgCursor>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  InterfacePtr<IRowCursor> held;
  held.Attach(made);
  made->kind_ = Kind::Insert;
  made->tableReference_.Assign(table->Holder());
  made->table_ = table;
  made->layout_ = std::move(layout);
  // Buffering needs an object-ID field, since Buffer puts the ID into that cell. For a table
  // without one the request is passed over, and InsertRow writes each row at once.
  if (buffering && table->Definition()->oidField >= 0) {
    made->insert_ = std::make_unique<PgPreparedStatement>(table->Connection());
    made->copy_ = std::make_unique<PgCopyWriter>(*table);
    table->Connection().Hold(&made->heldRows_);
    // Set only after Hold, because the destructor takes this flag to mean that heldRows_ is
    // registered.
    made->buffering_ = true;
  }
  *cursor = held.Detach();
  return S_OK;
}

HRESULT PgCursor::WrongMode() const { return ReportFailure(kCursorWrongMode, IID_IRowCursor, {}); }

HRESULT PgCursor::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return layout_->fields->FindField(name, position);
}

HRESULT PgCursor::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = layout_->fields.Get();
  (*fields)->AddRef();
  return S_OK;
}

HRESULT PgCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (kind_ == Kind::Insert) return WrongMode();
  // Asked before anything is released: with reuse the row object stays in current_ and only its
  // contents change.
  const bool reuse = CanReuseCurrentRow();
  if (!reuse) ReleaseCurrentRow();
  if (ended_) return S_FALSE;
  const PgResult* batch = nullptr;
  int at = 0;
  HRESULT hr = GuardOutOfMemory(IID_IRowCursor, [&] { return NextPassing(&batch, &at); });
  // The end and a failure both let go of the row, but only S_FALSE sets ended_. After the end
  // further calls answer S_FALSE without asking the server; after a failure the next call tries
  // again.
  if (hr != S_OK) {
    ReleaseCurrentRow();
    ended_ = hr == S_FALSE;
    return hr;
  }
  // Set before LoadCurrentRow, which reads the record through these two members, for a class's row
  // by way of record_.
  batch_ = batch;
  at_ = at;
  if (FAILED(hr = LoadCurrentRow(reuse))) {
    ReleaseCurrentRow();
    return hr;
  }
  *row = current_.Get();
  (*row)->AddRef();
  return S_OK;
}

bool PgCursor::CanReuseCurrentRow() {
  if (!current_) return false;
  // A count of 1 is the cursor's own reference in current_. NextRow adds one for the caller, so
  // the row becomes reusable only when that one has been released.
  if (currentRow_) return recycling_ && currentRow_->RefCount() == 1 && !currentRow_->IsDeleted();
  if (!classRows_) return false;
  // A recycling cursor may refill any row that the maker says can be refilled; otherwise the row
  // must also be indistinguishable from a new one, because the caller was promised new rows.
  return recycling_ ? classRows_->CanRefill(current_.Get()) : classRows_->CanRefillAsNew(current_.Get());
}

HRESULT PgCursor::LoadCurrentRow(bool reuse) {
  // A class's row pulls its values field by field through record_, while a plain row loads them
  // from the batch directly.
  if (classRows_) {
    const HRESULT hr = reuse ? classRows_->Refill(current_.Get(), record_) : classRows_->NewRow(record_, current_);
    return FAILED(hr) ? ReportFailure(hr, IID_IRowCursor, u"the class's row cannot be made") : S_OK;
  }
  if (!reuse) {
    PgRow* made = nullptr;
    const HRESULT hr = PgRow::Make(layout_, table_, PgRow::Kind::Stored, IID_IRowCursor, &made);
    if (FAILED(hr)) return hr;
    current_.Attach(made);
    // Borrowed pointer to the object current_ owns, so the two are set and cleared together. It
    // stays null for a class's row, which is how the other methods tell the two sorts apart.
    currentRow_ = made;
  }
  const HRESULT hr = GuardOutOfMemory(IID_IRowCursor, [&] { return currentRow_->Load(*batch_, at_, columns_, shapes_); });
  return FAILED(hr) ? ReportFailure(hr, IID_IRowCursor, u"the row cannot be read") : S_OK;
}

// Loops until a row passes, the rows end or something fails. If two records fail the test and the
// third passes, one call takes three steps and answers the third.
HRESULT PgCursor::NextPassing(const PgResult** batch, int* row) {
  for (;;) {
    HRESULT hr = rows_.cursor->Next(IID_IRowCursor, batch, row);
    bool passes = true;
    if (hr == S_OK && rows_.test)
      hr = PgRowSearch::TestShape(*rows_.test, **batch, *row, rows_.testColumn, &passes, IID_IRowCursor);
    if (hr != S_OK || passes) return hr;
  }
}

HRESULT PgCursor::CurrentRecord::ReadField(LONG position, const StoredField& field, VARIANT* value,
                                           ShapeFactoryCache& shapes) {
  if (!cursor_.batch_) {  // the cursor has stepped past the row
    VariantClear(value);
    return E_UNEXPECTED;
  }
  // position counts the layout's fields; columns_ turns it into the column of the result, since
  // the two orders may differ.
  return RefillPgFieldValue(*cursor_.batch_, cursor_.at_, cursor_.columns_[size_t(position)], field, value, shapes);
}

HRESULT PgCursor::UpdateRow(IStoredRow* row) {
  if (kind_ != Kind::Update) return WrongMode();
  if (!row) return E_POINTER;
  if (!current_ || !current_.EqualIdentity(row))
    return ReportFailure(E_FAIL, IID_IRowCursor, u"only the cursor's current row can be written");
  if (currentRow_) return currentRow_->Store();
  // A class's row: its changed values straight into the table, never back through the class.
  const LONG oid = LONG(batch_->Integer(at_, 0));
  return ClassRowMaker::StoreChanges(current_.Get(), *layout_, table_->Definition(), fieldsByName_,
                                     [&](const auto& positions, const auto& cells) {
                                       return table_->UpdateCells(oid, positions, cells, IID_IRowCursor);
                                     });
}

HRESULT PgCursor::DeleteRow() {
  if (kind_ != Kind::Update) return WrongMode();
  if (!current_) return ReportFailure(E_FAIL, IID_IRowCursor, u"the cursor has no current row");
  if (currentRow_) return currentRow_->Delete();
  // A class deleting a row marks its own object.
  return table_->DeleteRowById(LONG(batch_->Integer(at_, 0)), IID_IRowCursor);
}

// With blocks of 1, 2, 4 and 8, the eighth row brings the IDs taken to 15 for 8 handed out. The
// fifteenth look-up is the first to take 16384, and the size stays there.
HRESULT PgCursor::NextId(LONG* id) {
  if (nextId_ == ids_.size()) {
    ids_.clear();
    nextId_ = 0;
    // Blocks double from one ID up to kIdBlockRows, so a cursor takes at most twice the IDs it hands
    // out (none unused when it writes a single row) while a long load asks rarely. A batch
    // streaming into an open COPY pauses for the look-up.
    const bool paused = copy_->Pause();
    const HRESULT hr = table_->NewIds(idBlock_, &ids_, IID_IRowCursor);
    if (paused) copy_->Resume(SUCCEEDED(hr));
    if (FAILED(hr)) return hr;
    // Reached only after a successful look-up, so a failed one is repeated with the same block
    // size.
    idBlock_ = std::min(idBlock_ * 2, kIdBlockRows);
  }
  *id = ids_[nextId_++];
  return S_OK;
}

HRESULT PgCursor::InsertRow(IRowValues* buffer, VARIANT* newId) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!buffer) return E_POINTER;
  // Initialised, not cleared: whatever the caller had in *newId is overwritten without being
  // freed. It stays VT_EMPTY on failure and for a table without object IDs.
  if (newId) VariantInit(newId);
  return GuardOutOfMemory(IID_IRowCursor, [&] {
    // cells may point into this vector, so it has to live until the row has been made.
    std::vector<Variant> read;
    std::span<const Variant> cells;
    HRESULT hr = ReadCells(buffer, &read, &cells);
    if (FAILED(hr)) return hr;
    // The buffer's object-ID cell is not written: the row takes the ID the cursor hands out.
    const LONG oidField = table_->Definition()->oidField;
    LONG oid = -1;
    if (!buffering_) {
      hr = table_->InsertCells(cells, &oid, IID_IRowCursor);
    } else {
      // Brings the older pending rows to the current definition before this one is made for it, so
      // that the whole batch keeps one layout.
      FollowDefinition();
      PgTable::PendingRow row = SpareRow();
      hr = table_->PendingRowOf(cells, IID_IRowCursor, &row);
      // The ID is taken after the values have been checked, so a refused row uses none up. A
      // failure from Buffer may concern the whole batch that this row filled, not just this row.
      if (SUCCEEDED(hr)) hr = NextId(&oid);
      if (SUCCEEDED(hr)) hr = Buffer(std::move(row), oid);
    }
    if (SUCCEEDED(hr) && newId && oidField >= 0) {
      newId->vt = VT_I4;
      newId->lVal = oid;
    }
    return hr;
  });
}

HRESULT PgCursor::InsertWithPresetId(IRowValues* buffer) {
  if (kind_ != Kind::Insert) return WrongMode();
  return InsertUnderPresetId(
      buffer, table_->Definition()->oidField,
      [this](IRowValues* given, std::vector<Variant>* read, std::span<const Variant>* cells) {
        return ReadCells(given, read, cells);
      },
      [this](std::span<const Variant> cells, LONG oid) {
        PgTable::PendingRow row;
        HRESULT hr = table_->PendingRowOf(cells, IID_ICursorNotifyControl, &row);
        // The row is made first, so a refused one leaves the pending rows waiting. Without
        // buffering nothing is pending, and Flush returns before it touches copy_, which is then
        // null.
        if (FAILED(hr) || FAILED(hr = Flush())) return hr;
        row[size_t(table_->Definition()->oidField)] = PgValue::Integer(oid);
        return table_->InsertRows({&row, 1}, IID_ICursorNotifyControl, nullptr);
      });
}

HRESULT PgCursor::ReserveObjectId(LONG* id) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!id) return E_POINTER;
  return GuardOutOfMemory(IID_IObjectIdReservation, [&] {
    std::vector<LONG> ids;
    // Taken straight from the table rather than from ids_, so it works without buffering and
    // leaves the block of a buffering cursor alone.
    const HRESULT hr = table_->NewIds(1, &ids, IID_IObjectIdReservation);
    if (FAILED(hr)) return hr;
    if (ids.size() != 1) return ReportFailure(E_FAIL, IID_IObjectIdReservation, u"the sequence gave no object ID");
    *id = ids[0];
    return S_OK;
  });
}

HRESULT PgCursor::ReadCells(IRowValues* buffer, std::vector<Variant>* read, std::span<const Variant>* cells) {
  const std::shared_ptr<const TableDefinition>& now = table_->Definition();
  const auto* own = dynamic_cast<const PgRow*>(buffer);
  // The definitions are compared as pointers: a row made for an earlier definition object takes
  // the reading by name below, even if its fields are the same.
  if (own && !own->IsDeleted() && own->Layout().table == now) {
    *cells = own->Cells();  // only read until the row is made: no copy of its values
    return S_OK;
  }
  const HRESULT hr = fieldsByName_.Read(buffer, nullptr, now->fieldList.Get(), IID_IRowCursor, read);
  if (SUCCEEDED(hr)) *cells = *read;
  return hr;
}

HRESULT PgCursor::Buffer(PgTable::PendingRow row, LONG oid) {
  row[size_t(table_->Definition()->oidField)] = PgValue::Integer(oid);
  for (const std::optional<PgValue>& cell : row) pendingBytes_ += cell ? cell->Size() : 0;
  pending_.push_back(std::move(row));
  // Passes the stored element, as row has been moved from.
  copy_->Add(pending_.back());
  bool full = false;
  const HRESULT hr = BatchFull(&full);
  if (FAILED(hr) || full) return FAILED(hr) ? hr : Flush();
  // A batch that reaches kBatchRows rows goes by COPY where the table takes it: streamed from now.
  if (pending_.size() == kBatchRows) copy_->Start(pending_);
  return S_OK;
}

HRESULT PgCursor::Flush() {
  // Also the answer of search and update cursors, which never have pending rows.
  if (pending_.empty()) return S_OK;
  // A batch that fails is dropped: its rows are the ones the failure reports as not written.
  FollowDefinition();
  // Moved out before any writing, so a Flush reached again meanwhile finds nothing pending and
  // cannot write the rows twice.
  std::vector<PgTable::PendingRow> rows = std::move(pending_);
  pending_.clear();
  pendingBytes_ = 0;
  // A batch streamed into an open COPY ends it; else a batch of kBatchRows rows or more goes by COPY
  // where the table takes it, else by INSERTs; a shorter one (the last) by an INSERT as it is.
  return GuardOutOfMemory(IID_IRowCursor, [&] {
    // S_FALSE means "not done this way" and passes the rows on; success or a failure ends the
    // chain. A last batch of 120 rows with no open stream skips Write and goes to InsertBatch.
    HRESULT hr = copy_->Finish(IID_IRowCursor);
    if (hr == S_FALSE && rows.size() >= kBatchRows) hr = copy_->Write(rows, IID_IRowCursor);
    if (hr == S_FALSE) hr = InsertBatch(rows);
    for (PgTable::PendingRow& row : rows) row.clear();  // their values go, their cells' storage stays
    spare_ = std::move(rows);
    return hr;
  });
}

// The IDs of dropped rows are not handed out again, since nextId_ has moved past them; the unused
// rest of the block still serves later rows.
void PgCursor::DropPending() noexcept {
  copy_->Drop();
  for (PgTable::PendingRow& row : pending_) row.clear();
  spare_ = std::move(pending_);
  pending_.clear();
  pendingBytes_ = 0;
}

PgTable::PendingRow PgCursor::SpareRow() noexcept {
  if (spare_.empty()) return {};
  PgTable::PendingRow row = std::move(spare_.back());
  spare_.pop_back();
  return row;
}

void PgCursor::FollowDefinition() {
  const std::shared_ptr<const TableDefinition>& now = table_->Definition();
  if (pending_.empty() || pendingDefinition_ == now) {
    pendingDefinition_ = now;
    return;
  }
  const size_t made = pendingDefinition_->fields.size();
  const std::vector<size_t> from = PositionsByName(*pendingDefinition_, *now);
  for (PgTable::PendingRow& row : pending_) {
    PgTable::PendingRow moved(from.size());
    for (size_t i = 0; i < from.size(); ++i)
      if (from[i] < made) moved[i] = std::move(row[from[i]]);
    row = std::move(moved);
  }
  pendingDefinition_ = now;
}

std::vector<size_t> PgCursor::PositionsByName(const TableDefinition& made, const TableDefinition& now) {
  return FieldPositionsByName(made, now, [](const std::u16string& a, const std::u16string& b) {
    return PgStoredName(a) == PgStoredName(b);
  });
}

HRESULT PgCursor::BatchFull(bool* full) {
  *full = pendingBytes_ >= kBatchBytes;
  // Below 500 rows the table need not be asked about COPY. Three rows of 6 MiB already exceed the
  // 16 MiB limit and are full without the question.
  if (*full || pending_.size() < kBatchRows) return S_OK;
  bool copying = false;
  const HRESULT hr = copy_->TakesTable(IID_IRowCursor, &copying);
  *full = pending_.size() >= (copying ? kCopyBatchRows : kBatchRows);
  return hr;
}

HRESULT PgCursor::InsertBatch(std::span<const PgTable::PendingRow> rows) {
  // A full slice through the prepared statement, a shorter one by its own text; slices of one
  // batch in a savepoint, so that the batch is written all or nothing.
  const auto insert = [&](std::span<const PgTable::PendingRow> slice) {
    return table_->InsertRows(slice, IID_IRowCursor, nullptr, slice.size() == kBatchRows ? insert_.get() : nullptr);
  };
  // A single statement is all or nothing by itself, so only several slices need the savepoint.
  // 1200 rows go as 500, 500 and 200, the last without the prepared statement.
  if (rows.size() <= kBatchRows) return insert(rows);
  PgSavepoint savepoint(table_->Connection());
  HRESULT hr = savepoint.Begin(IID_IRowCursor);
  for (size_t at = 0; SUCCEEDED(hr) && at < rows.size(); at += kBatchRows)
    hr = insert(rows.subspan(at, std::min(kBatchRows, rows.size() - at)));
  return SUCCEEDED(hr) ? savepoint.Release(IID_IRowCursor) : hr;
}
