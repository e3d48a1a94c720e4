/*
 * Keeps one row's values in a single memory block and moves them between a cursor's statement, the
 * caller and the table. Load only marks the fetched fields as pending; a read then takes a pending
 * value from the statement, and Materialize copies the rest before the statement moves on. Puts
 * convert a value into its cell, set its change mark and end its pending state, and WriteToTable
 * hands the changed positions to the table. The pending marks, the change marks and the cells must
 * therefore be updated together.
 */
#include "sqlite/sqlite_row.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "common/field_value.h"
#include "common/stored_row_writes.h"
#include "sqlite/column_value.h"
#include "sqlite/sqlite_table.h"

namespace {

HRESULT RowFailure(HRESULT code, std::u16string_view detail) { return ReportFailure(code, IID_IRowValues, detail); }

}  // namespace

void* SqliteRow::operator new(size_t size, CellCount cells) {
  static_assert(sizeof(SqliteRow) % alignof(Variant) == 0, "the cells follow the object");
  // Each field adds one Variant and two mark bytes: a row of 3 fields takes the object, 3 Variants
  // and 6 bytes.
  return ::operator new(size + cells.count * (sizeof(Variant) + 2));
}

SqliteRow::SqliteRow(CellCount cells) noexcept : PlainFeatureRowOps(nullptr), cellCount_(uint32_t(cells.count)) {
  std::uninitialized_value_construct_n(CellData(), cellCount_);
  // Clears both mark arrays at once, as the pending marks directly follow the change marks.
  std::memset(Changed(), 0, 2 * size_t(cellCount_));
}

SqliteRow::~SqliteRow() { std::destroy_n(CellData(), cellCount_); }

SqliteRow* SqliteRow::New(std::shared_ptr<const RowLayout> layout, SqliteTable* table, Kind kind) {
  const std::vector<StoredField>& fields = layout->table->fields;
  SqliteRow* row = nullptr;
  try {
    row = new (CellCount{fields.size()}) SqliteRow(CellCount{fields.size()});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  row->layout_ = std::move(layout);
  try {
    for (size_t i = 0; kind == Kind::NewRow && i < fields.size(); ++i) {
      // The object-ID cell stays VT_EMPTY until SetObjectID or the insert in WriteToTable fills
      // it.
      if (LONG(i) == row->layout_->table->oidField) continue;
      if (fields[i].defaultValue.vt != VT_EMPTY)
        row->CellToWrite(i) = fields[i].defaultValue;
      else
        row->CellToWrite(i).vt = VT_NULL;
    }
  } catch (...) {
    // Copying a default value may throw; the half-filled row is destroyed here, before it has
    // taken a reference to the table.
    row->Destroy();
    return nullptr;
  }
  row->tableReference_.Assign(table);  // as IRowTable, which Owner casts back
  return row;
}

// The downcast holds because New alone assigns tableReference_, and from a SqliteTable.
SqliteTable* SqliteRow::Owner() const noexcept { return static_cast<SqliteTable*>(tableReference_.Get()); }

void SqliteRow::Load(sqlite3_stmt* statement, const std::vector<int>& columns, ShapeFactoryCache& shapes) {
  oid_ = LONG(sqlite3_column_int64(statement, 0));
  // A row without a table never counts as stored, so its ID can only come from the object-ID
  // column below.
  stored_ = Owner() != nullptr;
  deleted_ = false;
  idPreset_ = false;
  source_ = statement;
  unreadFailure_ = S_OK;
  shapes_ = &shapes;
  columns_ = &columns;
  shape_ = nullptr;
  // A recycled row of a plain scan wrote no cell and changed nothing: only the marks are set anew.
  if (cellsWritten_) {
    for (Variant& cell : MutableCells())
      if (cell.vt != VT_EMPTY) cell.Clear();
    cellsWritten_ = false;
  }
  if (anyChanged_) {
    // Only the change marks need clearing; the loop below rewrites every pending mark.
    std::memset(Changed(), 0, cellCount_);
    anyChanged_ = false;
  }
  uint8_t* pending = Pending();
  // Columns {1, -1, 2} give the marks 1, 0, 1: the middle field was not fetched and reads as
  // VT_EMPTY.
  for (size_t i = 0; i < cellCount_; ++i) pending[i] = columns[i] >= 0;
  // A query's row belongs to no table: its object ID is its object-ID column's value, when it has one.
  const LONG oidField = layout_->table->oidField;
  if (!stored_ && oidField >= 0 && columns[size_t(oidField)] >= 0 &&
      sqlite3_column_type(statement, columns[size_t(oidField)]) != SQLITE_NULL) {
    oid_ = LONG(sqlite3_column_int64(statement, columns[size_t(oidField)]));
    idPreset_ = true;
  }
}

HRESULT SqliteRow::ReadPending(LONG position, VARIANT* value) const {
  if (!source_) return unreadFailure_;  // a value Materialize could not read
  return RefillFieldValue(source_, (*columns_)[size_t(position)], layout_->table->fields[size_t(position)], value,
                          *shapes_);
}

HRESULT SqliteRow::Materialize() {
  HRESULT result = S_OK;
  uint8_t* pending = Pending();
  for (size_t i = 0; i < cellCount_; ++i) {
    if (!pending[i]) continue;
    // A failure does not end the loop, since the remaining values would be lost once the statement
    // moves.
    const HRESULT hr = ReadPending(LONG(i), &CellToWrite(i));
    if (FAILED(hr)) {  // stays pending, and answers this failure from then on
      if (SUCCEEDED(result)) result = hr;
      continue;
    }
    pending[i] = 0;
  }
  source_ = nullptr;
  shapes_ = nullptr;
  unreadFailure_ = result;
  return result;
}

HRESULT SqliteRow::PositionFailure(const IID& failingInterface) const {
  // Reached only after CheckPosition has failed, so a row that is not deleted was given a position
  // outside its fields.
  if (deleted_) return ReportFailure(kRowDeleted, failingInterface, {});
  return ReportFailure(E_FAIL, failingInterface, u"no field at this position");
}

HRESULT SqliteRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  const HRESULT hr = CheckPosition(position, IID_IRowValues);
  if (FAILED(hr)) return hr;
  // The value goes straight to the caller and stays pending. The cell is not written, so a
  // recycling scan that only reads leaves Load no cells to clear.
  if (Pending()[size_t(position)]) return ReadPending(position, value);
  return VariantCopy(value, &CellData()[size_t(position)]);
}

HRESULT SqliteRow::PutValue(LONG position, VARIANT value) {
  HRESULT hr = CheckPosition(position, IID_IRowValues);
  if (FAILED(hr)) return hr;
  const StoredField& field = layout_->table->fields[size_t(position)];
  if (!layout_->carried[size_t(position)]) return RowFailure(E_FAIL, u"the row does not carry " + field.name);
  if (!field.editable || position == layout_->table->oidField) return RowFailure(kFieldNotEditable, field.name);
  // Converted into a local first, so a failed conversion leaves the old value and its marks as
  // they were.
  Variant converted;
  hr = GuardOutOfMemory(IID_IRowValues, [&] { return ConvertFieldValue(layout_->table->fields[size_t(position)], value, IID_IRowValues, &converted); });
  if (FAILED(hr)) return hr;
  CellToWrite(size_t(position)) = std::move(converted);
  Changed()[size_t(position)] = 1;
  anyChanged_ = true;
  // Were the mark left set, GetValue would still answer the statement's old value and Materialize
  // would copy it over the new one.
  Pending()[size_t(position)] = 0;
  return S_OK;
}

HRESULT SqliteRow::Fields(IFieldList** fields) { return HandOutRowFields(*layout_, fields); }
HRESULT SqliteRow::HasOID(VARIANT_BOOL* has) { return HandOutRowHasOID(*layout_, stored_ || idPreset_, has); }
HRESULT SqliteRow::OID(LONG* oid) { return HandOutRowOID(stored_ || idPreset_, oid_, oid); }
HRESULT SqliteRow::Table(IRowTable** table) { return HandOutRowTable(tableReference_.Get(), table); }

HRESULT SqliteRow::Store() { return WriteToTable(); }

HRESULT SqliteRow::WriteToTable() {
  SqliteTable* table = Owner();
  HRESULT hr = CheckRowCanWrite(deleted_, table);
  if (FAILED(hr)) return hr;
  LONG oid = stored_ ? oid_ : -1;
  hr = GuardOutOfMemory(IID_IStoredRow, [&] {
    std::vector<LONG> positions;
    // Changes to fields 1 and 3 of a stored row give {1, 3}; a new row passes an empty list along
    // with all its cells.
    for (size_t i = 0; stored_ && i < cellCount_; ++i)
      if (Changed()[i]) positions.push_back(LONG(i));
    return WriteRowCells(table, this, layout_->table, Cells(), stored_, positions, &oid);
  });
  // Returning before the marks are cleared lets a later Store write the same values again.
  if (FAILED(hr)) return hr;
  if (!stored_) {
    oid_ = oid;
    stored_ = true;
    const LONG oidField = layout_->table->oidField;
    // Copies the new ID into its cell, so GetValue and OID agree after the insert.
    if (oidField >= 0) CellToWrite(size_t(oidField)) = Variant(int32_t(oid));
  }
  std::memset(Changed(), 0, cellCount_);
  anyChanged_ = false;
  return S_OK;
}

HRESULT SqliteRow::Delete() { return DeleteFromTable(); }

HRESULT SqliteRow::DeleteFromTable() { return DeleteStoredRow(Owner(), stored_, oid_, &deleted_); }

HRESULT SqliteRow::Shape(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  // A shape handed out before needs only another reference, with no look at the cell.
  if (shape_) {
    shape_->AddRef();
    *shape = shape_;
    return S_OK;
  }
  *shape = nullptr;
  const LONG field = layout_->table->shapeField;
  if (field >= 0 && Pending()[size_t(field)]) {  // the shape object itself is handed out: keep it
    if (FAILED(ReadPending(field, &CellToWrite(size_t(field)))))
      return ReportFailure(E_FAIL, IID_IFeatureRow, u"the stored shape cannot be read");
    // The cell now holds the shape, so later reads must come from it and not from the statement.
    Pending()[size_t(field)] = 0;
  }
  const HRESULT hr = ShapeOfCell(field >= 0 ? &CellData()[size_t(field)] : nullptr, shape);
  if (SUCCEEDED(hr)) shape_ = *shape;
  return hr;
}

// Direct values.

HRESULT SqliteRow::SetValueDirect(LONG position, VARIANT value) {
  HRESULT hr = CheckPosition(position, IID_IRowDirectValues);
  if (FAILED(hr)) return hr;
  if (!layout_->carried[size_t(position)])
    return ReportFailure(E_FAIL, IID_IRowDirectValues, u"the row does not carry " + layout_->table->fields[size_t(position)].name);
  // As in PutValue, a failed conversion changes neither cell nor marks.
  Variant converted;
  hr = GuardOutOfMemory(IID_IRowDirectValues, [&] { return ConvertFieldValue(layout_->table->fields[size_t(position)], value, IID_IRowValues, &converted); });
  if (FAILED(hr)) return hr;
  CellToWrite(size_t(position)) = std::move(converted);
  Pending()[size_t(position)] = 0;
  if (position != layout_->table->oidField) {  // the object ID is the row's key, never written
    Changed()[size_t(position)] = 1;
    anyChanged_ = true;
  }
  return S_OK;
}

HRESULT SqliteRow::SetObjectID(LONG oid) {
  const LONG field = layout_->table->oidField;
  if (field < 0) return ReportFailure(E_FAIL, IID_IRowDirectValues, u"the row has no object-ID field");
  CellToWrite(size_t(field)) = Variant(int32_t(oid));
  Pending()[size_t(field)] = 0;
  // A stored row keeps oid_, the key its updates and deletes use, and only its cell changes. For a
  // row stored as 7, SetObjectID(9) makes GetValue answer 9 while OID still answers 7.
  if (!stored_) {
    oid_ = oid;
    idPreset_ = true;
  }
  return S_OK;
}
