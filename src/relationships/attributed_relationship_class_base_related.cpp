// AttributedRelationshipClassBase: the objects related to an object or a set. Each answer takes two
// searches: the relationship rows whose own foreign key is among the sources' keys, then the
// objects of the other class whose primary key is among those rows' other foreign keys. Key texts
// on both sides are KeyValueText's with quoting, so a text key is an SQL literal with its
// apostrophes doubled wherever it is written, and the pairing maps compare the same texts exactly.
#include <utility>

#include "relationships/attributed_relationship_class_base.h"
#include "relationships/key_clauses.h"
#include "relationships/keyed_object_collection.h"
#include "relationships/relationship_guards.h"
#include "schema/sql_text.h"
#include "wendle/hand_out.h"

namespace {

// The position of `name` in `rows`. S_OK; E_FAIL when the cursor lacks it.
HRESULT CursorField(IRowCursor* rows, const String& name, LONG* position) {
  *position = -1;
  return FAILED(rows->FindField(BString(name), position)) || *position == -1 ? E_FAIL : S_OK;
}

// The where clause finding the objects of `objectClass` whose `keyField` is one of `keys` (SQL
// literals): "<key field> in ( k1, k2 )", or the never-true "<object-ID field> < 0" without keys.
// S_OK; E_FAIL when the object-ID field's name cannot be read.
HRESULT KeysInClause(IRowTable* objectClass, const String& keyField, const StringArray& keys, String* where) {
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(objectClass);
  if (keys.Count() > 0) {
    *where = quoter.Identifier(keyField.View()) + u" in ( ";
    for (LONG i = 0; i < keys.Count(); ++i) *where += (i > 0 ? u", " : u"") + keys[i];
    *where += u" )";
    return S_OK;
  }
  BString oidField;
  if (FAILED(objectClass->OIDFieldName(&oidField))) return E_FAIL;
  *where = quoter.Identifier(TextOf(oidField).View()) + u" < 0";
  return S_OK;
}

}  // namespace

// ---- The two searches.

HRESULT AttributedRelationshipClassBase::ReadRelationshipKeys(const SideKeyNames& keys, const String& clause,
                                                              StringArray* ownKeys, StringArray* otherKeys) {
  InterfacePtr<IRowCursor> rows;
  const String subFields = ownKeys ? keys.ownForeignKey + u", " + keys.otherForeignKey : keys.otherForeignKey;
  LONG ownKey = -1, otherKey = -1;
  if (FAILED(SearchWhere(this, FieldName(keys.ownForeignKey) + u" " + clause, subFields, VARIANT_TRUE,
                         rows.Reset())) ||
      (ownKeys && FAILED(CursorField(rows.Get(), keys.ownForeignKey, &ownKey))) ||
      FAILED(CursorField(rows.Get(), keys.otherForeignKey, &otherKey)))
    return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (rows->NextRow(row.Reset()) == S_OK && row) {  // a failing cursor ends the rows, as its end does
    String own, other;
    const HRESULT readOwn = ownKeys ? KeyValueText(row.Get(), ownKey, true, &own) : S_OK;
    const HRESULT readOther = KeyValueText(row.Get(), otherKey, true, &other);
    if (FAILED(readOwn) || FAILED(readOther)) return E_FAIL;
    if (readOwn != S_OK || readOther != S_OK) continue;  // a NULL foreign key relates nothing
    if (ownKeys) ownKeys->Add(own);
    otherKeys->Add(other);
  }
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::SearchRelatedByClause(IObjectClassSchema* otherClass, const SideKeyNames& keys,
                                                               const String& clause, IRowCursor** cursor) {
  if (!cursor) return E_FAIL;
  *cursor = nullptr;
  auto other = InterfacePtr<IRowTable>::ConstructQuery(otherClass);
  if (!other) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    StringArray related;
    String where;
    if (FAILED(ReadRelationshipKeys(keys, clause, nullptr, &related)) ||
        FAILED(KeysInClause(other.Get(), keys.otherPrimaryKey, related, &where)))
      return E_FAIL;
    return SearchWhere(other.Get(), where, String(), VARIANT_FALSE, cursor);
  });
}

HRESULT AttributedRelationshipClassBase::SearchRelatedPairsByClause(IObjectClassSchema* otherClass,
                                                                    const SideKeyNames& keys, const String& clause,
                                                                    StringArray* ownKeys, StringArray* otherKeys,
                                                                    StringHash<LONG>* relatedMap,
                                                                    ObjectRowArray* related) {
  auto other = InterfacePtr<IRowTable>::ConstructQuery(otherClass);
  if (!other || !ownKeys || !otherKeys || !relatedMap || !related) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    InterfacePtr<IRowCursor> found;
    String where;
    LONG primaryKey = -1;
    if (FAILED(ReadRelationshipKeys(keys, clause, ownKeys, otherKeys)) ||
        FAILED(KeysInClause(other.Get(), keys.otherPrimaryKey, *otherKeys, &where)) ||
        FAILED(SearchWhere(other.Get(), where, String(), VARIANT_FALSE, found.Reset())) ||
        FAILED(CursorField(found.Get(), keys.otherPrimaryKey, &primaryKey)))
      return E_FAIL;
    InterfacePtr<IStoredRow> row;
    while (found->NextRow(row.Reset()) == S_OK && row) {
      auto object = InterfacePtr<IObjectRow>::ConstructQuery(row);
      String key;
      const HRESULT read = object ? KeyValueText(object.Get(), primaryKey, true, &key) : E_FAIL;
      if (FAILED(read)) return E_FAIL;
      if (read != S_OK) continue;
      relatedMap->Set(key.c_str(), LONG(related->size()));
      related->push_back(std::move(object));
    }
    return S_OK;
  });
}

HRESULT AttributedRelationshipClassBase::CollectRelatedPairs(IObjectSet* batch, KeyedObjectCollection* collection) {
  if (!batch || !collection) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    InterfacePtr<IObjectClassSchema> otherClass;
    SideKeyNames keys;
    String list;
    StringHash<LONG> sourceMap;
    ObjectRowArray sources;
    HRESULT hr = ObjectSetKeyList(batch, nullptr, otherClass.Reset(), &keys, &list, &sourceMap, &sources);
    if (FAILED(hr)) return E_FAIL;
    if (hr != S_OK) return S_OK;  // no source has a key
    StringArray ownKeys, otherKeys;
    StringHash<LONG> relatedMap;
    ObjectRowArray related;
    if (FAILED(SearchRelatedPairsByClause(otherClass.Get(), keys, list, &ownKeys, &otherKeys, &relatedMap, &related)))
      return E_FAIL;
    for (LONG i = 0; i < ownKeys.Count(); ++i) {
      const LONG* source = sourceMap.Find(ownKeys[i].c_str());
      const LONG* object = relatedMap.Find(otherKeys[i].c_str());
      if (!source || !object) continue;
      if (FAILED(hr = collection->AddPair(sources[size_t(*source)].Get(), related[size_t(*object)].Get()))) return hr;
    }
    return S_OK;
  });
}

// ---- IRelationshipClassAccess and the primary cursor.

HRESULT AttributedRelationshipClassBase::OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) {
  if (!cursor) return E_FAIL;
  *cursor = nullptr;
  if (!sources) return E_FAIL;
  InterfacePtr<IObjectClassSchema> otherClass;
  SideKeyNames keys;
  String list;
  const HRESULT hr = ObjectSetKeyList(sources, nullptr, otherClass.Reset(), &keys, &list);
  if (FAILED(hr)) return E_FAIL;
  if (hr != S_OK) return S_OK;  // no source has a key: no cursor
  return SearchRelatedByClause(otherClass.Get(), keys, list, cursor);
}

HRESULT AttributedRelationshipClassBase::RelatedObjectsOf(IObjectRow* object, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  InterfacePtr<IObjectClassSchema> otherClass;
  SideKeyNames keys;
  String clause;
  const HRESULT hr = ObjectKeyClause(object, nullptr, otherClass.Reset(), &keys, &clause);
  if (FAILED(hr)) return E_FAIL;
  if (hr != S_OK) return S_OK;  // a NULL key: a null set, not an empty one
  InterfacePtr<IRowCursor> rows;
  InterfacePtr<IObjectSet> set;
  // A failing cursor ends the rows collected, as its end does.
  if (FAILED(SearchRelatedByClause(otherClass.Get(), keys, clause, rows.Reset())) || FAILED(NewObjectSet(&set)) ||
      FAILED(AddRowsTo(rows.Get(), set.Get())) || FAILED(set->Reset()))
    return E_FAIL;
  *related = set.Detach();
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) {
  if (!related) return E_POINTER;
  *related = nullptr;
  if (!objects) return E_FAIL;
  InterfacePtr<IObjectSet> set;
  if (FAILED(NewObjectSet(&set))) return E_FAIL;
  const HRESULT hr = ForEachBatch(objects, [&](IObjectSet* batch) -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    if (HRESULT opened = OpenRelatedObjectCursor(batch, rows.Reset()); FAILED(opened)) return opened;
    // No cursor: no source of the batch has a key. A failing cursor ends the batch's rows.
    return rows ? AddRowsTo(rows.Get(), set.Get()) : S_OK;
  });
  if (FAILED(hr)) return hr;
  if (FAILED(set->Reset())) return E_FAIL;
  *related = set.Detach();
  return (*related)->Reset();
}

HRESULT AttributedRelationshipClassBase::OpenRelatedObjectsOfSet(IObjectSet* objects,
                                                                 IRelatedObjectCollector** related) {
  if (!related) return E_FAIL;
  *related = nullptr;
  if (!objects) return E_FAIL;
  InterfacePtr<KeyedObjectCollection> collection;
  collection.Attach(KeyedObjectCollection::Create());
  if (!collection) return ReportError(E_OUTOFMEMORY, &IID_IRelationshipClassAccess, nullptr);
  const HRESULT hr = ForEachBatch(
      objects, [&](IObjectSet* batch) -> HRESULT { return CollectRelatedPairs(batch, collection.Get()); });
  if (FAILED(hr)) return hr;
  collection->Reset();
  *related = collection.Detach();
  return S_OK;
}
