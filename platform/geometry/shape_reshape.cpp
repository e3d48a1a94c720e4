// Reshaping a polyline by a path (shape_reshape.h): the meetings of the path's segments with each
// part's segments, then the part rebuilt from its stretches before and after and the path's
// stretch between.
#include "geometry/shape_reshape.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/shape_measure.h"
#include "geometry/shape_segments.h"

namespace geometry {

namespace shape_reshape_detail {

// A place where the path meets a part: its distance along the path and along the part.
struct Meeting {
  double alongPath;
  double alongPart;
};

// The shares (s on a-b, t on c-d) where two segments meet; false when they do not or run parallel.
bool SegmentsMeet(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d, double* s, double* t) {
  constexpr double kSlack = 1e-12;
  double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
  double cross = rx * qy - ry * qx;
  if (cross == 0) return false;
  double ex = c.x - a.x, ey = c.y - a.y;
  *s = (ex * qy - ey * qx) / cross;
  *t = (ex * ry - ey * rx) / cross;
  return *s >= -kSlack && *s <= 1 + kSlack && *t >= -kSlack && *t <= 1 + kSlack;
}

// Every meeting of the path (one run) with the part [first, last) of `line`.
std::vector<Meeting> MeetingsWith(const std::vector<Vertex>& path, const Shape& line, size_t first, size_t last) {
  std::vector<Meeting> meetings;
  double pathStart = 0;
  for (size_t j = 0; j + 1 < path.size(); ++j) {
    double pathLength = std::hypot(path[j + 1].x - path[j].x, path[j + 1].y - path[j].y);
    double partStart = 0;
    for (size_t i = first; i + 1 < last; ++i) {
      const Vertex& c = line.points[i];
      const Vertex& d = line.points[i + 1];
      double segmentLength = std::hypot(d.x - c.x, d.y - c.y);
      double s = 0, t = 0;
      if (SegmentsMeet(path[j], path[j + 1], c, d, &s, &t))
        meetings.push_back({pathStart + std::clamp(s, 0.0, 1.0) * pathLength,
                            partStart + std::clamp(t, 0.0, 1.0) * segmentLength});
      partStart += segmentLength;
    }
    pathStart += pathLength;
  }
  return meetings;
}

// A one-part polyline shape of vertices [first, last) of `shape`.
Shape PartShape(const Shape& shape, size_t first, size_t last) {
  Shape part(kGeometryPolyline);
  part.zAware = shape.zAware;
  part.mAware = shape.mAware;
  part.AppendPart(shape, first, last);
  return part;
}

// Appends the vertices of `piece` (one part) to `run`, leaving out vertices that repeat the run's
// last one. A piece after the first starts at the meeting point where the run ends, worked out on
// the other curve and so perhaps a rounding away: the run's point stays, so that no spike of that
// size joins them.
void Extend(std::vector<Vertex>* run, const Shape& piece) {
  for (size_t i = run->empty() ? 0 : 1; i < piece.points.size(); ++i) {
    const Vertex& v = piece.points[i];
    if (!run->empty() && run->back().x == v.x && run->back().y == v.y) continue;
    run->push_back(v);
  }
}

}  // namespace shape_reshape_detail

bool ReshapeLine(const Shape& line, const Shape& path, Shape* out) {
  namespace detail = shape_reshape_detail;
  if (path.points.size() < 2 || path.parts.size() != 1) return false;
  for (size_t part = 0; part < line.parts.size(); ++part) {
    size_t first = line.PartStart(part), last = line.PartEnd(part);
    auto meetings = detail::MeetingsWith(path.points, line, first, last);
    if (meetings.size() < 2) continue;
    auto byPath = [](const detail::Meeting& a, const detail::Meeting& b) { return a.alongPath < b.alongPath; };
    auto [enter, leave] = std::minmax_element(meetings.begin(), meetings.end(), byPath);
    if (enter->alongPart == leave->alongPart) continue;
    Shape own = detail::PartShape(line, first, last);
    double partLength = Length(own);
    bool forward = enter->alongPart < leave->alongPart;
    double low = std::min(enter->alongPart, leave->alongPart), high = std::max(enter->alongPart, leave->alongPart);
    std::vector<Vertex> run;
    if (low > 0) detail::Extend(&run, Subcurve(own, 0, low));
    detail::Extend(&run, forward ? Subcurve(path, enter->alongPath, leave->alongPath)
                                 : Subcurve(path, leave->alongPath, enter->alongPath));
    if (high < partLength) detail::Extend(&run, Subcurve(own, high, partLength));
    Shape rebuilt = EmptyShapeLike(line);
    rebuilt.points = std::move(run);
    rebuilt.parts.push_back(0);
    Shape reshaped = EmptyShapeLike(line);
    for (size_t other = 0; other < line.parts.size(); ++other) {
      if (other == part)
        reshaped.AppendPart(rebuilt, 0, rebuilt.points.size());
      else
        reshaped.AppendPart(line, line.PartStart(other), line.PartEnd(other));
    }
    *out = std::move(reshaped);
    return true;
  }
  return false;
}

}  // namespace geometry
