// RefCount: the reference count of a COM object as its AddRef and Release report it.
#pragma once

#include "ole/unknown.h"

namespace test_support {

// The reference count of `object` as its AddRef and Release report it.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace test_support
