// PointBucketIndex: the leaf storage of the repair cell index (repair_cell_index.h), a fixed block of
// up to 32 points kept in ascending order of one coordinate (the key: x when sorted on x, else y),
// points of equal key in their order of arrival. It splits itself around a median into a second
// bucket, and its radius search scans only the run of keys that can match. Buckets live in the cell
// index's bucket pool and are never freed one by one; they own nothing and allocate nothing. One
// thread at a time.
#pragma once

#include <cstdint>

#include "ole/hresult.h"

// A point of the repair's index with the element ID, object ID and class ID of the feature it
// belongs to; the index never interprets the three integers.
struct IndexedPoint {
  double x;
  double y;
  int32_t elementId;
  int32_t objectId;
  int32_t classId;
};

class PointBucketIndex {
 public:
  static constexpr int32_t kCapacity = 32;

  // An empty bucket sorted on y, not saturated.
  PointBucketIndex() = default;
  PointBucketIndex(const PointBucketIndex&) = delete;
  PointBucketIndex& operator=(const PointBucketIndex&) = delete;

  int32_t Count() const { return count_; }
  const IndexedPoint& Point(int32_t i) const { return points_[i]; }
  bool SortedOnX() const { return sortedOnX_ != 0; }
  // Sets the axis of an empty bucket.
  void SetSortedOnX(bool onX) { sortedOnX_ = onX ? 1 : 0; }
  // A saturated bucket takes no more points: the cell index marks it when two splits made no room.
  bool Saturated() const { return saturated_ != 0; }
  void MarkSaturated() { saturated_ = 1; }
  double KeyOf(const IndexedPoint& p) const { return sortedOnX_ ? p.x : p.y; }

  // Puts `p` among the first `n` points (n below kCapacity) before the first whose key is greater,
  // shifting the rest up by one, and answers its position. Does not change the count.
  int32_t InsertSorted(const IndexedPoint& p, int32_t n);
  // Adds `p` in key order and writes its position. S_OK; E_FAIL when the bucket is full (unchanged).
  HRESULT Add(const IndexedPoint& p, int32_t& position);
  // The split value of a full bucket, a = count / 2. Sorted on x: the key at a when the keys at a and
  // a + 1 differ, else the mean of the first and last keys. Sorted on y the other way round: the key
  // at a when those keys are equal, else the mean of the first and last keys. (Below two points: the
  // first key, 0 for none.)
  double Median() const;
  // Moves the points whose key is greater than `c` into `out` (emptied first) and flips both buckets
  // to the other axis, each now sorted on it; a bucket of fewer than two points only flips. S_OK.
  HRESULT Split(double c, PointBucketIndex& out);
  // Copies to `out` (room for kCapacity) the points within distance `r` of (x, y), in key order,
  // and answers how many.
  int32_t RadiusSearch(double x, double y, double r, IndexedPoint* out) const;

 private:
  int32_t count_ = 0;
  uint8_t sortedOnX_ = 0;
  uint8_t saturated_ = 0;
  IndexedPoint points_[kCapacity];
};
