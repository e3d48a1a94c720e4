// The provider module's entry: while kes_postgres loads it enters its workspace factory (with the
// factory's ProgIDs) in the class table, and when it unloads it revokes the entry again. On load it
// also registers the factory in the workspace-factory category when the registry does not list it
// there yet (workspace names loaded from streams create only factories listed there).
#include <optional>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "common/workspace_factory_parts.h"
#include "ole/object_creation.h"
#include "ole/platform_factory.h"
#include "postgres/pg_workspace_factory.h"
#include "system/module.h"

namespace {

IUnknown* MakeFactory() {
  PgWorkspaceFactory* made = NewComObject<PgWorkspaceFactory>(nullptr);
  return made ? made->InnerUnknown() : nullptr;
}

// The class-table entry, present from attach to detach.
std::optional<ole::PlatformFactory>& FactoryEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}

BOOL DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    FactoryEntry().emplace(CLSID_PgWorkspaceFactory, MakeFactory);
    ole::SetClassProgID(CLSID_PgWorkspaceFactory, u"Kestrum.PostgresWorkspaceFactory.1",
                        u"Kestrum.PostgresWorkspaceFactory");
    EnterWorkspaceFactoryCategory(CLSID_PgWorkspaceFactory);
  }
  if (reason == DLL_PROCESS_DETACH) FactoryEntry().reset();
  return TRUE;
}

}  // namespace

KES_DLL_ENTRY(DllMain)
