// SubtypeEnumerator: the pairs of code and name a class hands out through IClassSubtypes::Subtypes.
// Made by the class over a copy of its subtypes, so that later changes of the class do not reach
// an enumerator already handed out; not creatable by clients. The caller's thread.
#pragma once

#include <vector>

#include "classes/subtype_records.h"
#include "com/object_base.h"
#include "interfaces/classes.h"

class SubtypeEnumerator final : public ComObject<ISubtypeCodeEnumerator> {
 public:
  // A new enumerator over copies of `entries` in *out with one reference: S_OK; E_POINTER;
  // E_OUTOFMEMORY (*out null).
  static HRESULT Create(const SubtypeEntry* const* entries, size_t count, ISubtypeCodeEnumerator** out) noexcept;

  SubtypeEnumerator() : ComObject<ISubtypeCodeEnumerator>(nullptr) {}

  HRESULT Next(LONG* code, BSTR* name) override;
  HRESULT Reset() override;

 private:
  std::vector<SubtypeEntry> entries_;
  size_t position_ = 0;
};
