// PgWorkspace's IClassSchemaLocks: its PgSchemaLocks (pg_workspace.h).
#include "com/out_of_memory_guard.h"
#include "postgres/pg_workspace.h"
#include "wendle/hand_out.h"

// Passes schema lock calls to the workspace's PgSchemaLocks, turning the names into wide text
// inside a guard that carries IID_IClassSchemaLocks. The lock object's answers are returned as
// they stand.
HRESULT PgWorkspace::AcquireSchemaLock(BSTR name, LONG mode) {
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_->Acquire(WideTextOf(name), mode); });
}

HRESULT PgWorkspace::ChangeSchemaLock(BSTR name, LONG mode) {
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_->Change(WideTextOf(name), mode); });
}

HRESULT PgWorkspace::ReleaseSchemaLock(BSTR name) {
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_->Release(WideTextOf(name)); });
}

HRESULT PgWorkspace::NotifyRename(BSTR oldName, BSTR newName) {
  // Both names are copied before Rename is entered, so a failed copy leaves the locks untouched.
  return GuardOutOfMemory(IID_IClassSchemaLocks,
                          [&] { return schemaLocks_->Rename(WideTextOf(oldName), WideTextOf(newName)); });
}

HRESULT PgWorkspace::SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) {
  // Cleared ahead of the guard, so the caller holds null even if copying the name fails; a null
  // `locks` is passed on to List.
  if (locks) *locks = nullptr;
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_->List(WideTextOf(name), locks); });
}

HRESULT PgWorkspace::OwnSchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) {
  if (locks) *locks = nullptr;
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_->ListOwn(WideTextOf(name), locks); });
}
