// ObjectArrayHelper: the core library's array of objects, IObjectArray. Callers hand ordered lists
// of objects through it (the source objects of a relationship search, the objects a related-objects
// cursor pairs) and read them back by position. Created through the class table by
// CLSID_ObjectArrayHelper (callers then start it with OleRun, which needs nothing of it). The array
// holds one reference to each element, in the order added; the same object may be an element more
// than once. One object is used by one thread at a time.
#pragma once

#include <vector>

#include "ole/platform_object.h"

KES_INTERFACE(IObjectArray, "73e9ce47-1ef0-428f-96d4-9c411d487d3f");
struct IObjectArray : IUnknown {
  // The number of elements. S_OK; E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
  // The element at `index` (from 0) with a new reference. S_OK; E_POINTER; E_INVALIDARG outside
  // 0 .. Count - 1, with *object null.
  virtual HRESULT Element(LONG index, IUnknown** object) = 0;
  // Appends `object` (a reference is taken). S_OK; E_POINTER for null; E_OUTOFMEMORY (array
  // unchanged).
  virtual HRESULT Add(IUnknown* object) = 0;
  // Takes out and releases the element at `index`; the later ones move down one place. S_OK;
  // E_INVALIDARG outside 0 .. Count - 1 (array unchanged).
  virtual HRESULT Remove(LONG index) = 0;
  // Takes out and releases every element. S_OK.
  virtual HRESULT RemoveAll() = 0;
};

KES_CLSID(ObjectArrayHelper, "0bdddba9-9323-495a-80aa-d5c5659472e1");

class ObjectArrayHelper final : public PlatformObject<ObjectArrayHelper, IObjectArray> {
 public:
  HRESULT Count(LONG* count) override;
  HRESULT Element(LONG index, IUnknown** object) override;
  HRESULT Add(IUnknown* object) override;
  HRESULT Remove(LONG index) override;
  HRESULT RemoveAll() override;

 private:
  friend class PlatformObject<ObjectArrayHelper, IObjectArray>;
  ObjectArrayHelper() = default;
  ~ObjectArrayHelper() override;

  bool InRange(LONG index) const noexcept { return index >= 0 && size_t(index) < elements_.size(); }

  std::vector<IUnknown*> elements_;  // each held with one reference
};
