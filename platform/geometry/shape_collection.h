// IShapeCollection: an ordered collection of geometries of this library, answered by
// ShapeCollection objects (created by class ID). Callers gather shapes into one (the pieces of a
// dirty area, a feature's parts) and hand it to IGeometryOverlay::UnionCollection, or ask how many
// it holds. A collection holds its members by reference: a member changed after it was added is
// seen changed. It also answers IImportedGeometry (geometry.h) for its type, spatial reference and
// extent; its spatial reference is its own and is not imposed on the members. Used by one thread at
// a time.
#pragma once

#include "geometry/geometry.h"

// The geometry type code a collection answers (IImportedGeometry::GeometryType).
inline constexpr int32_t kGeometryCollection = 17;

KES_CLSID(ShapeCollection, "c6d1e4a2-7b3f-4e58-9a0d-2f8b61c5e793");

KES_INTERFACE(IShapeCollection, "5e2a9f47-1c8d-4b36-8e75-d09a3b6f42c1");
struct IShapeCollection : IUnknown {
  // Appends `geometry` (a point, multipoint, polyline, polygon, path, two-point line or envelope
  // of this library), held by reference. S_OK; E_POINTER for null; E_INVALIDARG for a geometry of
  // another library or a collection; E_OUTOFMEMORY (collection unchanged on failure).
  virtual HRESULT Add(IImportedGeometry* geometry) = 0;
  // The number of members. S_OK; E_POINTER.
  virtual HRESULT Count(int32_t* count) = 0;
  // The member at `index` (from 0, in the order added; a new reference to the member itself).
  // S_OK; E_POINTER; E_INVALIDARG for an index outside 0 .. Count - 1 (*geometry null).
  virtual HRESULT Geometry(int32_t index, IImportedGeometry** geometry) = 0;
};
// The other name callers use for the same interface.
using IShapeEnumeration = IShapeCollection;
