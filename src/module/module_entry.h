// The module's entry points: the functions libkestrum exports to the platform as a module, and the
// load and unload hook behind them (module_entry.cpp).
//
// While the library loads, the hook enters the classes of the platform stand-ins it creates by class
// ID in the class table (their registration functions, lowest first), builds the object map from its
// rows (object_map_rows.h) and enters it in the class table, then records the module's values
// (com/module.h: image handle, language, string table, resource module). At unload it ends the
// feature run-time library and releases the module's values; the object map is cleared after that,
// and the stand-ins' classes are revoked when the stand-ins themselves unload.
//
// DllGetClassObject starts the platform's run-time libraries on its first call; that first call of a
// process must not be made from two threads at once. The others may be called from any thread.
#pragma once

#include "ole/unknown.h"

// The class object of `clsid` asked for `iid` (IUnknown, IClassFactory, or ISingletonRelease of a
// shared class), from the object map. The first call starts the run-time libraries (once per process,
// also when that fails). S_OK with a new reference; CLASS_E_CLASSNOTAVAILABLE for a class the map
// lacks; E_NOINTERFACE; E_POINTER for a null out-pointer. *out is null on failure.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// Releases the shared instances that only their factory and the global interface table still hold,
// then answers S_OK when ModuleObjectCount is 0, else S_FALSE.
HRESULT DllCanUnloadNow();
// Registers every class of the module's map (RegisterServerClasses, com/registration.h): S_OK;
// SELFREG_E_CLASS; E_FAIL.
HRESULT DllRegisterServer();
// Removes the registration of every class of the module's map (UnregisterServerClasses): S_OK;
// SELFREG_E_CLASS; E_FAIL.
HRESULT DllUnregisterServer();
