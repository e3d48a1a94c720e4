#include "querytables/rel_query_join_cursor.h"

#include "querytables/rel_query_join_row.h"

HRESULT RelQueryJoinCursor::Create(IRowCursor* innerCursor, IRowTable* table, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  RelQueryJoinCursor* made = NewComObject<RelQueryJoinCursor>();
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  const HRESULT hr = made->Init(innerCursor, table);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT RelQueryJoinCursor::Init(IRowCursor* innerCursor, IRowTable* table) {
  if (!innerCursor) return E_FAIL;
  inner_.Assign(innerCursor);
  table_.Assign(table);
  innerIsFeatureCursor_ = bool(InterfacePtr<IFeatureRowCursor>::ConstructQuery(innerCursor));
  return S_OK;
}

HRESULT RelQueryJoinCursor::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return inner_ ? inner_->FindField(name, position) : E_FAIL;
}

HRESULT RelQueryJoinCursor::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  return inner_ ? inner_->Fields(fields) : E_FAIL;
}

HRESULT RelQueryJoinCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!inner_) return S_FALSE;
  InterfacePtr<IStoredRow> innerRow;
  const HRESULT hr = inner_->NextRow(innerRow.Reset());
  if (hr != S_OK) return hr;
  return FAILED(RelQueryJoinRow::Create(innerRow.Get(), table_.Get(), row)) ? E_FAIL : S_OK;
}
