// SqliteAttributedRelationshipClass.
#include "sqlite/sqlite_attributed_relationship_class.h"

#include "com/out_of_memory_guard.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"

// Clears *relationshipClass first, so a caller sees null after any failure. The steps chain
// through hr: the definition is read by name, the table is opened over that same definition, and
// the class is built over the table. A missing table therefore ends the call before any class
// object exists.
HRESULT SqliteAttributedRelationshipClass::Open(SqliteWorkspace* workspace, BSTR name,
                                                IRelationshipClassAccess** relationshipClass) {
  *relationshipClass = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&]() -> HRESULT {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr = workspace->ReadNamedTable(name, IID_IWorkspaceTableAccess, &definition);
    InterfacePtr<IRowTable> table;
    if (SUCCEEDED(hr)) hr = SqliteTable::Open(workspace, definition, IID_IWorkspaceTableAccess, table.Reset());
    if (FAILED(hr)) return hr;
    return MakeLoaded(
        [&] {
          // The constructor gets the one table twice, as the interface the base holds and as the
          // concrete type this class writes through. The cast relies on the pointer having just
          // come from SqliteTable::Open. A failed allocation yields null here instead of throwing.
          return new (std::nothrow)
              SqliteAttributedRelationshipClass(table.Get(), static_cast<SqliteTable*>(table.Get()), name);
        },
        relationshipClass);
  });
}

SqliteAttributedRelationshipClass::SqliteAttributedRelationshipClass(IRowTable* table, SqliteTable* storage,
                                                                     BSTR name) noexcept
    : StoredAttributedRelationshipClass(table, name), storage_(storage) {
  // From here on SqliteCursor::OpenReader finds a bound class on the table and hands out this
  // class's rows instead of plain ones.
  storage_->BindClass(static_cast<IRowTable*>(this));
}

// This body runs before the base's destructor, so the base still holds the table that storage_
// points to. Unbinding keeps a table that lives longer from pointing at a destroyed class.
SqliteAttributedRelationshipClass::~SqliteAttributedRelationshipClass() { storage_->BindClass(nullptr); }

size_t SqliteAttributedRelationshipClass::StoredFieldCount() const noexcept {
  // Asked of the table each time, so no second count has to be kept in step when
  // TakeStoredTableDefinition replaces the definition.
  return storage_->Definition()->fields.size();
}
HRESULT SqliteAttributedRelationshipClass::InsertStoredCells(std::span<const Variant> cells, LONG* oid,
                                                             const IID& failingInterface) {
  return storage_->InsertCells(cells, oid, failingInterface);
}
HRESULT SqliteAttributedRelationshipClass::UpdateStoredCells(LONG oid, const std::vector<LONG>& positions,
                                                             std::span<const Variant> cells,
                                                             const IID& failingInterface) {
  return storage_->UpdateCells(oid, positions, cells, failingInterface);
}
HRESULT SqliteAttributedRelationshipClass::DeleteStoredRows(std::span<const LONG> ids, const IID& failingInterface) {
  return storage_->DeleteRowsById(ids, failingInterface);
}
HRESULT SqliteAttributedRelationshipClass::CreateStoredRowBuffer(IRowValues** buffer) {
  return storage_->CreateClassRowBuffer(buffer);
}
HRESULT SqliteAttributedRelationshipClass::SearchStorageThrough(IQueryDefinition* definition, IRowFilter* filter,
                                                                VARIANT_BOOL recycling, IRowCursor** cursor) {
  return storage_->SearchThrough(definition, filter, recycling, cursor);
}
HRESULT SqliteAttributedRelationshipClass::RenameStorage(BSTR oldName, BSTR newName) {
  return storage_->Rename(oldName, newName);
}
HRESULT SqliteAttributedRelationshipClass::StorageExists() {
  // Looks for the name in the table's present definition, not the name the class was opened with.
  return TableCatalog::TableExists(storage_->Database(), storage_->Definition()->name, IID_IDeletableDataset);
}
void SqliteAttributedRelationshipClass::HoldStorageWorkspace(bool strongly) noexcept {
  storage_->HoldWorkspace(strongly);
}

// Only reads: the table keeps its present definition until TakeStoredTableDefinition hands it
// another. The given name is first resolved to the catalog's own, and a failure there skips the
// read.
HRESULT SqliteAttributedRelationshipClass::ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) {
  std::u16string chosen;
  const HRESULT hr = TableCatalog::ResolveTableName(storage_->Database(), WideTextOf(name), IID_IDataset, &chosen);
  return FAILED(hr) ? hr : TableCatalog::ReadTable(storage_->Database(), chosen, IID_IDataset, definition);
}
void SqliteAttributedRelationshipClass::TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept {
  storage_->TakeDefinition(std::move(definition));
}
