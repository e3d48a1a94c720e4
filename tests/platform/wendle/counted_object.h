// CountedObject: an element for the tests of the object collections. It counts the references a
// collection takes and gives back, and is never destroyed by them (the test owns it), so a test can
// compare each count with its model after every step and check that nothing stays held at the end.
#pragma once

#include "ole/unknown.h"

namespace test_support {

class CountedObject final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++references); }
  ULONG Release() override { return ULONG(--references); }
  long references = 0;
};

}  // namespace test_support
