// Segment runs of a Shape with parts (polylines, paths, the two-point line): counting, copying and
// replacing runs of segments, the stretch between two distances along a curve, stretching a path
// onto a new end point and the nearest vertex to a point. Internal to platform/geometry: the shape
// classes call these on the shape they hold and take the result in when the whole edit succeeded.
// Segments are numbered from 0 over all parts in order; a part of one vertex has none.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/shape.h"

namespace geometry {

// The vertices of one part.
using VertexRun = std::vector<Vertex>;

// The number of segments over all parts.
size_t SegmentCount(const Shape& shape);
// The part of segment `index` and the index (in shape.points) of its first vertex; false for an
// index out of range.
bool SegmentAt(const Shape& shape, size_t index, size_t* part, size_t* vertex);
// A shape of the type and awareness of `shape` holding segments [index, index + count), one part
// per part they come from; the caller checks the range.
Shape CopySegmentRun(const Shape& shape, size_t index, size_t count);
// `shape` with segments [start, start + count) replaced by every segment of `source`: runs join
// where one ends at the X and Y where the next starts, else a new part begins. False, and *out
// unchanged, when `onePart` and the result would need a second part. The caller checks the range.
bool ReplaceSegmentRun(const Shape& shape, size_t start, size_t count, const Shape& source, bool onePart, Shape* out);

// The stretch of `curve` from distance `from` to distance `to` along its parts (both within 0 and
// its length), one part per part it crosses, its ends interpolated, running from `from` to `to`
// (parts and vertices in reverse order when from > to); one part of two equal vertices when nothing
// of positive length lies between them. A polyline shape with the awareness of `curve`, which has a
// segment.
Shape Subcurve(const Shape& curve, double from, double to);

// Moves one end of `run` (two or more vertices) onto `point` (ICurveConstruction::ConstructStretched):
// the last vertex when `keepFromEnd`, else the first. With `extend`, when `point` lies within
// `tolerance` of the line of the moving end's segment, beyond its inner vertex, only the end vertex
// moves; otherwise every vertex follows by its share of the length from the end that stays. The
// moved end takes the point's Z when it is not NaN.
void StretchRun(VertexRun* run, bool keepFromEnd, bool extend, const Vertex& point, double tolerance);

// The vertex of `shape` nearest (x, y): its part (0 without parts), its index within the part and
// its distance. False for an empty shape.
struct NearestVertexHit {
  size_t part = 0;
  size_t vertex = 0;
  double away = 0;
};
bool NearestVertex(const Shape& shape, double x, double y, NearestVertexHit* found);

}  // namespace geometry
