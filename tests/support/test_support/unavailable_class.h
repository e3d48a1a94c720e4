// UnavailableClass: while it lives, the class table refuses to make objects of one class ID
// (CLASS_E_CLASSNOTAVAILABLE), as when the module serving it cannot be had: registered on
// construction with KES_REGCLS_SHADOW over the library's own class of that ID, revoked on
// destruction, which lets the library's class serve again. Lives on a test's stack; its thread.
#pragma once

#include <gtest/gtest.h>

#include "ole/object_creation.h"

namespace test_support {

class UnavailableClass final : public IClassFactory {
 public:
  explicit UnavailableClass(REFCLSID classId) {
    EXPECT_EQ(CoRegisterClassObject(classId, this, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &cookie_), S_OK);
  }
  ~UnavailableClass() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
  UnavailableClass(const UnavailableClass&) = delete;
  UnavailableClass& operator=(const UnavailableClass&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** out) override {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  DWORD cookie_ = 0;
};

}  // namespace test_support
