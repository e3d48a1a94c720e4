// TopologyErrorEnumerator: the enumerator of error features that a topology's error queries hand
// out. The topology makes it with the feature cursor of the first error table it searched and
// appends the cursors of the others (ITopologyErrorEnumSetup); Next reads them in that order and
// hands each feature out as ITopologyErrorRow. It holds one reference on every cursor. Not a
// creatable class. One thread at a time; not copyable.
#pragma once

#include "com/object_base.h"
#include "com/simple_array.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"

class TopologyErrorEnumerator final : public ComObject<IEnumTopologyError, ITopologyErrorEnumSetup> {
 public:
  explicit TopologyErrorEnumerator(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new enumerator reading `cursor` first, in *errors. S_OK; E_POINTER; E_INVALIDARG for no
  // cursor; E_OUTOFMEMORY (*errors null).
  static HRESULT Create(IFeatureRowCursor* cursor, IEnumTopologyError** errors) noexcept;

  // Next: E_POINTER; S_OK with the next error of the current cursor, moving on to the next cursor
  // when it is done (only the first three are read); S_FALSE and null at the end, and on every call
  // after; the cursor's failure.
  HRESULT Next(ITopologyErrorRow** error) override;
  // AddCursor: appends `cursor`. S_OK; E_INVALIDARG for null; E_OUTOFMEMORY (nothing added).
  HRESULT AddCursor(IFeatureRowCursor* cursor) override;

 private:
  SimpleArray<IFeatureRowCursor> cursors_;
  int32_t current_ = 0;
};
