/*
 * Puts a stored SQLite table behind the shared object-class behaviour: searches, deletes by ID,
 * definition changes and renames are passed on to the SqliteTable, or to TableCatalog on that
 * table's database. Open is the way in; it answers from the classes already open when it can, and
 * otherwise opens the table, loads a class over it and joins that class to the edit session. The
 * overrides reach the table through storage_, a plain pointer that stays valid because the base
 * holds the same table.
 */
#include "sqlite/sqlite_object_class.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"
#include "wendle/bstring.h"

HRESULT SqliteObjectClass::Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                                const IID& failingInterface, REFIID iid, void** objectClass) {
  *objectClass = nullptr;
  auto* self = static_cast<IWorkspace*>(workspace);
  // S_FALSE means that no class is open under this name. Any other code, a failure or a success,
  // ends the call here, so a table whose class is already open does not get a second one.
  if (HRESULT found = FindOpen(self, definition->name, iid, objectClass); found != S_FALSE) return found;
  InterfacePtr<IRowTable> table;
  HRESULT hr = SqliteTable::Open(workspace, definition, failingInterface, table.Reset());
  if (FAILED(hr)) return hr;
  // `held` owns the new class, while `made` is only a typed pointer to it. If joining the edit
  // session or the final QueryInterface fails, `held` lets the class go on return; on success the
  // caller's reference has been taken before that happens.
  InterfacePtr<IUnknown> held;
  SqliteObjectClass* made = nullptr;
  hr = MakeLoaded(self, table.Get(), static_cast<SqliteTable*>(table.Get()), *definition,
                  !workspace->WithoutSystemTables(), failingInterface, &held, &made);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = workspace->JoinEditSession(made->Identity()))) return hr;
  return made->QueryInterface(iid, objectClass);
}

SqliteObjectClass::SqliteObjectClass(IRowTable* table, SqliteTable* storage) noexcept
    : StoredObjectClass(table), storage_(storage) {
  storage_->BindClass(static_cast<IRowTable*>(this));
}

void SqliteObjectClass::HoldStoredWorkspace(bool strongly) noexcept { storage_->HoldWorkspace(strongly); }

// This body runs before the base's destructor gives up its hold on the table, so storage_ can
// still be used here. Unbinding matters because the table may outlive the class and would
// otherwise point at a destroyed object.
SqliteObjectClass::~SqliteObjectClass() {
  LeaveWorkspace();
  storage_->BindClass(nullptr);
}

HRESULT SqliteObjectClass::QueryInterface(REFIID iid, void** out) {
  const HRESULT hr = StoredObjectClass::QueryInterface(iid, out);
  // Only E_NOINTERFACE leads on to the extra interface; success and every other failure of the
  // base come back unchanged.
  if (hr != E_NOINTERFACE) return hr;
  if (iid == IID_IRelatedRowSource) return HandOutInterface(static_cast<IRelatedRowSource*>(this), out);
  return hr;
}

HRESULT SqliteObjectClass::OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) {
  return storage_->OpenRowReader(subFields, recycling, reader);
}

const TableDefinition& SqliteObjectClass::StoredDefinition() const noexcept { return *storage_->Definition(); }
HRESULT SqliteObjectClass::ReadStoredTable(BSTR name, std::shared_ptr<const TableDefinition>* definition) {
  std::u16string chosen;
  const HRESULT hr = TableCatalog::ResolveTableName(storage_->Database(), WideTextOf(name), IID_IDataset, &chosen);
  return FAILED(hr) ? hr : TableCatalog::ReadTable(storage_->Database(), chosen, IID_IDataset, definition);
}
void SqliteObjectClass::TakeStoredTableDefinition(std::shared_ptr<const TableDefinition> definition) noexcept {
  storage_->TakeDefinition(std::move(definition));
}

HRESULT SqliteObjectClass::StoredExtent(WKSEnvelope* bounds) { return storage_->StoredExtent(bounds); }

HRESULT SqliteObjectClass::ChangeStoredFields(const std::function<HRESULT(IWorkspace*)>& change) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // The copied shared pointer keeps the former definition alive even when `change` gives the table
  // a new one, so it can be put back after a failure.
  const std::shared_ptr<const TableDefinition> before = storage_->Definition();
  hr = RunDictionaryChange<Savepoint>(workspace.Get(), storage_->Database(), IID_IRowTable,
                                      [&] { return change(workspace.Get()); });
  if (FAILED(hr)) storage_->TakeDefinition(before);  // the file holds the table as it was
  return hr;
}

// IRowTable and IClassRowIO: the stored table's.

HRESULT SqliteObjectClass::CreateRowBuffer(IRowValues** buffer) { return storage_->CreateClassRowBuffer(buffer); }
HRESULT SqliteObjectClass::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  InterfacePtr<IUnknown> reference;
  // A class without a derived-class reference, or with one that does not answer IQueryDefinition,
  // falls through to the plain table search.
  if (SUCCEEDED(DerivedClassReference(reference.Reset())))
    if (auto definition = InterfacePtr<IQueryDefinition>::ConstructQuery(reference))
      return storage_->SearchThrough(definition.Get(), filter, recycling, cursor);
  return storage_->Search(filter, recycling, cursor);
}
HRESULT SqliteObjectClass::WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows) {
  if (!deleteRows || storageDelegate) return ObjectClassBase::WriteRowsById(rows, count, deleteRows);
  if (count <= 0) return S_OK;
  return GuardOutOfMemory(IID_IClassRowIO, [&] {
    std::vector<LONG> ids;
    ids.reserve(size_t(count));
    // A row whose OID call fails adds no ID. Rows answering 9, a failure and 4 leave {9, 4}, which
    // is sorted to {4, 9}; an ID given twice stays in the list twice.
    for (LONG i = 0; i < count; ++i)
      if (LONG oid = -1; SUCCEEDED(rows[i]->OID(&oid))) ids.push_back(oid);
    std::sort(ids.begin(), ids.end());
    return storage_->DeleteRowsById(ids, IID_IRowCursor);
  });
}

// The main table

HRESULT SqliteObjectClass::ChangeStoredSpatialReference(ISpatialReference* reference) {
  return TableCatalog::ChangeSpatialReference(storage_->Database(), *storage_->Definition(), reference,
                                              IID_ISpatialReferenceUpkeep);
}

HRESULT SqliteObjectClass::RenameStoredTable(BSTR oldQualifiedName, BSTR newName) {
  return storage_->Rename(oldQualifiedName, newName);
}
