/*
 * Single positions are reached by dividing by 64 for the word and taking the remainder for the
 * bit, while ranges and set algebra act on whole words. Count, GetNextSet and Extend take the
 * stored bits at face value, so operations that could leave bits set past size_ in the last word
 * finish with ClearTail.
 */
#include "wendle/bit_set.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr BitSet::Word kAllOnes = ~BitSet::Word(0);

// Mask of bits `from` .. `to` (inclusive) within one word.
BitSet::Word SpanMask(LONG from, LONG to) {
  // Shifting a 64-bit word by 64 is undefined, so `to` of 63 takes the full mask instead.
  // SpanMask(2, 4) cuts 11111 down to 11100.
  BitSet::Word high = to == BitSet::kBitsPerWord - 1 ? kAllOnes : (BitSet::Word(1) << (to + 1)) - 1;
  return high & (kAllOnes << from);
}

}  // namespace

BitSet::BitSet(LONG bits) : words_(WordsFor(std::max<LONG>(bits, 0))), size_(std::max<LONG>(bits, 0)) {}

BitSet::BitSet(const Word* words, LONG bitCount, LONG wordCount, LONG capacity, LONG bitsPerWord) {
  // The sign of bitCount is tested first because WordsFor converts it to an unsigned size.
  bool valid = bitCount >= 0 && bitsPerWord == kBitsPerWord && size_t(wordCount) == WordsFor(bitCount) &&
               capacity >= wordCount && (words || wordCount == 0);
  if (!valid) return;
  words_.assign(words, words + wordCount);
  size_ = bitCount;
  // The imported last word may carry bits beyond bitCount, which Count would include.
  ClearTail();
}

LONG BitSet::Count() const {
  LONG n = 0;
  for (Word w : words_) n += std::popcount(w);
  return n;
}

bool BitSet::IsSet(LONG bit) const {
  if (bit < 0 || bit >= size_) return false;
  return (words_[size_t(bit) / kBitsPerWord] >> (bit % kBitsPerWord)) & 1;
}

void BitSet::Set(LONG bit) {
  if (bit < 0 || bit >= size_) return;
  words_[size_t(bit) / kBitsPerWord] |= Word(1) << (bit % kBitsPerWord);
}

void BitSet::Clear(LONG bit) {
  if (bit < 0 || bit >= size_) return;
  words_[size_t(bit) / kBitsPerWord] &= ~(Word(1) << (bit % kBitsPerWord));
}

void BitSet::SetRange(LONG first, LONG last) {
  first = std::max<LONG>(first, 0);
  last = std::min<LONG>(last, size_ - 1);
  // Also ends the call for an empty set, where `last` has become -1.
  if (first > last) return;
  size_t firstWord = size_t(first) / kBitsPerWord, lastWord = size_t(last) / kBitsPerWord;
  if (firstWord == lastWord) {
    words_[firstWord] |= SpanMask(first % kBitsPerWord, last % kBitsPerWord);
    return;
  }
  words_[firstWord] |= SpanMask(first % kBitsPerWord, kBitsPerWord - 1);
  std::fill(words_.begin() + firstWord + 1, words_.begin() + lastWord, kAllOnes);
  words_[lastWord] |= SpanMask(0, last % kBitsPerWord);
}

void BitSet::SetAll() {
  std::fill(words_.begin(), words_.end(), kAllOnes);
  ClearTail();
}

void BitSet::ClearAll() { std::fill(words_.begin(), words_.end(), Word(0)); }

bool BitSet::Extend(LONG count, bool value) {
  // Subtracting on the right keeps the test itself from overflowing.
  if (count < 0 || count > INT32_MAX - size_) return false;
  LONG oldSize = size_;
  size_t needed = WordsFor(oldSize + count);
  if (needed > words_.capacity()) words_.reserve(std::max(needed, 2 * words_.capacity()));
  // New positions inside the old last word are already clear thanks to ClearTail, so only a true
  // `value` needs more work.
  words_.resize(needed, Word(0));
  size_ = oldSize + count;
  if (value) SetRange(oldSize, size_ - 1);
  return true;
}

LONG BitSet::GetNextSet(LONG after) const {
  if (after >= size_ - 1) return -1;
  LONG from = after < 0 ? 0 : after + 1;
  size_t index = size_t(from) / kBitsPerWord;
  // Drops the positions before `from`: after 69 the search starts at 70, which is word 1 with bits
  // 0 to 5 masked off.
  Word word = words_[index] & (kAllOnes << (from % kBitsPerWord));
  while (word == 0) {
    if (++index == words_.size()) return -1;
    word = words_[index];
  }
  return LONG(index * kBitsPerWord + size_t(std::countr_zero(word)));
}

void BitSet::And(const BitSet& other) {
  size_t shared = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < shared; ++i) words_[i] &= other.words_[i];
  std::fill(words_.begin() + shared, words_.end(), Word(0));
}

void BitSet::Or(const BitSet& other) {
  size_t shared = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < shared; ++i) words_[i] |= other.words_[i];
  // A longer `other` can bring in bits past this set's size within the last shared word.
  ClearTail();
}

void BitSet::XOr(const BitSet& other) {
  size_t shared = std::min(words_.size(), other.words_.size());
  for (size_t i = 0; i < shared; ++i) words_[i] ^= other.words_[i];
  ClearTail();
}

void BitSet::Not() {
  for (Word& w : words_) w = ~w;
  ClearTail();
}

void BitSet::Export(LONG* bitCount, LONG* wordCount, LONG* capacity, LONG* bitsPerWord, const Word** words) const {
  if (bitCount) *bitCount = size_;
  if (wordCount) *wordCount = LONG(words_.size());
  if (capacity) *capacity = LONG(std::max(words_.capacity(), words_.size()));
  if (bitsPerWord) *bitsPerWord = kBitsPerWord;
  if (words) *words = words_.data();
}

void BitSet::ClearTail() {
  LONG used = size_ % kBitsPerWord;
  // A remainder of 0 means that the last word is full or that there is none, so back() is not
  // reached on empty storage.
  if (used != 0) words_.back() &= SpanMask(0, used - 1);
}
