// Measures and edits of a Shape that need no GEOS: lengths, locations along the parts and nearest
// to a point, splitting at a location, moving, rotating, completing M values and dropping repeated
// vertices. Internal to platform/geometry: the geometry classes call these on the shape they hold,
// or on a copy they swap in when the whole edit succeeded. Polygon rings count as closed curves
// (ClosedRings); every function below takes the shape as given.
#pragma once

#include <cstddef>

#include "geometry/shape.h"

namespace geometry {

// A place on a shape: on the segment from vertex `vertex` to the next one of its part, at the
// share `t` (0 .. 1) of that segment.
struct Location {
  size_t part = 0;
  size_t vertex = 0;
  double t = 0;
};

// The shape with every open ring of a polygon closed by repeating its first vertex.
Shape ClosedRings(const Shape& shape);
// The length of every part's segments together.
double Length(const Shape& shape);
// Vertex `a` to `b` at the share `t`: X, Y, Z and M interpolated.
Vertex Interpolate(const Vertex& a, const Vertex& b, double t);
// The vertex at a location.
Vertex VertexAt(const Shape& shape, const Location& at);
// The location `distance` along the parts in order; before the start or beyond the end it is the
// first or last vertex, or, when `extend`, on the line of the first or last segment (t outside
// 0 .. 1). False for a shape without a segment of two vertices.
bool LocateAlong(const Shape& shape, double distance, bool extend, Location* at);
// The location nearest (x, y), its distance along the parts, its distance from (x, y) and whether
// (x, y) lies to the right of the segment there. With `extend` the first segment continues before
// the start and the last one beyond the end (t outside 0 .. 1, the distance along below 0 or beyond
// the length). False for a shape without a vertex.
struct Nearest {
  Location at;
  double along = 0;
  double away = 0;
  bool right = false;
};
bool LocateNearest(const Shape& shape, double x, double y, Nearest* nearest, bool extend = false);
// Splits a polyline at `at` (see IPolylineShape::SplitAtPoint for the rule): false, and nothing
// changed, when the location is a part's end or an existing vertex without `createPart` (for an
// interior vertex *newPart and *newSegment then name the segment that starts there). Otherwise
// *newPart and *newSegment as SplitAtPoint answers them.
bool SplitAt(Shape* line, Location at, bool createPart, int32_t* newPart, int32_t* newSegment);
// Moves every vertex by (dx, dy).
void Move(Shape* shape, double dx, double dy);
// Rotates every vertex about (x, y) by `angle` radians, counter-clockwise.
void Rotate(Shape* shape, double x, double y, double angle);
// Reverses the vertex order of every part.
void Reverse(Shape* shape);
// Fills missing M values (IMeasureCompletion::CompleteMs); true when one was filled.
bool CompleteMs(Shape* shape);
// Drops repeated vertices (polylines: in a row within a part, then parts of fewer than two
// vertices; multipoints: repeated anywhere); true when one was dropped.
bool DropRepeats(Shape* shape);

}  // namespace geometry
