#include "schema/flat_id_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Random sets, look-ups and removals, and now and then room reserved ahead, against
// std::unordered_map. The IDs come from a small range, so runs of colliding entries form, wrap
// round the slot array and are cut by removals, and from the extremes of the range.
TEST(FlatIdMapTest, BehavesAsAMapUnderRandomOperations) {
  FlatIdMap<int64_t> map;
  std::unordered_map<int32_t, int64_t> model;
  std::mt19937 random(20240612);
  auto randomId = [&] {
    const int pick = int(random() % 100);
    if (pick == 0) return int32_t(INT_MIN);
    if (pick == 1) return int32_t(INT_MAX);
    return int32_t(int(random() % 3001) - 1500);
  };
  for (int step = 0; step < 200000; ++step) {
    const int32_t id = randomId();
    if (step % 1000 == 999) map.Reserve(map.Count() + random() % 5000);  // room made ahead keeps every entry
    switch (random() % 3) {
      case 0: {
        const int64_t value = int64_t(random());
        map.Set(id, value);
        model[id] = value;
        break;
      }
      case 1:
        ASSERT_EQ(map.Remove(id), model.erase(id) == 1) << "step " << step;
        break;
      default: {
        const auto expected = model.find(id);
        const int64_t* found = map.Find(id);
        ASSERT_EQ(found != nullptr, expected != model.end()) << "step " << step;
        if (found) {
          ASSERT_EQ(*found, expected->second) << "step " << step;
        }
      }
    }
    ASSERT_EQ(map.Count(), model.size());
    if (step == 150000) {  // a cleared table starts again
      map.Clear();
      model.clear();
    }
  }
  for (int32_t id = -1500; id <= 1500; ++id) {
    const auto expected = model.find(id);
    const int64_t* found = map.Find(id);
    ASSERT_EQ(found != nullptr, expected != model.end()) << id;
    if (found) {
      EXPECT_EQ(*found, expected->second) << id;
    }
  }
}

// Growing from empty to many entries keeps every one, and removing them all leaves none.
TEST(FlatIdMapTest, KeepsEveryEntryWhileDoubling) {
  FlatIdMap<int32_t> map;
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_FALSE(map.Remove(7));
  for (int32_t id = 0; id < 100000; ++id) map.Set(id * 16, -id);  // IDs sharing low bits
  ASSERT_EQ(map.Count(), 100000u);
  for (int32_t id = 0; id < 100000; ++id) {
    const int32_t* found = map.Find(id * 16);
    ASSERT_NE(found, nullptr) << id;
    ASSERT_EQ(*found, -id);
    ASSERT_EQ(map.Find(id * 16 + 1), nullptr);
  }
  for (int32_t id = 0; id < 100000; ++id) ASSERT_TRUE(map.Remove(id * 16));
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.Find(0), nullptr);
}

// SetPositions gives each ID its last position in the list, as one Set per ID in order would: lists
// of every size around the grouped placement's threshold, with repeated IDs and the extremes of the
// range, into an empty table and into one holding entries already, against std::unordered_map.
TEST(FlatIdMapTest, SetPositionsMatchesOneSetPerIdInOrder) {
  std::mt19937 random(20250101);
  for (const size_t count : {0u, 1u, 700u, 800u, 3000u, 60000u}) {
    FlatIdMap<int32_t> map;
    std::unordered_map<int32_t, int32_t> model;
    for (int32_t id = -50; id < 50; ++id) {  // entries present before, some of them given anew
      map.Set(id * 7, -1);
      model[id * 7] = -1;
    }
    std::vector<int32_t> ids(count);
    for (size_t i = 0; i < count; ++i) {
      const int pick = int(random() % 100);
      ids[i] = pick == 0 ? INT_MIN : pick == 1 ? INT_MAX : int32_t(random() % (count + 1)) - int32_t(count / 2);
      model[ids[i]] = int32_t(i);
    }
    map.SetPositions(ids);
    ASSERT_EQ(map.Count(), model.size()) << count;
    for (const auto& [id, position] : model) {
      const int32_t* found = map.Find(id);
      ASSERT_NE(found, nullptr) << count << " " << id;
      ASSERT_EQ(*found, position) << count << " " << id;
    }
    for (const auto& [id, position] : model) ASSERT_TRUE(map.Remove(id)) << count << " " << id;
    EXPECT_EQ(map.Count(), 0u);
  }
}

}  // namespace
