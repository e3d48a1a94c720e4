// KeyedRelationshipClassBase: relating, finding and unrelating objects, the key searches, the
// look-ups of the relationship objects and enumerators, and the set-wide deletions.

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "relationships/key_clauses.h"
#include "relationships/keyed_relationship_class_base.h"
#include "relationships/object_set_batches.h"
#include "relationships/relationship_enumerator.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// A NULL value, written to clear a foreign key.
VARIANT NullValue() {
  // VariantInit leaves VT_EMPTY, which is not a database NULL, so the type is set to VT_NULL
  // explicitly. Such a value owns nothing and needs no VariantClear.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

// A new object of `clsid` (created as the relationship objects are: in-process, run) as I.
template <class I>
HRESULT CreateHelper(REFCLSID clsid, InterfacePtr<I>* made) {
  // A creation that succeeds but leaves no object counts as a failure, so callers may use *made
  // without testing it again.
  const HRESULT hr = made->CreateInstance(clsid, nullptr, CLSCTX_SERVER_CONTEXTS);
  return SUCCEEDED(hr) && *made ? S_OK : E_FAIL;
}

// A SimpleRelationship of `relationshipClass` and the destination row `row`.
HRESULT NewSimpleRelationship(IRelationshipClassAccess* relationshipClass, IUnknown* row,
                              IRelationshipPair** relationship) {
  // The destination row is enough to stand for the relationship, since it holds the foreign key as
  // well as its own primary key. QueryInterface gives the caller its own reference, and `setup`
  // drops the one it holds on return.
  InterfacePtr<ISimpleRelationshipSetup> setup;
  if (FAILED(CreateHelper(CLSID_SimpleRelationship, &setup))) return E_FAIL;
  auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
  if (FAILED(setup->Init(relationshipClass, values.Get()))) return E_FAIL;
  return setup->QueryInterface(uuidof<IRelationshipPair>(), reinterpret_cast<void**>(relationship));
}

// A SimpleDirectRelationship of the class, both objects and `key` (the foreign key's earlier value).
HRESULT NewDirectRelationship(IRelationshipClassAccess* relationshipClass, IObjectRow* origin,
                              IObjectRow* destination, const VARIANT& key, IRelationshipPair** relationship) {
  InterfacePtr<IDirectRelationshipSetup> setup;
  if (FAILED(CreateHelper(CLSID_SimpleDirectRelationship, &setup))) return E_FAIL;
  setup->Init(relationshipClass, origin, destination);
  // The key goes in through a second interface of the same object, after Init has set the class
  // and both ends.
  auto keySetup = InterfacePtr<IDirectRelationshipKeySetup>::ConstructQuery(setup);
  if (!keySetup || FAILED(keySetup->PutKeyValue(key))) return E_FAIL;
  return setup->QueryInterface(uuidof<IRelationshipPair>(), reinterpret_cast<void**>(relationship));
}

}  // namespace

// ---- Keys of the two objects ----

HRESULT KeyedRelationshipClassBase::OriginKeyText(IObjectRow* origin, String* key) {
  // The test is against S_OK and not FAILED, so an origin without a key (S_FALSE) is reported as
  // an error too. ForeignKeyText differs here: a destination with no key is an ordinary, unrelated
  // one.
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(origin);
  if (!row || KeyValueTextUnquoted(row.Get(), keyIndexes_[0], key) != S_OK)
    return ReportError(kOriginKeyUnavailable, &uuidof<IRelationshipClassAccess>(), nullptr);
  return S_OK;
}

// Hands S_FALSE through when the destination has no foreign key, and callers compare with S_OK to
// catch it. Only real failures are reported as errors.
HRESULT KeyedRelationshipClassBase::ForeignKeyText(IObjectRow* destination, String* key) {
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(destination);
  const HRESULT hr = row ? KeyValueTextUnquoted(row.Get(), keyIndexes_[2], key) : E_FAIL;
  if (FAILED(hr)) return ReportError(kOriginForeignKeyUnavailable, &uuidof<IRelationshipClassAccess>(), nullptr);
  return hr;
}

// Reads the value as stored, not as text, so that a direct relationship can carry the earlier key
// unchanged, NULL included.
HRESULT KeyedRelationshipClassBase::ForeignKeyValue(IObjectRow* destination, VARIANT* value) {
  if (FAILED(destination->GetValue(keyIndexes_[2], value)))
    return ReportError(kOriginForeignKeyUnavailable, &uuidof<IRelationshipClassAccess>(), nullptr);
  return S_OK;
}

// ---- Relating, finding, unrelating ----

HRESULT KeyedRelationshipClassBase::RelateByForeignKey(IObjectRow* a, IObjectRow* b, IRelationshipPair** created,
                                                       IRelationshipPair** replaced) {
  // Relates by writing the origin's key into the destination's foreign key. A destination has one
  // such field, so an earlier relationship is overwritten; `created` describes the new one and
  // `replaced` carries the key that was there before.
  if (!a || !b) return E_INVALIDARG;
  if (!created || !replaced) return E_POINTER;
  *created = *replaced = nullptr;
  InterfacePtr<IObjectRow> origin, destination;
  // The two objects may come in either order; from here on they are told apart as origin and
  // destination.
  OrderRelationshipPair(a, b, origin.Reset(), destination.Reset());
  if (!origin || !destination || FAILED(OpenBothClasses())) return E_FAIL;
  String key;
  // The origin's key is read before anything is written, so an origin without one fails with the
  // destination unchanged.
  HRESULT hr = OriginKeyText(origin.Get(), &key);
  if (FAILED(hr)) return hr;
  // This must be read before SetValueDirect overwrites the field, because `replaced` is built from
  // it at the end. For example, moving a destination from origin 3 to origin 7 writes 7 and keeps
  // 3 in oldKey.
  Variant oldKey;
  if (FAILED(hr = ForeignKeyValue(destination.Get(), &oldKey))) return hr;
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(destination);
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(destination);
  if (!direct || !storage) return E_FAIL;
  // The key is written as text whatever the type of the field, and the row is then stored through
  // its class.
  if (FAILED(hr = direct->SetValueDirect(keyIndexes_[2], Variant(key.c_str())))) return hr;
  if (FAILED(hr = storage->WriteThroughClass())) return hr;
  if (FAILED(NewSimpleRelationship(this, destination.Get(), created))) return E_FAIL;
  return NewDirectRelationship(this, origin.Get(), destination.Get(), oldKey, replaced);
}

HRESULT KeyedRelationshipClassBase::RelateObjects(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) {
  // The earlier key is of no interest to this caller, so the `replaced` object is released on
  // return.
  InterfacePtr<IRelationshipPair> replaced;
  return RelateByForeignKey(a, b, relationship, replaced.Reset());
}

// Compares the two keys as unquoted text and searches nothing. With origin key 7, a destination
// holding 7 gives S_OK and a relationship; one holding 9, or no key, gives S_FALSE and a null
// result.
HRESULT KeyedRelationshipClassBase::FindRelationship(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) {
  if (!relationship) return E_POINTER;
  *relationship = nullptr;
  InterfacePtr<IObjectRow> origin, destination;
  OrderRelationshipPair(a, b, origin.Reset(), destination.Reset());
  if (!origin || !destination || FAILED(OpenBothClasses())) return E_FAIL;
  String key, foreignKey;
  HRESULT hr = OriginKeyText(origin.Get(), &key);
  if (FAILED(hr)) return hr;
  // S_FALSE leaves here as well, so a destination without a foreign key is answered as not
  // related.
  if ((hr = ForeignKeyText(destination.Get(), &foreignKey)) != S_OK) return hr;
  if (!(foreignKey == key)) return S_FALSE;  // related to another origin
  return SUCCEEDED(NewSimpleRelationship(this, destination.Get(), relationship)) ? S_OK : E_FAIL;
}

// Clears the foreign key only if it holds this origin's key. Unrelating origin 7 from a
// destination that holds 9 returns S_FALSE and writes nothing.
HRESULT KeyedRelationshipClassBase::UnrelateByForeignKey(IObjectRow* a, IObjectRow* b, IRelationshipPair** removed) {
  if (!removed) return E_POINTER;
  *removed = nullptr;
  if (FAILED(OpenBothClasses())) return E_FAIL;
  InterfacePtr<IObjectRow> origin, destination;
  OrderRelationshipPair(a, b, origin.Reset(), destination.Reset());
  if (!origin || !destination) return E_FAIL;
  String key, foreignKey;
  HRESULT hr = OriginKeyText(origin.Get(), &key);
  if (FAILED(hr)) return hr;
  // The old value is taken before the field is set to NULL, because the `removed` relationship has
  // to carry it. The text read next serves only for the comparison.
  Variant oldKey;
  if (FAILED(hr = ForeignKeyValue(destination.Get(), &oldKey))) return hr;
  if ((hr = ForeignKeyText(destination.Get(), &foreignKey)) != S_OK) return hr;
  if (!(foreignKey == key)) return S_FALSE;  // another origin's key is never cleared
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(destination);
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(destination);
  if (!direct || !storage || FAILED(direct->SetValueDirect(keyIndexes_[2], NullValue())) ||
      FAILED(storage->WriteThroughClass()))
    return E_FAIL;
  return NewDirectRelationship(this, origin.Get(), destination.Get(), oldKey, removed);
}

HRESULT KeyedRelationshipClassBase::UnrelateObjects(IObjectRow* a, IObjectRow* b) {
  InterfacePtr<IRelationshipPair> removed;
  return UnrelateByForeignKey(a, b, removed.Reset());
}

// ---- Key searches ----

HRESULT KeyedRelationshipClassBase::SearchClass(IObjectClassSchema* endClass, const String& where,
                                                IRowCursor** cursor) {
  // Expects a finished WHERE clause with its names already quoted. Each failure on the way, from a
  // class that is no row table to the search itself, comes back as E_FAIL.
  auto table = InterfacePtr<IRowTable>::ConstructQuery(endClass);
  InterfacePtr<IRowFilter> filter;
  if (!table || FAILED(CreateHelper(CLSID_QueryFilter, &filter)) || FAILED(filter->SetWhereClause(BString(where))) ||
      FAILED(table->Search(filter.Get(), VARIANT_FALSE, cursor)))
    return E_FAIL;
  return S_OK;
}

// Builds the clause from a field name and a predicate that brings its own operator: a key field
// with "= 7" becomes the quoted field name followed by "= 7". An IN list fits in the same place.
HRESULT KeyedRelationshipClassBase::SearchByKey(bool origin, bool noKey, const String& keyField,
                                                const String& predicate, IRowCursor** cursor) {
  if (!cursor) return E_FAIL;
  *cursor = nullptr;
  InterfacePtr<IObjectClassSchema> endClass;
  if (FAILED(origin ? OpenOriginClass(endClass.Reset()) : OpenDestClass(endClass.Reset()))) return E_FAIL;
  // The quoter is made from the class being searched, so names are quoted in the way its dataset
  // expects.
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(endClass.Get());
  String where;
  // Without a key there is no predicate to use. Asking for OIDs below zero keeps the path the same
  // and still yields a cursor; `keyField` and `predicate` are ignored.
  if (noKey) {
    BString oidField;
    if (FAILED(endClass->OIDFieldName(&oidField))) return E_FAIL;
    where = quoter.Identifier(TextOf(oidField).View()) + u" < 0";
  } else {
    where = quoter.Identifier(keyField.View()) + u" " + predicate;
  }
  return SearchClass(endClass.Get(), where, cursor);
}

HRESULT KeyedRelationshipClassBase::SearchOriginByPrimaryKey(bool noKey, const String& predicate,
                                                             IRowCursor** cursor) {
  return SearchByKey(true, noKey, TextOf(originPrimaryKey_), predicate, cursor);
}
HRESULT KeyedRelationshipClassBase::SearchDestinationByPrimaryKey(bool noKey, const String& predicate,
                                                                  IRowCursor** cursor) {
  return SearchByKey(false, noKey, TextOf(destPrimaryKey_), predicate, cursor);
}
HRESULT KeyedRelationshipClassBase::SearchDestinationByForeignKey(bool noKey, const String& predicate,
                                                                  IRowCursor** cursor) {
  return SearchByKey(false, noKey, TextOf(originForeignKey_), predicate, cursor);
}
// The relationships have no table of their own: their rows are the destination rows. noKey is
// fixed to false here and in the primary key search below, so callers must deal with a missing key
// before calling.
HRESULT KeyedRelationshipClassBase::SearchRelationshipRowsByForeignKey(const String& predicate, IRowCursor** cursor) {
  return SearchByKey(false, false, TextOf(originForeignKey_), predicate, cursor);
}
HRESULT KeyedRelationshipClassBase::SearchRelationshipRowsByPrimaryKey(const String& predicate, IRowCursor** cursor) {
  return SearchByKey(false, false, TextOf(destPrimaryKey_), predicate, cursor);
}

// ---- IRelationshipLookup ----

HRESULT KeyedRelationshipClassBase::RowKeys(IRowValues* row, BSTR* originKey, BSTR* destinationKey) {
  // Reads both keys from one destination row. A key that is missing leaves its output null and the
  // method still returns S_OK.
  if (!originKey || !destinationKey) return E_POINTER;
  *originKey = *destinationKey = nullptr;
  auto stored = InterfacePtr<IStoredRow>::ConstructQuery(row);
  if (!stored) return E_FAIL;
  // The order matches `outs`: the origin's key is the row's foreign key (index 2), the
  // destination's key its own primary key (index 1).
  const LONG indexes[2] = {keyIndexes_[2], keyIndexes_[1]};
  BSTR* outs[2] = {originKey, destinationKey};
  for (int i = 0; i < 2; ++i) {
    String text;
    // Unlike the comparisons above, which use KeyValueTextUnquoted, this asks KeyValueText
    // directly, with its flag set to true.
    const HRESULT hr = KeyValueText(stored.Get(), indexes[i], true, &text);
    if (FAILED(hr)) return E_FAIL;
    if (hr == S_OK && FAILED(HandOutText(text, outs[i]))) return E_FAIL;
  }
  return S_OK;
}

// Finds the object at one end by its key. It returns S_OK even when no row is found and writes
// *object only for a row that is, so the caller must set *object to null first to tell the two
// apart.
HRESULT KeyedRelationshipClassBase::ObjectOfKey(bool origin, IRelationshipPair* relationship, BSTR key,
                                                IObjectRow** object) {
  if (!relationship || !object) return E_POINTER;
  // The key goes into the clause as it is given, so it must already be in the form the SQL needs:
  // "7" becomes "= 7". A null key leaves the predicate empty and selects the OID search through
  // `!key`.
  const String predicate = key ? String(u"= ") + TextOf(key) : String();
  InterfacePtr<IRowCursor> cursor;
  const HRESULT hr = origin ? SearchOriginByPrimaryKey(!key, predicate, cursor.Reset())
                            : SearchDestinationByPrimaryKey(!key, predicate, cursor.Reset());
  if (FAILED(hr) || !cursor) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  if (cursor->NextRow(row.Reset()) == S_OK && row)
    row->QueryInterface(uuidof<IObjectRow>(), reinterpret_cast<void**>(object));
  return S_OK;
}

HRESULT KeyedRelationshipClassBase::OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) {
  return ObjectOfKey(true, relationship, key, object);
}
HRESULT KeyedRelationshipClassBase::DestinationObjectOf(IRelationshipPair* relationship, BSTR key,
                                                        IObjectRow** object) {
  return ObjectOfKey(false, relationship, key, object);
}

// Only the origin class is compared. An object of any other class sets *origin to false and is
// treated as a destination, without a check against the destination class.
HRESULT KeyedRelationshipClassBase::IsOriginObject(IObjectRow* object, bool* origin) {
  InterfacePtr<IObjectClassSchema> objectClass;
  LONG classId = -1;
  if (!object || FAILED(object->Class(objectClass.Reset())) || !objectClass ||
      FAILED(objectClass->ObjectClassID(&classId)))
    return E_FAIL;
  *origin = classId == originClassId_;
  return S_OK;
}

// Both classes are opened first because that resolves the key indexes used below. An origin is
// looked up by index 0; for a destination the caller chooses between 1, to find its own row, and
// 2, to reach its origin. S_FALSE, for an object without a key, is passed on.
HRESULT KeyedRelationshipClassBase::SideAndKeyPredicate(IObjectRow* object, int destinationKey, bool* origin,
                                                    String* predicate) {
  if (FAILED(OpenBothClasses()) || FAILED(IsOriginObject(object, origin))) return E_FAIL;
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
  const HRESULT hr = row ? KeyEqualsClause(row.Get(), keyIndexes_[*origin ? 0 : destinationKey], predicate) : E_FAIL;
  return FAILED(hr) ? E_FAIL : hr;
}

HRESULT KeyedRelationshipClassBase::RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  bool origin = false;
  String predicate;
  const HRESULT hr = SideAndKeyPredicate(object, 1 /* DestPrimaryKey */, &origin, &predicate);
  // Here an object without a key ends the search: the caller gets S_FALSE and null rows, where
  // RelatedObjectsOf would return a set.
  if (hr != S_OK) return hr;
  // An origin with key 7 finds the destination rows whose foreign key is 7. A destination finds
  // its own row by primary key, whether or not that row has a foreign key.
  return origin ? SearchRelationshipRowsByForeignKey(predicate, rows)
                : SearchRelationshipRowsByPrimaryKey(predicate, rows);
}

HRESULT KeyedRelationshipClassBase::RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  bool origin = false;
  // The side is taken from the first object, so the set must not be empty or mix classes.
  // SideOfSet leaves the set rewound for the key list built next.
  if (!objects || FAILED(OpenBothClasses()) || FAILED(SideOfSet(objects, &origin))) return E_FAIL;
  String list;
  const HRESULT hr = KeyInListClause(objects, keyIndexes_[origin ? 0 : 1], &list);
  if (FAILED(hr)) return E_FAIL;
  // S_FALSE must be returned before the searches, which have no way to express a missing key. The
  // caller then finds `rows` null.
  if (hr == S_FALSE) return S_FALSE;
  return origin ? SearchRelationshipRowsByForeignKey(list, rows) : SearchRelationshipRowsByPrimaryKey(list, rows);
}

HRESULT KeyedRelationshipClassBase::RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) {
  if (!relationships) return E_POINTER;
  *relationships = nullptr;
  // The enumerator gets this class along with the object; a null object is refused here before one
  // is created.
  return object ? RelationshipEnumerator::Create(this, object, relationships) : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) {
  if (!relationships) return E_POINTER;
  *relationships = nullptr;
  return objects ? RelationshipEnumerator::Create(this, objects, relationships) : E_FAIL;
}

// ---- Set-wide deletions ----

HRESULT KeyedRelationshipClassBase::NotifyRelationshipDelete(IStoredRow* row) {
  // The notification needs a relationship object, so one is made from the row for the length of
  // the call. The row must still hold its foreign key at this point.
  InterfacePtr<IRelationshipPair> relationship;
  if (FAILED(NewSimpleRelationship(this, row, relationship.Reset()))) return E_FAIL;
  return BeforeRelationshipDelete(relationship.Get());
}

// Works in two steps: each row is announced, cleared and collected, and the whole set is stored
// with one call after the cursor has run out. An error in the loop returns before that store call
// is reached.
HRESULT KeyedRelationshipClassBase::ClearForeignKeys(IRowCursor* rows) {
  InterfacePtr<IObjectSet> changed;
  if (!rows || FAILED(CreateHelper(CLSID_ObjectSet, &changed))) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  // `hr` keeps the result of the cursor and `rowHr` that of the work on a row. That way the test
  // after the loop can tell a cursor that failed from one that simply ended.
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    // The notification comes before the key is cleared, so its receiver sees the relationship as
    // it was. If it fails, the deletion stops with that error.
    HRESULT rowHr = NotifyRelationshipDelete(row.Get());
    if (FAILED(rowHr)) return rowHr;
    auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(row);
    if (!direct) return E_FAIL;
    if (FAILED(rowHr = direct->SetValueDirect(keyIndexes_[2], NullValue()))) return rowHr;
    if (FAILED(changed->Add(row.Get()))) return E_FAIL;
  }
  if (FAILED(hr)) return E_FAIL;
  LONG count = 0;
  if (FAILED(changed->Count(&count))) return E_FAIL;
  // No rows means nothing to unrelate, which is a success; the destination class is not opened for
  // it.
  if (count == 0) return S_OK;
  InterfacePtr<IObjectClassSchema> destination;
  if (FAILED(OpenDestClass(destination.Reset()))) return E_FAIL;
  auto operations = InterfacePtr<IClassSetOperations>::ConstructQuery(destination);
  // Rewound so that the store starts at the first of the collected rows.
  changed->Reset();
  return operations && SUCCEEDED(operations->StoreSetWithMessages(changed.Get())) ? S_OK : E_FAIL;
}

// For an origin this clears the foreign key of every destination that holds its key; for a
// destination it clears only the rows found by its own primary key. S_FALSE means the object has
// no key to search by.
HRESULT KeyedRelationshipClassBase::UnrelateAllOf(IObjectRow* object) {
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = RelationshipRowsForObject(object, rows.Reset());
  if (FAILED(hr)) return E_FAIL;
  if (hr == S_FALSE) return S_FALSE;
  return SUCCEEDED(ClearForeignKeys(rows.Get())) ? S_OK : E_FAIL;
}

HRESULT KeyedRelationshipClassBase::UnrelateAllOfSet(IObjectSet* objects) {
  LONG count = 0;
  if (!objects || FAILED(objects->Reset()) || FAILED(objects->Count(&count))) return E_FAIL;
  // An empty set is done at once with S_OK. It has to be caught here, because SideOfSet fails when
  // there is no first object.
  if (count == 0) return S_OK;
  bool anyKey = false;
  // The transaction encloses the whole walk and not each batch, so the batches belong to one unit
  // of work.
  const HRESULT walked = InOneTransaction([&] {
    return ForEachBatch(objects, [&](IObjectSet* batch) -> HRESULT {
      InterfacePtr<IRowCursor> rows;
      const HRESULT hr = RelationshipRowsForObjectSet(batch, rows.Reset());
      if (FAILED(hr)) return E_FAIL;
      // A batch without keys counts as success, so that the walk goes on to the next; `anyKey`
      // remembers the difference for the final result.
      if (hr == S_FALSE) return S_OK;
      // Set when a batch had keys to search by, even if no rows matched them. With three batches
      // of which only the second has keys the method returns S_OK; with none it returns S_FALSE.
      anyKey = true;
      return SUCCEEDED(ClearForeignKeys(rows.Get())) ? S_OK : E_FAIL;
    });
  });
  if (FAILED(walked)) return E_FAIL;
  return anyKey ? S_OK : S_FALSE;
}
