// ObjectCursor: the update cursor and the insert cursor that an object class hands out when the
// writes of the class must go through its row objects. Creatable (CLSID_ObjectCursor); the class
// makes one and binds it with IObjectCursorInit::Init. In read mode it wraps the table's own search
// cursor and keeps the row last returned, so that this row can be stored (UpdateRow) or deleted
// (DeleteRow) through the cursor; in insert mode it creates a row of the table for each buffer,
// copies the buffer's values into it and stores it. A call the mode does not allow answers
// kCursorWrongMode, reported against IRowCursor. Over a feature class (a table answering
// IGeometryClass) it answers IFeatureRowCursor as well. It holds the table, the search cursor and
// the current row. Used by one thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/cursors.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "schema/feature_cursor_ops.h"

class ObjectCursor final
    : public FeatureCursorOps<ObjectCursor, ComObject<IObjectCursorInit, IRowCursor, IFeatureRowCursor>> {
 public:
  // An unbound cursor: no table, insert mode. Every operation but Init and Flush fails until Init.
  explicit ObjectCursor(IUnknown* outer) noexcept : FeatureCursorOps(outer) {}

  // IObjectCursorInit (interfaces/cursors.h). Reads the table's field count and, in read mode,
  // opens its Search with `filter`, not recycling; on failure the cursor keeps its former binding.
  // A new binding drops the current row.
  HRESULT Init(IRowTable* table, VARIANT_BOOL readMode, IRowFilter* filter) override;

  // IRowCursor. FindField and Fields: the table's answers; E_FAIL before Init.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // Read mode: the search cursor's answer; a row that comes becomes the current row. *row is null
  // first. E_POINTER.
  HRESULT NextRow(IStoredRow** row) override;
  // Read mode: the current row's Store. E_POINTER for null; E_FAIL for any object but the current
  // row (compared by identity), or when there is none.
  HRESULT UpdateRow(IStoredRow* row) override;
  // Read mode: the current row's Delete. E_FAIL when there is none.
  HRESULT DeleteRow() override;
  // Insert mode: a new row of the table receives every value of `buffer` that is not VT_EMPTY (a
  // field that is not editable is passed over) and is stored; `newId` (may be null) receives its
  // object ID as VT_I4. S_OK; E_POINTER for a null buffer; E_FAIL before Init; the first failure
  // of the buffer, the row or the table (nothing is stored then).
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  // S_OK: rows are stored as they are inserted.
  HRESULT Flush() override;

  // IFeatureRowCursor: FeatureCursorOps's, over the operations above.

 private:
  friend FeatureCursorOps;
  // IFeatureRowCursor only over a feature class.
  bool HasShapeField() const noexcept { return hasFeatures_; }
  // kCursorWrongMode, reported against IRowCursor.
  static HRESULT WrongMode();
  // Copies the buffer's values into `row`, as InsertRow describes.
  HRESULT CopyValues(IRowValues& buffer, IRowValues& row) const;

  InterfacePtr<IStoredRow> currentRow_;
  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowCursor> searchCursor_;
  LONG fieldCount_ = 0;
  bool readMode_ = false;
  bool hasFeatures_ = false;
};

// The object map's creation function: a new ObjectCursor with one reference; null when memory runs out.
ComObjectBase* CreateObjectCursor(IUnknown* outer);
