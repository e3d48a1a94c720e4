// Topology: the creatable dataset of one topology of a feature dataset, a set of member feature
// classes, the rules that relate them and four tables of its own (dirty areas and point, line and
// polygon errors). The feature dataset creates it by class ID and calls InitTopology with the
// stored definition; nothing else is usable before that. From then on every AddRef and Release goes
// to the feature dataset (CompositeDatasetHelper), which ends the topology's life by clearing the
// link and releasing it.
//
// The class is split into files by concern; each section below names the file that defines it.
// It holds one reference on its trusted area, progress monitor, dirty-area manager (and the
// manager's edit-session sink), topology graph and the event source; none on its feature dataset,
// its cached member classes or the four table classes it remembers (the dataset holds those).
// Between BeginReconcile and EndReconcile it holds the topologies of the related versions. One
// thread (the creator's apartment).
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "network/composite_dataset_helper.h"
#include "topology/topology_tables.h"
#include "topoengine/gk_records.h"
#include "wendle/wks.h"
#include "ole/connection_point.h"
#include "wendle/bstring.h"

struct IFeatureRow;
struct IImportedShape;
struct ITransferContext;   // wendle/transfer_context.h
struct ITableSwizzler;     // wendle/data_transfer.h
struct ITableDataCopier;   // wendle/data_transfer.h
struct IValidationRule;    // interfaces/rules.h
struct IEnumDatasetClasses;  // interfaces/enumerators.h
struct ISyncItemWriter;      // interfaces/metadata.h
struct IMetadataElements;    // interfaces/metadata.h
struct IPropertyCollection;  // interfaces/properties.h
struct IConnectivityBuildItem;  // interfaces/versions.h
struct IObjectIdSet;            // interfaces/idsets.h

// The answers of GetState.
enum TopologyState : LONG {
  StateDirty = 0,                // a dirty-area feature has a non-empty shape
  StateValidatedWithErrors = 1,  // no dirty area, an error feature
  StateValidatedNoErrors = 2,    // no dirty area, no error feature
  StateEmpty = 3,                // no member classes
};

class Topology final : public CompositeDatasetHelper,
                       public ITopologyDataset,
                       public ITopologyDefinition,
                       public ITopologyGraphSource,
                       public ITopologyReconcile,
                       public ITopologyRuleCollection,
                       public ITopologyDirtyAreas,
                       public ITopologyMemberEdits,
                       public ITopologyEditListener,
                       public ITopologyErrorQuery,
                       public ITopologyErrorStore,
                       public IEditSessionSink,
                       public IEditSessionSave,
                       public IEditSessionUndo,
                       public IOptionalDatasetExtension,
                       public ISchemaLockControl,
                       public IUnfilteredClassLookup,
                       public IConnectionPointContainer {
 public:
  // ======== topology.cpp ========
  // A new, empty topology (dataset type 8) aggregated in `outer` (null: stand-alone).
  explicit Topology(IUnknown* outer);
  // Makes the event source (one connection point, for ITopologyEvents) and the dirty-area manager;
  // only a failure of the first is the creation's.
  HRESULT FinalConstruct() noexcept override;

  // IUnknown of every interface: the helper's (the table of FindInterface, the owner's count while
  // linked).
  HRESULT QueryInterface(REFIID iid, void** out) override { return CompositeDatasetHelper::QueryInterface(iid, out); }
  ULONG AddRef() override { return CompositeDatasetHelper::AddRef(); }
  ULONG Release() override { return CompositeDatasetHelper::Release(); }

  // IDataset type: 8.
  HRESULT Type(LONG* type) override;

  // ITopologyDataset::GetState: StateEmpty without member classes (nothing opened); else dirty
  // when a dirty-area feature has a non-empty shape (HasDirtyArea), validated with errors when an error class
  // (point, line, polygon in that order) has a row, else validated without errors. E_POINTER;
  // 0x80041973 (reported) for a missing error class; the failures of the classes called.
  HRESULT GetState(LONG* state) override;
  // The topology's ID (also IDeletableDataset::DatasetID). E_POINTER.
  HRESULT TopologyID(LONG* id) override;
  // The dirty area within `geometry` / all of it, from the dirty-area manager (connected first).
  // E_POINTER; the out-pointer is cleared first.
  HRESULT DirtyAreaWithin(IImportedGeometry* geometry, IPolygonShape** area) override;
  HRESULT AllDirtyAreas(IPolygonShape** area) override;

  // ITopologyDefinition::InitTopology: E_POINTER for no dataset, E_INVALIDARG for an ID below 1;
  // keeps ID, name, dataset (not counted), keyword, tolerance, trusted area, nothing-trusted flag
  // and error count (the effective limit the registry's "MaxGeneratedErrorCount" when set; the given
  // count stays the stored one); finds the workspace (E_FAIL without one); for a stored topology
  // loads the member class IDs from GDB_TopoClasses, checks the ID of one without members
  // (CheckIdOfMemberlessTopology) and opens the error tables (a failure returned; the tables' only
  // when it has members); then links the dataset as owner and hands the topology to its graph.
  HRESULT InitTopology(IFeatureDataset* dataset, LONG topologyId, BSTR name, double clusterTolerance,
                       LONG maxErrorCount, IImportedGeometry* trustedArea, VARIANT_BOOL nothingTrusted,
                       VARIANT_BOOL newTopology, BSTR configurationKeyword) override;
  HRESULT GetValidationRunStarted(VARIANT_BOOL* validating) override;
  // The storage keyword of the topology's tables, as a new text. E_POINTER.
  HRESULT ConfigurationKeyword(BSTR* keyword) override;
  HRESULT PutProgressMonitor(IUnknown* monitor) override;

  // IClassContainer::ClassByID through the member-class cache: E_POINTER; E_INVALIDARG for an ID
  // below 1 or not a member; the same object on every call for one ID.
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override;

  // ISchemaLockControl. ChangeSchemaLock passes `lockType` to the member classes, then (unless the
  // tables were deleted) to the error tables and the dirty-area class. A failure with lock type 2
  // gives back, in reverse order, every exclusive lock this call took (tables, then members) and is
  // returned; with lock type 1 a member's failure does not stop the call. CurrentSchemaLocks: the
  // locks of the member classes (not of the topology's tables). E_POINTER; E_OUTOFMEMORY.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

  // IUnfilteredClassLookup: the feature dataset's answer. E_POINTER; E_NOINTERFACE when the
  // dataset lacks the interface. The out-pointer is cleared first.
  HRESULT UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) override;
  HRESULT UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) override;

  // IConnectionPointContainer: the topology's event source, one point for ITopologyEvents.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ITopologyDirtyAreas op 2: the dirty-area class (connected first). E_POINTER.
  HRESULT GetTopologyDirtyAreaClass(IGeometryClass** dirtyAreaClass) override;
  // ITopologyDirtyAreas op 5: the manager with a reference. E_POINTER; E_FAIL without one.
  HRESULT GetDirtyAreaManager(IDirtyAreaManager** manager) override;

  // ======== topology_table_creation.cpp ========
  // Creates the four topology tables in the feature dataset, in their order (AddClass runs it when
  // the first member class joins): fields, storage keyword, the rows' feature class (plain
  // Features when `plainFeatures`), the grid of the first member class's shape field (fitted to the
  // domain when the workspace answers IWorkspaceKindMarker) and the indexes. On a failure the
  // tables this call made are deleted again and the failure is returned.
  HRESULT CreateTopologyTables(bool plainFeatures);

  // ======== topology_edit_notifications.cpp: notices of member classes ========
  // ITopologyEditListener: a member class calls each twice around a write, phase 0 before and 1
  // after; only phase 1 acts, and never for a row of the topology's own tables. Created: the
  // envelope of the row's shape is dirty (kFeatureWithoutGeometry, reported, for a feature without
  // one). Deleted: the same, a missing shape passed over, then the feature's errors are deleted.
  // Changed: a moved shape dirties its new envelope and, when it differs, the extent it had when
  // fetched; an unchanged shape with a changed subtype dirties the shape's envelope; other attribute
  // changes record nothing. E_FAIL without a dirty-area manager; the manager's and the error
  // deletion's failures unchanged (kDirtyAreaOutsideDomain among them).
  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override;
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override;
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override;
  // ITopologyMemberEdits, forwarded by a member class with itself as `memberClass`: the three
  // reserved calls S_OK; RowDirty records the row's envelope; ShapeDeleted records the shape (an
  // area; anything else is refused by the manager as no geometry) and deletes the feature's errors;
  // RowChanged is OnObjectChanged after the write.
  HRESULT ReservedMemberEdit1() override;
  HRESULT ReservedMemberEdit2() override;
  HRESULT ReservedMemberEdit3() override;
  HRESULT RowDirty(IStoredRow* row, IRowTable* memberClass, LONG oid) override;
  HRESULT ShapeDeleted(IImportedGeometry* shape, IRowTable* memberClass, LONG oid) override;
  HRESULT RowChanged(IStoredRow* row, IRowTable* memberClass, LONG oid) override;

  // ======== topology_edit_sessions.cpp: the topology's part in edit sessions ========
  // IEditSessionSink. IsBeingEdited answers the topology's own flag, which StartEditing sets and
  // StopEditing clears before anything else; every other step is the dirty-area manager's, with its
  // answer. StartEditing first connects the manager to its table (its failure returned); a
  // topology without members has no table and forwards no start. Undo and Redo first drop the
  // topology graph (ResetTopologyGraph; its failure returned, nothing forwarded). E_POINTER for a
  // null out-pointer; E_FAIL without a manager.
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
  // IEditSessionSave. The dirty areas are saved by their class: the flush before the save
  // (FlushEdits) wrote them into it, so WriteSavedEdits has nothing to write (S_OK; S_FALSE when not
  // being edited). EndSavedSession clears the flag and lets the manager go of the session's areas
  // without writing them again (its StopEditing(FALSE)); S_OK without a manager.
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  // IEditSessionUndo. The dirty areas live in memory until the save: WriteUndoOrRedo has nothing to
  // write and only keeps which way to step (S_OK; E_FAIL without a manager); EndUndoOrRedo, once
  // committed, takes that step as Undo or Redo does and answers as it does; else forgets it. S_FALSE
  // when nothing was kept.
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override;
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override;

  // ======== topology_member_classes.cpp: definition and member classes ========
  // ITopologyDataset::AddClass: makes `memberClass` a member (weight 1 to 10, ranks 1 to 63): its
  // GDB_TopoClasses row, its GraphID, the four tables and the dirty-area manager on the first
  // member, then its extent (clamped inside the domain) recorded as dirty. The rows and the member
  // list change in one transaction (the caller's when one runs); on failure nothing of them stays
  // and the class leaves the topology (unless it was a member already). The codes of AddClassCore
  // (reported with ITopologyDataset); the failures of the classes and the workspace.
  HRESULT AddClass(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                   VARIANT_BOOL eventsOnAnalyze) override;

  // ======== topology_definition.cpp: the settings in the GDB_Topologies row ========
  // The cluster tolerance; while it is not set (-1), the engine's minimum for the members' extent
  // (not stored). E_POINTER; E_FAIL when the engine refuses the extent.
  HRESULT GetClusterTolerance(double* tolerance) override;
  // Sets the tolerance within the engine's bounds for the members' extent (0x8004195E, reported,
  // outside them; nothing changes) and stores it; a larger tolerance marks the feature dataset's
  // extent dirty. The same value again: S_OK, nothing checked.
  HRESULT SetClusterTolerance(double tolerance) override;
  // StoreClusterTolerance, SetMaxErrorCount (E_INVALIDARG below 0) and SetNothingTrusted keep the
  // value and write the Properties blob of the GDB_Topologies row; the feature dataset's entry
  // follows the tolerance and the error count. An equal value: S_OK, nothing written. On a failed
  // write the value in memory is the new one (the caller may write it again).
  HRESULT StoreClusterTolerance(double tolerance) override;
  HRESULT SetMaxErrorCount(LONG count) override;
  HRESULT SetNothingTrusted(VARIANT_BOOL nothingTrusted) override;
  // Keeps `area` (simplified first; null clears it), writes the blob and tells the feature dataset.
  HRESULT SetTrustedArea(IImportedGeometry* area) override;
  // The trusted area (null, S_OK, without one), the flag, and the effective error limit (the
  // registry's "MaxGeneratedErrorCount" when it was set at initialisation, else the stored count).
  HRESULT GetTrustedArea(IPolygonShape** area) override;
  HRESULT NothingTrusted(VARIANT_BOOL* nothingTrusted) override;
  HRESULT MaxErrorCount(LONG* count) override;

  // ======== topology_accessors.cpp: the topology's parts and the members' settings ========
  // The graph (null, S_OK, without one) and the feature dataset, with a reference. E_POINTER.
  HRESULT GetTopologyGraph(IUnknown** graph) override;
  HRESULT GetFeatureDataset(IFeatureDataset** dataset) override;
  // Hands `memberClass` this topology and reads its settings from its GDB_TopoClasses row: S_OK;
  // S_FALSE without exactly one row (the first of several applied); 0x8004195D (reported) for a row
  // of another topology; the failures of the query and of the class's setters.
  HRESULT ReloadMemberSettings(IGeometryClass* memberClass) override;
  // Passes the flags to the graph and has it drop what it built (ClearIfIdle with 0; emptied when
  // that fails). Nothing with both flags 0 or without a graph; `object` is never called. S_OK.
  HRESULT RefreshTopologyGraph(LONG firstFlag, LONG secondFlag, IUnknown* object) override;
  // ITopologyGraphSource: the member classes (IClassContainer::Classes).
  HRESULT MemberClasses(IEnumDatasetClasses** classes) override;
  // IDatasetLifecycle op 2: whether every member class is registered as versioned (FALSE without
  // members). E_POINTER; the members' failures.
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;

  // ======== topology_dirty_areas.cpp: marking areas dirty and the recording switch ========
  // ITopologyDirtyAreas op 1: records `area` (a polygon, or an envelope grown by ten times the
  // cluster tolerance) as dirty, with no feature's object ID, through the dirty-area manager
  // (connected first). The manager's answer (S_FALSE while recording is suspended); E_FAIL without
  // a manager; the connection's failure.
  HRESULT MarkAreaDirty(IImportedGeometry* area) override;
  // ITopologyDirtyAreas ops 3 and 4: the manager's SuspendRecording / ResumeRecording. E_FAIL
  // without a manager.
  HRESULT SuspendDirtyAreaRecording() override;
  HRESULT ResumeDirtyAreaRecording() override;

  // ======== topology_dataset_operations.cpp and topology_rename.cpp: the topology as a dataset ========
  // IDataset: whether the connected user may change the topology (the can-modify test). E_POINTER;
  // FALSE first.
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  // Deletes the topology: its records (DeleteTopologyRecords), its GDB_UserMetadata row, its tables
  // and member rules (DropDataset); then the deleted flag (-1) and the workspace's notice.
  // kObjectDeleted (reported) when deleted; E_FAIL when the user may not change it;
  // kTopologyExtensionNotFound (reported) for a workspace without an extension host, found before
  // anything is deleted; the failure of each step, which stops there (the earlier steps stay done).
  // Inside a caller's transaction the records' removal neither commits nor aborts it.
  HRESULT Delete() override;
  // Gives the topology `newName`: the table part written into its GDB_Topologies row (through an
  // update cursor) and the qualified name into its GDB_UserMetadata row in one transaction, then the
  // feature dataset's list, the name in memory and the workspace's notice. E_INVALIDARG for null;
  // E_NOINTERFACE for a workspace without the SQL-name, system-table or table interface;
  // kInvalidTopologyName when the provider's name check refuses it; kNotOwner when the user does not
  // own the topology or the new name names another owner; kDatasetExists; kDatasetNameInvalid for an
  // empty table part; kInvalidTopologyId (all reported against IDataset). A failure before the
  // commit leaves both rows as they were; one after it leaves the stored rename in place.
  HRESULT Rename(BSTR newName) override;
  // IDeletableDataset op 1 (DeleteTopologyRecords) and op 2 (DropTopologyData); op 4 the manager's
  // DiscardCachedRows; op 6 sets the deleted flag to 1 (kObjectDeleted, reported, when set).
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;
  HRESULT DiscardCachedRows() override;
  HRESULT MarkDeleted() override;
  // IDatasetLifecycle op 3: `registered` given to every member class, the three error tables and the
  // dirty-area class, in that order; the first failure stops it (0x80041971, reported, for a member
  // without the interface; E_FAIL for a table without it).
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  // IDatasetLifecycle op 4: TRUE as soon as a member class, then an error table, then the dirty-area
  // class answers TRUE (the tables opened only when no member does). E_POINTER; 0x80041971
  // (reported) for a member without the interface; the classes' failures.
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override;
  // The graph drops what it has built (IGraphCacheSetup::ClearIfIdle with 0) and its answer; S_OK
  // without a graph that answers that interface.
  HRESULT ResetTopologyGraph();

  // ======== topology_validation.cpp: the validation driver ========
  // Validates the dirty areas within twelve cluster tolerances of `area` (cut to the trusted area):
  // the engine runs over each validation cell of the dirty polygon; when every cell succeeded the
  // dirty areas under it are cleared and the listeners told. *validated receives the validated-area
  // envelope. S_OK; S_FALSE with nothing to validate (nothing trusted, an empty area, no dirty area
  // near it); S_FALSE with error information saying how many cells remain dirty when the walk left
  // cells out (the start address skipped them or MaxIterations stopped it): the cells that ran are
  // cleared and announced, *validated handed out; E_POINTER; E_INVALIDARG for no area;
  // kEditOperationRequired (reported) in an edit session without an open operation; 0x8004197C
  // (reported) when the exclusive schema lock is refused; kTopologyOperationCancelled; kTopologyErrorLimitExceeded (reported
  // against ITopologyErrorStore; *validated still handed out); the steps' failures. Every dirty
  // area stays unless the call succeeds; the cells that succeeded keep their errors and features.
  // Outside an edit session the validation mode (SetValidationMode) is on from the lock to every
  // exit, and on a workspace answering ITransactionMarker, with no edit operation and no transaction
  // open, each cell runs in a transaction of its own: a failing cell leaves nothing it wrote.
  HRESULT ValidateArea(IImportedShape* area, IImportedShape** validated) override;
  // Tells the member classes' extensions and the sinks of ITopologyEvents that `polygon` was
  // validated; the first failure ends the announcement.
  HRESULT AnnounceValidatedArea(IPolygonShape* polygon);
  // Switches the validation mode (IValidationModeSwitch) of the member classes, in the order of
  // IClassContainer::Classes, then of the four topology tables (dirty areas, point, line, polygon
  // errors; opened first when the topology has members). The walk stops, with S_OK, at the first
  // object that does not answer the interface; a failing switch ends it with its code, as does a
  // failure to list the classes or open the tables.
  HRESULT SetValidationMode(bool on);

  // ======== Here: ITopologyDataset's unfilled slot (E_NOTIMPL, the shared body) and the spatial
  // reference, the composite dataset helper's ========
  HRESULT ReservedTopologyOperation() override { return ReturnNotImplemented(); }
  HRESULT SpatialReference(ISpatialReference** reference) override {
    return CompositeDatasetHelper::SpatialReference(reference);
  }

  // ======== topology_reconcile.cpp: the topology's part in a version reconcile ========
  // The versioning provider calls BeginReconcile, may call the member hooks, calls Reconcile and
  // ends with EndReconcile. Between BeginReconcile and EndReconcile the topology holds the same
  // topology (same feature dataset name and topology name) opened in the workspace's three related
  // versions (IWorkspaceVersionAccess: base, source, prior) and in the workspace itself (current,
  // often this topology: a reference on its own dataset until EndReconcile).
  //
  // BeginReconcile opens them, prior, source and base first, current last. S_OK; E_NOINTERFACE for
  // a workspace without IWorkspaceVersionAccess or a version workspace without IWorkspaceTableAccess
  // or a dataset without IDatasetTopologies; the first failure of the workspaces, datasets and
  // look-ups (the topologies opened before it stay held).
  HRESULT BeginReconcile() override;
  // The first (PrepareReconcile) or second (CompleteReconcile) hook of IConnectivityBuildItem of
  // every member class in order. S_OK; E_NOINTERFACE for a member without the interface (the
  // members before it were called); the first failure of the classes.
  HRESULT CallFirstMemberHook() override;
  HRESULT ReservedReconcileStep() override;  // S_OK
  HRESULT CallSecondMemberHook() override;
  HRESULT ReservedReconcileCall(IUnknown* first, IUnknown* second, IUnknown* third) override;  // S_OK
  // Marks dirty in the current topology what changed in the other versions: the rows of the member
  // classes' three reconcile sets (IReconcileIdSets of the current version's classes) in the source
  // and prior versions, and, per error kind (point, line, polygon), the errors whose difference
  // between the source and base versions matters; each kind's difference sets go to the current
  // error table (IConnectivityBuildItem) and, pruned, to the workspace's IWorkspaceReconcile with
  // `argument`. Rows are fetched by ID at most 1000 at a time. S_OK; E_FAIL before BeginReconcile
  // (a topology missing) and for an error table without IVersionedTableDifferences (source, base),
  // IConnectivityBuildItem or IReconcileIdSets (current); E_NOINTERFACE for a current member class
  // without IReconcileIdSets or a workspace without IWorkspaceReconcile; the first failure of an
  // outside call otherwise (areas marked and sets handed over before it stay).
  HRESULT Reconcile(IUnknown* argument) override;
  // Releases the four topologies. S_OK, at any time.
  HRESULT EndReconcile() override;

  // ======== topology_metadata.cpp: metadata items and the optional extension ========
  // IMetadataHolder op 3: brings the topology's document up to date (FGDCSynchronizationHelper
  // decides, with `action` and `interval`): the composite dataset's default items, a feature-class
  // and a brief entity entry per member, the "topoinfo" items (name, tolerance with six decimals,
  // the error limit, -1 when unlimited, and per rule its name, ID, help, type and its origin and,
  // for a destination class of 1 or more, destination class and subtype; the class name for
  // subtype -1 when the class has no such code), the workspace location and the stamps; then
  // stores the document. S_OK; S_FALSE (nothing written) when the helper declines; E_NOINTERFACE
  // for a document without element paths; E_FAIL when the helper cannot be made or a rule entry is
  // empty; the first failing write's code, with nothing stored.
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;
  // IOptionalDatasetExtension. SetExtension: opens the error tables and the dirty-area class and
  // hands `extension` to each of the four that is not deleted and answers the interface. E_FAIL
  // for a table the topology lacks; the first failure. Extension: the dirty-area class's answer, or
  // S_FALSE with null when it lacks the interface. E_POINTER; the connection's failure.
  HRESULT SetExtension(IUnknown* extension) override;
  HRESULT Extension(IUnknown** extension) override;

  // ======== topology_transfer.cpp: taking over a topology of another geodatabase ========
  // ITopologyDefinition op 9, for a new topology whose feature dataset holds copies of the source's
  // member classes: joins the copies (named by the context's look-up by name; their tables of plain
  // features unless `markDirty`), adds a copy of every source rule with the context's class IDs
  // (keeping the source's rule GUIDs with `keepRuleGuids`) and records (source rule ID, stored
  // rule ID) in the context's rule-ID map (a rule equal to one stored already maps to that one);
  // then, with members, either records the extent of every member as dirty (`markDirty`; an empty
  // extent records nothing) or copies the dirty-area rows and, through an ErrorTableSwizzler, the
  // error rows with the copier (none with `schemaOnly`; the targets' attribute indexes dropped
  // first) and gives the tables their instance classes. The dirty-area copy puts back the recording
  // state it found; the error step ends with recording resumed. E_POINTER for a null source, copier
  // or context; E_NOINTERFACE when the context lacks ITransferContext or the copier its
  // interfaces; E_FAIL for a class name or ID the context does not map, for no rule enumerator or
  // rule object, or a context without a rule-ID map; the first failing call's code otherwise. A
  // failure leaves the target as it was: the rules and members the transfer wrote are taken back
  // (UndoTransfer), with the four tables when it joined the first member.
  HRESULT TransferFrom(ITopologyDataset* source, IUnknown* copier, IUnknown* context, VARIANT_BOOL schemaOnly,
                       VARIANT_BOOL keepRuleGuids, VARIANT_BOOL markDirty) override;
  // Drops every index of `table` but those with a geometry field (last first). E_POINTER; E_FAIL
  // when an index cannot be fetched; the failures of the index list and of the deletion.
  static HRESULT DropAttributeIndexes(IRowTable* table);

  // ======== topology_error_store.cpp: the errors of a validation cell ========
  // Validation runs a cell of its area as: ResetErrorRunState, LoadAreaErrors, the engine with its
  // callbacks (the operations below), StoreAreaErrors when the engine succeeded, then always
  // CloseErrorCaches, ReleaseErrorCaches and FreeErrorTagsAndMarks. Kinds are the error shapes:
  // 1 point, 3 line, 4 polygon.
  //
  // CreateError: a new pending error (a buffer of the kind's error class with its six columns and
  // IsException 0 set, no shape) under the next pending ID, written to *errorId. E_POINTER;
  // kTopologyClassGeometryType (reported) for another kind; E_FAIL without the error class; the
  // class's failures (nothing kept).
  HRESULT CreateError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                      LONG destinationClassId, LONG destinationId, LONG* errorId) override;
  // The six values of pending error `errorId`. E_POINTER; E_FAIL when the kind holds no such
  // pending error; the failure of finding a column (nothing written).
  HRESULT GetPendingError(LONG kind, LONG errorId, LONG* ruleType, LONG* ruleId, LONG* originClassId,
                          LONG* originId, LONG* destinationClassId, LONG* destinationId) override;
  // Drops pending error `errorId` of the kind of `errorClass`'s shape without writing it.
  // E_INVALIDARG for no class; E_FAIL when there is no such pending error.
  HRESULT DiscardPendingError(IGeometryClass* errorClass, LONG errorId) override;
  // Gives pending error `errorId` its shape (the shape's change flag cleared first; its geometry
  // type picks the kind) and inserts it through the kind's buffered insert cursor, opened on first
  // use and flushed once after its 250th row. While a run is active the shape's envelope grows the
  // validated area. Counts the error: past MaxErrorCount (unless -1) the row stays written, the limit
  // flag is set and kTopologyErrorLimitExceeded is reported and returned. E_INVALIDARG for no shape;
  // kTopologyClassGeometryType (reported) for another shape type; E_FAIL for no such pending error;
  // the failures of the shape, the cursor and the flush (the pending error is gone either way).
  HRESULT CommitPendingError(LONG errorId, IImportedGeometry* shape) override;
  // Tags by error ID, whatever the kind. SetErrorTag replaces an earlier tag, S_OK. GetErrorTag:
  // E_POINTER; 0 and E_FAIL for an untagged ID.
  HRESULT SetErrorTag(LONG kind, LONG errorId, LONG tag) override;
  HRESULT GetErrorTag(LONG kind, LONG errorId, LONG* tag) override;
  // Feature marks per kind. A line or polygon feature whose error has a point shape is marked in
  // the point set, so the line and polygon kinds also consult (and unmark from) the point set.
  // MarkFeature: S_OK always (other kinds ignored). IsFeatureMarked: E_POINTER; S_OK with
  // VARIANT_TRUE or VARIANT_FALSE. UnmarkFeature: S_OK when removed, S_FALSE when not marked.
  HRESULT IsFeatureMarked(LONG kind, LONG classId, LONG objectId, VARIANT_BOOL* marked) override;
  HRESULT MarkFeature(LONG kind, LONG classId, LONG objectId) override;
  HRESULT UnmarkFeature(LONG kind, LONG classId, LONG objectId) override;

  // The start of a cell: the next pending ID is -2 x max(loaded rules, member classes + error
  // tables); the error count, the limit flag, the tags and the marks start afresh.
  void ResetErrorRunState();
  // The end of a cell: flushes the open insert buffers (point, line, polygon), then always releases
  // them and drops the pending errors unwritten. S_OK; the first flush's failure.
  HRESULT CloseErrorCaches();
  // The end of a cell: forgets the tags and the marks.
  void FreeErrorTagsAndMarks() noexcept;
  // Marks a validation run active (the validating flag) with `validatedArea`, the envelope that
  // CommitPendingError grows (held; null: none), or ended (flag cleared, the area kept for the
  // caller to read).
  void BeginErrorRun(IImportedShape* validatedArea);
  void EndErrorRun() noexcept;
  bool ErrorLimitReached() const noexcept { return errorLimitReached; }

  // ======== topology_error_caches.cpp: the existing errors of a validation cell ========
  // AddAreaError: the error into its kind's cache (once per object ID). S_OK; E_INVALIDARG for
  // null; the error's read failures. FindAreaError: the first cached error of the kind equal in rule
  // type, stored rule ID, origin and destination; S_OK with null for none; E_POINTER; E_INVALIDARG
  // for a negative class or object ID. GetAreaErrorByID: the cached error of that object ID.
  // FindFeatureAreaError: the cached rule-type-0 error of the origin feature (the rule type is not
  // consulted). Both: E_POINTER; E_FAIL when none (no cache, or no match).
  HRESULT AddAreaError(LONG kind, ITopologyErrorRow* error) override;
  HRESULT FindAreaError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                        LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) override;
  HRESULT GetAreaErrorByID(LONG kind, LONG errorId, ITopologyErrorRow** error) override;
  HRESULT FindFeatureAreaError(LONG ruleType, LONG kind, LONG originClassId, LONG originId,
                               ITopologyErrorRow** error) override;
  // Reads the errors inside `area` of the error tables ErrorShapeKinds allows into new caches (the
  // others empty), point, line, polygon; an error naming a rule the topology does not hold is kept
  // and named in `log` (may be null). S_OK; the first search's failure (later kinds have no cache).
  HRESULT LoadAreaErrors(IImportedGeometry* area, std::FILE* log = nullptr);
  // After a successful engine run: deletes every cached rule-type-0 error whose origin feature
  // stayed marked in its kind's set. S_OK; the failure of a delete (earlier deletes stay).
  HRESULT StoreAreaErrors();
  // Releases the caches that exist. S_OK.
  HRESULT ReleaseErrorCaches() noexcept;
  // The number of errors cached for `kind` (0 without a cache).
  size_t CachedAreaErrorCount(LONG kind) const noexcept {
    const int index = kind == 1 ? 0 : kind == 3 ? 1 : kind == 4 ? 2 : -1;
    return index < 0 || !areaErrors[index] ? 0 : areaErrors[index]->size();
  }

  // ======== topology_error_queries.cpp: finding error features ========
  // Each query opens the error tables when they are not open yet (a topology made in this session
  // has not opened them) and searches those that can hold errors of its rule type (point, line,
  // polygon; a type outside the rule-type table: point only) with a where clause over the error
  // columns and, when given, `area` (relation 1), in `reference` (null: as stored). The enumerator
  // reads the tables in that order. Common answers: E_POINTER (the out-pointer cleared first);
  // kTopologyClassGeometryType (reported) for a kind other than 1, 3, 4; the failure of opening the
  // error tables; the searches' failures, with nothing handed out.
  //
  // FindError: the first error of `kind` of the rule type and origin (and destination, where the
  // rule type identifies errors by both; for type 5 either side); S_FALSE and null when none.
  // E_INVALIDARG for a negative class or object ID.
  HRESULT FindError(ISpatialReference* reference, LONG ruleType, LONG kind, LONG originClassId, LONG originId,
                    LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) override;
  // The errors, the exceptions or both (neither: E_INVALIDARG) of `rule` (null: of every rule).
  HRESULT SearchErrorsByRule(ISpatialReference* reference, ITopologyRuleDefinition* rule, IImportedGeometry* area,
                             VARIANT_BOOL errors, VARIANT_BOOL exceptions, IEnumTopologyError** found) override;
  // The exceptions (or the errors that are none) of `kind`.
  HRESULT SearchErrorsByException(ISpatialReference* reference, LONG kind, VARIANT_BOOL exceptions,
                                  IEnumTopologyError** found) override;
  // As SearchErrorsByRule, by rule type (-1: any).
  HRESULT SearchErrorsByRuleType(ISpatialReference* reference, LONG ruleType, IImportedGeometry* area,
                                 VARIANT_BOOL errors, VARIANT_BOOL exceptions, IEnumTopologyError** found) override;

  // ======== topology_rule_collection.cpp: the rules (GDB_ValidRules and GDB_TopoRules rows) ========
  // A rule is one GDB_ValidRules row (its ID is the rule ID) and one GDB_TopoRules row. The stored
  // rules are read once, on the first call that needs them; from then on the list changes only
  // by this object's own additions and removals.
  //
  // ITopologyRuleCollection. Lookups: E_POINTER (out-pointer cleared first); the load's failure;
  // E_FAIL (not reported) when no loaded rule matches. RuleByGUID compares ignoring case and
  // refuses a null or empty text with E_INVALIDARG. The enumerators are snapshots of the rules
  // (all; those naming a class; those naming a class and subtype).
  HRESULT RuleByID(LONG ruleId, IValidationRule** rule) override;
  HRESULT Rules(IRuleEnumerator** rules) override;
  HRESULT RuleByGUID(BSTR guid, IValidationRule** rule) override;
  HRESULT RulesOfClass(LONG classId, IRuleEnumerator** rules) override;
  HRESULT RulesOfClassSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) override;
  // Whether AddRule would accept `rule` (loads the stored rules first): E_POINTER; E_INVALIDARG;
  // the reported geometry and equal-classes codes of ValidateRule. Writes nothing, but may fill the
  // destination of an origin-only rule as ValidateRule does.
  HRESULT CanAddRule(ITopologyRuleDefinition* rule, VARIANT_BOOL* can) override;
  // Checks and stores `rule` (AddRuleCore), then marks the extent of its classes dirty. E_INVALIDARG
  // for null; kVersionedTopologyRule (reported) for a topology registered as versioned.
  HRESULT AddRule(ITopologyRuleDefinition* rule) override;
  // Deletes the rows of the loaded rule with `rule`'s ID and its errors in one rule transaction and
  // only then takes it out of the list. E_INVALIDARG; E_FAIL (not reported) when no loaded rule has
  // that ID; on any other failure the file and the list are as they were.
  HRESULT RemoveRule(ITopologyRuleDefinition* rule) override;

  // Reads the topology's stored rules into the list (the query joining GDB_TopoRules to
  // GDB_ValidRules), keeping those ValidateRule accepts. S_OK sets RulesLoaded; E_NOINTERFACE for
  // a workspace without the SQL-name or system-table interface; a failure of the query or of
  // reading a row (reported: the stored rules cannot be read) leaves the list empty and RulesLoaded
  // clear, so the next call reads again.
  HRESULT LoadTopologyRules();
  // The stored rules loaded when they are not, or read again when a transaction has ended since a
  // rule change that the caller's transaction held (CallersTransactionEnded): LoadTopologyRules'
  // answers (a failed reload keeps no rules).
  HRESULT EnsureTopologyRulesLoaded();
  // The checks and the storing of AddRule, without the versioning test and the dirty area. S_OK
  // also when an equal rule is stored already (nothing written). kInvalidTopologyRule or
  // kTopologyRuleLevelConflict (reported against ITopologyDataset) for a refused rule. A failure
  // while writing aborts the transaction begun for it; the list and the rule's ID are unchanged.
  HRESULT AddRuleCore(ITopologyRuleDefinition* rule);
  // Whether the rule's classes are simple member classes (knowing the subtypes it names), its
  // geometries fit its type, and a distinct-classes type names two classes (or two different
  // subtypes). S_OK with *accepted; S_FALSE when a class is refused (nothing reported);
  // kInvalidRuleGeometryType, kRuleClassesEqual (reported against ITopologyRuleCollection). An
  // origin-only rule gets the origin as its destination.
  HRESULT ValidateRule(ITopologyRuleDefinition* rule, bool* accepted);
  // Whether `rule` conflicts with a loaded rule of its type and classes that applies at the other
  // level (all subtypes against one subtype). S_OK with *free.
  HRESULT CheckRuleConflicts(ITopologyRuleDefinition* rule, bool* free);
  // The loaded rules (loading them first) that name `classId` (every rule for -1), and with
  // `bySubtype` also `subtype`, as a snapshot enumerator of IValidationRule.
  HRESULT CollectRulesOfClass(LONG classId, LONG subtype, bool bySubtype, IRuleEnumerator** rules);
  // The loaded rules, in the order read or added (validation reads them after LoadTopologyRules).
  const std::vector<InterfacePtr<ITopologyRuleDefinition>>& LoadedRules() const noexcept { return loadedRules; }

  // ======== topology_error_maintenance.cpp: the error tables and their rows ========
  // ITopologyRuleCollection: 1 (or 0) stored into the error's IsException through the topology's
  // row writer, which the error table's own update refuses. E_INVALIDARG for null; the failures of
  // the put and the store.
  HRESULT MarkErrorAsException(ITopologyErrorRow* error) override;
  HRESULT UnmarkErrorAsException(ITopologyErrorRow* error) override;
  // ITopologyErrorStore::GetErrorTable: the error class of shape kind `kind` (1 point, 3 line,
  // 4 polygon), opened first. E_POINTER; kTopologyClassGeometryType (reported) for another kind;
  // S_OK with null for a topology without members; the failure of opening the error tables.
  HRESULT GetErrorTable(LONG kind, IGeometryClass** errorClass) override;
  // ITopologyErrorStore::ErrorShapeKinds: which error tables the loaded rules and the member
  // classes' shapes can fill (a polyline member makes point and line errors possible, a polygon
  // member point and polygon errors). E_POINTER; all three false first.
  HRESULT ErrorShapeKinds(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) override;

  // Opens the three error classes once, through the feature dataset: remembers each (not held),
  // tells it its topology ID and that it is an error table, and keeps the class IDs (emptied at
  // every attempt, so a retry after a partial failure does not repeat them). S_OK; kTableNotFound
  // (reported with the table's name) for a missing table; the failure of naming or opening a class
  // (ErrorTablesOpen stays clear).
  HRESULT OpenTopologyTables();
  // Deletes the errors of rule `ruleId` from the error tables its type can fill (a type outside the
  // rule-type table: the point errors only). S_OK; the failure of opening, searching or deleting;
  // E_FAIL for an error table missing.
  HRESULT DeleteErrorsOfRule(LONG ruleType, LONG ruleId);
  // Deletes the errors whose origin or destination is object `objectId` of `memberClass`, from
  // every error table ErrorShapeKinds allows. E_INVALIDARG for a null class or negative ID; the
  // failure of opening or deleting (rows deleted before it stay deleted).
  HRESULT DeleteErrorsOfFeature(IObjectClassSchema* memberClass, LONG objectId);

 protected:
  ~Topology() override;
  void* FindInterface(REFIID iid) noexcept override;

 private:
  // ======== topology_edit_sessions.cpp ========
  // The manager's answer to `step` (E_FAIL without a manager); a query's out-pointer is FALSE first.
  HRESULT ForwardSessionStep(HRESULT (IEditSessionSink::*step)());
  HRESULT ForwardSessionStep(HRESULT (IEditSessionSink::*step)(VARIANT_BOOL), VARIANT_BOOL argument);
  HRESULT ForwardSessionQuery(HRESULT (IEditSessionSink::*query)(VARIANT_BOOL*), VARIANT_BOOL* answer);

  // ======== topology_edit_notifications.cpp ========
  // The connected dirty-area manager, or E_FAIL without one.
  HRESULT ReadyDirtyAreaManager();
  // Records the new envelope of a moved feature and, when it differs, its extent as fetched.
  HRESULT RecordMovedShape(IFeatureRow* feature, LONG objectId);

  // ======== topology.cpp ========
  // Connects the dirty-area manager once (InitDirtyAreaManager); the flag is set on success.
  HRESULT EnsureDirtyAreasConnected();
  // Init of the manager with the qualified dirty-area table name; remembers its class (entry 0).
  HRESULT ConnectDirtyAreaManager();
  // Once a transaction has ended since a rule or membership change the caller's transaction held
  // (CallersTransactionEnded): ReadMembersAndRulesAgain(false).
  HRESULT FollowCallersTransactionEnd() override;
  // The rules dropped (read again when next asked) and the members read again: a class the file no
  // longer lists leaves the cache and loses its link to this topology; when none is left, the four
  // tables the first member made went with it and are forgotten. With `relink` every member is
  // linked to this topology again and reads its settings. A failed read of the members is returned
  // (the list then holds what was read).
  HRESULT ReadMembersAndRulesAgain(bool relink);
  // After a rollback (CompositeDatasetHelper::TransactionEnded): the settings from the Properties
  // blob of the topology's GDB_Topologies row, then ReadMembersAndRulesAgain(wasDeleted); the tables
  // are opened anew and the dirty-area manager connected again when next needed.
  HRESULT ReadStoredDefinition(bool wasDeleted) override;
  // A member the file no longer lists: out of the cache, its class unlinked from this topology.
  void UnlinkDroppedMember(LONG classId);
  // The name of table `table` (0 dirty areas, 1 point, 2 line, 3 polygon errors) qualified with the
  // database and owner of the topology's name.
  HRESULT QualifiedTableName(int table, BString& qualified);
  // ======== topology_stored_members.cpp ========
  // The topology's member class IDs from GDB_TopoClasses, appended in row order. The failure of
  // opening, searching or reading the table; kTopoClassesInconsistent (reported, naming the
  // topology) for a ClassID that is no 32-bit integer (the list then holds the IDs before it).
  HRESULT LoadMemberClassIDs(IWorkspace* workspace);
  // S_OK for a topology with members, or one that may be empty; kInvalidTopologyId (reported, naming
  // both IDs) when classes of its feature dataset carry a topology ID the dataset lacks and this
  // is the dataset's only topology no class carries: its stored ID is then no longer its members'.
  HRESULT CheckIdOfMemberlessTopology(IWorkspace* workspace);
  // ======== topology_metadata.cpp ========
  HRESULT WriteMemberClassItems(ISyncItemWriter* writer, IPropertyCollection* document);
  HRESULT WriteTopologyItems(IMetadataElements* document);
  HRESULT WriteRuleItems(IMetadataElements* document, LONG position, ITopologyRuleDefinition* rule);
  HRESULT WriteRuleEndItems(IMetadataElements* document, const String& prefix, const OLECHAR* allName, LONG classId,
                            LONG subtype, VARIANT_BOOL all);

  // ======== topology_transfer.cpp ========
  // The steps of TransferFrom; *joined counts the classes joined.
  HRESULT TransferMemberClasses(IEnumDatasetClasses* sourceClasses, ITransferContext* transfer,
                                IClassContainer* targetClasses, VARIANT_BOOL markDirty, LONG* joined);
  // *stored receives the rules it wrote (not those an equal stored rule stood for).
  HRESULT TransferRules(ITopologyDataset* source, ITransferContext* transfer, VARIANT_BOOL keepRuleGuids,
                        std::vector<InterfacePtr<ITopologyRuleDefinition>>* stored);
  // Takes back a failed transfer: the rules it stored, the members past the first `membersBefore`
  // (rows, GraphIDs, settings) and, when there were none before, the four tables. The thread's
  // error information is kept.
  void UndoTransfer(int32_t membersBefore, const std::vector<InterfacePtr<ITopologyRuleDefinition>>& rules);
  static HRESULT CopyRuleDefinition(IValidationRule* sourceRule, ITransferContext* transfer,
                                    ITopologyRuleDefinition* rule);
  // The ID of `rule` after AddRuleCore: its own, or, when an equal rule was stored already, that one's.
  HRESULT StoredRuleId(ITopologyRuleDefinition* rule, LONG* ruleId);
  HRESULT MarkMemberExtentsDirty();
  HRESULT TransferDirtyAreas(ITopologyDataset* source, IUnknown* copier, bool copyRows);
  HRESULT TransferErrors(ITopologyDataset* source, IUnknown* copier, ITransferContext* transfer, bool copyRows);
  HRESULT CopyErrorRows(IUnknown* copier, ITransferContext* transfer, IGeometryClass* from, IGeometryClass* to);
  // The copier prepared for one table: its options, the swizzler (may be null) and the keyword.
  HRESULT PrepareTableCopy(IUnknown* copier, ITableSwizzler* swizzler, ITableDataCopier** prepared);
  HRESULT CopyTableRows(IUnknown* copier, ITableSwizzler* swizzler, IGeometryClass* from, IGeometryClass* to);

  // ======== topology_member_classes.cpp ========
  // AddClass without the topology link's clean-up; `plainFeatures` as CreateTopologyTables.
  HRESULT AddClassCore(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                       VARIANT_BOOL eventsOnAnalyze, bool plainFeatures);
  HRESULT AddClassAndMarkDirty(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                               VARIANT_BOOL eventsOnAnalyze);
  // The checks of a joining class before anything is written: arguments, kind, feature dataset,
  // versioning, membership. The first code that applies (reported).
  HRESULT CheckJoiningClass(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank, LONG* classId);
  // The stored part of a joining class: its GDB_TopoClasses row and GraphID, the tables on the first
  // member. In one transaction; on failure the transaction is undone (a caller's by deleting what
  // this call wrote) and the class ID leaves the member list.
  HRESULT StoreJoiningClass(IGeometryClass* memberClass, LONG classId, double weight, LONG xyRank, LONG zRank,
                            VARIANT_BOOL eventsOnAnalyze, bool plainFeatures);
  HRESULT WriteJoiningClass(LONG classId, double weight, LONG xyRank, LONG zRank, VARIANT_BOOL eventsOnAnalyze,
                            bool plainFeatures);
  // Moves `extent` inside the owner dataset's XY domain: a side within 10 cluster tolerances of the
  // domain's edge moves to 11 tolerances inside it. The failure of reading the spatial reference.
  HRESULT ClampExtentInDomain(IImportedShape* extent);
  // The extent of the member `member` as its rows give it now, into *extent: its stored extent read
  // again (IClassExtentRefresh, where it answers), then ISpatialExtentSource's. A class loads its
  // extent when it opens and grows it with its own writes, on a multi-user server too, so rows
  // another workspace stored, or a copy wrote past the class, are not in it before. The failing
  // call's HRESULT; E_NOINTERFACE without ISpatialExtentSource, E_FAIL for no extent.
  static HRESULT CurrentMemberExtent(IGeometryClass* member, IImportedShape** extent);
  HRESULT InsertTopoClassRow(LONG classId, double weight, LONG xyRank, LONG zRank, VARIANT_BOOL eventsOnAnalyze);
  // GraphID of the class's GDB_FeatureClasses row: `topologyId`, NULL for -1.
  HRESULT SetClassGraphID(LONG classId, LONG topologyId);
  // Takes `classId` out of the member list and the member-class cache.
  void ForgetMemberClass(LONG classId);

  // ======== topology_definition.cpp ========
  // The Properties blob of the settings written into the topology's GDB_Topologies row; E_FAIL
  // when the row is missing (nothing written).
  HRESULT WriteTopologySettings();
  HRESULT SaveTopologyProperties(IUnknown* blob);
  // Puts `value` into column `column` of the topology's GDB_Topologies row through an update cursor;
  // E_FAIL when the row is missing, kFieldNotFound without the column (nothing written).
  HRESULT WriteTopologyRowValue(BSTR column, const VARIANT& value);
  // The value of column `column` of the topology's GDB_Topologies row into *value; E_FAIL when the
  // row is missing, kFieldNotFound without the column.
  HRESULT ReadTopologyRowValue(BSTR column, VARIANT* value);
  // The engine's minimum and maximum tolerance for the members' extent. E_FAIL when refused.
  HRESULT ToleranceBounds(double* minimum, double* maximum);
  // The registry's limit of generated errors, `stored` without the value.
  static LONG EffectiveMaxErrorCount(LONG stored);
  // ======== topology_dataset_operations.cpp and topology_rename.cpp ========
  // The steps of Delete: the GDB_Topologies row and the member classes' GDB_TopoClasses rows and
  // GraphID in one transaction (the caller's when one runs), the members released from the
  // topology (a member that cannot be opened is passed over and keeps its rows); the four tables,
  // each unlinked, deleted and its lock lowered, going on past a failure and answering the first one
  // (TablesDeleted only when all went); the loaded rules of every member class and subtype.
  HRESULT DeleteTopologyRecords();
  HRESULT RemoveMemberClassRows(LONG classId);
  HRESULT DropTopologyTables();
  HRESULT DeleteMemberClassRules();
  HRESULT DeleteRulesOfClass(IGeometryClass* memberClass);
  HRESULT DeleteRulesOfClassSubtype(LONG classId, LONG subtype);
  // The error classes by their IDs (opened first), one reference each appended to `classes`.
  HRESULT CollectErrorClasses(BaseArray<IGeometryClass*>& classes);
  // The checks of Rename before anything is written: the name's table part, the owners, a topology of
  // that name, the ID. The qualified new name and its table part.
  HRESULT CheckRenameTarget(IWorkspace* workspace, BSTR newName, BString& qualified, BString& table);
  // The new name's GDB_Topologies and GDB_UserMetadata values in one transaction.
  HRESULT StoreRename(IWorkspace* workspace, BSTR oldName, BSTR qualified, BSTR table);

  // ======== topology_accessors.cpp ========
  // Reads the class's GDB_TopoClasses row into its ITopologyMemberSettings (ReloadMemberSettings).
  HRESULT LoadMemberClassSettings(IGeometryClass* memberClass);

  // ======== topology_table_creation.cpp ========
  // One table of the list: its fields, made into a class of the dataset, its indexes.
  HRESULT CreateTopologyTable(int table, bool plainFeatures, IGeometryClass** made);
  // Deletes the four tables of the topology that exist (a later step of the first AddClass failed),
  // and forgets them (ForgetTopologyTables).
  void DeleteTopologyTables();
  // Forgets the four tables as opened: their classes, the error tables' IDs, and that the error
  // tables are open and the dirty-area manager connected; the next use opens them again by name.
  void ForgetTopologyTables() noexcept;
  HRESULT BuildTopologyFields(int table, IFieldListEdit** fields);
  HRESULT BuildTopologyField(const TopologyFieldDef& definition, LONG geometryType, IFieldDefinition** field);
  // The shape field's definition: the geometry type, the dataset's spatial reference and the grid
  // of the first member class's shape field.
  HRESULT BuildShapeDefinition(LONG geometryType, IGeometryDefinition** definition);
  static HRESULT AddDirtyAreaIndexes(IGeometryClass* dirtyAreas);
  static HRESULT AddErrorTableIndexes(IGeometryClass* errors);

  // ======== topology.cpp ========
  // Whether the feature class `featureClass` has a row (the first fetch of an unfiltered search).
  static HRESULT HasAnyRow(IGeometryClass* featureClass, bool needNonEmptyShape, bool* found);
  // Whether a dirty area is left: in an edit session as the dirty-area manager answers it (the
  // session's rows, which are written only at the save), else by the first row of the dirty-area
  // class with a non-empty shape.
  HRESULT HasDirtyArea(bool* found);
  // The locks an exclusive request raised, in the order it raised them: a lock exclusive before
  // (its caller's own raise, IsExclusiveAlready) is none of them.
  using RaisedLocks = std::vector<InterfacePtr<ISchemaLockControl>>;
  // ChangeSchemaLock, noting in `raised` the locks an exclusive request raises; a refused exclusive
  // request gives them back (LowerLocks) before it answers, and so does one that throws
  // std::bad_alloc.
  HRESULT ChangeLocks(LONG lockType, RaisedLocks& raised);
  // Passes `lockType` to each class of `classes` that answers ISchemaLockControl; a failure with
  // lock type 2 is returned (the caller gives back `raised`); with lock type 1 a failure ends the
  // group (stopAtFailure) or is passed over. Throws std::bad_alloc.
  static HRESULT LockGroup(const BaseArray<IGeometryClass*>& classes, LONG lockType, bool stopAtFailure,
                           RaisedLocks& raised);
  // Gives the locks of `raised` back as shared, last raised first, and empties it.
  static void LowerLocks(RaisedLocks& raised) noexcept;

  // ======== topology_validation.cpp ========
  // What the walk over the cells leaves for the dirty areas: whether every cell ran, else the
  // union of the cells' areas that succeeded (null when none did) and how many cells did not run.
  struct CellWalkResult {
    bool whole = false;
    InterfacePtr<IImportedGeometry> succeeded;
    int32_t cellsLeft = 0;
  };
  // ValidateArea past its argument checks.
  HRESULT ValidateNonEmptyArea(IImportedShape* area, IImportedShape** validated);
  // kTopologyOperationCancelled when the progress monitor's cancel tracker says so, else S_OK.
  HRESULT CheckValidationCancelled();
  // The edit state: outside an edit session the exclusive schema lock is taken (*editing false),
  // the locks it raised noted in `raised` for the validation to give back (LowerLocks).
  HRESULT LockForValidation(bool* editing, RaisedLocks& raised);
  // The dirty areas meeting `envelope` (a cursor, for clearing) and their union clipped to it.
  HRESULT BuildDirtyPolygon(IImportedShape* envelope, IEnumDirtyArea** cursor, IPolygonShape** dirty);
  // The member classes in member order (those found) and the point, line and polygon error classes.
  HRESULT CollectSessionClasses(std::vector<InterfacePtr<IGeometryClass>>* members,
                                std::vector<InterfacePtr<IGeometryClass>>* errorClasses);
  // The engine over each cell of the dirty polygon, each cell in a transaction of its own when the
  // workspace answers ITransactionMarker and neither an edit operation nor a transaction is open.
  HRESULT RunValidationWalk(IImportedGeometry* dirtyPolygon, const WKSEnvelope& dirtyExtent, bool editing,
                            const std::vector<InterfacePtr<IGeometryClass>>& members,
                            const std::vector<InterfacePtr<IGeometryClass>>& errorClasses,
                            const GK_GraphParams& params, std::FILE* log, CellWalkResult* result);
  void HandOutValidatedArea(IImportedShape** validated) noexcept;

  // The topology's own members (the helper keeps ID, name, keyword in secondText, members).
  double clusterTolerance = -1.0;
  LONG maxErrorCount = -1;        // the effective limit (the registry's value when set)
  LONG storedMaxErrorCount = -1;  // the count the Properties blob keeps
  InterfacePtr<IImportedGeometry> trustedArea;
  VARIANT_BOOL nothingTrusted = VARIANT_FALSE;
  IGeometryClass* tableClasses[4] = {};  // not held: 0 dirty areas, 1 point, 2 line, 3 polygon errors
  VARIANT_BOOL beingEdited = VARIANT_FALSE;
  VARIANT_BOOL validating = VARIANT_FALSE;
  InterfacePtr<IUnknown> progressMonitor;
  bool rulesLoaded = false;
  bool errorTablesOpen = false;
  bool dirtyAreasConnected = false;
  bool tablesDeleted = false;
  BaseArray<LONG> topologyTableIds{16};  // object-class IDs of the three error tables
  // Not held: a member class belongs to the feature dataset, which holds it while it lives and counts
  // every reference to it; a held class here would hold the dataset, and through it this topology.
  std::unordered_map<LONG, IGeometryClass*> memberClassCache;
  InterfacePtr<IDirtyAreaManager> dirtyAreaManager;
  InterfacePtr<IGraphCache> topologyGraph;  // null when no graph class is registered
  InterfacePtr<IEditSessionSink> managerSessionSink;
  std::optional<bool> preparedRedo;  // WriteUndoOrRedo's step (true: a redo), until EndUndoOrRedo
  ObjectRef eventSource;  // the connection-point container, aggregated in this object
  IConnectionPointContainer* eventPoints = nullptr;  // its interface (no reference of its own)

  // ======== topology_rule_collection.cpp ========
  // Whether member `classId` is a simple feature class that (unless all subtypes count) knows
  // `subtype`.
  bool RuleClassAccepted(LONG classId, LONG subtype, VARIANT_BOOL allSubtypes, VARIANT_BOOL subtypeSpecified);
  // Whether the shape types of the two classes fit `ruleType`; the failure of fetching a class.
  HRESULT RuleGeometryAccepted(LONG ruleType, LONG originClassId, LONG destinationClassId, bool* accepted);
  // Gives a side that applies to all subtypes of a class without subtypes that class's default code.
  HRESULT SetSubtypesOfClassesWithoutSubtypes(ITopologyRuleDefinition* rule);
  // Stores a rule no loaded rule equals, in a rule transaction, and appends it once committed.
  // S_FALSE (nothing written) when an equal rule is loaded.
  HRESULT StoreNewRule(ITopologyRuleDefinition* rule);
  // The rule's GDB_ValidRules row (which gives its ID) and GDB_TopoRules row (with a new GUID text
  // when it has none).
  HRESULT InsertTopoRuleRows(ITopologyRuleDefinition* rule);
  // The extent of the rule's classes, recorded as a dirty area (object ID -1).
  HRESULT MarkRuleAreaDirty(ITopologyRuleDefinition* rule);
  // The position in loadedRules of the rule with ID `ruleId`: S_OK; S_FALSE (-1) when none.
  HRESULT FindLoadedRule(LONG ruleId, size_t* position);
  std::vector<InterfacePtr<ITopologyRuleDefinition>> loadedRules;  // the rules, one reference each

  // ======== topology_error_maintenance.cpp ========
  // Deletes every row of `errors` that `filter` finds, each through its row writer.
  static HRESULT DeleteMatchingErrors(IRowTable* errors, IRowFilter* filter);
  // Stores `flag` into the error's IsException through its row writer.
  static HRESULT SetErrorException(ITopologyErrorRow* error, VARIANT_BOOL flag);
  // The error class of shape code `shape` (1, 3, 4) as opened, or null.
  IGeometryClass* ErrorClassOfShape(LONG shape) const noexcept;

  // ======== topology_error_store.cpp ========
  // The error class of `kind`, opening the error tables first. E_FAIL when there is none.
  HRESULT OpenErrorClassOfKind(LONG kind, IGeometryClass** errorClass);
  // Opens the insert buffer of error kind `index` (0 point, 1 line, 2 polygon) when it is not open.
  HRESULT EnsureErrorInsertBuffer(int index);
  // Whether mark set `index` holds `mark`; removes it when `remove`.
  bool FindMark(int index, int64_t mark, bool remove);

  // The run state of a validation cell, per error kind (0 point, 1 line, 2 polygon). Sets and tables
  // are none until first needed.
  using PendingErrorTable = IntHash<InterfacePtr<IRowValues>>;  // pending ID -> unwritten error
  using MarkSet = IntHash<char, int64_t>;                       // (class ID, object ID) marks
  LONG nextPendingErrorId = -2;
  LONG generatedErrorCount = 0;
  bool errorLimitReached = false;
  LONG rowsSinceOpen[3] = {};
  InterfacePtr<IRowCursor> errorInsertBuffers[3];
  std::unique_ptr<PendingErrorTable> pendingErrors[3];
  std::unique_ptr<IntHash<LONG>> errorTags;
  std::unique_ptr<MarkSet> markedFeatures[3];
  InterfacePtr<IImportedShape> validatedArea;  // grown by committed errors while `validating`

  // ======== topology_error_queries.cpp ========
  // Searches error table `kind` with `filter` and appends the cursor to *errors (a new enumerator
  // when null).
  HRESULT AddErrorCursor(LONG kind, IRowFilter* filter, IEnumTopologyError** errors);
  // The error tables of `ruleType` searched with `filter`, into *found (null on failure).
  HRESULT SearchErrorTablesOfRuleType(LONG ruleType, IRowFilter* filter, IEnumTopologyError** found);

  // ======== topology_reconcile.cpp ========
  // The hook `hook` of every member class's IConnectivityBuildItem, in member order.
  HRESULT CallMemberHooks(HRESULT (IConnectivityBuildItem::*hook)());
  // Marks the changed member rows of member `index` (Reconcile's first step).
  HRESULT MarkChangedMemberRows(LONG index);
  // The reconcile of error kind `kind` (1, 3, 4) with the caller's `argument`.
  HRESULT ReconcileErrorKind(LONG kind, IUnknown* argument);
  // Marks dirty the rows of `table` whose IDs `ids` holds (fetched 1000 at a time), passing over
  // empty shapes and errors of rule types that no difference makes dirty.
  HRESULT MarkChangedRows(IUnknown* table, IObjectIdSet* ids);
  // Marks the envelope of `row`'s shape dirty in the current topology; nothing for an empty shape.
  HRESULT MarkRowEnvelopeDirty(IUnknown* row);
  // The first difference set: exceptions marked dirty and kept, other errors' IDs removed.
  HRESULT SiftFirstDifferenceSet(IRowTable* source, IObjectIdSet* ids);
  // The second or third difference set against the prior version's error table `prior`: errors
  // with a prior counterpart, either an exception, marked dirty (prior first); IDs without one removed.
  HRESULT SiftPriorDifferenceSet(IRowTable* source, IRowTable* prior, IObjectIdSet* ids);

  // The topology opened in the related versions and the workspace itself; null outside a reconcile.
  InterfacePtr<ITopologyDataset> reconcileBaseTopology;
  InterfacePtr<ITopologyDataset> reconcileSourceTopology;
  InterfacePtr<ITopologyDataset> reconcilePriorTopology;
  InterfacePtr<ITopologyDataset> reconcileCurrentTopology;

  // ======== topology_error_caches.cpp ========
  // The cache key of `error`: its rule type, origin class and origin ID; rule type -1 for an error
  // naming a rule the topology does not hold, whose ID goes to *goneRuleId (else 0). S_OK; the
  // error's read failures.
  HRESULT KeyOfAreaError(ITopologyErrorRow* error, int64_t* key, LONG* goneRuleId);
  // The existing errors of the cell by kind, in key order (equal keys in the order added).
  using AreaErrorCache = std::multimap<int64_t, InterfacePtr<IFeatureRow>>;
  std::unique_ptr<AreaErrorCache> areaErrors[3];
};

ComObjectBase* CreateTopology(IUnknown* outer);
