// The GEOS side of the measures and operators of this library: area, a point inside, valid rings,
// overlay and cutting, evaluated on GEOS geometries made inside each call from this library's
// shapes and read back into shapes. Internal to platform/geometry. Results carry the Z and M values
// of the operand segments their vertices lie on (NaN on none) and the awareness of the first
// operand. Every function answers S_OK; E_FAIL when GEOS cannot take the coordinates (see
// ShapeToGeos) or fails; E_OUTOFMEMORY. Outputs are written only on success. An overlay or union
// that GEOS fails on an invalid polygon (a ring crossing itself) is run again over its valid form
// (ValidPolygonal), and a failure left is reported with error information.
#pragma once

#include <vector>

#include "geometry/geos_bridge.h"

namespace geometry {

// The area of a polygon shape (0 when empty).
HRESULT ShapeArea(const Shape& polygon, double* area);
// A point inside a polygon shape (NaN X and Y when empty).
HRESULT ShapeLabelPoint(const Shape& polygon, Vertex* point);
// The number of outer rings of a polygon shape.
HRESULT ShapeExteriorRings(const Shape& polygon, int32_t* count);
// A polygon shape with valid rings: rings of fewer than three distinct vertices dropped, the rest
// made valid by GEOS, outer rings clockwise and closed, holes counter-clockwise.
HRESULT SimplePolygon(const Shape& polygon, Shape* simple);

enum class Overlay { kUnion, kDifference, kIntersection };
// `op` of `a` and `b` (b's shape, when it has one, gives Z and M too), as a shape of `resultType`
// holding the result's parts of that type. E_FAIL with error information for a coordinate beyond
// kGeosCoordinateLimit (CheckGeosRange); so for CutPolygon.
HRESULT OverlayShapes(Overlay op, const Shape& a, const ShapeSource& b, const Shape* bShape, int32_t resultType,
                      Shape* result);
// One geometry of a union of many: its coordinates, and its shape when it is a shape (not an
// envelope), which gives Z and M.
struct UnionMember {
  const ShapeSource* source;
  const Shape* shape;
};
// The union of all `members` at once (GEOS's unary union), as a shape of `resultType` holding the
// result's parts of that type, with the awareness of `awareness` and each vertex's Z and M from the
// first member shape beneath it. No members give the empty shape. E_FAIL as OverlayShapes.
HRESULT UnionShapes(const std::vector<UnionMember>& members, const Shape& awareness, int32_t resultType,
                    Shape* result);
// The pieces of `polygon` left and right of the polyline shape `cutter`.
HRESULT CutPolygon(const Shape& polygon, const Shape& cutter, Shape* left, Shape* right);

// Appends the members of `g` of out's type to *out, as the operations above read their results:
// points to a point or multipoint, lines to a polyline, polygons (outer rings clockwise, holes
// counter-clockwise) to a polygon; no Z or M. The counterpart of ShapeToGeos.
void AppendGeosMembers(GEOSContextHandle_t context, const GEOSGeometry* g, Shape* out);

}  // namespace geometry
