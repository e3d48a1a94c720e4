// ArrayEnumerator<Enumerator>: a COM enumerator over a snapshot of interface pointers. An operation
// that hands out a set of objects (the rules of a class, the features a search found, the classes
// of a dataset) collects them in a BaseArray, makes the enumerator with Create and hands it out;
// the caller of Next receives each element with a reference of its own. The enumerator owns a copy
// of the array, one reference to each element (when asked to take them) and one to an optional
// owner object that it keeps alive; it releases them when its last reference goes. The snapshot
// never changes. It answers Enumerator and IUnknown (no ISupportErrorInfo); built on ComObjectBase,
// it counts in ModuleObjectCount. Apartment-bound like every object of the library.
//
//   BaseArray<IValidationRule*> rules;            // filled with counted references
//   HRESULT hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
//   ReleaseAll(rules);                             // the enumerator took references of its own
//
// Enumerator is an interface with Next(Element** out) and Reset() (src/interfaces/enumerators.h);
// the element type comes from Next and must be a complete interface type where Create is used.
#pragma once

#include <new>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"

namespace com_detail {
template <class NextOperation>
struct EnumeratorElement;
template <class Enumerator, class Element>
struct EnumeratorElement<HRESULT (Enumerator::*)(Element**)> {
  using type = Element;
};
}  // namespace com_detail

template <class Enumerator>
class ArrayEnumerator final : public ComObject<Enumerator> {
 public:
  using Element = typename com_detail::EnumeratorElement<decltype(&Enumerator::Next)>::type;

  // A new enumerator over a copy of `items`, in *out with one reference (the caller's). `owner`
  // (may be null) is held until the enumerator goes; with takeReferences every element gets one
  // reference, released at the end. E_POINTER for a null out-pointer; E_OUTOFMEMORY when the
  // object or the copy cannot be made (*out null).
  static HRESULT Create(IUnknown* owner, const BaseArray<Element*>& items, bool takeReferences,
                        Enumerator** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      *out = new ArrayEnumerator(owner, items, takeReferences);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (char*) {  // the snapshot copy found the heap exhausted
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // E_POINTER for a null out-pointer; else *out = null, then S_OK with the next element and a new
  // reference for the caller, or S_FALSE after the last (until Reset).
  HRESULT Next(Element** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (position_ >= items_.count) return S_FALSE;
    *out = items_[position_++];
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  // Back to the first element. S_OK.
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  ArrayEnumerator(IUnknown* owner, const BaseArray<Element*>& items, bool takeReferences)
      : ComObject<Enumerator>(nullptr), owner_(owner), items_(items), holdsReferences_(takeReferences) {
    if (holdsReferences_)
      for (Element* element : items_)
        if (element) element->AddRef();
  }
  ~ArrayEnumerator() override {
    if (holdsReferences_)
      for (Element* element : items_)
        if (element) element->Release();
  }

  InterfacePtr<IUnknown> owner_;
  int32_t position_ = 0;
  BaseArray<Element*> items_;
  bool holdsReferences_;
};
