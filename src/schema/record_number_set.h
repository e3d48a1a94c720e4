// RecordNumberSet: a set of record numbers within a contiguous range minimum .. maximum, one bit per
// record number in a BitSet. Clients create it through the object map (class RecordNumberSet) and
// call Initialize; the file-backed selection keeps its rows' record numbers in one, built directly.
// ID-set consumers use it through IObjectIdSet; IRecordNumberList adds range set-up, bulk setting
// and set algebra producing new sets; IRecordNumberBits lets two record-number sets grow and copy
// each other. It owns its bits. The range only grows (Add or SetRange beyond the maximum, Extend,
// and the set algebra, which grows the smaller operand). Apartment-bound.
//
// A set made by the class factory covers 0 .. 0 with no member until Initialize. A number outside
// the range is simply not a member. Enumeration needs no Reset first: Next walks from the smallest
// member, and the enumerators of CreateEnumerator walk with positions of their own.
#pragma once

#include <cstdint>

#include "com/object_base.h"
#include "interfaces/idsets.h"
#include "ole/stream.h"
#include "wendle/bit_set.h"
#include "wendle/duplicable.h"

class RecordNumberSet final
    : public ComObject<IObjectIdSet, IRecordNumberList, IDuplicable, IRecordNumberBits, IPersist> {
 public:
  // The factory's set: range 0 .. 0, no member.
  explicit RecordNumberSet(IUnknown* outer);
  // A ready set over minimum .. maximum holding `bits` (of maximum - minimum + 1 positions).
  RecordNumberSet(IUnknown* outer, BitSet bits, LONG minimum, LONG maximum) noexcept;

  // IObjectIdSet and IRecordNumberList
  // Sets n's bit, first growing the maximum to n. S_OK, also when it was set; E_FAIL below the
  // minimum; E_INVALIDARG when the range would pass 2^31 - 1 numbers; E_OUTOFMEMORY.
  HRESULT Add(LONG n) override;
  // S_OK when n was a member; S_FALSE when not (also outside the range).
  HRESULT Remove(LONG n) override;

  // IObjectIdSet
  // S_OK with *found -1 or 0 (0 outside the range). E_POINTER.
  HRESULT Find(LONG n, VARIANT_BOOL* found) override;
  // S_OK with the next member; at the end S_FALSE with -1 (again on later calls). E_POINTER.
  HRESULT Next(LONG* n) override;
  // The next Next answers the smallest member. S_OK.
  HRESULT Reset() override;
  // S_OK with the number of members. E_POINTER.
  HRESULT Count(LONG* count) override;
  // No member; the range stays. S_OK.
  HRESULT RemoveAll() override;

  // IRecordNumberList
  // A new range minimum .. maximum without members; the walk restarts. S_OK; E_INVALIDARG when
  // maximum < minimum - 1 or the range holds more than 2^31 - 1 numbers; E_OUTOFMEMORY (unchanged).
  HRESULT Initialize(LONG minimum, LONG maximum) override;
  HRESULT GetMinimum(LONG* minimum) override;
  HRESULT GetMaximum(LONG* maximum) override;
  // Sets from .. to (after growing the maximum to `to`). S_OK; S_FALSE below the minimum; as Add.
  HRESULT SetRange(LONG from, LONG to) override;
  HRESULT SetAll() override;
  HRESULT ClearAll() override;
  // The set algebra of IRecordNumberList; the result is a new RecordNumberSet.
  HRESULT And(IUnknown* other, IRecordNumberList** result) override;
  HRESULT Or(IUnknown* other, IRecordNumberList** result) override;
  HRESULT XOr(IUnknown* other, IRecordNumberList** result) override;
  HRESULT Difference(IUnknown* other, IRecordNumberList** result) override;
  HRESULT Not(IRecordNumberList** result) override;
  // A new RecordNumberEnumerator over this set. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT CreateEnumerator(IObjectIdEnumerator** enumerator) override;

  // IDuplicable
  // A new RecordNumberSet with this set's range and members, its walk at the start. S_OK;
  // E_POINTER; E_OUTOFMEMORY with *copy null.
  HRESULT Duplicate(IUnknown** copy) override;
  // Takes the range and members of another record-number set; the walk position stays. S_OK;
  // E_INVALIDARG for null; E_FAIL when `source` is not a record-number set; E_OUTOFMEMORY.
  HRESULT CopyFrom(IUnknown* source) override;
  // S_OK with -1 when `other` is a record-number set of the same range and members, S_OK with 0
  // when only the members differ; S_FALSE with 0 for null, another class or another range. E_POINTER.
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  // S_OK and -1 when `other` is this set's IDuplicable pointer; else S_FALSE and 0. E_POINTER.
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

  // IRecordNumberBits
  // Grows the maximum to n. S_OK; S_FALSE when n is not above it; E_INVALIDARG past 2^31 - 1
  // numbers; E_OUTOFMEMORY.
  HRESULT Extend(LONG n) override;
  // The bits in BitSet's export form. S_OK.
  HRESULT Export(LONG* bitCount, LONG* wordCount, LONG* capacity, LONG* bitsPerWord,
                 const uint64_t** words) override;

  // IPersist: CLSID_RecordNumberSet. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* classId) override;
  // Writes CLSID_RecordNumberSet. S_OK; E_POINTER.
  HRESULT GetOwnClassId(GUID* classId) const noexcept;

  // The walk shared by Next and the enumerators: the first member after record number `position`;
  // S_OK with it (and `position` on it), else S_FALSE with -1 (and `position` past the maximum).
  HRESULT NextAfter(int64_t& position, LONG* n) const noexcept;
  // Record number minimum - 1, where a walk starts.
  int64_t StartPosition() const noexcept { return int64_t(minimum_) - 1; }

 private:
  enum class Combine { And, Or, XOr, Difference };

  // The bit index of record number n, or -1 outside the range.
  LONG BitOf(LONG n) const noexcept;
  // Grows the maximum to n (n above it); may throw std::bad_alloc.
  HRESULT GrowTo(LONG n);
  // `other`'s bits combined with this set's into `result`, both first grown to the larger maximum.
  HRESULT CombineWith(IUnknown* other, Combine how, BitSet& result);
  HRESULT Algebra(IUnknown* other, Combine how, IRecordNumberList** result);
  // A new set over this range holding `bits`, handed out through IRecordNumberList.
  HRESULT HandOut(BitSet bits, IRecordNumberList** result) const;

  BitSet bits_;
  int64_t position_;  // the record number last returned: minimum - 1 at the start, maximum + 1 at the end
  LONG minimum_ = 0;
  LONG maximum_ = 0;
};

// RecordNumberEnumerator: an IObjectIdEnumerator over a RecordNumberSet with a position of its own,
// made by CreateEnumerator. It holds a reference to the set while it lives.
class RecordNumberEnumerator final : public ComObject<IObjectIdEnumerator> {
 public:
  explicit RecordNumberEnumerator(RecordNumberSet& set) noexcept;
  ~RecordNumberEnumerator() override;

  // Writes -1 first; S_OK with the next member; S_FALSE with -1 at the end. E_POINTER.
  HRESULT Next(LONG* n) override;
  // Back to the start of the set's range. S_OK.
  HRESULT Reset() override;

 private:
  RecordNumberSet& set_;  // held through one reference to its controlling unknown
  int64_t position_;
};

// The object map's creation function.
ComObjectBase* CreateRecordNumberSet(IUnknown* outer);
