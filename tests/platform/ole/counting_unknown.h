// CountingUnknown: an object fake for tests that check who holds references. It lives on the test's
// stack, counts AddRef and Release without ever deleting itself, and answers IUnknown and, when
// built so, IDispatch. `refs` starts at 1, the test's own reference.
#pragma once

#include "ole/dispatch.h"

struct CountingUnknown : IDispatch {
  explicit CountingUnknown(bool answersDispatch = true) : answersDispatch(answersDispatch) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && !(answersDispatch && iid == IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  ULONG Release() override { return ULONG(--refs); }

  LONG refs = 1;
  bool answersDispatch;
};
