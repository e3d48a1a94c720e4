/*
 * Both axes share one rounding rule: scale the offset from the origin into grid steps, round, then
 * scale back.
 */
#include "topoengine/xy_grid.h"

#include <cmath>

namespace xy_grid_detail {

double Snap(double value, double origin, double units) {
  if (!(units > 0)) return value;
  const double snapped = origin + std::round((value - origin) * units) / units;
  // Overflow in the scaling returns the input.
  return std::isfinite(snapped) ? snapped : value;
}

}  // namespace xy_grid_detail

namespace topoengine {

double XYGrid::SnapX(double x) const { return xy_grid_detail::Snap(x, falseX, units); }
double XYGrid::SnapY(double y) const { return xy_grid_detail::Snap(y, falseY, units); }

}  // namespace topoengine
