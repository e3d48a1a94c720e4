// ObjectClassBase: the abstract base of every table, object class and feature class of a workspace
// provider. The library never makes one: a provider derives its table and feature-class classes from
// it, runs ResetClassState in its constructor, names and types the class through the main table
// (SetName, SetFeatureType, ...), loads its definition and hands it out. The base answers the
// class's COM interfaces (the list below, in QueryInterface order, some only for feature classes,
// network or simple feature classes, or classes that keep dictionary records) and reaches the
// database only through the pure operations the provider fills.
//
// Identity: one QueryInterface, AddRef and Release behind every interface; IUnknown is answered with
// the IDataset pointer. The class counts its own references with plain increments, and while it has
// an owning dataset (IOwnerDatasetLink) every AddRef and Release goes to the owner instead, whose
// life then holds the class's. The object base's own count and outer unknown are not used.
//
// Fields are the class's state for every part of the object-class subsystem; counted fields hold one
// reference each (InterfacePtr, or one per entry of a counted array); ownerDataset and
// geometricNetwork are never counted: those objects own the class. The topology is reached through
// its weak link, as a class a caller holds may outlive it. Each part of the subsystem fills its
// operations in a file of its own (object_class_base_<part>.cpp). Not copyable. Lives in its
// creator's apartment.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/class_edit_session.h"
#include "com/base_array.h"
#include "com/connection_point.h"
#include "com/interface_ptr.h"
#include "interfaces/class_extensions.h"
#include "interfaces/class_snapshot.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/spatial_cache.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "ole/variant.h"
#include "wendle/string.h"
#include "wendle/variant.h"
#include "wendle/wks.h"

struct FieldDefaultRecord;  // a field's default domain and value, read from GDB_FieldInfo
struct SubtypeEntry;        // one subtype: code and name
struct DefaultValueEntry;   // one default value of a field in a subtype
class WhereClauseEvaluator;  // schema/where_clause_evaluator.h
struct ITopologyEditListener;  // interfaces/events.h
struct ISelectionSetControl;  // interfaces/selections.h
struct IMetadataElements;     // interfaces/metadata.h
struct IMetadataSyncAgent;    // interfaces/metadata.h
struct ISyncItemWriter;       // interfaces/metadata.h
struct ICodedValueSet;        // interfaces/domains.h
struct IAttributeRuleSettings;  // interfaces/rules.h

// The conditions of the class's QueryInterface list (InterfaceGateOpen).
enum ObjectClassGate : int {
  kGateFeatureClass = 1,        // isFeatureClass
  kGateNetworkClass = 2,        // a feature class of feature type 7 to 10
  kGateSimpleFeatureClass = 3,  // a feature class of feature type 1
  kGateDictionaryRecords = 4,   // KeepsDictionaryRecords()
};

// The events of one object that the class fires (ObjectClassBase::FireObjectEvent).
enum class ClassObjectEvent { kChanged, kMoved, kRotated, kCreated, kDeleted };

class ObjectClassBase
    : public ComObjectOn<
          ConnectionPointContainerImpl,
          // Feature classes only.
          Gated<kGateFeatureClass, ISpatialExtentSource>, Gated<kGateFeatureClass, Via<IGeometryClass, INetworkFeatureClass>>,
          Gated<kGateFeatureClass, IFeatureFetch>, Gated<kGateFeatureClass, IClassMaintenance>,
          Gated<kGateFeatureClass, IObjectIdSwitch>,
          // Every class (IEditSessionSinkCompat and IClassSchema are the same tables as IEditSessionSink
          // and IRowTable; IObjectClassSchema is IGeometryClass's table, for tables too).
          IDataset, IEditSessionSink, IEditSessionAbandon, IEditSessionSave, IEditSessionUndo, IClassCapabilityFlags,
          IClassOverrideInfo, IClassOverrideSetup,
          IEditSessionState, IRowTable, Via<IObjectClassSchema, INetworkFeatureClass>, IClassBehaviourFlags,
          IClassBehaviourFlagsEx, IClassRelationshipList, IAliasText, IClassWriteCache, IObjectIdSupport, IRowsById,
          IClassSetOperations, IClassRowIO, IClassRowWriter, IClassObjectCache, IClassRowNotify, IClassEventFiring,
          IClassSearchImpl,
          Gated<kGateFeatureClass, IRelatedObjectHelperLink>, Gated<kGateFeatureClass, IFeatureWriteCache>,
          Gated<kGateFeatureClass, IFeatureSetOperations>,
          Gated<kGateNetworkClass, INetworkFeatureClass>, Gated<kGateNetworkClass, INetworkClassInfo>,
          Gated<kGateSimpleFeatureClass, ITopologyMemberClass>, Gated<kGateSimpleFeatureClass, ITopologyMemberSettings>,
          ITopologyMemberForward, IValidationModeSwitch,
          Gated<kGateFeatureClass, ISpatialCacheLink>, Gated<kGateFeatureClass, ISpatialReferenceUpkeep>,
          Gated<kGateFeatureClass, IClassExtentRefresh>,
          IOwnerDatasetLink, IDeletableDataset,
          // Classes that keep dictionary records (IClassSchemaChangeEx and IClassValidationEx are the
          // same tables).
          Gated<kGateDictionaryRecords, IClassSchemaChange>, Gated<kGateDictionaryRecords, IClassSubtypes>,
          Gated<kGateDictionaryRecords, ISubtypeFieldDefaults>, Gated<kGateDictionaryRecords, IClassValidation>,
          Gated<kGateDictionaryRecords, IClassRowValidation>,
          ISupportErrorInfo, IMetadataHolder, IDatasetCopyCheck, ISchemaLockControl, ISchemaLockImpl,
          Via<IUnknown, IDataset>, IDatasetNameQuery, IClassSnapshotSource, IClassAuxiliaryText,
          IExtraFieldInfo, IClassOwnRows, IWorkspaceHold> {
  // Then the connection-point container's IConnectionPointContainer.
 public:
  ObjectClassBase(const ObjectClassBase&) = delete;
  ObjectClassBase& operator=(const ObjectClassBase&) = delete;

  // Identity. QueryInterface: E_POINTER for a null out-pointer; the first entry of the list whose
  // condition holds, handed out through HandOutInterface; else E_NOINTERFACE with *out null.
  // AddRef and Release: the owner's when ownerDataset is set; else the class's own count, the class
  // deleted when Release brings it to 0. Both answer the new count. The rows waiting in the pending
  // lists, the features of the spatial cache and the rows of the object cache hold the class (their
  // table) while it holds them:
  // when Release leaves the class held by none but those rows (or by none at all while rows wait),
  // it first writes and lets go of them (LetGoOfOwnRows), so that the rows reach the storage while
  // the class and its storage are whole, and the class is destroyed once its last row lets go of it.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Brings the class to its initial state (count 1, no owner; see the fields); the derived class's
  // constructor calls it before the class is used. Counted fields of that state are released;
  // spatialReference, relatedObjectHelper, schemaLockFiles, the relationship lists, the write cache's
  // lists, subtypes, defaults and field records are kept. Last it pushes a first object-cache level.
  // S_OK; E_OUTOFMEMORY when the level cannot be made (the class is reset, without a level).
  HRESULT ResetClassState() noexcept;
  // Releases validator, derivedClassReference, fields, editSession, storageDelegate and
  // rowWriteHandler, for a derived class that must drop them before its own destructor runs.
  void ReleaseClassReferences() noexcept;

  // The schema-transaction bracket around a multi-step dictionary change: only the call that started
  // the workspace's transaction commits or aborts it, so brackets nest.
  // Begin: *started false first; E_FAIL when the workspace cannot be had; S_FALSE (no transaction)
  // when it does not answer IWorkspaceTransactions; else StartTransaction's answer, *started true
  // only for S_OK. Abort and Commit: S_FALSE when `started` is false; E_FAIL when the workspace cannot
  // be had or lacks IWorkspaceTransactions; else AbortTransaction's or CommitTransaction's answer.
  HRESULT BeginSchemaTransaction(bool* started) noexcept;
  HRESULT AbortSchemaTransaction(bool started) noexcept;
  HRESULT CommitSchemaTransaction(bool started) noexcept;
  // `write` as one step, all or nothing in every context (WriteAllOrNothing: a transaction started
  // here, or a savepoint of the caller's transaction or edit operation), so that a write of many
  // rows refused part way leaves none of them; while edited also a unit of the class's session
  // (ClassEditSession::InUnit), which forgets what it recorded of a refused write, and the class's
  // caches are reset after a refusal. S_OK; E_FAIL when the workspace cannot be had outside a
  // session; the failure of the start, of `write` or of the commit.
  HRESULT InOneTransaction(const std::function<HRESULT()>& write) noexcept;

  // The relationship classes of a class that goes away (object_class_base_dataset.cpp).
  // DropRelationshipClasses: every relationship class of originRelationshipClasses, in order, drops
  // its stored table (IDeletableDataset::DropDataset; a failure stops with E_FAIL), the workspace
  // hears it deleted (IWorkspaceDatasetEvents, when answered; its failure returned), it is told that
  // its origin class goes away and is released; then destinationRelationshipClasses likewise. Both
  // lists end empty when it succeeds. S_OK; the workspace's failure.
  HRESULT DropRelationshipClasses() noexcept;
  // DeleteRelationshipClassesOfClass: every relationship class of both lists, origin ones first,
  // deletes its dictionary records (IDeletableDataset::DeleteClassRecords). S_OK; E_FAIL at the
  // first that fails or lacks the interface.
  HRESULT DeleteRelationshipClassesOfClass() noexcept;
  // DeleteSubtypeRules: the validation rules of every subtype code of the class (IClassSubtypes::
  // Subtypes) deleted through IClassRowValidation::DeleteSubtypeRules. S_OK; the first failure.
  HRESULT DeleteSubtypeRules() noexcept;

  // ---- Loading the class's definition from the dictionary. The provider calls these on the class
  // after ResetClassState and naming it (name, kind, fields): LoadObjectClassDefinition first (the
  // others need objectClassId and extensionClsid), BindSpatialCache last (the flags follow the
  // feature type, the extension and the relationship classes). Each reads the workspace's row cache
  // of its table when it is loaded, else queries the table through CreateQueryDefinition and
  // EvaluateQueryDefinition; name parts go into the query only as SQL text literals.
  //
  // The class's GDB_ObjectClasses row (found by its qualified name: the table part, the owner part
  // when present, the database part with the owner, each exactly), applied by ApplyObjectClassRow,
  // then LoadRelationshipClasses. S_FALSE when the class has no row (the row cache's failed look-up
  // too); the workspace's failure; E_NOINTERFACE for a workspace lacking ISqlNameRules or
  // ISystemTableNaming (query road); the failure of making the query definition; kTableNotFound,
  // unreported, when it cannot be evaluated; kFieldNotFound for a column the cursor lacks; the
  // failure of reading the row; ApplyObjectClassRow's failure (definitionLoadFailed set, what was
  // applied before it kept); else LoadRelationshipClasses' answer.
  HRESULT LoadObjectClassDefinition() noexcept;
  // Applies the eight values of a GDB_ObjectClasses row: objectClassId; aliasName and modelName
  // (empty for NULL); instanceClsid and extensionClsid from their braced texts (a NULL EXTCLSID is
  // no extension); extensionProperties loaded from EXTPROPS (NULL: none), creating nothing but the
  // library's property set; the subtype field's name and index. DatasetID is not applied. S_OK;
  // E_FAIL for a class-ID text that does not parse; kExtensionPropertiesNotLoaded (reported against
  // IObjectClassSchema with the class's name) when EXTPROPS is no stream or holds no property set;
  // the failure of FindField; kFieldNotFound, unreported, when the subtype field is missing. A failure
  // keeps what was applied before it.
  HRESULT ApplyObjectClassRow(const VARIANT& id, const VARIANT& aliasName, const VARIANT& modelName,
                              const VARIANT& clsid, const VARIANT& extClsid, const VARIANT& extProps,
                              const VARIANT& subtypeField, const VARIANT& datasetId) noexcept;
  // The class's GDB_FeatureClasses row into featureType and, when not NULL, geomNetworkId and graphId.
  // From the row cache: S_OK whatever it answers. By query: S_OK; S_FALSE when there is no row;
  // E_FAIL when the query definition cannot be made; E_NOINTERFACE as above; kFieldNotFound; the
  // failure of evaluating it or of reading the row.
  HRESULT LoadFeatureClassDefinition() noexcept;
  // Merges the class's GDB_FieldInfo rows into its fields, row by row: each row's field found by
  // FindFieldQualified (a row naming no field is passed over; a field matched a second time only by
  // its own exact name), its alias and model name, its default domain (the workspace's domain store)
  // and default value (kept in a FieldDefaultRecord), and its required, subtype-fixed and editable
  // flags (an object-ID field stays not editable). Then, when the class has a subtype field, the
  // default subtype code becomes that field's default value. S_OK; the workspace's failure;
  // E_NOINTERFACE for a workspace lacking ISqlNameRules (or ISystemTableNaming on the query road);
  // kFieldNotFound for a column the rows lack; the first failure of the query, of a read, of the
  // field look-up or of a field's setter (the fields changed by earlier rows stay changed);
  // E_OUTOFMEMORY.
  HRESULT LoadFieldInfo() noexcept;
  // The relationship classes the class takes part in (ListRelationshipClassesOfClass), each opened
  // by AddRelationshipClass. S_OK; E_FAIL when the workspace cannot be had; E_NOINTERFACE without
  // IWorkspaceTableAccess; the list's failure; the first failure of opening one (those added
  // before it stay).
  HRESULT LoadRelationshipClasses() noexcept;
  // Opens the relationship class `name` and appends it (one reference each) to
  // originRelationshipClasses when objectClassId is `originClassId`, to
  // destinationRelationshipClasses when it is `destinationClassId` (both for a class related to
  // itself). S_OK; the failure of opening it; E_NOINTERFACE when it is no IRelationshipClassAccess;
  // E_OUTOFMEMORY (nothing appended).
  HRESULT AddRelationshipClass(IWorkspaceTableAccess* tableAccess, BSTR name, LONG originClassId,
                               LONG destinationClassId) noexcept;
  // subtypeFieldIndex found again from subtypeFieldName: S_OK (also without a subtype field);
  // E_FAIL when the field is missing or cannot be looked up.
  HRESULT FindSubtypeFieldIndex() noexcept;
  // A new extension component of extensionClsid in *extension: created in-process through the class
  // table, and only for a class registered in the component category "VORN GeoObject Class
  // Extensions". S_OK; S_FALSE (null) without an extension; E_POINTER; E_FAIL for a null object;
  // kObjectClassExtensionNotCreated, reported against IObjectClassSchema, for a class outside the
  // category or one that cannot be created; the failure of reading the category, reported likewise.
  HRESULT CreateClassExtension(IExtensionComponent** extension) noexcept;
  // Starts the class's extension: a new component (CreateClassExtension, its failure answered) held
  // in `extension`, and a ClassHelper held in extensionHelper that initialises it with the class and
  // extensionProperties. S_OK; S_FALSE without an extension; the failure of making the helper;
  // kObjectClassExtensionNotInitialized, reported against IObjectClassSchema, when the extension's
  // initialisation fails (neither the helper nor the extension is kept).
  HRESULT StartClassExtension() noexcept;
  // Shuts the extension down through its helper and releases the extension, its properties and the
  // helper; the class has no extension afterwards (extensionClsid is Object's). S_OK.
  HRESULT ShutdownClassExtension() noexcept;
  // hasCustomBehaviour and editsNeedEditSession computed again from the kind, feature type,
  // instance class, graph ID, the extension's behaviour flags and the relationship classes (the
  // enumerators of the class's IClassRelationshipList, by role); projectForeignShapes kept only when
  // the extension asks for it (IExtensionShapeProjection), cleared for network feature classes.
  // S_OK.
  HRESULT ComputeBehaviourFlags() noexcept;
  // The two flags updated for one more relationship class in which the class has `role` (2 origin:
  // composite or notifying forward or both ways; 3 destination: notifying backward or both ways).
  // Takes over the caller's reference to `relationshipClass` and releases it. S_OK.
  HRESULT ApplyRelationshipBehaviour(LONG role, IRelationshipClassAccess* relationshipClass) noexcept;
  // A feature class gets a new spatial cache (SpatialCache, bound to the class; none when it cannot
  // be made); then ComputeBehaviourFlags. True when that failed (it never does).
  bool BindSpatialCache() noexcept;
  // Frees every record of fieldDefaultRecords and empties the list.
  void FreeFieldInfoRecords() noexcept;

  // Empties the spatial cache when there is one, then the object cache to one empty level. S_OK;
  // E_OUTOFMEMORY when the level cannot be made.
  HRESULT ResetClassCaches() noexcept;
  // The object cache's levels (object_class_base_cache.cpp): PushCacheLevel appends an empty level
  // and replaces rowsBeingStored by an empty set (S_OK; E_OUTOFMEMORY, nothing changed);
  // ClearCacheLevels empties and releases every level and rowsBeingStored (no level left). They go
  // together, clearing first, whenever caching starts or stops.
  HRESULT PushCacheLevel() noexcept;
  void ClearCacheLevels() noexcept;
  // Drops from every level the rows nobody else holds (release, and take back what is still held),
  // then removes the closed levels, keeping the order. S_FALSE when the class is neither in
  // cachedMode nor has writeCacheOn; S_OK; E_OUTOFMEMORY (the level concerned unchanged).
  HRESULT DropUnreferencedCachedRows() noexcept;
  // The rows the object cache's levels hold, 0 unless the class is in cachedMode or has
  // writeCacheOn (DropUnreferencedCachedRows lets go of none otherwise).
  LONG CachedRowCount() noexcept;
  // The rows of the object cache (each counted once) that are neither in pendingRowsHoldingClass nor
  // among the spatial cache's features. Each holds the class once (a cached row is the class's own).
  LONG CachedRowsHeldNowhereElse() noexcept;
  // Whether the object cache holds `row` (its identity) under its object ID.
  bool IsCachedRow(IStoredRow* row) noexcept;
  // Clears the cached mark of the waiting row `row` once the object cache no longer holds it; every
  // mark when `row` is null (the cache was emptied).
  void UnmarkPendingRowsCached(IUnknown* row) noexcept;

  // ---- Writing rows (object_class_base_writes.cpp). Rows store and delete themselves through these;
  // in cachedMode the edit session's rowWriteHandler takes the writes when it installed one, else the
  // pending lists, written at once (WrittenAtOnce); outside it, with writeCacheOn (and KeepsDictionaryRecords), the pending lists; else
  // the direct path (StoreRowDirect ...). A class that needs an edit session refuses single rows
  // outside one with kEditSessionRequired (reported against IObjectClassSchema with the name), and
  // so does a class left out of its workspace's session (RefuseWriteOutsideSession).
  //
  // WriteStoredRow: writes a changed row by that routing, then grows the extent by it
  // (GrowExtentByFeature). The chosen write's answer; E_POINTER for null. WriteNewRow: the refusal,
  // else AddPendingNewRow and the extent.
  HRESULT WriteStoredRow(IStoredRow* row) noexcept;
  HRESULT WriteNewRow(IStoredRow* row) noexcept;
  // Append the row (one reference) to pendingNewRows, pendingChangedRows or pendingDeletedRows; a
  // feature follows into a filled spatial cache (recorded, or removed for a delete); then the
  // list's FlushIfMany test. The test's answer; E_POINTER for null; E_OUTOFMEMORY (not appended).
  HRESULT AddPendingNewRow(IStoredRow* row) noexcept;
  HRESULT AddPendingChangedRow(IStoredRow* row) noexcept;
  HRESULT AddPendingDeletedRow(IStoredRow* row) noexcept;
  // Every member of `rows` that answers IStoredRow, as above, the flush test run (its answer unused)
  // whenever the list passes 999 rows. The final flush test's answer; E_POINTER for null; E_FAIL when
  // the set cannot be reset; E_OUTOFMEMORY (the members appended so far stay).
  HRESULT AddPendingChangedRows(IObjectSet* rows) noexcept;
  HRESULT AddPendingDeletedRows(IObjectSet* rows) noexcept;
  // S_OK while the list holds fewer than 1000 rows, or while a flush runs (that flush writes them);
  // else FlushPendingRows, then DropUnreferencedCachedRows (also after a failed flush), and the
  // flush's answer.
  HRESULT FlushIfManyNewRows() noexcept;
  HRESULT FlushIfManyChangedRows() noexcept;
  HRESULT FlushIfManyDeletedRows() noexcept;
  // Counts a write handed to rowWriteHandler: the 1000th since the last clean-up runs
  // DropUnreferencedCachedRows, starts the count again and answers the clean-up's result; any other
  // answers the new count (a success value).
  HRESULT CountHandlerWrite() noexcept;
  // Takes out of pendingChangedRows (and releases) every row that also stands in pendingDeletedRows
  // (the same object); the others keep their order. S_OK; E_OUTOFMEMORY (the list unchanged).
  HRESULT DropDeletedFromChangedRows() noexcept;
  // Writes the pending lists: the new rows (InsertRowsBatch), the changed rows that are not also
  // deleted (StoreRowsBatch), the rows being stored that carry a change mark, then the deleted rows
  // (StoreRowsBatch with the delete flag); each list written is released and emptied. S_OK; S_FALSE,
  // nothing done, when the class is neither in cachedMode nor caching writes; S_OK, nothing done,
  // when called again while it runs; the first failure, the lists not yet written kept.
  HRESULT FlushPendingRows() noexcept;
  // Releases and empties the three pending lists. S_OK.
  HRESULT DiscardPendingRows() noexcept;
  // Orders two rows (each given as a pointer to an IStoredRow pointer) by object ID: negative, 0 or
  // positive as the first ID is below, equal to or above the second (-1 for a row without an ID).
  static int CompareRowsByObjectId(const void* first, const void* second) noexcept;
  // The topology edit notices, with `phase` 0 before the write and 1 after it: every sink advised on
  // the class's ITopologyEditListener connection point, in advise order (a sink that throws is passed
  // over, the floating-point state cleared), the first failure ending the walk; then the class's
  // topology when it has one, whose answer is returned. The set forms call the row form for every
  // member (null for one that is no IStoredRow) and reset the set before and after (E_POINTER for
  // null; E_FAIL when it cannot be reset); the array forms for every entry, in order; both stop at
  // the first failure.
  HRESULT NotifyTopologyCreated(LONG phase, IStoredRow* row) noexcept;
  HRESULT NotifyTopologyDeleted(LONG phase, IStoredRow* row) noexcept;
  HRESULT NotifyTopologyChanged(LONG phase, IStoredRow* row) noexcept;
  HRESULT NotifyTopologyDeletedSet(LONG phase, IObjectSet* rows) noexcept;
  HRESULT NotifyTopologyChangedSet(LONG phase, IObjectSet* rows) noexcept;
  HRESULT NotifyTopologyDeletedArray(LONG phase, const BaseArray<IStoredRow*>& rows) noexcept;
  HRESULT NotifyTopologyChangedArray(LONG phase, const BaseArray<IStoredRow*>& rows) noexcept;
  // Batch writes (object_class_base_batch.cpp): brings the changed shapes of the batch's features
  // (the shape field marked for the write, MarkedForWrite) into the class's spatial reference: a shape in the same or an
  // equal reference (or in a class without one) stays; another is projected, or refused with
  // kSpatialReferencesMismatch when the class does not project foreign shapes. S_OK; the first
  // failure (the shapes projected before it stay projected).
  HRESULT ProjectChangedShapes(const BaseArray<IStoredRow*>& batch) noexcept;

  // The shape field's geometry definition (object_class_base_features.cpp): S_OK with it; the
  // failing step's code (shape field index, field list, field); E_FAIL when the field has none.
  HRESULT GetShapeGeometryDef(IGeometryDefinition** definition) noexcept;
  // Whether an index of the class is unique, leaving out indexes on the object-ID or shape field
  // alone (or a lone blob field). false also when the indexes cannot be read.
  bool HasUniqueAttributeIndex() noexcept;

  // The class's lock file in the workspace's folder (object_class_base_lock_files.cpp; the file's
  // name: schema_lock_file_path.h). Acquire: makes the lock-file manager on first use and locks the
  // file shared (mode 1) or exclusive (mode 2). S_OK; 0x80040216 (reported) when another holder's
  // lock prevents it, schemaLockFileMode unchanged; E_FAIL when the workspace's path cannot be had;
  // the manager's creation or lock failure (a manager whose lock failed is shut down and dropped).
  // schemaLockFileMode takes `mode` unless the lock was refused or the path could not be had.
  HRESULT AcquireSchemaLockFile(LONG mode) noexcept;
  // Changes the held lock to `mode`: S_OK when there is no manager or the mode is the same;
  // otherwise unlocks, locks in the new mode and, when that fails, locks in the old mode again (when
  // it was 1 or 2) and answers the failure (0x80040216, reported, when another holder's lock
  // prevents the new mode).
  HRESULT ChangeSchemaLockFile(LONG mode) noexcept;

  // ---- Related-object messaging (object_class_base_messaging.cpp), called by the class events. An
  // object (or a set of objects) of the class was created, changed, moved or rotated: each
  // relationship class of the class (each once, in the order of RelationshipClasses of any role) that
  // notifies from the class's side (as its origin: forward or both ways; else backward or both ways;
  // a relationship class of the class to itself counts as its origin only) tells the objects related
  // to it. For each, the other class is opened, lent relatedObjectHelper when it answers
  // IRelatedObjectHelperLink (its own helper given back afterwards), and its extension (IRowTable's
  // Extension) hears the event first: IRelatedObjectCreateHook for a created object (then nobody else
  // is told), else IRelatedObjectChangeHook, whose send flag VARIANT_FALSE keeps this relationship
  // class's objects (for a changed set: this pair) from being told. Related objects hear it through
  // IRelatedObjectNotify, followed by the extension's IRelatedObjectNotifiedHook.
  // Scope: the workspace's IRelatedMessageScope. A call that finds no scope open opens one with the
  // object (the set) and closes it on every exit; it tells every related object it reaches. A call
  // that finds one open (a nested call, made while a told object changes in turn) skips the related
  // objects already in its set and adds the others before telling them, so no nested call tells an
  // object twice nor the outermost source again. A workspace without the interface keeps no scope:
  // every related object is told however often it is reached.
  // Results: S_OK, also for a class without relationship classes (nothing read, no scope opened); the
  // failure of opening the other class as it came; E_FAIL for any other failure (the workspace, the
  // scope, the relationship classes, the hooks, a related object), which ends the messaging. The
  // failures are not reported.
  //
  // One object: at most one of the flags; none means changed. S_OK at once when the class keeps no
  // dictionary records; E_POINTER for a null object. Each related object (RelatedObjectsOf) is told
  // on its own, the notified hook after each.
  // A moved or rotated set (`created` is not used): E_FAIL at once when neither `moved` nor `rotated`
  // is set, or when the set cannot be reset. The objects related to the set (RelatedObjectsOfSet)
  // that are told are gathered into one new set, handed to its first member in one call
  // (RelatedSetMoved or RelatedSetRotated, with the source set), then to the notified hook.
  // A changed set: E_FAIL when the set cannot be reset. The related pairs (OpenRelatedObjectsOfSet):
  // each pair's related object is told of its source's change (RelatedObjectChanged), the change
  // hook asked per pair; in a scope found open, only the pairs whose related object this call added
  // to the scope (those of objects already in it are skipped).
  HRESULT MessageRelatedObjects(IObjectRow* object, bool created, bool moved, bool rotated, IImportedGeometry* offset,
                                IPointCoords* origin, double angle) noexcept;
  HRESULT MessageRelatedObjectsOfMovedSet(IObjectSet* objects, bool created, bool moved, bool rotated,
                                          IImportedGeometry* offset, IPointCoords* origin, double angle) noexcept;
  HRESULT MessageRelatedObjectsOfChangedSet(IObjectSet* objects) noexcept;

  // ---- Class events (object_class_base_events.cpp). Every event of the class goes to its sinks by
  // one firing rule (FireToSinks). An object event reaches its parties in this order, the first
  // failure returned and the later parties not told (so the topology misses its phase-1 notice):
  // the topology notice with phase 0, the extension when it answers IObjectEventsSink, the class's
  // IObjectEventsSink sinks, the related objects (not for a deleted object), the topology notice with
  // phase 1, whose answer is the event's. A row that answers IObjectRow is an object, one that
  // answers IRelationshipPair a relationship row (its events go to the IRowStoreEventsSink sinks);
  // any other row is plain and fires nothing.

  // Whether a failing sink ends the firing of an event (com/connection_point.h).
  using SinkFailures = ::SinkFailures;
  // The firing rule: the sinks advised on the connection point of Sink, in advise order, each
  // released after its turn; a sink that answers Sink is handed to `call` (HRESULT(Sink*)), one that
  // does not is passed over. kEndFiring: the first failing answer ends the walk and is returned;
  // kIgnored: every sink is called and the answers are dropped. S_OK otherwise, also without a point
  // or sinks. A C++ exception out of a sink is caught, the floating-point state cleared, and the walk
  // goes on.
  template <class Sink, class Call>
  HRESULT FireToSinks(SinkFailures rule, Call call) noexcept {
    return FireToSinks(InterfaceIdOf<Sink>::value, rule, &call, [](IUnknown* connected, void* context) -> HRESULT {
      auto sink = InterfacePtr<Sink>::ConstructQuery(connected);
      return sink ? (*static_cast<Call*>(context))(sink.Get()) : S_OK;
    });
  }
  HRESULT FireToSinks(REFIID sinkIid, SinkFailures rule, void* context,
                      HRESULT (*call)(IUnknown* connected, void* context)) noexcept;
  // One event of `object` to its parties, in the order above. S_OK; E_POINTER for null; the first
  // failure.
  HRESULT FireObjectEvent(ClassObjectEvent event, IObjectRow* object, IImportedGeometry* offset, IPointCoords* origin,
                          double angle) noexcept;
  // The deleted event of `row`: an object's to its parties (no related objects), a relationship
  // row's to the IRowStoreEventsSink sinks; S_OK for a plain row. E_POINTER for null; the first
  // failure.
  HRESULT FireRowDeleted(IStoredRow* row) noexcept;
  // The changed event of every member of `objects` that answers IObjectRow, member by member: to the
  // extension when it answers IObjectEventsSink, then to the IObjectEventsSink sinks. The set is
  // reset before and after. S_OK; E_FAIL when the set cannot be reset or walked; the first failure
  // of the extension or a sink.
  HRESULT FireSetChangedToSinks(IObjectSet* objects) noexcept;
  // Adds every member of `rows` that answers IStoredRow to rowsBeingStored under its object ID,
  // unless the ID is there already; takes them out again. The set is reset before and after. S_OK;
  // E_UNEXPECTED when the class has no rowsBeingStored; E_FAIL when the set cannot be reset or
  // walked, or an ID cannot be read, looked up, added or removed (what was done before stays).
  HRESULT RegisterRowsBeingStored(IObjectSet* rows) noexcept;
  HRESULT UnregisterRowsBeingStored(IObjectSet* rows) noexcept;

  // The steps of the set operations (object_class_base_sets.cpp). Each walks `objects` from its
  // first member (WalkObjectSet) and answers S_OK, or E_FAIL at the first failure (also for a null
  // set or one that cannot be reset). SendDeleteMessages, per member: the delete hook
  // (IRowEventHooks), the deleted event (FireRowDeleted) of an IStoredRow, the shape of a feature to
  // relatedObjectHelper when the helper answers IRelatedObjectHelper. SendChangedHooks: the changed
  // hook. ResetChangeStates: IRowStorage::ResetRow. MarkObjectsDeleted: IRowStorage::MarkDeleted.
  // PrepareNetworkFeatures: for a feature class of feature type 7 to 10 only (else S_OK at once),
  // INetworkAttributeSync::SyncNetworkAttributes. A member lacking the interface a step needs is
  // passed over.
  HRESULT SendDeleteMessages(IObjectSet* objects) noexcept;
  HRESULT SendChangedHooks(IObjectSet* objects) noexcept;
  HRESULT ResetChangeStates(IObjectSet* objects) noexcept;
  HRESULT MarkObjectsDeleted(IObjectSet* objects) noexcept;
  HRESULT PrepareNetworkFeatures(IObjectSet* objects) noexcept;
  // For every composite relationship class in which the class is the origin: the objects related to
  // the set, gathered in a new ObjectSet, deleted one by one through the destination class, which is
  // lent relatedObjectHelper when it answers IRelatedObjectHelperLink (its own hooks, events and
  // composite parts follow). S_OK; E_FAIL at the first failure (listing, relating, deleting).
  HRESULT DeleteCompositeParts(IObjectSet* objects) noexcept;
  // The relationships of the set, through every relationship class of the origin role, then of the
  // destination role (UnrelateAllOfSet). S_OK; E_FAIL at the first failure.
  HRESULT DeleteRelationshipsOfObjects(IObjectSet* objects) noexcept;
  // In *collected a new ObjectSet of the members of `objects` whose owning table is this class (the
  // same IRowTable pointer or the same COM identity), taken out of `objects` when `remove` is set.
  // Members that are no IStoredRow are passed over. S_OK; E_POINTER for a null out-pointer; E_FAIL
  // (*collected null) for a null set, one that cannot be reset, a member whose table cannot be had.
  HRESULT CollectClassObjects(IObjectSet* objects, IObjectSet** collected, bool remove) noexcept;

  // Schema helpers called on the class itself.
  // GrowExtentByFeature: when `row` is a feature whose shape is not known to be unchanged
  // (IShapeChangeInfo), its shape, when it has one, grows the extent (UnionExtentWithShape). S_OK.
  // GrowExtentByCursor: every member of `rows` from the first through GrowExtentByFeature. S_OK;
  // E_POINTER for null; E_FAIL when the set cannot be reset.
  HRESULT GrowExtentByFeature(IUnknown* row) noexcept;
  HRESULT GrowExtentByCursor(IObjectSet* rows) noexcept;
  // The GUID of a class-ID object into instanceClsid, or into extensionClsid (all zeros: the class ID
  // of Object, no extension). S_OK; E_POINTER for null; the object's failure (the field unchanged).
  HRESULT SetInstanceClsidFromObject(IUID* classId) noexcept;
  HRESULT SetExtensionClsidFromObject(IUID* classId) noexcept;
  // A network class's ancillary role and its field, or its enabled field, from the logical network
  // of geometricNetwork (ILogicalNetworkClassInfo), the field found by name; sets the loaded flag.
  // S_OK; E_FAIL without a network or logical network; the network's and the look-up's failures;
  // kFieldNotFound reported against IStoredRow when the enabled field cannot be looked up. Nothing
  // changes on failure.
  HRESULT LoadAncillaryRoleField() noexcept;
  HRESULT LoadEnabledField() noexcept;
  // Hands the enabled value and the weights of every feature `features` hands out to the logical
  // network (INetworkFeatureEdit of each feature). S_OK; E_POINTER for null; the failures of the
  // network, BuildWeightedFieldList and the features, the first ending the walk; kFieldNotFound
  // reported against IStoredRow when the class lacks its enabled field.
  HRESULT PushNetworkAttributes(IFeatureRowCursor* features) noexcept;

  // Class maintenance helpers.
  // Tells each relationship class of originRelationshipClasses, in order, that its origin class goes
  // away (IRelClassEndpointNotify, when it answers it) and releases it, then those of
  // destinationRelationshipClasses that their destination class goes away; both lists end empty.
  // Each entry leaves its list before it is told, so a call made meanwhile does not see it again.
  void ReleaseRelationshipClasses() noexcept;
  // Makes every hold of both lists weak or strong again (IRelationshipListHold), as the class's own
  // hold of its workspace goes (HoldWorkspaceWeakly). Entries are added and removed only while the
  // class is held by a caller (its hold strong), but for ReleaseRelationshipClasses.
  void HoldRelationshipClassesWeakly(bool weakly) noexcept;
  // Binds a new row of the class (IRowSetup::BindRow, with the class, oidFieldIndex and fields) to a
  // new cell array of one ValueCell per field, carried by a MemoryBlobStream: VT_NULL for a field
  // that may be NULL, else the empty value of its type (a one-blank text with its length 1 in aux;
  // -1 for the object ID; VT_NULL for geometry and blob fields). The row owns the cells once bound.
  // S_OK; E_POINTER for null; E_NOINTERFACE for a row lacking IRowSetup; E_FAIL without a field
  // list; the failure of reading a field; E_OUTOFMEMORY; BindRow's failure (the cells freed).
  HRESULT InitRowValueCells(IUnknown* row) noexcept;
  // The schema-changed event (IClassSchemaEvents::OnSchemaChanged) to every advised sink by the
  // firing rule, the sinks' answers ignored. S_OK.
  HRESULT FireSchemaChanged() noexcept;

  // The conditions of the QueryInterface list (ObjectClassGate).
  bool InterfaceGateOpen(int gate) const noexcept override;

  // ---- The class's own operations; getters answer E_POINTER for a null out-pointer.

  // IDataset. Name: a copy of the qualified name. Type: 5 for a feature class, 10 for a table.
  // Subsets: S_OK with null. PropertySet: E_NOTIMPL with null. The provider's: FullName, BrowseName,
  // SetBrowseName, Category, Workspace (nearly every dictionary step starts with it), CanCopy, Copy,
  // CanDelete, CanRename.
  HRESULT Name(BSTR* name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  // IClassCapabilityFlags: SupportsEditing and SupportsEditingEx answer SupportsEditSessions(). The
  // provider's: CanEdit.
  HRESULT SupportsEditing(VARIANT_BOOL* supports) override;
  HRESULT SupportsEditingEx(VARIANT_BOOL* supports) override;
  // IClassOverrideInfo: cachedMode and editSessionStatus. IClassOverrideSetup: stores `status` only
  // while the status word is 0; S_OK.
  HRESULT EditSessionInfo(VARIANT_BOOL* cachedMode, LONG* status) override;
  HRESULT SetEditSessionStatus(LONG status) override;
  // IClassBehaviourFlags(Ex): NOT hasCustomBehaviour; NOT editsNeedEditSession.
  HRESULT HasNoCustomBehaviour(VARIANT_BOOL* none) override;
  HRESULT CanWriteOutsideEditSession(VARIANT_BOOL* can) override;
  // IOwnerDatasetLink: keeps `owner` without a reference (null: none); the owner with a new
  // reference, or null.
  HRESULT SetOwnerDataset(IUnknown* owner) override;
  HRESULT OwnerDataset(IUnknown** owner) override;
  // IClassSubtypes::SubtypeFieldIndex: -1 and S_FALSE when the class has no subtype field.
  HRESULT SubtypeFieldIndex(LONG* index) override;
  // ISupportErrorInfo: S_OK for every interface.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
  // IClassAuxiliaryText: a copy of the auxiliary text.
  HRESULT AuxiliaryText(BSTR* text) override;

  // ---- Cached field indexes (object_class_base_field_indexes.cpp).

  // The cached field indexes found again in `fields` after the list changed (the provider calls it
  // after adding or deleting a field): the object-ID and shape fields by name; the subtype field by
  // name only when the class has one; the area and length fields as the positions holding those very
  // field objects; the extra field by name only when the class has one. A name the list lacks (or no
  // list) gives -1. S_OK; E_OUTOFMEMORY (indexes found so far kept).
  HRESULT RefreshFieldIndexes() noexcept;
  // IExtraFieldInfo: whether extraFieldIndex is not -1; a copy of the extra field's name
  // (auxiliaryText). S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT HasExtraField(VARIANT_BOOL* has) override;
  HRESULT ExtraFieldName(BSTR* name) override;
  // IClassOwnRows: the rows of the pending lists bound to the class, the spatial cache's features
  // and, while edited or write-caching, the rows of the object cache, a row in several counted once;
  // letting go writes the pending rows (WritePendingRowsOnLastRelease), empties the spatial cache
  // and drops the cached rows nobody else holds (a row created or fetched and never stored). Release
  // asks them itself; an owner dataset, which counts the class's references, asks through the
  // interface. While the class writes or lets go of its rows itself, both counts are
  // kRowsNotCounted and letting go does nothing.
  LONG OwnRowBound() override;
  LONG OwnRowReferences() override;
  void LetGoOfOwnRows() override;
  LONG SessionReferences() override;
  // IWorkspaceHold: through the provider's HoldWorkspace. Release and AddRef ask it themselves
  // (HoldWorkspaceAsNeeded); an owner dataset, which counts the class's references, asks through the
  // interface.
  void HoldWorkspaceWeakly(bool weakly) override;

  // ---- The class as a dataset: deleting and renaming it (object_class_base_dataset.cpp;
  // DiscardCachedRows in object_class_base_edit_session.cpp).

  // IDataset
  HRESULT Delete() override;
  HRESULT Rename(BSTR name) override;
  // IDeletableDataset (DropDataset is the provider's)
  HRESULT DeleteClassRecords() override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT DiscardCachedRows() override;
  HRESULT DatasetID(LONG* id) override;
  HRESULT MarkDeleted() override;
  // ---- Edit sessions (object_class_base_edit_session.cpp). The class is editing (cachedMode) from a
  // successful StartEditing to a successful StopEditing; meanwhile it holds its own edit session
  // (editSession), reads through the session's IRowTable (storageDelegate) and writes through its
  // IClassSetOperations (rowWriteHandler, only when the class keeps no dictionary records) or the
  // pending lists. Codes are returned, nothing is reported. Unless said otherwise an operation
  // answers S_FALSE, doing nothing, while the class is not editing.
  //
  // IEditSessionSink. IsBeingEdited: cachedMode; E_POINTER.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  // StartEditing: S_OK at once while editing. Else the status word is cleared, and the class
  // declines with S_FALSE, the status word telling why: kNoOidField without an object-ID field;
  // 0 when SupportsEditSessions() is false; kNoPermission when CanEdit answers FALSE (its failure
  // returned); kUniqueIndexDeclinesEditing for a class keeping dictionary records with a unique
  // attribute index; kDuplicateFieldNames when the session refuses the class's table with it. The
  // session is made in-process by class ID (EditSessionPeer when the workspace skips dictionary
  // look-ups, else EditSession), run and bound to the class's IRowTable; E_FAIL when it cannot be
  // made or lacks IEditSessionControl; another bind failure, or the failure of BeginSession, is
  // returned. Every failure and decline leaves the class not editing, without a session; a failure
  // sets the status word to kEditSessionRequired, so that the class refuses writes while its
  // workspace is being edited (RefuseWriteOutsideSession).
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  // StartEditing's steps after the check that the class is editing already.
  HRESULT StartClassSession(VARIANT_BOOL withUndoRedo) noexcept;
  // StopEditing: empties the spatial cache first, editing or not. Saving writes the pending rows
  // (FlushPendingRows) and drops the unreferenced cached rows; not saving resets the caches and
  // discards the pending rows. Then the session's EndSession. A failing flush or EndSession is
  // returned and the class stays editing, with its session and the rows not yet written. Else the
  // session is released, the object cache left with one empty level, and EndSession's answer
  // returned (S_OK without a session).
  HRESULT StopEditing(VARIANT_BOOL save) override;
  // IEditSessionAbandon. AbandonEditing: StopEditing(FALSE); when it fails, the session is let go of
  // as after a successful stop, the failure returned.
  HRESULT AbandonEditing() override;
  // IEditSessionSave. WriteSavedEdits: S_FALSE when not editing; else the session's save, the class
  // and its session kept as they are (the caller wrote the pending rows first, FlushEdits).
  // EndSavedSession: empties the spatial cache; when editing, drops the unreferenced cached rows,
  // ends the session and lets go of it as StopEditing(TRUE) does after its save.
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  // FlushEdits and FlushEditsInOperation (one operation): FlushPendingRows (its failure returned),
  // DropUnreferencedCachedRows; S_OK.
  HRESULT FlushEdits() override;
  HRESULT FlushEditsInOperation() override;
  // StartEditOperation: restarts the count of handler writes; the session's BeginOperation (S_OK
  // without a session). StopEditOperation: CompleteOperation (S_OK without one).
  HRESULT StartEditOperation() override;
  HRESULT StopEditOperation() override;
  // AbortEditOperation: the session's CancelOperation (its failure returned, caches untouched); then
  // ResetClassCaches and DiscardPendingRows; S_OK.
  HRESULT AbortEditOperation() override;
  // HasUndos, HasRedos: E_POINTER; the session's CanUndoLevel / CanRedoLevel and its answer; without
  // a session (not editing) FALSE, S_OK.
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  // Undo, Redo: the session's UndoLevel / RedoLevel; its failure gives E_FAIL (E_ACCESSDENIED or
  // kObjectLocked as the database refused it: FlattenedFailure), the caches untouched.
  // Then RefreshCachesAfterUndoRedo's answer when the session answers IEditSessionState, else
  // ResetClassCaches'.
  HRESULT Undo() override;
  HRESULT Redo() override;
  // IEditSessionUndo: S_FALSE when not editing. WriteUndoOrRedo: the session's, its failure as
  // Undo's, the class and its caches as they were. EndUndoOrRedo: the session's (its failure
  // answered); once committed, then the caches follow as after Undo.
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override;
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override;
  // DisableUndoRedo, EnableUndoRedo: the session's SuspendHistory / ResumeHistory, its answer
  // ignored; S_OK.
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;
  // IEditSessionState: the same operation of the session's IEditSessionState with the same
  // arguments, and its answer; E_FAIL without a session or when the session lacks the interface.
  HRESULT IsActive(VARIANT_BOOL* active) override;
  HRESULT RemovedIdCount(LONG* count) override;
  HRESULT RemovedIds(LONG count, LONG* ids) override;
  HRESULT ChangedIdCount(LONG* count) override;
  HRESULT ChangedIds(LONG count, LONG* ids) override;
  // IDeletableDataset::DiscardCachedRows (declared with IDeletableDataset): ResetClassCaches; S_OK.
  // Keeps the caches in step with what the session's last undo or redo changed. Without a filled
  // spatial cache: ResetClassCaches' answer. S_OK when the class's edit state (IsActive) is not
  // active. Else every row cached for an ID of either list of the state is dropped from the object
  // cache (a feature also from the spatial cache), and a feature class reads the rows of the
  // changed IDs again (GetRows) into the spatial cache. S_OK; E_FAIL when the state or the rows
  // cannot be read; E_OUTOFMEMORY (the rows dropped so far stay dropped).
  HRESULT RefreshCachesAfterUndoRedo() noexcept;

  // ISpatialExtentSource: spatialReference with a reference, or null. Extent: a new envelope filled
  // by FillEnvelopeWithExtent; E_FAIL when none can be made, else the filling's answer (null on
  // failure).
  HRESULT SpatialReference(ISpatialReference** reference) override;
  HRESULT Extent(IImportedShape** extent) override;
  // ISpatialReferenceUpkeep (ReservedUpkeep is the provider's). AlterSpatialReference: nothing to do
  // (S_OK) for a reference equal to the class's; else a copy of it, given the class's coordinate
  // precision, goes to the stored table (ChangeStoredSpatialReference, in a schema transaction) and
  // then to the class (AssignSpatialReference). A class without a spatial reference takes a plain
  // copy. S_OK; E_POINTER for null; the failure of the copy, the precision copy, the transaction or
  // the stored table's change (the class unchanged).
  HRESULT AlterSpatialReference(ISpatialReference* reference) override;
  // IRowTable, and the same operations of IObjectClassSchema (Indexes, AddField, DeleteField,
  // AddIndex, DeleteIndex and CreateRowBuffer are the provider's). FindField: the field list's
  // (E_FAIL without one). Fields: the list with a reference. HasOID: oidFieldIndex is not -1.
  // ClassID: a new class-ID object of instanceClsid; ExtensionClassID: null (S_OK) without an
  // extension, else one of extensionClsid. CreateRow: kTopologyRowReadOnly (reported) for a
  // topology's dirty-area or error table, nothing stored.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT CreateRow(IStoredRow** row) override;
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;
  // IObjectClassSchema, IGeometryClass, INetworkFeatureClass. RelationshipClasses: the class's
  // relationship classes in role 2 (origin) or 3 (destination), or both (1, origin ones first), as
  // a new enumerator. AliasName: the name when no alias is set. AreaField, LengthField: S_FALSE with
  // null when the class has none. FeatureDataset: the owning dataset as IFeatureDataset, or null;
  // S_OK. WeightIdOfField: the field's weight ID, or -1 with S_FALSE. AncillaryRole: loaded on the
  // first ask (LoadAncillaryRoleField; its failure).
  HRESULT ObjectClassID(LONG* classId) override;
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override;
  HRESULT AliasName(BSTR* name) override;
  HRESULT ShapeType(LONG* type) override;
  HRESULT FeatureType(LONG* type) override;
  HRESULT ShapeFieldName(BSTR* name) override;
  HRESULT AreaField(IFieldDefinition** field) override;
  HRESULT LengthField(IFieldDefinition** field) override;
  HRESULT FeatureDataset(IUnknown** dataset) override;
  HRESULT CreateFeature(IFeatureRow** feature) override;
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override;
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT FeatureClassID(LONG* classId) override;
  HRESULT CreateFeatureBuffer(IUnknown** buffer) override;
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override;
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override;
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override;
  HRESULT GeometricNetwork(IUnknown** network) override;
  HRESULT WeightIdOfField(LONG fieldIndex, LONG* weightId) override;
  HRESULT AncillaryRole(LONG* role) override;
  // IObjectIdSupport, IObjectIdSwitch: usable = has an OID field and objectIdsUsable.
  HRESULT HasUsableObjectIds(VARIANT_BOOL* usable) override;
  HRESULT ObjectIdsUsable(VARIANT_BOOL* usable) override;
  HRESULT SetObjectIdsUsable(VARIANT_BOOL usable) override;
  // IClassWriteCache, IFeatureWriteCache (object_class_base_writes.cpp). Begin: writeCacheOn, the
  // object cache reset to one empty level; S_OK (E_OUTOFMEMORY without a level). Flush:
  // FlushPendingRows (its failure), then DropUnreferencedCachedRows; S_OK. End: the flush; after a
  // failure the caches are reset (ResetClassCaches), the pending rows discarded, caching stops and
  // the failure is answered; after success the pending error information is cleared, the object
  // cache reset to one empty level, caching stops; S_OK.
  HRESULT BeginWriteCache() override;
  HRESULT IsWriteCaching(VARIANT_BOOL* caching) override;
  HRESULT FlushWriteCache() override;
  HRESULT EndWriteCache() override;
  // IRowsById, IFeatureFetch
  HRESULT GetRowProjected(LONG oid, ISpatialReference* outputReference, IStoredRow** row) override;
  HRESULT GetRowsProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                           IRowCursor** cursor) override;
  HRESULT GetFeatureProjected(LONG oid, ISpatialReference* outputReference, IFeatureRow** feature) override;
  HRESULT GetFeaturesProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                               IFeatureRowCursor** cursor) override;
  // IClassSetOperations, IFeatureSetOperations. The notified writes (NotifiedStoreRow to
  // NotifiedDeleteSet): a class in a topology that needs an edit session refuses them outside one
  // with kTopologyEditSessionRequired (reported against IClassSetOperations with the name); else the
  // topology notice with phase 0 (its failure), the IClassRowWriter write (its failure), and the
  // notice with phase 1, whose answer is returned. NotifiedUpdateCursor, NotifiedInsertCursor: the
  // refusal, the IClassRowWriter cursor, then a cursor answering ICursorNotifyControl is prepared
  // (StartClassNotifications; a failure is answered, the cursor released).
  HRESULT DeleteObjectsOneByOne(IObjectSet* objects) override;
  HRESULT DeleteSetWithParts(IObjectSet* objects) override;
  HRESULT MoveSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT StoreSetWithMessages(IObjectSet* objects) override;
  HRESULT NotifiedStoreRow(IStoredRow* row) override;
  HRESULT NotifiedStoreSet(IObjectSet* rows) override;
  HRESULT NotifiedDeleteRow(IStoredRow* row) override;
  HRESULT NotifiedDeleteSet(IObjectSet* rows) override;
  HRESULT NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT StoreFeature(IUnknown* feature) override;
  HRESULT StoreFeatureSet(IObjectSet* features) override;
  HRESULT DeleteFeature(IUnknown* feature) override;
  HRESULT DeleteFeatureSet(IObjectSet* features) override;
  // IClassRowIO (the four Storage operations are the provider's). StoreRowDirect: the row's present
  // fields (its bound field list's cell map) written into its stored copy through one StorageUpdate
  // cursor over "<oid> = <id>" (sub-fields those fields), values the row reports unchanged taken as
  // stored (IBaselineValueControl); S_OK with nothing written for a row carrying no field; E_FAIL
  // without an object-ID field or when the stored copy is not found. DeleteRowDirect: the same cursor
  // over the object-ID field deletes the row; E_FAIL when it is not found. StoreSetDirect: the
  // members answering IStoredRow through WriteRowsById in batches of at most 1000; DeleteSetDirect:
  // all members through one WriteRowsById with the delete flag. Both InOneTransaction: a set refused
  // part way (E_FAIL) leaves every row as it was. Both, and CreateRowDirect's
  // insert, answer a refusal for rights as E_ACCESSDENIED (FlattenedFailure). UpdateSearchedRowsDirect:
  // the buffer's values by name into each row the class's update cursor over `filter` hands out
  // (WriteToEachRow); DeleteSearchedRowsDirect: each such row deleted; both InOneTransaction, so a
  // write refused part way leaves every row as it was. All: E_POINTER for null.
  HRESULT DerivedClassReference(IUnknown** reference) override;
  HRESULT SetDerivedClassReference(IUnknown* reference) override;
  HRESULT CreateRowDirect(IStoredRow** row) override;
  HRESULT GetRowDirect(LONG oid, IStoredRow** row) override;
  HRESULT StoreRowDirect(IStoredRow* row) override;
  HRESULT StoreSetDirect(IObjectSet* rows) override;
  HRESULT DeleteRowDirect(IStoredRow* row) override;
  HRESULT DeleteSetDirect(IObjectSet* rows) override;
  HRESULT UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRowsDirect(IRowFilter* filter) override;
  // IClassRowWriter: WriteRow is WriteStoredRow. WriteSet stores a set by the routing of
  // WriteStoredRow without the edit-session refusal, then grows the extent by it. WriteDeleteRow and
  // WriteDeleteSet route deletes likewise, with the refusal; the extent is not touched. A set that
  // cannot be reset: E_FAIL; null: E_POINTER. WriteUpdateCursor, WriteInsertCursor: E_POINTER for a
  // null out (null first); FlushPendingRows (its failure), DropUnreferencedCachedRows, then the
  // storageDelegate's cursor or StorageUpdate / StorageInsert.
  HRESULT WriteRow(IStoredRow* row) override;
  HRESULT WriteSet(IObjectSet* rows) override;
  HRESULT WriteDeleteRow(IStoredRow* row) override;
  HRESULT WriteDeleteSet(IObjectSet* rows) override;
  HRESULT WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  // IClassObjectCache (ReservedObjectCache is the provider's)
  HRESULT OpenCacheLevel(IObjectSetByClass** level) override;
  HRESULT CloseCacheLevel(IObjectSetByClass* level) override;
  HRESULT AddCachedRow(LONG oid, IUnknown* row) override;
  HRESULT RemoveCachedRow(LONG oid, IUnknown* row) override;
  HRESULT FindCachedRow(LONG oid, IUnknown** row) override;
  HRESULT FindCachedRowElsewhere(IObjectSetByClass* skippedLevel, LONG oid, IUnknown** row) override;
  HRESULT OidFieldIndex(LONG* index) override;
  HRESULT SetOidFieldName(BSTR name) override;
  HRESULT FindFieldQualified(BSTR name, LONG* index) override;
  HRESULT FindFieldByColumnName(BSTR name, LONG* index) override;
  // IClassEventFiring (object_class_base_events.cpp): the object events through FireObjectEvent
  // (E_POINTER for a null object), the set events through FireSetEvent (E_FAIL for a set that cannot
  // be reset; members of a moved or rotated set reach the sinks as changed). IClassRowNotify:
  // NotifyRowChanged and NotifyRowCreated fire the row's event (FireRowEvent), once
  // RefuseWriteOutsideSession let the store through (its refusal answered). RegisterRowBeingStored:
  // S_FALSE when the row's object ID is registered already (the first row kept), else the add's
  // answer; UnregisterRowBeingStored: the remove's answer (S_FALSE when absent). Both: E_POINTER for
  // null; E_UNEXPECTED without rowsBeingStored; the failure of reading the ID or of the look-up.
  HRESULT FireObjectChanged(IObjectRow* object) override;
  HRESULT FireObjectMoved(IObjectRow* object, IImportedGeometry* offset) override;
  HRESULT FireObjectRotated(IObjectRow* object, IPointCoords* origin, double angle) override;
  HRESULT FireObjectCreated(IObjectRow* object) override;
  HRESULT FireSetChanged(IObjectSet* objects) override;
  HRESULT FireSetMoved(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT FireSetRotated(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT NotifyRowChanged(IStoredRow* row) override;
  HRESULT NotifyRowCreated(IStoredRow* row) override;
  HRESULT RegisterRowBeingStored(IStoredRow* row) override;
  HRESULT UnregisterRowBeingStored(IStoredRow* row) override;
  // IClassSchemaChange
  HRESULT RegisterClassInDictionary(BSTR firstText, BSTR secondText, LONG* classId) override;
  HRESULT AlterInstanceClsid(IUID* classId) override;
  HRESULT AlterExtensionClsid(IUID* classId, IPropertyCollection* properties) override;
  HRESULT AlterAliasName(BSTR name) override;
  HRESULT AlterFieldAliasName(BSTR fieldName, BSTR name) override;
  HRESULT AlterModelName(BSTR name) override;
  HRESULT AlterFieldModelName(BSTR fieldName, BSTR name) override;
  HRESULT AlterFieldDomain(BSTR fieldName, IAttributeDomain* domain) override;
  HRESULT AlterFieldDefaultValue(BSTR fieldName, VARIANT value) override;
  HRESULT AlterExtensionProperties(IPropertyCollection* properties) override;
  // IClassRelationshipList. Add: E_POINTER for a null relationship class (nothing appended);
  // E_OUTOFMEMORY (nothing appended); then ApplyRelationshipBehaviour for every role but 1.
  HRESULT Add(LONG role, IRelationshipClassAccess* relationshipClass) override;
  HRESULT Count(LONG role, LONG* count) override;
  HRESULT Item(LONG role, LONG index, IRelationshipClassAccess** relationshipClass) override;
  // Remove: then ComputeBehaviourFlags.
  HRESULT Remove(IRelationshipClassAccess* relationshipClass) override;
  // IAliasText
  HRESULT ModelName(BSTR* name) override;
  HRESULT SetModelName(BSTR name) override;
  // IClassMaintenance (ReservedMaintenance is the provider's). ChangeClsidAndFeatureType: the class's
  // GDB_ObjectClasses row takes the class ID's braced text as CLSID and no EXTCLSID, its
  // GDB_FeatureClasses row the feature type (type 1 also leaves GeomNetworkID and GraphID NULL),
  // both in one schema transaction; only then the class takes the instance class ID and feature type,
  // shuts its extension down (keeping its properties, as the record does) and computes its behaviour
  // flags again, and the schema-changed event
  // fires. S_OK; E_POINTER for a null class ID; the workspace's failure; E_NOINTERFACE for a
  // workspace lacking ISqlNameRules or ISystemTableNaming; the class ID's, the transaction's or a
  // statement's failure, the class and its records unchanged. UnionExtentWithShape: the extent grows
  // by the envelope of a shape that is not null or empty; S_OK. AssignSpatialReference: the class's
  // spatial reference, also put into the geometry definition of its first geometry field; S_OK.
  // AreaFieldIndex, LengthFieldIndex: S_FALSE with -1 when the class has none.
  HRESULT ChangeClsidAndFeatureType(IUID* classId, LONG featureType) override;
  HRESULT UnionExtentWithShape(IImportedGeometry* shape) override;
  HRESULT AssignSpatialReference(ISpatialReference* reference) override;
  HRESULT ShapeFieldIndex(LONG* index) override;
  HRESULT AreaFieldIndex(LONG* index) override;
  HRESULT LengthFieldIndex(LONG* index) override;
  HRESULT ShapeHasZ(VARIANT_BOOL* hasZ) override;
  HRESULT ShapeHasM(VARIANT_BOOL* hasM) override;
  // IRelatedObjectHelperLink: the helper is held with a reference.
  HRESULT SetRelatedObjectHelper(IUnknown* helper) override;
  HRESULT RelatedObjectHelper(IUnknown** helper) override;
  // INetworkClassInfo. AddWeightedField: kFieldNotFound reported for an unknown field.
  // SetGeometricNetwork keeps the network without a reference. BuildWeightedFieldList: the weighted
  // fields in field order, built once (whole or not at all). AncillaryRoleField, EnabledField:
  // loaded on the first ask. WeightedField: E_FAIL before the list is built; E_INVALIDARG (outs -1)
  // for a position outside it.
  HRESULT AddWeightedField(LONG weightId, BSTR fieldName) override;
  HRESULT SetGeometricNetwork(IUnknown* network) override;
  HRESULT SetAncillaryRole(LONG role) override;
  HRESULT BuildWeightedFieldList(LONG* count) override;
  HRESULT AncillaryRoleField(LONG* index, BSTR* name) override;
  HRESULT EnabledField(LONG* index, BSTR* name) override;
  HRESULT WeightedField(LONG position, LONG* fieldIndex, LONG* weightId) override;
  HRESULT GeomNetworkID(LONG* id) override;
  // ITopologyMemberClass, ITopologyMemberSettings, ITopologyMemberForward
  // (object_class_base_topology.cpp): the member settings of a simple feature class, as
  // interfaces/classes.h gives them; the forwards go to the topology's ITopologyForwardTarget.
  HRESULT Topology(IUnknown** topology) override;
  HRESULT IsInTopology(VARIANT_BOOL* member) override;
  HRESULT TopologyWeight(double* weight) override;
  HRESULT TopologyXYRank(LONG* rank) override;
  HRESULT TopologyZRank(LONG* rank) override;
  HRESULT TopologyEventsOnAnalyze(VARIANT_BOOL* events) override;
  HRESULT SetTopology(IUnknown* topology) override;
  HRESULT GraphID(LONG* id) override;
  HRESULT SetGraphID(LONG id) override;
  HRESULT SetTopologyWeight(double weight) override;
  HRESULT SetTopologyXYRank(LONG rank) override;
  HRESULT SetTopologyZRank(LONG rank) override;
  HRESULT SetTopologyEventsOnAnalyze(VARIANT_BOOL events) override;
  HRESULT RaiseTopologyMarker() override;
  HRESULT StoreTopologyChangedObjects(IObjectSet* objects) override;
  HRESULT InMemoryQueryOptionA(SHORT* option) override;
  HRESULT SetInMemoryQueryOptionA(SHORT option) override;
  HRESULT InMemoryQueryOptionB(SHORT* option) override;
  HRESULT SetInMemoryQueryOptionB(SHORT option) override;
  // IValidationModeSwitch (object_class_base_topology.cpp): keeps the flag; S_OK.
  HRESULT SetValidationMode(VARIANT_BOOL on) override;
  // Whether a topology's validation has switched the class's validation mode on.
  bool ValidationMode() const noexcept { return validationMode; }
  HRESULT ForwardToTopology1() override;
  HRESULT ForwardToTopology2() override;
  HRESULT ForwardToTopology3() override;
  HRESULT ForwardToTopology4(IStoredRow* row, LONG oid) override;
  HRESULT ForwardToTopology5(IImportedGeometry* shape, LONG oid) override;
  HRESULT ForwardToTopology6(IStoredRow* row, LONG oid) override;
  // IClassSearchImpl, ISpatialCacheLink, IClassExtentRefresh
  HRESULT SearchStorage(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT SpatialCacheFilled(VARIANT_BOOL* filled) override;
  HRESULT LoadFeaturesIntoCache(VARIANT oids) override;
  HRESULT RefillSpatialCache(IImportedShape* extent) override;
  HRESULT EmptySpatialCache() override;
  // RefreshStoredExtent: extent and extentRanges from ComputeStoredExtent's envelope. S_OK; the
  // failure of computing or reading the envelope (the extent unchanged).
  HRESULT RefreshStoredExtent() override;
  // IClassValidation, IClassRowValidation
  HRESULT Rules(IEnumValidationRule** rules) override;
  HRESULT RulesByField(BSTR fieldName, IEnumValidationRule** rules) override;
  HRESULT RulesBySubtype(LONG subtype, IEnumValidationRule** rules) override;
  HRESULT AddRule(IValidationRule* rule) override;
  HRESULT DeleteRule(IValidationRule* rule) override;
  HRESULT ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer, IObjectIdSelection** invalid) override;
  HRESULT ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                            IObjectIdSelection** invalid) override;
  HRESULT ValidateSet(IObjectSet* objects, IObjectSet** invalid) override;
  HRESULT AlterRule(IValidationRule* rule) override;
  HRESULT PutFieldRule(IValidationRule* rule) override;
  HRESULT RemoveFieldRule(BSTR fieldName) override;
  HRESULT DefaultDomainRules(IEnumValidationRule** rules) override;
  HRESULT ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) override;
  HRESULT DeleteSubtypeRules(LONG subtype) override;
  HRESULT InvalidRules(IUnknown* row, IEnumValidationRule** rules) override;
  HRESULT InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) override;
  HRESULT Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) override;
  HRESULT ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) override;
  HRESULT ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) override;
  // IClassSubtypes (but SubtypeFieldIndex), ISubtypeFieldDefaults
  HRESULT HasSubtype(VARIANT_BOOL* has) override;
  HRESULT DefaultSubtypeCode(LONG* code) override;
  HRESULT SetDefaultSubtypeCode(LONG code) override;
  HRESULT DefaultValue(LONG subtype, BSTR fieldName, VARIANT* value) override;
  HRESULT SetDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) override;
  HRESULT Domain(LONG subtype, BSTR fieldName, IAttributeDomain** domain) override;
  HRESULT SetDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) override;
  HRESULT SubtypeFieldName(BSTR* name) override;
  HRESULT SetSubtypeFieldName(BSTR name) override;
  HRESULT SubtypeName(LONG code, BSTR* name) override;
  HRESULT Subtypes(ISubtypeCodeEnumerator** subtypes) override;
  HRESULT AddSubtype(LONG code, BSTR name) override;
  HRESULT DeleteSubtype(LONG code) override;
  HRESULT StoreDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) override;
  HRESULT SubtypeCount(LONG* count) override;
  HRESULT HighestSubtypeCode(LONG* code, VARIANT_BOOL* zeroInUse) override;
  // IMetadataHolder, IDatasetCopyCheck
  HRESULT GetMetadata(IPropertyCollection** document) override;
  HRESULT PutMetadata(IPropertyCollection* document) override;
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  // ISchemaLockControl, ISchemaLockImpl, IDatasetNameQuery, IClassSnapshotSource
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;
  HRESULT AcquireLock(LONG lockType) override;
  HRESULT ReleaseLock() override;
  HRESULT ChangeLock(LONG lockType) override;
  HRESULT LockInfo(IEnumSchemaLockInfo** locks) override;
  HRESULT DatasetNameObject(IUnknown** object) override;
  // MakeSnapshot (object_class_base_snapshot.cpp): a new ObjectClassSnapshot (FeatureClassSnapshot
  // for a feature class) filled through IClassSnapshotSetup with the class's definition; the feature
  // part through IFeatureClassSnapshotSetup, the graph ID only when it is 0 or objectIdsUsable.
  // S_OK; E_POINTER; the failure of making the snapshot or a class-ID object, of reading a
  // relationship class's name or of a setter (*snapshot null).
  HRESULT MakeSnapshot(IClassSnapshotRead** snapshot) override;

  // ---- The main table: the class's own virtual operations, in this order. The destructor comes
  // first; "the provider's" marks the pure ones.

  // Shuts the extension down, writes the held-back rows, frees the caches, subtypes, defaults and
  // field records and releases the relationship classes, then every counted field.
  ~ObjectClassBase() override;
  // A hook with no effect.
  virtual void MainTableHook() noexcept;
  // No error-information tear-off: 0. A hook with no effect: 0.
  virtual LONG ErrorInfoTearOffHook() noexcept;
  virtual LONG NoEffectHook() noexcept;
  // Stores each object of the set, removing it from the set.
  virtual HRESULT StoreEachObjectOfSet(IObjectSet* objects);
  // Rows by a list of object IDs (VT_ARRAY|VT_I4), their shapes projected into `outputReference`.
  virtual HRESULT RowsByIdList(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                               IRowCursor** cursor);
  // Stores each object of the set through StoreEachObjectOfSet; deletes the objects one by one.
  virtual HRESULT StoreObjectSet(IObjectSet* objects);
  virtual HRESULT DeleteObjectsOfSet(IObjectSet* objects);
  // Updates and deletes the rows `filter` selects.
  virtual HRESULT UpdateSelectedRows(IRowFilter* filter, IUnknown* buffer);
  virtual HRESULT DeleteSelectedRows(IRowFilter* filter);
  // Moves and rotates the set through its first movable feature.
  virtual HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset);
  virtual HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle);
  // Fills `envelope` with the extent, its further ranges and the spatial reference.
  virtual HRESULT FillEnvelopeWithExtent(IImportedShape* envelope);
  // The provider's: gives the stored table a new spatial reference (inside a schema transaction).
  virtual HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) = 0;
  // Set objectClassId (both), shapeType, featureType.
  virtual void SetObjectClassId(LONG classId) noexcept;
  virtual void SetFeatureClassId(LONG classId) noexcept;
  virtual void SetShapeType(LONG type) noexcept;
  virtual void SetFeatureType(LONG type) noexcept;
  // Sets the extent from `envelope`, or empties it.
  virtual HRESULT SetExtentFromEnvelope(IImportedShape* envelope);
  // Tells the workspace's cache of open classes that the class was renamed, or removed.
  virtual HRESULT CacheRenameNotice(BSTR forgottenName, BSTR cachedName);
  virtual HRESULT CacheRemovalNotice(BSTR name);
  // Brings the class back to a snapshot's definition (object_class_base_snapshot.cpp): its ID, class
  // IDs (no extension object: Object's), extension properties, subtype field, alias and model names
  // (not its name), its relationship classes opened by the snapshot's names and appended to the
  // lists, the field information loaded again (LoadFieldInfo, when the ID is not -1), and for a
  // feature-class snapshot the feature type, network ID and graph ID. Everything is read and opened
  // before the class changes. S_OK; E_POINTER; the first failure of a read, of the workspace (E_FAIL
  // without one), of opening a relationship class; E_OUTOFMEMORY; LoadFieldInfo's failure (the class
  // keeps the restored values).
  virtual HRESULT RestoreFromSnapshot(IClassSnapshotRead* snapshot);
  // Sets the qualified name. S_OK; E_OUTOFMEMORY (unchanged).
  virtual HRESULT SetName(BSTR name) noexcept;
  // Sets instanceClsid, and isAttributedRelationshipTable when it is AttributedRelationship's.
  virtual void SetInstanceClsid(REFCLSID classId) noexcept;
  // Hands out an interface of the class: *out = `table`, one reference added. S_OK.
  virtual HRESULT HandOutInterface(void* table, void** out) noexcept;
  // The provider's: renames the stored table (forwards, and backwards to undo).
  virtual HRESULT RenameStoredTable(BSTR oldQualifiedName, BSTR newName) = 0;
  // The provider's; the base never calls it.
  virtual HRESULT ReservedProviderOperation() = 0;
  // The provider's: the extent of the stored data as a new envelope.
  virtual HRESULT ComputeStoredExtent(IImportedShape** envelope) = 0;
  // The provider's: an empty query definition on the class's workspace, and its evaluation. The
  // base's only way to read system tables when the workspace keeps no caches of them.
  virtual HRESULT CreateQueryDefinition(IQueryDefinition** definition) = 0;
  virtual HRESULT EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // true here: the class keeps dictionary records (decides part of its QueryInterface list).
  virtual bool KeepsDictionaryRecords() const noexcept;
  // true here: selections of the class are made in memory (else file-backed).
  virtual bool MakesMemorySelections() const noexcept;
  // true here: the class may be deleted, renamed and schema-locked.
  virtual bool AllowsDeleteRenameAndLocks() const noexcept;
  // true here: the class takes part in edit sessions (IClassCapabilityFlags).
  virtual bool SupportsEditSessions() const noexcept;
  // Whether the connected user owns the class.
  virtual bool OwnedByConnectedUser() noexcept;
  // A feature class's rows are Features of feature type 1, a table's Objects.
  virtual void SetDefaultInstanceClsid() noexcept;
  // Called before a registration writes anything: S_OK, nothing done, *result untouched.
  virtual HRESULT RegistrationHook(BSTR firstText, BSTR secondText, BSTR* result) noexcept;
  // Batch writes by object ID (object_class_base_batch.cpp).
  // InsertRowsBatch: every row, in order, copied into one row buffer (CreateRowBuffer; each value but
  // the object ID, an EMPTY value leaving the field to its default) and inserted under the row's
  // object ID through one StorageInsert cursor (ICursorNotifyControl::InsertWithPresetId); then
  // StoreRowsBatch of the batch. S_OK for an empty batch; E_FAIL without a field list; E_NOINTERFACE
  // for a cursor or buffer lacking the insert-under-ID or direct-value interface; the first failure.
  virtual HRESULT InsertRowsBatch(BaseArray<IStoredRow*>& batch);
  // Sorts `rows` by object ID and opens one update cursor (the storageDelegate's, else StorageUpdate;
  // recycling) over "<oid> IN ( id, ... ) "; every row it hands out is matched with its batch row
  // and deleted (`deleteRows`) or given the batch row's values that carry change mark 1 or had it
  // when the row was handed over (MarkedForWrite; an EMPTY value left out), each to the field of its
  // own field's name (the row may have been made before a field was added or deleted), and updated,
  // the batch row's marks and record then cleared. S_OK for no rows, and once the cursor ends (rows
  // the database no longer holds are not written); kFieldNotFound (reported) for a marked value
  // whose field the class no longer has, before any row is written (ReadMarkedValues); E_FAIL for a
  // cursor row that matches no batch row; the first failure (the rows written before it stay
  // written). In cachedMode with a session answering IClassSetOperations: WriteRowsThroughSession
  // instead.
  virtual HRESULT WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows);
  // Without `deleteRows`, ProjectChangedShapes first (its failure reported against IGeometryClass);
  // then WriteRowsById over a copy of the batch (the batch keeps its order). S_OK for an empty batch;
  // E_OUTOFMEMORY; the failures above.
  virtual HRESULT StoreRowsBatch(BaseArray<IStoredRow*>& batch, bool deleteRows);
  // The provider's way of holding the class's workspace (and the delta table of its edit session)
  // strongly or weakly (HoldWorkspaceAsNeeded). Nothing here.
  virtual void HoldWorkspace(bool strongly) noexcept;

  // ---- The class look-ups other modules call (object_class_base_lookups.cpp).
  // The object class of dictionary ID `classId`, opened by the name its GDB_ObjectClasses row holds
  // (IWorkspaceTableAccess::OpenClassByName). S_OK; E_POINTER; the failure of making the query
  // definition or of reading the workspace; E_NOINTERFACE for a workspace lacking the SQL naming
  // interfaces; E_FAIL when the query's Name column is missing, no row has the ID, its name cannot
  // be read or the class cannot be opened; the failure of evaluating the query or of reading a row.
  HRESULT OpenObjectClassById(LONG classId, IObjectClassSchema** objectClass) noexcept;
  // Whether `field` (found by its name) is the class's subtype field, or one of its weighted fields
  // (INetworkClassInfo's list, built on the first ask). *is FALSE first. S_OK; E_POINTER for a null
  // field or out; the failure of reading the name, of FindField or of the subtype or weight look-ups.
  // A field the class lacks (FindField's -1) is neither.
  HRESULT IsSubtypeField(IFieldDefinition* field, VARIANT_BOOL* is) noexcept;
  HRESULT IsWeightedField(IFieldDefinition* field, VARIANT_BOOL* is) noexcept;

  // ---- Subtypes (object_class_base_subtypes.cpp). The class has subtypes while subtypeFieldIndex
  // is not -1; a class without answers as if it had one subtype, code 0, named after the class.
  // Whether subtype `code` exists: *exists FALSE first. Without subtypes code 0 alone (S_OK; another
  // code S_FALSE). With subtypes the list is loaded first (its failure answered), then S_OK either
  // way. E_POINTER.
  HRESULT SubtypeExists(LONG code, VARIANT_BOOL* exists) noexcept;
  // Appends the class's GDB_Subtypes rows to `subtypes` and sets subtypesLoaded: S_OK; E_NOINTERFACE
  // for a workspace lacking the SQL naming interfaces; the failure of the query or a read (the rows
  // read before stay).
  HRESULT LoadSubtypes(IWorkspaceTableAccess* tableAccess) noexcept;
  // Whether the class's topology has a rule of this class and subtype `code`: false outside a
  // topology; true when the topology cannot answer.
  bool IsSubtypeInTopologyRule(LONG code) noexcept;
  // Frees every entry of `subtypes` and empties it (subtypesLoaded cleared).
  void FreeSubtypeList() noexcept;

  // ---- Default values per subtype and field (object_class_base_defaults.cpp).
  // Reads the class's GDB_DefaultValues rows, then the GDB_FieldInfo defaults (subtype 0), into
  // defaultValues and sets defaultValuesLoaded. S_OK; E_NOINTERFACE; kFieldNotFound (reported against
  // IClassSubtypes) for a row naming no field of the class; the query's or a read's failure.
  HRESULT LoadDefaultValues(IWorkspaceTableAccess* tableAccess) noexcept;
  // Stores `value` (VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE or VT_BSTR; else E_INVALIDARG) as
  // the default of field `fieldName` in `subtype`, under the field's own name. With subtypes: a
  // GDB_DefaultValues row replaces the stored one (VT_NULL on a field that is not nullable reports
  // kNullDefaultNotSupported against IClassValidation). Without subtypes: the field's
  // GDB_FieldInfo row and the field's own default; a failed write restores the entries as they
  // were. kFieldNotFound (reported) for a field the class lacks; the workspace's and provider's
  // failures.
  HRESULT StoreDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) noexcept;
  // Deletes the defaults of `subtype` from GDB_DefaultValues and from memory: S_OK when an entry
  // went, S_FALSE when none; E_NOINTERFACE; the statement's or the load's failure.
  HRESULT DeleteSubtypeDefaultValues(LONG subtype) noexcept;
  // Takes the domain of (subtype, field) away: E_FAIL when there is none; the failures of the
  // validator, the field look-up and the dictionary write.
  HRESULT RemoveDomain(LONG subtype, BSTR fieldName) noexcept;
  // Whether every code of a coded-value domain fits text field `field`: S_OK (also for a field that
  // is not text); E_FAIL for a code that is not text; kValueLongerThanField (reported against
  // IClassSubtypes) for a longer one.
  HRESULT CheckCodedValueLengths(ICodedValueSet* domain, IFieldDefinition* field) noexcept;
  // Frees every entry of defaultValues and empties it (defaultValuesLoaded cleared).
  void FreeDefaultValueList() noexcept;
  // Field `fieldName` of the class for a default or domain of `subtype`: E_INVALIDARG for a subtype
  // the class lacks (with subtypes); found by FindField, or FindFieldQualified when `qualified`;
  // kFieldNotFound (reported against IClassSubtypes) when missing; the look-ups' failures.
  HRESULT SubtypeField(LONG subtype, BSTR fieldName, bool qualified, InterfacePtr<IFieldDefinition>& field) noexcept;
  // Gives new subtype `code` the class-level defaults of every field but the object-ID and shape
  // fields: the GDB_FieldInfo default domain (StoreDomain) and default value (SetDefaultValue). S_OK;
  // the first failure (the defaults copied before it stay).
  HRESULT CopyClassDefaultsToSubtype(IWorkspace* workspace, LONG code) noexcept;

  // ---- Schema changes of a registered class (object_class_base_schema_changes.cpp). Each writes the
  // dictionary first and changes the class only when the write succeeded.
  // AlterClassNameText: the class's AliasName (`isAlias`) or ModelName in GDB_ObjectClasses (the
  // text as an SQL literal; null is the empty text), then aliasName or modelName. A model name that
  // is not empty must be carried by no other class (kModelNameInUse reported against
  // IClassSchemaChange). S_OK; the workspace's failure; E_NOINTERFACE for a workspace lacking
  // ISqlNameRules or ISystemTableNaming; the look-up's or the statement's failure (unreported).
  HRESULT AlterClassNameText(bool isAlias, BSTR text) noexcept;
  // AlterFieldNameText: the alias or model name of field `fieldName` (found in `fields`) in its
  // GDB_FieldInfo row, then on the field. kFieldNotFound (reported) before the workspace is asked; a
  // model name another field of the class carries (the empty one too) reports kFieldModelNameInUse;
  // the workspace's, the look-up's and the write's failures.
  HRESULT AlterFieldNameText(bool isAlias, BSTR fieldName, BSTR text) noexcept;
  // DeleteFieldRules: every validation rule of field `fieldName`, as the class's validator lists them,
  // deleted through the validator in that order. S_OK; the first failure (of having the validator,
  // listing or deleting).
  HRESULT DeleteFieldRules(BSTR fieldName) noexcept;

 protected:
  // Builds the connection-point container with the class's four outgoing interfaces
  // (IObjectEventsSink, IClassSchemaEvents, IRowStoreEventsSink, ITopologyEditListener), empty texts,
  // no references, empty arrays and NaN extent ranges. Throws std::bad_alloc when a point or an
  // array cannot be made (what was built is undone). The class is not usable before
  // ResetClassState.
  ObjectClassBase();

  // Called first by each of the class's own schema changes (alias and model names of the class and
  // its fields, field domains and defaults, rules, the subtype field, subtypes, their defaults and
  // domains, the instance and extension classes and the extension's properties), whatever they then
  // answer: the workspace notes the change (NoteSchemaChange,
  // workspace/transaction_end_notice.h), so that a rollback of its transaction has the class read
  // its stored definition again.
  void BeforeSchemaChange() noexcept;

  // The class's state. Counted fields hold one reference; the arrays of interface pointers hold one
  // reference per entry.
  bool notDeleted = true;
  bool hasCustomBehaviour = false;
  bool editsNeedEditSession = false;
  bool projectForeignShapes = true;
  bool isAttributedRelationshipTable = false;
  bool definitionLoadFailed = false;
  InterfacePtr<IClassValidation> validator;
  InterfacePtr<IUnknown> derivedClassReference;
  InterfacePtr<IFieldList> fields;
  ClassEditSession editSession;
  InterfacePtr<IRowTable> storageDelegate;
  InterfacePtr<IClassSetOperations> rowWriteHandler;
  bool cachedMode = false;
  LONG editSessionStatus = 0;
  bool writeCacheOn = false;
  String name;
  String aliasName;
  String modelName;
  String oidFieldName;
  String shapeFieldName;
  InterfacePtr<IFieldDefinition> areaField;
  InterfacePtr<IFieldDefinition> lengthField;
  LONG areaFieldIndex = -1;
  LONG lengthFieldIndex = -1;
  LONG oidFieldIndex = -1;
  LONG shapeFieldIndex = -1;
  LONG shapeType = 0;
  WKSEnvelope extent{};  // made empty by the constructor
  double extentRanges[4]{};  // Z minimum, maximum, M minimum, maximum: NotANumber until set
  InterfacePtr<ISpatialReference> spatialReference;
  InterfacePtr<ISpatialCache> spatialCache;
  ISpatialCacheHoldings* spatialCacheHoldings = nullptr;  // spatialCache's, not held
  InterfacePtr<IUnknown> relatedObjectHelper;
  bool isFeatureClass = false;
  LONG featureType = 0;
  bool schemaLocksBypassed = false;
  bool ancillaryRoleLoaded = false;
  bool enabledFieldLoaded = false;
  bool weightedFieldsBuilt = false;
  LONG ancillaryRoleFieldIndex = -1;
  LONG enabledFieldIndex = -1;
  BaseArray<int32_t> weightedFieldIndexes;
  String ancillaryRoleFieldName;
  String enabledFieldName;
  BaseArray<int32_t> weightedFieldWeightIds;
  CLSID instanceClsid{};
  CLSID extensionClsid{};
  InterfacePtr<IUnknown> extensionHelper;
  InterfacePtr<IPropertyCollection> extensionProperties;
  InterfacePtr<IUnknown> extension;  // the extension component
  LONG refCount = 1;
  // An edited class held by none but its own edit session, which holds it back (the session must
  // live until the workspace saves or discards it), holds its workspace weakly, so that the
  // workspace goes once its callers let go: the workspace then ends the session unsaved, which
  // lets the class go. Any other holder (a caller, a row, the workspace's own step) makes the hold
  // strong again, so the workspace never goes under a class someone can still reach.
  bool workspaceHeldWeakly = false;
  // Holds the workspace weakly when Release leaves `count` as the session's own hold, strongly
  // when AddRef brings it above that. A class an owner dataset counts is told by its owner.
  void HoldWorkspaceAsNeeded(LONG count) noexcept;
  IUnknown* ownerDataset = nullptr;      // not held: the owner keeps the class alive
  IUnknown* geometricNetwork = nullptr;  // not held: the network owns the class
  // The topology's weak link (null: not a member). The topology goes with its feature dataset,
  // which a class opened on its own does not hold: LinkedTopology then finds it again.
  InterfacePtr<IWeakLink> topologyLink;
  // The topology found again while an edit session runs, held until the class lets go of the
  // session: it went with its feature dataset once, and its record of the session's edits (kept in
  // memory with undo and redo) is written only when the session saves.
  InterfacePtr<IUnknown> sessionTopology;
  LONG ancillaryRole = -1;
  LONG handlerWriteCount = 0;
  LONG cacheLevelCount = 0;
  BaseArray<IObjectSetByClass*> cacheLevels;  // counted
  InterfacePtr<IObjectSetByClass> rowsBeingStored;
  BaseArray<IStoredRow*> pendingNewRows;      // counted
  BaseArray<IStoredRow*> pendingChangedRows;  // counted
  BaseArray<IStoredRow*> pendingDeletedRows;  // counted
  bool flushingPendingRows = false;  // FlushPendingRows runs: no flush starts inside it
  LONG objectClassId = -1;
  BaseArray<IRelationshipClassAccess*> originRelationshipClasses;       // counted
  BaseArray<IRelationshipClassAccess*> destinationRelationshipClasses;  // counted
  String subtypeFieldName;
  LONG subtypeFieldIndex = -1;
  BaseArray<SubtypeEntry*> subtypes;
  BaseArray<DefaultValueEntry*> defaultValues;
  bool defaultValuesLoaded = false;
  bool subtypesLoaded = false;
  BaseArray<FieldDefaultRecord*> fieldDefaultRecords;
  BaseArray<int32_t> weightFieldIndexes;
  BaseArray<int32_t> weightIds;
  LONG schemaLockMode = 0;
  InterfacePtr<ISchemaLockFileManager> schemaLockFiles;  // made on first use
  LONG schemaLockFileMode = 0;
  LONG geomNetworkId = -1;
  LONG graphId = -1;
  double topologyWeight = -1.0;
  LONG topologyXYRank = -1;
  LONG topologyZRank = -1;
  SHORT topologyEventsOnAnalyze = 0;
  uint8_t topologyMarker = 0;
  VARIANT_BOOL objectIdsUsable = VARIANT_TRUE;
  SHORT inMemoryQueryOptionA = 0;
  SHORT inMemoryQueryOptionB = 0;
  bool validationMode = false;  // IValidationModeSwitch
  // The extra field: its index (-1: none) and its name, which only a database-specific subclass sets
  // (IExtraFieldInfo; IClassAuxiliaryText reads the name too).
  LONG extraFieldIndex = -1;
  String auxiliaryText;

  // Tells each relationship class of originRelationshipClasses and destinationRelationshipClasses,
  // last first, that this class is now named `name` (their answers are not looked at).
  void TellRelationshipClassesTheName(BSTR name) noexcept;
 private:
  // The count while the class is destroyed: far from 0 in both directions.
  static constexpr LONG kDestroyingCount = 0x3FFFFFFF;
  // OwnRowBound's and OwnRowReferences' answer while the class writes or lets go of its rows itself
  // (an owner dataset asking then): more than any count, so that no let-go starts inside.
  static constexpr LONG kRowsNotCounted = 0x10000000;

  // A row of the pending lists bound to the class: its number of entries in the three lists, and
  // whether the object cache held it when it was first handed over (so that OwnRowBound counts it
  // once).
  struct PendingRowHold {
    int32_t entries = 0;
    bool cached = false;
  };
  // The rows of the pending lists bound to the class (their Table is the class), by identity. Each
  // such row holds one reference to the class, so the map's size is how many of the class's
  // references its own waiting rows hold.
  std::unordered_map<IUnknown*, PendingRowHold> pendingRowsHoldingClass;
  // How many entries of pendingRowsHoldingClass are marked cached: never more than the waiting rows
  // the object cache holds (a row leaving the cache loses its mark).
  LONG pendingRowsCached = 0;
  // The pending lists are being released or written by the last release: Release starts no such
  // step inside it.
  bool releasingPendingRows = false;
  // The fields each row of the new and changed lists carried change mark 1 on when it was handed
  // over, by the row's identity. A row may clear its marks once stored (a network feature does, so
  // that its next store pushes nothing again); the flush still writes those fields. An entry goes
  // when its row is written or the lists let it go.
  std::unordered_map<IUnknown*, std::vector<LONG>> pendingMarkedFields;

  // The class's workspace (IDataset::Workspace) as IWorkspaceTransactions: S_OK with it; S_FALSE
  // with null when the workspace lacks it; E_FAIL when the workspace cannot be had.
  HRESULT WorkspaceTransactions(InterfacePtr<IWorkspaceTransactions>& transactions) noexcept;
  // The workspace's IClassSchemaLocks and IWorkspaceObjectCache (object_class_base_schema_locks.cpp):
  // Workspace's failure; E_FAIL without a workspace; E_NOINTERFACE when it does not answer.
  HRESULT WorkspaceSchemaLocks(IClassSchemaLocks** locks) noexcept;
  HRESULT WorkspaceClassCache(IWorkspaceObjectCache** cache) noexcept;
  // The class may be schema-locked and its locks are not bypassed.
  bool SchemaLocksApply() const noexcept;
  // S_OK unless `lockType` is exclusive and the connected user does not own the class, which reports
  // kNotOwner against ISchemaLockControl.
  HRESULT RequireOwnerForExclusive(LONG lockType) noexcept;
  // The path of the class's lock file (SchemaLockFilePath of the workspace's path and the name), a new BSTR.
  // S_OK; E_FAIL when the workspace or its path cannot be had; SchemaLockFilePath's failure.
  HRESULT LockFilePath(BSTR* path) noexcept;
  // Locks the class's lock file in `mode` (flags 5 for mode 2, else 4); a lock another holder
  // prevents answers 0x80040216, reported.
  HRESULT LockFileInMode(BSTR path, LONG mode) noexcept;
  // Whether `index` keys one field only, of the object-ID, geometry or blob type in `fields`.
  bool IndexesOnlyIdOrShape(IIndexDefinition* index) noexcept;

  // Metadata (object_class_base_metadata.cpp).
  // The class's workspace's metadata store, null when it has none. S_OK; E_FAIL when the workspace
  // cannot be had.
  HRESULT MetadataStore(InterfacePtr<IWorkspaceMetadataStore>& store) noexcept;
  // `ask`(the class's dataset type, its name as a BSTR)'s answer; Type's failure; E_OUTOFMEMORY.
  template <class Ask>
  HRESULT AskWithTypeAndName(Ask ask) noexcept;
  // DatasetName, GeoForm and NativeForm (the name object's text, empty without one) through the
  // synchroniser, in that order. S_OK; the first failure (the name object's included).
  HRESULT WriteOwnMetadataItems(IMetadataSyncAgent* synchronizer, IMetadataElements* document) noexcept;
  // The spatial sections (feature classes), the entity section and a brief item per relationship
  // class (any role, numbered from 1). S_OK; the first failure.
  HRESULT WriteClassMetadataSections(ISyncItemWriter* writer, IPropertyCollection* document) noexcept;

  // Whether the class has relationship classes of any role (related-object messaging).
  bool TakesPartInRelationships() const noexcept;

  // Class events (object_class_base_events.cpp).
  // An object event or a relationship row's event of `row` (changed, created or deleted); S_OK for a
  // plain row; E_POINTER for null.
  HRESULT FireRowEvent(ClassObjectEvent event, IStoredRow* row) noexcept;
  // The set events: the topology's changed-set notice with phase 0, FireSetChangedToSinks, the
  // related objects of the changed set (neither `moved` nor `rotated`) or of the moved or rotated
  // set, the notice with phase 1 (its answer). E_FAIL when the set cannot be reset; the first failure.
  HRESULT FireSetEvent(IObjectSet* objects, bool moved, bool rotated, IImportedGeometry* offset, IPointCoords* origin,
                       double angle) noexcept;

  // Edit sessions (object_class_base_edit_session.cpp).
  // The session's IEditSessionState, or null without a session or when it lacks one.
  InterfacePtr<IEditSessionState> SessionState() noexcept;
  // An undo (`redo` false) or a redo of the session, and the caches brought in step.
  HRESULT UndoOrRedo(bool redo) noexcept;
  // The caches after an undo or redo of the session: RefreshCachesAfterUndoRedo's answer when the
  // session answers IEditSessionState, else ResetClassCaches'.
  HRESULT CachesAfterUndoOrRedo() noexcept;
  // The history switch: SuspendHistory (`enable` false) or ResumeHistory.
  HRESULT SwitchHistory(bool enable) noexcept;
  // The end of the class's part in a session: the session and what reads and writes through it let
  // go of, the object cache left with one empty level.
  void LetGoOfEditSession() noexcept;
  // Drops the cached rows of the IDs of one list of the edit state (`changed`: the second list),
  // and hands out the IDs. S_OK; E_FAIL when the list cannot be read; E_OUTOFMEMORY.
  HRESULT DropCachedRowsOfList(bool changed, std::vector<LONG>& ids) noexcept;
  // Adds the stored features of `ids` to the spatial cache. S_OK; E_FAIL when they cannot be read.
  HRESULT RecacheFeatures(const std::vector<LONG>& ids) noexcept;

  // Row access (object_class_base_rows.cpp).
  // Reports 0x80041354 against IObjectClassSchema with the class name.
  HRESULT ReportEditSessionRequired() noexcept;
  // S_OK when the class may write rows now: it is editing, or it is outside a session and neither
  // needs one nor was left out of the one its workspace runs. Else kEditSessionRequired
  // (ReportEditSessionRequired). Left out is a class whose status word is kEditSessionRequired (its
  // start failed, or its dataset stopped it again: LeaveEditSession) while its workspace is being
  // edited: its writes would reach the table, where the session's discard could not take them back.
  HRESULT RefuseWriteOutsideSession() noexcept;
  // The object-ID field name delimited by the provider's dialect. Throws std::bad_alloc.
  String QuotedOidFieldName();
  // Writes the rows waiting in the write cache or the edit session's pending lists
  // (FlushPendingRows). S_OK; its failure.
  HRESULT FlushWaitingRows() noexcept;
  // In `used`: `filter`, or for a non-recycling search in cachedMode or with writeCacheOn whose
  // filter names sub-fields, a copy asking for "*". S_OK; the copy's failure.
  HRESULT FullRowFilter(IRowFilter* filter, VARIANT_BOOL recycling, InterfacePtr<IRowFilter>& used);
  // Whether the spatial cache answers a search with `filter`: there is one, KeepsDictionaryRecords,
  // the filter's where clause fits (WhereClauseFitsSpatialCache), the cache is filled and covers
  // the filter's geometry.
  bool SpatialCacheAnswers(IRowFilter* filter) noexcept;
  // A spatial filter whose where clause is empty, or, with an in-memory query option set, one the
  // evaluator accepts, its field names bound to the types of the class's fields.
  bool WhereClauseFitsSpatialCache(IRowFilter* filter) noexcept;
  bool BindClauseFieldTypes(WhereClauseEvaluator& evaluator);
  // The class's workspace, or null.
  InterfacePtr<IWorkspace> WorkspaceOfClass() noexcept;
  // Flushes, drops unreferenced cached rows and searches the spatial cache.
  HRESULT SearchSpatialCache(IRowFilter* filter, IRowCursor** cursor);
  // Counts the rows of a recycling search asking for the object-ID field only. E_FAIL when the
  // filter cannot be copied or the search or a step of its cursor fails (E_ACCESSDENIED or
  // kObjectLocked as the database refused it: FlattenedFailure); *count untouched then.
  HRESULT CountBySearch(IRowFilter* filter, LONG* count);
  // Whether update and insert cursors are object cursors: for a class of custom behaviour, a
  // topology's member outside an edit session, and in an edit session when the workspace asks for
  // them. The workspace's failure.
  HRESULT UsesObjectCursors(bool& objectCursor) noexcept;
  // Whether the linked topology lists this class among its members (its own tables carry the link
  // too, and are none), asked of the topology's IClassContainer; false without a topology.
  bool IsTopologyMember() noexcept;
  // A new ObjectCursor over the class (update cursor with `readMode`, else insert cursor).
  HRESULT NewObjectCursor(VARIANT_BOOL readMode, IRowFilter* filter, IRowCursor** cursor) noexcept;
  // A new Selection (MakesMemorySelections) or FileSelection, with its set-up interface.
  HRESULT NewSelection(InterfacePtr<IObjectIdSelection>& selection, InterfacePtr<ISelectionSetControl>& setup) noexcept;
  // Sets on `filter` the output spatial reference of the shape field; S_OK with no reference.
  HRESULT ProjectShapeField(IRowFilter* filter, ISpatialReference* outputReference);
  // Searches `selection`, with the shape projected into `outputReference` when one is given.
  HRESULT SearchIdSelection(IObjectIdSelection* selection, VARIANT_BOOL recycling,
                            ISpatialReference* outputReference, IRowCursor** cursor);
  // The rows of `oids` from the object cache through a selection: S_FALSE when one is not cached or
  // the selection cannot be made; E_FAIL when a row cannot be added or the search fails.
  HRESULT RowsFromObjectCache(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                              IRowCursor** cursor);
  // More than 30 IDs: an ID selection (Select, AddList) searched. Up to 30: one "IN" where clause.
  HRESULT RowsBySelection(int32_t count, const LONG* ids, VARIANT_BOOL recycling,
                          ISpatialReference* outputReference, IRowCursor** cursor);
  HRESULT RowsByIdClause(int32_t count, const LONG* ids, VARIANT_BOOL recycling,
                         ISpatialReference* outputReference, IRowCursor** cursor);

  // Writing rows (object_class_base_writes.cpp).
  enum class PendingList { New, Changed, Deleted };
  BaseArray<IStoredRow*>& PendingRows(PendingList list) noexcept;
  // Hands `target` (a row or a set) to rowWriteHandler's `toHandler` (the write counted), to
  // `toPending` or to `toDirect` of the class, as its modes choose; a `refusable` write is refused
  // outside an edit session when the class needs one.
  template <class Target, class ToPending, class ToDirect>
  HRESULT RouteWrite(Target* target, bool refusable, HRESULT (IClassSetOperations::*toHandler)(Target*),
                     ToPending toPending, ToDirect toDirect);
  // The end of a write in cachedMode without a handler: after `queued` (the pending lists' answer)
  // succeeded, FlushPendingRows at once. S_OK; the first failure, reported against
  // IClassRowWriter with the class's name after what the database reported, the pending lists
  // then emptied (unless a flush around this write runs: it answers for them).
  HRESULT WrittenAtOnce(HRESULT queued) noexcept;
  // Appends `row` (one reference) to `list`, the spatial cache following; a row bound to the class
  // is counted in pendingRowsHoldingClass. S_OK; E_OUTOFMEMORY (nothing appended or counted).
  HRESULT AppendPendingRow(PendingList list, IStoredRow* row) noexcept;
  // Whether `row` is bound to the class (IStoredRow::Table answers the class).
  bool RowHoldsClass(IStoredRow* row) noexcept;
  // Takes one entry of `row` out of pendingRowsHoldingClass (nothing for a row not counted there).
  void ForgetPendingEntry(IStoredRow* row) noexcept;
  // (object_class_base_batch.cpp) Adds the fields of `row` that carry change mark 1 to its entry of
  // pendingMarkedFields. Throws std::bad_alloc.
  void RecordMarkedFields(IStoredRow* row);
  // Whether field `field` of the waiting `row` (`marks` its IFieldChangeMarks, may be null) is to be
  // written: change mark 1 now, or recorded when the row was handed over.
  bool MarkedForWrite(IStoredRow* row, IFieldChangeMarks* marks, LONG field) const noexcept;
  // Releases and empties `list`, each entry forgotten before its row is released.
  void ReleasePendingList(BaseArray<IStoredRow*>& list) noexcept;
  // Whether any pending list holds a row.
  bool HasPendingRows() const noexcept {
    return pendingNewRows.count || pendingChangedRows.count || pendingDeletedRows.count;
  }
  // Whether `count` references, what Release left, are the class's own rows' alone while it has
  // rows waiting or cached (OwnRowReferences; counted only when the count can be theirs).
  bool HeldByOwnRowsOnly(LONG count) noexcept;
  // Release's step when none but the class's waiting rows hold it; the caller holds a reference for
  // the step. The pending lists are written (FlushPendingRows; a failure is reported against
  // IClassWriteCache with the class's name, after the error the flush left, and the rows it could
  // not write are left as they were), then released, and write caching ends (the caller that began
  // it has let the class go).
  void WritePendingRowsOnLastRelease() noexcept;
  HRESULT AddPendingRow(PendingList list, IStoredRow* row) noexcept;
  HRESULT AddPendingRows(PendingList list, IObjectSet* rows) noexcept;
  HRESULT FlushIfMany(PendingList list) noexcept;
  // FlushPendingRows' steps, and its fourth: the rows being stored that carry a change mark of 1 on
  // a field of the class go to the changed rows.
  HRESULT WritePendingRows() noexcept;
  HRESULT WritePendingChangedRows() noexcept;
  HRESULT AddMarkedRowsBeingStored() noexcept;
  // S_OK, or kTopologyEditSessionRequired reported when a class in a topology that needs an edit
  // session is outside one.
  HRESULT RefuseTopologyEditsOutsideSession() noexcept;
  // `write` (HRESULT()), and for a topology member outside an edit session in one transaction with
  // what its topology records of it meanwhile (dirty areas, the errors of deleted features): a
  // failure of either leaves neither, inside a caller's transaction too (WriteAllOrNothing). The
  // write's answer, or the commit's failure.
  HRESULT WithTopologyRecord(const std::function<HRESULT()>& write) noexcept;
  // Prepares a new write cursor that answers ICursorNotifyControl; a failure releases it.
  HRESULT PrepareWriteCursor(IRowCursor** cursor) noexcept;
  // The stored copy of the row `oid` with `subFields`, from a recycling StorageUpdate cursor over
  // "<oid> = <id>". S_OK; E_FAIL when the database holds no such row; the cursor's failure.
  HRESULT OpenStoredCopy(LONG oid, const String& subFields, InterfacePtr<IRowCursor>& cursor,
                         InterfacePtr<IStoredRow>& stored);
  // Deletes each row `filter` selects through an update cursor of the class; the first failure.
  HRESULT DeleteEachSearchedRow(IRowFilter* filter);
  // The present fields of `row` (its bound field list's cell map) that the class has, in field
  // order, each as its position in the row and the class's field of its name (the row may have been
  // made before a field was added or deleted), and their delimited names joined by ", ". A present
  // field the class no longer has is left out or refused by FieldsByName::CheckDropped (its value
  // dropped when the row did not change it or it holds nothing). S_OK; kFieldNotFound (reported
  // against IStoredRow); the failure of reading the fields or the value.
  HRESULT PresentFields(IStoredRow* row, std::vector<std::pair<LONG, LONG>>& present, String& subFields);
  using TopologyNotice = HRESULT (ITopologyEditListener::*)(LONG phase, IStoredRow* row);
  HRESULT NotifyTopology(TopologyNotice notice, LONG phase, IStoredRow* row) noexcept;
  HRESULT NotifyTopologyOfSet(TopologyNotice notice, LONG phase, IObjectSet* rows) noexcept;
  HRESULT NotifyTopologyOfArray(TopologyNotice notice, LONG phase, const BaseArray<IStoredRow*>& rows) noexcept;

  // Sets of objects (object_class_base_sets.cpp): MoveSet's steps (offset) or RotateSet's (`rotate`:
  // origin and angle), the set's rows registered as being stored and unregistered on every exit.
  HRESULT MoveOrRotateSet(IObjectSet* objects, IImportedGeometry* offset, IPointCoords* origin, double angle,
                          bool rotate) noexcept;

  // Batch writes (object_class_base_batch.cpp): WriteRowsById's work once there are rows.
  HRESULT WriteSortedRowsById(IStoredRow** rows, LONG count, bool deleteRows);
  // The values of a batch row marked for the write, each with the position of its field's name
  // among the fields of the update cursor's rows.
  using MarkedValues = std::vector<std::pair<LONG, Variant>>;
  // One update cursor (the storageDelegate's, else StorageUpdate; recycling) over the rows whose
  // object IDs are the sorted `ids`. S_OK; the filter's or the cursor's failure.
  HRESULT UpdateCursorOverIds(const std::vector<LONG>& ids, InterfacePtr<IRowCursor>& cursor);
  // For each of `rows`, into marked[i] (`marked` made one per row), its values marked for the write
  // (MarkedForWrite, by the row's own field positions; EMPTY ones left out) by their fields' names
  // among the fields of `cursorRow` (the first row the update cursor hands out, whose fields its
  // rows share): read before anything is written, so that a value whose field the class no longer
  // has refuses the batch whole. S_OK; kFieldNotFound (FieldsByName::CheckDropped, reported against
  // IClassRowIO); the failure of reading the fields or a row. Throws std::bad_alloc.
  HRESULT ReadMarkedValues(IStoredRow** rows, LONG count, IStoredRow* cursorRow, std::vector<MarkedValues>& marked);
  // WriteRowsById in cachedMode: the rows as one set to the edit session's set writes (store or
  // delete), then the stored rows' marks and records cleared. S_OK; the first failure (the rows
  // before it stay written).
  HRESULT WriteRowsThroughSession(IClassSetOperations* session, IStoredRow** rows, LONG count, bool deleteRows);
  // `setWrite` of the session (NotifiedStoreSet, NotifiedDeleteSet) on `rows`: a set of more than one
  // row in one unit (InOneTransaction), so that a row refused part way leaves none written and the
  // session as it was. The write's answer.
  HRESULT WriteSetThroughSession(IClassSetOperations* session, IObjectSet* rows,
                                 HRESULT (IClassSetOperations::*setWrite)(IObjectSet*)) noexcept;
  // `values` put into `cursorRow` (IRowDirectValues). S_OK; E_NOINTERFACE; the first put's failure.
  HRESULT WriteMarkedValues(const MarkedValues& values, IStoredRow* cursorRow) noexcept;
  // Whether `reference` is the class's spatial reference, or equal to it, or the class has none.
  bool IsClassSpatialReference(ISpatialReference* reference) noexcept;

  // Topology membership (object_class_base_topology.cpp): *out = `value` for a member, else
  // `notMember` and kNotInTopology reported against ITopologyMemberClass; E_POINTER. And `call` on
  // the topology's ITopologyForwardTarget, its answer; S_OK without one.
  template <class T>
  HRESULT HandOutMemberSetting(T value, T notMember, T* out) noexcept;
  template <class Call>
  HRESULT ForwardToTopology(Call call) noexcept;
  // The class's topology with a reference, null for a non-member. When the topology object has gone
  // (its feature dataset went while the class was held elsewhere), the class's feature dataset is
  // opened and binds the class again, as it binds a member class it opens, and the new topology is
  // handed out (and kept in sessionTopology while the class is edited); null when that fails.
  InterfacePtr<IUnknown> LinkedTopology() noexcept;
  // Snapshots (object_class_base_snapshot.cpp): MakeSnapshot's feature-class part through the
  // snapshot's IFeatureClassSnapshotSetup. S_OK; the first failure.
  HRESULT FillFeatureSnapshot(IClassSnapshotSetup* snapshot);
  // ---- Validation entry points (object_class_base_validation.cpp).
  // The class's validator: on first need the workspace is read, an ObjectClassValidator made by
  // class ID (MakeValidator) and initialised with the workspace, the class and objectClassId; it is
  // held from then on, also when the initialisation failed. S_OK; the failure of the workspace, of
  // making it or of its Initialize (returned once: the next call finds the validator held).
  HRESULT ClassValidator(InterfacePtr<IClassValidation>& out) noexcept;
  // A new ObjectClassValidator in `validator`, replacing the one held; not initialised. S_OK; the
  // creation's failure (the old one kept).
  HRESULT MakeValidator() noexcept;
  // `call` on the class's validator (ClassValidator), or on its IClassRowValidation: its answer; the
  // failure of having the validator; E_NOINTERFACE for a validator lacking IClassRowValidation.
  template <class Call>
  HRESULT ForwardToValidator(Call call) noexcept;
  template <class Call>
  HRESULT ForwardToRowValidator(Call call) noexcept;
  // Whether the class validates rows at all (KeepsDictionaryRecords): when it does not, `*out` (may be
  // null) is cleared and true answered.
  template <class T>
  bool SkipsValidation(T** out) noexcept;
  // AddRule's owner check: S_OK when the connected user owns the class; kNotOwner (reported against
  // IClassValidation) when not; the failure of the workspace or of the check (failing closed).
  HRESULT CheckRuleOwner() noexcept;
  // A new AttributeRule of (domain name, field name, subtype). S_OK or the failure of making or
  // filling it.
  static HRESULT NewAttributeRule(BSTR domainName, BSTR fieldName, LONG subtype,
                                  InterfacePtr<IAttributeRuleSettings>& rule) noexcept;
  // Dataset operations (object_class_base_dataset.cpp).
  // Rename's name check (IsValidNameText for a class keeping records or one that may not be
  // renamed, else the provider's NameValidationHelper on the table part). S_OK; the refusal
  // (kTableNameInvalid reported against IDataset with string 306 as detail); the helper's failure.
  HRESULT CheckNewName(IWorkspace* workspace, ISqlNameRules* dialect, BSTR newName) noexcept;
  // Rename's steps once the stored table has its new name (the transaction, the records, the cache,
  // the name list, the commit), each failure undoing what ran before it. S_OK; the failure (reported
  // against IDataset where the steps report).
  HRESULT RenameRecords(IWorkspace* workspace, BSTR oldName, BSTR newName, BSTR newTablePart) noexcept;
  // Rename's closing steps: the schema-lock notice, the relationship classes, the name, the workspace's
  // notice. S_OK; the first failure.
  HRESULT FinishRename(IWorkspace* workspace, BSTR oldName, BSTR newName) noexcept;
  // Registration's dictionary rows in one schema transaction. S_OK; the failure (aborted).
  HRESULT InsertClassRecords(IWorkspace* workspace, BSTR qualifiedName) noexcept;

  // Schema changes (object_class_base_schema_changes.cpp).
  // Field `fieldName` of the class (FindFieldQualified): S_OK; kFieldNotFound reported against
  // IClassSchemaChange; the look-up's failure.
  HRESULT FieldToChange(BSTR fieldName, InterfacePtr<IFieldDefinition>& field) noexcept;
  // `change` on a copy of `field`, the copy written to the field's GDB_FieldInfo row
  // (WriteFieldInfoRecord with `onlyIfNeeded`), then `change` on the field itself. S_OK; the first
  // failure (the field unchanged when the write failed).
  template <class Change>
  HRESULT WriteFieldChange(IWorkspace* workspace, IFieldDefinition* field, bool onlyIfNeeded, Change change) noexcept;
  // S_OK when no class but this one carries model name `modelNameText` (compared by qualified name,
  // ignoring case); kModelNameInUse reported against IClassSchemaChange; the look-up's or Name's failure.
  HRESULT RefuseModelNameOfOtherClass(IWorkspace* workspace, BSTR modelNameText);
  // A new domain's check of field `fieldName`: the coded-value lengths, then a default value outside
  // the domain or refused by the field set to NULL (AlterFieldDefaultValue). S_OK; the first failure.
  HRESULT ClearDefaultOutsideDomain(BSTR fieldName, IFieldDefinition* field, IAttributeDomain* domain) noexcept;
  // The class-level rule of field `fieldName` in the validator: a new AttributeRule of `domain`'s name
  // (subtype 0) filed, or without a domain the field's rule removed. The validator's answer; the
  // failures of having it or of making the rule.
  HRESULT FileClassLevelDomainRule(BSTR fieldName, IAttributeDomain* domain) noexcept;
  // The first class-level entry of `fieldName` (subtype 0, ignoring case) in defaultValues replaced by
  // `entry` (taken out only when null). A list that cannot take the entry is freed to be loaded again.
  void ReplaceClassLevelEntry(BSTR fieldName, std::unique_ptr<DefaultValueEntry> entry);

  // Class look-ups (object_class_base_lookups.cpp): the position of `field`'s name in the class
  // (FindField). E_POINTER for a null field; the failure of reading the name or of FindField.
  HRESULT FieldPosition(IFieldDefinition* field, LONG* position) noexcept;
};
