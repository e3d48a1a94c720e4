/*
 * Opens a PostgreSQL table as an object class and passes the storage steps of StoredObjectClass on
 * to the PgTable beneath it. Open looks for a class already open under the table's name and only
 * then makes a table, loads a class over it and joins that to the edit session. The class points
 * at its table without owning it, as the base holds the reference, and the table is bound to the
 * class from constructor to destructor.
 */
#include "postgres/pg_object_class.h"

#include <utility>

#include "com/method_bodies.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"

HRESULT PgObjectClass::Open(PgWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                            const IID& failingInterface, REFIID iid, void** objectClass) {
  *objectClass = nullptr;
  auto* self = static_cast<IWorkspace*>(workspace);
  // S_FALSE alone means that no class is open under this name; another result, success or failure,
  // ends the call here.
  if (HRESULT found = FindOpen(self, definition->name, iid, objectClass); found != S_FALSE) return found;
  InterfacePtr<IRowTable> table;
  HRESULT hr = PgTable::Open(workspace, definition, failingInterface, table.Reset());
  if (FAILED(hr)) return hr;
  // Keeps the new class alive until the return. `made` is a plain pointer, so when JoinEditSession
  // or QueryInterface fails, releasing `held` drops this function's reference to the class.
  InterfacePtr<IUnknown> held;
  PgObjectClass* made = nullptr;
  hr = MakeLoaded(self, table.Get(), static_cast<PgTable*>(table.Get()), *definition, true, failingInterface, &held,
                  &made);
  if (FAILED(hr) || FAILED(hr = workspace->JoinEditSession(made->Identity()))) return hr;
  return made->QueryInterface(iid, objectClass);
}

PgObjectClass::PgObjectClass(IRowTable* table, PgTable* storage) noexcept
    : StoredObjectClass(table), storage_(storage) {
  storage_->BindClass(static_cast<IRowTable*>(this));
}

PgObjectClass::~PgObjectClass() {
  LeaveWorkspace();
  // storage_ is still valid here: the base that holds the table is destroyed after this body.
  storage_->BindClass(nullptr);
}

const TableDefinition& PgObjectClass::StoredDefinition() const noexcept { return *storage_->Definition(); }
HRESULT PgObjectClass::ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) {
  return PgTableCatalog::ReadTable(storage_->Connection(), WideTextOf(name), IID_IDataset, definition);
}
void PgObjectClass::TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept {
  storage_->TakeDefinition(std::move(definition));
}

HRESULT PgObjectClass::StoredExtent(WKSEnvelope* bounds) { return storage_->StoredExtent(bounds); }

HRESULT PgObjectClass::ChangeStoredFields(const std::function<HRESULT(IWorkspace*)>& change) {
  InterfacePtr<IWorkspace> workspace;
  // The reference obtained here keeps the workspace alive for the whole change, which uses it
  // twice.
  const HRESULT hr = Workspace(workspace.Reset());
  return FAILED(hr) ? hr
                    : RunDictionaryChange<PgSavepoint>(workspace.Get(), storage_->Connection(), IID_IRowTable,
                                                       [&] { return change(workspace.Get()); });
}

HRESULT PgObjectClass::CreateRowBuffer(IRowValues** buffer) { return storage_->CreateClassRowBuffer(buffer); }

HRESULT PgObjectClass::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  InterfacePtr<IUnknown> reference;
  // Asked anew at each search, so setting or clearing the reference takes effect with the next
  // one.
  if (SUCCEEDED(DerivedClassReference(reference.Reset())))
    if (auto definition = InterfacePtr<IQueryDefinition>::ConstructQuery(reference))
      return storage_->SearchThrough(definition.Get(), filter, cursor);
  return storage_->Search(filter, recycling, cursor);
}

void PgObjectClass::HoldStoredWorkspace(bool strongly) noexcept { storage_->HoldWorkspace(strongly); }

HRESULT PgObjectClass::ChangeStoredSpatialReference(ISpatialReference* reference) {
  return storage_->ChangeSpatialReference(reference, IID_ISpatialReferenceUpkeep);
}

HRESULT PgObjectClass::RenameStoredTable(BSTR, BSTR newName) { return storage_->RenameStored(WideTextOf(newName)); }
