// The module-wide values the rest of the library reads: the module's own image handle, the user's
// language and right-to-left switches, the resource module from which every resource string is
// loaded, and the count of live objects and server locks.
//
// The module's entry hook (the module layer above every subsystem) attaches the values while
// libkestrum loads (AttachModuleValues) and releases them at unload (DetachModuleValues); the
// module may be unloaded when ModuleObjectCount (live objects plus server locks) is 0.
//
// The values are written only while the library loads and unloads; reading them is thread-safe.
// ModuleObjectCount changes by interlocked operations only.
#pragma once

#include "ole/unknown.h"

// Reads the user's language and the right-to-left switches, records `instance` as the module's image
// handle, attaches the compiled-in string table to it and chooses the resource module: the localised
// one when the language wants it and its file loads, else the image itself. Run once at load.
void AttachModuleValues(HINSTANCE instance);
// Frees a localised resource module (GetResourceModule answers ModuleInstance() again) and detaches
// the string table from the image. Run once at unload.
void DetachModuleValues();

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
