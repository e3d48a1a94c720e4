// The arcs of a Shape (shape_arcs.h).
#include "geometry/shape_arcs.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <set>
#include <span>
#include <utility>

#include "geometry/shape_measure.h"

namespace geometry {

bool SegmentArc(const Shape& shape, size_t vertex, CircularArc* arc) {
  const ShapeArc* record = shape.ArcAt(vertex);
  if (!record || vertex + 1 >= shape.points.size()) return false;
  const Vertex& a = shape.points[vertex];
  const Vertex& b = shape.points[vertex + 1];
  return CircularArc::About(WKSPoint{a.x, a.y}, WKSPoint{b.x, b.y}, WKSPoint{record->centerX, record->centerY},
                            record->ccw, arc);
}

double SegmentLength(const Shape& shape, size_t vertex) {
  CircularArc arc;
  if (SegmentArc(shape, vertex, &arc)) return arc.Length();
  const Vertex& a = shape.points[vertex];
  const Vertex& b = shape.points[vertex + 1];
  return std::hypot(b.x - a.x, b.y - a.y);
}

Vertex PointOnSegment(const Shape& shape, size_t vertex, double t) {
  const Vertex& a = shape.points[vertex];
  const Vertex& b = shape.points[vertex + 1];
  if (t == 0) return a;
  if (t == 1) return b;
  Vertex out = Interpolate(a, b, t);
  CircularArc arc;
  if (!SegmentArc(shape, vertex, &arc)) return out;
  double length = arc.Length();
  WKSPoint at = arc.PointAt(t * length);
  if (t < 0 || t > 1) {
    // Beyond an end: on the tangent there, as far as the share runs past it.
    const Vertex& end = t < 0 ? a : b;
    double past = (t < 0 ? t : t - 1) * length;
    WKSPoint direction = arc.DirectionAt(t < 0 ? 0 : length);
    at = WKSPoint{end.x + past * direction.X, end.y + past * direction.Y};
  }
  out.x = at.X;
  out.y = at.Y;
  return out;
}

bool ShapeArcOf(const CircularArc& arc, const Vertex& from, const Vertex& to, size_t vertex, ShapeArc* record) {
  double sweep = std::fabs(arc.Sweep());
  if (!(sweep > 0) || (from.x == to.x && from.y == to.y && sweep < std::numbers::pi)) return false;
  *record = ShapeArc{int32_t(vertex), arc.CounterClockwise(), arc.Center().X, arc.Center().Y};
  return true;
}

namespace shape_arcs_detail {

// The arc record `arc`, whose end `fixed` stays while its other end moves from `old` to `now`, made
// the arc from `fixed` to `now` that runs at `fixed` as it did (`fixedIsStart` when `fixed` is the
// arc's first vertex). A whole circle, and an arc of more than a half turn whose ends come to
// coincide, keep the centre (a whole circle then). False when `now` lies on that tangent line or on
// `fixed` otherwise (the arc became straight).
bool KeepTangentAt(const Vertex& fixed, bool fixedIsStart, const Vertex& old, const Vertex& now, ShapeArc* arc) {
  if (old.x == fixed.x && old.y == fixed.y) return true;
  if (now.x == fixed.x && now.y == fixed.y) {
    CircularArc before;
    const WKSPoint a{fixed.x, fixed.y}, b{old.x, old.y}, center{arc->centerX, arc->centerY};
    return CircularArc::About(fixedIsStart ? a : b, fixedIsStart ? b : a, center, arc->ccw, &before) &&
           std::fabs(before.Sweep()) > std::numbers::pi;
  }
  // The direction leaving `fixed` into the arc: the travel at the start, against it at the end.
  const double rx = fixed.x - arc->centerX, ry = fixed.y - arc->centerY;
  const double radius = std::hypot(rx, ry);
  if (!(radius > 0)) return false;
  const double sense = (arc->ccw ? 1.0 : -1.0) * (fixedIsStart ? 1.0 : -1.0);
  const double dx = -ry / radius * sense, dy = rx / radius * sense;
  const double wx = now.x - fixed.x, wy = now.y - fixed.y;
  const double cross = dx * wy - dy * wx;
  if (cross == 0 || !std::isfinite(cross)) return false;
  // The centre on the normal at `fixed` on the side of `now`, as far from both.
  const double nx = cross > 0 ? -dy : dy, ny = cross > 0 ? dx : -dx;
  const double s = (wx * wx + wy * wy) / (2 * (nx * wx + ny * wy));
  arc->centerX = fixed.x + s * nx;
  arc->centerY = fixed.y + s * ny;
  arc->ccw = (cross > 0) == fixedIsStart;
  return true;
}

}  // namespace shape_arcs_detail

bool CarryArc(const Vertex& from, const Vertex& to, const Vertex& newFrom, const Vertex& newTo, ShapeArc* arc) {
  const std::complex<double> f(from.x, from.y), t(to.x, to.y), nf(newFrom.x, newFrom.y), nt(newTo.x, newTo.y);
  if (t == f) {  // a whole circle stays one when its ends stay together, carried along
    if (nt != nf) return false;
    arc->centerX += newFrom.x - from.x;
    arc->centerY += newFrom.y - from.y;
    return true;
  }
  if (nt == nf) return false;
  const std::complex<double> center = nf + (std::complex<double>(arc->centerX, arc->centerY) - f) * ((nt - nf) / (t - f));
  arc->centerX = center.real();
  arc->centerY = center.imag();
  return true;
}

void MoveVertexKeepingArcs(Shape* shape, size_t vertex, const Vertex& moved) {
  std::vector<ShapeArc>& arcs = shape->arcs;
  const Vertex old = shape->points[vertex];
  if (moved.x != old.x || moved.y != old.y) {
    // The arcs of the segments before and after the vertex, which sort next to each other.
    auto arc = std::lower_bound(arcs.begin(), arcs.end(), vertex, [](const ShapeArc& a, size_t v) {
      return size_t(a.vertex) + 1 < v;
    });
    while (arc != arcs.end() && size_t(arc->vertex) <= vertex) {
      const size_t start = size_t(arc->vertex);
      const bool atStart = start == vertex;  // the arc's other end stays
      const Vertex& fixed = shape->points[atStart ? start + 1 : start];
      const bool keeps = shape_arcs_detail::KeepTangentAt(fixed, !atStart, old, moved, &*arc);
      arc = keeps ? arc + 1 : arcs.erase(arc);
    }
  }
  shape->points[vertex] = moved;
}

namespace shape_arcs_detail {

// Whether the arc of `record` from `a` to `b` is densified from `b` and its vertices then reversed:
// an arc is always densified from its lesser end (by X, then Y), and a whole circle counter-clockwise,
// so that the same arc run either way gives the same vertices exactly and shapes sharing an arc
// share its straight run (no sliver between them).
bool DensifiedBackwards(const Vertex& a, const Vertex& b, const ShapeArc& record) {
  if (a.x != b.x) return b.x < a.x;
  if (a.y != b.y) return b.y < a.y;
  return !record.ccw;
}

// Appends the inner vertices of `arc`, the arc of `record` from `a` to `b`, within `deviation` of it
// (a share of its radius when `relative`), Z and M by their share.
void AppendArcVertices(CircularArc arc, const ShapeArc& record, const Vertex& a, const Vertex& b, double deviation,
                       bool relative, Shape* out) {
  const bool backwards = DensifiedBackwards(a, b, record);
  // The arc from `b` reads as straight only when `b` lies on the center: it is then densified as it runs.
  const bool turned = backwards && CircularArc::About(WKSPoint{b.x, b.y}, WKSPoint{a.x, a.y},
                                                      WKSPoint{record.centerX, record.centerY}, !record.ccw, &arc);
  std::vector<WKSPoint> steps = arc.Densify(relative ? deviation * arc.Radius() : deviation);
  if (turned) std::reverse(steps.begin(), steps.end());
  double n = double(steps.size() - 1);
  for (size_t k = 1; k + 1 < steps.size(); ++k) {
    Vertex v = Interpolate(a, b, double(k) / n);
    v.x = steps[k].X;
    v.y = steps[k].Y;
    out->points.push_back(v);
  }
}

}  // namespace shape_arcs_detail

Shape Densified(const Shape& shape, double deviation, bool relative, bool everySegment,
                std::vector<DensifiedSegment>* report) {
  if (!shape.HasParts() || (shape.arcs.empty() && !(report && everySegment))) return shape;
  Shape out = EmptyShapeLike(shape);
  out.points.reserve(shape.points.size());
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    size_t first = shape.PartStart(part), last = shape.PartEnd(part);
    out.parts.push_back(int32_t(out.points.size()));
    out.points.push_back(shape.points[first]);
    for (size_t i = first; i + 1 < last; ++i) {
      size_t start = out.points.size() - 1;
      CircularArc arc;
      bool curved = SegmentArc(shape, i, &arc);
      if (curved)
        shape_arcs_detail::AppendArcVertices(arc, *shape.ArcAt(i), shape.points[i], shape.points[i + 1], deviation,
                                             relative, &out);
      out.points.push_back(shape.points[i + 1]);
      if (report && (curved || everySegment))
        report->push_back(DensifiedSegment{part, i, start, out.points.size() - 1 - start, curved});
    }
  }
  return out;
}

namespace shape_arcs_detail {

bool SameXY(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

// Where the run `run` of `count` vertices starts in part [first, last) of `shape`, forwards or
// backwards (*reversed); false when the whole run is not there.
bool FindRun(const Shape& shape, size_t first, size_t last, const Vertex* run, size_t count, size_t* at,
             bool* reversed) {
  for (size_t p = first; p + count <= last; ++p) {
    for (const bool backwards : {false, true}) {
      size_t k = 0;
      while (k < count && SameXY(shape.points[p + k], run[backwards ? count - 1 - k : k])) ++k;
      if (k < count) continue;
      *at = p;
      *reversed = backwards;
      return true;
    }
  }
  return false;
}

}  // namespace shape_arcs_detail

Shape WithWholeArcsBack(const Shape& edited, const Shape& source, const Shape& densified,
                        const std::vector<DensifiedSegment>& report) {
  // The runs found: edited vertices [first, first + segments] become one arc.
  struct Found {
    size_t first;
    size_t segments;
    ShapeArc arc;
  };
  std::vector<Found> found;
  for (const DensifiedSegment& segment : report) {
    const ShapeArc* arc = source.ArcAt(segment.sourceVertex);
    if (!segment.arc || !arc) continue;
    const Vertex* run = &densified.points[segment.firstVertex];
    for (size_t part = 0; part < edited.parts.size(); ++part) {
      size_t at = 0;
      bool reversed = false;
      if (!shape_arcs_detail::FindRun(edited, edited.PartStart(part), edited.PartEnd(part), run,
                                      segment.segments + 1, &at, &reversed))
        continue;
      found.push_back({at, segment.segments, ShapeArc{0, arc->ccw != reversed, arc->centerX, arc->centerY}});
      break;
    }
  }
  if (found.empty()) return edited;
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.first < b.first; });
  Shape out = EmptyShapeLike(edited);
  size_t next = 0;  // the next run to put back
  for (size_t part = 0; part < edited.parts.size(); ++part) {
    out.parts.push_back(int32_t(out.points.size()));
    for (size_t i = edited.PartStart(part); i < edited.PartEnd(part); ++i) {
      while (next < found.size() && found[next].first < i) ++next;  // overlapping an earlier run
      out.points.push_back(edited.points[i]);
      if (next < found.size() && found[next].first == i) {
        out.AppendArc(out.points.size() - 1, &found[next].arc);
        i += found[next].segments - 1;  // the run's inner vertices go; its last one follows
        ++next;
      } else {
        out.AppendArc(out.points.size() - 1, edited.ArcAt(i));
      }
    }
  }
  return out;
}

namespace shape_arcs_detail {

// The ring [first, last) of `ring`, when closed started at its first vertex in `starts` (as it is
// when its first vertex is one, or none is), appended to `out` as a part.
void AppendRingFromStart(const Shape& ring, size_t first, size_t last, const std::set<std::pair<double, double>>& starts,
                         Shape* out) {
  size_t start = first;
  while (start + 1 < last && !starts.count({ring.points[start].x, ring.points[start].y})) ++start;
  if (start + 1 >= last || !SameXY(ring.points[first], ring.points[last - 1])) start = first;
  out->AppendPart(ring, start, last);
  if (start == first) return;
  out->AppendRun(ring, first + 1, start + 1);  // the closing vertex repeats the ring's first
}

}  // namespace shape_arcs_detail

namespace shape_arcs_detail {

// An arc of one of the shapes SplitArcsOnSharedCircles splits.
struct OwnedArc {
  size_t owner;   // the shape's index
  size_t vertex;  // its first vertex
  CircularArc arc;
  size_t group = 0;  // its circle: the least index of the arcs on it
};

// The angle turned from the direction `start` to `angle`, counter-clockwise when `ccw`, in [0, 2 pi).
double TurnFrom(double start, double angle, bool ccw) {
  const double turned = std::fmod(ccw ? angle - start : start - angle, 2 * std::numbers::pi);
  return turned < 0 ? turned + 2 * std::numbers::pi : turned;
}

bool OnOneCircle(const CircularArc& x, const CircularArc& y) {
  const double tolerance = kSameCircleShare * std::max(x.Radius(), y.Radius());
  return std::hypot(x.Center().X - y.Center().X, x.Center().Y - y.Center().Y) <= tolerance &&
         std::fabs(x.Radius() - y.Radius()) <= tolerance;
}

// The arcs of `shapes`, each with the group of its circle. Arcs are compared only with those whose
// centers lie within the tolerance by X, in order of X.
std::vector<OwnedArc> ArcsByCircle(std::span<const Shape* const> shapes) {
  std::vector<OwnedArc> arcs;
  double largest = 0;  // radius
  for (size_t owner = 0; owner < shapes.size(); ++owner) {
    if (!shapes[owner]) continue;
    for (const ShapeArc& record : shapes[owner]->arcs) {
      OwnedArc owned{owner, size_t(record.vertex), {}};
      if (!SegmentArc(*shapes[owner], owned.vertex, &owned.arc)) continue;
      largest = std::max(largest, owned.arc.Radius());
      arcs.push_back(owned);
    }
  }
  std::vector<size_t> byX(arcs.size());
  for (size_t i = 0; i < arcs.size(); ++i) byX[i] = arcs[i].group = i;
  std::sort(byX.begin(), byX.end(),
            [&](size_t l, size_t r) { return arcs[l].arc.Center().X < arcs[r].arc.Center().X; });
  const auto root = [&](size_t i) {
    while (arcs[i].group != i) i = arcs[i].group = arcs[arcs[i].group].group;
    return i;
  };
  for (size_t k = 0; k < byX.size(); ++k) {
    const CircularArc& x = arcs[byX[k]].arc;
    for (size_t l = k + 1; l < byX.size() && arcs[byX[l]].arc.Center().X - x.Center().X <= kSameCircleShare * largest;
         ++l) {
      if (!OnOneCircle(x, arcs[byX[l]].arc)) continue;
      const size_t a = root(byX[k]), b = root(byX[l]);
      arcs[std::max(a, b)].group = std::min(a, b);
    }
  }
  for (size_t i = 0; i < arcs.size(); ++i) arcs[i].group = root(i);
  return arcs;
}

// The circles of `arcs` that arcs of two shapes or more lie on, by group, each with its one center:
// the least of theirs, by X then Y.
std::map<size_t, WKSPoint> SharedCircles(const std::vector<OwnedArc>& arcs) {
  struct Circle {
    size_t owner;
    bool shared;
    WKSPoint center;
  };
  std::map<size_t, Circle> circles;
  for (const OwnedArc& x : arcs) {
    const WKSPoint c = x.arc.Center();
    auto [at, added] = circles.try_emplace(x.group, Circle{x.owner, false, c});
    Circle& circle = at->second;
    if (added) continue;
    circle.shared = circle.shared || circle.owner != x.owner;
    if (c.X < circle.center.X || (c.X == circle.center.X && c.Y < circle.center.Y)) circle.center = c;
  }
  std::map<size_t, WKSPoint> shared;
  for (const auto& [group, circle] : circles)
    if (circle.shared) shared.emplace(group, circle.center);
  return shared;
}

// A vertex to put inside an arc: its place along the arc (the angle turned from its start) and the
// vertex itself.
struct Cut {
  double turned;
  Vertex at;
};

// Those of `ends` (the ends of the arcs on `x`'s circle) that lie inside `x`, an arc about `center`,
// in their order along it, each once.
std::vector<Cut> CutsInside(const OwnedArc& x, const WKSPoint& center, const std::vector<Vertex>& ends,
                            std::span<const Shape* const> shapes) {
  std::vector<Cut> inside;
  const Vertex& from = shapes[x.owner]->points[x.vertex];
  const Vertex& to = shapes[x.owner]->points[x.vertex + 1];
  CircularArc about;
  const bool ccw = x.arc.CounterClockwise();
  if (!CircularArc::About(WKSPoint{from.x, from.y}, WKSPoint{to.x, to.y}, center, ccw, &about)) return inside;
  const double start = std::atan2(from.y - center.Y, from.x - center.X), sweep = std::fabs(about.Sweep());
  for (const Vertex& p : ends) {
    const double off = std::fabs(std::hypot(p.x - center.X, p.y - center.Y) - about.Radius());
    if (SameXY(p, from) || SameXY(p, to) || off > kSameCircleShare * about.Radius()) continue;
    const double turned = TurnFrom(start, std::atan2(p.y - center.Y, p.x - center.X), ccw);
    if (!(turned > 0 && turned < sweep)) continue;
    Vertex at = Interpolate(from, to, turned / sweep);  // Z and M by its share
    at.x = p.x;
    at.y = p.y;
    inside.push_back(Cut{turned, at});
  }
  std::sort(inside.begin(), inside.end(), [](const Cut& l, const Cut& r) { return l.turned < r.turned; });
  const auto same = [](const Cut& l, const Cut& r) { return SameXY(l.at, r.at); };
  inside.erase(std::unique(inside.begin(), inside.end(), same), inside.end());
  return inside;
}

// `shape` rebuilt with the vertices of `cuts` put inside the arcs that start at their keys, every
// piece an arc about `centers`' center for that vertex (the arc's own when it has none).
Shape WithCuts(const Shape& shape, const std::map<size_t, std::vector<Cut>>& cuts,
               const std::map<size_t, WKSPoint>& centers) {
  Shape out = EmptyShapeLike(shape);
  out.points.reserve(shape.points.size());
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    const size_t first = shape.PartStart(part), last = shape.PartEnd(part);
    out.parts.push_back(int32_t(out.points.size()));
    for (size_t i = first; i < last; ++i) {
      out.points.push_back(shape.points[i]);
      const ShapeArc* arc = i + 1 < last ? shape.ArcAt(i) : nullptr;
      if (!arc) continue;
      ShapeArc piece = *arc;
      if (auto center = centers.find(i); center != centers.end()) {
        piece.centerX = center->second.X;
        piece.centerY = center->second.Y;
      }
      if (auto inside = cuts.find(i); inside != cuts.end()) {
        for (const Cut& cut : inside->second) {
          out.AppendArc(out.points.size() - 1, &piece);
          out.points.push_back(cut.at);
        }
      }
      out.AppendArc(out.points.size() - 1, &piece);
    }
  }
  return out;
}

}  // namespace shape_arcs_detail

bool SplitArcsOnSharedCircles(std::span<const Shape* const> shapes, std::vector<Shape>* split) {
  using shape_arcs_detail::Cut;
  const auto curved = [](const Shape* shape) { return shape && !shape->arcs.empty(); };
  if (std::count_if(shapes.begin(), shapes.end(), curved) < 2) return false;
  const std::vector<shape_arcs_detail::OwnedArc> arcs = shape_arcs_detail::ArcsByCircle(shapes);
  const std::map<size_t, WKSPoint> shared = shape_arcs_detail::SharedCircles(arcs);
  if (shared.empty()) return false;
  std::map<size_t, std::vector<Vertex>> ends;  // of the arcs on each shared circle
  for (const auto& x : arcs) {
    if (!shared.count(x.group)) continue;
    std::vector<Vertex>& onCircle = ends[x.group];
    onCircle.push_back(shapes[x.owner]->points[x.vertex]);
    onCircle.push_back(shapes[x.owner]->points[x.vertex + 1]);
  }
  std::vector<std::map<size_t, std::vector<Cut>>> cuts(shapes.size());
  std::vector<std::map<size_t, WKSPoint>> centers(shapes.size());
  for (const auto& x : arcs) {
    const auto circle = shared.find(x.group);
    if (circle == shared.end()) continue;
    centers[x.owner][x.vertex] = circle->second;
    std::vector<Cut> inside = shape_arcs_detail::CutsInside(x, circle->second, ends[x.group], shapes);
    if (!inside.empty()) cuts[x.owner][x.vertex] = std::move(inside);
  }
  std::vector<Shape> made;
  made.reserve(shapes.size());
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i]) {
      made.emplace_back(kGeometryNull);
    } else if (centers[i].empty()) {  // no arc on a shared circle (or no parts at all)
      made.push_back(*shapes[i]);
    } else {
      made.push_back(shape_arcs_detail::WithCuts(*shapes[i], cuts[i], centers[i]));
    }
  }
  *split = std::move(made);
  return true;
}

Shape RingsWithWholeArcsBack(const Shape& mended, const Shape& source, const Shape& densified,
                             const std::vector<DensifiedSegment>& report) {
  std::set<std::pair<double, double>> starts;
  for (const Vertex& v : source.points) starts.insert({v.x, v.y});
  Shape rings = EmptyShapeLike(mended);
  for (size_t part = 0; part < mended.parts.size(); ++part)
    shape_arcs_detail::AppendRingFromStart(mended, mended.PartStart(part), mended.PartEnd(part), starts, &rings);
  return WithWholeArcsBack(rings, source, densified, report);
}

}  // namespace geometry
