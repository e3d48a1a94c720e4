#include "module/module_entry.h"

#include <cstdlib>
#include <string>

#include "com/module.h"
#include "com/object_map.h"
#include "com/registration.h"
#include "geometry/geometry_classes.h"
#include "logicalnet/logicalnet_classes.h"
#include "nameexpander/nameexpander_classes.h"
#include "datatransfer/datatransfer_classes.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "module/object_map_rows.h"
#include "ole/platform_factory.h"
#include "ole/ole_classes.h"
#include "qrbase/qrbase.h"
#include "statistics/statistics_classes.h"
#include "system/debug.h"
#include "system/locale.h"
#include "system/module.h"
#include "topology/feature_adapter.h"
#include "topology/topology_graph.h"
#include "wendle/wendle_classes.h"
#include "xmldom/xmldom_classes.h"

// The per-class edit session (editing/edit_session.h).
ComObjectBase* CreateEditSession(IUnknown* outer);
// The workspace's replica cache (editing/workspace_replica_store.h).
ComObjectBase* CreateWorkspaceReplicaStore(IUnknown* outer);

namespace {

bool g_runTimeLibrariesStarted = false;

// The edit session under its second class ID, which the classes of a workspace without system
// tables create: the same class, which picks its variant from the workspace itself.
IUnknown* MakeEditSessionPeer() {
  ComObjectBase* made = CreateEditSession(nullptr);
  return made ? made->InnerUnknown() : nullptr;
}

// The replica store that the workspace base makes by class ID: a helper of the library, not a class
// of the object map.
IUnknown* MakeWorkspaceReplicaStore() {
  ComObjectBase* made = CreateWorkspaceReplicaStore(nullptr);
  return made ? made->InnerUnknown() : nullptr;
}

void ProcessAttach(HINSTANCE instance) {
  // The stand-ins whose classes the library creates by class ID, each after those it builds on;
  // their entries are revoked when they unload, after the object map's.
  RegisterOleClasses();
  RegisterWendleClasses();
  RegisterGeometryClasses();
  RegisterStatisticsClasses();
  RegisterLogicalNetClasses();
  RegisterNameExpanderClasses();
  RegisterDataTransferClasses();
  RegisterXmlDomClasses();
  BuildObjectMap(ObjectMapRows());
  // Built on the first load; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory editSessionPeer(CLSID_EditSessionPeer, MakeEditSessionPeer);
  static const ole::PlatformFactory replicaStore(CLSID_WorkspaceReplicaStore, MakeWorkspaceReplicaStore);
  std::atexit(ClearObjectMap);  // runs after the detach below, which is registered later
  AttachModuleValues(instance);
  OutputDebugStringW(u"Kestrum.DLL Initializing!\n");
}

void ProcessDetach() {
  ReleaseFeatureAdapter();  // the engine's curve registry and scratch points
  TopologyGraph::ReleaseSharedScratchLine();  // the edge directions' scratch line
  featendC();
  DetachModuleValues();
  OutputDebugStringW(u"Kestrum.DLL Terminating!\n");
}

BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) ProcessAttach(instance);
  if (reason == DLL_PROCESS_DETACH) ProcessDetach();
  return TRUE;
}

// Starts the platform's run-time libraries, once per process, failure included. The numeric locale's
// name is kept across the start and set back unless it was "C".
void StartRunTimeLibraries() {
  if (g_runTimeLibrariesStarted) return;
  const std::u16string savedLocale = _wsetlocale(LC_NUMERIC, nullptr);
  if (!baseinitNoExceptionC() || !featinitC()) OutputDebugStringW(u"Failed to initialize Tessary libraries\n");
  if (savedLocale != u"C") _wsetlocale(LC_NUMERIC, savedLocale.c_str());
  g_runTimeLibrariesStarted = true;
}

}  // namespace

KES_DLL_ENTRY(DllMain)

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  StartRunTimeLibraries();
  return ObjectMapGetClassObject(clsid, iid, out);
}

HRESULT DllCanUnloadNow() { return ObjectMapCanUnload(); }

HRESULT DllRegisterServer() { return RegisterServerClasses(ModuleObjectMap()); }

HRESULT DllUnregisterServer() { return UnregisterServerClasses(ModuleObjectMap()); }
