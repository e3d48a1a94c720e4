// ShapeGeometry (shape_geometry.h): curves (length, ends, points along, nearest point), splitting
// polylines, surfaces (area, a point inside, rings), simplifying and the overlay operators. GEOS
// work is geos_overlay's; the rest is shape_measure's.
#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/envelope.h"
#include "geometry/shape_arcs.h"
#include "geometry/shape_collection.h"
#include "geometry/shape_geometry.h"
#include "geometry/shape_reshape.h"
#include "geometry/shape_segments.h"
#include "geometry/spatial_reference.h"
#include "ole/task_memory.h"

namespace geometry {

namespace {

// Runs `body`, turning a failed allocation into E_OUTOFMEMORY.
template <class Body>
HRESULT Guarded(Body body) {
  // Shapes keep their vertices and parts in vectors, so copying or building one can throw. Callers
  // of these methods read only an HRESULT, so the throw has to end here. Only std::bad_alloc is
  // translated; `body` must report every other failure through its own return value.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The distance a location query asks for: `distance`, or that share of `length`.
double DistanceAlong(double distance, VARIANT_BOOL asRatio, double length) {
  // With `asRatio` set, 0.25 on a curve of length 80 asks for the location at 20. Nothing is
  // clamped here, so a share above 1 gives a distance beyond the end and the caller has to deal
  // with it.
  return asRatio != VARIANT_FALSE ? distance * length : distance;
}

// Writes the answers for "nothing was split" before any work starts, so every later return, failed
// or not, leaves the caller's three outputs defined. All three pointers are checked before the
// first is written.
HRESULT NoSplit(VARIANT_BOOL* split, int32_t* newPartIndex, int32_t* newSegmentIndex) {
  if (!split || !newPartIndex || !newSegmentIndex) return E_POINTER;
  *split = VARIANT_FALSE;
  *newPartIndex = -1;
  *newSegmentIndex = -1;
  return S_OK;
}

}  // namespace

namespace shape_overlay_detail {

// The class of an overlay result of `type` (a multipoint, polyline or polygon).
const Kind& KindOfType(int32_t type) {
  // Any type other than multipoint and polyline ends up as the polygon class, so callers must
  // first turn a point into a multipoint and refuse a null type, as Union and Intersect do.
  return type == kGeometryMultipoint ? kMultipointKind : type == kGeometryPolyline ? kPolylineKind : kPolygonKind;
}

}  // namespace shape_overlay_detail

using shape_overlay_detail::KindOfType;

// Returns a new shape, so measuring and locating never touch shape_. A location found on this copy
// holds vertex indices of the copy and has to be read back with the same copy.
Shape ShapeGeometry::CurveShape() const { return ClosedRings(shape_); }

// `point` must not be null; the public methods check it before they call. The new point takes over
// this shape's awareness, so Z and M count for it exactly when they count for the curve it came
// from.
HRESULT ShapeGeometry::HandOutPoint(const Vertex& vertex, IPointCoords** point) const {
  Shape single(kGeometryPoint);
  single.zAware = shape_.zAware;
  single.mAware = shape_.mAware;
  // A Shape built as a point already holds its one vertex, so it is assigned and not appended.
  single.points[0] = vertex;
  ShapeGeometry* made = nullptr;
  HRESULT hr = MakeSibling(kPointKind, std::move(single), &made);
  *point = made;
  return hr;
}

// Takes the shape by value and moves it on, so a caller that is done with a result passes it with
// std::move and no vertices are copied.
HRESULT ShapeGeometry::HandOutSibling(const Kind& kind, Shape shape, IImportedGeometry** out) const {
  ShapeGeometry* made = nullptr;
  HRESULT hr = MakeSibling(kind, std::move(shape), &made);
  *out = made;
  return hr;
}

// ICurveShape -----------------------------------------------------------------------------------

HRESULT ShapeGeometry::Length(double* length) {
  if (!length) return E_POINTER;
  // The qualified name picks the free function; plain Length would find this member instead.
  return Guarded([&] { return HandOutValue(geometry::Length(CurveShape()), length); });
}

HRESULT ShapeGeometry::FromPoint(IPointCoords** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  // An empty shape has no first vertex, yet the call still succeeds: it hands out a point whose
  // coordinates are NaN.
  return Guarded([&] { return HandOutPoint(shape_.IsEmpty() ? MakeVertex(kNaN, kNaN) : shape_.points.front(), point); });
}

HRESULT ShapeGeometry::ToPoint(IPointCoords** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  return Guarded([&] {
    if (shape_.IsEmpty()) return HandOutPoint(MakeVertex(kNaN, kNaN), point);
    // A ring ends where it starts, so a polygon answers with its first vertex, the same one as
    // FromPoint. Other shapes answer with the last vertex of their last part.
    return HandOutPoint(shape_.type == kGeometryPolygon ? shape_.points.front() : shape_.points.back(), point);
  });
}

HRESULT ShapeGeometry::IsClosed(VARIANT_BOOL* closed) {
  // An empty shape is not closed, and a polygon with vertices is closed without looking at them.
  // Otherwise every part must pass.
  bool answer = !shape_.IsEmpty();
  if (shape_.type != kGeometryPolygon)
    for (size_t part = 0; part < shape_.parts.size(); ++part) {
      const Vertex& a = shape_.points[shape_.PartStart(part)];
      const Vertex& b = shape_.points[shape_.PartEnd(part) - 1];
      // The ends are compared exactly, in x and y only. A part (0,0), (5,0), (0,0) is closed; a
      // part of one vertex would match itself, so more than one vertex is required.
      answer = answer && a.x == b.x && a.y == b.y && shape_.PartEnd(part) - shape_.PartStart(part) > 1;
    }
  return HandOutFlag(answer, closed);
}

HRESULT ShapeGeometry::ReverseOrientation() {
  // This edits shape_ in place, which is why ShapeChanged must follow; edits that build a new
  // shape hand it to TakeShape instead.
  Reverse(&shape_);
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::QueryPointAlong(int32_t extension, double distance, VARIANT_BOOL asRatio, IPointCoords** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (extension != kExtendNone && extension != kExtendTangents) return E_INVALIDARG;
  if (!std::isfinite(distance)) return E_INVALIDARG;
  return Guarded([&] {
    // One copy serves the length, the location and the vertex, so that the indices in `at` fit the
    // shape they are read from.
    Shape curve = CurveShape();
    Location at;
    // Only kExtendTangents lets the location lie beyond the ends. If no location is found, the
    // caller gets E_INVALIDARG and a null point.
    if (!LocateAlong(curve, DistanceAlong(distance, asRatio, geometry::Length(curve)), extension == kExtendTangents, &at))
      return E_INVALIDARG;
    return HandOutPoint(VertexAt(curve, at), point);
  });
}

HRESULT ShapeGeometry::QueryPointAndDistance(int32_t extension, IPointCoords* query, VARIANT_BOOL asRatio,
                                             IPointCoords** nearest, double* distanceAlong, double* distanceFrom,
                                             VARIANT_BOOL* rightSide) {
  // Every output is required here, unlike in HitTest, where each may be left out.
  if (!nearest || !query || !distanceAlong || !distanceFrom || !rightSide) return E_POINTER;
  *nearest = nullptr;
  if (extension != kExtendNone && extension != kExtendTangents) return E_INVALIDARG;
  Vertex from{};
  HRESULT hr = VertexOf(query, &from);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    Shape curve = CurveShape();
    Nearest found;
    if (!LocateNearest(curve, from.x, from.y, &found, extension == kExtendTangents)) return E_INVALIDARG;
    HRESULT made = HandOutPoint(VertexAt(curve, found.at), nearest);
    // The point is made before the numbers are written, so when this fails the distances and the
    // side are left as the caller had them.
    if (FAILED(made)) return made;
    // As a ratio, 30 along a curve of length 120 is 0.25. A curve of length 0 answers 0, which
    // avoids dividing by zero. The distance from the curve is never turned into a ratio.
    double length = geometry::Length(curve);
    *distanceAlong = asRatio == VARIANT_FALSE ? found.along : length > 0 ? found.along / length : 0;
    *distanceFrom = found.away;
    *rightSide = found.right ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT ShapeGeometry::GetSubcurve(double from, double to, VARIANT_BOOL asRatio, ICurveShape** curve) {
  if (!curve) return E_POINTER;
  *curve = nullptr;
  // NaN has to be refused here because std::clamp would pass it through: each of its comparisons
  // with NaN is false.
  if (!std::isfinite(from) || !std::isfinite(to) || shape_.IsEmpty()) return E_INVALIDARG;
  return Guarded([&] {
    Shape whole = CurveShape();
    double length = geometry::Length(whole);
    // Distances beyond the curve are cut to its ends. On a length of 40 the ratios -0.5 and 1.5
    // become -20 and 60 and then 0 and 40, which is the whole curve. The two are not sorted;
    // Subcurve gets them in the caller's order.
    double a = std::clamp(DistanceAlong(from, asRatio, length), 0.0, length);
    double b = std::clamp(DistanceAlong(to, asRatio, length), 0.0, length);
    Shape stretch = Subcurve(whole, a, b);
    // An object whose class follows its shape type hands out a polyline, so a stretch of a
    // polygon's boundary is not given the polygon class. An object of a fixed kind hands out its
    // own kind.
    const Kind& kind = fixedKind_ == kByShapeType ? kPolylineKind : OwnKind();
    ShapeGeometry* made = nullptr;
    HRESULT hr = MakeSibling(kind, std::move(stretch), &made);
    *curve = made;
    return hr;
  });
}

// ICurveDensify ---------------------------------------------------------------------------------

HRESULT ShapeGeometry::MakeDensifiedCurves(const std::vector<DensifiedSegment>& report, DensifiedCurve** curves) const {
  *curves = static_cast<DensifiedCurve*>(CoTaskMemAlloc(report.size() * sizeof(DensifiedCurve)));
  // The array is task memory that passes to the caller, who frees it and releases the curve in
  // each entry. Densify calls this only with a report that has entries, so the size asked for is
  // never zero.
  if (!*curves) return E_OUTOFMEMORY;
  for (size_t i = 0; i < report.size(); ++i) {
    // Subtracting the part from the first vertex turns a vertex index into a segment index,
    // because each earlier part has one vertex more than it has segments. If part 0 has 5
    // vertices, part 1 starts at vertex 5 and its first segment is 5 - 1 = 4, right after segments
    // 0 to 3.
    const DensifiedSegment& entry = report[i];
    ShapeGeometry* made = nullptr;
    // Each curve is built under its own guard. A failed allocation then arrives as `hr` and
    // reaches the cleanup below; thrown out of the loop, it would leave the array and the earlier
    // curves without an owner.
    HRESULT hr = Guarded([&] {
      Shape segment = EmptyShapeLike(shape_);
      segment.type = kGeometryPolyline;
      // The end index is exclusive, so this copies exactly the segment's two vertices.
      segment.AppendPart(shape_, entry.sourceVertex, entry.sourceVertex + 2);
      return MakeSibling(kSegmentKind, std::move(segment), &made);
    });
    if (FAILED(hr)) {
      // Only entries before `i` have been filled; the rest of the array is uninitialised memory
      // and must not be touched.
      for (size_t j = 0; j < i; ++j) (*curves)[j].curve->Release();
      CoTaskMemFree(*curves);
      *curves = nullptr;
      return hr;
    }
    (*curves)[i] = DensifiedCurve{made, int32_t(entry.part), int32_t(entry.firstVertex - entry.part),
                                  int32_t(entry.segments)};
  }
  return S_OK;
}

HRESULT ShapeGeometry::Densify(int32_t reserved1, int32_t reserved2, double deviation, VARIANT_BOOL perSegment,
                               int32_t* count, DensifiedCurve** curves) {
  if (!count || !curves) return E_POINTER;
  *count = 0;
  *curves = nullptr;
  // A deviation of 0 is accepted; a negative, infinite or NaN one is refused, and so is any value
  // other than 0 in the two reserved arguments.
  if (reserved1 != 0 || reserved2 != 0 || !std::isfinite(deviation) || deviation < 0) return E_INVALIDARG;
  return Guarded([&] {
    std::vector<DensifiedSegment> report;
    Shape straight = Densified(shape_, deviation, false, perSegment != VARIANT_FALSE, &report);
    if (!report.empty()) {
      // The curves are cut from shape_ by the source vertices in the report, so they must be made
      // before the straight shape replaces it. A failure here also leaves the shape as it was.
      HRESULT hr = MakeDensifiedCurves(report, curves);
      if (FAILED(hr)) return hr;
    }
    *count = int32_t(report.size());
    // A shape without arcs is not replaced, though its segments may still be reported. With an
    // empty report `curves` stays null and the call succeeds with a count of 0.
    if (!shape_.arcs.empty()) TakeShape(std::move(straight));
    return S_OK;
  });
}

// IPolylineShape --------------------------------------------------------------------------------

HRESULT ShapeGeometry::SplitAtLocation(const Location& at, VARIANT_BOOL createPart, VARIANT_BOOL* split,
                                       int32_t* newPartIndex, int32_t* newSegmentIndex) {
  // The three outputs are written unchecked, since both callers have passed them through NoSplit.
  return Guarded([&] {
    Shape copy = shape_;
    int32_t part = -1, segment = -1;
    // The split is tried on a copy. If SplitAt declines, shape_ is not replaced and the call still
    // succeeds, with `split` false.
    bool made = SplitAt(&copy, at, createPart != VARIANT_FALSE, &part, &segment);
    if (made) TakeShape(std::move(copy));
    *split = made ? VARIANT_TRUE : VARIANT_FALSE;
    *newPartIndex = part;
    *newSegmentIndex = segment;
    return S_OK;
  });
}

HRESULT ShapeGeometry::SplitAtPoint(IPointCoords* point, VARIANT_BOOL projectOnto, VARIANT_BOOL createPart,
                                    VARIANT_BOOL* split, int32_t* newPartIndex, int32_t* newSegmentIndex) {
  HRESULT hr = NoSplit(split, newPartIndex, newSegmentIndex);
  if (FAILED(hr)) return hr;
  Vertex target{};
  hr = VertexOf(point, &target);
  if (FAILED(hr)) return hr;
  Nearest nearest;
  // The search runs on shape_ itself and not on CurveShape, because the location's indices are
  // used to split this very shape.
  if (!LocateNearest(shape_, target.x, target.y, &nearest)) return E_INVALIDARG;
  // A point off the line without leave to project is no error: the call succeeds with the answers
  // NoSplit wrote.
  if (projectOnto == VARIANT_FALSE && nearest.away > OnLineTolerance(reference_.get(), target.x, target.y)) return S_OK;
  return SplitAtLocation(nearest.at, createPart, split, newPartIndex, newSegmentIndex);
}

HRESULT ShapeGeometry::SplitAtDistance(double distance, VARIANT_BOOL asRatio, VARIANT_BOOL createPart,
                                       VARIANT_BOOL* split, int32_t* newPartIndex, int32_t* newSegmentIndex) {
  HRESULT hr = NoSplit(split, newPartIndex, newSegmentIndex);
  if (FAILED(hr)) return hr;
  if (!std::isfinite(distance)) return E_INVALIDARG;
  Location at;
  // The length is taken from shape_ for the same reason as in SplitAtPoint, and no extension is
  // allowed, since a split needs a place on the line itself.
  if (!LocateAlong(shape_, DistanceAlong(distance, asRatio, geometry::Length(shape_)), false, &at)) return E_INVALIDARG;
  return SplitAtLocation(at, createPart, split, newPartIndex, newSegmentIndex);
}

HRESULT ShapeGeometry::Reshape(IImportedGeometry* path, VARIANT_BOOL* reshaped) {
  if (!path || !reshaped) return E_POINTER;
  *reshaped = VARIANT_FALSE;
  const Shape* by = SegmentsOf(path);
  // SegmentsOf answers null for an object that does not answer for segments. The path must be a
  // single part with at least one segment; several parts would give no single course to follow.
  if (!by || by->type != kGeometryPolyline || by->parts.size() != 1 || by->points.size() < 2) return E_INVALIDARG;
  return Guarded([&] {
    // Arcs are reshaped as their straight runs within the library's deviation; those the reshape
    // leaves whole (of either shape) are arcs again.
    std::vector<DensifiedSegment> lineArcs, pathArcs;
    const Shape line = Densified(shape_, kGeosArcDeviationShare, true, false, &lineArcs);
    const Shape along = Densified(*by, kGeosArcDeviationShare, true, false, &pathArcs);
    Shape result(kGeometryPolyline);
    // A path that does not reshape the line is not a failure: the shape stays and `reshaped`
    // remains false.
    if (!ReshapeLine(line, along, &result)) return S_OK;
    // The inner call puts back this line's arcs and the outer one the path's. Each needs the
    // curved shape, its straight version and the report that links the two, so both reports are
    // kept until here.
    TakeShape(WithWholeArcsBack(WithWholeArcsBack(result, shape_, line, lineArcs), *by, along, pathArcs));
    *reshaped = VARIANT_TRUE;
    return S_OK;
  });
}

// IPolygonShape, ISurfaceGeometry ---------------------------------------------------------------

HRESULT ShapeGeometry::Simplify() {
  return Guarded([&] {
    Shape simple = shape_;
    if (shape_.type == kGeometryPolygon) {
      HRESULT hr = SimplePolygon(shape_, &simple);
      if (FAILED(hr)) return hr;
    } else {
      DropRepeats(&simple);
    }
    // A shape that is already simple is not taken in again, so simplifying it twice does not count
    // as a second edit.
    if (!simple.SameContent(shape_)) TakeShape(std::move(simple));
    return S_OK;
  });
}

HRESULT ShapeGeometry::ExteriorRingCount(int32_t* count) {
  if (!count) return E_POINTER;
  return Guarded([&] { return ShapeExteriorRings(shape_, count); });
}

HRESULT ShapeGeometry::SetRectangle(IImportedShape* envelope) {
  if (!envelope) return E_POINTER;
  WKSEnvelope box;
  HRESULT hr = envelope->QueryWKSEnvelope(&box);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    // The box carries no awareness, so the old shape's is copied over before the rectangle takes
    // its place.
    Shape rectangle = RectangleShape(box);
    rectangle.zAware = shape_.zAware;
    rectangle.mAware = shape_.mAware;
    TakeShape(std::move(rectangle));
    return S_OK;
  });
}

HRESULT ShapeGeometry::Area(double* area) {
  if (!area) return E_POINTER;
  return Guarded([&] { return ShapeArea(shape_, area); });
}

HRESULT ShapeGeometry::LabelPoint(IPointCoords** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  return Guarded([&] {
    Vertex inside{};
    HRESULT hr = ShapeLabelPoint(shape_, &inside);
    return FAILED(hr) ? hr : HandOutPoint(inside, point);
  });
}

// IGeometryOverlay ------------------------------------------------------------------------------

HRESULT ShapeGeometry::OverlayWith(Overlay op, IImportedGeometry* other, int32_t resultType, IImportedGeometry** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!other) return E_POINTER;
  // An object that yields no overlay source is refused before any work is done.
  const ShapeSource* source = SourceOf(other);
  if (!source) return E_INVALIDARG;
  return Guarded([&] {
    Shape made(resultType);
    // This shape is the first operand and `other` the second, which matters for Difference. The
    // class handed out follows `resultType` and not the class of this object.
    HRESULT hr = OverlayShapes(op, shape_, *source, ShapeOf(other), resultType, &made);
    return FAILED(hr) ? hr : HandOutSibling(KindOfType(resultType), std::move(made), result);
  });
}

HRESULT ShapeGeometry::Union(IImportedGeometry* other, IImportedGeometry** result) {
  // Two different points unite into two, which a point shape cannot hold, so a point asks for a
  // multipoint. The result otherwise has this shape's type, whatever type `other` has.
  int32_t type = shape_.type == kGeometryPoint ? kGeometryMultipoint : shape_.type;
  return OverlayWith(Overlay::kUnion, other, type, result);
}

HRESULT ShapeGeometry::Difference(IImportedGeometry* other, IImportedGeometry** result) {
  // Taking a point away from a point may leave nothing, and a multipoint can be empty.
  int32_t type = shape_.type == kGeometryPoint ? kGeometryMultipoint : shape_.type;
  return OverlayWith(Overlay::kDifference, other, type, result);
}

HRESULT ShapeGeometry::Intersect(IImportedGeometry* other, int32_t dimension, IImportedGeometry** result) {
  // The caller's dimension decides the result type and this shape's own type has no say: a polygon
  // intersected at kDimension1 gives a polyline.
  int32_t type = dimension == kDimension0   ? kGeometryMultipoint
                 : dimension == kDimension1 ? kGeometryPolyline
                 : dimension == kDimension2 ? kGeometryPolygon
                                            : kGeometryNull;
  // This returns before OverlayWith, so it has to clear the result itself. A null `result` is
  // reported ahead of the bad dimension.
  if (type == kGeometryNull) {
    if (result) *result = nullptr;
    return result ? E_INVALIDARG : E_POINTER;
  }
  return OverlayWith(Overlay::kIntersection, other, type, result);
}

HRESULT ShapeGeometry::Cut(IImportedGeometry* cutter, IImportedGeometry** left, IImportedGeometry** right) {
  if (!left || !right) return E_POINTER;
  *left = *right = nullptr;
  if (!cutter) return E_POINTER;
  // The type of this shape is checked before the cutter's, so a polyline answers E_NOTIMPL
  // whatever it is to be cut with.
  if (shape_.type != kGeometryPolygon) return E_NOTIMPL;
  const Shape* line = ShapeOf(cutter);
  if (!line || line->type != kGeometryPolyline || line->IsEmpty()) return E_INVALIDARG;
  return Guarded([&] {
    Shape leftShape(kGeometryPolygon), rightShape(kGeometryPolygon);
    HRESULT hr = CutPolygon(shape_, *line, &leftShape, &rightShape);
    if (SUCCEEDED(hr)) hr = HandOutSibling(kPolygonKind, std::move(leftShape), left);
    if (SUCCEEDED(hr)) hr = HandOutSibling(kPolygonKind, std::move(rightShape), right);
    // If the left half was handed out and the right one then failed, the left is released, so a
    // failure code does not come with half a result.
    if (FAILED(hr)) {
      if (*left) (*left)->Release();
      *left = nullptr;
    }
    return hr;
  });
}

// `members` holds plain pointers into the objects that `held` keeps alive, so `held` must live at
// least as long. UnionCollection declares it first, which means it is destroyed last.
HRESULT ShapeGeometry::MembersOf(IShapeCollection* collection, std::vector<ole::HeldRef<IImportedGeometry>>* held,
                                 std::vector<UnionMember>* members) {
  int32_t count = 0;
  HRESULT hr = collection->Count(&count);
  for (int32_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    IImportedGeometry* member = nullptr;
    hr = collection->Geometry(i, &member);
    if (FAILED(hr)) break;
    // The reference is put in a holder before push_back, which may throw while growing the vector.
    ole::HeldRef<IImportedGeometry> one(member);
    held->push_back(std::move(one));
    const ShapeSource* source = SourceOf(member);
    // A single member without an overlay source fails the whole union; none is skipped.
    if (!source) return E_INVALIDARG;
    members->push_back(UnionMember{source, ShapeOf(member)});
  }
  return hr;
}

HRESULT ShapeGeometry::UnionCollection(IShapeCollection* collection, IImportedGeometry** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!collection) return E_POINTER;
  return Guarded([&] {
    std::vector<ole::HeldRef<IImportedGeometry>> held;
    std::vector<UnionMember> members;
    HRESULT hr = MembersOf(collection, &held, &members);
    if (FAILED(hr)) return hr;
    // The result type comes from this object and not from the members of the collection.
    int32_t type = shape_.type == kGeometryPoint ? kGeometryMultipoint : shape_.type;
    Shape made(type);
    hr = UnionShapes(members, shape_, type, &made);
    return FAILED(hr) ? hr : HandOutSibling(KindOfType(type), std::move(made), result);
  });
}

HRESULT ShapeGeometry::Clip(IImportedShape* envelope) {
  if (!envelope) return E_POINTER;
  const ShapeSource* source = SourceOf(envelope);
  if (!source) return E_INVALIDARG;
  return Guarded([&] {
    int32_t type = shape_.type == kGeometryPoint ? kGeometryMultipoint : shape_.type;
    Shape clipped(type);
    // The envelope takes part through its source alone, with no shape to pass. Unlike Intersect,
    // the outcome replaces this object's own shape.
    HRESULT hr = OverlayShapes(Overlay::kIntersection, shape_, *source, nullptr, type, &clipped);
    if (FAILED(hr)) return hr;
    // The overlay of a point comes back as a multipoint, but this object must stay a point, so the
    // first vertex is moved into a new point shape. A point outside the envelope leaves that shape
    // as a fresh point starts out.
    if (shape_.type == kGeometryPoint) {
      Shape point(kGeometryPoint);
      point.zAware = shape_.zAware;
      point.mAware = shape_.mAware;
      if (!clipped.IsEmpty()) point.points[0] = clipped.points[0];
      clipped = std::move(point);
    }
    TakeShape(std::move(clipped));
    return S_OK;
  });
}

}  // namespace geometry
