#include "topoengine/line_self_intersections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "topoengine/box_index.h"
#include "topoengine/rule_geometry.h"
#include "topoengine/segment_sides.h"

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

// The rounding of `s` on a grid (RoundingOf); 0 without one (`gridStep` 0), where segments meet
// exactly as GEOS's overlay finds them.
double GridRoundingOf(const Segment& s, double gridStep) { return gridStep > 0 ? RoundingOf(s, gridStep) : 0; }

// True when `a` and `b` surely lie farther apart than their rounding on a grid (RoundingOf): the
// ends of one lie on one side of the line through the other, surely farther than the rounding from
// it. Without a grid (`gridStep` 0), SurelyApart.
bool SurelyApartBeyondRounding(const Segment& a, const Segment& b, double gridStep) {
  if (gridStep <= 0) return SurelyApart(a, b);
  const double rounding = std::max(GridRoundingOf(a, gridStep), GridRoundingOf(b, gridStep));
  const auto off = [&](const Segment& s, const Segment& t) {
    const int side = SideOf(s, t.x0, t.y0);
    return side != 0 && side == SideOf(s, t.x1, t.y1) &&
           SurelyFartherFromLine(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0, rounding) &&
           SurelyFartherFromLine(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1, rounding);
  };
  return off(a, b) || off(b, a);
}

// The box of `s` grown by `rounding`.
Box GrownBoxOf(const Segment& s, double rounding) {
  return {s.MinX() - rounding, s.MinY() - rounding, s.MaxX() + rounding, s.MaxY() + rounding};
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

// The spokes of `star` by the angle of their line in [0, pi), and the window of angles within
// which two of them may lie on one line (the same direction or opposite ones) as SideOf tells it:
// SideOf of a pair whose lines part by an angle of sine s answers 0 only when s is below about
// 2e-12 times one plus the ratio of their lengths, so that a window of twice that (and more for the
// rounding of the angles) holds every such pair. A window of pi / 4 or more tells nothing.
struct SpokeAngles {
  std::vector<std::pair<double, size_t>> lines;  // (angle, segment), in the star's order
  double window;
  double shortest;  // the length of the shortest spoke
};

SpokeAngles AnglesOf(const std::vector<Segment>& segments, const Star& star) {
  SpokeAngles angles;
  double shortest = HUGE_VAL, longest = 0;
  for (size_t i : star.spokes) {
    const Segment& s = segments[i];
    const bool fromStart = s.x0 == star.x && s.y0 == star.y;
    const double dx = fromStart ? s.x1 - s.x0 : s.x0 - s.x1, dy = fromStart ? s.y1 - s.y0 : s.y0 - s.y1;
    double angle = std::atan2(dy, dx);
    if (angle < 0) angle += M_PI;
    if (angle >= M_PI) angle -= M_PI;
    angles.lines.emplace_back(angle, i);
    shortest = std::min(shortest, std::hypot(dx, dy)), longest = std::max(longest, std::hypot(dx, dy));
  }
  angles.window = 1e-11 * (1 + longest / shortest) + 1e-13;
  angles.shortest = shortest;
  return angles;
}

// Calls pair(i, j), i < j, for each pair of the spokes of `star` that may lie on one line
// (AnglesOf) or, on a grid (`gridStep` above 0), along each other within their rounding
// (RoundingOf: the other end of one within it of the line of the other, the sine of their angle
// within it over the shorter's length); any other pair meets at the star's point alone. Spokes
// sorted by the angle of their line, such pairs are neighbours.
template <class Pair>
void NearlyOnOneLine(const std::vector<Segment>& segments, const Star& star, double gridStep, Pair&& pair) {
  auto [lines, window, shortest] = AnglesOf(segments, star);
  double rounding = 0;
  for (size_t i : star.spokes) rounding = std::max(rounding, GridRoundingOf(segments[i], gridStep));
  window += 2 * rounding / shortest;  // an angle is less than twice its sine below pi / 2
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
    geometry::GeosPtr line;
  };
  std::vector<Piece> pieces;
  std::vector<size_t> runs;
  std::vector<std::pair<double, double>> points;
};

// SegmentsExactlyOnOneLine of `a` and `b`, as GEOS's overlay finds two segments on one line.
bool ExactlyOnOneLine(GEOSContextHandle_t context, const Segment& a, const Segment& b) {
  bool failed = false;
  const bool on = SegmentsExactlyOnOneLine(context, a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1, failed);
  if (failed) throw GeometryFailure();
  return on;
}

// The exact lines the segments with length lie on (ExactlyOnOneLine, an equivalence among them):
// each segment's line, kNoLine for one without length; each line's segments.
struct ExactLines {
  static constexpr uint32_t kNoLine = UINT32_MAX;
  std::vector<uint32_t> lineOf;
  std::vector<std::vector<size_t>> members;

  // True when segment i shares its line with another segment.
  bool Shared(size_t i) const { return lineOf[i] != kNoLine && members[lineOf[i]].size() > 1; }
};

// A segment's line in doubles: the angle of its direction in (-1e-12, pi - 1e-12] and its signed
// distance from the origin, off the exact line's by a few roundings of its coordinates at most,
// far below `margin`.
struct LineKey {
  double angle, offset, margin;
  size_t segment;
};

LineKey KeyOf(const Segment& s, size_t i) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  double angle = std::atan2(dy, dx), sign = 1;
  if (angle < 0) angle += M_PI, sign = -sign;
  if (angle > M_PI - 1e-12) angle -= M_PI, sign = -sign;
  const double offset = sign * (s.x0 * dy - s.y0 * dx) / std::hypot(dx, dy);
  const double margin = 1e-12 * (std::fabs(s.x0) + std::fabs(s.y0) + std::fabs(s.x1) + std::fabs(s.y1)) +
                        std::numeric_limits<double>::min();
  return {angle, offset, margin, i};
}

// Calls `cluster(first, last)` for each run of `keys` (sorted by `value`) whose neighbours lie
// within `near(a, b)` of each other.
template <class Value, class Near, class Cluster>
void Chains(std::vector<LineKey>::iterator first, std::vector<LineKey>::iterator last, Value value, Near near,
            Cluster cluster) {
  std::sort(first, last, [&](const LineKey& a, const LineKey& b) { return value(a) < value(b); });
  for (auto start = first, stop = first; start != last; start = stop) {
    for (++stop; stop != last && value(*stop) - value(*(stop - 1)) <= near(*(stop - 1), *stop);) ++stop;
    cluster(start, stop);
  }
}

// The segments sorted into their exact lines. Segments that may share a line have nearly the same
// angle and offset (KeyOf), so each is tried against the lines found among those alone, the last
// few of them: the keys only spare work, and a line they split in two is only met pair by pair.
ExactLines SortIntoExactLines(GEOSContextHandle_t context, const std::vector<Segment>& segments) {
  constexpr size_t kLinesTried = 16;
  ExactLines lines;
  lines.lineOf.assign(segments.size(), ExactLines::kNoLine);
  std::vector<LineKey> keys;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (s.x0 == s.x1 && s.y0 == s.y1) continue;
    const LineKey key = KeyOf(s, i);
    if (std::isfinite(key.angle) && std::isfinite(key.offset) && std::isfinite(key.margin)) keys.push_back(key);
    else lines.lineOf[i] = uint32_t(lines.members.size()), lines.members.push_back({i});  // a line alone
  }
  const auto byAngle = [](const LineKey& k) { return k.angle; };
  const auto byOffset = [](const LineKey& k) { return k.offset; };
  const auto angleNear = [](const LineKey&, const LineKey&) { return 1e-12; };
  const auto offsetNear = [](const LineKey& a, const LineKey& b) { return a.margin + b.margin; };
  Chains(keys.begin(), keys.end(), byAngle, angleNear, [&](auto from, auto to) {
    Chains(from, to, byOffset, offsetNear, [&](auto start, auto stop) {
      const size_t first = lines.members.size();  // the lines of this cluster
      for (auto key = start; key != stop; ++key) {
        uint32_t line = ExactLines::kNoLine;
        for (size_t k = lines.members.size(); k > first && lines.members.size() - k < kLinesTried; --k) {
          if (ExactlyOnOneLine(context, segments[lines.members[k - 1][0]], segments[key->segment])) {
            line = uint32_t(k - 1);
            break;
          }
        }
        if (line == ExactLines::kNoLine) line = uint32_t(lines.members.size()), lines.members.emplace_back();
        lines.members[line].push_back(key->segment);
        lines.lineOf[key->segment] = line;
      }
    });
  });
  return lines;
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

// Every pair of the segments of one exact line (`members`, two or more) met as MeetOnOneLine meets
// them, in two sweeps along the line. By their low ends: a segment starting short of the farthest
// reach of those before it overlaps the one reaching there, and joins its run. By place: where some
// segments end and others start, two meet at that point when one such pair neither follows each
// other nor is two parts' ends; a segment follows two others at most, so a few tries settle it.
void MeetAlongLine(const std::vector<Segment>& segments, const std::vector<size_t>& members, Meetings& found) {
  const bool alongX = AlongX(segments[members[0]]);
  const auto at = [&](const std::pair<double, double>& p) { return alongX ? p.first : p.second; };
  struct End {
    double at;
    bool low;  // the segment's low end (Span)
    size_t segment;
    bool operator<(const End& other) const {
      return std::tie(at, low, segment) < std::tie(other.at, other.low, other.segment);
    }
  };
  std::vector<End> ends;
  for (size_t i : members) {
    const auto [low, high] = Span(segments[i], alongX);
    ends.insert(ends.end(), {{at(low), true, i}, {at(high), false, i}});
  }
  std::sort(ends.begin(), ends.end());
  std::optional<std::pair<double, size_t>> farthest;  // (reach, segment)
  for (const End& end : ends) {
    if (!end.low) continue;
    const size_t i = end.segment;
    if (farthest && end.at < farthest->first) found.runs[RootOf(found.runs, i)] = RootOf(found.runs, farthest->second);
    const double reach = at(Span(segments[i], alongX).second);
    if (!farthest || reach > farthest->first) farthest = {reach, i};
  }
  std::vector<size_t> ending, starting, startingInner;
  for (size_t k = 0, stop = 0; k < ends.size(); k = stop) {
    ending.clear(), starting.clear(), startingInner.clear();
    const auto point = Span(segments[ends[k].segment], alongX);
    const auto [x, y] = ends[k].low ? point.first : point.second;
    for (stop = k; stop < ends.size() && ends[stop].at == ends[k].at; ++stop) {
      const size_t i = ends[stop].segment;
      (ends[stop].low ? starting : ending).push_back(i);
      if (ends[stop].low && !IsOpenPartEnd(segments[i], x, y)) startingInner.push_back(i);
    }
    const auto meet = [&](size_t i) {
      for (size_t j : IsOpenPartEnd(segments[i], x, y) ? startingInner : starting)
        if (!Adjacent(segments[i], segments[j])) return true;
      return false;
    };
    if (std::any_of(ending.begin(), ending.end(), meet)) found.points.emplace_back(x, y);
  }
}

// The pairs of segments on one exact line, line by line (MeetAlongLine).
void MeetOnLines(const std::vector<Segment>& segments, const ExactLines& lines, Meetings& found) {
  for (const std::vector<size_t>& members : lines.members)
    if (members.size() > 1) MeetAlongLine(segments, members, found);
}

// Where segments i and j (i < j) meet: a point where they meet alone, an overlap piece where they
// overlap. On a grid (`gridStep` above 0), where an end of one lies within the rounding of the
// other, there alone (AddEndsOnEachOther).
void Meet(GEOSContextHandle_t context, const std::vector<Segment>& segments, size_t i, size_t j, double gridStep,
          Meetings& found) {
  const Segment &a = segments[i], &b = segments[j];
  if (SurelyApartBeyondRounding(a, b, gridStep)) return;  // never two that share an end: it lies on both lines
  double px = 0, py = 0;
  if (MeetOnlyAtSharedEnd(a, b, px, py)) {
    if (!Adjacent(a, b) && !(IsOpenPartEnd(a, px, py) && IsOpenPartEnd(b, px, py))) found.points.emplace_back(px, py);
    return;
  }
  if (ExactlyOnOneLine(context, a, b)) return MeetOnOneLine(segments, i, j, found);
  std::vector<std::pair<double, double>> ends;
  if (gridStep > 0 && !Adjacent(a, b) && AddEndsOnEachOther(a, b, gridStep, ends)) {
    for (const auto& [x, y] : ends)
      if (!(IsOpenPartEnd(a, x, y) && IsOpenPartEnd(b, x, y))) found.points.emplace_back(x, y);
    return;
  }
  geometry::GeosPtr meeting = Own(context, GEOSIntersection_r(context, LineOf(context, a).get(), LineOf(context, b).get()));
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

// The spokes of a star by their exact line: the spokes of each line, by their number in ExactLines
// (which may split a line in two, see SortIntoExactLines).
using StarLines = std::vector<std::vector<std::vector<size_t>>>;

// The lines at `star`. The numbers of ExactLines group its spokes, and the groups whose spokes may
// lie on one line (a pair within AnglesOf's window: the spans of their angles, rounded apart by
// little, lie within it) are tried for it, one spoke of each.
StarLines LinesAtStar(GEOSContextHandle_t context, const std::vector<Segment>& segments, const ExactLines& lines,
                      const Star& star) {
  const auto [angles, window, shortest] = AnglesOf(segments, star);
  std::vector<std::tuple<uint32_t, double, size_t>> byLine;  // (line, angle, segment)
  for (const auto& [angle, i] : angles) byLine.emplace_back(lines.lineOf[i], angle, i);
  std::sort(byLine.begin(), byLine.end());
  std::vector<std::vector<size_t>> groups;
  std::vector<std::pair<double, double>> spans;  // by group: (lowest, highest angle)
  for (size_t k = 0, stop = 0; k < byLine.size(); k = stop) {
    std::vector<size_t>& spokes = groups.emplace_back();
    std::vector<double> line;
    for (stop = k; stop < byLine.size() && std::get<0>(byLine[stop]) == std::get<0>(byLine[k]); ++stop)
      spokes.push_back(std::get<2>(byLine[stop])), line.push_back(std::get<1>(byLine[stop]));
    auto [low, high] = std::minmax_element(line.begin(), line.end());
    if (*high - *low > M_PI / 2) {  // on both sides of 0: the small angles past pi
      for (double& angle : line)
        if (angle < M_PI / 2) angle += M_PI;
      std::tie(low, high) = std::minmax_element(line.begin(), line.end());
    }
    spans.emplace_back(*low, *high);
  }
  std::vector<size_t> parent(groups.size()), order(groups.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t g, size_t h) { return spans[g] < spans[h]; });
  const auto join = [&](size_t g, size_t h) {
    if (RootOf(parent, g) != RootOf(parent, h) &&
        ExactlyOnOneLine(context, segments[groups[g][0]], segments[groups[h][0]]))
      parent[RootOf(parent, g)] = RootOf(parent, h);
  };
  const auto within = [&](size_t g, size_t h, double by) { return spans[h].first + by <= spans[g].second + window; };
  for (size_t a = 0; a < order.size(); ++a) {
    for (size_t b = a + 1; b < order.size() && (window >= M_PI / 4 || within(order[a], order[b], 0)); ++b)
      join(order[a], order[b]);
    // Round past pi to the groups of the smallest angles.
    for (size_t b = 0; b < a && window < M_PI / 4 && within(order[a], order[b], M_PI); ++b) join(order[a], order[b]);
  }
  StarLines at;
  std::vector<size_t> lineOf(groups.size(), SIZE_MAX);  // by root
  for (size_t g = 0; g < groups.size(); ++g) {
    size_t& line = lineOf[RootOf(parent, g)];
    if (line == SIZE_MAX) line = at.size(), at.emplace_back();
    at[line].push_back(std::move(groups[g]));
  }
  return at;
}

// True when two spokes of `star` on different lines (which meet at the star's point alone) neither
// follow each other nor are two parts' ends. For each spoke that is no open part's end there: the
// spokes on other lines, less those that follow or precede it (two at most).
bool MeetAtStarAlone(const std::vector<Segment>& segments, const Star& star, const StarLines& at) {
  std::vector<size_t> count(at.size());  // by line
  std::vector<std::tuple<size_t, size_t, size_t, size_t>> byPlace;  // (part, index, line, segment)
  for (size_t line = 0; line < at.size(); ++line)
    for (const std::vector<size_t>& group : at[line])
      for (size_t i : group) byPlace.emplace_back(segments[i].part, segments[i].index, line, i), ++count[line];
  std::sort(byPlace.begin(), byPlace.end());
  for (const auto& [part, index, line, i] : byPlace) {
    const Segment& s = segments[i];
    if (IsOpenPartEnd(s, star.x, star.y)) continue;
    size_t apart = byPlace.size() - count[line];
    std::vector<size_t> neighbours{index + 1};
    if (index > 0) neighbours.push_back(index - 1);
    if (s.closedPart && index == 0) neighbours.push_back(s.partSegments - 1);
    if (s.closedPart && index + 1 == s.partSegments) neighbours.push_back(0);
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    for (size_t n : neighbours) {
      const auto found = std::lower_bound(byPlace.begin(), byPlace.end(), std::tuple(part, n, size_t{0}, size_t{0}));
      if (n == index || found == byPlace.end() || std::get<0>(*found) != part || std::get<1>(*found) != n) continue;
      if (std::get<2>(*found) != line && Adjacent(s, segments[std::get<3>(*found)])) --apart;
    }
    if (apart > 0) return true;
  }
  return false;
}

// The pairs of spokes of `star`. Spokes on different exact lines meet at the star's point alone
// (MeetAtStarAlone); spokes on one line meet along it (MeetOnLines), or as any pair does (Meet,
// once: a pair sharing both ends at the star of the first one's start) where ExactLines gave
// their line two numbers.
void MeetAtStar(GEOSContextHandle_t context, const std::vector<Segment>& segments, const ExactLines& lines,
                const Star& star, double gridStep, Meetings& found) {
  const StarLines at = LinesAtStar(context, segments, lines, star);
  for (const std::vector<std::vector<size_t>>& line : at) {
    for (size_t g = 0; g < line.size(); ++g) {
      for (size_t h = g + 1; h < line.size(); ++h) {
        for (size_t first : line[g]) {
          for (size_t second : line[h]) {
            const size_t i = std::min(first, second), j = std::max(first, second);
            const Segment &a = segments[i], &b = segments[j];
            const bool bothEnds = (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) ||
                                  (a.x0 == b.x1 && a.y0 == b.y1 && a.x1 == b.x0 && a.y1 == b.y0);
            if (!bothEnds || (a.x0 == star.x && a.y0 == star.y)) Meet(context, segments, i, j, gridStep, found);
          }
        }
      }
    }
  }
  if (MeetAtStarAlone(segments, star, at)) found.points.emplace_back(star.x, star.y);
}

// Where segments that share no end meet: each is tried with those whose boxes (grown by their
// rounding on a grid) meet its own, but for those on its exact line (MeetOnLines): segments alone
// on their line in one index, those sharing one in another whose boxes carry their line as an end,
// so that the walk passes over the boxes of a segment's own line as it passes over a star's.
void MeetApart(GEOSContextHandle_t context, const std::vector<Segment>& segments, const std::vector<BoxEnds>& ends,
               const ExactLines& lines, double gridStep, Meetings& found) {
  std::vector<size_t> alone, shared;
  for (size_t i = 0; i < segments.size(); ++i) (lines.Shared(i) ? shared : alone).push_back(i);
  const auto boxOf = [&](size_t i) { return GrownBoxOf(segments[i], GridRoundingOf(segments[i], gridStep)); };
  const auto indexOf = [&](const std::vector<size_t>& which, auto endsOf) {
    std::vector<Box> boxes;
    std::vector<BoxEnds> boxEnds;
    for (size_t i : which) boxes.push_back(boxOf(i)), boxEnds.push_back(endsOf(i));
    return BoxIndex(boxes, boxEnds);
  };
  const auto lineEnds = [&](size_t i) { return BoxEnds{lines.lineOf[i], BoxEnds::kNoEnd}; };
  const BoxIndex aloneIndex = indexOf(alone, [&](size_t i) { return ends[i]; });
  for (size_t i = 0; i < segments.size(); ++i) {
    aloneIndex.VisitApart(boxOf(i), ends[i], [&](size_t k) {
      const size_t j = alone[k];  // once for each pair of two alone
      if (j > i || lines.Shared(i)) Meet(context, segments, std::min(i, j), std::max(i, j), gridStep, found);
    });
  }
  if (shared.empty()) return;
  const BoxIndex sharedIndex = indexOf(shared, lineEnds);
  for (size_t i : shared) {
    sharedIndex.VisitApart(boxOf(i), lineEnds(i), [&](size_t k) {
      const size_t j = shared[k];
      if (j > i && !ends[i].SharesWith(ends[j])) Meet(context, segments, i, j, gridStep, found);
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

// Appends to `pieces` the stretches where segments on different exact lines lie along each other
// within the grid's rounding (AddStretchAlong; those on one exact line are MeetOnLines'): each
// segment's stretches along those after it. A fold-back whose end lies a rounding off the segment
// it comes back along overlaps it as segments exactly on one line do. Pairs that share an end are
// met at their star (NearlyOnOneLine), the others by their boxes grown by the rounding.
void AlongWithinTheGrid(const std::vector<Segment>& segments, const std::vector<BoxEnds>& ends,
                        const ExactLines& lines, double gridStep, std::vector<Segment>& pieces) {
  std::vector<std::vector<size_t>> after(segments.size());  // by segment: the later ones to try
  const auto pair = [&](size_t i, size_t j) {
    const uint32_t line = lines.lineOf[i];
    if (line == ExactLines::kNoLine || line != lines.lineOf[j]) after[std::min(i, j)].push_back(std::max(i, j));
  };
  for (const Star& star : StarsOf(segments, ends)) NearlyOnOneLine(segments, star, gridStep, pair);
  std::vector<Box> boxes;
  for (const Segment& s : segments) boxes.push_back(GrownBoxOf(s, GridRoundingOf(s, gridStep)));
  const BoxIndex index(boxes, ends);
  for (size_t i = 0; i < segments.size(); ++i)
    index.VisitApart(boxes[i], ends[i], [&](size_t j) {
      if (j > i) pair(i, j);
    });
  Stretches stretches;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (after[i].empty() || !HasLength(segments[i])) continue;
    stretches.clear();
    for (size_t j : after[i]) AddStretchAlong(segments[i], segments[j], gridStep, stretches);
    CutInto(segments[i], Joined(stretches), true, pieces);
  }
}

}  // namespace line_self_intersections_detail

using namespace line_self_intersections_detail;

std::vector<std::vector<size_t>> MeetingGroups(const std::vector<Segment>& segments, double gridStep) {
  std::vector<size_t> parent(segments.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  const auto join = [&](size_t i, size_t j) { parent[RootOf(parent, i)] = RootOf(parent, j); };
  const std::vector<BoxEnds> ends = EndsOf(segments);
  std::vector<Box> boxes;
  for (const Segment& s : segments) boxes.push_back(GrownBoxOf(s, GridRoundingOf(s, gridStep)));
  const BoxIndex index(boxes, ends);
  for (size_t i = 0; i < segments.size(); ++i) {
    index.VisitApart(boxes[i], ends[i], [&](size_t j) {
      if (!SurelyApartBeyondRounding(segments[i], segments[j], gridStep)) join(i, j);
    });
  }
  for (const Star& star : StarsOf(segments, ends)) NearlyOnOneLine(segments, star, gridStep, join);
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> groupOf(segments.size(), SIZE_MAX);  // by root
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t& group = groupOf[RootOf(parent, i)];
    if (group == SIZE_MAX) group = groups.size(), groups.emplace_back();
    groups[group].push_back(i);
  }
  return groups;
}

std::vector<geometry::GeosPtr> UnitedSegments(GEOSContextHandle_t context, const std::vector<Segment>& segments,
                                          double gridStep, bool once) {
  std::vector<geometry::GeosPtr> united;
  std::vector<Segment> kept;
  std::vector<Box> boxes;
  Stretches stretches;
  for (const std::vector<size_t>& group : MeetingGroups(segments, gridStep)) {
    const Segment& first = segments[group[0]];
    if (group.size() == 1 && HasLength(first)) {
      united.push_back(LineOf(context, first));
      continue;
    }
    // Once: each less its stretches along those before it in the group (found by their boxes grown
    // by the rounding), so that a stretch two of them lie along within rounding is kept once.
    boxes.clear();
    if (once)
      for (size_t i : group) boxes.push_back(GrownBoxOf(segments[i], RoundingOf(segments[i], gridStep)));
    const BoxIndex index(boxes);
    kept.clear();
    for (size_t k = 0; k < group.size(); ++k) {
      const Segment& s = segments[group[k]];
      if (!HasLength(s) || !once) {
        kept.push_back(s);  // of no length, the union leaves nothing of it but where it touches others
        continue;
      }
      stretches.clear();
      index.Visit(boxes[k], [&](size_t before) {
        if (before < k) AddStretchAlong(s, segments[group[before]], gridStep, stretches);
      });
      CutInto(s, Joined(stretches), false, kept);
    }
    if (kept.empty()) continue;
    geometry::GeosPtr union_ = Own(context, GEOSUnaryUnion_r(context, LinesOf(context, kept).get()));
    for (geometry::GeosPtr& line : CopyAll(context, Members(context, union_.get(), 1))) united.push_back(std::move(line));
  }
  return united;
}

LineSelfIntersections FindLineSelfIntersections(GEOSContextHandle_t context, const GEOSGeometry* shape,
                                                double gridStep) {
  std::vector<Segment> segments = SegmentsOf(context, shape);
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.MinX() < b.MinX(); });
  const std::vector<BoxEnds> ends = EndsOf(segments);
  const ExactLines lines = SortIntoExactLines(context, segments);
  // Pairs on one exact line meet along it, other pairs that share an end at their star, the others
  // are found by their boxes.
  Meetings found(segments.size());
  MeetOnLines(segments, lines, found);
  for (const Star& star : StarsOf(segments, ends)) MeetAtStar(context, segments, lines, star, gridStep, found);
  MeetApart(context, segments, ends, lines, gridStep, found);
  // In the order of the pairs that made them, as trying every pair in turn would give them.
  std::stable_sort(found.pieces.begin(), found.pieces.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first, a.second) < std::pair(b.first, b.second);
  });
  std::vector<Segment> pieces = OverlapsOnLines(segments, found);
  for (const Meetings::Piece& piece : found.pieces) pieces.push_back(SegmentOf(context, piece.line.get()));
  if (gridStep > 0) AlongWithinTheGrid(segments, ends, lines, gridStep, pieces);
  std::vector<geometry::GeosPtr> united = UnitedSegments(context, pieces, gridStep, gridStep > 0);
  std::vector<const GEOSGeometry*> raw;
  for (const geometry::GeosPtr& line : united) raw.push_back(line.get());
  geometry::GeosPtr overlaps = Collect(context, raw);
  geometry::GeosPtr merged = Own(context, GEOSLineMerge_r(context, overlaps.get()));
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
    geometry::GeosPtr point = Own(context, GEOSGeom_createPointFromXY_r(context, x, y));
    if (onOverlaps && onOverlaps->Reaches(0, point.get(), RoundingAt(x, y, gridStep))) continue;
    result.points.push_back(std::move(point));
  }
  return result;
}

}  // namespace topoengine::rules
