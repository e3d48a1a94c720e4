// Fakes shared by the OLE service tests: an object that knows its class and counts its live
// instances, and a class factory that makes it and remembers what it was asked.
#pragma once

#include <atomic>

#include "ole/guid.h"
#include "ole/platform_object.h"
#include "ole/stream.h"

namespace ole_test {

// The reference count of `object` as it stands.
inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

inline GUID NewGuid() {
  GUID g{};
  CoCreateGuid(&g);
  return g;
}

// Answers IPersist with the class it was made for; *live counts the instances alive.
class FakeObject : public PlatformObject<FakeObject, IPersist> {
 public:
  FakeObject(REFCLSID clsid, std::atomic<int>* live) : clsid_(clsid), live_(live) { ++*live_; }
  ~FakeObject() override { --*live_; }
  HRESULT GetClassID(CLSID* out) override {
    *out = clsid_;
    return S_OK;
  }

 private:
  CLSID clsid_;
  std::atomic<int>* live_;
};

// Makes FakeObjects of `clsid`, counted in `counter` when given (it may then outlive the factory),
// else in its own `live`; refuses an outer object unless IUnknown is asked, as a factory of an
// aggregatable class does (the object made then ignores the outer).
class FakeFactory : public PlatformObject<FakeFactory, IClassFactory> {
 public:
  explicit FakeFactory(REFCLSID clsid, std::atomic<int>* counter = nullptr)
      : clsid(clsid), live(counter ? *counter : ownLive) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    lastOuter = outer;
    *out = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    FakeObject* object = FakeObject::Create(clsid, &live);
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  const CLSID clsid;
  std::atomic<IUnknown*> lastOuter{nullptr};
  std::atomic<int> ownLive{0};
  std::atomic<int>& live;
};

}  // namespace ole_test
