// RowValueCache: a row's baselines, the copies of its values as they were before the first change
// since the last reset, one slot per cell index. The row (row_object.h) owns one; the slot array is
// made on the first change (EnsureBaselineArray) and a slot keeps the first copy put into it, so later
// changes never overwrite it. Not copyable; used by the row's thread only.
#pragma once

#include <memory>
#include <vector>

#include "ole/hresult.h"
#include "wendle/variant.h"

class RowValueCache {
 public:
  RowValueCache() = default;
  RowValueCache(const RowValueCache&) = delete;
  RowValueCache& operator=(const RowValueCache&) = delete;

  // Whether the slot array exists.
  bool HasBaselineArray() const noexcept { return !slots_.empty(); }
  // Makes the slot array of `slotCount` empty slots unless it exists. S_OK; E_OUTOFMEMORY (none made).
  HRESULT EnsureBaselineArray(LONG slotCount) noexcept;
  // A copy of `current` into slot `cell` unless the slot holds one already. REQUIRES: the array
  // exists and 0 <= cell < its slot count. S_OK; E_OUTOFMEMORY or the copy's failure (slot empty).
  HRESULT KeepBaseline(LONG cell, const VARIANT& current) noexcept;
  // The kept copy of slot `cell`; null when none is kept (or there is no such slot).
  const VARIANT* Baseline(LONG cell) const noexcept;
  // Frees the copy of slot `cell`, if any.
  void DropBaseline(LONG cell) noexcept;
  // Frees every copy and the slot array (nothing to do while there is none, the usual case).
  void DropAllBaselines() noexcept {
    if (HasBaselineArray()) FreeAllBaselines();
  }

 private:
  void FreeAllBaselines() noexcept;

  std::vector<std::unique_ptr<Variant>> slots_;
};
