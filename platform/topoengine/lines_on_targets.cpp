#include "topoengine/lines_on_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "topoengine/line_self_intersections.h"

namespace topoengine::rules {

namespace lines_on_targets_detail {

// The stretch [low, high] of `s` (of some length; 0 at its start, 1 at its end) within `r` of
// segment `t`; low > high when none. The points within `r` of `t` make a convex capsule (a disk about
// each end and the band between), which meets the line of `s` in one stretch: from the lowest to
// the highest of the three.
std::pair<double, double> StretchWithin(const Segment& s, const Segment& t, double r) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, squared = dx * dx + dy * dy;
  double low = HUGE_VAL, high = -HUGE_VAL;
  const auto take = [&](double from, double to) {
    if (from <= to) low = std::min(low, from), high = std::max(high, to);
  };
  for (const auto& [cx, cy] : {std::pair{t.x0, t.y0}, std::pair{t.x1, t.y1}}) {
    const double fx = s.x0 - cx, fy = s.y0 - cy;
    const double b = fx * dx + fy * dy, c = fx * fx + fy * fy - r * r, discriminant = b * b - squared * c;
    if (discriminant >= 0) take((-b - std::sqrt(discriminant)) / squared, (-b + std::sqrt(discriminant)) / squared);
  }
  // The band: the point's place along `t` within [0, 1] and its distance across within r, both linear
  // in the place along `s`.
  const double ex = t.x1 - t.x0, ey = t.y1 - t.y0, length = std::hypot(ex, ey);
  if (length == 0) return {std::max(low, 0.0), std::min(high, 1.0)};
  const double gx = s.x0 - t.x0, gy = s.y0 - t.y0;
  double from = 0, to = 1;
  const auto keep = [&](double value, double slope, double least, double most) {
    if (slope == 0) {
      if (value < least || value > most) from = 1, to = 0;
      return;
    }
    const double a = (least - value) / slope, b = (most - value) / slope;
    from = std::max(from, std::min(a, b)), to = std::min(to, std::max(a, b));
  };
  keep((gx * ex + gy * ey) / (length * length), (dx * ex + dy * ey) / (length * length), 0, 1);
  keep((gx * ey - gy * ex) / length, (dx * ey - dy * ex) / length, -r, r);
  take(from, to);
  return {std::max(low, 0.0), std::min(high, 1.0)};
}

// The stretches of [0, 1] that `stretches` leave uncovered.
std::vector<std::pair<double, double>> Gaps(std::vector<std::pair<double, double>>& stretches) {
  std::sort(stretches.begin(), stretches.end());
  std::vector<std::pair<double, double>> gaps;
  double reached = 0;
  for (const auto& [low, high] : stretches) {
    if (low > high) continue;
    if (low > reached) gaps.emplace_back(reached, low);
    reached = std::max(reached, high);
  }
  if (reached < 1) gaps.emplace_back(reached, 1);
  return gaps;
}

}  // namespace lines_on_targets_detail

using namespace lines_on_targets_detail;

LinesOnTargets::LinesOnTargets(GEOSContextHandle_t context, const GEOSGeometry* lines, double gridStep)
    : context_(context), lines_(lines), gridStep_(gridStep) {}

void LinesOnTargets::SetTargets(const std::vector<const GEOSGeometry*>& targets) {
  targets_.clear();
  for (const GEOSGeometry* target : targets) {
    const size_t parts = targets_.empty() ? 0 : targets_.back().part + 1;
    for (Segment& s : SegmentsOf(context_, target)) targets_.push_back(s), targets_.back().part += parts;
  }
  std::vector<Box> boxes;
  boxes.reserve(targets_.size());
  for (const Segment& s : targets_) boxes.push_back(BoxOf(s));
  index_ = std::make_unique<BoxIndex>(boxes);
}

geometry::GeosPtr LinesOnTargets::Off() const { return Pieces(false); }
geometry::GeosPtr LinesOnTargets::On() const { return Pieces(true); }

// The feature's segments, each cut where the targets lying along it begin and end (Along), their
// pieces on (or off) them united (UnitedSegments: noded where they cross, once where they overlap
// or lie along each other within rounding, as the overlay of the whole feature nodes them).
// Targets that cross a segment meet it at a point at most, which the merged lines pass through.
geometry::GeosPtr LinesOnTargets::Pieces(bool on) const {
  if (targets_.empty())  // GEOS answers the feature as it is, not noded
    return on ? Collect(context_, {}) : Collect(context_, Members(context_, lines_, 1));
  std::vector<Segment> cut;
  for (const Segment& s : SegmentsOf(context_, lines_)) {
    if (HasLength(s)) CutInto(s, Along(s), on, cut);
    else if (!on) cut.push_back(s);  // the overlay leaves nothing of it but where it touches others
  }
  std::vector<geometry::GeosPtr> pieces = UnitedSegments(context_, cut, gridStep_, true);
  std::vector<const GEOSGeometry*> raw;
  for (const geometry::GeosPtr& piece : pieces) raw.push_back(piece.get());
  return Collect(context_, raw);
}

std::vector<Cut> LinesOnTargets::Along(const Segment& s) const {
  Stretches stretches;
  const double reach = RoundingOf(s, gridStep_);
  index_->Visit({s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach},
                [&](size_t j) { AddStretchAlong(s, targets_[j], gridStep_, stretches); });
  return Joined(stretches);
}

std::vector<std::pair<double, double>> LinesOnTargets::Meetings() const {
  std::vector<std::pair<double, double>> points;
  for (const Segment& s : SegmentsOf(context_, lines_)) {
    const double reach = 2 * RoundingOf(s, gridStep_);
    index_->Visit({s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach}, [&](size_t j) {
      const Segment& t = targets_[j];
      if (AddEndsOnEachOther(s, t, gridStep_, points) ||
          SegmentsSurelyApart(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0, t.x1, t.y1))
        return;
      geometry::GeosPtr meeting = Own(context_, GEOSIntersection_r(context_, LineOf(context_, s).get(), LineOf(context_, t).get()));
      for (const GEOSGeometry* point : Members(context_, meeting.get(), 0)) {
        double x = 0, y = 0;
        if (!GEOSGeomGetX_r(context_, point, &x) || !GEOSGeomGetY_r(context_, point, &y)) throw GeometryFailure();
        points.emplace_back(x, y);
      }
    });
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

bool LinesOnTargets::Reaches(const GEOSGeometry* piece, double tolerance) const {
  std::vector<size_t> near;
  std::vector<std::pair<double, double>> within;
  const auto reaches = [&](double x, double y) {
    for (size_t j : near)
      if (DistanceTo(targets_[j], x, y) <= tolerance) return true;
    return false;
  };
  for (const Segment& s : SegmentsOf(context_, piece)) {
    // The box a rounding wider than the tolerance, so that no target within it of a vertex by the
    // distance reckoned is missed.
    const double rounding = RoundingOf(s, 0), reach = tolerance + rounding;
    index_->Query({s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach}, near);
    if (!reaches(s.x0, s.y0) || !reaches(s.x1, s.y1)) return false;
    if (!HasLength(s)) continue;
    // Between its vertices: the stretches of the segment within the tolerance of each target near it;
    // a gap between them no wider than the rounding of the coordinates is the rounding's, and a
    // wider one is beyond when its middle is.
    within.clear();
    for (size_t j : near) within.push_back(StretchWithin(s, targets_[j], tolerance));
    const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    for (const auto& [from, to] : Gaps(within)) {
      const double middle = (from + to) / 2;
      if ((to - from) * length > rounding && !reaches(s.x0 + (s.x1 - s.x0) * middle, s.y0 + (s.y1 - s.y0) * middle))
        return false;
    }
  }
  return true;
}

}  // namespace topoengine::rules
