#include "schema/flat_id_set.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <unordered_set>

namespace {

// Random additions and look-ups against std::unordered_set, with IDs from a dense run that shares
// words, from a sparse spread over the whole 32-bit range (negative IDs too) and from its two ends;
// a cleared set starts again.
TEST(FlatIdSetTest, BehavesAsASetUnderRandomOperations) {
  FlatIdSet set;
  std::unordered_set<int32_t> model;
  std::mt19937 random(20261216);
  const auto randomId = [&] {
    switch (random() % 4) {
      case 0:
        return int32_t(int(random() % 2000) - 1000);
      case 1:
        return int32_t(random());
      default: {
        const int32_t ends[] = {INT_MIN, INT_MIN + 63, INT_MIN + 64, -65, -64, -1, 0, 63, 64, INT_MAX - 64, INT_MAX};
        return ends[random() % std::size(ends)];
      }
    }
  };
  for (int step = 0; step < 200000; ++step) {
    const int32_t id = randomId();
    if (random() % 2) {
      set.Add(id);
      model.insert(id);
    } else {
      ASSERT_EQ(set.Contains(id), model.count(id) == 1) << "step " << step << " id " << id;
    }
    if (step == 150000) {
      set.Clear();
      model.clear();
    }
  }
  for (int32_t id = -1100; id <= 1100; ++id) ASSERT_EQ(set.Contains(id), model.count(id) == 1) << id;
  for (const int32_t id : model) ASSERT_TRUE(set.Contains(id)) << id;
}

}  // namespace
