// KeyedRelationshipClassBase: the checks across version workspaces, following foreign keys between
// the two classes in the first and second version workspace and moving or marking object IDs of
// the own origin class.
#include "com/class_ids.h"
#include "relationships/key_clauses.h"
#include "relationships/keyed_relationship_class_base.h"
#include "relationships/relationship_guards.h"
#include "wendle/hand_out.h"

namespace {

// Searches `table` with `where`, reading only `oidField`, and appends the object IDs found. S_OK;
// E_FAIL.
HRESULT AppendIdsWhere(IRowTable* table, const String& where, const String& oidField, BaseArray<LONG>* found) {
  InterfacePtr<IRowCursor> rows;
  if (FAILED(SearchWhere(table, where, oidField, VARIANT_FALSE, rows.Reset()))) return E_FAIL;
  return AppendRowIds(rows.Get(), found);
}

}  // namespace

// Opening comes first because both checks work from versionTables_. The second check runs only
// when the first has succeeded, and its result becomes the result of the whole run.
HRESULT KeyedRelationshipClassBase::RunVersionCheck() {
  HRESULT hr = OpenVersionTables(nullptr);
  if (SUCCEEDED(hr)) hr = CheckRelatedOriginSets();
  return FAILED(hr) ? hr : CheckChangedDestinations();
}

HRESULT KeyedRelationshipClassBase::CompleteVersionCheck() { return S_OK; }

// ---- Referenced objects.

HRESULT KeyedRelationshipClassBase::ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                        BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  if (!objectIds || !found) return E_POINTER;
  // The classes must be open before the lambda runs: it reads originClass_ and destClass_, and its
  // helpers read keyIndexes_.
  if (FAILED(OpenBothClasses())) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    String originOid, destinationOid;
    if (FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(originClass_).Get(), &originOid)) ||
        FAILED(ObjectIdFieldName(InterfacePtr<IRowTable>::ConstructQuery(destClass_).Get(), &destinationOid)))
      return E_FAIL;
    // Slots 0 and 1 of versionTables_ are the destination and origin tables of the first
    // workspace, 2 and 3 those of the second, so a set versionFlag picks 2 and 3. Slots 4 and 5
    // are the destination and origin tables whose build items the checks below use.
    IRowTable* destinationTable = versionTables_[versionFlag ? 2 : 0].Get();
    IRowTable* originTable = versionTables_[versionFlag ? 3 : 1].Get();
    if (!destinationTable || !originTable) return E_FAIL;
    // When the origin's primary key is its object ID field, a foreign key value is itself an
    // origin ID, and OriginsOfDestinations can skip the search in the origin table.
    const bool keysAreIds = TextOf(originPrimaryKey_) == originOid;
    // Any ID other than the origin's is taken as the destination class; there is no error for an
    // ID that belongs to neither.
    return classId == originClassId_
               ? DestinationsOfOrigins(objectIds, keysAreIds, originTable, originOid, destinationTable,
                                       destinationOid, found)
               : OriginsOfDestinations(objectIds, keysAreIds, originTable, originOid, destinationTable,
                                       destinationOid, found);
  });
}

// Turns the origin IDs into their primary key values, then searches the destination table for rows
// with those foreign keys. If origins 4 and 5 hold keys 70 and 80, the search is for 70 and 80,
// not for 4 and 5, unless keysAreIds makes the two the same.
HRESULT KeyedRelationshipClassBase::DestinationsOfOrigins(BaseArray<LONG>* originIds, bool keysAreIds,
                                                          IRowTable* originTable, const String&,
                                                          IRowTable* destinationTable, const String& destinationOid,
                                                          BaseArray<LONG>* found) {
  String list;
  bool listed = false;
  if (FAILED(ObjectKeyList(originTable, *originIds, keysAreIds, originPrimaryKey_, keyIndexes_[0], &list, &listed)))
    return E_FAIL;
  return AppendIdsWhere(destinationTable, KeyWhere(destinationTable, originForeignKey_, list, listed, destinationOid),
                        destinationOid, found);
}

HRESULT KeyedRelationshipClassBase::OriginsOfDestinations(BaseArray<LONG>* destinationIds, bool keysAreIds,
                                                          IRowTable* originTable, const String& originOid,
                                                          IRowTable* destinationTable, const String&,
                                                          BaseArray<LONG>* found) {
  InterfacePtr<IRowCursor> rows;
  if (FAILED(RowsWithKey(destinationTable, *destinationIds, originForeignKey_, &rows))) return E_FAIL;
  // The foreign key values are appended as they stand. originTable is not consulted, so an ID can
  // be reported even if that table has no such row.
  if (keysAreIds) return AppendKeyIds(rows.Get(), keyIndexes_[2], found);
  InterfacePtr<IObjectSet> destinations;
  String list;
  if (FAILED(RowsIntoObjectSet(rows.Get(), &destinations))) return E_FAIL;
  const HRESULT hr = KeyInListClause(destinations.Get(), keyIndexes_[2], &list);
  if (FAILED(hr)) return E_FAIL;
  // S_FALSE passes the FAILED test above and reaches KeyWhere as a false listed flag, not as an
  // error.
  return AppendIdsWhere(originTable, KeyWhere(originTable, originPrimaryKey_, list, hr == S_OK, originOid), originOid,
                        found);
}

// ---- The checks.

HRESULT KeyedRelationshipClassBase::CheckRelatedOriginSets() {
  // Goes from the origins in C to their destinations and back, and moves those it returns to from
  // C to H. Say origin 7 is in C and relates to destinations 12 and 13, and destination set B
  // holds 12. Only 13 is kept, it leads back to 7, and 7 moves to H. With 12 as its only
  // destination, 7 would stay in C.
  InterfacePtr<IConnectivityBuildItem> originItem, destinationItem;
  if (FAILED(ItemOf(versionTables_[5].Get(), &originItem)) || FAILED(ItemOf(versionTables_[4].Get(), &destinationItem)))
    return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    InterfacePtr<IObjectIdSet> originC, destinationC, destinationB, originH;
    BaseArray<LONG> changed, relatedDestinations, kept, relatedOrigins;
    HRESULT hr = ItemSet(originItem.Get(), BuildItemSet::C, originC.Reset());
    if (SUCCEEDED(hr)) hr = AppendIds(originC.Get(), &changed);
    if (SUCCEEDED(hr)) hr = AllReferencedObjectIds(originClassId_, &changed, &relatedDestinations, VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = ItemSet(destinationItem.Get(), BuildItemSet::C, destinationC.Reset());
    if (SUCCEEDED(hr)) hr = ItemSet(destinationItem.Get(), BuildItemSet::B, destinationB.Reset());
    if (SUCCEEDED(hr)) hr = destinationC->Reset();
    if (SUCCEEDED(hr)) hr = destinationB->Reset();
    for (int32_t i = 0; SUCCEEDED(hr) && i < relatedDestinations.count; ++i) {
      bool listed = false;
      hr = AnyContains({destinationB.Get(), destinationC.Get()}, relatedDestinations[i], &listed);
      if (SUCCEEDED(hr) && !listed) kept.Add(relatedDestinations[i]);
    }
    if (SUCCEEDED(hr)) hr = AllReferencedObjectIds(destClassId_, &kept, &relatedOrigins, VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = ItemSet(originItem.Get(), BuildItemSet::C, originC.Reset());
    if (SUCCEEDED(hr)) hr = ItemSet(originItem.Get(), BuildItemSet::H, originH.Reset());
    if (SUCCEEDED(hr)) hr = originC->Reset();
    if (SUCCEEDED(hr)) hr = originH->Reset();
    for (int32_t i = 0; SUCCEEDED(hr) && i < relatedOrigins.count; ++i) {
      bool inC = false;
      // Only an origin that is in C may move, so membership is tested for each ID. An ID listed
      // twice moves once, because the second time it is no longer in C.
      hr = Contains(originC.Get(), relatedOrigins[i], &inC);
      if (SUCCEEDED(hr) && inC) hr = originC->Remove(relatedOrigins[i]);
      if (SUCCEEDED(hr) && inC) hr = originH->Add(relatedOrigins[i]);
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT KeyedRelationshipClassBase::CheckChangedDestinations() {
  InterfacePtr<IConnectivityBuildItem> destinationItem;
  InterfacePtr<IObjectIdSet> collected;
  if (FAILED(ItemOf(versionTables_[4].Get(), &destinationItem)) || FAILED(NewIdSet(&collected)) ||
      FAILED(collected->Reset()))
    return E_FAIL;
  const HRESULT hr = GuardedVersionCheck([&]() -> HRESULT {
    // Each pass: the IDs of its sets, and the comparison table (the second workspace's) or none.
    struct Pass {
      std::initializer_list<BuildItemSet> sets;
      IRowTable* comparison;
    };
    for (const Pass& pass : {Pass{{BuildItemSet::A, BuildItemSet::G}, nullptr},
                             Pass{{BuildItemSet::B}, versionTables_[2].Get()},
                             Pass{{BuildItemSet::I}, versionTables_[2].Get()}}) {
      BaseArray<LONG> ids;
      for (BuildItemSet which : pass.sets) {
        InterfacePtr<IObjectIdSet> set;
        if (FAILED(ItemSet(destinationItem.Get(), which, set.Reset())) || FAILED(AppendIds(set.Get(), &ids)))
          return E_FAIL;
      }
      if (FAILED(CollectOriginsOfChangedKeys(&ids, versionTables_[0].Get(), pass.comparison, versionTables_[1].Get(),
                                             collected.Get())))
        return E_FAIL;
    }
    return S_OK;
  });
  return FAILED(hr) ? hr : SettleCollectedOrigins(collected.Get());
}

// Walks the rows of destinationTable, putting foreign keys that differ from comparisonTable into
// changed and the comparison table's keys into replaced, if given. When row 12 has key 7 here and
// 9 there, changed gets 7 and replaced gets 9. Null keys go into neither set. A destination found
// only in comparisonTable gives nothing, since the walk never meets it.
HRESULT KeyedRelationshipClassBase::ChangedForeignKeys(BaseArray<LONG>* destinationIds, IRowTable* destinationTable,
                                                       IRowTable* comparisonTable, KeyTextSet* changed,
                                                       KeyTextSet* replaced) {
  if (FAILED(OpenBothClasses())) return E_FAIL;  // the foreign key's position
  InterfacePtr<IRowCursor> rows, comparisonRows;
  HRESULT hr = RowsWithKey(destinationTable, *destinationIds, originForeignKey_, &rows);
  if (FAILED(hr)) return hr;
  InterfacePtr<IObjectSetByClass> compared;
  if (comparisonTable) {
    hr = RowsWithKey(comparisonTable, *destinationIds, originForeignKey_, &comparisonRows);
    if (FAILED(hr)) return hr;
    // Comparison rows are indexed by object ID because nothing makes the two cursors return rows
    // in the same order, so pairing them by position would compare unrelated rows.
    if (FAILED(compared.CreateInstance(CLSID_IndexedObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    // The walk ends on any code other than S_OK or on a null row. hr keeps the last result, so the
    // check after the loop can tell a finished walk from a failed one.
    while ((hr = comparisonRows->NextRow(row.Reset())) == S_OK && row) {
      LONG oid = -1;
      if (FAILED(row->OID(&oid)) || FAILED(compared->Add(oid, row.Get()))) return E_FAIL;
    }
    if (FAILED(hr)) return E_FAIL;
  }
  InterfacePtr<IStoredRow> row;
  while ((hr = rows->NextRow(row.Reset())) == S_OK && row) {
    String own, other;
    bool equal = false, ownNull = false, otherNull = false;
    InterfacePtr<IUnknown> match;
    LONG oid = -1;
    if (compared) {
      if (FAILED(row->OID(&oid))) return E_FAIL;
      if (const HRESULT found = compared->Find(oid, match.Reset()); FAILED(found)) return found;
    }
    // match is still null when there is no comparison table or no row was found, and the else
    // branch then takes the row's own key without comparing.
    if (auto comparisonRow = InterfacePtr<IStoredRow>::ConstructQuery(match)) {
      if (FAILED(CompareForeignKeys(row.Get(), comparisonRow.Get(), &own, &other, &equal, &ownNull, &otherNull)))
        return E_FAIL;
      if (equal) continue;
      if (replaced && !otherNull) replaced->Add(other);
    } else {
      const HRESULT read = KeyValueText(row.Get(), keyIndexes_[2], true, &own);
      if (FAILED(read)) return E_FAIL;
      ownNull = read != S_OK;
    }
    if (!ownNull) changed->Add(own);
  }
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT KeyedRelationshipClassBase::CollectOriginsOfChangedKeys(BaseArray<LONG>* destinationIds,
                                                                IRowTable* destinationTable, IRowTable* comparisonTable,
                                                                IRowTable* originTable, IObjectIdSet* collected) {
  // This test comes before the pointer checks, so a pass whose sets are empty succeeds even if one
  // of the tables is null.
  if (!destinationIds || destinationIds->count == 0) return S_OK;
  if (!destinationTable || !originTable || !collected) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    KeyTextSet keys;
    HRESULT hr = ChangedForeignKeys(destinationIds, destinationTable, comparisonTable, &keys, nullptr);
    if (FAILED(hr)) return hr;
    InterfacePtr<IObjectIdSet> origins;
    BaseArray<LONG> ids;
    if (FAILED(ObjectIdsForKeys(originTable, TextOf(originPrimaryKey_), keys.texts, origins.Reset())) ||
        FAILED(AppendIds(origins.Get(), &ids)))
      return E_FAIL;
    for (LONG id : ids)
      if (FAILED(hr = collected->Add(id))) return hr;
    return S_OK;
  });
}

// Narrows collected step by step and adds what is left to G. Say it holds 4, 5, 6 and 7, set A
// holds 4, the second workspace has 5 and set C holds 6. First 4 and then 5 are removed, 6 is
// passed over as already listed, and 7 goes into G if the first workspace has it. The caller's set
// is changed on the way and ends as 6 and 7.
HRESULT KeyedRelationshipClassBase::SettleCollectedOrigins(IObjectIdSet* collected) {
  if (!collected) return E_POINTER;
  InterfacePtr<IConnectivityBuildItem> originItem;
  if (FAILED(ItemOf(versionTables_[5].Get(), &originItem)) || !versionTables_[3] || !versionTables_[1]) return E_FAIL;
  return GuardedVersionCheck([&]() -> HRESULT {
    InterfacePtr<IObjectIdSet> a, b, c, i, g, h;
    BaseArray<LONG> all, absent, remaining, kept, existing;
    HRESULT hr = ItemSet(originItem.Get(), BuildItemSet::A, a.Reset());
    // The IDs are copied out first, so the loop can remove from collected without disturbing its
    // own walk.
    if (SUCCEEDED(hr)) hr = AppendIds(collected, &all);
    for (int32_t k = 0; SUCCEEDED(hr) && k < all.count; ++k) {
      bool inA = false;
      hr = Contains(a.Get(), all[k], &inA);
      if (SUCCEEDED(hr) && inA) hr = collected->Remove(all[k]);
      if (SUCCEEDED(hr) && !inA) absent.Add(all[k]);
    }
    // What the second workspace holds is settled.
    String oidField;
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> rows;
    // One filter serves both searches below, so the object ID field must have the same name in the
    // origin tables of slots 1, 3 and 5.
    if (SUCCEEDED(hr) && (FAILED(ObjectIdFieldName(versionTables_[5].Get(), &oidField)) ||
                          FAILED(SubFieldFilter(oidField, &filter))))
      hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = SearchByObjectIds(versionTables_[3].Get(), IdSpan(absent), filter.Get(), rows.Reset());
    if (SUCCEEDED(hr)) hr = AppendRowIds(rows.Get(), &existing);
    for (int32_t k = 0; SUCCEEDED(hr) && k < existing.count; ++k) hr = collected->Remove(existing[k]);
    // Of the rest, those in no set and held by the first workspace move from set H to set G.
    for (auto [which, set] : {std::pair{BuildItemSet::B, &b}, std::pair{BuildItemSet::C, &c},
                              std::pair{BuildItemSet::I, &i}, std::pair{BuildItemSet::G, &g},
                              std::pair{BuildItemSet::H, &h}})
      if (SUCCEEDED(hr)) hr = ItemSet(originItem.Get(), which, set->Reset());
    if (SUCCEEDED(hr)) hr = AppendIds(collected, &remaining);
    for (int32_t k = 0; SUCCEEDED(hr) && k < remaining.count; ++k) {
      bool listed = false;
      // A is left out of this list because its members have already been removed from collected.
      hr = AnyContains({g.Get(), c.Get(), h.Get(), b.Get(), i.Get()}, remaining[k], &listed);
      if (SUCCEEDED(hr) && !listed) kept.Add(remaining[k]);
    }
    // AppendRowIds adds to the array. Without this reset, the IDs found in the second workspace
    // would go into G too.
    existing.count = 0;
    if (SUCCEEDED(hr)) hr = SearchByObjectIds(versionTables_[1].Get(), IdSpan(kept), filter.Get(), rows.Reset());
    if (SUCCEEDED(hr)) hr = AppendRowIds(rows.Get(), &existing);
    for (int32_t k = 0; SUCCEEDED(hr) && k < existing.count; ++k) {
      bool inH = false;
      hr = Contains(h.Get(), existing[k], &inH);
      if (SUCCEEDED(hr) && inH) hr = h->Remove(existing[k]);
      if (SUCCEEDED(hr)) hr = g->Add(existing[k]);
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT KeyedRelationshipClassBase::MarkOriginsOfChangedKeys(LONG mode, BaseArray<LONG>* destinationIds,
                                                             IRowTable* destinationTable, IRowTable* comparisonTable,
                                                             IRowTable* firstOriginTable,
                                                             IRowTable* secondOriginTable) {
  if (!destinationIds || destinationIds->count == 0) return S_OK;
  if (!destinationTable || !firstOriginTable || (mode == 2 && !secondOriginTable)) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    KeyTextSet newKeys, oldKeys;
    // oldKeys stays empty without a comparison table, even in mode 2, because ChangedForeignKeys
    // fills it only from compared rows.
    HRESULT hr = ChangedForeignKeys(destinationIds, destinationTable, comparisonTable, &newKeys,
                                    mode == 2 ? &oldKeys : nullptr);
    if (FAILED(hr)) return hr;
    InterfacePtr<IObjectIdSet> newOrigins, oldOrigins;
    InterfacePtr<IConnectivityBuildItem> originItem;
    if (FAILED(ObjectIdsForKeys(firstOriginTable, TextOf(originPrimaryKey_), newKeys.texts, newOrigins.Reset())) ||
        (mode == 2 &&
         FAILED(ObjectIdsForKeys(secondOriginTable, TextOf(originPrimaryKey_), oldKeys.texts, oldOrigins.Reset()))))
      return E_FAIL;
    if (FAILED(ItemOf(versionTables_[5].Get(), &originItem))) return E_FAIL;
    // Modes 0 and 1 are passed straight to MarkObjects. In mode 2, a destination whose key is 7
    // now and 9 in the comparison table has the origin with key 7 marked 1 and the origin with key
    // 9 marked 0. The 0 call comes last, so an origin in both sets gets 1 and then 0. Other modes
    // mark nothing and return S_OK.
    if (mode == 0 || mode == 1) return originItem->MarkObjects(mode, newOrigins.Get());
    if (mode != 2) return S_OK;
    hr = originItem->MarkObjects(1, newOrigins.Get());
    return FAILED(hr) ? hr : originItem->MarkObjects(0, oldOrigins.Get());
  });
}

HRESULT KeyedRelationshipClassBase::CompareForeignKeys(IStoredRow* row, IStoredRow* other, String* firstKey,
                                                       String* secondKey, bool* equal, bool* firstNull,
                                                       bool* secondNull) {
  if (!row || !other || !firstKey || !secondKey || !equal || !firstNull || !secondNull) return E_POINTER;
  *equal = *firstNull = *secondNull = false;
  // Both rows are read at the same position, so the two tables must both keep the foreign key at
  // keyIndexes_[2]. Values are compared as text. Two nulls count as equal and a single null as
  // different, so null against 7 is a change.
  const HRESULT first = KeyValueText(row, keyIndexes_[2], true, firstKey);
  const HRESULT second = KeyValueText(other, keyIndexes_[2], true, secondKey);
  if (FAILED(first) || FAILED(second)) return E_FAIL;
  *firstNull = first != S_OK;
  *secondNull = second != S_OK;
  *equal = (*firstNull && *secondNull) || (!*firstNull && !*secondNull && *firstKey == *secondKey);
  return S_OK;
}
