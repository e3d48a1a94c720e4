// WeakLink: an IWeakLink to an object it holds no reference to. The object that makes one clears it
// before it goes (Clear); a link made for an object without IWeakLinkSource (WeakLinkTo) is never
// cleared: whoever linked that object keeps it alive while it is linked. Not copyable. One thread.
#pragma once

#include "com/object_base.h"
#include "interfaces/classes.h"

class WeakLink final : public ComObject<IWeakLink> {
 public:
  // A link to `object` (not referenced); made with NewComObject.
  explicit WeakLink(IUnknown* object) : ComObjectOn(nullptr), object_(object) {}

  // IWeakLink.
  HRESULT Resolve(IUnknown** object) override;

  // From now on the link answers S_FALSE.
  void Clear() noexcept { object_ = nullptr; }

  WeakLink(const WeakLink&) = delete;
  WeakLink& operator=(const WeakLink&) = delete;

 private:
  IUnknown* object_;  // not referenced: the object clears the link before it goes
};

// The weak link of `object`: its own (IWeakLinkSource) when it has one, else a new WeakLink that is
// never cleared; null for a null object. E_POINTER; E_OUTOFMEMORY.
HRESULT WeakLinkTo(IUnknown* object, IWeakLink** link) noexcept;
