// The validation pass: its GEOS state and the integration of the member features with its write-back.
#include "topoengine/validation_pass.h"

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

// A changed polygon is simplified; then a collapsed feature is deleted, a changed one updated with
// its integrated shape (the store's shape follows, for the rule checks).
GK_Status WriteBack(GK_Graph* graph, const topoengine::XYGrid& grid, topoengine::EngineFeature& feature,
                    IntegratedFeature& integrated) {
  if (integrated.changed && feature.shape.type == kGeometryPolygon) {
    const GK_Status simplified = topoengine::StatusOfIntegration(topoengine::SimplifyIntegratedPolygon(grid, integrated));
    if (topoengine::Failed(simplified)) return simplified;
  }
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
  area_ = Geometry(area, rules::GeometryDeleter{context_});
}

const GEOSGeometry* ValidationPass::GeosOf(size_t i) {
  if (!geos_made_[i]) {
    geos_made_[i] = true;
    const EngineFeature& feature = run_.features.features()[i];
    GEOSGeometry* made = geometry::ShapeToGeos(context_, feature.shape);
    if (made) geos_[i] = Geometry(made, rules::GeometryDeleter{context_});
    // A member polygon may be stored invalid (and left so by an integration that changed nothing in
    // it); GEOS's overlays fail on such a shape, so the rules read its valid form.
    if (made && !feature.is_error) {
      if (geometry::GeosPtr valid = geometry::ValidPolygonal(context_, made))
        geos_[i] = Geometry(valid.release(), rules::GeometryDeleter{context_});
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
  GK_Status status = StatusOfIntegration(IntegrateFeatures(input, settings, integrated));
  for (size_t k = 0; k < members.size() && !Failed(status); ++k) {
    status = validation_pass_detail::WriteBack(run_.graph, settings.grid, features[members[k]], integrated[k]);
  }
  return status;
}

}  // namespace topoengine
