#include "sqlite/sqlite_cursor.h"

#include <functional>
#include <utility>
#include <vector>

#include "com/out_of_memory_guard.h"
#include "sqlite/column_value.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_table.h"

SqliteCursor::~SqliteCursor() {
  if (batch_) batch_->Write(IID_IRowCursor);
  if (buffering_) table_->Database().CommitWriteBatch(IID_IRowCursor);
  ReleaseCurrentRow();
}

void SqliteCursor::ReleaseCurrentRow() {
  // A row someone else still holds keeps its values once the statement moves on.
  if (currentRow_ && currentRow_->RefCount() > 1) currentRow_->Materialize();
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
  if (table) made->tableReference_.Assign(table->Holder());
  made->ownerReference_.Assign(owner);
  made->search_ = std::move(search);
  made->layout_ = std::move(layout);
  made->recycling_ = recycling;
  InterfacePtr<IRowCursor> held;
  held.Attach(made);
  if (made->search_) SetShapeOutput(made->shapes_, made->search_->ShapeOutputReference(), *made->layout_->table);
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
  const bool reuse = CanReuseCurrentRow();
  if (!reuse) ReleaseCurrentRow();
  HRESULT hr = search_->Next(failingInterface);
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
  if (currentRow_) currentRow_->Load(search_->Current(), search_->Columns(), shapes_);
  *row = current_.Get();
  (*row)->AddRef();
  return S_OK;
}

bool SqliteCursor::CanReuseCurrentRow() {
  if (!recycling_ || !current_) return false;
  if (currentRow_) return currentRow_->RefCount() == 1;
  return classRows_ && classRows_->CanRefill(current_.Get());
}

HRESULT SqliteCursor::NextClassRow(bool reuse, const IID& failingInterface) {
  const HRESULT hr = reuse ? classRows_->Refill(current_.Get(), record_) : classRows_->NewRow(record_, current_);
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
  if (!current_ || !current_.EqualIdentity(row))
    return ReportFailure(E_FAIL, IID_IRowCursor, u"only the cursor's current row can be updated");
  // A class's storage: never back through the class.
  return currentRow_ ? currentRow_->WriteToTable() : UpdateClassRow();
}

LONG SqliteCursor::CurrentRowId() const { return LONG(sqlite3_column_int64(search_->Current(), 0)); }

HRESULT SqliteCursor::UpdateClassRow() {
  const LONG oid = CurrentRowId();
  return ClassRowMaker::StoreChanges(current_.Get(), *layout_, [&](const auto& positions, const auto& cells) {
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
  return GuardOutOfMemory(IID_IRowCursor, [&] { return Insert(buffer, newId); });
}

HRESULT SqliteCursor::Insert(IRowValues* buffer, VARIANT* newId, const LONG* presetOid) {
  SqliteDatabase& database = table_->Database();
  HRESULT hr = buffering_ ? database.JoinWriteBatch(IID_IRowCursor) : S_OK;
  if (FAILED(hr)) return hr;
  const TableDefinition& table = *table_->Definition();
  LONG oid = presetOid ? *presetOid : -1;
  // A buffering cursor holds its rows back to write them many to one statement.
  if (buffering_ && !presetOid && !batch_ && InsertBatch::Fits(table)) batch_ = std::make_unique<InsertBatch>(*table_);
  auto insert = [&](std::span<const Variant> cells) {
    if (presetOid) return table_->InsertCellsWithId(cells, oid, IID_IRowCursor);
    return batch_ ? batch_->Add(cells, &oid, IID_IRowCursor) : table_->InsertCells(cells, &oid, IID_IRowCursor);
  };
  auto* own = dynamic_cast<SqliteRow*>(buffer);
  if (own && own->Layout().table.get() == &table && SUCCEEDED(own->Materialize())) {  // a row of this table
    hr = insert(own->Cells());
  } else {
    // A buffer made before a field of the table was added or deleted gives each value by its field's
    // name, an added field's left empty (its default); any other buffer by position.
    const TableDefinition* made =
        own && own->Layout().table && own->Layout().table->name == table.name ? own->Layout().table.get() : nullptr;
    std::vector<size_t> from(table.fields.size());
    for (size_t i = 0; i < from.size(); ++i) from[i] = i;
    if (made) from = FieldPositionsByName(*made, table, std::equal_to<std::u16string>());
    std::vector<Variant> cells(table.fields.size());
    for (size_t i = 0; SUCCEEDED(hr) && i < cells.size(); ++i)
      if (!made || from[i] < made->fields.size()) hr = buffer->GetValue(LONG(from[i]), &cells[i]);
    if (SUCCEEDED(hr)) hr = insert(cells);
  }
  if (FAILED(hr)) return hr;
  if (newId) {
    VariantClear(newId);
    newId->vt = VT_I4;
    newId->lVal = oid;
  }
  return S_OK;
}

HRESULT SqliteCursor::Flush() {
  if (kind_ != Kind::Insert || !buffering_) return S_OK;
  // The rows written before a failed batch stay written and commit all the same.
  const HRESULT written = batch_ ? batch_->Write(IID_IRowCursor) : S_OK;
  const HRESULT committed = table_->Database().CommitWriteBatch(IID_IRowCursor);
  return FAILED(written) ? written : committed;
}

HRESULT SqliteCursor::InsertWithPresetId(IRowValues* buffer) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!buffer) return E_POINTER;
  const LONG oidField = table_->Definition()->oidField;
  if (oidField < 0) return ReportFailure(kNoOidField, IID_ICursorNotifyControl, {});
  Variant cell, oid;
  HRESULT hr = buffer->GetValue(oidField, &cell);
  if (FAILED(hr)) return hr;
  if (cell.vt == VT_EMPTY || cell.vt == VT_NULL || FAILED(VariantChangeType(&oid, &cell, 0, VT_I4)))
    return ReportFailure(E_FAIL, IID_ICursorNotifyControl, u"the buffer holds no object ID");
  const LONG presetOid = oid.lVal;
  return GuardOutOfMemory(IID_ICursorNotifyControl, [&] { return Insert(buffer, nullptr, &presetOid); });
}

HRESULT SqliteCursor::StartClassNotifications() { return S_OK; }

HRESULT SqliteCursor::ReserveObjectId(LONG* id) {
  if (kind_ != Kind::Insert) return WrongMode();
  if (!id) return E_POINTER;
  return table_->ReserveOid(id, IID_IObjectIdReservation);
}
