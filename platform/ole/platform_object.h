// PlatformObject: the reference count and interface table of the platform stand-ins' own objects
// (error information, streams, the UID object, ...). The library's classes use the object base of
// src/com instead; this one has no aggregation and no module count.
//
//   class MemoryBlobStream : public PlatformObject<MemoryBlobStream, IStream, IMemoryBlobStream> {...};
//   IStream* s = PlatformObject<...>::Create<MemoryBlobStream>(...);   // count 1, owned by the caller
//
// Interfaces whose bases are interfaces too (IStream : ISequentialStream) list the bases through
// `ExtraInterface`.
#pragma once

#include <new>
#include <utility>

#include "ole/unknown.h"

template <class Derived, class First, class... Rest>
class PlatformObject : public First, public Rest... {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown)
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    else if (!(*out = Find<First, Rest...>(iid)))
      *out = static_cast<Derived*>(this)->ExtraInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(n);
  }

  // A new object with one reference, owned by the caller; null when memory runs out.
  template <class... Args>
  static Derived* Create(Args&&... args) {
    return new (std::nothrow) Derived(std::forward<Args>(args)...);
  }

  // Further interface IDs the object answers (base interfaces of the listed ones); null for none.
  // A derived class hides it with its own public ExtraInterface.
  void* ExtraInterface(REFIID) { return nullptr; }

  PlatformObject(const PlatformObject&) = delete;
  PlatformObject& operator=(const PlatformObject&) = delete;

 protected:
  PlatformObject() = default;
  virtual ~PlatformObject() = default;

 private:
  template <class I, class... More>
  void* Find(REFIID iid) {
    if (iid == uuidof<I>()) return static_cast<I*>(static_cast<Derived*>(this));
    if constexpr (sizeof...(More) > 0) return Find<More...>(iid);
    return nullptr;
  }

  LONG refs_ = 1;
};
