/*
 * Keeps a copy of each cell's first value in a vector of owned pointers, where an empty vector
 * means that nothing is kept. EnsureBaselineArray must have made the array before KeepBaseline,
 * which indexes unchecked; Baseline and DropBaseline accept any index.
 */
#include "rows/row_value_cache.h"

#include <new>

HRESULT RowValueCache::EnsureBaselineArray(LONG slotCount) noexcept {
  if (HasBaselineArray() || slotCount <= 0) return S_OK;
  try {
    slots_.resize(size_t(slotCount));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RowValueCache::KeepBaseline(LONG cell, const VARIANT& current) noexcept {
  std::unique_ptr<Variant>& slot = slots_[size_t(cell)];
  if (slot) return S_OK;
  std::unique_ptr<Variant> copy(new (std::nothrow) Variant());
  if (!copy) return E_OUTOFMEMORY;
  const HRESULT hr = VariantCopy(copy.get(), &current);
  if (FAILED(hr)) return hr;
  // Moved in only after the copy succeeded, so a failure leaves the slot empty.
  slot = std::move(copy);
  return S_OK;
}

const VARIANT* RowValueCache::Baseline(LONG cell) const noexcept {
  if (cell < 0 || size_t(cell) >= slots_.size()) return nullptr;
  return slots_[size_t(cell)].get();
}

void RowValueCache::DropBaseline(LONG cell) noexcept {
  if (cell >= 0 && size_t(cell) < slots_.size()) slots_[size_t(cell)].reset();
}

void RowValueCache::FreeAllBaselines() noexcept {
  slots_.clear();
  slots_.shrink_to_fit();
}
