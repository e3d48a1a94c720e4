/*
 * Builds, edits and compares the flat vertex list in which a shape keeps its coordinates. Part
 * starts and arc records are indexes into that list, so an edit that moves vertices must renumber
 * both. The append methods do this as they copy: AppendParts goes through AppendPart to AppendRun,
 * which shifts each arc by the offset of the copied run. RemoveParts rebuilds the shape through
 * the same path.
 */
#include "geometry/shape.h"

#include <algorithm>
#include <cmath>

#include "geometry/shape_arcs.h"

namespace geometry {

namespace {

template <class Field>
Range RangeOf(const std::vector<Vertex>& points, Field field) {
  // Starting from NaN makes the negated comparisons below true for the first real value, which
  // becomes both ends. Values NaN, 5, 3 give min 3 and max 5.
  Range range{kNaN, kNaN};
  for (const Vertex& v : points) {
    double value = v.*field;
    if (std::isnan(value)) continue;
    if (!(range.min <= value)) range.min = value;
    if (!(range.max >= value)) range.max = value;
  }
  return range;
}

}  // namespace

Vertex MakeVertex(double x, double y) { return Vertex{x, y, kNaN, kNaN}; }

Shape::Shape(int32_t type) : type(type) { Clear(); }

bool Shape::IsEmpty() const {
  if (type == kGeometryPoint) return std::isnan(points[0].x) || std::isnan(points[0].y);
  return points.empty();
}

// A point gets its NaN vertex back because IsEmpty reads points[0] unchecked.
void Shape::Clear() {
  points.clear();
  parts.clear();
  arcs.clear();
  if (type == kGeometryPoint) points.push_back(MakeVertex(kNaN, kNaN));
}

// With parts {0, 4} and 9 vertices, part 0 ends at 4 and part 1 at 9.
size_t Shape::PartEnd(size_t part) const { return part + 1 < parts.size() ? size_t(parts[part + 1]) : points.size(); }

const ShapeArc* Shape::ArcAt(size_t vertex) const {
  // The binary search relies on arcs being kept in rising vertex order.
  auto at = std::lower_bound(arcs.begin(), arcs.end(), vertex,
                             [](const ShapeArc& arc, size_t v) { return size_t(arc.vertex) < v; });
  return at != arcs.end() && size_t(at->vertex) == vertex ? &*at : nullptr;
}

void Shape::AppendArc(size_t vertex, const ShapeArc* arc) {
  if (!arc) return;
  arcs.push_back(*arc);
  arcs.back().vertex = int32_t(vertex);
}

void Shape::AppendPart(const Shape& source, size_t first, size_t last) {
  if (first == last) return;
  // The start is recorded before the vertices go in, while points.size() is still the new part's
  // first index.
  if (HasParts()) parts.push_back(int32_t(points.size()));
  AppendRun(source, first, last);
}

// `source` must be another shape, as a vector cannot insert its own range. An arc is copied only
// when both its ends are: for [3, 6) appended at offset 10, the arc at 4 becomes 11 and one at 5
// is dropped.
void Shape::AppendRun(const Shape& source, size_t first, size_t last) {
  size_t offset = points.size();
  points.insert(points.end(), source.points.begin() + first, source.points.begin() + last);
  for (const ShapeArc& arc : source.arcs)
    if (size_t(arc.vertex) >= first && size_t(arc.vertex) + 1 < last) AppendArc(offset + size_t(arc.vertex) - first, &arc);
}

void Shape::AppendParts(const Shape& source) {
  if (!source.HasParts()) return AppendPart(source, 0, source.points.size());
  for (size_t part = 0; part < source.parts.size(); ++part)
    AppendPart(source, source.PartStart(part), source.PartEnd(part));
}

void Shape::RemoveParts(size_t first, size_t count) {
  Shape kept(type);
  kept.zAware = zAware;
  kept.mAware = mAware;
  for (size_t part = 0; part < parts.size(); ++part)
    if (part < first || part >= first + count) kept.AppendPart(*this, PartStart(part), PartEnd(part));
  *this = std::move(kept);
}

WKSEnvelope Shape::Bounds() const {
  WKSEnvelope bounds;
  bounds.SetEmpty();
  if (IsEmpty()) return bounds;
  for (const Vertex& v : points) bounds.Grow(WKSPoint{v.x, v.y});
  // An arc can bulge beyond its end vertices, so its own bounds are added.
  for (const ShapeArc& a : arcs) {
    CircularArc arc;
    if (!SegmentArc(*this, size_t(a.vertex), &arc)) continue;
    bounds.Union(arc.Bounds());
  }
  return bounds;
}

Range Shape::ZRange() const { return RangeOf(points, &Vertex::z); }
Range Shape::MRange() const { return RangeOf(points, &Vertex::m); }

bool Shape::SameContent(const Shape& other) const {
  if (type != other.type || zAware != other.zAware || mAware != other.mAware) return false;
  if (parts != other.parts || points.size() != other.points.size()) return false;
  if (arcs.size() != other.arcs.size()) return false;
  for (size_t i = 0; i < arcs.size(); ++i) {
    const ShapeArc& a = arcs[i];
    const ShapeArc& b = other.arcs[i];
    if (a.vertex != b.vertex || a.ccw != b.ccw || a.centerX != b.centerX || a.centerY != b.centerY) return false;
  }
  // Empty points hold NaN X and Y, which would compare unequal below.
  if (IsEmpty() && other.IsEmpty()) return true;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vertex& a = points[i];
    const Vertex& b = other.points[i];
    if (a.x != b.x || a.y != b.y) return false;
    if (zAware && !SameValue(a.z, b.z)) return false;
    if (mAware && !SameValue(a.m, b.m)) return false;
  }
  return true;
}

Shape EmptyShapeLike(const Shape& s) {
  Shape out(s.type);
  out.zAware = s.zAware;
  out.mAware = s.mAware;
  // Drops the NaN vertex the constructor gives a point; a point needs a vertex appended before
  // IsEmpty is called.
  out.points.clear();
  return out;
}

Shape RectangleShape(const WKSEnvelope& r) {
  Shape polygon(kGeometryPolygon);
  if (r.IsEmpty()) return polygon;
  polygon.parts = {0};
  polygon.points = {MakeVertex(r.XMin, r.YMin), MakeVertex(r.XMin, r.YMax), MakeVertex(r.XMax, r.YMax),
                    MakeVertex(r.XMax, r.YMin), MakeVertex(r.XMin, r.YMin)};
  return polygon;
}

}  // namespace geometry
