// Interfaces of the library's COM framework (subsystem 1) that other modules may call.
#pragma once

#include "ole/unknown.h"

// Answered by the class factory of a class with one shared instance per process. The module asks
// it before it reports that it may unload.
KES_INTERFACE(ISingletonRelease, "02c40455-1aa3-4ab6-bc94-bff031434411");
struct ISingletonRelease : IUnknown {
  // Releases the shared instance (and its global-interface-table registration, which destroys it)
  // when only the factory and the table still hold it; otherwise changes nothing. Always S_OK.
  virtual HRESULT ReleaseSingletonIfUnused() = 0;
};
