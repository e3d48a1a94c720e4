// A stored class after a rolled-back transaction that made a schema change: the workspace tells the
// class (ISchemaTransactionEnd), and the class reads itself again in place from its record and its
// stored table, so that it answers what is stored whatever the transaction changed of it, and a
// caller holding it keeps a valid object. After a committed one, only a class whose record went, or
// that was marked deleted while its record stayed (moved), follows what is stored.
#include "com/error_manager.h"
#include "common/stored_object_class.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/datasets.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "workspace/system_table_schema.h"

HRESULT StoredObjectClass::TransactionEnded(VARIANT_BOOL committed) {
  const HRESULT hr = AnswerOutOfMemory([&] { return committed ? FollowCommit() : ReadStoredDefinitionAgain(); });
  return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
}

HRESULT StoredObjectClass::FollowCommit() {
  if (objectClassId < 0 || !keepsRecords_) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  BString recorded;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr) || FAILED(hr = GetQualifiedNameByID(workspace.Get(), GDB_ObjectClasses::kTable, objectClassId, &recorded)))
    return hr;
  if (hr == S_FALSE) {
    if (notDeleted) LeaveRolledBack();
    return S_OK;
  }
  return notDeleted ? S_OK : ReadStoredDefinitionAgain();
}

HRESULT StoredObjectClass::ReadStoredDefinitionAgain() {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  BString stored(name.c_str());
  bool recorded = false;
  if (objectClassId >= 0 && keepsRecords_) {
    BString recordedName;
    if (FAILED(hr = GetQualifiedNameByID(workspace.Get(), GDB_ObjectClasses::kTable, objectClassId, &recordedName)))
      return hr;
    // Without its record (made, or registered, by the rolled-back transaction) the class is its
    // table as the dictionary does not know it, when the table stays.
    recorded = hr == S_OK;
    if (recorded) stored = std::move(recordedName);
  }
  std::shared_ptr<const TableDefinition> definition;
  if (FAILED(hr = ReadStoredTable(stored, &definition))) {
    if (recorded) return hr;  // the class stays as it is
    SetErrorInfo(0, nullptr);
    LeaveRolledBack();  // a table that the rollback took away
    return S_OK;
  }
  if (!recorded) SetObjectClassId(-1);
  const BString current(name.c_str()), storedName(definition->name.c_str());
  if (name != TextOf(storedName)) TakeBackName(current, storedName);
  TakeStoredTableDefinition(definition);
  // What the class read of the dictionary goes, to be read again.
  ReleaseRelationshipClasses();
  ShutdownClassExtension();
  FreeSubtypeList();
  FreeFieldInfoRecords();
  FreeDefaultValueList();
  validator.Release();
  areaField.Release();
  lengthField.Release();
  areaFieldIndex = lengthFieldIndex = subtypeFieldIndex = -1;
  subtypeFieldName = String();
  notDeleted = true;
  if (FAILED(hr = Load(*definition))) return hr;
  if (FAILED(hr = ResetClassCaches())) return hr;
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  if (cache && (cache->FindCachedClass(storedName, cached.Reset()) != S_OK || cached.Get() != Identity()))
    cache->AddCachedClass(storedName, Identity());
  // The lock the rolled-back transaction gave up is held again, and one it raised (a deletion's) is
  // shared again.
  ReleaseLock();
  AcquireLock(kSchemaLockShared);
  if (schemaLockMode != 0) ChangeLock(kSchemaLockShared);
  SetErrorInfo(0, nullptr);  // a lock another workspace's hold refuses: the class goes on without one
  return S_OK;
}

void StoredObjectClass::LeaveRolledBack() noexcept {
  if (notDeleted) MarkDeleted();
  InterfacePtr<IWorkspace> workspace;
  Workspace(workspace.Reset());
  const BString cachedName(name.c_str());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  if (cache && cache->FindCachedClass(cachedName, cached.Reset()) == S_OK && cached.Get() == Identity())
    cache->RemoveCachedClass(cachedName);
  ReleaseLock();
  SetErrorInfo(0, nullptr);
}

void StoredObjectClass::TakeBackName(BSTR current, BSTR stored) noexcept {
  if (auto sink = InterfacePtr<IFeatureDatasetRenameSink>::ConstructQuery(ownerDataset))
    sink->ClassRenamed(current, stored);
  CacheRenameNotice(current, stored);
  InterfacePtr<IWorkspace> workspace;
  Workspace(workspace.Reset());
  if (schemaLockMode != 0)
    if (auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace)) locks->NotifyRename(current, stored);
  TellRelationshipClassesTheName(stored);
  SetName(stored);
  if (auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace))
    events->NotifyDatasetRenamed(static_cast<IDataset*>(this), current, stored);
}
