// Shapes to the integration and back.
#include "topoengine/integration_shapes.h"

#include <utility>

#include "topoengine/engine_state.h"

namespace integration_shapes_detail {

using Parts = std::vector<std::vector<topoengine::IntegrationVertex>>;

// The parts of `shape`; a polygon ring left open is closed, and then `buffer_index` (when given)
// maps each vertex of the parts to its index in the shape buffer.
Parts PartsOf(const geometry::Shape& shape, std::vector<int32_t>* buffer_index = nullptr) {
  const auto vertex = [](const geometry::Vertex& v) { return topoengine::IntegrationVertex{v.x, v.y, v.z, v.m}; };
  Parts parts;
  if (!shape.HasParts()) {
    for (const geometry::Vertex& point : shape.points) parts.push_back({vertex(point)});
    return parts;
  }
  // Filled for every shape, but handed out only if a ring was closed. Otherwise the n-th vertex of
  // the parts is the n-th of the buffer and no map is needed.
  std::vector<int32_t> index;
  bool closed_one = false;
  for (size_t p = 0; p < shape.parts.size(); ++p) {
    std::vector<topoengine::IntegrationVertex>& part = parts.emplace_back();
    for (size_t i = shape.PartStart(p); i < shape.PartEnd(p); ++i) {
      part.push_back(vertex(shape.points[i]));
      index.push_back(int32_t(i));
    }
    // Only X and Y decide; ends that differ in Z or M alone count as closed. A ring of one vertex
    // is its own end and gets nothing added.
    const bool open = !part.empty() && (part.front().x != part.back().x || part.front().y != part.back().y);
    if (shape.type != kGeometryPolygon || !open) continue;
    part.push_back(part.front());
    // The added vertex maps to the ring's start. An open ring at buffer indexes 0 to 3 yields 0,
    // 1, 2, 3, 0, so a second ring starting at buffer index 4 begins at position 5 of the parts.
    index.push_back(int32_t(shape.PartStart(p)));
    closed_one = true;
  }
  if (closed_one && buffer_index) buffer_index->swap(index);
  return parts;
}

}  // namespace integration_shapes_detail

namespace topoengine {

IntegrationFeature IntegrationFeatureOf(const geometry::Shape& shape, const GK_ClassName& owner,
                                        std::vector<int32_t>* buffer_index) {
  IntegrationFeature feature;
  // Every type other than polygon and polyline goes in as points, single points and multipoints
  // alike.
  feature.shape = shape.type == kGeometryPolygon    ? IntegrationShape::kPolygon
                  : shape.type == kGeometryPolyline ? IntegrationShape::kLines
                                                    : IntegrationShape::kPoints;
  feature.xyRankWeight = owner.xy_rank_weight;
  feature.weight = owner.weight;
  feature.parts = integration_shapes_detail::PartsOf(shape, buffer_index);
  return feature;
}

std::vector<std::vector<IntegrationVertex>> AreaRingsOf(const geometry::Shape& area) {
  std::vector<std::vector<IntegrationVertex>> rings;
  for (std::vector<IntegrationVertex>& ring : integration_shapes_detail::PartsOf(area)) {
    // Rings are closed by now, so the smallest one kept is a triangle: three open vertices became
    // four. Two distinct vertices make only three and are dropped.
    if (ring.size() >= 4) rings.push_back(std::move(ring));
  }
  return rings;
}

std::vector<SegmentRun> SegmentRunsOf(const GK_Feature* record) {
  std::vector<SegmentRun> runs;
  if (!record || !record->curve_runs) return runs;
  for (int32_t i = 0; i < record->curve_runs->count; ++i) {
    const GK_CurveRun& run = record->curve_runs->runs[i];
    // The first vertex is passed on as recorded, still one above the global index: a run starting
    // at vertex 0 carries 1.
    runs.push_back({run.first_vertex, run.segment_count, run.registry_index});
  }
  return runs;
}

geometry::Shape ShapeOfIntegrated(const geometry::Shape& input, const IntegratedFeature& integrated) {
  geometry::Shape shape = geometry::EmptyShapeLike(input);
  for (const std::vector<IntegrationVertex>& part : integrated.parts) {
    // The start is taken before the part's vertices are appended, so parts of 5 and 4 vertices get
    // the starts 0 and 5.
    if (shape.HasParts()) shape.parts.push_back(int32_t(shape.points.size()));
    for (const IntegrationVertex& v : part) {
      const geometry::Vertex vertex{v.x, v.y, v.z, v.m};
      // A point shape keeps its vertex in slot 0, so it is overwritten, not appended. Without
      // parts the shape stays as empty as it was created.
      if (shape.type == kGeometryPoint) shape.points[0] = vertex;
      else shape.points.push_back(vertex);
    }
  }
  return shape;
}

GK_Status StatusOfIntegration(IntegrationResult result) {
  switch (result) {
    case IntegrationResult::kOk: return kStatusOk;
    case IntegrationResult::kInvalidInput: return {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE};
    case IntegrationResult::kGeosFailure: return {GK_KIND_OVERLAY, 1};  // the integration's step
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumeration. Having no default lets the compiler warn when a new result is not handled.
    case IntegrationResult::kOutOfMemory: break;
  }
  return {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY};
}

}  // namespace topoengine
