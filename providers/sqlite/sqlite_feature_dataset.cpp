/*
 * Supplies the SQLite steps that the shared feature dataset code calls back for: inserting the
 * dataset's row, storing and reading its spatial reference, and opening member classes through the
 * workspace. Creation and opening pass these steps as lambdas to the base's templates, with
 * Savepoint as the type that undoes a failed run. The extent is computed here from the catalog and
 * the members' stored extents. Creation reports failures against IWorkspaceTableAccess, work on an
 * existing dataset against IFeatureDataset.
 */
#include "sqlite/sqlite_feature_dataset.h"

#include <new>
#include <string>
#include <unordered_set>

#include "ole/error_info.h"
#include "sqlite/spatial_reference_store.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"
#include "system/text.h"

namespace {

// Inserts the GDB_FeatureDataset row of `name` with `srid` (NULL for -1). S_OK with its ID.
HRESULT InsertDatasetRow(SqliteDatabase& database, const std::u16string& name, LONG srid, LONG* id) {
  SqlStatement insert;
  HRESULT hr = database.Prepare(u"INSERT INTO GDB_FeatureDataset (Name, SRID) VALUES (?1, ?2)", &insert,
                                IID_IWorkspaceTableAccess);
  if (FAILED(hr)) return hr;
  insert.BindText(1, name);
  // Any negative SRID is stored as NULL, not just -1; 0 is stored as it is.
  if (srid < 0)
    insert.BindNull(2);
  else
    insert.BindInt(2, srid);
  if (FAILED(hr = database.Run(insert, IID_IWorkspaceTableAccess))) return hr;
  // The ID is that of the connection's last insert, so no other insert may run between Run and
  // this call. It fails for an ID past 2147483647 with the row already written, which the caller's
  // savepoint must then undo.
  return database.InsertedId(id, IID_IWorkspaceTableAccess);
}

}  // namespace

SqliteFeatureDataset::SqliteFeatureDataset(SqliteWorkspace* workspace) noexcept
    : StoredFeatureDataset(static_cast<IWorkspaceTableAccess*>(workspace), static_cast<IWorkspaceObjectCache*>(workspace)),
      sqliteWorkspace_(workspace) {}

SqliteFeatureDataset::~SqliteFeatureDataset() = default;

HRESULT SqliteFeatureDataset::Open(SqliteWorkspace* workspace, BSTR name, IFeatureDataset** dataset) {
  return OpenCached(
      static_cast<IWorkspaceObjectCache*>(workspace), name,
      [&] { return new (std::nothrow) SqliteFeatureDataset(workspace); },
      [&](IFeatureDataset* opened) { return workspace->JoinEditSession(opened); }, dataset);
}

HRESULT SqliteFeatureDataset::Create(SqliteWorkspace* workspace, BSTR name, ISpatialReference* reference) {
  SqliteDatabase& database = workspace->Database();
  return CreateRecords<Savepoint>(
      static_cast<IWorkspace*>(workspace), database, name, reference,
      [&](const std::u16string& text) { return TableCatalog::TableExists(database, text, IID_IWorkspaceTableAccess); },
      [&](ISpatialReference* kept, LONG* srid) {
        return SpatialReferenceStore::WriteDatasetReference(database, kept, srid, IID_IWorkspaceTableAccess);
      },
      [&](const std::u16string& text, LONG srid, LONG* id) { return InsertDatasetRow(database, text, srid, id); });
}

HRESULT SqliteFeatureDataset::StoreSpatialReference(ISpatialReference* reference, LONG* srid) {
  SqliteDatabase& database = sqliteWorkspace_->Database();
  return StoreReferenceIn<Savepoint>(database, reference, srid, [&](ISpatialReference* kept, LONG* stored) {
    return SpatialReferenceStore::WriteDatasetReference(database, kept, stored, IID_IFeatureDataset);
  });
}

HRESULT SqliteFeatureDataset::RunAllOrNothing(const std::function<HRESULT()>& steps) {
  return InSavepoint<Savepoint>(sqliteWorkspace_->Database(), steps);
}

HRESULT SqliteFeatureDataset::ReadReference(LONG srid, InterfacePtr<ISpatialReference>* reference) {
  return SpatialReferenceStore::ReadDatasetReference(sqliteWorkspace_->Database(), srid, IID_IFeatureDataset,
                                                     reference);
}

// Grows *extent by each member's bounds without resetting it first, so what the caller passes in
// stays part of the result. A failure midway leaves the members read so far merged in.
HRESULT SqliteFeatureDataset::MembersExtent(WKSEnvelope* extent) {
  SqliteDatabase& database = sqliteWorkspace_->Database();
  std::unordered_set<std::u16string> stored;  // one read of the schema spares a look-up per missing table
  HRESULT hr = TableCatalog::StoredNameKeys(database, IID_IFeatureDataset, &stored);
  if (FAILED(hr)) return hr;
  for (const String& name : classNames_) {
    // The set holds folded names, so the member's name must be folded the same way or an existing
    // table would be skipped as missing.
    if (!stored.contains(FoldUpper(name.View()))) continue;
    std::shared_ptr<const TableDefinition> table;
    hr = TableCatalog::StoredTable(database, name.View(), IID_IFeatureDataset, &table);
    if (hr == kTableNotFound) {
      // A table can still turn out missing here; it counts as empty, so the error information is
      // cleared lest a successful call leave a stale error behind.
      SetErrorInfo(0, nullptr);
      continue;
    }
    WKSEnvelope bounds{};
    // The first test catches the look-up's other failures before *table is dereferenced; only then
    // is the extent read.
    if (FAILED(hr) || FAILED(hr = SqliteTable::StoredExtentOf(database, *table, &bounds))) return hr;
    if (!bounds.IsEmpty()) extent->Union(bounds);
  }
  return S_OK;
}

HRESULT SqliteFeatureDataset::OpenClassByName(BSTR name, LONG, IObjectClassSchema** objectClass) {
  return sqliteWorkspace_->OpenNamedClass(name, SqliteWorkspace::ClassRoute::kDirect, objectClass);
}
