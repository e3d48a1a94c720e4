// The sign of a turn, decided on doubles where they can decide it: the filter of robust orientation
// tests. Callers that test a point against segments on stored coordinates (a spatial search's quick
// paths) answer from it where it is sure and hand the rest to GEOS, whose exact arithmetic decides.
#pragma once

#include <cfloat>
#include <cmath>

namespace geometry {

// The sign of the turn from (px, py) to (qx, qy) to (cx, cy): 1 left, -1 right, 0 on the line; 2
// when doubles cannot tell (the bound covers the rounding of the whole expression).
inline int TurnSign(double px, double py, double qx, double qy, double cx, double cy) {
  const double left = (qx - px) * (cy - py), right = (qy - py) * (cx - px);
  const double det = left - right;
  const double bound = (3.0 + 16.0 * DBL_EPSILON / 2) * (DBL_EPSILON / 2) * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (det < -bound) return -1;
  return bound == 0 ? 0 : 2;
}

}  // namespace geometry
