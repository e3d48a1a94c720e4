// ShapeGeometry (shape_geometry.h): the class table entries, the kinds, and the bodies of the
// interfaces of the first slice: IImportedGeometry, IPointCoords, IPointSequence, IGeometryParts,
// IShapeBuffer, IDuplicable and IPersistStream.
#include "geometry/shape_geometry.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/geometry_object.h"
#include "geometry/parts.h"
#include "geometry/shape_arcs.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "wendle/create_instance.h"
#include "wendle/persistence.h"

namespace geometry {

namespace {

// Buffer sizes cross the interfaces and the stream as int32_t, so Size, Export and Save answer
// DISP_E_OVERFLOW for a larger encoding instead of narrowing it to a wrong count.
constexpr uint64_t kLargestBuffer = uint64_t(std::numeric_limits<int32_t>::max());

}  // namespace

namespace shape_geometry_vertices_detail {

// IVertexCursor over a copy of a multipoint, polyline, polygon or path: hands out its vertices in
// order with their part (0 for a multipoint) and their index within the part.
class VertexCursor final : public PlatformObject<VertexCursor, IVertexCursor> {
 public:
  // next_ counts vertices over the whole shape, while part_ is advanced past each part that next_
  // has already reached, which also skips empty parts. With partEnds_ {3, 3, 7} and next_ = 3,
  // part_ moves from 0 to 2 and the vertex is reported as part 2, index 3 - 3 = 0.
  HRESULT Next(IPointCoords** point, int32_t* partIndex, int32_t* vertexIndex) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    while (part_ < partEnds_.size() && next_ >= partEnds_[part_]) ++part_;
    if (part_ == partEnds_.size()) {
      if (partIndex) *partIndex = -1;
      if (vertexIndex) *vertexIndex = -1;
      return S_FALSE;
    }
    // The position moves on only after the point has been made, so a failed call can be repeated
    // and yields the same vertex.
    HRESULT hr = source_->Point(int32_t(next_), point);
    if (FAILED(hr)) return hr;
    if (partIndex) *partIndex = int32_t(part_);
    if (vertexIndex) *vertexIndex = int32_t(next_ - (part_ ? partEnds_[part_ - 1] : 0));
    ++next_;
    return S_OK;
  }

 private:
  friend PlatformObject<VertexCursor, IVertexCursor>;
  VertexCursor(ole::HeldRef<IPointSequence> source, std::vector<size_t> partEnds)
      : source_(std::move(source)), partEnds_(std::move(partEnds)) {}
  ~VertexCursor() override = default;

  ole::HeldRef<IPointSequence> source_;
  std::vector<size_t> partEnds_;  // the index after each part's last vertex
  // Both positions only grow; the cursor has no way back to the start.
  size_t part_ = 0;
  size_t next_ = 0;
};

}  // namespace shape_geometry_vertices_detail

// The two leading codes of a kind differ in role: the first is the type the object itself has, the
// second the type its Shape and its shape buffers use. They part ways for segments, arcs, paths
// and rings below.
const Kind kPointKind{kGeometryPoint, kGeometryPoint, &CLSID_PointGeometry, kDimension0,
                      kAnswersPointCoords | kAnswersOverlay};
const Kind kMultipointKind{kGeometryMultipoint, kGeometryMultipoint, &CLSID_MultipointGeometry, kDimension0,
                           kAnswersPointSequence | kAnswersOverlay};
const Kind kPolylineKind{kGeometryPolyline, kGeometryPolyline, &CLSID_LineGeometry, kDimension1,
                         kAnswersPointSequence | kAnswersParts | kAnswersCurve | kAnswersPolyline | kAnswersOverlay |
                             kAnswersSegments | kAnswersSegmentSource | kAnswersConstruction};
const Kind kPolygonKind{kGeometryPolygon, kGeometryPolygon, &CLSID_PolygonGeometry, kDimension2,
                        kAnswersPointSequence | kAnswersParts | kAnswersPolygon | kAnswersCurve | kAnswersOverlay |
                            kAnswersSegments | kAnswersSegmentSource};
// Segment and arc share a class ID because one object can be either, depending on whether its
// shape holds an arc (see OwnKind). The arc kind lacks kAnswersLine, so the straight-line
// interfaces are refused while the object is curved.
const Kind kSegmentKind{kGeometrySegment, kGeometryPolyline, &CLSID_ExternalSingletonClass, kDimension1,
                        kAnswersCurve | kAnswersLine | kAnswersCurveSegment | kAnswersSegmentSource};
const Kind kArcKind{kGeometryCircularArc, kGeometryPolyline, &CLSID_ExternalSingletonClass, kDimension1,
                    kAnswersCurve | kAnswersCurveSegment | kAnswersSegmentSource};
const Kind kPathKind{kGeometryPath, kGeometryPolyline, &CLSID_ImportedShapeClass, kDimension1,
                     kAnswersPointSequence | kAnswersCurve | kAnswersSegments | kAnswersSegmentSource |
                         kAnswersConstruction};
// A ring is stored and encoded as a polygon but has the dimension of a curve.
const Kind kRingKind{kGeometryRing, kGeometryPolygon, &CLSID_RingGeometry, kDimension1,
                     kAnswersPointSequence | kAnswersCurve | kAnswersSegments | kAnswersSegmentSource};

// The creation functions that geometry_classes.cpp enters in the class table.
IUnknown* MakePointGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPointKind)); }
IUnknown* MakeMultipointGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kMultipointKind)); }
IUnknown* MakeLineGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPolylineKind)); }
IUnknown* MakePolygonGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPolygonKind)); }
IUnknown* MakeExternalSingletonClass() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kSegmentKind)); }
IUnknown* MakeImportedShapeClass() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPathKind)); }
IUnknown* MakeRingGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kRingKind)); }

// The new object takes its type and awareness from the type word alone. The null shape has no kind
// to create, so its word is refused like an unknown one.
HRESULT ShapeGeometry::CreateEmpty(int32_t typeWord, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  int32_t type = 0;
  bool z = false, m = false;
  if (!ShapeTypeOfWord(typeWord, &type, &z, &m)) return E_INVALIDARG;
  // ShapeTypeOfWord succeeds for four types only, so what is left after the first three is a
  // polygon.
  ShapeGeometry* made = Create(type == kGeometryPoint        ? kPointKind
                               : type == kGeometryMultipoint ? kMultipointKind
                               : type == kGeometryPolyline   ? kPolylineKind
                                                             : kPolygonKind);
  if (!made) return E_OUTOFMEMORY;
  made->shape_.zAware = z;
  made->shape_.mAware = m;
  *geometry = made;
  return S_OK;
}

// The kind is worked out at each call, not stored, because it can change with the content: a
// segment becomes an arc when its shape gains one. fixedKind_ has to be tested first, since
// shape_.type says polyline for a path or segment and polygon for a ring.
const Kind& ShapeGeometry::OwnKind() const noexcept {
  if (fixedKind_ == kFixedSegment) return shape_.arcs.empty() ? kSegmentKind : kArcKind;
  if (fixedKind_ == kFixedPath) return kPathKind;
  if (fixedKind_ == kFixedRing) return kRingKind;
  switch (shape_.type) {
    case kGeometryPoint: return kPointKind;
    case kGeometryMultipoint: return kMultipointKind;
    case kGeometryPolyline: return kPolylineKind;
    default: return kPolygonKind;
  }
}

namespace {

// The bit of KindAnswers an interface needs; 0 for those every geometry answers.
uint32_t AnswerBitOf(REFIID iid) {
  struct Entry {
    const IID* iid;
    uint32_t bit;
  };
  // Several interfaces may hang on one bit and then come and go together: IPolygonShape with
  // ISurfaceGeometry, IPointCoords with IVertexAttributes, ISegmentSequence with ICurveDensify,
  // ILineConstruction with ILineSegment. An interface that only some kinds answer must be entered
  // here, or QueryInterface lets it through to the base for all of them.
  static constexpr Entry kEntries[] = {
      {&IID_IPointCoords, kAnswersPointCoords}, {&IID_IPointSequence, kAnswersPointSequence},
      {&IID_IGeometryParts, kAnswersParts},     {&IID_IPolygonShape, kAnswersPolygon},
      {&IID_ISurfaceGeometry, kAnswersPolygon}, {&IID_ICurveShape, kAnswersCurve},
      {&IID_IPolylineShape, kAnswersPolyline},  {&IID_IGeometryOverlay, kAnswersOverlay},
      {&IID_ILineConstruction, kAnswersLine},   {&IID_ISegmentSequence, kAnswersSegments},
      {&IID_ISegmentConstruction, kAnswersSegmentSource}, {&IID_ICurveConstruction, kAnswersConstruction},
      {&IID_IVertexAttributes, kAnswersPointCoords}, {&IID_ICurveSegment, kAnswersCurveSegment},
      {&IID_ICurveDensify, kAnswersSegments},
      {&IID_ILineSegment, kAnswersLine},
  };
  for (const Entry& entry : kEntries)
    if (*entry.iid == iid) return entry.bit;
  return 0;
}

}  // namespace

// One C++ class implements the interfaces of all kinds, so this filter decides what an object
// admits to. A point asked for IGeometryParts gets E_NOINTERFACE and a null *out, although the
// class has the methods.
HRESULT ShapeGeometry::QueryInterface(REFIID iid, void** out) {
  uint32_t bit = AnswerBitOf(iid);
  if (bit == 0 || (OwnKind().answers & bit) != 0) return Base::QueryInterface(iid, out);
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

// IImportedGeometry -----------------------------------------------------------------------------

HRESULT ShapeGeometry::IsEmpty(VARIANT_BOOL* empty) { return HandOutFlag(shape_.IsEmpty(), empty); }

const WKSEnvelope& ShapeGeometry::Bounds() const {
  // The box is computed at the first request and kept. Code that changes shape_ of an object
  // already in use must call ShapeChanged afterwards, or a box of the old coordinates could be
  // handed out.
  if (!boundsKnown_) {
    bounds_ = shape_.Bounds();
    boundsKnown_ = true;
  }
  return bounds_;
}

HRESULT ShapeGeometry::SetEmpty() {
  shape_.Clear();
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::QueryEnvelope(IImportedShape* target) {
  if (!target) return E_POINTER;
  // NaN bounds stand for a range without values. Awareness decides, not the vertices: z values
  // stored in a shape that is not Z aware do not reach the envelope.
  Range none{kNaN, kNaN};
  return FillEnvelope(target, Bounds(), shape_.zAware ? shape_.ZRange() : none,
                      shape_.mAware ? shape_.MRange() : none, reference_.get());
}

HRESULT ShapeGeometry::Envelope(IImportedShape** envelope) { return NewEnvelopeOf(this, envelope); }

// All the projecting is done on a copy, and shape_ and reference_ are touched only once it has
// succeeded, so a failure leaves coordinates and reference matching each other. An empty shape has
// nothing to project and just takes the new reference.
HRESULT ShapeGeometry::Project(ISpatialReference* target) {
  if (!target) return E_POINTER;
  if (reference_.get() == target) return S_OK;  // already there: nothing to copy or project
  try {
    // Arc centers are projected with the vertices, behind them.
    std::vector<Vertex> points = shape_.points;
    for (const ShapeArc& arc : shape_.arcs) points.push_back(MakeVertex(arc.centerX, arc.centerY));
    if (!shape_.IsEmpty()) {
      HRESULT hr = ProjectCopy(reference_.get(), target, &points);
      if (FAILED(hr)) return hr;
    }
    size_t n = shape_.points.size();
    // The centers sit behind the n vertices in arc order: with 4 vertices and 2 arcs, points[4]
    // and points[5] are the centers of arcs 0 and 1.
    for (size_t i = 0; i < shape_.arcs.size(); ++i) shape_.arcs[i].centerX = points[n + i].x, shape_.arcs[i].centerY = points[n + i].y;
    // The centers must be cut off before the swap, or they would become vertices of the shape.
    points.resize(n);
    shape_.points.swap(points);
    ShapeChanged();
    reference_ = ole::Hold(target);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::SnapToSpatialReference() {
  XYGrid grid;
  HRESULT hr = XYGridOf(reference_.get(), &grid);
  // A reference without a defined grid is not an error: the shape stays as it is and the answer is
  // S_OK.
  if (FAILED(hr) || !grid.defined || shape_.IsEmpty()) return hr;
  try {
    // Snapping works on a copy for two reasons: one vertex outside the domain abandons the whole
    // operation with shape_ untouched, and CarryArc below needs the old ends of an arc beside the
    // new ones.
    Shape snapped = shape_;
    for (Vertex& v : snapped.points)
      if (!grid.Snap(&v.x, &v.y)) return GEOMETRY_E_OUTOFDOMAIN;
    // Each arc is carried onto its snapped ends, turning through the same angle: the same whichever
    // way a shape runs along it, so that features sharing an arc still share it.
    snapped.arcs.clear();
    // An arc runs from point arc.vertex to the next one, and snapping keeps the number and order
    // of points, so the same index serves both shapes. Where CarryArc returns false the record is
    // left out and a straight segment remains between the two ends.
    for (ShapeArc arc : shape_.arcs) {
      const size_t v = size_t(arc.vertex);
      if (CarryArc(shape_.points[v], shape_.points[v + 1], snapped.points[v], snapped.points[v + 1], &arc))
        snapped.arcs.push_back(arc);
    }
    shape_ = std::move(snapped);
    ShapeChanged();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::QueryWKSEnvelope(WKSEnvelope* envelope) {
  if (!envelope) return E_POINTER;
  *envelope = Bounds();
  return S_OK;
}

// IPointCoords ----------------------------------------------------------------------------------

HRESULT ShapeGeometry::X(double* x) { return HandOutValue(shape_.IsEmpty() ? kNaN : Point().x, x); }
HRESULT ShapeGeometry::Y(double* y) { return HandOutValue(shape_.IsEmpty() ? kNaN : Point().y, y); }

// An empty point is no failure: it answers S_OK with NaN in both values, which is how Compare
// recognises one.
HRESULT ShapeGeometry::QueryCoords(double* x, double* y) {
  if (!x || !y) return E_POINTER;
  bool empty = shape_.IsEmpty();
  *x = empty ? kNaN : Point().x;
  *y = empty ? kNaN : Point().y;
  return S_OK;
}

HRESULT ShapeGeometry::PutCoords(double x, double y) {
  // Both values are tested before either is written, so a refused call leaves the point whole. NaN
  // is let through; it is the value that an empty point reports.
  if (std::isinf(x) || std::isinf(y)) return E_INVALIDARG;
  Point().x = x;
  Point().y = y;
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::SetZ(double z) {
  Point().z = z;
  ShapeChanged();
  return S_OK;
}

// Orders by X, then by Y, and ignores Z and M. An empty point comes before any other and two empty
// ones are equal. So (1, 5) against (2, 0) gives -1, and (2, 3) against (2, 1) gives 1.
HRESULT ShapeGeometry::Compare(IPointCoords* other, int32_t* result) {
  if (!other || !result) return E_POINTER;
  double ox = kNaN, oy = kNaN;
  HRESULT hr = other->QueryCoords(&ox, &oy);
  if (FAILED(hr)) return hr;
  bool thisEmpty = shape_.IsEmpty(), otherEmpty = std::isnan(ox) || std::isnan(oy);
  if (thisEmpty || otherEmpty) {
    *result = thisEmpty == otherEmpty ? 0 : thisEmpty ? -1 : 1;
    return S_OK;
  }
  const Vertex& v = Point();
  *result = v.x < ox ? -1 : v.x > ox ? 1 : v.y < oy ? -1 : v.y > oy ? 1 : 0;
  return S_OK;
}

// IPointSequence --------------------------------------------------------------------------------

HRESULT ShapeGeometry::MakeSibling(const Kind& kind, Shape shape, ShapeGeometry** out) const {
  *out = Create(kind);
  // On failure *out is null, so callers can pass the result on without testing it first. The
  // sibling gets the same spatial reference object, while the shape is its own.
  if (!*out) return E_OUTOFMEMORY;
  (*out)->shape_ = std::move(shape);
  (*out)->reference_ = ole::Hold(reference_.get());
  return S_OK;
}

HRESULT ShapeGeometry::VertexOf(IPointCoords* point, Vertex* vertex) {
  if (!point) return E_POINTER;
  // The cast succeeds for every kind of ShapeGeometry, so the kind is tested too before Point() is
  // read. Reading the vertex directly carries M over, which the path through the interface does
  // not ask for.
  auto* ours = dynamic_cast<ShapeGeometry*>(point);
  if (ours && ours->OwnKind().type == kGeometryPoint) {
    *vertex = ours->Point();
  } else {
    *vertex = MakeVertex(kNaN, kNaN);
    HRESULT hr = point->QueryCoords(&vertex->x, &vertex->y);
    if (SUCCEEDED(hr)) hr = point->Z(&vertex->z);
    if (FAILED(hr)) return hr;
  }
  // An empty point arrives here as NaN and is refused, so AddPoint and UpdatePoint store only
  // finite X and Y. Z is not tested.
  return std::isfinite(vertex->x) && std::isfinite(vertex->y) ? S_OK : E_INVALIDARG;
}

// The result is a copy with the awareness and reference of this shape. Changing it does not move
// the vertex; the changed point has to be given back through UpdatePoint.
HRESULT ShapeGeometry::Point(int32_t index, IPointCoords** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (index < 0 || size_t(index) >= shape_.points.size()) return E_INVALIDARG;
  try {
    Shape single(kGeometryPoint);
    single.zAware = shape_.zAware;
    single.mAware = shape_.mAware;
    single.points[0] = shape_.points[size_t(index)];
    ShapeGeometry* made = nullptr;
    HRESULT hr = MakeSibling(kPointKind, std::move(single), &made);
    *point = made;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::UpdatePoint(int32_t index, IPointCoords* point) {
  Vertex vertex{};
  HRESULT hr = VertexOf(point, &vertex);
  if (FAILED(hr)) return hr;
  if (index < 0 || size_t(index) >= shape_.points.size()) return E_INVALIDARG;
  // A plain store would leave an arc that starts or ends at this vertex with a center that fits
  // the old position.
  MoveVertexKeepingArcs(&shape_, size_t(index), vertex);
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::AddPoint(IPointCoords* point) {
  Vertex vertex{};
  HRESULT hr = VertexOf(point, &vertex);
  if (FAILED(hr)) return hr;
  try {
    shape_.points.push_back(vertex);
    ShapeChanged();
    // Parts are kept as start indices, so an appended vertex falls into the last part without
    // further work: with parts {0, 4} and 6 points, the seventh belongs to part 1. Only the first
    // vertex of a shape without parts has to open one.
    if (shape_.HasParts() && shape_.parts.empty()) shape_.parts.push_back(0);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The cursor walks a copy of the shape, so changes made during the walk neither show up nor
// disturb it. A multipoint has no parts and is given as a single run ending at its point count.
HRESULT ShapeGeometry::EnumVertices(IVertexCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  try {
    std::vector<size_t> partEnds;
    if (!shape_.HasParts()) partEnds.push_back(shape_.points.size());
    for (size_t part = 0; part < shape_.parts.size(); ++part) partEnds.push_back(shape_.PartEnd(part));
    ShapeGeometry* copy = nullptr;
    HRESULT hr = MakeSibling(OwnKind(), shape_, &copy);
    if (FAILED(hr)) return hr;
    ole::HeldRef<IPointSequence> source(copy);
    *cursor = shape_geometry_vertices_detail::VertexCursor::Create(std::move(source), std::move(partEnds));
    return *cursor ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// IGeometryParts --------------------------------------------------------------------------------

const Shape* ShapeGeometry::VerticesOf(IUnknown* geometry) {
  auto* ours = dynamic_cast<ShapeGeometry*>(geometry);
  // Points and segments give null here, as do null and objects of other classes. The pointer leads
  // into the geometry itself, so it holds only while that object lives and keeps its shape.
  return ours && (ours->OwnKind().answers & kAnswersPointSequence) ? &ours->shape_ : nullptr;
}

const Shape* ShapeGeometry::ShapeOf(IUnknown* geometry) {
  auto* ours = dynamic_cast<ShapeGeometry*>(geometry);
  // Unlike VerticesOf, this accepts every kind, points and segments included.
  return ours ? &ours->shape_ : nullptr;
}

HRESULT ShapeGeometry::Part(int32_t index, IImportedGeometry** part) {
  if (!part) return E_POINTER;
  *part = nullptr;
  if (index < 0 || size_t(index) >= shape_.parts.size()) return E_INVALIDARG;
  try {
    // The part is an object of the same kind as its source: a part of a polygon is a polygon with
    // one part, not a ring. The shape is built from shapeType because that is the code Shape
    // stores.
    Shape single(OwnKind().shapeType);
    single.zAware = shape_.zAware;
    single.mAware = shape_.mAware;
    single.AppendPart(shape_, shape_.PartStart(size_t(index)), shape_.PartEnd(size_t(index)));
    ShapeGeometry* made = nullptr;
    HRESULT hr = MakeSibling(OwnKind(), std::move(single), &made);
    *part = made;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::AddPart(IImportedGeometry* part) {
  if (!part) return E_POINTER;
  const Shape* source = VerticesOf(part);
  if (!source) return E_INVALIDARG;
  try {
    // Appending to a copy keeps shape_ intact when memory runs out. It also lets a geometry be
    // added to itself, where source points at shape_ and must not change while it is read.
    Shape updated = shape_;
    updated.AppendParts(*source);
    shape_ = std::move(updated);
    ShapeChanged();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::RemoveParts(int32_t index, int32_t count) {
  // The sum is taken in 64 bits because index and count may each be near the int32_t limit. A
  // count of 0 is accepted, even at an index equal to the number of parts, and removes nothing.
  if (index < 0 || count < 0 || int64_t(index) + count > int64_t(shape_.parts.size())) return E_INVALIDARG;
  try {
    Shape updated = shape_;
    updated.RemoveParts(size_t(index), size_t(count));
    shape_ = std::move(updated);
    ShapeChanged();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Builds the result from three runs: the parts before index, those of source, and the parts from
// index + count on. Replacing 2 parts at index 1 of 5 by 3 others gives 1 + 3 + 2 = 6. A count of
// 0 inserts before index, or appends when index is the number of parts.
HRESULT ShapeGeometry::ReplaceParts(int32_t index, int32_t count, IGeometryParts* source) {
  if (!source) return E_POINTER;
  const Shape* parts = VerticesOf(source);
  // A multipoint has vertices but no parts, so it is refused here, though AddPart takes one.
  if (!parts || !parts->HasParts()) return E_INVALIDARG;
  if (index < 0 || count < 0 || int64_t(index) + count > int64_t(shape_.parts.size())) return E_INVALIDARG;
  try {
    Shape updated(OwnKind().shapeType);
    updated.zAware = shape_.zAware;
    updated.mAware = shape_.mAware;
    for (size_t part = 0; part < size_t(index); ++part)
      updated.AppendPart(shape_, shape_.PartStart(part), shape_.PartEnd(part));
    updated.AppendParts(*parts);
    for (size_t part = size_t(index) + size_t(count); part < shape_.parts.size(); ++part)
      updated.AppendPart(shape_, shape_.PartStart(part), shape_.PartEnd(part));
    shape_ = std::move(updated);
    ShapeChanged();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// IShapeBuffer ----------------------------------------------------------------------------------

HRESULT ShapeGeometry::OwnLayoutOf(const uint8_t* buffer, size_t size, ShapeLayout* layout) const {
  HRESULT hr = ReadShapeLayout(buffer, size, layout);
  if (FAILED(hr)) return hr;
  // The null shape carries no type, so it is read as an empty shape of this object's own type and
  // every kind can load it. With no points in the layout, FillShape does not read the bytes.
  if (layout->type == kGeometryNull) *layout = ShapeLayout{OwnKind().shapeType, false, false, 0, 0, 0, false};
  if (layout->type != OwnKind().shapeType) return E_INVALIDARG;
  // A segment is either empty or exactly one part with two points.
  if (fixedKind_ == kFixedSegment && layout->points != 0 && (layout->parts != 1 || layout->points != 2))
    return E_INVALIDARG;
  // Kinds limited to one part refuse more, since their type code in the buffer is the same as that
  // of a polyline or polygon with many.
  if (OnePart() && layout->parts > 1) return E_INVALIDARG;
  return S_OK;
}

HRESULT ShapeGeometry::Size(int32_t* bytes) {
  if (!bytes) return E_POINTER;
  uint64_t size = EncodedSize(shape_);
  if (size > kLargestBuffer) return DISP_E_OVERFLOW;
  *bytes = int32_t(size);
  return S_OK;
}

HRESULT ShapeGeometry::Import(const BYTE* buffer, int32_t size) {
  if (!buffer) return E_POINTER;
  if (size < 0) return E_INVALIDARG;
  ShapeLayout layout{};
  // The whole buffer is checked before shape_ is touched, because FillShape overwrites the shape
  // in place and relies on the layout fitting the bytes.
  HRESULT hr = OwnLayoutOf(buffer, size_t(size), &layout);
  if (FAILED(hr)) return hr;
  try {
    FillShape(buffer, layout, &shape_);  // into the storage the shape has
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::Export(BYTE* buffer, int32_t* size) {
  if (!size) return E_POINTER;
  uint64_t needed = EncodedSize(shape_);
  if (needed > kLargestBuffer) return DISP_E_OVERFLOW;
  // Callers can ask for the size first: with *size 0 and a null buffer the needed size comes back
  // with GEOMETRY_E_BUFFERTOOSMALL. That is why buffer is tested only after this. On success *size
  // becomes the bytes written, which may be fewer than the room given.
  if (*size < 0 || uint64_t(*size) < needed) {
    *size = int32_t(needed);
    return GEOMETRY_E_BUFFERTOOSMALL;
  }
  if (!buffer) return E_POINTER;
  EncodeShape(shape_, buffer);
  *size = int32_t(needed);
  return S_OK;
}

// IDuplicable -----------------------------------------------------------------------------------

HRESULT ShapeGeometry::TakeContentFrom(IUnknown* other) noexcept {
  // The number of parts is not examined here; CopyFrom does that before it calls this for an
  // object limited to one part.
  const auto* source = dynamic_cast<const ShapeGeometry*>(other);
  if (!source) return E_FAIL;
  try {
    shape_ = source->shape_;
    ShapeChanged();
    reference_ = ole::Hold(source->reference_.get());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::CopyFrom(IUnknown* other) {
  const auto* source = dynamic_cast<const ShapeGeometry*>(other);
  // Covers a one-part object copying from a multipart one with the same stored type, such as a
  // path from a polyline or a ring from a polygon. It works while the source has at most one part;
  // other pairs go to the base class.
  bool fromMultipart = source && !source->OnePart() && source->shape_.type == shape_.type;
  if (!OnePart() || !fromMultipart) return GeometryObject::CopyFrom(other);
  if (source->shape_.parts.size() > 1) return E_INVALIDARG;
  return TakeContentFrom(other);
}

HRESULT ShapeGeometry::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  const auto* o = dynamic_cast<const ShapeGeometry*>(other);
  // An object of another class, or null, compares as unequal and is not an error.
  return EqualityAnswer(o && shape_.SameContent(o->shape_) && SameReference(reference_.get(), o->reference_.get()),
                        equal);
}

// IPersistStream --------------------------------------------------------------------------------

HRESULT ShapeGeometry::Load(IStream* stream) {
  try {
    // The reference is read into a local and moved in last, so a stream that fails halfway leaves
    // both the shape and the reference as they were.
    ole::HeldRef<ISpatialReference> reference;
    HRESULT hr = LoadStreamHead(stream, &reference);
    int32_t bytes = 0;
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &bytes);
    // A negative count has to be caught before the casts below, which would turn it into a huge
    // unsigned size.
    if (SUCCEEDED(hr) && bytes < 0) hr = STG_E_READFAULT;
    // The count comes from the stream, so it is held against what the stream still has before that
    // much memory is allocated.
    if (SUCCEEDED(hr)) hr = CheckRemaining(stream, uint64_t(bytes));
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    hr = ReadBytes(stream, buffer.data(), ULONG(bytes));
    ShapeLayout layout{};
    if (SUCCEEDED(hr)) hr = OwnLayoutOf(buffer.data(), buffer.size(), &layout);
    if (FAILED(hr)) return hr;
    FillShape(buffer.data(), layout, &shape_);
    ShapeChanged();
    reference_ = std::move(reference);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::Save(IStream* stream, BOOL) {
  try {
    std::vector<uint8_t> buffer(EncodedSize(shape_));
    if (buffer.size() > kLargestBuffer) return DISP_E_OVERFLOW;
    // The shape is encoded before the first write, so running out of memory or exceeding the size
    // limit leaves the stream untouched. The order written is the one Load reads: head, byte
    // count, shape buffer.
    EncodeShape(shape_, buffer.data());
    HRESULT hr = SaveStreamHead(stream, reference_.get());
    if (SUCCEEDED(hr)) hr = WriteValue(stream, int32_t(buffer.size()));
    if (SUCCEEDED(hr)) hr = WriteBytes(stream, buffer.data(), ULONG(buffer.size()));
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  uint64_t head = 0;
  HRESULT hr = StreamHeadSize(reference_.get(), &head);
  // The sum follows Save piece by piece, with 4 bytes for the count, and must change along with
  // it.
  if (SUCCEEDED(hr)) size->QuadPart = head + sizeof(int32_t) + EncodedSize(shape_);
  return hr;
}

}  // namespace geometry
