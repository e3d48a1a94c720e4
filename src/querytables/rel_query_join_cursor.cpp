/*
 * Passes on the rows of an inner cursor, each wrapped in a row that reports table_ as its table.
 * Init must supply the inner cursor first. NextRow shares one piece of state between calls, last_,
 * which lets it reuse a wrapper that nobody else holds.
 */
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
  // Asked once here, as the answer decides whether this cursor offers IFeatureRowCursor.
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
  // A wrapper the caller has let go of lets go of its inner row first, so that a recycling inner
  // cursor can refill that row, and is then put over the next one rather than made anew.
  if (last_ && last_->RefCount() != 1) last_ = nullptr;
  auto* wrapper = static_cast<RelQueryJoinRow*>(last_.get());
  if (wrapper) wrapper->ReplaceInner(nullptr);
  InterfacePtr<IStoredRow> innerRow;
  const HRESULT hr = inner_->NextRow(innerRow.Reset());
  // At the end or on failure a reusable wrapper stays in last_ over no row.
  if (hr != S_OK) return hr;
  if (wrapper) {
    wrapper->ReplaceInner(innerRow.Get());
  } else {
    if (!(wrapper = NewComObject<RelQueryJoinRow>())) return E_FAIL;
    last_.reset(wrapper);
    wrapper->Init(innerRow.Get(), table_.Get());
  }
  // This adds the caller's reference to the one in last_. If the count is still 2 at the next
  // call, the caller kept the row and a new wrapper is made; at 1 it is reused.
  return SUCCEEDED(wrapper->InnerUnknown()->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(row))) ? S_OK
                                                                                                           : E_FAIL;
}
