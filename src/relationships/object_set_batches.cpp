/*
 * Makes object sets and fills them from row cursors; a row the set refuses fails the call, while a
 * failing cursor is just reported through walked.
 */
#include "relationships/object_set_batches.h"

#include "interfaces/rows.h"

HRESULT NewObjectSet(InterfacePtr<IObjectSet>* set) {
  return SUCCEEDED(set->CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ? S_OK : E_FAIL;
}

HRESULT AddRowsTo(IRowCursor* rows, IObjectSet* set, HRESULT* walked) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row)
    if (FAILED(set->Add(row.Get()))) return E_FAIL;
  if (walked) *walked = hr;
  return S_OK;
}
