// SchemaLockFileClass: the lock-file manager behind the schema locks of a class (the class makes
// one by class ID, CLSID_SchemaLockFileClass, when it first locks). It keeps one lock file, in the
// geodatabase's folder, open under a whole-file advisory lock (system/files.h FileLock): a shared or
// exclusive lock that every other manager sees, in this process or another, until Unlock, Shutdown
// or the manager's end. Lock files stay in the folder. Used by one thread at a time.
//
// How the lock files behave:
// Schema-lock files: a class also locks a file of its own beside the geodatabase file through
// `SchemaLockFileClass`, so that workspaces of other processes (and other workspaces of this one)
// see its locks. The manager keeps one file open under an open-file-description lock (`fcntl`
// `F_OFD_SETLK` through `FileLock`, platform/system): shared for flags 4, exclusive for flags 5
// (any other flags: E_INVALIDARG; it never waits); a second manager conflicts even in the same
// process, and closing another descriptor of the file does not end the lock. `Lock` of the held
// file changes the lock's kind in place (a refused change keeps the old one); another path while
// one is held is E_UNEXPECTED; a file it could not lock is closed again. `Unlock` and `Shutdown`
// close the file. The files stay in the folder (removing them would race with other holders).
#pragma once

#include <string>

#include "com/object_base.h"
#include "common/schema_lock_table.h"
#include "interfaces/provider.h"
#include "system/files.h"

// The answer of a FileLock operation: S_OK; S_FALSE held elsewhere; E_UNEXPECTED misuse; E_INVALIDARG
// invalid path; E_ACCESSDENIED; HRESULT_FROM_WIN32(3) path not found; E_FAIL anything else.
HRESULT FileLockAnswer(FileLockResult result);

// The handles of a workspace's schema locks (common/schema_lock_table.h): each name's lock file
// beside the geodatabase file at `workspacePath` (classes/schema_lock_file_path.h, the file a class
// without dictionary records locks itself), open while the name is held, so that other workspaces
// on the file, in this process or another, see the locks. An empty path, or a name that gives no
// file path, keeps the locks in memory only; a file that cannot be opened: E_ACCESSDENIED or E_FAIL.
SchemaLockOpener SchemaLockFileOpener(std::u16string workspacePath);

class SchemaLockFileClass final : public ComObject<ISchemaLockFileManager> {
 public:
  explicit SchemaLockFileClass(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // E_NOTIMPL.
  HRESULT ReservedLockFile1() override;
  HRESULT ReservedLockFile2() override;
  HRESULT ReservedLockFile3() override;
  // S_OK.
  HRESULT Initialize(LONG reserved) override;
  // Closes the file, which ends its lock. S_OK.
  HRESULT Shutdown(LONG reserved) override;
  // As ISchemaLockFileManager::Lock (interfaces/provider.h).
  HRESULT Lock(BSTR path, LONG flags) override;
  // Closes the file. S_OK; S_FALSE when none is held; E_INVALIDARG for flags Lock refuses.
  HRESULT Unlock(LONG flags) override;

 private:
  FileLock file_;
  std::u16string path_;  // of the open file
};
