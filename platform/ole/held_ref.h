// HeldRef: one counted reference to an interface, released when the holder goes. The platform
// stand-ins keep the references they own in these (table entries, records, the objects they
// create); the library's own smart pointer is InterfacePtr in src/com.
//
//   ole::HeldRef<IClassFactory> factory(raw);      // takes over the reference in `raw`
//   ole::HeldRef<IUnknown> copy = ole::Hold(p);    // adds a reference of its own
#pragma once

#include <memory>

namespace ole {

struct ReleaseReference {
  template <class I>
  void operator()(I* object) const {
    object->Release();
  }
};

template <class I>
using HeldRef = std::unique_ptr<I, ReleaseReference>;

// A new reference to `object` (null stays null).
template <class I>
HeldRef<I> Hold(I* object) {
  if (object) object->AddRef();
  return HeldRef<I>(object);
}

}  // namespace ole
