#include "com/string_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::u16string Text(uint32_t n) {
  std::u16string text = u"k";
  for (char c : std::to_string(n)) text += char16_t(c);
  return text;
}

// Every entry once, bucket by bucket, each chain in ascending hash order; answers (key, value) in
// walk order.
template <class Table, class KeyOf>
std::vector<std::pair<typename Table::Key, int>> Walk(const Table& table, KeyOf keyOf) {
  std::vector<std::pair<typename Table::Key, int>> entries;
  int64_t lastBucket = -1;
  uint32_t lastHash = 0;
  for (auto& node : table) {
    const int64_t bucket = node.hash % uint32_t(table.BucketCount());
    EXPECT_GE(bucket, lastBucket);
    if (bucket == lastBucket) {
      EXPECT_GE(node.hash, lastHash);
    }
    lastBucket = bucket;
    lastHash = node.hash;
    entries.emplace_back(keyOf(node), node.value);
  }
  return entries;
}

// Random Set, FindOrAdd, Remove and Find against std::unordered_map, for a one-bucket table (one long chain)
// and the common 17 buckets.
TEST(StringHash, MatchesUnorderedMapModel) {
  for (int32_t buckets : {1, 17, 1009}) {
    SCOPED_TRACE(buckets);
    std::mt19937 random(77 + buckets);
    StringHash<int> table(buckets);
    std::unordered_map<std::u16string, int> model;
    for (int step = 0; step < 6000; ++step) {
      const std::u16string key = Text(random() % 400);
      const int value = int(random() % 100000);
      switch (random() % 5) {
        case 0:
        case 1:
          ASSERT_EQ(table.Set(key.c_str(), value), model.count(key) ? 1 : 0);
          model[key] = value;
          break;
        case 2:
          ASSERT_EQ(table.Remove(key.c_str()), model.erase(key) == 1);
          break;
        case 3: {
          const int* found = table.Find(key.c_str());
          auto it = model.find(key);
          ASSERT_EQ(found != nullptr, it != model.end());
          if (found) {
            ASSERT_EQ(*found, it->second);
          }
          break;
        }
        case 4: {
          bool added = false;
          int* found = table.FindOrAdd(String(key.c_str()), [value] { return value; }, &added);
          ASSERT_EQ(added, model.count(key) == 0);
          ASSERT_EQ(*found, model.emplace(key, value).first->second);
          break;
        }
      }
    }
    EXPECT_EQ(table.Count(), int32_t(model.size()));
    auto walked = Walk(table, [](auto& node) { return node.key.c_str(); });
    std::unordered_map<std::u16string, int> seen;
    for (auto& [key, value] : walked) seen[key] = value;
    EXPECT_EQ(walked.size(), model.size());
    EXPECT_EQ(seen, model);
  }
}

TEST(StringHash, CollidingKeysShareOneChain) {
  // Two texts with one hash value (the first collision among "k0", "k1", ...).
  const std::u16string first = u"k410308", second = u"k1800304";
  ASSERT_EQ(HashProc(first), HashProc(second));
  StringHash<int> table(17);
  EXPECT_EQ(table.Set(first.c_str(), 1), 0);
  EXPECT_EQ(table.Set(second.c_str(), 2), 0);
  EXPECT_EQ(*table.Find(first.c_str()), 1);
  EXPECT_EQ(*table.Find(second.c_str()), 2);
  // The second goes in front of a head of equal hash with no equal successor.
  auto walked = Walk(table, [](auto& node) { return node.key.c_str(); });
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(std::u16string(walked[0].first), second);
  EXPECT_TRUE(table.Remove(first.c_str()));
  EXPECT_EQ(table.Find(first.c_str()), nullptr);
  EXPECT_EQ(*table.Find(second.c_str()), 2);
}

TEST(StringHash, KeysAreExactAndNullIsEmpty) {
  StringHash<int> table(17);
  table.Set(u"Name", 1);
  table.Set(u"name", 2);
  table.Set(nullptr, 3);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(*table.Find(u"Name"), 1);
  EXPECT_EQ(*table.Find(u"name"), 2);
  EXPECT_EQ(*table.Find(u""), 3);
  EXPECT_EQ(table.Find(u"NAME"), nullptr);
}

TEST(StringHash, StringValuesAreHeldAndReplaced) {
  StringHash<String> table(17);
  String value(u"first");
  EXPECT_EQ(table.Set(u"a", value), 0);
  EXPECT_EQ(table.Set(u"a", String(u"second")), 1);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(*table.Find(u"a"), String(u"second"));
  EXPECT_EQ(value, String(u"first"));
  table.Clear();
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.begin(), table.end());
  table.Set(u"b", String(u"again"));  // the buckets stay usable after Clear
  EXPECT_EQ(*table.Find(u"b"), String(u"again"));
}

// Keys 0 to 15 share hash 0; a new key follows the last of its hash run, except in front of a
// lone head of equal hash. 16 has hash 1, 272 hash 17 (bucket 0 again), -1 hash 2^28 - 1.
TEST(IntHash, ChainOrder) {
  IntHash<int> table(17);
  for (int key : {0, 1, 2, 3, 272, 16, -1}) table.Set(key, key * 10);
  std::vector<int> keys;
  for (auto& [key, value] : Walk(table, [](auto& node) { return node.key; })) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int>{1, 0, 2, 3, 272, 16, -1}));  // -1 lies in bucket 15
  EXPECT_EQ(IntHashKeys<int32_t>::Hash(-1), 268435455u);
  EXPECT_EQ(IntHashKeys<int32_t>::Hash(272), 17u);
  EXPECT_EQ(*table.Find(-1), -10);
  EXPECT_EQ(table.Find(4), nullptr);
  EXPECT_EQ(table.Find(273), nullptr);  // hash 17, not stored
}

TEST(IntHash, WideKeysCompareWhole) {
  IntHash<int, int64_t> table(17);
  const int64_t high = int64_t(1) << 32;
  EXPECT_EQ(table.Set(5, 1), 0);
  EXPECT_EQ(table.Set(5 + high, 2), 0);
  EXPECT_EQ(table.Set(5 + high, 3), 1);
  EXPECT_EQ(*table.Find(5), 1);
  EXPECT_EQ(*table.Find(5 + high), 3);
  EXPECT_TRUE(table.Remove(5));
  EXPECT_FALSE(table.Remove(5));
  EXPECT_EQ(table.Count(), 1);
}

}  // namespace
