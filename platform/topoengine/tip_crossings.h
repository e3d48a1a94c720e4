// TipCrossings: the input linework of the features of one integration, looked up for what closes
// the tip of a ring: a vertex near both its sides, or a crossing, whose cracks would merge the two
// sides into a spike.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "topoengine/box_index.h"
#include "topoengine/candidate_cache.h"
#include "topoengine/feature_integration.h"

namespace topoengine {

class TipCrossings {
 public:
  // The linework of `features` as first given (`first`, else `parts`), indexed when first asked.
  explicit TipCrossings(const std::vector<IntegrationFeature>& features) : features_(features) {}

  // Whether the tip of `ring` (part `part` of feature `feature`) at its vertex `i` closes: a place
  // lies within the tolerance of both segments through the vertex, at feet on them within the
  // tolerance of each other and apart from the vertex, that is a vertex of the ring, or a vertex of
  // other linework or where it crosses those segments (cracked there, the sides merge) lying where
  // the vertex is beyond MoveBound of the line between the feet, or anywhere where the tip is narrow
  // (its sides within MoveBound of each other twice that out).
  bool Closed(size_t feature, size_t part, const std::vector<IntegrationVertex>& ring, size_t i,
              const IntegrationSettings& settings) const;

 private:
  // Fills lines_, owners_ and index_ from features_.
  void Load() const;

  const std::vector<IntegrationFeature>& features_;
  mutable std::vector<CandidateCache::Line> lines_;        // each segment (a lone vertex as one of no length)
  mutable std::vector<std::pair<size_t, size_t>> owners_;  // by segment: its feature and part
  mutable std::unique_ptr<BoxIndex> index_;
};

}  // namespace topoengine
