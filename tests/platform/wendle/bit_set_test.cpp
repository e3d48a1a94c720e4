/*
 * Runs BitSet beside a std::vector<bool> that receives the same operations, then pins exact
 * results for a few small sets. The random test drives both through one seeded sequence and hands
 * them to ExpectSame after each step, while RandomSet supplies the second operand of the binary
 * operations together with its own model. The other tests cover the limits of the bit walk, the
 * raw words that Export hands out and the constructor takes back, and how storage grows under
 * Extend.
 */
#include "wendle/bit_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using Model = std::vector<bool>;

// Every observable of the set against the model: membership (also just outside the range), the
// count, and the walk of GetNextSet.
void ExpectSame(const BitSet& set, const Model& model) {
  // A fatal assertion returns only from this helper, so a caller that loops has to look at
  // HasFatalFailure itself.
  ASSERT_EQ(set.Size(), LONG(model.size()));
  LONG count = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(set.IsSet(LONG(i)), bool(model[i])) << "bit " << i;
    count += model[i];
  }
  EXPECT_FALSE(set.IsSet(-1));
  EXPECT_FALSE(set.IsSet(set.Size()));
  EXPECT_EQ(set.Count(), count);
  std::vector<LONG> walked, expected;
  // The walk starts from -1, before the first bit; each call looks strictly after its argument,
  // and a negative result ends it.
  for (LONG b = set.GetNextSet(-1); b >= 0; b = set.GetNextSet(b)) walked.push_back(b);
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i]) expected.push_back(LONG(i));
  EXPECT_EQ(walked, expected);
}

BitSet RandomSet(std::mt19937& random, Model& model) {
  // Sizes run from 0 to 299, so as an operand the set can be empty, shorter or longer than the
  // receiver.
  model.assign(random() % 300, false);
  BitSet set(LONG(model.size()));
  for (size_t i = 0; i < model.size(); ++i)
    if (random() % 3 == 0) set.Set(LONG(i)), model[i] = true;
  return set;
}

// Random operations from a fixed seed, the whole set compared with std::vector<bool> after each.
TEST(BitSet, MatchesVectorModel) {
  std::mt19937 random(7);
  BitSet set(70);
  Model model(70, false);
  for (int step = 0; step < 2000; ++step) {
    LONG size = LONG(model.size());
    // Both indexes run from -10 to size + 9, for 70 bits from -10 to 79, so some fall outside the
    // set and a can be greater than b.
    LONG a = LONG(random() % (size + 20)) - 10, b = LONG(random() % (size + 20)) - 10;
    Model otherModel;
    switch (random() % 12) {
      case 0:
      case 1:
        set.Set(a);
        if (a >= 0 && a < size) model[size_t(a)] = true;
        break;
      case 2:
        set.Clear(a);
        if (a >= 0 && a < size) model[size_t(a)] = false;
        break;
      case 3:
        set.SetRange(a, b);
        // The range includes both ends and is clipped to the set: a = -3, b = 2 sets bits 0, 1 and
        // 2, and a > b sets nothing.
        for (LONG i = std::max<LONG>(a, 0); i <= std::min(b, size - 1); ++i) model[size_t(i)] = true;
        break;
      case 4: {
        LONG count = LONG(random() % 150);
        bool value = random() % 2;
        ASSERT_TRUE(set.Extend(count, value));
        model.insert(model.end(), size_t(count), value);
        break;
      }
      case 5: {
        BitSet other = RandomSet(random, otherModel);
        set.And(other);
        // Bits the other set does not reach count as clear, so And clears them here; the receiver
        // keeps its size.
        for (size_t i = 0; i < model.size(); ++i) model[i] = model[i] && i < otherModel.size() && otherModel[i];
        break;
      }
      case 6: {
        BitSet other = RandomSet(random, otherModel);
        set.Or(other);
        // Bits past the end of the shorter operand stay as they are, and a longer operand does not
        // grow the receiver.
        for (size_t i = 0; i < model.size() && i < otherModel.size(); ++i) model[i] = model[i] || otherModel[i];
        break;
      }
      case 7: {
        BitSet other = RandomSet(random, otherModel);
        set.XOr(other);
        for (size_t i = 0; i < model.size() && i < otherModel.size(); ++i) model[i] = model[i] != otherModel[i];
        break;
      }
      case 8:
        set.Not();
        model.flip();
        break;
      case 9: {
        const BitSet::Word* words = nullptr;
        LONG bits = 0, count = 0, capacity = 0, width = 0;
        set.Export(&bits, &count, &capacity, &width, &words);
        // The words still belong to the set being assigned, so the temporary must copy them before
        // the assignment replaces that storage.
        set = BitSet(words, bits, count, capacity, width);
        break;
      }
      case 10:
        // A further draw of one in ten keeps these resets rare, so that mixed contents survive
        // long enough to be tested.
        if (random() % 10 == 0) set.SetAll(), model.assign(model.size(), true);
        else if (random() % 10 == 0) set.ClearAll(), model.assign(model.size(), false);
        break;
      default: {
        BitSet copy(set);
        set = copy;
      }
    }
    ExpectSame(set, model);
    if (HasFatalFailure()) return;
  }
}

TEST(BitSet, RecordRangeExample) {
  BitSet set(10);
  set.Set(2);
  set.Set(5);
  EXPECT_EQ(set.GetNextSet(-1), 2);
  EXPECT_EQ(set.GetNextSet(2), 5);
  EXPECT_EQ(set.GetNextSet(5), -1);
  EXPECT_EQ(set.GetNextSet(9), -1);
  // The largest LONG has no successor, so the search cannot simply start at its argument plus one.
  EXPECT_EQ(set.GetNextSet(INT32_MAX), -1);
  EXPECT_EQ(set.GetNextSet(INT32_MIN), 2);
  set.Not();
  ExpectSame(set, {true, true, false, true, true, false, true, true, true, true});
  BitSet copy(set);
  copy.ClearAll();
  EXPECT_EQ(set.Count(), 8);
  EXPECT_EQ(copy.Count(), 0);
}

TEST(BitSet, ExportDescribesTheStorageAndRebuildsIt) {
  BitSet set(130);
  // Bits 60 to 70 make 11 members across a word boundary: four in word 0 and seven in word 1.
  set.SetRange(60, 70);
  set.Set(129);
  const BitSet::Word* words = nullptr;
  LONG bits = 0, count = 0, capacity = 0, width = 0;
  set.Export(&bits, &count, &capacity, &width, &words);
  EXPECT_EQ(bits, 130);
  EXPECT_EQ(count, 3);
  EXPECT_GE(capacity, count);
  EXPECT_EQ(width, 64);
  ASSERT_NE(words, nullptr);
  // Bit n sits in word n / 64 at position n % 64, counted from the lowest: 60 to 63 fill the top
  // four bits of word 0, and 129 = 2 * 64 + 1 gives word 2 the value 2.
  EXPECT_EQ(words[0], BitSet::Word(0xF) << 60);
  EXPECT_EQ(words[2], BitSet::Word(2));
  BitSet copy(words, bits, count, capacity, width);
  copy.Clear(129);
  EXPECT_TRUE(set.IsSet(129));  // the copy has storage of its own
  EXPECT_EQ(copy.Count(), 11);

  // Values that describe no storage of this kind give an empty set, never a read out of bounds.
  const BitSet::Word one[1] = {~BitSet::Word(0)};
  EXPECT_EQ(BitSet(one, 64, 1, 1, 32).Size(), 0);
  // 200 bits need four words, but only one is given.
  EXPECT_EQ(BitSet(one, 200, 1, 1, 64).Size(), 0);
  EXPECT_EQ(BitSet(one, -1, 0, 0, 64).Size(), 0);
  EXPECT_EQ(BitSet(nullptr, 10, 1, 1, 64).Size(), 0);
  EXPECT_EQ(BitSet(one, 10, 1, 0, 64).Size(), 0);
  BitSet tail(one, 10, 1, 1, 64);  // bits beyond the size in the given word are not members
  EXPECT_EQ(tail.Count(), 10);
  EXPECT_EQ(BitSet(-5).Size(), 0);
}

TEST(BitSet, ExtendGrowsGeometrically) {
  BitSet set;
  std::set<const BitSet::Word*> addresses;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(set.Extend(1, i % 7 == 0));
    const BitSet::Word* words = nullptr;
    set.Export(nullptr, nullptr, nullptr, nullptr, &words);
    addresses.insert(words);
  }
  // 100000 bits fill 1563 words; doubling from one word gets there in 11 steps, so fewer than 20
  // distinct addresses rule out moving the block at every new word.
  EXPECT_LT(addresses.size(), 20u);
  EXPECT_EQ(set.Size(), 100000);
  // The multiples of 7 from 0 to 99995 are 14286, which is 100000 / 7 rounded up.
  EXPECT_EQ(set.Count(), (100000 + 6) / 7);
  EXPECT_FALSE(set.Extend(-1, true));
  // The new size would overflow a LONG; a refused Extend must leave the size as it was.
  EXPECT_FALSE(set.Extend(INT32_MAX, false));
  EXPECT_EQ(set.Size(), 100000);
}

}  // namespace
