// IShapeTransform: moving and rotating a geometry of this library in place. Answered by points,
// multipoints, polylines, paths, polygons and ExternalSingletonClass (curves.h).
#pragma once

#include "geometry/affine_transformation.h"
#include "geometry/points.h"

KES_INTERFACE(IShapeTransform, "98b4fad0-482f-40e7-8073-05730ff9d719");
struct IShapeTransform : IUnknown {
  // Moves by the vector from the first to the last vertex of `line` (an ExternalSingletonClass or a
  // polyline of this library). S_OK; E_POINTER for null; E_INVALIDARG for another geometry or an
  // empty line (unchanged).
  virtual HRESULT MoveByVector(IImportedGeometry* line) = 0;
  // Moves by (dx, dy). S_OK; E_INVALIDARG for a value that is not finite (unchanged).
  virtual HRESULT Move(double dx, double dy) = 0;
  // Rotates counter-clockwise by `angle` radians about `origin`. S_OK; E_POINTER for null;
  // E_INVALIDARG for an empty origin or an angle that is not finite (unchanged).
  virtual HRESULT Rotate(IPointCoords* origin, double angle) = 0;
  // Applies `transformation` (read through its Angle and Translation) to the X and Y of every
  // vertex: forwards (kTransformForward) or by its inverse (kTransformBackward). Z and M stay; the
  // coordinates are taken as they stand, whatever the spatial references. S_OK; E_POINTER for null;
  // E_INVALIDARG for another direction or values that are not finite (unchanged); its failure.
  virtual HRESULT Transform(int32_t direction, IAffineTransformation* transformation) = 0;
};
