/*
 * Runs a relationship class whose relationships are rows of its own table, each holding an origin
 * and a destination foreign key. LoadDefinition sets the foreign-key indexes, but the primary-key
 * indexes stay at -1, so methods that read an object's key open both end classes first. Object
 * keys are turned into SQL conditions, the searches give cursors over matching rows, and finding
 * and deleting build on those. Between the helpers, S_FALSE means that there was no key to search
 * for, which is not a failure.
 */
#include "relationships/attributed_relationship_class_base.h"

#include <utility>

#include "com/class_ids.h"
#include "interfaces/filters.h"
#include "relationships/key_clauses.h"
#include "relationships/relationship_enumerator.h"
#include "relationships/relationship_guards.h"
#include "schema/sql_text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// Any failure as E_FAIL.
HRESULT AsFail(HRESULT hr) noexcept { return FAILED(hr) ? E_FAIL : hr; }

}  // namespace

AttributedRelationshipClassBase::~AttributedRelationshipClassBase() = default;

// Offers the relationship class interfaces first, then the three added here. The casts are needed
// because each base can sit at its own address, so a plain `this` as void* could point at the
// wrong interface. No reference is added here.
void* AttributedRelationshipClassBase::FindAttributedClassInterface(REFIID iid) noexcept {
  if (void* found = FindRelationshipClassInterface(iid)) return found;
  if (iid == IID_IRowTable) return static_cast<IRowTable*>(this);
  if (iid == IID_IClassSetOperations) return static_cast<IClassSetOperations*>(this);
  if (iid == IID_ISchemaLockControl) return static_cast<ISchemaLockControl*>(this);
  return nullptr;
}

// ---- Definition.

HRESULT AttributedRelationshipClassBase::LoadDefinition() {
  InterfacePtr<IWorkspace> workspace;
  BString name;
  if (FAILED(Workspace(workspace.Reset())) || !workspace || FAILED(Name(&name))) return E_FAIL;
  // The definition is read before the fields are looked up, because FindField below needs the
  // foreign-key names.
  if (FAILED(ReadDefinitionRecord(workspace.Get(), name)) || FAILED(ReadFeatureDatasetName(workspace.Get())))
    return E_FAIL;
  LONG origin = -1;
  LONG destination = -1;
  // Both the result and the index are tested, since a lookup can succeed and still leave -1 for a
  // field the table does not have.
  if (FAILED(FindField(originForeignKey_, &origin)) || origin == -1 ||
      FAILED(FindField(destForeignKey_, &destination)) || destination == -1)
    return E_FAIL;
  keyIndexes_[2] = origin;
  keyIndexes_[3] = destination;
  // Slots 0 and 1 are the primary-key fields in the origin and destination classes; slots 2 and 3
  // are the foreign-key fields in this table. The first pair belongs to classes not yet opened
  // here, so any old values are dropped.
  keyIndexes_[0] = keyIndexes_[1] = -1;
  if (FAILED(ReadEndClassNames(workspace.Get()))) return E_FAIL;
  // RelateObjects and FindRelationship query the table's rows for IRelationshipPair, which
  // AttributedRelationship implements.
  SetRelationshipRowClass(CLSID_AttributedRelationship);
  return AsFail(LoadRules(workspace.Get()));
}

// ---- Sides and keys.

String AttributedRelationshipClassBase::FieldName(const BString& name) { return FieldName(TextOf(name)); }

String AttributedRelationshipClassBase::FieldName(const String& name) {
  // Quotes by the rules of this table's dataset, so it suits this table's fields only.
  // FindObjectByKey makes a quoter for the object class instead.
  return SqlNameQuoter::ForDataset(static_cast<IRowTable*>(this)).Identifier(name.View());
}

HRESULT AttributedRelationshipClassBase::SideOf(IObjectRow* object, Side* side) {
  // Must come before originClassId_ and the first two key indexes are read below.
  if (FAILED(OpenBothClasses())) return E_FAIL;
  InterfacePtr<IObjectClassSchema> objectClass;
  LONG classId = -1;
  if (FAILED(object->Class(objectClass.Reset())) || !objectClass || FAILED(objectClass->ObjectClassID(&classId)))
    return E_FAIL;
  // Only the origin's ID is compared. With origin class 5, an object of class 5 is on the origin
  // side and one of class 7 on the destination side; if both ends are class 5, the answer is
  // origin.
  side->origin = classId == originClassId_;
  side->ownKeyIndex = side->origin ? keyIndexes_[0] : keyIndexes_[1];
  return S_OK;
}

AttributedRelationshipClassBase::SideKeyNames AttributedRelationshipClassBase::KeyNamesOf(const Side& side) const {
  SideKeyNames origin{TextOf(originPrimaryKey_), TextOf(originForeignKey_), TextOf(destPrimaryKey_),
                      TextOf(destForeignKey_)};
  // The names are filled in as an origin object sees them. For a destination object each pair is
  // swapped, so ownForeignKey names the field of this table that refers to the given object's
  // side.
  if (!side.origin) {
    std::swap(origin.ownPrimaryKey, origin.otherPrimaryKey);
    std::swap(origin.ownForeignKey, origin.otherForeignKey);
  }
  return origin;
}

HRESULT AttributedRelationshipClassBase::ClassesOf(const Side& side, IObjectClassSchema** ownClass,
                                                   IObjectClassSchema** otherClass) {
  InterfacePtr<IObjectClassSchema> origin, destination;
  if (FAILED(OpenOriginClass(origin.Reset())) || FAILED(OpenDestClass(destination.Reset()))) return E_FAIL;
  // Detach passes the local reference to the caller. A class that was not asked for is released
  // when the locals go.
  if (ownClass) *ownClass = (side.origin ? origin : destination).Detach();
  if (otherClass) *otherClass = (side.origin ? destination : origin).Detach();
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::ObjectKeyClause(IObjectRow* object, IObjectClassSchema** ownClass,
                                                         IObjectClassSchema** otherClass, SideKeyNames* keys,
                                                         String* clause) {
  if (!object || !clause) return E_FAIL;
  Side side;
  // The class pointers are handed out before the key is read, so a caller that asked for them must
  // release them even when a later step fails.
  if (FAILED(SideOf(object, &side)) || FAILED(ClassesOf(side, ownClass, otherClass))) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    if (keys) *keys = KeyNamesOf(side);
    *clause = String();
    String key;
    const HRESULT hr = KeyValueText(object, side.ownKeyIndex, true, &key);
    // A success other than S_OK passes through with an empty clause, so callers can tell an object
    // without a key from a failure. A key of 17 gives "= 17", to which the caller adds the field
    // name.
    if (hr != S_OK) return AsFail(hr);
    *clause = u"= " + key;
    return S_OK;
  });
}

HRESULT AttributedRelationshipClassBase::ObjectSetKeyList(IObjectSet* objects, IObjectClassSchema** ownClass,
                                                          IObjectClassSchema** otherClass, SideKeyNames* keys,
                                                          String* list, StringHash<LONG>* keyMap,
                                                          ObjectRowArray* listed) {
  if (!objects || !list) return E_FAIL;
  InterfacePtr<IUnknown> first;
  // The first member decides the side for the whole set, so all members must belong to the same
  // class. An empty set is a failure here, not S_FALSE.
  if (FAILED(objects->Reset()) || objects->Next(first.Reset()) != S_OK || !first) return E_FAIL;
  auto firstObject = InterfacePtr<IObjectRow>::ConstructQuery(first);
  Side side;
  if (!firstObject || FAILED(SideOf(firstObject.Get(), &side)) || FAILED(ClassesOf(side, ownClass, otherClass)))
    return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    if (keys) *keys = KeyNamesOf(side);
    *list = u"IN ( ";
    LONG count = 0;
    // The walk starts over because finding the side already took the first member.
    if (FAILED(objects->Reset())) return E_FAIL;
    InterfacePtr<IUnknown> member;
    while (objects->Next(member.Reset()) == S_OK) {
      auto object = InterfacePtr<IObjectRow>::ConstructQuery(member);
      String key;
      const HRESULT hr = object ? KeyValueText(object.Get(), side.ownKeyIndex, true, &key) : E_FAIL;
      if (FAILED(hr)) return E_FAIL;
      if (hr != S_OK) continue;  // a NULL key lists nothing
      if (count > 0) *list += u", ";
      *list += key;
      // The map gives each key's position among the listed objects, not in the set. Keys 4, NULL
      // and 9 give "IN ( 4, 9 )", with 4 at 0 and 9 at 1; `listed` holds the same two objects in
      // that order.
      if (keyMap) keyMap->Set(key.c_str(), count);
      if (listed) listed->push_back(object);
      ++count;
    }
    *list += u" )";
    // With S_FALSE the list has empty brackets and must not be put into a condition.
    return count > 0 ? S_OK : S_FALSE;
  });
}

// ---- Searches.

HRESULT AttributedRelationshipClassBase::SearchRelationshipRows(const String* where, IRowCursor** rows) {
  return GuardedAccess([&]() -> HRESULT {
    String clause;
    if (where) {
      clause = *where;
    } else {
      // No condition means no key to search for, not all rows. Stored rows have object IDs of 0 or
      // more, so "< 0" gives the caller a valid cursor that finds nothing.
      BString oidField;
      if (FAILED(OIDFieldName(&oidField))) return E_FAIL;
      clause = FieldName(oidField) + u" < 0";
    }
    return SearchWhere(this, clause, String(), VARIANT_FALSE, rows);
  });
}

HRESULT AttributedRelationshipClassBase::RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  if (!object) return E_FAIL;
  SideKeyNames keys;
  String clause;
  const HRESULT hr = ObjectKeyClause(object, nullptr, nullptr, &keys, &clause);
  if (FAILED(hr)) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    const String where = FieldName(keys.ownForeignKey) + u" " + clause;
    // Only S_OK brings a usable clause. For an object with a NULL key the null pointer selects the
    // empty search, since a foreign key is never NULL and nothing can match.
    return SearchRelationshipRows(hr == S_OK ? &where : nullptr, rows);
  });
}

HRESULT AttributedRelationshipClassBase::RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  if (!objects) return E_FAIL;
  SideKeyNames keys;
  String list;
  // The set counterpart of ObjectKeyClause: keys 4 and 9 lead to one search for rows whose
  // own-side foreign key is "IN ( 4, 9 )".
  const HRESULT hr = ObjectSetKeyList(objects, nullptr, nullptr, &keys, &list);
  if (FAILED(hr)) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    const String where = FieldName(keys.ownForeignKey) + u" " + list;
    return SearchRelationshipRows(hr == S_OK ? &where : nullptr, rows);
  });
}

HRESULT AttributedRelationshipClassBase::FindRelationshipRow(IObjectRow* a, IObjectRow* b, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  InterfacePtr<IObjectRow> origin, destination;
  // The two objects may come in either order; the helper sorts them into origin and destination,
  // so that each key is compared with the right foreign-key field.
  if (!a || !b || FAILED(OrderRelationshipPair(a, b, origin.Reset(), destination.Reset())) ||
      FAILED(OpenBothClasses()))
    return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    String originKey, destinationKey;
    // Both keys are needed to name one relationship, so a NULL key is a failure here, unlike in
    // the searches for one side. Keys 17 and 42 give a condition that asks for 17 in the origin
    // field and 42 in the destination field.
    if (KeyValueText(origin.Get(), keyIndexes_[0], true, &originKey) != S_OK ||
        KeyValueText(destination.Get(), keyIndexes_[1], true, &destinationKey) != S_OK)
      return E_FAIL;
    String where;
    where.Format(u"%s = %s AND %s = %s", FieldName(originForeignKey_), originKey, FieldName(destForeignKey_),
                 destinationKey);
    InterfacePtr<IRowCursor> rows;
    if (FAILED(SearchRelationshipRows(&where, rows.Reset()))) return E_FAIL;
    // S_OK with a null row means that the objects are not related, so callers must test the row
    // too. When several rows match, the first one is returned.
    return FAILED(rows->NextRow(row)) ? E_FAIL : S_OK;
  });
}

HRESULT AttributedRelationshipClassBase::FindObjectByKey(IRowValues* row, LONG foreignKeyIndex, const BString& keyField,
                                                         IObjectClassSchema* objectClass, IObjectRow** object) {
  if (!object) return E_FAIL;
  *object = nullptr;
  auto stored = InterfacePtr<IStoredRow>::ConstructQuery(row);
  if (!stored || !objectClass) return E_FAIL;
  return GuardedAccess([&]() -> HRESULT {
    String key;
    // The value comes from the relationship row's foreign key, while the condition below names the
    // primary-key field of the object class: a foreign key of 17 finds the object whose primary
    // key is 17.
    if (KeyValueText(stored.Get(), foreignKeyIndex, true, &key) != S_OK) return E_FAIL;
    const String where =
        SqlNameQuoter::ForDataset(objectClass).Identifier(TextOf(keyField).View()) + u" = " + key;
    InterfacePtr<IRowCursor> found;
    auto table = InterfacePtr<IRowTable>::ConstructQuery(objectClass);
    if (!table || FAILED(SearchWhere(table.Get(), where, String(), VARIANT_FALSE, found.Reset()))) return E_FAIL;
    InterfacePtr<IStoredRow> first;
    // No matching object is not a failure: *object stays null and the result is S_OK.
    if (FAILED(found->NextRow(first.Reset()))) return E_FAIL;
    if (first) first->QueryInterface(IID_IObjectRow, reinterpret_cast<void**>(object));
    return S_OK;
  });
}

// ---- Relating.

HRESULT AttributedRelationshipClassBase::RelateObjects(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) {
  if (!a || !b) return E_FAIL;
  if (!relationship) return E_POINTER;
  *relationship = nullptr;
  InterfacePtr<IObjectRow> origin, destination;
  // Opening the classes must precede the GetValue calls below, which use the primary-key indexes.
  if (FAILED(OrderRelationshipPair(a, b, origin.Reset(), destination.Reset())) || FAILED(OpenBothClasses()))
    return E_FAIL;
  InterfacePtr<IStoredRow> row;
  if (FAILED(CreateRow(row.Reset())) || !row) return E_FAIL;
  // AttributedRelationship does not implement IRowDirectValues and passes the query to its inner
  // row, so these writes go past the checks in its PutValue. Its Store still refuses a NULL or
  // EMPTY key.
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(row);
  Variant originKey, destinationKey;
  // Each step runs only if the one before succeeded, so the first failure reaches the cleanup
  // below. An origin key of 17 and a destination key of 42 end up in slots 2 and 3 of the new row.
  HRESULT hr = direct ? origin->GetValue(keyIndexes_[0], &originKey) : E_FAIL;
  if (SUCCEEDED(hr)) hr = direct->SetValueDirect(keyIndexes_[2], originKey);
  if (SUCCEEDED(hr)) hr = destination->GetValue(keyIndexes_[1], &destinationKey);
  if (SUCCEEDED(hr)) hr = direct->SetValueDirect(keyIndexes_[3], destinationKey);
  if (SUCCEEDED(hr)) hr = row->Store();
  if (SUCCEEDED(hr)) hr = row->QueryInterface(IID_IRelationshipPair, reinterpret_cast<void**>(relationship));
  if (FAILED(hr)) {
    row->Delete();  // the row the table made for this relationship goes again
    return E_FAIL;
  }
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::FindRelationship(IObjectRow* a, IObjectRow* b,
                                                          IRelationshipPair** relationship) {
  if (!relationship) return E_POINTER;
  *relationship = nullptr;
  InterfacePtr<IStoredRow> row;
  if (FAILED(FindRelationshipRow(a, b, row.Reset()))) return E_FAIL;
  // Objects that are not related give S_OK with a null relationship.
  if (row && FAILED(row->QueryInterface(IID_IRelationshipPair, reinterpret_cast<void**>(relationship))))
    return E_FAIL;
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::UnrelateObjects(IObjectRow* a, IObjectRow* b) {
  InterfacePtr<IStoredRow> row;
  if (FAILED(FindRelationshipRow(a, b, row.Reset()))) return E_FAIL;
  // Finding no row counts as success, so unrelating two unrelated objects changes nothing. One
  // call deletes one row, even if the pair is related more than once.
  return row && FAILED(row->Delete()) ? E_FAIL : S_OK;
}

HRESULT AttributedRelationshipClassBase::DeleteRowsOf(IRowCursor* rows) {
  InterfacePtr<IObjectSet> set;
  HRESULT walked = S_OK;
  // The rows are gathered into a set before any is deleted, so the cursor is not read while its
  // rows disappear. Filling the set has two results, the call's own and `walked`, and either one
  // stops the deletion.
  if (FAILED(NewObjectSet(&set)) || FAILED(AddRowsTo(rows, set.Get(), &walked)) || FAILED(walked)) return E_FAIL;
  return AsFail(DeleteSetWithParts(set.Get()));
}

HRESULT AttributedRelationshipClassBase::UnrelateAllOf(IObjectRow* object) {
  InterfacePtr<IRowCursor> rows;
  // An object with a NULL key gives an empty cursor here, not an error.
  if (FAILED(RelationshipRowsForObject(object, rows.Reset()))) return E_FAIL;
  return DeleteRowsOf(rows.Get());
}

HRESULT AttributedRelationshipClassBase::UnrelateAllOfSet(IObjectSet* objects) {
  if (!objects) return E_POINTER;
  // All batches run inside one transaction. Each batch becomes one IN list, so the length of a
  // condition depends on the batch and not on the whole set. The members of a batch must share a
  // class, because the first one decides the side.
  return InOneTransaction([&] {
    return ForEachBatch(objects, [&](IObjectSet* batch) -> HRESULT {
      InterfacePtr<IRowCursor> rows;
      if (FAILED(RelationshipRowsForObjectSet(batch, rows.Reset())) || FAILED(DeleteRowsOf(rows.Get())))
        return E_FAIL;
      return S_OK;
    });
  });
}

// ---- Enumerators.

HRESULT AttributedRelationshipClassBase::RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) {
  if (!relationships) return E_POINTER;
  *relationships = nullptr;
  if (!object) return E_FAIL;
  // A failure of Create is returned as it is, while RelationshipsOfSet turns it into E_FAIL.
  return StoredRelationshipEnumerator::Create(this, object, relationships);
}

HRESULT AttributedRelationshipClassBase::RelationshipsOfSet(IObjectSet* objects,
                                                            IRelationshipEnumerator** relationships) {
  if (!relationships) return E_POINTER;
  *relationships = nullptr;
  if (!objects) return E_FAIL;
  return AsFail(StoredRelationshipEnumerator::Create(this, objects, relationships));
}

// ---- Related objects go through RelatedObjectsOf and its kin (attributed_relationship_class_base_related.cpp).

HRESULT AttributedRelationshipClassBase::OpenRelatedObjects(IObjectSet*, IRowFilter*, VARIANT_BOOL,
                                                            IRelatedObjectCollector**) {
  // The out-pointer is not written, so a caller must not read it after this result.
  return E_NOTIMPL;
}
HRESULT AttributedRelationshipClassBase::OpenRelatedObjectsForArray(IObjectArray*, IRowFilter*, VARIANT_BOOL,
                                                                    IRelatedObjectCollector**) {
  return E_NOTIMPL;
}

// ---- IRelationshipLookup.

HRESULT AttributedRelationshipClassBase::RowKeys(IRowValues*, BSTR*, BSTR*) { return E_FAIL; }

// AttributedRelationship::GetOriginRow ends up here with itself as the argument. The row's slot 2
// value is looked up among the origin class's primary keys; the BSTR is not used.
HRESULT AttributedRelationshipClassBase::OriginObjectOf(IRelationshipPair* relationship, BSTR, IObjectRow** object) {
  InterfacePtr<IObjectClassSchema> origin;
  if (FAILED(OpenOriginClass(origin.Reset()))) return E_FAIL;
  auto row = InterfacePtr<IRowValues>::ConstructQuery(relationship);
  return FindObjectByKey(row.Get(), keyIndexes_[2], originPrimaryKey_, origin.Get(), object);
}

HRESULT AttributedRelationshipClassBase::DestinationObjectOf(IRelationshipPair* relationship, BSTR,
                                                             IObjectRow** object) {
  InterfacePtr<IObjectClassSchema> destination;
  if (FAILED(OpenDestClass(destination.Reset()))) return E_FAIL;
  auto row = InterfacePtr<IRowValues>::ConstructQuery(relationship);
  // The mirror of OriginObjectOf: slot 3 and the destination's primary key. The two must stay
  // paired, or the key would be looked up in the wrong class.
  return FindObjectByKey(row.Get(), keyIndexes_[3], destPrimaryKey_, destination.Get(), object);
}

// ---- Schema locks.

HRESULT AttributedRelationshipClassBase::LockService(InterfacePtr<IClassSchemaLocks>* locks) {
  InterfacePtr<IWorkspace> workspace;
  // The lock service is asked of the workspace on each call and not kept, so the caller's pointer
  // holds the only reference taken here.
  if (FAILED(Workspace(workspace.Reset())) || !workspace || FAILED(locks->QueryFrom(workspace))) return E_FAIL;
  return S_OK;
}

HRESULT AttributedRelationshipClassBase::ChangeSchemaLock(LONG) {
  InterfacePtr<IClassSchemaLocks> locks;
  if (FAILED(LockService(&locks))) return E_FAIL;
  const HRESULT hr = locks->ChangeSchemaLock(originClassName_, kSchemaLockShared);
  // The destination is tried only after the origin succeeded, and the service's own failure code
  // is returned, not E_FAIL.
  return FAILED(hr) ? hr : locks->ChangeSchemaLock(destClassName_, kSchemaLockShared);
}

HRESULT AttributedRelationshipClassBase::CurrentSchemaLocks(IEnumSchemaLockInfo** enumerator) {
  InterfacePtr<IClassSchemaLocks> locks;
  if (FAILED(LockService(&locks))) return E_FAIL;
  return locks->SchemaLocks(originClassName_, enumerator);
}

HRESULT AttributedRelationshipClassBase::AcquireClassSchemaLocks() {
  InterfacePtr<IClassSchemaLocks> locks;
  if (FAILED(LockService(&locks))) return E_FAIL;
  // The locks are taken by name on the two end classes, not on the relationship table, and the
  // classes need not be opened for it.
  const HRESULT hr = locks->AcquireSchemaLock(originClassName_, kSchemaLockShared);
  return FAILED(hr) ? hr : locks->AcquireSchemaLock(destClassName_, kSchemaLockShared);
}

HRESULT AttributedRelationshipClassBase::ReleaseClassSchemaLocks() {
  InterfacePtr<IClassSchemaLocks> locks;
  if (FAILED(LockService(&locks))) return E_FAIL;
  // Releases in the order of acquiring; a failure on the origin returns before the destination is
  // tried.
  const HRESULT hr = locks->ReleaseSchemaLock(originClassName_);
  return FAILED(hr) ? hr : locks->ReleaseSchemaLock(destClassName_);
}
