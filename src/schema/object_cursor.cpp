/*
 * Gives access to a table's rows in one of two modes chosen by Init: reading, which walks a search
 * and can store or delete the row last fetched, or inserting, which creates rows from a buffer of
 * values. Row operations called in the wrong mode report an error. NextRow sets currentRow_, and
 * UpdateRow and DeleteRow act on it.
 */
#include "schema/object_cursor.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "wendle/variant.h"

ComObjectBase* CreateObjectCursor(IUnknown* outer) { return CreateComObject<ObjectCursor>(outer); }

HRESULT ObjectCursor::WrongMode() { return ReportError(kCursorWrongMode, &IID_IRowCursor, nullptr); }

HRESULT ObjectCursor::Init(IRowTable* table, VARIANT_BOOL readMode, IRowFilter* filter) {
  if (!table) return E_POINTER;
  InterfacePtr<IFieldList> fields;
  HRESULT hr = table->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  LONG fieldCount = 0;
  if (!fields) return E_FAIL;
  hr = fields->FieldCount(&fieldCount);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> search;
  if (readMode) {
    hr = table->Search(filter, VARIANT_FALSE, search.Reset());
    if (FAILED(hr)) return hr;
    if (!search) return E_FAIL;
  }
  // Members change only from here on, after the steps that can answer a failure, so such an Init
  // leaves the cursor as it was.
  hasFeatures_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  table_.Assign(table);
  fieldCount_ = fieldCount;
  readMode_ = readMode != 0;
  searchCursor_ = std::move(search);
  currentRow_ = nullptr;
  return S_OK;
}

HRESULT ObjectCursor::FindField(BSTR name, LONG* position) {
  return table_ ? table_->FindField(name, position) : E_FAIL;
}

HRESULT ObjectCursor::Fields(IFieldList** fields) { return table_ ? table_->Fields(fields) : E_FAIL; }

HRESULT ObjectCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!readMode_) return WrongMode();
  const HRESULT hr = searchCursor_->NextRow(currentRow_.Reset());
  if (hr == S_OK && currentRow_) {
    currentRow_.AddRef();
    *row = currentRow_.Get();
  }
  return hr;
}

HRESULT ObjectCursor::UpdateRow(IStoredRow* row) {
  if (!readMode_) return WrongMode();
  if (!row) return E_POINTER;
  // The argument only has to be the same COM object as the row last fetched; an earlier row is
  // refused.
  if (!currentRow_ || currentRow_.NotEqualIdentity(row)) return E_FAIL;
  return currentRow_->Store();
}

HRESULT ObjectCursor::DeleteRow() {
  if (!readMode_) return WrongMode();
  if (!currentRow_) return E_FAIL;
  return currentRow_->Delete();
}

HRESULT ObjectCursor::InsertRow(IRowValues* buffer, VARIANT* newId) {
  if (readMode_) return WrongMode();
  if (!table_) return E_FAIL;
  if (!buffer) return E_POINTER;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = table_->CreateRow(row.Reset());
  if (FAILED(hr)) return hr;
  if (!row) return E_FAIL;
  hr = CopyValues(*buffer, *row.Get());
  if (SUCCEEDED(hr)) hr = row->Store();
  if (FAILED(hr)) return hr;
  if (!newId) return S_OK;
  LONG oid = -1;
  hr = row->OID(&oid);
  if (FAILED(hr)) return hr;
  // Frees what the caller's VARIANT held, so it must come in initialized. It stays untouched when
  // the OID cannot be had, although the row is stored by then.
  VariantClear(newId);
  newId->vt = VT_I4;
  newId->lVal = oid;
  return S_OK;
}

HRESULT ObjectCursor::CopyValues(IRowValues& buffer, IRowValues& row) const {
  for (LONG position = 0; position < fieldCount_; ++position) {
    Variant value;
    HRESULT hr = buffer.GetValue(position, &value);
    if (FAILED(hr)) return hr;
    // The new row keeps what CreateRow gave it here, whereas VT_NULL is written. A buffer of 5,
    // empty and 7 leads to writes at positions 0 and 2 only.
    if (value.vt == VT_EMPTY) continue;
    hr = row.PutValue(position, value);
    if (FAILED(hr) && hr != kFieldNotEditable) return hr;
  }
  return S_OK;
}

// Nothing is held back for this call: InsertRow and UpdateRow call Store at once.
HRESULT ObjectCursor::Flush() { return S_OK; }
