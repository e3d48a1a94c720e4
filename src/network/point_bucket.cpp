/*
 * Keeps points in key order, so a median reads from fixed positions, a split reinserts both halves
 * on the other axis, and a radius search stops at the first key out of reach.
 */
#include "network/point_bucket.h"

#include <cmath>

int32_t PointBucketIndex::InsertSorted(const IndexedPoint& p, int32_t n) {
  const double key = KeyOf(p);
  int32_t position = 0;
  while (position < n && KeyOf(points_[position]) <= key) ++position;
  for (int32_t i = n; i > position; --i) points_[i] = points_[i - 1];
  points_[position] = p;
  return position;
}

HRESULT PointBucketIndex::Add(const IndexedPoint& p, int32_t& position) {
  if (count_ >= kCapacity) return E_FAIL;
  position = InsertSorted(p, count_);
  ++count_;
  return S_OK;
}

double PointBucketIndex::Median() const {
  if (count_ < 2) return count_ == 0 ? 0.0 : KeyOf(points_[0]);
  const int32_t a = count_ / 2;
  const double atA = KeyOf(points_[a]);
  // Keys 1, 2, 4, 4 tie at a = 2: x splits at the mean 2.5, y at 4.
  const bool nextEqual = a + 1 < count_ && KeyOf(points_[a + 1]) == atA;
  const double mean = (KeyOf(points_[0]) + KeyOf(points_[count_ - 1])) * 0.5;
  // The two axes take opposite rules: a tie at a splits x at the mean but y at the key itself.
  if (sortedOnX_) return nextEqual ? mean : atA;
  return nextEqual ? atA : mean;
}

HRESULT PointBucketIndex::Split(double c, PointBucketIndex& out) {
  const bool oldOnX = SortedOnX();
  out.count_ = 0;
  out.SetSortedOnX(!oldOnX);
  SetSortedOnX(!oldOnX);
  if (count_ < 2) return S_OK;
  // Reinserting shifts points_ in place and could overwrite the point p refers to, hence the copy.
  IndexedPoint old[kCapacity];
  const int32_t oldCount = count_;
  for (int32_t i = 0; i < oldCount; ++i) old[i] = points_[i];
  int32_t kept = 0;
  for (int32_t i = 0; i < oldCount; ++i) {
    const IndexedPoint& p = old[i];
    // Both buckets already sort on the new axis, so c is compared on the saved old one.
    if ((oldOnX ? p.x : p.y) > c) {
      int32_t position = 0;
      out.Add(p, position);
    } else {
      InsertSorted(p, kept++);
    }
  }
  count_ = kept;
  return S_OK;
}

int32_t PointBucketIndex::RadiusSearch(double x, double y, double r, IndexedPoint* out) const {
  const double q = sortedOnX_ ? x : y;
  int32_t found = 0;
  for (int32_t i = 0; i < count_; ++i) {
    const IndexedPoint& p = points_[i];
    const double key = KeyOf(p);
    if (key < q - r) continue;
    if (key > q + r) break;
    // The key bounds one axis only: with r = 5, an offset of (4, 4) passes it but lies about 5.66
    // away.
    if (std::hypot(p.x - x, p.y - y) <= r) out[found++] = p;
  }
  return found;
}
