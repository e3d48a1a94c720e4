// The editing platform's move items and their collection. A network or a topology graph tells an
// editing client which shapes a move changes besides the ones it moves by handing out one
// EditedFeatureSet of items, each created by class ID and filled by its owner:
//   FeatureGeometryPair  a curve that moves whole (rigidly) with the motion
//   GeometryEditHelper   a curve that is stretched by the motion, one point of it (the anchor) staying
//   ShapeMoveItem        any shape that moves whole with the motion
// Every item answers IEditItem (its geometry and its motion, given by one setup call) and
// IPersist::GetClassID (which kind it is); GeometryEditHelper answers IEditAnchor as well. The motion
// is what describes the move: a move geometry (a two-point line or a path), a transformation
// (IAffineTransformation) or the point a node is moved to. Items hold what they are given by
// reference (the same objects, not copies): they describe an edit, they do not carry it out.
//
// EditedFeatureSet answers IObjectSet (wendle/object_set.h: its owner adds the items) and
// IEditFeedback, the read interface handed to the client; both walk one list, so a Reset through
// either starts the walk of both again. Objects are used by one thread at a time.
#pragma once

#include "geometry/geometry.h"
#include "geometry/points.h"

KES_CLSID(FeatureGeometryPair, "8ae820d0-9bb4-4572-8979-a135a02128cd");
KES_CLSID(GeometryEditHelper, "0b70ed82-05e3-4b4c-8e9e-099933234188");
KES_CLSID(ShapeMoveItem, "75e68368-a94c-49cd-a461-0cbe148ab790");
KES_CLSID(EditedFeatureSet, "acdb1c41-8ccf-497c-b6f0-9a2e14cb13c9");

KES_INTERFACE(IEditItem, "ae66fc8f-2a69-4f37-9d42-4e1631e88a17");
struct IEditItem : IUnknown {
  // Holds `geometry` (a geometry of this library; a curve for FeatureGeometryPair and
  // GeometryEditHelper) and `motion` (a geometry of this library or an IAffineTransformation) in
  // place of what the item held. S_OK; E_POINTER when either is null; E_INVALIDARG for a geometry
  // or motion of another kind (the item unchanged).
  virtual HRESULT Setup(IUnknown* geometry, IUnknown* motion) = 0;
  // The geometry held (a new reference). S_OK; S_FALSE with null before the first setup; E_POINTER.
  virtual HRESULT Geometry(IImportedGeometry** geometry) = 0;
  // The motion held (a new reference, as given). S_OK; S_FALSE with null before the first setup;
  // E_POINTER.
  virtual HRESULT Motion(IUnknown** motion) = 0;
};

KES_INTERFACE(IEditAnchor, "5287529c-2620-4d30-93ff-fd5ca8dc3a41");
struct IEditAnchor : IUnknown {
  // Holds `anchor`, the point of the geometry that stays where it is while the rest is stretched,
  // in place of the one held. S_OK; E_POINTER for null.
  virtual HRESULT SetAnchor(IPointCoords* anchor) = 0;
  // The anchor held (a new reference). S_OK; S_FALSE with null before one is set; E_POINTER.
  virtual HRESULT Anchor(IPointCoords** anchor) = 0;
};

KES_INTERFACE(IEditFeedback, "3d392667-27f0-411c-85d5-a8c10b86c466");
struct IEditFeedback : IUnknown {
  // The next item in the order added, with a new reference: S_OK; S_FALSE with null at the end.
  // E_POINTER for a null out-pointer.
  virtual HRESULT Next(IUnknown** item) = 0;
  // The next Next answers the first item. S_OK.
  virtual HRESULT Reset() = 0;
};
