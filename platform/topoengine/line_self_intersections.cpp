#include "topoengine/line_self_intersections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "topoengine/box_index.h"
#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

namespace line_self_intersections_detail {

bool Adjacent(const Segment& a, const Segment& b) {
  if (a.part != b.part) return false;
  const size_t low = std::min(a.index, b.index), high = std::max(a.index, b.index);
  return high - low == 1 || (a.closedPart && low == 0 && high + 1 == a.partSegments);
}

// True when (x, y) is the start of the first or the end of the last segment of an open part.
bool IsOpenPartEnd(const Segment& s, double x, double y) {
  if (s.closedPart) return false;
  return (s.index == 0 && x == s.x0 && y == s.y0) || (s.index + 1 == s.partSegments && x == s.x1 && y == s.y1);
}

// True when `a` and `b` surely do not meet: the ends of one lie strictly on one side of the other.
// Most pairs whose envelopes overlap are settled here without building them for GEOS, whose
// intersection of two segments costs thousands of times more.
bool SurelyApart(const Segment& a, const Segment& b) {
  return SegmentsSurelyApart(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1);
}

// The end `a` and `b` share, into (x, y), when they meet there alone: the other end of `b` lies
// clearly off the line through `a`, so the two are not on one line and meet at one point at most.
// Segments meeting at a vertex of many (the centre of a star of lines) are settled here, without
// an overlay per pair.
bool MeetOnlyAtSharedEnd(const Segment& a, const Segment& b, double& x, double& y) {
  for (const auto& [ax, ay] : {std::pair{a.x0, a.y0}, std::pair{a.x1, a.y1}}) {
    const bool start = ax == b.x0 && ay == b.y0, end = ax == b.x1 && ay == b.y1;
    if (start == end) continue;  // not shared, or `b` has no length
    if (SideOf(a, start ? b.x1 : b.x0, start ? b.y1 : b.y0) == 0) return false;
    x = ax, y = ay;
    return true;
  }
  return false;
}

// The numbers of the segments' ends (NumberEnds); a segment without length gets numbers no other
// end has (from twice the segments' count), so that it shares no end and every pair it is in is
// tried as any other.
std::vector<BoxEnds> EndsOf(const std::vector<Segment>& segments) {
  std::vector<std::pair<double, double>> points;
  points.reserve(2 * segments.size());
  for (const Segment& s : segments) points.insert(points.end(), {{s.x0, s.y0}, {s.x1, s.y1}});
  std::vector<BoxEnds> ends = NumberEnds(points);
  uint32_t unshared = uint32_t(points.size());
  for (BoxEnds& end : ends)
    if (end.first == end.second) end = {unshared, unshared + 1}, unshared += 2;
  return ends;
}

// The segments that end at one point, by their positions.
struct Star {
  double x, y;
  std::vector<size_t> spokes;
};

// The points where two or more segments end (segments without length left out, EndsOf).
std::vector<Star> StarsOf(const std::vector<Segment>& segments, const std::vector<BoxEnds>& ends) {
  std::vector<std::pair<uint32_t, size_t>> byEnd;  // (end, segment)
  for (size_t i = 0; i < segments.size(); ++i)
    if (ends[i].first < 2 * segments.size()) byEnd.insert(byEnd.end(), {{ends[i].first, i}, {ends[i].second, i}});
  std::sort(byEnd.begin(), byEnd.end());
  std::vector<Star> stars;
  for (size_t start = 0, stop = 0; start < byEnd.size(); start = stop) {
    while (stop < byEnd.size() && byEnd[stop].first == byEnd[start].first) ++stop;
    if (stop - start < 2) continue;
    const Segment& first = segments[byEnd[start].second];
    const bool atStart = ends[byEnd[start].second].first == byEnd[start].first;
    Star& star = stars.emplace_back(Star{atStart ? first.x0 : first.x1, atStart ? first.y0 : first.y1, {}});
    for (size_t k = start; k < stop; ++k) star.spokes.push_back(byEnd[k].second);
  }
  return stars;
}

// Calls pair(i, j), i < j, for each pair of the spokes of `star` that may lie on one line (the
// same direction or opposite ones) as SideOf tells it; any other pair meets at the star's point
// alone. Spokes sorted by the angle of their line, such pairs are neighbours: SideOf of a pair
// whose lines part by an angle of sine s answers 0 only when s is below about 2e-12 times one plus
// the ratio of their lengths, so that a window of twice that (and more for the rounding of the
// angles) holds every such pair.
template <class Pair>
void NearlyOnOneLine(const std::vector<Segment>& segments, const Star& star, Pair&& pair) {
  std::vector<std::pair<double, size_t>> lines;  // (angle of the line in [0, pi), segment)
  double shortest = HUGE_VAL, longest = 0;
  for (size_t i : star.spokes) {
    const Segment& s = segments[i];
    const bool fromStart = s.x0 == star.x && s.y0 == star.y;
    const double dx = fromStart ? s.x1 - s.x0 : s.x0 - s.x1, dy = fromStart ? s.y1 - s.y0 : s.y0 - s.y1;
    double angle = std::atan2(dy, dx);
    if (angle < 0) angle += M_PI;
    if (angle >= M_PI) angle -= M_PI;
    lines.emplace_back(angle, i);
    shortest = std::min(shortest, std::hypot(dx, dy)), longest = std::max(longest, std::hypot(dx, dy));
  }
  const double window = 1e-11 * (1 + longest / shortest) + 1e-13;
  const auto report = [&](size_t a, size_t b) { pair(std::min(a, b), std::max(a, b)); };
  if (window >= M_PI / 4) {  // lengths too unlike to tell: every pair
    for (size_t a = 0; a < lines.size(); ++a)
      for (size_t b = a + 1; b < lines.size(); ++b) report(lines[a].second, lines[b].second);
    return;
  }
  std::sort(lines.begin(), lines.end());
  for (size_t a = 0; a < lines.size(); ++a) {
    for (size_t b = a + 1; b < lines.size() && lines[b].first - lines[a].first <= window; ++b)
      report(lines[a].second, lines[b].second);
    // Round past pi to the lines of the smallest angles (beyond the window from it: no pair twice).
    for (size_t b = 0; b < a && lines[b].first + M_PI - lines[a].first <= window; ++b)
      report(lines[a].second, lines[b].second);
  }
}

// The root of `i` in a forest of parents, the path on the way halved.
size_t RootOf(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// What the pairs of segments found: the overlap pieces GEOS gave, each with the pair that made it;
// the segments that overlap on one line, joined in a forest (a tree for each run of segments on one
// line, each overlapping another: MeetOnOneLine); and the points.
struct Meetings {
  explicit Meetings(size_t segments) : runs(segments) { std::iota(runs.begin(), runs.end(), size_t{0}); }
  struct Piece {
    size_t first, second;
    OwnedGeometry line;
  };
  std::vector<Piece> pieces;
  std::vector<size_t> runs;
  std::vector<std::pair<double, double>> points;
};

// The side of (x, y) from the line through `s` by GEOS's own orientation test, the one its overlay
// nodes by: 1 left, -1 right, 0 exactly on it.
int ExactSideOf(GEOSContextHandle_t context, const Segment& s, double x, double y) {
  const int side = GEOSOrientationIndex_r(context, s.x0, s.y0, s.x1, s.y1, x, y);
  if (side == 2) throw GeometryFailure();
  return side;
}

// True when `a` and `b` have length and the ends of each lie exactly on the line through the
// other, as GEOS's overlay finds two segments on one line (SideOf first: a sure side settles it).
bool ExactlyOnOneLine(GEOSContextHandle_t context, const Segment& a, const Segment& b) {
  if ((a.x0 == a.x1 && a.y0 == a.y1) || (b.x0 == b.x1 && b.y0 == b.y1)) return false;
  if (SideOf(a, b.x0, b.y0) != 0 || SideOf(a, b.x1, b.y1) != 0 || SideOf(b, a.x0, a.y0) != 0 ||
      SideOf(b, a.x1, a.y1) != 0)
    return false;
  return ExactSideOf(context, a, b.x0, b.y0) == 0 && ExactSideOf(context, a, b.x1, b.y1) == 0 &&
         ExactSideOf(context, b, a.x0, a.y0) == 0 && ExactSideOf(context, b, a.x1, a.y1) == 0;
}

// The coordinate that orders the points of the line of `s` (which has length): x unless the line
// is nearer upright than not, then y. Points of one line never share it.
bool AlongX(const Segment& s) { return std::fabs(s.x1 - s.x0) >= std::fabs(s.y1 - s.y0); }

// The ends of `s` in their order along its line: by x when `alongX` (AlongX), else by y.
std::pair<std::pair<double, double>, std::pair<double, double>> Span(const Segment& s, bool alongX) {
  const bool forward = alongX ? s.x0 < s.x1 : s.y0 < s.y1;
  return forward ? std::pair{std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}
                 : std::pair{std::pair{s.x1, s.y1}, std::pair{s.x0, s.y0}};
}

// Segments i and j, on one line (ExactlyOnOneLine): overlapping, they join one run of the line
// (RunsCoveredTwice finds their overlaps, without an overlay per pair, whose pieces would grow as
// the square of the segments on a line); touching end to end, they meet at that end, as any pair
// meeting at a point does. Their ends are their own, so no rounding is involved.
void MeetOnOneLine(const std::vector<Segment>& segments, size_t i, size_t j, Meetings& found) {
  const Segment &a = segments[i], &b = segments[j];
  const bool alongX = AlongX(a);
  const auto at = [&](const std::pair<double, double>& p) { return alongX ? p.first : p.second; };
  const auto [aLow, aHigh] = Span(a, alongX);
  const auto [bLow, bHigh] = Span(b, alongX);
  const auto& low = at(aLow) < at(bLow) ? bLow : aLow;
  const auto& high = at(aHigh) < at(bHigh) ? aHigh : bHigh;
  if (at(low) < at(high)) {
    found.runs[RootOf(found.runs, i)] = RootOf(found.runs, j);
    return;
  }
  if (at(low) > at(high) || Adjacent(a, b)) return;
  if (IsOpenPartEnd(a, low.first, low.second) && IsOpenPartEnd(b, low.first, low.second)) return;
  found.points.push_back(low);
}

// Where segments i and j (i < j) meet: a point where they meet alone, an overlap piece where they
// overlap.
void Meet(GEOSContextHandle_t context, const std::vector<Segment>& segments, size_t i, size_t j, Meetings& found) {
  const Segment &a = segments[i], &b = segments[j];
  if (SurelyApart(a, b)) return;  // never two that share an end: it lies on both lines
  double px = 0, py = 0;
  if (MeetOnlyAtSharedEnd(a, b, px, py)) {
    if (!Adjacent(a, b) && !(IsOpenPartEnd(a, px, py) && IsOpenPartEnd(b, px, py))) found.points.emplace_back(px, py);
    return;
  }
  if (ExactlyOnOneLine(context, a, b)) return MeetOnOneLine(segments, i, j, found);
  OwnedGeometry meeting = Own(context, GEOSIntersection_r(context, LineOf(context, a).get(), LineOf(context, b).get()));
  for (const GEOSGeometry* line : Members(context, meeting.get(), 1))
    found.pieces.push_back({i, j, Own(context, GEOSGeom_clone_r(context, line))});
  if (Adjacent(a, b)) return;  // followers share their vertex
  for (const GEOSGeometry* point : Members(context, meeting.get(), 0)) {
    double x = 0, y = 0;
    if (!GEOSGeomGetX_r(context, point, &x) || !GEOSGeomGetY_r(context, point, &y)) throw GeometryFailure();
    if (IsOpenPartEnd(a, x, y) && IsOpenPartEnd(b, x, y)) continue;  // two parts' ends meeting
    found.points.emplace_back(x, y);
  }
}

// The pairs of spokes of `star`: those that may lie on one line meet as any pair does (Meet, once:
// a pair sharing both ends at the star of the first one's start); every other pair meets at the
// star's point alone, which is a self-intersection when one such pair neither follows each other
// nor is two parts' ends.
void MeetAtStar(GEOSContextHandle_t context, const std::vector<Segment>& segments, const Star& star,
                Meetings& found) {
  std::vector<std::pair<size_t, size_t>> onOneLine;
  NearlyOnOneLine(segments, star, [&](size_t i, size_t j) {
    onOneLine.emplace_back(i, j);
    const Segment &a = segments[i], &b = segments[j];
    const bool bothEnds = (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) ||
                          (a.x0 == b.x1 && a.y0 == b.y1 && a.x1 == b.x0 && a.y1 == b.y0);
    if (!bothEnds || (a.x0 == star.x && a.y0 == star.y)) Meet(context, segments, i, j, found);
  });
  std::sort(onOneLine.begin(), onOneLine.end());
  // A spoke passes over itself, those it follows or precedes (two at most) and those on its line
  // before it finds the pair that makes the point, if there is one.
  std::vector<size_t> inner;  // the spokes that are no open part's end here
  for (size_t i : star.spokes)
    if (!IsOpenPartEnd(segments[i], star.x, star.y)) inner.push_back(i);
  for (size_t i : star.spokes) {
    for (size_t j : IsOpenPartEnd(segments[i], star.x, star.y) ? inner : star.spokes) {
      if (i == j || Adjacent(segments[i], segments[j]) ||
          std::binary_search(onOneLine.begin(), onOneLine.end(), std::pair(std::min(i, j), std::max(i, j))))
        continue;
      found.points.emplace_back(star.x, star.y);
      return;
    }
  }
}

// Where segments that share no end meet: each is tried with those whose boxes meet its own.
void MeetApart(GEOSContextHandle_t context, const std::vector<Segment>& segments, const BoxIndex& index,
               const std::vector<BoxEnds>& ends, Meetings& found) {
  for (size_t i = 0; i < segments.size(); ++i) {
    index.VisitApart(BoxOf(segments[i]), ends[i], [&](size_t j) {
      if (j > i) Meet(context, segments, i, j, found);
    });
  }
}

// The segment an overlap piece (a line of two points) runs along.
Segment SegmentOf(GEOSContextHandle_t context, const GEOSGeometry* piece) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, piece);
  unsigned size = 0;
  Segment s{};
  if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size) || size < 2 ||
      !GEOSCoordSeq_getXY_r(context, sequence, 0, &s.x0, &s.y0) ||
      !GEOSCoordSeq_getXY_r(context, sequence, size - 1, &s.x1, &s.y1))
    throw GeometryFailure();
  return s;
}

// The stretches of one line that two or more of `members` (segments on it, each overlapping
// another) cover, as segments between their ends: one sweep along the line counting the members
// over each stretch between ends that follow each other, a run of stretches covered twice one
// segment.
std::vector<Segment> RunsCoveredTwice(const std::vector<Segment>& segments, const std::vector<size_t>& members) {
  const bool alongX = AlongX(segments[members[0]]);
  struct End {
    double at;
    int change;  // +1 a member starts, -1 one ends
    std::pair<double, double> point;
  };
  std::vector<End> ends;
  for (size_t i : members) {
    const auto [low, high] = Span(segments[i], alongX);
    ends.push_back({alongX ? low.first : low.second, 1, low});
    ends.push_back({alongX ? high.first : high.second, -1, high});
  }
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.at < b.at; });
  std::vector<Segment> runs;
  std::pair<double, double> start;
  int cover = 0;
  for (size_t k = 0, stop = 0; k < ends.size(); k = stop) {
    const int before = cover;
    while (stop < ends.size() && ends[stop].at == ends[k].at) cover += ends[stop++].change;
    if (before < 2 && cover >= 2) start = ends[k].point;
    if (before >= 2 && cover < 2)
      runs.push_back(Segment{start.first, start.second, ends[k].point.first, ends[k].point.second, 0, 0, 0, false});
  }
  return runs;
}

// The overlaps of the runs of segments on one line (Meetings::runs), run by run in the order of
// their first segments.
std::vector<Segment> OverlapsOnLines(const std::vector<Segment>& segments, Meetings& found) {
  std::vector<std::vector<size_t>> runs(segments.size());  // by root
  for (size_t i = 0; i < segments.size(); ++i) runs[RootOf(found.runs, i)].push_back(i);
  std::vector<std::pair<size_t, size_t>> order;  // (first segment, root) of each run of two or more
  for (size_t root = 0; root < runs.size(); ++root)
    if (runs[root].size() > 1) order.emplace_back(runs[root][0], root);
  std::sort(order.begin(), order.end());
  std::vector<Segment> overlaps;
  for (const auto& [first, root] : order)
    for (const Segment& overlap : RunsCoveredTwice(segments, runs[root])) overlaps.push_back(overlap);
  return overlaps;
}

}  // namespace line_self_intersections_detail

using namespace line_self_intersections_detail;

std::vector<std::vector<size_t>> MeetingGroups(const std::vector<Segment>& segments) {
  std::vector<size_t> parent(segments.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  const auto join = [&](size_t i, size_t j) { parent[RootOf(parent, i)] = RootOf(parent, j); };
  const std::vector<BoxEnds> ends = EndsOf(segments);
  std::vector<Box> boxes;
  for (const Segment& s : segments) boxes.push_back(BoxOf(s));
  const BoxIndex index(boxes, ends);
  for (size_t i = 0; i < segments.size(); ++i) {
    index.VisitApart(boxes[i], ends[i], [&](size_t j) {
      if (!SurelyApart(segments[i], segments[j])) join(i, j);
    });
  }
  for (const Star& star : StarsOf(segments, ends)) NearlyOnOneLine(segments, star, join);
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> groupOf(segments.size(), SIZE_MAX);  // by root
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t& group = groupOf[RootOf(parent, i)];
    if (group == SIZE_MAX) group = groups.size(), groups.emplace_back();
    groups[group].push_back(i);
  }
  return groups;
}

std::vector<OwnedGeometry> UnitedSegments(GEOSContextHandle_t context, const std::vector<Segment>& segments) {
  std::vector<OwnedGeometry> united;
  for (const std::vector<size_t>& group : MeetingGroups(segments)) {
    const Segment& first = segments[group[0]];
    if (group.size() == 1 && (first.x0 != first.x1 || first.y0 != first.y1)) {
      united.push_back(LineOf(context, first));
      continue;
    }
    std::vector<Segment> members;
    for (size_t i : group) members.push_back(segments[i]);
    OwnedGeometry union_ = Own(context, GEOSUnaryUnion_r(context, LinesOf(context, members).get()));
    for (OwnedGeometry& line : CopyAll(context, Members(context, union_.get(), 1))) united.push_back(std::move(line));
  }
  return united;
}

LineSelfIntersections FindLineSelfIntersections(GEOSContextHandle_t context, const GEOSGeometry* shape) {
  std::vector<Segment> segments = SegmentsOf(context, shape);
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.MinX() < b.MinX(); });
  const std::vector<BoxEnds> ends = EndsOf(segments);
  std::vector<Box> boxes;
  boxes.reserve(segments.size());
  for (const Segment& s : segments) boxes.push_back(BoxOf(s));
  // Pairs that share an end meet at their star, the others are found by their boxes.
  Meetings found(segments.size());
  for (const Star& star : StarsOf(segments, ends)) MeetAtStar(context, segments, star, found);
  MeetApart(context, segments, BoxIndex(boxes, ends), ends, found);
  // In the order of the pairs that made them, as trying every pair in turn would give them.
  std::stable_sort(found.pieces.begin(), found.pieces.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first, a.second) < std::pair(b.first, b.second);
  });
  std::vector<Segment> pieces = OverlapsOnLines(segments, found);
  for (const Meetings::Piece& piece : found.pieces) pieces.push_back(SegmentOf(context, piece.line.get()));
  std::vector<OwnedGeometry> united = UnitedSegments(context, pieces);
  std::vector<const GEOSGeometry*> raw;
  for (const OwnedGeometry& line : united) raw.push_back(line.get());
  OwnedGeometry overlaps = Collect(context, raw);
  OwnedGeometry merged = Own(context, GEOSLineMerge_r(context, overlaps.get()));
  LineSelfIntersections result;
  result.overlaps = CopyAll(context, Members(context, merged.get(), 1));
  std::vector<std::pair<double, double>>& points = found.points;
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // The merged overlaps' prepared form (a line's: an index of its segments), asked of point after
  // point: a logarithm each, not their size.
  std::optional<EnvelopeIndex> onOverlaps;
  if (!united.empty()) onOverlaps.emplace(context, std::vector<const GEOSGeometry*>{merged.get()});
  for (const auto& [x, y] : points) {
    OwnedGeometry point = Own(context, GEOSGeom_createPointFromXY_r(context, x, y));
    if (onOverlaps && onOverlaps->Reaches(0, point.get(), 0.0)) continue;
    result.points.push_back(std::move(point));
  }
  return result;
}

}  // namespace topoengine::rules
