/*
 * Hands out the table rows for a list of object IDs, searching the table for one slice of the list
 * at a time. Init comes first and copies the IDs; NextRow then drains inner_ and calls
 * FetchNextIdBatch, which moves position_ and replaces inner_. Within a slice the search decides
 * the row order, not the list. An ID repeated inside a slice gives its row once, but again in a
 * later slice: 5, 5, 5 with batch size 2 gives row 5 twice.
 */
#include "querytables/rel_query_id_list_cursor.h"

#include <algorithm>
#include <new>
#include <span>

#include "com/class_ids.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

HRESULT RelQueryIdListCursor::Create(VARIANT ids, IRowTable* table, LONG batchSize, VARIANT_BOOL recycling,
                                     IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  RelQueryIdListCursor* made = NewComObject<RelQueryIdListCursor>();
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  const HRESULT hr = made->Init(ids, table, batchSize, recycling);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT RelQueryIdListCursor::Init(VARIANT ids, IRowTable* table, LONG batchSize, VARIANT_BOOL recycling) {
  if (!table) return E_POINTER;
  // The by-reference flag is dropped, so an array of VT_I4 is accepted either way.
  const VARTYPE type = ids.vt & ~VT_BYREF;
  if ((type & VT_ARRAY) && (type & VT_TYPEMASK) != VT_I4) return E_INVALIDARG;
  // The IDs are gathered in a local first, so running out of memory leaves the members untouched.
  std::vector<LONG> copied;
  try {
    TypedArray array(ids);
    const auto* data = static_cast<const LONG*>(array.Data());
    if (data) copied.assign(data, data + array.Count());
    array.Unaccess();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  ids_.swap(copied);
  table_.Assign(table);
  isFeatureClass_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  // A slice of zero IDs would never move position_ forward.
  batchSize_ = size_t(std::max<LONG>(batchSize, 1));
  recycling_ = recycling;
  position_ = 0;
  inner_ = nullptr;
  return S_OK;
}

HRESULT RelQueryIdListCursor::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  if (inner_) return inner_->FindField(name, position);
  return table_ ? table_->FindField(name, position) : E_FAIL;
}

HRESULT RelQueryIdListCursor::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  if (inner_) return inner_->Fields(fields);
  return table_ ? table_->Fields(fields) : E_FAIL;
}

HRESULT RelQueryIdListCursor::FetchNextIdBatch() {
  if (position_ >= ids_.size()) return S_FALSE;
  BString oidField;
  HRESULT hr = table_->OIDFieldName(&oidField);
  // Returning before position_ moves means that the next call tries the same slice again.
  if (FAILED(hr)) return hr;
  // Five IDs with batch size 2 give the slices 0-1, 2-3 and 4.
  const size_t end = std::min(ids_.size(), position_ + batchSize_);
  InterfacePtr<IRowFilter> filter;
  try {
    const std::span<const LONG> batch(ids_.data() + position_, end - position_);
    position_ = end;
    const String where = TextOf(oidField) + u" IN ( " + SqlIdList(batch) + u")";
    if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = filter->SetWhereClause(BString(where))))
      return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The old cursor goes first, so after a failed search NextRow continues with the next slice and
  // the field calls fall back to the table.
  inner_ = nullptr;
  return table_->Search(filter.Get(), recycling_, inner_.Reset());
}

HRESULT RelQueryIdListCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!table_) return S_FALSE;
  for (;;) {
    if (inner_) {
      const HRESULT hr = inner_->NextRow(row);
      if (*row || FAILED(hr)) return hr;
    }
    // This batch is read (or none was fetched yet): the next one, until the list is exhausted.
    const HRESULT hr = FetchNextIdBatch();
    if (hr != S_OK) return hr;
  }
}
