/*
 * Holds one table row as converted cells, with a mark beside each for what has changed. A row is
 * made empty, with defaults, or ready for Load, which can refill the same object again and again.
 * Puts go through a position check and a conversion before they reach a cell, and Store hands
 * cells and marks to the table's shared write code. The flags for stored, deleted and preset ID
 * decide whether the row has an object ID and whether a write inserts or updates.
 */
#include "postgres/pg_row.h"

#include <algorithm>

#include "com/out_of_memory_guard.h"
#include "common/field_value.h"
#include "common/stored_row_writes.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_table.h"

HRESULT PgRow::Make(std::shared_ptr<const RowLayout> layout, PgTable* table, Kind kind, const IID& failingInterface,
                    PgRow** row) {
  *row = nullptr;
  PgRow* made = NewComObject<PgRow>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  InterfacePtr<IStoredRow> held;
  // Until Detach, `held` owns the one reference, so an allocation failure below frees the
  // half-made row and *row stays null.
  held.Attach(made);
  return GuardOutOfMemory(failingInterface, [&] {
    const std::vector<StoredField>& fields = layout->table->fields;
    made->cells_.resize(fields.size());
    made->changed_.assign(fields.size(), 0);
    // The kind is tested in the loop's condition: for a buffer or a stored row the body does not
    // run and the cells stay VT_EMPTY.
    for (size_t i = 0; kind == Kind::NewRow && i < fields.size(); ++i) {
      // A new row's object-ID cell stays VT_EMPTY until Store or a direct set fills it.
      if (LONG(i) == layout->table->oidField) continue;
      if (fields[i].defaultValue.vt != VT_EMPTY)
        made->cells_[i] = fields[i].defaultValue;
      else
        made->cells_[i].vt = VT_NULL;
    }
    // Moved only now, after the loop has read through it; `fields` stays valid because the row
    // holds the layout from here on.
    made->layout_ = std::move(layout);
    made->table_.Assign(static_cast<IRowTable*>(table));
    held.Detach();
    *row = made;
    return S_OK;
  });
}

PgTable* PgRow::Owner() const noexcept { return static_cast<PgTable*>(table_.Get()); }

HRESULT PgRow::Load(const PgResult& result, int row, const std::vector<int>& columns, ShapeFactoryCache& shapes) {
  oid_ = LONG(result.Integer(row, 0));
  stored_ = true;
  idPreset_ = false;
  // Marks left from the row held before would make Store write cells that this row never had
  // changed.
  std::fill(changed_.begin(), changed_.end(), 0);
  for (size_t i = 0; i < cells_.size(); ++i) {
    // Cleared rather than skipped, or the value of the row loaded before would show through.
    if (columns[i] < 0) {
      cells_[i].Clear();
      continue;
    }
    const HRESULT hr = RefillPgFieldValue(result, row, columns[i], layout_->table->fields[i], &cells_[i], shapes);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT PgRow::CheckPosition(LONG position, const IID& failingInterface) const {
  if (deleted_) return ReportFailure(kRowDeleted, failingInterface, {});
  if (position < 0 || size_t(position) >= cells_.size())
    return ReportFailure(E_FAIL, failingInterface, u"no field at this position");
  // A put into a field that was not fetched is refused here; GetValue skips this test, so such a
  // field reads as VT_EMPTY.
  if (!layout_->carried[size_t(position)])
    return ReportFailure(E_FAIL, failingInterface,
                         u"the row does not carry " + layout_->table->fields[size_t(position)].name);
  return S_OK;
}

HRESULT PgRow::SetCell(LONG position, const VARIANT& value, bool marked, const IID& failingInterface) {
  return GuardOutOfMemory(failingInterface, [&] {
    // Converted into a local first, so a value that does not fit the field leaves the old cell and
    // its mark as they were.
    Variant converted;
    const HRESULT hr = ConvertFieldValue(layout_->table->fields[size_t(position)], value, failingInterface, &converted);
    if (FAILED(hr)) return hr;
    cells_[size_t(position)] = std::move(converted);
    if (marked) changed_[size_t(position)] = 1;
    return S_OK;
  });
}

HRESULT PgRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  // CheckPosition is called just for its report: one of its first two tests is sure to fail here.
  if (deleted_ || position < 0 || size_t(position) >= cells_.size()) return CheckPosition(position, IID_IRowValues);
  return VariantCopy(value, &cells_[size_t(position)]);
}

HRESULT PgRow::PutValue(LONG position, VARIANT value) {
  const HRESULT hr = CheckPosition(position, IID_IRowValues);
  if (FAILED(hr)) return hr;
  const StoredField& field = layout_->table->fields[size_t(position)];
  if (!field.editable || position == layout_->table->oidField)
    return ReportFailure(kFieldNotEditable, IID_IRowValues, field.name);
  return SetCell(position, value, true, IID_IRowValues);
}

HRESULT PgRow::Fields(IFieldList** fields) { return HandOutRowFields(*layout_, fields); }
HRESULT PgRow::HasOID(VARIANT_BOOL* has) { return HandOutRowHasOID(*layout_, stored_ || idPreset_, has); }
HRESULT PgRow::OID(LONG* oid) { return HandOutRowOID(stored_ || idPreset_, oid_, oid); }
HRESULT PgRow::Table(IRowTable** table) { return HandOutRowTable(table_.Get(), table); }

HRESULT PgRow::Store() {
  PgTable* table = Owner();
  HRESULT hr = CheckRowCanWrite(deleted_, table);
  if (FAILED(hr)) return hr;
  hr = GuardOutOfMemory(IID_IStoredRow, [&] {
    std::vector<LONG> positions;
    // Marks matter for an update alone: {0,1,0,1} on a stored row gives positions 1 and 3, while a
    // row not stored yet passes an empty list.
    for (size_t i = 0; stored_ && i < changed_.size(); ++i)
      if (changed_[i]) positions.push_back(LONG(i));
    return WriteRowCells(table, this, layout_->table, Cells(), stored_, positions, &oid_);
  });
  // A failed write returns before the marks are cleared, so a later Store still writes the same
  // cells.
  if (FAILED(hr)) return hr;
  const LONG oidField = layout_->table->oidField;
  // The write has set oid_ by now; the cell follows it so that GetValue and OID agree.
  if (!stored_ && oidField >= 0) cells_[size_t(oidField)] = Variant(int32_t(oid_));
  stored_ = true;
  idPreset_ = false;
  std::fill(changed_.begin(), changed_.end(), 0);
  return S_OK;
}

HRESULT PgRow::Delete() { return DeleteStoredRow(Owner(), stored_, oid_, &deleted_); }

HRESULT PgRow::Shape(IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  const LONG field = ShapeField();
  return ShapeOfCell(field >= 0 ? &cells_[size_t(field)] : nullptr, shape);
}

HRESULT PgRow::SetValueDirect(LONG position, VARIANT value) {
  const HRESULT hr = CheckPosition(position, IID_IRowDirectValues);
  if (FAILED(hr)) return hr;
  return SetCell(position, value, position != layout_->table->oidField, IID_IRowValues);
}

HRESULT PgRow::SetObjectID(LONG oid) {
  const LONG field = layout_->table->oidField;
  if (field < 0) return ReportFailure(E_FAIL, IID_IRowDirectValues, u"the row has no object-ID field");
  cells_[size_t(field)] = Variant(int32_t(oid));
  // A stored row keeps oid_, which still names the row in the table for Store and Delete; just the
  // cell shows the new number.
  if (!stored_) {
    oid_ = oid;
    idPreset_ = true;
  }
  return S_OK;
}
