/*
 * Checks the growable array's capacity rule, its growth and shrinking, and its element operations.
 * Capacity moves in small steps for small arrays and in large steps beyond 1024 rule bytes, and
 * several tests derive their expected numbers from that rule. An array either owns its block,
 * which Add, Assign, RemoveAt and Reset may replace or free, or works in storage lent by the
 * caller, which stays where it is. The last test runs a long random sequence of the same
 * operations beside a std::vector and compares the contents.
 */
#include "com/base_array.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ole/counting_unknown.h"

namespace {

struct Record16 {
  int64_t a, b;
};
struct Record40 {
  char bytes[40];
};

// Capacities by the rule: pointers and 32-bit values count 4 rule bytes, others their size.
TEST(BaseArray, CapacityRule) {
  // The expected values fit this rule: take the bytes of n + 1 elements and round up to a multiple
  // of 64 while n elements need at most 1024 rule bytes, otherwise to a multiple of 1024. For size
  // 40, n = 25 gives 1040, rounded to 1088, so 27 elements fit; n = 26 gives 1080, rounded to
  // 2048, so 51 fit.
  struct Case {
    int32_t ruleSize, n, capacity;
  } cases[] = {
      {4, 0, 16},   {4, 15, 16},   {4, 16, 32},   {4, 256, 272},  {4, 257, 512},   {4, 512, 768},
      {8, 0, 8},    {8, 128, 136}, {8, 129, 256}, {16, 0, 4},     {16, 64, 68},    {16, 65, 128},
      {40, 0, 1},   {40, 25, 27},  {40, 26, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ruleSize << " " << c.n);
    switch (c.ruleSize) {
      case 4:
        EXPECT_EQ(BaseArray<IUnknown*>::CapacityFor(c.n), c.capacity);
        EXPECT_EQ(BaseArray<int32_t>::CapacityFor(c.n), c.capacity);
        break;
      case 8:
        EXPECT_EQ(BaseArray<int64_t>::CapacityFor(c.n), c.capacity);
        break;
      case 16:
        EXPECT_EQ(BaseArray<Record16>::CapacityFor(c.n), c.capacity);
        break;
      case 40:
        EXPECT_EQ(BaseArray<Record40>::CapacityFor(c.n), c.capacity);
        break;
    }
  }
  EXPECT_EQ(BaseArray<int32_t>::CapacityBytes(256), 1088u);
  EXPECT_EQ(BaseArray<int32_t>::CapacityBytes(257), 2048u);
  // The rule counts a pointer as 4 bytes, but the block must hold real pointers, so the byte size
  // uses sizeof.
  EXPECT_EQ(BaseArray<IUnknown*>::CapacityBytes(256), 272 * sizeof(IUnknown*));
}

TEST(BaseArray, GrowsAdditivelyOneAppendAtATime) {
  BaseArray<IUnknown*> array;
  EXPECT_EQ(array.capacity, 16);
  std::vector<int32_t> capacities{array.capacity};
  for (int32_t i = 0; i < 1025; ++i) {
    // The pointers are only numbers that mark positions. The array never calls through them here,
    // so they need not point at objects.
    array.Add(reinterpret_cast<IUnknown*>(intptr_t(i + 1)));
    if (array.capacity != capacities.back()) capacities.push_back(array.capacity);
  }
  std::vector<int32_t> expected;
  // Steps of 16 up to 256, then steps of 256. The array grows for the new count, so the 257th
  // element takes the capacity from 256 straight to 512, and 272 never appears. The 1025th element
  // brings the last step, to 1280.
  for (int32_t c = 16; c <= 256; c += 16) expected.push_back(c);
  for (int32_t c = 512; c <= 1280; c += 256) expected.push_back(c);
  EXPECT_EQ(capacities, expected);
  for (int32_t i = 0; i < array.count; ++i) ASSERT_EQ(array[i], reinterpret_cast<IUnknown*>(intptr_t(i + 1)));
}

TEST(BaseArray, CopyIsSizedFromTheSourceCapacity) {
  BaseArray<int32_t> full;
  for (int32_t i = 0; i < 16; ++i) full.Add(i);
  ASSERT_EQ(full.capacity, 16);
  BaseArray<int32_t> copy(full);
  // The copy applies the rule to the source's capacity of 16, not to its own needs, and so gets
  // 32.
  EXPECT_EQ(copy.capacity, 32);
  EXPECT_EQ(copy.count, 16);
  EXPECT_NE(copy.data, full.data);
  copy[0] = 99;
  EXPECT_EQ(full[0], 0);

  BaseArray<int32_t> reset;
  reset.Reset();
  BaseArray<int32_t> copyOfReset(reset);
  EXPECT_EQ(copyOfReset.count, 0);
  // A reset array has capacity 0, and the rule turns 0 into the smallest block of 16.
  EXPECT_EQ(copyOfReset.capacity, 16);
}

TEST(BaseArray, AssignReusesOrReplacesTheBlock) {
  int32_t source[20];
  for (int32_t i = 0; i < 20; ++i) source[i] = i * 3;
  BaseArray<int32_t> array;
  array.Assign(source, 20);
  EXPECT_EQ(array.capacity, 32);
  EXPECT_EQ(array.count, 20);
  EXPECT_EQ(array[19], 57);

  int32_t* block = array.data;
  // Assigning nothing empties the array but keeps its block for later use.
  array.Assign(source, 0);
  EXPECT_EQ(array.data, block);
  EXPECT_EQ(array.count, 0);

  array.Assign(source, 5, false);  // without reuse the block is always replaced
  EXPECT_EQ(array.capacity, 16);
  // The source lies inside the array's own block, so the elements must survive whatever Assign
  // does to that block. The array holds 0, 3, 6, 9, 12 and keeps the last four.
  array.Assign(array.data + 1, 4);  // from its own elements
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), (std::vector<int32_t>{3, 6, 9, 12}));
}

TEST(BaseArray, InsertAndRemoveAtPositions) {
  BaseArray<int32_t> array;
  array.Insert(7, 5);  // an empty array ignores the position
  // Position -1 appends, giving 7, 9; the next insert puts 8 between them.
  array.Insert(9, -1);
  array.Insert(8, 1);
  array.Insert(6, 0);
  array.Insert(10, array.count);
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), (std::vector<int32_t>{6, 7, 8, 9, 10}));

  // The first argument is the number of elements and the second the position. Called without
  // arguments, RemoveAt takes the last element.
  array.RemoveAt(2, 4);  // a run past the end takes the last two
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), (std::vector<int32_t>{6, 7, 8}));
  array.RemoveAt(1, 1);
  array.RemoveAt(0, 0);  // n = 0 does nothing
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), (std::vector<int32_t>{6, 8}));
  array.RemoveAt();
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), (std::vector<int32_t>{6}));
}

TEST(BaseArray, ShrinksOnlyWhenMoreThan1024RuleBytesAreFree) {
  BaseArray<IUnknown*> array;
  for (int32_t i = 0; i < 257; ++i) array.Add(nullptr);
  ASSERT_EQ(array.capacity, 512);
  array.RemoveAt();
  EXPECT_EQ(array.capacity, 512);  // 256 left: 512 is not above 256 + 256
  array.RemoveAt();
  // With 255 left, 512 exceeds 255 + 256 = 511, so the block shrinks to the rule's capacity for
  // 255. The margin keeps alternating adds and removes near a boundary from reallocating each
  // time.
  EXPECT_EQ(array.capacity, 256);
  EXPECT_EQ(array.count, 255);
}

TEST(BaseArray, ResetAndAddAgain) {
  BaseArray<int32_t> array;
  array.Add(1);
  array.Reset();
  EXPECT_EQ(array.data, nullptr);
  // A second Reset on an array without a block must do nothing harmful and leave it able to grow
  // again.
  array.Reset();
  EXPECT_EQ(array.capacity, 0);
  EXPECT_TRUE(array.growable);
  array.Add(2);
  EXPECT_EQ(array.capacity, 16);
  EXPECT_EQ(array[0], 2);
}

TEST(BaseArray, ReleaseAllSkipsNullAndResets) {
  CountingUnknown a, b;
  BaseArray<IDispatch*> array;
  for (IDispatch* element : {static_cast<IDispatch*>(&a), static_cast<IDispatch*>(nullptr), static_cast<IDispatch*>(&b),
                             static_cast<IDispatch*>(&a)}) {
    // The array does not count references itself, so the test adds the ones that ReleaseAll will
    // give back, two of them on a.
    if (element) element->AddRef();
    array.Add(element);
  }
  ReleaseAll(array);
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(b.refs, 1);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.count, 0);
}

// An array over caller storage fills it but never grows, moves or frees it.
TEST(BaseArray, CallerStorageThrowsInsteadOfGrowing) {
  int32_t storage[3];
  BaseArray<int32_t> array(storage, 3);
  for (int32_t i = 0; i < 3; ++i) array.Add(i);
  EXPECT_EQ(array.data, storage);
  try {
    array.Add(3);
    FAIL() << "no exception";
  } catch (char* text) {
    EXPECT_STREQ(text, "");
  }
  // A void* handler also catches a char*, by pointer conversion.
  EXPECT_THROW(array.Assign(storage, 4), void*);
  EXPECT_EQ(array.count, 3);
  array.RemoveAt(3, 0);
  EXPECT_EQ(array.data, storage);
}

// Random operations against std::vector, from a fixed seed.
TEST(BaseArray, MatchesVectorModel) {
  // The fixed seed makes a failing sequence repeatable.
  std::mt19937 random(20240611);
  BaseArray<int32_t> array;
  std::vector<int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const int32_t value = int32_t(random() % 1000);
    const int32_t size = int32_t(model.size());
    switch (random() % 8) {
      case 0:
      case 1:
      case 2:
        array.Add(value);
        model.push_back(value);
        break;
      case 3: {
        const int32_t at = int32_t(random() % (size + 1));
        array.Insert(value, at);
        model.insert(model.begin() + (size == 0 ? 0 : at), value);
        break;
      }
      case 4:
        if (size > 0) {  // an element of the array itself, which may move while it is added
          const int32_t at = int32_t(random() % size);
          array.Add(array[at]);
          model.push_back(model[at]);
        }
        break;
      case 5:
        if (size > 0) {
          const int32_t n = int32_t(random() % std::min(size, 300)) + 1;
          const int32_t at = int32_t(random() % size);
          array.RemoveAt(n, at);
          // RemoveAt moves a run that would pass the end back so that it still removes n elements.
          // With size 10, n = 5 and at = 8, the model erases from 5.
          const int32_t from = at + n > size ? size - n : at;
          model.erase(model.begin() + from, model.begin() + from + n);
        }
        break;
      case 6:
        if (random() % 50 == 0) {
          array.Reset();
          model.clear();
        }
        break;
      case 7:
        if (size > 0 && random() % 10 == 0) {
          const int32_t n = int32_t(random() % size);
          std::vector<int32_t> part(model.begin(), model.begin() + n);
          // The source is the array's own first n elements, so this truncates it in place.
          array.Assign(array.data, n);
          model = part;
        }
        break;
    }
    ASSERT_LE(array.count, array.capacity);
  }
  EXPECT_EQ(std::vector<int32_t>(array.begin(), array.end()), model);
}

}  // namespace
