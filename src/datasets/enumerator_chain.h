// EnumeratorChain<Enumerator>: the sub-enumerators of a chaining enumerator and the walk over them.
// A chaining enumerator (DatasetArrayEnumerator, DatasetListEnumerator, DatasetNameArrayEnumerator)
// holds several enumerators of one interface and hands out what they hand out, one after the
// other: all of the first, then all of the second, and so on. The chain holds one reference to
// each non-null sub-enumerator it is given, in the order given, and one position: the index of the
// sub-enumerator being read. One thread at a time; not copyable.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "com/interface_ptr.h"

template <class Enumerator>
class EnumeratorChain {
 public:
  // Holds `enumerators` that are not null, in order. Throws std::bad_alloc.
  explicit EnumeratorChain(std::span<Enumerator* const> enumerators) {
    for (Enumerator* enumerator : enumerators)
      if (enumerator) enumerators_.emplace_back(enumerator);
  }
  explicit EnumeratorChain(std::initializer_list<Enumerator*> enumerators)
      : EnumeratorChain(std::span<Enumerator* const>(enumerators.begin(), enumerators.size())) {}
  EnumeratorChain(const EnumeratorChain&) = delete;
  EnumeratorChain& operator=(const EnumeratorChain&) = delete;

  LONG Count() const noexcept { return LONG(enumerators_.size()); }

  // Next of the sub-enumerator at the position, moving on to the next one whenever it answers
  // anything but S_OK (S_FALSE or a failure). S_OK with the element in *out (a reference for the
  // caller), staying on that sub-enumerator; else S_FALSE with *out null, and the answer of the last
  // sub-enumerator asked in *lastAnswer (S_FALSE when none was asked: no sub-enumerator, or all read
  // before). REQUIRES: out and lastAnswer not null.
  template <class Element>
  HRESULT Next(Element** out, HRESULT* lastAnswer) noexcept {
    *out = nullptr;
    *lastAnswer = S_FALSE;
    for (; position_ < Count(); ++position_) {
      *lastAnswer = enumerators_[size_t(position_)]->Next(out);
      if (*lastAnswer == S_OK) return S_OK;
      *out = nullptr;
    }
    return S_FALSE;
  }

  // Resets the sub-enumerators from the first up to the one at the position (the last one when the
  // position is past it), then goes back to the first. S_OK; E_FAIL at the first failing Reset,
  // which stops the walk and leaves the position on the last sub-enumerator when it was past it.
  HRESULT Reset() noexcept {
    if (position_ >= Count()) position_ = Count() - 1;
    for (LONG index = 0; index <= position_; ++index)
      if (FAILED(enumerators_[size_t(index)]->Reset())) return E_FAIL;
    position_ = 0;
    return S_OK;
  }

 private:
  std::vector<InterfacePtr<Enumerator>> enumerators_;
  LONG position_ = 0;
};
