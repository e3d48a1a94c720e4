// Shape: the coordinates held by a point, multipoint, polyline or polygon of this library, with
// the Z and M awareness that says which of the vertex values count. Internal to platform/geometry:
// the shape classes own one each, the shape-buffer codec reads and writes it and the GEOS bridge
// builds GEOS geometries from it. A plain value; copying copies every vertex.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/inline_vector.h"

namespace geometry {

// The value of an absent coordinate: a Z or M not set, the X and Y of an empty point.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Vertex {
  double x;
  double y;
  double z;  // NaN until set
  double m;  // NaN until set
};

// A circular arc in place of the straight segment that starts at vertex `vertex` (an index into
// Shape::points, never a part's last vertex): it runs about `center`, counter-clockwise when `ccw`,
// from that vertex to the next one, whose direction from the center ends it. Its radius is the
// distance of its first vertex from the center; ends that coincide make a whole circle.
struct ShapeArc {
  int32_t vertex;
  bool ccw;
  double centerX;
  double centerY;
};

// A vertex with no Z or M value yet.
Vertex MakeVertex(double x, double y);

// Equal values, NaN counting as equal to NaN (an absent Z or M value).
inline bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The smallest and largest of some values; both NaN when there was no value (NaN ones are skipped).
struct Range {
  double min;
  double max;
};

struct Shape {
  // An empty shape of `type` (kGeometryPoint, kGeometryMultipoint, kGeometryPolyline or
  // kGeometryPolygon; kGeometryNull only for the null shape a shape buffer may hold).
  explicit Shape(int32_t type);

  int32_t type;
  bool zAware = false;
  bool mAware = false;
  // Every vertex, all parts in one run. A point always holds one, with NaN X and Y when empty.
  std::vector<Vertex> points;
  // The index of each part's first vertex, rising from 0: polylines and polygons only. Most shapes
  // have one or two parts, held without an allocation.
  InlineVector<int32_t, 2> parts;
  // The segments that are circular arcs, by rising vertex: polylines and polygons only. Every
  // other segment is straight; most shapes have none and pay no allocation.
  std::vector<ShapeArc> arcs;

  bool IsEmpty() const;
  // Drops the coordinates; type and awareness stay.
  void Clear();
  // Polylines and polygons have parts.
  bool HasParts() const { return type == kGeometryPolyline || type == kGeometryPolygon; }
  // The vertices of part `part`: [PartStart, PartEnd).
  size_t PartStart(size_t part) const { return size_t(parts[part]); }
  size_t PartEnd(size_t part) const;
  // The arc that replaces the segment starting at vertex `vertex`; null for a straight segment.
  const ShapeArc* ArcAt(size_t vertex) const;
  // Appends vertices [first, last) of `source` as one new part (or as points, without parts), with
  // the arcs of its segments.
  void AppendPart(const Shape& source, size_t first, size_t last);
  // Appends vertices [first, last) of `source` to the last part (or as points), with the arcs of
  // the segments between them.
  void AppendRun(const Shape& source, size_t first, size_t last);
  // Appends every part of `source` (all its points as one part when it has no parts).
  void AppendParts(const Shape& source);
  // Appends the arc `arc` (of any vertex) for the segment that starts at vertex `vertex`; a null
  // arc appends nothing. Callers append in rising vertex order.
  void AppendArc(size_t vertex, const ShapeArc* arc);
  // Keeps the parts outside [first, first + count); the caller checks the range.
  void RemoveParts(size_t first, size_t count);

  // The X/Y bounds, arcs included; the empty record for an empty shape.
  WKSEnvelope Bounds() const;
  Range ZRange() const;
  Range MRange() const;

  // Same type, awareness, parts, vertices and arcs; Z and M compared only when aware (NaN equals
  // NaN).
  bool SameContent(const Shape& other) const;
};

// The polygon of a rectangle: one clockwise ring from the lower left corner, closed; the empty
// polygon for an empty rectangle.
Shape RectangleShape(const WKSEnvelope& rectangle);

// An empty shape with the type and the z and m awareness of `s`.
Shape EmptyShapeLike(const Shape& s);

}  // namespace geometry
