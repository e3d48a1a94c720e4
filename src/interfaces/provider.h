// Interfaces the library calls on a workspace provider: the database-specific module that owns the
// stored data. The providers' workspaces answer them (the workspace base declares them for its
// subclasses); the library's schema values, filters, selections and system-table functions call
// them with the provider's workspace in hand. Declarations only; a provider's objects live in their
// creator's apartment.
#pragma once

#include "ole/enumerators.h"
#include "ole/unknown.h"

// The naming rules of the provider's SQL dialect: how names are qualified and split, the names of
// its SQL functions and its special characters. Texts handed out are new BSTRs the caller frees;
// an absent part of a name is handed out null or empty.
KES_INTERFACE(ISqlNameRules, "4479070f-f12f-41e2-9c6f-4032c9ca69d7");
struct ISqlNameRules : IUnknown {
  // One name of the parts given (database and owner may be null or empty).
  virtual HRESULT BuildQualifiedName(BSTR database, BSTR owner, BSTR table, BSTR* name) = 0;
  // A column name qualified by a (qualified) table name, as the dialect writes it.
  virtual HRESULT QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) = 0;
  // The parts of a qualified table name.
  virtual HRESULT SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) = 0;
  // The parts of a (possibly qualified) column name.
  virtual HRESULT SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) = 0;
  // The dialect's name of an SQL function: code 10 the lower-casing, 14 the upper-casing function.
  virtual HRESULT FunctionName(LONG code, BSTR* name) = 0;
  // A special character: 1 many-character wildcard, 2 one-character wildcard, 3 opening and 4
  // closing identifier delimiter, 5 escape start, 6 escape end; empty when the dialect has none.
  virtual HRESULT SpecialCharacter(LONG code, BSTR* text) = 0;
  virtual HRESULT ReservedWords(IEnumBSTR** words) = 0;
  // The characters a name may not hold.
  virtual HRESULT InvalidCharacters(BSTR* characters) = 0;
  // Two slots kept free in the table; E_NOTIMPL.
  virtual HRESULT ReservedOperation1() = 0;
  virtual HRESULT ReservedOperation2() = 0;
  // Whether text comparisons in SQL need both sides upper-cased to ignore case.
  virtual HRESULT ComparisonsNeedUpper(VARIANT_BOOL* needUpper) = 0;
};
// The function codes of ISqlNameRules::FunctionName.
inline constexpr LONG kSqlLowerFunction = 10;
inline constexpr LONG kSqlUpperFunction = 14;
using ISqlNameParser = ISqlNameRules;
using ISqlDialect = ISqlNameRules;
using ISqlNameSyntax = ISqlNameRules;
using IWorkspaceSqlSyntax = ISqlNameRules;
using INameQualifier = ISqlNameRules;

struct IRowTable;        // interfaces/tables.h
struct IQueryDefinition; // interfaces/tables.h
struct IFieldList;       // interfaces/fields.h
struct IWorkspace;       // interfaces/workspace.h
struct IGeometryClass;   // the feature classes' interface
struct IObjectClassSchema;  // interfaces/classes.h
struct IFeatureDataset;  // the feature datasets' interface
struct IUID;             // wendle/uid.h
struct IPropertyCollection;  // interfaces/properties.h

// Transactions of a workspace. Only the call that started a transaction ends it.
KES_INTERFACE(IWorkspaceTransactions, "959e6b51-0fb0-4c7a-a5dd-c33befd31fa6");
struct IWorkspaceTransactions : IUnknown {
  // VARIANT_TRUE while a transaction is open.
  virtual HRESULT IsInTransaction(VARIANT_BOOL* open) = 0;
  // S_OK when this call started a transaction; S_FALSE when one was open already (nothing starts);
  // a failure code when none could start.
  virtual HRESULT StartTransaction() = 0;
  // Makes the open transaction's changes permanent; undoes them.
  virtual HRESULT CommitTransaction() = 0;
  virtual HRESULT AbortTransaction() = 0;
};
using ITransactionControl = IWorkspaceTransactions;

// How many times the changes of a workspace's connection were ended since it opened: a transaction
// committed or rolled back (also by the database itself) or an edit operation rolled back. A
// dataset that keeps in memory what it wrote inside a transaction it did not start notes the count
// then; once the count moved on, that transaction has ended and the file says what stayed. The
// library's providers answer it; a workspace that does not leaves its datasets to ask
// IsInTransaction instead.
KES_INTERFACE(ITransactionEndCount, "aa0501bc-886a-4b47-b78b-3c4350c4cb85");
struct ITransactionEndCount : IUnknown {
  // S_OK; E_POINTER.
  virtual HRESULT TransactionEnds(ULONG* count) = 0;
};

// A stamp of the rows a workspace's connection changed: it moves with every row the connection
// writes and every end of its changes (a transaction or an edit operation committed or rolled back),
// so two equal stamps mean that no row changed through the connection in between. A reader that
// keeps what it read of a table notes the stamp and reads again once it moved; a workspace that
// does not answer leaves such a reader to read each time.
KES_INTERFACE(IWorkspaceChangeStamp, "3c43fe09-99c4-4677-96ff-f33b1e172d35");
struct IWorkspaceChangeStamp : IUnknown {
  // S_OK; E_POINTER.
  virtual HRESULT ChangeStamp(ULONGLONG* stamp) = 0;
};

// A dataset that keeps in memory what it wrote inside a transaction it did not start (a geometric
// network's or a topology's members and rules, noted with ITransactionEndCount) and reads it again
// from the file once that transaction has ended. A member class asks it before it answers for its
// membership, since that read may end the membership.
KES_INTERFACE(ICallersTransactionFollower, "f229f3e4-1436-413a-9ab2-28be8eae9385");
struct ICallersTransactionFollower : IUnknown {
  // Reads the lists again when a transaction has ended since such a write; else nothing. S_OK; the
  // read's failure (the lists then hold what was read).
  virtual HRESULT FollowCallersTransactionEnd() = 0;
};

// A marker a workspace answers when a validation may run each of its cells in a transaction of its
// own (IWorkspaceTransactions): the workspace's transactions take the writes of a topology
// validation and undo them all when aborted. No operations: only its presence counts.
KES_INTERFACE(ITransactionMarker, "e9cb1088-dc18-43ca-a832-d7db6b1b8a1f");
struct ITransactionMarker : IUnknown {};

// Opening and creating the tables, classes and query definitions of a workspace.
KES_INTERFACE(IWorkspaceTableAccess, "43570768-4e08-46df-b71a-1db5d3343e79");
struct IWorkspaceTableAccess : IUnknown {
  // The table of that (qualified) name; a failure when there is none.
  virtual HRESULT OpenTable(BSTR name, IRowTable** table) = 0;
  // A new table `name` with the fields `fields`; the class IDs and the keyword may be null.
  virtual HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                              BSTR configKeyword, IRowTable** table) = 0;
  virtual HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) = 0;
  // A table or feature class of that name as an object class.
  virtual HRESULT OpenClassByName(BSTR name, IObjectClassSchema** objectClass) = 0;
  virtual HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) = 0;
  virtual HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                                     LONG featureType, BSTR shapeFieldName, BSTR configKeyword,
                                     IGeometryClass** featureClass) = 0;
  // A new, empty query definition over this workspace's tables.
  virtual HRESULT CreateQueryDefinition(IQueryDefinition** query) = 0;
  virtual HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) = 0;
  virtual HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) = 0;
  virtual HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                          IUnknown** relationshipClass) = 0;
};

// One numbered property of a workspace: a value and two flags; the second flag says whether the
// workspace supports the property at all.
KES_INTERFACE(IWorkspaceProperty, "39fc8b72-1a1b-4d20-ae48-beb39ba006b9");
struct IWorkspaceProperty : IUnknown {
  virtual HRESULT Value(VARIANT* value) = 0;
  virtual HRESULT PutValue(VARIANT value) = 0;
  virtual HRESULT FirstFlag(VARIANT_BOOL* flag) = 0;
  virtual HRESULT SetFirstFlag(VARIANT_BOOL flag) = 0;
  // VARIANT_TRUE when the workspace supports the property; read before the value.
  virtual HRESULT IsSupported(VARIANT_BOOL* supported) = 0;
  virtual HRESULT SetIsSupported(VARIANT_BOOL supported) = 0;
};
using IWorkspacePropertyItem = IWorkspaceProperty;

// The numbered properties of a workspace, by group and code.
KES_INTERFACE(IWorkspaceProperties, "a1d49412-65d8-4d91-aa05-9cd54d73d2f3");
struct IWorkspaceProperties : IUnknown {
  // A new property item for (group, code); an unknown pair gives an item that is not supported.
  virtual HRESULT Property(LONG group, LONG code, IWorkspaceProperty** property) = 0;
};
using IWorkspacePropertySource = IWorkspaceProperties;

// How the provider spells system tables and dataset names in its SQL, and who the connected user
// is. Texts handed out are new BSTRs the caller frees.
KES_INTERFACE(ISystemTableNaming, "2f8c8527-379d-4b51-92fc-ed64ff799c9d");
struct ISystemTableNaming : IUnknown {
  // The system table `name` ("GDB_ObjectClasses") as the database spells it.
  virtual HRESULT QualifySystemTableName(BSTR name, BSTR* qualified) = 0;
  // The fully qualified form of a dataset name.
  virtual HRESULT QualifyDatasetName(BSTR name, BSTR* qualified) = 0;
  // VARIANT_TRUE when `owner` is the connected user.
  virtual HRESULT IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) = 0;
  // Three slots kept free in the table; E_NOTIMPL.
  virtual HRESULT ReservedNaming1() = 0;
  virtual HRESULT ReservedNaming2() = 0;
  virtual HRESULT ReservedNaming3() = 0;
  // The name of the dialect's upper-casing SQL function.
  virtual HRESULT UpperFunctionName(BSTR* name) = 0;
};
using ISystemTableSql = ISystemTableNaming;
using ISqlSyntaxInfo = ISystemTableNaming;
using ISystemTableQualifier = ISystemTableNaming;
using IWorkspaceSystemTables = ISystemTableNaming;
using IWorkspaceNameQualifier = ISystemTableNaming;

// Which database a workspace reaches: its name and whether another workspace reaches the same one.
KES_INTERFACE(IWorkspaceIdentity, "16ba307e-645d-40cb-af5b-5367b5077849");
struct IWorkspaceIdentity : IUnknown {
  // The database's name (for a file, its base name). S_OK; E_POINTER.
  virtual HRESULT Name(BSTR* name) = 0;
  // VARIANT_TRUE when `other` is a workspace of the same database; VARIANT_FALSE for any other
  // object (null included). S_OK; E_POINTER for a null out-pointer.
  virtual HRESULT IsSameDatabase(IUnknown* other, VARIANT_BOOL* same) = 0;
};

struct IEnumSchemaLockInfo;  // the schema-lock enumerators (interfaces/datasets.h)

// Schema locks on classes, by class name. Lock modes: 1 shared, 2 exclusive.
inline constexpr LONG kSchemaLockShared = 1;
inline constexpr LONG kSchemaLockExclusive = 2;
KES_INTERFACE(IClassSchemaLocks, "c0d0ec81-4a55-43c7-9f77-f70f3861eaf3");
struct IClassSchemaLocks : IUnknown {
  // Takes a lock of `mode` on the class `name`: S_OK; S_FALSE when another holder prevents it.
  virtual HRESULT AcquireSchemaLock(BSTR name, LONG mode) = 0;
  virtual HRESULT ReleaseSchemaLock(BSTR name) = 0;
  // Changes the lock on the class `name` to `mode`.
  virtual HRESULT ChangeSchemaLock(BSTR name, LONG mode) = 0;
  // The locks held on the class `name`.
  virtual HRESULT SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) = 0;
  // The class `oldName` was renamed `newName`.
  virtual HRESULT NotifyRename(BSTR oldName, BSTR newName) = 0;
};
// The schema locks this workspace holds itself on the class `name`, listed as SchemaLocks lists
// them, without the other sessions' locks a server's listing shows beside them: what tells a step
// raising a lock whether it is its own workspace's exclusive lock already. Answered by a workspace
// whose SchemaLocks lists other sessions' locks; elsewhere SchemaLocks lists this workspace's alone.
KES_INTERFACE(IOwnSchemaLocks, "ad68a469-f15b-43c6-b7af-7e59b6eda3ff");
struct IOwnSchemaLocks : IUnknown {
  // S_OK with a new list; S_FALSE with *locks null when this workspace holds none; E_POINTER;
  // E_INVALIDARG for a name of no table part; E_OUTOFMEMORY.
  virtual HRESULT OwnSchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) = 0;
};
using IWorkspaceRenameSupport = IClassSchemaLocks;
using IWorkspaceSchemaLocks = IClassSchemaLocks;
using ISchemaLockService = IClassSchemaLocks;

// Two interfaces of one operation each, whose role is the provider's own: the library never calls
// them.
KES_INTERFACE(IProviderOperationA, "b2c639a8-615b-4c06-b08e-bcf39bb3a371");
struct IProviderOperationA : IUnknown {
  virtual HRESULT ProviderOperationA() = 0;
};
KES_INTERFACE(IProviderOperationB, "7ee41978-538d-4eab-ae4a-c1035fd15212");
struct IProviderOperationB : IUnknown {
  virtual HRESULT ProviderOperationB() = 0;
};

// The lock files behind the schema locks of file-based workspaces: a manager (SchemaLockFileClass,
// made by its class ID through the class table; the SQLite provider registers it) locks one file
// at a time, so that every holder of a class in any process sees the locks of the others. Flags:
// kLockFileNoWait (required: the manager never waits) and kLockFileExclusive (a shared lock
// without it). The three reserved operations answer E_NOTIMPL.
inline constexpr LONG kLockFileExclusive = 1;
inline constexpr LONG kLockFileNoWait = 4;
KES_CLSID(SchemaLockFileClass, "623dc19b-b300-46bf-928e-9b78b84ae96e");
KES_INTERFACE(ISchemaLockFileManager, "b2ddbbfe-7e91-41ea-ac67-de041b7162e0");
struct ISchemaLockFileManager : IUnknown {
  virtual HRESULT ReservedLockFile1() = 0;
  virtual HRESULT ReservedLockFile2() = 0;
  // Readies the manager (`reserved` 0). S_OK.
  virtual HRESULT Initialize(LONG reserved) = 0;
  // Gives up the file and its lock (`reserved` 0). S_OK.
  virtual HRESULT Shutdown(LONG reserved) = 0;
  // Locks the file at `path` (made when missing). S_OK; S_FALSE when another holder's lock
  // prevents it; E_INVALIDARG for other flags or an empty path; E_UNEXPECTED while another path
  // is held; the file's failure (E_ACCESSDENIED, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), E_FAIL).
  // A lock of the held file changes its kind in place; when that is refused the old lock stays.
  virtual HRESULT Lock(BSTR path, LONG flags) = 0;
  virtual HRESULT ReservedLockFile3() = 0;
  // Gives up the lock and the file (`flags` as locked). S_OK; S_FALSE when nothing is held.
  virtual HRESULT Unlock(LONG flags) = 0;
};

struct IObjectSet;  // wendle/object_set.h

// The scope of related-object messaging of a workspace: the objects that one cascade of messages
// has reached, kept from the outermost messaging call, which opens it, to that call's close. Nested
// calls find it open and add each object they tell, so that no message runs in circles. The rows'
// move and rotate cascades open it as well (they call it the workspace's messaging bookkeeping).
KES_INTERFACE(IRelatedMessageScope, "d3e4893a-a035-48f3-b96d-192cbe1d1432");
struct IRelatedMessageScope : IUnknown {
  // Opens the scope holding the members of `objects` (*started VARIANT_TRUE); when one is open already,
  // S_FALSE with *started VARIANT_FALSE and the open scope unchanged. Only the opener closes it.
  virtual HRESULT BeginScope(IObjectSet* objects, VARIANT_BOOL* started) = 0;
  // Closes the open scope. S_OK; S_FALSE when none is open.
  virtual HRESULT EndScope() = 0;
  // The set of the open scope (with a reference; callers add to it): S_OK; S_FALSE with null when
  // no scope is open.
  virtual HRESULT CurrentSet(IObjectSet** objects) = 0;
};
using IWorkspaceMessaging = IRelatedMessageScope;

// The metadata documents a workspace keeps for its datasets, each by dataset type and qualified
// name (type 2: the workspace's own document).
KES_INTERFACE(IWorkspaceMetadataStore, "53d20b93-cd49-46b3-a52c-9b74123b5b8d");
struct IWorkspaceMetadataStore : IUnknown {
  // The dataset's document: the stored one, or a new empty one when none is stored.
  virtual HRESULT GetMetadata(LONG datasetType, BSTR name, IPropertyCollection** document) = 0;
  // Replaces the dataset's stored document with `document`.
  virtual HRESULT PutMetadata(LONG datasetType, BSTR name, IPropertyCollection* document) = 0;
  // The dataset's document was synchronised with `action` and `interval`.
  virtual HRESULT NotifySynchronize(LONG datasetType, BSTR name, LONG action, LONG interval) = 0;
};
using IMetadataStore = IWorkspaceMetadataStore;

// The workspace's say on a dataset given by type and qualified name (what it decides is its own).
KES_INTERFACE(IWorkspaceDatasetCheck, "365aad13-fbe8-462d-8b77-7dc23bd65186");
struct IWorkspaceDatasetCheck : IUnknown {
  virtual HRESULT Check(LONG datasetType, BSTR name, VARIANT_BOOL* result) = 0;
};

// A small object about a dataset given by type and qualified name, made by the workspace; it
// answers IDatasetQueryInfo.
KES_INTERFACE(IWorkspaceDatasetQuery, "e3359453-0391-4286-ac24-9f8dac4f8f93");
struct IWorkspaceDatasetQuery : IUnknown {
  virtual HRESULT Query(LONG datasetType, BSTR name, IUnknown** info) = 0;
};

// What IWorkspaceDatasetQuery's object tells: the dataset's qualified name and the text naming the
// form the dataset is stored in (a metadata document's "NativeForm"). New BSTRs.
KES_INTERFACE(IDatasetQueryInfo, "f36b0f64-5312-42a6-aeee-35c071739fe8");
struct IDatasetQueryInfo : IUnknown {
  virtual HRESULT DatasetName(BSTR* name) = 0;
  virtual HRESULT NativeForm(BSTR* text) = 0;
};

// The provider's check of dataset and field names (NameValidationHelper, made by class ID and given
// the workspace first).
KES_INTERFACE(INameValidation, "c81e4a7b-2d95-4f30-b6e1-9a4d7f2c05e8");
struct INameValidation : IUnknown {
  // The fields of `fields` with valid names, as a new list.
  virtual HRESULT ValidateFieldList(IFieldList* fields, IFieldList** corrected) = 0;
  // Whether `name` is invalid as a table name, with a corrected name.
  virtual HRESULT ValidateTableName(BSTR name, BSTR* corrected, VARIANT_BOOL* invalid) = 0;
  virtual HRESULT ReservedValidation1() = 0;
  virtual HRESULT ReservedValidation2() = 0;
  virtual HRESULT SetWorkspace(IWorkspace* workspace) = 0;
};
KES_CLSID(NameValidationHelper, "7d3b9e26-4f81-4a5c-9c0d-e2b61f8a4735");

// An already open member class of a feature dataset, by the dataset's and the class's qualified
// names. The entry's form is the provider's: the dataset hands it only to its provider's
// open-from-cache operation.
KES_INTERFACE(IOpenClassLookup, "b1757a75-ee8b-43ae-b8b0-0e2b4ba28f69");
struct IOpenClassLookup : IUnknown {
  // S_OK with the entry (one reference); S_FALSE with null when no such class is open. E_POINTER.
  virtual HRESULT FindOpenClass(BSTR datasetName, BSTR className, IUnknown** entry) = 0;
};

// A provider workspace's query definitions run as read-only tables: the query's columns as the
// table's fields, searched and counted with a caller's filter, named by a table-query name that
// carries the definition. The query tables of the library open their source tables through it.
KES_INTERFACE(IWorkspaceQueryTables, "be970626-cc90-462e-8256-929ec72c017b");
struct IWorkspaceQueryTables : IUnknown {
  // *table is the query `query` (a definition of this workspace) as a read-only table named `name`.
  virtual HRESULT OpenQuery(BSTR name, IQueryDefinition* query, IRowTable** table) = 0;
};

// The provider's scratch workspace (SelectionWorkspaceProvider, made by class ID): the default
// workspace of selections and the place where query tables copy rows they number themselves.
KES_INTERFACE(ISelectionWorkspaceProvider, "46d71fab-2b96-4e1d-895e-3c29484ad6a8");
struct ISelectionWorkspaceProvider : IUnknown {
  // *workspace is the scratch workspace, with a new reference.
  virtual HRESULT Workspace(IWorkspace** workspace) = 0;
};
KES_CLSID(SelectionWorkspaceProvider, "d1bd2125-14ba-4980-9218-4bd3809a1bb6");
