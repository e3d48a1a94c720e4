// TopoPolygonIdEnumerator: the walk over a copy of a coverage polygon's label IDs, as its
// GetLabelIds hands it out. Answers IObjectIdEnumerator only. Used by one thread at a time.
#pragma once

#include <vector>

#include "com/object_base.h"
#include "interfaces/idsets.h"

class TopoPolygonIdEnumerator final : public ComObject<IObjectIdEnumerator> {
 public:
  TopoPolygonIdEnumerator() noexcept : ComObjectOn(nullptr) {}

  // A new enumerator over a copy of `ids`, with its one reference. S_OK; E_POINTER;
  // E_OUTOFMEMORY (nothing handed out).
  static HRESULT Create(const std::vector<LONG>& ids, IObjectIdEnumerator** enumerator) noexcept;

  // -1 first; S_OK with the next ID; S_FALSE at the end. E_POINTER.
  HRESULT Next(LONG* id) override;
  // Back to the first ID. S_OK.
  HRESULT Reset() override;

 private:
  std::vector<LONG> ids_;
  size_t position_ = 0;
};
