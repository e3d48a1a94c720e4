/*
 * Tells whether a sharp tip of a ring would be merged shut by linework near it. The first query
 * gathers the segments of all features, with the feature and part each came from, into a box index
 * that later queries share. Each query takes the segments around the tip and tries their ends,
 * then the crossings of foreign ones with the tip's two sides, against one closeness test.
 */
#include "topoengine/tip_crossings.h"

#include <algorithm>

#include "topoengine/integrator.h"
#include "topoengine/segment_sides.h"
#include "topoengine/simple_polygons.h"

namespace topoengine {

namespace {

using feature_integration_detail::Line;
using Place = std::pair<double, double>;

// Where the segment `line` crosses the segment from `a` to `b`, if it surely does.
bool CrossingOf(const Line& line, const IntegrationVertex& a, const IntegrationVertex& b, Place& at) {
  if (!SegmentsSurelyCross(line[0], line[1], line[2], line[3], a.x, a.y, b.x, b.y)) return false;
  const double ux = line[2] - line[0], uy = line[3] - line[1], vx = b.x - a.x, vy = b.y - a.y;
  // For a line (0,0)-(4,0) and a side (1,-1)-(1,1), t = 2 / 8 = 0.25, which puts the crossing at
  // (1,0).
  const double t = ((a.x - line[0]) * vy - (a.y - line[1]) * vx) / (ux * vy - uy * vx);
  at = {line[0] + t * ux, line[1] + t * uy};
  return true;
}

}  // namespace

void TipCrossings::Load() const {
  for (size_t f = 0; f < features_.size(); ++f) {
    const auto& parts = features_[f].Given();
    for (size_t p = 0; p < parts.size(); ++p) {
      feature_integration_detail::LineworkNear::AddSegments(parts[p], lines_);
      // Only the entries just added take {f, p}, so owners_ stays parallel to lines_.
      owners_.resize(lines_.size(), {f, p});
    }
  }
  index_ = std::make_unique<BoxIndex>(feature_integration_detail::BoxesOf(lines_));
}

bool TipCrossings::Closed(size_t feature, size_t part, const std::vector<IntegrationVertex>& ring, size_t i,
                          const IntegrationSettings& settings) const {
  using feature_integration_detail::Distance, feature_integration_detail::Foot;
  // The closing vertex repeats the first and is not counted: with n = 4 and i = 0 the neighbours
  // are ring[1] and ring[3].
  const size_t n = ring.size() - 1;
  const IntegrationVertex &v = ring[i], &a = ring[(i + 1) % n], &b = ring[(i + n - 1) % n];
  const double tolerance = settings.tolerance, bound = MoveBound(settings);
  // The sides within `bound` of each other twice it out: the place their cracks merge into, though
  // within reach of the vertex, cannot keep them apart beyond it.
  const bool narrow = GivenSidesWithin(ring, i, 2 * bound, bound);
  const auto closes = [&](const Place& p, bool own) {
    if (DistanceToSegment(v.x, v.y, a.x, a.y, p.first, p.second) > tolerance ||
        DistanceToSegment(v.x, v.y, b.x, b.y, p.first, p.second) > tolerance)
      return false;
    const Place fa = Foot(v, a, p.first, p.second), fb = Foot(v, b, p.first, p.second), at{v.x, v.y};
    // A foot on the vertex itself is refused, or the tip's own vertex, at distance 0 from both
    // sides, would close it.
    if (fa == at || fb == at || Distance(fa.first, fa.second, fb.first, fb.second) > tolerance) return false;
    return own || narrow || DistanceToSegment(fa.first, fa.second, fb.first, fb.second, v.x, v.y) > bound;
  };
  const Box around{std::min({v.x, a.x, b.x}) - tolerance, std::min({v.y, a.y, b.y}) - tolerance,
                   std::max({v.x, a.x, b.x}) + tolerance, std::max({v.y, a.y, b.y}) + tolerance};
  // Built once and not refreshed, so the features' given linework must not change after the first
  // call.
  if (!index_) Load();
  return index_->Any(around, [&](size_t k) {
    const Line& line = lines_[k];
    const bool own = owners_[k] == std::pair{feature, part};
    if (closes({line[0], line[1]}, own) || closes({line[2], line[3]}, own)) return true;
    Place at;
    return !own &&
           ((CrossingOf(line, v, a, at) && closes(at, false)) || (CrossingOf(line, v, b, at) && closes(at, false)));
  });
}

}  // namespace topoengine
