// PgWorkspace: one connected PostgreSQL geodatabase, on the library's workspace base (WorkspaceBase,
// whose 32 interfaces it answers). Its factory (PgWorkspaceFactory) connects and hands it out as
// IWorkspace; it owns the connection (PgConnection). At open it gives the base its connection
// properties without the password (so that no copy or name of the workspace carries it), its
// factory and the category "Server Geodatabase"; it has no path. It fills:
//   IWorkspace: type 2 (a database on a server), ownership required (a role changes only what it
//     owns: PostgreSQL refuses the rest), dictionary look-ups made,
//     ExecuteSQL (one statement of the caller's, translated by TranslatePgStatement, in a savepoint,
//     no transaction control);
//   IDataset: the database's name, the category text, Rename E_NOTIMPL;
//   IWorkspaceTransactions: the connection's transaction, StartTransaction S_FALSE when one is open;
//   IWorkspaceTableAccess: tables and feature classes (below);
//   IWorkspaceQueryTables, OpenQueryDefinition: query definitions as read-only tables (PgQueryTable);
//   ISqlNameRules, ISystemTableNaming: qualified names database.owner.table, the owner the
//     connection's schema (pg_qualified_name.h);
//   IClassSchemaLocks: advisory locks of the connection's session (PgSchemaLocks); IOwnSchemaLocks:
//     this workspace's holds alone;
//   IRelatedMessageScope: the related-object messaging scope, in memory (RelatedMessageScope).
//   IWorkspaceMetadataStore: the datasets' metadata documents in GDB_UserMetadata
//     (common/workspace_metadata_store.h).
//   IConnectedUser, IWorkspaceReplicaService: the connected role; a replica's datasets from the
//     base's replica records, and a service object keeping what a replica was generated with.
//   IWorkspaceObjectCache: the base's weak class cache; DropClassTable.
//   IMultiUserWorkspace, IConnectedDatabaseMarker: a workspace of a multi-user server whose roles
//     own what the dictionary records under their names (IsConnectedUser answers ownership).
//   IWorkspaceKindMarker: a server workspace whose classes keep their spatial grids (kes_fields),
//     so a topology's tables get grids fitted to the domain.
//   IWorkspaceEditing, IEditOperationState: the providers' WorkspaceEditSession (a class opened
//     while the workspace is edited joins; each edit operation in a transaction of its own or a
//     savepoint); IDeltaWorkspaceSource: itself (CreateTable of a delta table makes it without
//     records, DatasetsOfType never lists it); IUndoDepthSource: the "UndoRedoSize" setting.
// Classes: a user table (not GDB_, network or kes_: PgTableCatalog::IsPlainPgTableName) is handed
// out as its object class (PgObjectClass), one object per table while anyone holds it (the class
// cache), holding a shared schema lock while open; the plain tables as PgTables. CreateTable of a
// user table and CreateFeatureClass make the table, its dictionary records (GDB_ObjectClasses,
// GDB_FeatureClasses, GDB_FieldInfo, GDB_DefaultValues: StoredObjectClass::CreateClassRecords) and
// the class, all or nothing (StoredObjectClass::RunDictionaryChange in a PgSavepoint), also inside
// a caller's transaction. Feature datasets: PgFeatureDataset (pg_workspace_datasets.cpp).
// Relationship classes: the providers' shared ones (common/stored_relationship_classes.h). Workspace
// extensions: the base's (WorkspaceBase::LoadWorkspaceExtensions), loaded at open (a refused one
// fails the open) and shut down as the last reference goes. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "common/bound_members.h"
#include "common/related_message_scope.h"
#include "common/savepoint_stack.h"
#include "common/stored_field.h"
#include "common/workspace_edit_session.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_replica_service.h"
#include "interfaces/workspace_savepoints.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_schema_locks.h"
#include "wendle/string_array.h"
#include "workspace/workspace_base.h"

// The workspace type of a geodatabase on a database server.
inline constexpr LONG kRemoteDatabaseWorkspace = 2;

class PgWorkspace final
    : public ComObjectOn<WorkspaceBase, IWorkspaceQueryTables, IWorkspaceEditing, IEditOperationState,
                         IDeltaWorkspaceSource, IUndoDepthSource, IRelatedMessageScope, IWorkspaceMetadataStore,
                         IConnectedUser, IWorkspaceReplicaService, IMultiUserWorkspace, IConnectedDatabaseMarker,
                         IWorkspaceKindMarker, IWorkspaceConnection, IOwnSchemaLocks, IWorkspaceSavepoints> {
 public:
  explicit PgWorkspace(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new workspace over `connection`, holding `properties` (the password left out) and `factory`,
  // listed in `openWorkspaces` (null: nowhere) until its last reference goes, its workspace
  // extensions loaded (WorkspaceBase::LoadWorkspaceExtensions). S_OK; E_OUTOFMEMORY and the cache's
  // failure, reported; the loads' refusals (kExtensionNotCreated, kExtensionNotInitialized). *workspace
  // is null on failure.
  static HRESULT Open(std::unique_ptr<PgConnection> connection, IPropertyCollection* properties,
                      IWorkspaceProviderFactory* factory, IWorkspaceCache* openWorkspaces,
                      const IID& failingInterface, IWorkspace** workspace);

  PgConnection& Connection() noexcept { return *connection_; }

  // IWorkspace. DatasetsOfType: the user tables' classes of type 10 (tables), 5 (feature classes
  // outside every feature dataset) or 1 (both, members too), in the order of their stored names, a
  // class that cannot be opened passed over; the feature datasets (4) and the relationship classes
  // in no feature dataset (11), each opened by this workspace (ListedDatasetsOfType); none of other
  // types. S_OK; E_POINTER; the
  // server's failure; E_OUTOFMEMORY.
  HRESULT DatasetsOfType(LONG datasetType, IEnumDataset** datasets) override;
  HRESULT WorkspaceType(LONG* type) override;
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override;
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override;
  HRESULT Reserved8() override { return ReturnNotImplemented(); }
  // A caller's statement (PgConnection::ExecuteCallerStatement). S_OK; the failure, reported.
  HRESULT ExecuteSQL(BSTR statement) override;

  // IDataset
  HRESULT Name(BSTR* name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Rename(BSTR name) override { return ReturnNotImplemented(name); }

  // IWorkspaceTableAccess. OpenTable: the table `name` (bare or qualified), a user table as its
  // class; E_POINTER; kTableNotFound; the server's failure; the class's open failures. *table is
  // null on failure.
  HRESULT OpenTable(BSTR name, IRowTable** table) override;
  // CreateTable: a table of `fields` (PgTableCatalog::CreateTable); a user table registered as a
  // class of simple features (CreateClass) and handed out as it, a plain table as a PgTable.
  // E_POINTER; PgTableCatalog::CreateTable's failures; E_FAIL when a record or the class cannot be
  // made. *table is null on failure, and nothing is left made.
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR configKeyword,
                      IRowTable** table) override;
  // CreateFeatureClass: as CreateTable of a user table, with `featureType` and the shape field
  // `shapeFieldName` (the table's own when empty); kTableNameInvalid (reported) for a plain table's
  // name. The keyword is ignored.
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR configKeyword,
                             IGeometryClass** featureClass) override;
  // OpenFeatureClass, OpenClassByName: the class of the user table `name` (the open one when the
  // class cache holds it); E_NOINTERFACE for a table opened as a feature class; E_NOTIMPL for a
  // plain table; OpenClassByName answers a missing table kTableNotFound without a report (the
  // workspace base asks for classes that have only a record).
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override;
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override;
  // OpenClassByName, opened as `route` says (kDirect for the feature dataset's own opens).
  HRESULT OpenNamedClass(BSTR name, ClassRoute route, IObjectClassSchema** objectClass);
  // CreateQueryDefinition: a query over the workspace's tables (PgQueryDefinition).
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override;
  // Query tables (pg_workspace_queries.cpp). OpenQueryDefinition: a class container
  // (QueryClassContainer) whose one class is the query run as OpenQuery runs it, named `name` (its
  // fields named by the sub-fields); OpenQuery's answers; E_POINTER. IWorkspaceQueryTables::
  // OpenQuery: `query`, a definition this workspace made, as a read-only table named `name`
  // (PgQueryTable, over a copy of the definition). S_OK; E_POINTER; E_INVALIDARG for a definition of
  // another workspace or provider; the compilation's failure (reported).
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) override;
  HRESULT OpenQuery(BSTR name, IQueryDefinition* query, IRowTable** table) override;
  // IWorkspaceObjectCache::DropClassTable: the table `qualifiedName` and its catalog rows dropped
  // (PgTableCatalog::DropTable). S_OK; kTableNotFound; the server's failure.
  HRESULT DropClassTable(BSTR qualifiedName) override;

  // Relationship classes (pg_workspace_relationship_classes.cpp): OpenRelationshipClass
  // (OpenStoredRelationshipClass, the attributed class a PgAttributedRelationshipClass; a class
  // opened now joins the edit session, JoinEditSession) and CreateRelationshipClass
  // (CreateStoredRelationshipClass in a PgSavepoint), from common/stored_relationship_classes.h; a
  // feature dataset makes its own through them.
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override;
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** relationshipClass) override;
  // IRelatedMessageScope: RelatedMessageScope's answers (common/related_message_scope.h), so that
  // related-object messages do not run in circles.
  HRESULT BeginScope(IObjectSet* objects, VARIANT_BOOL* started) override;
  HRESULT EndScope() override;
  HRESULT CurrentSet(IObjectSet** objects) override;

  // IWorkspaceTransactions
  HRESULT StartTransaction() override;
  HRESULT CommitTransaction() override;
  HRESULT AbortTransaction() override;
  HRESULT IsInTransaction(VARIANT_BOOL* inTransaction) override;
  // IWorkspaceSavepoints: the connection's savepoints (PgSavepoint), the innermost open one ended
  // first, so that a call's writes of many rows refused inside a transaction or an edit operation
  // are rolled back alone and the transaction goes on, as on a database that undoes the refused
  // statement alone.
  HRESULT BeginSavepoint() override;
  HRESULT ReleaseSavepoint() override;
  HRESULT RollbackSavepoint() override;

  // ISqlNameRules (pg_workspace_names.cpp). Names are database.owner.table (pg_qualified_name.h):
  // BuildQualifiedName joins the parts given (common/sql_quoting.h ComposeQualifiedName, a part
  // holding "." or a double quote in double quotes); the split operations split at the dots outside
  // double quotes (1 part: table; 2: owner, table; 3: database, owner, table; more: E_INVALIDARG,
  // reported), absent parts empty, so a built name splits into its parts again. The rest as the
  // SQLite provider's (common/sql_name_rules.h): "%" "_" and double quotes, UPPER/LOWER (the
  // translator writes them as the library folds case), comparisons exact (ComparisonsNeedUpper
  // TRUE), the same invalid characters; ReservedWords: the server's keywords but its unreserved ones
  // (pg_get_keywords), which cannot stand bare for a name everywhere, in upper case.
  HRESULT BuildQualifiedName(BSTR database, BSTR owner, BSTR table, BSTR* name) override;
  HRESULT QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) override;
  HRESULT SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) override;
  HRESULT SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) override;
  HRESULT FunctionName(LONG code, BSTR* name) override;
  HRESULT SpecialCharacter(LONG code, BSTR* text) override;
  HRESULT ReservedWords(IEnumBSTR** words) override;
  HRESULT InvalidCharacters(BSTR* characters) override;
  HRESULT ReservedOperation1() override { return ReturnNotImplemented(); }
  HRESULT ReservedOperation2() override { return ReturnNotImplemented(); }
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL* needUpper) override;

  // ISystemTableNaming (pg_workspace_names.cpp). QualifySystemTableName: the name as given (the
  // system tables live in the connection's own schema, which a bare name reaches);
  // QualifyDatasetName: owner.table, the owner filled with the connection's schema and a database
  // part naming the connected database left out (PgQualifiedName; E_INVALIDARG, reported, for more
  // than three parts); IsConnectedUser: TRUE for the connected role's name, ignoring case, and
  // for a null or empty owner when bare names reach the role's own schema; UpperFunctionName: "UPPER".
  // E_POINTER; E_OUTOFMEMORY. ReservedNaming1 to 3 E_NOTIMPL.
  HRESULT QualifySystemTableName(BSTR name, BSTR* qualified) override;
  HRESULT QualifyDatasetName(BSTR name, BSTR* qualified) override;
  HRESULT IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) override;
  HRESULT ReservedNaming1() override { return ReturnNotImplemented(); }
  HRESULT ReservedNaming2() override { return ReturnNotImplemented(); }
  HRESULT ReservedNaming3() override { return ReturnNotImplemented(); }
  HRESULT UpperFunctionName(BSTR* name) override;

  // IClassSchemaLocks (pg_workspace_schema_locks.cpp): PgSchemaLocks, advisory locks of the connection's
  // session that every connection to the database sees; its answers, E_OUTOFMEMORY reported.
  HRESULT AcquireSchemaLock(BSTR name, LONG mode) override;
  HRESULT ChangeSchemaLock(BSTR name, LONG mode) override;
  HRESULT NotifyRename(BSTR oldName, BSTR newName) override;
  HRESULT ReleaseSchemaLock(BSTR name) override;
  HRESULT SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) override;
  // IOwnSchemaLocks: PgSchemaLocks::ListOwn.
  HRESULT OwnSchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) override;

  // IWorkspaceMetadataStore (pg_workspace_metadata.cpp): WorkspaceMetadataStore's answers for this
  // workspace.
  HRESULT GetMetadata(LONG datasetType, BSTR name, IPropertyCollection** document) override;
  HRESULT PutMetadata(LONG datasetType, BSTR name, IPropertyCollection* document) override;
  HRESULT NotifySynchronize(LONG datasetType, BSTR name, LONG action, LONG interval) override;

  // IConnectedUser: the role the connection is made as. IWorkspaceReplicaService
  // (pg_workspace_replication.cpp): ReplicaDatasets is the base's CollectReplicaDatasets of every
  // dataset (kAllReplicaDatasets); ServiceObject a ReplicaServiceObject keeping its arguments.
  HRESULT UserName(BSTR* name) override;
  HRESULT ReplicaDatasets(LONG replicaId, IEnumReplicaDataset** datasets) override;
  HRESULT ServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                        IUnknown** service) override;

  // Not filled yet.
  HRESULT ProviderOperationA() override { return ReturnNotImplemented(); }
  HRESULT ProviderOperationB() override { return ReturnNotImplemented(); }
  HRESULT ReservedExtensionDatasets() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache1() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache2() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache3() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup1() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup2() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup3() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup4() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup5() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup6() override { return ReturnNotImplemented(); }
  HRESULT ReservedVirtual1() override { return ReturnNotImplemented(); }
  HRESULT ReservedVirtual2() override { return ReturnNotImplemented(); }
  HRESULT ReservedVirtual3() override { return ReturnNotImplemented(); }

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

  // Users (pg_workspace_users.cpp). IsGeodatabaseAdministrator: TRUE for the role that owns the
  // schema of the system tables (the role that made the geodatabase, which owns the dictionary's
  // tables and grants them to the others) and for every role that is a member of it, a superuser
  // too (pg_has_role). E_POINTER; the server's failure, reported.
  HRESULT IsGeodatabaseAdministrator(VARIANT_BOOL* administrator) override;

  // Editing (pg_workspace_editing.cpp). IWorkspaceEditing, IEditOperationState: the providers'
  // WorkspaceEditSession over the connection (common/workspace_edit_session.h), each edit operation
  // in a transaction of its own or a savepoint (PgConnection::BeginEditOperation). StartEditing
  // answers kWorkspaceNotConnected on a connection the server ended.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT StartEditOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT IsInEditOperation(VARIANT_BOOL* open) override;
  // IDeltaWorkspaceSource: the workspace itself keeps its classes' delta tables. S_OK; E_POINTER.
  HRESULT DeltaWorkspace(IWorkspace** workspace) override;
  // IUndoDepthSource: WorkspaceEditSession::UndoDepth.
  HRESULT UndoDepth(LONG* depth) override;
  // `opened` (a feature dataset, class or relationship class the workspace has just opened) joins
  // an open edit session (WorkspaceEditSession::Join).
  HRESULT JoinEditSession(IUnknown* opened);

  // Feature datasets (pg_workspace_datasets.cpp). OpenFeatureDataset: PgFeatureDataset::Open's
  // answers, one object per dataset while it is held; E_POINTER. CreateFeatureDataset, the
  // provider's own: records a new feature dataset `name` with `reference` (may be null) kept under
  // its SRID, all or nothing (PgFeatureDataset::Create's answers), and opens it into *dataset when
  // that is not null (the records stay when the opening fails). EnumFeatureDatasetMembers:
  // StoredCatalogNames::FeatureDatasetMembers.
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override;
  HRESULT CreateFeatureDataset(BSTR name, ISpatialReference* reference, IFeatureDataset** dataset);
  HRESULT EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                    IDatasetMonikerEnumerator** members) override;

 private:
  // S_OK when the class `name` lies in no feature dataset as the dictionary records it, S_FALSE
  // when it does; the look-up's failure.
  HRESULT CheckOutsideFeatureDatasets(const std::u16string& name);
  // Whether the table part of `name` (PgQualifiedName) is one of `tableNames`, ignoring case.
  // Throws std::bad_alloc.
  bool IsNamedIn(const StringArray& tableNames, const std::u16string& name) const;
  // `found` in a new enumerator. S_OK; E_OUTOFMEMORY.
  static HRESULT ListDatasets(const std::vector<InterfacePtr<IDataset>>& found, IEnumDataset** datasets);

 public:

 private:
  // Ends an open edit session unsaved (WorkspaceEditSession::Abandon) as the last reference goes.
  void FinalRelease() noexcept override;
  // CreateTable of an edit session's delta table (fields led by the delta columns,
  // editing/edit_session_delta.h): the table without dictionary records, opened as its object class
  // and handed out as IRowTable; DatasetsOfType never lists it. It is made under `name`'s stem
  // (DeltaNameStem), "_" and the connection's server process ID, so that sessions of two
  // connections on one table keep their edits apart; a stem that, with the tag, names a delta table
  // the workspace holds open (another table's, whose cut name hashed alike) gives way to the next
  // attempt's. The delta tables of `name` of ended sessions (EndedSessionsDeltaTables) and one left
  // under its own name (this connection's earlier session's, or an ended connection's that had its
  // process ID) are dropped first (common/tagged_delta_table.h). kTableExists (reported) when a table
  // of its name stays or every attempt's name is open; the listing's, the creation's or the open's
  // failure.
  HRESULT CreateDeltaTable(BSTR name, IFieldList* fields, IRowTable** table);
  // `name` when it leaves room for a tag within the longest name PostgreSQL keeps; else its stored
  // form cut to leave that room, "_" and 8 hex digits of a hash of the whole (HashProc; an `attempt`
  // above 0 hashes the whole, "#" and the attempt's number), so that names alike in their first
  // bytes keep delta tables of their own.
  static std::u16string DeltaNameStem(std::u16string_view name, unsigned attempt);
  // The tables of the connection's schema named as the delta tables of `name` are (its stem of any
  // attempt, "_" and a process ID) whose process ID is of no server process (pg_stat_activity, read
  // afresh): delta tables of sessions whose connection ended, into *ended. S_OK; the server's
  // failure, reported.
  HRESULT EndedSessionsDeltaTables(std::u16string_view name, std::vector<std::u16string>* ended);

  // The table `definition` describes as `iid`: a user table as its class (PgObjectClass::Open), a
  // plain table as a PgTable. Their failures.
  HRESULT OpenDefinedTable(std::shared_ptr<const TableDefinition> definition, const IID& failingInterface,
                           REFIID iid, void** dataset);
  // The class of the user table `name` as `iid` (OpenFeatureClass, OpenClassByName) opened as
  // `route` says (OpenUserClass); E_NOTIMPL for a plain table.
  HRESULT OpenClass(BSTR name, ClassRoute route, REFIID iid, void** objectClass);
  // Opens of network and topology members (pg_workspace_members.cpp). The class of the user table
  // `definition` describes as `iid`: the open one when the class cache holds it; else, with
  // kThroughDataset, a member of a geometric network or a topology is opened through its feature
  // dataset (FindBoundMember, OpenThroughDataset), which binds it; else PgObjectClass::Open's.
  HRESULT OpenUserClass(std::shared_ptr<const TableDefinition> definition, ClassRoute route,
                        const IID& failingInterface, REFIID iid, void** objectClass);
  // The member `classId` of the feature dataset `datasetName` as `iid`, opened and bound by the
  // dataset. The failures of the dataset's open and look-up.
  HRESULT OpenThroughDataset(BSTR datasetName, LONG classId, REFIID iid, void** objectClass);
  // CreateTable's and CreateFeatureClass's work: the table, its dictionary records and its class
  // as `iid`, all or nothing.
  HRESULT CreateClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, LONG featureType,
                      BSTR shapeFieldName, REFIID iid, void** objectClass);
  // The datasets of DatasetsOfType of type 5, 10 or 1; of type 5 none the workspace extensions keep
  // private (AppendExtensionPrivateNames), as the shared listing leaves them out.
  HRESULT UserDatasetsOfType(LONG datasetType, IEnumDataset** datasets);

  std::unique_ptr<PgConnection> connection_;
  SavepointStack<PgSavepoint> savepoints_;  // IWorkspaceSavepoints
  std::optional<PgSchemaLocks> schemaLocks_;  // made at open over connection_; goes before it
  std::optional<WorkspaceEditSession> editSession_;  // made at open over connection_; goes before it
  RelatedMessageScope messageScope_;

  // The table definitions kept: the system tables' per workspace, a query table's by its epoch
  // (pg_workspace_system_tables.cpp).
 public:
  // PgTableCatalog::ReadTable's answer for `name`; a bare GDB_ name's from the definitions kept
  // (read and kept on its first use).
  HRESULT ReadTableDefinition(std::u16string_view name, const IID& failingInterface,
                              std::shared_ptr<const TableDefinition>* definition);
  // The number of the workspace's table definitions as they stand: a definition read while it
  // stands may be kept until it changes. 0 while none may be kept (a transaction that changed a
  // table is open).
  uint64_t TableDefinitionsEpoch() noexcept;
  // The workspace may have changed a table (ExecuteSQL, a table's schema change, a table dropped):
  // the system tables' definitions go, the epoch moves on, and inside a transaction none is kept
  // again until it ends.
  void ForgetTableDefinitions() noexcept;
  // WorkspaceBase's: after a rolled-back schema change, ForgetTableDefinitions.
  void ForgetStoredSchema() noexcept override { ForgetTableDefinitions(); }

 private:
  std::map<std::u16string, std::shared_ptr<const TableDefinition>> systemTables_;  // by stored name
  uint64_t definitionsEpoch_ = 1;
  bool changedInTransaction_ = false;  // a table changed in the open transaction

  // IWorkspaceConnection (pg_workspace_connection.cpp). ConnectionKey: the connection's key
  // (PgConnection::Key, VT_BSTR). MatchesKey: whether a VT_BSTR key is it and the connection is not lost
  // (PgConnection::Connected), so that no open hands out a dead workspace. SetPath: E_NOTIMPL (a
  // server geodatabase has no file). The reserved slots: E_NOTIMPL.
 public:
  HRESULT ConnectionKey(VARIANT* key) override;
  HRESULT Reserved2() override;
  HRESULT Reserved3() override;
  HRESULT Reserved4() override;
  HRESULT MatchesKey(VARIANT key, VARIANT_BOOL* matches) override;
  HRESULT Reserved6() override;
  HRESULT Reserved7() override;
  HRESULT SetPath(BSTR path) override;

 private:
  InterfacePtr<IWorkspaceCache> openWorkspaces_;  // the thread's cache this workspace is listed in
};
