// PlatformObject: the reference count and interface table of the platform stand-ins' own objects
// (error information, streams, the UID object, geometries, class factories, ...). The library's
// classes use the object base of src/com instead; this one has no aggregation and no module count.
// Both answer QueryInterface from the same kind of list (ole/interface_list.h).
//
//   class MemoryBlobStream : public PlatformObject<MemoryBlobStream, IStream, IMemoryBlobStream,
//                                                  Via<ISequentialStream, IStream>> {...};
//   IStream* s = PlatformObject<...>::Create<MemoryBlobStream>(...);   // count 1, owned by the caller
//
// The list is asked in order after IUnknown, which is answered through the first entry (an
// interface, not a Via entry). Base interfaces of listed interfaces (IStream : ISequentialStream)
// are listed as `Via` entries. Counts change by interlocked operations; an object belongs to the
// thread that uses it.
#pragma once

#include <new>
#include <utility>

#include "ole/interface_list.h"
#include "ole/unknown.h"

template <class Derived, class First, class... Rest>
class PlatformObject : public First, public ole::EntryBase<Rest>::type... {
 public:
  // E_POINTER for a null out-pointer; S_OK with a new reference for IUnknown and the listed
  // interfaces; else E_NOINTERFACE with *out null.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? static_cast<IUnknown*>(static_cast<First*>(this)) : FindInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  // Deletes the object when the count reaches 0.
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

  PlatformObject(const PlatformObject&) = delete;
  PlatformObject& operator=(const PlatformObject&) = delete;

 protected:
  PlatformObject() = default;
  virtual ~PlatformObject() = default;

  // The interface table: interface `iid` as a pointer into this object, or null; adds no
  // reference. Answers from the list; a class built on a PlatformObject class that adds interfaces
  // of its own extends it.
  virtual void* FindInterface(REFIID iid) noexcept {
    return ole::FindEntry<First, Rest...>(static_cast<Derived*>(this), iid);
  }
  // The count as it stands, for an object whose holds depend on who holds it.
  LONG References() const noexcept { return refs_; }

 private:
  LONG refs_ = 1;
};
