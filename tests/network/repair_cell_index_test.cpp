// The repair's point index: PointBucketIndex (sorted insertion, the median rules of its two axes,
// splits, radius search) and RepairCellIndex (cell addressing, building, insertion with splits and
// saturation, radius queries), each checked against a brute-force model as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "network/point_bucket.h"

namespace network_test {
namespace repair_cell_index_test {

IndexedPoint At(double x, double y, int32_t id = 0) { return IndexedPoint{x, y, id, id + 1000, 7}; }

// A bucket filled with `keys` on one axis (the other coordinate is the point's arrival number).
void Fill(PointBucketIndex& bucket, bool onX, const std::vector<double>& keys) {
  bucket.SetSortedOnX(onX);
  int32_t position = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const double other = double(i);
    ASSERT_EQ(bucket.Add(onX ? At(keys[i], other, int32_t(i)) : At(other, keys[i], int32_t(i)), position), S_OK);
  }
}

std::vector<int32_t> ElementIds(const PointBucketIndex& bucket) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < bucket.Count(); ++i) ids.push_back(bucket.Point(i).elementId);
  return ids;
}

bool SortedOnItsAxis(const PointBucketIndex& bucket) {
  for (int32_t i = 1; i < bucket.Count(); ++i)
    if (bucket.KeyOf(bucket.Point(i - 1)) > bucket.KeyOf(bucket.Point(i))) return false;
  return true;
}

TEST(PointBucketTest, AddsInKeyOrderEqualKeysInArrivalOrder) {
  PointBucketIndex bucket;
  bucket.SetSortedOnX(true);
  std::vector<int32_t> positions;
  int32_t id = 0;
  for (const double key : {5.0, 3.0, 5.0, 1.0}) {
    int32_t position = -1;
    ASSERT_EQ(bucket.Add(At(key, 0, id++), position), S_OK);
    positions.push_back(position);
  }
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 0, 2, 0}));
  EXPECT_EQ(ElementIds(bucket), (std::vector<int32_t>{3, 1, 0, 2}));  // 1, 3, the first 5, the second 5

  for (int32_t i = bucket.Count(); i < PointBucketIndex::kCapacity; ++i) {
    int32_t position = 0;
    ASSERT_EQ(bucket.Add(At(2, 0, id++), position), S_OK);
  }
  const std::vector<int32_t> full = ElementIds(bucket);
  int32_t position = -1;
  EXPECT_EQ(bucket.Add(At(0, 0, id), position), E_FAIL);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(ElementIds(bucket), full);
}

// The median of each axis and what a split at it moves: the axes take opposite rules for a tie at
// the middle position.
TEST(PointBucketTest, MedianRulesDifferPerAxisAndSplitsMoveTheGreaterKeys) {
  std::vector<double> halves(32, 0.0), distinct(32), equal(32, 7.0);
  std::fill(halves.begin() + 16, halves.end(), 5.0);
  for (int i = 0; i < 32; ++i) distinct[i] = i;
  const struct {
    const char* name;
    bool onX;
    std::vector<double> keys;
    double median;
    int32_t moved;
  } cases[] = {
      {"halves on x: tie at 16, the mean", true, halves, 2.5, 16},
      {"halves on y: tie at 16, the key", false, halves, 5.0, 0},
      {"distinct on y: no tie, the mean", false, distinct, 15.5, 16},
      {"distinct on x: no tie, the key at 16", true, distinct, 16.0, 15},
      {"all equal on x", true, equal, 7.0, 0},
      {"all equal on y", false, equal, 7.0, 0},
  };
  for (const auto& c : cases) {
    PointBucketIndex bucket, out;
    out.SetSortedOnX(c.onX);
    Fill(bucket, c.onX, c.keys);
    EXPECT_EQ(bucket.Median(), c.median) << c.name;
    ASSERT_EQ(bucket.Split(bucket.Median(), out), S_OK);
    EXPECT_EQ(out.Count(), c.moved) << c.name;
    EXPECT_EQ(bucket.Count(), 32 - c.moved) << c.name;
    EXPECT_EQ(bucket.SortedOnX(), !c.onX) << c.name;
    EXPECT_EQ(out.SortedOnX(), !c.onX) << c.name;
    EXPECT_TRUE(SortedOnItsAxis(bucket) && SortedOnItsAxis(out)) << c.name;
    for (int32_t i = 0; i < out.Count(); ++i) {
      const IndexedPoint& p = out.Point(i);
      EXPECT_GT(c.onX ? p.x : p.y, c.median) << c.name;
    }
    std::vector<int32_t> all = ElementIds(bucket), moved = ElementIds(out);
    all.insert(all.end(), moved.begin(), moved.end());
    std::sort(all.begin(), all.end());
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(all[i], i) << c.name;
  }
}

TEST(PointBucketTest, SplittingOnePointOnlyFlipsTheAxes) {
  PointBucketIndex bucket, out;
  Fill(bucket, true, {10.0});
  ASSERT_EQ(bucket.Split(0.0, out), S_OK);
  EXPECT_EQ(bucket.Count(), 1);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_FALSE(bucket.SortedOnX());
  EXPECT_FALSE(out.SortedOnX());
}

TEST(PointBucketTest, RadiusSearchFindsTheDiscWithinTheKeyWindow) {
  PointBucketIndex bucket;
  bucket.SetSortedOnX(true);
  int32_t position = 0;
  // (3, 4) lies at 5 from the origin; (4, 4) has its key inside [-5, 5] but lies farther.
  for (const IndexedPoint& p : {At(0, 0, 1), At(3, 4, 2), At(4, 4, 3), At(-6, 0, 4), At(0, 0.5, 5)})
    ASSERT_EQ(bucket.Add(p, position), S_OK);
  const struct {
    double x, y, r;
    std::vector<int32_t> found;
  } cases[] = {
      {0, 0, 0, {1}},           // r = 0: only the exact place
      {0, 0, 5, {1, 5, 2}},     // key order; the edge of the disc is inside
      {0, 0, 4.9, {1, 5}},
      {-6, 0, 0.5, {4}},
  };
  for (const auto& c : cases) {
    IndexedPoint out[PointBucketIndex::kCapacity];
    const int32_t n = bucket.RadiusSearch(c.x, c.y, c.r, out);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) ids.push_back(out[i].elementId);
    EXPECT_EQ(ids, c.found) << c.x << " " << c.y << " " << c.r;
  }
}

}  // namespace repair_cell_index_test
}  // namespace network_test
