// EnumDirtyArea: the enumerator of dirty-area rows that DirtyAreaManager hands out, over the rows it
// collected when it was made (one reference each, given back with the enumerator). One thread at a
// time; not copyable.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/topology.h"
#include "interfaces/topology_features.h"

class EnumDirtyArea final : public ComObject<IEnumDirtyArea> {
 public:
  explicit EnumDirtyArea(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new enumerator over `rows`, at its first row, in *areas. S_OK; E_POINTER; E_OUTOFMEMORY
  // (*areas null).
  static HRESULT Create(std::vector<InterfacePtr<IDirtyAreaFeature>> rows, IEnumDirtyArea** areas) noexcept;

  // Next: E_POINTER; S_OK with the next row (a new reference), advancing; S_FALSE with null after
  // the last. Reset: back to the first row, S_OK.
  HRESULT Next(IDirtyAreaFeature** row) override;
  HRESULT Reset() override;

 private:
  std::vector<InterfacePtr<IDirtyAreaFeature>> rows_;
  size_t position_ = 0;
};
