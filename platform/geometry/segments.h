// Paths and segments of the geometry library. ImportedShapeClass is a path: one connected run of
// vertices, the part a polyline is made of, created by class ID; it answers IImportedGeometry,
// IPointSequence, ICurveShape, ISegmentSequence, ICurveConstruction and ISegmentConstruction (as
// polylines do, so an edge's polyline curve is stretched in place), and
// reports kGeometryPath. ISegmentSequence reads and edits the straight segments between
// consecutive vertices of polylines, polygons, paths and rings; segments are numbered from 0 over all parts in
// order, and each one handed out is a new ExternalSingletonClass (curves.h). ICurveConstruction
// builds a path from another curve (an ISegmentConstruction: a path, a polyline of one part or a
// two-point line). Objects handed out carry the spatial reference and awareness of their source.
#pragma once

#include "geometry/curves.h"
#include "geometry/geometry.h"
#include "geometry/points.h"

struct IImportedShape;

KES_CLSID(ImportedShapeClass, "826d668e-eaae-47d9-a13e-303b06e5423f");
// The ring: one part of a polygon, as the path is one part of a polyline. It holds a one-part
// polygon shape, reports kGeometryRing and answers what the path answers but the constructions
// (IImportedGeometry, IPointSequence, ICurveShape, ISegmentSequence, ISegmentConstruction).
KES_CLSID(RingGeometry, "541e6cc7-8c52-4111-a350-280df469a2ea");

KES_INTERFACE(ISegmentCursor, "88febb75-67c9-4ba9-b99f-b863a0d65945");
struct ISegmentCursor : IUnknown {
  // The next segment, the index of its part and its index within the part. S_OK; S_FALSE at the end
  // (*segment null, indexes -1); E_POINTER for a null segment pointer (the indexes may be null);
  // E_OUTOFMEMORY.
  virtual HRESULT Next(ICurveShape** segment, int32_t* partIndex, int32_t* segmentIndex) = 0;
  // Whether Next hands out one segment object again and again: never here, every segment is a new
  // object the caller may keep. S_OK (VARIANT_FALSE); E_POINTER.
  virtual HRESULT Recycling(VARIANT_BOOL* recycling) = 0;
};

// Segment runs join where one ends at the X and Y where the next one starts; a polyline or polygon
// starts a new part where they do not, and a path or ring, which is one run, refuses the edit
// (E_INVALIDARG, unchanged). A polygon's segments are those of its rings as their vertices stand.
KES_INTERFACE(ISegmentSequence, "1844040f-6c20-4d5c-91b8-3c5ea7f945d8");
struct ISegmentSequence : IUnknown {
  // The number of segments over all parts. S_OK; E_POINTER.
  virtual HRESULT SegmentCount(int32_t* count) = 0;
  // Segment `index` as a new two-point line. S_OK; E_POINTER; E_INVALIDARG for an index out of range;
  // E_OUTOFMEMORY (*segment null on failure).
  virtual HRESULT Segment(int32_t index, ICurveShape** segment) = 0;
  // A new geometry of this class holding segments [index, index + count), one part per part they
  // come from. S_OK; E_POINTER; E_INVALIDARG for a range outside the segments; E_OUTOFMEMORY (*copy
  // null on failure).
  virtual HRESULT CopySegments(int32_t index, int32_t count, ISegmentSequence** copy) = 0;
  // Adds the segments of `source` (a polyline or path of this library; may be this one) after the
  // last one. S_OK; E_POINTER for null; E_INVALIDARG for another source or a path left with a gap;
  // E_OUTOFMEMORY (unchanged on failure).
  virtual HRESULT AppendSegments(ISegmentSequence* source) = 0;
  // Adds the segments of `source` before the first one; answers as AppendSegments.
  virtual HRESULT InsertSegmentsAtStart(ISegmentSequence* source) = 0;
  // Replaces segments [start, start + count) by those of `source`; answers as AppendSegments, and
  // E_INVALIDARG for a range outside the segments.
  virtual HRESULT ReplaceSegments(int32_t start, int32_t count, ISegmentSequence* source) = 0;
  // A cursor over a copy of the segments as they are now; every segment it hands out is a new object
  // the caller may keep (`recycling` is accepted and not needed: nothing is reused). S_OK; E_POINTER; E_OUTOFMEMORY (*cursor null).
  virtual HRESULT EnumSegments(VARIANT_BOOL recycling, ISegmentCursor** cursor) = 0;
  // Becomes the boundary of `envelope` as one closed run, clockwise from its lower left corner
  // (empty for an empty envelope); the geometry keeps its type and awareness. S_OK; E_POINTER for null; the envelope's failure
  // (unchanged).
  virtual HRESULT SetFromEnvelope(IImportedShape* envelope) = 0;
};
// Other name callers use for the same interface.
using ISegmentList = ISegmentSequence;

// What a construction reads its source curve as: answered by paths, polylines and the two-point
// line. It has no operations of its own; the construction reads the source's vertices.
KES_INTERFACE(ISegmentConstruction, "14656b9d-4d71-4a28-95a1-673260282668");
struct ISegmentConstruction : IUnknown {};

KES_INTERFACE(ICurveConstruction, "962837da-e1bb-4bd0-abb5-147fff7804ce");
struct ICurveConstruction : IUnknown {
  // Makes this path or polyline (one part) `source` with one end moved onto `point`: the to end when `keepFromEnd`, else the
  // from end; the other end stays. Every vertex follows the moved end by its share of the length
  // from the end that stays (the curve is stretched), except that when the extension flag of the
  // moving end (`extendAtFrom` or `extendAtTo`) is set and `point` lies on the line of that end's
  // segment, on the far side of the segment's inner vertex, only the end vertex moves (the end
  // segment is lengthened or shortened). The extension flag of the end that stays is not read. The
  // moved end takes `point`'s Z when it has one; other Z and M values stay; the awareness is the
  // source's and the spatial reference this path's. S_OK; E_POINTER for null; E_INVALIDARG for a
  // source that is not a curve of this library with one part of two or more vertices, or an empty
  // point (unchanged); E_OUTOFMEMORY.
  virtual HRESULT ConstructStretched(ISegmentConstruction* source, VARIANT_BOOL keepFromEnd, VARIANT_BOOL extendAtFrom,
                                     VARIANT_BOOL extendAtTo, IPointCoords* point) = 0;
};
