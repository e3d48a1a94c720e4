// GuardOutOfMemory keeps C++ exceptions from crossing an interface: the allocation failures that can
// escape the library's code (std::bad_alloc from the standard containers, the char* exhaustion
// exception of the container templates) become E_OUTOFMEMORY, reported through ReportError. Any
// operation that allocates may wrap its body in it; it keeps no state. (Creations go through
// NewComObject, which answers null for the same failures.)
#pragma once

#include <new>

#include "com/error_manager.h"

// The body's HRESULT, or E_OUTOFMEMORY (reported against `failingInterface`) when it ran out of memory.
// What the body changed before it failed stays changed; bodies order their work so that it is harmless.
template <class Body>
HRESULT GuardOutOfMemory(const IID& failingInterface, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (char*) {  // a container template found its storage exhausted
  }
  return ReportError(E_OUTOFMEMORY, &failingInterface, nullptr);
}

