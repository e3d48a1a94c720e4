/*
 * Joins or parts the places and segments that still lie too near each other once the passes have
 * settled. MeetSegmentsOutOfReach takes a snapshot of all places in a Meeting, and MeetSegment
 * tries its ways in a fixed order for each place and segment, from meeting on the segment to
 * bending it away. What succeeds is only recorded, as moves and insertions, and written to the
 * vertices after the loop, so each decision reads the same unmoved coordinates. The places touched
 * so far are therefore left alone for the rest of the pass. The remaining methods judge a
 * candidate point: whether the vertices admit it, which near misses it leaves and whether it folds
 * a ring.
 */
#include "topoengine/integrator.h"

#include "topoengine/near_points.h"
#include "topoengine/simple_polygons.h"

namespace topoengine {

namespace feature_integration_detail {

// The places as Settle's passes left them, for MeetSegmentsOutOfReach: grouped by place and indexed,
// with what the meeting has taken, touched and decided so far.
struct Integrator::Meeting {
  // Members are initialised in the order they are declared, whatever the order here, and each
  // builds on the one before: lines on segments, groups on lines, boxes on groups, the index on
  // boxes. Keep that order when adding or moving a field.
  Meeting(Integrator& integrator, bool betweenRings)
      : betweenRings(betweenRings),
        tolerance(integrator.tolerance_),
        segments(integrator.Segments()),
        lines(integrator.LinesOf(segments)),
        groups(integrator.GroupsByPlace(lines)),
        boxes(groups.Boxes()),
        places(boxes),
        taken(tolerance) {}

  // Whether (x, y) lies beyond the tolerance of every place but those of the groups `moving`, and of
  // the places taken in this meeting.
  bool Apart(std::initializer_list<size_t> moving, double x, double y) const {
    // The index still shows the places as they were at the start, so points taken since are asked
    // for separately, and `moving` does not exempt those.
    return !taken.AnyWithin(x, y) &&
           !places.Any({x - tolerance, y - tolerance, x + tolerance, y + tolerance}, [&](size_t k) {
             // The query is a square, so the true distance decides: with a tolerance of 1, a place
             // 0.8 away both in x and in y is found but lies about 1.13 off and does not count.
             return std::find(moving.begin(), moving.end(), k) == moving.end() &&
                    Distance(boxes[k].xmin, boxes[k].ymin, x, y) <= tolerance;
           });
  }
  // Whether (x, y) is the place of one of the groups `moving`.
  bool Moves(std::initializer_list<size_t> moving, double x, double y) const {
    // Coordinates are compared exactly, so (x, y) must be copied from a line or group and not
    // computed again.
    return std::any_of(moving.begin(), moving.end(), [&](size_t k) {
      return groups.places[k][0] == x && groups.places[k][1] == y;
    });
  }
  // The segments whose boxes meet the tolerance's square around (x, y), by index into `segments`.
  std::vector<size_t> SegmentsNear(double x, double y) {
    // The boxes are those of the lines at the start of the meeting, and moves are not written
    // before its end, so the index stays true to `lines`. It yields candidates only: callers
    // measure the distance or compare the ends themselves.
    if (!segmentIndex) segmentIndex = std::make_unique<BoxIndex>(BoxesOf(lines));
    return segmentIndex->Query({x - tolerance, y - tolerance, x + tolerance, y + tolerance});
  }
  // A move leaves the segments ending where it touched (the place left, the place taken, the ends of
  // the segment met) other than listed: those are looked at again in the next pass.
  bool Untouched(double x, double y) const { return touched.count({x, y}) == 0; }
  // Group g goes to (x, y), past the segment from `a` to `b`.
  void Take(size_t g, const WorkVertex& a, const WorkVertex& b, double x, double y) {
    // Records moves for g alone. Where other groups go to the same point, the caller has already
    // pushed theirs (MeetAtAnEnd, MeetAtBothEnds).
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
  // Keyed by exact coordinates, of places left as well as places taken.
  std::set<std::pair<double, double>> touched;
  // Vertices to put on segments, handed to Insert once the moves are written.
  Insertions found;
  std::vector<Move> moves;
};

// Makes one pass and returns whether anything changed. The caller chooses by `betweenRings` which
// pairs are looked at, and the two choices share no pair.
bool Integrator::MeetSegmentsOutOfReach(bool betweenRings) {
  Meeting meeting(*this, betweenRings);
  for (size_t g = 0; g < meeting.groups.starts.size(); ++g) {
    const double x = meeting.groups.places[g][0], y = meeting.groups.places[g][1];
    const std::span<const Place> group = meeting.groups.Group(g);
    const bool ringsAlone = RingsAlone(group);
    // The pass between rings has no use for a group that RingsAlone turns down, since the test
    // below would refuse all its segments.
    if (betweenRings && !ringsAlone) continue;
    for (size_t s : meeting.groups.reaching[g]) {
      const Line& line = meeting.lines[s];
      const Place& segment = meeting.segments[s];
      // A place of one ring alone near a segment of that ring stays as the passes left it: a tip
      // narrower than the tolerance, which moved would fold and lose its width where the ring is made
      // simple.
      double px, py, d;
      // With betweenRings false, a group of rings alone is skipped beside a polygon's segment and
      // every other pair goes on; with true, just those pairs go on. Reaches stands last because
      // it fills px, py and d, which MeetSegment needs.
      if (!meeting.Untouched(x, y) || !meeting.Untouched(line[0], line[1]) || !meeting.Untouched(line[2], line[3]) ||
          (ringsAlone && work_[segment.feature].input->shape == IntegrationShape::kPolygon) != betweenRings ||
          (betweenRings && OwnRing(group, segment)) || !Reaches(group, segment, x, y, px, py, d))
        continue;
      // The group's place is now touched, so its other segments would be refused anyway until the
      // next pass.
      if (MeetSegment(meeting, g, s, px, py, d)) break;
    }
  }
  // Moves name their vertices by index, so they are written before Insert adds vertices to the
  // parts.
  for (const Move& move : meeting.moves) {
    At(move.vertex).x = move.x, At(move.vertex).y = move.y;
    changed_[move.vertex.feature] = true;
  }
  // The ring code here counts size() - 1 corners, taking the last vertex as a repeat of the first,
  // so rings are closed again after the moves and before the insertions.
  CloseRings();
  // Insert must stay on the left: with the operands swapped, any move would cut the expression
  // short and the insertions would be lost.
  return Insert(meeting.found) || !meeting.moves.empty();
}

// Tries the ways from the least change to the greatest and stops at the first that fits. Returns
// false with no move or insertion recorded, as each way records only once it has succeeded.
bool Integrator::MeetSegment(Meeting& meeting, size_t g, size_t s, double px, double py, double d) {
  const Place& segment = meeting.segments[s];
  const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
  // First only the moves that leave no near miss, then those that leave only near misses a later
  // meeting can join, then any that the vertices admit.
  constexpr Misses kInTurn[] = {Misses::kNone, Misses::kMeetable, Misses::kAny};
  for (const Misses misses : kInTurn) {
    // Set anew in each turn, since a way that fails can leave its own candidate in x and y.
    // MeetOnSegment starts from this point; the ways after it set their own.
    double x = grid_.SnapX(px), y = grid_.SnapY(py);
    const bool clear = misses == Misses::kNone;
    // The first way that fits wins, so the order is a ranking. MoveClear joins only the first
    // turn: it takes no `misses` and would give the same answer in later ones.
    if (MeetOnSegment(meeting, g, s, a, b, misses, x, y) || MeetAtAnEnd(meeting, g, a, b, misses, x, y) ||
        MoveOffSegment(meeting, g, a, b, px, py, d, misses, x, y) || MeetAtBothEnds(meeting, g, a, b, misses, x, y) ||
        (clear && MoveClear(meeting, g, x, y))) {
      meeting.Take(g, a, b, x, y);
      return true;
    }
    // This moves a group at the segment's end and not g, so it calls Take itself and must not be
    // followed by the Take for g.
    if (clear && MoveAnEndClear(meeting, g, a, b)) return true;
  }
  // Sliding along the segment waits until every turn above has failed, even the one that lets any
  // near miss be.
  for (const Misses misses : kInTurn) {
    if (double x, y; SlideOnSegment(meeting, g, s, a, b, px, py, misses, x, y)) {
      meeting.Take(g, a, b, x, y);
      return true;
    }
  }
  // From here on the segment itself bends, so every segment with the same two ends has to bend
  // with it.
  const std::vector<size_t> copies = CopiesOf(meeting, s, px, py);
  BetweenPoints between;
  // The first call fills `between` with admitted points and the second, laxer one reuses them.
  // Nothing in the meeting changes between the two, so they still hold.
  for (const bool clear : {true, false})
    if (MeetBetween(meeting, g, s, a, b, copies, between, clear)) return true;
  return BendOff(meeting, g, s, a, b, copies, px, py);
}

// Leaves g where it is and takes the segment away from it, by moving whichever end has a clear
// point to go to, `a` first.
bool Integrator::MoveAnEndClear(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b) const {
  for (const WorkVertex* end : {&a, &b}) {
    const size_t r = meeting.groups.GroupAt(end->x, end->y);
    double x, y;
    if (r == SIZE_MAX || !MoveClear(meeting, r, x, y)) continue;
    // Take marks the place of r, not that of g, so g's is marked here; otherwise g could be moved
    // later in this pass against a segment that is about to change.
    meeting.touched.insert({meeting.groups.places[g][0], meeting.groups.places[g][1]});
    meeting.Take(r, a, b, x, y);
    return true;
  }
  return false;
}

// Finds the segments with the same ends in either direction, s among them when (px, py) is near
// it: (0,0)-(4,0) also matches (4,0)-(0,0). If one of these bent without the others, borders that
// coincide would part.
std::vector<size_t> Integrator::CopiesOf(Meeting& meeting, size_t s, double px, double py) const {
  const Line& line = meeting.lines[s];
  std::vector<size_t> copies;
  for (size_t k : meeting.SegmentsNear(px, py)) {
    const Line& l = meeting.lines[k];
    if (l == line || (l[0] == line[2] && l[1] == line[3] && l[2] == line[0] && l[3] == line[1])) copies.push_back(k);
  }
  return copies;
}

// Group `moving` is not counted, as it leaves its place; SIZE_MAX matches no group, so then every
// place counts.
bool Integrator::HalvesClear(const Meeting& meeting, size_t moving, const WorkVertex& a, const WorkVertex& b,
                             double x, double y) const {
  return PieceClear(meeting, moving, {0, a.x, a.y, x, y}) && PieceClear(meeting, moving, {0, x, y, b.x, b.y});
}

template <typename Counts>
bool Integrator::PieceClearOf(const Meeting& meeting, const Piece& piece, Counts&& counts) const {
  // Places at the piece's own ends are exempt, and a place at exactly the tolerance is too near.
  // `counts` is asked last, just for places already found near.
  return !meeting.places.Any(piece.Bounds(tolerance_), [&](size_t q) {
    const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1];
    return !piece.HasEnd(qx, qy) && piece.DistanceTo(qx, qy) <= tolerance_ && counts(q);
  });
}

bool Integrator::PieceClear(const Meeting& meeting, size_t moving, const Piece& piece) const {
  return PieceClearOf(meeting, piece, [&](size_t q) { return q != moving; });
}

// One copy that refuses is enough to refuse the point, for the copies have to stay alike.
bool Integrator::CopiesMayTake(const Meeting& meeting, const std::vector<size_t>& copies, double x, double y) const {
  return std::all_of(copies.begin(), copies.end(), [&](size_t k) { return MayTake(meeting, k, x, y); });
}

// Records (x, y) as a new vertex on every copy. It records no move, so a caller that also brings g
// there pushes g's moves itself.
void Integrator::Bend(Meeting& meeting, size_t g, const std::vector<size_t>& copies, const WorkVertex& a,
                      const WorkVertex& b, double x, double y) const {
  for (size_t k : copies) {
    const Place& segment = meeting.segments[k];
    Insertion on;
    // Worked out from each copy's own start, as copies may run opposite ways: a point a quarter
    // along one is three quarters along the other.
    PointOnSegment(At(segment), At({segment.feature, segment.part, segment.index + 1}), x, y, on.t, on.vertex);
    meeting.found.emplace_back(segment, on);
  }
  // The place of g is marked even where g stays, as the segment beside it is no longer the one
  // listed.
  meeting.touched.insert({{meeting.groups.places[g][0], meeting.groups.places[g][1]}, {x, y}, {a.x, a.y}, {b.x, b.y}});
  meeting.taken.Add(x, y);
}

// MeetBetween's and BendOff's searches: SearchAround's rings, then finer ones where those find
// nothing: the points that fit beyond the tolerance of every other place are few at a fan's centre,
// between the tolerance disks of the places crowding it.
constexpr int kBetweenRings[] = {8, 32}, kBetweenDirections[] = {24, 72};
// BendRound's search: finer than SearchAround's, as few points get round a place, but not the
// finest, as it tries the points two by two.
constexpr int kRoundRings = 16, kRoundDirections = 48;

// Brings g and the segment together at a point off both: g moves there and all copies bend through
// it. `between` holds points admitted for this g and these copies, so it must not be reused for
// another pair.
bool Integrator::MeetBetween(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                             const std::vector<size_t>& copies, BetweenPoints& between, bool clear) const {
  const std::span<const Place> group = meeting.groups.Group(g);
  const bool ringsAlone = RingsAlone(group);
  // An end without a group gives SIZE_MAX, which equals no place's index and so exempts nothing.
  const size_t atEnds[] = {meeting.groups.GroupAt(a.x, a.y), meeting.groups.GroupAt(b.x, b.y)};
  // The laxer call forgives near misses between the segments that move with g and the places at
  // this segment's two ends.
  const std::span<const size_t> ends = clear ? std::span<const size_t>() : atEnds;
  // These tests are kept out of the cached list because `ends` differs between the two calls.
  const auto fits = [&](double x, double y) {
    return LeavesNoNearMiss(meeting, {g}, s, x, y, ends) && HalvesClear(meeting, g, a, b, x, y) &&
           !(ringsAlone && FoldsATip(meeting.groups, group, x, y)) &&
           BendKeepsPolygonsSimple(meeting, copies, {{x, y}});
  };
  const Line& place = meeting.groups.places[g];
  for (size_t k = 0; k < 2; ++k) {
    std::optional<std::vector<std::pair<double, double>>>& admitted = between.searches[k];
    // The finer search is made only when no point of the coarser one fits, and each is made at
    // most once per pair.
    if (!admitted) {
      admitted.emplace();
      const auto collect = [&](double x, double y) {
        if (area_.Covers(x, y) && meeting.Apart({g}, x, y) && GroupAdmits(group, x, y) &&
            CopiesMayTake(meeting, copies, x, y))
          admitted->emplace_back(x, y);
        // Refusing every point keeps the search going through all of them, so the list is complete
        // and x and y are not used.
        return false;
      };
      double x, y;
      SearchAround(grid_, 2 * bound_, place[0], place[1], collect, x, y, kBetweenRings[k], kBetweenDirections[k]);
    }
    for (const auto& [x, y] : *admitted)
      if (fits(x, y)) {
        // Pushed directly and not through Take, since Bend marks the places touched and the point
        // taken.
        for (const Place& p : group) meeting.moves.push_back({p, x, y});
        Bend(meeting, g, copies, a, b, x, y);
        return true;
      }
  }
  return false;
}

// Leaves g in place and leads the segment round it through one new vertex, then through an
// existing place, then through two new vertices.
bool Integrator::BendOff(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                         const std::vector<size_t>& copies, double px, double py) const {
  // The copies of the segment, which take (x, y) too, pass LeavesNoNearMiss as segments that may.
  const auto clear = [&](double x, double y) {
    // No group moves, so none is exempt: the new vertex and both halves must lie beyond the
    // tolerance of g as well.
    return area_.Covers(x, y) && meeting.Apart({}, x, y) && CopiesMayTake(meeting, copies, x, y) &&
           LeavesNoNearMiss(meeting, {}, s, x, y) && HalvesClear(meeting, SIZE_MAX, a, b, x, y) &&
           TakersClear(meeting, s, x, y) && BendKeepsPolygonsSimple(meeting, copies, {{x, y}});
  };
  for (size_t k = 0; k < 2; ++k)
    if (double x, y; SearchAround(grid_, 2 * bound_, px, py, clear, x, y, kBetweenRings[k], kBetweenDirections[k])) {
      Bend(meeting, g, copies, a, b, x, y);
      return true;
    }
  // Else through the nearest place that stays where it is and that the copies may take.
  size_t through = SIZE_MAX;
  // An existing place needs no Apart test, as no new place arises. It must be untouched, though,
  // since one that has been moved in this meeting will no longer be there when the insertion is
  // made.
  double nearest = std::numeric_limits<double>::infinity();
  const double reach = 2 * bound_;
  meeting.places.Visit({px - reach, py - reach, px + reach, py + reach}, [&](size_t q) {
    const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1], dq = Distance(qx, qy, px, py);
    // The cheap tests come first, and the polygon test, which builds whole rings, last. Of two
    // places equally near, the first visited stays.
    if (q != g && dq < nearest && meeting.Untouched(qx, qy) && !(qx == a.x && qy == a.y) && !(qx == b.x && qy == b.y) &&
        area_.Covers(qx, qy) && CopiesMayTake(meeting, copies, qx, qy) &&
        HalvesClear(meeting, SIZE_MAX, a, b, qx, qy) && BendKeepsPolygonsSimple(meeting, copies, {{qx, qy}}))
      nearest = dq, through = q;
  });
  if (through != SIZE_MAX) {
    Bend(meeting, g, copies, a, b, meeting.groups.places[through][0], meeting.groups.places[through][1]);
    return true;
  }
  // One vertex is not enough where no single point sees both ends clear of other places.
  return BendRound(meeting, g, s, a, b, copies, px, py);
}

// Bends the segment through two new vertices. Points with a clear way from `a` and points with a
// clear way to `b` are collected apart, then paired, so the middle piece is the only one left to
// check.
bool Integrator::BendRound(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                           const std::vector<size_t>& copies, double px, double py) const {
  using Point = std::pair<double, double>;
  std::vector<Point> fromA, toB;
  const auto collect = [&](double x, double y) {
    if (area_.Covers(x, y) && meeting.Apart({}, x, y) && CopiesMayTake(meeting, copies, x, y) &&
        LeavesNoNearMiss(meeting, {}, s, x, y)) {
      // A point may enter both lists. It is not paired with itself, because a pair must be
      // strictly in order along the segment.
      if (PieceClear(meeting, SIZE_MAX, {0, a.x, a.y, x, y})) fromA.emplace_back(x, y);
      if (PieceClear(meeting, SIZE_MAX, {0, x, y, b.x, b.y})) toB.emplace_back(x, y);
    }
    return false;
  };
  double x, y;
  SearchAround(grid_, 2 * bound_, px, py, collect, x, y, kRoundRings, kRoundDirections);
  // The two in order along the segment, beyond the tolerance of each other and of the piece from the
  // other to its end; the shortest way round first.
  std::vector<std::tuple<double, Point, Point>> pairs;
  for (const auto& [fx, fy] : fromA)
    for (const auto& [tx, ty] : toB)
      if (Along(a, b, fx, fy) < Along(a, b, tx, ty) && Distance(fx, fy, tx, ty) > tolerance_ &&
          Piece{0, tx, ty, b.x, b.y}.DistanceTo(fx, fy) > tolerance_ &&
          Piece{0, a.x, a.y, fx, fy}.DistanceTo(tx, ty) > tolerance_)
        pairs.emplace_back(Distance(a.x, a.y, fx, fy) + Distance(fx, fy, tx, ty) + Distance(tx, ty, b.x, b.y),
                           Point{fx, fy}, Point{tx, ty});
  // Sorting by length first means the first pair that passes is the shortest that does. Equal
  // lengths fall back on the coordinates, so the choice does not depend on the search's order.
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [length, from, to] : pairs)
    if (PieceClear(meeting, SIZE_MAX, {0, from.first, from.second, to.first, to.second}) &&
        BendKeepsPolygonsSimple(meeting, copies, {from, to})) {
      // Both positions are measured on the segment as it stands, not on one already bent by the
      // first call.
      Bend(meeting, g, copies, a, b, from.first, from.second);
      Bend(meeting, g, copies, a, b, to.first, to.second);
      return true;
    }
  return false;
}

// Tells whether putting `points` on the `bent` segments leaves each polygon concerned simple, by
// building it with and without them. Segments of other shapes are not tested.
bool Integrator::BendKeepsPolygonsSimple(const Meeting& meeting, const std::vector<size_t>& bent,
                                         std::initializer_list<std::pair<double, double>> points) const {
  // A set, as one polygon may own several of the bent segments and needs one test with all of them
  // bent.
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
        if (!std::any_of(bent.begin(), bent.end(), [&](size_t k) {
              const Place& p = meeting.segments[k];
              return p.feature == f && p.part == part && p.index == i;
            }))
          continue;
        // The points in order along the segment.
        std::vector<std::pair<double, double>> along(points);
        // A bent segment starts at vertex i, so vertex i + 1 exists.
        const WorkVertex& next = work_[f].parts[part][i + 1];
        std::sort(along.begin(), along.end(), [&](const auto& p, const auto& q) {
          return Along(v, next, p.first, p.second) < Along(v, next, q.first, q.second);
        });
        for (const auto& [x, y] : along) bentRing.push_back({x, y, v.z, v.m});
      }
    }
    // A polygon that was not simple before is no bar to the bend. The unbent one is tested only
    // when the bent one fails.
    return IsSimpleIntegratedPolygon(bentPolygon) || !IsSimpleIntegratedPolygon(polygon);
  });
}

// Whether segment k could have (x, y) as a vertex. The tests for near misses rest on this: a
// segment that may take a nearby point can still be joined to it, one that may not stays a near
// miss.
bool Integrator::MayTake(const Meeting& meeting, size_t k, double x, double y) const {
  return SegmentAdmits(meeting.segments[k], x, y) && !PutOnItsSource(meeting.segments[k], x, y);
}

// Looks one step ahead: other segments near (x, y) that may take it would bend there in turn, and
// their halves must not then run too near an anchored vertex of their own ring.
bool Integrator::TakersClear(Meeting& meeting, size_t s, double x, double y) const {
  for (size_t k : meeting.SegmentsNear(x, y)) {
    const Line& l = meeting.lines[k];
    if (k == s || (l[0] == x && l[1] == y) || (l[2] == x && l[3] == y) ||
        Piece{0, l[0], l[1], l[2], l[3]}.DistanceTo(x, y) > tolerance_ || !MayTake(meeting, k, x, y))
      continue;
    const Place& taker = meeting.segments[k];
    const auto heldOfItsRing = [&](size_t q) {
      const auto group = meeting.groups.Group(q);
      return std::any_of(group.begin(), group.end(), [&](const Place& v) {
        // Vertices that are not anchored, or belong to another part, do not block the bend.
        return v.feature == taker.feature && v.part == taker.part && At(v).anchored;
      });
    };
    for (const Piece& half : {Piece{0, l[0], l[1], x, y}, Piece{0, x, y, l[2], l[3]}})
      if (!PieceClearOf(meeting, half, heldOfItsRing)) return false;
  }
  return true;
}

// Looks for a segment within the tolerance of (x, y) that nothing excuses. It is excused if it is
// s, ends at the point, has an end that moves, may take the point, or can meet `meetable` later.
// Passing SIZE_MAX as s exempts no segment by index.
bool Integrator::ClearOfSegmentsThatStay(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x,
                                         double y, std::span<const Place> meetable) const {
  for (size_t k : meeting.SegmentsNear(x, y)) {
    const Line& l = meeting.lines[k];
    if (k == s || (l[0] == x && l[1] == y) || (l[2] == x && l[3] == y) || meeting.Moves(moving, l[0], l[1]) ||
        meeting.Moves(moving, l[2], l[3]) || Piece{0, l[0], l[1], l[2], l[3]}.DistanceTo(x, y) > tolerance_ ||
        MayTake(meeting, k, x, y) || (!meetable.empty() && CanMeet(meeting, meetable, k, x, y)))
      continue;
    return false;
  }
  return true;
}

// Whether some point, (x, y) first and then those around it, is admitted both by the members and
// by every copy of segment k. The point found is dropped: it only shows that a later meeting has
// somewhere to go.
bool Integrator::CanMeet(Meeting& meeting, std::span<const Place> members, size_t k, double x, double y) const {
  const std::vector<size_t> copies = CopiesOf(meeting, k, x, y);
  const auto fits = [&](double cx, double cy) {
    return GroupAdmits(members, cx, cy) && CopiesMayTake(meeting, copies, cx, cy);
  };
  double cx, cy;
  return fits(x, y) || SearchAround(grid_, 2 * bound_, x, y, fits, cx, cy);
}

bool Integrator::Leaves(Meeting& meeting, Misses misses, std::initializer_list<size_t> moving, size_t s, double x,
                        double y) const {
  // kAny skips the check altogether. kMeetable relaxes only the half about segments that move; a
  // segment that stays beside the new place still refuses it.
  return misses == Misses::kAny || LeavesNoNearMiss(meeting, moving, s, x, y, {}, misses == Misses::kMeetable);
}

// Checks a move both ways: the new place against segments that stay, then the segments carried
// along against places that stay. With `moving` empty, as when a segment bends, only the first
// applies.
bool Integrator::LeavesNoNearMiss(Meeting& meeting, std::initializer_list<size_t> moving, size_t s, double x,
                                  double y, std::span<const size_t> ends, bool meetable) const {
  if (!ClearOfSegmentsThatStay(meeting, moving, s, x, y)) return false;
  // The segments that move along, from (x, y) to their other end, near the places that stay.
  for (size_t g : moving) {
    const double gx = meeting.groups.places[g][0], gy = meeting.groups.places[g][1];
    for (size_t k : meeting.SegmentsNear(gx, gy)) {
      const Line& l = meeting.lines[k];
      // The query also returns segments that merely pass by, so an exact match of an end picks
      // those attached to the group.
      const bool fromStart = l[0] == gx && l[1] == gy;
      if (!fromStart && !(l[2] == gx && l[3] == gy)) continue;
      // The segment as it will run after the move: if (0,0)-(5,0) has its end (5,0) moved to
      // (5,1), the piece tested is (5,1)-(0,0).
      const Piece moved{0, x, y, fromStart ? l[2] : l[0], fromStart ? l[3] : l[1]};
      if (meeting.places.Any(moved.Bounds(tolerance_), [&](size_t q) {
            const double qx = meeting.groups.places[q][0], qy = meeting.groups.places[q][1];
            return !meeting.Moves(moving, qx, qy) && std::find(ends.begin(), ends.end(), q) == ends.end() &&
                   !moved.HasEnd(qx, qy) && moved.DistanceTo(qx, qy) <= tolerance_ && !MayTake(meeting, k, qx, qy) &&
                   !(meetable && CanMeet(meeting, meeting.groups.Group(q), k, qx, qy));
          }))
        return false;
    }
  }
  return true;
}

// Starts from the x and y passed in, which Reconcile may shift. FoundOnSegment has to stay last,
// as it records the insertion and nothing after it may refuse the point.
bool Integrator::MeetOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                               Misses misses, double& x, double& y) const {
  return Reconcile(meeting.groups.Group(g), &meeting.segments[s], x, y) && meeting.Apart({g}, x, y) &&
         Leaves(meeting, misses, {g}, s, x, y) && FoundOnSegment(meeting, s, a, b, x, y);
}

// Tries points along the segment around (px, py) and tests each directly, where MeetOnSegment
// judges the single point that Reconcile arrives at.
bool Integrator::SlideOnSegment(Meeting& meeting, size_t g, size_t s, const WorkVertex& a, const WorkVertex& b,
                                double px, double py, Misses misses, double& x, double& y) const {
  const std::span<const Place> group = meeting.groups.Group(g);
  const auto fits = [&](double cx, double cy) {
    return GroupAdmits(group, cx, cy) && SegmentAdmits(meeting.segments[s], cx, cy) && meeting.Apart({g}, cx, cy) &&
           Leaves(meeting, misses, {g}, s, cx, cy);
  };
  return AlongSegment(grid_, tolerance_, a, b, px, py, fits, x, y) && FoundOnSegment(meeting, s, a, b, x, y);
}

bool Integrator::FoundOnSegment(Meeting& meeting, size_t s, const WorkVertex& a, const WorkVertex& b, double x,
                                double y) const {
  Insertion on;
  if (!PointOnSegment(a, b, x, y, on.t, on.vertex)) return false;
  // The vertex gets exactly the coordinates the group goes to, because places are matched by exact
  // equality and a rounding difference would leave two places instead of one.
  on.vertex.x = x, on.vertex.y = y;
  meeting.found.emplace_back(meeting.segments[s], on);
  return true;
}

namespace {

// Whether `ring` (as given) is wider than the tolerance at its corner `i`: no segment of it but the
// corner's own lies within the tolerance of the corner (GivenRingNarrowAt), nor either neighbour
// within the tolerance of the corner's other side.
bool GivenWideAt(const std::vector<IntegrationVertex>& ring, size_t i, double tolerance) {
  // The last vertex repeats the first, so the neighbours wrap at n: with n = 4 and i = 0, the one
  // before is vertex 3, not the closing vertex 4.
  const size_t n = ring.size() - 1;
  if (n < 3 || GivenRingNarrowAt(ring, i, tolerance)) return false;
  const IntegrationVertex &corner = ring[i], &before = ring[(i + n - 1) % n], &after = ring[(i + 1) % n];
  return topoengine::DistanceToSegment(corner.x, corner.y, after.x, after.y, before.x, before.y) > tolerance &&
         topoengine::DistanceToSegment(before.x, before.y, corner.x, corner.y, after.x, after.y) > tolerance;
}

}  // namespace

// Whether a spike at `tip` may be excused: every vertex of this ring in the group or at the tip
// must stand for thin tips within `reach`. At least one given corner must back this, as vertices
// without a home pass without proving anything.
bool Integrator::SidesGivenNarrow(std::span<const Place> group, const Place& p, const RingPlace& tip,
                                  double reach) const {
  int corners = 0;
  const WorkPart& ring = work_[p.feature].parts[p.part];
  for (const Place& q : group)
    if (SamePart(q, p) && !StandsForThinTips(q, reach, corners)) return false;
  for (uint32_t k = 0; k < ring.size(); ++k)
    if (RingPlace{ring[k].x, ring[k].y} == tip && !StandsForThinTips({p.feature, p.part, k}, reach, corners))
      return false;
  return corners > 0;
}

// Asks the whole group at the tip, whichever features its vertices belong to, so a single wide
// corner among them refuses. With no group at the tip the answer is no.
bool Integrator::ThinTipsAlone(const PlaceGroups& groups, const RingPlace& tip, double reach) const {
  const size_t t = groups.GroupAt(tip.first, tip.second);
  if (t == SIZE_MAX) return false;
  int corners = 0;
  const std::span<const Place> there = groups.Group(t);
  return std::all_of(there.begin(), there.end(),
                     [&](const Place& q) { return StandsForThinTips(q, reach, corners) && !StandsForWideCorner(q); });
}

bool Integrator::StandsForWideCorner(const Place& q) const {
  const IntegrationFeature& feature = *work_[q.feature].input;
  const int32_t home = At(q).home;
  if (home < 0 || feature.shape != IntegrationShape::kPolygon || !feature.first.empty()) return false;
  return std::any_of(homes_[size_t(home)].begin(), homes_[size_t(home)].end(), [&](int32_t h) {
    const auto [ring, i] = GivenCorner(q.feature, h);
    // GivenCorner returns a pointer into feature.parts, so the difference is the part's number.
    return ring && RingGivenWideAt(feature, q.feature, size_t(ring - feature.parts.data()), i, *tips_, settings_);
  });
}

// A vertex without a home passes uncounted; one with a home passes if all its given corners have
// their sides within `reach`. `corners` adds up over calls, so the caller sets it to zero once.
bool Integrator::StandsForThinTips(const Place& q, double reach, int& corners) const {
  const int32_t home = At(q).home;
  if (home < 0) return true;
  if (work_[q.feature].input->shape != IntegrationShape::kPolygon) return false;
  for (int32_t h : homes_[size_t(home)]) {
    const auto [ring, i] = GivenCorner(q.feature, h);
    if (!ring || !GivenSidesWithin(*ring, i, reach, tolerance_)) return false;
    ++corners;
  }
  return true;
}

// h numbers the given vertices through all parts in turn. With parts of 5 and 4 vertices, h = 7 is
// vertex 2 of the second, and h = 4, the first part's closing vertex, comes out as corner 0. A
// part of one vertex, or h past the end, gives null.
std::pair<const std::vector<IntegrationVertex>*, size_t> Integrator::GivenCorner(uint32_t f, int32_t h) const {
  size_t k = size_t(h);
  for (const std::vector<IntegrationVertex>& part : work_[f].input->parts) {
    if (k < part.size()) return {part.size() > 1 ? &part : nullptr, part.size() > 1 ? k % (part.size() - 1) : 0};
    k -= part.size();
  }
  return {nullptr, 0};
}

// Works out each corner's widths once and keeps them in cornerWidths_. It writes there although
// const, so two threads must not ask about the same feature at once. h must be below the number of
// the feature's inputs.
Integrator::CornerWidth Integrator::GivenCornerWidth(uint32_t f, int32_t h) const {
  std::vector<CornerWidth>& widths = cornerWidths_[f];
  if (widths.empty()) widths.resize(work_[f].inputs.size());
  CornerWidth& width = widths[size_t(h)];
  if (width.known) return width;
  const auto [given, i] = GivenCorner(f, h);
  width = {true, given && GivenRingNarrowAt(*given, i, tolerance_), given && GivenWideAt(*given, i, tolerance_)};
  return width;
}

// The ring may pass `tip` more than once, so all its vertices are looked at; one whose given
// corners are all wide is enough.
bool Integrator::TipGivenWide(const Place& p, const RingPlace& tip) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  return std::any_of(ring.begin(), ring.end(), [&](const WorkVertex& v) {
    if (RingPlace{v.x, v.y} != tip || v.home < 0) return false;
    const std::vector<int32_t>& inputs = homes_[size_t(v.home)];
    return std::all_of(inputs.begin(), inputs.end(),
                       [&](int32_t h) { return GivenCornerWidth(p.feature, h).wide; });
  });
}

// Whether the ring was already narrow here as given: a vertex of the group next to `tip` was given
// narrow, and the tip itself was not given wide.
bool Integrator::GivenNarrowAt(std::span<const Place> group, const Place& p, const RingPlace& tip) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  // The neighbours first: TipGivenWide goes round the whole ring.
  return std::any_of(group.begin(), group.end(), [&](const Place& q) {
    if (!SamePart(q, p) || ring[q.index].home < 0) return false;
    const size_t n = ring.size() - 1;
    const WorkVertex &next = ring[NextRound(q.index, n)], &previous = ring[PreviousRound(q.index, n)];
    return (RingPlace{next.x, next.y} == tip || RingPlace{previous.x, previous.y} == tip) && HomeGivenNarrow(q);
  }) && !TipGivenWide(p, tip);
}

// The home of p must not be negative, as it indexes homes_ directly; GivenNarrowAt checks that
// first.
bool Integrator::HomeGivenNarrow(const Place& p) const {
  const std::vector<int32_t>& inputs = homes_[size_t(At(p).home)];
  return std::any_of(inputs.begin(), inputs.end(),
                     [&](int32_t h) { return GivenCornerWidth(p.feature, h).narrow; });
}

// Counts the places where the ring goes out and straight back, that is, whose two neighbours are
// the same place. With a tolerance of 1, the round (0,0), (4,0), (9,0), (4,0), (4,4) has one, at
// (9,0), of length 5, unless it was given narrow.
int Integrator::SpikesOf(const PlaceGroups& groups, std::span<const Place> group, const Place& p,
                         const std::vector<RingPlace>& places, std::optional<RingPlace> moved) const {
  const size_t n = places.size();
  int count = 0;
  // With two places or fewer, each would have the same neighbour on both sides, which tells
  // nothing about a spike.
  for (size_t k = 0; n > 2 && k < n; ++k) {
    const RingPlace& before = places[PreviousRound(k, n)];
    const double length = Distance(before.first, before.second, places[k].first, places[k].second);
    if (before != places[NextRound(k, n)] || length <= tolerance_ || GivenNarrowAt(group, p, places[k])) continue;
    const double reach = length + tolerance_;
    // With `moved` empty neither comparison holds, so spikes standing before a move get no excuse
    // from SidesGivenNarrow.
    const bool foldedByMove =
        places[k] == moved || (before == moved && ThinTipsAlone(groups, places[k], reach));
    count += !(foldedByMove && SidesGivenNarrow(group, p, places[k], reach));
  }
  return count;
}

// Lists the ring's places with repeats merged and the closing vertex left out, as if the group
// were already at `moved`. For P, P, Q, R, P this gives P, Q, R; with P's vertices moved to Q it
// gives Q, R.
std::vector<Integrator::RingPlace> Integrator::PlacesRound(std::span<const Place> group, const Place& p,
                                                           std::optional<RingPlace> moved) const {
  const WorkPart& ring = work_[p.feature].parts[p.part];
  std::vector<RingPlace> round;
  for (uint32_t k = 0; k + 1 < ring.size(); ++k) {
    const bool moves = moved && std::any_of(group.begin(), group.end(), [&](const Place& q) {
      return SamePart(q, p) && q.index == k;
    });
    const RingPlace at = moves ? *moved : RingPlace{ring[k].x, ring[k].y};
    if (round.empty() || round.back() != at) round.push_back(at);
  }
  while (round.size() > 1 && round.front() == round.back()) round.pop_back();
  return round;
}

// Compares the number of spikes before and after the move, so one that is already there does not
// block it. Vertices of other shapes are passed over.
bool Integrator::FoldsATip(const PlaceGroups& groups, std::span<const Place> group, double x, double y) const {
  return std::any_of(group.begin(), group.end(), [&](const Place& p) {
    return work_[p.feature].input->shape == IntegrationShape::kPolygon &&
           SpikesOf(groups, group, p, PlacesRound(group, p, RingPlace{x, y}), RingPlace{x, y}) >
               SpikesOf(groups, group, p, PlacesRound(group, p, {}), {});
  });
}

// Joins g to the group at either end of the segment, `a` first. On success x and y hold the common
// place; the caller's Take then records g's own moves.
bool Integrator::MeetAtAnEnd(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, Misses misses,
                             double& x, double& y) const {
  const std::span<const Place> group = meeting.groups.Group(g);
  const Line& place = meeting.groups.places[g];
  for (const WorkVertex* end : {&a, &b}) {
    const size_t r = meeting.groups.GroupAt(end->x, end->y);
    if (r == SIZE_MAX) continue;
    const std::span<const Place> ends = meeting.groups.Group(r);
    // In the pass between rings, an end whose joining would collapse a ring is passed over and the
    // other end still gets its chance.
    if (meeting.betweenRings && CollapsesARing(group, ends)) continue;
    // Onto the end, where the group admits it: the vertices there stay.
    if (misses == Misses::kNone && GroupAdmits(group, end->x, end->y) && meeting.Apart({g, r}, end->x, end->y) &&
        !FoldsATip(meeting.groups, group, end->x, end->y) &&
        LeavesNoNearMiss(meeting, {g, r}, SIZE_MAX, end->x, end->y)) {
      // The end's group stays, so no moves are pushed for it.
      x = end->x, y = end->y;
      return true;
    }
    std::vector<Place> both(group.begin(), group.end());
    both.insert(both.end(), ends.begin(), ends.end());
    // Else both to their midpoint, reconciled; where any near miss is let be, still none with a
    // segment that stays and that the two, met, cannot meet after (CanMeet): nothing would join them.
    // Where the places' reaches barely overlap, Reconcile's projections can miss the points both
    // admit: then the nearest such point around the midpoint, only where it leaves no near miss.
    const auto fits = [&](double cx, double cy) {
      return meeting.Apart({g, r}, cx, cy) && !FoldsATip(meeting.groups, both, cx, cy) &&
             (misses == Misses::kAny ? ClearOfSegmentsThatStay(meeting, {g, r}, SIZE_MAX, cx, cy, both)
                                     : Leaves(meeting, misses, {g, r}, SIZE_MAX, cx, cy));
    };
    const auto admittedFits = [&](double cx, double cy) { return GroupAdmits(both, cx, cy) && fits(cx, cy); };
    // For a place at (0,0) and an end at (4,2), this starts from (2,1), snapped to the grid.
    const double mx = grid_.SnapX((place[0] + end->x) / 2), my = grid_.SnapY((place[1] + end->y) / 2);
    x = mx, y = my;
    // If Reconcile succeeds, its point alone is judged. The search runs only when Reconcile fails,
    // and only in the strictest turn.
    if (Reconcile(both, nullptr, x, y)
            ? !fits(x, y)
            : !(misses == Misses::kNone && SearchAround(grid_, 2 * bound_, mx, my, admittedFits, x, y)))
      continue;
    for (const Place& p : ends) meeting.moves.push_back({p, x, y});
    return true;
  }
  return false;
}

// Brings g and both end groups to one place, so the segment shrinks to a point. Both ends need a
// group, since all three have to move.
bool Integrator::MeetAtBothEnds(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, Misses misses,
                                double& x, double& y) const {
  const size_t r = meeting.groups.GroupAt(a.x, a.y), q = meeting.groups.GroupAt(b.x, b.y);
  if (r == SIZE_MAX || q == SIZE_MAX) return false;
  const auto group = [&](size_t k) { return meeting.groups.Group(k); };
  if (meeting.betweenRings &&
      (CollapsesARing(group(g), group(r)) || CollapsesARing(group(g), group(q)) || CollapsesARing(group(r), group(q))))
    return false;
  const Line& place = meeting.groups.places[g];
  std::vector<Place> all;
  for (size_t k : {g, r, q}) all.insert(all.end(), group(k).begin(), group(k).end());
  // The search for a common point starts from the mean of the three places.
  x = grid_.SnapX((place[0] + a.x + b.x) / 3), y = grid_.SnapY((place[1] + a.y + b.y) / 3);
  if (!Reconcile(all, nullptr, x, y) || !meeting.Apart({g, r, q}, x, y) ||
      FoldsATip(meeting.groups, all, x, y) ||
      !Leaves(meeting, misses, {g, r, q}, SIZE_MAX, x, y))
    return false;
  // Only the end groups are pushed here; Take adds the moves of g.
  for (size_t k : {r, q})
    for (const Place& p : group(k)) meeting.moves.push_back({p, x, y});
  return true;
}

// Finds a point around the group's place where it is clear of everything, meeting nothing.
// SIZE_MAX as the segment means that even the one it was too near must not stay within the
// tolerance.
bool Integrator::MoveClear(Meeting& meeting, size_t g, double& x, double& y) const {
  const Line& place = meeting.groups.places[g];
  const std::span<const Place> group = meeting.groups.Group(g);
  const bool ringsAlone = RingsAlone(group);
  const auto clear = [&](double cx, double cy) {
    return GroupAdmits(group, cx, cy) && meeting.Apart({g}, cx, cy) &&
           LeavesNoNearMiss(meeting, {g}, SIZE_MAX, cx, cy) &&
           !(ringsAlone && FoldsATip(meeting.groups, group, cx, cy));
  };
  return SearchAround(grid_, 2 * bound_, place[0], place[1], clear, x, y);
}

bool Integrator::MoveOffSegment(Meeting& meeting, size_t g, const WorkVertex& a, const WorkVertex& b, double px,
                                double py, double d, Misses misses, double& x, double& y) const {
  // A place lying on the segment gives no direction to move in, and d is divided by below.
  if (d <= 0) return false;
  const Line& place = meeting.groups.places[g];
  // Stretches the offset from (px, py) to just over bound_: with a bound_ of 1 and a d of 0.25 the
  // factor is just over 4. The tiny addition keeps rounding from ending short.
  const double away = (bound_ + 1e-9 * tolerance_) / d;  // beyond the tolerance once snapped
  x = grid_.SnapX(px + (place[0] - px) * away), y = grid_.SnapY(py + (place[1] - py) * away);
  // Measured again after snapping, which shifts the point and could bring it back within the
  // tolerance of the segment.
  return Piece{0, a.x, a.y, b.x, b.y}.DistanceTo(x, y) > tolerance_ && GroupAdmits(meeting.groups.Group(g), x, y) &&
         meeting.Apart({g}, x, y) && Leaves(meeting, misses, {g}, SIZE_MAX, x, y);
}

}  // namespace feature_integration_detail

}  // namespace topoengine
