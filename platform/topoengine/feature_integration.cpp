#include "topoengine/feature_integration.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <set>
#include <unordered_set>
#include <utility>

#include "topoengine/box_index.h"
#include "topoengine/candidate_cache.h"
#include "topoengine/near_points.h"
#include "topoengine/segment_sides.h"
#include "topoengine/simple_polygons.h"

namespace topoengine {

namespace feature_integration_detail {

// The largest coordinate magnitude taken: GEOS's segment intersection and predicates multiply up to
// three coordinate differences, which past about 5e102 overflow (the geometry library draws its line
// at the same place).
constexpr double kCoordinateLimit = 1e100;

bool Usable(double x, double y) { return std::fabs(x) <= kCoordinateLimit && std::fabs(y) <= kCoordinateLimit; }

// Thrown inside the integration when GEOS fails; turned into kGeosFailure at its boundary.
struct GeosFailed {};

struct WorkVertex {
  double x, y, z, m;
  int32_t source;  // the source segment of the segment that starts here; -1 where none starts
  bool anchored;   // outside the area: never moves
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
size_t IndexOf(const std::vector<Place>& vertices, const Place& p) {
  return size_t(std::lower_bound(vertices.begin(), vertices.end(), p) - vertices.begin());
}

bool SameXY(const WorkVertex& a, const WorkVertex& b) { return a.x == b.x && a.y == b.y; }
// How far along the segment from `a` to `b` its nearest point to (x, y) lies: 0 at `a`, 1 at `b`.
double Along(const WorkVertex& a, const WorkVertex& b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
}
// The nearest point to (x, y) of the segment from `a` to `b`.
std::pair<double, double> Foot(const WorkVertex& a, const WorkVertex& b, double x, double y) {
  const double t = Along(a, b, x, y);
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}
double Distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
// How far (x, y) lies from the segment from `a` to `b`, as GEOS reckons it.
double DistanceToSegment(const WorkVertex& a, const WorkVertex& b, double x, double y) {
  return topoengine::DistanceToSegment(a.x, a.y, b.x, b.y, x, y);
}

// Looks around (cx, cy) for a place that `fits`: 8 rings out to `reach`, nearest first, of 24
// directions each, snapped onto `grid`. True with the place in (x, y).
template <typename Fits>
bool SearchAround(const XYGrid& grid, double reach, double cx, double cy, Fits&& fits, double& x, double& y) {
  constexpr int kRings = 8, kDirections = 24;
  for (int i = 1; i <= kRings; ++i)
    for (int j = 0; j < kDirections; ++j) {
      const double r = reach * i / kRings, angle = 2 * M_PI * j / kDirections;
      x = grid.SnapX(cx + r * std::cos(angle)), y = grid.SnapY(cy + r * std::sin(angle));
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

struct GeometryDeleter {
  GEOSContextHandle_t context;
  void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(context, g); }
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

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
    Ring& made = rings_.emplace_back(Ring{BoundsOf(ring), IsRectangle(ring), GeometryPtr(nullptr, {h_}), nullptr});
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
    GeometryPtr polygon;
    const GEOSPreparedGeometry* prepared;

    bool Covers(GEOSContextHandle_t h, double x, double y) const {
      if (!bounds.Meets({x, y, x, y})) return false;
      if (rectangle) return true;
      GeometryPtr point(GEOSGeom_createPointFromXY_r(h, x, y), GeometryDeleter{h});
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

// Whether an end of `from` that is not an end of `to` lies within `tolerance` of it.
bool EndNear(const Piece& from, const Piece& to, double tolerance) {
  return (!to.HasEnd(from.ax, from.ay) && to.DistanceTo(from.ax, from.ay) <= tolerance) ||
         (!to.HasEnd(from.bx, from.by) && to.DistanceTo(from.bx, from.by) <= tolerance);
}

// Whether integrating could change the two pieces: an end of one within the tolerance of the other
// where it is not an end of both, or the two meeting without sharing an end (their boxes meeting
// stands for that: a crossing or a touch is never missed for the price of some that are not).
bool MayMeet(const Piece& a, const Piece& b, double tolerance) {
  if (EndNear(a, b, tolerance) || EndNear(b, a, tolerance)) return true;
  const bool sharedEnd = b.HasEnd(a.ax, a.ay) || b.HasEnd(a.bx, a.by);
  return !sharedEnd && a.Bounds(0).Meets(b.Bounds(0));
}

class Integrator {
 public:
  Integrator(GEOSContextHandle_t h, const IntegrationSettings& settings, const Area& area)
      : h_(h), tolerance_(settings.tolerance), bound_(MoveBound(settings)), grid_(settings.grid), area_(area),
        crossing_(0, true), reaching_(settings.tolerance, false) {}

  // False when a coordinate is not usable (not finite, or beyond kCoordinateLimit) or a ring is not closed.
  bool Load(const std::vector<IntegrationFeature>& features);
  // Marks the features a pass may change: those with a piece that may meet another piece (MayMeet,
  // their own included) or that is no longer than the tolerance. The passes leave the others alone:
  // all they share with anything is exact, so no crack, snap or cluster would move or add a vertex of
  // theirs (most features of a clean dataset). Before the first pass every piece is looked at; before
  // a later one, what the pass before changed and what it comes near join the marked features
  // (between features that did not change nothing new can meet).
  void MarkActive();
  bool Crack();
  bool Cluster();
  bool DropRepeats();
  // Integrates in passes that cannot undo their own moves, for what the passes above do not settle:
  // each cluster of vertices moves once onto its seed, and from then on no vertex moves; vertices are
  // put on the segments within the tolerance of them and new crossings are put on both segments, each
  // place at most once on the segments of one source segment. Always ends: see the definition.
  void Settle();
  // The vertices of all features.
  size_t VertexCount() const;
  // Whether a pass met a merge or a meeting whose vertices admit no one place.
  bool Stuck() const { return stuck_; }
  // Whether the last pass left a vertex within the tolerance of its own path's segment, which its
  // source segment already took once.
  bool FoldLeft() const { return foldLeft_; }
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
  // or else of any of the feature's input linework.
  bool SourceAdmits(uint32_t f, int32_t source, double x, double y) const;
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
  // of them, not kept off it at a tip of its ring (KeptOffAtTip), and its nearest point (into px, py;
  // its distance into `distance`) within the tolerance.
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
  // corners of tips beyond the tolerance of every vertex left.)
  bool KeptOffAtTip(std::span<const Place> group, const Place& segment) const;
  // Whether moving the vertices of `group` onto `segment` would fold a ring of theirs (of another
  // part than the segment) where it is wider than the tolerance: the stretch of the ring through one
  // of them whose vertices all lie within the tolerance of the segment turns back along it (their
  // nearest points on it go one way and then back) and lies across it wider than the tolerance (the
  // farthest on one side and on the other of its line more than the tolerance apart). Not where the
  // stretch is the whole ring: a ring lying all along the segment meets it as any vertices do (a
  // ring and its copy a tolerance away meet so, and keep their part).
  bool FoldsRingWider(std::span<const Place> group, const Place& segment) const;
  // Whether a vertex of `segment`'s ring that the segment is next but one to (NextButOne) stands at
  // (x, y), beyond `reach` of the segment's end next to it (the tip between the two): the vertices
  // there never meet the segment (Reaches).
  bool RingKeepsOff(const Place& segment, double x, double y, double reach) const;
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
  // each other, or the vertex they share lies within the tolerance of the line between them: where
  // they lie within it, the tip is narrower than the tolerance and folds there, but its vertex stays
  // where it lies within the tolerance of the fold (the place goes on one; the meetings after the
  // passes that start again take up the place left near the other, at that vertex). The same holds
  // where it holds for the input segments the two stand for, meeting at the input corner the vertex
  // stands for: the clusters of the passes that start again move a corner and its neighbours within
  // the tolerance of their inputs, which may bring the nearest points within it of each other.
  bool NextToTaken(std::span<const std::pair<Place, Insertion>> taken, const Place& segment,
                   std::optional<std::pair<double, double>> at = std::nullopt) const;
  // Whether a place at (px, py) near segments (a, b) and (c, d), which meet at the corner (cx, cy),
  // goes on one of them only: their nearest points to it lie beyond the tolerance of each other, or
  // the corner within the tolerance of the line between them (else the tip is narrower than the
  // tolerance there and folds).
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
    std::span<const Place> Group(size_t g) const {
      const size_t stop = g + 1 < starts.size() ? starts[g + 1] : vertices.size();
      return {vertices.data() + starts[g], stop - starts[g]};
    }
  };
  PlaceGroups GroupsByPlace(const std::vector<Line>& lines);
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
  // the corner where it may (OntoCorner, that place into `places`), and else gathers them.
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
  // drops them from `keptApart`; false when no member's place does.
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
  // spokes of a fan would step from spoke to spoke; where none of these does, the place moves to
  // the nearest place around it that does (MoveClear), or an end of the segment does; where no move
  // is admitted at all, the segment bends off the place (BendOff).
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
  // MeetSegmentsOutOfReach's steps for group g of `meeting`, within the tolerance of segment s (from
  // `a` to `b`) at (px, py), `d` from it: each leaves the place found in (x, y), and with `clear`
  // takes only a place that leaves no near miss.
  bool MeetSegment(Meeting& meeting, size_t g, size_t s, double px, double py, double d);
  // Whether every vertex of `group` is of the part of `segment`.
  static bool OwnRing(std::span<const Place> group, const Place& segment) {
    return std::all_of(group.begin(), group.end(),
                       [&](const Place& p) { return p.feature == segment.feature && p.part == segment.part; });
  }
  // Whether a ring has vertices in both and no more than three places: merged, the two places (beyond
  // the tolerance of each other) would leave it without area.
  bool CollapsesARing(std::span<const Place> group, std::span<const Place> other) const {
    return std::any_of(group.begin(), group.end(), [&](const Place& p) {
      if (std::none_of(other.begin(), other.end(), [&](const Place& q) { return q.feature == p.feature && q.part == p.part; }))
        return false;
      const WorkPart& ring = work_[p.feature].parts[p.part];
      std::set<std::pair<double, double>> places;
      for (const WorkVertex& v : ring) places.insert({v.x, v.y});
      return places.size() <= 3;
    });
  }
  bool MeetOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b, bool clear,
                     double& x, double& y) const;
  bool MeetAtAnEnd(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, bool clear, double& x,
                   double& y) const;
  bool MoveOffSegment(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, double px, double py,
                      double d, bool clear, double& x, double& y) const;
  // Whether moving the vertices of `group` to (x, y) would fold a ring of theirs into a spike: a
  // corner of the ring (its places, repeats dropped) whose two sides then lead to one place beyond
  // the tolerance of it, where none did. Made simple, the ring loses the spike with its tip, and with
  // it the vertex the tip stands for, though the ring is wider than the tolerance there (the meeting
  // moves no group to an end of a segment so); a tip the ring was given narrower than the tolerance
  // does not count.
  bool FoldsATip(std::span<const Place> group, double x, double y) const;
  // FoldsATip's steps. A place of a ring, (x, y).
  using RingPlace = std::pair<double, double>;
  // Whether the ring of `p` was given narrower than the tolerance at its corner at the place `tip`:
  // at an input vertex that a vertex of `group` next to the corner stands for (GivenRingNarrowAt,
  // the simplification's test).
  bool GivenNarrowAt(std::span<const Place> group, const Place& p, const RingPlace& tip) const;
  // How many corners of `places` (the ring of `p` round, repeats dropped) turn back on themselves:
  // both sides lead to one place, beyond the tolerance of the corner; but for a tip the ring was
  // given narrower than the tolerance (GivenNarrowAt), a spike at the tolerance's scale that may go
  // with its vertex.
  int SpikesOf(std::span<const Place> group, const Place& p, const std::vector<RingPlace>& places) const;
  // The places round the ring of `p`, each run of one place once; the vertices of `group` at
  // `moved`, when given.
  std::vector<RingPlace> PlacesRound(std::span<const Place> group, const Place& p,
                                     std::optional<RingPlace> moved) const;
  // The group and the groups at both ends of the segment meet at one place (three places pairwise
  // just beyond the tolerance, each near the segment joining the other two).
  bool MeetAtBothEnds(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, bool clear, double& x,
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
  // take.
  bool LeavesNoNearMiss(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x, double y) const;
  // Whether segment k of `meeting` may take (x, y) as a vertex: its source admits it and never took it.
  bool MayTake(const Meeting& meeting, size_t k, double x, double y) const;
  // Where group g can neither meet segment s (from `a` to `b`, its nearest point to the group at
  // (px, py)) nor get clear of it, the segment of a line bends off the place: it and its copies (the
  // segments with its ends) gain a vertex that their sources admit and that keeps both halves beyond
  // the tolerance of every place but their ends: nearest (px, py) on rings of directions out to twice
  // MoveBound, beyond the tolerance of every place, where it leaves no near miss; else at the nearest
  // place within that reach (the segment bends through it). A ring's segment bends so too, with its
  // copies of lines and rings, where every polygon bent that is simple stays so
  // (BendKeepsPolygonsSimple), in either meeting: near a place a line shares with rings as well.
  bool BendOff(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b, double px,
               double py) const;
  // Whether every polygon of the segments `bent` of `meeting`, each gaining (x, y), is simple then
  // (IsSimpleIntegratedPolygon) where it is now: a ring bent across another segment of its polygon
  // would cross it, and the simplification would part or drop what lies between. A polygon the
  // passes left folded is made simple after them in any case.
  bool BendKeepsPolygonsSimple(const Meeting& meeting, const std::vector<size_t>& bent, double x, double y) const;
  void PutPlacesOnSegments(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found);
  void PutNewCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found);
  // Whether (x, y) goes on `segment`: true the first time it is asked for the segments of one source
  // segment of one feature, false after.
  bool FirstOnItsSource(const Place& segment, double x, double y);
  // Whether (x, y) was put on the segments of `segment`'s source segment (FirstOnItsSource).
  bool PutOnItsSource(const Place& segment, double x, double y) const;

  GEOSContextHandle_t h_;
  double tolerance_;
  double bound_;  // MoveBound
  XYGrid grid_;
  const Area& area_;
  std::vector<WorkFeature> work_;
  std::vector<std::vector<int32_t>> homes_;  // by WorkVertex::home: global indexes of input vertices
  // By feature, made when first asked (NearInput): its input segments (its points for points).
  struct InputLinework {
    std::vector<Piece> pieces;
    std::unique_ptr<BoxIndex> index;
  };
  mutable std::vector<InputLinework> inputs_;
  std::vector<bool> active_;   // by feature: whether the pass works on it
  size_t inactive_ = 0;        // the features active_ leaves out
  std::vector<bool> changed_;  // by feature: whether the pass moved, put in or dropped a vertex of it
  bool marked_ = false;        // whether MarkAll ran
  bool settling_ = false;      // whether Settle runs: the passes that start again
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

bool Integrator::Load(const std::vector<IntegrationFeature>& features) {
  work_.reserve(features.size());
  for (const IntegrationFeature& feature : features) {
    WorkFeature& f = work_.emplace_back(WorkFeature{&feature, {}, {}});
    int32_t global = 0;
    for (const auto& part : feature.parts) {
      if (feature.shape == IntegrationShape::kPolygon && !part.empty() &&
          (part.front().x != part.back().x || part.front().y != part.back().y))
        return false;
      WorkPart& w = f.parts.emplace_back();
      w.reserve(part.size());
      for (size_t i = 0; i < part.size(); ++i, ++global) {
        const IntegrationVertex& v = part[i];
        if (!Usable(v.x, v.y)) return false;
        const bool anchored = !area_.Covers(v.x, v.y);
        const int32_t source = HasSegments(f) && i + 1 < part.size() ? global : -1;
        w.push_back({anchored ? v.x : grid_.SnapX(v.x), anchored ? v.y : grid_.SnapY(v.y), v.z, v.m, source, anchored,
                     int32_t(homes_.size())});
        homes_.push_back({global});
        f.inputs.push_back(v);
      }
    }
    KeepFirst(f);
  }
  active_.assign(work_.size(), true);
  changed_.assign(work_.size(), false);
  inputs_.resize(work_.size());
  return true;
}

// Whether `distance` (from a place at x, y) is within `bound`, allowing for the rounding of a
// distance reckoned in doubles.
bool WithinBound(double distance, double bound, double x, double y) {
  return distance <= bound + 1e-12 * (std::fabs(x) + std::fabs(y));
}

void Integrator::KeepFirst(WorkFeature& f) {
  std::vector<Box> boxes;
  for (const auto& part : f.input->first)
    for (const IntegrationVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
  if (boxes.empty()) return;
  const BoxIndex index(boxes);
  std::vector<int32_t> first(boxes.size(), -1);  // by vertex of `first`: its index in f.inputs
  size_t global = 0;
  for (const WorkPart& part : f.parts)
    for (const WorkVertex& w : part) {
      const IntegrationVertex v = f.inputs[global++];
      index.Visit({v.x - bound_, v.y - bound_, v.x + bound_, v.y + bound_}, [&](size_t k) {
        if (!WithinBound(Distance(boxes[k].xmin, boxes[k].ymin, v.x, v.y), bound_, v.x, v.y)) return;
        if (first[k] < 0) {
          first[k] = int32_t(f.inputs.size());
          f.inputs.push_back({boxes[k].xmin, boxes[k].ymin, NAN, NAN});
        }
        homes_[size_t(w.home)].push_back(first[k]);
      });
    }
}

bool Integrator::SourceAdmits(uint32_t f, int32_t source, double x, double y) const {
  if (!work_[f].input->first.empty()) return NearInput(f, x, y);
  if (source >= 0) {
    const IntegrationVertex &a = work_[f].inputs[size_t(source)], &b = work_[f].inputs[size_t(source) + 1];
    if (WithinBound(Piece{f, a.x, a.y, b.x, b.y}.DistanceTo(x, y), bound_, x, y)) return true;
  }
  return NearInput(f, x, y);
}

bool Integrator::NearInput(uint32_t f, double x, double y) const {
  InputLinework& input = inputs_[f];
  if (!input.index) {
    std::vector<Box> boxes;
    const IntegrationFeature& given = *work_[f].input;
    for (const auto& part : given.first.empty() ? given.parts : given.first) {
      for (size_t i = 0; i + 1 < part.size(); ++i)
        input.pieces.push_back({f, part[i].x, part[i].y, part[i + 1].x, part[i + 1].y});
      if (part.size() == 1) input.pieces.push_back({f, part[0].x, part[0].y, part[0].x, part[0].y});
    }
    for (const Piece& piece : input.pieces) boxes.push_back(piece.Bounds(0));
    input.index = std::make_unique<BoxIndex>(boxes);
  }
  return input.index->Any({x - bound_, y - bound_, x + bound_, y + bound_}, [&](size_t k) {
    return WithinBound(input.pieces[k].DistanceTo(x, y), bound_, x, y);
  });
}

bool Integrator::Admits(uint32_t f, const WorkVertex& v, double x, double y) const {
  if (v.anchored) return v.x == x && v.y == y;
  if (v.home < 0) return SourceAdmits(f, v.source, x, y);
  const std::vector<IntegrationVertex>& inputs = work_[f].inputs;
  for (int32_t h : homes_[size_t(v.home)])
    if (!WithinBound(Distance(inputs[size_t(h)].x, inputs[size_t(h)].y, x, y), bound_, x, y)) return false;
  return work_[f].input->first.empty() || NearInput(f, x, y);
}

bool Integrator::SegmentAdmits(const Place& segment, double x, double y) const {
  return SourceAdmits(segment.feature, work_[segment.feature].parts[segment.part][segment.index].source, x, y);
}

bool Integrator::GroupAdmits(std::span<const Place> group, double x, double y) const {
  return std::all_of(group.begin(), group.end(), [&](const Place& p) {
    return Admits(p.feature, work_[p.feature].parts[p.part][p.index], x, y);
  });
}

// Projects (x, y) onto the disk of radius `radius` around (cx, cy) when it lies outside.
void ProjectOntoDisk(double cx, double cy, double radius, double& x, double& y) {
  const double d = Distance(cx, cy, x, y);
  if (d <= radius) return;
  x = cx + (x - cx) * radius / d, y = cy + (y - cy) * radius / d;
}

bool Integrator::Reconcile(std::span<const Place> group, const Place* segment, double& x, double& y) const {
  const auto admitted = [&](double px, double py) {
    return GroupAdmits(group, px, py) && (!segment || SegmentAdmits(*segment, px, py));
  };
  if (admitted(x, y)) return true;
  // Onto the source segment's reach, by its nearest point to (px, py).
  const auto ontoSource = [&](uint32_t f, int32_t source, double& px, double& py) {
    if (source < 0) return;
    const IntegrationVertex &a = work_[f].inputs[size_t(source)], &b = work_[f].inputs[size_t(source) + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    ProjectOntoDisk(a.x + t * dx, a.y + t * dy, tolerance_, px, py);
  };
  double px = x, py = y;
  for (int round = 0; round < 16; ++round) {
    for (const Place& p : group) {
      const WorkVertex& v = work_[p.feature].parts[p.part][p.index];
      if (v.anchored) return false;
      if (v.home < 0) ontoSource(p.feature, v.source, px, py);
      else
        for (int32_t h : homes_[size_t(v.home)])
          ProjectOntoDisk(work_[p.feature].inputs[size_t(h)].x, work_[p.feature].inputs[size_t(h)].y, tolerance_, px, py);
    }
    if (segment) ontoSource(segment->feature, work_[segment->feature].parts[segment->part][segment->index].source, px, py);
    const double sx = grid_.SnapX(px), sy = grid_.SnapY(py);
    if (admitted(sx, sy)) {
      x = sx, y = sy;
      return true;
    }
  }
  return false;
}

void Integrator::TakeHomes(WorkVertex& kept, const WorkVertex& dropped) {
  if (dropped.home < 0 || dropped.home == kept.home) return;
  if (kept.home < 0) {
    kept.home = dropped.home;
    return;
  }
  std::vector<int32_t>& homes = homes_[size_t(kept.home)];
  for (int32_t h : homes_[size_t(dropped.home)])
    if (std::find(homes.begin(), homes.end(), h) == homes.end()) homes.push_back(h);
}

std::vector<Piece> Integrator::Pieces(const std::vector<bool>& which) const {
  std::vector<Piece> pieces;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!which[f]) continue;
    for (const WorkPart& part : work_[f].parts) {
      if (!HasSegments(work_[f]) || part.size() == 1) {
        for (const WorkVertex& v : part) pieces.push_back({f, v.x, v.y, v.x, v.y});
        continue;
      }
      for (size_t i = 0; i + 1 < part.size(); ++i) pieces.push_back({f, part[i].x, part[i].y, part[i + 1].x, part[i + 1].y});
    }
  }
  return pieces;
}

void Integrator::MarkActive() {
  if (marked_) {
    MarkNearChanged();
  } else {
    MarkAll();
    marked_ = true;
  }
  changed_.assign(work_.size(), false);
}

// Pieces that share an end meet there, which integrating leaves alone; they may meet otherwise
// only where an end of one lies within the tolerance of the other (MayMeet). So the pieces are
// looked at in two ways, neither trying the pairs of pieces that share an end (the spokes of a
// vertex of many): pieces that share no end, by their boxes; and ends within the tolerance of a
// piece not ending there, each end point once, with every piece that ends there.
void Integrator::MarkAll() {
  pieces_ = Pieces(std::vector<bool>(work_.size(), true));
  NumberPieceEnds();
  active_.assign(work_.size(), false);
  inactive_ = work_.size();
  for (size_t i = 0; i < pieces_.size() && inactive_ > 0; ++i) {
    const Piece& piece = pieces_[i];
    const double length = Distance(piece.ax, piece.ay, piece.bx, piece.by);
    if (length > 0 && length <= tolerance_) Mark(piece.feature);
    MarkMeetingApart(piece, pieceEnds_[i]);
  }
  for (size_t k = 0; k < endPoints_.size() && inactive_ > 0; ++k)
    if (MarkNearPoint(endPoints_[k].first, endPoints_[k].second))
      for (uint32_t f : endFeatures_[k]) Mark(f);
  for (const Piece& piece : pieces_) lookedUpPieces_.insert({piece.ax, piece.ay, piece.bx, piece.by});
  for (const auto& [x, y] : endPoints_) lookedUpPoints_.insert({x, y, x, y});
}

void Integrator::NumberPieceEnds() {
  std::vector<std::pair<double, double>> points;
  points.reserve(2 * pieces_.size());
  for (const Piece& piece : pieces_) points.insert(points.end(), {{piece.ax, piece.ay}, {piece.bx, piece.by}});
  pieceEnds_ = NumberEnds(points);
  endPoints_ = points;  // ascending and each once, as numbered
  std::sort(endPoints_.begin(), endPoints_.end());
  endPoints_.erase(std::unique(endPoints_.begin(), endPoints_.end()), endPoints_.end());
  endFeatures_.assign(endPoints_.size(), {});
  std::vector<Box> boxes;
  boxes.reserve(pieces_.size());
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const auto [a, b] = pieceEnds_[i];
    endFeatures_[a].push_back(pieces_[i].feature);
    if (b != a) endFeatures_[b].push_back(pieces_[i].feature);
    boxes.push_back(pieces_[i].Bounds(0));
  }
  pieceIndex_ = std::make_unique<BoxIndex>(boxes, pieceEnds_);
  std::vector<Box> ends;
  ends.reserve(endPoints_.size());
  for (const auto& [x, y] : endPoints_) ends.push_back({x, y, x, y});
  endIndex_ = std::make_unique<BoxIndex>(ends);
}

bool Integrator::MarkNearPoint(double x, double y) {
  bool near = false;
  pieceIndex_->Visit({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t j) {
    const Piece& piece = pieces_[j];
    if (piece.HasEnd(x, y) || piece.DistanceTo(x, y) > tolerance_) return;
    Mark(piece.feature);
    near = true;
  });
  return near;
}

void Integrator::MarkMeetingApart(const Piece& piece, const BoxEnds& ends) {
  pieceIndex_->VisitApart(piece.Bounds(tolerance_), ends, [&](size_t j) {
    if ((active_[piece.feature] && active_[pieces_[j].feature]) || !MayMeet(piece, pieces_[j], tolerance_)) return;
    Mark(piece.feature), Mark(pieces_[j].feature);
  });
}

// A feature left alone so far has not changed since MarkAll: its pieces there, and their index,
// still hold, so the pieces that moved are looked up in it (a few, where the pieces left alone are
// most of the features), in the two ways of MarkAll. A piece or an end point looked up before (in
// MarkAll, or as it moved in an earlier pass) is not looked up again: a changed feature of many parts
// keeps most of its pieces from pass to pass.
void Integrator::MarkNearChanged() {
  for (size_t f = 0; f < work_.size(); ++f)
    if (changed_[f]) Mark(f);
  if (inactive_ == 0) return;  // nothing left to mark
  const std::vector<Piece> moved = Pieces(changed_);
  std::vector<std::pair<double, double>> movedEnds;
  const auto numberOf = [&](double x, double y) {
    const auto at = std::lower_bound(endPoints_.begin(), endPoints_.end(), std::pair(x, y));
    return at != endPoints_.end() && *at == std::pair(x, y) ? uint32_t(at - endPoints_.begin()) : BoxEnds::kNoEnd;
  };
  std::vector<bool> endDone(endPoints_.size(), false);
  for (const Piece& piece : moved) {
    if (!lookedUpPieces_.insert({piece.ax, piece.ay, piece.bx, piece.by}).second) continue;
    MarkMeetingApart(piece, {numberOf(piece.ax, piece.ay), numberOf(piece.bx, piece.by)});
    movedEnds.insert(movedEnds.end(), {{piece.ax, piece.ay}, {piece.bx, piece.by}});
    // The ends of unchanged pieces within the tolerance of the moved one, which does not end there.
    endIndex_->Visit(piece.Bounds(tolerance_), [&](size_t k) {
      const auto& [x, y] = endPoints_[k];
      if (endDone[k] || piece.HasEnd(x, y) || piece.DistanceTo(x, y) > tolerance_) return;
      endDone[k] = true;
      for (uint32_t f : endFeatures_[k]) Mark(f);
    });
  }
  // The unchanged pieces within the tolerance of an end of a moved one, not ending there.
  std::sort(movedEnds.begin(), movedEnds.end());
  movedEnds.erase(std::unique(movedEnds.begin(), movedEnds.end()), movedEnds.end());
  for (const auto& [x, y] : movedEnds)
    if (lookedUpPoints_.insert({x, y, x, y}).second) MarkNearPoint(x, y);
}

std::vector<Place> Integrator::Segments() const {
  std::vector<Place> segments;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!HasSegments(work_[f]) || !active_[f]) continue;
    for (uint32_t p = 0; p < work_[f].parts.size(); ++p) {
      const WorkPart& part = work_[f].parts[p];
      for (uint32_t i = 0; i + 1 < part.size(); ++i)
        if (!SameXY(part[i], part[i + 1])) segments.push_back({f, p, i});
    }
  }
  return segments;
}

std::vector<Place> Integrator::Vertices() const {
  std::vector<Place> vertices;
  for (uint32_t f = 0; f < work_.size(); ++f) {
    if (!active_[f]) continue;
    const bool rings = work_[f].input->shape == IntegrationShape::kPolygon;
    for (uint32_t p = 0; p < work_[f].parts.size(); ++p) {
      const uint32_t count = uint32_t(work_[f].parts[p].size()) - (rings && !work_[f].parts[p].empty());
      for (uint32_t i = 0; i < count; ++i) vertices.push_back({f, p, i});
    }
  }
  return vertices;
}

void Integrator::CloseRings() {
  for (WorkFeature& f : work_) {
    if (f.input->shape != IntegrationShape::kPolygon) continue;
    for (WorkPart& ring : f.parts)
      if (!ring.empty()) ring.back().x = ring.front().x, ring.back().y = ring.front().y;
  }
}

bool Integrator::PointOnSegment(const WorkVertex& a, const WorkVertex& b, double x, double y, double& t,
                                WorkVertex& out) const {
  const double sx = grid_.SnapX(x), sy = grid_.SnapY(y);
  if (!area_.Covers(sx, sy)) return false;
  t = Along(a, b, x, y);
  out = {sx, sy, a.z + t * (b.z - a.z), a.m + t * (b.m - a.m), a.source, false, -1};
  return true;
}

std::vector<BoxEnds> Integrator::MergingEndsOf(const std::vector<Place>& segments) {
  // By feature, part and vertex: the number of the cluster without anchors it belongs to.
  std::vector<std::vector<std::vector<uint32_t>>> clusterOf(work_.size());
  for (size_t f = 0; f < work_.size(); ++f)
    for (const WorkPart& part : work_[f].parts) clusterOf[f].emplace_back(part.size(), BoxEnds::kNoEnd);
  uint32_t number = 0;
  for (const std::vector<Place>& members : Clusters()) {
    if (std::any_of(members.begin(), members.end(), [&](const Place& p) { return At(p).anchored; })) continue;
    for (const Place& p : members) clusterOf[p.feature][p.part][p.index] = number;
    ++number;
  }
  std::vector<BoxEnds> merging;
  merging.reserve(segments.size());
  for (const Place& s : segments) {
    const std::vector<uint32_t>& part = clusterOf[s.feature][s.part];
    // A ring's closing vertex is its first.
    const bool closing = work_[s.feature].input->shape == IntegrationShape::kPolygon && s.index + 2 == part.size();
    merging.push_back({part[s.index], part[closing ? 0 : s.index + 1]});
  }
  return merging;
}

void Integrator::FindCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found) {
  // Two segments that share an end meet, if at all, at an end of one of them (the shared one, or
  // where they overlap on one line), which is no crossing: they are passed over, so that the
  // segments of a vertex of many (the centre of a star of lines) cost nothing each. Of the others,
  // those surely apart go before GEOS: long segments side by side (the spokes of a fan far from its
  // centre) have boxes that meet by the thousand and lines that never do.
  std::vector<BoxEnds> merging;  // MergingEndsOf, when first asked
  VisitCrossings(segments, lines, [&](size_t s, size_t o, const WorkVertex& a0, const WorkVertex& a1,
                                      const WorkVertex& b0, const WorkVertex& b1, double x, double y) {
    // A crossing near an end is a vertex near a segment: SnapVerticesToSegments takes it, unless
    // every end near it is a path's vertex at a vertex of a ring that keeps off the other segment,
    // its next but one (a road ending at or passing through a corner of a wedge, crossing the
    // wedge's far side near the corner): the crossing then goes in here, or the next integration
    // would put it in.
    if (AnEndTakes(segments[s], segments[o], a0, a1, b0, b1, x, y)) return;
    // Segments whose ends merge in this pass come to share an end, and their crossing goes with
    // it: put on both, it would lie off both once the ends had merged (spokes leaving points
    // within the tolerance of each other cross far out), and be crossed again pass after pass.
    // The clusters are found once a pass meets a crossing: most later passes meet none.
    if (merging.empty()) merging = MergingEndsOf(segments);
    if (merging[s].SharesWith(merging[o])) return;
    Insertion onA, onB;
    if (!PointOnSegment(a0, a1, x, y, onA.t, onA.vertex) || !PointOnSegment(b0, b1, x, y, onB.t, onB.vertex) ||
        !SegmentAdmits(segments[s], onA.vertex.x, onA.vertex.y) || !SegmentAdmits(segments[o], onB.vertex.x, onB.vertex.y))
      return;
    found.emplace_back(segments[s], onA);
    found.emplace_back(segments[o], onB);
  });
}

// SegmentsExactlyOnOneLine of `a` and `b`. Such segments meet, if at all, along their overlap,
// whose ends are ends of theirs: never at a crossing of their own, which is a point beyond the
// tolerance of every end. Parts overlapping on one line by the thousand would otherwise all be
// asked of each other through GEOS.
bool ExactlyOnOneLine(GEOSContextHandle_t h, const Line& a, const Line& b) {
  bool failed = false;
  const bool on = SegmentsExactlyOnOneLine(h, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], failed);
  if (failed) throw GeosFailed{};
  return on;
}

template <class Visitor>
void Integrator::VisitCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Visitor&& visit) {
  const CandidateCache::Lists candidates = crossing_.Find(lines, lines, [&](const Line& a, const Line& b) {
    return !SegmentsSurelyApart(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]) && !ExactlyOnOneLine(h_, a, b);
  });
  for (size_t s = 0; s < segments.size(); ++s) {
    const WorkVertex a0 = At(segments[s]), a1 = At({segments[s].feature, segments[s].part, segments[s].index + 1});
    for (size_t o : candidates[s]) {
      if (o <= s) continue;
      const WorkVertex b0 = At(segments[o]), b1 = At({segments[o].feature, segments[o].part, segments[o].index + 1});
      double x, y;
      const int meets = GEOSSegmentIntersection_r(h_, a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y, &x, &y);
      if (meets == 0) throw GeosFailed{};
      if (meets == 1) visit(s, o, a0, a1, b0, b1, x, y);
    }
  }
}

// Whether `segment` follows the segment after a vertex of `group` or comes before the segment before
// it, in the same part; round a ring's first vertex too, when `ring` gives its segments (0 for a
// path). A ring's vertex stays off it: its tip snapped onto its own next segment would make a spike
// that goes when it is made simple. A path may fold there (FoldsOnto).
bool NextButOne(std::span<const Place> group, const Place& segment, uint32_t ring) {
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    if (v.feature != segment.feature || v.part != segment.part) return false;
    if (ring > 0) return segment.index == NextRound(v.index, ring) || segment.index == StepRound(v.index, -2, ring);
    return segment.index == v.index + 1 || segment.index + 2 == v.index;
  });
}

// Whether `segment` of a path is next but one to a vertex of `group` (NextButOne): the path folds
// there, to lie along itself.
bool Integrator::FoldsOnto(std::span<const Place> group, const Place& segment) const {
  return work_[segment.feature].input->shape != IntegrationShape::kPolygon && NextButOne(group, segment, 0);
}

bool Integrator::FoldsRingWider(std::span<const Place> group, const Place& segment) const {
  const WorkVertex &a = At(segment), &b = At({segment.feature, segment.part, segment.index + 1});
  const double length = Distance(a.x, a.y, b.x, b.y);
  return std::any_of(group.begin(), group.end(), [&](const Place& p) {
    if (work_[p.feature].input->shape != IntegrationShape::kPolygon ||
        (p.feature == segment.feature && p.part == segment.part))
      return false;
    const WorkPart& ring = work_[p.feature].parts[p.part];
    const size_t n = ring.size() - 1;
    const Piece piece{0, a.x, a.y, b.x, b.y};
    const auto near = [&](size_t i) { return piece.DistanceTo(ring[i].x, ring[i].y) <= tolerance_; };
    // The stretch: `behind` vertices before p and `ahead` after it, all near the segment.
    size_t behind = 0, ahead = 0;
    while (behind + 1 < n && near(StepRound(p.index, -std::ptrdiff_t(behind) - 1, n))) ++behind;
    while (behind + ahead + 1 < n && near(StepRound(p.index, std::ptrdiff_t(ahead) + 1, n))) ++ahead;
    if (behind + ahead + 1 == n) return false;
    bool turns = false;
    double along = 0, step = 0, low = HUGE_VAL, high = -HUGE_VAL;
    for (size_t k = 0; k <= behind + ahead; ++k) {
      const WorkVertex& v = ring[StepRound(p.index, std::ptrdiff_t(k) - std::ptrdiff_t(behind), n)];
      const double t = Along(a, b, v.x, v.y), side = ((b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x)) / length;
      low = std::min(low, side), high = std::max(high, side);
      if (k > 0 && t != along) {
        turns = turns || (step != 0 && (t > along) != (step > 0));
        step = t - along;
      }
      along = t;
    }
    return turns && high - low > tolerance_;
  });
}

bool Integrator::Neighbours(const Place& a, const Place& b) const {
  if (a.feature != b.feature || a.part != b.part) return false;
  const uint32_t last = uint32_t(work_[a.feature].parts[a.part].size() - 2);  // the part's last segment
  const bool ring = work_[a.feature].input->shape == IntegrationShape::kPolygon;
  return a.index + 1 == b.index || b.index + 1 == a.index ||
         (ring && ((a.index == 0 && b.index == last) || (b.index == 0 && a.index == last)));
}

bool Integrator::PinchesTip(std::span<const Place> group, const Place& segment) const {
  if (std::any_of(group.begin(), group.end(),
                  [&](const Place& v) { return work_[v.feature].input->shape != IntegrationShape::kPolygon; }))
    return false;
  const WorkPart& ring = work_[segment.feature].parts[segment.part];
  const uint32_t n = uint32_t(ring.size() - 1);
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    if (v.feature != segment.feature || v.part != segment.part) return false;
    const WorkVertex& at = ring[v.index];
    const auto within = [&](uint32_t s) { return DistanceToSegment(ring[s], ring[s + 1], at.x, at.y) <= tolerance_; };
    // Whether the ring comes back to the tip's far corner `far` at the vertex on the other side
    // (`beside`), and was given narrower than the tolerance at the vertex (GivenNarrowAt, by the
    // tip's near corner `near`).
    const auto looped = [&](uint32_t far, uint32_t beside, uint32_t near) {
      return ring[far].x == ring[beside].x && ring[far].y == ring[beside].y &&
             GivenNarrowAt(std::span<const Place>(&v, 1), v, RingPlace{ring[near].x, ring[near].y});
    };
    // Whether the segment's end `end` (next to the tip) lies within the tolerance of the line from
    // its other end `other` to the vertex: the ring's segment into the place once the loop parts.
    const auto rejoins = [&](uint32_t end, uint32_t other) {
      return DistanceToSegment(ring[other], at, ring[end].x, ring[end].y) <= tolerance_;
    };
    const uint32_t i = v.index;
    return (segment.index == StepRound(i, 2, n) &&
            (within(NextRound(i, n)) || rejoins(StepRound(i, 2, n), StepRound(i, 3, n))) &&
            !looped(StepRound(i, 2, n), PreviousRound(i, n), NextRound(i, n))) ||
           (segment.index == StepRound(i, -3, n) &&
            (within(StepRound(i, -2, n)) || rejoins(StepRound(i, -2, n), segment.index)) &&
            !looped(StepRound(i, -2, n), NextRound(i, n), PreviousRound(i, n)));
  });
}

bool Integrator::KeptOffAtTip(std::span<const Place> group, const Place& segment) const {
  const uint32_t n = uint32_t(work_[segment.feature].parts[segment.part].size() - 1);
  const bool pinches = std::all_of(group.begin(), group.end(), [&](const Place& v) {
    return work_[v.feature].input->shape == IntegrationShape::kPolygon;
  });
  const auto keepsOff = [&](const Place& v) {
    const std::span<const Place> one(&v, 1);
    return NextButOne(one, segment, n) || (pinches && PinchesTip(one, segment));
  };
  if (std::none_of(group.begin(), group.end(), keepsOff)) return false;
  if (!settling_) return true;
  return std::none_of(group.begin(), group.end(), [&](const Place& u) {
    return u.feature == segment.feature && u.part == segment.part && !keepsOff(u) &&
           std::none_of(group.begin(), group.end(), [&](const Place& v) {
             return keepsOff(v) && (StepRound(u.index, 2, n) == v.index || StepRound(v.index, 2, n) == u.index);
           });
  });
}

bool Integrator::RingKeepsOff(const Place& segment, double x, double y, double reach) const {
  if (work_[segment.feature].input->shape != IntegrationShape::kPolygon) return false;
  const WorkPart& ring = work_[segment.feature].parts[segment.part];
  const uint32_t n = uint32_t(ring.size() - 1);
  const WorkVertex &before = ring[PreviousRound(segment.index, n)], &after = ring[StepRound(segment.index, 2, n)];
  const WorkVertex &start = ring[segment.index], &end = ring[segment.index + 1];
  return (before.x == x && before.y == y && Distance(x, y, start.x, start.y) > reach) ||
         (after.x == x && after.y == y && Distance(x, y, end.x, end.y) > reach);
}

bool Integrator::FartherAlong(std::span<const Place> group, const Place& segment, double x, double y) const {
  const WorkVertex &a = At(segment), &b = At({segment.feature, segment.part, segment.index + 1});
  // Whether `far` lies within the tolerance of the segment from `end` to `to`.
  const auto within = [&](const WorkVertex& end, const WorkVertex& to, const WorkVertex& far) {
    return DistanceToSegment(end, to, far.x, far.y) <= tolerance_;
  };
  // Whether the place lies farther from `end` than `far` does, the far end of the segment.
  const auto farther = [&](const WorkVertex& end, const WorkVertex& far) {
    const double place = Distance(x, y, end.x, end.y), other = Distance(far.x, far.y, end.x, end.y);
    return place > other || (place == other && std::pair(x, y) > std::pair(far.x, far.y));
  };
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    const WorkPart& part = work_[v.feature].parts[v.part];
    const bool ring = work_[v.feature].input->shape == IntegrationShape::kPolygon;
    const uint32_t n = uint32_t(part.size() - 1);
    for (const int step : {-1, 1}) {
      uint32_t k;
      if (ring) k = StepRound(v.index, step, n);
      else if ((step < 0 && v.index == 0) || (step > 0 && v.index + 1 >= part.size())) continue;
      else k = v.index + uint32_t(step);
      const WorkVertex& next = part[k];
      for (const auto& [end, far] : {std::pair(&a, &b), std::pair(&b, &a)})
        if (SameXY(next, *end) && within(*end, part[v.index], *far) && farther(*end, *far)) return true;
    }
    return false;
  });
}

// Whether `segment` belongs to a feature of a vertex of `group`.
bool OfTheGroup(std::span<const Place> group, const Place& segment) {
  return std::any_of(group.begin(), group.end(), [&](const Place& v) { return v.feature == segment.feature; });
}

Integrator::PlaceGroups Integrator::GroupsByPlace(const std::vector<Line>& lines) {
  // Vertices at one place move together, so that points already shared stay shared: sorted by place
  // (in their own order within one), each run of one place is a group.
  // (Their places are sorted with their positions beside them, not looked up at each comparison.)
  PlaceGroups groups;
  const std::vector<Place> vertices = Vertices();
  std::vector<std::tuple<double, double, uint32_t>> sorted;
  sorted.reserve(vertices.size());
  for (uint32_t k = 0; k < vertices.size(); ++k) sorted.emplace_back(At(vertices[k]).x, At(vertices[k]).y, k);
  std::sort(sorted.begin(), sorted.end());
  groups.vertices.reserve(vertices.size());
  for (const auto& [x, y, k] : sorted) {
    if (groups.vertices.empty() || x != groups.places.back()[0] || y != groups.places.back()[1]) {
      groups.starts.push_back(groups.vertices.size());
      groups.places.push_back({x, y, x, y});
    }
    groups.vertices.push_back(vertices[k]);
  }
  // The segments that may reach the vertices or where they meet the nearest (within the tolerance
  // of them, and snapped onto the grid), in their order: long segments side by side (the spokes of
  // a fan far from its centre) have boxes holding the place by the hundred and lines far off.
  const double reach = 2 * tolerance_ + (grid_.units > 0 ? 1 / grid_.units : 0);
  groups.reaching = reaching_.Find(groups.places, lines, [&](const Line& p, const Line& l) {
    return !SurelyFartherFromLine(l[0], l[1], l[2], l[3], p[0], p[1], reach);
  });
  return groups;
}

void Integrator::SnapVerticesToSegments(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                        Insertions& found, std::vector<Move>& moves) {
  const PlaceGroups groups = GroupsByPlace(lines);
  for (size_t g = 0; g < groups.starts.size(); ++g) {
    const double x = groups.places[g][0], y = groups.places[g][1];
    const std::span<const uint32_t> near = groups.reaching[g];
    const std::span<const Place> group = groups.Group(g);
    bool anchored = false;
    int32_t rank = INT32_MIN;
    for (const Place& p : group) {
      anchored = anchored || At(p).anchored;
      rank = std::max(rank, work_[p.feature].input->xyRankWeight);
    }
    size_t nearest = segments.size();
    double nearestDistance = HUGE_VAL, nearestX = 0, nearestY = 0;
    for (size_t s : near) {
      double px, py, d;
      if (!Reaches(group, segments[s], x, y, px, py, d) || d >= nearestDistance) continue;
      // A path's vertex folds onto its own next but one segment: the segment cracks at the vertex's
      // place, which stays (moved onto the segment, it would step from one near copy of the segment
      // to the next, pass after pass), once for its source segment (three places each within the
      // tolerance of the segment between the other two would crack it pass after pass).
      if (FoldsOnto(group, segments[s]) && PutOnItsSource(segments[s], x, y)) {
        foldLeft_ = true;
        continue;
      }
      nearest = s, nearestDistance = d, nearestX = px, nearestY = py;
    }
    if (nearest == segments.size()) continue;
    const Place& segment = segments[nearest];
    const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
    Insertion on;
    if (!PointOnSegment(a, b, nearestX, nearestY, on.t, on.vertex)) continue;
    // The vertices and the segment meet at one place: the vertices' own when they hold their place
    // (a fold, an anchor among them, a higher rank weight, or a ring of theirs that would fold onto
    // the segment where it is wider than the tolerance) or may not go to the segment's point, else
    // the segment's point; not at all where the segment may not take their place either. A tooth of
    // a ring along the segment whose vertices all lie within the tolerance of it keeps its width so:
    // moved onto the segment, its corners would meet and fold it into a spike that goes where the
    // polygon is made simple. Left off the segment, they would stay within the tolerance of it, a
    // near miss; held, they stay where they stand and the segment bends through each, within the
    // tolerance of where it lay (its own rank weight not above theirs), and the ring stays as valid
    // as it was.
    const int32_t segmentRank = work_[segment.feature].input->xyRankWeight;
    const bool folds = FoldsOnto(group, segment);
    if (folds) FirstOnItsSource(segment, x, y);
    const bool hold = folds || anchored || rank > segmentRank || !GroupAdmits(group, on.vertex.x, on.vertex.y) ||
                      (rank == segmentRank && FoldsRingWider(group, segment));
    if (hold && !SegmentAdmits(segment, x, y)) {
      // Neither may take the other's place: both go to one that both admit, if there is one.
      double tx = on.vertex.x, ty = on.vertex.y;
      if (anchored || !Reconcile(group, &segment, tx, ty)) {
        stuck_ = true;
        continue;
      }
      on.vertex.x = tx, on.vertex.y = ty;
      for (const Place& p : group) moves.push_back({p, tx, ty});
    } else if (hold) {
      on.vertex.x = x, on.vertex.y = y;
    } else if (on.vertex.x != x || on.vertex.y != y) {
      for (const Place& p : group) moves.push_back({p, on.vertex.x, on.vertex.y});
    }
    const size_t taken = found.size();
    found.emplace_back(segment, on);
    // The other features' segments within the tolerance of the meeting place gain it in the same
    // pass: met one segment a pass, a stack of near copies takes a pass per copy to settle. (The
    // feature's own stay with the nearest: a path zig-zagging within the tolerance would gain the
    // place on every leg at once; and so does a segment next to one gaining it: through one place,
    // the corner they share would stand out as a spike.) Nearest first, so that of two segments
    // sharing a corner the nearer gains it: gained by the farther, the place bent it onto the
    // nearer where it lies on it, and the corner folded into a spike all the same.
    std::vector<std::tuple<double, size_t, double, double>> reached;
    for (size_t s : near) {
      double px, py, d;
      if (s != nearest && !OfTheGroup(group, segments[s]) &&
          Reaches(group, segments[s], on.vertex.x, on.vertex.y, px, py, d))
        reached.emplace_back(d, s, px, py);
    }
    std::sort(reached.begin(), reached.end());
    for (const auto& [d, s, px, py] : reached) {
      Insertion also;
      if (NextToTaken(std::span(found).subspan(taken), segments[s])) continue;
      const WorkVertex a = At(segments[s]), b = At({segments[s].feature, segments[s].part, segments[s].index + 1});
      if (!PointOnSegment(a, b, px, py, also.t, also.vertex) || !SegmentAdmits(segments[s], on.vertex.x, on.vertex.y))
        continue;
      also.vertex.x = on.vertex.x, also.vertex.y = on.vertex.y;
      found.emplace_back(segments[s], also);
    }
  }
}

bool Integrator::Reaches(std::span<const Place> group, const Place& segment, double x, double y, double& px,
                         double& py, double& distance) {
  const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
  if (Distance(x, y, a.x, a.y) <= tolerance_ || Distance(x, y, b.x, b.y) <= tolerance_) return false;
  const bool rings = work_[segment.feature].input->shape == IntegrationShape::kPolygon;
  if (rings && KeptOffAtTip(group, segment)) return false;
  std::tie(px, py) = Foot(a, b, x, y);
  distance = Distance(x, y, px, py);
  if (distance <= tolerance_) return true;
  // Also the distance as GEOS reckons it (between the ends by the cross product, exact for places on
  // the grid far more often than by the rounded foot): a vertex at just the tolerance of a segment,
  // put beyond it by the foot's rounding, was left as a near miss. (`distance` stays the foot's,
  // which orders the segments a vertex reaches.)
  return DistanceToSegment(a, b, x, y) <= tolerance_;
}

bool Integrator::NextToTaken(std::span<const std::pair<Place, Insertion>> taken, const Place& segment,
                             std::optional<std::pair<double, double>> at) const {
  return std::any_of(taken.begin(), taken.end(), [&](const auto& put) {
    if (!Neighbours(put.first, segment)) return false;
    if (!at) return true;
    const bool segmentLater = put.first.index + 1 == segment.index || (segment.index == 0 && put.first.index != 1);
    const Place& later = segmentLater ? segment : put.first;
    const Place& earlier = segmentLater ? put.first : segment;
    const WorkVertex& shared = At(later);
    const WorkVertex &next = At({later.feature, later.part, later.index + 1}),
                     &previous = At(earlier), &end = At({earlier.feature, earlier.part, earlier.index + 1});
    if (OneSide(shared, next, previous, end, shared.x, shared.y, at->first, at->second)) return true;
    // Also where it holds for the input segments the two stand for, meeting at the input corner the
    // shared vertex stands for: a corner and its neighbours a cluster moved within the tolerance of
    // their inputs keep the rule they had.
    return InputOneSide(later, At(earlier).source, at->first, at->second);
  });
}

bool Integrator::OneSide(const WorkVertex& a, const WorkVertex& b, const WorkVertex& c, const WorkVertex& d, double cx,
                         double cy, double px, double py) const {
  const auto [sx, sy] = Foot(a, b, px, py);
  const auto [ox, oy] = Foot(c, d, px, py);
  return Distance(sx, sy, ox, oy) > tolerance_ || Piece{0, sx, sy, ox, oy}.DistanceTo(cx, cy) <= tolerance_;
}

bool Integrator::InputOneSide(const Place& shared, int32_t before, double px, double py) const {
  const WorkVertex& vertex = At(shared);
  if (vertex.home < 0 || vertex.source < 0 || before < 0) return false;
  const std::vector<IntegrationVertex>& inputs = work_[shared.feature].inputs;
  const auto input = [&](int32_t k) {
    const IntegrationVertex& v = inputs[size_t(k)];
    return WorkVertex{v.x, v.y, v.z, v.m, -1, false, -1};
  };
  const WorkVertex corner = input(vertex.source), end = input(before + 1);
  return SameXY(corner, end) &&
         OneSide(corner, input(vertex.source + 1), input(before), end, corner.x, corner.y, px, py);
}

bool Integrator::Insert(Insertions& found) {
  bool inserted = false;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // From the last segment of each part to the first, so that the indexes still to visit hold.
  for (size_t stop = found.size(), start = stop; stop > 0; stop = start) {
    const Place segment = found[stop - 1].first;
    while (start > 0 && !(found[start - 1].first < segment)) --start;
    WorkPart& part = work_[segment.feature].parts[segment.part];
    const uint32_t i = segment.index;
    std::vector<Insertion> list;
    list.reserve(stop - start);
    for (size_t k = start; k < stop; ++k) list.push_back(found[k].second);
    std::sort(list.begin(), list.end(), [](const Insertion& a, const Insertion& b) { return a.t < b.t; });
    std::vector<WorkVertex> add;
    for (const Insertion& n : list) {
      if (SameXY(n.vertex, part[i]) || SameXY(n.vertex, part[i + 1])) continue;
      if (std::any_of(add.begin(), add.end(), [&](const WorkVertex& v) { return SameXY(v, n.vertex); })) continue;
      add.push_back(n.vertex);
    }
    if (add.empty()) continue;
    part.insert(part.begin() + i + 1, add.begin(), add.end());
    changed_[segment.feature] = true;
    inserted = true;
  }
  return inserted;
}

// Segments that cross gain the crossing; a vertex within the tolerance of a segment meets it. True
// when a vertex was put in or moved.
std::vector<Line> Integrator::LinesOf(const std::vector<Place>& segments) {
  std::vector<Line> lines;
  lines.reserve(segments.size());
  for (const Place& s : segments) {
    const WorkVertex a = At(s), b = At({s.feature, s.part, s.index + 1});
    lines.push_back({a.x, a.y, b.x, b.y});
  }
  return lines;
}

bool Integrator::Crack() {
  foldLeft_ = false;
  const std::vector<Place> segments = Segments();
  const std::vector<Line> lines = LinesOf(segments);
  Insertions found;
  std::vector<Move> moves;
  FindCrossings(segments, lines, found);
  SnapVerticesToSegments(segments, lines, found, moves);
  for (const Move& move : moves) {
    At(move.vertex).x = move.x, At(move.vertex).y = move.y;
    changed_[move.vertex.feature] = true;
  }
  CloseRings();
  const bool inserted = Insert(found);
  return inserted || !moves.empty();
}

// Moves the members of one cluster together: onto the nearest anchor when the cluster holds anchors,
// else onto `onto` where given (the place near a corner that OntoCorner found), else onto the
// weighted mean of the members of the highest rank weight, snapped. True when one moved.
bool Integrator::MergeCluster(const std::vector<Place>& members, const std::vector<Place>& apart,
                              const std::optional<std::pair<double, double>>& onto) {
  std::vector<WorkVertex> anchors;
  int32_t top = INT32_MIN;
  for (const Place& p : members) {
    if (At(p).anchored) anchors.push_back(At(p));
    top = std::max(top, work_[p.feature].input->xyRankWeight);
  }
  double tx = 0, ty = 0;
  if (anchors.empty()) {
    double sx = 0, sy = 0, sw = 0, px = 0, py = 0, n = 0;
    for (const Place& p : members) {
      if (work_[p.feature].input->xyRankWeight != top) continue;
      const double w = work_[p.feature].input->weight;
      sx += w * At(p).x, sy += w * At(p).y, sw += w;
      px += At(p).x, py += At(p).y, n += 1;
    }
    tx = grid_.SnapX(sw > 0 ? sx / sw : px / n);
    ty = grid_.SnapY(sw > 0 ? sy / sw : py / n);
    if (onto) tx = onto->first, ty = onto->second;
    else KeepApart(members, apart, top, tx, ty);
    // Clusters drifting in a chain gather members that no one place keeps within reach of their
    // input: the passes that move each vertex once from where it was take over.
    if (!Reconcile(members, nullptr, tx, ty)) {
      stuck_ = true;
      return false;
    }
  }
  bool moved = false;
  for (const Place& p : members) {
    WorkVertex& v = At(p);
    if (v.anchored) continue;
    if (!anchors.empty()) {
      const auto nearest =
          std::min_element(anchors.begin(), anchors.end(), [&](const WorkVertex& a, const WorkVertex& b) {
            return Distance(a.x, a.y, v.x, v.y) < Distance(b.x, b.y, v.x, v.y);
          });
      tx = nearest->x, ty = nearest->y;
    }
    if ((v.x == tx && v.y == ty) || !Admits(p.feature, v, tx, ty)) continue;
    v.x = tx, v.y = ty;
    changed_[p.feature] = true;
    moved = true;
  }
  return moved;
}

void Integrator::FarRingNeighbours(const Place& p, std::vector<Place>& out) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  if (work_[p.feature].input->shape != IntegrationShape::kPolygon || ring.size() < 4) return;
  const uint32_t n = uint32_t(ring.size() - 1);
  for (const uint32_t index : {PreviousRound(p.index, n), NextRound(p.index, n)}) {
    const Place neighbour{p.feature, p.part, index};
    if (Distance(At(neighbour).x, At(neighbour).y, At(p).x, At(p).y) > tolerance_) out.push_back(neighbour);
  }
}

bool Integrator::KeepApart(const std::vector<Place>& members, std::vector<Place> apart, int32_t top, double& x,
                           double& y, std::vector<Place>* unadmitting) const {
  for (const Place& p : members) FarRingNeighbours(p, apart);
  const auto keepsApart = [&](double px, double py) {
    return std::none_of(apart.begin(), apart.end(),
                        [&](const Place& p) { return Distance(At(p).x, At(p).y, px, py) <= tolerance_; });
  };
  if (keepsApart(x, y)) return true;
  const auto nearestKeepingApart = [&](bool admitted) {
    const Place* best = nullptr;
    double nearest = HUGE_VAL;
    for (const Place& p : members) {
      const WorkVertex& v = At(p);
      const double d = Distance(v.x, v.y, x, y);
      if (work_[p.feature].input->xyRankWeight != top || d >= nearest || !keepsApart(v.x, v.y) ||
          (admitted && !GroupAdmits(members, v.x, v.y)))
        continue;
      best = &p, nearest = d;
    }
    return best;
  };
  const Place* best = nearestKeepingApart(true);
  if (!best && unadmitting) {
    best = nearestKeepingApart(false);
    if (best)
      for (const Place& p : members)
        if (!Admits(p.feature, At(p), At(*best).x, At(*best).y)) unadmitting->push_back(p);
  }
  if (best) x = At(*best).x, y = At(*best).y;
  return best;
}

// Vertices within the tolerance merge. Clusters grow from seeds taken anchors first, then by rank
// weight, then in input order; a seed gathers the vertices not yet taken within the tolerance of it.
// True when a vertex moved.
bool Integrator::Cluster() {
  bool moved = false;
  std::vector<std::vector<Place>> apart;
  std::vector<std::optional<std::pair<double, double>>> places;
  const std::vector<std::vector<Place>> clusters = Clusters(nullptr, &apart, &places);
  for (size_t c = 0; c < clusters.size(); ++c)
    if (MergeCluster(clusters[c], apart[c], places[c])) moved = true;
  CloseRings();
  return moved;
}

std::vector<std::vector<Place>> Integrator::Clusters(std::vector<Place>* seeds, std::vector<std::vector<Place>>* apart,
                                                     std::vector<std::optional<std::pair<double, double>>>* places) {
  const std::vector<Place> vertices = Vertices();
  std::vector<Box> boxes;
  boxes.reserve(vertices.size());
  for (const Place& v : vertices) boxes.push_back({At(v).x, At(v).y, At(v).x, At(v).y});
  const BoxIndex index(boxes);
  // Seeds in order: anchors first, then by rank weight, then as the vertices come (sorted on keys
  // made once; the boxes hold the vertices' places).
  std::vector<std::tuple<bool, int64_t, size_t>> order;
  order.reserve(vertices.size());
  for (size_t k = 0; k < vertices.size(); ++k)
    order.emplace_back(!At(vertices[k]).anchored, -int64_t(work_[vertices[k].feature].input->xyRankWeight), k);
  std::sort(order.begin(), order.end());
  std::vector<bool> taken(vertices.size(), false);
  std::vector<size_t> near;
  std::vector<std::vector<Place>> clusters;
  for (const auto& [unanchored, rank, seed] : order) {
    if (taken[seed]) continue;
    const Box& s = boxes[seed];
    near.clear();
    index.Visit({s.xmin - tolerance_, s.ymin - tolerance_, s.xmin + tolerance_, s.ymin + tolerance_}, [&](size_t o) {
      if (!taken[o] && Distance(s.xmin, s.ymin, boxes[o].xmin, boxes[o].ymin) <= tolerance_) near.push_back(o);
    });
    const WorkVertex seedVertex = At(vertices[seed]);
    double x = seedVertex.x, y = seedVertex.y;
    // What the place keeps beyond the tolerance of: the vertices left out, and where no later pass
    // merges again (Settle), the vertices not taken around the members, which stay apart too. In the
    // passes that merge again, the two sides of a corner stay apart only where a place keeps beyond
    // the tolerance of the one left out: gathered back, a ring left without area would be left out
    // whole, within the tolerance of the place.
    std::vector<Place> left, members, keptApart, unadmitting;
    std::optional<std::pair<double, double>> onto;
    const std::vector<size_t> within = near;
    for (const bool corners : {!seeds, false}) {
      near = within;
      if (apart && !seedVertex.anchored) left = KeepRingsApart(vertices, seedVertex, corners, near, members);
      keptApart = left;
      if (seeds && !left.empty()) NotTakenAround(vertices, boxes, index, taken, seed, keptApart);
      if (left.empty() ||
          KeepApart(members, keptApart, work_[vertices[seed].feature].input->xyRankWeight, x, y, &unadmitting))
        break;
      // No place keeps the two sides of a corner apart: the tip they narrow collapses into its corner
      // where it may, rather than folding into a spike.
      if (corners && OntoCorner(vertices, taken, members, left, near, x, y)) {
        keptApart.clear();
        onto = {x, y};
        break;
      }
      // Nor where the moves brought the two sides of a tip wider than the tolerance in the input
      // within it of each other and of another's vertices: gathered, they would fold the tip all the
      // same; the passes that move each vertex once from its input take over.
      if (corners && FoldsWideInputTip(members, left, x, y)) stuck_ = true;
      if (corners) continue;
      // In the restart, where gathering them all would leave a ring without area, a member's place
      // may keep apart what the cluster left out once the cluster gathers the vertices not taken
      // around that place too.
      if (seeds && LeavesARingWithoutArea(vertices, x, y, near, left) &&
          GatherAroundMember(vertices, boxes, index, taken, seed, left, near, keptApart))
        break;
      // No place keeps the rings' widths (a seed of a higher rank weight holds its own, within the
      // tolerance of both): the cluster gathers them all, but in the passes that merge again a ring
      // that would be left without area, which it leaves out whole.
      GatherRings(vertices, !seeds, x, y, near, left);
      keptApart = left;
      break;
    }
    for (const Place& p : unadmitting) near.erase(std::find(near.begin(), near.end(), IndexOf(vertices, p)));
    for (size_t o : near) taken[o] = true;
    if (near.size() < 2) continue;
    std::sort(near.begin(), near.end());  // members in the vertices' order
    members.clear();
    for (size_t o : near) members.push_back(vertices[o]);
    clusters.push_back(std::move(members));
    if (seeds) seeds->push_back(vertices[seed]);
    if (apart) apart->push_back(std::move(keptApart));
    if (places) places->push_back(onto);
  }
  return clusters;
}

void Integrator::NotTakenAround(const std::vector<Place>& vertices, const std::vector<Box>& boxes,
                                const BoxIndex& index, const std::vector<bool>& taken, size_t seed,
                                std::vector<Place>& around) const {
  const Box& s = boxes[seed];
  const double reach = 2 * tolerance_;
  index.Visit({s.xmin - reach, s.ymin - reach, s.xmin + reach, s.ymin + reach}, [&](size_t o) {
    const double d = Distance(s.xmin, s.ymin, boxes[o].xmin, boxes[o].ymin);
    if (!taken[o] && d > tolerance_ && d <= reach) around.push_back(vertices[o]);
  });
}

bool Integrator::GatherAroundMember(const std::vector<Place>& vertices, const std::vector<Box>& boxes,
                                    const BoxIndex& index, const std::vector<bool>& taken, size_t seed,
                                    const std::vector<Place>& left, std::vector<size_t>& near,
                                    std::vector<Place>& keptApart) const {
  const int32_t top = work_[vertices[seed].feature].input->xyRankWeight;
  std::vector<size_t> order = near;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return Distance(boxes[seed].xmin, boxes[seed].ymin, boxes[a].xmin, boxes[a].ymin) <
           Distance(boxes[seed].xmin, boxes[seed].ymin, boxes[b].xmin, boxes[b].ymin);
  });
  for (const size_t m : order) {
    if (work_[vertices[m].feature].input->xyRankWeight != top) continue;
    const double x = boxes[m].xmin, y = boxes[m].ymin;
    std::vector<size_t> gathered = near;
    index.Visit({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t o) {
      if (!taken[o] && Distance(x, y, boxes[o].xmin, boxes[o].ymin) <= tolerance_ &&
          std::find(gathered.begin(), gathered.end(), o) == gathered.end())
        gathered.push_back(o);
    });
    std::vector<Place> group, away = left;
    for (const size_t o : gathered) group.push_back(vertices[o]);
    for (const Place& p : group) FarRingNeighbours(p, away);
    const auto within = [&](const Place& p) { return Distance(At(p).x, At(p).y, x, y) <= tolerance_; };
    const auto ringApart = [&](const Place& p) {
      return std::any_of(group.begin(), group.end(), [&](const Place& q) { return RingApart(q, p, false); });
    };
    if (std::any_of(away.begin(), away.end(), within) || std::any_of(group.begin(), group.end(), ringApart) ||
        !GroupAdmits(group, x, y))
      continue;
    near.swap(gathered);
    std::erase_if(keptApart, [&](const Place& p) { return std::find(group.begin(), group.end(), p) != group.end(); });
    return true;
  }
  return false;
}

std::vector<Place> Integrator::KeepRingsApart(const std::vector<Place>& vertices, const WorkVertex& seed,
                                              bool corners, std::vector<size_t>& near,
                                              std::vector<Place>& kept) const {
  std::stable_sort(near.begin(), near.end(), [&](size_t a, size_t b) {
    return Distance(seed.x, seed.y, At(vertices[a]).x, At(vertices[a]).y) <
           Distance(seed.x, seed.y, At(vertices[b]).x, At(vertices[b]).y);
  });
  std::vector<Place> left;
  std::vector<size_t> keptNear;
  kept.clear();
  for (size_t o : near) {
    const Place& p = vertices[o];
    const bool apart = work_[p.feature].input->shape == IntegrationShape::kPolygon &&
                       std::any_of(kept.begin(), kept.end(), [&](const Place& q) { return RingApart(q, p, corners); });
    if (apart) {
      left.push_back(p);
    } else {
      kept.push_back(p);
      keptNear.push_back(o);
    }
  }
  if (!left.empty()) near = std::move(keptNear);
  return left;
}

bool Integrator::RingApart(const Place& a, const Place& b, bool corners) const {
  if (a.feature != b.feature || a.part != b.part) return false;
  return Distance(At(a).x, At(a).y, At(b).x, At(b).y) > tolerance_ || (corners && CornerBetween(a, b));
}

std::optional<Place> Integrator::CornerBetween(const Place& a, const Place& b) const {
  const uint32_t n = uint32_t(work_[a.feature].parts[a.part].size() - 1);
  if (a.feature != b.feature || a.part != b.part || n < 3) return std::nullopt;
  const auto beyond = [&](const Place& p, const Place& q) {
    return Distance(At(p).x, At(p).y, At(q).x, At(q).y) > tolerance_;
  };
  for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    const Place corner{a.feature, a.part, NextRound(from.index, n)};
    if (StepRound(from.index, 2, n) == to.index && beyond(corner, a) && beyond(corner, b)) return corner;
  }
  return std::nullopt;
}

bool Integrator::FoldsWideInputTip(const std::vector<Place>& members, const std::vector<Place>& left, double x,
                                   double y) const {
  const auto inputsApart = [&](const Place& a, const Place& b) {
    const WorkVertex &va = At(a), &vb = At(b);
    if (va.home < 0 || vb.home < 0) return false;
    const std::vector<IntegrationVertex>& inputs = work_[a.feature].inputs;
    for (int32_t h : homes_[size_t(va.home)])
      for (int32_t k : homes_[size_t(vb.home)])
        if (Distance(inputs[size_t(h)].x, inputs[size_t(h)].y, inputs[size_t(k)].x, inputs[size_t(k)].y) <= tolerance_)
          return false;
    return true;
  };
  for (const Place& l : left)
    for (const Place& m : members) {
      if (!CornerBetween(m, l) || !inputsApart(m, l)) continue;
      std::vector<Place> gathered, others;
      for (const std::vector<Place>* places : {&members, &left})
        for (const Place& p : *places) (p.feature == m.feature && p.part == m.part ? gathered : others).push_back(p);
      return !others.empty() && KeepsArea(gathered, x, y);
    }
  return false;
}

bool Integrator::OntoCorner(const std::vector<Place>& vertices, const std::vector<bool>& taken,
                            const std::vector<Place>& members, const std::vector<Place>& left,
                            std::vector<size_t>& near, double& x, double& y) const {
  // Whether the tip at `corner` between the two vertices put on its sides grew narrower than the
  // tolerance where the cluster lies by the rounding and the moves, clear of the rest of its ring.
  const auto narrowedTip = [&](const Place& corner) {
    const WorkPart& ring = work_[corner.feature].parts[corner.part];
    const uint32_t n = uint32_t(ring.size() - 1), i = corner.index;
    const WorkVertex &c = ring[i], &before = ring[PreviousRound(i, n)], &after = ring[NextRound(i, n)];
    if (before.home >= 0 || after.home >= 0 || !InputOneSide(corner, before.source, x, y)) return false;
    for (uint32_t k = 0; k < n; ++k)
      if (k != i && NextRound(k, n) != i && DistanceToSegment(ring[k], ring[k + 1], c.x, c.y) <= tolerance_) return false;
    return true;
  };
  std::vector<Place> corners;
  for (const Place& l : left)
    for (const Place& m : members) {
      const std::optional<Place> corner = CornerBetween(m, l);
      if (corner && std::find(corners.begin(), corners.end(), *corner) == corners.end() && narrowedTip(*corner))
        corners.push_back(*corner);
    }
  if (corners.empty()) return false;
  std::vector<Place> all = members;
  all.insert(all.end(), left.begin(), left.end());
  const double cx = At(corners[0]).x, cy = At(corners[0]).y;
  double px = cx, py = cy;
  if (!Reconcile(all, nullptr, px, py) || Distance(px, py, cx, cy) > tolerance_) {
    const double d = Distance(x, y, cx, cy);
    px = grid_.SnapX(cx + (x - cx) * tolerance_ / d), py = grid_.SnapY(cy + (y - cy) * tolerance_ / d);
    if (!GroupAdmits(all, px, py) || Distance(px, py, cx, cy) > tolerance_) return false;
  }
  for (const Place& c : corners)
    if (!taken[IndexOf(vertices, c)] && Distance(At(c).x, At(c).y, px, py) <= tolerance_ &&
        Admits(c.feature, At(c), px, py) && std::find(all.begin(), all.end(), c) == all.end())
      all.push_back(c);
  near.clear();
  for (const Place& p : all) near.push_back(IndexOf(vertices, p));
  x = px, y = py;
  return true;
}

void Integrator::GatherRings(const std::vector<Place>& vertices, bool keepAreas, double x, double y,
                             std::vector<size_t>& near, std::vector<Place>& left) const {
  std::vector<Place> out;
  for (size_t i = 0; i < left.size(); ++i) {
    const Place ring = left[i];
    const auto ofRing = [&](const Place& p) { return p.feature == ring.feature && p.part == ring.part; };
    if (std::any_of(left.begin(), left.begin() + i, ofRing)) continue;  // its ring done already
    std::vector<Place> gathered;
    for (size_t o : near)
      if (ofRing(vertices[o])) gathered.push_back(vertices[o]);
    for (const Place& p : left)
      if (ofRing(p)) gathered.push_back(p);
    if (!keepAreas || KeepsArea(gathered, x, y)) {
      for (const Place& p : left)
        if (ofRing(p)) near.push_back(IndexOf(vertices, p));
      continue;
    }
    out.insert(out.end(), gathered.begin(), gathered.end());
    std::erase_if(near, [&](size_t o) { return ofRing(vertices[o]); });
  }
  left.swap(out);
}

double RingArea(const WorkPart& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return sum / 2;
}

bool Integrator::KeepsArea(const std::vector<Place>& gathered, double x, double y) const {
  WorkPart ring = work_[gathered[0].feature].parts[gathered[0].part];
  for (const Place& p : gathered) ring[p.index].x = x, ring[p.index].y = y;
  ring.back() = ring.front();
  ring.erase(std::unique(ring.begin(), ring.end(), SameXY), ring.end());
  return ring.size() >= 4 && RingArea(ring) != 0;
}

// Drops vertices that repeat the one before them; the segment that started at the dropped vertex now
// starts at the one before. True when one was dropped.
bool Integrator::DropRepeats() {
  bool dropped = false;
  for (size_t index = 0; index < work_.size(); ++index) {
    WorkFeature& f = work_[index];
    if (!HasSegments(f)) continue;
    for (WorkPart& part : f.parts) {
      WorkPart kept;
      kept.reserve(part.size());
      for (const WorkVertex& v : part) {
        if (!kept.empty() && SameXY(kept.back(), v)) {
          kept.back().source = v.source;
          TakeHomes(kept.back(), v);
          changed_[index] = true;
          dropped = true;
          continue;
        }
        kept.push_back(v);
      }
      part.swap(kept);
    }
  }
  return dropped;
}

size_t Integrator::VertexCount() const {
  size_t count = 0;
  for (const WorkFeature& f : work_)
    for (const WorkPart& part : f.parts) count += part.size();
  return count;
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameParts(const std::vector<std::vector<IntegrationVertex>>& a,
               const std::vector<std::vector<IntegrationVertex>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& pa, const auto& pb) {
    return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(),
                      [](const IntegrationVertex& u, const IntegrationVertex& v) {
                        return u.x == v.x && u.y == v.y && SameValue(u.z, v.z) && SameValue(u.m, v.m);
                      });
  });
}

void Integrator::Emit(std::vector<IntegratedFeature>& integrated) const {
  integrated.clear();
  integrated.reserve(work_.size());
  for (const WorkFeature& f : work_) {
    IntegratedFeature& out = integrated.emplace_back();
    const IntegrationShape shape = f.input->shape;
    for (const WorkPart& part : f.parts) {
      if (shape == IntegrationShape::kLines && part.size() < 2) continue;
      if (shape == IntegrationShape::kPolygon && (part.size() < 4 || RingArea(part) == 0)) continue;
      auto& vertices = out.parts.emplace_back();
      vertices.reserve(part.size());
      for (const WorkVertex& v : part) vertices.push_back({v.x, v.y, v.z, v.m});
      if (shape == IntegrationShape::kPoints) continue;
      auto& sources = out.sourceSegments.emplace_back();
      for (size_t i = 0; i + 1 < part.size(); ++i) sources.push_back(part[i].source);
    }
    out.collapsed = out.parts.empty() && shape != IntegrationShape::kPoints &&
                    std::any_of(f.input->parts.begin(), f.input->parts.end(), [](const auto& p) { return !p.empty(); });
    out.changed = out.collapsed || !SameParts(out.parts, f.input->parts);
  }
}

void Integrator::AdmittedByAll(const std::vector<Place>& members, double& x, double& y) const {
  double px = x, py = y;
  if (!GroupAdmits(members, x, y) && Reconcile(members, nullptr, px, py) && Distance(px, py, x, y) <= tolerance_)
    x = px, y = py;
}

void Integrator::ClearOfThoseStaying(const std::vector<Place>& members, const WorkVertex& seed,
                                     WorkVertex& place) const {
  if (place.anchored) return;
  std::vector<Place> moving, staying;
  for (const Place& p : members) (Admits(p.feature, At(p), place.x, place.y) ? moving : staying).push_back(p);
  if (!SameXY(seed, place)) {
    std::vector<Place> neighbours;
    for (const Place& p : moving) FarRingNeighbours(p, neighbours);
    for (const Place& q : neighbours)
      if (std::find(members.begin(), members.end(), q) == members.end()) staying.push_back(q);
  }
  const auto clear = [&](double x, double y) {
    return GroupAdmits(moving, x, y) && std::none_of(staying.begin(), staying.end(), [&](const Place& q) {
             return Distance(At(q).x, At(q).y, x, y) <= tolerance_;
           });
  };
  if (moving.empty() || clear(place.x, place.y)) return;
  if (double x, y; SearchAround(grid_, 2 * bound_, place.x, place.y, clear, x, y)) place.x = x, place.y = y;
}

bool Integrator::ClusterOntoSeeds() {
  std::vector<Place> seeds;
  std::vector<std::vector<Place>> apart;
  const std::vector<std::vector<Place>> clusters = Clusters(&seeds, &apart);
  // Each onto its seed, or, where it left vertices out, the place keeping apart what it did not
  // gather (KeepApart), all found before any moves. A cluster that left none out keeps a ring's
  // width at its seed: a ring neighbour of a member within the tolerance of the seed but beyond that
  // of the member was taken by a cluster before it, whose place lies beyond the tolerance of the seed.
  std::vector<WorkVertex> places;
  for (size_t c = 0; c < clusters.size(); ++c) {
    WorkVertex& place = places.emplace_back(At(seeds[c]));
    if (!place.anchored && !apart[c].empty())
      KeepApart(clusters[c], apart[c], work_[seeds[c].feature].input->xyRankWeight, place.x, place.y);
    else if (!place.anchored) AdmittedByAll(clusters[c], place.x, place.y);
    ClearOfThoseStaying(clusters[c], At(seeds[c]), place);
  }
  bool moved = false;
  for (size_t c = 0; c < clusters.size(); ++c) {
    const WorkVertex& seed = places[c];
    for (const Place& p : clusters[c]) {
      WorkVertex& v = At(p);
      if (v.anchored || SameXY(v, seed) || !Admits(p.feature, v, seed.x, seed.y)) continue;
      v.x = seed.x, v.y = seed.y;
      changed_[p.feature] = true;
      moved = true;
    }
  }
  CloseRings();
  return moved;
}

bool Integrator::PutOnItsSource(const Place& segment, double x, double y) const {
  return putOnSource_.count({segment.feature, work_[segment.feature].parts[segment.part][segment.index].source, x, y}) > 0;
}

bool Integrator::FirstOnItsSource(const Place& segment, double x, double y) {
  return putOnSource_.insert({segment.feature, At(segment).source, x, y}).second;
}

void Integrator::PutPlacesOnSegments(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                     Insertions& found) {
  const PlaceGroups groups = GroupsByPlace(lines);
  for (size_t g = 0; g < groups.starts.size(); ++g) {
    const double x = groups.places[g][0], y = groups.places[g][1];
    const size_t taken = found.size();
    for (size_t s : groups.reaching[g]) {
      double px, py, d;
      Insertion on;
      if (!Reaches(groups.Group(g), segments[s], x, y, px, py, d)) continue;
      const WorkVertex a = At(segments[s]), b = At({segments[s].feature, segments[s].part, segments[s].index + 1});
      if (!PointOnSegment(a, b, px, py, on.t, on.vertex) || !SegmentAdmits(segments[s], x, y) ||
          FartherAlong(groups.Group(g), segments[s], x, y) ||
          NextToTaken(std::span(found).subspan(taken), segments[s], std::pair(x, y)) ||
          !FirstOnItsSource(segments[s], x, y))
        continue;
      on.vertex.x = x, on.vertex.y = y;
      found.emplace_back(segments[s], on);
    }
  }
}

void Integrator::PutNewCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                 Insertions& found) {
  // A crossing within the tolerance of a vertex is that vertex near both segments
  // (PutPlacesOnSegments); the others become places of their own, each beyond the tolerance of the
  // vertices and of the crossings taken before it.
  std::vector<Box> boxes;
  for (const WorkFeature& f : work_)
    for (const WorkPart& part : f.parts)
      for (const WorkVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
  const BoxIndex vertices(boxes);
  NearPoints taken(tolerance_);
  const auto crowded = [&](double x, double y) {
    return vertices.Any({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_},
                        [&](size_t k) { return Distance(boxes[k].xmin, boxes[k].ymin, x, y) <= tolerance_; }) ||
           taken.AnyWithin(x, y);
  };
  // Where the crossing rounds to a grid point within the tolerance of a vertex that lies beyond the
  // tolerance of the crossing itself, the nearest other corner of the grid cell around the crossing
  // takes it, if one lies beyond the tolerance of every vertex: a crossing passed over would stay
  // for the next integration to meet.
  const double step = grid_.Step();
  // In the passes that start again, a crossing that one of its segments does not admit (its ends
  // moved within the bound, the segment between them drifted beyond it) goes at the nearest point
  // toward both sources' reach that both admit, within the tolerance of the crossing and beyond the
  // tolerance of every vertex: passed over, the two rings would stay crossing with no vertex there.
  const auto towardBoth = [&](size_t s, size_t o, double x, double y, double& px, double& py) {
    if (!settling_) return false;
    double cx = px, cy = py;
    for (int round = 0; round < 4; ++round) {
      if (!Reconcile({}, &segments[s], cx, cy) || !Reconcile({}, &segments[o], cx, cy)) return false;
      if (SegmentAdmits(segments[s], cx, cy)) break;
    }
    if (!SegmentAdmits(segments[s], cx, cy) || !SegmentAdmits(segments[o], cx, cy) ||
        Distance(cx, cy, x, y) > tolerance_ || crowded(cx, cy) || !area_.Covers(cx, cy))
      return false;
    px = cx, py = cy;
    return true;
  };
  const auto placeOf = [&](size_t s, size_t o, double x, double y, double& px, double& py) {
    const auto admitted = [&](double cx, double cy) {
      return SegmentAdmits(segments[s], cx, cy) && SegmentAdmits(segments[o], cx, cy);
    };
    px = grid_.SnapX(x), py = grid_.SnapY(y);
    if (!crowded(px, py)) return admitted(px, py) || towardBoth(s, o, x, y, px, py);
    if (crowded(x, y)) return false;
    double best = std::numeric_limits<double>::infinity();
    const double sx = px, sy = py;
    for (const double cx : {sx, grid_.SnapX(sx - step), grid_.SnapX(sx + step)})
      for (const double cy : {sy, grid_.SnapY(sy - step), grid_.SnapY(sy + step)}) {
        const double d = Distance(cx, cy, x, y);
        if (d < best && std::abs(cx - x) < step && std::abs(cy - y) < step && area_.Covers(cx, cy) && !crowded(cx, cy) &&
            admitted(cx, cy))
          best = d, px = cx, py = cy;
      }
    return best < std::numeric_limits<double>::infinity();
  };
  // A path's vertex (its end or one it passes through) at a ring's vertex that keeps off the segment
  // it crosses within the tolerance of that vertex (a road ending at or passing through a corner of a
  // wedge narrower than the tolerance there, crossing its far side), where no other end near the
  // crossing takes it (AnEndTakes): the crossed segment takes the vertex's place, which folds the
  // wedge's tip into a spike, as the passes' crossing merging with the vertex does; passed over, the
  // crossing would stay for the next integration to put in and merge with the vertex, which moved
  // it. Where the wedge's own tip lies within the tolerance of the crossing, the tip meets the path
  // instead (PutPlacesOnSegments), and keeps its corner.
  const auto foldsAt = [&](const WorkVertex& e, size_t own, bool last, size_t other, double x, double y,
                           Insertion& on) {
    if (Distance(e.x, e.y, x, y) > tolerance_ || !PathKeptOff(e, segments[own], last, segments[other]))
      return false;
    const WorkVertex &a = At(segments[other]), &b = At({segments[other].feature, segments[other].part,
                                                         segments[other].index + 1});
    if (!PointOnSegment(a, b, e.x, e.y, on.t, on.vertex) || !SegmentAdmits(segments[other], e.x, e.y)) return false;
    on.vertex.x = e.x, on.vertex.y = e.y;
    return FirstOnItsSource(segments[other], e.x, e.y);
  };
  VisitCrossings(segments, lines, [&](size_t s, size_t o, const WorkVertex& a0, const WorkVertex& a1,
                                      const WorkVertex& b0, const WorkVertex& b1, double x, double y) {
    Insertion onA, onB;
    double px, py;
    if (!AnEndTakes(segments[s], segments[o], a0, a1, b0, b1, x, y)) {
      if (foldsAt(a0, s, false, o, x, y, onB) || foldsAt(a1, s, true, o, x, y, onB)) {
        found.emplace_back(segments[o], onB);
        return;
      }
      if (foldsAt(b0, o, false, s, x, y, onA) || foldsAt(b1, o, true, s, x, y, onA)) {
        found.emplace_back(segments[s], onA);
        return;
      }
    }
    if (!PointOnSegment(a0, a1, x, y, onA.t, onA.vertex) || !PointOnSegment(b0, b1, x, y, onB.t, onB.vertex) ||
        !placeOf(s, o, x, y, px, py))
      return;
    onA.vertex.x = onB.vertex.x = px, onA.vertex.y = onB.vertex.y = py;
    taken.Add(px, py);
    FirstOnItsSource(segments[s], onA.vertex.x, onA.vertex.y);
    FirstOnItsSource(segments[o], onB.vertex.x, onB.vertex.y);
    found.emplace_back(segments[s], onA);
    found.emplace_back(segments[o], onB);
  });
}

// The crossings are looked for once the places are in: a place put on a segment within the
// tolerance of it bends the segment a rounding toward the place, and two segments both leaving the
// place share that end, where before the rest of one would cross the other a little further on, at
// a small angle beyond the tolerance, and the next pass would put that crossing in, and so on along
// two lines that run within the tolerance of each other.
bool Integrator::PutOnSegments() {
  bool inserted = false;
  for (const bool crossings : {false, true}) {
    const std::vector<Place> segments = Segments();
    const std::vector<Line> lines = LinesOf(segments);
    Insertions found;
    if (crossings) PutNewCrossings(segments, lines, found);
    else PutPlacesOnSegments(segments, lines, found);
    inserted = Insert(found) || inserted;
    CloseRings();
  }
  return inserted;
}

// The places as Settle's passes left them, for MeetSegmentsOutOfReach: grouped by place and indexed,
// with what the meeting has taken, touched and decided so far.
struct Integrator::Meeting {
  Meeting(Integrator& integrator, bool betweenRings)
      : betweenRings(betweenRings),
        tolerance(integrator.tolerance_),
        segments(integrator.Segments()),
        lines(integrator.LinesOf(segments)),
        groups(integrator.GroupsByPlace(lines)),
        boxes(PlaceBoxes(groups)),
        places(boxes),
        taken(tolerance) {}

  static std::vector<Box> PlaceBoxes(const PlaceGroups& groups) {
    std::vector<Box> boxes;
    for (const Line& place : groups.places) boxes.push_back({place[0], place[1], place[0], place[1]});
    return boxes;
  }
  // The group standing at (x, y); SIZE_MAX for none.
  size_t GroupAt(double x, double y) const {
    size_t at = SIZE_MAX;
    places.Visit({x, y, x, y}, [&](size_t k) {
      if (boxes[k].xmin == x && boxes[k].ymin == y) at = k;
    });
    return at;
  }
  // Whether (x, y) lies beyond the tolerance of every place but those of the groups `moving`, and of
  // the places taken in this meeting.
  bool Apart(std::initializer_list<size_t> moving, double x, double y) const {
    return !taken.AnyWithin(x, y) &&
           !places.Any({x - tolerance, y - tolerance, x + tolerance, y + tolerance}, [&](size_t k) {
             return std::find(moving.begin(), moving.end(), k) == moving.end() &&
                    Distance(boxes[k].xmin, boxes[k].ymin, x, y) <= tolerance;
           });
  }
  // The segments whose boxes meet the tolerance's square around (x, y), by index into `segments`.
  std::vector<size_t> SegmentsNear(double x, double y) {
    if (!segmentIndex) {
      std::vector<Box> segmentBoxes;
      segmentBoxes.reserve(lines.size());
      for (const Line& l : lines)
        segmentBoxes.push_back({std::min(l[0], l[2]), std::min(l[1], l[3]), std::max(l[0], l[2]), std::max(l[1], l[3])});
      segmentIndex = std::make_unique<BoxIndex>(segmentBoxes);
    }
    return segmentIndex->Query({x - tolerance, y - tolerance, x + tolerance, y + tolerance});
  }
  // A move leaves the segments ending where it touched (the place left, the place taken, the ends of
  // the segment met) other than listed: those are looked at again in the next pass.
  bool Untouched(double x, double y) const { return touched.count({x, y}) == 0; }
  // Group g goes to (x, y), past the segment from `a` to `b`.
  void Take(size_t g, const WorkVertex& a, const WorkVertex& b, double x, double y) {
    for (const Place& p : groups.Group(g)) moves.push_back({p, x, y});
    touched.insert({{groups.places[g][0], groups.places[g][1]}, {x, y}, {a.x, a.y}, {b.x, b.y}});
    taken.Add(x, y);
  }

  bool betweenRings;  // MeetSegmentsOutOfReach's
  double tolerance;
  std::vector<Place> segments;
  std::vector<Line> lines;
  PlaceGroups groups;
  std::vector<Box> boxes;
  BoxIndex places;
  std::unique_ptr<BoxIndex> segmentIndex;  // the segments' boxes, made when first asked (SegmentsNear)
  NearPoints taken;
  std::set<std::pair<double, double>> touched;
  Insertions found;
  std::vector<Move> moves;
};

bool Integrator::MeetSegmentsOutOfReach(bool betweenRings) {
  Meeting meeting(*this, betweenRings);
  for (size_t g = 0; g < meeting.groups.starts.size(); ++g) {
    const double x = meeting.groups.places[g][0], y = meeting.groups.places[g][1];
    const std::span<const Place> group = meeting.groups.Group(g);
    const bool ringsAlone = RingsAlone(group);
    if (betweenRings && !ringsAlone) continue;
    for (size_t s : meeting.groups.reaching[g]) {
      const Line& line = meeting.lines[s];
      const Place& segment = meeting.segments[s];
      // A place of one ring alone near a segment of that ring stays as the passes left it: a tip
      // narrower than the tolerance, which moved would fold and lose its width where the ring is made
      // simple.
      double px, py, d;
      if (!meeting.Untouched(x, y) || !meeting.Untouched(line[0], line[1]) || !meeting.Untouched(line[2], line[3]) ||
          (ringsAlone && work_[segment.feature].input->shape == IntegrationShape::kPolygon) != betweenRings ||
          (betweenRings && OwnRing(group, segment)) || !Reaches(group, segment, x, y, px, py, d))
        continue;
      if (MeetSegment(meeting, g, s, px, py, d)) break;
    }
  }
  for (const Move& move : meeting.moves) {
    At(move.vertex).x = move.x, At(move.vertex).y = move.y;
    changed_[move.vertex.feature] = true;
  }
  CloseRings();
  return Insert(meeting.found) || !meeting.moves.empty();
}

bool Integrator::MeetSegment(Meeting& meeting, size_t g, size_t s, double px, double py, double d) {
  const Place& segment = meeting.segments[s];
  const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
  // First only the moves that leave no near miss, then any that the vertices admit.
  for (const bool clear : {true, false}) {
    double x = grid_.SnapX(px), y = grid_.SnapY(py);
    if (MeetOnSegment(meeting, g, s, a, b, clear, x, y) || MeetAtAnEnd(meeting, g, a, b, clear, x, y) ||
        MoveOffSegment(meeting, g, a, b, px, py, d, clear, x, y) || MeetAtBothEnds(meeting, g, a, b, clear, x, y) ||
        (clear && MoveClear(meeting, g, x, y))) {
      meeting.Take(g, a, b, x, y);
      return true;
    }
    if (clear && MoveAnEndClear(meeting, g, a, b)) return true;
  }
  return BendOff(meeting, g, s, a, b, px, py);
}

bool Integrator::MoveAnEndClear(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b) const {
  for (const WorkVertex* end : {&a, &b}) {
    const size_t r = meeting.GroupAt(end->x, end->y);
    double x, y;
    if (r == SIZE_MAX || !MoveClear(meeting, r, x, y)) continue;
    meeting.touched.insert({meeting.groups.places[g][0], meeting.groups.places[g][1]});
    meeting.Take(r, a, b, x, y);
    return true;
  }
  return false;
}

bool Integrator::BendOff(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b, double px,
                         double py) const {
  const Line& line = meeting.lines[s];
  std::vector<size_t> copies;
  for (size_t k : meeting.SegmentsNear(px, py)) {
    const Line& l = meeting.lines[k];
    if (l != line && !(l[0] == line[2] && l[1] == line[3] && l[2] == line[0] && l[3] == line[1])) continue;
    copies.push_back(k);
  }
  // Whether the halves from the ends to (x, y) keep beyond the tolerance of every place but their ends.
  const auto halvesClear = [&](double x, double y) {
    for (const Piece& half : {Piece{0, a.x, a.y, x, y}, Piece{0, x, y, b.x, b.y}})
      if (meeting.places.Any(half.Bounds(tolerance_), [&](size_t q) {
            const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1];
            return !half.HasEnd(qx, qy) && half.DistanceTo(qx, qy) <= tolerance_;
          }))
        return false;
    return true;
  };
  const auto bend = [&](double x, double y) {
    for (size_t k : copies) {
      const Place& segment = meeting.segments[k];
      Insertion on;
      PointOnSegment(At(segment), At({segment.feature, segment.part, segment.index + 1}), x, y, on.t, on.vertex);
      meeting.found.emplace_back(segment, on);
    }
    meeting.touched.insert({{meeting.groups.places[g][0], meeting.groups.places[g][1]}, {x, y}, {a.x, a.y}, {b.x, b.y}});
    meeting.taken.Add(x, y);
    return true;
  };
  const auto admitted = [&](double x, double y) {
    return std::all_of(copies.begin(), copies.end(), [&](size_t k) { return MayTake(meeting, k, x, y); });
  };
  // The copies of the segment, which take (x, y) too, pass LeavesNoNearMiss as segments that may.
  const auto clear = [&](double x, double y) {
    return area_.Covers(x, y) && meeting.Apart({}, x, y) && admitted(x, y) && LeavesNoNearMiss(meeting, {}, s, x, y) &&
           halvesClear(x, y) && BendKeepsPolygonsSimple(meeting, copies, x, y);
  };
  if (double x, y; SearchAround(grid_, 2 * bound_, px, py, clear, x, y)) return bend(x, y);
  // Else through the nearest place that stays where it is and that the copies may take.
  size_t through = SIZE_MAX;
  double nearest = std::numeric_limits<double>::infinity();
  const double reach = 2 * bound_;
  meeting.places.Visit({px - reach, py - reach, px + reach, py + reach}, [&](size_t q) {
    const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1], dq = Distance(qx, qy, px, py);
    if (q != g && dq < nearest && meeting.Untouched(qx, qy) && !(qx == a.x && qy == a.y) && !(qx == b.x && qy == b.y) &&
        area_.Covers(qx, qy) && admitted(qx, qy) && halvesClear(qx, qy) &&
        BendKeepsPolygonsSimple(meeting, copies, qx, qy))
      nearest = dq, through = q;
  });
  return through != SIZE_MAX && bend(meeting.groups.places[through][0], meeting.groups.places[through][1]);
}

bool Integrator::BendKeepsPolygonsSimple(const Meeting& meeting, const std::vector<size_t>& bent, double x,
                                         double y) const {
  std::set<uint32_t> polygons;
  for (size_t k : bent)
    if (work_[meeting.segments[k].feature].input->shape == IntegrationShape::kPolygon)
      polygons.insert(meeting.segments[k].feature);
  return std::all_of(polygons.begin(), polygons.end(), [&](uint32_t f) {
    // The polygon as it stands, and with (x, y) put on its segments that bend.
    IntegratedFeature polygon, bentPolygon;
    for (uint32_t part = 0; part < work_[f].parts.size(); ++part) {
      std::vector<IntegrationVertex>&ring = polygon.parts.emplace_back(), &bentRing = bentPolygon.parts.emplace_back();
      for (uint32_t i = 0; i < work_[f].parts[part].size(); ++i) {
        const WorkVertex& v = work_[f].parts[part][i];
        ring.push_back({v.x, v.y, v.z, v.m}), bentRing.push_back({v.x, v.y, v.z, v.m});
        if (std::any_of(bent.begin(), bent.end(), [&](size_t k) {
              const Place& p = meeting.segments[k];
              return p.feature == f && p.part == part && p.index == i;
            }))
          bentRing.push_back({x, y, v.z, v.m});
      }
    }
    return IsSimpleIntegratedPolygon(bentPolygon) || !IsSimpleIntegratedPolygon(polygon);
  });
}

bool Integrator::MayTake(const Meeting& meeting, size_t k, double x, double y) const {
  return SegmentAdmits(meeting.segments[k], x, y) && !PutOnItsSource(meeting.segments[k], x, y);
}

bool Integrator::LeavesNoNearMiss(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x,
                                  double y) const {
  const auto moves = [&](double ex, double ey) {
    return std::any_of(moving.begin(), moving.end(), [&](size_t k) {
      return meeting.groups.places[k][0] == ex && meeting.groups.places[k][1] == ey;
    });
  };
  // The segments near (x, y) that stay.
  for (size_t k : meeting.SegmentsNear(x, y)) {
    const Line& l = meeting.lines[k];
    if (k == s || (l[0] == x && l[1] == y) || (l[2] == x && l[3] == y) || moves(l[0], l[1]) || moves(l[2], l[3]) ||
        Piece{0, l[0], l[1], l[2], l[3]}.DistanceTo(x, y) > tolerance_ || MayTake(meeting, k, x, y))
      continue;
    return false;
  }
  // The segments that move along, from (x, y) to their other end, near the places that stay.
  for (size_t g : moving) {
    const double gx = meeting.groups.places[g][0], gy = meeting.groups.places[g][1];
    for (size_t k : meeting.SegmentsNear(gx, gy)) {
      const Line& l = meeting.lines[k];
      const bool fromStart = l[0] == gx && l[1] == gy;
      if (!fromStart && !(l[2] == gx && l[3] == gy)) continue;
      const Piece moved{0, x, y, fromStart ? l[2] : l[0], fromStart ? l[3] : l[1]};
      if (meeting.places.Any(moved.Bounds(tolerance_), [&](size_t q) {
            const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1];
            return !moves(qx, qy) && !moved.HasEnd(qx, qy) && moved.DistanceTo(qx, qy) <= tolerance_ &&
                   !MayTake(meeting, k, qx, qy);
          }))
        return false;
    }
  }
  return true;
}

bool Integrator::MeetOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                               bool clear, double& x, double& y) const {
  Insertion on;
  if (!Reconcile(meeting.groups.Group(g), &meeting.segments[s], x, y) || !meeting.Apart({g}, x, y) ||
      !PointOnSegment(a, b, x, y, on.t, on.vertex) || (clear && !LeavesNoNearMiss(meeting, {g}, s, x, y)))
    return false;
  on.vertex.x = x, on.vertex.y = y;
  meeting.found.emplace_back(meeting.segments[s], on);
  return true;
}

bool Integrator::GivenNarrowAt(std::span<const Place> group, const Place& p, const RingPlace& tip) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  const std::vector<std::vector<IntegrationVertex>>& given = work_[p.feature].input->parts;
  return std::any_of(group.begin(), group.end(), [&](const Place& q) {
    if (q.feature != p.feature || q.part != p.part || ring[q.index].home < 0) return false;
    const size_t n = ring.size() - 1;
    const WorkVertex &next = ring[NextRound(q.index, n)], &previous = ring[PreviousRound(q.index, n)];
    if (RingPlace{next.x, next.y} != tip && RingPlace{previous.x, previous.y} != tip) return false;
    // The input vertices it stands for, by part and index (those of the feature as first given,
    // appended after the parts' own, have no ring here).
    for (int32_t h : homes_[size_t(ring[q.index].home)]) {
      size_t k = size_t(h);
      for (const std::vector<IntegrationVertex>& part : given) {
        if (k < part.size()) {
          if (part.size() > 1 && GivenRingNarrowAt(part, k % (part.size() - 1), tolerance_)) return true;
          break;
        }
        k -= part.size();
      }
    }
    return false;
  });
}

int Integrator::SpikesOf(std::span<const Place> group, const Place& p, const std::vector<RingPlace>& places) const {
  const size_t n = places.size();
  int count = 0;
  for (size_t k = 0; n > 2 && k < n; ++k) {
    const RingPlace& before = places[PreviousRound(k, n)];
    count += before == places[NextRound(k, n)] &&
             Distance(before.first, before.second, places[k].first, places[k].second) > tolerance_ &&
             !GivenNarrowAt(group, p, places[k]);
  }
  return count;
}

std::vector<Integrator::RingPlace> Integrator::PlacesRound(std::span<const Place> group, const Place& p,
                                                           std::optional<RingPlace> moved) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  std::vector<RingPlace> round;
  for (uint32_t k = 0; k + 1 < ring.size(); ++k) {
    const bool moves = moved && std::any_of(group.begin(), group.end(), [&](const Place& q) {
      return q.feature == p.feature && q.part == p.part && q.index == k;
    });
    const RingPlace at = moves ? *moved : RingPlace{ring[k].x, ring[k].y};
    if (round.empty() || round.back() != at) round.push_back(at);
  }
  while (round.size() > 1 && round.front() == round.back()) round.pop_back();
  return round;
}

bool Integrator::FoldsATip(std::span<const Place> group, double x, double y) const {
  return std::any_of(group.begin(), group.end(), [&](const Place& p) {
    return work_[p.feature].input->shape == IntegrationShape::kPolygon &&
           SpikesOf(group, p, PlacesRound(group, p, RingPlace{x, y})) > SpikesOf(group, p, PlacesRound(group, p, {}));
  });
}

bool Integrator::MeetAtAnEnd(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, bool clear,
                             double& x, double& y) const {
  const std::span<const Place> group = meeting.groups.Group(g);
  const Line& place = meeting.groups.places[g];
  for (const WorkVertex* end : {&a, &b}) {
    const size_t r = meeting.GroupAt(end->x, end->y);
    if (r == SIZE_MAX) continue;
    const std::span<const Place> ends = meeting.groups.Group(r);
    if (meeting.betweenRings && CollapsesARing(group, ends)) continue;
    // Onto the end, where the group admits it: the vertices there stay.
    if (clear && GroupAdmits(group, end->x, end->y) && meeting.Apart({g, r}, end->x, end->y) &&
        !FoldsATip(group, end->x, end->y) &&
        LeavesNoNearMiss(meeting, {g, r}, SIZE_MAX, end->x, end->y)) {
      x = end->x, y = end->y;
      return true;
    }
    std::vector<Place> both(group.begin(), group.end());
    both.insert(both.end(), ends.begin(), ends.end());
    x = grid_.SnapX((place[0] + end->x) / 2), y = grid_.SnapY((place[1] + end->y) / 2);
    if (!Reconcile(both, nullptr, x, y) || !meeting.Apart({g, r}, x, y) ||
        FoldsATip(both, x, y) ||
        (clear && !LeavesNoNearMiss(meeting, {g, r}, SIZE_MAX, x, y)))
      continue;
    for (const Place& p : ends) meeting.moves.push_back({p, x, y});
    return true;
  }
  return false;
}

bool Integrator::MeetAtBothEnds(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, bool clear,
                                double& x, double& y) const {
  const size_t r = meeting.GroupAt(a.x, a.y), q = meeting.GroupAt(b.x, b.y);
  if (r == SIZE_MAX || q == SIZE_MAX) return false;
  const auto group = [&](size_t k) { return meeting.groups.Group(k); };
  if (meeting.betweenRings &&
      (CollapsesARing(group(g), group(r)) || CollapsesARing(group(g), group(q)) || CollapsesARing(group(r), group(q))))
    return false;
  const Line& place = meeting.groups.places[g];
  std::vector<Place> all;
  for (size_t k : {g, r, q}) all.insert(all.end(), group(k).begin(), group(k).end());
  x = grid_.SnapX((place[0] + a.x + b.x) / 3), y = grid_.SnapY((place[1] + a.y + b.y) / 3);
  if (!Reconcile(all, nullptr, x, y) || !meeting.Apart({g, r, q}, x, y) ||
      FoldsATip(all, x, y) ||
      (clear && !LeavesNoNearMiss(meeting, {g, r, q}, SIZE_MAX, x, y)))
    return false;
  for (size_t k : {r, q})
    for (const Place& p : group(k)) meeting.moves.push_back({p, x, y});
  return true;
}

bool Integrator::MoveClear(Meeting& meeting, size_t g, double& x, double& y) const {
  const Line& place = meeting.groups.places[g];
  const std::span<const Place> group = meeting.groups.Group(g);
  const bool ringsAlone = RingsAlone(group);
  const auto clear = [&](double cx, double cy) {
    return GroupAdmits(group, cx, cy) && meeting.Apart({g}, cx, cy) &&
           LeavesNoNearMiss(meeting, {g}, SIZE_MAX, cx, cy) && !(ringsAlone && FoldsATip(group, cx, cy));
  };
  return SearchAround(grid_, 2 * bound_, place[0], place[1], clear, x, y);
}

bool Integrator::MoveOffSegment(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, double px,
                                double py, double d, bool clear, double& x, double& y) const {
  if (d <= 0) return false;
  const Line& place = meeting.groups.places[g];
  const double away = (bound_ + 1e-9 * tolerance_) / d;  // beyond the tolerance once snapped
  x = grid_.SnapX(px + (place[0] - px) * away), y = grid_.SnapY(py + (place[1] - py) * away);
  return Piece{0, a.x, a.y, b.x, b.y}.DistanceTo(x, y) > tolerance_ && GroupAdmits(meeting.groups.Group(g), x, y) &&
         meeting.Apart({g}, x, y) && (!clear || LeavesNoNearMiss(meeting, {g}, SIZE_MAX, x, y));
}

// How often Settle lets MeetSegmentsOutOfReach move vertices (each time, the passes putting places
// on segments run again). A round reads the segments once and moves at most one group past each
// segment end, so places that meet at one end one after another (the places near the spokes of a
// fan, gathering at its centre) take a round each; a round that moves and puts in nothing ends the
// step sooner.
// The cap bounds the work, not what it leaves: a place no round settled stays near its segment.
constexpr int kMeetingsOutOfReach = 16;

// The places of rings alone near another ring's segments meet them once the others have (at most
// kMeetingsOutOfReach times each): what a place of a line meets first, and what it moves, is as
// when rings were left alone.
// Why it ends: after ClusterOntoSeeds no vertex moves but in MeetSegmentsOutOfReach, at most
// 2 × kMeetingsOutOfReach times, and the places where vertices stand lie beyond the tolerance of each
// other (a cluster's place is its seed, which gathered every vertex not taken within the tolerance
// of it and was taken by no seed before it, or, where it left vertices out, a member beyond the
// tolerance of every vertex not taken that it did not gather, having gathered those within the
// tolerance of it where no other place kept apart (GatherAroundMember); a new crossing is taken
// only beyond the tolerance of every vertex, and a place met out of reach, by any of its moves, or a
// vertex a segment bends off to where it stands at no place, beyond that of every place), save the
// anchors, which stay where they were, a member that stays as it does not admit its cluster's place,
// and a cluster's place moved within the tolerance of its seed to where every member admits it,
// which may come within the tolerance of another place.
// Between two meetings, every place lies within the hull of the places, as the segments do, so there
// are finitely many. A pass that changes something puts a place on the segments of a source segment
// for the first time (FirstOnItsSource), and there are finitely many such pairs. Every vertex ends
// within MoveBound of what it stands for: it moved once onto its cluster's place where it admits it,
// and then only to places that it admits (each move of a meeting checks every vertex it moves:
// GroupAdmits or Reconcile); a vertex put in lies where its source admits it (a segment bending off
// a place checks each segment it bends: SegmentAdmits).
void Integrator::Settle() {
  settling_ = true;
  MarkActive();
  ClusterOntoSeeds();
  DropRepeats();
  for (const bool betweenRings : {false, true})
    for (int meetings = 0; meetings < kMeetingsOutOfReach; ++meetings) {
      for (bool changed = true; changed;) {
        MarkActive();
        changed = PutOnSegments();
        DropRepeats();
      }
      MarkActive();
      if (!MeetSegmentsOutOfReach(betweenRings)) break;
      DropRepeats();
    }
}

// The vertices of `parts`, looked up by place: whether one lies within a bound of a place, allowing
// for the rounding of the distance as the bound's checks do (WithinBound).
class VerticesNear {
 public:
  explicit VerticesNear(const std::vector<std::vector<IntegrationVertex>>& parts)
      : boxes_(Places(parts)), index_(boxes_) {}
  bool Any(const IntegrationVertex& v, double bound) const {
    return index_.Any({v.x - bound, v.y - bound, v.x + bound, v.y + bound}, [&](size_t k) {
      return WithinBound(Distance(boxes_[k].xmin, boxes_[k].ymin, v.x, v.y), bound, v.x, v.y);
    });
  }

 private:
  static std::vector<Box> Places(const std::vector<std::vector<IntegrationVertex>>& parts) {
    std::vector<Box> boxes;
    for (const auto& part : parts)
      for (const IntegrationVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
    return boxes;
  }

  std::vector<Box> boxes_;
  BoxIndex index_;
};

// Whether every vertex that `feature` holds to has a vertex of `integrated` within `bound` of where
// it was (a collapsed feature has none to keep): every vertex of its input or, integrated again,
// every vertex of the feature as first given that its parts kept one within it. A vertex of the
// parts that stands for no such vertex (one the last integration put on a segment) may go with a
// ring left without area: held to it, the passes started again where the simplification had split
// a sliver off a ring, and the restart kept the sliver's corners within the tolerance of each other.
bool KeepsWithin(const IntegrationFeature& feature, const IntegratedFeature& integrated, double bound) {
  if (integrated.collapsed) return true;
  const VerticesNear kept(integrated.parts);
  const auto all = [&](const std::vector<std::vector<IntegrationVertex>>& parts, auto&& held) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const auto& part) { return std::all_of(part.begin(), part.end(), held); });
  };
  if (feature.first.empty()) return all(feature.parts, [&](const IntegrationVertex& v) { return kept.Any(v, bound); });
  const VerticesNear given(feature.parts);
  return all(feature.first, [&](const IntegrationVertex& v) { return !given.Any(v, bound) || kept.Any(v, bound); });
}

// Whether every feature keeps within `bound` the vertices it holds to (KeepsWithin).
bool MovesWithin(const std::vector<IntegrationFeature>& features, const std::vector<IntegratedFeature>& integrated,
                 double bound) {
  for (size_t f = 0; f < features.size(); ++f)
    if (!KeepsWithin(features[f], integrated[f], bound)) return false;
  return true;
}

// The passes of IntegrateFeatures until nothing changes; false when they pass their bounds
// (kLaterPassGrowth, kMaximumIntegrationPasses) or meet a merge or a meeting whose vertices admit
// no one place (Integrator::Stuck: clusters drifting in a chain toward each other, the vertices of
// a line dragged along a zig-zag by the crossings merging on it).
bool PassesSettle(Integrator& integrator) {
  size_t bound = 0;  // the vertices the later passes may bring the features to
  for (int pass = 0; pass < kMaximumIntegrationPasses; ++pass) {
    integrator.MarkActive();
    const bool cracked = integrator.Crack();
    const bool moved = integrator.Cluster();
    const bool dropped = integrator.DropRepeats();
    if (integrator.Stuck()) return false;
    if (!cracked && !moved && !dropped) return !integrator.FoldLeft();
    const size_t held = integrator.VertexCount();
    if (pass == 0) bound = held + kLaterPassGrowth * std::max(held, kLaterPassMinimum);
    else if (held > bound) return false;
  }
  return false;  // the last pass still changed something
}

IntegrationResult Integrate(GEOSContextHandle_t h, const std::vector<IntegrationFeature>& features,
                            const IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated) {
  Area area(h);
  for (const auto& ring : settings.area)
    if (!area.AddRing(ring)) return IntegrationResult::kInvalidInput;
  Integrator integrator(h, settings, area);
  if (!integrator.Load(features)) return IntegrationResult::kInvalidInput;
  if (PassesSettle(integrator)) {
    integrator.Emit(integrated);
    // Every move was held within the bound; checked once more, as a restart costs less than a
    // vertex written back too far.
    if (MovesWithin(features, integrated, MoveBound(settings))) return IntegrationResult::kOk;
  }
  // What the passes left is not integrated, or they met vertices that no one place keeps within
  // reach of their input: start again from the input with passes that end and move each vertex
  // once, within the tolerance.
  Integrator settling(h, settings, area);
  settling.Load(features);
  settling.Settle();
  settling.Emit(integrated);
  return IntegrationResult::kOk;
}

// For each source segment, the index of the source run holding it (-1 for none).
std::vector<int32_t> RunOfSourceSegment(const std::vector<SegmentRun>& source, const IntegratedFeature& integrated) {
  int32_t highest = -1;
  for (const auto& part : integrated.sourceSegments)
    for (int32_t s : part) highest = std::max(highest, s);
  std::vector<int32_t> runOf(size_t(highest + 1), -1);
  for (size_t r = 0; r < source.size(); ++r) {
    if (source[r].count < 1 || source[r].first < 1) continue;
    const int64_t start = int64_t(source[r].first) - 1;
    const int64_t end = std::min<int64_t>(start + source[r].count, int64_t(runOf.size()));
    for (int64_t s = start; s < end; ++s)
      if (runOf[size_t(s)] < 0) runOf[size_t(s)] = int32_t(r);
  }
  return runOf;
}

}  // namespace feature_integration_detail

std::vector<SegmentRun> CarrySegmentRuns(const std::vector<SegmentRun>& source, const IntegratedFeature& integrated) {
  const std::vector<int32_t> runOf = feature_integration_detail::RunOfSourceSegment(source, integrated);
  std::vector<SegmentRun> runs;
  int32_t partStart = 0;
  for (size_t p = 0; p < integrated.sourceSegments.size(); ++p) {
    const std::vector<int32_t>& segments = integrated.sourceSegments[p];
    int32_t previous = -1;  // the run of the segment before, within this part
    for (size_t k = 0; k < segments.size(); ++k) {
      const int32_t run = segments[k] >= 0 ? runOf[size_t(segments[k])] : -1;
      if (run >= 0 && run == previous)
        ++runs.back().count;
      else if (run >= 0)
        runs.push_back({partStart + int32_t(k) + 1, 1, source[size_t(run)].entry});
      previous = run;
    }
    partStart += int32_t(integrated.parts[p].size());
  }
  return runs;
}

IntegrationResult IntegrateFeatures(const std::vector<IntegrationFeature>& features,
                                    const IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated) {
  if (!std::isfinite(settings.tolerance) || settings.tolerance < 0) return IntegrationResult::kInvalidInput;
  try {
    feature_integration_detail::GeosContext context;
    if (!context.get()) return IntegrationResult::kGeosFailure;
    std::vector<IntegratedFeature> result;
    const IntegrationResult status = feature_integration_detail::Integrate(context.get(), features, settings, result);
    if (status == IntegrationResult::kOk) integrated.swap(result);
    return status;
  } catch (const feature_integration_detail::GeosFailed&) {
    return IntegrationResult::kGeosFailure;
  } catch (const std::bad_alloc&) {
    return IntegrationResult::kOutOfMemory;
  }
}

}  // namespace topoengine
