// AttributedRelationshipClassBase: the exported abstract base of the relationship classes whose
// relationships are rows of a table of their own (attributed or many-to-many classes). The
// provider's concrete class is at the same time that table: it fills IRowTable and
// IClassSetOperations, and its rows are AttributedRelationship objects (SetRelationshipRowClass).
// Each relationship row holds the origin object's OriginPrimaryKey value in its OriginForeignKey
// field and the destination object's DestPrimaryKey value in its DestForeignKey field. This base
// reads the definition, creates, finds and deletes relationship rows (singly and for sets of
// objects), finds the two objects of a row, answers the objects related to an object or a set (two
// searches: the relationship rows by the sources' keys, then the other class's objects by the
// rows' other foreign keys; sets kObjectsPerBatch sources at a time) and takes the end classes'
// schema locks and checks relationships across version workspaces.
//
// The side of an object: its class's object-class ID equal to OriginClassID makes it an origin
// object (also when both ends are the same class), anything else a destination object; a set's
// first object decides for the whole set. Key texts are KeyValueText's (key_clauses.h): text values
// as SQL string literals with their apostrophes doubled, other values bare. Field names in where
// clauses are delimited by the table's dialect. A null key has no relationship rows: the searches
// then use "<object-ID field> < 0", which no row meets.
//
// keyIndexes_[2] and [3] are the foreign keys' positions in the relationship table; [0] and [1]
// the primary keys' in the end classes, filled when the classes open. No error information is
// reported; no C++ exception leaves an operation. Not copyable; the creator's thread.
#pragma once

#include <vector>

#include "com/string_hash.h"
#include "relationships/object_set_batches.h"
#include "relationships/relationship_class_base.h"
#include "wendle/object_set.h"
#include "relationships/version_check_sets.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

class KeyedObjectCollection;

class AttributedRelationshipClassBase : public RelationshipClassBase,
                                        public IRowTable,
                                        public IClassSetOperations,
                                        public ISchemaLockControl {
 public:
  ~AttributedRelationshipClassBase() override;

  // ---- The virtual operations this kind adds (after the base's). ----
  // The provider's: its relationship table hands out rows of `rowClass` (AttributedRelationship).
  virtual HRESULT SetRelationshipRowClass(CLSID rowClass) = 0;
  // The provider's steps around the version checks: before RunVersionCheck's checks (its failure
  // ends the check) and as CompleteVersionCheck's answer, with the version flag.
  virtual HRESULT BeforeVersionCheck() = 0;
  virtual HRESULT AfterVersionCheck(VARIANT_BOOL versionFlag) = 0;

  // ---- The base's virtual operations filled here. ----
  // Reads the GDB_RelClasses row of the class's name (IDataset::Name, Workspace), the feature
  // dataset's name, the two foreign keys' positions in the relationship table, the end class
  // names, the row class (SetRelationshipRowClass, its answer not looked at) and the rules; the
  // primary key positions go back to -1. A cardinality of many to many is accepted. S_OK; E_FAIL
  // for any step failing or a foreign key the table lacks.
  HRESULT LoadDefinition() override;
  // A cursor (no recycling, every field) over the objects related to `sources`, all taken on the
  // side of the first (SearchRelatedByClause over their key list). S_OK; S_OK with a null cursor
  // when no source has a key; E_FAIL for a null out-pointer, a null or empty set or any failing step.
  HRESULT OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) override;

  // ---- Exported operations. ----
  // The key field names of one side (plain names, as stored): "own" is the side of the object (or
  // of a set's first object), "other" the opposite end.
  struct SideKeyNames {
    String ownPrimaryKey;    // in the own class
    String ownForeignKey;    // in the relationship table, holding own primary key values
    String otherPrimaryKey;  // in the other class
    String otherForeignKey;  // in the relationship table, holding other primary key values
  };
  // Objects held with a reference, in the order they were taken.
  using ObjectRowArray = std::vector<InterfacePtr<IObjectRow>>;

  // The key clause of `object`'s own side: its class and the other class (each with a reference;
  // either out-pointer may be null), the side's key names (may be null), and "= <key text>" in
  // *clause. S_OK; S_FALSE with an empty clause for a NULL key; E_FAIL for a null object or clause,
  // when a class cannot be opened, the key cannot be read or is EMPTY, or it cannot be converted.
  HRESULT ObjectKeyClause(IObjectRow* object, IObjectClassSchema** ownClass, IObjectClassSchema** otherClass,
                          SideKeyNames* keys, String* clause);
  // The same for a set: the first object decides the side; *list = "IN ( k1, k2 )" of the key texts
  // of every object in set order, NULL keys left out. When given, `keyMap` receives each listed key
  // text with the position of its object among those listed (a later object with the same text
  // takes the entry) and `listed` each listed object, appended. S_OK when a key was listed; S_FALSE
  // when none was; E_FAIL for a null set or list, an empty set, an element that is no object row, a
  // class that cannot be opened, or a key that cannot be read, is EMPTY or cannot be converted
  // (what the map and array received stays).
  HRESULT ObjectSetKeyList(IObjectSet* objects, IObjectClassSchema** ownClass, IObjectClassSchema** otherClass,
                           SideKeyNames* keys, String* list, StringHash<LONG>* keyMap = nullptr,
                           ObjectRowArray* listed = nullptr);
  // The objects of `otherClass` related through the relationship rows whose own foreign key meets
  // `clause` (as ObjectKeyClause or ObjectSetKeyList make it): the rows are read for their other
  // foreign key alone; their non-NULL values, duplicates included, go into "<other primary key> in
  // ( ... )" (or the never-true "<object-ID field> < 0" when there are none), and *cursor walks the
  // other class's objects meeting it (every field, no recycling). Row walks end where a cursor
  // answers anything but S_OK, failures included. S_OK; E_FAIL for a null class or out-pointer, a
  // failing search, a foreign key the rows lack, or a value that cannot be read, is EMPTY or cannot
  // be converted (*cursor null).
  HRESULT SearchRelatedByClause(IObjectClassSchema* otherClass, const SideKeyNames& keys, const String& clause,
                                IRowCursor** cursor);
  // The pairing twin: for every relationship row meeting `clause` whose two foreign keys are not
  // NULL, in cursor order, appends the own and the other foreign key's key text to `ownKeys` and
  // `otherKeys`; then every object of `otherClass` whose primary key is among the texts `otherKeys`
  // holds is appended to `related`, and `relatedMap` maps its key text to its position there (a
  // later object with the same text takes the entry). S_OK; E_FAIL as SearchRelatedByClause, or for
  // a related object whose key cannot be read (what the lists received stays).
  HRESULT SearchRelatedPairsByClause(IObjectClassSchema* otherClass, const SideKeyNames& keys, const String& clause,
                                     StringArray* ownKeys, StringArray* otherKeys, StringHash<LONG>* relatedMap,
                                     ObjectRowArray* related);
  // Adds to `collection` one (source, related) pair per relationship row between an object of
  // `batch` (all on the side of its first object) and an object of the other class, in the order of
  // the relationship rows; a source key shared by several objects pairs with the last of them.
  // S_OK (nothing added when no object has a key); E_FAIL for a null batch or collection or any
  // failing step (the pairs added stay).
  HRESULT CollectRelatedPairs(IObjectSet* batch, KeyedObjectCollection* collection);
  // The first relationship row relating `a` and `b` (either order), or null. S_OK; E_FAIL when the
  // objects cannot be ordered, a class cannot be opened, a key is NULL or cannot be read, or the
  // search fails; E_POINTER.
  HRESULT FindRelationshipRow(IObjectRow* a, IObjectRow* b, IStoredRow** row);
  // The object of `objectClass` whose `keyField` equals the value at `foreignKeyIndex` of `row`, or
  // null. S_OK; E_FAIL for a null out-pointer, a NULL or unreadable value, or a failing search.
  HRESULT FindObjectByKey(IRowValues* row, LONG foreignKeyIndex, const BString& keyField,
                          IObjectClassSchema* objectClass, IObjectRow** object);
  // Shared locks on the origin class, then (when that succeeded) on the destination class; release
  // in the same order. The first failure of the workspace's IClassSchemaLocks; E_FAIL without one.
  HRESULT AcquireClassSchemaLocks();
  HRESULT ReleaseClassSchemaLocks();

  // ---- IRelationshipClassAccess. ----
  // A new relationship row holding the two objects' primary key values (written directly), stored.
  // Every call adds a row: neither existing rows nor the cardinality are looked at. S_OK;
  // E_POINTER; E_FAIL for a null object or any failing step (the row's refusal of a NULL or EMPTY
  // key among them; a row created and not stored is deleted again).
  HRESULT RelateObjects(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) override;
  // The row relating the two, or null: S_OK either way (never S_FALSE); E_POINTER; E_FAIL.
  HRESULT FindRelationship(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) override;
  // Deletes the row FindRelationship finds. S_OK also when there is none; E_FAIL.
  HRESULT UnrelateObjects(IObjectRow* a, IObjectRow* b) override;
  // A new object set (rewound) of the objects related to `object`, in the order the other class's
  // search yields them (until its cursor answers anything but S_OK). S_OK; S_OK with a null set (not an empty one) when the object's key is NULL;
  // E_POINTER; E_FAIL for a null object or any failing step.
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override;
  // The same for a set, kObjectsPerBatch sources per search (each batch on the side of its first
  // object): a related object is listed once per batch relating to it. An empty set gives an empty
  // set. S_OK; E_POINTER; E_FAIL for a null set or a failing batch (*related null).
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override;
  // A new KeyedObjectCollection (rewound) of (source, related) pairs, one per relationship row,
  // filled kObjectsPerBatch sources at a time (CollectRelatedPairs). S_OK (an empty collection for
  // an empty set); E_FAIL for a null out-pointer or set, or a failing batch (*related null);
  // E_OUTOFMEMORY.
  HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) override;
  // The relationships of an object or a set: a StoredRelationshipEnumerator handing out the rows
  // RelationshipRowsForObject (ForObjectSet) finds, searched again on every Reset. S_OK; E_POINTER;
  // E_FAIL for a null object or set, or a failing first search.
  HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) override;
  HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) override;
  // Deletes every relationship row of the object (one DeleteSetWithParts of this class). S_OK;
  // E_FAIL for a failing search or deletion.
  HRESULT UnrelateAllOf(IObjectRow* object) override;
  // The same for a set, kObjectsPerBatch objects per search and deletion, all in one transaction
  // (InOneTransaction). S_OK (also for an empty set); E_FAIL; E_POINTER.
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override;
  // E_NOTIMPL: related objects of attributed classes go through RelatedObjectsOf.
  HRESULT OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                             IRelatedObjectCollector** related) override;
  HRESULT OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter, VARIANT_BOOL option,
                                     IRelatedObjectCollector** related) override;

  // ---- IRelationshipLookup. ----
  HRESULT RowKeys(IRowValues* row, BSTR* originKey, BSTR* destinationKey) override;  // E_FAIL
  // The origin (destination) object of a relationship row found by its foreign key; `key` is not
  // used. S_OK with the object or null; E_FAIL.
  HRESULT OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override;
  HRESULT DestinationObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override;
  // A cursor (no recycling) over the relationship rows of the object or set. S_OK; E_POINTER;
  // E_FAIL for a null object or set, an empty set, or any failing step.
  HRESULT RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) override;
  HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) override;

  // ---- Checks across version workspaces (attributed_relationship_class_base_version_checks.cpp).
  // The version tables are the base's ([0]/[1] destination/origin class of the first version
  // workspace, [2]/[3] of the second, [4]/[5] of the class's own) and the relationship tables of the
  // three (versionRelationshipTables_). The own workspace's classes and relationship table keep the
  // change sets (IConnectivityBuildItem; the classes also IClassIdSets). The checks hold no undo:
  // a failure leaves the sets as far as they were changed. No error information is raised. ----
  // Opens the six version tables and the three relationship tables (OpenVersionTables), then
  // BeforeVersionCheck and RunRelationshipChecks. S_OK; E_FAIL without a workspace or its
  // IVersionWorkspaces; else the first failing step's code.
  HRESULT RunVersionCheck() override;
  // ReclassifySecondWorkspaceRows with the stored version flag set, else
  // ReclassifyFirstWorkspaceRows (E_FAIL when it fails); then AfterVersionCheck's answer.
  HRESULT CompleteVersionCheck() override;
  // The base's release, then the three relationship tables, whatever the base answered; the base's
  // answer.
  HRESULT ReleaseVersionTables() override;
  // Appends to `found` the objects of the other side related through relationship rows of the
  // second (`versionFlag` non-zero) or first version workspace to the objects `objectIds` of class
  // `classId` (origin objects when it is OriginClassID): one entry per row; a primary key that is
  // its class's object-ID field (exact comparison) is read as IDs directly. S_OK; E_POINTER; E_FAIL.
  HRESULT ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                              VARIANT_BOOL versionFlag) override;
  // MoveStillReferencedObjects, then (when it succeeded) FlagObjectsOfListedRelationships.
  HRESULT RunRelationshipChecks();
  // For the own origin class and then the own destination class: the objects of its set C that
  // relationship rows of the second workspace still refer to (StillReferencedObjectIds) move from
  // set C to set H. A class without the item or set C is passed over. S_OK; the first failure.
  HRESULT MoveStillReferencedObjects();
  // The objects that the relationship rows of set A of the own relationship table relate in the
  // first workspace (ObjectsOfRelationshipRows), flagged by FlagObjectsMissingInSecondWorkspace:
  // origins, then destinations. S_OK (nothing read without rows); E_FAIL when the objects cannot be
  // had; the first flagging failure.
  HRESULT FlagObjectsOfListedRelationships();
  // The IDs of the objects `objectIds` of class `classId` that relationship rows of the chosen
  // version refer to, rows in set C or set H of the own relationship table left out, one entry per
  // row, appended to `found`; StillReferencedObjectIds takes the IDs 30 at a time. S_OK (also
  // without IDs); E_POINTER; the batch's failure (E_FAIL).
  HRESULT StillReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                                   VARIANT_BOOL versionFlag);
  HRESULT StillReferencedObjectIdsBatch(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                                        VARIANT_BOOL versionFlag);
  // Adds to `originIds` and `destinationIds` the objects of `originTable` and `destinationTable`
  // whose primary keys the rows `rowIds` of `relationshipTable` hold. S_OK (no search without rows);
  // a search's code; E_FAIL for a key or the objects' search.
  HRESULT ObjectsOfRelationshipRows(BaseArray<LONG>* rowIds, IRowTable* relationshipTable, IRowTable* originTable,
                                    IRowTable* destinationTable, IObjectIdSet* originIds,
                                    IObjectIdSet* destinationIds);
  // Of `ids` (those in IClassIdSets' sets A, C or H of `ownClass` taken out of it), the ones
  // `secondClass` lacks and set G does not hold but `firstClass` has move from set F (when there) to
  // set G. S_OK; E_FAIL without IClassIdSets; a set's or ExistingObjectIds' failure.
  HRESULT FlagObjectsMissingInSecondWorkspace(IRowTable* ownClass, IRowTable* firstClass, IRowTable* secondClass,
                                              IObjectIdSet* ids);
  // Adds to `existing` the IDs of `ids` that `table` has (GetRows, 1000 IDs per call; the block form
  // takes `count` IDs at `objectIds`); `existing` is rewound at the end. S_OK; the failures of the
  // sets and of GetRows.
  HRESULT ExistingObjectIds(IRowTable* table, IObjectIdSet* ids, IObjectIdSet* existing);
  HRESULT ExistingObjectIdsBlock(IRowTable* table, LONG count, const LONG* objectIds, IObjectIdSet* existing);
  // The objects of the rows of sets A and G of the own relationship table in the first workspace
  // marked 1, then those of sets D and H in the second workspace marked 0
  // (MarkObjectsOfRelationshipRows). S_OK; E_FAIL.
  HRESULT MarkObjectsOfListedRelationships();
  // The objects the rows `rowIds` of `relationshipTable` relate (ObjectsOfRelationshipRows), handed
  // with `mark` (0 or 1; other marks mark nothing) to the own origin class and then the own
  // destination class (IConnectivityBuildItem::MarkObjects). S_OK; the first failure's code.
  HRESULT MarkObjectsOfRelationshipRows(LONG mark, BaseArray<LONG>* rowIds, IRowTable* relationshipTable,
                                        IRowTable* originTable, IRowTable* destinationTable);
  // The rows of sets A and B of the own relationship table whose objects in the first workspace are
  // of kind 1 move: A's to sets M and G, B's to sets N and I. S_OK; E_FAIL.
  HRESULT ReclassifyFirstWorkspaceRows();
  // The rows of sets D and E whose objects in the second workspace are of kind 0 move to sets J and
  // K. S_OK; E_FAIL.
  HRESULT ReclassifySecondWorkspaceRows();
  // Appends to `found`, in the order given, the rows `rowIds` of `relationshipTable` whose origin
  // object, or else destination object, the own origin (destination) class's item says is of change
  // kind `kind` (TestObjectKind). Rows not found are passed over. S_OK; E_FAIL for any failing step,
  // a key without an object among them.
  HRESULT RelationshipRowsWithObjectKind(LONG kind, IRowTable* relationshipTable, IRowTable* originTable,
                                         IRowTable* destinationTable, BaseArray<LONG> rowIds, BaseArray<LONG>* found);
  // The rows `rowIds` of `relationshipTable` by object ID in *rows, and the maps from the quoted
  // foreign-key texts to the IDs of the objects of `originTable` and `destinationTable` holding them
  // (KeyObjectIdMap). S_OK; a search's code; E_FAIL.
  HRESULT LoadRelationshipRowsAndKeys(IRowTable* relationshipTable, IRowTable* originTable,
                                      IRowTable* destinationTable, BaseArray<LONG> rowIds, IObjectSetByClass** rows,
                                      StringHash<LONG>& originKeys, StringHash<LONG>& destinationKeys);

  // ---- ISchemaLockControl. ----
  // Changes the origin's and then the destination's lock to SHARED whatever `lockType` asks: the
  // requested mode is not used (kept as the class has always behaved; flagged for review). The
  // first failure of the lock service; E_FAIL without one.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  // The locks on the origin class only. The lock service's answer; E_FAIL without one.
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

 protected:
  AttributedRelationshipClassBase() = default;

  // The relationship tables of the first, second and own version workspace (RunVersionCheck).
  InterfacePtr<IRowTable> versionRelationshipTables_[3];

  // The base's interfaces, then IRowTable, IClassSetOperations and ISchemaLockControl; null for
  // others. No reference added.
  void* FindAttributedClassInterface(REFIID iid) noexcept;

 private:
  // One side of the class.
  struct Side {
    bool origin = true;
    LONG ownKeyIndex = -1;  // the own primary key's position in the own class
  };
  // The side of `object` (its class's ID against OriginClassID). S_OK; E_FAIL.
  HRESULT SideOf(IObjectRow* object, Side* side);
  // Both classes for `side`, each with a reference. S_OK; E_FAIL.
  HRESULT ClassesOf(const Side& side, IObjectClassSchema** ownClass, IObjectClassSchema** otherClass);
  // The key names of `side`. Throws std::bad_alloc.
  SideKeyNames KeyNamesOf(const Side& side) const;
  // A cursor over the relationship rows meeting `where` (null: the never-true clause). S_OK; E_FAIL.
  HRESULT SearchRelationshipRows(const String* where, IRowCursor** rows);
  // Reads the relationship rows whose own foreign key meets `clause` (recycling; only the foreign
  // keys) until the cursor answers anything but S_OK: for every row whose keys are not NULL,
  // appends the other foreign key's text to `otherKeys` and, when `ownKeys` is given, the own one's
  // to it. S_OK; E_FAIL for a failing search, a missing field, or a key that cannot be read, is
  // EMPTY or cannot be converted.
  HRESULT ReadRelationshipKeys(const SideKeyNames& keys, const String& clause, StringArray* ownKeys,
                               StringArray* otherKeys);
  // Every row of `rows` into a new object set deleted with DeleteSetWithParts. S_OK; E_FAIL.
  HRESULT DeleteRowsOf(IRowCursor* rows);
  // The workspace's schema locks. S_OK; E_FAIL.
  HRESULT LockService(InterfacePtr<IClassSchemaLocks>* locks);
  // The delimited name of a field of the relationship table.
  String FieldName(const BString& name);
  String FieldName(const String& name);
  // StillReferencedObjectIdsBatch and ReferencedObjectIds on the chosen version's tables.
  HRESULT VersionTablesOf(VARIANT_BOOL versionFlag, IRowTable** origin, IRowTable** destination,
                          IRowTable** relationships);
  // MoveStillReferencedObjects for one side.
  HRESULT MoveStillReferenced(IRowTable* ownClass, LONG classId);
  // Moves each ID of `ids` from `source` (a set of `item`) to the sets `to` of `item`. S_OK; the
  // first failure.
  static HRESULT MoveIds(IConnectivityBuildItem* item, IObjectIdSet* source, const BaseArray<LONG>& ids,
                         std::initializer_list<BuildItemSet> to);
  // The reclassification of one set: its rows of kind `kind` in the given tables moved to `to`.
  HRESULT Reclassify(IConnectivityBuildItem* item, BuildItemSet from, bool onlyWhenFilled, LONG kind, int version,
                     std::initializer_list<BuildItemSet> to);
};

// Asks `item` TestPairKind(first, second, kind) for kinds 2, 0 and 1 in this order and answers
// whether one was set (the calls' results are not looked at).
bool HasAnyChangeKind(IConnectivityBuildItem* item, LONG first, LONG second);
