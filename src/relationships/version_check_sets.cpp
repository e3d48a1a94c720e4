/*
 * Gives the version checks their small building blocks: reading and testing sets of object IDs,
 * running through row cursors, and building the where clauses that find rows by key. For a key
 * search, ObjectKeyList turns object IDs into an IN list, reading the key field through
 * RowsWithKey when the keys are not the IDs themselves, and KeyWhere joins that list to a field
 * name. The functions keep no state between calls. Those that collect IDs append to the caller's
 * array, so an array can be filled from several sources but must be emptied by the caller when a
 * fresh result is needed.
 */
#include "relationships/version_check_sets.h"

#include "com/class_ids.h"
#include "interfaces/rows.h"
#include "relationships/key_clauses.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

// The letters of BuildItemSet do not match those of the methods: B, for example, leads to RowSetE
// and D to RowSetB. Any change here has to be checked pair by pair.
HRESULT ItemSet(IConnectivityBuildItem* item, BuildItemSet which, IObjectIdSet** set) {
  if (!item || !set) return E_POINTER;
  *set = nullptr;
  switch (which) {
    case BuildItemSet::A: return item->RowSetA(set);
    case BuildItemSet::B: return item->RowSetE(set);
    case BuildItemSet::C: return item->RowSetF(set);
    case BuildItemSet::D: return item->RowSetB(set);
    case BuildItemSet::E: return item->RowSetG(set);
    case BuildItemSet::F: return item->RowSetH(set);
    case BuildItemSet::G: return item->RowSetI(set);
    case BuildItemSet::H: return item->RowSetJ(set);
    case BuildItemSet::I: return item->ConflictRowIds(set);
    case BuildItemSet::J: return item->RowSetK(set);
    case BuildItemSet::K: return item->RowSetL(set);
    case BuildItemSet::L: return item->RowSetM(set);
    case BuildItemSet::M: return item->RowSetN(set);
    case BuildItemSet::N: return item->RowSetO(set);
  }
  // Reached only by a value outside the enumeration, such as a cast integer; `*set` is null then.
  return E_INVALIDARG;
}

HRESULT AppendIds(IObjectIdSet* set, BaseArray<LONG>* ids) {
  if (!set || !ids) return E_POINTER;
  // The set keeps its own reading position, so it is rewound first; otherwise IDs already read by
  // someone else would be missed. The position is left at the end afterwards.
  HRESULT hr = set->Reset();
  if (FAILED(hr)) return hr;
  LONG id = -1;
  while ((hr = set->Next(&id)) == S_OK) ids->Add(id);
  // The loop ends with S_FALSE at the end of the set, which becomes S_OK here. After a failure the
  // IDs read before it remain in `ids`.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT NewIdSet(InterfacePtr<IObjectIdSet>* set) {
  return set->CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER);
}

HRESULT SubFieldFilter(const String& subFields, InterfacePtr<IRowFilter>* filter) {
  if (FAILED(filter->CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED((*filter)->SetSubFields(BString(subFields))))
    return E_FAIL;
  return S_OK;
}

HRESULT ObjectIdFieldName(IRowTable* table, String* name) {
  BString text;
  if (!table || FAILED(table->OIDFieldName(&text))) return E_FAIL;
  *name = TextOf(text);
  return S_OK;
}

// The IDs 4, 7 and 9 give "IN ( 4, 7, 9 )": only the entries after the first bring a comma. An
// empty array gives brackets with nothing between them, which is not usable SQL, so callers must
// handle that case, as ObjectKeyList does through `listed`.
String ObjectIdInList(const BaseArray<LONG>& ids) {
  String list(u"IN ( ");
  for (int32_t i = 0; i < ids.count; ++i) {
    String id;
    id.Format(i ? u", %d" : u"%d", ids[i]);
    list += id;
  }
  return list + u" )";
}

HRESULT AppendRowIds(IRowCursor* rows, BaseArray<LONG>* ids) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  // A null row ends the walk just as the end of the cursor does, and both answer S_OK.
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    LONG oid = -1;
    if (FAILED(row->OID(&oid))) return E_FAIL;
    ids->Add(oid);
  }
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT RowsIntoObjectSet(IRowCursor* rows, InterfacePtr<IObjectSet>* set) {
  if (FAILED(set->CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row)
    if (FAILED((*set)->Add(row.Get()))) return E_FAIL;
  return FAILED(hr) ? E_FAIL : S_OK;
}

// `*contains` is written on every path and is false when the search fails. Any success code from
// Find becomes S_OK, so only the flag tells whether the ID was there.
HRESULT Contains(IObjectIdSet* set, LONG id, bool* contains) {
  VARIANT_BOOL found = VARIANT_FALSE;
  const HRESULT hr = set->Find(id, &found);
  *contains = SUCCEEDED(hr) && found != VARIANT_FALSE;
  return FAILED(hr) ? hr : S_OK;
}

// Stops at the first set that holds the ID or fails, so later sets are not asked. The sets must
// not be null, as each is used without a test.
HRESULT AnyContains(std::initializer_list<IObjectIdSet*> sets, LONG id, bool* contains) {
  *contains = false;
  for (IObjectIdSet* set : sets)
    if (const HRESULT hr = Contains(set, id, contains); FAILED(hr) || *contains) return hr;
  return S_OK;
}

HRESULT ItemOf(IRowTable* table, InterfacePtr<IConnectivityBuildItem>* item) {
  return FAILED(item->QueryFrom(table)) ? E_FAIL : S_OK;
}

// With `listed` true the clause is the key field followed by the IN list, such as PARENT IN ( 4, 7
// ). With no keys to list, the clause asks for negative object IDs instead, which keeps the
// statement valid where an empty list would not be.
String KeyWhere(IRowTable* table, const BString& field, const String& list, bool listed, const String& oidField) {
  const auto quoter = SqlNameQuoter::ForDataset(table);
  return listed ? quoter.Identifier(TextOf(field).View()) + u" " + list : quoter.Identifier(oidField.View()) + u" < 0";
}

HRESULT RowsWithKey(IRowTable* table, const BaseArray<LONG>& ids, const BString& field,
                    InterfacePtr<IRowCursor>* rows) {
  String oidField, subFields;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(ObjectIdFieldName(table, &oidField))) return E_FAIL;
  // Only the object ID and the key field are fetched. Code reading other fields of these rows
  // would need them added here.
  subFields.Format(u"%s , %s", oidField, TextOf(field));
  if (FAILED(SubFieldFilter(subFields, &filter))) return E_FAIL;
  return SearchByObjectIds(table, IdSpan(ids), filter.Get(), rows->Reset());
}

HRESULT AppendKeyIds(IRowCursor* rows, LONG index, BaseArray<LONG>* ids) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    Variant key, id;
    if (FAILED(row->GetValue(index, &key))) return E_FAIL;
    // Null keys are skipped, and so are keys that do not convert to a 32-bit integer: the text
    // "12" adds 12, while "abc" or 3000000000 adds nothing and is no error. Equal keys are added
    // once for each row.
    if (key.vt != VT_NULL && SUCCEEDED(VariantChangeType(&id, &key, 0, VT_I4))) ids->Add(id.lVal);
  }
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Builds the IN list of the keys of the given objects and says in `*listed` whether there is
// anything in it; KeyWhere takes both. `keyMap` may be null; otherwise it receives the object ID
// under the text of each key.
HRESULT ObjectKeyList(IRowTable* table, const BaseArray<LONG>& ids, bool keysAreIds, const BString& keyField,
                      LONG keyIndex, String* list, bool* listed, StringHash<LONG>* keyMap) {
  // When the keys are the object IDs no table is read, and `keyMap` is left untouched even if one
  // was passed.
  if (keysAreIds) {
    *list = ObjectIdInList(ids);
    *listed = ids.count > 0;
    return S_OK;
  }
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IObjectSet> objects;
  if (FAILED(RowsWithKey(table, ids, keyField, &rows)) ||
      FAILED(objects.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)))
    return E_FAIL;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    // Each row goes into the set even without a map, because KeyInListClause below reads the keys
    // from the collected rows.
    if (FAILED(objects->Add(row.Get()))) return E_FAIL;
    if (!keyMap) continue;
    String key;
    LONG oid = -1;
    const HRESULT read = KeyValueTextUnquoted(row.Get(), keyIndex, &key);
    if (FAILED(read) || FAILED(row->OID(&oid))) return E_FAIL;
    // A read that succeeds with another code than S_OK gives no map entry, but the row stays in
    // the set.
    if (read == S_OK) keyMap->Set(key.c_str(), oid);
  }
  if (FAILED(hr)) return E_FAIL;
  hr = KeyInListClause(objects.Get(), keyIndex, list);
  *listed = hr == S_OK;
  return FAILED(hr) ? E_FAIL : S_OK;
}
