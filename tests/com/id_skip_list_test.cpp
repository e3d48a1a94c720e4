#include "com/id_skip_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Node = IdSkipList::Node;

int compares = 0;

// Orders 32-bit values; the list's search position stands on the node being compared.
int CompareInts(const void* key, const void* value, IdSkipList::Iterator* position) {
  ++compares;
  EXPECT_EQ(IdSkipList::ValueOf(position->Current()), value);
  const int32_t a = *static_cast<const int32_t*>(key), b = *static_cast<const int32_t*>(value);
  return a < b ? -1 : a > b ? 1 : 0;
}

int32_t ValueAt(const Node* node) { return *static_cast<const int32_t*>(IdSkipList::ValueOf(node)); }

// A list of distinct 32-bit values in either layout; compact values point into a pool.
class IntList {
 public:
  explicit IntList(bool compact = false, int32_t perBlock = 32, uint32_t seed = 1)
      : list(CompareInts, sizeof(int32_t), perBlock, compact, seed), compact_(compact), pool_(kRange) {
    std::iota(pool_.begin(), pool_.end(), 0);
  }
  static constexpr int32_t kRange = 200000;

  // Fills the pending node with `value`.
  void Put(int32_t value) {
    if (compact_)
      list.SetPendingValue(&pool_[value]);
    else
      *static_cast<int32_t*>(list.PendingCell()) = value;
  }
  // Adds `value` when absent, linking at the fingers its Find left; whether it was added.
  bool Add(int32_t value) {
    uint8_t found = 0;
    list.Find(&value, &found);
    if (found) return false;
    Put(value);
    list.Insert(false);
    return true;
  }
  std::vector<int32_t> Values() {
    std::vector<int32_t> values;
    for (Node* node = list.First(); node != list.End(); node = list.Step()) values.push_back(ValueAt(node));
    return values;
  }
  // The values along each level's chain, levels 0 to 13.
  std::vector<std::vector<int32_t>> Chains() const {
    std::vector<std::vector<int32_t>> chains(IdSkipList::kHeaderLevels);
    for (int level = 0; level < IdSkipList::kHeaderLevels; ++level)
      for (Node* node = IdSkipList::NextAt(list.End(), level); node != list.End(); node = IdSkipList::NextAt(node, level))
        chains[level].push_back(ValueAt(node));
    return chains;
  }
  // Each linked node with its level index (the highest level whose chain holds it).
  std::map<const Node*, int> Levels() const {
    std::map<const Node*, int> levels;
    for (int level = 0; level < IdSkipList::kHeaderLevels; ++level)
      for (Node* node = IdSkipList::NextAt(list.End(), level); node != list.End(); node = IdSkipList::NextAt(node, level))
        levels[node] = level;
    return levels;
  }

  IdSkipList list;

 private:
  bool compact_;
  std::vector<int32_t> pool_;
};

TEST(IdSkipList, LevelTable) {
  for (int k = 0; k < 11; ++k) EXPECT_EQ(IdSkipList::kLevelTable[k], 1.0 - std::ldexp(1.0, -(2 * k + 3)));
  EXPECT_EQ(IdSkipList::kLevelTable[11], 1.0);
}

TEST(IdSkipList, EmptyListAnswersTheEnd) {
  IntList ints;
  IdSkipList& list = ints.list;
  compares = 0;
  uint8_t found = 7;
  const int32_t key = 5;
  EXPECT_EQ(list.Find(&key, &found), list.End());
  EXPECT_EQ(found, 0);
  EXPECT_EQ(compares, 0);
  EXPECT_EQ(list.First(), list.End());
  EXPECT_EQ(list.Step(), list.End());
  EXPECT_FALSE(list.Remove(&key));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(IdSkipList, FindWalkAndEnd) {
  IntList ints;
  IdSkipList& list = ints.list;
  for (int32_t value : {30, 10, 20}) ASSERT_TRUE(ints.Add(value));
  EXPECT_FALSE(ints.Add(20));
  EXPECT_EQ(list.Count(), 3);

  EXPECT_EQ(ValueAt(list.First()), 10);
  EXPECT_EQ(ValueAt(list.Step()), 20);
  EXPECT_EQ(ValueAt(list.Step()), 30);
  EXPECT_EQ(list.Step(), list.End());
  EXPECT_EQ(list.Step(), list.End());  // stays at the end
  list.RestartWalk();
  EXPECT_EQ(ValueAt(list.Step()), 10);

  struct Case {
    int32_t key;
    int32_t answer;  // 0 for the end
    uint8_t found;
  } cases[] = {{5, 10, 0}, {10, 10, 1}, {15, 20, 0}, {30, 30, 1}, {35, 0, 0}, {20, 20, 1}, {1, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uint8_t found = 9;
    Node* node = list.Find(&c.key, &found);
    EXPECT_EQ(node == list.End() ? 0 : ValueAt(node), c.answer);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(list.Current(), node);
  }
  list.Find(&cases[4].key);
  EXPECT_EQ(list.Step(), list.End());  // a Find past the last value leaves the search at the end
}

// A value equal to stored ones goes in front of them when inserted with the search flag.
TEST(IdSkipList, EqualValueGoesFirst) {
  struct Record {
    int32_t key;
    char tag;
  };
  auto compare = [](const void* key, const void* value, IdSkipList::Iterator*) {
    return static_cast<const Record*>(key)->key - static_cast<const Record*>(value)->key;
  };
  IdSkipList list(compare, sizeof(Record), 32, false);
  for (Record record : {Record{5, 'a'}, Record{7, 'c'}, Record{5, 'b'}, Record{1, 'z'}}) {
    *static_cast<Record*>(list.PendingCell()) = record;
    list.Insert(true);
  }
  std::string tags;
  for (Node* node = list.First(); node != list.End(); node = list.Step())
    tags += static_cast<Record*>(IdSkipList::ValueOf(node))->tag;
  EXPECT_EQ(tags, "zbac");
}

// Removed and cleared nodes go back to the free list and come out again with the level they
// were drawn with; the blocks stay.
TEST(IdSkipList, RecycledNodesKeepTheirLevels) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    IntList ints(compact);
    std::mt19937 random(5);
    std::vector<int32_t> values(40);
    std::iota(values.begin(), values.end(), 100);
    std::shuffle(values.begin(), values.end(), random);
    for (int32_t value : values) ints.Add(value);
    const auto drawn = ints.Levels();
    EXPECT_EQ(ints.list.BlockCount(), 2);

    std::shuffle(values.begin(), values.end(), random);
    for (int32_t value : values) ASSERT_TRUE(ints.list.Remove(&value));
    EXPECT_EQ(ints.list.Count(), 0);
    EXPECT_EQ(ints.list.First(), ints.list.End());
    for (int32_t value = 0; value < 40; ++value) ints.Add(value * 7);
    EXPECT_EQ(ints.Levels(), drawn);

    ints.list.Clear();
    EXPECT_EQ(ints.list.Count(), 0);
    EXPECT_EQ(ints.Values(), std::vector<int32_t>());
    for (int32_t value = 40; value > 0; --value) ints.Add(value);
    EXPECT_EQ(ints.Levels(), drawn);
    EXPECT_EQ(ints.list.BlockCount(), 2);
    EXPECT_EQ(ints.Values().front(), 1);
  }
}

TEST(IdSkipList, LevelsAreReproducibleFromTheSeed) {
  std::mt19937 random(11);
  std::vector<int32_t> values(20000);
  for (int32_t& value : values) value = int32_t(random() % IntList::kRange);
  IntList first, second, otherSeed(false, 32, 2);
  for (int32_t value : values) {
    first.Add(value);
    second.Add(value);
    otherSeed.Add(value);
  }
  const auto chains = first.Chains();
  EXPECT_EQ(second.Chains(), chains);
  EXPECT_NE(otherSeed.Chains(), chains);
  EXPECT_EQ(chains[12].size(), 0u);  // no node has more than 12 links
  // One node in eight rises above level 0, one in four of those above level 1.
  EXPECT_NEAR(double(chains[1].size()) / chains[0].size(), 0.125, 0.01);
  EXPECT_NEAR(double(chains[2].size()) / chains[1].size(), 0.25, 0.04);
}

// Ascending work costs a few comparisons per step; a search far from the fingers is logarithmic.
TEST(IdSkipList, FingerSearchCost) {
  const int32_t n = 100000;
  IntList ints;
  IdSkipList& list = ints.list;
  compares = 0;
  for (int32_t value = 0; value < n; ++value) {
    ints.Put(value * 2);
    list.Insert(true);
  }
  EXPECT_LT(compares, 3 * n);

  list.First();
  compares = 0;
  for (int32_t value = 0; value + 1 < n; ++value) {
    const int32_t key = value * 2 + 1;
    ASSERT_EQ(ValueAt(list.Find(&key)), key + 1);
  }
  EXPECT_LT(compares, 5 * n);

  list.First();
  compares = 0;
  const int32_t last = 2 * (n - 1);
  EXPECT_EQ(ValueAt(list.Find(&last)), last);
  EXPECT_LT(compares, 100);

  std::mt19937 random(3);
  compares = 0;
  for (int i = 0; i < 1000; ++i) {
    const int32_t key = int32_t(random() % (2 * n));
    list.Find(&key);
  }
  EXPECT_LT(compares, 1000 * 60);
}

// Removing the value at the search position moves it on to the successor, so a walk goes on
// with Current().
TEST(IdSkipList, RemoveDuringWalk) {
  IntList ints;
  IdSkipList& list = ints.list;
  std::set<int32_t> model;
  for (int32_t value = 0; value < 300; ++value) {
    ints.Add(value);
    model.insert(value);
  }
  Node* node = list.First();
  while (node != list.End()) {
    int32_t value = ValueAt(node);
    if (value % 3 == 0 || value == 299) {
      ASSERT_TRUE(list.Remove(&value));
      model.erase(value);
      node = list.Current();
    } else {
      node = list.Step();
    }
  }
  EXPECT_EQ(list.Step(), list.End());  // removing the last value left the walk at the end
  EXPECT_EQ(ints.Values(), std::vector<int32_t>(model.begin(), model.end()));
}

TEST(IdSkipList, Iterator) {
  IntList ints;
  IdSkipList& list = ints.list;
  for (int32_t value = 1; value <= 5; ++value) ints.Add(value);
  list.First();
  list.Step();  // search position on 2
  IdSkipList::Iterator it;
  it.Init(&list, IdSkipList::kSearchPosition);
  std::vector<int32_t> seen;
  for (void* value = it.Seek(IdSkipList::kSearchPosition); value; value = it.Next())
    seen.push_back(*static_cast<int32_t*>(value));
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(it.Next(), nullptr);  // stays at the end
  EXPECT_EQ(*static_cast<int32_t*>(it.Seek(IdSkipList::kMark)), 2);
  EXPECT_EQ(it.Seek(IdSkipList::kEnd), nullptr);
  EXPECT_EQ(it.Seek(IdSkipList::kEndToo), nullptr);
  it.Init(&list, IdSkipList::kEnd);
  EXPECT_EQ(it.Next(), nullptr);
}

TEST(IdSkipList, InsertWithoutPendingNodeThrows) {
  IntList ints;
  EXPECT_THROW(ints.list.Insert(true), char*);
}

// Random operations against std::set, from a fixed seed, in both layouts.
TEST(IdSkipList, MatchesSetModel) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    std::mt19937 random(1234);
    IntList ints(compact, 32);
    IdSkipList& list = ints.list;
    std::set<int32_t> model;
    for (int step = 0; step < 40000; ++step) {
      int32_t value = int32_t(random() % 3000);
      switch (random() % 8) {
        case 0:
        case 1:
          ASSERT_EQ(ints.Add(value), model.insert(value).second);
          break;
        case 2:
          if (model.insert(value).second) {
            ints.Put(value);
            list.Insert(true);
          }
          break;
        case 3:
        case 4:
          ASSERT_EQ(list.Remove(&value), model.erase(value) == 1);
          break;
        case 5: {
          uint8_t found = 0;
          Node* node = list.Find(&value, &found);
          auto it = model.lower_bound(value);
          ASSERT_EQ(node == list.End(), it == model.end());
          if (it != model.end()) {
            ASSERT_EQ(ValueAt(node), *it);
          }
          ASSERT_EQ(found, it != model.end() && *it == value);
          break;
        }
        case 6: {  // a few steps from wherever the search stands
          Node* node = list.Current();
          for (int i = 0; i < 5 && node != list.End(); ++i) {
            auto it = model.find(ValueAt(node));
            ASSERT_NE(it, model.end());
            node = list.Step();
            if (node != list.End()) {
              ASSERT_EQ(ValueAt(node), *std::next(it));
            }
          }
          break;
        }
        case 7:
          if (random() % 200 == 0) {
            list.Clear();
            model.clear();
          }
          break;
      }
      ASSERT_EQ(list.Count(), int32_t(model.size()));
    }
    EXPECT_EQ(ints.Values(), std::vector<int32_t>(model.begin(), model.end()));
  }
}

}  // namespace
