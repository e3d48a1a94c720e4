// The registry key under which topologies read their settings (the generated-error limit, the
// dirty-area vertex count, the validation cells' partitioning).
#pragma once

#include "ole/types.h"

inline constexpr const OLECHAR* kTopologySettingsKey = u"Software\\VORN\\Geodatabase\\Topology";
