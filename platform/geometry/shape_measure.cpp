/*
 * Measures shapes and edits them by walking their vertices part by part, asking for each segment's
 * arc where it may be curved. The measuring functions keep a running length over the parts in
 * order, and gaps between parts add nothing to it. LocateAlong and LocateNearest turn a distance
 * or a point into a Location, the form that VertexAt and SplitAt take. An arc names its segment by
 * the index of its starting vertex, so edits that insert, drop or reorder vertices must renumber
 * the arcs too. Those that change the vertex count build a second shape and move it in at the end.
 */
#include "geometry/shape_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "geometry/shape_arcs.h"

namespace geometry {

namespace {

double Distance(const Vertex& a, const Vertex& b) { return std::hypot(b.x - a.x, b.y - a.y); }
bool SameXY(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

// The parts of a shape as vertex ranges: its parts, or all its vertices as one.
size_t PartCount(const Shape& s) { return s.HasParts() ? s.parts.size() : (s.points.empty() ? 0 : 1); }
size_t Start(const Shape& s, size_t part) { return s.HasParts() ? s.PartStart(part) : 0; }
size_t End(const Shape& s, size_t part) { return s.HasParts() ? s.PartEnd(part) : s.points.size(); }

// Fills the NaN M values of vertices [first, last) of `s`; true when one was filled.
bool CompletePart(Shape* s, size_t first, size_t last) {
  std::vector<double> along(last - first, 0.0);
  // Distances here are straight lines between vertices, even where a segment is an arc.
  for (size_t i = first + 1; i < last; ++i) along[i - first] = along[i - first - 1] + Distance(s->points[i - 1], s->points[i]);
  // Collected before anything is filled, so a filled value never serves as a base for another one.
  std::vector<size_t> known;
  for (size_t i = first; i < last; ++i)
    if (!std::isnan(s->points[i].m)) known.push_back(i);
  bool filled = false;
  for (size_t i = first; i < last; ++i) {
    double& m = s->points[i].m;
    if (!std::isnan(m)) continue;
    filled = true;
    if (known.empty()) {
      m = along[i - first];
      continue;
    }
    // Vertex i is not in `known`, so this finds the nearest known vertex after it, and the entry
    // before that is the nearest one preceding it. Outside the known range the closest known M is
    // copied, not extrapolated.
    auto next = std::lower_bound(known.begin(), known.end(), i);
    if (next == known.begin()) {
      m = s->points[*next].m;
    } else if (next == known.end()) {
      m = s->points[known.back()].m;
    } else {
      size_t a = *(next - 1), b = *next;
      double span = along[b - first] - along[a - first];
      // With known M 100 at distance 0 and 200 at distance 10, a vertex at distance 3 gets 130.
      // Known vertices at the same place give a span of 0, and the earlier one's M is used instead
      // of dividing by it.
      double share = span > 0 ? (along[i - first] - along[a - first]) / span : 0;
      m = s->points[a].m + share * (s->points[b].m - s->points[a].m);
    }
  }
  return filled;
}

}  // namespace

Shape ClosedRings(const Shape& shape) {
  if (shape.type != kGeometryPolygon) return shape;
  Shape closed = EmptyShapeLike(shape);
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    size_t first = shape.PartStart(part), last = shape.PartEnd(part);
    closed.AppendPart(shape, first, last);
    // The added vertex falls into the part just appended, as the next part has not begun yet.
    // Reading the ends needs a part with at least one vertex.
    if (!SameXY(shape.points[first], shape.points[last - 1])) closed.points.push_back(shape.points[first]);
  }
  return closed;
}

double Length(const Shape& shape) {
  double length = 0;
  for (size_t part = 0; part < PartCount(shape); ++part)
    for (size_t i = Start(shape, part) + 1; i < End(shape, part); ++i) length += SegmentLength(shape, i - 1);
  return length;
}

Vertex Interpolate(const Vertex& a, const Vertex& b, double t) {
  // A NaN at either end gives NaN, so M is missing unless both ends have it. A share outside 0 ..
  // 1 extrapolates.
  auto mix = [t](double u, double v) { return u + t * (v - u); };
  return Vertex{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.m, b.m)};
}

Vertex VertexAt(const Shape& shape, const Location& at) {
  if (at.t == 0) return shape.points[at.vertex];
  return PointOnSegment(shape, at.vertex, at.t);
}

bool LocateAlong(const Shape& shape, double distance, bool extend, Location* at) {
  bool any = false;
  Location first, last;
  double firstLength = 0, lastLength = 0, run = 0;
  for (size_t part = 0; part < PartCount(shape); ++part) {
    for (size_t i = Start(shape, part); i + 1 < End(shape, part); ++i) {
      double length = SegmentLength(shape, i);
      if (!any) first = Location{part, i, 0}, firstLength = length, any = true;
      last = Location{part, i, 1};
      lastLength = length;
      // For segments of length 4 and 6, distance 7 gives the second one at t 0.5, while 4 gives
      // the first one at t 1, not the second at t 0. Segments without length are passed over,
      // which also avoids dividing by zero.
      if (distance > 0 && distance <= run + length && length > 0) {
        *at = Location{part, i, (distance - run) / length};
        return true;
      }
      run += length;
    }
  }
  if (!any) return false;
  if (distance <= 0) {
    *at = first;
    // Distance -2 with a first segment of length 4 gives t -0.5. The far end works alike: 13 on a
    // shape of length 10 whose last segment is 6 long gives 1 + 3 / 6 = 1.5.
    if (extend && firstLength > 0) at->t = distance / firstLength;
  } else {
    *at = last;
    if (extend && lastLength > 0) at->t = 1 + (distance - run) / lastLength;
  }
  return true;
}

namespace shape_measure_detail {

// Offers LocateNearest the candidates of the arc segment at `at` (t unset) that starts at `run`
// along the shape: its point nearest (x, y), right of it outside a counter-clockwise turn, and
// with `before` (`after`) the tangent at its start (end) continued beyond it.
template <class Consider>
void ConsiderArc(const Shape& shape, Location at, const CircularArc& arc, double run, double x, double y, bool before,
                 bool after, Consider consider) {
  double length = arc.Length(), d = arc.DistanceAlongNearest(x, y);
  at.t = length > 0 ? d / length : 0;
  Vertex p = PointOnSegment(shape, at.vertex, at.t);
  bool outside = std::hypot(x - arc.Center().X, y - arc.Center().Y) > arc.Radius();
  consider(at, run + d, std::hypot(x - p.x, y - p.y), outside == arc.CounterClockwise());
  // An arc without length offers only its nearest point, since the shares below divide by the
  // length.
  if (!(length > 0)) return;
  for (bool atStart : {true, false}) {
    if (!(atStart ? before : after)) continue;
    const Vertex& end = shape.points[at.vertex + (atStart ? 0 : 1)];
    WKSPoint u = arc.DirectionAt(atStart ? 0 : length);
    // The signed distance of (x, y) along the tangent from that end. Only a negative value at the
    // start or a positive one at the end lies beyond the arc; otherwise the tangent has nothing to
    // offer.
    double s = (x - end.x) * u.X + (y - end.y) * u.Y;
    if (atStart ? s >= 0 : s <= 0) continue;
    double px = end.x + s * u.X, py = end.y + s * u.Y;
    at.t = (atStart ? 0 : 1) + s / length;
    consider(at, run + (atStart ? 0 : length) + s, std::hypot(x - px, y - py), u.X * (y - py) - u.Y * (x - px) < 0);
  }
}

}  // namespace shape_measure_detail

bool LocateNearest(const Shape& shape, double x, double y, Nearest* nearest, bool extend) {
  bool any = false;
  double run = 0;
  const size_t parts = PartCount(shape);
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  bool firstSegment = true;
  auto consider = [&](const Location& at, double along, double away, bool right) {
    // Only a strictly nearer candidate replaces the held one, so on a tie, as at a vertex shared
    // by two segments, the earlier segment gives the location and the side.
    if (any && !(away < nearest->away)) return;
    *nearest = Nearest{at, along, away, right};
    any = true;
  };
  for (size_t part = 0; part < parts; ++part) {
    size_t first = Start(shape, part), last = End(shape, part);
    // A part of one vertex has no segment, so the vertex itself is offered, with no side to
    // report.
    if (last - first == 1) consider(Location{part, first, 0}, run, std::hypot(x - shape.points[first].x, y - shape.points[first].y), false);
    for (size_t i = first; i + 1 < last; ++i) {
      const Vertex& a = shape.points[i];
      const Vertex& b = shape.points[i + 1];
      CircularArc arc;
      if (SegmentArc(shape, i, &arc)) {
        bool before = extend && firstSegment, after = extend && part + 1 == parts && i + 2 == last;
        shape_measure_detail::ConsiderArc(shape, Location{part, i, 0}, arc, run, x, y, before, after, consider);
        run += arc.Length();
        firstSegment = false;
        continue;
      }
      double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
      double low = extend && firstSegment ? -kUnbounded : 0.0;
      firstSegment = false;
      double high = extend && part + 1 == parts && i + 2 == last ? kUnbounded : 1.0;
      // For a segment from (0, 0) to (10, 0) and the point (12, 3), the share 1.2 is cut to 1, the
      // end vertex. If this segment is the last and `extend` is set, 1.2 stays, giving 12 along
      // and 3 away.
      double t = length2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, low, high) : 0.0;
      double px = a.x + t * dx, py = a.y + t * dy;
      consider(Location{part, i, t}, run + t * std::sqrt(length2), std::hypot(x - px, y - py),
               dx * (y - a.y) - dy * (x - a.x) < 0);
      run += std::sqrt(length2);
    }
  }
  return any;
}

bool SplitAt(Shape* line, Location at, bool createPart, int32_t* newPart, int32_t* newSegment) {
  size_t first = line->PartStart(at.part), last = line->PartEnd(at.part);
  size_t v = at.vertex;
  Vertex point = VertexAt(*line, at);
  // Comparing coordinates as well as t catches a share so close to 0 or 1 that the computed point
  // coincides with a vertex; inserting it would make a segment without length.
  bool onVertex = at.t <= 0 || at.t >= 1 || SameXY(point, line->points[v]) || SameXY(point, line->points[v + 1]);
  if (onVertex && !(at.t <= 0 || SameXY(point, line->points[v]))) ++v;
  bool interior = v != first && v + 1 != last;
  if (onVertex && interior && !createPart) {
    // Nothing to insert: the caller still learns which segment starts at the vertex.
    *newPart = int32_t(at.part);
    *newSegment = int32_t(v - first);
  }
  if (onVertex && (!interior || !createPart)) return false;
  // A point inserted into an arc lies on it: both halves keep its center and turn.
  const ShapeArc* cut = onVertex ? nullptr : line->ArcAt(v);
  Shape out = EmptyShapeLike(*line);
  for (size_t part = 0; part < at.part; ++part) out.AppendPart(*line, line->PartStart(part), line->PartEnd(part));
  out.AppendPart(*line, first, v + 1);
  if (!onVertex) {
    // The arc goes to the vertex before the split, now last in `out`, so this must come before the
    // new point is pushed.
    out.AppendArc(out.points.size() - 1, cut);
    out.points.push_back(point);
  }
  if (createPart) {
    *newPart = int32_t(at.part + 1);
    *newSegment = 0;
    out.parts.push_back(int32_t(out.points.size()));
    if (onVertex) {
      // Vertex v was already copied as the end of the part before, so it now appears twice, ending
      // one part and starting the next.
      out.AppendRun(*line, v, last);
    } else {
      out.points.push_back(point);
      out.AppendArc(out.points.size() - 1, cut);
      out.AppendRun(*line, v + 1, last);
    }
  } else {
    *newPart = int32_t(at.part);
    *newSegment = int32_t(v + 1 - first);
    // Splitting segment 1 of a part with vertices 0 to 3 gives 0, 1, new, 2, 3 and *newSegment 2,
    // the segment that leaves the new point.
    out.AppendArc(out.points.size() - 1, cut);
    out.AppendRun(*line, v + 1, last);
  }
  for (size_t part = at.part + 1; part < line->parts.size(); ++part)
    out.AppendPart(*line, line->PartStart(part), line->PartEnd(part));
  *line = std::move(out);
  return true;
}

void Move(Shape* shape, double dx, double dy) {
  for (Vertex& v : shape->points) v.x += dx, v.y += dy;
  for (ShapeArc& arc : shape->arcs) arc.centerX += dx, arc.centerY += dy;
}

void Rotate(Shape* shape, double x, double y, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  auto turn = [&](double* px, double* py) {
    // Both offsets are read before either coordinate is written, as each result needs the two old
    // values.
    double u = *px - x, w = *py - y;
    *px = x + u * c - w * s;
    *py = y + u * s + w * c;
  };
  for (Vertex& v : shape->points) turn(&v.x, &v.y);
  for (ShapeArc& arc : shape->arcs) turn(&arc.centerX, &arc.centerY);
}

void Reverse(Shape* shape) {
  for (size_t part = 0; part < PartCount(*shape); ++part)
    std::reverse(shape->points.begin() + long(Start(*shape, part)), shape->points.begin() + long(End(*shape, part)));
  // The arc of segment i of a part [s, e) now starts at s + e - 2 - i and turns the other way.
  for (ShapeArc& arc : shape->arcs) {
    // The last part starting at or before the arc's vertex is the one holding it. In a part [3, 7)
    // the arc of segment 3 moves to 3 + 7 - 2 - 3 = 5.
    size_t part = size_t(std::upper_bound(shape->parts.begin(), shape->parts.end(), arc.vertex) - shape->parts.begin()) - 1;
    arc.vertex = int32_t(shape->PartStart(part) + shape->PartEnd(part) - 2 - size_t(arc.vertex));
    arc.ccw = !arc.ccw;
  }
  // Renumbering turns the order of the arcs around within each part, so they are sorted back to
  // ascending vertices.
  std::sort(shape->arcs.begin(), shape->arcs.end(), [](const ShapeArc& a, const ShapeArc& b) { return a.vertex < b.vertex; });
}

bool CompleteMs(Shape* shape) {
  if (!shape->mAware || !shape->HasParts()) return false;
  bool filled = false;
  // CompletePart stands first in the `||`, so later parts are still filled once one has reported
  // true.
  for (size_t part = 0; part < shape->parts.size(); ++part)
    filled = CompletePart(shape, shape->PartStart(part), shape->PartEnd(part)) || filled;
  return filled;
}

bool DropRepeats(Shape* shape) {
  if (shape->type == kGeometryMultipoint) {
    // Only X and Y decide what is a repeat: the first point at a place stays, and later ones go
    // even if their Z or M differs.
    std::set<std::pair<double, double>> seen;
    Shape kept = EmptyShapeLike(*shape);
    for (const Vertex& v : shape->points)
      if (seen.insert({v.x, v.y}).second) kept.points.push_back(v);
    bool dropped = kept.points.size() != shape->points.size();
    *shape = std::move(kept);
    return dropped;
  }
  if (!shape->HasParts()) return false;
  Shape kept = EmptyShapeLike(*shape);
  for (size_t part = 0; part < shape->parts.size(); ++part) {
    // A vertex repeating the last one kept is dropped unless an arc (a whole circle) leads to it;
    // the segment leaving the kept vertex then takes the arc of the one leaving the dropped vertex.
    Shape run = EmptyShapeLike(*shape);
    run.parts.push_back(0);
    const ShapeArc* leaving = nullptr;
    for (size_t i = shape->PartStart(part); i < shape->PartEnd(part); ++i) {
      const Vertex& p = shape->points[i];
      if (!run.points.empty() && !leaving && SameXY(run.points.back(), p)) {
        leaving = shape->ArcAt(i);
        continue;
      }
      // The arc belongs to the segment from the last kept vertex to p, so it is added while that
      // vertex is still the last of `run`.
      if (!run.points.empty()) run.AppendArc(run.points.size() - 1, leaving);
      run.points.push_back(p);
      leaving = shape->ArcAt(i);
    }
    if (run.points.size() >= 2) kept.AppendPart(run, 0, run.points.size());
  }
  // Comparing totals also counts the vertices of parts left out for being too short.
  bool dropped = kept.points.size() != shape->points.size();
  *shape = std::move(kept);
  return dropped;
}

}  // namespace geometry
