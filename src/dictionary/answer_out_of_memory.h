// AnswerOutOfMemory: how the dictionary's functions keep std::bad_alloc from leaving them. The
// dictionary raises no error information of its own, so running out of memory is answered as
// E_OUTOFMEMORY and nothing is reported. Stateless.
#pragma once

#include <new>

#include "ole/hresult.h"

// The body's HRESULT, or E_OUTOFMEMORY when it ran out of memory; what the body changed before
// stays changed.
template <class Body>
HRESULT AnswerOutOfMemory(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
