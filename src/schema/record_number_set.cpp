/*
 * Keeps a set of numbers as a row of bits in which bit 0 stands for the range's minimum, so that
 * membership is index arithmetic and set algebra is done on whole bit sets. BitOf turns a number
 * into its index; writes past the maximum go through GrowTo, which lengthens the bits before it
 * moves the maximum, so the bit count stays maximum - minimum + 1. The binary operations share
 * Algebra and CombineWith, which bring both operands to one length and combine a copy of the
 * other's bits with this set's; HandOut wraps the outcome in a new set. The set's own walk and its
 * enumerators share NextAfter and differ in whose position they pass.
 */
#include "schema/record_number_set.h"

#include <climits>
#include <utility>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "wendle/duplicable_helpers.h"
#include "com/out_of_memory_guard.h"

namespace {

// Whether minimum .. maximum is a range a set can cover: no more than INT_MAX numbers, and
// maximum at least minimum - 1 (the empty range).
bool CoverableRange(int64_t minimum, int64_t maximum) {
  // Computed in 64 bits because two LONG bounds can span up to 2^32 numbers. Range 5 .. 4 gives
  // size 0 and is accepted as empty; 5 .. 3 gives -1 and is refused.
  const int64_t size = maximum - minimum + 1;
  return size >= 0 && size <= INT_MAX;
}

HRESULT ReportRangeTooLarge(const IID& failingInterface) {
  return ReportError(E_INVALIDARG, &failingInterface, u"the record-number range is too large");
}

// The range and a copy of the bits of another record-number set.
struct ExportedSet {
  LONG minimum = 0;
  LONG maximum = 0;
  BitSet bits;
};

// Reads `other`'s range and bits; E_FAIL when its bits do not cover its range.
HRESULT ReadExportedSet(IRecordNumberList* list, IRecordNumberBits* bits, ExportedSet& out) {
  // On failure `out` may be partly filled, so callers use it only after a success.
  HRESULT hr = list->GetMinimum(&out.minimum);
  if (SUCCEEDED(hr)) hr = list->GetMaximum(&out.maximum);
  LONG bitCount = 0, wordCount = 0, capacity = 0, bitsPerWord = 0;
  const uint64_t* words = nullptr;
  if (SUCCEEDED(hr)) hr = bits->Export(&bitCount, &wordCount, &capacity, &bitsPerWord, &words);
  if (FAILED(hr)) return hr;
  out.bits = BitSet(words, bitCount, wordCount, capacity, bitsPerWord);
  // The operand may be any object that answers the two interfaces, so its numbers are checked
  // against each other: a range 10 .. 14 must come with exactly 5 bits.
  return CoverableRange(out.minimum, out.maximum) &&
                 out.bits.Size() == int64_t(out.maximum) - out.minimum + 1
             ? S_OK
             : E_FAIL;
}

}  // namespace

// One clear bit matches the default range 0 .. 0, and position -1 is the number before its
// minimum.
RecordNumberSet::RecordNumberSet(IUnknown* outer) : ComObjectOn(outer), bits_(1), position_(-1) {}

// position_ is declared before minimum_ and so is initialised first; it must be computed from the
// parameter, since StartPosition() would read a member not yet set.
RecordNumberSet::RecordNumberSet(IUnknown* outer, BitSet bits, LONG minimum, LONG maximum) noexcept
    : ComObjectOn(outer), bits_(std::move(bits)), position_(int64_t(minimum) - 1), minimum_(minimum),
      maximum_(maximum) {}

ComObjectBase* CreateRecordNumberSet(IUnknown* outer) { return CreateComObject<RecordNumberSet>(outer); }

LONG RecordNumberSet::BitOf(LONG n) const noexcept {
  // The subtraction is done in 64 bits because the bounds may have opposite signs. The index fits
  // a LONG since a range covers at most INT_MAX numbers.
  return n < minimum_ || n > maximum_ ? -1 : LONG(int64_t(n) - minimum_);
}

HRESULT RecordNumberSet::GrowTo(LONG n) {
  if (!CoverableRange(minimum_, n)) return ReportRangeTooLarge(IID_IRecordNumberList);
  // With range 10 .. 14 and n 20 this appends 6 clear bits, making 11. The maximum moves only
  // afterwards, so a refusal or an exception leaves range and bits in agreement. The check above
  // also keeps the difference within a LONG.
  if (!bits_.Extend(LONG(int64_t(n) - maximum_), false)) return ReportRangeTooLarge(IID_IRecordNumberList);
  maximum_ = n;
  return S_OK;
}

// IObjectIdSet

HRESULT RecordNumberSet::Add(LONG n) {
  // The range cannot grow downwards: bit 0 is tied to the minimum, and a lower minimum would shift
  // every member's index.
  if (n < minimum_) return E_FAIL;
  return GuardOutOfMemory(IID_IObjectIdSet, [&] {
    if (n > maximum_) {
      const HRESULT hr = GrowTo(n);
      if (FAILED(hr)) return hr;
    }
    bits_.Set(BitOf(n));
    return S_OK;
  });
}

HRESULT RecordNumberSet::Remove(LONG n) {
  const LONG bit = BitOf(n);
  if (bit < 0 || !bits_.IsSet(bit)) return S_FALSE;
  bits_.Clear(bit);
  return S_OK;
}

HRESULT RecordNumberSet::Find(LONG n, VARIANT_BOOL* found) {
  if (!found) return E_POINTER;
  const LONG bit = BitOf(n);
  *found = bit >= 0 && bits_.IsSet(bit) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RecordNumberSet::NextAfter(int64_t& position, LONG* n) const noexcept {
  if (!n) return E_POINTER;
  // The index of the number last returned, in 64 bits because the position may lie one outside the
  // LONG range. With range 10 .. 14 and members 11 and 13 the walk starts at position 9, index -1,
  // and finds bit 1 (11), then bit 3 (13), then nothing.
  const int64_t after = position - minimum_;
  // An index below -1 can occur when the range was replaced during an enumerator's walk; it is
  // treated as the start. An index at or past the size ends the walk without a search.
  const LONG found = after < bits_.Size() ? bits_.GetNextSet(after < 0 ? -1 : LONG(after)) : -1;
  if (found < 0) {
    position = int64_t(maximum_) + 1;
    *n = -1;
    return S_FALSE;
  }
  position = int64_t(minimum_) + found;
  *n = LONG(position);
  return S_OK;
}

HRESULT RecordNumberSet::Next(LONG* n) { return NextAfter(position_, n); }

HRESULT RecordNumberSet::Reset() {
  position_ = StartPosition();
  return S_OK;
}

HRESULT RecordNumberSet::Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = bits_.Count();
  return S_OK;
}

HRESULT RecordNumberSet::RemoveAll() {
  bits_.ClearAll();
  return S_OK;
}

// IRecordNumberList

HRESULT RecordNumberSet::Initialize(LONG minimum, LONG maximum) {
  if (!CoverableRange(minimum, maximum)) return ReportRangeTooLarge(IID_IRecordNumberList);
  return GuardOutOfMemory(IID_IRecordNumberList, [&] {
    // The new bits are built before any member changes, so running out of memory leaves the old
    // set whole. Initialize(0, -1) gives an empty range with no bits.
    bits_ = BitSet(LONG(int64_t(maximum) - minimum + 1));
    minimum_ = minimum;
    maximum_ = maximum;
    position_ = StartPosition();
    return S_OK;
  });
}

HRESULT RecordNumberSet::GetMinimum(LONG* minimum) {
  if (!minimum) return E_POINTER;
  *minimum = minimum_;
  return S_OK;
}

HRESULT RecordNumberSet::GetMaximum(LONG* maximum) {
  if (!maximum) return E_POINTER;
  *maximum = maximum_;
  return S_OK;
}

HRESULT RecordNumberSet::SetRange(LONG from, LONG to) {
  if (from < minimum_) return S_FALSE;
  return GuardOutOfMemory(IID_IRecordNumberList, [&] {
    // Growth depends on `to` alone: SetRange(30, 20) on range 10 .. 14 extends it to 10 .. 20 and
    // sets nothing.
    if (to > maximum_) {
      const HRESULT hr = GrowTo(to);
      if (FAILED(hr)) return hr;
    }
    // Here from is at least the minimum and to at most the maximum, so with from <= to neither
    // index can be -1.
    if (from <= to) bits_.SetRange(BitOf(from), BitOf(to));
    return S_OK;
  });
}

HRESULT RecordNumberSet::SetAll() {
  bits_.SetAll();
  return S_OK;
}

HRESULT RecordNumberSet::ClearAll() { return RemoveAll(); }

HRESULT RecordNumberSet::CombineWith(IUnknown* other, Combine how, BitSet& result) {
  auto list = InterfacePtr<IRecordNumberList>::ConstructQuery(other);
  auto bits = InterfacePtr<IRecordNumberBits>::ConstructQuery(other);
  if (!list || !bits)
    return ReportError(E_INVALIDARG, &IID_IRecordNumberList, u"the operand is not a record-number set");
  LONG otherMinimum = 0, otherMaximum = 0;
  HRESULT hr = list->GetMinimum(&otherMinimum);
  if (FAILED(hr)) return hr;
  // Equal minimums are required because the bits are combined by index: bit i must mean the same
  // record number in both sets.
  if (otherMinimum != minimum_) return E_FAIL;
  // The shorter operand is lengthened in place with clear bits, so an operation can widen a range
  // of its operands, though not change their members.
  if (FAILED(hr = list->GetMaximum(&otherMaximum))) return hr;
  // Both operands take the larger maximum.
  if (maximum_ < otherMaximum)
    hr = GrowTo(otherMaximum);
  else if (otherMaximum < maximum_)
    hr = bits->Extend(maximum_);
  if (FAILED(hr)) return hr;
  ExportedSet exported;
  // Read only after the growth above, so that the copy has the common length.
  if (FAILED(hr = ReadExportedSet(list.Get(), bits.Get(), exported))) return hr;
  // Catches an operand whose Extend reported success without reaching the wanted maximum.
  if (exported.bits.Size() != bits_.Size()) return E_FAIL;
  result = std::move(exported.bits);
  switch (how) {
    case Combine::And:
      result.And(bits_);
      break;
    case Combine::Or:
      result.Or(bits_);
      break;
    case Combine::XOr:
      result.XOr(bits_);
      break;
    case Combine::Difference:  // (other ∧ this) ⊕ this: this set's members that the other lacks
      // With this set {1, 2, 3} and the other {2, 3, 4}, And leaves {2, 3} and XOr with this set
      // then leaves {1}.
      result.And(bits_);
      result.XOr(bits_);
      break;
  }
  return S_OK;
}

HRESULT RecordNumberSet::HandOut(BitSet bits, IRecordNumberList** result) const {
  auto* set = NewComObject<RecordNumberSet>(nullptr, std::move(bits), minimum_, maximum_);
  if (!set) return ReportError(E_OUTOFMEMORY, &IID_IRecordNumberList, nullptr);
  *result = static_cast<IRecordNumberList*>(set);
  return S_OK;
}

HRESULT RecordNumberSet::Algebra(IUnknown* other, Combine how, IRecordNumberList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!other) return ReportError(E_INVALIDARG, &IID_IRecordNumberList, u"no operand");
  return GuardOutOfMemory(IID_IRecordNumberList, [&] {
    BitSet combined;
    const HRESULT hr = CombineWith(other, how, combined);
    // HandOut must follow CombineWith: it reads maximum_, which the combination may have raised to
    // the length of the combined bits.
    return FAILED(hr) ? hr : HandOut(std::move(combined), result);
  });
}

HRESULT RecordNumberSet::And(IUnknown* other, IRecordNumberList** result) {
  return Algebra(other, Combine::And, result);
}

HRESULT RecordNumberSet::Or(IUnknown* other, IRecordNumberList** result) {
  return Algebra(other, Combine::Or, result);
}

HRESULT RecordNumberSet::XOr(IUnknown* other, IRecordNumberList** result) {
  return Algebra(other, Combine::XOr, result);
}

HRESULT RecordNumberSet::Difference(IUnknown* other, IRecordNumberList** result) {
  return Algebra(other, Combine::Difference, result);
}

HRESULT RecordNumberSet::Not(IRecordNumberList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return GuardOutOfMemory(IID_IRecordNumberList, [&] {
    // The complement is taken within the range and on a copy: {11, 13} in 10 .. 14 gives {10, 12,
    // 14}.
    BitSet flipped(bits_);
    flipped.Not();
    return HandOut(std::move(flipped), result);
  });
}

HRESULT RecordNumberSet::CreateEnumerator(IObjectIdEnumerator** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = NewComObject<RecordNumberEnumerator>(*this);
  return *enumerator ? S_OK : ReportError(E_OUTOFMEMORY, &IID_IRecordNumberList, nullptr);
}

// IDuplicable

HRESULT RecordNumberSet::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return GuardOutOfMemory(IID_IDuplicable, [&] {
    auto* set = NewComObject<RecordNumberSet>(nullptr, BitSet(bits_), minimum_, maximum_);
    if (!set) return ReportError(E_OUTOFMEMORY, &IID_IDuplicable, nullptr);
    *copy = static_cast<IDuplicable*>(set);
    return S_OK;
  });
}

HRESULT RecordNumberSet::CopyFrom(IUnknown* source) {
  if (!source) return E_INVALIDARG;
  return CopyFromSameClass(CLSID_RecordNumberSet, static_cast<IDuplicable*>(this), source, [&](IUnknown* other) {
    return GuardOutOfMemory(IID_IDuplicable, [&] {
      auto list = InterfacePtr<IRecordNumberList>::ConstructQuery(other);
      auto bits = InterfacePtr<IRecordNumberBits>::ConstructQuery(other);
      if (!list || !bits) return E_FAIL;
      ExportedSet exported;
      const HRESULT hr = ReadExportedSet(list.Get(), bits.Get(), exported);
      if (FAILED(hr)) return hr;
      // Members are replaced only after the whole source was read and checked, so a failure before
      // this leaves the set unchanged.
      bits_ = std::move(exported.bits);
      minimum_ = exported.minimum;
      maximum_ = exported.maximum;
      return S_OK;
    });
  });
}

HRESULT RecordNumberSet::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  return CompareWithSameClass(CLSID_RecordNumberSet, other, equal, [&](IUnknown* otherSet, VARIANT_BOOL* out) {
    auto list = InterfacePtr<IRecordNumberList>::ConstructQuery(otherSet);
    LONG otherMinimum = 0, otherMaximum = 0;
    // Requiring equal ranges first also means that CombineWith below has nothing to grow, so a
    // comparison alters neither set.
    if (!list || FAILED(list->GetMinimum(&otherMinimum)) || FAILED(list->GetMaximum(&otherMaximum)) ||
        otherMinimum != minimum_ || otherMaximum != maximum_)
      return S_FALSE;
    return GuardOutOfMemory(IID_IDuplicable, [&] {
      BitSet difference;
      // Equal sets have an empty symmetric difference. {11, 13} against {11, 12} leaves {12, 13},
      // count 2, hence not equal.
      const HRESULT hr = CombineWith(otherSet, Combine::XOr, difference);
      if (FAILED(hr)) return hr;
      *out = difference.Count() == 0 ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  });
}

HRESULT RecordNumberSet::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!other) return E_POINTER;
  return SameInstanceAnswer(this, other, same);
}

// IRecordNumberBits

HRESULT RecordNumberSet::Extend(LONG n) {
  if (n <= maximum_) return S_FALSE;
  return GuardOutOfMemory(IID_IRecordNumberBits, [&] { return GrowTo(n); });
}

HRESULT RecordNumberSet::Export(LONG* bitCount, LONG* wordCount, LONG* capacity, LONG* bitsPerWord,
                                const uint64_t** words) {
  bits_.Export(bitCount, wordCount, capacity, bitsPerWord, words);
  return S_OK;
}

// IPersist

HRESULT RecordNumberSet::GetClassID(CLSID* classId) { return GetOwnClassId(classId); }

HRESULT RecordNumberSet::GetOwnClassId(GUID* classId) const noexcept {
  if (!classId) return E_POINTER;
  *classId = CLSID_RecordNumberSet;
  return S_OK;
}

// RecordNumberEnumerator

RecordNumberEnumerator::RecordNumberEnumerator(RecordNumberSet& set) noexcept
    : ComObjectOn(nullptr), set_(set), position_(set.StartPosition()) {
  // The reference goes to the controlling unknown, so an aggregated set stays alive together with
  // its outer object; the destructor gives it back.
  set_.OuterUnknown()->AddRef();
}

RecordNumberEnumerator::~RecordNumberEnumerator() { set_.OuterUnknown()->Release(); }

HRESULT RecordNumberEnumerator::Next(LONG* n) {
  if (!n) return E_POINTER;
  *n = -1;
  // Reads the live set, not a snapshot, and moves only this enumerator's position, so the set's
  // own Next is undisturbed.
  return set_.NextAfter(position_, n);
}

HRESULT RecordNumberEnumerator::Reset() {
  position_ = set_.StartPosition();
  return S_OK;
}
