/*
 * Steps a row search forward and hands out its rows, or takes row buffers and writes them to a
 * table. A reader is made with a search and an inserter without one, so the row operations check
 * kind_ first. Next keeps current_ as the row that UpdateRow and DeleteRow act on; currentRow_
 * points to the same object for a plain row and is null for a class's row, which picks the branch
 * in both. Inserts pass through ReadCells and then Insert, and rows held back reach the database
 * at Flush or destruction at the latest.
 */
#include "sqlite/sqlite_cursor.h"

#include <utility>
#include <vector>

#include "com/out_of_memory_guard.h"
#include "common/preset_id_insert.h"
#include "sqlite/column_value.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_table.h"

SqliteCursor::~SqliteCursor() {
  // Rows held back must be written before the commit below, or they would miss the transaction.
  // Both steps need table_, which tableReference_ still keeps alive because members are destroyed
  // after this body.
  if (batch_) batch_->Write(IID_IRowCursor);
  if (buffering_) table_->Database().CommitWriteBatch(IID_IRowCursor);
  ReleaseCurrentRow();
}

void SqliteCursor::ReleaseCurrentRow() {
  // A row someone else still holds keeps its values once the statement moves on.
  if (currentRow_ && currentRow_->RefCount() > 1) currentRow_->Materialize();
  // The maker is told while current_ still holds the row. Both pointers are then cleared together,
  // since currentRow_ owns nothing and would dangle.
  if (classRows_) classRows_->LetGo(current_.Get());
  current_ = nullptr;
  currentRow_ = nullptr;
}

HRESULT SqliteCursor::OpenReader(Kind kind, SqliteTable* table, std::unique_ptr<RowSearch> search,
                                 std::shared_ptr<const RowLayout> layout, bool recycling, const IID& failingInterface,
                                 IRowCursor** cursor, IUnknown* owner) {
  SqliteCursor* made = NewComObject<SqliteCursor>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->kind_ = kind;
  made->table_ = table;
  // A query has no table, so table_ and tableReference_ stay null and later code reaches the table
  // only for other kinds.
  if (table) made->tableReference_.Assign(table->Holder());
  made->ownerReference_.Assign(owner);
  made->search_ = std::move(search);
  made->layout_ = std::move(layout);
  made->recycling_ = recycling;
  InterfacePtr<IRowCursor> held;
  // Takes over the creation reference, so the early return below destroys the cursor; Detach
  // passes it to the caller on success.
  held.Attach(made);
  if (made->search_) SetShapeOutput(made->shapes_, made->search_->ShapeOutputReference(), *made->layout_->table);
  // A table bound to a class gets a row maker, and the presence of classRows_ is what later steers
  // Next away from plain rows.
  if (table && table->BoundClass()) {
    const HRESULT hr = ClassRowMaker::Make(table->BoundClass(), made->layout_, &made->classRows_);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the class's rows cannot be made");
    if (made->search_) made->classRows_->SetShapeOutputReference(made->search_->ShapeOutputReference());
  }
  *cursor = held.Detach();
  return S_OK;
}

HRESULT SqliteCursor::OpenInserter(SqliteTable* table, bool buffering, std::shared_ptr<const RowLayout> layout,
                                   const IID& failingInterface, IRowCursor** cursor) {
  SqliteCursor* made = NewComObject<SqliteCursor>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->kind_ = Kind::Insert;
  made->table_ = table;
  made->tableReference_.Assign(table->Holder());
  made->layout_ = std::move(layout);
  made->buffering_ = buffering;
  *cursor = made;
  return S_OK;
}

HRESULT SqliteCursor::WrongMode() const { return ReportFailure(kCursorWrongMode, IID_IRowCursor, {}); }

HRESULT SqliteCursor::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return layout_->fields->FindField(name, position);
}

HRESULT SqliteCursor::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = layout_->fields.Get();
  (*fields)->AddRef();
  return S_OK;
}

HRESULT SqliteCursor::Next(const IID& failingInterface, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (kind_ == Kind::Insert) return WrongMode();
  // Decided before the search moves: a row that cannot be reused must be let go, and its values
  // copied if someone else holds it, while the statement still stands on its record.
  const bool reuse = CanReuseCurrentRow();
  if (!reuse) ReleaseCurrentRow();
  HRESULT hr = search_->Next(failingInterface);
  // Anything but S_OK ends the step, success codes included. The current row is dropped, so a
  // later UpdateRow or DeleteRow is refused instead of acting on a stale row.
  if (hr != S_OK) {
    ReleaseCurrentRow();
    return hr;
  }
  if (classRows_) {
    if (FAILED(hr = NextClassRow(reuse, failingInterface))) return hr;
  } else if (!currentRow_) {
    SqliteRow* fresh = SqliteRow::New(layout_, table_, SqliteRow::Kind::Stored);
    if (!fresh) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
    current_.Attach(fresh);
    currentRow_ = fresh;
  }
  // Fills a new and a reused plain row alike; a class's row was already filled by its maker.
  if (currentRow_) currentRow_->Load(search_->Current(), search_->Columns(), shapes_);
  *row = current_.Get();
  (*row)->AddRef();
  return S_OK;
}

bool SqliteCursor::CanReuseCurrentRow() {
  if (!recycling_ || !current_) return false;
  // A count of 1 is the cursor's own reference. If the caller still holds the last row the count
  // is at least 2, and Next makes a new object.
  if (currentRow_) return currentRow_->RefCount() == 1;
  return classRows_ && classRows_->CanRefill(current_.Get());
}

HRESULT SqliteCursor::NextClassRow(bool reuse, const IID& failingInterface) {
  const HRESULT hr = reuse ? classRows_->Refill(current_.Get(), record_) : classRows_->NewRow(record_, current_);
  // A row that failed part way is dropped, so it cannot be taken for the current one.
  if (FAILED(hr)) {
    current_ = nullptr;
    return ReportFailure(hr, failingInterface, u"the class's row cannot be made");
  }
  return S_OK;
}

HRESULT SqliteCursor::CurrentRecord::ReadField(LONG position, const StoredField& field, VARIANT* value,
                                               ShapeFactoryCache& shapes) {
  return RefillFieldValue(cursor_.search_->Current(), cursor_.search_->Columns()[size_t(position)], field, value, shapes);
}

HRESULT SqliteCursor::NextRow(IStoredRow** row) { return Next(IID_IRowCursor, row); }

HRESULT SqliteCursor::UpdateRow(IStoredRow* row) {
  if (kind_ != Kind::Update) return WrongMode();
  if (!row) return E_POINTER;
  // Compares object identity, so the row may come in through another interface pointer than the
  // one handed out.
  if (!current_ || !current_.EqualIdentity(row))
    return ReportFailure(E_FAIL, IID_IRowCursor, u"only the cursor's current row can be updated");
  // A class's storage: never back through the class.
  return currentRow_ ? currentRow_->WriteToTable() : UpdateClassRow();
}

LONG SqliteCursor::CurrentRowId() const { return LONG(sqlite3_column_int64(search_->Current(), 0)); }

HRESULT SqliteCursor::UpdateClassRow() {
  // The ID comes from the record the search stands on, not from the row object, whose values the
  // caller may have changed.
  const LONG oid = CurrentRowId();
  return ClassRowMaker::StoreChanges(current_.Get(), *layout_, table_->Definition(), fieldsByName_,
                                     [&](const auto& positions, const auto& cells) {
                                       return table_->UpdateCells(oid, positions, cells, IID_IRowCursor);
                                     });
}

HRESULT SqliteCursor::DeleteClassRow() {
  // The row itself is not marked: a class deleting a row marks its own object, and a recycling
  // cursor refills the same object for the next row.
  return table_->DeleteRowById(CurrentRowId(), IID_IRowCursor);
}

HRESULT SqliteCursor::DeleteRow() {
  if (kind_ != Kind::Update) return WrongMode();
  if (!current_) return ReportFailure(E_FAIL, IID_IRowCursor, u"the cursor has no current row");
  return currentRow_ ? currentRow_->DeleteFromTable() : DeleteClassRow();
}

HRESULT SqliteCursor::InsertRow(IRowValues* buffer, VARIANT* newId) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!buffer) return E_POINTER;
  return GuardOutOfMemory(IID_IRowCursor, [&] {
    // Must outlive the insert, because cells may be a view into it.
    std::vector<Variant> read;
    std::span<const Variant> cells;
    const HRESULT hr = ReadCells(buffer, &read, &cells);
    return FAILED(hr) ? hr : Insert(cells, newId);
  });
}

HRESULT SqliteCursor::Insert(std::span<const Variant> cells, VARIANT* newId, const LONG* presetOid) {
  SqliteDatabase& database = table_->Database();
  // Joined before any row is written or held back, so that the rows fall inside the batch's
  // transaction.
  HRESULT hr = buffering_ ? database.JoinWriteBatch(IID_IRowCursor) : S_OK;
  if (FAILED(hr)) return hr;
  const TableDefinition& table = *table_->Definition();
  LONG oid = -1;
  if (presetOid) {
    hr = table_->InsertCellsWithId(cells, oid = *presetOid, IID_IRowCursor);
  } else {
    // A buffering cursor holds its rows back to write them many to one statement.
    if (buffering_ && !batch_ && InsertBatch::Fits(table)) batch_ = std::make_unique<InsertBatch>(*table_);
    // The first buffered insert creates batch_ if the table fits, and later ones add to it.
    // Otherwise the row is written at once. Either way oid is set for the caller.
    hr = batch_ ? batch_->Add(cells, &oid, IID_IRowCursor) : table_->InsertCells(cells, &oid, IID_IRowCursor);
  }
  if (FAILED(hr)) return hr;
  if (newId) {
    // Frees what the caller's VARIANT held, so it must come in initialised.
    VariantClear(newId);
    newId->vt = VT_I4;
    newId->lVal = oid;
  }
  return S_OK;
}

HRESULT SqliteCursor::ReadCells(IRowValues* buffer, std::vector<Variant>* read, std::span<const Variant>* cells) {
  const std::shared_ptr<const TableDefinition>& now = table_->Definition();
  auto* own = dynamic_cast<SqliteRow*>(buffer);
  // Compares definition pointers, not contents: a row made before the table's definition was
  // replaced is read by field name below, as is one whose values cannot be materialized.
  if (own && own->Layout().table == now && SUCCEEDED(own->Materialize())) {
    *cells = own->Cells();  // only read until the row is written or bound
    return S_OK;
  }
  const HRESULT hr = fieldsByName_.Read(buffer, nullptr, now->fieldList.Get(), IID_IRowCursor, read);
  if (SUCCEEDED(hr)) *cells = *read;
  return hr;
}

HRESULT SqliteCursor::Flush() {
  if (kind_ != Kind::Insert || !buffering_) return S_OK;
  // The rows written before a failed batch stay written and commit all the same.
  const HRESULT written = batch_ ? batch_->Write(IID_IRowCursor) : S_OK;
  const HRESULT committed = table_->Database().CommitWriteBatch(IID_IRowCursor);
  // The commit has run even if the batch failed; the batch's failure, being the earlier one, is
  // the one returned.
  return FAILED(written) ? written : committed;
}

HRESULT SqliteCursor::InsertWithPresetId(IRowValues* buffer) {
  if (kind_ != Kind::Insert) return WrongMode();
  // Shares ReadCells and Insert with InsertRow, but passing an ID makes Insert bypass batch_ and
  // write the row directly.
  return InsertUnderPresetId(
      buffer, table_->Definition()->oidField,
      [this](IRowValues* given, std::vector<Variant>* read, std::span<const Variant>* cells) {
        return ReadCells(given, read, cells);
      },
      [this](std::span<const Variant> cells, LONG oid) { return Insert(cells, nullptr, &oid); });
}

HRESULT SqliteCursor::StartClassNotifications() { return S_OK; }

HRESULT SqliteCursor::ReserveObjectId(LONG* id) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!id) return E_POINTER;
  return table_->ReserveOid(id, IID_IObjectIdReservation);
}
