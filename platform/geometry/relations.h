// IShapeRelations: the eight relational tests between two geometries, answered by every geometry of
// the geometry library. The spatial cache and the database providers call the search geometry's
// test with each candidate. Tests read the coordinates as they stand (no projection: callers bring
// both into one spatial reference first) and follow the usual dimensionally extended nine-
// intersection model; envelopes take part as their rectangles. Each test answers S_OK with its
// result; E_POINTER for a null argument; E_INVALIDARG for a geometry of another library; E_FAIL when
// the geometries cannot be evaluated (a polyline part of one vertex, a polygon ring of fewer than
// four vertices once closed, coordinates GEOS finds too broken to relate); E_OUTOFMEMORY. The
// result is VARIANT_FALSE on every failure.
//
// How the relations behave:
// `IShapeRelations` op 1 `Equals`, 2 `Touches`, 3 `Contains` (this contains the other), 4 `Within`
// (this lies within the other), 5 `Disjoint`, 6 `Crosses`, 7 `Overlaps`, 8 `Relation`, evaluated by
// GEOS on the coordinates as they stand (no projection). An envelope takes part as its rectangle,
// as a line when it has no width or no height, as a point when it has neither. `Relation` reads
// `RELATE(G1, G2, 'pattern')` (case and blanks free; G1 is this geometry; `RELATE(G2, G1, ...)`
// swaps them) with a nine-character pattern of `T F * 0 1 2`; an empty or null text is true;
// anything else is E_INVALIDARG. The other geometry must be one of this library (E_INVALIDARG
// otherwise). Coordinates GEOS cannot take (a polyline part of one vertex, a ring of fewer than
// four vertices once closed) answer E_FAIL. Every failure leaves the result VARIANT_FALSE.
//
// GEOS's predicates, distances and overlay multiply up to three coordinate differences, so past
// about 5e102 (the cube root of the largest double) their arithmetic overflows: GEOS then fails,
// and loses memory it had built on every such call. This library therefore refuses, before GEOS
// evaluates anything, a relation, a distance, an overlay, a clip or a cut in which either geometry
// has a coordinate of magnitude beyond 1e100 (`kGeosCoordinateLimit`, `geos_bridge.h`): E_FAIL with
// error information (source "Geometry", the failing interface's ID) on the thread. `Import` still
// accepts such shapes, and the other measures (area, inside point, simplify) still take them.
//
// `IShapeProximity::DistanceTo` is GEOS's shortest distance between the two, on the coordinates as
// they stand, envelopes as their rectangles (0 when they meet). An empty geometry on either side,
// and the coordinates the tests refuse (those beyond 1e100 too), answer E_FAIL; a geometry of
// another library E_INVALIDARG; the distance is left alone on failure.
#pragma once

#include "geometry/geometry.h"

KES_INTERFACE(IShapeRelations, "79c52cd9-0042-4886-bf3e-309f28832315");
struct IShapeRelations : IUnknown {
  // The two cover the same points.
  virtual HRESULT Equals(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // They meet only on their boundaries.
  virtual HRESULT Touches(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // This geometry contains `other`.
  virtual HRESULT Contains(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // This geometry lies within `other`.
  virtual HRESULT Within(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // They share no point.
  virtual HRESULT Disjoint(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // They cross (interiors meet in a lower dimension than the higher of the two).
  virtual HRESULT Crosses(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // They overlap (same dimension, interiors meet, neither contains the other).
  virtual HRESULT Overlaps(IImportedGeometry* other, VARIANT_BOOL* result) = 0;
  // The relation text "RELATE(G1, G2, 'pattern')" (case and blanks free; G1 is this geometry, G2
  // `other`, either order) with a nine-character pattern of T, F, *, 0, 1, 2. An empty or null text
  // gives VARIANT_TRUE. E_INVALIDARG for any other text.
  virtual HRESULT Relation(IImportedGeometry* other, BSTR relationText, VARIANT_BOOL* result) = 0;
};
// Other names callers use for the same interface.
using IImportedRelation = IShapeRelations;
using IShapeRelation = IShapeRelations;
using IGeometryRelationTests = IShapeRelations;
