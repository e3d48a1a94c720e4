#include "geometry/geos_overlay.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "geometry/overlay.h"
#include "geometry/shape_arcs.h"
#include "geometry/shape_measure.h"

namespace geometry {

namespace {

// Runs `body` (answering an HRESULT) with the thread's GEOS context, turning a failed allocation
// into E_OUTOFMEMORY.
template <class Body>
HRESULT WithGeos(Body body) {
  try {
    GEOSContextHandle_t h = ThreadContext();
    return h ? body(h) : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void AppendSequence(GEOSContextHandle_t h, const GEOSCoordSequence* sequence, bool reverse, Shape* out) {
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(h, sequence, &size);
  if (size == 0) return;
  std::vector<Vertex> vertices;
  for (unsigned i = 0; i < size; ++i) {
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(h, sequence, i, &x, &y);
    vertices.push_back(MakeVertex(x, y));
  }
  if (reverse) std::reverse(vertices.begin(), vertices.end());
  if (out->HasParts()) out->parts.push_back(int32_t(out->points.size()));
  out->points.insert(out->points.end(), vertices.begin(), vertices.end());
}

// Appends a ring clockwise (`clockwise`) or counter-clockwise.
void AppendRing(GEOSContextHandle_t h, const GEOSGeometry* ring, bool clockwise, Shape* out) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(h, ring);
  char ccw = 0;
  GEOSCoordSeq_isCCW_r(h, sequence, &ccw);
  AppendSequence(h, sequence, (ccw != 0) == clockwise, out);
}

// Appends the members of `g` of out's type: points to a point or multipoint, lines to a polyline,
// polygons (outer rings clockwise, holes counter-clockwise) to a polygon.
void Collect(GEOSContextHandle_t h, const GEOSGeometry* g, Shape* out) {
  if (GEOSisEmpty_r(h, g) == 1) return;
  switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT:
      if (out->type == kGeometryPoint) {
        GEOSGeomGetX_r(h, g, &out->points[0].x);
        GEOSGeomGetY_r(h, g, &out->points[0].y);
      } else if (out->type == kGeometryMultipoint) {
        AppendSequence(h, GEOSGeom_getCoordSeq_r(h, g), false, out);
      }
      return;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
      if (out->type == kGeometryPolyline) AppendSequence(h, GEOSGeom_getCoordSeq_r(h, g), false, out);
      return;
    case GEOS_POLYGON:
      if (out->type != kGeometryPolygon) return;
      AppendRing(h, GEOSGetExteriorRing_r(h, g), true, out);
      for (int i = 0; i < GEOSGetNumInteriorRings_r(h, g); ++i) AppendRing(h, GEOSGetInteriorRingN_r(h, g, i), false, out);
      return;
    default:
      for (int i = 0; i < GEOSGetNumGeometries_r(h, g); ++i) Collect(h, GEOSGetGeometryN_r(h, g, i), out);
  }
}

// Z and M of (x, y) from the segments of `closed` (rings closed) it lies on; false when on none.
bool AttributesFrom(const Shape& closed, Vertex* v) {
  Nearest nearest;
  if (!LocateNearest(closed, v->x, v->y, &nearest)) return false;
  if (nearest.away > 1e-9 * (1 + std::fabs(v->x) + std::fabs(v->y))) return false;
  Vertex found = VertexAt(closed, nearest.at);
  v->z = found.z;
  v->m = found.m;
  return true;
}

// Gives the result the awareness of `a` and each vertex the Z and M values of a or b beneath it.
void CarryAttributes(const Shape& a, const Shape* b, Shape* result) {
  result->zAware = a.zAware;
  result->mAware = a.mAware;
  if (!a.zAware && !a.mAware) return;
  Shape closedA = ClosedRings(a), closedB = b ? ClosedRings(*b) : Shape(kGeometryPolyline);
  for (Vertex& v : result->points)
    if (!std::isnan(v.x) && !AttributesFrom(closedA, &v)) AttributesFrom(closedB, &v);
}

// Gives the result the awareness of `awareness` and each vertex the Z and M values of the first
// member shape beneath it.
void CarryMemberAttributes(const std::vector<UnionMember>& members, const Shape& awareness, Shape* result) {
  result->zAware = awareness.zAware;
  result->mAware = awareness.mAware;
  if (!awareness.zAware && !awareness.mAware) return;
  std::vector<Shape> closed;
  for (const UnionMember& member : members)
    if (member.shape) closed.push_back(ClosedRings(*member.shape));
  for (Vertex& v : result->points) {
    if (std::isnan(v.x)) continue;
    for (const Shape& shape : closed)
      if (AttributesFrom(shape, &v)) break;
  }
}

// `polygon` (straight) without repeated vertices and rings of fewer than three distinct ones.
Shape WithoutDegenerateRings(const Shape& polygon) {
  Shape kept = EmptyShapeLike(polygon);
  for (size_t part = 0; part < polygon.parts.size(); ++part) {
    std::vector<Vertex> ring;
    for (size_t i = polygon.PartStart(part); i < polygon.PartEnd(part); ++i) {
      const Vertex& v = polygon.points[i];
      if (ring.empty() || ring.back().x != v.x || ring.back().y != v.y) ring.push_back(v);
    }
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
    if (ring.size() < 3) continue;
    kept.parts.push_back(int32_t(kept.points.size()));
    kept.points.insert(kept.points.end(), ring.begin(), ring.end());
  }
  return kept;
}

// Twice the signed area of each ring of `straight` (counter-clockwise positive); empty when a ring
// is open, has fewer than four vertices or repeats a vertex in a row.
std::vector<double> ClosedRingAreas2(const Shape& straight) {
  std::vector<double> areas;
  for (size_t part = 0; part < straight.parts.size(); ++part) {
    const size_t first = straight.PartStart(part), last = straight.PartEnd(part);
    if (last - first < 4 || straight.points[first].x != straight.points[last - 1].x ||
        straight.points[first].y != straight.points[last - 1].y)
      return {};
    // About the ring's first vertex, so that far from the origin the products keep their digits.
    const double ox = straight.points[first].x, oy = straight.points[first].y;
    double sum = 0;
    for (size_t i = first; i + 1 < last; ++i) {
      const Vertex& a = straight.points[i];
      const Vertex& b = straight.points[i + 1];
      if (a.x == b.x && a.y == b.y) return {};
      sum += (a.x - ox) * (b.y - oy) - (b.x - ox) * (a.y - oy);
    }
    areas.push_back(sum);
  }
  return areas;
}

// `polygon` without repeated vertices when it is then simple as it stands, or turned round when
// every ring runs the wrong way: its rings closed and valid to GEOS, outer rings clockwise and holes
// counter-clockwise (the rings' signed areas add up to the area, and as many run clockwise as there
// are outer rings). False for any other polygon. Simplify keeps such a polygon's arcs.
bool SimpleAsItRuns(GEOSContextHandle_t h, const Shape& given, Shape* simple) {
  Shape polygon = given;
  DropRepeats(&polygon);
  const std::vector<double> areas2 = ClosedRingAreas2(Densified(polygon, kGeosArcDeviationShare, true));
  if (polygon.parts.size() != given.parts.size()) return false;
  if (areas2.empty() || areas2.size() != polygon.parts.size()) return false;
  GeosPtr g(ShapeToGeos(h, polygon), GeosDeleter{h});
  double area = 0;
  if (!g || GEOSisValid_r(h, g.get()) != 1 || !GEOSArea_r(h, g.get(), &area)) return false;
  const bool one = GEOSGeomTypeId_r(h, g.get()) == GEOS_POLYGON;
  const size_t outer = one ? 1 : size_t(GEOSGetNumGeometries_r(h, g.get()));
  size_t rings = 0;
  for (size_t i = 0; i < outer; ++i)
    rings += 1 + size_t(GEOSGetNumInteriorRings_r(h, one ? g.get() : GEOSGetGeometryN_r(h, g.get(), int(i))));
  double clockwiseArea = 0;
  size_t clockwise = 0;
  for (const double a2 : areas2) {
    clockwiseArea -= a2 / 2;
    clockwise += a2 < 0;
  }
  const auto near = [&](double value) { return std::fabs(value - area) <= 1e-9 * std::max(1.0, area); };
  if (rings != areas2.size()) return false;
  if (clockwise == outer && near(clockwiseArea)) return *simple = std::move(polygon), true;
  if (areas2.size() - clockwise != outer || !near(-clockwiseArea)) return false;
  Reverse(&polygon);
  *simple = std::move(polygon);
  return true;
}

// `op` of `a` and `b` by GEOS; null when it fails.
GEOSGeometry* Overlaid(GEOSContextHandle_t h, Overlay op, const GEOSGeometry* a, const GEOSGeometry* b) {
  return op == Overlay::kUnion        ? GEOSUnion_r(h, a, b)
         : op == Overlay::kDifference ? GEOSDifference_r(h, a, b)
                                      : GEOSIntersection_r(h, a, b);
}

}  // namespace

HRESULT ShapeArea(const Shape& polygon, double* area) {
  if (polygon.IsEmpty()) return *area = 0, S_OK;
  return WithGeos([&](GEOSContextHandle_t h) {
    GeosPtr g(ShapeToGeos(h, polygon), GeosDeleter{h});
    double value = 0;
    if (!g || !GEOSArea_r(h, g.get(), &value)) return E_FAIL;
    *area = value;
    return S_OK;
  });
}

HRESULT ShapeLabelPoint(const Shape& polygon, Vertex* point) {
  if (polygon.IsEmpty()) return *point = MakeVertex(NAN, NAN), S_OK;
  return WithGeos([&](GEOSContextHandle_t h) {
    GeosPtr g(ShapeToGeos(h, polygon), GeosDeleter{h});
    GeosPtr inside(g ? GEOSPointOnSurface_r(h, g.get()) : nullptr, GeosDeleter{h});
    Vertex found = MakeVertex(NAN, NAN);
    if (!inside || !GEOSGeomGetX_r(h, inside.get(), &found.x) || !GEOSGeomGetY_r(h, inside.get(), &found.y)) return E_FAIL;
    *point = found;
    return S_OK;
  });
}

HRESULT ShapeExteriorRings(const Shape& polygon, int32_t* count) {
  if (polygon.IsEmpty()) return *count = 0, S_OK;
  return WithGeos([&](GEOSContextHandle_t h) {
    GeosPtr g(ShapeToGeos(h, polygon), GeosDeleter{h});
    if (!g) return E_FAIL;
    *count = GEOSisEmpty_r(h, g.get()) != 0             ? 0
             : GEOSGeomTypeId_r(h, g.get()) == GEOS_POLYGON ? 1
                                                            : GEOSGetNumGeometries_r(h, g.get());
    return S_OK;
  });
}

HRESULT SimplePolygon(const Shape& polygon, Shape* simple) {
  std::vector<DensifiedSegment> arcs;
  const Shape densified = Densified(polygon, kGeosArcDeviationShare, true, false, &arcs);
  Shape kept = WithoutDegenerateRings(densified);
  if (kept.IsEmpty()) return *simple = std::move(kept), S_OK;
  return WithGeos([&](GEOSContextHandle_t h) {
    // A polygon of arcs that needs no mending keeps them; of one GEOS mends, the arcs whose straight
    // runs it leaves whole come back.
    if (!arcs.empty() && SimpleAsItRuns(h, polygon, simple)) return S_OK;
    GeosPtr g(ShapeToGeos(h, kept), GeosDeleter{h});
    GeosPtr valid(g ? GEOSMakeValid_r(h, g.get()) : nullptr, GeosDeleter{h});
    if (!valid) return E_FAIL;
    Shape result(kGeometryPolygon);
    Collect(h, valid.get(), &result);
    CarryAttributes(polygon, nullptr, &result);
    *simple = arcs.empty() ? std::move(result) : RingsWithWholeArcsBack(result, polygon, densified, arcs);
    return S_OK;
  });
}

HRESULT OverlayShapes(Overlay op, const Shape& a, const ShapeSource& b, const Shape* bShape, int32_t resultType,
                      Shape* result) {
  return WithGeos([&](GEOSContextHandle_t h) {
    // As a relation splits them: a stretch of circle both shapes run along leaves no sliver.
    const Shape* const shapes[] = {&a, bShape};
    std::vector<Shape> split;
    const bool splitUp = SplitArcsOnSharedCircles(shapes, &split);
    GeosPtr ga(ShapeToGeos(h, splitUp ? split[0] : a), GeosDeleter{h});
    GeosPtr gb(splitUp ? ShapeToGeos(h, split[1]) : b.MakeGeos(h), GeosDeleter{h});
    if (!ga || !gb) return E_FAIL;
    if (HRESULT hr = CheckGeosRange(h, ga.get(), gb.get(), IID_IGeometryOverlay); FAILED(hr)) return hr;
    GeosPtr g(Overlaid(h, op, ga.get(), gb.get()), GeosDeleter{h});
    if (!g) {
      GeosPtr validA = ValidPolygonal(h, ga.get()), validB = ValidPolygonal(h, gb.get());
      if (validA || validB) g.reset(Overlaid(h, op, validA ? validA.get() : ga.get(), validB ? validB.get() : gb.get()));
    }
    if (!g) return ReportGeosFailure(IID_IGeometryOverlay, u"The shapes cannot be overlaid.");
    Shape out(resultType);
    Collect(h, g.get(), &out);
    CarryAttributes(a, bShape, &out);
    *result = std::move(out);
    return S_OK;
  });
}

HRESULT UnionShapes(const std::vector<UnionMember>& members, const Shape& awareness, int32_t resultType,
                    Shape* result) {
  if (members.empty()) {
    Shape empty(resultType);
    CarryMemberAttributes(members, awareness, &empty);
    *result = std::move(empty);
    return S_OK;
  }
  return WithGeos([&](GEOSContextHandle_t h) {
    // As a relation splits them: a stretch of circle two members run along leaves no sliver.
    std::vector<const Shape*> shapes;
    shapes.reserve(members.size());
    for (const UnionMember& member : members) shapes.push_back(member.shape);
    std::vector<Shape> split;
    const bool splitUp = SplitArcsOnSharedCircles(shapes, &split);
    std::vector<GeosPtr> made;
    made.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      made.emplace_back(splitUp && members[i].shape ? ShapeToGeos(h, split[i]) : members[i].source->MakeGeos(h),
                        GeosDeleter{h});
      if (!made.back()) return E_FAIL;
    }
    std::vector<GEOSGeometry*> parts;
    parts.reserve(made.size());
    for (GeosPtr& part : made) parts.push_back(part.release());
    // The collection owns the parts from here on, whether or not GEOS makes it.
    GeosPtr all(GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(), unsigned(parts.size())),
                GeosDeleter{h});
    if (!all) return E_FAIL;
    if (HRESULT hr = CheckGeosRange(h, all.get(), all.get(), IID_IGeometryOverlay); FAILED(hr)) return hr;
    GeosPtr united(GEOSUnaryUnion_r(h, all.get()), GeosDeleter{h});
    if (!united) {
      if (GeosPtr valid = ValidPolygonal(h, all.get())) united.reset(GEOSUnaryUnion_r(h, valid.get()));
    }
    if (!united) return ReportGeosFailure(IID_IGeometryOverlay, u"The shapes cannot be united.");
    Shape out(resultType);
    Collect(h, united.get(), &out);
    CarryMemberAttributes(members, awareness, &out);
    *result = std::move(out);
    return S_OK;
  });
}

HRESULT CutPolygon(const Shape& polygon, const Shape& cutter, Shape* left, Shape* right) {
  return WithGeos([&](GEOSContextHandle_t h) {
    GeosPtr area(ShapeToGeos(h, polygon), GeosDeleter{h});
    GeosPtr line(ShapeToGeos(h, cutter), GeosDeleter{h});
    if (!area || !line) return E_FAIL;
    if (HRESULT hr = CheckGeosRange(h, area.get(), line.get(), IID_IGeometryOverlay); FAILED(hr)) return hr;
    GeosPtr boundary(GEOSBoundary_r(h, area.get()), GeosDeleter{h});
    GeosPtr noded(boundary ? GEOSUnion_r(h, boundary.get(), line.get()) : nullptr, GeosDeleter{h});
    const GEOSGeometry* edges[] = {noded.get()};
    GeosPtr pieces(noded ? GEOSPolygonize_r(h, edges, 1) : nullptr, GeosDeleter{h});
    if (!pieces) return E_FAIL;
    Shape leftShape(kGeometryPolygon), rightShape(kGeometryPolygon);
    for (int i = 0; i < GEOSGetNumGeometries_r(h, pieces.get()); ++i) {
      const GEOSGeometry* piece = GEOSGetGeometryN_r(h, pieces.get(), i);
      GeosPtr inside(GEOSPointOnSurface_r(h, piece), GeosDeleter{h});
      if (!inside || GEOSContains_r(h, area.get(), inside.get()) != 1) continue;  // a hole, or outside
      double x = 0, y = 0;
      Nearest nearest;
      GEOSGeomGetX_r(h, inside.get(), &x);
      GEOSGeomGetY_r(h, inside.get(), &y);
      bool onRight = LocateNearest(cutter, x, y, &nearest) && nearest.right;
      Collect(h, piece, onRight ? &rightShape : &leftShape);
    }
    CarryAttributes(polygon, &cutter, &leftShape);
    CarryAttributes(polygon, &cutter, &rightShape);
    *left = std::move(leftShape);
    *right = std::move(rightShape);
    return S_OK;
  });
}

void AppendGeosMembers(GEOSContextHandle_t context, const GEOSGeometry* g, Shape* out) { Collect(context, g, out); }

}  // namespace geometry
