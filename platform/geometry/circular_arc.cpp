// CircularArc (circular_arc.h): circle through three points, angles about the center.
#include "geometry/circular_arc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {

namespace circular_arc_detail {

constexpr double kTwoPi = 2 * std::numbers::pi;

// `angle` brought into [0, 2 pi).
double Normalised(double angle) {
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by one turn:
  // -pi/2 becomes 3pi/2.
  double a = std::fmod(angle, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

bool Finite(WKSPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace circular_arc_detail

namespace arc_detail = circular_arc_detail;

// Returns false, leaving the arc untouched, when the points are not finite, coincide or lie on one
// line.
bool CircularArc::Through(WKSPoint from, WKSPoint through, WKSPoint to, CircularArc* arc) {
  if (!arc_detail::Finite(from) || !arc_detail::Finite(through) || !arc_detail::Finite(to)) return false;
  // The center solves |c - from| = |c - through| = |c - to|, taken relative to `from`.
  double bx = through.X - from.X, by = through.Y - from.Y, cx = to.X - from.X, cy = to.Y - from.Y;
  // Twice the cross product of the two offsets, zero for points on one line. For (1, 0), (0, 1),
  // (-1, 0) the offsets are (-1, 1) and (-2, 0), d is 4 and the center offset is (-1, 0), so the
  // center is (0, 0).
  double d = 2 * (bx * cy - by * cx);
  if (d == 0 || (bx == 0 && by == 0) || (cx == 0 && cy == 0) || (bx == cx && by == cy)) return false;
  double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  WKSPoint center{from.X + ux, from.Y + uy};
  double radius = std::hypot(ux, uy);
  // Nearly straight or huge input can overflow the division or the squares; the infinity or NaN is
  // caught here.
  if (!std::isfinite(radius) || radius == 0) return false;
  double start = std::atan2(from.Y - center.Y, from.X - center.X);
  // Both angles are measured counter-clockwise from the start. From (1, 0) to (-1, 0), passing (0,
  // 1) gives pi/2 before pi and a sweep of pi; passing (0, -1) gives 3pi/2 after pi and a sweep of
  // -pi.
  double toMid = arc_detail::Normalised(std::atan2(through.Y - center.Y, through.X - center.X) - start);
  double toEnd = arc_detail::Normalised(std::atan2(to.Y - center.Y, to.X - center.X) - start);
  // Counter-clockwise when the point on the arc comes before the end going that way.
  double sweep = toMid < toEnd ? toEnd : toEnd - arc_detail::kTwoPi;
  *arc = CircularArc(center, radius, start, sweep);
  return true;
}

bool CircularArc::About(WKSPoint from, WKSPoint to, WKSPoint center, bool ccw, CircularArc* arc) {
  if (!arc_detail::Finite(from) || !arc_detail::Finite(to) || !arc_detail::Finite(center)) return false;
  // The radius comes from the first point alone; the end point contributes only its direction.
  // With center (0, 0), (2, 0) to (0, 5) sweeps pi/2 counter-clockwise or -3pi/2 clockwise, at
  // radius 2.
  double radius = std::hypot(from.X - center.X, from.Y - center.Y);
  if (!std::isfinite(radius) || radius == 0) return false;
  double start = std::atan2(from.Y - center.Y, from.X - center.X);
  double end = std::atan2(to.Y - center.Y, to.X - center.X);
  double turn = arc_detail::Normalised(ccw ? end - start : start - end);
  if (turn == 0) turn = arc_detail::kTwoPi;  // the same direction: the whole circle
  *arc = CircularArc(center, radius, start, ccw ? turn : -turn);
  return true;
}

WKSPoint CircularArc::PointAtAngle(double angle) const {
  return WKSPoint{center_.X + radius_ * std::cos(angle), center_.Y + radius_ * std::sin(angle)};
}

double CircularArc::Length() const { return radius_ * std::fabs(sweep_); }

WKSPoint CircularArc::PointAt(double distance) const {
  double length = Length();
  // Distances outside the arc are clamped to its ends, and a zero length avoids the division.
  double share = length > 0 ? std::clamp(distance, 0.0, length) / length : 0;
  if (share == 1) return To();
  return PointAtAngle(start_ + share * sweep_);
}

WKSPoint CircularArc::DirectionAt(double distance) const {
  double length = Length();
  double angle = start_ + (length > 0 ? std::clamp(distance, 0.0, length) / length : 0) * sweep_;
  double turn = sweep_ > 0 ? 1 : -1;
  // The unit tangent, negated for a clockwise arc: at angle 0 it is (0, 1) counter-clockwise and
  // (0, -1) clockwise.
  return WKSPoint{-turn * std::sin(angle), turn * std::cos(angle)};
}

double CircularArc::DistanceAlongNearest(double x, double y) const {
  double turned = arc_detail::Normalised(std::atan2(y - center_.Y, x - center_.X) - start_);
  // Measures the turn in the arc's own direction. With start 0 and sweep -pi/2, a point at -pi/4
  // first gives 7pi/4, then pi/4.
  if (sweep_ < 0) turned = arc_detail::Normalised(-turned);
  double sweep = std::fabs(sweep_);
  // Otherwise the gap is split at its middle. For a sweep of pi/2, a point at a turn of pi is pi/2
  // past the end but pi short of the start, so the end wins; a tie goes to the start.
  if (turned <= sweep) return turned * radius_;
  // Beyond the arc: the nearer end.
  return (turned - sweep) < (arc_detail::kTwoPi - turned) ? Length() : 0;
}

CircularArc CircularArc::Sub(double from, double to) const {
  double length = Length();
  auto angleAt = [&](double distance) {
    double share = length > 0 ? std::clamp(distance, 0.0, length) / length : 0;
    return start_ + share * sweep_;
  };
  double a = angleAt(from), b = angleAt(to);
  // The sweep is the signed difference, so passing the larger distance first yields a piece
  // running backwards.
  return CircularArc(center_, radius_, a, b - a);
}

// The new start may lie outside one turn; the angle comparisons in this class normalise
// differences, so that does no harm.
CircularArc CircularArc::Reversed() const { return CircularArc(center_, radius_, start_ + sweep_, -sweep_); }

WKSEnvelope CircularArc::Bounds() const {
  WKSPoint from = From(), to = To();
  WKSEnvelope box{std::min(from.X, to.X), std::min(from.Y, to.Y), std::max(from.X, to.X), std::max(from.Y, to.Y)};
  // The circle's extreme points (angles 0, pi/2, pi, 3pi/2) that the arc passes.
  double low = sweep_ > 0 ? start_ : start_ + sweep_;
  double span = std::fabs(sweep_);
  for (int quarter = 0; quarter < 4; ++quarter) {
    double angle = quarter * std::numbers::pi / 2;
    // Seen from its lower angle, the arc covers turns 0 to span in either direction. From pi/4 to
    // 3pi/4, the top of the circle is pi/4 along and counts; angle 0 is 7pi/4 along and is passed
    // over.
    if (arc_detail::Normalised(angle - low) > span) continue;
    WKSPoint p = PointAtAngle(angle);
    box.XMin = std::min(box.XMin, p.X);
    box.YMin = std::min(box.YMin, p.Y);
    box.XMax = std::max(box.XMax, p.X);
    box.YMax = std::max(box.YMax, p.Y);
  }
  return box;
}

std::vector<WKSPoint> CircularArc::Densify(double deviation) const {
  double span = std::fabs(sweep_);
  // The cap also serves a deviation that is zero, negative or NaN, as neither branch below then
  // applies.
  size_t segments = kMostDensifiedSegments;
  if (deviation >= radius_) {
    segments = span > std::numbers::pi ? 2 : 1;  // a chord deviates by at most the radius up to a half circle
  } else if (deviation > 0) {
    // A chord over the angle a deviates from the arc by r (1 - cos(a / 2)).
    double step = 2 * std::acos(1 - deviation / radius_);
    // Rounded up to stay within the deviation: radius 10, deviation 1 and span pi/2 give a step of
    // about 0.902 and 1.74, so 2 segments. The count is compared as a double before conversion,
    // because a tiny deviation can make the step 0 and the quotient infinite.
    double needed = std::ceil(span / step);
    if (needed < double(kMostDensifiedSegments)) segments = std::max<size_t>(1, size_t(needed));
  }
  std::vector<WKSPoint> vertices;
  vertices.reserve(segments + 1);
  vertices.push_back(From());
  // Each angle is computed from the start rather than by adding steps, so rounding errors do not
  // build up.
  for (size_t i = 1; i < segments; ++i) vertices.push_back(PointAtAngle(start_ + sweep_ * double(i) / double(segments)));
  vertices.push_back(To());
  return vertices;
}

}  // namespace geometry
