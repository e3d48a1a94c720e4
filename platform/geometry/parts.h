// IGeometryParts: the parts of a multipart shape, answered by polylines (each part a path) and
// polygons (each part a ring). Parts are numbered from 0 in storage order; a part handed out is a
// new one-part geometry of the same class (a later slice hands out path and ring objects), carrying
// the spatial reference of its source.
#pragma once

#include "geometry/geometry.h"

KES_INTERFACE(IGeometryParts, "546112bb-0551-482f-a02a-642427fef944");
struct IGeometryParts : IUnknown {
  // The number of parts. S_OK; E_POINTER.
  virtual HRESULT PartCount(int32_t* count) = 0;
  // A copy of part `index` as a one-part geometry. S_OK; E_POINTER; E_INVALIDARG for an index out
  // of range; E_OUTOFMEMORY. *part is null on failure.
  virtual HRESULT Part(int32_t index, IImportedGeometry** part) = 0;
  // Appends the vertices of `part` as new parts: each part of a polyline or polygon, or all the
  // points of a multipoint as one part; an empty one adds nothing. S_OK; E_POINTER for null;
  // E_INVALIDARG for a point, an envelope or a geometry of another library; E_OUTOFMEMORY
  // (unchanged).
  virtual HRESULT AddPart(IImportedGeometry* part) = 0;
  // Removes `count` parts from `index`. S_OK; E_INVALIDARG for a range outside the parts (unchanged).
  virtual HRESULT RemoveParts(int32_t index, int32_t count) = 0;
  // Replaces `count` parts from `index` by the parts of `source` (a polyline or polygon of this
  // library). S_OK; E_POINTER for null; E_INVALIDARG for a range outside the parts or another source
  // (unchanged); E_OUTOFMEMORY.
  virtual HRESULT ReplaceParts(int32_t index, int32_t count, IGeometryParts* source) = 0;
  // Tells the geometry that its parts were changed from outside; nothing is cached here. S_OK.
  virtual HRESULT PartsChanged() = 0;
};
// Other names callers use for the same interface.
using IPartSequence = IGeometryParts;
using IPartCollection = IGeometryParts;
using IPartList = IGeometryParts;

// IPolygonShape: what only polygons answer (asking for it is the polygon test). Its operations
// answer E_NOTIMPL in this slice.
struct IImportedShape;  // geometry/envelope.h
KES_INTERFACE(IPolygonShape, "5050f2ec-bc0c-488f-9075-69c49ebbbb4a");
struct IPolygonShape : IUnknown {
  // Makes the polygon topologically simple.
  virtual HRESULT Simplify() = 0;
  // The number of exterior rings.
  virtual HRESULT ExteriorRingCount(int32_t* count) = 0;
  // Becomes the rectangle of the envelope `envelope`.
  virtual HRESULT SetRectangle(IImportedShape* envelope) = 0;
};
