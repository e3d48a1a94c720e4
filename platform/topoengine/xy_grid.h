// XYGrid: the precision grid of a block. Coordinates are rounded onto false origin + n / units
// (halves away from zero); units of 0 or below leave them as they are, as does a grid too fine for a
// coordinate's magnitude. One rule for the engine's coordinate adaptation and the integration.
#pragma once

namespace topoengine {

struct XYGrid {
  double falseX = 0;
  double falseY = 0;
  double units = 0;

  double SnapX(double x) const;
  double SnapY(double y) const;
  // The grid's step: 1 / units, 0 for no grid.
  double Step() const { return units > 0 ? 1 / units : 0; }
};

}  // namespace topoengine
