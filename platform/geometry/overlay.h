// IGeometryOverlay: the topological operators of points, multipoints, polylines and polygons of this
// library, evaluated by GEOS. Results are new geometries with this geometry's spatial reference;
// Z and M values of result vertices come from the operand segment they lie on (NaN on none).
#pragma once

#include "geometry/geometry.h"

struct IImportedShape;
struct IShapeCollection;  // shape_collection.h

KES_INTERFACE(IGeometryOverlay, "a7b054ce-ed9e-430a-8c28-33ec04d52078");
struct IGeometryOverlay : IUnknown {
  // The union of this geometry and `other`, as this geometry's type (a multipoint for a point).
  // S_OK; E_POINTER; E_INVALIDARG for a geometry of another library; E_FAIL when GEOS cannot take
  // the coordinates (*result null).
  virtual HRESULT Union(IImportedGeometry* other, IImportedGeometry** result) = 0;
  // What of this geometry lies outside `other`, as this geometry's type. Codes as Union.
  virtual HRESULT Difference(IImportedGeometry* other, IImportedGeometry** result) = 0;
  // Makes the geometry simple in place: polygons get valid rings (self-intersections resolved,
  // rings closed, outer rings clockwise, holes counter-clockwise), polylines as
  // IPolylineShape::Simplify, multipoints lose repeated points, points stay. S_OK; E_FAIL when GEOS
  // cannot take the coordinates; E_OUTOFMEMORY (unchanged on failure).
  virtual HRESULT Simplify() = 0;
  // What the two share, of `dimension` (kDimension0 a multipoint, kDimension1 a polyline,
  // kDimension2 a polygon). Codes as Union; E_INVALIDARG for another dimension code.
  virtual HRESULT Intersect(IImportedGeometry* other, int32_t dimension, IImportedGeometry** result) = 0;
  // Cuts a polygon along `cutter` (a polyline or ExternalSingletonClass) into the pieces left of
  // the cutter and those right of it, each a new polygon (empty when nothing lies on that side, as
  // when the cutter does not cut). S_OK; E_POINTER; E_NOTIMPL when this is not a polygon;
  // E_INVALIDARG for another cutter or an empty one; E_FAIL as Union (*left and *right null).
  virtual HRESULT Cut(IImportedGeometry* cutter, IImportedGeometry** left, IImportedGeometry** right) = 0;
  // The union of every member of `collection` at once, as this geometry's type (a multipoint for a
  // point) holding the parts of that type, with this geometry's spatial reference and awareness;
  // this geometry's own coordinates take no part and it is unchanged. Members are taken as their
  // coordinates stand (no projection), envelopes as their rectangles; an empty collection gives the
  // empty geometry. S_OK; E_POINTER; E_INVALIDARG for a member of another library; E_FAIL as Union,
  // for any member (*result null).
  virtual HRESULT UnionCollection(IShapeCollection* collection, IImportedGeometry** result) = 0;
  // Keeps in place what lies inside the envelope. S_OK; E_POINTER; E_FAIL as Union (unchanged).
  virtual HRESULT Clip(IImportedShape* envelope) = 0;
};
// Other names callers use for the same interface.
using IShapeOverlay = IGeometryOverlay;
using IShapeOperators = IGeometryOverlay;
