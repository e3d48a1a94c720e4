// IImportedShape: the envelope interface, answered by EnvelopeGeometry, an axis-parallel rectangle
// with optional Z and M ranges. Spatial caches, filters and extents fill one with a geometry's
// envelope, clip and grow it. An envelope is empty when XMin > XMax (or the X range is NaN), the
// rule of WKSEnvelope (wendle/wks.h); a union with an empty envelope gives the other one. Z and M
// ranges are NaN when absent and take no part in emptiness. In relations an envelope takes part
// as its rectangle (a point or a line when it has no width or no height).
#pragma once

#include "geometry/geometry.h"

struct IPointCoords;

KES_CLSID(EnvelopeGeometry, "d4e23c15-b1e4-4e5b-959e-4b3a6f44fc5b");

KES_INTERFACE(IImportedShape, "3fb47b05-23d8-4122-8051-0161505deab3");
struct IImportedShape : IImportedGeometry {
  // The corners. Getters: S_OK (NaN on an empty envelope); E_POINTER. Setters store the value as
  // given (S_OK), so an envelope built corner by corner is empty until XMin <= XMax.
  virtual HRESULT XMin(double* value) = 0;
  virtual HRESULT SetXMin(double value) = 0;
  virtual HRESULT YMin(double* value) = 0;
  virtual HRESULT SetYMin(double value) = 0;
  virtual HRESULT XMax(double* value) = 0;
  virtual HRESULT SetXMax(double value) = 0;
  virtual HRESULT YMax(double* value) = 0;
  virtual HRESULT SetYMax(double value) = 0;
  // XMax - XMin and YMax - YMin; 0 for an empty envelope. S_OK; E_POINTER.
  virtual HRESULT Width(double* width) = 0;
  virtual HRESULT Height(double* height) = 0;
  // The Z and M ranges (NaN when absent), read and set as the corners are.
  virtual HRESULT ZMin(double* value) = 0;
  virtual HRESULT SetZMin(double value) = 0;
  virtual HRESULT ZMax(double* value) = 0;
  virtual HRESULT SetZMax(double value) = 0;
  virtual HRESULT MMin(double* value) = 0;
  virtual HRESULT SetMMin(double value) = 0;
  virtual HRESULT MMax(double* value) = 0;
  virtual HRESULT SetMMax(double value) = 0;
  // Sets the four corners as given (XMin > XMax makes the envelope empty). S_OK.
  virtual HRESULT PutCoords(double xMin, double yMin, double xMax, double yMax) = 0;
  // New points at (XMin, YMin) and (XMax, YMax), empty for an empty envelope. S_OK; E_POINTER;
  // E_OUTOFMEMORY. *point is null on failure.
  virtual HRESULT LowerLeft(IPointCoords** point) = 0;
  virtual HRESULT UpperRight(IPointCoords** point) = 0;
  // Becomes the envelope of `count` points (empty ones are skipped; none gives the empty envelope);
  // the Z and M ranges are dropped. S_OK; E_INVALIDARG for a negative count or an infinite point;
  // E_POINTER for a null array or entry; a point's failure (unchanged on every failure).
  virtual HRESULT SetFromPoints(int32_t count, IPointCoords** points) = 0;
  // Sets the four corners from a record. S_OK.
  virtual HRESULT PutWKSEnvelope(WKSEnvelope envelope) = 0;
  // Grows to cover `other` (its Z and M ranges too); an empty `other` changes nothing, an empty
  // this becomes `other`. S_OK; E_POINTER for null; the other's failure.
  virtual HRESULT Union(IImportedShape* other) = 0;
  // Shrinks to the part shared with `other` (edges included); empty when they share nothing or
  // either is empty. Z and M ranges stay. S_OK; E_POINTER for null; the other's failure.
  virtual HRESULT Intersect(IImportedShape* other) = 0;
  // Grows by dx on the left and on the right and by dy below and above; with asRatio the width is
  // multiplied by dx and the height by dy about the centre. An empty envelope stays empty. S_OK;
  // E_INVALIDARG for a negative ratio or a value that is not finite (unchanged).
  virtual HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) = 0;
  // Moves the envelope so that its centre is `point`; an empty envelope stays empty. S_OK;
  // E_POINTER for null; E_INVALIDARG for an empty point.
  virtual HRESULT CenterAt(IPointCoords* point) = 0;
};
