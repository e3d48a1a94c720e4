// A shared object that uses KES_DLL_ENTRY the way the library does: it writes to the debugger output
// and attaches its string table at load, and removes the table and writes again at unload.
#include "system/debug.h"
#include "system/module.h"

namespace {

HINSTANCE g_instance = nullptr;

const ModuleString kStrings[] = {{1, u"entry module string"}};

BOOL EntryMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    RegisterModuleStrings(instance, kStrings, 1);
    OutputDebugStringW(u"entry attach\n");
  } else if (reason == DLL_PROCESS_DETACH) {
    RegisterModuleStrings(instance, nullptr, 0);
    OutputDebugStringW(u"entry detach\n");
  }
  return TRUE;
}

}  // namespace

KES_DLL_ENTRY(EntryMain)

extern "C" HINSTANCE EntryModuleInstance() { return g_instance; }
