// KeyedObjectCollection: (source object, related object) pairs an attributed relationship class has
// found for a set of objects, handed out in the order added. Not creatable by class ID and not
// aggregatable: the class makes one, fills it with AddPair and hands it out as
// IRelatedObjectCollector; afterwards it is read only. It holds one reference to each object of each
// pair. The caller's thread.
#pragma once

#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"

class KeyedObjectCollection final : public ComObject<IRelatedObjectCollector> {
 public:
  // A new, empty collection with one reference for the caller; null when memory runs out.
  static KeyedObjectCollection* Create() noexcept;

  // Appends the pair (each object held). S_OK; E_OUTOFMEMORY (the collection unchanged).
  HRESULT AddPair(IObjectRow* source, IObjectRow* related) noexcept;

  // The next pair, each with a reference. S_OK; S_FALSE with both null after the last; E_POINTER.
  HRESULT Next(IObjectRow** source, IObjectRow** related) override;
  // Back to the first pair. S_OK.
  HRESULT Reset() override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  KeyedObjectCollection() noexcept : ComObjectOn(nullptr) {}
  ~KeyedObjectCollection() override = default;

  std::vector<std::pair<InterfacePtr<IObjectRow>, InterfacePtr<IObjectRow>>> pairs_;
  size_t position_ = 0;
};
