// IAffineTransformation: a transformation description of the geometry library, answered by
// ImportedGeometryHelper objects (created by class ID). Callers build one move or rotation step by
// step (translations, rotations about the coordinate origin (0, 0), the vector of a move line) and
// hand it to IShapeTransform::Transform (transform.h), which applies it forwards or backwards; it
// also carries a spatial reference and an origin point for its readers (the origin takes no part in
// the mapping). The steps compose in call order into one rigid motion, answered as its rotation
// angle and its translation: a point p goes to R(Angle) p + Translation. Used by one thread at a
// time; it holds its spatial reference by reference and its origin as a copy.
#pragma once

#include "geometry/geometry.h"
#include "geometry/points.h"

KES_CLSID(ImportedGeometryHelper, "3f22cfb9-3ba7-40ae-9359-f083032f2def");

KES_INTERFACE(IAffineTransformation, "5828dba2-d847-42ad-910c-aa486faaf391");
struct IAffineTransformation : IUnknown {
  // Holds `reference` (may be null) in place of the present one. S_OK.
  virtual HRESULT SetSpatialReference(ISpatialReference* reference) = 0;
  // The spatial reference held (a new reference), or null. S_OK; E_POINTER.
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
  // Keeps a copy of `origin`'s X, Y and Z (an empty point clears it). S_OK; E_POINTER for null; the
  // point's failure (unchanged).
  virtual HRESULT SetOrigin(IPointCoords* origin) = 0;
  // A new PointGeometry at the origin kept (empty when none was set), with the spatial reference
  // held. S_OK; E_POINTER; E_OUTOFMEMORY (*origin null).
  virtual HRESULT Origin(IPointCoords** origin) = 0;
  // Adds the move from the first to the last vertex of `line` (an ExternalSingletonClass, a polyline
  // or a path of this library) after the steps so far. S_OK; E_POINTER for null; E_INVALIDARG for
  // another geometry or an empty one (unchanged).
  virtual HRESULT SetMoveGeometry(IImportedGeometry* line) = 0;
  // Adds a translation by (dx, dy) after the steps so far. S_OK; E_INVALIDARG for a value that is
  // not finite (unchanged).
  virtual HRESULT Translate(double dx, double dy) = 0;
  // Adds a counter-clockwise rotation by `angle` radians about (0, 0) after the steps so far. S_OK;
  // E_INVALIDARG for an angle that is not finite (unchanged).
  virtual HRESULT Rotate(double angle) = 0;
  // Where the steps so far carry the point (0, 0). S_OK; E_POINTER when either is null.
  virtual HRESULT Translation(double* dx, double* dy) = 0;
  // The sum of the rotations so far, in radians. S_OK; E_POINTER.
  virtual HRESULT Angle(double* angle) = 0;
};
// Other names callers use for the same interface.
using ITransformationSetup = IAffineTransformation;
using ITransformationArg = IAffineTransformation;
using ITransformOriginSource = IAffineTransformation;

// Directions of IShapeTransform::Transform.
inline constexpr int32_t kTransformForward = 0;
inline constexpr int32_t kTransformBackward = 1;
