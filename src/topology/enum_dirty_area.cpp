/*
 * Walks the collected rows by a position into the vector; Next gives the caller a reference of its
 * own while the vector keeps the enumerator's, so Reset can replay the same rows.
 */
#include "topology/enum_dirty_area.h"

#include <utility>

HRESULT EnumDirtyArea::Create(std::vector<InterfacePtr<IDirtyAreaFeature>> rows, IEnumDirtyArea** areas) noexcept {
  if (!areas) return E_POINTER;
  EnumDirtyArea* made = NewComObject<EnumDirtyArea>(nullptr);
  *areas = made;
  if (!made) return E_OUTOFMEMORY;
  made->rows_ = std::move(rows);
  return S_OK;
}

HRESULT EnumDirtyArea::Next(IDirtyAreaFeature** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (position_ >= rows_.size()) return S_FALSE;
  *row = InterfacePtr<IDirtyAreaFeature>(rows_[position_++]).Detach();
  return S_OK;
}

HRESULT EnumDirtyArea::Reset() {
  position_ = 0;
  return S_OK;
}
