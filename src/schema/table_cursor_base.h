// TableCursorBase: what the library's read-only walkers over the rows of one table share when they
// hand the rows out as a cursor (the sorted-row cursor of TableSort, the walkers over a selection's
// members). It answers IRowCursor always and IFeatureRowCursor only when the table is a feature
// class (it answers IGeometryClass); the field lookup and field list are the table's, the feature
// operations are FeatureCursorOps's over the row operations, and InsertRow answers E_FAIL, Flush
// S_FALSE. A derived class fills NextRow, UpdateRow and DeleteRow. It holds its table. Not created
// by itself; one thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"

class TableCursorBase : public FeatureCursorOps<TableCursorBase, ComObject<IRowCursor, IFeatureRowCursor>> {
 public:
  // The table's.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // E_FAIL: nothing is inserted.
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  // S_FALSE.
  HRESULT Flush() override;

 protected:
  TableCursorBase() : FeatureCursorOps(nullptr) {}
  // The rows come from `table` (held); IFeatureRowCursor is answered when it is a feature class.
  void BindTable(IRowTable* table) noexcept;

  InterfacePtr<IRowTable> table_;

 private:
  friend FeatureCursorOps;
  bool HasShapeField() const noexcept { return hasFeatures_; }

  bool hasFeatures_ = false;
};
