#include "com/simple_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/ole/counting_unknown.h"

namespace {

// Pages of 256 inside the object first; the heap page table comes with page 1 and grows by 64.
TEST(SimpleArray, PagesAndPageTable) {
  CountingUnknown object;
  SimpleArray<IUnknown> array;
  array.EnsurePage();
  EXPECT_EQ(array.PageTableCapacity(), 0);
  struct Step {
    int32_t count, lastPage, tableCapacity;
  } steps[] = {{256, 0, 0}, {257, 1, 64}, {512, 1, 64}, {16384, 63, 64}, {16385, 64, 128}};
  for (const Step& step : steps) {
    while (array.Count() < step.count) array.Add(&object);
    SCOPED_TRACE(step.count);
    EXPECT_EQ(array.LastPage(), step.lastPage);
    EXPECT_EQ(array.PageTableCapacity(), step.tableCapacity);
  }
  EXPECT_EQ(object.refs, 1 + 16385);
  EXPECT_EQ(array[16384], &object);
  array.Clear(true);
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.LastPage(), 0);
  EXPECT_EQ(array.PageTableCapacity(), 0);
}

// Without freeing, the pages stay and are filled again; the next Clear releases only the new ones.
TEST(SimpleArray, ClearKeepingStorage) {
  CountingUnknown first, second;
  SimpleArray<IUnknown> array;
  for (int i = 0; i < 512; ++i) array.Add(&first);
  array.Clear(false);
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(array.LastPage(), 1);
  for (int i = 0; i < 10; ++i) array.Add(&second);
  EXPECT_EQ(second.refs, 11);
  array.Clear(false);
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(first.refs, 1);
  for (int i = 0; i < 300; ++i) array.Add(&second);
  EXPECT_EQ(array.LastPage(), 1);  // page 1 was reused, not allocated again
}

// Random Adds (null among them) and Clears against std::vector, from a fixed seed; every object's
// count is one (the test's) plus its places in the array.
TEST(SimpleArray, MatchesVectorModel) {
  std::vector<CountingUnknown> objects(5);
  std::mt19937 random(99);
  std::vector<IUnknown*> model;
  {
    SimpleArray<IUnknown> array;
    for (int step = 0; step < 30000; ++step) {
      const uint32_t pick = random() % 1000;
      if (pick == 0) {
        array.Clear(random() % 2 == 0);
        model.clear();
      } else {
        IUnknown* element = pick % 6 == 5 ? nullptr : &objects[pick % 6];
        array.Add(element);
        model.push_back(element);
      }
    }
    ASSERT_EQ(array.Count(), int32_t(model.size()));
    for (int32_t i = 0; i < array.Count(); ++i) ASSERT_EQ(array[i], model[size_t(i)]) << i;
    for (CountingUnknown& object : objects)
      EXPECT_EQ(object.refs, 1 + std::count(model.begin(), model.end(), &object));
  }
  for (CountingUnknown& object : objects) EXPECT_EQ(object.refs, 1);  // the destructor released all
}

}  // namespace
