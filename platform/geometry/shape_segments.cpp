#include "geometry/shape_segments.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/shape_arcs.h"
#include "geometry/shape_measure.h"

namespace geometry {

namespace shape_segments_detail {

size_t SegmentsInRun(size_t vertices) { return vertices > 1 ? vertices - 1 : 0; }

// Vertices [first, last) of a shape, with the arcs of the segments between them.
struct Run {
  const Shape* shape;
  size_t first;
  size_t last;
  size_t size() const { return last - first; }
};

// Each part of `s` as a run of vertices.
std::vector<Run> PartRuns(const Shape& s) {
  std::vector<Run> runs;
  for (size_t part = 0; part < s.parts.size(); ++part) runs.push_back(Run{&s, s.PartStart(part), s.PartEnd(part)});
  return runs;
}

// Splits `runs` where segment `at` starts: the runs wholly before it, a cut run up to the first
// vertex of segment `at`, and the rest from that vertex on. A run without segments lying at the
// split goes before it.
void SplitRuns(const std::vector<Run>& runs, size_t at, std::vector<Run>* before, std::vector<Run>* after) {
  size_t k = 0;
  for (const Run& run : runs) {
    size_t m = SegmentsInRun(run.size());
    if (k + m <= at && (m > 0 || k <= at)) {
      before->push_back(run);
    } else if (k >= at) {
      after->push_back(run);
    } else {
      size_t cut = at - k;
      before->push_back(Run{run.shape, run.first, run.first + cut + 1});
      after->push_back(Run{run.shape, run.first + cut, run.last});
    }
    k += m;
  }
}

// Appends `runs` to `out` as parts; the first may continue out's last part when it starts at the X
// and Y where that part ends. False when `onePart` and a second part would begin.
bool AppendRuns(Shape* out, const std::vector<Run>& runs, bool onePart) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    if (run.size() == 0) continue;
    const Vertex& front = run.shape->points[run.first];
    bool joins = i == 0 && !out->points.empty() && run.size() > 1 && out->points.back().x == front.x &&
                 out->points.back().y == front.y;
    if (joins) {
      out->AppendArc(out->points.size() - 1, run.shape->ArcAt(run.first));
      out->AppendRun(*run.shape, run.first + 1, run.last);
      continue;
    }
    if (onePart && !out->points.empty()) return false;
    out->AppendPart(*run.shape, run.first, run.last);
  }
  return true;
}

// Appends to *out, as a new part, the stretch of part `part` of `curve` between `from` and `to`
// (distances along the whole curve), arcs cut to it; `run` is the distance at the part's start and
// becomes the distance at its end. Nothing when the part lies outside the stretch.
void AppendPartStretch(const Shape& curve, size_t part, double from, double to, double* run, Shape* out) {
  bool started = false;
  for (size_t i = curve.PartStart(part); i + 1 < curve.PartEnd(part); ++i) {
    double length = SegmentLength(curve, i), start = *run, end = start + length;
    *run = end;
    if (!(end > from && start < to)) continue;
    double t0 = from > start && length > 0 ? (from - start) / length : 0;
    double t1 = to < end && length > 0 ? (to - start) / length : 1;
    Vertex a = PointOnSegment(curve, i, t0), b = PointOnSegment(curve, i, t1);
    if (!started) {
      out->parts.push_back(int32_t(out->points.size()));
      out->points.push_back(a);
      started = true;
    }
    CircularArc arc;
    ShapeArc piece;
    if (SegmentArc(curve, i, &arc) && ShapeArcOf(arc.Sub(t0 * length, t1 * length), a, b, out->points.size() - 1, &piece))
      out->arcs.push_back(piece);
    out->points.push_back(b);
    if (to < end) break;
  }
}

double Span(const Vertex& a, const Vertex& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The distance of each vertex of `run` from the end that stays (the first when `fromFirst`).
std::vector<double> DistancesFromEnd(const VertexRun& run, bool fromFirst) {
  size_t n = run.size();
  std::vector<double> along(n, 0.0);
  for (size_t step = 1; step < n; ++step) {
    size_t i = fromFirst ? step : n - 1 - step;
    size_t previous = fromFirst ? i - 1 : i + 1;
    along[i] = along[previous] + Span(run[previous], run[i]);
  }
  return along;
}

// Whether `point` lies within `tolerance` of the line from `inner` through `end`, on end's side of
// `inner`.
bool OnEndLine(const Vertex& inner, const Vertex& end, const Vertex& point, double tolerance) {
  double dx = end.x - inner.x, dy = end.y - inner.y, length = std::hypot(dx, dy);
  if (!(length > 0)) return false;
  double ahead = ((point.x - inner.x) * dx + (point.y - inner.y) * dy) / length;
  double aside = std::fabs(dx * (point.y - inner.y) - dy * (point.x - inner.x)) / length;
  return ahead > 0 && aside <= tolerance;
}

}  // namespace shape_segments_detail

size_t SegmentCount(const Shape& shape) {
  size_t count = 0;
  for (size_t part = 0; part < shape.parts.size(); ++part)
    count += shape_segments_detail::SegmentsInRun(shape.PartEnd(part) - shape.PartStart(part));
  return count;
}

bool SegmentAt(const Shape& shape, size_t index, size_t* part, size_t* vertex) {
  for (size_t p = 0; p < shape.parts.size(); ++p) {
    size_t m = shape_segments_detail::SegmentsInRun(shape.PartEnd(p) - shape.PartStart(p));
    if (index < m) {
      *part = p;
      *vertex = shape.PartStart(p) + index;
      return true;
    }
    index -= m;
  }
  return false;
}

Shape CopySegmentRun(const Shape& shape, size_t index, size_t count) {
  using namespace shape_segments_detail;
  std::vector<Run> before, rest, run, after;
  SplitRuns(PartRuns(shape), index, &before, &rest);
  SplitRuns(rest, count, &run, &after);
  Shape copy = EmptyShapeLike(shape);
  for (const Run& part : run)
    if (part.size() > 1) AppendRuns(&copy, {part}, false);
  return copy;
}

bool ReplaceSegmentRun(const Shape& shape, size_t start, size_t count, const Shape& source, bool onePart, Shape* out) {
  using namespace shape_segments_detail;
  std::vector<Run> before, rest, replaced, after;
  SplitRuns(PartRuns(shape), start, &before, &rest);
  SplitRuns(rest, count, &replaced, &after);
  Shape result = EmptyShapeLike(shape);
  if (!AppendRuns(&result, before, onePart) || !AppendRuns(&result, PartRuns(source), onePart) ||
      !AppendRuns(&result, after, onePart))
    return false;
  *out = std::move(result);
  return true;
}

Shape Subcurve(const Shape& curve, double from, double to) {
  using namespace shape_segments_detail;
  const bool backwards = from > to;
  if (backwards) std::swap(from, to);
  Shape out = EmptyShapeLike(curve);
  out.type = kGeometryPolyline;
  double run = 0;
  for (size_t part = 0; part < curve.parts.size(); ++part) AppendPartStretch(curve, part, from, to, &run, &out);
  if (out.points.empty()) {
    Location at;
    LocateAlong(curve, from, false, &at);
    out.parts.push_back(0);
    out.points = {VertexAt(curve, at), VertexAt(curve, at)};
  }
  if (!backwards) return out;
  // Parts in reverse order, each reversed.
  Shape reversed = EmptyShapeLike(out);
  for (size_t part = out.parts.size(); part-- > 0;) reversed.AppendPart(out, out.PartStart(part), out.PartEnd(part));
  Reverse(&reversed);
  return reversed;
}

void StretchRun(VertexRun* run, bool keepFromEnd, bool extend, const Vertex& point, double tolerance) {
  using namespace shape_segments_detail;
  size_t n = run->size();
  size_t moving = keepFromEnd ? n - 1 : 0;
  Vertex& end = (*run)[moving];
  if (!(extend && OnEndLine((*run)[keepFromEnd ? n - 2 : 1], end, point, tolerance))) {
    std::vector<double> along = DistancesFromEnd(*run, keepFromEnd);
    double length = along[moving], dx = point.x - end.x, dy = point.y - end.y;
    for (size_t i = 0; i < n; ++i) {
      double share = length > 0 ? along[i] / length : double(keepFromEnd ? i : n - 1 - i) / double(n - 1);
      (*run)[i].x += share * dx;
      (*run)[i].y += share * dy;
    }
  }
  end.x = point.x;
  end.y = point.y;
  if (!std::isnan(point.z)) end.z = point.z;
}

bool NearestVertex(const Shape& shape, double x, double y, NearestVertexHit* found) {
  if (shape.IsEmpty()) return false;
  bool any = false;
  size_t parts = shape.HasParts() ? shape.parts.size() : 1;
  for (size_t part = 0; part < parts; ++part) {
    size_t first = shape.HasParts() ? shape.PartStart(part) : 0;
    size_t last = shape.HasParts() ? shape.PartEnd(part) : shape.points.size();
    for (size_t i = first; i < last; ++i) {
      double away = std::hypot(shape.points[i].x - x, shape.points[i].y - y);
      if (any && !(away < found->away)) continue;
      *found = NearestVertexHit{part, i - first, away};
      any = true;
    }
  }
  return any;
}

}  // namespace geometry
