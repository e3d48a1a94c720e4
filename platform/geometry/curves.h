// Curves of the geometry library: ICurveShape (length, ends, points along), answered by polylines,
// paths (segments.h), polygons (their rings, closed, as one curve: the length is the perimeter)
// and the two-point line ExternalSingletonClass; IPolylineShape, answered by polylines only (asking for it is the polyline
// test); ILineConstruction, answered by ExternalSingletonClass only. ExternalSingletonClass is a
// straight segment (type kGeometrySegment) of two points or none; it also serves as the vector a
// geometry is moved by (IShapeTransform, transform.h). Points handed out are new PointGeometry
// objects with the curve's spatial reference; distances are in the units of the coordinates.
#pragma once

#include "geometry/geometry.h"
#include "geometry/points.h"

KES_CLSID(ExternalSingletonClass, "6e16f022-c04a-4b80-aca7-4845b7d2933e");

// Extension codes of ICurveShape (how a curve is taken beyond its ends): none, or both ends
// extended along their end segments.
inline constexpr int32_t kExtendNone = 0;
inline constexpr int32_t kExtendTangents = 5;

KES_INTERFACE(ICurveShape, "e9ddb72b-a6f6-4f66-b194-267fbc94ff90");
struct ICurveShape : IUnknown {
  // The length over all parts (0 when empty). S_OK; E_POINTER.
  virtual HRESULT Length(double* length) = 0;
  // The first vertex of the first part, the last vertex of the last part (a polygon's first vertex
  // for both). S_OK (an empty point for an empty curve); E_POINTER; E_OUTOFMEMORY (*point null).
  virtual HRESULT FromPoint(IPointCoords** point) = 0;
  virtual HRESULT ToPoint(IPointCoords** point) = 0;
  // VARIANT_TRUE when every part ends where it starts (a polygon always; an empty curve not).
  // S_OK; E_POINTER.
  virtual HRESULT IsClosed(VARIANT_BOOL* closed) = 0;
  // Reverses the vertex order of every part. S_OK.
  virtual HRESULT ReverseOrientation() = 0;
  // The point at `distance` along the parts in order (a share of the length when `asRatio`), with
  // Z and M interpolated. kExtendNone clamps to the ends; kExtendTangents continues along the first
  // or last segment. S_OK; E_POINTER; E_INVALIDARG for another extension code, an empty curve or a
  // distance that is not finite (*point null).
  virtual HRESULT QueryPointAlong(int32_t extension, double distance, VARIANT_BOOL asRatio, IPointCoords** point) = 0;
  // The point of the curve nearest `query`, its distance along the curve (a share of the length when
  // `asRatio`), its distance from `query` and whether `query` lies to the right of the curve there.
  // With kExtendTangents the curve continues beyond its ends along its first and last segments, so
  // the distance along is negative before the start and beyond the length after the end. S_OK;
  // E_POINTER for any null argument; E_INVALIDARG for another extension code, an empty curve or query
  // point (outs untouched but *nearest null).
  virtual HRESULT QueryPointAndDistance(int32_t extension, IPointCoords* query, VARIANT_BOOL asRatio,
                                        IPointCoords** nearest, double* distanceAlong, double* distanceFrom,
                                        VARIANT_BOOL* rightSide) = 0;
  // A new curve holding the stretch from `from` to `to` along the parts in order (shares of the
  // length when `asRatio`; clamped to the curve), running the other way (parts and vertices in
  // reverse order) when `from` > `to`, with Z and M interpolated at its ends: a polyline for
  // polylines and polygons (one part per part it crosses), a path for paths, a two-point line for
  // the line. Equal positions give one part of two equal vertices. S_OK; E_POINTER; E_INVALIDARG for an empty curve or a position that is not
  // finite; E_OUTOFMEMORY (*curve null on failure).
  virtual HRESULT GetSubcurve(double from, double to, VARIANT_BOOL asRatio, ICurveShape** curve) = 0;
};
// Other names callers use for the same interface.
using ICurveGeometry = ICurveShape;
using ICurveEnds = ICurveShape;
using ICurveReverse = ICurveShape;

KES_INTERFACE(IPolylineShape, "9f720ba8-fe16-499a-8d6b-5d82a9e45fa1");
struct IPolylineShape : IUnknown {
  // Drops repeated vertices (same X and Y in a row) and parts left with fewer than two vertices;
  // keeps the order of parts and vertices otherwise (no noding). S_OK; E_OUTOFMEMORY (unchanged).
  virtual HRESULT Simplify() = 0;
  // Splits at `point`: its nearest location on the line when `projectOnto`, else only when it lies
  // on the line (within the spatial reference's XY tolerance). A vertex is inserted there (Z and M
  // interpolated) unless one is there already; with `createPart` the part is cut in two at it.
  // *split is VARIANT_FALSE, and nothing changes, when the location is a part's end, or an existing
  // vertex without `createPart`, or off the line. On a split, *newPartIndex is the index of the part
  // that starts at the point (the part holding it without `createPart`) and *newSegmentIndex the
  // index, within that part, of the segment that starts there, the first segment after the split;
  // at an existing interior vertex without `createPart` they name that part and segment though
  // nothing is split; otherwise both -1 without a split. S_OK;
  // E_POINTER for a null argument; E_INVALIDARG for an empty point or line; E_OUTOFMEMORY.
  virtual HRESULT SplitAtPoint(IPointCoords* point, VARIANT_BOOL projectOnto, VARIANT_BOOL createPart,
                               VARIANT_BOOL* split, int32_t* newPartIndex, int32_t* newSegmentIndex) = 0;
  // As SplitAtPoint at the location `distance` along the line (a share of its length when
  // `asRatio`). E_INVALIDARG for a distance that is not finite.
  virtual HRESULT SplitAtDistance(double distance, VARIANT_BOOL asRatio, VARIANT_BOOL createPart,
                                  VARIANT_BOOL* split, int32_t* newPartIndex, int32_t* newSegmentIndex) = 0;
  // Reshapes the line by `path` (a path, or a polyline of one part, of two or more vertices): the
  // first part the path meets at two places or more has its stretch between the path's first and
  // last meeting replaced by the path's stretch between them, run in the part's direction (Z and M
  // of the path's vertices, interpolated at the meetings). *reshaped VARIANT_TRUE when it did; S_OK
  // with VARIANT_FALSE, unchanged, when no part is met at two places. E_POINTER for null;
  // E_INVALIDARG for another path (unchanged); E_OUTOFMEMORY.
  virtual HRESULT Reshape(IImportedGeometry* path, VARIANT_BOOL* reshaped) = 0;
};
// Other names callers use for the same interface.
using IPolylineGeometry = IPolylineShape;
using IPathShape = IPolylineShape;
using IPolylineEdit = IPolylineShape;

KES_INTERFACE(ILineConstruction, "e3fcf879-b76c-45fa-91c9-de82c70399a4");
struct ILineConstruction : IUnknown {
  // Makes the segment run from `from` to `to` (X, Y and Z of each); the spatial reference stays.
  // S_OK; E_POINTER for null; E_INVALIDARG for an empty point (unchanged).
  virtual HRESULT ConstructFromPoints(IPointCoords* from, IPointCoords* to) = 0;
};
// Other name callers use for the same interface.
using ITwoPointTransformation = ILineConstruction;

// What a segment handed out by ISegmentSequence answers beyond ICurveShape: its ends moved without
// their attribute values, its curvature and its tangent. Answered by ExternalSingletonClass, straight
// (curvature 0, the tangent along it) or a circular arc (type kGeometryCircularArc: an end moved
// keeps the arc's center, so the radius follows the from end).
KES_INTERFACE(ICurveSegment, "dadc0f05-3440-4c63-8275-181921536f10");
struct ICurveSegment : IUnknown {
  // Moves the from (to) end to the X and Y of `point`; the end keeps its own Z and M. S_OK;
  // E_POINTER for null; E_INVALIDARG for an empty point; E_FAIL for an empty segment (unchanged).
  virtual HRESULT PutFromPointKeepingAttributes(IPointCoords* point) = 0;
  virtual HRESULT PutToPointKeepingAttributes(IPointCoords* point) = 0;
  // The curvature at `ratio` of the length (1 / radius, positive turning left; 0 when straight).
  // S_OK; E_POINTER; E_FAIL for an empty segment.
  virtual HRESULT Curvature(double ratio, double* curvature) = 0;
  // Makes `line` the tangent at `ratio` of the length: from the point there, `length` long in the
  // segment's direction (against it when negative). S_OK; E_POINTER for null; E_INVALIDARG for a
  // ratio or length that is not finite; E_FAIL for an empty segment or one of no length; the line's
  // failure.
  virtual HRESULT QueryTangent(double ratio, double length, ILineConstruction* line) = 0;
  // Moves the from (to) end to `point`, its Z and M included (an arc keeps its center). Answers as
  // PutFromPointKeepingAttributes.
  virtual HRESULT PutFromPoint(IPointCoords* point) = 0;
  virtual HRESULT PutToPoint(IPointCoords* point) = 0;
};

// A straight segment: answered by ExternalSingletonClass while straight (asking for it is the
// straight test; an arc does not answer it).
KES_INTERFACE(ILineSegment, "b4bd145c-73a2-4b14-bbce-846e021ac0df");
struct ILineSegment : IUnknown {
  // The direction from the from point to the to point, in radians from the X axis counter-clockwise
  // [-pi, pi]; 0 for a segment of no length. S_OK; E_POINTER; E_FAIL for an empty segment.
  virtual HRESULT Angle(double* radians) = 0;
};

// One curve ICurveDensify replaced. `curve` is the source segment, a new ExternalSingletonClass
// (an arc, or a straight segment in per-segment mode) whose reference passes to the caller. The
// two positions say where its straight run lies in the densified shape: `firstPosition` is the
// index of its part and `secondPosition` the index (over all parts) of its first segment, so that
// `firstPosition + secondPosition + 1` is the index of the vertex after the run's first vertex.
// `segmentCount` straight segments replaced it.
struct DensifiedCurve {
  ICurveShape* curve;
  int32_t firstPosition;
  int32_t secondPosition;
  int32_t segmentCount;
};

// Densification of true curves: answered by polylines, polygons, paths and rings.
KES_INTERFACE(ICurveDensify, "06795e38-22eb-483a-81be-9e0ea9b9ec77");
struct ICurveDensify : IUnknown {
  // Replaces every circular arc by straight segments whose chords stay within `deviation` of it
  // (vertices at equal steps on the arc, Z and M interpolated; at most 4096 per arc, as many for a
  // deviation of 0) and reports, in part and vertex order, the arcs replaced, or with `perSegment`
  // every segment (straight ones as runs of one). `reserved1` and `reserved2` must be 0. *curves
  // is CoTaskMemAlloc'd (null when *count is 0): the caller releases each curve and frees the
  // array with CoTaskMemFree. S_OK (the geometry changed only when it held an arc); E_POINTER;
  // E_INVALIDARG for a reserved value, or a deviation that is negative or not finite;
  // E_OUTOFMEMORY. On failure the geometry is unchanged, *count 0 and *curves null.
  virtual HRESULT Densify(int32_t reserved1, int32_t reserved2, double deviation, VARIANT_BOOL perSegment,
                          int32_t* count, DensifiedCurve** curves) = 0;
};
