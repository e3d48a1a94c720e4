// PgRow: a row of a PostgreSQL table (PgTable), or a row buffer for its insert cursors. Tables and
// cursors make them (CreateRow, GetRow, NextRow, CreateRowBuffer); callers read and write values by
// field position and store or delete the row through its table. It answers IRowValues, IStoredRow
// and IRowDirectValues, and IObjectRow and IFeatureRow when its table has a shape field, as the
// SQLite provider's plain rows do: it owns a copy of every value it carries (one cell per field; a
// field a search did not fetch reads as VT_EMPTY and takes no value), converted to its field's type
// as it is put (common/field_value.h). Store inserts a row
// not stored yet (its object ID known from then on) or writes the values put or set directly since
// the row was read or last written; the object ID is never written. A row holds its table. Used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "common/plain_feature_row_ops.h"
#include "common/row_layout.h"
#include "common/shape_blob.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"

class PgTable;

class PgRow final
    : public PlainFeatureRowOps<PgRow,
                                ComObject<IFeatureRow, Via<IObjectRow, IFeatureRow>, Via<IStoredRow, IFeatureRow>,
                                          Via<IRowValues, IFeatureRow>, IRowDirectValues>> {
 public:
  // What a new row holds: a buffer nothing (VT_EMPTY), a new row the fields' default values (else
  // VT_NULL), a stored row what Load reads.
  enum class Kind { Buffer, NewRow, Stored };

  explicit PgRow(IUnknown* outer) noexcept : PlainFeatureRowOps(outer) {}

  // A new row of `layout` owned by `table` (held), with one reference. S_OK; E_OUTOFMEMORY (reported
  // against `failingInterface`).
  static HRESULT Make(std::shared_ptr<const RowLayout> layout, PgTable* table, Kind kind, const IID& failingInterface,
                      PgRow** row);
  // Takes row `row` of `result`: the object ID from column 0, each carried field from its column
  // (`columns` by field position, -1 for none), over the values it held (RefillPgFieldValue, its
  // shapes through `shapes`). S_OK; E_OUTOFMEMORY.
  HRESULT Load(const PgResult& result, int row, const std::vector<int>& columns, ShapeFactoryCache& shapes);

  // IRowValues.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  // IStoredRow. Store: as above; kRowDeleted after Delete. Delete: the stored row deleted from its
  // table (E_FAIL for a row not stored yet).
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // IObjectRow and IFeatureRow (common/plain_feature_row_ops.h), on the shape field: Shape hands out
  // the geometry the row holds.
  HRESULT Shape(IImportedGeometry** shape) override;
  LONG ShapeField() const noexcept { return layout_ ? layout_->table->shapeField : -1; }
  bool IsDeleted() const noexcept { return deleted_; }
  // IRowDirectValues. SetValueDirect: the value, converted, without the editable check; Store
  // writes it as a put value (the object-ID cell is set, never written). SetObjectID: the object-ID
  // cell, and the object ID of a row not stored yet.
  HRESULT SetValueDirect(LONG position, VARIANT value) override;
  HRESULT SetObjectID(LONG oid) override;

  // The values by field position, for the table's writes.
  std::span<const Variant> Cells() const noexcept { return cells_; }
  const RowLayout& Layout() const noexcept { return *layout_; }

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  // kRowDeleted, or E_FAIL outside the fields or for a field the row does not carry; reported.
  HRESULT CheckPosition(LONG position, const IID& failingInterface) const;
  // Sets the cell at `position` to `value` converted, marked as changed when `marked`.
  HRESULT SetCell(LONG position, const VARIANT& value, bool marked, const IID& failingInterface);
  PgTable* Owner() const noexcept;

  std::shared_ptr<const RowLayout> layout_;
  InterfacePtr<IRowTable> table_;  // the owning PgTable
  std::vector<Variant> cells_;
  std::vector<uint8_t> changed_;  // 1 for a value put or set directly since the row was read or written
  LONG oid_ = -1;
  bool stored_ = false;
  bool deleted_ = false;
  bool idPreset_ = false;  // not stored, its object ID given by SetObjectID
};
