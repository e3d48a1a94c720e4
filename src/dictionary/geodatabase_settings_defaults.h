// The per-user geodatabase settings: where they live in the registry and the built-in default of
// each, walked in this order by the settings functions (geodatabase_settings.h). Constant data.
#pragma once

#include "registry/registry.h"

// The current user's key that holds the settings, one registry value per setting.
inline constexpr const OLECHAR* kGeodatabaseSettingsKey = u"Software\\VORN\\Geodatabase\\Settings";

// One setting: its registry value type (REG_DWORD or REG_SZ), its name (also the registry value's
// name) and its default, `number` for a REG_DWORD setting and `text` for a REG_SZ one.
struct GeodatabaseSettingDefault {
  DWORD type;
  const OLECHAR* name;
  DWORD number;
  const OLECHAR* text;
};

inline constexpr GeodatabaseSettingDefault kGeodatabaseSettingsDefaults[] = {
    {REG_DWORD, u"EnumSystemTables", 0, nullptr},
    {REG_DWORD, u"SelectionThreshold", 100, nullptr},
    {REG_DWORD, u"UndoRedoSize", 30, nullptr},
};
