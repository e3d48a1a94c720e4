// FeatureDatasetBase: the abstract base of every feature dataset of a workspace provider: the named
// container of a GDB_FeatureDataset row holding object classes, geometric networks, relationship
// classes and topologies. A provider derives its feature dataset from it, supplies QueryInterface,
// AddRef and Release (one identity for every interface below; FindDatasetInterface answers the
// table), fills the pure operations, sets the workspace (SetDatasetWorkspace) and calls
// InitializeDataset; before its last reference goes it calls ReleaseMembers.
//
// Ownership: one reference on the workspace, the spatial reference, the context object and each
// opened member (class, network, topology). Members know the dataset through IOwnerDatasetLink,
// which holds no reference, so there is no cycle. Member lists only grow: entries are appended,
// never removed or reordered; a deleted member stays and is skipped by its deleted flag. Not
// copyable. Lives in its creator's apartment; no operation lets a C++ exception out.
//
// The operations are split by concern, one file each: feature_dataset_base.cpp (model, lifecycle,
// transactions, the small operations) and feature_dataset_base_<part>.cpp for the others (members,
// settings, topologies, creation, intake, removal, editing, subsets, spatial cache), as the groups
// of steps below say.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/class_snapshot.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network.h"
#include "interfaces/properties.h"
#include "interfaces/provider.h"
#include "interfaces/schema_transactions.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/string_array.h"
#include "workspace/exclusive_schema_lock.h"

class QualifiedStatementNames;  // dictionary/dictionary_frame.h
struct QualifiedNameParts;      // dictionary/dictionary_frame.h
class Variant;                  // wendle/variant.h

// One topology of the dataset: its object (null until opened; one reference), its GDB_Topologies
// values, its trusted area (one reference, may be null) and its configuration keyword (owned BSTR).
// The topology's name is the same index of the dataset's topology names. `damage` is the failure of
// reading its stored Properties blob: the entry is kept so that the dataset opens, and the
// topology's own open answers it.
struct TopologyEntry {
  IUnknown* topology = nullptr;  // answers ITopologyDataset
  LONG topologyId = -1;
  double clusterTolerance = 0;
  LONG maxErrorCount = 0;
  VARIANT_BOOL nothingTrusted = VARIANT_FALSE;
  IImportedGeometry* trustedArea = nullptr;
  BSTR configurationKeyword = nullptr;
  HRESULT damage = S_OK;
};

class FeatureDatasetBase : public ISpatialExtentSource,
                           public ISpatialReferenceChange,
                           public IDeletableDataset,
                           public IClassCapabilityFlags,
                           public IEditSessionSink,
                           public IEditSessionAbandon,
                           public IEditSessionSave,
                           public IEditSessionMembers,
                           public IFeatureDataset,
                           public IFeatureDatasetCreation,
                           public IObjectClassContainer,
                           public IObjectClassByIndex,
                           public IClassContainer,
                           public IUnfilteredClassLookup,
                           public IDatasetRelationshipClasses,
                           public IDatasetGeometricNetworks,
                           public IMetadataHolder,
                           public IDatasetCopyCheck,
                           public ISchemaLockControl,
                           public IEditContextLink,
                           public IDatasetMemberUpkeep,
                           public IDatasetNameQuery,
                           public IDatasetInfoSource,
                           public IDatasetTopologies,
                           public ITopologyEntryUpdate,
                           public ISpatialCacheFill,
                           public ISchemaTransactionEnd {
 public:
  FeatureDatasetBase(const FeatureDatasetBase&) = delete;
  FeatureDatasetBase& operator=(const FeatureDatasetBase&) = delete;

  // ---- The provider's virtual operations, in order. ----

  // Releases the context object, the spatial reference and the workspace; not the members
  // (ReleaseMembers does that).
  virtual ~FeatureDatasetBase();
  // Called by InitializeDataset once the GDB_FeatureDataset row is found, before the member lists
  // are read; a failure ends the initialisation.
  virtual HRESULT OpenDatasetStep() = 0;
  // Records `reference` as the dataset's and answers its new SRID.
  virtual HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) = 0;
  virtual HRESULT PrepareFieldsForGeometryType(IFieldListEdit* fields, BSTR shapeFieldName, LONG geometryType) = 0;
  // Whether the provider's classes keep the length field derived from their shape up to date: a new
  // class then keeps the one the caller gives (the length weight of a network class reads it); else
  // it is dropped with the area field.
  virtual bool KeepsShapeLengthField() const noexcept { return false; }
  // The dataset's extent as a new envelope.
  virtual HRESULT DatasetExtent(IImportedShape** envelope) = 0;
  // Whether the dataset's members are recorded in the GDB_ tables (true here).
  virtual bool UsesSystemTables() { return true; }
  // A flag of the provider's that the base does not consult (true here).
  virtual bool SecondDatasetFlag() { return true; }
  // An operation of the provider's own; the base never calls it.
  virtual HRESULT ProviderDatasetOperation() = 0;
  // The spatial reference the provider records for the dataset (null when none).
  virtual HRESULT GetRecordedSpatialReference(ISpatialReference** reference) = 0;
  // A new query definition of the provider's workspace, and its evaluation.
  virtual HRESULT NewQueryDefinition(IQueryDefinition** query) = 0;
  virtual HRESULT EvaluateQueryDefinition(IQueryDefinition* query, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // Whether the dataset may be edited (true here); IClassCapabilityFlags::CanEdit answers it.
  virtual bool CanEditDataset() { return true; }
  // True exactly when IsOwnedByConnectedUser answers S_OK for the dataset's name.
  virtual bool IsDatasetOwnedByConnectedUser();
  // Open a member class: from an entry of the workspace's open-class cache (flag 1), from the
  // description object given to InitializeDataset, or by qualified name (flag 1 for a listed
  // member, 0 for the stand-alone class).
  virtual HRESULT OpenClassFromCachedEntry(IUnknown* entry, LONG flag, IObjectClassSchema** objectClass) = 0;
  virtual HRESULT OpenClassFromDescription(BSTR name, IUnknown* description, IObjectClassSchema** objectClass) = 0;
  virtual HRESULT OpenClassByName(BSTR name, LONG flag, IObjectClassSchema** objectClass) = 0;
  // Runs `steps` so that a failure undoes what they wrote, also inside a caller's transaction
  // (which the dataset's own bracket neither commits nor aborts): a provider runs them in a
  // savepoint of its database. Here they run as they are. S_OK; the failure of the steps.
  virtual HRESULT RunAllOrNothing(const std::function<HRESULT()>& steps);

  // ---- Exported functions. ----

  // The workspace the dataset belongs to (held through its table access); set before
  // InitializeDataset. Replaces a held one.
  void SetDatasetWorkspace(IWorkspaceTableAccess* workspace) noexcept { workspace_.Assign(workspace); }
  // The flags a provider sets: catalog tracking of renames and deletions, and handing the edit
  // context to classes opened later.
  void SetTracking(bool tracking) noexcept { tracking_ = tracking; }
  void SetContextFlag(bool flag) noexcept { contextFlag_ = flag; }

  // Fills the dataset: the name, then the members. With `description`, the described class is the
  // only member (stand-alone). Otherwise the GDB_FeatureDataset row gives ID and SRID, and the
  // provider's open step, the class, network and topology lists and the extent follow, the first
  // failure answered at once (nothing undone); a name without a row is E_FAIL unless the provider
  // uses no system tables (then the class of the dataset's own name is the only member). Last,
  // every member class takes the shared schema lock, whose result is answered. Members stay unopened.
  HRESULT InitializeDataset(BSTR qualifiedName, IUnknown* description);
  // Releases the schema locks under the member class names (last to first), detaches and releases
  // every opened class, network and topology, and empties those lists. S_OK. Names and IDs stay.
  // The dataset's last step: its members' rows are no longer counted (HeldByMembersOwnRowsOnly).
  HRESULT ReleaseMembers() noexcept;
  // The opened members' references are the dataset's (their owner's): their own rows (rows held
  // back, cached features; IClassOwnRows) hold the dataset. Whether `count`, what the provider's
  // Release left, is those rows' alone, and the step that writes and lets go of them (the provider
  // holds a reference for it), so that the dataset and its members can go. The members' edit
  // sessions' holds are left out of `count`.
  bool HeldByMembersOwnRowsOnly(LONG count) noexcept;
  void LetMembersGoOfOwnRows() noexcept;
  // The edit sessions of the owned members hold the dataset too (each its class, once). A dataset
  // held by none but those sessions holds its workspace weakly, itself and through every owned
  // member and opened network (IWorkspaceHold), so that the workspace goes once its callers let go
  // and ends the sessions unsaved; any other holder makes the holds strong again. The provider calls it with the count its Release
  // left, and from AddRef while the holds are weak.
  void HoldWorkspaceAsNeeded(LONG count) noexcept;
  bool WorkspaceHeldWeakly() const noexcept { return workspaceHeldWeakly_; }
  // The dataset ID (-1 until found). Always S_OK; E_POINTER.
  HRESULT DatasetIDValue(LONG* id) const noexcept;
  // True for a null member or one whose IDeletableDataset says it is deleted (any value but
  // VARIANT_FALSE: a topology answers 1).
  static bool IsDeletedDataset(IUnknown* member) noexcept;
  // Marks `member` deleted (IDeletableDataset::MarkDeleted). S_OK for one that is deleted already;
  // E_NOINTERFACE without IDeletableDataset.
  static HRESULT MarkDatasetDeleted(IUnknown* member) noexcept;
  // Hands `text` (as a new BSTR, freed afterwards; null stays null) and `value` to the component
  // of `object` (ITextComponentHolder::Component, then ITextValueComponent::SetTextAndValue). S_OK
  // whatever the component answers; S_FALSE, nothing handed, when the object holds no component;
  // E_POINTER for a null object; E_NOINTERFACE without ITextComponentHolder; the failure of
  // Component; E_OUTOFMEMORY (reported). Nothing in the library calls it; it is there for providers.
  static HRESULT HandTextToComponent(IUnknown* object, const OLECHAR* text, LONG value) noexcept;

  // The transaction bracket of the dataset's writes. Begin: S_FALSE when the workspace has no
  // IWorkspaceTransactions (nothing started); else the begin's result, *started set only for S_OK.
  // Commit and abort: S_FALSE when `started` is false; else the workspace's result unchanged.
  HRESULT BeginDatasetTransaction(bool* started) noexcept;
  HRESULT CommitDatasetTransaction(bool started) noexcept;
  HRESULT AbortDatasetTransaction(bool started) noexcept;
  // Runs `steps` inside the bracket: committed when they succeed, aborted when they or the commit
  // fail. S_OK; the failure of the begin (nothing run), of a step or of the commit.
  template <class Steps>
  HRESULT RunInDatasetTransaction(Steps steps);

  // ---- Steps of the other parts, each in the file its group names. ----

  // Member lists (feature_dataset_base_members.cpp).
  HRESULT LoadMemberClasses(const String& qualifiedName, LONG datasetId);
  // The member classes listed again from the records: a member still recorded keeps its opened
  // object, one no longer recorded is detached and let go of. S_OK; the listing's failure.
  HRESULT ReadMembersAgain();
  // After a rollback: the geometric networks and topologies listed again from their records (names
  // and settings as stored), each opened one in the entry of its ID, and each told to read its own
  // record again (ISchemaTransactionEnd: one whose deletion was rolled back is taken back). An
  // opened one no longer recorded (made in the rolled-back transaction) marks itself deleted and
  // stays listed, skipped by the look-ups, as its holders' references are the dataset's. S_OK; the
  // failure of reading the records (the lists kept as they were, nothing told).
  HRESULT ReadCompositesAgain();
  HRESULT LoadNetworkList();
  HRESULT AddOwnNamedClass();
  HRESULT AddClassFromInfo(IUnknown* description);
  // S_FALSE when already open, S_OK when opened now. OpenClassAt binds the class to its network,
  // topology, edit session and context; a member that is no feature class is 0x80040203 (reported).
  // A class nobody else holds is attached to the dataset (IOwnerDatasetLink) once it is held.
  HRESULT OpenClassAt(LONG index);
  HRESULT OpenNetworkAt(LONG index);
  // The first member of that qualified name (ignoring case) or ID that is not deleted (and, with
  // `skipTopologyTables`, no topology table), opened, as IGeometryClass. E_FAIL when none is;
  // E_POINTER; the opening's failure.
  HRESULT FindClassByName(BSTR name, bool skipTopologyTables, IGeometryClass** featureClass);
  HRESULT FindClassByID(LONG classId, bool skipTopologyTables, IGeometryClass** featureClass);
  // Whether the member name is a table of one of the dataset's topologies: its table part starts
  // with "T_" and the topology workspace extension lists it for a topology entry.
  bool IsTopologyTable(const String& qualifiedName);
  // The number of GDB_GeomNetworks rows of the dataset (0 without a query when none is listed).
  HRESULT CountNetworkRecords(LONG* count);
  // Settings (feature_dataset_base_settings.cpp).
  // Takes (`change` false) or changes (true) the schema lock of `lockType` on the dataset's own
  // name (HoldsOwnNameLock; a failure there stops the walk) and every member class name, in list order. S_FALSE, nothing locked, for a stand-alone dataset of a provider with
  // system tables or a workspace without IWorkspaceSchemaLocks. A failure on a name that still
  // names a member class (UnfilteredClassByName) stops the walk and is answered, after an exclusive
  // request has lowered the names it raised (those not exclusive before) back to shared (last to
  // first); a failure on any other name is passed over. S_OK.
  HRESULT ChangeMemberSchemaLocks(LONG lockType, bool change);
  // Gives a `reference` answering ISpatialReferencePrecision the dataset's extent (Extent) as its XY
  // domain, unless it has an XY grid already (a grid never changes under stored coordinates).
  // S_OK (also for null, and when the reference refuses the extent, an empty one for instance);
  // the failure of reading the extent.
  HRESULT ApplyExtentToSpatialReference(ISpatialReference* reference);
  // True when the spatial reference of `featureClass`'s shape field equals `reference` in content
  // once given the reference's M (Z) origin and units where the field stores no M (Z) values and the
  // reference has that precision; both absent also match. False when the shape field's definition
  // cannot be read.
  static bool MemberSpatialReferenceMatches(IGeometryClass* featureClass, ISpatialReference* reference) noexcept;
  // The other way to fill a dataset: name, ID, SRID and a copy of the spatial reference of `info`
  // (replacing the held one), its classes and networks appended unopened, then the shared schema
  // lock taken on every class name (ChangeMemberSchemaLocks, whose result is answered). Everything
  // is read before anything changes: E_POINTER; a failing read, E_FAIL for a reference that cannot
  // be copied or a negative count, E_OUTOFMEMORY, with the dataset unchanged.
  HRESULT InitializeFromDatasetInfo(IFeatureDatasetInfo* info);
  // Tell a tracking dataset's workspace catalog (IWorkspaceDatasetCatalog) that the dataset was
  // renamed (its old name dropped, the new one entered: the entry's answer) or deleted (the drop's
  // answer). Without tracking: S_OK for the rename, S_FALSE for the deletion. E_NOINTERFACE when a
  // tracking dataset's workspace has no catalog.
  HRESULT NotifyDatasetRenamed(BSTR oldName, BSTR newName);
  HRESULT NotifyDatasetDeleted(BSTR name);
  // Topologies (feature_dataset_base_topologies.cpp).
  // Reads the dataset's GDB_Topologies rows into entries (none opened) and sets the loaded flag.
  // S_OK with nothing loaded (flag clear) for a release before 1.3.-1 or a workspace that cannot
  // open GDB_Topologies; E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the failure of
  // the release check, the query or a row's reading (the entries before it stay).
  HRESULT LoadTopologies();
  // Opens the topology of entry `index`: S_FALSE when open already; S_OK once it is initialised,
  // kept, brought into a running edit session and holding a shared schema lock. The entry's damage
  // (reported, naming the topology), the failure of making or initialising it (nothing kept),
  // E_FAIL when it cannot join the edit session, or the failure of its lock (both with the topology
  // kept).
  HRESULT OpenTopologyEntry(LONG index);
  // Creation (feature_dataset_base_creation.cpp). Gives the shape field `shapeFieldName` of `fields`
  // the dataset's spatial reference: the spatial frame, else the one the provider records for the
  // dataset. With a frame, the recorded one must hold equal contents (IDuplicable), else
  // kSpatialReferencesMismatch is reported. A field without a reference takes the dataset's; one
  // holding another object takes the dataset's too, or a copy of it keeping the field's M origin and
  // units when the field's reference has M precision; the same object, or a field with one while the
  // dataset has none, changes nothing. S_OK; E_POINTER for null `fields`, or (reported) a shape field
  // without a geometry definition; E_FAIL (reported) for a name not in the list, or when neither has
  // a reference; the failure of the frame, the recorded reference, the look-up or the copy.
  HRESULT ImposeDatasetSpatialReference(IFieldListEdit* fields, BSTR shapeFieldName);
  // Appends an entry and its name; the entry holds its own references to `topology` and
  // `trustedArea` (either may be null), a copy of `keyword` and `damage` (TopologyEntry). S_OK;
  // E_OUTOFMEMORY (nothing kept).
  HRESULT AddTopologyEntry(ITopologyDataset* topology, const String& name, double clusterTolerance,
                           LONG topologyId, LONG maxErrorCount, VARIANT_BOOL nothingTrusted,
                           IImportedGeometry* trustedArea, const OLECHAR* keyword, HRESULT damage = S_OK) noexcept;
  // A new Topology of this dataset, creating its tables, with no trusted area. E_POINTER;
  // E_INVALIDARG for an ID below 1; E_FAIL when it cannot be made; the failure of its initialisation.
  HRESULT CreateTopologyObject(LONG topologyId, BSTR name, double clusterTolerance, LONG maxErrorCount,
                               BSTR configurationKeyword, ITopologyDataset** topology);
  // Intake (feature_dataset_base_intake.cpp).
  // Takes `dataset` (a feature class, geometric network, topology or relationship class of the same
  // workspace) into this dataset by its type: S_OK at once, nothing changed, when it lies here
  // already (the same COM identity); else its records (its classes' too) get this dataset's ID in
  // one transaction (aborted on a failure), then the dataset and its classes are appended to the
  // member lists unopened and the caller's objects marked deleted (a relationship class is not
  // listed). E_FAIL for a type that cannot be read or is none of those, and for a failing record or
  // member step; kOperationNotSupported (reported) for a network feature class. A member-list
  // failure after the commit leaves the records moved.
  HRESULT MoveDatasetIntoFeatureDataset(IDataset* dataset);
  // A new GeometricNetwork (made by class ID) initialised as new with this dataset, `networkId`,
  // `name` and the three settings (IGeometricNetworkSetup). E_POINTER; E_INVALIDARG for an ID below
  // 1; E_FAIL when it cannot be made; the failure of its setup interface or its initialisation.
  HRESULT CreateNetworkObject(LONG networkId, BSTR name, LONG setting1, BSTR setting2, LONG setting3,
                              IGeometricNetworkAccess** network);
  // The GDB_GeomNetworks row of a new network of this dataset in `table` (name parts, type): S_OK
  // with its ID in *newId; kFieldNotFound for a missing column; the failure of a put or the insert.
  HRESULT InsertGeomNetworkRecord(const QualifiedNameParts& parts, LONG networkType, IRowTable* table, Variant* newId);
  // Creates the table `qualifiedTable` with the six GDB_GeomNetworks fields through the held
  // workspace. The failure of making the fields or the table.
  HRESULT CreateGeomNetworksTable(BSTR qualifiedTable, IRowTable** table);
  // Field-list helpers for the tables of providers. AddOneCharacterField puts a new text field
  // `name` of length 1 that takes no NULL at `position` of `fields`: S_OK; E_POINTER for null
  // `fields`; the failure of making the field; IFieldListEdit::SetField's refusals (E_FAIL outside
  // the list's positions, the list unchanged). CreateTwoIntegerTable creates the
  // table `tableName` of two integer fields taking no NULL, `firstField` and `secondField`, through
  // `workspace`'s IWorkspaceTableAccess without class IDs or keyword: *table null first; E_POINTER;
  // E_NOINTERFACE without IWorkspaceTableAccess; the failure of making the fields or the table.
  static HRESULT AddOneCharacterField(IFieldListEdit* fields, LONG position, BSTR name);
  static HRESULT CreateTwoIntegerTable(IWorkspace* workspace, BSTR tableName, BSTR firstField, BSTR secondField,
                                       IRowTable** table);
  // Puts the database and owner parts (each only when present, the owner also when its field takes
  // no NULL) and the table part of a new record's name at `positions` of `buffer`, a buffer of
  // `table`. S_OK or the failing put's answer.
  static HRESULT PutRecordNameParts(IRowTable* table, IRowValues* buffer, const LONG (&positions)[3], BSTR database,
                                    BSTR owner, BSTR name);
  // Appends the entry of topology `topologyId` from its GDB_Topologies row of this dataset, or loads
  // every entry when none are loaded yet. The failure of the query or of reading the row.
  HRESULT LoadTopologyEntry(LONG topologyId);
  // Whether the database and owner parts of a new member's name agree with the dataset's name as
  // the workspace qualifies it (ignoring case; a part absent on one side must be absent on the
  // other). False when the dataset's name cannot be qualified or split.
  bool NamePartsMatchDataset(BSTR database, BSTR owner);
  // Edit sessions (feature_dataset_base_editing.cpp).
  // Whether every opened, not deleted member class (network) is being edited: VARIANT_TRUE to start,
  // VARIANT_FALSE at the first that is not. E_POINTER; E_FAIL for a member without IEditSessionSink
  // or whose answer fails.
  HRESULT AllClassesEditing(VARIANT_BOOL* editing);
  HRESULT AllNetworksEditing(VARIANT_BOOL* editing);
  // Tells every opened, not deleted class that the dataset's edit session is refused: each takes
  // the status `code` (IClassOverrideSetup) and stops editing without saving, but for a class that
  // was in the workspace's session on its own before the start (StartMemberClasses), which stays
  // there with its edits. With `useClassCodes`,
  // the first class (list order) not editing whose own status is a failure code gives its code
  // instead. Classes without those interfaces are passed over; their answers are not consulted. S_OK.
  HRESULT RecordEditRefusal(bool useClassCodes, HRESULT code);
  // Every opened, not deleted network stops editing without saving; answers not consulted. S_OK.
  HRESULT StopNetworkEditing();

  // ---- ISpatialExtentSource ----
  // The held spatial reference; else the first member class's (opened for it; its opening's failure
  // is answered); S_OK with null when there are no members. E_POINTER.
  HRESULT SpatialReference(ISpatialReference** reference) override;
  // The provider's extent carrying the held spatial reference (null when none). E_POINTER; the
  // provider's failure.
  HRESULT Extent(IImportedShape** extent) override;

  // ---- ISpatialReferenceChange ----
  HRESULT CanChangeSpatialReference(VARIANT_BOOL* can) override;  // VARIANT_TRUE
  // E_POINTER; kNotOwner (reported) unless the connected user owns the dataset; S_OK at once for a
  // reference equal in content to the held one. Else a copy of `reference` given the held one's
  // precision is stored (StoreSpatialReference) and each opened, not deleted member feature class
  // takes a copy given its own precision (stored through ISpatialReferenceUpkeep when it answers it,
  // else IClassMaintenance), all in one transaction; SRID and held reference change only once it is
  // committed. A failure aborts it, gives the changed members their former references back and is
  // answered; E_OUTOFMEMORY.
  HRESULT ChangeDatasetSpatialReference(ISpatialReference* reference) override;

  // ---- IDeletableDataset ----
  // The dataset's drop: kNoPermission (reported) unless the connected user owns the dataset; then
  // DropRecordsAndMembers.
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;         // S_OK: the dataset stores no table of its own
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  // Refreshes every opened, not deleted class, network and topology; the first failure is answered
  // (E_FAIL for a member without IDeletableDataset). Unopened members stay unopened.
  HRESULT DiscardCachedRows() override;
  HRESULT DatasetID(LONG* id) override;
  // Drops the dataset from the workspace's catalog (tracking; its answer not looked at), clears the
  // valid flag and marks every member deleted (WalkMembersForRemoval): S_OK or the last failure.
  HRESULT MarkDeleted() override;

  // ---- IClassCapabilityFlags: CanEditDataset, then TRUE twice. ----
  HRESULT CanEdit(VARIANT_BOOL* can) override;
  HRESULT SupportsEditing(VARIANT_BOOL* supports) override;
  HRESULT SupportsEditingEx(VARIANT_BOOL* supports) override;

  // ---- IEditSessionSink (also IEditSessionSinkCompat) ----
  // Forwarded to the opened, not deleted members: classes, networks, topologies, in list order; a
  // forward stops at the first failing member (for the steps other than the start, the stop, the
  // undo and the redo, those called already are not called back) and the dataset's flags change only
  // once every member succeeded. Unopened members join when opened.
  // IsBeingEdited: the dataset's flag. StartEditing: S_OK at once while being edited; E_FAIL when
  // CanEditDataset is false; every member class is opened first (a table too) and starts, then the
  // opened networks and topologies; a missing interface or a failing start is E_FAIL (or the
  // opening's failure), the members started so far stopped without saving (StopStartedMembers; a
  // class already in the workspace's session on its own, opened and edited before the dataset, stays
  // in it with its edits). A
  // class or network that does not end up editing refuses the session: RecordEditRefusal (class
  // codes with kFeatureDatasetClassNotEditable for a class declining its start, else
  // kFeatureDatasetNotEditable), the networks stopped too when a network refused, and S_OK with the
  // dataset not being edited.
  // StopEditing and FlushEdits: S_FALSE when not being edited; E_FAIL when CanEditDataset is false or
  // a member lacks the interface or fails. StopEditing(VARIANT_TRUE) saves every member in one
  // transaction (SaveMembers): a failing save leaves every table as it was and the dataset and its
  // members edited. A failing discard leaves the dataset edited with every member in the session:
  // the members stopped before it join again (RejoinStoppedMembers); one that cannot is reported
  // (E_FAIL, error information) and left out (a class refuses writes while its workspace is edited:
  // its start failed, or LeaveEditSession). StopEditing
  // clears both flags once every member stopped. The other steps:
  // S_FALSE when not being edited; E_FAIL for a member without the interface, else a failing
  // member's own code; StartEditOperation sets the operation flag, StopEditOperation and
  // AbortEditOperation clear it. Undo and Redo step every member in one transaction
  // (UndoOrRedoMembers): a member's failure leaves every member's rows, undo and redo levels and
  // memory as they were, so that the same step can be tried again. HasUndos and HasRedos:
  // VARIANT_TRUE; E_POINTER.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  // IEditSessionAbandon. AbandonEditing: S_FALSE when not being edited; else every member abandons
  // (IEditSessionAbandon, else StopEditing(FALSE)) whatever another answered, both flags are cleared,
  // and the first failure is answered (E_FAIL for a member without the sink).
  HRESULT AbandonEditing() override;
  // IEditSessionSave. WriteSavedEdits: S_FALSE when not being edited; E_FAIL when CanEditDataset is
  // false or a member lacks the interface; else every member's WriteSavedEdits in list order, the
  // first failure answered (the dataset and its members stay as they were). EndSavedSession: S_FALSE
  // when not being edited; else every member's EndSavedSession, and both flags are cleared.
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  // IEditSessionMembers: the participants in forwarding order (EditParticipantCount and
  // EditParticipantAt), each handed out with a reference.
  HRESULT EditMemberCount(LONG* count) override;
  HRESULT EditMemberAt(LONG position, IUnknown** member) override;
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

  // ---- IFeatureDataset (IDataset's operations first) ----
  // A new BSTR copy of the qualified name. E_POINTER.
  HRESULT Name(BSTR* name) override;
  // FullName, BrowseName, SetBrowseName, Category, CanCopy, Copy, CanDelete, CanRename: provider.
  HRESULT Type(LONG* type) override;  // kDatasetTypeFeatureDataset
  HRESULT Subsets(IEnumDataset** subsets) override;
  // The held workspace's IWorkspace (the query's result). E_POINTER.
  HRESULT Workspace(IWorkspace** workspace) override;
  // Null and E_FAIL, always.
  HRESULT PropertySet(IPropertyCollection** properties) override;
  // kObjectDeleted once deleted; kNoPermission unless the connected user owns the dataset (both
  // reported). Then, in one transaction, DropRecordsAndMembers and the GDB_UserMetadata row; then
  // MarkDeleted and the workspace's deleted notice. The first failure is answered; one before the
  // commit leaves everything as it was (in a workspace with transactions).
  HRESULT Delete() override;
  // E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; then, all reported against IDataset:
  // kDatasetNameInvalid (with the refused-characters detail) for a table part NameValidationHelper
  // refuses, kNotOwner, the look-up's failure or kDatasetExists for a feature dataset of that name
  // (ignoring case), kDatasetNameInvalid for an empty table part once qualified; E_UNEXPECTED for
  // an ID below 1. Then, in one transaction, the table part written as the record's Name and the
  // GDB_UserMetadata row renamed; once committed the dataset takes the qualified name, and the
  // catalog and the workspace are told (AnnounceRename, whose failure is answered).
  HRESULT Rename(BSTR name) override;
  HRESULT CreateFeatureClassInDataset(BSTR name, IFieldListEdit* fields, const GUID* instanceClassId,
                                      const GUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                      BSTR configurationKeyword, IGeometryClass** featureClass) override;

  // ---- IFeatureDatasetCreation ----
  HRESULT AddDatasetToFeatureDataset(IDataset* dataset) override;

  // ---- IObjectClassContainer, IObjectClassByIndex ----
  HRESULT ObjectClassByID(LONG classId, IObjectClassSchema** objectClass) override;
  HRESULT ObjectClassByName(BSTR name, IObjectClassSchema** objectClass) override;
  HRESULT ObjectClassCount(LONG* count) override;
  HRESULT NewObjectClassEnumerator(IEnumObjectClass** classes) override;
  HRESULT ObjectClassAt(LONG position, IObjectClassSchema** objectClass) override;

  // ---- IClassContainer, IUnfilteredClassLookup ----
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override;
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override;
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override;
  HRESULT ClassCount(LONG* count) override;
  HRESULT Classes(IEnumDatasetClasses** classes) override;
  HRESULT UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) override;
  HRESULT UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) override;

  // ---- IDatasetRelationshipClasses ----
  HRESULT GetRelationshipClasses(IRelationshipClassEnumerator** relationshipClasses) override;
  HRESULT CreateRelationshipClassInDataset(BSTR name, IUnknown* origin, IUnknown* destination,
                                           IPropertyCollection* settings, IUnknown** relationshipClass) override;
  HRESULT AddRelationshipClassToDataset(IUnknown* relationshipClass) override;

  // ---- IDatasetGeometricNetworks ----
  HRESULT NetworkCount(LONG* count) override;
  HRESULT NetworkByIndex(LONG index, IGeometricNetworkAccess** network) override;
  HRESULT NetworkByName(BSTR name, IGeometricNetworkAccess** network) override;
  HRESULT CreateNetworkInDatasetShort(BSTR name, LONG networkType, LONG setting,
                                      IGeometricNetworkAccess** network) override;
  HRESULT ForwardNetworkOperationA(VARIANT a1) override;
  HRESULT ForwardNetworkOperationB(VARIANT a1, VARIANT a2) override;
  HRESULT ForwardNetworkOperationC(VARIANT a1, VARIANT a2) override;
  HRESULT CreateNetworkInDataset(BSTR name, LONG networkType, LONG setting1, BSTR setting2, LONG setting3,
                                 IGeometricNetworkAccess** network) override;

  // ---- IMetadataHolder, IDatasetCopyCheck, ISchemaLockControl ----
  // The workspace's answers about the dataset (type 4 and the qualified name), asked of the
  // workspace IFeatureDataset hands out (E_FAIL without one). Get: *document null first; E_POINTER;
  // S_OK and null without IWorkspaceMetadataStore. Put: E_POINTER; E_NOINTERFACE without the store.
  HRESULT GetMetadata(IPropertyCollection** document) override;
  HRESULT PutMetadata(IPropertyCollection* document) override;
  // One pass of the synchroniser objects (made by class ID) over the document: E_NOINTERFACE when
  // it has no IXmlDocumentProperties; E_FAIL when the helper cannot be made; S_FALSE when it says not
  // now; the dataset's items (NativeForm empty without a name object), the member classes' items by
  // IClassContainer index and the relationship classes' briefs numbered on; then the document is
  // put (its answer). The first failure of a step is answered.
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;
  // *can VARIANT_TRUE first; E_POINTER; S_OK without IWorkspaceDatasetCheck; else its answer.
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  // An exclusive lock needs the connected user to own the dataset (kNotOwner, reported); then
  // ChangeMemberSchemaLocks(lockType, true).
  HRESULT ChangeSchemaLock(LONG lockType) override;
  // Every member's own locks, from the last member to the first, in one new list. E_POINTER;
  // kOperationNotSupported (reported) when a member is unopened or has no ISchemaLockControl; a
  // member answering S_FALSE or failing adds nothing; E_OUTOFMEMORY.
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

  // ---- IEditContextLink ----
  // Attach: with the context flag set, a copy of `context` (IDuplicable; E_NOINTERFACE without it, or
  // the copy's failure) replaces the held context object, which classes opened later receive; then
  // every opened, not deleted class answering IEditContextLink receives `context` itself. Withdraw:
  // clears the context flag (the held copy stays) and tells those classes. A class's failure is
  // E_FAIL at once; S_OK.
  HRESULT AttachEditContext(IUnknown* context) override;
  HRESULT WithdrawEditContext() override;

  // ---- IDatasetMemberUpkeep, IDatasetNameQuery, IDatasetInfoSource ----
  // The last member class name equal to `oldName` ignoring case becomes `newName`: S_OK; S_FALSE
  // when none is; E_OUTOFMEMORY.
  HRESULT RenameMemberClassEntry(BSTR oldName, BSTR newName) override;
  // The opened, not deleted member feature classes that do not match the spatial frame
  // (MemberSpatialReferenceMatches), their names joined by ", " and their number. E_POINTER (both
  // outs cleared first otherwise); the spatial frame's failure; E_OUTOFMEMORY; else S_OK.
  HRESULT CheckMemberSpatialReferences(BSTR* names, LONG* count) override;
  // *object null first; E_POINTER; E_FAIL without a workspace; S_OK and null without
  // IWorkspaceDatasetQuery; else its answer.
  HRESULT DatasetNameObject(IUnknown** object) override;
  // A new FeatureDatasetInfo holding ID, SRID with the spatial reference, name, and the listed
  // classes and networks with their IDs. *info null first; E_POINTER; E_OUTOFMEMORY; a setter's
  // failure.
  HRESULT CreateDatasetInfo(IFeatureDatasetInfo** info) override;
  // The snapshot of the first opened member named `className` (ignoring case) through its
  // IClassSnapshotSource: S_OK; S_FALSE (null) when there is none or it cannot give one; E_POINTER.
  HRESULT GetMemberClassSnapshot(BSTR className, IClassSnapshotRead** snapshot) override;

  // ---- IDatasetTopologies, ITopologyEntryUpdate ----
  HRESULT GetTopologyByIndex(LONG index, ITopologyDataset** topology) override;
  HRESULT GetTopologyByName(BSTR name, ITopologyDataset** topology) override;
  HRESULT GetTopologyByID(LONG id, ITopologyDataset** topology) override;
  HRESULT CountTopologies(LONG* count) override;
  HRESULT CreateTopologyInDataset(BSTR name, double clusterTolerance, LONG maxErrorCount, BSTR configurationKeyword,
                                  ITopologyDataset** topology) override;
  HRESULT GetMinimumClusterTolerance(double* tolerance) override;
  HRESULT GetMinimumClusterToleranceAgain(double* tolerance) override;
  HRESULT GetMaximumClusterTolerance(double* tolerance) override;
  HRESULT SetTopologyEntryTolerance(LONG topologyId, double tolerance) override;
  HRESULT SetTopologyEntryMaxErrors(LONG topologyId, LONG maxErrors) override;
  HRESULT SetTopologyEntryTrustedArea(LONG topologyId, IImportedGeometry* trustedArea) override;
  HRESULT RenameTopologyEntry(BSTR oldName, BSTR newName) override;

  // ISpatialCacheFill (feature_dataset_base_spatial_cache.cpp): over the opened member classes, in
  // member order; members not opened are left alone.
  HRESULT FillSpatialCache(IImportedShape* extent) override;
  HRESULT EmptySpatialCaches() override;

  // ISchemaTransactionEnd: after a rollback the dataset reads its record again by its ID: its name
  // (a name taken back is announced as a rename, AnnounceRename), its spatial reference and its
  // member classes (ReadMembersAgain), its networks and topologies (ReadCompositesAgain), and holds
  // its schema locks under
  // those names; a dataset whose record the rollback took away is marked deleted and leaves the
  // catalog. S_OK; the failure of a
  // read (reported against IDataset). After a commit a dataset still recorded lists its members
  // again (ReadMembersAgain), so that one deleted, moved or renamed through another object follows.
  HRESULT TransactionEnded(VARIANT_BOOL committed) override;

 protected:
  // Every field as the data model starts it; the arrays have room for 16 entries each.
  FeatureDatasetBase();

  // The dataset's interface `iid` (the 23 above; IDataset and IUnknown through IFeatureDataset) as
  // a pointer into this object, or null. Adds no reference: the provider's QueryInterface does.
  void* FindDatasetInterface(REFIID iid) noexcept;

  // The data model, in order.
  LONG datasetId_ = -1;
  LONG srid_ = -1;
  String name_;
  // By member index, the member the entry was found for and its IClassOwnRows (not held; null for a
  // member the dataset does not own): OwnRowsOfMember's.
  std::vector<std::pair<IObjectClassSchema*, IClassOwnRows*>> memberOwnRows_;
  bool walkingOwnRows_ = false;  // the members' rows are being counted or let go
  bool workspaceHeldWeakly_ = false;
  IWorkspaceTableAccess* weakWorkspace_ = nullptr;  // workspace_ while held weakly (HoldWorkspaceAsNeeded)
  // The IClassOwnRows of the opened member at `index` when the dataset owns it, else null.
  IClassOwnRows* OwnRowsOfMember(LONG index) noexcept;

  BaseArray<IObjectClassSchema*> classObjects_{16};  // null until opened; one reference each
  StringArray classNames_;
  BaseArray<LONG> classIds_{16};
  BaseArray<IGeometricNetworkAccess*> networkObjects_{16};  // null until opened; one reference each
  BaseArray<LONG> networkIds_{16};
  StringArray networkNames_;
  BaseArray<TopologyEntry*> topologyEntries_{16};  // owned records
  StringArray topologyNames_;
  bool topologiesLoaded_ = false;
  bool openingGuard_ = false;
  InterfacePtr<IWorkspaceTableAccess> workspace_;
  InterfacePtr<ISpatialReference> spatialReference_;
  bool valid_ = true;
  bool standAlone_ = false;
  bool tracking_ = false;
  bool beingEdited_ = false;
  bool contextFlag_ = false;
  InterfacePtr<IUnknown> contextObject_;
  VARIANT_BOOL undoRedo_ = VARIANT_FALSE;
  bool editOperationOpen_ = false;

 private:
  // A feature class asked of CreateFeatureClassInDataset, with what its steps learn on the way.
  struct NewClassRequest {
    BSTR name;
    IFieldListEdit* fields;
    const GUID* instanceClassId;
    const GUID* extensionClassId;
    LONG featureType;
    BSTR shapeFieldName;
    BSTR configurationKeyword;
    BString qualifiedName;
    LONG geometryType = 0;
    LONG classId = 0;
  };
  // The steps of CreateFeatureClassInDataset (feature_dataset_base_creation.cpp): the checks and the
  // field list; the table, records and opened class in one transaction; the lock, edit state and
  // member lists; the workspace's notice of the new dataset.
  HRESULT PrepareNewClass(NewClassRequest* request);
  // The name a new class is made and recorded under: `name` qualified by the workspace's
  // ISystemTableNaming (as given without system tables). A provider whose workspace records the
  // classes it makes under another form overrides it, so that both kinds of class list alike.
  virtual HRESULT QualifyNewClassName(BSTR name, BSTR* qualified);
  HRESULT CreateNewClass(NewClassRequest* request, InterfacePtr<IGeometryClass>* made);
  HRESULT RecordNewClass(NewClassRequest* request);
  HRESULT OpenNewClass(BSTR qualifiedName, InterfacePtr<IGeometryClass>* made);
  HRESULT LockNewClass(const NewClassRequest& request, IGeometryClass* made);
  // Appends the class to the member lists, taking over the reference `made` carries, and makes the
  // dataset its owner (IOwnerDatasetLink).
  void AppendCreatedClass(const NewClassRequest& request, IGeometryClass* made);
  // The index of class `classId` in the member lists; -1 when it is not listed.
  LONG ListedClassIndex(LONG classId) const noexcept;
  HRESULT NotifyNewDataset(IUnknown* made);
  // The parts of ImposeDatasetSpatialReference: the dataset's reference checked against the recorded
  // one, and the editable geometry definition of the shape field.
  HRESULT DatasetReferenceForNewClass(InterfacePtr<ISpatialReference>* reference);
  HRESULT ShapeFieldDefinition(IFieldListEdit* fields, BSTR shapeFieldName,
                               InterfacePtr<IGeometryDefinitionEdit>* definition);
  // The owner checks of the schema changes: S_OK when the connected user owns `name`; kNotOwner
  // (reported against `reportedAgainst`) when not; the failure of the check.
  HRESULT CheckOwnedByConnectedUser(const String& name, const IID& reportedAgainst = IID_IFeatureDataset);
  HRESULT CheckRelationshipClassOwner(IUnknown* relationshipClass);
  // Member steps (feature_dataset_base_members.cpp). OpenClassAtPlain: OpenClassAt without the
  // feature-class requirement and the network and topology binding (the removal walk's).
  // OpenObjectClassAt: OpenClassAt without the feature-class requirement, a table bound to the edit
  // state only (the object-class look-ups': a member they hand out is the bound one).
  HRESULT OpenClassAtPlain(LONG index);
  HRESULT OpenObjectClassAt(LONG index);
  HRESULT OpenClassEntry(LONG index, bool requireFeatureClass);
  HRESULT AddStandAloneClass(HRESULT opened, IObjectClassSchema* objectClass);
  void AttachOwnedMember(IUnknown* member) noexcept;
  // A network class's network opened (OpenNetworkAt) and handed the class
  // (INetworkMaintenance::AttachNetworkClass); each failure is returned, E_NOINTERFACE when the
  // network cannot take it. A class of no listed network binds nothing.
  HRESULT BindToNetwork(IUnknown* member);
  HRESULT BindToTopology(IGeometryClass* member);
  HRESULT BindToEditState(IUnknown* member);
  // The bindings of OpenClassAt for the class just opened at `index` (a table: the edit state only).
  HRESULT BindOpenedClass(LONG index);
  bool IsOpenedAndDeleted(LONG index) const noexcept;
  bool IsSkippedMember(LONG index, bool skipTopologyTables);
  LONG MemberAtPosition(LONG position, bool skipTopologyTables);

  // Intake steps (feature_dataset_base_intake.cpp).
  // The checks of AddDatasetToFeatureDataset before its locks: type, owners, workspace, spatial
  // reference, in that order.
  HRESULT CheckIntake(IDataset* dataset);
  // The classes a network or topology brings (`withTopologyTables`: a topology's dirty-area class
  // and its three error classes too), in order.
  HRESULT CollectMovedClasses(IUnknown* dataset, bool withTopologyTables,
                              std::vector<InterfacePtr<IGeometryClass>>* classes);
  // Gives the record of the network or topology `containerId` this dataset's ID (workspace, ID, dataset ID).
  using RecordDatasetID = HRESULT (*)(IWorkspace*, LONG, LONG);
  // The records of `classes` and of their network or topology (`recordContainer`) moved in one
  // transaction, then the classes appended to the member lists. E_FAIL for a failing record; the
  // failure of the transaction or of a member-list step.
  HRESULT RecordAndListMovedClasses(const std::vector<InterfacePtr<IGeometryClass>>& classes,
                                    RecordDatasetID recordContainer, LONG containerId);
  HRESULT RecordClassInDataset(IUnknown* objectClass);
  HRESULT AddClassToMemberLists(IUnknown* objectClass);
  HRESULT MoveFeatureClass(IDataset* dataset);
  HRESULT MoveNetwork(IDataset* dataset);
  HRESULT MoveTopology(IDataset* dataset);
  HRESULT MoveRelationshipClass(IDataset* dataset);
  // Steps of CreateNetworkInDataset after its checks: the record in one transaction, the network in
  // a second (its failure removes the record through the workspace), the list entry, the notice.
  HRESULT RecordNewNetwork(const QualifiedStatementNames& names, const QualifiedNameParts& parts, LONG networkType,
                           LONG* networkId);
  HRESULT MakeNewNetwork(BSTR callerName, LONG networkId, BSTR qualified, LONG setting1, BSTR setting2, LONG setting3,
                         InterfacePtr<IGeometricNetworkAccess>* made);

  // Rename and delete (feature_dataset_base_removal.cpp).
  // The checks of Rename, in its order; the new name's table part into *table and the name the
  // record reads as once it takes it (the dataset's database and owner parts, that table part) into
  // *qualified (new BSTRs) on the way.
  HRESULT CheckRenameTarget(BSTR name, BSTR* qualified, BSTR* table);
  // The catalog's rename (NotifyDatasetRenamed), then the workspace's renamed notice
  // (IWorkspaceNewDatasetSink, when answered). S_OK; the first failure.
  HRESULT AnnounceRename(BSTR oldName, BSTR newName);
  // The dataset's drop without the owner check: E_UNEXPECTED for an ID below 1; E_NOINTERFACE
  // without ISqlNameRules or ISystemTableNaming; then, in one transaction (joining a running one),
  // the GDB_FeatureDataset row deleted and every member dropped (WalkMembersForRemoval). S_OK; the
  // first failure, the transaction aborted.
  HRESULT DropRecordsAndMembers();
  // Walks the classes (each opened with OpenClassAtPlain), the networks and the topologies (each
  // opened), in list order, the counts read first; a member that is not deleted is dropped
  // (`drop`: IDeletableDataset's DeleteClassRecords, then DropDataset) or marked deleted. A failing
  // opening counts as the member's failure. Dropping stops at the first failure; marking goes on.
  // S_OK or the last failure.
  HRESULT WalkMembersForRemoval(bool drop);

  // The open-and-describe steps of InitializeDataset.
  HRESULT InitializeFromRecords();
  HRESULT InitializeStandAlone(HRESULT added);
  // Releases the schema locks held under the member class names, last to first, then the
  // dataset's own (HoldsOwnNameLock).
  void ReleaseMemberSchemaLocks() noexcept;
  // Whether the dataset holds a schema lock under its own name: a recorded (ID), not stand-alone one does.
  bool HoldsOwnNameLock() const noexcept;
  // The dataset's lock as the steps that raise it to exclusive and give it back take it
  // (workspace/exclusive_schema_lock.h), listed by its own name's lock when it holds one.
  DatasetSchemaLock OwnSchemaLock();

  // Steps of the settings (feature_dataset_base_settings.cpp).
  // The member class at `index` (null when unopened or outside the list).
  IObjectClassSchema* ClassObjectAt(LONG index) const noexcept;
  // Each opened, not deleted member feature class takes a copy of `reference` given its own
  // coordinate precision; `changed` gets each changed class with its former reference, for
  // RestoreMemberSpatialReferences. The first failure is answered.
  struct ChangedMember;
  HRESULT ChangeMemberSpatialReferences(ISpatialReference* reference, std::vector<ChangedMember>& changed);
  static void RestoreMemberSpatialReferences(const std::vector<ChangedMember>& changed) noexcept;
  // The values of the dataset written into a new info. The first failing setter is answered.
  HRESULT FillDatasetInfo(IFeatureDatasetInfoSetup* info);
  // The names (IDataset) of the member feature classes whose spatial reference does not match
  // `reference`, joined by ", ", and their number. Throws std::bad_alloc.
  void CollectMismatchedMembers(ISpatialReference* reference, String& names, LONG& count);
  // LoadTopologies unless the loaded flag is set.
  HRESULT LoadTopologiesOnce();
  // The entry of `index` opened and its topology handed out as ITopologyDataset.
  HRESULT HandOutTopologyAt(LONG index, ITopologyDataset** topology);

  // Steps of the edit sessions (feature_dataset_base_editing.cpp).
  // The participants in forwarding order: positions 0.. are the classes, then the networks, then the
  // topology entries' objects. EditParticipantAt is null for an unopened or deleted member.
  LONG EditParticipantCount() const noexcept;
  IUnknown* EditParticipantAt(LONG position) const noexcept;
  // The member step `step` (called with `argument`) on the participants from `first` on. E_FAIL for
  // one without IEditSessionSink; a failing step gives E_FAIL (`anyFailureIsFail`) or its own code.
  using EditStep = HRESULT (*)(IEditSessionSink* sink, VARIANT_BOOL argument);
  HRESULT ForwardEditStep(LONG first, EditStep step, VARIANT_BOOL argument, bool anyFailureIsFail);
  // The forwarding steps of the operations that need a session: S_FALSE when not being edited.
  HRESULT ForwardWithinSession(EditStep step, VARIANT_BOOL argument, bool anyFailureIsFail);
  // Each member class opened (bound as OpenClassAt binds, a table too) and, unless deleted,
  // started with the stored undo/redo flag; one being edited already (in the workspace's session on
  // its own) is noted in membersInSessionBefore_. S_OK when all are editing; S_FALSE once a class
  // declined (refusal recorded); E_FAIL, E_OUTOFMEMORY or the opening's failure.
  HRESULT StartMemberClasses(VARIANT_BOOL withUndoRedo);
  // StartEditing's steps after its checks: the classes (StartMemberClasses), then the opened networks
  // and topologies, and the flags. S_OK (also for a refused session); E_FAIL or the opening's failure,
  // the members started so far left editing.
  HRESULT StartMembers(VARIANT_BOOL withUndoRedo);
  // StopEditing(VARIANT_TRUE)'s steps after its checks: FlushEdits, then WriteSavedEdits in one
  // transaction (RunAllOrNothing inside RunInDatasetTransaction), then EndSavedSession. S_OK; E_FAIL
  // for a failing flush, write or commit, which leaves no member's edits in its table and the dataset
  // and every member in the session with their edits.
  HRESULT SaveMembers();
  // Undo (Redo with `redo`) after the check that the dataset is being edited: every member's
  // IEditSessionUndo::WriteUndoOrRedo in one transaction (RunAllOrNothing inside
  // RunInDatasetTransaction), then every member's EndUndoOrRedo, told whether it committed. S_OK or
  // the first failure of a member's memory once committed; else E_FAIL for a member without
  // IEditSessionUndo, the failing member's own code, or the failure of the commit, every member as
  // it was.
  HRESULT UndoOrRedoMembers(bool redo);
  // UndoOrRedoMembers' steps on each opened, not deleted member in list order. The writes stop at
  // the first failure (E_FAIL for a member without IEditSessionUndo); every member ends, the first
  // failure answered.
  HRESULT WriteMembersUndoOrRedo(bool redo);
  HRESULT EndMembersUndoOrRedo(bool committed) noexcept;
  // A member opened while the dataset is being edited starts editing with the stored undo/redo
  // flag and, when an operation is open, opens one. S_OK (also when not being edited); E_FAIL for a
  // member without IEditSessionSink or a failing step (a member whose operation does not open leaves
  // the session: LeaveEditSession).
  HRESULT JoinEditSession(IUnknown* member);
  // The way back from a stop that failed at participant `count`: the participants before it, which
  // stopped, join the session again (JoinEditSession), each whatever another answered. S_OK; E_FAIL
  // when one could not (it is left out of the session, as its failed start leaves it).
  HRESULT RejoinStoppedMembers(LONG count) noexcept;
  // The way back from a start that failed: every participant that says it is being edited stops
  // without saving (it has no edits yet), so that none is left editing outside the session, and
  // every member class is left out of the session (LeaveEditSession); a class in
  // membersInSessionBefore_ stays in the session, with its edits.
  void StopStartedMembers() noexcept;
  // Whether `member` (a participant as EditParticipantAt answers it) is in membersInSessionBefore_.
  bool InSessionBeforeStart(IUnknown* member) const noexcept;

  // While StartEditing runs: the member classes that were being edited when it began (opened and
  // edited in the workspace's session before the dataset was opened), which a failed or refused
  // start leaves in the session, with their edits. Not held: classObjects_ holds them.
  std::vector<IUnknown*> membersInSessionBefore_;
};

// The qualified name of the topology that owns the topology table `tableName` (its tables are named
// "T_<topology ID>_<suffix>", as TopologyTableName of workspace/topology_maintenance.h spells them):
// the ID between the first and the last underscore of the table part, looked up in GDB_Topologies.
// *topologyName null first. S_OK; E_POINTER; E_FAIL for a table part without two underscores or
// whose middle is no decimal number of at least 1, and when no topology has the ID; E_NOINTERFACE
// without ISqlNameRules or ISystemTableNaming; the failure of the split or of the look-up.
HRESULT GetTopologyNameOfTable(IWorkspace* workspace, BSTR tableName, BSTR* topologyName);

// `member` (a class, network, topology or feature dataset) cannot be in the edit session its
// workspace runs: it stops editing without saving when it is (it has no edits yet), and a class (a
// dataset's member classes) is marked left out
// (IClassOverrideSetup::SetEditSessionStatus(kEditSessionRequired)), so that it refuses writes,
// which the session could not take back, while its workspace is being edited. Failures are ignored:
// nothing can retry them.
void LeaveEditSession(IUnknown* member) noexcept;

template <class Steps>
HRESULT FeatureDatasetBase::RunInDatasetTransaction(Steps steps) {
  bool started = false;
  HRESULT hr = BeginDatasetTransaction(&started);
  if (FAILED(hr)) return hr;
  hr = steps();
  if (SUCCEEDED(hr)) hr = CommitDatasetTransaction(started);
  if (FAILED(hr)) AbortDatasetTransaction(started);
  return FAILED(hr) ? hr : S_OK;
}
