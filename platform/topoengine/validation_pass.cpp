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

// Whether two parts lists hold the same places.
bool SameParts(const std::vector<std::vector<topoengine::IntegrationVertex>>& a,
               const std::vector<std::vector<topoengine::IntegrationVertex>>& b) {
  const auto same = [](const topoengine::IntegrationVertex& u, const topoengine::IntegrationVertex& v) {
    return u.x == v.x && u.y == v.y;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const auto& p, const auto& q) { return std::equal(p.begin(), p.end(), q.begin(), q.end(), same); });
}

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
    *simplified = *simplified || integrated[k].collapsed || !SameParts(before, integrated[k].parts);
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
    for (size_t k = 0; k < left.size(); ++k) left[k].first = input[k].parts, left[k].parts = integrated[k].parts;
    std::vector<IntegratedFeature> again;
    const topoengine::IntegrationResult settled = topoengine::IntegrateFeatures(left, settings, again);
    if (settled != topoengine::IntegrationResult::kOk) return settled;
    for (size_t k = 0; k < integrated.size(); ++k)
      if (!integrated[k].collapsed) TakeAgain(integrated[k], again[k]);
  }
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
  IntegrationResult result = IntegrateFeatures(input, settings, integrated);
  if (result == IntegrationResult::kOk) result = validation_pass_detail::SimplifyAndSettle(input, settings, integrated);
  GK_Status status = StatusOfIntegration(result);
  for (size_t k = 0; k < members.size() && !Failed(status); ++k) {
    status = validation_pass_detail::WriteBack(run_.graph, features[members[k]], integrated[k]);
  }
  return status;
}

}  // namespace topoengine
