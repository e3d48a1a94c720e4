// CircularArc: the geometry of one circular-arc segment, a value without GEOS or COM. Internal to
// platform/geometry. It is built through three points (its start, a point on it, its end) or about
// a center from its two ends (as shapes hold arcs, shape.h) and answers what the curve operations
// need: length, points along, the sub-arc between two distances, reversal, bounds, curvature and
// densification into straight segments within a deviation.
#pragma once

#include <cstddef>
#include <vector>

#include "wendle/wks.h"

namespace geometry {

class CircularArc {
 public:
  // An arc of no radius at the origin, until Through fills it.
  CircularArc() = default;

  // The arc from `from` through `through` to `to`. False, and *arc unchanged, when the three points
  // are not all finite, two of them coincide or they lie on one line (no circle passes through them).
  static bool Through(WKSPoint from, WKSPoint through, WKSPoint to, CircularArc* arc);

  // The arc about `center` from `from` (which gives the radius) to the direction of `to`, turning
  // counter-clockwise when `ccw`; ends that coincide in direction make a whole circle. False, and
  // *arc unchanged, when a point is not finite or `from` lies on the center.
  static bool About(WKSPoint from, WKSPoint to, WKSPoint center, bool ccw, CircularArc* arc);

  WKSPoint From() const { return PointAtAngle(start_); }
  WKSPoint To() const { return PointAtAngle(start_ + sweep_); }
  WKSPoint Center() const { return center_; }
  double Radius() const { return radius_; }
  // The signed angle the arc turns through, in radians: positive counter-clockwise.
  double Sweep() const { return sweep_; }
  bool CounterClockwise() const { return sweep_ > 0; }
  double Length() const;
  // 1 / radius, positive when the arc turns left (counter-clockwise).
  double Curvature() const { return (sweep_ > 0 ? 1 : -1) / radius_; }

  // The point `distance` along the arc from its start, clamped to the arc.
  WKSPoint PointAt(double distance) const;
  // The unit direction of travel at `distance` along the arc (clamped to the arc).
  WKSPoint DirectionAt(double distance) const;
  // The distance along the arc of the point of the arc nearest (x, y).
  double DistanceAlongNearest(double x, double y) const;
  // The arc from distance `from` to distance `to` (clamped to the arc), running backwards when
  // from > to; of no sweep when they are equal.
  CircularArc Sub(double from, double to) const;
  // The same arc run from its end to its start.
  CircularArc Reversed() const;
  // The smallest rectangle holding the arc: its ends and the circle's extreme points it passes.
  WKSEnvelope Bounds() const;

  // The vertices of straight segments that stay within `deviation` of the arc (the sagitta of each
  // chord at most `deviation`), the arc's ends included, all on the circle at equal steps. At least
  // one segment; at most kMostDensifiedSegments, however small the deviation (a deviation not above
  // 0 gives that many).
  static constexpr size_t kMostDensifiedSegments = 4096;
  std::vector<WKSPoint> Densify(double deviation) const;

 private:
  CircularArc(WKSPoint center, double radius, double start, double sweep)
      : center_(center), radius_(radius), start_(start), sweep_(sweep) {}
  WKSPoint PointAtAngle(double angle) const;

  WKSPoint center_{0, 0};
  double radius_ = 0;
  double start_ = 0;  // the angle of the start point about the center
  double sweep_ = 0;
};

}  // namespace geometry
