// The provider module's entry: while kes_sqlite loads it enters its workspace factory in the class
// table, with the factory's ProgIDs, and when it unloads it revokes the entry again, before anything
// the factory's objects use is torn down.
#include <optional>

#include "ole/object_creation.h"
#include "ole/platform_factory.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/module.h"

namespace {

IUnknown* MakeSqliteWorkspaceFactory() {
  SqliteWorkspaceFactory* factory = NewComObject<SqliteWorkspaceFactory>(nullptr);
  return factory ? factory->InnerUnknown() : nullptr;
}

// The class-table entry, present from attach to detach.
std::optional<ole::PlatformFactory>& FactoryEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}

BOOL DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    FactoryEntry().emplace(CLSID_SqliteWorkspaceFactory, MakeSqliteWorkspaceFactory);
    ole::SetClassProgID(CLSID_SqliteWorkspaceFactory, u"Kestrum.SqliteWorkspaceFactory.1",
                        u"Kestrum.SqliteWorkspaceFactory");
  }
  if (reason == DLL_PROCESS_DETACH) FactoryEntry().reset();
  return TRUE;
}

}  // namespace

KES_DLL_ENTRY(DllMain)
