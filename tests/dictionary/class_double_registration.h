// ClassDoubleRegistration: a test double made by class ID. For its lifetime it is the class table's
// factory of `Double` objects under the class ID it was given (registered on construction with
// KES_REGCLS_SHADOW, so it shadows the library's own class of that ID; revoked on destruction, which
// lets the library's class serve again), so that code making that class gets a new `Double` (default-constructed, handed
// out with its count of 1 as the asked interface). `Double` answers QueryInterface and frees itself
// on its last Release. Lives on a test or fixture; the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "ole/object_creation.h"

namespace dictionary_test {

template <class Double>
class ClassDoubleRegistration final : public IClassFactory {
 public:
  explicit ClassDoubleRegistration(REFCLSID classId) {
    EXPECT_EQ(CoRegisterClassObject(classId, this, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &cookie_), S_OK);
  }
  ~ClassDoubleRegistration() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
  ClassDoubleRegistration(const ClassDoubleRegistration&) = delete;
  ClassDoubleRegistration& operator=(const ClassDoubleRegistration&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new Double;
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  DWORD cookie_ = 0;
};

}  // namespace dictionary_test
