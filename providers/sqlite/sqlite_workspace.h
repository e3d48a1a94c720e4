// SqliteWorkspace: one open SQLite geodatabase file. Its factory (SqliteWorkspaceFactory) opens or
// creates it and hands it out as IWorkspace; it owns the connection (SqliteDatabase) and the tables
// and query definitions it hands out hold it. It answers:
//   IWorkspace: connection properties ("DATABASE", the absolute path), its factory, type 1 (a local
//     geodatabase in a file), the path, ownership not required, the seventh operation FALSE (it has
//     system tables), ExecuteSQL (a caller's statement, with the narrow rewrite of sql_translator.h);
//   IDataset: the file name, type 2, category "Local Geodatabase", itself as workspace;
//   IWorkspaceTransactions: StartTransaction S_OK when it started one, S_FALSE when one was open;
//   IWorkspaceTableAccess: OpenTable, CreateTable, CreateQueryDefinition;
//   ISqlNameRules: names without database or owner parts, "%" "_" and double quotes, UPPER/LOWER;
//   IWorkspaceProperties: (1, 2), (2, 1) and (2, 6) unsupported, (1, 8) supported with 1000;
//   ITableIdSetSupport: TRUE.
// Operations not filled yet answer E_NOTIMPL. Used by one thread at a time.
#pragma once

#include <memory>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"

class SqliteWorkspace final : public ComObject<IWorkspace, IDataset, IWorkspaceTransactions, IWorkspaceTableAccess,
                                               ISqlNameRules, IWorkspaceProperties, ITableIdSetSupport> {
 public:
  explicit SqliteWorkspace(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new workspace over `database`, remembering `factory` (may be null), as IWorkspace. S_OK;
  // E_OUTOFMEMORY (reported).
  static HRESULT Open(std::unique_ptr<SqliteDatabase> database, IWorkspaceProviderFactory* factory,
                      const IID& failingInterface, IWorkspace** workspace);
  // A new PropertySet naming the geodatabase at `path`: "DATABASE" = the path.
  static HRESULT ConnectionPropertiesOf(const std::u16string& path, IPropertyCollection** properties);

  SqliteDatabase& Database() const noexcept { return *database_; }

  // IWorkspace.
  HRESULT ConnectionProperties(IPropertyCollection** properties) override;
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override;
  HRESULT DatasetsOfType(LONG datasetType, IEnumDataset** datasets) override;
  HRESULT WorkspaceType(LONG* type) override;
  HRESULT PathName(BSTR* path) override;
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override;
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override;
  HRESULT Reserved8() override;
  HRESULT ExecuteSQL(BSTR statement) override;

  // IDataset.
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

  // IWorkspaceTransactions.
  HRESULT IsInTransaction(VARIANT_BOOL* open) override;
  HRESULT StartTransaction() override;
  HRESULT CommitTransaction() override;
  HRESULT AbortTransaction() override;

  // IWorkspaceTableAccess. OpenTable takes a bare name, a name in double quotes (one identifier,
  // dots and all) or a qualified name (its last part when no table has the whole name); kTableNotFound.
  HRESULT OpenTable(BSTR name, IRowTable** table) override;
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR configKeyword,
                      IRowTable** table) override;
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** featureClass) override;
  HRESULT OpenClassByName(BSTR name, IObjectClass** objectClass) override;
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override;
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                             LONG featureType, BSTR shapeFieldName, BSTR configKeyword,
                             IGeometryClass** featureClass) override;
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override;
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) override;
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) override;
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

  // IWorkspaceProperties.
  HRESULT Property(LONG group, LONG code, IWorkspaceProperty** property) override;

  // ITableIdSetSupport.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override;

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  std::unique_ptr<SqliteDatabase> database_;
  InterfacePtr<IWorkspaceProviderFactory> factory_;
};
