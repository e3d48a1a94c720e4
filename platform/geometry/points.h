// Point access of the geometry library: IPointCoords, answered by points (PointGeometry) only, so
// that answering it is the point test; IPointSequence, the vertices of multipoints, polylines and
// polygons. Points handed out are new PointGeometry copies that carry the spatial reference of
// their source; changing them does not change the source. Coordinates are doubles; an empty point
// reads NaN for X and Y.
#pragma once

#include "geometry/geometry.h"

KES_INTERFACE(IPointCoords, "b66bf373-af8d-401e-ac4f-9f7a90162e08");
struct IPointCoords : IUnknown {
  // X and Y (NaN for an empty point). S_OK; E_POINTER.
  virtual HRESULT X(double* x) = 0;
  virtual HRESULT Y(double* y) = 0;
  // Set one coordinate; NaN empties the point. S_OK; E_INVALIDARG for an infinite value (unchanged).
  virtual HRESULT SetX(double x) = 0;
  virtual HRESULT SetY(double y) = 0;
  // Both coordinates. S_OK; E_POINTER when either out-pointer is null (nothing written).
  virtual HRESULT QueryCoords(double* x, double* y) = 0;
  // Sets both. S_OK; E_INVALIDARG for an infinite value (unchanged).
  virtual HRESULT PutCoords(double x, double y) = 0;
  // Z (NaN until set; exported only when the point is Z-aware). S_OK; E_POINTER.
  virtual HRESULT Z(double* z) = 0;
  // Sets Z; any value. S_OK.
  virtual HRESULT SetZ(double z) = 0;
  // Orders by X, then Y: -1, 0 (same X and Y) or 1; an empty point comes first and equals another
  // empty one. S_OK; E_POINTER for a null argument.
  virtual HRESULT Compare(IPointCoords* other, int32_t* result) = 0;
};
// Other names callers use for the same interface.
using IPointShape = IPointCoords;
using IPointGeometry = IPointCoords;
using IShapeSegments = IPointCoords;

KES_INTERFACE(IVertexCursor, "3ae06b5b-3ab5-459b-bc9f-1b4933efe9c4");
struct IVertexCursor : IUnknown {
  // A copy of the next vertex, its part (0 for a multipoint) and its index within the part. S_OK;
  // S_FALSE at the end (*point null, indexes -1); E_POINTER for a null point pointer (the indexes
  // may be null); E_OUTOFMEMORY.
  virtual HRESULT Next(IPointCoords** point, int32_t* partIndex, int32_t* vertexIndex) = 0;
};

KES_INTERFACE(IPointSequence, "9ab546ca-98a8-42c5-ab0c-03fe9f774469");
struct IPointSequence : IUnknown {
  // The number of vertices, over all parts. S_OK; E_POINTER.
  virtual HRESULT PointCount(int32_t* count) = 0;
  // A copy of vertex `index` (0 .. count - 1, over all parts). S_OK; E_POINTER; E_INVALIDARG for an
  // index out of range; E_OUTOFMEMORY. *point is null on failure.
  virtual HRESULT Point(int32_t index, IPointCoords** point) = 0;
  // Replaces vertex `index` by the coordinates of `point`. S_OK; E_POINTER for null; E_INVALIDARG
  // for an index out of range or an empty point (unchanged).
  virtual HRESULT UpdatePoint(int32_t index, IPointCoords* point) = 0;
  // Appends a copy of `point`: to a multipoint, or to the last part of a polyline or polygon (which
  // starts its first part when it has none). S_OK; E_POINTER for null; E_INVALIDARG for an empty
  // point; E_OUTOFMEMORY (unchanged).
  virtual HRESULT AddPoint(IPointCoords* point) = 0;
  // A cursor over a copy of the vertices as they are now, part by part. S_OK; E_POINTER;
  // E_OUTOFMEMORY (*cursor null).
  virtual HRESULT EnumVertices(IVertexCursor** cursor) = 0;
};
// Other names callers use for the same interface.
using IVertexList = IPointSequence;
using IPointCount = IPointSequence;
