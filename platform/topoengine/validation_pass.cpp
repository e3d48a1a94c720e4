// The validation pass: its GEOS state and the integration of the member features with its write-back.
#include "topoengine/validation_pass.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "geometry/geos_bridge.h"
#include "topoengine/engine_writeback.h"
#include "topoengine/integration_shapes.h"
#include "topoengine/simple_polygons.h"
#include "topoengine/tip_crossings.h"

namespace validation_pass_detail {

using topoengine::IntegratedFeature;

// The caller's curve runs carried over to the integrated segments of their source segments.
std::vector<GK_CurveRun> CarriedRuns(const GK_Feature* record, const IntegratedFeature& integrated) {
  std::vector<GK_CurveRun> runs;
  for (const topoengine::SegmentRun& run : topoengine::CarrySegmentRuns(topoengine::SegmentRunsOf(record), integrated)) {
    runs.push_back({run.first, run.count, run.entry});
  }
  return runs;
}

// How many times the integration runs again on what the simplification of its polygons left.
constexpr int kSettlingRounds = 2;

topoengine::IntegrationResult SimplifyPolygons(const std::vector<topoengine::IntegrationFeature>& input,
                                               const topoengine::IntegrationSettings& settings,
                                               std::vector<IntegratedFeature>& integrated,
                                               bool* simplified) {
  *simplified = false;
  for (size_t k = 0; k < integrated.size(); ++k) {
    if (input[k].shape != topoengine::IntegrationShape::kPolygon || !integrated[k].changed || integrated[k].collapsed)
      continue;
    const auto before = integrated[k].parts;
    const topoengine::IntegrationResult result =
        topoengine::SimplifyIntegratedPolygon(settings, input[k].parts, integrated[k]);
    if (result != topoengine::IntegrationResult::kOk) return result;
    *simplified = *simplified || integrated[k].collapsed || !topoengine::SameParts(before, integrated[k].parts);
  }
  return topoengine::IntegrationResult::kOk;
}

// `again`, the integration of the shapes `integrated` held, as the integration of the input: changed
// when either changed it, its segments' sources those of the segments they lie on in `integrated`.
void TakeAgain(IntegratedFeature& integrated, IntegratedFeature& again) {
  std::vector<int32_t> sources;  // by global start vertex in `integrated`
  for (size_t p = 0; p < integrated.parts.size(); ++p) {
    for (size_t i = 0; p < integrated.sourceSegments.size() && i < integrated.sourceSegments[p].size(); ++i)
      sources.push_back(integrated.sourceSegments[p][i]);
    sources.push_back(-1);  // the part's last vertex starts no segment
  }
  for (std::vector<int32_t>& part : again.sourceSegments)
    for (int32_t& source : part) source = source >= 0 && size_t(source) < sources.size() ? sources[size_t(source)] : -1;
  again.changed = again.changed || integrated.changed;
  integrated = std::move(again);
}

// Simplifies the changed polygons; where that changed one (a spike gone, a ring no longer running
// back along itself), the integration runs again on what is left, as a validation of the result
// would (a path that no longer comes back to a place meets what it passes within the tolerance),
// and its polygons are simplified again, for at most kSettlingRounds rounds.
topoengine::IntegrationResult SimplifyAndSettle(const std::vector<topoengine::IntegrationFeature>& input,
                                                const topoengine::IntegrationSettings& settings,
                                                std::vector<IntegratedFeature>& integrated) {
  for (int round = 0;; ++round) {
    bool simplified = false;
    const topoengine::IntegrationResult result = SimplifyPolygons(input, settings, integrated, &simplified);
    if (result != topoengine::IntegrationResult::kOk || !simplified || round == kSettlingRounds) return result;
    std::vector<topoengine::IntegrationFeature> left = input;
    for (size_t k = 0; k < left.size(); ++k) left[k].first = input[k].Given(), left[k].parts = integrated[k].parts;
    std::vector<IntegratedFeature> again;
    const topoengine::IntegrationResult settled = topoengine::IntegrateFeatures(left, settings, again);
    if (settled != topoengine::IntegrationResult::kOk) return settled;
    for (size_t k = 0; k < integrated.size(); ++k)
      if (!integrated[k].collapsed) TakeAgain(integrated[k], again[k]);
  }
}

// How many times the features are integrated again from the input holding more of their vertices.
constexpr int kHoldingRounds = 3;

// Adds to each feature's held places the vertices that hold the width `integrated` strands
// (WidthHoldingVertices) and that it does not hold yet; whether it added any.
bool HoldStranded(std::vector<topoengine::IntegrationFeature>& input, const topoengine::IntegrationSettings& settings,
                  const std::vector<IntegratedFeature>& integrated) {
  bool added = false;
  const topoengine::TipCrossings crossings(input);
  for (size_t k = 0; k < input.size(); ++k) {
    for (const topoengine::IntegrationVertex& v :
         topoengine::WidthHoldingVertices(input[k], k, crossings, integrated[k], settings)) {
      std::vector<topoengine::IntegrationVertex>& held = input[k].held;
      if (std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.x == v.x && h.y == v.y; })) continue;
      held.push_back(v);
      added = true;
    }
  }
  return added;
}

// Integrates `input` and settles its polygons (SimplifyAndSettle).
topoengine::IntegrationResult IntegrateAndSettle(const std::vector<topoengine::IntegrationFeature>& input,
                                                 const topoengine::IntegrationSettings& settings,
                                                 std::vector<IntegratedFeature>& integrated) {
  const topoengine::IntegrationResult result = topoengine::IntegrateFeatures(input, settings, integrated);
  return result == topoengine::IntegrationResult::kOk ? SimplifyAndSettle(input, settings, integrated) : result;
}

// The features `integrated` leaves of `input` (those not collapsed, their indices in `input` into
// `kept`), as a validation of the result reads them: their parts alone, nothing held; `bounded`, each
// still bound to `input` as first given.
std::vector<topoengine::IntegrationFeature> LeftOf(const std::vector<topoengine::IntegrationFeature>& input,
                                                   const std::vector<IntegratedFeature>& integrated,
                                                   std::vector<size_t>& kept, bool bounded) {
  std::vector<topoengine::IntegrationFeature> left;
  for (size_t k = 0; k < input.size(); ++k) {
    if (integrated[k].collapsed) continue;
    kept.push_back(k);
    topoengine::IntegrationFeature& feature = left.emplace_back(input[k]);
    if (bounded)
      feature.first = input[k].Given();
    else
      feature.first.clear();
    feature.parts = integrated[k].parts, feature.held.clear();
  }
  return left;
}

// Integrates and settles what `integrated` leaves of `input` again, as a validation of the result
// would (`bounded`: held within MoveBound of `input` as first given), into `again` (one entry per
// feature of `input`, as its integration from the input: a collapsed feature as it was); `changed`
// tells whether that changed any feature. False where it fails.
bool IntegrateAgain(const std::vector<topoengine::IntegrationFeature>& input,
                    const topoengine::IntegrationSettings& settings, const std::vector<IntegratedFeature>& integrated,
                    bool bounded, std::vector<IntegratedFeature>& again, bool& changed) {
  std::vector<size_t> kept;
  std::vector<IntegratedFeature> left;
  const std::vector<topoengine::IntegrationFeature> features = LeftOf(input, integrated, kept, bounded);
  if (IntegrateAndSettle(features, settings, left) != topoengine::IntegrationResult::kOk) return false;
  changed = std::any_of(left.begin(), left.end(), [](const IntegratedFeature& f) { return f.changed; });
  again = integrated;
  for (size_t j = 0; j < kept.size(); ++j) TakeAgain(again[kept[j]], left[j]);
  return true;
}

// Whether `after` strands no vertex of a ring wide there (StrandedWideVertices) that `before` kept,
// other than one the outcome `standing`, where given, strands too.
bool StrandsNoMore(const std::vector<topoengine::IntegrationFeature>& input,
                   const topoengine::IntegrationSettings& settings, const std::vector<IntegratedFeature>& before,
                   const std::vector<IntegratedFeature>& after,
                   const std::vector<IntegratedFeature>* standing = nullptr) {
  const topoengine::TipCrossings crossings(input);
  for (size_t k = 0; k < input.size(); ++k) {
    std::vector<topoengine::IntegrationVertex> earlier =
        topoengine::StrandedWideVertices(input[k], k, crossings, before[k], settings);
    if (standing) {
      const std::vector<topoengine::IntegrationVertex> stood =
          topoengine::StrandedWideVertices(input[k], k, crossings, (*standing)[k], settings);
      earlier.insert(earlier.end(), stood.begin(), stood.end());
    }
    for (const topoengine::IntegrationVertex& v :
         topoengine::StrandedWideVertices(input[k], k, crossings, after[k], settings))
      if (std::none_of(earlier.begin(), earlier.end(), [&](const auto& e) { return e.x == v.x && e.y == v.y; }))
        return false;
  }
  return true;
}

// How many times the validation's own outcome is integrated again.
constexpr int kAgainRounds = 3;

// Whether `after`, an outcome for `input` following `before`, keeps every vertex within MoveBound of
// its feature's input linework (StaysOnInputLinework) and strands no vertex of a ring wide there that
// `before` kept, other than one `standing`, where given, strands too (StrandsNoMore).
bool HoldsAsBefore(const std::vector<topoengine::IntegrationFeature>& input,
                   const topoengine::IntegrationSettings& settings, const std::vector<IntegratedFeature>& before,
                   const std::vector<IntegratedFeature>& after, const std::vector<IntegratedFeature>* standing) {
  for (size_t k = 0; k < input.size(); ++k)
    if (!after[k].collapsed && !topoengine::StaysOnInputLinework(input[k], after[k], settings)) return false;
  return StrandsNoMore(input, settings, before, after, standing);
}

// Integrates the outcome `integrated` of `input` again, as a validation of it would, while that
// changes something, for at most kAgainRounds rounds. The passes that start again move each vertex
// once, and may leave near misses that a second validation, starting from their outcome, joins:
// doing so here leaves the features as that validation would find them. A round is taken only where
// every vertex stays within MoveBound of its feature's input linework and it strands no vertex of a
// ring wide there that the outcome before kept, unless the outcome `standing` (where given: the one a
// refusal falls back to) strands it too (HoldsAsBefore). A round refused so (most often a
// vertex that moved toward the bound already goes on past it) runs again bound to the input as first
// given, and that is taken where it changes something and holds: the validation that follows reads no
// such bound, so a bounded round that changes nothing leaves the outcome unsettled. Where a round is
// refused or fails, the outcome before it stays, and the outcome of a round refused goes into
// `refused` where given; but where the rounds after a bounded one do not settle, the outcome before
// the first bounded round stays. Whether the outcome left settles: integrated again, nothing changes.
bool IntegrateOutcomeAgain(const std::vector<topoengine::IntegrationFeature>& input,
                           const topoengine::IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated,
                           const std::vector<IntegratedFeature>* standing = nullptr,
                           std::vector<IntegratedFeature>* refused = nullptr) {
  if (std::none_of(integrated.begin(), integrated.end(), [](const IntegratedFeature& f) { return f.changed; }))
    return true;
  std::vector<IntegratedFeature> beforeBounded;  // empty until a bounded round is taken
  const auto unsettled = [&] {
    if (!beforeBounded.empty()) integrated = std::move(beforeBounded);
    return false;
  };
  for (int round = 0; round < kAgainRounds; ++round) {
    std::vector<IntegratedFeature> again;
    bool changed = false;
    if (!IntegrateAgain(input, settings, integrated, false, again, changed)) return unsettled();
    if (!changed) return true;
    if (!HoldsAsBefore(input, settings, integrated, again, standing)) {
      std::vector<IntegratedFeature> bounded;
      if (!IntegrateAgain(input, settings, integrated, true, bounded, changed) || !changed ||
          !HoldsAsBefore(input, settings, integrated, bounded, standing)) {
        if (refused) *refused = std::move(again);
        return unsettled();
      }
      if (beforeBounded.empty()) beforeBounded = integrated;
      again = std::move(bounded);
    }
    integrated = std::move(again);
  }
  return unsettled();
}

// Integrates `input` and settles its polygons; where that strands an input vertex of a ring wide
// there, integrates again from the input holding such vertices and their neighbours on the ring where
// they were (rounded onto the grid, WidthHoldingVertices), for at most kHoldingRounds rounds: whatever
// step folded the ring, the held vertex keeps its place, the vertices and segments near it come onto
// it and its two sides keep their far ends apart. A round's outcome is taken only where it strands
// no such vertex that the outcome before kept and, integrated again as a validation of it would
// (IntegrateOutcomeAgain, which joins the near misses the passes that start again leave), it
// settles: else, or where it fails, the outcome before stays. Integrated again, the outcome may lose
// a corner the round held that the outcome before lost too (nothing held, its near misses join as
// before): that is no worse, and does not refuse it. A round whose outcome strands such a
// vertex that the outcome before kept (holding one corner, the passes fold another), or whose
// outcome, integrated again so, is refused for stranding one (the held corner kept, the near misses
// left beside it join and fold another), holds that vertex too in the next round. Where no round
// is taken, the first outcome is integrated again so (a taken round's outcome already was).
topoengine::IntegrationResult IntegrateHoldingWidth(std::vector<topoengine::IntegrationFeature>& input,
                                                    const topoengine::IntegrationSettings& settings,
                                                    std::vector<IntegratedFeature>& integrated) {
  const topoengine::IntegrationResult result = IntegrateAndSettle(input, settings, integrated);
  if (result != topoengine::IntegrationResult::kOk) return result;
  bool taken = false;
  std::vector<IntegratedFeature> attempt = integrated;  // the last round's outcome, taken or not
  for (int round = 0; round < kHoldingRounds && HoldStranded(input, settings, attempt); ++round) {
    if (IntegrateAndSettle(input, settings, attempt) != topoengine::IntegrationResult::kOk) break;
    if (!StrandsNoMore(input, settings, integrated, attempt)) continue;
    std::vector<IntegratedFeature> refused;
    if (!IntegrateOutcomeAgain(input, settings, attempt, &integrated, &refused)) {
      if (refused.empty()) break;
      attempt = std::move(refused);
      continue;
    }
    integrated = attempt;
    taken = true;
  }
  if (!taken) IntegrateOutcomeAgain(input, settings, integrated);
  return result;
}

// Marks unchanged each feature of `integrated` that came back to its input `input`: a step that
// another undid (the simplification parting a ring the integration had pinched, the next
// integration joining it again) leaves nothing to write back.
void MarkUnchanged(const std::vector<topoengine::IntegrationFeature>& input,
                   std::vector<IntegratedFeature>& integrated) {
  for (size_t k = 0; k < input.size(); ++k)
    if (!integrated[k].collapsed && topoengine::SameParts(input[k].parts, integrated[k].parts))
      integrated[k].changed = false;
}

// A collapsed feature is deleted, a changed one updated with its integrated shape (the store's
// shape follows, for the rule checks).
GK_Status WriteBack(GK_Graph* graph, topoengine::EngineFeature& feature, const IntegratedFeature& integrated) {
  if (integrated.collapsed) {
    feature.shape = geometry::EmptyShapeLike(feature.shape);
    return topoengine::DeleteFeature(graph, feature.class_index, feature.object_id);
  }
  if (!integrated.changed) return topoengine::kStatusOk;
  std::vector<GK_CurveRun> runs = CarriedRuns(feature.record, integrated);
  feature.shape = topoengine::ShapeOfIntegrated(feature.shape, integrated);
  topoengine::MadeFeature made(feature.object_id, feature.class_number, feature.shape);
  made.SetCurveRuns(std::move(runs));
  return topoengine::UpdateFeature(graph, feature.class_index, made);
}

}  // namespace validation_pass_detail

namespace topoengine {

ValidationPass::ValidationPass(ValidationRun& run)
    : run_(run),
      context_(geometry::ThreadContext()),
      geos_(run.features.features().size()),
      geos_made_(run.features.features().size(), false) {
  if (!context_) throw std::bad_alloc();
  // An area GEOS cannot form bounds nothing: the empty polygon, which no violation meets.
  GEOSGeometry* area = geometry::ShapeToGeos(context_, run.area);
  if (!area) area = GEOSGeom_createEmptyPolygon_r(context_);
  if (!area) throw std::bad_alloc();
  area_ = geometry::GeosPtr(area, geometry::GeosDeleter{context_});
}

const GEOSGeometry* ValidationPass::GeosOf(size_t i) {
  if (!geos_made_[i]) {
    geos_made_[i] = true;
    const EngineFeature& feature = run_.features.features()[i];
    GEOSGeometry* made = geometry::ShapeToGeos(context_, feature.shape);
    if (made) geos_[i] = geometry::GeosPtr(made, geometry::GeosDeleter{context_});
    // A member polygon may be stored invalid (and left so by an integration that changed nothing in
    // it); GEOS's overlays fail on such a shape, so the rules read its valid form.
    if (made && !feature.is_error) {
      if (geometry::GeosPtr valid = geometry::ValidPolygonal(context_, made))
        geos_[i] = std::move(valid);
    }
  }
  return geos_[i].get();
}

bool ValidationPass::MeetsArea(const GEOSGeometry* shape) const {
  return shape && GEOSIntersects_r(context_, area_.get(), shape) == 1;
}

GK_Status ValidationPass::IntegrateMembers() {
  const GK_GraphParams& params = run_.graph->params;
  if (!std::isfinite(params.cluster_tolerance) || params.cluster_tolerance < 0) {
    return {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};
  }
  std::vector<EngineFeature>& features = run_.features.features();
  std::vector<size_t> members;
  std::vector<IntegrationFeature> input;
  for (size_t i = 0; i < features.size(); ++i) {
    const EngineFeature& feature = features[i];
    const GK_ClassName& owner = run_.graph->classes[feature.class_index].name;
    if (feature.is_error || feature.shape.IsEmpty() || !IsMemberKind(owner.kind)) continue;
    members.push_back(i);
    input.push_back(IntegrationFeatureOf(feature.shape, owner));
  }
  const IntegrationSettings settings{params.cluster_tolerance, XYGrid{params.x_origin, params.y_origin, params.xy_units},
                                     AreaRingsOf(run_.area)};
  std::vector<IntegratedFeature> integrated;
  const IntegrationResult result = validation_pass_detail::IntegrateHoldingWidth(input, settings, integrated);
  if (result == IntegrationResult::kOk) validation_pass_detail::MarkUnchanged(input, integrated);
  GK_Status status = StatusOfIntegration(result);
  for (size_t k = 0; k < members.size() && !Failed(status); ++k) {
    status = validation_pass_detail::WriteBack(run_.graph, features[members[k]], integrated[k]);
  }
  return status;
}

}  // namespace topoengine
