// GuardOutOfMemory and NewComObjectWithContainers keep C++ exceptions from crossing an interface:
// the allocation failures that can escape the library's code (std::bad_alloc from the standard
// containers, the char* exhaustion exception of the container templates of src/com) become
// E_OUTOFMEMORY or a null object. Any code of this folder may wrap an operation or a creation that
// allocates; they keep no state.
#pragma once

#include <new>
#include <utility>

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

// NewComObject for a class whose constructor builds a container template of src/com (which reports
// an exhausted heap with its char* exception rather than std::bad_alloc): null when memory runs out.
template <class T, class... Args>
T* NewComObjectWithContainers(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
  } catch (char*) {
  }
  return nullptr;
}
