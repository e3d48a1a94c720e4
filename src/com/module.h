// The module's life from load to unload, and the module-wide values the rest of the library reads.
//
// When libkestrum loads, its entry hook (module.cpp) builds the object map and enters its classes in
// the class table, reads the user's language and the right-to-left switches, records the module's
// own image handle and chooses the resource module from which every resource string is loaded; the
// first class-object request starts the product's run-time libraries once; at unload the feature
// run-time library is ended, the resource module freed and the object map cleared. The module may be
// unloaded when ModuleObjectCount (live objects plus server locks) is 0.
//
// The values are written only while the library loads and unloads; reading them is thread-safe.
// ModuleObjectCount changes by interlocked operations only. The first class-object request of a
// process must not be made from two threads at once.
#pragma once

#include "ole/unknown.h"

// This module's own image handle, recorded at load. Registration takes the module's file path from it.
HINSTANCE ModuleInstance();
// The module from which every resource string of the library is loaded: the localised resource
// module "ResKestrum.dll" (the data file ResKestrum.res beside libkestrum) or ModuleInstance().
HMODULE GetResourceModule();

// The user's primary language (GetUserDefaultLangID & 0x3FF), read at load: 9 English, 1 Arabic,
// 13 Hebrew, ...
LANGID UserLanguage();
// True only for Arabic and Hebrew users who have not switched right-to-left off (VORN_RTL "false").
bool RightToLeft();
// True only when RightToLeft() and the right-to-left user interface is switched on (VORN_RTLUI
// present and not "false").
bool RightToLeftUI();

// The language settings that decide the resource module, as the load computes them.
struct LanguageSettings {
  LANGID userLanguage;
  bool rightToLeft;
  bool rightToLeftUI;
};
// The settings for the user's default language ID `langId` and the values of VORN_RTL and VORN_RTLUI
// (null when a variable is not set).
LanguageSettings ComputeLanguageSettings(LANGID langId, const char16_t* rightToLeftValue,
                                         const char16_t* rightToLeftUIValue);
// True when the localised resource module is to be loaded: the language is not English, and not
// Arabic or Hebrew without a right-to-left user interface.
bool WantsResourceModule(const LanguageSettings& settings);

// Live COM objects of the library plus outstanding server locks.
LONG ModuleObjectCount();
// Interlocked +1 and -1 of ModuleObjectCount: the object base's constructor and destructor, and
// IClassFactory::LockServer.
void IncrementModuleObjectCount();
void DecrementModuleObjectCount();

// The class object of `clsid` asked for `iid` (IUnknown, IClassFactory, or ISingletonRelease of a
// shared class), from the object map. The first call starts the run-time libraries (once per process,
// also when that fails). S_OK with a new reference; CLASS_E_CLASSNOTAVAILABLE for a class the map
// lacks; E_NOINTERFACE; E_POINTER for a null out-pointer. *out is null on failure.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// Releases the shared instances that only their factory and the global interface table still hold,
// then answers S_OK when ModuleObjectCount is 0, else S_FALSE.
HRESULT DllCanUnloadNow();
