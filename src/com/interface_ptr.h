// InterfacePtr<I>: the library's smart pointer for one COM interface pointer. It holds nothing or
// exactly one counted reference, which it releases when it goes; it takes the room of a raw pointer,
// so it stands wherever a member, a local or an out-parameter slot holds an interface. Any code of
// the library creates them; no operation throws or reports through the error manager: failures
// come back as an HRESULT or an empty pointer. One InterfacePtr belongs to one thread at a time.
//
//   InterfacePtr<IRowFilter> filter;
//   hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER | ...);
//   hr = table->GetFilter(filter.Reset());        // a callee fills the emptied slot
//   InterfacePtr<IPersist> persist;
//   hr = persist.QueryFrom(filter);               // E_NOINTERFACE, and empty, when not answered
//
// A "source" of QueryFrom, ConstructQuery and the identity operations is a raw interface pointer,
// an InterfacePtr of any interface, or a pointer to one of the library's own objects (a class on
// ComObjectBase), which is asked through its controlling unknown. Calls through operator-> are not
// tested for null.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "com/object_base.h"
#include "ole/object_creation.h"
#include "wendle/create_instance.h"

template <class I>
class InterfacePtr;

namespace com_detail {

// The IUnknown through which a source is asked; null for a null source.
inline IUnknown* SourceUnknown(std::nullptr_t) noexcept { return nullptr; }
template <class S>
IUnknown* SourceUnknown(S* source) noexcept {
  if constexpr (std::is_base_of_v<ComObjectBase, S>)
    return source ? static_cast<const ComObjectBase*>(source)->OuterUnknown() : nullptr;
  else
    return source;
}
template <class J>
IUnknown* SourceUnknown(const InterfacePtr<J>& source) noexcept {
  return source.Get();
}

// The object identity of a source: its IUnknown's address, null for a null source or a failed query.
// The reference the query adds is given back at once; only the address is kept.
inline IUnknown* Identity(IUnknown* unknown) noexcept {
  if (!unknown) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return nullptr;
  identity->Release();
  return identity;
}

}  // namespace com_detail

template <class I>
class InterfacePtr {
 public:
  // Empty.
  InterfacePtr() noexcept = default;
  InterfacePtr(std::nullptr_t) noexcept {}  // NOLINT: implicit, an empty pointer where one is expected
  // Holds `pointer` with a reference of its own (AddRef); null gives an empty pointer.
  explicit InterfacePtr(I* pointer) noexcept : pointer_(pointer) { AddRef(); }
  InterfacePtr(const InterfacePtr& other) noexcept : pointer_(other.pointer_) { AddRef(); }
  InterfacePtr(InterfacePtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ~InterfacePtr() { Release(); }

  InterfacePtr& operator=(const InterfacePtr& other) noexcept { return Assign(other.pointer_); }
  InterfacePtr& operator=(InterfacePtr&& other) noexcept {
    if (this != &other) ReleaseHeld(std::exchange(pointer_, std::exchange(other.pointer_, nullptr)));
    return *this;
  }
  InterfacePtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  // A pointer holding the source's answer for I; empty when the source is null or lacks I.
  template <class Source>
  static InterfacePtr ConstructQuery(const Source& source) noexcept {
    InterfacePtr result;
    result.QueryFrom(source);
    return result;
  }
  // A pointer holding a new object's I, made as CreateInstance makes it; empty when that fails.
  static InterfacePtr ConstructCreate(REFCLSID clsid, IUnknown* outer, DWORD context) noexcept {
    InterfacePtr result;
    result.CreateInstance(clsid, outer, context);
    return result;
  }

  // The held pointer (no reference added); null when empty.
  I* Get() const noexcept { return pointer_; }
  I* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  // Releases the held reference, if any; the pointer is empty afterwards.
  void Release() noexcept { ReleaseHeld(std::exchange(pointer_, nullptr)); }
  // Releases as Release does, then hands out the emptied slot for a callee to fill with a new
  // reference (or null), which this pointer then owns.
  I** Reset() noexcept {
    Release();
    return &pointer_;
  }
  // Adds a reference to the held pointer, if any (for a caller that hands out a copy).
  void AddRef() noexcept {
    if (pointer_) pointer_->AddRef();
  }
  // Holds `pointer` (AddRef) instead; the old reference is released after the new one is taken.
  // Assigning the pointer already held changes nothing.
  InterfacePtr& Assign(I* pointer) noexcept {
    if (pointer != pointer_) {
      if (pointer) pointer->AddRef();
      ReleaseHeld(std::exchange(pointer_, pointer));
    }
    return *this;
  }
  // Takes over the reference carried by `pointer` (no AddRef); the old one is released.
  void Attach(I* pointer) noexcept { ReleaseHeld(std::exchange(pointer_, pointer)); }
  // Gives up the held reference to the caller; the pointer is empty afterwards.
  I* Detach() noexcept { return std::exchange(pointer_, nullptr); }

  // Holds the source's answer for I. Answers the QueryInterface result unchanged (success codes
  // other than S_OK included); E_NOINTERFACE for a null source. On failure the pointer is empty
  // (the old reference released); on success the old reference is released after the new one is
  // taken, so querying the object already held, or this very pointer, is safe.
  template <class Source>
  HRESULT QueryFrom(const Source& source) noexcept {
    IUnknown* unknown = com_detail::SourceUnknown(source);
    if (!unknown) {
      Release();
      return E_NOINTERFACE;
    }
    I* fresh = nullptr;
    const HRESULT hr = unknown->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&fresh));
    if (FAILED(hr)) {
      Release();
      return hr;
    }
    ReleaseHeld(std::exchange(pointer_, fresh));
    return hr;
  }

  // Holds I of a new object of `clsid`, made by WendleCreateInstance. The old reference is released
  // first, so a failure leaves the pointer empty. A context without CLSCTX_LOCAL_SERVER and
  // CLSCTX_REMOTE_SERVER creates I directly; otherwise the object is created as IUnknown, OleRun,
  // then asked for I, and the temporary reference is released. Answers the creation's, OleRun's or
  // the query's HRESULT.
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context) noexcept {
    Release();
    if ((context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) == 0)
      return WendleCreateInstance(clsid, outer, context, uuidof<I>(), reinterpret_cast<void**>(&pointer_));
    IUnknown* created = nullptr;
    HRESULT hr = WendleCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&created));
    if (FAILED(hr)) return hr;
    if (!created) return E_UNEXPECTED;
    hr = OleRun(created);
    if (SUCCEEDED(hr)) hr = created->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&pointer_));
    created->Release();
    return hr;
  }

  // Orders the objects designated by this pointer and by `operand` (a source): 0 when both are the
  // same COM object (their IUnknowns agree) or both are null, else -1 or 1 by identity address.
  // A failed IUnknown query of this side answers 1; of the operand, counts as null.
  template <class Operand>
  LONG CompareIdentity(const Operand& operand) const noexcept {
    IUnknown* mine = nullptr;
    if (pointer_) {
      mine = com_detail::Identity(pointer_);
      if (!mine) return 1;
    }
    IUnknown* theirs = com_detail::Identity(com_detail::SourceUnknown(operand));
    if (mine == theirs) return 0;
    return std::less<IUnknown*>()(mine, theirs) ? -1 : 1;
  }
  // True when both designate the same COM object. The very pointer held is equal without a query.
  template <class Operand>
  bool EqualIdentity(const Operand& operand) const noexcept {
    if constexpr (std::is_convertible_v<Operand, I*>)
      if (static_cast<I*>(operand) == pointer_) return true;
    return CompareIdentity(operand) == 0;
  }
  template <class Operand>
  bool NotEqualIdentity(const Operand& operand) const noexcept {
    return !EqualIdentity(operand);
  }

 private:
  static void ReleaseHeld(I* old) noexcept {
    if (old) old->Release();
  }

  I* pointer_ = nullptr;
};

// The smart pointer of an object's identity.
using UnknownRef = InterfacePtr<IUnknown>;

static_assert(sizeof(UnknownRef) == sizeof(IUnknown*), "an InterfacePtr takes the room of a raw pointer");
