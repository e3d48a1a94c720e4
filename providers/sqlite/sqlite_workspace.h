// SqliteWorkspace: one open SQLite geodatabase file, on the library's workspace base (WorkspaceBase,
// whose 32 interfaces it answers). Its factory (SqliteWorkspaceFactory) opens or creates it and hands
// it out as IWorkspace; it owns the connection (SqliteDatabase) and the tables and query definitions
// it hands out hold it. At open it gives the base its connection properties ("DATABASE", the
// absolute path), its factory, its path and the category "Local Geodatabase". It fills:
//   IWorkspace: type 1 (a local geodatabase in a file), ownership not required, the seventh
//     operation (SkipsDictionaryLookups) FALSE, TRUE for a file without system tables (made with the
//     factory's creation property SYSTEM_TABLES false, or before they existed), ExecuteSQL (a caller's statement, with the narrow
//     rewrite of sql_translator.h), DatasetsOfType (its user tables and feature classes, never the
//     GDB_ system tables or the provider's KES_ tables; its feature datasets by their names,
//     StoredFeatureDatasetNames; its stand-alone relationship classes);
//   IDataset: the file name, the category text, Rename E_NOTIMPL (the rest is the base's);
//   IWorkspaceTransactions: StartTransaction S_OK when it started one, S_FALSE when one was open;
//   IWorkspaceSavepoints: savepoints of the connection, for a call's writes inside a transaction;
//   ITransactionMarker: a topology validation may run each cell in a transaction of its own;
//   ITransactionEndCount: how many times the connection's changes were committed or rolled back;
//   IWorkspaceChangeStamp: a stamp that moves with every row the connection writes or change it ends;
//   IWorkspaceTableAccess: OpenTable, CreateTable, OpenFeatureClass, OpenClassByName,
//     CreateFeatureClass (user tables as object classes, SqliteObjectClass, one object per class
//     while it is held; GDB_ system tables as plain tables, SqliteTable), CreateQueryDefinition;
//   IWorkspaceQueryTables: query definitions as read-only tables (SqliteQueryTable);
//   IWorkspaceEditOptions: no object cursors in edit sessions;
//   ISqlNameRules: names without database or owner parts, "%" "_" and double quotes, UPPER/LOWER;
//   ISystemTableNaming: system-table names as given, dataset names as BuildQualifiedName writes
//     them, an empty owner is the connected user, "UPPER";
//   IClassSchemaLocks: the locks of the workspace's users on its classes, in memory;
//   IWorkspaceObjectCache: DropClassTable drops the table of a deleted class;
//   IWorkspaceProperties: (1, 2), (2, 1) and (2, 6) unsupported, (1, 8) supported with 1000;
//   ITableIdSetSupport: TRUE;
//   IDeltaWorkspaceSource: itself; IUndoDepthSource: the "UndoRedoSize" setting (30 by default);
//   IConnectedUser: an empty name; IWorkspaceReplicaService: a replica's datasets through the base,
//     and a service object that keeps what a generated replica passes (ReplicaServiceObject);
//   IWorkspaceEditing, IEditOperationState: the workspace's edit session, driving its open feature
//     datasets and the classes outside them (sqlite_workspace_editing.cpp), each edit operation in
//     a savepoint;
//   IWorkspaceIdentity, IDuplicable's ContentEquals: the database is the file (see below);
//   IsGeodatabaseAdministrator: TRUE (the file's user administers it);
//   IRelatedMessageScope: the related-object messaging scope, in memory (RelatedMessageScope);
//   IWorkspaceMetadataStore: the datasets' metadata documents in GDB_UserMetadata
//     (WorkspaceMetadataStore); IWorkspaceDatasetCheck, IWorkspaceDatasetQuery: whether a dataset
//     exists and a small object about it (DatasetLookup);
//   feature datasets: OpenFeatureDataset (SqliteFeatureDataset, one object per dataset while it is
//     held), CreateFeatureDataset (the provider's own), IOpenClassLookup over the class cache, and
//     EnumFeatureDatasetMembers answering a dataset's geometric networks (contents operation 2,
//     GeometricNetworkEnumerator) and relationship classes (contents operation 4,
//     RelationshipClassEnumerator) and empty lists for the other members until their names land.
// Its workspace extensions (the base's) are loaded when it opens, before it is handed out (a failing
// load fails the open), shut down when its last reference goes, and told of every table CreateTable
// makes (NotifyDatasetCreated; their failures do not undo or fail the creation, and their reports
// are dropped).
// It does not answer IMultiUserWorkspace: a file has no multi-user server behind it.
// Operations not filled yet answer E_NOTIMPL. Used by one thread at a time.
//
// Tables and classes:
// Tables and classes: `OpenTable`, `CreateTable`, `DatasetsOfType` (and `IDataset::Subsets`) hand
// out the user tables as their object classes; the `GDB_` system tables stay plain `SqliteTable`s
// (the system-table caches and the dictionary read them), and so do a logical network's tables
// ("N_<digits>_…", `IsPlainTableName`: no dictionary records, never listed as
// datasets), and the provider's `KES_` catalog is never handed out. `CreateTable` of a user table
// goes the road of `CreateFeatureClass`: the table, its `GDB_ObjectClasses` row (instance class ID
// given, else Object's, or Feature's for a table with a shape field; extension class ID given), for
// a table with a shape field its `GDB_FeatureClasses` row (simple features, the first geometry
// field) and its `GDB_FieldInfo` rows, then the class, all in one transaction and savepoint (a
// failure leaves nothing; E_FAIL for a record or the open); in a file without system tables it
// makes and opens the class without records. `CreateTable` of a `GDB_` name makes a plain table
// without records, as before. So a class behaves as a class should where a plain table did
// otherwise: `CreateRow` stores the new row at once, `GetRows` fetches through an ID list, a
// missing row is answered without a report by `GetRow`, and the rows of a table class answer
// `IObjectRow`. `SqliteWorkspace::OpenStoredTableForTesting` hands a test or a benchmark the plain
// table of a user table (the storage a test's own class is made over, the baseline a benchmark
// measures a class against); nothing else calls it.
//
// `IWorkspaceEditOptions::ObjectCursorsInEditSessions`: FALSE.
//
// How the workspace behaves:
// - At open the workspace gives its base the connection properties ("DATABASE" = the absolute path;
//   no "USER": the file has no users), the factory, the path and the category "Local Geodatabase".
// - Workspace extensions (the base's, src/workspace): loaded at open, before the workspace is
//   handed out (`LoadWorkspaceExtensions`: the category's classes, the `GDB_Extensions` rows, the
//   topology extension); a failing load fails the open with its code and error information, the
//   extensions loaded before it shut down. They are shut down in the workspace's `FinalRelease`
//   (`ShutdownExtensions`), which breaks the cycle between each helper and an extension that keeps
//   its site. `CreateTable` tells them of the new table (`NotifyDatasetCreated`); their failures
//   neither undo nor fail the creation, and their reports are dropped. `IsGeodatabaseAdministrator`
//   answers TRUE: the file's user administers it. Because every open reads the category, a class
//   left listed there that the process cannot create (a stale registry entry) makes every open fail
//   with 0x8004025b.
// - Test hook for the topology tests: `ClassKeywordForTesting` reads the configuration keyword a
//   class was created with through this workspace. The file does not store it; nothing else reads it.
// - `DatasetsOfType`: 1 every user table and feature class (a table with a shape field), 5 the
//   feature classes outside every feature dataset as recorded in the system tables (the names
//   `StoredCatalogNames` lists, each opened by this workspace: a recorded class whose table is
//   gone is passed over, a table without records is not listed, the extensions' private classes
//   are left out), 10 the other tables, in the order they were made; never the system tables
//   (`GDB_`), the provider's (`KES_`) or SQLite's (`sqlite_`), prefixes matched ignoring case.
//   Type 4 lists the feature datasets of `GDB_FeatureDataset` (`StoredFeatureDatasetNames`: each
//   opened by this workspace, those that fail to open passed over, those a workspace extension
//   keeps private left out in any letter case), 11 the stand-alone relationship classes, opened
//   the same way (`ListedDatasetsOfType`: every dataset listed is this workspace's). Type 1 is unchanged (tables and feature classes). Types 1
//   and 10 pass over a table whose class cannot be opened (a damaged record of its own, such as an
//   extension-properties blob that does not load), clearing its error information, so one damaged
//   class hides only itself; it answers its failure when opened by name. E_OUTOFMEMORY still ends
//   the listing. A test hook (`AddDatasetForTesting`, `ClearDatasetsForTesting`) adds doubles after
//   them, for tests that stand object classes and feature datasets among the datasets; nothing else
//   calls it (feature datasets stood in are chained after the listed ones, in an enumerator without
//   the names face).
// - `ISystemTableNaming`: system-table names as given; a dataset name becomes its table part as
//   `BuildQualifiedName` writes it; an empty (or null) owner is the connected user; "UPPER".
// - `DropClassTable` drops a table as `IDataset::Delete` of the table does: the table with its
//   indexes, its R*Tree and triggers and its `KES_Tables`/`KES_Fields` rows, in one savepoint; a
//   missing table is kTableNotFound, and the name can be taken again at once. No drop happens while
//   a cursor of the workspace (of any table, or a query's) is in the middle of its rows: SQLite
//   refuses to drop a table under a running read, and the drop answers 0x8004020F with nothing
//   changed. A cursor that has answered S_FALSE, or has been released, reads no longer. A delta
//   table's schema-lock file goes with it (RemoveLockFile).
// - The database is the file: `IWorkspaceIdentity::Name` and `IDataset::Name` answer its base name;
//   `IsSameDatabase`, and `IDuplicable::ContentEquals` alike, answer TRUE for a workspace of type 1
//   whose `PathName` names the same file (both paths made canonical: `std::filesystem::
//   weakly_canonical`), FALSE for any other object. `SameInstance` follows the common rule;
//   `Duplicate` and `CopyFrom` are E_NOTIMPL (a workspace is opened, not copied).
//
// - Editing (`IWorkspaceEditing`, `IEditOperationState`; `sqlite_workspace_editing.cpp`): the
//   workspace drives the library's edit sessions. Each step reaches, through `IEditSessionSink`,
//   the participants open at that moment (the workspace's weak caches,
//   `WorkspaceBase::CachedObjects`): every open feature dataset, which forwards it to its members,
//   then the open object and relationship classes that no feature dataset being edited holds; delta
//   tables never take part. A dataset, class or relationship class opened while the workspace is
//   edited joins it (`JoinEditSession`, called by the three openings): its editing starts, and its
//   edit operation when one is open. `StartEditOperation` opens a savepoint of the connection (and
//   with it a transaction when none is open; `StartTransaction` then answers S_FALSE, so what runs
//   inside commits or rolls back with the operation); `StopEditOperation` releases it after the
//   participants stopped; `AbortEditOperation` rolls it back after every participant cancelled, so
//   nothing the operation wrote stays, delta rows and delta tables included. `StopEditing` ends an
//   open operation first (stopped when saving, else aborted), then stops every participant; a
//   participant's failed save is reported and leaves the workspace (and that class, with its delta
//   table) edited, so that stopping can be tried again. A failed start stops the participants
//   started. Out of order, each refuses and changes nothing: starting editing twice 0x80040556,
//   anything but starting while not edited 0x8004055A, a nested operation E_UNEXPECTED, ending an
//   operation none opened 0x80040222. A feature dataset that refuses editing leaves its classes to
//   be started as classes outside it.
// - While a session is open the file is written through the write-ahead log at its usual sync level
//   (an edit operation commits without a file sync); the save commits at the connection's own sync
//   level, then the file goes back to the rollback journal. A crash mid-session keeps the file
//   whole and every saved session; the unsaved edits are lost, and their delta tables are dropped
//   when the class is next edited.
// - Edit sessions (src/editing): the workspace answers `IDeltaWorkspaceSource` (itself: delta
//   tables live in the edited file) and `IUndoDepthSource` (the "UndoRedoSize" geodatabase setting,
//   30 by default). A delta table is recognised by its first three columns (`DELTA_ID`,
//   `DELTA_ISNEW`, `DELTA_ISDELETED`, `HasDeltaColumns`): `CreateTable` makes it without dictionary
//   records and opens it as its object class, and `DatasetsOfType` never lists it.
// - Files without system tables: the factory's `Create` with the property `SYSTEM_TABLES` false
//   ("FALSE", 0 or VARIANT_FALSE) makes a file with the catalog only. A file without
//   `GDB_ObjectClasses` at open (made so, or before the system tables) answers
//   `SkipsDictionaryLookups` TRUE, so its classes edit in the file variant (`EditSessionPeer`), and
//   its classes keep no dictionary records (`KeepsDictionaryRecords` false: deleting one drops its
//   table only).
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "common/bound_members.h"
#include "common/schema_lock_table.h"
#include "common/stored_catalog_names.h"
#include "common/workspace_edit_session.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_replica_service.h"
#include "interfaces/workspace_savepoints.h"
#include "common/related_message_scope.h"
#include "common/savepoint_stack.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/table_catalog.h"
#include "wendle/duplicable.h"
#include "workspace/workspace_base.h"


// The workspace type the workspace and its factory answer: a local geodatabase in a file.
inline constexpr LONG kLocalGeodatabase = 1;

class SqliteWorkspace final : public ComObjectOn<WorkspaceBase, IWorkspaceProperties, ITableIdSetSupport,
                                                         IWorkspaceEditing, IEditOperationState, IWorkspaceIdentity,
                                                         IDuplicable, IWorkspaceEditOptions, IRelatedMessageScope,
                                                         IWorkspaceMetadataStore, IWorkspaceDatasetCheck,
                                                         IWorkspaceDatasetQuery, IWorkspaceConnection, IOpenClassLookup,
                                                         IWorkspaceTopologyNames, IWorkspaceQueryTables,
                                                         IDeltaWorkspaceSource, IUndoDepthSource, IConnectedUser,
                                                         IWorkspaceReplicaService, ITransactionMarker, ITransactionEndCount,
                                                         IWorkspaceChangeStamp, IWorkspaceSavepoints> {
 public:
  explicit SqliteWorkspace(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new workspace over `database`, remembering `factory` (may be null), as IWorkspace, entered in
  // `openWorkspaces` (may be null; held), which it leaves when its last reference goes, before
  // anything of it is shut down. S_OK; E_OUTOFMEMORY (reported); the failure of making its
  // connection properties.
  static HRESULT Open(std::unique_ptr<SqliteDatabase> database, IWorkspaceProviderFactory* factory,
                      IWorkspaceCache* openWorkspaces, const IID& failingInterface, IWorkspace** workspace);
  // A new PropertySet naming the geodatabase at `path`: "DATABASE" = the path.
  static HRESULT ConnectionPropertiesOf(const std::u16string& path, IPropertyCollection** properties);

  SqliteDatabase& Database() const noexcept { return *database_; }
  // Whether the file keeps no system tables (SkipsDictionaryLookups TRUE).
  bool WithoutSystemTables() const noexcept { return withoutSystemTables_; }

  // IWorkspace. DatasetsOfType: type 1 every user table and feature class, 10 the tables (in the
  // order they were made; each as its object class, one that fails to open passed over and its
  // error information cleared; E_OUTOFMEMORY ends the listing), 4 the feature datasets (the dataset face of a
  // StoredFeatureDatasetNames: each opened by its name, one that fails to open passed
  // over, those a workspace extension keeps private left out), 5 the feature classes outside any
  // feature dataset as the classes their names open (StoredCatalogNames), 11 the
  // relationship classes in no feature dataset (a RelationshipClassEnumerator in dataset mode: each
  // opened by its name, one that fails to open passed over), any other type none; S_OK; E_POINTER;
  // SQLite's, the class's or the enumerator's failure (*datasets null).
  HRESULT DatasetsOfType(LONG datasetType, IEnumDataset** datasets) override;
  HRESULT WorkspaceType(LONG* type) override;
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override;
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override;
  HRESULT Reserved8() override;
  HRESULT ExecuteSQL(BSTR statement) override;

  // IDataset and IWorkspaceIdentity: the file's base name ("parcels.geodatabase").
  HRESULT Name(BSTR* name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Rename(BSTR name) override;

  // IWorkspaceObjectCache, the provider's part. DropClassTable: drops the table (as IDataset::Delete
  // of the table does); kTableNotFound; the drop's failure. The others E_NOTIMPL.
  HRESULT ReservedCache1() override;
  HRESULT ReservedCache2() override;
  HRESULT ReservedCache3() override;
  HRESULT DropClassTable(BSTR qualifiedName) override;
  // EnumFeatureDatasetMembers: the members of the feature dataset `featureDatasetName` as names, by
  // contents operation: 1 its feature classes (StoredCatalogNames; each name's category is
  // the dataset name's member category, "Feature Class" when it has none), 2 its geometric networks
  // (GeometricNetworkEnumerator, empty category), 4 its relationship classes ("Relationship
  // Class"; a RelationshipClassEnumerator in names mode, which also answers
  // IRelationshipClassEnumerator); any other a new empty enumerator. S_OK; E_POINTER; the
  // enumerator's failure (*members null).
  HRESULT EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                    IDatasetMonikerEnumerator** members) override;

  // IWorkspaceExtensionDatasets, IProviderOperationA and B, IWorkspaceSetup's own six, and the
  // base's three virtual operations: E_NOTIMPL.
  HRESULT ReservedExtensionDatasets() override;
  HRESULT ProviderOperationA() override;
  HRESULT ProviderOperationB() override;
  HRESULT ReservedSetup1() override;
  HRESULT ReservedSetup2() override;
  HRESULT ReservedSetup3() override;
  HRESULT ReservedSetup4() override;
  HRESULT ReservedSetup5() override;
  HRESULT ReservedSetup6() override;
  HRESULT ReservedVirtual1() override;
  HRESULT ReservedVirtual2() override;
  HRESULT ReservedVirtual3() override;
  HRESULT IsGeodatabaseAdministrator(VARIANT_BOOL* administrator) override;

  // IWorkspaceTransactions.
  HRESULT IsInTransaction(VARIANT_BOOL* open) override;
  HRESULT StartTransaction() override;
  HRESULT CommitTransaction() override;
  HRESULT AbortTransaction() override;
  // IWorkspaceSavepoints: the connection's savepoints (Savepoint), the innermost open one ended
  // first. SQLite undoes only the refused statement of a transaction, so a call of many rows
  // refused part way inside a caller's transaction takes back the rest in one of these.
  HRESULT BeginSavepoint() override;
  HRESULT ReleaseSavepoint() override;
  HRESULT RollbackSavepoint() override;
  // ITransactionEndCount: the connection's (SqliteDatabase::TransactionEnds).
  HRESULT TransactionEnds(ULONG* count) override;
  // IWorkspaceChangeStamp: the connection's (SqliteDatabase::ChangeStamp).
  HRESULT ChangeStamp(ULONGLONG* stamp) override;

  // IWorkspaceTableAccess. OpenTable takes a bare name, a name in double quotes (one identifier,
  // dots and all) or a qualified name (its last part when no table has the whole name); kTableNotFound.
  // OpenTable hands out a user table as its object class (as OpenClassByName) and a system table
  // (GDB_) as a plain SqliteTable. CreateTable of an edit session's delta table (CreateDeltaTable)
  // makes it without records. CreateTable of a user table does CreateFeatureClass's work (simple
  // features for a table with a shape field; the instance class ID given, else Object's, Feature's
  // with a shape field) and hands out the class as IRowTable; of a system table's name it makes a
  // plain table without records. OpenFeatureClass and
  // OpenClassByName open a user table as its object class (SqliteObjectClass::Open: the open one
  // when the class cache holds it) as IGeometryClass (E_NOINTERFACE for a table without a shape
  // field) or IObjectClassSchema; a system table's name (GDB_) is E_NOTIMPL. CreateFeatureClass makes
  // the table and, in a file with system tables, its GDB_ObjectClasses row (the instance class ID
  // given, else Feature's; the extension class ID given), its GDB_FeatureClasses row (the feature
  // type and the shape field given, the first geometry field for an empty name) and its GDB_FieldInfo
  // rows, in one transaction (DictionaryTransaction) and one savepoint, then opens the class: a
  // failure leaves neither the table nor its rows. Its failures: the table's creation unchanged;
  // E_FAIL for a record or the open (also for fields without a shape field); the transaction's;
  // kTableNameInvalid for a system table's name. E_POINTER.
  HRESULT OpenTable(BSTR name, IRowTable** table) override;
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR configKeyword,
                      IRowTable** table) override;
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override;
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) override;
  // How a class is opened (common/bound_members.h): kDirect for the feature dataset's own opens.
  using ClassRoute = ::ClassRoute;
  // OpenClassByName, opened as `route` says.
  HRESULT OpenNamedClass(BSTR name, ClassRoute route, IObjectClassSchema** objectClass);
  // OpenFeatureDataset: SqliteFeatureDataset::Open's answers. E_POINTER.
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override;
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR configKeyword,
                             IGeometryClass** featureClass) override;
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override;
  // OpenQueryDefinition: a class container (QueryClassContainer) whose one class is the
  // query run as OpenQuery runs it, named `name` (its fields named by the sub-fields). OpenQuery's
  // answers; E_POINTER.
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) override;

  // IWorkspaceQueryTables: `query`, a definition this workspace made, as a read-only table named
  // `name` (SqliteQueryTable, over a copy of the definition). S_OK; E_POINTER; E_INVALIDARG for a
  // definition of another workspace or provider; the compilation's failure (reported).
  HRESULT OpenQuery(BSTR name, IQueryDefinition* query, IRowTable** table) override;
  // OpenRelationshipClass (sqlite_workspace_relationship_classes.cpp): a test's stand-in of the name
  // (AddDatasetForTesting), else OpenStoredRelationshipClass (common/stored_relationship_classes.h;
  // the attributed class a SqliteAttributedRelationshipClass); a class opened now joins the edit
  // session (JoinEditSession).
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override;
  // CreateRelationshipClass: CreateStoredRelationshipClass (common/stored_relationship_classes.h) in
  // a Savepoint.
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** relationshipClass) override;

  // ISqlNameRules. Names have no database or owner part: BuildQualifiedName keeps the table only
  // (in double quotes when it holds a "."); the split operations split at the dots outside double
  // quotes (1 part: table; 2: owner, table; 3: database, owner, table), absent parts empty.
  HRESULT BuildQualifiedName(BSTR database, BSTR owner, BSTR table, BSTR* name) override;
  HRESULT QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) override;
  HRESULT SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) override;
  HRESULT SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) override;
  // 10 "LOWER", 14 "UPPER"; S_FALSE with an empty text for any other code.
  HRESULT FunctionName(LONG code, BSTR* name) override;
  // 1 "%", 2 "_", 3 and 4 "\"", 5 and 6 empty, all S_OK; S_FALSE with an empty text for other codes.
  HRESULT SpecialCharacter(LONG code, BSTR* text) override;
  // SQLite's keywords.
  HRESULT ReservedWords(IEnumBSTR** words) override;
  HRESULT InvalidCharacters(BSTR* characters) override;
  HRESULT ReservedOperation1() override;
  HRESULT ReservedOperation2() override;
  // VARIANT_TRUE: text comparisons are exact, so ignoring case takes UPPER on both sides.
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL* needUpper) override;

  // ISystemTableNaming. QualifySystemTableName: the name as given; QualifyDatasetName: the name as
  // BuildQualifiedName writes its table part; IsConnectedUser: TRUE for a null or empty owner (the
  // file has no users); UpperFunctionName: "UPPER". E_POINTER; E_OUTOFMEMORY. ReservedNaming1 to 3
  // E_NOTIMPL.
  HRESULT QualifySystemTableName(BSTR name, BSTR* qualified) override;
  HRESULT QualifyDatasetName(BSTR name, BSTR* qualified) override;
  HRESULT IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) override;
  HRESULT ReservedNaming1() override;
  HRESULT ReservedNaming2() override;
  HRESULT ReservedNaming3() override;
  HRESULT UpperFunctionName(BSTR* name) override;

  // IClassSchemaLocks: the holds of this workspace's users, in memory and in the classes' lock files
  // (SchemaLockTable over SchemaLockFileOpener; its answers, E_OUTOFMEMORY reported). SchemaLocks
  // lists this workspace's holds, the geodatabase file's path as each entry's second text.
  HRESULT AcquireSchemaLock(BSTR name, LONG mode) override;
  HRESULT ReleaseSchemaLock(BSTR name) override;
  HRESULT ChangeSchemaLock(BSTR name, LONG mode) override;
  HRESULT SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) override;
  HRESULT NotifyRename(BSTR oldName, BSTR newName) override;

  // IWorkspaceEditOptions: VARIANT_FALSE (classes hand out the provider's cursors in edit sessions).
  HRESULT ObjectCursorsInEditSessions(VARIANT_BOOL* objectCursors) override;

  // IDeltaWorkspaceSource: the workspace itself keeps the delta tables of its classes' edit
  // sessions. S_OK; E_POINTER.
  HRESULT DeltaWorkspace(IWorkspace** workspace) override;
  // IUndoDepthSource: the geodatabase setting "UndoRedoSize" when it reads as a positive number,
  // else 30. S_OK; E_POINTER.
  HRESULT UndoDepth(LONG* depth) override;

  // IWorkspaceProperties.
  HRESULT Property(LONG group, LONG code, IWorkspaceProperty** property) override;

  // ITableIdSetSupport.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;

  // IWorkspaceEditing (sqlite_workspace_editing.cpp): WorkspaceEditSession's answers
  // (common/workspace_edit_session.h), each edit operation in a savepoint of the connection.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT StartEditOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;

  // IEditOperationState.
  HRESULT IsInEditOperation(VARIANT_BOOL* open) override;

  // IWorkspaceIdentity. IsSameDatabase: VARIANT_TRUE when `other` answers IWorkspace as a local
  // geodatabase (workspace type 1) whose path names this file (both paths made absolute and
  // canonical: "." and "..", and symbolic links, resolved); VARIANT_FALSE for any other object.
  // S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT IsSameDatabase(IUnknown* other, VARIANT_BOOL* same) override;

  // IDuplicable. ContentEquals: the contents of a workspace are its database, so it answers as
  // IsSameDatabase (S_OK and VARIANT_TRUE, or S_FALSE and VARIANT_FALSE). SameInstance: the common
  // rule. Duplicate and CopyFrom: E_NOTIMPL (a workspace is opened, not copied).
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* other) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

  // IRelatedMessageScope: RelatedMessageScope's answers.
  HRESULT BeginScope(IObjectSet* objects, VARIANT_BOOL* started) override;
  HRESULT EndScope() override;
  HRESULT CurrentSet(IObjectSet** objects) override;

  // IWorkspaceMetadataStore: WorkspaceMetadataStore's answers for this workspace.
  HRESULT GetMetadata(LONG datasetType, BSTR name, IPropertyCollection** document) override;
  HRESULT PutMetadata(LONG datasetType, BSTR name, IPropertyCollection* document) override;
  HRESULT NotifySynchronize(LONG datasetType, BSTR name, LONG action, LONG interval) override;
  // IWorkspaceDatasetCheck, IWorkspaceDatasetQuery: DatasetLookup's answers for this workspace.
  HRESULT Check(LONG datasetType, BSTR name, VARIANT_BOOL* exists) override;
  HRESULT Query(LONG datasetType, BSTR name, IUnknown** info) override;

  // IConnectedUser: an empty name, a file has no users. IWorkspaceReplicaService
  // (sqlite_workspace_replication.cpp): ReplicaDatasets is the base's CollectReplicaDatasets with
  // kind 3 and no description; ServiceObject a ReplicaServiceObject keeping its arguments.
  HRESULT UserName(BSTR* name) override;
  HRESULT ReplicaDatasets(LONG replicaId, IEnumReplicaDataset** datasets) override;
  HRESULT ServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                        IUnknown** service) override;

  // IWorkspaceConnection. ConnectionKey: the absolute path of the file (VT_BSTR). MatchesKey:
  // VARIANT_TRUE for a text key naming this file (as IsSameDatabase compares paths). SetPath: the
  // path of a name opened by its connection properties; S_OK when it names this file (the workspace
  // is its file and keeps its path), E_INVALIDARG for another file. E_POINTER for null out-pointers;
  // the reserved slots E_NOTIMPL.
  HRESULT ConnectionKey(VARIANT* key) override;
  HRESULT Reserved2() override;
  HRESULT Reserved3() override;
  HRESULT Reserved4() override;
  HRESULT MatchesKey(VARIANT key, VARIANT_BOOL* matches) override;
  HRESULT Reserved6() override;
  HRESULT Reserved7() override;
  HRESULT SetPath(BSTR path) override;

  // IOpenClassLookup: the open class the class cache holds under `className` (class names are one
  // namespace in a file, so the dataset's name is not consulted), as its IUnknown; S_FALSE with null
  // when none is open. E_POINTER.
  HRESULT FindOpenClass(BSTR datasetName, BSTR className, IUnknown** entry) override;

  // IWorkspaceTopologyNames (sqlite_workspace_topology_names.cpp): the topologies GDB_Topologies
  // records in the feature dataset `featureDatasetName`, as TopologyNames (TopologyEnumerator's
  // names, category "Topology"); *names null first. TopologyEnumerator::CreateNames' answers. The
  // workspace offers no IWorkspaceNameServices.
  HRESULT TopologyNames(IDatasetMoniker* featureDatasetName, IDatasetMonikerEnumerator** names) override;

  // The provider's own: `opened` (a feature dataset, object class or relationship class the
  // workspace has just opened) joins the workspace's edit session (WorkspaceEditSession::Join).
  HRESULT JoinEditSession(IUnknown* opened);

  // The provider's own: records a new feature dataset `name` with `reference` (may be null) kept
  // under its SRID, in one transaction (SqliteFeatureDataset::Create's answers), and opens it
  // into *dataset when that is not null (OpenFeatureDataset's answers; the records stay when the
  // opening fails).
  HRESULT CreateFeatureDataset(BSTR name, ISpatialReference* reference, IFeatureDataset** dataset);

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

  // Test hook, for tests only: `dataset` (held) is handed out by DatasetsOfType of `datasetType`
  // (and of type 1) after the workspace's own datasets, in the order added, until
  // ClearDatasetsForTesting. Lets a test stand object-class and feature-dataset doubles among the
  // datasets; a double that holds the workspace makes a cycle that only the clear breaks. Nothing
  // else calls it, so a workspace nobody added to lists only its tables. A relationship class
  // (type 11) is not listed so but opened by OpenRelationshipClass of its name (ignoring case),
  // until the workspace makes relationship classes itself; DatasetsOfType(11) reaches it through
  // the GDB_RelClasses row of that name.
  void AddDatasetForTesting(LONG datasetType, IDataset* dataset);
  void ClearDatasetsForTesting() noexcept;
  // Test hook, for tests and benchmarks only: the table `name` (OpenTable's name forms) as a plain
  // SqliteTable, not bound to its class: the storage a test's own class is made over, the baseline a
  // benchmark measures a class against. OpenTable's answers.
  HRESULT OpenStoredTableForTesting(BSTR name, IRowTable** table);
  // Test hook, for tests only: the configuration keyword the class `name` was made with through
  // this workspace (CreateTable, CreateFeatureClass; as given, empty for none); empty for a class
  // this workspace did not make. Kept for reading only: storage does not depend on it.
  std::u16string ClassKeywordForTesting(BSTR name) const;

 private:
  friend class SqliteAttributedRelationshipClass;  // opens its relationship table by name
  // Leaves the thread's cache of open workspaces, ends an open edit session unsaved, then shuts the
  // workspace extensions down while the workspace is still whole.
  void FinalRelease() noexcept override;

  // Keeps `keyword` for the class `name` (ClassKeywordForTesting). S_OK; E_OUTOFMEMORY.
  HRESULT RememberClassCreation(BSTR name, BSTR keyword) noexcept;
  // The definition of the table a caller's name names (OpenTable's name forms). S_OK;
  // kTableNotFound; SQLite's failure. Throws std::bad_alloc.
  HRESULT ReadNamedTable(BSTR name, const IID& failingInterface, std::shared_ptr<const TableDefinition>* definition);

  // The table `definition` describes as `iid`: a user table as its object class
  // (SqliteObjectClass::Open), a system table (GDB_) as a plain SqliteTable. Their failures.
  HRESULT OpenDefinedTable(std::shared_ptr<const TableDefinition> definition, const IID& failingInterface, REFIID iid,
                           void** dataset);
  // The object class of the user table or feature class `name` (OpenTable's name forms) as `iid`,
  // opened as `route` says (OpenUserClass).
  HRESULT OpenClass(BSTR name, ClassRoute route, const IID& failingInterface, REFIID iid, void** objectClass);
  // The object class of the user table `definition` describes as `iid`: the open one when the class
  // cache holds it; else, with kThroughDataset, a member of a geometric network or a topology is
  // opened through its feature dataset (FindBoundMember, OpenThroughDataset), which binds it to its network or
  // topology, so that every open of a member class gives the one bound object; else
  // SqliteObjectClass::Open's. Their failures, and the dictionary's.
  HRESULT OpenUserClass(std::shared_ptr<const TableDefinition> definition, ClassRoute route,
                        const IID& failingInterface, REFIID iid, void** objectClass);
  // The member `classId` of the feature dataset `datasetName` as `iid`, opened and bound by the
  // dataset. The failures of the dataset's open and look-up.
  HRESULT OpenThroughDataset(BSTR datasetName, LONG classId, REFIID iid, void** objectClass);
  // CreateFeatureClass's work: the table, its dictionary records and its class as `iid`, all or
  // nothing.
  HRESULT CreateClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, LONG featureType,
                      BSTR shapeFieldName, REFIID iid, void** objectClass);
  // CreateTable of an edit session's delta table (fields led by the delta columns,
  // editing/edit_session_delta.h): the table without dictionary records, opened as its object class
  // and handed out as `iid`; DatasetsOfType never lists it. It is made under `name`, "_" and the
  // workspace's delta tag (deltaTag_), so that sessions of two connections to one file keep their
  // edits apart; the delta tables of `name` that ended processes left, and one left under its own
  // name, are dropped first (common/tagged_delta_table.h). kTableExists (reported) when a table of
  // its name stays; the listing's, the creation's or the open's failure.
  HRESULT CreateDeltaTable(BSTR name, IFieldList* fields, REFIID iid, void** table);
  // The tables named `name`, "_" and a delta tag whose workspace ended, into *ended: its process is
  // gone from this machine, or it is this process's and no live workspace has its serial (one let go
  // of whose delta table stayed). A process of another machine or PID namespace sharing the file
  // looks gone too: the schema lock its open delta table holds keeps it (CreateTaggedDeltaTable).
  // S_OK; the listing's failure.
  HRESULT EndedProcessesDeltaTables(std::u16string_view name, std::vector<std::u16string>* ended);
  // The workspace's delta tag ends with it: its serial leaves the process's live ones (its
  // FinalRelease, after the session is abandoned).
  void ForgetDeltaTag() noexcept;
  // Whether `table` is laid out as a delta table (its first fields the delta columns).
  static bool IsDeltaTable(const TableDefinition& table);
  // Removes the schema-lock file of the table `name` (classes/schema_lock_file_path.h) once the
  // table is dropped, while its dropping class still holds the lock: kept for a delta table, whose
  // name no other session takes, each would stay for good. A file that cannot be removed stays.
  void RemoveLockFile(std::u16string_view name) const;

  // DatasetsOfType of the stored tables (types but 4, 5 and 11).
  HRESULT StoredTablesOfType(LONG datasetType, IEnumDataset** datasets);
  // `found`, then the test datasets of `datasetType` (AddDatasetForTesting; a relationship class's
  // is listed through its record instead), in a new enumerator.
  // S_OK; E_OUTOFMEMORY. Throws std::bad_alloc.
  HRESULT ListWithTestDatasets(LONG datasetType, std::vector<InterfacePtr<IDataset>> found, IEnumDataset** datasets);


  // Whether `other` is a workspace of this file, as IsSameDatabase tells it. Throws std::bad_alloc.
  bool IsWorkspaceOfThisFile(IUnknown* other) const;
  // Whether `path` names this workspace's file (both made absolute and canonical).
  bool IsPathOfThisFile(const std::u16string& path) const;

  std::unique_ptr<SqliteDatabase> database_;
  SavepointStack<Savepoint> savepoints_;  // IWorkspaceSavepoints
  bool withoutSystemTables_ = false;  // no GDB_ObjectClasses at open: SkipsDictionaryLookups TRUE
  InterfacePtr<IWorkspaceCache> openWorkspaces_;  // the thread's cache this workspace is listed in
  SchemaLockTable schemaLocks_;
  RelatedMessageScope messageScope_;
  std::vector<std::pair<LONG, InterfacePtr<IDataset>>> testDatasets_;  // AddDatasetForTesting
  std::optional<WorkspaceEditSession> editSession_;  // made at open over database_; goes before it
  // The process ID and a serial of the process's workspaces, as its delta tables' names end (made
  // at the first): no other live connection to the file holds it.
  std::u16string deltaTag_;
  uint32_t deltaSerial_ = 0;  // deltaTag_'s serial; 0 until it is made
  // What ClassKeywordForTesting answers.
  struct CreatedClass {
    std::u16string name;
    std::u16string keyword;
  };
  std::vector<CreatedClass> createdClasses_;
};
