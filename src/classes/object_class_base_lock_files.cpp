// The lock file behind a class's schema locks in a file-based workspace: one file per class in the
// workspace's folder (schema_lock_file_path.h), locked through the lock-file manager of the
// provider (ISchemaLockFileManager), shared for mode 1 and exclusive for mode 2.
#include "classes/object_class_base.h"
#include "classes/schema_lock_file_path.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "wendle/bstring.h"

namespace {

// Takes a class's schema lock as a lock on its file and later switches the mode.
// AcquireSchemaLockFile creates the manager if there is none and locks; ChangeSchemaLockFile
// trades one mode for another. Both share schemaLockFiles and schemaLockFileMode, and while the
// manager is empty a change of mode succeeds without touching a file.
LONG LockFlagsOf(LONG mode) { return mode == kSchemaLockExclusive ? kLockFileNoWait | kLockFileExclusive : kLockFileNoWait; }

}  // namespace

HRESULT ObjectClassBase::LockFilePath(BSTR* path) noexcept {
  *path = nullptr;
  InterfacePtr<IWorkspace> workspace;
  BString workspacePath;
  if (FAILED(Workspace(workspace.Reset())) || !workspace || FAILED(workspace->PathName(&workspacePath)) ||
      !static_cast<BSTR>(workspacePath))
    return E_FAIL;
  try {
    std::u16string lockPath;
    const HRESULT hr = SchemaLockFilePath({workspacePath, workspacePath.Length()}, name.View(), &lockPath);
    if (FAILED(hr)) return hr;
    *path = BString(lockPath.c_str()).Detach();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A null here means that the copy of the path could not be allocated.
  return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT ObjectClassBase::LockFileInMode(BSTR path, LONG mode) noexcept {
  const HRESULT hr = schemaLockFiles->Lock(path, LockFlagsOf(mode));
  // S_FALSE would pass SUCCEEDED, so a refused lock becomes a failure code before callers can
  // record it as held.
  return hr == S_FALSE ? ReportError(kSchemaLockConflict, &IID_ISchemaLockImpl, nullptr) : hr;
}

HRESULT ObjectClassBase::AcquireSchemaLockFile(LONG mode) noexcept {
  if (!schemaLockFiles) {
    InterfacePtr<ISchemaLockFileManager> manager;
    HRESULT hr = manager.CreateInstance(CLSID_SchemaLockFileClass, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = manager->Initialize(0);
    if (FAILED(hr)) {
      schemaLockFileMode = mode;
      return hr;
    }
    schemaLockFiles = std::move(manager);
  }
  BString path;
  HRESULT hr = LockFilePath(&path);
  if (FAILED(hr)) return hr;
  hr = LockFileInMode(path, mode);
  // A conflict keeps the manager and the recorded mode; other lock failures record the new mode
  // but drop the manager.
  if (hr == kSchemaLockConflict) return hr;
  schemaLockFileMode = mode;
  if (FAILED(hr)) {
    schemaLockFiles->Shutdown(0);
    schemaLockFiles.Release();
  }
  return hr;
}

HRESULT ObjectClassBase::ChangeSchemaLockFile(LONG mode) noexcept {
  if (!schemaLockFiles || mode == schemaLockFileMode) return S_OK;
  BString path;
  // Resolved before the unlock, so a failure here leaves the present lock untouched.
  HRESULT hr = LockFilePath(&path);
  if (FAILED(hr)) return hr;
  // Released with the flags of the old mode: from 2 to 1, the exclusive lock goes first, then the
  // shared one is requested.
  if (FAILED(hr = schemaLockFiles->Unlock(LockFlagsOf(schemaLockFileMode)))) return hr;
  hr = LockFileInMode(path, mode);
  if (SUCCEEDED(hr)) {
    schemaLockFileMode = mode;
    return S_OK;
  }
  // Mode 0 held no lock before, so none is taken back.
  if (schemaLockFileMode == kSchemaLockShared || schemaLockFileMode == kSchemaLockExclusive)
    schemaLockFiles->Lock(path, LockFlagsOf(schemaLockFileMode));
  // The new lock's failure is returned, whatever retaking the old one gave.
  return hr;
}
