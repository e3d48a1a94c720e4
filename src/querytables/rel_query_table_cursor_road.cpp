// RelQueryTable: the in-memory road, through a relationship query cursor: the prototype cursor of
// the joined fields and the cursor of every in-memory search.
#include "com/class_ids.h"
#include "ole/task_memory.h"
#include "querytables/rel_query_table.h"
#include "wendle/bstring.h"

// Fills joinedFields_ and fieldMap_ from a cursor that is set up without a key index and never
// prepared. A failure at any step returns early with joinedFields_ unchanged; while that is empty,
// BuildDatabaseJoin answers E_FAIL.
void RelQueryTable::BuildJoinFields() {
  InterfacePtr<IRelQueryCursorSetup> cursor;
  if (FAILED(cursor.CreateInstance(CLSID_RelQueryCursor, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(cursor->Init(relationshipClass_.Get(), nullptr, sourceTable_.Get(), destinationTable_.Get(), VARIANT_FALSE,
                          sourceFilter_.Get(), sourceSelection_.Get(), BString(destinationFields_), hasOid_,
                          static_cast<IRowTable*>(this), keepUnmatched_, batchLimit_)))
    return;
  InterfacePtr<IFieldList> fields;
  auto rows = InterfacePtr<IRowCursor>::ConstructQuery(cursor);
  if (!rows || FAILED(rows->Fields(fields.Reset()))) return;
  // The map is taken before the field list is stored, so a failure here does not leave new fields
  // beside an old map.
  if (FAILED(TakeFieldMap(cursor.Get()))) return;
  joinedFields_ = std::move(fields);
}

HRESULT RelQueryTable::TakeFieldMap(IRelQueryCursorSetup* cursor) {
  LONG* map = nullptr;
  LONG count = 0;
  HRESULT hr = cursor->GetFieldMap(&map, &count);
  if (SUCCEEDED(hr)) {
    try {
      // A null map gives an empty range whatever the count says. The catch keeps bad_alloc from
      // skipping the CoTaskMemFree below, which also accepts null.
      fieldMap_.assign(map, map + (map ? count : 0));
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  CoTaskMemFree(map);
  return hr;
}


HRESULT RelQueryTable::SearchInMemory(IRowFilter* filter, const VARIANT& oids, VARIANT_BOOL recycling,
                                      IRowCursor** cursor) {
  InterfacePtr<IRelQueryCursorSetup> made;
  HRESULT hr = made.CreateInstance(CLSID_RelQueryCursor, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return E_FAIL;
  HRESULT last = made->Init(relationshipClass_.Get(), keyIndex_.Get(), sourceTable_.Get(), destinationTable_.Get(),
                            recycling, sourceFilter_.Get(), sourceSelection_.Get(), BString(destinationFields_),
                            hasOid_, static_cast<IRowTable*>(this), keepUnmatched_, batchLimit_);
  // `last` is the newest step's code and `answer` the newest failure. If Prepare gives S_FALSE,
  // the map is not taken and `answer` stays S_OK.
  HRESULT answer = FAILED(last) ? last : S_OK;
  if (SUCCEEDED(last)) {
    last = made->Prepare(filter);
    if (FAILED(last)) answer = last;
    if (last == S_OK && FAILED(last = TakeFieldMap(made.Get()))) answer = last;
  }
  // The ID list applies only to a search without a filter; VT_NULL means that no list was given.
  if (oids.vt != VT_NULL && !filter && FAILED(last = made->SetIdList(oids))) answer = last;
  // Reached after failures too, so a failure code can come with a cursor that the caller has to
  // release.
  made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
  return answer;
}

