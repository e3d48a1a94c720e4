// KeyedRelationshipClassBase: the exported abstract base of the stored relationship classes whose
// relationships are foreign keys in the destination rows (neither attributed nor many to many).
// A destination row whose OriginForeignKey value is not NULL is related to the origin objects whose
// OriginPrimaryKey value equals it: relating writes the origin's key into the destination row and
// stores it, unrelating writes NULL; nothing else is written. A provider derives its concrete class
// from this one and supplies QueryInterface, AddRef and Release (FindKeyedInterface answers the
// table); name, category and workspace are kept here.
//
// From construction to destruction the class holds a shared schema lock on its origin and its
// destination class (the workspace's IClassSchemaLocks). Either object given to the relating
// operations may be the origin (OrderRelationshipPair). Error information is raised only for an
// origin key that cannot be had (kOriginKeyUnavailable) and a destination foreign key that cannot
// be read (kOriginForeignKeyUnavailable); codes passed on from a row keep what the row raised.
//
// Choices: FindRelationship and UnrelateByForeignKey answer S_FALSE (nothing written) when the
// destination's foreign key names another origin.
//
// Related objects: an object is an origin object when its class's ID is OriginClassID, else a
// destination object; in a set the first object decides for all, and every object's key is read at
// that side's key field index. An origin's OriginPrimaryKey finds the destinations whose
// OriginForeignKey holds it; a destination's OriginForeignKey finds the origins whose
// OriginPrimaryKey equals it. An object (a whole set) without a key searches with the never-true
// clause and finds nothing. Nothing is cached.
//
// Files: keyed_relationship_class_base.cpp (life, definition, dataset, edit session, locks),
// keyed_relationship_class_base_relating.cpp (relating, finding, unrelating, key searches, look-ups),
// keyed_relationship_class_base_related.cpp (related objects of objects and sets),
// keyed_relationship_class_base_version_checks.cpp (the checks across version workspaces). The
// creator's thread; no operation lets a C++ exception out (the constructor throws, see there).
#pragma once

#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "relationships/relationship_class_base.h"
#include "relationships/version_check_sets.h"
#include "wendle/string.h"

struct RelationshipKeyFieldIndexes;

class KeyedRelationshipClassBase : public RelationshipClassBase,
                                   public IClassCapabilityFlags,
                                   public IEditSessionSink,
                                   public ISchemaLockControl {
 public:
  // Keeps the three, loads the definition, then takes a shared schema lock on the origin and on the
  // destination class. Throws an int32_t HRESULT: E_FAIL when the definition cannot be loaded (no
  // record, a class name or the rules unreadable, cardinality many to many); the lock service's
  // code when a lock is refused (a refused destination lock gives the origin lock back first).
  KeyedRelationshipClassBase(IWorkspace* workspace, BSTR name, BSTR category);
  // Leaves the workspace's open-class cache unless deleted, then gives both locks back.
  ~KeyedRelationshipClassBase() override;

  // ---- Virtual operations ----
  // The base's RenameInWorkspace; S_OK or E_FAIL.
  HRESULT RenameCachedDataset(BSTR oldName, BSTR newName) override;
  // Rereads the definition (record, feature-dataset name, class names, rules). S_OK; E_FAIL.
  HRESULT LoadDefinition() override;
  HRESULT SetName(BSTR name) override;  // S_OK
  // Holds the workspace or lets go of it, keeping the pointer (RelationshipClassBase::HoldWorkspaceAsNeeded).
  void HoldWorkspace(bool strongly) noexcept override;
  // Relates `a` and `b` (either order): the origin's key written into the destination's foreign key
  // (converted by the row) and the row stored. *created a SimpleRelationship of the row; *replaced
  // a SimpleDirectRelationship carrying the foreign key's earlier value (NULL or another origin's
  // key). S_OK; E_INVALIDARG for a null object; E_POINTER; E_FAIL when a class cannot be opened;
  // kOriginKeyUnavailable for an origin key NULL, EMPTY or unreadable, kOriginForeignKeyUnavailable
  // for an unreadable foreign key (both reported); the row's code when it refuses the value or the
  // store (the value then stays unstored in the row object).
  virtual HRESULT RelateByForeignKey(IObjectRow* a, IObjectRow* b, IRelationshipPair** created,
                                     IRelationshipPair** replaced);
  // Clears the destination's foreign key when it holds the origin's key, and stores the row;
  // *removed a SimpleDirectRelationship carrying the cleared value. S_OK; S_FALSE, nothing written,
  // when the foreign key is NULL or names another origin; E_FAIL when a class cannot be opened or
  // the row refuses NULL or the store; the two reported codes as RelateByForeignKey.
  virtual HRESULT UnrelateByForeignKey(IObjectRow* a, IObjectRow* b, IRelationshipPair** removed);
  // Called for every relationship row before the set-wide deletions clear it; a failure stops the
  // deletion before anything is stored. S_OK here.
  virtual HRESULT BeforeRelationshipDelete(IRelationshipPair* relationship);

  // ---- Key searches: a search of one class with the where clause "<key field> <predicate>", or the
  // never-true "<object-ID field> < 0" when `noKey`. S_OK with the class's cursor; E_FAIL. ----
  HRESULT SearchOriginByPrimaryKey(bool noKey, const String& predicate, IRowCursor** cursor);
  HRESULT SearchDestinationByPrimaryKey(bool noKey, const String& predicate, IRowCursor** cursor);
  HRESULT SearchDestinationByForeignKey(bool noKey, const String& predicate, IRowCursor** cursor);
  HRESULT SearchRelationshipRowsByForeignKey(const String& predicate, IRowCursor** cursor);
  HRESULT SearchRelationshipRowsByPrimaryKey(const String& predicate, IRowCursor** cursor);
  // Every row of `rows` told (NotifyRelationshipDelete) and its foreign key set to NULL, then all
  // stored together through the destination class (IClassSetOperations::StoreSetWithMessages).
  // S_OK (nothing stored without rows); the first refusal's code (nothing stored); E_FAIL.
  HRESULT ClearForeignKeys(IRowCursor* rows);
  // BeforeRelationshipDelete of a new SimpleRelationship of `row`; its answer, E_FAIL when it
  // cannot be made.
  HRESULT NotifyRelationshipDelete(IStoredRow* row);

  // ---- IDataset ----
  HRESULT Name(BSTR* name) override;          // E_POINTER
  HRESULT Category(BSTR* category) override;  // E_POINTER
  HRESULT Workspace(IWorkspace** workspace) override;  // E_POINTER

  // ---- IDeletableDataset ----
  // Leaves the open-class cache and marks the class deleted. S_OK; E_FAIL (nothing changed).
  HRESULT DropDataset() override;
  HRESULT DiscardCachedRows() override;  // S_OK

  // ---- IRelationshipClassAccess: the relating operations ----
  // RelateByForeignKey, the replaced relationship dropped.
  HRESULT RelateObjects(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) override;
  // A SimpleRelationship of the destination row when its foreign key holds the origin's key: S_OK;
  // S_FALSE with null when it is NULL or names another origin; E_POINTER; E_FAIL; the two reported
  // codes.
  HRESULT FindRelationship(IObjectRow* a, IObjectRow* b, IRelationshipPair** relationship) override;
  // UnrelateByForeignKey, the removed relationship dropped.
  HRESULT UnrelateObjects(IObjectRow* a, IObjectRow* b) override;
  // A new ObjectSet, rewound, of the related objects of `object`: for an origin the destinations
  // holding its key, for a destination the origins its foreign key names; empty for a NULL key.
  // S_OK; E_POINTER; E_FAIL when a class cannot be opened, the object's side or key cannot be read
  // (EMPTY), the search fails or a row cannot be added.
  HRESULT RelatedObjectsOf(IObjectRow* object, IObjectSet** related) override;
  // A RelationshipEnumerator over the relationships of `object` (of the objects of `objects`).
  // S_OK; E_FAIL for a null object or set, or when its first walk fails; E_POINTER.
  HRESULT RelationshipsOf(IObjectRow* object, IRelationshipEnumerator** relationships) override;
  HRESULT RelationshipsOfSet(IObjectSet* objects, IRelationshipEnumerator** relationships) override;
  // The foreign keys of the relationship rows of `object` cleared (ClearForeignKeys). S_OK; S_FALSE
  // when the object has no key; E_FAIL.
  HRESULT UnrelateAllOf(IObjectRow* object) override;
  // A new ObjectSet, rewound, of the related objects of the objects of `objects`, searched 200
  // objects at a time (OpenRelatedObjectCursor; the first object of each batch decides its side);
  // an object found for two batches is in it twice. An empty set searches nothing. S_OK; E_POINTER;
  // a batch's failure at once (no set handed out); E_FAIL for a null set or a row not added.
  HRESULT RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) override;
  // OpenRelatedObjects(objects, no filter, keep-all).
  HRESULT OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) override;
  // UnrelateAllOf for the objects of `objects`, 200 at a time (one search and one store per batch),
  // all batches in one transaction (InOneTransaction). S_OK (also for an empty set); S_FALSE when
  // no object has a key; E_FAIL.
  HRESULT UnrelateAllOfSet(IObjectSet* objects) override;
  // A RelatedObjectsCursor over the (source, related) pairs of `sources` (an object set or array),
  // found with one search beside `filter` (may be null; left unchanged); `option` keeps every
  // related object of a key (VARIANT_FALSE: the first found). Both classes are opened first so that
  // the key field indexes are known. S_OK; E_POINTER; E_FAIL when the cursor cannot be made (no
  // sources, a first source of neither class, a missing key field, a failing search).
  HRESULT OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                             IRelatedObjectCollector** related) override;
  HRESULT OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter, VARIANT_BOOL option,
                                     IRelatedObjectCollector** related) override;

  // ---- IRelationshipLookup ----
  // The quoted key texts of a destination row: its OriginForeignKey, then its DestPrimaryKey (null
  // for NULL). S_OK; E_FAIL (the first may be written).
  HRESULT RowKeys(IRowValues* row, BSTR* originKey, BSTR* destinationKey) override;
  // The first object of the origin (destination) class whose primary key equals `key` (a quoted
  // key text; null finds nothing). S_OK, also without an object (*object untouched); E_POINTER for
  // a null relationship; E_FAIL.
  HRESULT OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override;
  HRESULT DestinationObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override;
  // The destination rows standing for the relationships of `object` (of the objects of `objects`,
  // the first deciding the side, one IN list): for an origin those whose foreign key holds its key,
  // for a destination its own row. S_OK; S_FALSE without a cursor when no object has a key;
  // E_POINTER; E_FAIL (also for an empty set).
  HRESULT RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) override;
  HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) override;

  // The other class's search for the related objects of every object of `sources` (one IN list of
  // their keys; the first object decides the side): S_OK with the cursor, over nothing when no
  // object has a key (never-true clause). E_FAIL for a null out-pointer, an empty or null set, a
  // class that cannot be opened, a first object of unknown side or a failing search.
  HRESULT OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) override;

  // ---- Checks across version workspaces (keyed_relationship_class_base_version_checks.cpp). The
  // version tables are the base's: [0] and [1] the destination and origin class of the first
  // version workspace, [2] and [3] of the second, [4] and [5] of the class's own, whose classes
  // keep the change sets (IConnectivityBuildItem). The checks hold no undo: a failure leaves the
  // sets as far as they were changed. No error information is raised. ----
  // Opens the six version tables (OpenVersionTables), then CheckRelatedOriginSets and
  // CheckChangedDestinations. S_OK; the first failure's code (no set touched when a table cannot
  // be opened).
  HRESULT RunVersionCheck() override;
  HRESULT CompleteVersionCheck() override;  // S_OK: no second pass
  // Appends to `found` the object IDs related through the foreign key to the objects `objectIds`
  // of class `classId` (origin objects when it is OriginClassID, else destination objects) in the
  // second (`versionFlag` non-zero) or first version workspace: for origin objects the destinations
  // whose OriginForeignKey holds their key (the IDs themselves when OriginPrimaryKey is the origin's
  // object-ID field, compared exactly), for destination objects the origins their foreign key names
  // (the key values as IDs in that case, NULL or unconvertible ones passed over); objects without a
  // key give nothing. One entry per relationship found. S_OK; E_POINTER; E_FAIL for any failing
  // step (classes, tables, searches).
  HRESULT ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                              VARIANT_BOOL versionFlag) override;
  // The origins in set C of the own origin class that are still related in the second workspace,
  // through destinations in neither set B nor set C of the own destination class, move from set C
  // to set H. S_OK; the first failure's code.
  HRESULT CheckRelatedOriginSets();
  // The origins whose keys the changed destinations (sets A and G, then B, then I of the own
  // destination class) hold in the first workspace, where they differ from the second workspace's
  // (sets B and I), collected and settled (SettleCollectedOrigins). S_OK; E_FAIL for a failure while
  // collecting; else SettleCollectedOrigins' answer.
  HRESULT CheckChangedDestinations();
  // Adds to `collected` the origins of `originTable` whose OriginPrimaryKey is one of the foreign
  // keys of the rows `destinationIds` of `destinationTable`; with a `comparisonTable`, only keys of
  // rows it lacks or whose key differs there (CompareForeignKeys). NULL keys are left out. S_OK (no
  // search without IDs); a search's own code; E_FAIL for a key, a row set or the origins' search.
  HRESULT CollectOriginsOfChangedKeys(BaseArray<LONG>* destinationIds, IRowTable* destinationTable,
                                      IRowTable* comparisonTable, IRowTable* originTable, IObjectIdSet* collected);
  // Of `collected`, those in set A of the own origin class and those the second workspace's origin
  // class holds are dropped; the rest that none of sets G, C, H, B and I holds and the first
  // workspace's origin class holds move from set H (when there) to set G. S_OK; a set's or a
  // search's code.
  HRESULT SettleCollectedOrigins(IObjectIdSet* collected);
  // The keys CollectOriginsOfChangedKeys would collect, their origins in `firstOriginTable` handed
  // to the own origin class to be marked (IConnectivityBuildItem::MarkObjects): mode 0 marks them
  // 0, mode 1 marks them 1, mode 2 marks them 1 and then marks 0 the origins in
  // `secondOriginTable` of the keys the comparison rows held instead; other modes mark nothing.
  // S_OK; the failures of CollectOriginsOfChangedKeys; the first failure of a mark.
  HRESULT MarkOriginsOfChangedKeys(LONG mode, BaseArray<LONG>* destinationIds, IRowTable* destinationTable,
                                   IRowTable* comparisonTable, IRowTable* firstOriginTable,
                                   IRowTable* secondOriginTable);
  // The quoted OriginForeignKey texts of the two rows, whether each is NULL, and whether they are
  // equal (both NULL, or both texts the same exactly). S_OK; E_FAIL when a key cannot be read.
  HRESULT CompareForeignKeys(IStoredRow* row, IStoredRow* other, String* firstKey, String* secondKey, bool* equal,
                             bool* firstNull, bool* secondNull);

  // ---- IClassCapabilityFlags: VARIANT_TRUE each. E_POINTER. ----
  HRESULT CanEdit(VARIANT_BOOL* can) override;
  HRESULT SupportsEditing(VARIANT_BOOL* supports) override;
  HRESULT SupportsEditingEx(VARIANT_BOOL* supports) override;

  // ---- IEditSessionSink: only the editing flag. IsBeingEdited, HasUndos, HasRedos: the flag
  // (E_POINTER); StartEditing sets it (S_OK); StopEditing clears it (S_FALSE when clear); the
  // others S_OK while editing, else S_FALSE. ----
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;

  // ---- ISchemaLockControl ----
  // Changes the lock on the origin, then on the destination class; the first failure.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  // Null with S_FALSE; E_INVALIDARG for a null out-pointer.
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

 protected:
  // The base's interfaces, then IClassCapabilityFlags, IEditSessionSink and ISchemaLockControl, as a
  // pointer into this object, or null. No reference added.
  void* FindKeyedInterface(REFIID iid) noexcept;

 private:
  // The origin (destination) object's key into *key: the reported failures of the relating
  // operations. ForeignKeyText answers S_FALSE for NULL.
  HRESULT OriginKeyText(IObjectRow* origin, String* key);
  HRESULT ForeignKeyText(IObjectRow* destination, String* key);
  HRESULT ForeignKeyValue(IObjectRow* destination, VARIANT* value);
  // Searches `endClass` with `where` (a QueryFilter); S_OK; E_FAIL.
  HRESULT SearchClass(IObjectClassSchema* endClass, const String& where, IRowCursor** cursor);
  HRESULT SearchByKey(bool origin, bool noKey, const String& keyField, const String& predicate,
                      IRowCursor** cursor);
  HRESULT ObjectOfKey(bool origin, IRelationshipPair* relationship, BSTR key, IObjectRow** object);
  // The changed foreign keys of CollectOriginsOfChangedKeys into `changed`, and with `replaced` the
  // comparison rows' differing keys. Answers as CollectOriginsOfChangedKeys' reading steps.
  HRESULT ChangedForeignKeys(BaseArray<LONG>* destinationIds, IRowTable* destinationTable,
                             IRowTable* comparisonTable, KeyTextSet* changed, KeyTextSet* replaced);
  // ReferencedObjectIds for origin (destination) objects, on the chosen version's tables.
  HRESULT DestinationsOfOrigins(BaseArray<LONG>* originIds, bool keysAreIds, IRowTable* originTable,
                                const String& originOid, IRowTable* destinationTable, const String& destinationOid,
                                BaseArray<LONG>* found);
  HRESULT OriginsOfDestinations(BaseArray<LONG>* destinationIds, bool keysAreIds, IRowTable* originTable,
                                const String& originOid, IRowTable* destinationTable, const String& destinationOid,
                                BaseArray<LONG>* found);
  // Whether `object` is an origin object (its class's ID is OriginClassID). E_FAIL when it cannot
  // be told.
  HRESULT IsOriginObject(IObjectRow* object, bool* origin);
  // Both classes opened, the side of `object` told and *predicate the KeyEqualsClause of its key:
  // OriginPrimaryKey for an origin, else the key at keyIndexes_[destinationKey]. S_OK; S_FALSE for
  // a NULL key; E_FAIL when a class, the side or the key cannot be had.
  HRESULT SideAndKeyPredicate(IObjectRow* object, int destinationKey, bool* origin, String* predicate);
  // IsOriginObject of the first object of `objects`, the set left rewound. E_FAIL for an empty set.
  HRESULT SideOfSet(IObjectSet* objects, bool* origin);
  // The related objects' search of an origin (destination) key predicate: SearchDestinationByForeignKey
  // (SearchOriginByPrimaryKey), never true when `keyFound` is S_FALSE (no key).
  HRESULT SearchRelated(bool origin, HRESULT keyFound, const String& predicate, IRowCursor** cursor);
  // Both end classes opened (failures not tested) and the key field indexes as the related-objects
  // cursor takes them; a keyed class has no destination foreign key (-1).
  RelationshipKeyFieldIndexes CursorKeyIndexes();
  // The lock service's answer for `name`.
  HRESULT LockClass(const BString& name, LONG mode, bool change);
  void UnlockClass(const BString& name);

  String name_;
  String category_;
  bool editing_ = false;
  IWorkspace* workspace_;                 // held by workspaceHold_, but while HoldWorkspace lets go
  InterfacePtr<IWorkspace> workspaceHold_;
};
