// IShapeProximity: the distance between two geometries, answered by every geometry of the geometry
// library. Coverage features compare vertices and find the shapes near a point with it. The
// distance is the shortest between any point of the one and any point of the other, read from the
// coordinates as they stand (no projection), 0 when they meet; envelopes take part as their
// rectangles. S_OK; E_POINTER for a null argument; E_INVALIDARG for a geometry of another library;
// E_FAIL when either is empty or GEOS cannot take the coordinates (as IShapeRelations);
// E_OUTOFMEMORY. The distance is left alone on failure. A point and a line of straight segments
// are measured without building GEOS's shapes, with GEOS's arithmetic (the same double comes out).
#pragma once

#include "geometry/geometry.h"

KES_INTERFACE(IShapeProximity, "e20755db-7956-4821-8ca7-af14b46f9f11");
struct IShapeProximity : IUnknown {
  virtual HRESULT DistanceTo(IImportedGeometry* other, double* distance) = 0;
};
// Another name callers use for the same interface.
using IDistanceQuery = IShapeProximity;
