// The module's compiled-in string table: every resource string of the library by its ID (the error
// messages and the other texts), attached to the library's own image when it loads. A localised
// resource module (ResKestrum.res) carries the same IDs; GetResourceModule() says which one serves.
// Read-only after load; any thread may read it.
#pragma once

#include <span>

#include "system/module.h"

// The whole table: the error messages (ErrorMessageStrings) and the module's other strings, each ID
// once, built on first use.
std::span<const ModuleString> ModuleStringTable();

// The error manager's messages by message ID, defined beside its table (error_message_table.cpp).
std::span<const ModuleString> ErrorMessageStrings();
