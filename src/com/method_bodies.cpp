/*
 * Turns server locks into module object counts and supplies a fixed failure answer.
 */
#include "com/method_bodies.h"

#include "com/module.h"

HRESULT ReturnFailure(const void*) { return E_FAIL; }

HRESULT LockServer(BOOL lock) noexcept {
  if (lock)
    IncrementModuleObjectCount();
  else
    DecrementModuleObjectCount();
  return S_OK;
}
