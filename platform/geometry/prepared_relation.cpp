#include "geometry/prepared_relation.h"

#include <new>

#include "geometry/geos_bridge.h"
#include "geometry/shape_codec.h"

namespace geometry {

struct PreparedRelation::State {
  GeosPtr search;  // the search shape, which `prepared` refers to
  const GEOSPreparedGeometry* prepared = nullptr;
  GEOSContextHandle_t context = nullptr;  // the preparing thread's
  Test test = Test::kIntersects;

  ~State() {
    // A GEOS object is not tied to the context it was made in; the destroying thread's serves even
    // when the preparing thread has ended since.
    GEOSContextHandle_t h = ThreadContext();
    if (prepared && h) GEOSPreparedGeom_destroy_r(h, prepared);
    if (search && h) search.get_deleter().context = h;
  }
};

namespace {

char EvaluatePrepared(GEOSContextHandle_t h, const GEOSPreparedGeometry* g, PreparedRelation::Test test,
                      const GEOSGeometry* candidate) {
  using Test = PreparedRelation::Test;
  switch (test) {
    case Test::kIntersects: return GEOSPreparedIntersects_r(h, g, candidate);
    case Test::kTouches: return GEOSPreparedTouches_r(h, g, candidate);
    case Test::kOverlaps: return GEOSPreparedOverlaps_r(h, g, candidate);
    case Test::kCrosses: return GEOSPreparedCrosses_r(h, g, candidate);
    case Test::kWithin: return GEOSPreparedWithin_r(h, g, candidate);
    case Test::kContains: return GEOSPreparedContains_r(h, g, candidate);
  }
  return 2;
}

// The GEOS geometry of the shape buffer, as the geometry object the buffer makes would build it;
// null for a malformed buffer, the null shape (whose geometry depends on the field) or a shape GEOS
// forms none of. `scratch` keeps its storage from one candidate to the next.
GEOSGeometry* CandidateToGeos(GEOSContextHandle_t h, const uint8_t* buffer, size_t size, Shape& scratch) {
  ShapeLayout layout{};
  if (FAILED(ReadShapeLayout(buffer, size, &layout)) || layout.type == kGeometryNull) return nullptr;
  FillShape(buffer, layout, &scratch);
  return ShapeToGeos(h, scratch);
}

}  // namespace

PreparedRelation::PreparedRelation(std::unique_ptr<State> state) : state_(std::move(state)) {}
PreparedRelation::~PreparedRelation() = default;

std::shared_ptr<const PreparedRelation> PreparedRelation::Make(IImportedGeometry* search, Test test) {
  const ShapeSource* source = SourceOf(search);
  GEOSContextHandle_t h = ThreadContext();
  if (!source || !h) return nullptr;
  try {
    auto state = std::make_unique<State>();
    state->context = h;
    state->test = test;
    state->search = GeosPtr(source->MakeGeos(h), GeosDeleter{h});
    const GEOSGeometry* g = state->search.get();
    if (!g || GEOSisEmpty_r(h, g) != 0 || !WithinGeosRange(h, g) || GEOSisValid_r(h, g) != 1) return nullptr;
    state->prepared = GEOSPrepare_r(h, g);
    if (!state->prepared) return nullptr;
    return std::shared_ptr<const PreparedRelation>(new PreparedRelation(std::move(state)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PreparedRelation::Answer PreparedRelation::Evaluate(const uint8_t* buffer, size_t size) const {
  GEOSContextHandle_t h = ThreadContext();
  if (h != state_->context) return Answer::kUndecided;
  thread_local Shape scratch(kGeometryPoint);
  try {
    GeosPtr candidate(CandidateToGeos(h, buffer, size, scratch), GeosDeleter{h});
    if (!candidate || !WithinGeosRange(h, candidate.get())) return Answer::kUndecided;
    const char answer = EvaluatePrepared(h, state_->prepared, state_->test, candidate.get());
    return answer == 1 ? Answer::kTrue : answer == 0 ? Answer::kFalse : Answer::kUndecided;
  } catch (const std::bad_alloc&) {
    return Answer::kUndecided;
  }
}

}  // namespace geometry
