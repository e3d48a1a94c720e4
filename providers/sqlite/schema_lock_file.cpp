/*
 * Turns whole-file locks into HRESULT answers for two users: the handles that SchemaLockFileOpener
 * makes, one per name, and SchemaLockFileClass, which holds one file at a time. Both open the file
 * first, then lock it, and pass both results through FileLockAnswer, where S_FALSE means that the
 * lock is held elsewhere. The handle turns that S_FALSE into kSchemaLockConflict, while the class
 * returns it unchanged.
 */
#include "sqlite/schema_lock_file.h"

#include "classes/schema_lock_file_path.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "ole/bstr.h"

namespace {

// Whether `flags` are flags a lock may take: kLockFileNoWait, with or without kLockFileExclusive.
bool ValidFlags(LONG flags) { return (flags & ~kLockFileExclusive) == kLockFileNoWait; }

// One name's lock file, locked while the handle lives.
class SchemaLockFileHandle final : public SchemaLockHandle {
 public:
  HRESULT Open(const std::u16string& path) { return FileLockAnswer(file_.Open(path)); }
  HRESULT Lock(bool exclusive) override {
    const HRESULT hr = FileLockAnswer(file_.Lock(exclusive));
    return hr == S_FALSE ? kSchemaLockConflict : hr;
  }

 private:
  FileLock file_;
};

}  // namespace

SchemaLockOpener SchemaLockFileOpener(std::u16string workspacePath) {
  return [workspacePath = std::move(workspacePath)](std::u16string_view name,
                                                    std::unique_ptr<SchemaLockHandle>* handle) -> HRESULT {
    std::u16string path;
    // S_OK with *handle left untouched tells the caller that this name has no file and its locks
    // stay in memory.
    if (workspacePath.empty() || FAILED(SchemaLockFilePath(workspacePath, name, &path))) return S_OK;
    auto file = std::make_unique<SchemaLockFileHandle>();
    const HRESULT hr = file->Open(path);
    // An S_FALSE from Open becomes E_FAIL, because a success code without a handle would read as a
    // lock kept in memory only.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    *handle = std::move(file);
    return S_OK;
  };
}

HRESULT FileLockAnswer(FileLockResult result) {
  switch (result) {
    case FileLockResult::kDone: return S_OK;
    case FileLockResult::kHeldElsewhere: return S_FALSE;
    case FileLockResult::kMisuse: return E_UNEXPECTED;
    case FileLockResult::kInvalidPath: return E_INVALIDARG;
    case FileLockResult::kAccessDenied: return E_ACCESSDENIED;
    case FileLockResult::kPathNotFound: return HRESULT_FROM_WIN32(3);  // ERROR_PATH_NOT_FOUND
    default: return E_FAIL;
  }
}

HRESULT SchemaLockFileClass::ReservedLockFile1() { return ReturnNotImplemented(); }
HRESULT SchemaLockFileClass::ReservedLockFile2() { return ReturnNotImplemented(); }
HRESULT SchemaLockFileClass::ReservedLockFile3() { return ReturnNotImplemented(); }

HRESULT SchemaLockFileClass::Initialize(LONG) { return S_OK; }

HRESULT SchemaLockFileClass::Shutdown(LONG) {
  file_.Close();
  path_.clear();
  return S_OK;
}

HRESULT SchemaLockFileClass::Lock(BSTR path, LONG flags) {
  if (!ValidFlags(flags) || !path || !*path) return E_INVALIDARG;
  const std::u16string_view wanted(path, SysStringLen(path));
  // Noted before the open below, so that a refused lock closes only a file that this call opened.
  const bool held = file_.IsOpen();
  // The paths are compared exactly, so another spelling of the held file's path is refused as
  // well.
  if (held && wanted != path_) return E_UNEXPECTED;
  if (!held) {
    const HRESULT opened = FileLockAnswer(file_.Open(wanted));
    if (FAILED(opened)) return opened;
    path_ = wanted;
  }
  const HRESULT hr = FileLockAnswer(file_.Lock((flags & kLockFileExclusive) != 0));
  // A file this call opened is kept only locked; a held lock stays as it was.
  if (hr != S_OK && !held) Shutdown(0);
  return hr;
}

HRESULT SchemaLockFileClass::Unlock(LONG flags) {
  if (!ValidFlags(flags)) return E_INVALIDARG;
  // The flags are checked for validity but not matched with the lock's kind: flags 4 also end an
  // exclusive lock taken with 5.
  if (!file_.IsOpen()) return S_FALSE;
  return Shutdown(0);
}
