// IShapeHitTest: the vertex or boundary point of a geometry nearest a query point, within a search
// radius. Answered by points, multipoints, polylines, paths, polygons and the two-point line of this
// library. Coordinates are taken as they stand (no projection).
#pragma once

#include "geometry/points.h"

// Part kinds of IShapeHitTest::HitTest: the vertices, or any point of the boundary (the segments of
// lines and rings; the points themselves of points and multipoints).
inline constexpr int32_t kHitVertex = 1;
inline constexpr int32_t kHitBoundary = 4;

KES_INTERFACE(IShapeHitTest, "ca167c9a-c01e-4c64-92db-29c42efdc1bc");
struct IShapeHitTest : IUnknown {
  // Finds the vertex (kHitVertex) or boundary point (kHitBoundary) nearest `query`; a negative
  // `radius` searches without limit, else it is hit only within `radius` (inclusive). On a hit, each
  // out given (any may be null) receives: `hitPoint` the coordinates of the place found (its Z too
  // when this geometry is Z-aware), `distance` its distance from `query`, `partIndex` its part,
  // `segmentOrVertexIndex` the index within the part of the vertex or of the segment it lies on,
  // `rightSide` whether `query` lies to the right of the curve there (false for points), `hit`
  // VARIANT_TRUE; the answer is S_OK. Without a hit (also for an empty geometry) only `hit` is
  // written, VARIANT_FALSE, and the answer is S_FALSE. E_POINTER for a null query; E_INVALIDARG for
  // an empty query point, another part kind or a NaN radius; the hit point's failure.
  virtual HRESULT HitTest(IPointCoords* query, double radius, int32_t partKind, IPointCoords* hitPoint,
                          double* distance, int32_t* partIndex, int32_t* segmentOrVertexIndex,
                          VARIANT_BOOL* rightSide, VARIANT_BOOL* hit) = 0;
};
// Other name callers use for the same interface.
using INearestPointQuery = IShapeHitTest;
