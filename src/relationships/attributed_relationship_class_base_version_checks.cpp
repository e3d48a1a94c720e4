// AttributedRelationshipClassBase: the checks across version workspaces, reading relationship rows
// and objects in the first and second version workspace and moving or marking IDs in the change
// sets of the own version workspace's classes and relationship table.
#include "com/class_ids.h"
#include "com/typed_array.h"
#include "relationships/attributed_relationship_class_base.h"
#include "relationships/key_clauses.h"
#include "relationships/relationship_guards.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// IDs go to IRowTable::GetRows this many at a time.
constexpr LONG kExistenceBlock = 1000;

// The IDs of the sets `which` of `item`, in order, appended to `ids`. S_OK; the first failure.
HRESULT AppendItemSets(IConnectivityBuildItem* item, std::initializer_list<BuildItemSet> which, BaseArray<LONG>* ids) {
  for (BuildItemSet letter : which) {
    InterfacePtr<IObjectIdSet> set;
    HRESULT hr = ItemSet(item, letter, set.Reset());
    if (SUCCEEDED(hr)) hr = AppendIds(set.Get(), ids);
    // IDs of the sets read before the failing one stay in `ids`, so the array is only complete on
    // S_OK.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// ---- IVersionCheckSupport.

HRESULT AttributedRelationshipClassBase::RunVersionCheck() {
  // The checks read versionRelationshipTables_, so the tables are opened first; a failure here or
  // in BeforeVersionCheck returns before RunRelationshipChecks starts.
  HRESULT hr = OpenVersionTables(versionRelationshipTables_);
  if (SUCCEEDED(hr)) hr = BeforeVersionCheck();
  return FAILED(hr) ? hr : RunRelationshipChecks();
}

// Runs the second pass for the one workspace that versionFlag_ selects: the second when set, the
// first when clear. A failure becomes E_FAIL and keeps AfterVersionCheck from running; otherwise
// that call decides the result.
HRESULT AttributedRelationshipClassBase::CompleteVersionCheck() {
  const HRESULT hr = versionFlag_ ? ReclassifySecondWorkspaceRows() : ReclassifyFirstWorkspaceRows();
  return FAILED(hr) ? E_FAIL : AfterVersionCheck(versionFlag_);
}

// The base class's result is held while the relationship tables are released, so they are let go
// even when the base release fails, and the caller still learns of that failure.
HRESULT AttributedRelationshipClassBase::ReleaseVersionTables() {
  const HRESULT hr = RelationshipClassBase::ReleaseVersionTables();
  for (InterfacePtr<IRowTable>& table : versionRelationshipTables_) table.Release();
  return hr;
}

// Lends out the three tables of one workspace without adding references, so the pointers hold only
// while the member arrays keep the tables, and callers must not release them. All three are
// written even when E_FAIL tells that one of them is null.
HRESULT AttributedRelationshipClassBase::VersionTablesOf(VARIANT_BOOL versionFlag, IRowTable** origin,
                                                         IRowTable** destination, IRowTable** relationships) {
  // versionTables_ holds a pair for each workspace, destination at the even index and origin right
  // after it: 0 and 1 for the first, 2 and 3 for the second, 4 and 5 for the own one.
  // versionRelationshipTables_ holds the same workspaces at 0, 1 and 2. VARIANT_TRUE is -1, so the
  // flag is turned into 1 before it serves as an index; it then picks origin 3, destination 2 and
  // relationships 1.
  const int version = versionFlag ? 1 : 0;
  *origin = versionTables_[2 * version + 1].Get();
  *destination = versionTables_[2 * version].Get();
  *relationships = versionRelationshipTables_[version].Get();
  return *origin && *destination && *relationships ? S_OK : E_FAIL;
}

// ---- Referenced objects.

HRESULT AttributedRelationshipClassBase::ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                             BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  if (!objectIds || !found) return E_POINTER;
  if (FAILED(OpenBothClasses())) return E_FAIL;
  // Goes from the given objects to their primary keys, from these to the rows holding them as
  // foreign key, and from the rows' other foreign key to the objects across, all in the workspace
  // of `versionFlag`. A classId other than originClassId_ is taken as the destination side.
  return GuardedVersionCheck([&]() -> HRESULT {
    IRowTable *origin, *destination, *relationships;
    String originOid, destinationOid, rowOid;
    if (FAILED(VersionTablesOf(versionFlag, &origin, &destination, &relationships)) ||
        FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(originClass_).Get(), &originOid)) ||
        FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(destClass_).Get(), &destinationOid)) ||
        FAILED(ObjectIdFieldName(this, &rowOid)))
      return E_FAIL;
    // The own side's keys find the rows; the rows' other key finds the other side.
    const bool fromOrigin = classId == originClassId_;
    IRowTable* own = fromOrigin ? origin : destination;
    IRowTable* other = fromOrigin ? destination : origin;
    const BString& ownKey = fromOrigin ? originPrimaryKey_ : destPrimaryKey_;
    const BString& otherKey = fromOrigin ? destPrimaryKey_ : originPrimaryKey_;
    const BString& ownForeignKey = fromOrigin ? originForeignKey_ : destForeignKey_;
    const BString& otherForeignKey = fromOrigin ? destForeignKey_ : originForeignKey_;
    const String& ownOid = fromOrigin ? originOid : destinationOid;
    const String& otherOid = fromOrigin ? destinationOid : originOid;
    String list;
    bool listed = false;
    InterfacePtr<IRowCursor> rows;
    // `listed` tells KeyWhere whether the list holds a key at all, since an IN list with nothing
    // in it is not valid SQL. The search does not recycle its rows because RowsIntoObjectSet may
    // gather them below.
    if (FAILED(ObjectKeyList(own, *objectIds, TextOf(ownKey) == ownOid, ownKey, keyIndexes_[fromOrigin ? 0 : 1], &list,
                             &listed)) ||
        FAILED(SearchWhere(relationships, KeyWhere(relationships, ownForeignKey, list, listed, rowOid),
                           TextOf(otherForeignKey), VARIANT_FALSE, rows.Reset())))
      return E_FAIL;
    // keyIndexes_ holds the field positions of the origin and destination primary keys at 0 and 1,
    // and of the origin and destination foreign keys at 2 and 3. Seen from the origin, the key of
    // the other side is thus at 3.
    const LONG otherForeignKeyIndex = keyIndexes_[fromOrigin ? 3 : 2];
    // When the other side's primary key is its object ID, the foreign key in each row already is
    // the wanted ID and the second search is saved. The IDs then come from the rows alone, without
    // a look at the other table.
    if (TextOf(otherKey) == otherOid) return AppendKeyIds(rows.Get(), otherForeignKeyIndex, found);
    InterfacePtr<IObjectSet> relationshipRows;
    InterfacePtr<IRowCursor> others;
    if (FAILED(RowsIntoObjectSet(rows.Get(), &relationshipRows))) return E_FAIL;
    // `list` is filled anew, now with the other side's keys. S_FALSE means that no row had a
    // usable key; it is no failure and reaches KeyWhere as "not listed".
    const HRESULT hr = KeyInListClause(relationshipRows.Get(), otherForeignKeyIndex, &list);
    if (FAILED(hr) ||
        FAILED(SearchWhere(other, KeyWhere(other, otherKey, list, hr == S_OK, otherOid), otherOid, VARIANT_FALSE,
                           others.Reset())))
      return E_FAIL;
    return AppendRowIds(others.Get(), found);
  });
}

// ---- The relationship checks.

HRESULT AttributedRelationshipClassBase::RunRelationshipChecks() {
  const HRESULT hr = MoveStillReferencedObjects();
  return FAILED(hr) ? hr : FlagObjectsOfListedRelationships();
}

HRESULT AttributedRelationshipClassBase::MoveStillReferencedObjects() {
  HRESULT hr = MoveStillReferenced(versionTables_[5].Get(), originClassId_);
  return FAILED(hr) ? hr : MoveStillReferenced(versionTables_[4].Get(), destClassId_);
}

// Moves from set C to set H of `ownClass` the objects that relationship rows of the second
// workspace still refer to. With C holding 4 and 7 and a counted row naming 7, C keeps 4 and H
// gains 7.
HRESULT AttributedRelationshipClassBase::MoveStillReferenced(IRowTable* ownClass, LONG classId) {
  InterfacePtr<IConnectivityBuildItem> item;
  InterfacePtr<IObjectIdSet> c, h;
  // A class that gives no build item or no set C is passed over with S_OK, so the other side is
  // still checked.
  if (FAILED(ItemOf(ownClass, &item)) || FAILED(ItemSet(item.Get(), BuildItemSet::C, c.Reset()))) return S_OK;
  return GuardedVersionCheck([&]() -> HRESULT {
    BaseArray<LONG> ids, referenced;
    // The IDs are copied out first, so the removals below do not disturb a walk over set C.
    HRESULT hr = AppendIds(c.Get(), &ids);
    if (SUCCEEDED(hr)) hr = StillReferencedObjectIds(classId, &ids, &referenced, VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = ItemSet(item.Get(), BuildItemSet::H, h.Reset());
    if (SUCCEEDED(hr)) hr = c->Reset();
    if (SUCCEEDED(hr)) hr = h->Reset();
    for (int32_t i = 0; SUCCEEDED(hr) && i < referenced.count; ++i) {
      // `referenced` can name an object several times, once for each row pointing at it. If 7 is
      // listed twice, the first round moves it and the second finds it gone from C and does
      // nothing.
      bool inC = false;
      hr = Contains(c.Get(), referenced[i], &inC);
      if (SUCCEEDED(hr) && inC) hr = c->Remove(referenced[i]);
      if (SUCCEEDED(hr) && inC) hr = h->Add(referenced[i]);
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT AttributedRelationshipClassBase::StillReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                                  BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  if (!objectIds || !found) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    // The IDs are split up because the keys of a batch end up together in one where clause.
    // `found` is not cleared between batches, so it collects the results of them all.
    return ForEachIdBatch(objectIds->data, objectIds->count, kReferencedIdsPerBatch, [&](BaseArray<LONG>& batch) {
      return StillReferencedObjectIdsBatch(classId, &batch, found, versionFlag);
    });
  });
}

// Appends to `found` the objects of the batch whose key stands as foreign key in a counted
// relationship row. An object is appended once for each such row, so callers must cope with
// duplicates. An empty batch returns before anything is opened.
HRESULT AttributedRelationshipClassBase::StillReferencedObjectIdsBatch(LONG classId, BaseArray<LONG>* objectIds,
                                                                       BaseArray<LONG>* found,
                                                                       VARIANT_BOOL versionFlag) {
  if (!objectIds || !found) return E_POINTER;
  if (objectIds->count == 0) return S_OK;
  if (FAILED(OpenBothClasses())) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    IRowTable *origin, *destination, *relationships;
    String originOid, destinationOid, rowOid, subFields;
    InterfacePtr<IConnectivityBuildItem> rowItem;
    InterfacePtr<IObjectIdSet> c, h;
    // The rows are read in the first or second workspace, but sets C and H come from the own
    // workspace's relationship table. A row whose ID is in either set does not count as a
    // reference.
    if (FAILED(VersionTablesOf(versionFlag, &origin, &destination, &relationships)) ||
        FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(originClass_).Get(), &originOid)) ||
        FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(destClass_).Get(), &destinationOid)) ||
        FAILED(ObjectIdFieldName(this, &rowOid)) || FAILED(ItemOf(versionRelationshipTables_[2].Get(), &rowItem)) ||
        FAILED(ItemSet(rowItem.Get(), BuildItemSet::C, c.Reset())) ||
        FAILED(ItemSet(rowItem.Get(), BuildItemSet::H, h.Reset())))
      return E_FAIL;
    const bool fromOrigin = classId == originClassId_;
    const BString& ownKey = fromOrigin ? originPrimaryKey_ : destPrimaryKey_;
    const BString& ownForeignKey = fromOrigin ? originForeignKey_ : destForeignKey_;
    // Unlike in ReferencedObjectIds, the row's key for the own side is wanted here, 2 for the
    // origin, because the question is which of the given objects the row names.
    const LONG foreignKeyIndex = keyIndexes_[fromOrigin ? 2 : 3];
    const bool keysAreIds = TextOf(ownKey) == (fromOrigin ? originOid : destinationOid);
    // Leads a row's key text back to the object ID that ObjectKeyList found for it; it is looked
    // up only when the keys are not object IDs themselves.
    StringHash<LONG> keyMap(17);
    String list;
    bool listed = false;
    InterfacePtr<IRowCursor> rows;
    // The object-ID field is fetched beside the key because each row's ID is tested against sets C
    // and H.
    subFields.Format(u"%s , %s", rowOid, TextOf(ownForeignKey));
    if (FAILED(ObjectKeyList(fromOrigin ? origin : destination, *objectIds, keysAreIds, ownKey,
                             keyIndexes_[fromOrigin ? 0 : 1], &list, &listed, &keyMap)) ||
        FAILED(SearchWhere(relationships, KeyWhere(relationships, ownForeignKey, list, listed, rowOid), subFields,
                           VARIANT_FALSE, rows.Reset())))
      return E_FAIL;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
      LONG oid = -1;
      bool excluded = false;
      if (FAILED(row->OID(&oid)) || FAILED(AnyContains({c.Get(), h.Get()}, oid, &excluded))) return E_FAIL;
      if (excluded) continue;
      if (keysAreIds) {
        Variant key, id;
        if (FAILED(row->GetValue(foreignKeyIndex, &key))) return E_FAIL;
        // A foreign key that does not convert to a long, such as NULL, names no object and is
        // passed over, while a text "25" converts and adds 25.
        if (SUCCEEDED(VariantChangeType(&id, &key, 0, VT_I4))) found->Add(id.lVal);
        continue;
      }
      String key;
      // A NULL or unreadable key, or one that the map does not know, skips this row and not the
      // batch.
      if (KeyValueTextUnquoted(row.Get(), foreignKeyIndex, &key) != S_OK) continue;
      if (const LONG* object = keyMap.Find(key.c_str())) found->Add(*object);
    }
    return FAILED(hr) ? E_FAIL : S_OK;
  });
}

// Takes the rows in set A of the relationship table, finds the objects at both ends in the first
// workspace and has each side compared with the second. An empty set A ends it with S_OK before
// any search.
HRESULT AttributedRelationshipClassBase::FlagObjectsOfListedRelationships() {
  InterfacePtr<IConnectivityBuildItem> rowItem;
  if (FAILED(ItemOf(versionRelationshipTables_[2].Get(), &rowItem))) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    BaseArray<LONG> rowIds;
    HRESULT hr = AppendItemSets(rowItem.Get(), {BuildItemSet::A}, &rowIds);
    if (FAILED(hr)) return hr;
    InterfacePtr<IObjectIdSet> origins, destinations;
    if (FAILED(NewIdSet(&origins)) || FAILED(NewIdSet(&destinations)) || FAILED(origins->Reset()) ||
        FAILED(destinations->Reset()))
      return E_FAIL;
    if (rowIds.count == 0) return S_OK;
    if (FAILED(ObjectsOfRelationshipRows(&rowIds, versionRelationshipTables_[0].Get(), versionTables_[1].Get(),
                                         versionTables_[0].Get(), origins.Get(), destinations.Get())))
      return E_FAIL;
    // The tables go in as own, first and second workspace, and must belong to one side: 5, 1, 3
    // for the origins and 4, 0, 2 for the destinations.
    hr = FlagObjectsMissingInSecondWorkspace(versionTables_[5].Get(), versionTables_[1].Get(), versionTables_[3].Get(),
                                             origins.Get());
    if (FAILED(hr)) return hr;
    return FlagObjectsMissingInSecondWorkspace(versionTables_[4].Get(), versionTables_[0].Get(),
                                               versionTables_[2].Get(), destinations.Get());
  });
}

// Gathers the foreign keys of both sides from the rows, then looks up the objects holding them as
// primary keys. The IDs are added to what the two sets already hold. An empty row list is S_OK
// even with null tables, as it is tested first.
HRESULT AttributedRelationshipClassBase::ObjectsOfRelationshipRows(BaseArray<LONG>* rowIds,
                                                                   IRowTable* relationshipTable, IRowTable* originTable,
                                                                   IRowTable* destinationTable, IObjectIdSet* originIds,
                                                                   IObjectIdSet* destinationIds) {
  if (!rowIds || rowIds->count == 0) return S_OK;
  if (!relationshipTable || !originTable || !destinationTable || !originIds || !destinationIds) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    String subFields;
    subFields.Format(u"%s , %s", TextOf(originForeignKey_), TextOf(destForeignKey_));
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> rows;
    if (FAILED(SubFieldFilter(subFields, &filter))) return E_FAIL;
    HRESULT hr = SearchByObjectIds(relationshipTable, IdSpan(*rowIds), filter.Get(), rows.Reset());
    if (FAILED(hr)) return hr;
    KeyTextSet originKeys, destinationKeys;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
      for (auto [index, keys] : {std::pair{keyIndexes_[2], &originKeys}, std::pair{keyIndexes_[3], &destinationKeys}}) {
        String key;
        // Keys are read as SQL literals because ObjectIdsForKeys puts them into an IN list
        // unchanged: the text O'Hara becomes 'O''Hara', the integer 12 stays 12. A NULL key
        // answers S_FALSE and adds nothing for its side.
        const HRESULT read = KeyValueText(row.Get(), index, true, &key);
        if (FAILED(read)) return E_FAIL;
        if (read == S_OK) keys->Add(key);
      }
    }
    if (FAILED(hr)) return E_FAIL;
    // The objects of each side holding the keys.
    auto addObjects = [](IRowTable* table, const BString& key, const KeyTextSet& keys, IObjectIdSet* out) -> HRESULT {
      InterfacePtr<IObjectIdSet> found;
      BaseArray<LONG> ids;
      // The IDs are copied because ObjectIdsForKeys hands out a new set. Where the primary key is
      // the object ID they are taken from the key texts without a search, so an ID here need not
      // exist in `table`.
      if (FAILED(ObjectIdsForKeys(table, TextOf(key), keys.texts, found.Reset())) ||
          FAILED(AppendIds(found.Get(), &ids)))
        return E_FAIL;
      for (LONG id : ids)
        if (FAILED(out->Add(id))) return E_FAIL;
      return S_OK;
    };
    if (FAILED(addObjects(originTable, originPrimaryKey_, originKeys, originIds)) ||
        FAILED(addObjects(destinationTable, destPrimaryKey_, destinationKeys, destinationIds)))
      return E_FAIL;
    return S_OK;
  });
}

// Puts into set G, and takes out of set F, the objects of `ids` that the first workspace has and
// the second lacks. Given 3, 5, 8 and 9, with 3 in set A, 5 present in the second workspace, 8 in
// neither and 9 only in the first, just 9 is moved. `ids` itself is changed: IDs listed in A, C or
// H are removed from it.
HRESULT AttributedRelationshipClassBase::FlagObjectsMissingInSecondWorkspace(IRowTable* ownClass, IRowTable* firstClass,
                                                                             IRowTable* secondClass,
                                                                             IObjectIdSet* ids) {
  if (!ids || !firstClass || !secondClass) return E_POINTER;
  InterfacePtr<IClassIdSets> sets;
  if (FAILED(sets.QueryFrom(ownClass))) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    InterfacePtr<IObjectIdSet> a, c, h, g, f, existing, candidates, present;
    BaseArray<LONG> given, remaining, presentIds;
    HRESULT hr = sets->IdSetA(a.Reset());
    if (SUCCEEDED(hr)) hr = sets->IdSetC(c.Reset());
    if (SUCCEEDED(hr)) hr = sets->IdSetH(h.Reset());
    // The loop walks this copy, since it removes IDs from the set while it runs.
    if (SUCCEEDED(hr)) hr = AppendIds(ids, &given);
    for (int32_t i = 0; SUCCEEDED(hr) && i < given.count; ++i) {
      bool listed = false;
      hr = AnyContains({a.Get(), c.Get(), h.Get()}, given[i], &listed);
      if (SUCCEEDED(hr) && listed) hr = ids->Remove(given[i]);
    }
    if (FAILED(hr)) return hr;
    // What the second workspace lacks and set G does not hold yet, where the first workspace has it.
    if (FAILED(NewIdSet(&existing)) || FAILED(NewIdSet(&candidates)) || FAILED(NewIdSet(&present))) return E_FAIL;
    // The second workspace is asked about all IDs left, the first only about the candidates that
    // remain after it, which keeps the later lookup small.
    if (FAILED(hr = ExistingObjectIds(secondClass, ids, existing.Get()))) return hr;
    if (FAILED(hr = sets->IdSetG(g.Reset())) || FAILED(hr = AppendIds(ids, &remaining))) return hr;
    for (LONG id : remaining) {
      bool skip = false;
      if (FAILED(hr = AnyContains({existing.Get(), g.Get()}, id, &skip))) return hr;
      if (!skip && FAILED(hr = candidates->Add(id))) return hr;
    }
    if (FAILED(hr = ExistingObjectIds(firstClass, candidates.Get(), present.Get()))) return hr;
    if (FAILED(hr = sets->IdSetF(f.Reset())) || FAILED(hr = AppendIds(present.Get(), &presentIds))) return hr;
    for (LONG id : presentIds) {
      bool inF = false;
      // Remove is called only for an ID that F holds, while the ID joins G either way. A failure
      // returns at once and leaves the earlier IDs moved.
      if (FAILED(hr = Contains(f.Get(), id, &inF)) || (inF && FAILED(hr = f->Remove(id))) || FAILED(hr = g->Add(id)))
        return hr;
    }
    return S_OK;
  });
}

// Adds to `existing` the IDs that have a row in `table`. An empty `ids` returns before any search
// and leaves `existing` as it was.
HRESULT AttributedRelationshipClassBase::ExistingObjectIds(IRowTable* table, IObjectIdSet* ids,
                                                           IObjectIdSet* existing) {
  if (!table || !ids || !existing) return E_POINTER;
  LONG count = 0;
  HRESULT hr = ids->Count(&count);
  if (FAILED(hr) || count == 0) return hr;
  return GuardedVersionCheck([&]() -> HRESULT {
    BaseArray<LONG> all;
    if (FAILED(hr = AppendIds(ids, &all))) return hr;
    // At 1000 IDs a block, 2500 IDs take three calls, the last one with 500.
    hr = ForEachIdBatch(all.data, all.count, kExistenceBlock, [&](BaseArray<LONG>& block) {
      return ExistingObjectIdsBlock(table, block.count, block.data, existing);
    });
    // Reset rewinds the filled set without emptying it, so that a caller can read it from the
    // first ID on.
    return FAILED(hr) ? hr : existing->Reset();
  });
}

// An ID counts as existing when GetRows hands back a row carrying it, so the result is read from
// the rows and not copied from the input. A null `objectIds` is accepted only with a count of 0.
HRESULT AttributedRelationshipClassBase::ExistingObjectIdsBlock(IRowTable* table, LONG count, const LONG* objectIds,
                                                                IObjectIdSet* existing) {
  if (!table || !existing || (count > 0 && !objectIds)) return E_POINTER;
  Variant oids;
  HRESULT hr = TypedArray(VT_I4, objectIds, count).ToVariant(&oids);
  InterfacePtr<IRowCursor> rows;
  // The cursor may recycle its row object, as only the object ID is taken from it before the next
  // step.
  if (SUCCEEDED(hr)) hr = table->GetRows(oids, VARIANT_TRUE, rows.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  while (rows->NextRow(row.Reset()) == S_OK && row) {
    LONG oid = -1;
    if (FAILED(hr = row->OID(&oid)) || FAILED(hr = existing->Add(oid))) return hr;
  }
  return S_OK;
}

// ---- Marks.

HRESULT AttributedRelationshipClassBase::MarkObjectsOfListedRelationships() {
  InterfacePtr<IConnectivityBuildItem> rowItem;
  if (FAILED(ItemOf(versionRelationshipTables_[2].Get(), &rowItem))) return E_FAIL;
  // Rows in sets A and G are read in the first workspace and give their objects mark 1; rows in D
  // and H are read in the second and give mark 0. The second half runs only when the first has
  // succeeded.
  return GuardedVersionCheck([&]() -> HRESULT {
    BaseArray<LONG> first, second;
    if (FAILED(AppendItemSets(rowItem.Get(), {BuildItemSet::A, BuildItemSet::G}, &first)) ||
        FAILED(MarkObjectsOfRelationshipRows(1, &first, versionRelationshipTables_[0].Get(), versionTables_[1].Get(),
                                             versionTables_[0].Get())) ||
        FAILED(AppendItemSets(rowItem.Get(), {BuildItemSet::D, BuildItemSet::H}, &second)) ||
        FAILED(MarkObjectsOfRelationshipRows(0, &second, versionRelationshipTables_[1].Get(), versionTables_[3].Get(),
                                             versionTables_[2].Get())))
      return E_FAIL;
    return S_OK;
  });
}

// Finds the objects in the workspace of the given tables but marks them through the own
// workspace's classes, which relies on an object keeping its ID across the workspaces.
HRESULT AttributedRelationshipClassBase::MarkObjectsOfRelationshipRows(LONG mark, BaseArray<LONG>* rowIds,
                                                                       IRowTable* relationshipTable,
                                                                       IRowTable* originTable,
                                                                       IRowTable* destinationTable) {
  if (!rowIds || rowIds->count == 0) return S_OK;
  InterfacePtr<IObjectIdSet> origins, destinations;
  if (FAILED(NewIdSet(&origins)) || FAILED(NewIdSet(&destinations))) return E_FAIL;
  HRESULT hr = ObjectsOfRelationshipRows(rowIds, relationshipTable, originTable, destinationTable, origins.Get(),
                                         destinations.Get());
  // A mark other than 0 and 1 marks nothing, and only the result of the lookup is returned.
  if (FAILED(hr) || (mark != 0 && mark != 1)) return FAILED(hr) ? hr : S_OK;
  for (auto [ownClass, ids] :
       {std::pair{versionTables_[5].Get(), origins.Get()}, std::pair{versionTables_[4].Get(), destinations.Get()}}) {
    InterfacePtr<IConnectivityBuildItem> item;
    if (FAILED(hr = item.QueryFrom(ownClass)) || FAILED(hr = item->MarkObjects(mark, ids))) return hr;
  }
  return S_OK;
}

// ---- The second pass.

HRESULT AttributedRelationshipClassBase::MoveIds(IConnectivityBuildItem* item, IObjectIdSet* source,
                                                 const BaseArray<LONG>& ids, std::initializer_list<BuildItemSet> to) {
  if (ids.count == 0) return S_OK;
  HRESULT hr = S_OK;
  // The IDs leave the source before they join the targets. After a failure the remaining steps are
  // skipped, and what has been done by then is not undone.
  for (LONG id : ids)
    if (SUCCEEDED(hr)) hr = source->Remove(id);
  for (BuildItemSet letter : to) {
    InterfacePtr<IObjectIdSet> target;
    if (SUCCEEDED(hr)) hr = ItemSet(item, letter, target.Reset());
    for (LONG id : ids)
      if (SUCCEEDED(hr)) hr = target->Add(id);
  }
  return FAILED(hr) ? hr : S_OK;
}

// Moves those rows of set `from` that have an object of `kind` at either end into every set of
// `to`; the others stay. `version` picks the tables to read: 0 takes relationship table 0 with
// classes 1 and 0, 1 takes table 1 with classes 3 and 2.
HRESULT AttributedRelationshipClassBase::Reclassify(IConnectivityBuildItem* item, BuildItemSet from,
                                                    bool onlyWhenFilled, LONG kind, int version,
                                                    std::initializer_list<BuildItemSet> to) {
  InterfacePtr<IObjectIdSet> source;
  LONG count = 0;
  if (FAILED(ItemSet(item, from, source.Reset())) || (onlyWhenFilled && FAILED(source->Count(&count)))) return E_FAIL;
  // Saves the searches for an empty set. Without `onlyWhenFilled`, an empty set goes through the
  // same steps with no IDs and moves nothing.
  if (onlyWhenFilled && count == 0) return S_OK;
  BaseArray<LONG> ids, kept;
  if (FAILED(AppendIds(source.Get(), &ids))) return E_FAIL;
  if (FAILED(RelationshipRowsWithObjectKind(kind, versionRelationshipTables_[version].Get(),
                                            versionTables_[2 * version + 1].Get(), versionTables_[2 * version].Get(),
                                            BaseArray<LONG>(ids), &kept)))
    return E_FAIL;
  return MoveIds(item, source.Get(), kept, to);
}

HRESULT AttributedRelationshipClassBase::ReclassifyFirstWorkspaceRows() {
  InterfacePtr<IConnectivityBuildItem> rowItem;
  if (FAILED(ItemOf(versionRelationshipTables_[2].Get(), &rowItem))) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    // A row 12 in set A whose origin object tests as kind 1 leaves A and joins both M and G; if
    // neither of its objects does, it stays in A. Set B is handled the same way afterwards, with N
    // and I.
    HRESULT hr = Reclassify(rowItem.Get(), BuildItemSet::A, true, 1, 0, {BuildItemSet::M, BuildItemSet::G});
    if (SUCCEEDED(hr)) hr = Reclassify(rowItem.Get(), BuildItemSet::B, true, 1, 0, {BuildItemSet::N, BuildItemSet::I});
    return FAILED(hr) ? E_FAIL : S_OK;
  });
}

HRESULT AttributedRelationshipClassBase::ReclassifySecondWorkspaceRows() {
  InterfacePtr<IConnectivityBuildItem> rowItem;
  if (FAILED(ItemOf(versionRelationshipTables_[2].Get(), &rowItem))) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    // Here kind 0 is tested and each source has a single target, D going to J and E to K.
    HRESULT hr = Reclassify(rowItem.Get(), BuildItemSet::D, false, 0, 1, {BuildItemSet::J});
    if (SUCCEEDED(hr)) hr = Reclassify(rowItem.Get(), BuildItemSet::E, false, 0, 1, {BuildItemSet::K});
    return FAILED(hr) ? E_FAIL : S_OK;
  });
}

// Loads the rows and both key maps once for the whole list, then leads each row from its foreign
// key texts to its two object IDs and tests these.
HRESULT AttributedRelationshipClassBase::RelationshipRowsWithObjectKind(LONG kind, IRowTable* relationshipTable,
                                                                        IRowTable* originTable,
                                                                        IRowTable* destinationTable,
                                                                        BaseArray<LONG> rowIds,
                                                                        BaseArray<LONG>* found) {
  if (!found) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    StringHash<LONG> originKeys(17), destinationKeys(17);
    InterfacePtr<IObjectSetByClass> rows;
    InterfacePtr<IObjectClassSchema> origin, destination;
    InterfacePtr<IConnectivityBuildItem> originItem, destinationItem;
    if (FAILED(LoadRelationshipRowsAndKeys(relationshipTable, originTable, destinationTable, BaseArray<LONG>(rowIds),
                                           rows.Reset(), originKeys, destinationKeys)))
      return E_FAIL;
    for (LONG rowId : rowIds) {
      InterfacePtr<IUnknown> foundRow;
      const HRESULT hr = rows->Find(rowId, foundRow.Reset());
      if (FAILED(hr)) return E_FAIL;
      auto row = InterfacePtr<IStoredRow>::ConstructQuery(foundRow);
      // A row ID that was not loaded from the version's table is left out without an error.
      if (hr != S_OK) continue;
      String originKey, destinationKey;
      // The keys must be read with quoting on, just as for the texts behind the maps; otherwise A1
      // would be looked up where 'A1' is stored.
      if (!row || FAILED(KeyValueText(row.Get(), keyIndexes_[2], true, &originKey)) ||
          FAILED(KeyValueText(row.Get(), keyIndexes_[3], true, &destinationKey)))
        return E_FAIL;
      const LONG* originId = originKeys.Find(originKey.c_str());
      const LONG* destinationId = destinationKeys.Find(destinationKey.c_str());
      // A loaded row must lead to an object on both sides. A key missing from either map, as a
      // NULL key is, ends the whole call with E_FAIL.
      if (!originId || !destinationId) return E_FAIL;
      // The own version workspace's classes say which kind each object is.
      VARIANT_BOOL is = VARIANT_FALSE;
      if (FAILED(OpenOriginClass(origin.Reset())) || FAILED(originItem.QueryFrom(origin)) ||
          FAILED(originItem->TestObjectKind(*originId, kind, &is)))
        return E_FAIL;
      // The destination is tested only when the origin is not of the kind, as one matching end is
      // enough to add the row.
      if (is == VARIANT_FALSE &&
          (FAILED(OpenDestClass(destination.Reset())) || FAILED(destinationItem.QueryFrom(destination)) ||
           FAILED(destinationItem->TestObjectKind(*destinationId, kind, &is))))
        return E_FAIL;
      if (is != VARIANT_FALSE) found->Add(rowId);
    }
    return S_OK;
  });
}

// One pass over the rows files each under its object ID and gathers the key texts of both sides,
// which are then mapped to object IDs. `*rows` stays null unless everything succeeds, while the
// maps may be partly filled on failure.
HRESULT AttributedRelationshipClassBase::LoadRelationshipRowsAndKeys(
    IRowTable* relationshipTable, IRowTable* originTable, IRowTable* destinationTable, BaseArray<LONG> rowIds,
    IObjectSetByClass** rows, StringHash<LONG>& originKeys, StringHash<LONG>& destinationKeys) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  if (!relationshipTable || !originTable || !destinationTable) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    String oidField, subFields;
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(ObjectIdFieldName(relationshipTable, &oidField))) return E_FAIL;
    subFields.Format(u"%s, %s , %s", oidField, TextOf(originForeignKey_), TextOf(destForeignKey_));
    if (FAILED(SubFieldFilter(subFields, &filter))) return E_FAIL;
    // The rows are kept in `byId` and their keys read again later, which works because
    // SearchByObjectIds asks for a cursor that does not recycle; a recycled row would change with
    // the next step.
    HRESULT hr = SearchByObjectIds(relationshipTable, IdSpan(rowIds), filter.Get(), cursor.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IObjectSetByClass> byId;
    if (FAILED(byId.CreateInstance(CLSID_IndexedObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
    KeyTextSet originTexts, destinationTexts;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
      LONG oid = -1;
      if (FAILED(row->OID(&oid)) || FAILED(byId->Add(oid, row.Get()))) return E_FAIL;
      for (auto [index, texts] :
           {std::pair{keyIndexes_[2], &originTexts}, std::pair{keyIndexes_[3], &destinationTexts}}) {
        String key;
        const HRESULT read = KeyValueText(row.Get(), index, true, &key);
        if (FAILED(read)) return E_FAIL;
        if (read == S_OK) texts->Add(key);
      }
    }
    if (FAILED(hr) || FAILED(KeyObjectIdMap(originTable, TextOf(originPrimaryKey_), originTexts.texts, originKeys)) ||
        FAILED(KeyObjectIdMap(destinationTable, TextOf(destPrimaryKey_), destinationTexts.texts, destinationKeys)))
      return E_FAIL;
    *rows = byId.Detach();
    return S_OK;
  });
}

// Asks for the kinds 2, 0 and 1 in that order and stops at the first yes. `item` must not be null.
bool HasAnyChangeKind(IConnectivityBuildItem* item, LONG first, LONG second) {
  for (LONG kind : {2, 0, 1}) {
    // The flag starts as false in each round and the HRESULT is not looked at, so a call that
    // leaves it alone counts as no.
    VARIANT_BOOL is = VARIANT_FALSE;
    item->TestPairKind(first, second, kind, &is);
    if (is != VARIANT_FALSE) return true;
  }
  return false;
}
