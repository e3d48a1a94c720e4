// The interface list of an object: the one QueryInterface table of both object bases, the library's
// ComObject (src/com/object_base.h) and the stand-ins' PlatformObject (platform_object.h). A class
// names its interfaces as a list of entries, each an interface it derives from or a `Via<I, Through>`
// entry answering the base interface I through the listed interface Through that derives from it
// (IPersist through IPersistStream), either of them possibly `Gated<G, ...>`: answered only while the
// object's condition G holds. The object base derives from EntryBase of every entry and asks
// FindEntry, in the order listed. Compile-time only; no state.
//
//   class MemoryBlobStream : public PlatformObject<MemoryBlobStream, IStream, IMemoryBlobStream,
//                                                  Via<ISequentialStream, IStream>> {...};
#pragma once

#include "ole/unknown.h"

// A list entry answering interface I through the listed interface Through, which derives from I
// (an interface and its extension sharing one table).
template <class I, class Through>
struct Via {};

// A list entry answering `Entry` (an interface or a Via entry) only while the object's condition
// `Gate` holds: the object answers `bool InterfaceGateOpen(int gate) const noexcept`, so that its
// state (the kind of a class, say) decides. When the gate is shut the entry is skipped and the
// entries after it are asked.
template <int Gate, class Entry>
struct Gated {};

namespace ole {

// What an entry adds to the object's base classes: the interface itself, or for a Via entry an
// empty placeholder (distinct per entry, so that several can stand side by side).
template <class Entry>
struct EntryBase {
  using type = Entry;
};
template <class I, class Through>
struct ViaPlaceholder {};
template <class I, class Through>
struct EntryBase<Via<I, Through>> {
  using type = ViaPlaceholder<I, Through>;
};
template <int Gate, class Entry>
struct EntryBase<Gated<Gate, Entry>> {
  using type = typename EntryBase<Entry>::type;
};

// Whether one entry answers `iid`, and with which pointer into `object`.
template <class Entry>
struct EntryMatch {
  template <class Object>
  static void* Find(Object* object, REFIID iid) noexcept {
    return iid == uuidof<Entry>() ? static_cast<Entry*>(object) : nullptr;
  }
};
template <class I, class Through>
struct EntryMatch<Via<I, Through>> {
  template <class Object>
  static void* Find(Object* object, REFIID iid) noexcept {
    return iid == uuidof<I>() ? static_cast<I*>(static_cast<Through*>(object)) : nullptr;
  }
};
template <int Gate, class Entry>
struct EntryMatch<Gated<Gate, Entry>> {
  template <class Object>
  static void* Find(Object* object, REFIID iid) noexcept {
    void* found = EntryMatch<Entry>::Find(object, iid);
    return found && object->InterfaceGateOpen(Gate) ? found : nullptr;
  }
};

// The interface `iid` of `object` answered by the first of `Entries` that names it, as a pointer into
// the object; null when none does. Adds no reference.
template <class... Entries, class Object>
void* FindEntry([[maybe_unused]] Object* object, [[maybe_unused]] REFIID iid) noexcept {
  void* found = nullptr;
  ((found = found ? found : EntryMatch<Entries>::Find(object, iid)), ...);
  return found;
}

}  // namespace ole
