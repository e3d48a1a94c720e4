// ISurfaceGeometry: the area of a polygon and a point inside it. Answered by polygons only.
#pragma once

#include "geometry/points.h"

KES_INTERFACE(ISurfaceGeometry, "c85c7d5c-74d7-4c17-90b9-680c51b9adc9");
struct ISurfaceGeometry : IUnknown {
  // The area, holes taken out (0 when empty). S_OK; E_POINTER; E_FAIL when a ring is too short to
  // bound an area (fewer than three vertices).
  virtual HRESULT Area(double* area) = 0;
  // A new point inside the polygon (on it when it has no area); an empty point for an empty
  // polygon. S_OK; E_POINTER; E_FAIL as for Area; E_OUTOFMEMORY (*point null).
  virtual HRESULT LabelPoint(IPointCoords** point) = 0;
};
// Other names callers use for the same interface.
using IAreaGeometry = ISurfaceGeometry;
using IAreaMeasure = ISurfaceGeometry;
