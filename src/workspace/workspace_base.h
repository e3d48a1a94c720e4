// WorkspaceBase: the abstract base of every provider's workspace, the connection to one geodatabase.
// A provider derives its concrete workspace from it (class SqliteWorkspace final : public
// ComObjectOn<WorkspaceBase, ...>), fills the operations marked "the provider's" below and, once
// connected, sets the connection properties, the workspace factory and the path. The base answers
// QueryInterface for its 33 interfaces, in the order listed in its ComObject table (IWorkspace is the
// primary one); the object's reference count is the object base's.
//
// It holds one reference to the connection properties (read only: callers get copies) and one to
// the workspace factory; the category text and the path are its own. It hosts the workspace
// extensions (WorkspaceExtensionList): the provider loads them once connected
// (LoadWorkspaceExtensions) and shuts them down before the workspace goes (ShutdownExtensions), and
// relays its workspace events to them through the broadcasts. The few answers of E_NOTIMPL are fixed
// ones, each said below (the reserved slots, PropertySet, a name check of another dataset type). Not
// copyable. Used by one thread at a time.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/domains.h"
#include "interfaces/logical_network.h"
#include "interfaces/provider.h"
#include "interfaces/replicas.h"
#include "interfaces/schema_transactions.h"
#include "interfaces/system_table_access.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "interfaces/workspace_services.h"
#include "logicalnet/logical_network.h"
#include "wendle/object_set.h"
#include "wendle/string.h"
#include "workspace/weak_object_cache.h"
#include "workspace/workspace_domain_store.h"
#include "workspace/workspace_extension_list.h"

class SystemTableWorkspaceLink;  // workspace/system_table_row_array.h

class WorkspaceBase
    : public ComObject<IWorkspace, IDatasetNameUsage, IDatasetContainerMove, IWorkspaceObjectSet,
                       IWorkspaceDatasetEvents, IWorkspaceExtensionsHost, IDataset, IWorkspaceDatasetMaintenance,
                       IWorkspaceObjectCache, IWorkspaceExtensionDatasets, IProviderOperationA, IWorkspaceTransactions,
                       IWorkspaceDomainStore, IWorkspaceTableAccess, ISystemTableNaming, ILogicalNetworkContainer,
                       IWorkspaceSetup, ISqlNameRules, IColumnNameDelimiting, IProviderOperationB, IClassSchemaLocks,
                       IClassRegistrationByName, IDatasetDeletion, ILogicalNetworkForward, IWorkspaceReplicaCache,
                       IWorkspaceReplicas, IWorkspaceReplicaDatasets, IReplicaDatasetSelection,
                       IGeodatabaseReleaseInfo, ISystemTableAccess, IWorkspaceFlagSet, IWorkspaceFlagQuery,
                       ISchemaChangeRoster> {
 public:
  // IWorkspace. ConnectionProperties: a copy of the held properties (IDuplicable::Duplicate), never
  // the set itself; E_POINTER; E_FAIL when none are held or they cannot be copied (IDuplicable not
  // answered); the copy's failure. *properties is null on failure. WorkspaceFactory: the held
  // factory (null for none), S_OK; E_POINTER. PathName: the path as a new BSTR; E_POINTER.
  // The provider's: DatasetsOfType, WorkspaceType, RequiresDatasetOwnership, SkipsDictionaryLookups,
  // Reserved8, ExecuteSQL.
  HRESULT ConnectionProperties(IPropertyCollection** properties) override;
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override;
  HRESULT PathName(BSTR* path) override;

  // IDatasetNameUsage. IsDatasetNameInUse: E_INVALIDARG for a null name (asked first), E_POINTER;
  // *inUse VARIANT_FALSE first; types 5 and 10 IsObjectClassNameInUse, 8 IsTopologyNameInUse, any
  // other type E_NOTIMPL.
  HRESULT IsDatasetNameInUse(LONG datasetType, BSTR name, VARIANT_BOOL* inUse) override;
  // IDatasetContainerMove: the dictionary's MoveDatasetToWorkspaceRoot with this workspace, which
  // holds a reference to itself during the call.
  HRESULT MoveToWorkspaceRoot(IDataset* dataset) override;
  // IWorkspaceObjectSet: the workspace's one object set (an ObjectSet of the core library).
  // BeginObjectSet: E_POINTER; VARIANT_FALSE and S_FALSE when a set is held already (it is kept);
  // else a new set filled with the rows of `rows` (may be null; Reset, then Next until an answer
  // other than S_OK or no row, then Reset again) that answer IObjectRow, VARIANT_TRUE and S_OK. A
  // set that cannot be made or filled is not kept: the failure, VARIANT_FALSE. EndObjectSet drops
  // the set; S_OK. GetObjectSet: the set with a new reference, or null; S_OK; E_POINTER.
  HRESULT BeginObjectSet(IRowSet* rows, VARIANT_BOOL* begun) override;
  HRESULT EndObjectSet() override;
  HRESULT GetObjectSet(IObjectSet** set) override;

  // IWorkspaceDatasetEvents: the notice passed on unchanged to every extension answering
  // IExtensionDatasetEvents (WorkspaceExtensionList::NotifyDatasetCreated and its siblings: one
  // failing extension is reported and the others are still told; S_OK, or the last failure's code).
  HRESULT NotifyDatasetCreated(IDataset* dataset) override;
  HRESULT NotifyDatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) override;
  HRESULT NotifyDatasetDeleted(IDataset* dataset) override;

  // IWorkspaceExtensionsHost. FindExtension, GetExtensionCount, GetExtension: the list's Find, Count
  // (E_POINTER) and At. RegisterExtension: for the geodatabase administrator only
  // (IsGeodatabaseAdministrator's failure; FALSE reports kExtensionRegistrationNeedsAdministrator
  // against IWorkspaceExtensionsHost and writes nothing), then the list's RegisterExtension (a class
  // outside the category "VORN Geodatabase Workspace Extensions" refused before a row is written).
  // UnregisterExtension: the same administrator test, then DeleteExtensionRecord's answer; a loaded
  // extension of the class stays loaded until ShutdownExtensions.
  HRESULT FindExtension(IUID* classId, IUnknown** extension) override;
  HRESULT GetExtensionCount(LONG* count) override;
  HRESULT GetExtension(LONG index, IUnknown** extension) override;
  HRESULT RegisterExtension(BSTR name, IUID* classId) override;
  HRESULT UnregisterExtension(IUID* classId) override;

  // IDataset, the workspace as a dataset. BrowseName and SetBrowseName read and replace the
  // category text (E_POINTER for a null out-pointer); Type answers 2 (kDatasetTypeWorkspace);
  // Subsets answers DatasetsOfType(1, ...). Fixed answers, out-pointers set to null where given:
  // Workspace 0x80040203; PropertySet E_NOTIMPL; CanCopy FALSE; Copy E_POINTER for a null name, else
  // 0x80040203; CanDelete TRUE; Delete 0x80040203; CanRename TRUE (flags: E_POINTER for null).
  // FullName: a WorkspaceName made by class ID and set up (IWorkspaceNameSetup) with this
  // workspace's path, connection properties and factory, given the Category text (IWorkspaceName
  // SetCategory), handed out as INameMoniker (that query's answer); *name null first; E_POINTER;
  // E_FAIL when the name cannot be made, set up or given the category. The provider's: Name,
  // Category (the category text), Rename.
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;

  // IWorkspaceDatasetMaintenance. ObjectFlag: E_POINTER when either argument is null, else FALSE and
  // S_OK. IsRegisteredObjectClass: E_POINTER; *registered VARIANT_FALSE first; E_INVALIDARG for a
  // null name; VARIANT_TRUE when the dictionary's FindObjectClassID answers S_OK; S_OK.
  // CanChangeDataset: E_POINTER when either argument is null; *can VARIANT_FALSE first; E_FAIL when
  // the name object lacks IDatasetMoniker or its type cannot be read. A feature class's name
  // (type 5) whose feature type is 7 to 10 (IFeatureClassMoniker), or which names an owning topology
  // (IClassTopologyMoniker), answers FALSE at once; else TRUE when the workspace requires no dataset
  // ownership (E_FAIL when that cannot be read), or when IsOwnedByConnectedUser answers S_OK for the
  // name. S_OK. CanChangeDatasetEx answers CanChangeDataset. ReservedMaintenance1 to 3: E_NOTIMPL.
  // ObjectClassNameForID, RelationshipClassNameForID: E_POINTER; the dictionary's
  // GetQualifiedNameByID on GDB_ObjectClasses or GDB_RelClasses. DeleteDatasetByName: the dataset
  // the name object names, deleted as dataset_deletion.h's DeleteDatasetByName says (with
  // SupportsSystemTables).
  HRESULT DeleteDatasetByName(IDatasetMoniker* name) override;
  HRESULT ObjectFlag(IUnknown* object, VARIANT_BOOL* flag) override;
  HRESULT IsRegisteredObjectClass(BSTR name, VARIANT_BOOL* registered) override;
  HRESULT CanChangeDataset(INameMoniker* name, VARIANT_BOOL* can) override;
  HRESULT CanChangeDatasetEx(INameMoniker* name, VARIANT_BOOL* can) override;
  HRESULT ReservedMaintenance1() override;
  HRESULT ReservedMaintenance2() override;
  HRESULT ReservedMaintenance3() override;
  HRESULT ObjectClassNameForID(LONG id, BSTR* name) override;
  HRESULT RelationshipClassNameForID(LONG id, BSTR* name) override;

  // IWorkspaceObjectCache: three weak caches of open datasets (weak_object_cache.h), feature
  // datasets and object classes keyed by the lower-cased name, relationship classes by the name as
  // given. Find: S_OK with the object and one added reference, S_FALSE with null. Add: S_OK when
  // the name's object was replaced, S_FALSE when an entry was made. Remove: S_OK, or S_FALSE for a
  // name not cached. FindCachedOther: E_POINTER when either argument is null, else null and S_FALSE.
  // The provider's: ReservedCache1 to 3, DropClassTable, EnumFeatureDatasetMembers.
  HRESULT FindCachedFeatureDataset(BSTR name, IUnknown** dataset) override;
  HRESULT AddCachedFeatureDataset(BSTR name, IUnknown* dataset) override;
  HRESULT RemoveCachedFeatureDataset(BSTR name) override;
  HRESULT FindCachedClass(BSTR name, IUnknown** objectClass) override;
  HRESULT AddCachedClass(BSTR name, IUnknown* objectClass) override;
  HRESULT RemoveCachedClass(BSTR name) override;
  HRESULT FindCachedRelationshipClass(BSTR name, IUnknown** relationshipClass) override;
  HRESULT AddCachedRelationshipClass(BSTR name, IUnknown* relationshipClass) override;
  HRESULT RemoveCachedRelationshipClass(BSTR name) override;
  HRESULT FindCachedOther(BSTR name, IUnknown** object) override;

  // IWorkspaceExtensionDatasets. GetExtensionPrivateClassNames: the list's PrivateClassNames.
  // IsTableNameInList: WorkspaceExtensionList::IsTableNameInList with this workspace's name rules.
  // The provider's: ReservedExtensionDatasets.
  HRESULT GetExtensionPrivateClassNames(IEnumBSTR** names) override;
  HRESULT IsTableNameInList(IEnumBSTR* names, BSTR name, VARIANT_BOOL* inList) override;

  // IWorkspaceDomainStore: the domain cache and its operations (workspace_domain_store.h), this
  // workspace handed to each; AddDomain, DeleteDomain and AlterDomain need SupportsSystemTables.
  HRESULT AddDomain(IAttributeDomain* domain, LONG* id) override;
  HRESULT CanDeleteDomain(BSTR name, VARIANT_BOOL* can) override;
  HRESULT DeleteDomain(BSTR name) override;
  HRESULT EnumDomains(IDomainEnumerator** domains) override;
  HRESULT FindDomain(BSTR name, IAttributeDomain** domain) override;
  HRESULT EnumDomainsByFieldType(LONG fieldType, IDomainEnumerator** domains) override;
  HRESULT AlterDomain(IAttributeDomain* domain) override;

  // ILogicalNetworkContainer: forwarded to the logical-network component's workspace, attached on
  // first use (AttachLogicalNetworkWorkspace; its failure answered, S_FALSE none). Each answers the
  // forwarded call's result: OpenLogicalNetwork and ForwardWorkspaceOperationB to its
  // ILogicalNetworkWorkspace; the factory operations to its ILogicalNetworkFactory, asked for each
  // call (E_NOINTERFACE when it lacks it). CreateLogicalNetwork: E_POINTER for a null out-pointer
  // (nothing attached); the component's failure; else NotifyDatasetCreated's answer for the network
  // made, which is handed out as the component put it out. CreateDefaultLogicalNetwork:
  // CreateLogicalNetwork with an empty keyword and a second parameter of 0 (VT_I4).
  HRESULT CreateDefaultLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter, IDataset** network) override;
  HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) override;
  HRESULT ForwardWorkspaceOperationB(VARIANT a1) override;
  HRESULT ForwardFactoryOperationA(VARIANT a1) override;
  HRESULT ForwardFactoryOperationB(VARIANT a1, VARIANT a2) override;
  HRESULT ForwardFactoryOperationC(VARIANT a1, VARIANT a2) override;
  HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword, VARIANT parameter2,
                               IDataset** network) override;

  // IWorkspaceSetup. SetWorkspaceFactory: holds `factory` (a reference; null allowed) and releases
  // the one held before, changing nothing when it is the same pointer; S_OK. SetPathName: S_OK;
  // E_OUTOFMEMORY (path unchanged). The provider's: ReservedSetup1 to 6.
  HRESULT SetWorkspaceFactory(IWorkspaceProviderFactory* factory) override;
  HRESULT SetPathName(BSTR path) override;

  // IColumnNameDelimiting: E_POINTER for a null out-pointer; the dictionary's
  // DelimitQualifiedColumnName.
  // IClassRegistrationByName: a class the provider opens (OpenClassByName) changes itself through
  // its IClassSchemaChange (AlterInstanceClsid, AlterExtensionClsid), whose answer is returned
  // (E_NOINTERFACE when it lacks it); no lock is touched. Otherwise the dictionary row changes: when
  // the workspace requires dataset ownership, the name must be owned by the connected user
  // (IsOwnedByConnectedUser; S_FALSE reports kNotOwner); the class's schema lock is raised to
  // exclusive (ChangeSchemaLock 2), the dictionary's SetObjectClassCLSIDByName or
  // SetObjectClassExtensionByName runs, the lock goes back to shared (its answer ignored). Each
  // failure of this road is reported against IClassRegistrationByName and returned; else S_OK (a name
  // the dictionary does not know changes nothing).
  // ILogicalNetworkForward: attaches as ILogicalNetworkContainer does, then the component's
  // ILogicalNetworkTarget (E_NOINTERFACE when it lacks it), whose answer is returned.
  // IDatasetDeletion: DeleteDataset of dataset_deletion.h with this workspace. The four replica
  // interfaces (workspace_base_replicas.cpp): forwarded to the replica store of the editing layer
  // (CLSID_WorkspaceReplicaStore, interfaces/replicas.h), made and bound to this workspace on first
  // use and unbound by the destructor; its creation's failure is answered. AlterReplica first
  // reports 0x80040203 against IWorkspaceReplicas when SupportsSystemTables is false.
  HRESULT DelimitColumnName(BSTR column, BSTR* delimited) override;
  HRESULT SetInstanceClassByName(BSTR name, IUID* classId) override;
  HRESULT SetClassExtensionByName(BSTR name, IUID* classId, IPropertyCollection* properties) override;
  HRESULT DeleteDataset(BSTR name, LONG datasetType) override;
  HRESULT ForwardToNetworkTargetA(VARIANT a1) override;
  HRESULT ForwardToNetworkTargetB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) override;
  HRESULT EnumReplicas(IWorkspaceReplicaEnumerator** replicas) override;
  HRESULT FindReplicaByName(BSTR name, IReplica** replica) override;
  HRESULT FindReplicaByID(LONG id, IReplica** replica) override;
  HRESULT FindReplicaByGuid(BSTR guid, IReplica** replica) override;
  HRESULT RefreshReplicas() override;
  HRESULT AlterReplica(IReplica* replica) override;
  HRESULT RegisterReplica(IReplica* replica, LONG* id) override;
  HRESULT UnregisterReplica(IReplica* replica) override;
  HRESULT GetReplicaDatasetsByName(BSTR name, IEnumReplicaDataset** datasets) override;
  HRESULT GetReplicaDatasetsByID(LONG id, IEnumReplicaDataset** datasets) override;
  HRESULT CollectReplicaDatasets(LONG replicaId, LONG kind, IReplicaDescription* description,
                                 IEnumReplicaDataset** datasets) override;
  HRESULT FilterReplicaDatasets(IEnumReplicaDataset* datasets, LONG role, LONG kind, IReplicaDescription* description,
                                IEnumReplicaDataset** filtered) override;

  // IGeodatabaseReleaseInfo. ReleaseFlag: FALSE, S_OK; E_POINTER. IsCurrentRelease: the
  // dictionary's. MajorRelease, MinorRelease, BugfixRelease: E_POINTER; else the dictionary's
  // ReadReleaseRecord into the one asked for, its answer returned. UnsupportedOperation: reports
  // 0x80040203 against IGeodatabaseReleaseInfo and answers it.
  HRESULT ReleaseFlag(VARIANT_BOOL* flag) override;
  HRESULT IsCurrentRelease(VARIANT_BOOL* current) override;
  HRESULT MajorRelease(LONG* major) override;
  HRESULT MinorRelease(LONG* minor) override;
  HRESULT BugfixRelease(LONG* bugfix) override;
  HRESULT UnsupportedOperation() override;
  // The replica store's check of a replica's role (interfaces/replicas.h).
  HRESULT ValidateReplicaRole(IReplica* replica);

  // ISystemTableAccess: the row caches of ten system tables by kind (system_table_caches.h), made
  // and loaded when a caller asks, never at open. GetSystemTableCache: the kind's ISystemTableCache
  // with a new reference; S_FALSE with null for a kind outside 0 to 9 or without a cache; E_POINTER.
  // CreateSystemTableCache: drops the kind's cache, then makes and loads a new one: S_OK; E_FAIL
  // for a kind outside 0 to 9; the load's failure (the kind stays without a cache). Drop: S_OK
  // always. CreateAllSystemTableCaches: kinds 0 to 6, then 7 to 9 when the release has topology
  // tables (1.3.-1 or later); every kind is tried, the latest failure answered; a failing release
  // read is answered at once. DropAllSystemTableCaches: kinds 0 to 6, then the release read (its
  // failure answered), then 7 to 9 when the release has them.
  // A cache holds no reference to this workspace: it reaches it through a link that the workspace
  // clears when it goes (a cache a caller still holds then answers E_FAIL where it would need it).
  // FindCachedDatasetName: E_POINTER; S_FALSE for a null table or name. GDB_RelClasses and
  // GDB_FeatureDataset (ignoring case): kind 4 or 0's ResolveStoredName, S_FALSE without the cache.
  // GDB_ObjectClasses: kind 1's ResolveStoredName (S_FALSE without it); when that answers S_FALSE,
  // a name whose table part is a system table of SystemTableNameList gives that table's qualified
  // name (S_OK). Other tables S_FALSE. FindCachedDatasetNameByID: E_POINTER (before anything
  // else); S_FALSE for a null table; GDB_FeatureDataset, GDB_ObjectClasses, GDB_RelClasses: kind 0,
  // 1 or 4's GetNameByID, S_FALSE without the cache or for another table.
  HRESULT GetSystemTableCache(LONG kind, ISystemTableCache** cache) override;
  HRESULT CreateSystemTableCache(LONG kind) override;
  HRESULT DropSystemTableCache(LONG kind) override;
  HRESULT CreateAllSystemTableCaches() override;
  HRESULT DropAllSystemTableCaches() override;
  HRESULT FindCachedDatasetName(BSTR table, BSTR name, BSTR* stored) override;
  HRESULT FindCachedDatasetNameByID(BSTR table, LONG id, BSTR* stored) override;

  // IWorkspaceFlagSet, IWorkspaceFlagQuery: a flag that starts FALSE and, once set, stays TRUE.
  HRESULT SetWorkspaceFlag() override;
  HRESULT WorkspaceFlag(VARIANT_BOOL* flag) override;

  // The class's own operations. Three of the provider's that the library never calls;
  // IsGeodatabaseAdministrator: whether the connected user administers the geodatabase (FALSE here;
  // E_POINTER); SupportsSystemTables: whether the database has the system tables (true here).
  virtual HRESULT ReservedVirtual1() = 0;
  virtual HRESULT ReservedVirtual2() = 0;
  virtual HRESULT ReservedVirtual3() = 0;
  virtual HRESULT IsGeodatabaseAdministrator(VARIANT_BOOL* administrator);
  virtual bool SupportsSystemTables();

  // Whether an object class is registered under `name`, compared whole (not split into its parts)
  // with GDB_ObjectClasses.Name ignoring case. *inUse VARIANT_FALSE first. S_OK; E_POINTER;
  // E_INVALIDARG for a null name; the failure of qualifying or opening the table, making or
  // evaluating the query; E_FAIL without the upper-case function.
  HRESULT IsObjectClassNameInUse(BSTR name, VARIANT_BOOL* inUse);
  // Whether a topology is registered under `name`: ignoring case, on Name alone when the name has no
  // owner part, else on Owner and Name, and DatabaseName too when that part is present. *inUse
  // VARIANT_FALSE first. S_OK (FALSE without a query for a release before 1.3.-1 or when
  // GDB_Topologies cannot be opened); E_POINTER; E_INVALIDARG for a null name; the failure of the
  // release read, the split, making or evaluating the query; E_FAIL without the upper-case function.
  HRESULT IsTopologyNameInUse(BSTR name, VARIANT_BOOL* inUse);
  // Makes the logical-network component's workspace (CLSID_LogicalNetworkWorkspace) when none is
  // held and attaches it to this workspace (ILogicalNetworkWorkspaceSetup::AttachWorkspace): that
  // call's answer. S_FALSE when one is held already. When it cannot be made or run, the failure, and
  // E_NOINTERFACE when it lacks ILogicalNetworkWorkspace or the setup interface: none is kept then,
  // so the next call tries again. The component holds no reference to the workspace.
  HRESULT AttachLogicalNetworkWorkspace();
  // Dataset deletion (dataset_deletion.h; the transaction frame, the caches and the drops are
  // described there): the free functions of the same names with this workspace, which holds a
  // reference to itself during the call.
  HRESULT DeleteFeatureDataset(BSTR name);
  HRESULT DeleteObjectClass(BSTR name);
  HRESULT DeleteGeometricNetwork(BSTR name);
  HRESULT DeleteTopology(BSTR name);
  HRESULT DeleteRelationshipClass(BSTR name);
  // Topology system-table maintenance (topology_maintenance.h): the free functions of the same names
  // with this workspace.
  HRESULT DropTopologyTables(BSTR name);
  HRESULT LookupTopologyIDByName(BSTR name, LONG* id);
  HRESULT DeleteTopologyRecords(BSTR name);
  HRESULT DeleteTopologyRules(LONG topologyId);
  // Whether a feature dataset of the feature-dataset cache holds a geometric network (type 7:
  // IDatasetNetworks::QueryNetworkPresence) or a topology (8: IDatasetTopologies::CountTopologies)
  // with a non-zero answer, in the cache's order; false for another type. A cached dataset that lacks
  // the interface, or whose answer fails, counts as holding none.
  bool HasNetworksOrTopologies(LONG datasetType);
  // The loaders of the domain cache (WorkspaceDomainStore's): LoadDomainCache reads the three kinds
  // and keeps them only when all were read; each kind's loader adds its kind only when it read them
  // all. S_OK or the first failure, the cache unchanged then.
  HRESULT LoadDomainCache();
  HRESULT LoadRangeDomains();
  HRESULT LoadCodedValueDomains();
  HRESULT LoadStringDomains();
  // The workspace extensions, called by the provider (non-virtual). The loads are
  // WorkspaceExtensionList's (workspace_extension_list.h) with this workspace; E_OUTOFMEMORY
  // (reported) besides. LoadWorkspaceExtensions: LoadCategoryExtensions, LoadRegisteredExtensions,
  // LoadTopologyExtension in this order, the first failure answered at once; else S_OK.
  // ShutdownExtensions: every helper shut down and the list emptied (S_OK), or E_FAIL at the first
  // helper that fails (the list kept). CollectExtensionTableNames: the list's CollectTableNames,
  // S_OK (E_OUTOFMEMORY).
  HRESULT LoadWorkspaceExtensions();
  HRESULT LoadCategoryExtensions();
  HRESULT LoadRegisteredExtensions();
  HRESULT LoadTopologyExtension();
  HRESULT LoadExtension(BSTR name, BSTR classIdText, IUID* classId);
  HRESULT CollectExtensionTableNames(StringArray& names);
  HRESULT ShutdownExtensions();
  // The workspace events, relayed to every extension answering IWorkspaceChangeSink (respectively
  // IWorkspaceChangeSinkEx) in list order; the extensions' answers are not looked at; S_OK.
  // FireWorkspaceChangeEx1 tests *stop after each extension: VARIANT_TRUE ends the walk with S_FALSE.
  HRESULT FireWorkspaceChange1(LONG value);
  HRESULT FireWorkspaceChange2(LONG value);
  HRESULT FireWorkspaceChange3();
  HRESULT FireWorkspaceChange4();
  HRESULT FireWorkspaceChange5();
  HRESULT FireWorkspaceChange6();
  HRESULT FireWorkspaceChange7();
  HRESULT FireWorkspaceChangeEx1(intptr_t first, VARIANT_BOOL* stop, intptr_t third);
  HRESULT FireWorkspaceChangeEx2(intptr_t first, intptr_t second);
  HRESULT FireWorkspaceChangeEx3();
  HRESULT FireWorkspaceChangeEx4(intptr_t first, intptr_t second);

  // The objects one of the workspace's caches holds now, each with a reference for the caller: the
  // open feature datasets, object classes or relationship classes (what a provider's edit session
  // reaches). Throws std::bad_alloc.
  enum class CachedKind { kFeatureDatasets, kClasses, kRelationshipClasses };
  std::vector<InterfacePtr<IUnknown>> CachedObjects(CachedKind kind) const;

  // ISchemaChangeRoster (transaction_end_notice.cpp): inside a transaction, the change is noted and
  // each object the three caches hold is held (once) until TakeSchemaChangeRoster, with whether a
  // lock on it was exclusive then (its ISchemaLockControl's CurrentSchemaLocks).
  HRESULT NoteSchemaChange() override;
  struct RosterEntry {
    CachedKind kind;
    InterfacePtr<IUnknown> object;
    bool exclusive;
  };
  // What the transaction that ended held, taken out (the roster empty again), and into *changed
  // whether it noted a schema change.
  std::vector<RosterEntry> TakeSchemaChangeRoster(bool* changed) noexcept;
  // What a rolled-back schema change leaves behind in the workspace's own caches: the domains are
  // read again on their next use, the system-table caches that are made and the replica cache, once
  // its store is made, are loaded again, and the provider forgets what it keeps of the stored
  // tables (ForgetStoredSchema).
  void ForgetCachedSchema() noexcept;

 protected:
  // Empty: no connection properties, factory or path, an empty category text, the flag FALSE.
  explicit WorkspaceBase(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  ~WorkspaceBase() override;

  // What the provider keeps of the stored tables' definitions, forgotten after a rolled-back schema
  // change (nothing by default).
  virtual void ForgetStoredSchema() noexcept {}

  // The provider's connection properties, set once connected (a reference is taken).
  void SetConnectionProperties(IPropertyCollection* properties) noexcept { connectionProperties_.Assign(properties); }
  // The category text (BrowseName): read by the provider's Category, set at open.
  const String& CategoryText() const noexcept { return category_; }
  void SetCategoryText(const String& text) noexcept { category_ = text; }

 private:
  // The dictionary road of SetInstanceClassByName and SetClassExtensionByName: the ownership check,
  // the exclusive lock around `change()`, each failure reported against IClassRegistrationByName.
  template <class Change>
  HRESULT ChangeClassRecordByName(BSTR name, Change change);
  // Interface I of the logical-network component (ILogicalNetworkFactory, ILogicalNetworkTarget),
  // after attaching it: S_OK; the attach's failure; E_NOINTERFACE when the component lacks I.
  template <class I>
  HRESULT AttachedNetworkInterface(InterfacePtr<I>* part);
  // `operation` (a free function taking the workspace first) with this workspace, which holds a
  // reference to itself during the call, and `args`: its answer.
  template <class... Args>
  HRESULT WithSelf(HRESULT (*operation)(IWorkspace*, Args...), std::type_identity_t<Args>... args);
  // S_OK when IsGeodatabaseAdministrator answers TRUE; its failure; else
  // kExtensionRegistrationNeedsAdministrator, reported against IWorkspaceExtensionsHost.
  HRESULT RequireGeodatabaseAdministrator();
  // Interface I of the replica store, made and bound on first use: S_OK; the creation's failure.
  template <class I>
  HRESULT ReplicaStorePart(InterfacePtr<I>* part);

  // The fall-back of FindCachedDatasetName for GDB_ObjectClasses: the qualified name of the system
  // table that is the table part of `name`; S_FALSE when it is none.
  HRESULT QualifiedSystemTableNamed(BSTR name, BSTR* stored);

  InterfacePtr<IPropertyCollection> connectionProperties_;
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  VARIANT_BOOL flag_ = VARIANT_FALSE;
  WeakObjectCache featureDatasetCache_{WeakObjectCache::KeyFolding::kLowerCase};
  WeakObjectCache classCache_{WeakObjectCache::KeyFolding::kLowerCase};
  WeakObjectCache relationshipClassCache_{WeakObjectCache::KeyFolding::kAsGiven};
  String category_;
  String path_;
  InterfacePtr<IUnknown> systemTableCaches_[10];  // each kind's cache, held as its own interface
  // The caches' way to this workspace (made by the first cache, cleared by the destructor).
  std::shared_ptr<SystemTableWorkspaceLink> systemTableLink_;
  InterfacePtr<IObjectSet> objectSet_;                                // BeginObjectSet's, until EndObjectSet
  InterfacePtr<ILogicalNetworkWorkspace> networkWorkspace_;           // AttachLogicalNetworkWorkspace's
  InterfacePtr<ILogicalNetworkWorkspaceSetup> networkWorkspaceSetup_;  // the same object
  WorkspaceDomainStore domainStore_;
  WorkspaceExtensionList extensions_;
  bool schemaChanged_ = false;  // the open transaction noted a schema change
  std::vector<RosterEntry> schemaRoster_;  // held since the transaction's first schema change
  InterfacePtr<IWorkspaceReplicaStore> replicaStore_;  // ReplicaStorePart's, bound to this workspace
};
