// Grid systems of projected coordinate systems: from the factory code (EPSG number) alone, whether
// a system is a Universal Transverse Mercator zone (with its zone and hemisphere), a State Plane
// Coordinate System zone of 1927 or 1983, or neither, and the State Plane zone number (the zone's
// FIPS code as an integer: zone 0101 is 101). Pure functions; the FGDC spatial-reference builder
// uses them to write a grid system instead of a map projection.
#pragma once

#include "ole/hresult.h"
#include "ole/types.h"

namespace fgdc {

enum class GridSystemKind { kNone, kUtm, kStatePlane1927, kStatePlane1983 };

struct GridSystem {
  GridSystemKind kind = GridSystemKind::kNone;
  LONG zone = 0;      // UTM only: 1 to 60
  bool north = true;  // UTM only: the hemisphere of the zone
};

// The grid system of `code`. Only the code's range decides: a State Plane code without a zone in
// the zone table is still State Plane. Never fails.
GridSystem ClassifyGridSystem(LONG code);

// Sets *zone to the State Plane zone of `code` when the zone table has one; otherwise leaves it
// as it was. Always S_OK.
HRESULT StatePlaneZone(LONG code, LONG* zone);

}  // namespace fgdc
