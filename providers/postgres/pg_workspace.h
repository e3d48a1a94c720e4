// PgWorkspace: one connected PostgreSQL geodatabase, on the library's workspace base (WorkspaceBase,
// whose 32 interfaces it answers). Its factory (PgWorkspaceFactory) connects and hands it out as
// IWorkspace; it owns the connection (PgConnection). At open it gives the base its connection
// properties without the password (so that no copy or name of the workspace carries it), its
// factory and the category "Server Geodatabase"; it has no path. It fills:
//   IWorkspace: type 2 (a database on a server), ownership not required, dictionary look-ups made,
//     ExecuteSQL (one statement of the caller's, translated by TranslatePgStatement, in a savepoint,
//     no transaction control);
//   IDataset: the database's name, the category text, Rename E_NOTIMPL;
//   IWorkspaceTransactions: the connection's transaction, StartTransaction S_FALSE when one is open;
//   IWorkspaceTableAccess: OpenTable, every table as a plain table (PgTable).
// Operations not filled yet (creating tables, classes, datasets, queries, SQL names, schema locks) answer
// E_NOTIMPL. Workspace extensions are not loaded yet. Used by one thread at a time.
#pragma once

#include <memory>

#include "com/method_bodies.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "workspace/workspace_base.h"

// The workspace type of a geodatabase on a database server.
inline constexpr LONG kRemoteDatabaseWorkspace = 2;

class PgWorkspace final : public ComObjectOn<WorkspaceBase> {
 public:
  explicit PgWorkspace(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new workspace over `connection`, holding `properties` (the password left out) and `factory`.
  // S_OK; E_OUTOFMEMORY, reported. *workspace is null on failure.
  static HRESULT Open(std::unique_ptr<PgConnection> connection, IPropertyCollection* properties,
                      IWorkspaceProviderFactory* factory, const IID& failingInterface, IWorkspace** workspace);

  PgConnection& Connection() noexcept { return *connection_; }

  // IWorkspace
  HRESULT DatasetsOfType(LONG datasetType, IEnumDataset** datasets) override {
    return ReturnNotImplemented(datasetType, datasets);
  }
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

  // IWorkspaceTableAccess. OpenTable: the table `name` (matched exactly) as a plain table (PgTable);
  // E_POINTER; kTableNotFound; the server's failure. *table is null on failure.
  HRESULT OpenTable(BSTR name, IRowTable** table) override;
  // CreateTable: a plain table of `fields` (PgTableCatalog::CreateTable), whatever the class IDs and
  // keyword given, as a PgTable; E_POINTER; PgTableCatalog::CreateTable's failures. *table is null
  // on failure.
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR configKeyword,
                      IRowTable** table) override;

  // IWorkspaceTransactions
  HRESULT StartTransaction() override;
  HRESULT CommitTransaction() override;
  HRESULT AbortTransaction() override;
  HRESULT IsInTransaction(VARIANT_BOOL* inTransaction) override;

  // Not filled yet.
  HRESULT AcquireSchemaLock(BSTR a, LONG b) override { return ReturnNotImplemented(a, b); }
  HRESULT ChangeSchemaLock(BSTR a, LONG b) override { return ReturnNotImplemented(a, b); }
  HRESULT NotifyRename(BSTR a, BSTR b) override { return ReturnNotImplemented(a, b); }
  HRESULT ReleaseSchemaLock(BSTR a) override { return ReturnNotImplemented(a); }
  HRESULT SchemaLocks(BSTR a, IEnumSchemaLockInfo** b) override { return ReturnNotImplemented(a, b); }
  HRESULT ProviderOperationA() override { return ReturnNotImplemented(); }
  HRESULT ProviderOperationB() override { return ReturnNotImplemented(); }
  HRESULT BuildQualifiedName(BSTR a, BSTR b, BSTR c, BSTR* d) override { return ReturnNotImplemented(a, b, c, d); }
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT FunctionName(LONG a, BSTR* b) override { return ReturnNotImplemented(a, b); }
  HRESULT InvalidCharacters(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT QualifyColumnName(BSTR a, BSTR b, BSTR* c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT ReservedOperation1() override { return ReturnNotImplemented(); }
  HRESULT ReservedOperation2() override { return ReturnNotImplemented(); }
  HRESULT ReservedWords(IEnumBSTR** a) override { return ReturnNotImplemented(a); }
  HRESULT SpecialCharacter(LONG a, BSTR* b) override { return ReturnNotImplemented(a, b); }
  HRESULT SplitColumnName(BSTR a, BSTR* b, BSTR* c, BSTR* d, BSTR* e) override {
    return ReturnNotImplemented(a, b, c, d, e);
  }
  HRESULT SplitQualifiedName(BSTR a, BSTR* b, BSTR* c, BSTR* d) override { return ReturnNotImplemented(a, b, c, d); }
  HRESULT IsConnectedUser(BSTR a, VARIANT_BOOL* b) override { return ReturnNotImplemented(a, b); }
  HRESULT QualifyDatasetName(BSTR a, BSTR* b) override { return ReturnNotImplemented(a, b); }
  HRESULT QualifySystemTableName(BSTR a, BSTR* b) override { return ReturnNotImplemented(a, b); }
  HRESULT ReservedNaming1() override { return ReturnNotImplemented(); }
  HRESULT ReservedNaming2() override { return ReturnNotImplemented(); }
  HRESULT ReservedNaming3() override { return ReturnNotImplemented(); }
  HRESULT UpperFunctionName(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT ReservedExtensionDatasets() override { return ReturnNotImplemented(); }
  HRESULT DropClassTable(BSTR a) override { return ReturnNotImplemented(a); }
  HRESULT EnumFeatureDatasetMembers(LONG a, IDatasetMoniker* b, IDatasetMonikerEnumerator** c) override {
    return ReturnNotImplemented(a, b, c);
  }
  HRESULT ReservedCache1() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache2() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache3() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup1() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup2() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup3() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup4() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup5() override { return ReturnNotImplemented(); }
  HRESULT ReservedSetup6() override { return ReturnNotImplemented(); }
  HRESULT CreateFeatureClass(BSTR a, IFieldList* b, IUID* c, IUID* d, LONG e, BSTR f, BSTR g,
                             IGeometryClass** h) override {
    return ReturnNotImplemented(a, b, c, d, e, f, g, h);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** a) override { return ReturnNotImplemented(a); }
  HRESULT CreateRelationshipClass(BSTR a, IUnknown* b, IUnknown* c, IPropertyCollection* d, IUnknown** e) override {
    return ReturnNotImplemented(a, b, c, d, e);
  }
  HRESULT OpenClassByName(BSTR a, IObjectClassSchema** b) override { return ReturnNotImplemented(a, b); }
  HRESULT OpenFeatureClass(BSTR a, IGeometryClass** b) override { return ReturnNotImplemented(a, b); }
  HRESULT OpenFeatureDataset(BSTR a, IFeatureDataset** b) override { return ReturnNotImplemented(a, b); }
  HRESULT OpenQueryDefinition(BSTR a, IQueryDefinition* b, IUnknown** c) override {
    return ReturnNotImplemented(a, b, c);
  }
  HRESULT OpenRelationshipClass(BSTR a, IUnknown** b) override { return ReturnNotImplemented(a, b); }
  HRESULT ReservedVirtual1() override { return ReturnNotImplemented(); }
  HRESULT ReservedVirtual2() override { return ReturnNotImplemented(); }
  HRESULT ReservedVirtual3() override { return ReturnNotImplemented(); }

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  std::unique_ptr<PgConnection> connection_;
};
