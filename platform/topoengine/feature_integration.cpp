#include "topoengine/feature_integration.h"

#include "topoengine/integrator.h"
#include "topoengine/tip_crossings.h"

namespace topoengine {

namespace feature_integration_detail {

// The vertices of `parts`, looked up by place: whether one lies within a bound of a place, allowing
// for the rounding of the distance as the bound's checks do (WithinBound).
class VerticesNear {
 public:
  explicit VerticesNear(const std::vector<std::vector<IntegrationVertex>>& parts)
      : boxes_(Places(parts)), index_(boxes_) {}
  bool Any(const IntegrationVertex& v, double bound) const {
    return index_.Any({v.x - bound, v.y - bound, v.x + bound, v.y + bound}, [&](size_t k) {
      return WithinBound(Distance(boxes_[k].xmin, boxes_[k].ymin, v.x, v.y), bound, v.x, v.y);
    });
  }

 private:
  static std::vector<Box> Places(const std::vector<std::vector<IntegrationVertex>>& parts) {
    std::vector<Box> boxes;
    for (const auto& part : parts)
      for (const IntegrationVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
    return boxes;
  }

  std::vector<Box> boxes_;
  BoxIndex index_;
};

// Whether every vertex that `feature` holds to has a vertex of `integrated` within `bound` of where
// it was (a collapsed feature has none to keep): every vertex of its input or, integrated again,
// every vertex of the feature as first given that its parts kept one within it. A vertex of the
// parts that stands for no such vertex (one the last integration put on a segment) may go with a
// ring left without area: held to it, the passes started again where the simplification had split
// a sliver off a ring, and the restart kept the sliver's corners within the tolerance of each other.
bool KeepsWithin(const IntegrationFeature& feature, const IntegratedFeature& integrated, double bound) {
  if (integrated.collapsed) return true;
  const VerticesNear kept(integrated.parts);
  const auto all = [&](const std::vector<std::vector<IntegrationVertex>>& parts, auto&& held) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const auto& part) { return std::all_of(part.begin(), part.end(), held); });
  };
  if (feature.first.empty()) return all(feature.parts, [&](const IntegrationVertex& v) { return kept.Any(v, bound); });
  const VerticesNear given(feature.parts);
  return all(feature.first, [&](const IntegrationVertex& v) { return !given.Any(v, bound) || kept.Any(v, bound); });
}

// The stretch of the closed `ring` through its vertex `i` that follows on from it within `tolerance`
// of it: its first and last vertex (`i` itself where the vertex next to it lies beyond).
std::pair<size_t, size_t> StretchAt(const std::vector<IntegrationVertex>& ring, size_t i, double tolerance) {
  const size_t n = ring.size() - 1;
  const auto within = [&](size_t k) { return Distance(ring[k].x, ring[k].y, ring[i].x, ring[i].y) <= tolerance; };
  size_t first = i, last = i, count = 1;
  while (count < n && within((last + 1) % n)) last = (last + 1) % n, ++count;
  while (count < n && within((first + n - 1) % n)) first = (first + n - 1) % n, ++count;
  return {first, last};
}

// Whether the closed `ring` is wide at its vertex `i`, the stretch from `first` to `last` through it
// standing for one corner: no other vertex of it, and no segment of it not ending in the stretch,
// lies within `tolerance` of that vertex; with `sides`, no vertex but their ends within twice the
// tolerance of it lies within the tolerance of the two sides from the vertex out to the stretch's
// neighbours, other than within it of a side's far end (the corner beyond a short side; a vertex so,
// or farther out along a side, narrows the ring there, not at the vertex); and nothing closes the
// tip there (`closed()`, TipCrossings::Closed).
template <typename Closed>
bool RingWideAt(const std::vector<IntegrationVertex>& ring, size_t i, size_t first, size_t last, double tolerance,
                bool sides, Closed&& closed) {
  const size_t n = ring.size() - 1, before = (first + n - 1) % n, after = (last + 1) % n;
  if (before == last || after == first || before == after) return false;
  if (first != last && Distance(ring[before].x, ring[before].y, ring[after].x, ring[after].y) <= tolerance) return false;
  const auto inStretch = [&](size_t k) { return (k + n - first) % n <= (last + n - first) % n; };
  const auto nearSegment = [&](size_t a, size_t b, double x, double y) {
    return topoengine::DistanceToSegment(ring[a].x, ring[a].y, ring[b].x, ring[b].y, x, y) <= tolerance;
  };
  const auto near = [&](size_t a, size_t b, const IntegrationVertex& v) { return nearSegment(a, b, v.x, v.y); };
  for (size_t k = 0; k < n; ++k) {
    if (inStretch(k)) continue;
    if (near(k, k, ring[i]) || (!inStretch((k + 1) % n) && near(k, k + 1, ring[i]))) return false;
    if (!sides || Distance(ring[k].x, ring[k].y, ring[i].x, ring[i].y) > 2 * tolerance) continue;
    if (k != before && near(before, i, ring[k]) && !near(before, before, ring[k])) return false;
    if (k != after && near(i, after, ring[k]) && !near(after, after, ring[k])) return false;
  }
  return !closed();
}

// Whether ring `r` of `feature` as first given is wide at its vertex `i` (RingWideAt), the stretch
// through it within the tolerance of it standing for one corner with `stretch`, else the vertex alone.
// The stretch form asks of the corner alone: a vertex near a side out from it narrows the ring
// beside the corner, and what folds there need not take the corner with it.
bool RingWideThrough(const IntegrationFeature& feature, size_t k, size_t r, size_t i, const TipCrossings& crossings,
                     const IntegrationSettings& settings, bool stretch) {
  const std::vector<IntegrationVertex>& ring = feature.Given()[r];
  const auto closed = [&] { return crossings.Closed(k, r, ring, i, settings); };
  const auto [first, last] = stretch ? StretchAt(ring, i, settings.tolerance) : std::pair<size_t, size_t>{i, i};
  return RingWideAt(ring, i, first, last, settings.tolerance, !stretch, closed);
}

// Calls `visit(ring, i)` for each vertex `i` of a ring of `feature` (number `k` of the features
// `crossings` holds) as first given (`first`, else `parts`) that `integrated` keeps no vertex within
// MoveBound of though the ring was wide there (RingWideThrough, with `stretch`). Polygons only.
template <typename Visit>
void VisitStrandedWide(const IntegrationFeature& feature, size_t k, const TipCrossings& crossings,
                       const IntegratedFeature& integrated, const IntegrationSettings& settings, bool stretch,
                       Visit&& visit) {
  if (feature.shape != IntegrationShape::kPolygon) return;
  const double bound = MoveBound(settings);
  const VerticesNear kept(integrated.parts);
  const auto& rings = feature.Given();
  for (size_t r = 0; r < rings.size(); ++r)
    for (size_t i = 0; i + 1 < rings[r].size(); ++i)
      if (!kept.Any(rings[r][i], bound) && RingWideThrough(feature, k, r, i, crossings, settings, stretch))
        visit(rings[r], i);
}

// Whether every feature keeps within `bound` the vertices it holds to (KeepsWithin).
bool MovesWithin(const std::vector<IntegrationFeature>& features, const std::vector<IntegratedFeature>& integrated,
                 double bound) {
  for (size_t f = 0; f < features.size(); ++f)
    if (!KeepsWithin(features[f], integrated[f], bound)) return false;
  return true;
}

// The passes of IntegrateFeatures until nothing changes; false when they pass their bounds
// (kLaterPassGrowth, kMaximumIntegrationPasses), meet a merge or a meeting whose vertices admit
// no one place (Integrator::Stuck: clusters drifting in a chain toward each other, the vertices of
// a line dragged along a zig-zag by the crossings merging on it), or leave a fold (Integrator::FoldLeft).
bool PassesSettle(Integrator& integrator) {
  size_t bound = 0;  // the vertices the later passes may bring the features to
  for (int pass = 0; pass < kMaximumIntegrationPasses; ++pass) {
    integrator.MarkActive();
    const bool cracked = integrator.Crack();
    const bool moved = integrator.Cluster();
    const bool dropped = integrator.DropRepeats();
    if (integrator.Stuck()) return false;
    if (!cracked && !moved && !dropped) return !integrator.FoldLeft();
    const size_t held = integrator.VertexCount();
    if (pass == 0) bound = held + kLaterPassGrowth * std::max(held, kLaterPassMinimum);
    else if (held > bound) return false;
  }
  return false;  // the last pass still changed something
}

IntegrationResult Integrate(GEOSContextHandle_t h, const std::vector<IntegrationFeature>& features,
                            const IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated) {
  Area area(h);
  for (const auto& ring : settings.area)
    if (!area.AddRing(ring)) return IntegrationResult::kInvalidInput;
  Integrator integrator(h, settings, area);
  if (!integrator.Load(features)) return IntegrationResult::kInvalidInput;
  if (PassesSettle(integrator)) {
    integrator.Emit(integrated);
    // Every move was held within the bound; checked once more, as a restart costs less than a
    // vertex written back too far.
    if (MovesWithin(features, integrated, MoveBound(settings))) return IntegrationResult::kOk;
  }
  // What the passes left is not integrated, or they met vertices that no one place keeps within
  // reach of their input: start again from the input with passes that end and move each vertex
  // once, within the tolerance.
  Integrator settling(h, settings, area);
  settling.Load(features);
  settling.Settle();
  settling.Emit(integrated);
  return IntegrationResult::kOk;
}

// For each source segment, the index of the source run holding it (-1 for none).
std::vector<int32_t> RunOfSourceSegment(const std::vector<SegmentRun>& source, const IntegratedFeature& integrated) {
  int32_t highest = -1;
  for (const auto& part : integrated.sourceSegments)
    for (int32_t s : part) highest = std::max(highest, s);
  std::vector<int32_t> runOf(size_t(highest + 1), -1);
  for (size_t r = 0; r < source.size(); ++r) {
    if (source[r].count < 1 || source[r].first < 1) continue;
    const int64_t start = int64_t(source[r].first) - 1;
    const int64_t end = std::min<int64_t>(start + source[r].count, int64_t(runOf.size()));
    for (int64_t s = start; s < end; ++s)
      if (runOf[size_t(s)] < 0) runOf[size_t(s)] = int32_t(r);
  }
  return runOf;
}
}  // namespace feature_integration_detail

bool SameParts(const std::vector<std::vector<IntegrationVertex>>& a,
               const std::vector<std::vector<IntegrationVertex>>& b) {
  const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& pa, const auto& pb) {
    const auto sameVertex = [&](const IntegrationVertex& u, const IntegrationVertex& v) {
      return u.x == v.x && u.y == v.y && same(u.z, v.z) && same(u.m, v.m);
    };
    return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), sameVertex);
  });
}

bool StaysOnInputLinework(const IntegrationFeature& feature, const IntegratedFeature& integrated,
                          const IntegrationSettings& settings) {
  const feature_integration_detail::LineworkNear given(feature.Given());
  const double bound = MoveBound(settings);
  for (const auto& part : integrated.parts)
    for (const IntegrationVertex& v : part)
      if (!given.Any(v.x, v.y, bound)) return false;
  return true;
}

std::vector<IntegrationVertex> StrandedWideVertices(const IntegrationFeature& feature, size_t k,
                                                    const TipCrossings& crossings,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings) {
  std::vector<IntegrationVertex> stranded;
  feature_integration_detail::VisitStrandedWide(feature, k, crossings, integrated, settings, false,
                                                [&](const auto& ring, size_t i) { stranded.push_back(ring[i]); });
  return stranded;
}

bool RingGivenWideAt(const IntegrationFeature& feature, size_t k, size_t r, size_t i, const TipCrossings& crossings,
                     const IntegrationSettings& settings) {
  return feature_integration_detail::RingWideThrough(feature, k, r, i, crossings, settings, false);
}

std::vector<IntegrationVertex> WidthHoldingVertices(const IntegrationFeature& feature, size_t k,
                                                    const TipCrossings& crossings,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings) {
  using feature_integration_detail::Distance;
  // One corner a stretch within the tolerance: the stretch's outer neighbours are held with it.
  std::vector<IntegrationVertex> holding;
  feature_integration_detail::VisitStrandedWide(feature, k, crossings, integrated, settings, true,
                                                [&](const auto& ring, size_t i) {
    const size_t n = ring.size() - 1;
    const auto [first, last] = feature_integration_detail::StretchAt(ring, i, settings.tolerance);
    for (size_t h = 1; h < holding.size(); h += 3)
      if (Distance(holding[h].x, holding[h].y, ring[i].x, ring[i].y) <= settings.tolerance) return;
    holding.insert(holding.end(), {ring[(first + n - 1) % n], ring[i], ring[(last + 1) % n]});
  });
  return holding;
}

std::vector<SegmentRun> CarrySegmentRuns(const std::vector<SegmentRun>& source, const IntegratedFeature& integrated) {
  const std::vector<int32_t> runOf = feature_integration_detail::RunOfSourceSegment(source, integrated);
  std::vector<SegmentRun> runs;
  int32_t partStart = 0;
  for (size_t p = 0; p < integrated.sourceSegments.size(); ++p) {
    const std::vector<int32_t>& segments = integrated.sourceSegments[p];
    int32_t previous = -1;  // the run of the segment before, within this part
    for (size_t k = 0; k < segments.size(); ++k) {
      const int32_t run = segments[k] >= 0 ? runOf[size_t(segments[k])] : -1;
      if (run >= 0 && run == previous)
        ++runs.back().count;
      else if (run >= 0)
        runs.push_back({partStart + int32_t(k) + 1, 1, source[size_t(run)].entry});
      previous = run;
    }
    partStart += int32_t(integrated.parts[p].size());
  }
  return runs;
}

IntegrationResult IntegrateFeatures(const std::vector<IntegrationFeature>& features,
                                    const IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated) {
  if (!std::isfinite(settings.tolerance) || settings.tolerance < 0) return IntegrationResult::kInvalidInput;
  try {
    feature_integration_detail::GeosContext context;
    if (!context.get()) return IntegrationResult::kGeosFailure;
    std::vector<IntegratedFeature> result;
    const IntegrationResult status = feature_integration_detail::Integrate(context.get(), features, settings, result);
    if (status == IntegrationResult::kOk) integrated.swap(result);
    return status;
  } catch (const feature_integration_detail::GeosFailed&) {
    return IntegrationResult::kGeosFailure;
  } catch (const std::bad_alloc&) {
    return IntegrationResult::kOutOfMemory;
  }
}

}  // namespace topoengine
