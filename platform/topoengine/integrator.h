// The integration's work: the features as vertices it moves (WorkVertex, WorkFeature, Place), the
// area and GEOS handle it works in, and the Integrator whose passes crack and cluster them. Internal
// to the engine: feature_integration.cpp drives it (IntegrateFeatures); its members live in
// integrator_*.cpp by concern (integrator.cpp loads, marks and emits and holds the shared geometry;
// crossings, segments, clusters, restart and meeting in the files of those names).
#pragma once

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <set>
#include <unordered_set>
#include <utility>

#include "geometry/geos_bridge.h"
#include "topoengine/box_index.h"
#include "topoengine/candidate_cache.h"
#include "topoengine/feature_integration.h"
#include "topoengine/segment_sides.h"
#include "topoengine/tip_crossings.h"

namespace topoengine {

namespace feature_integration_detail {

// The largest coordinate magnitude taken: GEOS's segment intersection and predicates multiply up to
// three coordinate differences, which past about 5e102 overflow (the geometry library draws its line
// at the same place).
constexpr double kCoordinateLimit = 1e100;

inline bool Usable(double x, double y) { return std::fabs(x) <= kCoordinateLimit && std::fabs(y) <= kCoordinateLimit; }

// Thrown inside the integration when GEOS fails; turned into kGeosFailure at its boundary.
struct GeosFailed {};

struct WorkVertex {
  double x, y, z, m;
  int32_t source;  // the source segment of the segment that starts here; -1 where none starts
  bool anchored;   // outside the area, or at a place its feature holds: never moves
  // The input vertices this vertex stands for (an index into Integrator::homes_), -1 for a vertex
  // put in on a segment, which stands for a place on its source segment.
  int32_t home;
};

using WorkPart = std::vector<WorkVertex>;

struct WorkFeature {
  const IntegrationFeature* input;
  std::vector<WorkPart> parts;
  std::vector<IntegrationVertex> inputs;  // the input vertices, by their global index
};

// A vertex, or the segment starting at it, by feature, part and index.
struct Place {
  uint32_t feature, part, index;
  bool operator<(const Place& o) const { return std::tie(feature, part, index) < std::tie(o.feature, o.part, o.index); }
  bool operator==(const Place&) const = default;
};

// Whether `a` and `b` are of one part of one feature (one ring, one path).
inline bool SamePart(const Place& a, const Place& b) { return a.feature == b.feature && a.part == b.part; }

// The index `steps` places on from `i` round a closed ring of `n` places (back for negative steps).
template <typename I, typename N>
I StepRound(I i, std::ptrdiff_t steps, N n) {
  const auto places = std::ptrdiff_t(n);
  return I(((std::ptrdiff_t(i) + steps) % places + places) % places);
}
template <typename I, typename N>
I NextRound(I i, N n) { return StepRound(i, 1, n); }
template <typename I, typename N>
I PreviousRound(I i, N n) { return StepRound(i, -1, n); }

// Where `p` stands in `vertices`, which are in order.
inline size_t IndexOf(const std::vector<Place>& vertices, const Place& p) {
  return size_t(std::lower_bound(vertices.begin(), vertices.end(), p) - vertices.begin());
}

inline bool SameXY(const WorkVertex& a, const WorkVertex& b) { return a.x == b.x && a.y == b.y; }
// How far along the segment from `a` to `b` its nearest point to (x, y) lies: 0 at `a`, 1 at `b`
// (work or input vertices).
template <typename Vertex>
double Along(const Vertex& a, const Vertex& b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
}
// The nearest point to (x, y) of the segment from `a` to `b`.
template <typename Vertex>
std::pair<double, double> Foot(const Vertex& a, const Vertex& b, double x, double y) {
  const double t = Along(a, b, x, y);
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}
inline double Distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
// How far (x, y) lies from the segment from `a` to `b`, as GEOS reckons it.
inline double DistanceToSegment(const WorkVertex& a, const WorkVertex& b, double x, double y) {
  return topoengine::DistanceToSegment(a.x, a.y, b.x, b.y, x, y);
}

// Looks around (cx, cy) for a place that `fits`: `rings` rings out to `reach`, nearest first, of
// `directions` directions each, snapped onto `grid`. True with the place in (x, y).
template <typename Fits>
bool SearchAround(const XYGrid& grid, double reach, double cx, double cy, Fits&& fits, double& x, double& y,
                  int rings = 8, int directions = 24) {
  for (int i = 1; i <= rings; ++i)
    for (int j = 0; j < directions; ++j) {
      const double r = reach * i / rings, angle = 2 * M_PI * j / directions;
      x = grid.SnapX(cx + r * std::cos(angle)), y = grid.SnapY(cy + r * std::sin(angle));
      if (fits(x, y)) return true;
    }
  return false;
}

// From (fx, fy), a point of the segment from `a` to `b`, steps along the segment both ways by an
// eighth of the tolerance out to twice the tolerance, and leaves in (x, y) the first point, snapped
// onto `grid`, that `fits`; false where none does.
template <typename Fits>
bool AlongSegment(const XYGrid& grid, double tolerance, const WorkVertex& a, const WorkVertex& b, double fx, double fy,
                  Fits&& fits, double& x, double& y) {
  const double length = Distance(a.x, a.y, b.x, b.y);
  if (length <= 0) return false;
  const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
  for (int i = 1; i <= 16; ++i)
    for (const int side : {-1, 1}) {
      const double step = side * tolerance * i / 8;
      const double along = (fx - a.x) * ux + (fy - a.y) * uy + step;
      if (along <= 0 || along >= length) continue;
      x = grid.SnapX(a.x + along * ux), y = grid.SnapY(a.y + along * uy);
      if (fits(x, y)) return true;
    }
  return false;
}

// A GEOS context for the length of one integration.
class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {}
  ~GeosContext() {
    if (handle_) GEOS_finish_r(handle_);
  }
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;
  GEOSContextHandle_t get() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

// The area: a point is inside when it lies inside or on an odd number of its rings. A point outside
// a ring's bounds is outside the ring, and one within the bounds of a rectangle (the usual area, a
// cell) inside it, without asking GEOS: the integration asks for every vertex it reads.
class Area {
 public:
  explicit Area(GEOSContextHandle_t h) : h_(h) {}
  ~Area() {
    for (const Ring& ring : rings_)
      if (ring.prepared) GEOSPreparedGeom_destroy_r(h_, ring.prepared);
  }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // False when a ring is not closed or has fewer than four vertices.
  bool AddRing(const std::vector<IntegrationVertex>& ring) {
    if (ring.size() < 4 || ring.front().x != ring.back().x || ring.front().y != ring.back().y) return false;
    if (!std::all_of(ring.begin(), ring.end(), [](const IntegrationVertex& v) { return Usable(v.x, v.y); }))
      return false;
    Ring& made =
        rings_.emplace_back(Ring{BoundsOf(ring), IsRectangle(ring), geometry::GeosPtr(nullptr, {h_}), nullptr});
    if (made.rectangle) return true;
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h_, unsigned(ring.size()), 2);
    if (!sequence) throw GeosFailed{};
    for (size_t i = 0; i < ring.size(); ++i) GEOSCoordSeq_setXY_r(h_, sequence, unsigned(i), ring[i].x, ring[i].y);
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(h_, sequence);
    if (!shell) throw GeosFailed{};
    made.polygon.reset(GEOSGeom_createPolygon_r(h_, shell, nullptr, 0));
    if (!made.polygon) throw GeosFailed{};
    made.prepared = GEOSPrepare_r(h_, made.polygon.get());
    if (!made.prepared) throw GeosFailed{};
    return true;
  }

  bool Covers(double x, double y) const {
    bool inside = false;
    for (const Ring& ring : rings_)
      if (ring.Covers(h_, x, y)) inside = !inside;
    return inside;
  }

 private:
  struct Ring {
    Box bounds;
    bool rectangle;  // the ring runs round its bounds: covering is lying within them
    geometry::GeosPtr polygon;
    const GEOSPreparedGeometry* prepared;

    bool Covers(GEOSContextHandle_t h, double x, double y) const {
      if (!bounds.Meets({x, y, x, y})) return false;
      if (rectangle) return true;
      geometry::GeosPtr point(GEOSGeom_createPointFromXY_r(h, x, y), geometry::GeosDeleter{h});
      if (!point) throw GeosFailed{};
      const char covers = GEOSPreparedCovers_r(h, prepared, point.get());
      if (covers == 2) throw GeosFailed{};
      return covers == 1;
    }
  };

  static Box BoundsOf(const std::vector<IntegrationVertex>& ring) {
    Box box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const IntegrationVertex& v : ring)
      box = {std::min(box.xmin, v.x), std::min(box.ymin, v.y), std::max(box.xmax, v.x), std::max(box.ymax, v.y)};
    return box;
  }

  // Whether the ring is its bounds: four distinct corners of them, joined by level and upright sides.
  static bool IsRectangle(const std::vector<IntegrationVertex>& ring) {
    if (ring.size() != 5) return false;
    const Box b = BoundsOf(ring);
    if (!(b.xmin < b.xmax && b.ymin < b.ymax)) return false;
    int corners = 0;  // a bit per corner met
    for (size_t i = 0; i < 4; ++i) {
      const IntegrationVertex &v = ring[i], &next = ring[i + 1];
      if (v.x != next.x && v.y != next.y) return false;
      if ((v.x != b.xmin && v.x != b.xmax) || (v.y != b.ymin && v.y != b.ymax)) return false;
      corners |= 1 << ((v.x == b.xmax ? 1 : 0) + (v.y == b.ymax ? 2 : 0));
    }
    return corners == 15;
  }

  GEOSContextHandle_t h_;
  std::vector<Ring> rings_;
};

// A vertex that moves to (x, y).
struct Move {
  Place vertex;
  double x, y;
};

// A vertex to put on a segment, at `t` along it (0 at its start, 1 at its end).
struct Insertion {
  double t;
  WorkVertex vertex;
};

// The vertices to put on segments, each with the segment (its place) it goes on.
using Insertions = std::vector<std::pair<Place, Insertion>>;
// A segment's ends: x0, y0, x1, y1.
using Line = CandidateCache::Line;

// A segment of a feature, or a lone vertex (a point, or a part of one vertex) as a segment from it
// to itself.
struct Piece {
  uint32_t feature;
  double ax, ay, bx, by;

  Box Bounds(double margin) const {
    return {std::min(ax, bx) - margin, std::min(ay, by) - margin, std::max(ax, bx) + margin, std::max(ay, by) + margin};
  }
  bool HasEnd(double x, double y) const { return (x == ax && y == ay) || (x == bx && y == by); }
  // The distance from (x, y) to the piece.
  double DistanceTo(double x, double y) const { return topoengine::DistanceToSegment(ax, ay, bx, by, x, y); }
};

// The boxes of the segments `lines`, in their order.
inline std::vector<Box> BoxesOf(const std::vector<Line>& lines) {
  std::vector<Box> boxes;
  boxes.reserve(lines.size());
  for (const Line& l : lines) boxes.push_back(Piece{0, l[0], l[1], l[2], l[3]}.Bounds(0));
  return boxes;
}

// Whether an end of `from` that is not an end of `to` lies within `tolerance` of it.
inline bool EndNear(const Piece& from, const Piece& to, double tolerance) {
  return (!to.HasEnd(from.ax, from.ay) && to.DistanceTo(from.ax, from.ay) <= tolerance) ||
         (!to.HasEnd(from.bx, from.by) && to.DistanceTo(from.bx, from.by) <= tolerance);
}

// Whether integrating could change the two pieces: an end of one within the tolerance of the other
// where it is not an end of both, or the two meeting without sharing an end (their boxes meeting
// stands for that: a crossing or a touch is never missed for the price of some that are not).
inline bool MayMeet(const Piece& a, const Piece& b, double tolerance) {
  if (EndNear(a, b, tolerance) || EndNear(b, a, tolerance)) return true;
  const bool sharedEnd = b.HasEnd(a.ax, a.ay) || b.HasEnd(a.bx, a.by);
  return !sharedEnd && a.Bounds(0).Meets(b.Bounds(0));
}

// Whether `distance` (from a place at x, y) is within `bound`, allowing for the rounding of a
// distance reckoned in doubles.
inline bool WithinBound(double distance, double bound, double x, double y) {
  return distance <= bound + 1e-12 * (std::fabs(x) + std::fabs(y));
}

// The linework of `parts` (a lone vertex as a segment of no length), looked up by place: whether a
// segment of it lies within a bound of a place, allowing for the rounding of the distance
// (WithinBound).
class LineworkNear {
 public:
  explicit LineworkNear(const std::vector<std::vector<IntegrationVertex>>& parts);
  bool Any(double x, double y, double bound) const;
  // Appends the segments of `part` to `segments`, a lone vertex as one of no length.
  static void AddSegments(const std::vector<IntegrationVertex>& part, std::vector<Line>& segments);

 private:
  static std::vector<Line> Segments(const std::vector<std::vector<IntegrationVertex>>& parts);

  std::vector<Line> segments_;
  BoxIndex index_;
};

inline double RingArea(const WorkPart& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return sum / 2;
}

class Integrator {
 public:
  Integrator(GEOSContextHandle_t h, const IntegrationSettings& settings, const Area& area)
      : h_(h), settings_(settings), tolerance_(settings.tolerance), bound_(MoveBound(settings)), grid_(settings.grid),
        area_(area), crossing_(0, true), reaching_(settings.tolerance, false) {}

  // Takes the features as work vertices: inside the area rounded onto the grid; outside it anchored
  // as they are, and anchored too at a place the feature holds (HeldPlaces). False when a coordinate
  // is not usable (not finite, or beyond kCoordinateLimit) or a ring is not closed.
  bool Load(const std::vector<IntegrationFeature>& features);
  // Marks the features a pass may change: those with a piece that may meet another piece (MayMeet,
  // their own included) or that is no longer than the tolerance. The passes leave the others alone:
  // all they share with anything is exact, so no crack, snap or cluster would move or add a vertex of
  // theirs (most features of a clean dataset). Before the first pass every piece is looked at; before
  // a later one, what the pass before changed and what it comes near join the marked features
  // (between features that did not change nothing new can meet).
  void MarkActive();
  // Segments that cross gain the crossing (FindCrossings); a vertex within the tolerance of a segment
  // meets it (SnapVerticesToSegments). True when a vertex was put in or moved.
  bool Crack();
  bool Cluster();
  bool DropRepeats();
  // Integrates in passes that cannot undo their own moves, for what the passes above do not settle:
  // each cluster of vertices moves once onto its seed, and from then on no vertex moves; vertices are
  // put on the segments within the tolerance of them and new crossings are put on both segments, each
  // place at most once on the segments of one source segment. Always ends: see the definition
  // (integrator_restart.cpp).
  void Settle();
  // The vertices of all features.
  size_t VertexCount() const;
  // Whether a pass met a merge or a meeting whose vertices admit no one place.
  bool Stuck() const { return stuck_; }
  // Whether the last pass left a vertex within the tolerance of its own path's segment, which its
  // source segment already took once.
  bool FoldLeft() const { return foldLeft_; }
  // Writes each feature's outcome, leaving out paths of fewer than two vertices (a path without
  // length, its repeats dropped) and rings without area; a line or polygon left with no part is
  // collapsed.
  void Emit(std::vector<IntegratedFeature>& integrated) const;

 private:
  bool HasSegments(const WorkFeature& f) const { return f.input->shape != IntegrationShape::kPoints; }
  // Marks feature `f` active.
  void Mark(uint32_t f) {
    if (!active_[f]) active_[f] = true, --inactive_;
  }
  // The pieces of the features that `which` holds true for.
  std::vector<Piece> Pieces(const std::vector<bool>& which) const;
  void MarkAll();
  void MarkNearChanged();
  // Numbers the ends of pieces_ (pieceEnds_, endPoints_, endFeatures_, endIndex_).
  void NumberPieceEnds();
  // Marks the features of the pieces within the tolerance of (x, y) that do not end there; true
  // when there is one.
  bool MarkNearPoint(double x, double y);
  // Marks the features whose pieces share no end with `piece` and may meet it (MayMeet).
  void MarkMeetingApart(const Piece& piece, const BoxEnds& ends);
  WorkVertex& At(const Place& p) { return work_[p.feature].parts[p.part][p.index]; }
  const WorkVertex& At(const Place& p) const { return work_[p.feature].parts[p.part][p.index]; }
  // Whether vertex `v` of feature `f` may stand at (x, y): within MoveBound of each input vertex it
  // stands for, or, put in on a segment, of its feature's input linework (SourceAdmits). No vertex
  // ever goes farther: every input vertex keeps one within reach, and every vertex written lies
  // within reach of its feature's input.
  bool Admits(uint32_t f, const WorkVertex& v, double x, double y) const;
  // Whether `segment` may gain a vertex at (x, y) (SourceAdmits of its source segment).
  bool SegmentAdmits(const Place& segment, double x, double y) const;
  // Whether (x, y) lies within MoveBound of source segment `source` of feature `f` (-1 for none),
  // or else, unless the feature holds places, of any of the feature's input linework; integrated
  // again, of any of its linework as first given. A feature holding places keeps to the source
  // segment's own input: a place the sides of a held corner took off their own input could draw
  // both onto one.
  bool SourceAdmits(uint32_t f, int32_t source, double x, double y) const;
  // The places `feature` holds, rounded onto the grid, sorted.
  std::vector<std::pair<double, double>> HeldPlaces(const IntegrationFeature& feature) const;
  // Where feature `f` is integrated again, makes each of its vertices stand also for the vertices of
  // the feature as first given within MoveBound of it (appended to its inputs), which it keeps.
  void KeepFirst(WorkFeature& f);
  // Whether (x, y) lies within MoveBound of the input linework of feature `f` (as first given).
  bool NearInput(uint32_t f, double x, double y) const;
  // Whether every vertex of `group` admits (x, y).
  bool GroupAdmits(std::span<const Place> group, double x, double y) const;
  // Moves (x, y) to the nearest place it finds that every vertex of `group` admits (and `segment`,
  // when given), by projecting it in turn onto the reach of each, snapped; false when it finds none
  // and leaves (x, y) as it was.
  bool Reconcile(std::span<const Place> group, const Place* segment, double& x, double& y) const;
  // `kept` stands for the input vertices of `dropped` too, which repeated it.
  void TakeHomes(WorkVertex& kept, const WorkVertex& dropped);
  std::vector<Place> Segments() const;
  // Every vertex but the closing vertex of rings (CloseRings keeps it on the ring's first).
  std::vector<Place> Vertices() const;
  void CloseRings();
  // The vertex at (x, y) on the segment from `a` to `b`, snapped, with Z and M interpolated; its
  // position along the segment into `t`. False when it lies outside the area.
  bool PointOnSegment(const WorkVertex& a, const WorkVertex& b, double x, double y, double& t, WorkVertex& out) const;
  // Per segment, the clusters without anchors that its ends belong to as the vertices stand (each
  // such cluster numbered, BoxEnds::kNoEnd for an end in none): those ends merge into one point.
  std::vector<BoxEnds> MergingEndsOf(const std::vector<Place>& segments);
  // Calls visit(s, o, ends of segment s, ends of segment o, x, y) for each two segments s < o that
  // share no end and cross at one point (x, y), by GEOS.
  template <class Visitor>
  void VisitCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Visitor&& visit);
  // Segments that cross, sharing no end and no merging end (MergingEndsOf), gain the crossing.
  // `lines` holds each segment's ends.
  void FindCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found);
  // The vertices at a place within the tolerance of a segment (beyond the tolerance of its ends)
  // meet the nearest such segment at one place, which the segment gains as a vertex, and so does
  // every segment of other features within the tolerance of that place.
  void SnapVerticesToSegments(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found,
                              std::vector<Move>& moves);
  // Whether the vertices of `group`, at (x, y), may meet `segment`: no end of it within the tolerance
  // of them, not kept off it at a tip of its ring (KeptOffAtTip) nor where a loop of its ring would
  // lie flat (FlattensWideLoop) or an anchored corner fold (FoldsAnchoredCorner), and its nearest
  // point (into px, py; its distance into `distance`) within the tolerance. The one gate of the
  // snapping, the restart's puts and the meeting.
  bool Reaches(std::span<const Place> group, const Place& segment, double x, double y, double& px, double& py,
               double& distance);
  bool FoldsOnto(std::span<const Place> group, const Place& segment) const;
  // Whether `segment` is the third after a vertex of `group` round its ring while the vertex lies
  // within the tolerance of the second (the one after its next), or the third before it while the
  // vertex lies within the tolerance of the second before: the corners between are a tip narrower
  // than the tolerance, which the vertex put on the segment would pinch off into a loop through its
  // place. Made simple, the loop parts from the ring there, and the ring's vertex beside the place,
  // within the tolerance of the loop's segment from it, joins them again, round after round; so the
  // tip stays a tip of the ring (Reaches). So too where the segment's end next to the tip lies within
  // the tolerance of the line from its other end to the vertex: parted, the loop's corner there lies
  // within the tolerance of the ring's segment into the place, and the two join again, round after
  // round. Not where a path's vertex is of `group`: kept off, it stayed within the tolerance of the
  // segment, which a later pass crossed near it, and the next integration merged that crossing with
  // it, moving the path; on the segment, the tip, narrower than the tolerance there, goes as a spike.
  // Nor where the ring comes back to the tip's far corner at the vertex's other neighbour, and was
  // given narrower than the tolerance at the tip (GivenNarrowAt): the tip is a loop already, which
  // the simplification parted off, its vertex left within the tolerance of the segment, now of
  // another ring, for the next validation to move; on the segment, the vertex joins the loop's sides.
  bool PinchesTip(std::span<const Place> group, const Place& segment) const;
  // Whether the vertices of `group` keep off `segment` of a ring at a tip of that ring (Reaches): a
  // vertex of the ring among them is next but one to the segment (NextButOne) or would pinch a tip
  // (PinchesTip). In the passes that start again, not where the ring comes back to their place
  // otherwise: at a vertex of it that keeps off neither way and is not the far end of a spike from
  // one that does. The ring touches itself there; where the simplification parted it, the vertices
  // at the place were left within the tolerance of the segment, at no tip of their own ring, for the
  // next validation to move. So the place goes on the segment, and the tip, narrower than the
  // tolerance there, goes as a spike. (In the passes that merge again, the place would move onto the
  // segment with every vertex there, and the ring's other stretches folding through it stranded
  // corners of tips beyond the tolerance of every vertex left.) Nor, in the passes that start again,
  // where the ring's vertices at the place are a spike's tip that another ring or feature holds
  // (HeldAtSpikeTip).
  bool KeptOffAtTip(std::span<const Place> group, const Place& segment) const;
  // Whether every vertex of `segment`'s ring among `group` is a spike's tip (both its neighbours at
  // one place) and `group` holds a vertex of another ring or feature too: the simplification takes
  // the spike away, and kept off the segment, the others' vertices were left within the tolerance of
  // it; on it, the ring passes through their place.
  bool HeldAtSpikeTip(std::span<const Place> group, const Place& segment) const;
  // Whether the vertices of `group`, all of `segment`'s ring, would meet the segment where its ends
  // stand at the places of the two neighbours of one of them that stands for input vertices where
  // the ring was given wider than the tolerance (HomeGivenNarrow). On the segment, the loop from one
  // neighbour through the vertex to the other and back along the segment lies flat, and the ring
  // loses that width: a sliver crossed at both narrow ends, the crossings merged across each, left
  // its corner within the tolerance of the segment between them, and went whole with the corner.
  // Where another ring or feature stands at the place too, it meets the segment (kept off, that
  // would be a near miss); where the ring was given that narrow, the loop goes as a spike.
  bool FlattensWideLoop(std::span<const Place> group, const Place& segment) const;
  // Whether (x, y) is where the ring's vertex before `segment` stands while the segment's start is
  // anchored (or after it, while its end is): bent through it, both sides of the anchored corner
  // would lead to one place, a spike that the simplification takes away with the corner (a held
  // corner whose next vertex, or another's place, lay within the tolerance of both its sides).
  bool FoldsAnchoredCorner(const Place& segment, double x, double y) const;
  // Whether moving the vertices of `group` onto `segment` would fold a ring of theirs (of another
  // part than the segment) where it is wider than the tolerance: the stretch of the ring through one
  // of them whose vertices all lie within the tolerance of the segment turns back along it (their
  // nearest points on it go one way and then back) and lies across it wider than the tolerance (the
  // farthest on one side and on the other of its line more than the tolerance apart). Also where the
  // stretch turns back only with the ring's vertices beyond it: a tip of the ring whose far side runs
  // on along the segment past the stretch, which lies across it wider than the tolerance as it
  // stands or at the input its vertices stand for (InputPlace). The moves of other features may
  // narrow such a tip below the tolerance; its put-in vertex moved onto the segment crossed the far
  // side, and the simplification took the tip away with the vertex it stood for. Not where the
  // stretch is the whole ring: a ring lying all along the segment meets it as any vertices do (a
  // ring and its copy a tolerance away meet so, and keep their part).
  bool FoldsRingWider(std::span<const Place> group, const Place& segment) const;
  // Whether a vertex of `segment`'s ring that the segment is next but one to (NextButOne) stands at
  // (x, y), beyond `reach` of the segment's end next to it (the tip between the two): the vertices
  // there never meet the segment (Reaches).
  bool RingKeepsOff(const Place& segment, double x, double y, double reach) const;
  // Whether the vertex of `segment`'s ring before it stands at (x, y) while `across` holds for the
  // segment's start, the corner between (or the vertex after it, for its end).
  template <class Across>
  bool RingVertexAcross(const Place& segment, double x, double y, Across&& across) const {
    const WorkPart& ring = work_[segment.feature].parts[segment.part];
    const uint32_t n = uint32_t(ring.size() - 1);
    const WorkVertex &before = ring[PreviousRound(segment.index, n)], &after = ring[StepRound(segment.index, 2, n)];
    return (before.x == x && before.y == y && across(ring[segment.index])) ||
           (after.x == x && after.y == y && across(ring[segment.index + 1]));
  }
  // Whether `segment` runs along a segment of a vertex of `group` from an end both share, the far
  // end of each within the tolerance of the other, and the group's place at (x, y) lies farther from
  // that end than the segment's far end does (as far: after it by place). Two such segments become
  // one stretch: the nearer far end goes on the other segment, which the other then runs along to
  // it. Each put on the other's segment at once, the two would cross there, both round the triangle
  // between them, which the simplification takes away and parts them again, round after round.
  bool FartherAlong(std::span<const Place> group, const Place& segment, double x, double y) const;
  // Whether `e`, the start (or with `last`, the end) of segment `own` of a path, stands at a vertex of
  // a ring that keeps off `other` (RingKeepsOff): a road ending at or passing through a corner of a
  // wedge, crossing the wedge's far side near the corner. Where the path passes through, only where
  // the wedge's tip lies beyond twice the tolerance of the corner: nearer, the corner and the tip
  // are a kink at the tolerance's scale, which the crossings and merges of the passes make along a
  // side (its vertices put in and merged each within the tolerance of its own place), not a wedge;
  // folded, the tip would go with its vertex, where other linework meets the side.
  bool PathKeptOff(const WorkVertex& e, const Place& own, bool last, const Place& other) const {
    if (work_[own.feature].input->shape != IntegrationShape::kLines) return false;
    const bool end = last ? own.index + 2 == work_[own.feature].parts[own.part].size() : own.index == 0;
    return RingKeepsOff(other, e.x, e.y, end ? 0 : 2 * tolerance_);
  }
  // Whether an end of segments `s` (from `a0` to `a1`) and `o` (from `b0` to `b1`) within the
  // tolerance of their crossing at (x, y) takes it, as a vertex near the other segment: any but a
  // path's vertex kept off the other segment (PathKeptOff), which never meets it. Where none does, a
  // path's vertex kept off takes the crossing onto the other segment at its place.
  bool AnEndTakes(const Place& s, const Place& o, const WorkVertex& a0, const WorkVertex& a1, const WorkVertex& b0,
                  const WorkVertex& b1, double x, double y) const {
    const auto takes = [&](const WorkVertex& e, const Place& own, bool last, const Place& other) {
      return Distance(e.x, e.y, x, y) <= tolerance_ && !PathKeptOff(e, own, last, other);
    };
    return takes(a0, s, false, o) || takes(a1, s, true, o) || takes(b0, o, false, s) || takes(b1, o, true, s);
  }
  // Whether segments `a` and `b` follow each other along one part (round a ring too).
  bool Neighbours(const Place& a, const Place& b) const;
  // Whether `taken` (the segments a place goes on) holds a segment next to `segment` (Neighbours):
  // the place goes on one of two segments sharing a vertex, as through one place on both the vertex
  // would stand out as a spike (of a ring, one the simplification takes away with it). With `at`
  // (the place) given, only where the nearest points of the two to it lie beyond the tolerance of
  // each other, or the vertex they share lies within the tolerance of the line between them, or the
  // two lie beyond the tolerance of each other twice the tolerance out from that vertex: where they
  // lie within it, the tip is narrower than the tolerance and folds there, but its vertex stays where
  // the tip is no sliver, lying within the tolerance of the fold or widening past the tolerance within
  // twice the tolerance of the vertex (the place goes on one; the meetings after the passes that
  // start again take up the place left near the other, at that vertex). The same holds
  // where it holds for the input segments the two stand for, meeting at the input corner the vertex
  // stands for: the clusters of the passes that start again move a corner and its neighbours within
  // the tolerance of their inputs, which may bring the nearest points within it of each other.
  // Always where the vertex they share is anchored at a corner the ring is given wide at
  // (AnchoredWideCorner): it keeps its place, and a thin tip whose two sides both led to one place
  // would go with it as a spike.
  bool NextToTaken(std::span<const std::pair<Place, Insertion>> taken, const Place& segment,
                   std::optional<std::pair<double, double>> at = std::nullopt) const;
  // Whether vertex `corner` of a ring is anchored (held, or outside the area) where the ring as first
  // given has a corner (rounded onto the grid) at which it is wide (RingGivenWideAt): a corner held
  // for its width, as against one held beside it, or a tip that other linework closes, which may fold.
  bool AnchoredWideCorner(const Place& corner) const;
  // Whether a place at (px, py) near segments (a, b) and (c, d), which meet at the corner (cx, cy),
  // goes on one of them only: their nearest points to it lie beyond the tolerance of each other, or
  // the corner within the tolerance of the line between them, or their points twice the tolerance out
  // from the corner (where both reach so far) beyond the tolerance of each other (else the tip is a
  // sliver narrower than the tolerance there and folds). Put on both, the place folds the tip from it
  // to the corner into a spike that goes with the corner, which a tip widening past the tolerance
  // just beyond the place keeps.
  bool OneSide(const WorkVertex& a, const WorkVertex& b, const WorkVertex& c, const WorkVertex& d, double cx, double cy,
               double px, double py) const;
  // The same for the input segments that the segment starting at vertex `shared` and the one before
  // it (of source `before`) stand for, meeting at the input corner `shared` stands for; false where
  // they stand for no such corner.
  bool InputOneSide(const Place& shared, int32_t before, double px, double py) const;
  bool Insert(Insertions& found);
  // The segments' ends, in their order.
  std::vector<Line> LinesOf(const std::vector<Place>& segments);
  // The active vertices grouped by place (each run of one place in `vertices` is a group), and for
  // each place the segments that may reach it (SnapVerticesToSegments).
  struct PlaceGroups {
    std::vector<Place> vertices;
    std::vector<size_t> starts;  // where each group starts in `vertices`
    std::vector<Line> places;    // each group's place
    CandidateCache::Lists reaching;
    // Each group's place as a box of no extent, in their order.
    std::vector<Box> Boxes() const {
      std::vector<Box> boxes;
      boxes.reserve(places.size());
      for (const Line& place : places) boxes.push_back({place[0], place[1], place[0], place[1]});
      return boxes;
    }
    std::span<const Place> Group(size_t g) const {
      const size_t stop = g + 1 < starts.size() ? starts[g + 1] : vertices.size();
      return {vertices.data() + starts[g], stop - starts[g]};
    }
    // The group standing at (x, y); SIZE_MAX for none.
    size_t GroupAt(double x, double y) const {
      const auto before = [](const Line& l, const std::pair<double, double>& p) { return std::pair(l[0], l[1]) < p; };
      const auto at = std::lower_bound(places.begin(), places.end(), std::pair(x, y), before);
      return at != places.end() && (*at)[0] == x && (*at)[1] == y ? size_t(at - places.begin()) : SIZE_MAX;
    }
  };
  PlaceGroups GroupsByPlace(const std::vector<Line>& lines);
  // Where the vertices of `group` (of the highest rank weight `rank`), at (x, y), lie within the
  // tolerance of `segment` (from `a` to `b`) of a ring of theirs and may not go to its nearest
  // point: whether the vertices at the segment's nearer end move onto (x, y) instead (into `moves`),
  // where that end lies within the tolerance of the line from the other end to (x, y) and every
  // vertex there admits the place, none anchored, of a higher rank weight or moved already this
  // pass. Put on the segment at their place, the vertices would pinch the ring into a loop through
  // it, which the simplification parts off; the ring's vertex at that end then lies within the
  // tolerance of the loop's segment from the place, and is put on it; the ring and the loop, running
  // along each other, are joined again by the simplification into a ring with a neck narrower than
  // the tolerance, round after round.
  bool EndMeetsPinch(const PlaceGroups& groups, std::span<const Place> group, int32_t rank, const Place& segment,
                     const WorkVertex& a, const WorkVertex& b, double x, double y, std::vector<Move>& moves) const;
  // Where group g of `groups` holds its place near `segment` (from `a` to `b`) of its own polygon and
  // an end of the segment lies at the tolerance of that place but for the rounding of the distance
  // (two grid steps a tolerance long come out just beyond it in doubles), or within the tolerance of
  // the side from that place to the segment's other end: the group and the vertices at that end meet
  // at one place that all of them admit and that folds no tip of their rings (FoldsATip), into
  // `moves`; false where none is. Bent through the place, the segment pinched the ring there; parted,
  // the loop's side lay within the tolerance of that end, which joined them again, round after round.
  bool MeetEndNearPinch(const PlaceGroups& groups, size_t g, const Place& segment, const WorkVertex& a,
                        const WorkVertex& b, std::vector<Move>& moves) const;
  // Whether bending `segment` (from `a` to `b`) of a polygon through (x, y), the place of group
  // `group` of `groups` that holds a vertex of that polygon (none a ring neighbour of the segment's
  // ends, where the bend folds a tip instead), pinches it into a sliver: an end of the segment lies
  // within the tolerance of the side from the place to the other end, more than the rounding beyond
  // the tolerance of the place, and the group and the vertices at that end admit a place in common
  // (Reconcile from their midpoint) that folds no tip (FoldsATip). Bent, the polygon ran through the
  // place twice; the simplification parted a loop there whose side lay within the tolerance of that
  // end, the next integration bent that side through the end, and the simplification joined the two
  // again, round after round. Left unbent until the meetings after the passes (Settle), the place
  // and the end meet there instead.
  bool PinchesOwnPolygon(const PlaceGroups& groups, std::span<const Place> group, const Place& segment,
                         const WorkVertex& a, const WorkVertex& b, double x, double y) const;
  // The clusters of more than one vertex that the vertices make as they stand (see Cluster), with
  // each cluster's seed into `seeds` and the vertices its place keeps beyond the tolerance of into
  // `apart`, when given: those it left out (KeepRingsApart), and with seeds (Settle, where every
  // vertex moves once and nothing merges after) the vertices not taken around it (NotTakenAround),
  // so that no vertex it does not gather comes within the tolerance of its place. A cluster that
  // keeps a ring apart only by leaving out the members that do not admit the place doing so leaves
  // them out too (beyond the tolerance of the place where they stand at their input): a later seed
  // may gather them, and in the passes that merge again, a later pass. One that finds no place
  // keeping a ring apart gathers them all, but in the passes that merge again a ring that this would
  // leave without area, which it leaves out whole; there it keeps the two sides of a corner apart
  // (KeepRingsApart with corners) only where a place does so, else gathers them onto a place near
  // the corner where it may (OntoCorner, that place into `places`), and else gathers them. With
  // seeds, a seed whose cluster folds a ring's corner away (FoldsACorner) waits once for the seeds
  // after it.
  std::vector<std::vector<Place>> Clusters(std::vector<Place>* seeds = nullptr,
                                           std::vector<std::vector<Place>>* apart = nullptr,
                                           std::vector<std::optional<std::pair<double, double>>>* places = nullptr);
  // Takes out of `near` (indexes into `vertices`, within the tolerance of `seed`) each vertex of a
  // ring apart (RingApart, with `corners`) from a vertex of that ring nearer the seed, and gives them
  // back: gathered into one place, two corners of a ring as wide as a tolerance and a half would take
  // its width, and the two sides of a corner beyond the tolerance of both would fold into a spike.
  // `kept` gets the members left in `near`.
  std::vector<Place> KeepRingsApart(const std::vector<Place>& vertices, const WorkVertex& seed, bool corners,
                                    std::vector<size_t>& near, std::vector<Place>& kept) const;
  // Whether two vertices of one ring are to stay apart: they lie beyond the tolerance of each other,
  // or, with `corners` (the passes that merge again), a corner of the ring between them (its vertex
  // next to both) lies beyond the tolerance of both.
  bool RingApart(const Place& a, const Place& b, bool corners) const;
  // The vertex between `a` and `b` (of one ring, two apart round it) where it lies beyond the
  // tolerance of both: merged, they would fold its two sides onto each other.
  std::optional<Place> CornerBetween(const Place& a, const Place& b) const;
  // Where a cluster (`members`, its seed at (x, y)) finds no place beyond the tolerance of the
  // vertices it left out (`left`) on the other side of a corner of their ring (CornerBetween):
  // whether it gathers them all onto a place within the tolerance of the corner, which joins it where
  // it has not joined another cluster, so that the ring's tip collapses into one vertex near its
  // corner rather than folding into a spike that goes with the corner where the polygon is made
  // simple. Only for a corner between two vertices put on its sides, clear of the rest of its ring
  // (no other segment of it within the tolerance), whose input sides keep a place at (x, y) on one
  // of them (InputOneSide: the tip grew narrower than the tolerance there by the rounding and the
  // moves, not in the input); onto the place nearest the corner that every vertex admits
  // (Reconcile), or else the place at the tolerance from the corner toward the seed. On true, `near`
  // holds the cluster and (x, y) the place.
  bool OntoCorner(const std::vector<Place>& vertices, const std::vector<bool>& taken,
                  const std::vector<Place>& members, const std::vector<Place>& left, std::vector<size_t>& near,
                  double& x, double& y) const;
  // Whether a member and a vertex left out (`left`) are the two sides of a corner (CornerBetween)
  // standing for input vertices beyond the tolerance of each other, with a vertex of another ring or
  // feature among them: the moves (onto another's segment, whose places for them drew nearer than
  // they lie) brought the sides of a tip wider than the tolerance within it of each other, and
  // gathered at (x, y) they would fold it into a spike that goes with its corner (where the ring
  // keeps area: else the cluster leaves it out whole, GatherRings).
  bool FoldsWideInputTip(const std::vector<Place>& members, const std::vector<Place>& left, double x, double y) const;
  // Whether the tip at `corner` between `m` and `l` (CornerBetween) is wide in the input where
  // they stand: always where one stands for input vertices; where both were put in on segments, only
  // where the corner stands for one input vertex, or for input vertices beyond the tolerance of each
  // other (a short side wider than the tolerance, which the moves drew into one corner). A corner
  // standing for input vertices within the tolerance of each other ends a part whose sides draw
  // within it there in the input, not by the moves.
  bool WideInInput(const Place& m, const Place& l, const Place& corner) const;
  // Whether a merge of `members` onto (x, y) gathers two vertices of a ring that stand for input
  // beyond the tolerance of each other (InputsApart) with a vertex of another ring or feature, of
  // the members that stand there once merged (there already, or admitting it), and leaves the ring
  // without area: the moves drew a fan's triangle's far corners within the tolerance of each other
  // and of another's vertex, or a sliver's side, where crossings merged across its narrow end,
  // within the tolerance of a crossing on its other side beside its corner, which the input gives
  // wider than the tolerance; gathered, the ring would go whole, stranding those corners.
  bool CollapsesWideInputRing(const std::vector<Place>& members, double x, double y) const;
  // The input place vertex `v` of feature `f` stands for: its own input vertex; put in on a segment,
  // the nearest point to it of its source segment's input; its own place where it has neither.
  std::pair<double, double> InputPlace(uint32_t f, const WorkVertex& v) const;
  // Whether `a` and `b` (of one feature) stand for input beyond the tolerance of each other: the
  // input vertices of one beyond the tolerance of those of the other or, where that one was put in
  // on a segment, of its source segment's input; where both were put in on segments, the nearest
  // points to them of their source segments' input.
  bool InputsApart(const Place& a, const Place& b) const;
  // Whether `group` holds a vertex of another ring or feature than `p`; its vertices of the ring of
  // `p` are appended to `ring`.
  bool WithAnotherRing(const Place& p, std::span<const Place> group, std::vector<Place>& ring) const;
  // Whether the cluster of `near` (indexes into `vertices`) merged at (x, y) folds a ring's corner
  // away: it gathers both sides of the corner (CornerBetween), which stand for input vertices beyond
  // the tolerance of each other (InputsApart), and not the corner, which lies within twice the
  // tolerance of the place, clear of the rest of its ring (ClearOfItsRing), and does not admit the
  // place; the tip turns into a spike that goes with the corner. A corner farther out ends a tooth
  // whose root the cluster gathers: there, waiting let the seeds after it take the seed across the
  // root and fold a tip of the seed's own ring instead.
  bool FoldsACorner(const std::vector<Place>& vertices, const std::vector<size_t>& near, double x, double y) const;
  // Whether no segment of its ring but the two through it lies within the tolerance of `corner`.
  bool ClearOfItsRing(const Place& corner) const;
  // Gathers the vertices a cluster left out (`left`) back into it (`near`, indexes into `vertices`),
  // but with `keepAreas` for a ring that would be left without area with all its vertices in the
  // cluster at (x, y) (KeepsArea), which it leaves out whole: each vertex of it goes into `left`.
  void GatherRings(const std::vector<Place>& vertices, bool keepAreas, double x, double y, std::vector<size_t>& near,
                   std::vector<Place>& left) const;
  // Whether the ring of `gathered` (vertices of one ring) keeps area with them at (x, y).
  bool KeepsArea(const std::vector<Place>& gathered, double x, double y) const;
  // Appends to `around` the vertices not `taken` beyond the tolerance of vertex `seed` and within
  // twice it (those of `vertices`, whose places `boxes` and `index` hold), which may lie within the
  // tolerance of a member.
  void NotTakenAround(const std::vector<Place>& vertices, const std::vector<Box>& boxes, const BoxIndex& index,
                      const std::vector<bool>& taken, size_t seed, std::vector<Place>& around) const;
  // Whether gathering the vertices left out (`left`) with the members (`near`) onto (x, y) leaves a
  // ring of theirs without area.
  bool LeavesARingWithoutArea(const std::vector<Place>& vertices, double x, double y, std::vector<size_t> near,
                              std::vector<Place> left) const {
    GatherRings(vertices, true, x, y, near, left);
    return !left.empty();
  }
  // In the restart, where no place keeps apart what a cluster left out and the vertices not taken
  // around it: the members (`near`) and the vertices not taken within the tolerance of a member of the
  // seed's rank weight (nearest the seed first) whose place lies beyond the tolerance of those left
  // out (`left`) and of the gathered vertices' far ring neighbours, that they all admit and that
  // gathers no two vertices of a ring beyond the tolerance of each other. Gathers them into `near` and
  // drops them from `keptApart`; false when no member's place does. So a narrow ring's end around
  // another ring's corner keeps its width rather than going whole.
  bool GatherAroundMember(const std::vector<Place>& vertices, const std::vector<Box>& boxes, const BoxIndex& index,
                          const std::vector<bool>& taken, size_t seed, const std::vector<Place>& left,
                          std::vector<size_t>& near, std::vector<Place>& keptApart) const;
  // Where the place (x, y) a cluster merges onto lies within the tolerance of a vertex it left out
  // (`apart`) or of a ring neighbour of a member beyond the tolerance of it, moves it to the nearest
  // member of rank weight `top` beyond the tolerance of them all that every member admits; false
  // when there is none (and (x, y) is left as it was). With `unadmitting` given, where none is
  // admitted by every member, takes the nearest all the same and tells the members that do not
  // admit it, which the cluster leaves out.
  bool KeepApart(const std::vector<Place>& members, std::vector<Place> apart, int32_t top, double& x, double& y,
                 std::vector<Place>* unadmitting = nullptr) const;
  // Appends the ring neighbours of a polygon's vertex `p` that lie beyond the tolerance of it.
  void FarRingNeighbours(const Place& p, std::vector<Place>& out) const;
  bool MergeCluster(const std::vector<Place>& members, const std::vector<Place>& apart,
                    const std::optional<std::pair<double, double>>& onto);
  // Settle's steps: the members of each cluster onto its seed; then, pass after pass, the vertices
  // put on the segments within the tolerance of them and the new crossings on both segments.
  bool ClusterOntoSeeds();
  // Where a member of a cluster (`members`) does not admit its place (x, y), moves the place to the
  // nearest one within the tolerance of it that every member admits (Reconcile), where there is one.
  // Left behind, a member would stay within the tolerance of the place: a vertex the simplification
  // put in where a ring crossed itself, its input vertex at the bound's edge, stayed a fifth of a
  // tolerance from a vertex of another part of its polygon.
  void AdmittedByAll(const std::vector<Place>& members, double& x, double& y) const;
  // A cluster's place keeps beyond the tolerance of what stays where it is: the members that do not
  // admit it and, where the place is not its seed's (the clusters before it kept a ring's width from
  // the seed), the ring neighbours of a moving member beyond the tolerance of it. Where it does not,
  // moves the place to the nearest one around it that keeps so and every moving member admits, if
  // there is one: a member left within the tolerance of the place (two vertices of two parts of a
  // polygon that no place admitted by both merges), or a ring's next vertex left just within it,
  // was a near miss that the passes moving each vertex once leave, or a second validation merges.
  void ClearOfThoseStaying(const std::vector<Place>& members, const WorkVertex& seed, WorkVertex& place) const;
  bool PutOnSegments();
  // What the passes of Settle leave of a place within the tolerance of a segment that may not take
  // it (beyond MoveBound of its source segment's input, or already on its source segment
  // elsewhere): its vertices move onto the segment at a place they and the segment admit, or else
  // meet the vertices at an end of the segment, or at both ends, at a place all of them admit, or
  // else move off the segment beyond the tolerance; each to a place beyond the tolerance of every
  // other. A move that leaves no near miss (LeavesNoNearMiss) goes first: else a place near many
  // spokes of a fan would step from spoke to spoke; then one whose spokes pass only near places
  // that can meet them (else a place took a move that left another for good, where another move left
  // one that a later meeting joined), the place itself still clear of every segment (let near one,
  // it traded a near miss for another that the next meeting traded on, and the last stayed); where
  // none of these does, the place moves to the nearest place around it that does (MoveClear), or an
  // end of the segment does; where no move is admitted at all, the place goes onto the segment
  // beyond the tolerance of every other place (SlideOnSegment), else the place and the segment meet
  // between them (MeetBetween), else the segment bends off the place (BendOff); a place none of
  // these admits stays near the segment.
  // `betweenRings`: only places of rings alone near a segment of another ring, and not meeting where
  // that leaves a ring of three places without area; else only the others. Neither meets at an end
  // where that folds a ring into a spike (FoldsATip). True when vertices moved or were put in.
  bool MeetSegmentsOutOfReach(bool betweenRings);
  struct Meeting;
  // Whether every vertex of `group` is a ring's.
  bool RingsAlone(std::span<const Place> group) const {
    return std::all_of(group.begin(), group.end(), [&](const Place& p) {
      return work_[p.feature].input->shape == IntegrationShape::kPolygon;
    });
  }
  // Which near misses a step of MeetSegment may leave: none, only those of a moving segment with a
  // place that can meet it (CanMeet, for a later meeting to join), or any.
  enum class Misses { kNone, kMeetable, kAny };
  // MeetSegmentsOutOfReach's steps for group g of `meeting`, within the tolerance of segment s (from
  // `a` to `b`) at (px, py), `d` from it: each leaves the place found in (x, y), and takes only a
  // place that leaves the near misses `misses` lets be.
  bool MeetSegment(Meeting& meeting, size_t g, size_t s, double px, double py, double d);
  // Whether every vertex of `group` is of the part of `segment`.
  static bool OwnRing(std::span<const Place> group, const Place& segment) {
    return std::all_of(group.begin(), group.end(),
                       [&](const Place& p) { return SamePart(p, segment); });
  }
  // Whether a vertex of `group` is of the part of `segment`.
  static bool WithOwnRing(std::span<const Place> group, const Place& segment) {
    return std::any_of(group.begin(), group.end(), [&](const Place& p) { return SamePart(p, segment); });
  }
  // Whether `ring` has no more than three places (looking no further than a fourth).
  static bool FewPlaces(const WorkPart& ring) {
    std::array<std::pair<double, double>, 3> places;
    size_t count = 0;
    for (const WorkVertex& v : ring) {
      const std::pair<double, double> at{v.x, v.y};
      if (std::find(places.begin(), places.begin() + count, at) != places.begin() + count) continue;
      if (count == places.size()) return false;
      places[count++] = at;
    }
    return true;
  }
  // Whether a ring has vertices in both and no more than three places: merged, the two places (beyond
  // the tolerance of each other) would leave it without area.
  bool CollapsesARing(std::span<const Place> group, std::span<const Place> other) const {
    return std::any_of(group.begin(), group.end(), [&](const Place& p) {
      if (std::none_of(other.begin(), other.end(), [&](const Place& q) { return SamePart(q, p); }))
        return false;
      return FewPlaces(work_[p.feature].parts[p.part]);
    });
  }
  bool MeetOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b, Misses misses,
                     double& x, double& y) const;
  // The group's vertices onto the segment at the nearest point to (px, py), their place's nearest on
  // it, that they and the segment admit beyond the tolerance of every other place (AlongSegment):
  // where that nearest point lies within the tolerance of an end they may not meet (the base of a
  // thin wedge at a fan's centre, which meeting folds into a spike), the place would stay near the
  // segment, which the next validation would bend through it beyond the reach of its input.
  bool SlideOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b, double px,
                      double py, Misses misses, double& x, double& y) const;
  // Puts (x, y) on segment s (from `a` to `b`) among the meeting's insertions; false where it lies
  // outside the area.
  bool FoundOnSegment(Meeting& meeting, size_t s, const WorkVertex& a, const WorkVertex& b, double x,
                      double y) const;
  // Group g meets the group at an end of the segment: at the end, or between them where all admit it.
  // Letting any near miss be, that place still may lie near a segment only where they can meet it
  // (CanMeet): met between a fan's spokes, it stayed near a third spoke that no place within reach of
  // both joins.
  bool MeetAtAnEnd(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, Misses misses, double& x,
                   double& y) const;
  bool MoveOffSegment(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, double px, double py,
                      double d, Misses misses, double& x, double& y) const;
  // Whether moving the vertices of `group` to (x, y) would fold a ring of theirs into a spike: a
  // corner of the ring (its places, repeats dropped) whose two sides then lead to one place beyond
  // the tolerance of it, where none did. Made simple, the ring loses the spike with its tip, and with
  // it the vertex the tip stands for, though the ring is wider than the tolerance there (the meeting
  // moves no group to an end of a segment so); a tip the ring was given narrower than the tolerance
  // does not count, nor a spike whose tip is (x, y), or whose sides meet at (x, y) and at whose tip
  // nothing but thin wedges' tips stands (ThinTipsAlone), where the ring was given a thin wedge
  // (SidesGivenNarrow): folded, that stretch collapses onto one line. `groups` are the places.
  bool FoldsATip(const PlaceGroups& groups, std::span<const Place> group, double x, double y) const;
  // FoldsATip's steps. A place of a ring, (x, y).
  using RingPlace = std::pair<double, double>;
  // Whether the ring of `p` was given narrower than the tolerance at its corner at the place `tip`:
  // at an input vertex that a vertex of `group` next to the corner stands for (GivenRingNarrowAt,
  // the simplification's test), but not where the tip itself was given wider (TipGivenWide): a
  // neighbour narrow elsewhere round the ring (a sharp corner next to it) leaves the tip wide.
  bool GivenNarrowAt(std::span<const Place> group, const Place& p, const RingPlace& tip) const;
  // Whether the ring of `p`, a vertex standing for input vertices, was given narrower than the
  // tolerance at one of them (GivenRingNarrowAt).
  bool HomeGivenNarrow(const Place& p) const;
  // Whether a vertex of the ring of `p` at `tip` stands only for input corners where their ring was
  // given wider than the tolerance: no other segment of it within the tolerance of the corner, nor
  // either neighbour within the tolerance of the corner's other side.
  bool TipGivenWide(const Place& p, const RingPlace& tip) const;
  // The ring as given and the index round it of input vertex `h` (by its global index) of feature
  // `f`; no ring for those of the feature as first given, appended after the parts' own.
  std::pair<const std::vector<IntegrationVertex>*, size_t> GivenCorner(uint32_t f, int32_t h) const;
  // How the ring as given is at input vertex `h` of feature `f` (GivenCorner): narrower than the
  // tolerance there (GivenRingNarrowAt), and wider at its tip (TipGivenWide's test); neither for no
  // ring. The two are asked apart: a tip may be wide where another stretch of the ring comes near.
  struct CornerWidth {
    bool known = false, narrow = false, wide = false;
  };
  CornerWidth GivenCornerWidth(uint32_t f, int32_t h) const;
  // How many corners of `places` (the ring of `p` round, repeats dropped) turn back on themselves:
  // both sides lead to one place, beyond the tolerance of the corner; but for a tip the ring was
  // given narrower than the tolerance (GivenNarrowAt), a spike at the tolerance's scale that may go
  // with its vertex, and for a spike the group's move folds, that the ring was given narrower than
  // the tolerance out past the spike's far end by the tolerance (SidesGivenNarrow): its tip at
  // `moved` (where the group goes), or its sides meeting at `moved` where its tip, which stays, holds
  // only such tips (ThinTipsAlone): the simplification takes the spikes with all that stands there,
  // where a corner given wider, left alone, would come near the sides.
  int SpikesOf(const PlaceGroups& groups, std::span<const Place> group, const Place& p,
               const std::vector<RingPlace>& places, std::optional<RingPlace> moved) const;
  // Whether the vertices of `group` on the ring of `p` and those of the ring at `tip` stand for
  // input vertices, one at least, and only for corners whose two sides the ring was given within
  // the tolerance of each other out to `reach` from the corner: the tip of a thin wedge, decided on
  // the input, so that a wedge the clusters merged though given wider never folds.
  bool SidesGivenNarrow(std::span<const Place> group, const Place& p, const RingPlace& tip, double reach) const;
  // Whether every vertex of `groups` at `tip` stands for no input vertex, or only for input corners
  // of polygons whose two sides were given within the tolerance of each other out to `reach`
  // (StandsForThinTips) and that the width-holding round would not hold (StandsForWideCorner): a
  // thin triangle alone, nothing near both its sides, keeps its tip though given that narrow.
  bool ThinTipsAlone(const PlaceGroups& groups, const RingPlace& tip, double reach) const;
  // Whether vertex `q` stands for an input corner at which its ring, as the integration first takes
  // it, is wide (RingGivenWideAt): one the width-holding round would hold.
  bool StandsForWideCorner(const Place& q) const;
  // Whether vertex `q` stands for no input vertex, or only for corners of its polygon whose two
  // sides were given within the tolerance of each other out to `reach`, counted into `corners`.
  bool StandsForThinTips(const Place& q, double reach, int& corners) const;
  // The places round the ring of `p`, each run of one place once; the vertices of `group` at
  // `moved`, when given.
  std::vector<RingPlace> PlacesRound(std::span<const Place> group, const Place& p,
                                     std::optional<RingPlace> moved) const;
  // The group and the groups at both ends of the segment meet at one place (three places pairwise
  // just beyond the tolerance, each near the segment joining the other two).
  bool MeetAtBothEnds(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, Misses misses, double& x,
                      double& y) const;
  // The nearest place, out to twice MoveBound around group g's, that its vertices admit and that
  // leaves no near miss (for a group of rings alone, where it folds none of their tips: FoldsATip):
  // tried on rings of directions.
  bool MoveClear(Meeting& meeting, size_t g, double& x, double& y) const;
  // The group at an end of the segment moves so (MoveClear), which takes the segment off the place:
  // of rings alone too, where none of their tips folds (a place of rings alone near a thin wedge's
  // side, which it could neither meet nor bend off, stayed there while the wedge's corner could go).
  bool MoveAnEndClear(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b) const;
  // Whether the groups `moving` of `meeting`, moved to (x, y), leave no near miss: (x, y) beyond the
  // tolerance of every segment but segment s (SIZE_MAX for none), those ending there or at a moving
  // place, and those that may take it as a vertex (their source admits it and never took it); and
  // the segments that move along beyond the tolerance of every place that stays, but those they may
  // take and the groups `ends`.
  // With `meetable`, a segment moving along may pass near a place that can meet it (CanMeet).
  bool LeavesNoNearMiss(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x, double y,
                        std::span<const size_t> ends = {}, bool meetable = false) const;
  // Whether the groups `moving` moved to (x, y) leave only the near misses `misses` lets be.
  bool Leaves(Meeting& meeting, Misses misses, std::initializer_list<size_t> moving, size_t s, double x,
              double y) const;
  // Whether (x, y), where the groups `moving` of `meeting` go, lies beyond the tolerance of every
  // segment that stays but segment s (SIZE_MAX for none), those ending there or at a moving place,
  // those that may take it as a vertex, and those that the vertices `meetable` can meet (CanMeet).
  bool ClearOfSegmentsThatStay(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x, double y,
                               std::span<const Place> meetable = {}) const;
  // Whether the vertices `members` and every copy of segment k of `meeting` admit one place at or
  // around (x, y) (SearchAround out to twice MoveBound): a near miss between them that a later meeting
  // can join.
  bool CanMeet(Meeting& meeting, std::span<const Place> members, size_t k, double x, double y) const;
  // Whether segment k of `meeting` may take (x, y) as a vertex: its source admits it and never took it.
  bool MayTake(const Meeting& meeting, size_t k, double x, double y) const;
  // Where group g can neither meet segment s (from `a` to `b`, its nearest point to the group at
  // (px, py)) nor get clear of it (a place in a narrow wedge between spokes, which no move takes
  // clear of them and which cannot reach them), the segment of a line bends off the place: it and
  // its copies (the segments with its ends) gain a vertex that their sources admit and that keeps
  // both halves beyond the tolerance of every place but their ends: nearest (px, py) on SearchAround's
  // rings out to twice MoveBound, then on finer ones, beyond the tolerance of every place, where it
  // leaves no near miss and the other segments that may take it stay clear (TakersClear); else at the
  // nearest place within that reach (the segment bends through it);
  // else round the place by two vertices (BendRound). A ring's segment bends so too, with its copies
  // of lines and rings, where every polygon bent that is simple stays so (BendKeepsPolygonsSimple),
  // in either meeting: near a place a line shares with rings as well.
  bool BendOff(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
               const std::vector<size_t>& copies, double px, double py) const;
  // Where no one vertex bends the segment clear (its ends lie just beyond the tolerance of the place,
  // or other places crowd the way), BendOff's last step: two vertices that take it round the place,
  // each one its copies' sources admit, beyond the tolerance of every place and of the segments that
  // stay (LeavesNoNearMiss), the three pieces beyond the tolerance of every place but their ends, and
  // every polygon bent that is simple stays so; the shortest way round first.
  bool BendRound(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                 const std::vector<size_t>& copies, double px, double py) const;
  // Where group g can neither meet segment s (from `a` to `b`, its nearest point to the group at
  // (px, py)) nor slide onto it, the group and the segment meet between them: the group moves to the
  // nearest point around it (out to twice MoveBound, on SearchAround's rings, then on finer ones) that
  // its vertices and every copy of the segment admit, beyond the tolerance of every other place, and
  // the segment and its copies bend through it (as BendOff), where both halves keep beyond the
  // tolerance of every place but their ends and every polygon bent that is simple stays so. With
  // `clear`, where that leaves no near miss; else the segments moving along with the group may come
  // within the tolerance of the segment's ends (which the passes after take), of nothing else.
  // The place lay within the tolerance of a segment shared by many copies (a side common to a fan of
  // thin wedges), every point of it within the tolerance of an end: left, the next validation bent the
  // segment through the place, beyond the reach of a copy's input.
  // The points MeetBetween tries, by search, beyond the tolerance of every other place, that the
  // group's vertices and every copy admit: found when first asked and kept for its second try, as
  // nothing they depend on changes between the two.
  struct BetweenPoints {
    std::optional<std::vector<std::pair<double, double>>> searches[2];
  };
  bool MeetBetween(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                   const std::vector<size_t>& copies, BetweenPoints& between, bool clear) const;
  // BendOff's and MeetBetween's steps: the segments of `meeting` with the ends of segment s (either way
  // round), near its point (px, py); whether the halves from `a` and `b` to (x, y) keep beyond the
  // tolerance of every place but their ends and group `moving` (as any piece, PieceClear); whether
  // every copy may take (x, y); and the copies bending through (x, y).
  std::vector<size_t> CopiesOf(Meeting& meeting, size_t s, double px, double py) const;
  bool HalvesClear(const Meeting& meeting, size_t moving, const WorkVertex& a, const WorkVertex& b, double x,
                   double y) const;
  bool PieceClear(const Meeting& meeting, size_t moving, const Piece& piece) const;
  // Whether no place `counts(q)` picks lies within the tolerance of `piece` but at its ends.
  template <typename Counts>
  bool PieceClearOf(const Meeting& meeting, const Piece& piece, Counts&& counts) const;
  // Whether every other segment within the tolerance of (x, y) that may take it keeps its halves to
  // it beyond the tolerance of the anchored vertices of its own ring: a bend point one segment takes
  // for clearing a place may swing another across its ring's held vertex (a held prong's far side,
  // taking the point bent round one base vertex, passing the other).
  bool TakersClear(Meeting& meeting, size_t s, double x, double y) const;
  bool CopiesMayTake(const Meeting& meeting, const std::vector<size_t>& copies, double x, double y) const;
  void Bend(Meeting& meeting, size_t g, const std::vector<size_t>& copies, const WorkVertex& a, const WorkVertex& b,
            double x, double y) const;
  // Whether every polygon of the segments `bent` of `meeting`, each gaining `points` (in order along
  // it), is simple then (IsSimpleIntegratedPolygon) where it is now: a ring bent across another
  // segment of its polygon would cross it, and the simplification would part or drop what lies
  // between. A polygon the passes left folded is made simple after them in any case.
  bool BendKeepsPolygonsSimple(const Meeting& meeting, const std::vector<size_t>& bent,
                               std::initializer_list<std::pair<double, double>> points) const;
  void PutPlacesOnSegments(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found);
  // Where the places of other features put on a segment of a ring (`bent`: by segment, the places
  // it takes) bend it within the tolerance of a vertex of that ring that it lay beyond, one
  // standing for input vertices the ring was given wider than the tolerance at (not
  // HomeGivenNarrow), the segment takes that vertex's nearest point on it too, where the point lies
  // beyond the tolerance of every place, of the other points put in so and of every other segment
  // but those crossing it (else through the nearest place of the ring within the tolerance of the
  // point, where the segment may take it): pivoted about a place where a sliver is narrower than
  // the tolerance, the sliver's long side swung within the tolerance of the ring's own vertex where
  // it is wider; the vertex went on the side, and the simplification took it away with the stretch
  // folded there. Held by that point, the side keeps its course by the vertex, which the ring keeps
  // where the fold ends. (A vertex of the ring itself put on the segment is the ring folding where
  // it is narrow, which the tip rules decide.)
  void KeepOwnWidth(const PlaceGroups& groups, const std::vector<Line>& lines,
                    const std::map<Place, std::vector<WorkVertex>>& bent, Insertions& found);
  // Whether (x, y) lies beyond the tolerance of every place of `groups` (indexed by `places`) and of
  // every point of `feet`.
  bool ClearOfPlaces(const PlaceGroups& groups, const BoxIndex& places,
                     std::span<const std::pair<double, double>> feet, double x, double y) const;
  // Whether (x, y) lies beyond the tolerance of every segment of `lines` (indexed by `index`) but
  // those from `a` to `b` (either way round) and those crossing it (which meet it at the crossing in
  // this step).
  bool ClearOfSegments(const BoxIndex& index, const std::vector<Line>& lines, const WorkVertex& a,
                       const WorkVertex& b, double x, double y) const;
  // The place of `groups` (indexed by `places`) nearest (x, y) within the tolerance of it where a
  // vertex of the ring of `segment` stands; SIZE_MAX for none.
  size_t NearestOfRing(const PlaceGroups& groups, const BoxIndex& places, const Place& segment, double x,
                       double y) const;
  // Whether `nearer`, a neighbour of `farther` nearer to (x, y) that may take it, takes it instead:
  // the two may not both (NextToTaken), their shared corner lies within two tolerances of the place
  // (a tip the place sits at, not a sliver's far corner), and the farther's other end stays beyond
  // the tolerance of the nearer bent to the place. Put on the farther side of a tip, the place ran
  // the ring from it to the tip and back over itself; put on the nearer where the farther's end
  // lies within reach of it, that end came on it the next pass and the ring folded all the same.
  bool NearerTakesAtTip(const Place& nearer, const Place& farther, double x, double y) const;
  void PutNewCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found);
  // Where the crossing at (x, y) of segments `s` and `o` goes, into (px, py): a grid point near it that
  // both admit and `crowded(x, y)` does not refuse; false for none.
  template <class Crowded>
  bool CrossingPlace(const Place& s, const Place& o, double x, double y, Crowded&& crowded, double& px,
                     double& py) const;
  // Whether (x, y) goes on `segment`: true the first time it is asked for the segments of one source
  // segment of one feature, false after.
  bool FirstOnItsSource(const Place& segment, double x, double y);
  // Whether (x, y) was put on the segments of `segment`'s source segment (FirstOnItsSource).
  bool PutOnItsSource(const Place& segment, double x, double y) const;

  GEOSContextHandle_t h_;
  const IntegrationSettings& settings_;
  std::unique_ptr<TipCrossings> tips_;  // what closes the tips of the features' rings as first given
  double tolerance_;
  double bound_;  // MoveBound
  XYGrid grid_;
  const Area& area_;
  std::vector<WorkFeature> work_;
  std::vector<std::vector<int32_t>> homes_;  // by WorkVertex::home: global indexes of input vertices
  // By feature, made when first asked (NearInput): its input segments (its points for points).
  mutable std::vector<std::unique_ptr<LineworkNear>> inputs_;
  // NearInput's last answer: the vertices of a group ask it in turn of one feature and one place.
  struct NearAnswer {
    uint32_t feature = UINT32_MAX;
    double x = NAN, y = NAN;
    bool near = false;
  };
  mutable NearAnswer lastNear_;
  // By feature and input vertex, found when first asked: GivenCornerWidth (the input never changes).
  mutable std::vector<std::vector<CornerWidth>> cornerWidths_;
  std::vector<bool> active_;   // by feature: whether the pass works on it
  size_t inactive_ = 0;        // the features active_ leaves out
  std::vector<bool> changed_;  // by feature: whether the pass moved, put in or dropped a vertex of it
  bool marked_ = false;        // whether MarkAll ran
  bool settling_ = false;      // whether Settle runs: the passes that start again
  bool bendPinches_ = false;   // whether Settle's PutPlacesOnSegments bends what PinchesOwnPolygon tells
  bool foldLeft_ = false;  // FoldLeft
  bool stuck_ = false;     // whether a merge or a meeting found no place that all its vertices admit
  std::vector<Piece> pieces_;  // every feature's pieces as MarkAll found them
  std::vector<BoxEnds> pieceEnds_;        // their ends, by their places in endPoints_
  std::unique_ptr<BoxIndex> pieceIndex_;  // their bounds and ends
  std::vector<std::pair<double, double>> endPoints_;  // the points where they end, each once, ascending
  std::vector<std::vector<uint32_t>> endFeatures_;    // by end point: the features of the pieces ending there
  std::unique_ptr<BoxIndex> endIndex_;                // the end points
  // The pieces and the end points the features left alone were looked up against, as (x, y, x, y)
  // for a point: those features never change, so what was near a piece or a point then still is.
  std::unordered_set<Line, CandidateCache::LineHash> lookedUpPieces_, lookedUpPoints_;
  // Pass after pass: the segments each segment may cross (boxes meeting, no end shared, not surely
  // apart), and the segments that may reach each vertex place (within the tolerance of its box,
  // not surely farther off than SnapVerticesToSegments looks).
  CandidateCache crossing_;
  CandidateCache reaching_;
  // The places put on the segments of each source segment, by feature and source segment: by Settle,
  // and by the passes where a path folds.
  std::set<std::tuple<uint32_t, int32_t, double, double>> putOnSource_;
};

}  // namespace feature_integration_detail

}  // namespace topoengine
