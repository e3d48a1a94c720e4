// Geodatabase files for tests and benchmarks: made and opened through the SQLite provider's
// workspace factory, reached by class ID through the class table as any client reaches it. The
// steps answer the factory's HRESULTs for callers that check them; ScratchGeodatabase does all of
// them in a temporary folder of its own, for callers that only need a workspace. A program using
// these links kes_sqlite, so that the provider registers its factory when it loads.
#pragma once

#include <string>

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/text.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"

namespace test_support {

// The provider's workspace factory; empty when it cannot be made.
inline InterfacePtr<IWorkspaceProviderFactory> NewSqliteFactory() {
  return InterfacePtr<IWorkspaceProviderFactory>::ConstructCreate(CLSID_SqliteWorkspaceFactory, nullptr,
                                                                  CLSCTX_INPROC_SERVER);
}

// The geodatabase file at `path` opened as a workspace of its own, which no open hands out
// (SqliteWorkspaceFactory::OpenSeparately): a second connection to a file already open, as another
// program would have it. The factory's answer; E_FAIL when no factory can be made.
inline HRESULT OpenSeparateWorkspace(const std::u16string& path, IWorkspace** workspace) {
  auto factory = NewSqliteFactory();
  auto* provider = dynamic_cast<SqliteWorkspaceFactory*>(factory.Get());
  return provider ? provider->OpenSeparately(BString(path.c_str()), workspace) : E_FAIL;
}

// Creates the geodatabase file `name` in the folder `folder`: the factory's answer.
inline HRESULT CreateGeodatabase(IWorkspaceProviderFactory* factory, const std::string& folder, const std::string& name) {
  return factory->Create(BString(Utf8ToUtf16(folder).c_str()), BString(Utf8ToUtf16(name).c_str()), nullptr, nullptr);
}

// A new geodatabase file `name` in a fresh temporary folder, opened; the folder and the file go with
// it. `workspace` is empty when a step failed.
struct ScratchGeodatabase {
  explicit ScratchGeodatabase(const std::string& name = "test.geodatabase") : file(folder.path() + "/" + name) {
    auto factory = NewSqliteFactory();
    if (factory && SUCCEEDED(CreateGeodatabase(factory.Get(), folder.path(), name)))
      factory->OpenFromFile(BString(Utf8ToUtf16(file).c_str()), 0, workspace.Reset());
  }

  // Lets the workspace go and opens the file again, as a program starting afresh: true when it opened.
  bool Reopen() {
    workspace = nullptr;
    auto factory = NewSqliteFactory();
    return factory && SUCCEEDED(factory->OpenFromFile(BString(Utf8ToUtf16(file).c_str()), 0, workspace.Reset()));
  }

  // The workspace's table access; empty when there is no workspace.
  InterfacePtr<IWorkspaceTableAccess> Access() const {
    return InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  }

  TempFolder folder;
  std::string file;  // the geodatabase file's path
  InterfacePtr<IWorkspace> workspace;
};

}  // namespace test_support
