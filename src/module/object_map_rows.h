// The rows of the module's object map: every creatable class of the library's subsystems, with its
// factory kind and category. The module layer sits above all subsystem folders, so this is the one
// place that names the creation functions of every subsystem; the object map machinery (com/object_map.h)
// is handed the rows when the library loads (module_entry.cpp). Constant data; any thread may read it.
#pragma once

#include <span>

#include "com/object_map.h"

// The rows built so far, in the table order of ObjectMapOrder.
std::span<const ObjectMapRow> ObjectMapRows();
// The class names of the complete map (113 rows), in table order. The rows list holds those built so
// far, in this order; each later subsystem adds its rows at their places.
std::span<const OLECHAR* const> ObjectMapOrder();
