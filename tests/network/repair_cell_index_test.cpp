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
#include "network/repair_cell_index.h"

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

// The IDs a query at (x, y) finds, with room for `room`; the answer code in *hr when asked.
std::vector<int32_t> Query(RepairCellIndex& index, double x, double y, int32_t room = 64, HRESULT* hr = nullptr) {
  std::vector<IndexedPoint> out(size_t(std::max(room, 1)));
  int32_t count = room;
  const HRESULT answer = index.RadiusQuery(x, y, out.data(), count);
  if (hr) *hr = answer;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < count; ++i) ids.push_back(out[size_t(i)].elementId);
  return ids;
}

// An index as the repair passes set it up: tolerance, one page of 10,240 entries, built with 4
// levels over (0, 0, 32, 32): 32 by 32 cells of 1 by 1.
void SetUpLikeTheRepair(RepairCellIndex& index, double tolerance = 0.125) {
  ASSERT_EQ(index.SetTolerance(tolerance), S_OK);
  ASSERT_EQ(index.Reset(10240), S_OK);
  ASSERT_EQ(index.Build(0, 0, 32, 32, 4), S_OK);
}

TEST(RepairCellIndexTest, ToleranceMustExceedTenMinimumUnits) {
  RepairCellIndex index;
  EXPECT_EQ(index.Tolerance(), 0.0);
  const struct {
    double t;
    HRESULT expected;
  } cases[] = {{1e-10, E_FAIL}, {0.0, E_FAIL}, {-1.0, E_FAIL}, {std::nan(""), E_FAIL}, {1.1e-10, S_OK}, {0.5, S_OK}};
  double kept = 0.0;
  for (const auto& c : cases) {
    EXPECT_EQ(index.SetTolerance(c.t), c.expected) << c.t;
    if (c.expected == S_OK) kept = c.t;
    EXPECT_EQ(index.Tolerance(), kept) << c.t;
  }
}

TEST(RepairCellIndexTest, BuildChecksItsArgumentsAndAddressesCells) {
  RepairCellIndex index;
  ASSERT_EQ(index.Reset(10240), S_OK);
  const struct {
    double xmin, ymin, xmax, ymax;
    int32_t levels;
    HRESULT expected;
  } refused[] = {{0, 0, 32, 32, 0, E_FAIL},        {0, 0, 32, 32, -1, E_FAIL},
                 {5, 0, 5, 32, 4, E_INVALIDARG},   {0, 9, 32, 8, 4, E_INVALIDARG},
                 {0, 0, std::nan(""), 32, 4, E_INVALIDARG},
                 {0, 0, 32, 32, RepairCellIndex::kMaxLevels + 1, E_OUTOFMEMORY}};
  for (const auto& c : refused) {
    EXPECT_EQ(index.Build(c.xmin, c.ymin, c.xmax, c.ymax, c.levels), c.expected) << c.levels;
    EXPECT_FALSE(index.IsBuilt());
  }
  // The pools of an index reset to nothing cannot supply the layout.
  ASSERT_EQ(index.Reset(0), S_OK);
  EXPECT_EQ(index.Build(0, 0, 32, 32, 4), E_FAIL);
  EXPECT_FALSE(index.IsBuilt());

  SetUpLikeTheRepair(index);
  EXPECT_EQ(index.CellsPerSide(), 32);
  const struct {
    double v;
    int32_t cell;
  } cells[] = {{0, 0}, {0.5, 0}, {1, 1}, {16.5, 16}, {31.999, 31}, {32, 31}, {100, 31}, {-5, 0}, {std::nan(""), 0}};
  for (const auto& c : cells) {
    EXPECT_EQ(index.ColumnOf(c.v), c.cell) << c.v;
    EXPECT_EQ(index.RowOf(c.v), c.cell) << c.v;
  }
  EXPECT_EQ(index.CellIndexOf(3.5, 2.5), 2 * 32 + 3);
  // Cells are laid out in place: a point in each corner cell and in the middle is found there.
  int32_t id = 0;
  for (const auto& [x, y] : {std::pair{0.5, 0.5}, {31.5, 0.5}, {0.5, 31.5}, {31.5, 31.5}, {16.0, 16.0}}) {
    ASSERT_EQ(index.Insert(At(x, y, id)), S_OK);
    EXPECT_EQ(Query(index, x, y), std::vector<int32_t>{id}) << x << " " << y;
    ++id;
  }
}

// A query box reaching exactly to a split value searches only the low side, so a point on the split
// value is found only because it went low when inserted, on the root of an unbuilt index and on a
// split cell alike. The point lies exactly at the tolerance from the query.
TEST(RepairCellIndexTest, APointOnASplitValueGoesLow) {
  const double t = 0.125;
  {
    RepairCellIndex index;
    ASSERT_EQ(index.SetTolerance(t), S_OK);
    ASSERT_EQ(index.Reset(64), S_OK);
    ASSERT_EQ(index.Insert(At(5, 0, 1)), S_OK);  // the root now splits on x at 5
    ASSERT_EQ(index.Insert(At(5, 1, 2)), S_OK);
    EXPECT_EQ(Query(index, 5 - t, 1), std::vector<int32_t>{2});
    EXPECT_EQ(Query(index, 5 + t, 1), std::vector<int32_t>{2});
  }
  RepairCellIndex index;
  SetUpLikeTheRepair(index, t);
  // Cell (0, 0) full with 16 points at x = 0.25 and 16 at x = 0.75: its split value is 0.5.
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(index.Insert(At(i < 16 ? 0.25 : 0.75, (i % 16) / 32.0, i)), S_OK);
  ASSERT_EQ(index.Insert(At(0.5, 0.8, 99)), S_OK);
  EXPECT_EQ(Query(index, 0.5 - t, 0.8), std::vector<int32_t>{99});
  EXPECT_EQ(index.PointCount(), 33);
}

// 33 points at one place: two splits separate nothing, the bucket is saturated and drops that point
// and every later one that reaches it, while the empty sides of the splits still take points.
TEST(RepairCellIndexTest, ASaturatedBucketDropsPoints) {
  RepairCellIndex index;
  SetUpLikeTheRepair(index);
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(index.Insert(At(0.5, 0.5, i)), S_OK);
  EXPECT_EQ(index.Insert(At(0.5, 0.5, 32)), S_FALSE);
  EXPECT_EQ(index.Insert(At(0.5, 0.5, 33)), S_FALSE);
  EXPECT_EQ(index.Insert(At(0.4, 0.4, 34)), S_FALSE);  // below both splits: the saturated bucket
  EXPECT_EQ(index.Insert(At(0.6, 0.6, 35)), S_OK);     // above the split on x
  EXPECT_EQ(index.Insert(At(0.4, 0.6, 36)), S_OK);     // above the split on y
  EXPECT_EQ(index.PointCount(), 34);
  EXPECT_EQ(Query(index, 0.5, 0.5).size(), 32u);
  EXPECT_TRUE(Query(index, 0.4, 0.4).empty());
  EXPECT_EQ(Query(index, 0.6, 0.6), std::vector<int32_t>{35});
}

TEST(RepairCellIndexTest, QueriesFindTheDiscUpToTheRoom) {
  const double t = 0.125;
  RepairCellIndex index;
  // Nothing built and no point: nothing found.
  HRESULT hr = E_FAIL;
  EXPECT_TRUE(Query(index, 1, 1, 8, &hr).empty());
  EXPECT_EQ(hr, S_OK);

  SetUpLikeTheRepair(index, t);
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(index.Insert(At(3.5, 3.5, i)), S_OK);
  ASSERT_EQ(index.Insert(At(3.5 + t, 3.5, 10)), S_OK);             // at the tolerance, across no cell
  ASSERT_EQ(index.Insert(At(3.5 + 0.8 * t, 3.5 + 0.8 * t, 11)), S_OK);  // inside the box, outside the disc
  ASSERT_EQ(index.Insert(At(4.0, 3.5, 12)), S_OK);                 // on the cell border
  std::vector<int32_t> found = Query(index, 3.5, 3.5);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int32_t>{0, 1, 2, 3, 4, 10}));
  EXPECT_EQ(Query(index, 3.5, 3.5, 2).size(), 2u);
  EXPECT_EQ(Query(index, 3.5, 3.5, 0).size(), 0u);
  EXPECT_EQ(Query(index, 4.0 + t, 3.5), std::vector<int32_t>{12});  // the neighbour cell searched too
  int32_t room = 4;
  EXPECT_EQ(index.RadiusQuery(3.5, 3.5, nullptr, room), E_POINTER);
  EXPECT_EQ(room, 0);
}

// Reset makes the index unbuilt: the next point starts the tree at the root again; a reset to no
// pages takes no point.
TEST(RepairCellIndexTest, ResetEmptiesAndUnbuilds) {
  RepairCellIndex index;
  SetUpLikeTheRepair(index);
  ASSERT_EQ(index.Insert(At(1.5, 1.5, 1)), S_OK);
  ASSERT_EQ(index.Reset(10240), S_OK);
  EXPECT_FALSE(index.IsBuilt());
  EXPECT_EQ(index.PointCount(), 0);
  EXPECT_TRUE(Query(index, 1.5, 1.5).empty());
  ASSERT_EQ(index.Insert(At(1.5, 1.5, 2)), S_OK);
  EXPECT_EQ(Query(index, 1.5, 1.5), std::vector<int32_t>{2});
  ASSERT_EQ(index.Reset(0), S_OK);
  EXPECT_EQ(index.Insert(At(1.5, 1.5, 3)), E_OUTOFMEMORY);
  EXPECT_EQ(index.PointCount(), 0);
}

// Network-like points (clusters of coincident junctions and vertices, points outside the extent,
// small pool pages that must grow) against a brute-force model of the points stored, built and
// unbuilt: every query finds exactly the stored points within the tolerance.
TEST(RepairCellIndexTest, QueriesMatchABruteForceModel) {
  for (const bool built : {true, false}) {
    RepairCellIndex index;
    const double t = 0.01;
    ASSERT_EQ(index.SetTolerance(t), S_OK);
    ASSERT_EQ(index.Reset(64), S_OK);
    if (built) {
      ASSERT_EQ(index.Build(0, 0, 100, 100, 4), S_OK);
    }
    std::mt19937 random(built ? 14 : 121);
    std::uniform_real_distribution<double> place(-5, 105), jitter(-0.02, 0.02);
    std::vector<IndexedPoint> stored;
    int32_t dropped = 0;
    for (int32_t id = 0; id < 6000;) {
      const double x = place(random), y = place(random);
      // Mostly single points; some places take many coincident points (more than a bucket holds),
      // some a few points within the tolerance of each other.
      const int32_t kind = int32_t(random() % 10);
      const int32_t copies = kind == 0 ? int32_t(random() % 45) + 1 : kind == 1 ? 5 : 1;
      for (int32_t k = 0; k < copies; ++k, ++id) {
        const IndexedPoint p = At(kind == 1 ? x + jitter(random) / 4 : x, y, id);
        const HRESULT hr = index.Insert(p);
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
        if (hr == S_OK) {
          stored.push_back(p);
        } else {
          ++dropped;
        }
      }
    }
    EXPECT_EQ(index.PointCount(), int32_t(stored.size()));
    EXPECT_GT(dropped, 0) << "the layout should saturate some buckets";
    for (int q = 0; q < 2000; ++q) {
      const IndexedPoint& near = stored[size_t(random()) % stored.size()];
      const double x = q % 2 ? near.x + jitter(random) : place(random), y = q % 2 ? near.y : place(random);
      std::vector<int32_t> expected;
      for (const IndexedPoint& p : stored)
        if (std::hypot(p.x - x, p.y - y) <= t) expected.push_back(p.elementId);
      std::vector<int32_t> found = Query(index, x, y, 1000);
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found, expected) << (built ? "built" : "unbuilt") << " at " << x << " " << y;
    }
  }
}

}  // namespace repair_cell_index_test
}  // namespace network_test
