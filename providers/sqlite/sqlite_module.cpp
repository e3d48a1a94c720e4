// The provider module's entry: while kes_sqlite loads it enters its workspace factory (with the
// factory's ProgIDs), its lock-file manager, its name-validation helper and its scratch-workspace
// provider in the class table, and when it unloads it revokes the entries again (and removes the
// scratch geodatabase), before anything their objects use is torn down.
// On load it also registers the factory in the workspace-factory category when the registry does
// not list it there yet (workspace names loaded from streams create only factories listed there).
#include <optional>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "common/workspace_factory_parts.h"
#include "ole/object_creation.h"
#include "ole/platform_factory.h"
#include "sqlite/name_validation_helper.h"
#include "sqlite/schema_lock_file.h"
#include "sqlite/selection_workspace_provider.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/module.h"

namespace {

// A new object of one of the module's creatable classes, or null.
template <class T>
IUnknown* MakeObject() {
  T* made = NewComObject<T>(nullptr);
  return made ? made->InnerUnknown() : nullptr;
}

// The class-table entries, present from attach to detach.
std::optional<ole::PlatformFactory>& FactoryEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}
std::optional<ole::PlatformFactory>& LockFileEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}
std::optional<ole::PlatformFactory>& NameValidationEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}
std::optional<ole::PlatformFactory>& SelectionWorkspaceEntry() {
  static std::optional<ole::PlatformFactory> entry;
  return entry;
}

BOOL DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    FactoryEntry().emplace(CLSID_SqliteWorkspaceFactory, MakeObject<SqliteWorkspaceFactory>);
    ole::SetClassProgID(CLSID_SqliteWorkspaceFactory, u"Kestrum.SqliteWorkspaceFactory.1",
                        u"Kestrum.SqliteWorkspaceFactory");
    LockFileEntry().emplace(CLSID_SchemaLockFileClass, MakeObject<SchemaLockFileClass>);
    NameValidationEntry().emplace(CLSID_NameValidationHelper, MakeObject<NameValidationHelper>);
    SelectionWorkspaceEntry().emplace(CLSID_SelectionWorkspaceProvider, MakeObject<SelectionWorkspaceProvider>);
    EnterWorkspaceFactoryCategory(CLSID_SqliteWorkspaceFactory);
  }
  if (reason == DLL_PROCESS_DETACH) {
    SelectionWorkspaceEntry().reset();
    SelectionWorkspaceProvider::RemoveScratchGeodatabase();
    NameValidationEntry().reset();
    LockFileEntry().reset();
    FactoryEntry().reset();
  }
  return TRUE;
}

}  // namespace

KES_DLL_ENTRY(DllMain)
