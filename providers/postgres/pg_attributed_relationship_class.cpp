// PgAttributedRelationshipClass.
#include "postgres/pg_attributed_relationship_class.h"

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"

// Runs a relationship class on a PgTable by passing the storage calls of its base class on to that
// table. Open reads the table's definition, opens the table with it and builds the class over the
// result; a failure at either of the first two steps is returned before any class exists. The
// constructor binds the table to the new class and the destructor unbinds it, so the binding lasts
// as long as the object. Later calls reach the table through storage_, a plain pointer that relies
// on the base's hold.
HRESULT PgAttributedRelationshipClass::Open(PgWorkspace* workspace, BSTR name,
                                            IRelationshipClassAccess** relationshipClass) {
  *relationshipClass = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&]() -> HRESULT {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr =
        PgTableCatalog::ReadTable(workspace->Connection(), WideTextOf(name), IID_IWorkspaceTableAccess, &definition);
    InterfacePtr<IRowTable> table;
    if (SUCCEEDED(hr)) hr = PgTable::Open(workspace, std::move(definition), IID_IWorkspaceTableAccess, table.Reset());
    if (FAILED(hr)) return hr;
    return MakeLoaded(
        [&] {
          // The same table goes in twice: as the row table the base holds, and as the PgTable
          // whose own methods are called here. The nothrow form gives null instead of throwing
          // when memory runs out.
          return new (std::nothrow)
              PgAttributedRelationshipClass(table.Get(), static_cast<PgTable*>(table.Get()), name);
        },
        relationshipClass);
  });
}

PgAttributedRelationshipClass::PgAttributedRelationshipClass(IRowTable* table, PgTable* storage, BSTR name) noexcept
    : StoredAttributedRelationshipClass(table, name), storage_(storage) {
  storage_->BindClass(static_cast<IRowTable*>(this));
}

// The body runs before the base's destructor, while the base still holds the table and storage_ is
// valid. Without the unbinding, a table held elsewhere would keep pointing to a destroyed class.
PgAttributedRelationshipClass::~PgAttributedRelationshipClass() { storage_->BindClass(nullptr); }

// Read from the table at each call, so there is no second count to fall out of step with its
// definition.
size_t PgAttributedRelationshipClass::StoredFieldCount() const noexcept { return storage_->Definition()->fields.size(); }
HRESULT PgAttributedRelationshipClass::InsertStoredCells(std::span<const Variant> cells, LONG* oid,
                                                         const IID& failingInterface) {
  return storage_->InsertCells(cells, oid, failingInterface);
}
HRESULT PgAttributedRelationshipClass::UpdateStoredCells(LONG oid, const std::vector<LONG>& positions,
                                                         std::span<const Variant> cells, const IID& failingInterface) {
  return storage_->UpdateCells(oid, positions, cells, failingInterface);
}
// One DELETE of the rows whose IDs the filter lists; IDs without a row are passed over.
HRESULT PgAttributedRelationshipClass::DeleteStoredRows(std::span<const LONG> ids, const IID& failingInterface) {
  // With no IDs there is nothing to delete, and neither a filter nor a statement is made.
  if (ids.empty()) return S_OK;
  return GuardOutOfMemory(failingInterface, [&] {
    InterfacePtr<IRowFilter> filter;
    const HRESULT hr = IdListFilter(ids, filter.Reset());
    // A filter that could not be built ends the call here, before any row is deleted.
    return FAILED(hr) ? hr : storage_->DeleteSearchedRows(filter.Get());
  });
}
HRESULT PgAttributedRelationshipClass::CreateStoredRowBuffer(IRowValues** buffer) {
  return storage_->CreateClassRowBuffer(buffer);
}
// The recycling flag is left unnamed because it is not passed on to the table's search.
HRESULT PgAttributedRelationshipClass::SearchStorageThrough(IQueryDefinition* definition, IRowFilter* filter,
                                                            VARIANT_BOOL, IRowCursor** cursor) {
  return storage_->SearchThrough(definition, filter, cursor);
}
// The table and its catalog rows go under the new name, read again there (PgTable::RenameStored).
HRESULT PgAttributedRelationshipClass::RenameStorage(BSTR, BSTR newName) {
  // The old name is not needed, since storage_ already stands for the table being renamed.
  return storage_->RenameStored(WideTextOf(newName));
}
HRESULT PgAttributedRelationshipClass::StorageExists() {
  std::shared_ptr<const TableDefinition> definition;
  // Existence is tested by reading the catalog afresh under the name in the held definition; what
  // is read is then dropped.
  const HRESULT hr = PgTableCatalog::ReadTable(storage_->Connection(), storage_->Definition()->name,
                                               IID_IDeletableDataset, &definition);
  // Failures other than a missing table are returned as they are, so a lost connection is not
  // taken for a deleted table. Successes become S_OK, which leaves S_FALSE to mean that the table
  // is gone.
  if (hr != kTableNotFound) return FAILED(hr) ? hr : S_OK;
  SetErrorInfo(0, nullptr);  // a table that is gone is an answer, not a failure
  return S_FALSE;
}
void PgAttributedRelationshipClass::HoldStorageWorkspace(bool strongly) noexcept { storage_->HoldWorkspace(strongly); }

HRESULT PgAttributedRelationshipClass::ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) {
  // Reads under the name given, not the held one, and leaves the table's own definition unchanged
  // until TakeStoredTableDefinition hands it a new one.
  return PgTableCatalog::ReadTable(storage_->Connection(), WideTextOf(name), IID_IDataset, definition);
}
void PgAttributedRelationshipClass::TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept {
  storage_->TakeDefinition(std::move(definition));
}
