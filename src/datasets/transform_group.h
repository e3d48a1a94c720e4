// TransformGroup: the work list of the features one edit touches, filed under (key, value) pairs
// (class ID and object ID), taken apart key by key: entry by entry (Next, Remove) or as the set of
// a key's still existing rows (NextGroup, then RemoveKey). Entries only grow in number and never
// move; a removed entry keeps its place, its key turned to -1, and lets go of its object. Look-ups
// walk every entry: a group holds the handful of features of one edit. Creatable
// (CLSID_TransformGroup); one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"

class TransformGroup final : public ComObject<ITransformGroupAccess> {
 public:
  explicit TransformGroup(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // ITransformGroupAccess (interfaces/datasets.h). Add answers E_OUTOFMEMORY when a new entry
  // cannot be made (nothing changes). NextGroup leaves out null objects, objects without IRowSetup
  // and those whose deleted flag cannot be read; a set that refuses an object ends it with that
  // failure (*objects null).
  HRESULT Add(LONG key, LONG value, IUnknown* object) override;
  HRESULT Remove(LONG key, LONG value) override;
  HRESULT RemoveKey(LONG key) override;
  HRESULT Next(LONG* key, LONG* value, LONG* useCount) override;
  HRESULT Reset() override;
  HRESULT NextGroup(LONG* key, IObjectSet** objects) override;

 private:
  static constexpr LONG kRemovedKey = -1;

  struct Entry {
    LONG key;
    LONG value;
    LONG useCount;
    InterfacePtr<IUnknown> object;
  };

  // Moves the cursor over removed entries; true when it rests on a live one.
  bool SkipRemoved() noexcept;
  // Marks `entry` removed and lets go of its object.
  static void MarkRemoved(Entry& entry) noexcept;
  // Whether `object` is a row that is not deleted.
  static bool IsLiveRow(IUnknown* object) noexcept;

  std::vector<Entry> entries_;
  size_t cursor_ = 0;
};
