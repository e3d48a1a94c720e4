// NetworkFeatureDoubles: the rows of network feature classes made under their class IDs
// (SimpleJunctionFeature, SimpleEdgeFeature) by a stand-in factory that makes plain features
// (CLSID_Feature), so that a test can create, store and read the features of a junction or edge class
// without the network taking part; UseRealJunctions and UseRealEdges give a class ID back to the real
// network feature. Registered for the holder's lifetime as shadow registrations (they hide a
// real registration and give it back when revoked). The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "com/class_ids.h"
#include "interfaces/com.h"
#include "ole/object_creation.h"

namespace test_support {

class NetworkFeatureDoubles final {
 public:
  NetworkFeatureDoubles() {
    EXPECT_EQ(CoRegisterClassObject(CLSID_SimpleJunctionFeature, &factory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW,
                                    &junctionCookie_),
              S_OK);
    EXPECT_EQ(CoRegisterClassObject(CLSID_SimpleEdgeFeature, &factory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW,
                                    &edgeCookie_),
              S_OK);
  }
  ~NetworkFeatureDoubles() {
    if (edgeCookie_) {
      EXPECT_EQ(CoRevokeClassObject(edgeCookie_), S_OK);
    }
    if (junctionCookie_) {
      EXPECT_EQ(CoRevokeClassObject(junctionCookie_), S_OK);
    }
  }
  // Gives the junction class ID back to the real SimpleJunctionFeature (edges stay doubles).
  void UseRealJunctions() {
    if (junctionCookie_) {
      EXPECT_EQ(CoRevokeClassObject(std::exchange(junctionCookie_, 0)), S_OK);
    }
  }
  // Gives the edge class ID back to the real SimpleEdgeFeature.
  void UseRealEdges() {
    if (edgeCookie_) {
      EXPECT_EQ(CoRevokeClassObject(std::exchange(edgeCookie_, 0)), S_OK);
    }
  }
  NetworkFeatureDoubles(const NetworkFeatureDoubles&) = delete;
  NetworkFeatureDoubles& operator=(const NetworkFeatureDoubles&) = delete;

 private:
  // Makes a plain feature (aggregated as asked) for either class ID. Not counted: it lives in the
  // holder.
  class PlainFeatureFactory final : public IClassFactory {
   public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      return CoCreateInstance(CLSID_Feature, outer, CLSCTX_INPROC_SERVER, iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
  };

  PlainFeatureFactory factory_;
  DWORD junctionCookie_ = 0;
  DWORD edgeCookie_ = 0;
};

}  // namespace test_support
