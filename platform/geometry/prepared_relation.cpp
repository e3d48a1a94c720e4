#include "geometry/prepared_relation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "geometry/geos_bridge.h"
#include "geometry/orientation.h"
#include "geometry/shape_arcs.h"
#include "geometry/shape_codec.h"

namespace geometry {

namespace prepared_relation_local {

// Where points lie in a polygonal shape, decided on doubles by counting the crossings of a ray to the
// right with the rings' edges (the parity rule holds for every valid polygon and multipolygon). The
// edges are kept in bands of Y, so that a point meets only the edges of its band. It answers only
// where every turn it needs is sure and the point lies on no edge; a point on or too near an edge
// is left to GEOS, whose exact arithmetic places it.
class PointLocator {
 public:
  enum class Where { kInterior, kExterior, kUnsure };

  // The locator of the polygonal `shape`; null for another shape, and where the edges would fill
  // the bands too many times over (long edges across many bands), which GEOS's own locator serves.
  static std::unique_ptr<PointLocator> Of(GEOSContextHandle_t h, const GEOSGeometry* shape) {
    const int type = GEOSGeomTypeId_r(h, shape);
    if (type != GEOS_POLYGON && type != GEOS_MULTIPOLYGON) return nullptr;
    auto locator = std::make_unique<PointLocator>();
    for (int i = 0; i < GEOSGetNumGeometries_r(h, shape); ++i) {
      const GEOSGeometry* polygon = GEOSGetGeometryN_r(h, shape, i);
      if (!locator->AddRing(h, GEOSGetExteriorRing_r(h, polygon))) return nullptr;
      for (int ring = 0; ring < GEOSGetNumInteriorRings_r(h, polygon); ++ring)
        if (!locator->AddRing(h, GEOSGetInteriorRingN_r(h, polygon, ring))) return nullptr;
    }
    return locator->Band() ? std::move(locator) : nullptr;
  }

  Where Locate(double x, double y) const {
    if (y < yMin_ || y > yMax_) return Where::kExterior;
    const size_t band = BandOf(y);
    bool inside = false;
    for (uint32_t at = bandStarts_[band]; at < bandStarts_[band + 1]; ++at) {
      const Edge& e = edges_[entries_[at]];
      if (y < std::fmin(e.ay, e.by) || y > std::fmax(e.ay, e.by)) continue;
      if (e.ay == e.by) {  // level with the point: it lies on the edge or beside it
        if (x >= std::fmin(e.ax, e.bx) && x <= std::fmax(e.ax, e.bx)) return Where::kUnsure;
        continue;
      }
      const int turn = TurnSign(e.ax, e.ay, e.bx, e.by, x, y);
      if (turn == 0 || turn == 2) return Where::kUnsure;  // on the edge, or too near to tell
      // The edge crosses the ray to the right when the point lies left of an edge going up and
      // right of one going down; an end at the ray's height counts for the edge that rises above it.
      if ((e.ay > y) != (e.by > y) && (e.by > e.ay ? turn == 1 : turn == -1)) inside = !inside;
    }
    return inside ? Where::kInterior : Where::kExterior;
  }

 private:
  struct Edge {
    double ax, ay, bx, by;
  };

  bool AddRing(GEOSContextHandle_t h, const GEOSGeometry* ring) {
    const GEOSCoordSequence* sequence = ring ? GEOSGeom_getCoordSeq_r(h, ring) : nullptr;
    unsigned int size = 0;
    if (!sequence || GEOSCoordSeq_getSize_r(h, sequence, &size) != 1) return false;
    double px = 0, py = 0;
    for (unsigned int i = 0; i < size; ++i) {
      double x = 0, y = 0;
      if (GEOSCoordSeq_getXY_r(h, sequence, i, &x, &y) != 1) return false;
      if (i > 0) edges_.push_back({px, py, x, y});
      px = x;
      py = y;
    }
    return true;
  }

  size_t BandOf(double y) const {
    return std::min(bands_ - 1, size_t(std::max(0.0, std::floor((y - yMin_) / bandHeight_))));
  }

  // Sorts the edges into bands: each edge into every band its Y range meets. False when there are
  // none, the shape has no height, or the entries would pass their bound.
  bool Band() {
    if (edges_.empty()) return false;
    yMin_ = HUGE_VAL;
    yMax_ = -HUGE_VAL;
    for (const Edge& e : edges_) {
      yMin_ = std::fmin(yMin_, std::fmin(e.ay, e.by));
      yMax_ = std::fmax(yMax_, std::fmax(e.ay, e.by));
    }
    bands_ = std::min<size_t>(edges_.size(), 1 << 16);
    bandHeight_ = (yMax_ - yMin_) / double(bands_);
    if (!(bandHeight_ > 0) || !std::isfinite(bandHeight_)) return false;
    std::vector<uint32_t> counts(bands_ + 1, 0);
    size_t entries = 0;
    for (const Edge& e : edges_) {
      const size_t first = BandOf(std::fmin(e.ay, e.by)), last = BandOf(std::fmax(e.ay, e.by));
      entries += last - first + 1;
      if (entries > 16 * edges_.size() + 1024) return false;
      for (size_t band = first; band <= last; ++band) ++counts[band + 1];
    }
    bandStarts_.assign(bands_ + 1, 0);
    for (size_t band = 0; band < bands_; ++band) bandStarts_[band + 1] = bandStarts_[band] + counts[band + 1];
    entries_.resize(entries);
    std::vector<uint32_t> next(bandStarts_.begin(), bandStarts_.end() - 1);
    for (uint32_t i = 0; i < edges_.size(); ++i) {
      const Edge& e = edges_[i];
      for (size_t band = BandOf(std::fmin(e.ay, e.by)); band <= BandOf(std::fmax(e.ay, e.by)); ++band)
        entries_[next[band]++] = i;
    }
    return true;
  }

  std::vector<Edge> edges_;
  std::vector<uint32_t> bandStarts_;  // band b's edges: entries_[bandStarts_[b]] up to bandStarts_[b + 1]
  std::vector<uint32_t> entries_;
  size_t bands_ = 0;
  double yMin_ = 0, yMax_ = 0, bandHeight_ = 0;
};

// Whether `shape` is a polygon of one ring, without holes, that surely does not meet itself: each
// segment turns surely off the one before it (no repeated vertex, no going back along a line), and
// every two segments that do not follow one another lie surely apart, found by a sweep over their
// X ranges and decided on doubles. Such a ring bounds a valid polygon, which spares GEOS's validity
// check, the costlier part of preparing a small search shape. False leaves the question to that
// check: another shape, a ring with a collinear or repeated vertex, one too close to itself for
// doubles to call, one that meets itself, or one whose segments' X ranges overlap too often.
bool SurelySimpleRing(GEOSContextHandle_t h, const GEOSGeometry* shape) {
  if (GEOSGeomTypeId_r(h, shape) != GEOS_POLYGON || GEOSGetNumInteriorRings_r(h, shape) != 0) return false;
  const GEOSGeometry* ring = GEOSGetExteriorRing_r(h, shape);
  const GEOSCoordSequence* sequence = ring ? GEOSGeom_getCoordSeq_r(h, ring) : nullptr;
  unsigned int size = 0;
  if (!sequence || GEOSCoordSeq_getSize_r(h, sequence, &size) != 1 || size < 4) return false;
  struct XY {
    double x, y;
  };
  std::vector<XY> p(size);
  if (GEOSCoordSeq_copyToBuffer_r(h, sequence, &p[0].x, 0, 0) != 1) return false;
  if (p.front().x != p.back().x || p.front().y != p.back().y) return false;
  const size_t segments = size - 1;  // segment i from p[i] to p[i + 1]
  const auto turn = [&](size_t a, size_t b, size_t c) {
    return TurnSign(p[a].x, p[a].y, p[b].x, p[b].y, p[c].x, p[c].y);
  };
  // Every vertex takes part in a turn here, so a NaN coordinate (unsure) ends the test before the sort.
  for (size_t i = 0; i < segments; ++i)
    if (const int t = turn(i, (i + 1) % segments, (i + 2) % segments); t != 1 && t != -1) return false;
  // Segment a lies apart from b when both ends of one lie surely on one side of the other's line.
  const auto sideOf = [&](size_t a, size_t b) {
    const int first = turn(a, a + 1, b), second = turn(a, a + 1, b + 1);
    return first == second && (first == 1 || first == -1);
  };
  const auto follows = [&](size_t a, size_t b) { return (a + 1) % segments == b || (b + 1) % segments == a; };
  std::vector<std::pair<double, size_t>> order(segments);  // each segment's least X, and the segment
  for (size_t i = 0; i < segments; ++i) order[i] = {std::fmin(p[i].x, p[i + 1].x), i};
  std::sort(order.begin(), order.end());
  size_t tests = 0;
  for (size_t at = 0; at < segments; ++at) {
    const size_t a = order[at].second;
    const double xMax = std::fmax(p[a].x, p[a + 1].x);
    const double yMin = std::fmin(p[a].y, p[a + 1].y), yMax = std::fmax(p[a].y, p[a + 1].y);
    for (size_t next = at + 1; next < segments && order[next].first <= xMax; ++next) {
      const size_t b = order[next].second;
      if (follows(a, b) || std::fmax(p[b].y, p[b + 1].y) < yMin || std::fmin(p[b].y, p[b + 1].y) > yMax) continue;
      if (++tests > 16 * segments + 1024 || !(sideOf(a, b) || sideOf(b, a))) return false;
    }
  }
  return true;
}

}  // namespace prepared_relation_local

using prepared_relation_local::PointLocator;
using prepared_relation_local::SurelySimpleRing;

struct PreparedRelation::State {
  GeosPtr search;  // the search shape, which `prepared` refers to
  const GEOSPreparedGeometry* prepared = nullptr;
  GEOSContextHandle_t context = nullptr;  // the preparing thread's
  Test test = Test::kIntersects;
  // The search shape's coordinates when it holds arcs: a stored shape with arcs on one of its
  // circles is related to it as the general road relates them, both split together
  // (SplitArcsOnSharedCircles), since the prepared form densified each arc whole.
  std::unique_ptr<Shape> curved;
  // Places points in a polygonal search shape, made on the first point a test it decides meets.
  mutable std::unique_ptr<PointLocator> points;
  mutable bool pointsTried = false;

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

// A GEOS predicate's answer (1 true, 0 false, else a failure) as an Answer.
PreparedRelation::Answer AnswerOf(char answer) {
  using Answer = PreparedRelation::Answer;
  return answer == 1 ? Answer::kTrue : answer == 0 ? Answer::kFalse : Answer::kUndecided;
}

// The answer of `test` for `search` and `stored`, the search shape and a stored one with their arcs
// split on the circles they share, prepared for this one test; undecided when GEOS cannot tell.
PreparedRelation::Answer AnswerOfSplit(GEOSContextHandle_t h, const Shape& search, const Shape& stored,
                                       PreparedRelation::Test test) {
  using Answer = PreparedRelation::Answer;
  GeosPtr g(ShapeToGeos(h, search), GeosDeleter{h}), candidate(ShapeToGeos(h, stored), GeosDeleter{h});
  if (!g || !candidate || !WithinGeosRange(h, g.get()) || !WithinGeosRange(h, candidate.get()))
    return Answer::kUndecided;
  const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h, g.get());
  if (!prepared) return Answer::kUndecided;
  const char answer = EvaluatePrepared(h, prepared, test, candidate.get());
  GEOSPreparedGeom_destroy_r(h, prepared);
  return AnswerOf(answer);
}

// The answer of `test` for a point of the search shape's interior or exterior.
PreparedRelation::Answer PointAnswer(PreparedRelation::Test test, bool interior) {
  using Test = PreparedRelation::Test;
  using Answer = PreparedRelation::Answer;
  switch (test) {
    case Test::kIntersects:
    case Test::kContains: return interior ? Answer::kTrue : Answer::kFalse;
    case Test::kTouches: return Answer::kFalse;  // a point touches only on the boundary
    default: return Answer::kUndecided;
  }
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
    if (const Shape* coordinates = source->Coordinates(); coordinates && !coordinates->arcs.empty())
      state->curved = std::make_unique<Shape>(*coordinates);
    state->search = GeosPtr(source->MakeGeos(h), GeosDeleter{h});
    const GEOSGeometry* g = state->search.get();
    if (!g || GEOSisEmpty_r(h, g) != 0 || !WithinGeosRange(h, g) || (!SurelySimpleRing(h, g) && GEOSisValid_r(h, g) != 1))
      return nullptr;
    state->prepared = GEOSPrepare_r(h, g);
    if (!state->prepared) return nullptr;
    return std::shared_ptr<const PreparedRelation>(new PreparedRelation(std::move(state)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PreparedRelation::Answer PreparedRelation::Evaluate(const uint8_t* buffer, size_t size) const {
  GEOSContextHandle_t h = ThreadContext();
  ShapeLayout layout{};
  // The null shape's geometry depends on the field: the general road makes it.
  if (h != state_->context || FAILED(ReadShapeLayout(buffer, size, &layout)) || layout.type == kGeometryNull)
    return Answer::kUndecided;
  try {
    if (layout.type == kGeometryPoint && layout.points == 1)
      if (const Answer answer = PlacePoint(buffer); answer != Answer::kUndecided) return answer;
    thread_local Shape scratch(kGeometryPoint);  // keeps its storage from one candidate to the next
    FillShape(buffer, layout, &scratch);
    const Shape* const shapes[] = {state_->curved.get(), &scratch};
    if (std::vector<Shape> split; SplitArcsOnSharedCircles(shapes, &split))
      return AnswerOfSplit(h, split[0], split[1], state_->test);
    GeosPtr candidate(ShapeToGeos(h, scratch), GeosDeleter{h});
    if (!candidate || !WithinGeosRange(h, candidate.get())) return Answer::kUndecided;
    return AnswerOf(EvaluatePrepared(h, state_->prepared, state_->test, candidate.get()));
  } catch (const std::bad_alloc&) {
    return Answer::kUndecided;
  }
}

PreparedRelation::Answer PreparedRelation::PlacePoint(const uint8_t* buffer) const {
  if (PointAnswer(state_->test, true) == Answer::kUndecided) return Answer::kUndecided;
  if (!state_->pointsTried) {
    state_->pointsTried = true;
    state_->points = PointLocator::Of(state_->context, state_->search.get());
  }
  double x = 0, y = 0;
  std::memcpy(&x, buffer + 4, sizeof x);
  std::memcpy(&y, buffer + 12, sizeof y);
  if (!state_->points || !(std::fabs(x) <= kGeosCoordinateLimit && std::fabs(y) <= kGeosCoordinateLimit))
    return Answer::kUndecided;
  switch (state_->points->Locate(x, y)) {
    case PointLocator::Where::kInterior: return PointAnswer(state_->test, true);
    case PointLocator::Where::kExterior: return PointAnswer(state_->test, false);
    default: return Answer::kUndecided;
  }
}

}  // namespace geometry
