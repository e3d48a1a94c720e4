/*
 * Keeps one g_module record for the whole library, with the object count beside it. Attaching
 * works out the language settings first, because they decide whether a separate resource file is
 * tried; the image itself serves when it is not wanted or does not load. Detaching gives that file
 * back. The accessors read the record without a lock, so they depend on attach having finished.
 */
#include "com/module.h"

#include <optional>
#include <string>

#include "com/string_table.h"
#include "system/environment.h"
#include "system/language.h"
#include "system/module.h"
#include "system/text.h"

namespace {

// The resource module's file, looked up beside libkestrum only.
constexpr char16_t kResourceModuleFile[] = u"ResKestrum.res";
// The longest module path the resource look-up accepts, in UTF-16 units.
constexpr DWORD kLongestModulePath = 32768;

struct ModuleState {
  HINSTANCE instance = nullptr;
  HMODULE resourceModule = nullptr;
  LanguageSettings language{LANG_ENGLISH, false, false};
};

ModuleState g_module;
LONG g_moduleObjectCount = 0;

// True when the variable is set to something other than "false" in any case.
bool SwitchedOn(const char16_t* value) { return value && _wcsicmp(value, u"false") != 0; }

LanguageSettings ReadLanguageSettings() {
  // Both optionals own the text that the call below sees as bare pointers, so they must stay named
  // locals until it returns.
  const std::optional<std::u16string> rtl = GetEnvironmentVariableW(kRightToLeftVariable);
  const std::optional<std::u16string> rtlUI = GetEnvironmentVariableW(kRightToLeftUIVariable);
  return ComputeLanguageSettings(GetUserDefaultLangID(), rtl ? rtl->c_str() : nullptr,
                                 rtlUI ? rtlUI->c_str() : nullptr);
}

// The localised resource module, loaded as data from the folder of this module by full path; null
// when the path is unknown or the file is missing or malformed.
HMODULE LoadResourceModule(HINSTANCE instance) {
  std::u16string path(kLongestModulePath, u'\0');
  const DWORD length = GetModuleFileNameW(instance, path.data(), kLongestModulePath);
  // A full buffer means the path was cut short, so that length is refused like the zero of a
  // failed call.
  if (length == 0 || length >= kLongestModulePath) return nullptr;
  path.resize(length);
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return nullptr;
  // Keeps the slash and replaces all after it: "/opt/lib/libkestrum.so" has its last slash at 8,
  // which gives "/opt/lib/ResKestrum.res".
  path.replace(slash + 1, std::u16string::npos, kResourceModuleFile);
  return LoadLibraryW(path.c_str());
}

}  // namespace

void AttachModuleValues(HINSTANCE instance) {
  g_module.language = ReadLanguageSettings();
  g_module.instance = instance;
  const std::span<const ModuleString> strings = ModuleStringTable();
  RegisterModuleStrings(instance, strings.data(), strings.size());
  // The image is set first, so a failed load below still leaves a usable resource module.
  g_module.resourceModule = instance;
  if (WantsResourceModule(g_module.language)) {
    if (HMODULE resources = LoadResourceModule(instance)) g_module.resourceModule = resources;
  }
}

void DetachModuleValues() {
  // A handle that differs from the image is the sign that a load succeeded and is owed a
  // FreeLibrary. Resetting it afterwards makes a repeated detach free nothing.
  if (g_module.resourceModule != g_module.instance) FreeLibrary(g_module.resourceModule);
  g_module.resourceModule = g_module.instance;
  RegisterModuleStrings(g_module.instance, nullptr, 0);
}

HINSTANCE ModuleInstance() { return g_module.instance; }
HMODULE GetResourceModule() { return g_module.resourceModule; }
LANGID UserLanguage() { return g_module.language.userLanguage; }
bool RightToLeft() { return g_module.language.rightToLeft; }
bool RightToLeftUI() { return g_module.language.rightToLeftUI; }

LanguageSettings ComputeLanguageSettings(LANGID langId, const char16_t* rightToLeftValue,
                                         const char16_t* rightToLeftUIValue) {
  // The mask drops the sublanguage: 0x0401 becomes 1, Arabic, and 0x040D becomes 13, Hebrew.
  LanguageSettings settings{static_cast<LANGID>(langId & 0x3FF), false, false};
  const bool rightToLeftLanguage = settings.userLanguage == LANG_HEBREW || settings.userLanguage == LANG_ARABIC;
  // An unset variable leaves right-to-left on here but leaves the user interface switch off below,
  // because SwitchedOn is false for null. Any text other than "false" counts as on, even "0".
  settings.rightToLeft = rightToLeftLanguage && (!rightToLeftValue || SwitchedOn(rightToLeftValue));
  settings.rightToLeftUI = settings.rightToLeft && SwitchedOn(rightToLeftUIValue);
  return settings;
}

bool WantsResourceModule(const LanguageSettings& settings) {
  if (settings.userLanguage == LANG_ENGLISH) return false;
  const bool rightToLeftLanguage = settings.userLanguage == LANG_HEBREW || settings.userLanguage == LANG_ARABIC;
  // Arabic with neither variable set has rightToLeftUI false, so it stays with the image's own
  // strings; French, 12, gets the localised module.
  return !(rightToLeftLanguage && !settings.rightToLeftUI);
}

LONG ModuleObjectCount() { return __atomic_load_n(&g_moduleObjectCount, __ATOMIC_SEQ_CST); }
void IncrementModuleObjectCount() { InterlockedIncrement(&g_moduleObjectCount); }
void DecrementModuleObjectCount() { InterlockedDecrement(&g_moduleObjectCount); }
