// Objects: a list of objects, each tagged with a GUID (given as a UID object), counted in whole or
// by tag and changed by position. Creatable (CLSID_Objects); clients and other subsystems fill it
// through IObjectCollection and read it back. It holds one reference to every object and a copy of
// every tag's GUID, at the same positions, and releases the objects when it goes. A failed call
// changes nothing. No failure here records error information. Used by one thread at a time.
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/collections.h"
#include "ole/guid.h"

class Objects final : public ComObject<IObjectCollection> {
 public:
  // An empty list with room for 16 entries.
  explicit Objects(IUnknown* outer);
  ~Objects() override;

  // IObjectCollection (interfaces/collections.h). A tag that cannot tell its GUID counts as
  // GUID_NULL. Insert answers E_OUTOFMEMORY (reported) when the list cannot grow.
  HRESULT Count(IUID* tag, LONG* count) override;
  HRESULT Insert(LONG position, IUnknown* object, IUID* tag) override;
  HRESULT Remove(LONG position, LONG count) override;
  HRESULT Item(LONG position, IUnknown** object) override;
  HRESULT Replace(LONG position, IUnknown* object, IUID* tag, IUnknown** old) override;

 private:
  bool IsEntry(LONG position) const noexcept { return position >= 0 && position < objects_.count; }

  BaseArray<IUnknown*> objects_;  // counted references
  BaseArray<GUID> tags_;          // the tag of the object at the same position
};

// The object map's creation function: a new Objects with one reference; null when memory runs out.
ComObjectBase* CreateObjects(IUnknown* outer);
