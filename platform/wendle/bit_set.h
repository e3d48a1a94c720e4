// BitSet: a growable set of bit positions 0 .. Size() - 1, one bit each, kept in 64-bit words.
// Record-number sets and the network's element-ID pool own one each. Its storage follows the
// largest position, not the number of positions set: no place for sparse IDs of a large range. The
// algebra, counting and search work a word at a time. Positions outside 0 .. Size() - 1 are never members: IsSet
// answers false for them and Set, Clear and SetRange leave them alone, so the unused bits of the
// last word stay clear. Not thread-safe; copying copies the bits.
//
// Export form (the five values that Export hands out and the exporting constructor takes back):
//   words        pointer to the storage, bit i is bit (i % 64) of words[i / 64]; owned by the set
//   bitCount     Size()
//   wordCount    words in use, (bitCount + 63) / 64
//   capacity     words allocated, at least wordCount
//   bitsPerWord  64, the width of one word, checked by the constructor
#pragma once

#include <vector>

#include "ole/types.h"

class BitSet {
 public:
  using Word = uint64_t;
  static constexpr LONG kBitsPerWord = 64;

  // A set of `bits` clear bits; a negative size gives an empty set.
  explicit BitSet(LONG bits = 0);
  // A copy of the storage that Export described. Values that do not describe a storage of this
  // kind (negative sizes, a word count that does not match, a null pointer) give an empty set.
  BitSet(const Word* words, LONG bitCount, LONG wordCount, LONG capacity, LONG bitsPerWord);
  BitSet(const BitSet&) = default;
  BitSet(BitSet&&) noexcept = default;
  BitSet& operator=(const BitSet&) = default;
  BitSet& operator=(BitSet&&) noexcept = default;

  // The number of positions, set or not.
  LONG Size() const { return size_; }
  // The number of set positions.
  LONG Count() const;

  // Membership of `bit`; false outside 0 .. Size() - 1.
  bool IsSet(LONG bit) const;
  // Sets or clears one position; outside 0 .. Size() - 1 nothing happens.
  void Set(LONG bit);
  void Clear(LONG bit);
  // Sets every position from `first` to `last` inclusive, clipped to the set's range.
  void SetRange(LONG first, LONG last);
  void SetAll();
  void ClearAll();

  // Appends `count` positions, set when `value` is true. Storage grows geometrically, so repeated
  // small extensions cost amortised constant time per position. False (nothing changed) when the
  // size would leave the int32 range or `count` is negative.
  bool Extend(LONG count, bool value);

  // The first set position after `after` (any negative value searches from 0); -1 when none.
  LONG GetNextSet(LONG after) const;

  // Combine `other` into this set position by position over this set's range; positions beyond
  // the other's size count as clear in it. The size of this set never changes.
  void And(const BitSet& other);
  void Or(const BitSet& other);
  void XOr(const BitSet& other);
  // Flips every position of the range.
  void Not();

  // Describes the storage (see the export form above). The pointer stays valid until the set is
  // changed in size or destroyed; the caller must not free it. Null out-pointers are skipped.
  void Export(LONG* bitCount, LONG* wordCount, LONG* capacity, LONG* bitsPerWord, const Word** words) const;

 private:
  static size_t WordsFor(LONG bits) { return (size_t(bits) + kBitsPerWord - 1) / kBitsPerWord; }
  // Clears the bits of the last word that lie beyond Size().
  void ClearTail();

  std::vector<Word> words_;
  LONG size_ = 0;
};
