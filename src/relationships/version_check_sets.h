// Helpers of the relationship classes' version checks: the change sets of a class of a version
// workspace named by letter (set A is IConnectivityBuildItem's first operation, set N its
// fourteenth), the IDs of a set read into an array, and ID arrays cut into batches. The base, the
// keyed and the attributed classes call them; they keep no state. The thread that owns the objects.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <span>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/string_hash.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/tables.h"
#include "interfaces/versions.h"
#include "wendle/object_set.h"
#include "wendle/string.h"
#include "wendle/bstring.h"
#include "wendle/string_array.h"

// Object IDs go into one IN list, and to one ReferencedObjectIds call, at most this many at a time.
inline constexpr LONG kReferencedIdsPerBatch = 30;

// The change sets of IConnectivityBuildItem by position.
enum class BuildItemSet { A, B, C, D, E, F, G, H, I, J, K, L, M, N };

// Set `which` of `item` with a new reference. S_OK; the item's failure (*set null); E_POINTER.
HRESULT ItemSet(IConnectivityBuildItem* item, BuildItemSet which, IObjectIdSet** set);

// The IDs of `set` (Reset, then Next while it answers S_OK) appended to `ids` in its order. S_OK;
// the failure of Reset or Next (the IDs read stay appended). Throws as BaseArray does.
HRESULT AppendIds(IObjectIdSet* set, BaseArray<LONG>* ids);

// The key texts of a check in the order first met, each once (a 17-bucket StringHash beside the
// list). Add answers whether the text was new. Throws as StringHash and StringArray do.
struct KeyTextSet {
  bool Add(const String& text) {
    if (seen.Find(text.c_str())) return false;
    seen.Set(text.c_str(), 0);
    texts.Add(text);
    return true;
  }
  StringHash<LONG> seen{17};
  StringArray texts;
};

// A new FIDSet. S_OK; the creation's failure.
HRESULT NewIdSet(InterfacePtr<IObjectIdSet>* set);
// A new QueryFilter reading `subFields`. S_OK; E_FAIL.
HRESULT SubFieldFilter(const String& subFields, InterfacePtr<IRowFilter>* filter);
// The name of the object-ID field of `table`. S_OK; E_FAIL. Throws std::bad_alloc.
HRESULT ObjectIdFieldName(IRowTable* table, String* name);
// "IN ( 5, 9 )" of the IDs, "%d" each. Throws std::bad_alloc.
String ObjectIdInList(const BaseArray<LONG>& ids);
// The object ID of every row of `rows` appended to `ids`. S_OK; E_FAIL when a row or its ID cannot
// be had (those before it stay).
HRESULT AppendRowIds(IRowCursor* rows, BaseArray<LONG>* ids);
// Every row of `rows` added to a new ObjectSet. S_OK; E_FAIL.
HRESULT RowsIntoObjectSet(IRowCursor* rows, InterfacePtr<IObjectSet>* set);
// Whether `set` holds `id`. S_OK; the set's failure.
HRESULT Contains(IObjectIdSet* set, LONG id, bool* contains);
// Whether one of `sets`, asked in order until one holds it, holds `id`. S_OK; a set's failure.
HRESULT AnyContains(std::initializer_list<IObjectIdSet*> sets, LONG id, bool* contains);
// The change sets of `table` (a class or relationship table of the own version workspace). S_OK;
// E_FAIL for a null table or one without IConnectivityBuildItem.
HRESULT ItemOf(IRowTable* table, InterfacePtr<IConnectivityBuildItem>* item);

inline std::span<const LONG> IdSpan(const BaseArray<LONG>& ids) { return {ids.data, size_t(ids.count)}; }

// "<field> <list>" with the field delimited by `table`'s dialect, or the never-true
// "<object-ID field> < 0" when `listed` is false. Throws std::bad_alloc.
String KeyWhere(IRowTable* table, const BString& field, const String& list, bool listed, const String& oidField);
// The rows `ids` of `table` (SearchByObjectIds) reading its object-ID field and `field`. S_OK;
// E_FAIL for the filter; the search's code.
HRESULT RowsWithKey(IRowTable* table, const BaseArray<LONG>& ids, const BString& field, InterfacePtr<IRowCursor>* rows);
// The value at `index` of every row of `rows` converted to a 32-bit integer and appended to `ids`;
// NULL and unconvertible values are passed over. S_OK; E_FAIL when a row or a value cannot be read.
HRESULT AppendKeyIds(IRowCursor* rows, LONG index, BaseArray<LONG>* ids);
// The key list of the objects `ids` of `table`: with `keysAreIds` the IDs themselves
// (ObjectIdInList; listed when there are any); else the rows read (RowsWithKey over `keyField`) and
// KeyInListClause over `keyIndex` (listed when a key was), each row's unquoted key entered into
// `keyMap` (when given) under its object ID, NULL keys left out. S_OK; E_FAIL.
HRESULT ObjectKeyList(IRowTable* table, const BaseArray<LONG>& ids, bool keysAreIds, const BString& keyField,
                      LONG keyIndex, String* list, bool* listed, StringHash<LONG>* keyMap = nullptr);

// Calls `each` (taking a BaseArray<LONG>& and answering an HRESULT) with consecutive batches of at
// most `size` of the `count` IDs at `ids`, each a fresh array; stops at and answers the first
// failure. S_OK without IDs. Throws as BaseArray does.
template <class Each>
HRESULT ForEachIdBatch(const LONG* ids, LONG count, LONG size, Each&& each) {
  for (LONG first = 0; first < count; first += size) {
    BaseArray<LONG> batch(size);
    for (LONG i = first; i < std::min(count, first + size); ++i) batch.Add(ids[i]);
    if (const HRESULT hr = each(batch); FAILED(hr)) return hr;
  }
  return S_OK;
}
