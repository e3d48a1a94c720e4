// The circular arcs of a Shape (shape.h) as geometry: the arc of a segment, lengths and points on
// segments whether straight or arcs, an arc put back into a shape, and densification of a shape's
// arcs into straight runs. Internal to platform/geometry: the measures, the segment runs, the
// codec and the GEOS bridge use these so that every segment is read one way.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/circular_arc.h"
#include "geometry/shape.h"

namespace geometry {

// The arc of the segment that starts at vertex `vertex` of `shape`, ending at the next vertex's
// direction. False for a straight segment, and for an arc whose first vertex lies on its center
// (read as straight).
bool SegmentArc(const Shape& shape, size_t vertex, CircularArc* arc);
// The length of the segment from vertex `vertex` to the next one: its arc's, or the straight one.
double SegmentLength(const Shape& shape, size_t vertex);
// The vertex at the share `t` of the length of that segment, Z and M interpolated by `t`; beyond
// 0 .. 1 on the line of the segment, or for an arc on the tangent at its nearer end. t = 0 gives
// the first vertex, and t = 1 the second, exactly.
Vertex PointOnSegment(const Shape& shape, size_t vertex, double t);
// The record that makes `arc` the segment from `from` (vertex `vertex` of a shape) to `to`, the
// arc's ends; false when the arc turns through no angle, or through less than a half turn between
// ends that coincide (the record would read as a whole circle): the segment is then straight.
bool ShapeArcOf(const CircularArc& arc, const Vertex& from, const Vertex& to, size_t vertex, ShapeArc* record);

// Moves vertex `vertex` of `shape` to `moved`; the arcs that end at the vertex follow it so that
// they still end at their vertices. Each keeps the direction in which it runs at its other end (the
// circle through both ends tangent to it there), rather than its sagitta or the angle it turns
// through: whatever met the arc smoothly at the end that stays still does, so shapes that share the
// arc's neighbours do not come to cross them there. A whole circle (ends that coincide) keeps its
// centre, and so does an arc of more than a half turn whose ends come to coincide (it becomes a
// whole circle: both vertices of a circle moved in turn leave a circle); an arc whose new end lies
// on its tangent line at the other end, or on that end, becomes straight.
void MoveVertexKeepingArcs(Shape* shape, size_t vertex, const Vertex& moved);

// Carries the arc `arc` of the segment from `from` to `to` onto the segment from `newFrom` to
// `newTo`: its centre moved by the rotation and scaling that takes the one chord onto the other, so
// that it turns through the same angle. A whole circle whose ends stay together is moved with them.
// False when the new chord has no length, or a whole circle's ends part (the arc is then left as it
// was, for the caller to drop).
bool CarryArc(const Vertex& from, const Vertex& to, const Vertex& newFrom, const Vertex& newTo, ShapeArc* arc);

// `shapes`, about to be related, overlaid or united together, into `split` (one shape each, in
// order; a null one stays null) with their arcs split on each circle two of them or more have arcs
// on: every arc on it is cut at the ends of all the arcs on it that lie inside it, and all of them
// take one center (the least, by X then Y). Two arcs that share a stretch of the circle then end it
// at the same vertices, so each densifies it into the same straight run, as a shared whole arc is,
// and the shapes meet along it with no sliver between them. Arcs lie on one circle when their
// centers and radii agree within kSameCircleShare of the radius; an end lies on it when its distance
// from the center does. False, `split` unchanged, when no circle is shared. Throws std::bad_alloc.
inline constexpr double kSameCircleShare = 1e-9;
bool SplitArcsOnSharedCircles(std::span<const Shape* const> shapes, std::vector<Shape>* split);

// The straight deviation used wherever a shape goes to GEOS: this share of each arc's radius.
inline constexpr double kGeosArcDeviationShare = 1e-4;

// What Densified did with one segment of the source shape.
struct DensifiedSegment {
  size_t part;         // the segment's part
  size_t sourceVertex; // its first vertex in the source shape
  size_t firstVertex;  // its first vertex in the densified shape
  size_t segments;     // the straight segments now in its place (1 for a straight segment)
  bool arc;            // whether it was an arc
};
// `shape` with every arc replaced by straight segments within `deviation` of it (a share of each
// arc's radius when `relative`; CircularArc::Densify's rule, at most 4096 per arc), Z and M
// interpolated along; `shape` itself when it has no arc. An arc gives the same vertices whichever
// way it runs, so that shapes sharing an arc share its straight run exactly. When `report` is given it receives one
// entry per arc, or per segment when `everySegment`. Throws std::bad_alloc.
Shape Densified(const Shape& shape, double deviation, bool relative, bool everySegment = false,
                std::vector<DensifiedSegment>* report = nullptr);

// `edited`, a polyline an edit built from vertices of `densified` (Densified(source, ...) with the
// arcs in `report`) among others, with each arc of `source` put back in place of its straight run
// wherever that whole run lies in it, either way round: the arcs an edit left whole stay arcs.
Shape WithWholeArcsBack(const Shape& edited, const Shape& source, const Shape& densified,
                        const std::vector<DensifiedSegment>& report);

// `mended`, a polygon GEOS made of `densified` (Densified(source, ...) with the arcs in `report`),
// its rings closed, with each arc of `source` put back as WithWholeArcsBack puts it back. A ring
// whose first vertex lies inside a run first starts at its first vertex that is one of `source`'s,
// so that no whole run passes its start: the arcs a mending leaves whole stay arcs.
Shape RingsWithWholeArcsBack(const Shape& mended, const Shape& source, const Shape& densified,
                             const std::vector<DensifiedSegment>& report);

}  // namespace geometry
