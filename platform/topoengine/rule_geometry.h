// GEOS helpers of the rule checks (rule_checks.cpp): owning what GEOS answers, taking geometries
// apart by dimension, the ends of lines, and an envelope index of features. Internal to the rule
// checks. Every helper throws GeometryFailure when GEOS answers a failure; CheckRule turns it into
// its status.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "topoengine/box_index.h"
#include "topoengine/rule_checks.h"
#include "topoengine/segment_sides.h"

namespace topoengine::rules {

// GEOS answered null or an error code.
struct GeometryFailure : std::runtime_error {
  GeometryFailure() : std::runtime_error("GEOS failure") {}
};

// Takes ownership of what GEOS answered; throws GeometryFailure for null.
geometry::GeosPtr Own(GEOSContextHandle_t context, GEOSGeometry* geometry);

// The non-empty simple members (points, line strings, polygons) of `geometry` of dimension
// `dimension` (0, 1 or 2), collections opened; borrowed from `geometry`.
std::vector<const GEOSGeometry*> Members(GEOSContextHandle_t context, const GEOSGeometry* geometry,
                                         int dimension);

// Copies of `members` as owned geometries.
std::vector<geometry::GeosPtr> CopyAll(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members);

// The linework of a geometry as a multi line string: with `dimension` 1 its line members, with 2 the
// rings of its polygons.
geometry::GeosPtr Linework(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension);

// The interior rings of the polygon members as a multi line string.
geometry::GeosPtr HoleLines(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// The start and end points of the open line members (closed ones have none) as owned points.
std::vector<geometry::GeosPtr> LineEnds(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// A collection of copies of `members` (a geometry collection; empty for none).
geometry::GeosPtr Collect(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members);

// The union of `members`, grown by `tolerance` when it is above 0: what lies "on" them.
geometry::GeosPtr Near(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members, double tolerance);

// True when the two geometries lie within `tolerance` of each other.
bool Within(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b, double tolerance);

// One segment of a line member: its ends, the member's position among the line members, the
// segment's position in it, the member's count of segments and whether it is closed.
struct Segment {
  double x0, y0, x1, y1;
  size_t part, index, partSegments;
  bool closedPart;
  double MinX() const { return std::min(x0, x1); }
  double MaxX() const { return std::max(x0, x1); }
  double MinY() const { return std::min(y0, y1); }
  double MaxY() const { return std::max(y0, y1); }
};

inline bool HasLength(const Segment& s) { return s.x0 != s.x1 || s.y0 != s.y1; }

// The segments of the line members of `shape`, member by member.
std::vector<Segment> SegmentsOf(GEOSContextHandle_t context, const GEOSGeometry* shape);

// The side of (x, y) from the line through `s` (SideOfLine): 1 left, -1 right, 0 on it or too near
// to tell.
int SideOf(const Segment& s, double x, double y);

// The segment as a line string of its two ends.
geometry::GeosPtr LineOf(GEOSContextHandle_t context, const Segment& s);

// The segments as one multi line string.
geometry::GeosPtr LinesOf(GEOSContextHandle_t context, const std::vector<Segment>& segments);

inline Box BoxOf(const Segment& s) { return {s.MinX(), s.MinY(), s.MaxX(), s.MaxY()}; }

// Linework "on" a segment within rounding: every rule takes what lies within this of a segment's
// line as lying on it. The rounding is the block's grid step (`gridStep`, 0 for none): the
// integration rounds onto the grid every vertex it puts on a segment or where segments cross, up to
// half a step in each direction, so that it lies up to 0.71 of a step off the segment's line; and
// at least that of the segment's coordinates in doubles (64 units in the last place of the largest
// of them), within which a vertex computed where two segments cross lies on them, its distance from
// a line reckoned in doubles a few units more. A tolerance is at least two grid steps and a
// billionth of the coordinates, far above either.
double RoundingOf(const Segment& s, double gridStep);
// The same at the point (x, y).
double RoundingAt(double x, double y, double gridStep);
// The same at every point of `box`.
double RoundingOf(const Box& box, double gridStep);

// Whether the polygon `piece` (not empty) is wider than rounding (RoundingOf its envelope): shrunk
// by half of it, something is left. A piece no wider lies between edges within rounding of each
// other, which lie on one another for every rule, as linework within rounding of a segment does.
bool WiderThanRounding(GEOSContextHandle_t context, const GEOSGeometry* piece, double gridStep);

// The distance from (x, y) to segment `t`, reckoned as GEOS reckons a point's distance to a
// segment.
double DistanceTo(const Segment& t, double x, double y);

// Appends to `points` each end of `a` or `b` that lies within rounding (RoundingOf, the greater of
// the two segments') of the other segment; true when one does. Two segments meet there alone, for
// every rule that tells where lines touch or cross: rounding onto the grid cuts the other segment at
// that end, as the integration leaves a vertex it rounds onto a segment, and two segments sharing an
// end meet nowhere else, unless they lie along each other (AddStretchAlong), which is a stretch the
// rules find apart.
bool AddEndsOnEachOther(const Segment& a, const Segment& b, double gridStep, std::vector<std::pair<double, double>>& points);

// A place along a segment (0 at its start, 1 at its end) with the point there.
struct Cut {
  double at, x, y;
};

// Stretches of one segment, each as the places where it begins and ends.
using Stretches = std::vector<std::pair<Cut, Cut>>;

// Adds the stretch of `s` (of some length) that `t` lies along to `stretches`: when the ends of one
// lie on the line of the other within rounding (RoundingOf, the greater of the two segments'), the
// stretch between the places of the ends of `t`, cut at those ends. A segment that crosses `s` does
// not lie along it, whatever its nearness to one end of it.
void AddStretchAlong(const Segment& s, const Segment& t, double gridStep, Stretches& stretches);

// The ends of `stretches` joined where they meet: in pairs, ascending, apart.
std::vector<Cut> Joined(Stretches& stretches);

// Appends to `into` the pieces of `s` between the pairs of `cuts` (on) or outside them (off), each
// ending at the points of its cuts.
void CutInto(const Segment& s, const std::vector<Cut>& cuts, bool on, std::vector<Segment>& into);

// The envelope of a non-empty geometry.
Box EnvelopeOf(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// Whether two envelopes share area (not only an edge or a corner): areas inside them can overlap
// only then.
bool SharesArea(const Box& a, const Box& b);

// A prepared GEOS geometry owned by its holder.
struct PreparedDeleter {
  GEOSContextHandle_t context;
  void operator()(const GEOSPreparedGeometry* prepared) const { GEOSPreparedGeom_destroy_r(context, prepared); }
};
using OwnedPrepared = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

// An envelope index over a list of geometries (borrowed; they outlive the index). Candidates are
// answered as positions in the list, ascending; empty geometries are never candidates.
class EnvelopeIndex {
 public:
  EnvelopeIndex(GEOSContextHandle_t context, std::vector<const GEOSGeometry*> geometries);

  // The positions of the geometries whose envelope comes within `tolerance` of that of `geometry`,
  // ascending.
  std::vector<size_t> Candidates(const GEOSGeometry* geometry, double tolerance) const;
  // The same in no particular order, for a caller whose answer does not hang on it.
  std::vector<size_t> CandidatesInAnyOrder(const GEOSGeometry* geometry, double tolerance) const;
  const GEOSGeometry* at(size_t position) const { return geometries_[position]; }
  // The envelope of the geometry at `position` (not empty).
  const Box& EnvelopeAt(size_t position) const { return envelopes_[position]; }
  // Whether `other` lies within `tolerance` of the geometry at `position`, as Within answers, through
  // the geometry's prepared form (made at the first question): an index of its segments, so that
  // many questions to one geometry of many vertices cost a logarithm each rather than its size. A
  // point surely farther than `tolerance` off the line of a geometry of one segment is answered
  // without GEOS (the members of a line of many two-vertex parts, asked of point after point).
  bool Reaches(size_t position, const GEOSGeometry* other, double tolerance) const;

 private:
  GEOSContextHandle_t context_;
  std::vector<const GEOSGeometry*> geometries_;
  std::vector<Box> envelopes_;       // by position; meaningless for an empty geometry
  std::vector<size_t> positions_;    // the positions of the non-empty geometries, as the index holds them
  std::unique_ptr<BoxIndex> index_;
  mutable std::vector<OwnedPrepared> prepared_;  // by position, made when first asked
  // By position, made when first asked: the geometry's one segment, when it is a line string of two
  // vertices.
  struct OneSegment {
    bool known = false, is = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  mutable std::vector<OneSegment> segments_;
  // Whether `point` (a point, not empty) lies surely farther than `tolerance` off the line of the
  // geometry at `position`'s one segment; false when the geometry is not one segment.
  bool SurelyOffItsSegment(size_t position, const GEOSGeometry* point, double tolerance) const;
};

}  // namespace topoengine::rules
