#include "topoengine/line_self_intersections.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

namespace line_self_intersections_detail {

struct Segment {
  double x0, y0, x1, y1;
  size_t part, index, partSegments;
  bool closedPart;
  double MinX() const { return std::min(x0, x1); }
  double MaxX() const { return std::max(x0, x1); }
  double MinY() const { return std::min(y0, y1); }
  double MaxY() const { return std::max(y0, y1); }
};

std::vector<Segment> SegmentsOf(GEOSContextHandle_t context, const GEOSGeometry* shape) {
  std::vector<Segment> segments;
  const std::vector<const GEOSGeometry*> parts = Members(context, shape, 1);
  for (size_t part = 0; part < parts.size(); ++part) {
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, parts[part]);
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size)) throw GeometryFailure();
    const bool closed = GEOSisClosed_r(context, parts[part]) == 1;
    for (unsigned i = 0; i + 1 < size; ++i) {
      Segment segment{};
      if (!GEOSCoordSeq_getXY_r(context, sequence, i, &segment.x0, &segment.y0) ||
          !GEOSCoordSeq_getXY_r(context, sequence, i + 1, &segment.x1, &segment.y1))
        throw GeometryFailure();
      segment.part = part;
      segment.index = i;
      segment.partSegments = size - 1;
      segment.closedPart = closed;
      segments.push_back(segment);
    }
  }
  return segments;
}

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

// The side of (x, y) from the line through `s`: 1 left, -1 right, 0 on it or too near to tell. The
// cross product in doubles is off by a few units in the last place of its two terms at most; a
// margin far above that leaves every doubtful case to GEOS.
int SideOf(const Segment& s, double x, double y) {
  const double left = (s.x1 - s.x0) * (y - s.y0), right = (s.y1 - s.y0) * (x - s.x0);
  const double margin = 1e-12 * (std::fabs(left) + std::fabs(right));
  return left - right > margin ? 1 : right - left > margin ? -1 : 0;
}

// True when `a` and `b` surely do not meet: the ends of one lie strictly on one side of the other.
// Most pairs whose envelopes overlap are settled here without building them for GEOS, whose
// intersection of two segments costs thousands of times more.
bool SurelyApart(const Segment& a, const Segment& b) {
  const int b0 = SideOf(a, b.x0, b.y0), b1 = SideOf(a, b.x1, b.y1);
  if (b0 != 0 && b0 == b1) return true;
  const int a0 = SideOf(b, a.x0, a.y0), a1 = SideOf(b, a.x1, a.y1);
  return a0 != 0 && a0 == a1;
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

OwnedGeometry LineOf(GEOSContextHandle_t context, const Segment& s) {
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, 2, 2);
  if (!sequence) throw GeometryFailure();
  GEOSCoordSeq_setXY_r(context, sequence, 0, s.x0, s.y0);
  GEOSCoordSeq_setXY_r(context, sequence, 1, s.x1, s.y1);
  return Own(context, GEOSGeom_createLineString_r(context, sequence));
}

}  // namespace line_self_intersections_detail

using namespace line_self_intersections_detail;

LineSelfIntersections FindLineSelfIntersections(GEOSContextHandle_t context, const GEOSGeometry* shape) {
  std::vector<Segment> segments = SegmentsOf(context, shape);
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.MinX() < b.MinX(); });
  std::vector<OwnedGeometry> overlapPieces;
  std::vector<std::pair<double, double>> points;
  // A sweep along X: each segment meets only those that start before it ends.
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& a = segments[i];
    for (size_t j = i + 1; j < segments.size() && segments[j].MinX() <= a.MaxX(); ++j) {
      const Segment& b = segments[j];
      if (b.MinY() > a.MaxY() || b.MaxY() < a.MinY()) continue;
      // Two segments that share an end are never surely apart (the end lies on both lines): the
      // shared end settles them first, so that the spokes of a vertex of many cost no more.
      double px = 0, py = 0;
      if (MeetOnlyAtSharedEnd(a, b, px, py)) {
        if (!Adjacent(a, b) && !(IsOpenPartEnd(a, px, py) && IsOpenPartEnd(b, px, py))) points.emplace_back(px, py);
        continue;
      }
      if (SurelyApart(a, b)) continue;
      OwnedGeometry meeting = Own(context, GEOSIntersection_r(context, LineOf(context, a).get(), LineOf(context, b).get()));
      for (const GEOSGeometry* line : Members(context, meeting.get(), 1))
        overlapPieces.push_back(Own(context, GEOSGeom_clone_r(context, line)));
      if (Adjacent(a, b)) continue;  // followers share their vertex
      for (const GEOSGeometry* point : Members(context, meeting.get(), 0)) {
        double x = 0, y = 0;
        if (!GEOSGeomGetX_r(context, point, &x) || !GEOSGeomGetY_r(context, point, &y)) throw GeometryFailure();
        if (IsOpenPartEnd(a, x, y) && IsOpenPartEnd(b, x, y)) continue;  // two parts' ends meeting
        points.emplace_back(x, y);
      }
    }
  }
  LineSelfIntersections found;
  std::vector<const GEOSGeometry*> raw;
  for (const OwnedGeometry& piece : overlapPieces) raw.push_back(piece.get());
  OwnedGeometry overlaps = Own(context, GEOSUnaryUnion_r(context, Collect(context, raw).get()));
  OwnedGeometry merged = Own(context, GEOSLineMerge_r(context, overlaps.get()));
  found.overlaps = CopyAll(context, Members(context, merged.get(), 1));
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  for (const auto& [x, y] : points) {
    OwnedGeometry point = Own(context, GEOSGeom_createPointFromXY_r(context, x, y));
    if (!GEOSisEmpty_r(context, overlaps.get()) && Within(context, point.get(), overlaps.get(), 0.0)) continue;
    found.points.push_back(std::move(point));
  }
  return found;
}

}  // namespace topoengine::rules
