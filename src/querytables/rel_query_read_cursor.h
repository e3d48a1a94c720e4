// RelQueryReadCursor: what the two small cursors of a relationship query table share (the ID-list
// cursor and the database-join cursor): IRowCursor, IFeatureRowCursor (FeatureCursorOps over the
// row operations, answered only when the derived class's HasShapeField says so) and the cursor's
// own set-up interface `Setup`; every write answers E_FAIL and Flush S_FALSE, as nothing is written
// through them. A derived class fills FindField, Fields and NextRow and declares
// `friend FeatureCursorOps<Derived, ...>` through the alias `Ops`. Holds nothing; one thread.
#pragma once

#include "com/object_base.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"

template <class Derived, class Setup>
class RelQueryReadCursor : public FeatureCursorOps<Derived, ComObject<IRowCursor, IFeatureRowCursor, Setup>> {
 public:
  using Ops = FeatureCursorOps<Derived, ComObject<IRowCursor, IFeatureRowCursor, Setup>>;

  // The writes: E_FAIL. Flush: S_FALSE.
  HRESULT UpdateRow(IStoredRow*) override { return E_FAIL; }
  HRESULT DeleteRow() override { return E_FAIL; }
  HRESULT InsertRow(IRowValues*, VARIANT*) override { return E_FAIL; }
  HRESULT Flush() override { return S_FALSE; }

 protected:
  RelQueryReadCursor() : Ops(nullptr) {}
};
