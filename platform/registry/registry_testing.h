// Test hooks of the registry (registry.h). Tests call them to switch the registry file between
// cases and to check that code under test closes the keys it opens. Not for production code.
// Thread rule as the registry functions: any thread, serialised with them.
#pragma once

#include <cstddef>

// Closes the registry file and forgets every open handle (they answer ERROR_INVALID_HANDLE from
// now on). The next registry call opens the file again, reading KESTRUM_REGISTRY at that time.
void RegistryResetForTesting();

// The number of handles opened and not yet closed (the predefined roots are not counted).
size_t RegistryOpenHandleCountForTesting();
