/*
 * Creates a geodatabase in a fresh temporary folder on the first successful request and hands that
 * one open workspace to later callers, with a reference added each time. The folder and workspace
 * live in a single process-wide record that is filled as a whole or left untouched. Cleanup at
 * unload releases the workspace, deletes the folder and empties the record.
 */
#include "sqlite/selection_workspace_provider.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_workspace.h"
#include "system/files.h"
#include "system/text.h"

namespace {

// The process's scratch geodatabase: its folder and its open workspace (null until made).
struct ScratchGeodatabase {
  std::string folder;
  InterfacePtr<IWorkspace> workspace;
};

// Never destroyed: the module's unload (after the exit handlers of function-local statics) still
// reads it.
ScratchGeodatabase& Scratch() {
  static ScratchGeodatabase* const scratch = new ScratchGeodatabase;
  return *scratch;
}

// A new folder of its own below the temporary folder. Empty when none can be made.
std::string NewScratchFolder() {
  char16_t temp[4096];
  const DWORD length = GetTempPathW(DWORD(std::size(temp)), temp);
  // A buffer that is too small gives the needed size as the result: a path needing 5000 units
  // returns 5000, which is not below 4096, so temp holds no usable path.
  if (length == 0 || length >= std::size(temp)) return {};
  std::string pattern = Utf16ToUtf8(std::u16string_view(temp, length)) + "kestrum-selections-XXXXXX";
  // mkdtemp overwrites the X's in place, so after success pattern is the name of the folder made.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

HRESULT SelectionWorkspaceProvider::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return GuardOutOfMemory(IID_ISelectionWorkspaceProvider, [&]() -> HRESULT {
    ScratchGeodatabase& scratch = Scratch();
    if (!scratch.workspace) {
      std::string folder = NewScratchFolder();
      if (folder.empty()) return ReportFailure(kFileReadWriteError, IID_ISelectionWorkspaceProvider, u"no folder");
      std::unique_ptr<SqliteDatabase> database;
      HRESULT hr = SqliteDatabase::Create(Utf8ToUtf16(folder + "/selections.geodatabase"),
                                          IID_ISelectionWorkspaceProvider, &database);
      InterfacePtr<IWorkspace> opened;
      if (SUCCEEDED(hr))
        hr = SqliteWorkspace::Open(std::move(database), nullptr, nullptr, IID_ISelectionWorkspaceProvider,
                                   opened.Reset());
      // The record is still empty here, so a later call starts over with a new folder. The
      // error_code overload keeps a failed removal from throwing or replacing hr.
      if (FAILED(hr)) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return hr;
      }
      scratch.folder = std::move(folder);
      scratch.workspace = std::move(opened);
    }
    *workspace = scratch.workspace.Get();
    (*workspace)->AddRef();
    return S_OK;
  });
}

void SelectionWorkspaceProvider::RemoveScratchGeodatabase() noexcept {
  ScratchGeodatabase& scratch = Scratch();
  if (scratch.folder.empty()) return;
  // Released before the removal, because an open workspace keeps its database file in use.
  scratch.workspace = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(scratch.folder, ignored);
  // The empty name makes a repeated call return early.
  scratch.folder.clear();
}
