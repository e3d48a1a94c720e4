// The per-user geodatabase settings and their built-in defaults: value name, default, registry value
// type (4, a 32-bit number). Read and written under the geodatabase settings key by the dictionary.
// Constant data.
#pragma once

#include "ole/types.h"

struct GeodatabaseSettingDefault {
  const OLECHAR* name;
  DWORD value;
  DWORD type;
};

inline constexpr GeodatabaseSettingDefault GeodatabaseSettingsDefaults[] = {
    {u"EnumSystemTables", 0, 4},
    {u"SelectionThreshold", 100, 4},
    {u"UndoRedoSize", 30, 4},
};
