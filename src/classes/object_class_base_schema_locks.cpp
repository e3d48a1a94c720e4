// The schema locks of an object class and the notices that keep the workspace's cache of open
// classes in step. A class that keeps dictionary records locks through its workspace
// (IClassSchemaLocks, by its name); any other locks its own lock file (object_class_base_lock_files.cpp).
#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/identifier_checks.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"

namespace {

// The dataset's workspace as `iid`: Workspace's failure; E_FAIL without a workspace; E_NOINTERFACE
// when it does not answer.
HRESULT WorkspaceAs(IDataset* dataset, REFIID iid, void** out) noexcept {
  *out = nullptr;
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = dataset->Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  return workspace ? workspace->QueryInterface(iid, out) : E_FAIL;
}

}  // namespace

HRESULT ObjectClassBase::WorkspaceSchemaLocks(IClassSchemaLocks** locks) noexcept {
  return WorkspaceAs(this, IID_IClassSchemaLocks, reinterpret_cast<void**>(locks));
}

HRESULT ObjectClassBase::WorkspaceClassCache(IWorkspaceObjectCache** cache) noexcept {
  return WorkspaceAs(this, IID_IWorkspaceObjectCache, reinterpret_cast<void**>(cache));
}

bool ObjectClassBase::SchemaLocksApply() const noexcept {
  return AllowsDeleteRenameAndLocks() && !schemaLocksBypassed;
}

HRESULT ObjectClassBase::RequireOwnerForExclusive(LONG lockType) noexcept {
  if (lockType != kSchemaLockExclusive || OwnedByConnectedUser()) return S_OK;
  return ReportError(kNotOwner, &IID_ISchemaLockControl, nullptr);
}

// ISchemaLockControl

HRESULT ObjectClassBase::ChangeSchemaLock(LONG lockType) {
  if (!SchemaLocksApply()) return S_FALSE;
  return KeepsDictionaryRecords() ? ChangeLock(lockType) : ChangeSchemaLockFile(lockType);
}

HRESULT ObjectClassBase::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  if (!SchemaLocksApply()) return S_FALSE;
  return LockInfo(locks);
}

// ISchemaLockImpl

HRESULT ObjectClassBase::AcquireLock(LONG lockType) {
  if (schemaLockMode == kSchemaLockExclusive || !AllowsDeleteRenameAndLocks()) return S_FALSE;
  // A class holds one lock: a second take of its shared hold would be a hold nobody gives back, so
  // a shared request is had already and an exclusive one raises the hold.
  if (schemaLockMode == kSchemaLockShared)
    return lockType == kSchemaLockExclusive ? ChangeLock(kSchemaLockExclusive) : S_FALSE;
  if (!KeepsDictionaryRecords()) {
    const HRESULT hr = AcquireSchemaLockFile(lockType);
    if (FAILED(hr)) return hr;
    schemaLockMode = kSchemaLockExclusive;
    return S_OK;
  }
  InterfacePtr<IClassSchemaLocks> locks;
  HRESULT hr = WorkspaceSchemaLocks(locks.Reset());
  if (FAILED(hr) || FAILED(hr = RequireOwnerForExclusive(lockType))) return hr;
  hr = locks->AcquireSchemaLock(BString(name), lockType);
  if (SUCCEEDED(hr)) schemaLockMode = hr == S_FALSE ? kSchemaLockShared : kSchemaLockExclusive;
  return hr;
}

HRESULT ObjectClassBase::ReleaseLock() {
  if (schemaLockMode == 0) return S_FALSE;
  if (schemaLockFiles && !KeepsDictionaryRecords()) {
    schemaLockFiles->Shutdown(0);
    schemaLockFiles.Release();
    schemaLockFileMode = 0;
    schemaLockMode = 0;
    return S_OK;
  }
  InterfacePtr<IClassSchemaLocks> locks;
  if (FAILED(WorkspaceSchemaLocks(locks.Reset()))) return E_FAIL;
  const HRESULT hr = locks->ReleaseSchemaLock(BString(name));
  schemaLockMode = 0;
  return hr;
}

// A shared holder asks the workspace too: its hold is what the workspace raises to exclusive (and
// locks the class's file for), and what the change back returns to.
HRESULT ObjectClassBase::ChangeLock(LONG lockType) {
  if (schemaLockMode == 0) return ReportError(kNotOwner, &IID_ISchemaLockControl, nullptr);
  InterfacePtr<IClassSchemaLocks> locks;
  HRESULT hr = WorkspaceSchemaLocks(locks.Reset());
  if (FAILED(hr) || FAILED(hr = RequireOwnerForExclusive(lockType))) return hr;
  return locks->ChangeSchemaLock(BString(name), lockType);
}

HRESULT ObjectClassBase::LockInfo(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  InterfacePtr<IClassSchemaLocks> workspaceLocks;
  const HRESULT hr = WorkspaceSchemaLocks(workspaceLocks.Reset());
  return FAILED(hr) ? hr : workspaceLocks->SchemaLocks(BString(name), locks);
}

// Main-table operations.

bool ObjectClassBase::OwnedByConnectedUser() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return false;
  return AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace.Get(), name); }) == S_OK;
}

HRESULT ObjectClassBase::CacheRenameNotice(BSTR forgottenName, BSTR cachedName) {
  if (ownerDataset) return S_FALSE;
  InterfacePtr<IWorkspaceObjectCache> cache;
  const HRESULT hr = WorkspaceClassCache(cache.Reset());
  if (FAILED(hr)) return hr;
  cache->RemoveCachedClass(forgottenName);
  // Cached by its identity, as the provider caches an opened class: the class finds itself by it
  // when it leaves the cache before it goes.
  return cache->AddCachedClass(cachedName, static_cast<IDataset*>(this));
}

HRESULT ObjectClassBase::CacheRemovalNotice(BSTR removedName) {
  if (ownerDataset) return S_FALSE;
  InterfacePtr<IWorkspaceObjectCache> cache;
  HRESULT hr = WorkspaceClassCache(cache.Reset());
  if (FAILED(hr)) return hr;
  hr = cache->RemoveCachedClass(removedName);
  return FAILED(hr) || KeepsDictionaryRecords() ? hr : ReleaseLock();
}
