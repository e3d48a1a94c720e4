// ExtentClusterer: divides a list of feature extents into groups whose combined extent is small, so
// that a repair over a large, sparse set of features can work group by group over small search
// areas. It splits the whole list recursively (axis by the least sum of margins, then the
// distribution of least overlap, as an R*-tree node split does) until every group's extent has an
// area at or below a threshold, then merges groups pairwise again wherever the merged extent stays at
// or below it. A plain object without state between calls; one thread at a time.
//
// Items are pointers to the caller's records, each beginning with a WKSEnvelope (the feature's
// extent); the clusterer reads nothing else of them and never frees them.
#pragma once

#include <cstdint>

#include "com/base_array.h"
#include "ole/hresult.h"
#include "wendle/wks.h"

// One group: the union of its items' envelopes, its items (a heap array the group owns) and the link
// of the clusterer's internal lists (cleared in the output).
struct ExtentCluster {
  WKSEnvelope extent;
  int32_t itemCount = 0;
  WKSEnvelope** items = nullptr;
  ExtentCluster* next = nullptr;
};

// What ChooseSplitIndex found: the last item of the first part, and the best distribution's
// overlap, gap and summed area.
struct ExtentSplitChoice {
  int32_t index = 0;
  double overlap = 0;
  double gap = 0;
  double area = 0;
};

class ExtentClusterer {
 public:
  ExtentClusterer() = default;
  ExtentClusterer(const ExtentClusterer&) = delete;
  ExtentClusterer& operator=(const ExtentClusterer&) = delete;
  virtual ~ExtentClusterer() = default;

  // Appends to `clusters` the groups of `items` (the caller frees them with FreeClusters). No items
  // give no group. S_OK; E_OUTOFMEMORY (no group appended, `clusters` as it was).
  HRESULT Cluster(const BaseArray<WKSEnvelope*>& items, double threshold, BaseArray<ExtentCluster*>& clusters);
  // Frees every group of `clusters` with its item array, and empties the array. S_OK.
  HRESULT FreeClusters(BaseArray<ExtentCluster*>& clusters);

  // The steps of a split, open to tests. `SplitCluster` splits a group of two items or more into two
  // new groups (the caller keeps the old one); throws std::bad_alloc.
  static void SplitCluster(const ExtentCluster& cluster, ExtentCluster** first, ExtentCluster** second);
  // The sum, over the distributions of `sorted` (each part at least `m` items), of the half
  // perimeters of both parts' extents.
  static double MarginSum(WKSEnvelope* const* sorted, int32_t count, int32_t m);
  static ExtentSplitChoice ChooseSplitIndex(WKSEnvelope* const* sorted, int32_t count, int32_t m);
  // The distance between two extents along x plus that along y (0 on an axis where they meet).
  static double EnvelopeGap(const WKSEnvelope& a, const WKSEnvelope& b);
  // Width times height; 0 for an empty envelope.
  static double EnvelopeArea(const WKSEnvelope& e);
};
