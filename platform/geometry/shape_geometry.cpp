// ShapeGeometry: the one class behind PointGeometry, MultipointGeometry, LineGeometry and
// PolygonGeometry. Each object holds a Shape of its kind and a reference to its spatial reference;
// its kind decides which of the vertex interfaces it answers (a point IPointCoords, the others
// IPointSequence, polylines and polygons IGeometryParts as well), so that answering them stays the
// type test callers rely on. The X/Y bounds of the shape are kept once computed, for the envelope
// queries a search makes of every candidate; every change of the coordinates calls ShapeChanged.
//
// Stream form (version 1): the stream head of geometry_support.h (int16 version, the spatial
// reference element), int32 byte count, then the shape buffer (shape_buffer.h).
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/geometry_object.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "wendle/create_instance.h"
#include "wendle/persistence.h"

namespace geometry {

namespace {

// What one kind of shape is: its type, class, dimension and the vertex interfaces it answers.
struct Kind {
  int32_t type;
  const CLSID* clsid;
  int32_t dimension;
  bool pointCoords;
  bool pointSequence;
  bool parts;
  bool polygon;
};

constexpr Kind kPointKind{kGeometryPoint, &CLSID_PointGeometry, kDimension0, true, false, false, false};
constexpr Kind kMultipointKind{kGeometryMultipoint, &CLSID_MultipointGeometry, kDimension0, false, true, false, false};
constexpr Kind kPolylineKind{kGeometryPolyline, &CLSID_LineGeometry, kDimension1, false, true, true, false};
constexpr Kind kPolygonKind{kGeometryPolygon, &CLSID_PolygonGeometry, kDimension2, false, true, true, true};

// The kind of shapes of `type` (kGeometryPoint, kGeometryMultipoint, kGeometryPolyline or
// kGeometryPolygon).
const Kind& KindOf(int32_t type) {
  switch (type) {
    case kGeometryPoint: return kPointKind;
    case kGeometryMultipoint: return kMultipointKind;
    case kGeometryPolyline: return kPolylineKind;
    default: return kPolygonKind;
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kLargestBuffer = uint64_t(std::numeric_limits<int32_t>::max());

}  // namespace

class ShapeGeometry final
    : public GeometryObject<DuplicableValue<PlatformObject<
          ShapeGeometry, IImportedGeometry, IPointCoords, IPointSequence, IGeometryParts, IPolygonShape,
          IShapeRelations, IShapeBuffer, IDuplicable, IPersistStream, Via<IPersist, IPersistStream>>>> {
  using Base = PlatformObject<ShapeGeometry, IImportedGeometry, IPointCoords, IPointSequence, IGeometryParts,
                              IPolygonShape, IShapeRelations, IShapeBuffer, IDuplicable, IPersistStream,
                              Via<IPersist, IPersistStream>>;

 public:
  // A new empty geometry of `kind` with one reference; null when memory runs out.
  static ShapeGeometry* Create(const Kind& kind) { return Base::Create(kind); }

  // Refuses the vertex interfaces the kind does not answer.
  HRESULT QueryInterface(REFIID iid, void** out) override;

  // IImportedGeometry (geometry.h); the spatial reference is GeometryObject's.
  HRESULT GeometryType(int32_t* type) override { return HandOutValue(OwnKind().type, type); }
  HRESULT Dimension(int32_t* dimension) override { return HandOutValue(OwnKind().dimension, dimension); }
  HRESULT IsEmpty(VARIANT_BOOL* empty) override;
  HRESULT SetEmpty() override;
  HRESULT QueryEnvelope(IImportedShape* target) override;
  HRESULT Envelope(IImportedShape** envelope) override;
  HRESULT Project(ISpatialReference* target) override;
  HRESULT SnapToSpatialReference() override;
  HRESULT QueryWKSEnvelope(WKSEnvelope* envelope) override;

  // IPointCoords (points.h), points only.
  HRESULT X(double* x) override { return HandOutValue(shape_.IsEmpty() ? kNaN : Point().x, x); }
  HRESULT Y(double* y) override { return HandOutValue(shape_.IsEmpty() ? kNaN : Point().y, y); }
  HRESULT SetX(double x) override { return PutCoords(x, Point().y); }
  HRESULT SetY(double y) override { return PutCoords(Point().x, y); }
  HRESULT QueryCoords(double* x, double* y) override;
  HRESULT PutCoords(double x, double y) override;
  HRESULT Z(double* z) override { return HandOutValue(Point().z, z); }
  HRESULT SetZ(double z) override;
  HRESULT Compare(IPointCoords* other, int32_t* result) override;

  // IPointSequence (points.h), multipoints, polylines and polygons.
  HRESULT PointCount(int32_t* count) override { return HandOutValue(int32_t(shape_.points.size()), count); }
  HRESULT Point(int32_t index, IPointCoords** point) override;
  HRESULT UpdatePoint(int32_t index, IPointCoords* point) override;
  HRESULT AddPoint(IPointCoords* point) override;
  HRESULT EnumVertices(IVertexCursor** cursor) override;

  // IGeometryParts (parts.h), polylines and polygons.
  HRESULT PartCount(int32_t* count) override { return HandOutValue(int32_t(shape_.parts.size()), count); }
  HRESULT Part(int32_t index, IImportedGeometry** part) override;
  HRESULT AddPart(IImportedGeometry* part) override;
  HRESULT RemoveParts(int32_t index, int32_t count) override;
  HRESULT ReplaceParts(int32_t index, int32_t count, IGeometryParts* source) override;
  HRESULT PartsChanged() override { return S_OK; }

  // IPolygonShape (parts.h), polygons only: not filled in this slice.
  HRESULT Simplify() override { return E_NOTIMPL; }
  HRESULT ExteriorRingCount(int32_t*) override { return E_NOTIMPL; }
  HRESULT SetRectangle(IImportedShape*) override { return E_NOTIMPL; }

  // ShapeSource: the relations of GeometryObject see the shape.
  GEOSGeometry* MakeGeos(GEOSContextHandle_t context) const override { return ShapeToGeos(context, shape_); }

  // IShapeBuffer (shape_buffer.h).
  HRESULT Size(int32_t* bytes) override;
  HRESULT Import(const BYTE* buffer, int32_t size) override;
  HRESULT Export(BYTE* buffer, int32_t* size) override;

  // IDuplicable and IPersist::GetClassID are DuplicableValue's, with the kind's class: a copy holds
  // the same spatial reference object; contents compare the vertices exactly and the spatial
  // references by content.

  // IPersistStream: the stream form above (IsDirty is GeometryObject's). Load reads with the
  // checks of Import (and refuses another version: E_FAIL) and leaves the geometry unchanged on
  // failure.
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  friend Base;
  explicit ShapeGeometry(const Kind& kind) : shape_(kind.type) {}
  ~ShapeGeometry() override = default;

  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override { return *OwnKind().clsid; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;

  Vertex& Point() { return shape_.points[0]; }
  // The X/Y bounds of shape_, computed on the first call after a change.
  const WKSEnvelope& Bounds() const;
  // Forgets the bounds: called by every change of shape_'s coordinates or parts.
  void ShapeChanged() noexcept { boundsKnown_ = false; }
  // A new geometry of `kind` with `shape` (moved in) and this geometry's spatial reference.
  HRESULT MakeSibling(const Kind& kind, Shape shape, ShapeGeometry** out) const;
  // The vertex of a point: X, Y and Z (all of it from a point of this library). E_POINTER for null;
  // E_INVALIDARG for an empty point or one that is not finite; the point's failure.
  static HRESULT VertexOf(IPointCoords* point, Vertex* vertex);
  // The shape in a buffer, checked to suit this kind (the null shape becomes an empty one).
  HRESULT DecodeOwnShape(const uint8_t* buffer, size_t size, Shape* shape) const;
  // The shape of a geometry of this library with vertices; null for a point or another library's.
  static const Shape* VerticesOf(IUnknown* geometry);

  // The geometry's kind: that of shape_'s type, which every change keeps (the kind is not stored
  // again, as each geometry held in memory pays for every member).
  const Kind& OwnKind() const noexcept { return KindOf(shape_.type); }

  Shape shape_;
  mutable WKSEnvelope bounds_{};
  mutable bool boundsKnown_ = false;
};

// The creation functions that geometry_classes.cpp enters in the class table.
IUnknown* MakePointGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPointKind)); }
IUnknown* MakeMultipointGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kMultipointKind)); }
IUnknown* MakeLineGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPolylineKind)); }
IUnknown* MakePolygonGeometry() { return static_cast<IImportedGeometry*>(ShapeGeometry::Create(kPolygonKind)); }

HRESULT ShapeGeometry::QueryInterface(REFIID iid, void** out) {
  bool refused = (iid == IID_IPointCoords && !OwnKind().pointCoords) ||
                 (iid == IID_IPointSequence && !OwnKind().pointSequence) || (iid == IID_IGeometryParts && !OwnKind().parts) ||
                 (iid == IID_IPolygonShape && !OwnKind().polygon);
  if (!refused) return Base::QueryInterface(iid, out);
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

// IImportedGeometry -----------------------------------------------------------------------------

HRESULT ShapeGeometry::IsEmpty(VARIANT_BOOL* empty) { return HandOutFlag(shape_.IsEmpty(), empty); }

const WKSEnvelope& ShapeGeometry::Bounds() const {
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
  Range none{kNaN, kNaN};
  return FillEnvelope(target, Bounds(), shape_.zAware ? shape_.ZRange() : none,
                      shape_.mAware ? shape_.MRange() : none, reference_.get());
}

HRESULT ShapeGeometry::Envelope(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  IImportedShape* made = nullptr;
  HRESULT hr = WendleCreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER, IID_IImportedShape,
                                    reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  ole::HeldRef<IImportedShape> held(made);
  hr = QueryEnvelope(made);
  if (SUCCEEDED(hr)) *envelope = held.release();
  return hr;
}

HRESULT ShapeGeometry::Project(ISpatialReference* target) {
  if (!target) return E_POINTER;
  if (reference_.get() == target) return S_OK;  // already there: nothing to copy or project
  try {
    std::vector<Vertex> points = shape_.points;
    if (!shape_.IsEmpty()) {
      HRESULT hr = ProjectCopy(reference_.get(), target, &points);
      if (FAILED(hr)) return hr;
    }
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
  if (FAILED(hr) || !grid.defined || shape_.IsEmpty()) return hr;
  try {
    std::vector<Vertex> points = shape_.points;
    for (Vertex& v : points)
      if (!grid.Snap(&v.x, &v.y)) return GEOMETRY_E_OUTOFDOMAIN;
    shape_.points.swap(points);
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

HRESULT ShapeGeometry::QueryCoords(double* x, double* y) {
  if (!x || !y) return E_POINTER;
  bool empty = shape_.IsEmpty();
  *x = empty ? kNaN : Point().x;
  *y = empty ? kNaN : Point().y;
  return S_OK;
}

HRESULT ShapeGeometry::PutCoords(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return E_INVALIDARG;
  Point().x = x;
  Point().y = y;
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::SetZ(double z) {
  Point().z = z;
  return S_OK;
}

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
  if (!*out) return E_OUTOFMEMORY;
  (*out)->shape_ = std::move(shape);
  (*out)->ShapeChanged();
  (*out)->reference_ = ole::Hold(reference_.get());
  return S_OK;
}

HRESULT ShapeGeometry::VertexOf(IPointCoords* point, Vertex* vertex) {
  if (!point) return E_POINTER;
  auto* ours = dynamic_cast<ShapeGeometry*>(point);
  if (ours && ours->OwnKind().type == kGeometryPoint) {
    *vertex = ours->Point();
  } else {
    *vertex = MakeVertex(kNaN, kNaN);
    HRESULT hr = point->QueryCoords(&vertex->x, &vertex->y);
    if (SUCCEEDED(hr)) hr = point->Z(&vertex->z);
    if (FAILED(hr)) return hr;
  }
  return std::isfinite(vertex->x) && std::isfinite(vertex->y) ? S_OK : E_INVALIDARG;
}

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
  shape_.points[size_t(index)] = vertex;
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
    if (shape_.HasParts() && shape_.parts.empty()) shape_.parts.push_back(0);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::EnumVertices(IVertexCursor** cursor) {
  if (cursor) *cursor = nullptr;
  return E_NOTIMPL;
}

// IGeometryParts --------------------------------------------------------------------------------

const Shape* ShapeGeometry::VerticesOf(IUnknown* geometry) {
  auto* ours = dynamic_cast<ShapeGeometry*>(geometry);
  return ours && ours->OwnKind().pointSequence ? &ours->shape_ : nullptr;
}

HRESULT ShapeGeometry::Part(int32_t index, IImportedGeometry** part) {
  if (!part) return E_POINTER;
  *part = nullptr;
  if (index < 0 || size_t(index) >= shape_.parts.size()) return E_INVALIDARG;
  try {
    Shape single(OwnKind().type);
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

HRESULT ShapeGeometry::ReplaceParts(int32_t index, int32_t count, IGeometryParts* source) {
  if (!source) return E_POINTER;
  const Shape* parts = VerticesOf(source);
  if (!parts || !parts->HasParts()) return E_INVALIDARG;
  if (index < 0 || count < 0 || int64_t(index) + count > int64_t(shape_.parts.size())) return E_INVALIDARG;
  try {
    Shape updated(OwnKind().type);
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

HRESULT ShapeGeometry::DecodeOwnShape(const uint8_t* buffer, size_t size, Shape* shape) const {
  Shape read(kGeometryNull);
  HRESULT hr = DecodeShape(buffer, size, &read);
  if (FAILED(hr)) return hr;
  if (read.type == kGeometryNull) read = Shape(OwnKind().type);
  if (read.type != OwnKind().type) return E_INVALIDARG;
  *shape = std::move(read);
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
  try {
    ShapeChanged();  // DecodeOwnShape changes shape_ only when it succeeds; forgetting is harmless
    return DecodeOwnShape(buffer, size_t(size), &shape_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ShapeGeometry::Export(BYTE* buffer, int32_t* size) {
  if (!size) return E_POINTER;
  uint64_t needed = EncodedSize(shape_);
  if (needed > kLargestBuffer) return DISP_E_OVERFLOW;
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

HRESULT ShapeGeometry::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  const auto* o = dynamic_cast<const ShapeGeometry*>(other);
  return EqualityAnswer(o && shape_.SameContent(o->shape_) && SameReference(reference_.get(), o->reference_.get()),
                        equal);
}

// IPersistStream --------------------------------------------------------------------------------

HRESULT ShapeGeometry::Load(IStream* stream) {
  try {
    ole::HeldRef<ISpatialReference> reference;
    HRESULT hr = LoadStreamHead(stream, &reference);
    int32_t bytes = 0;
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &bytes);
    if (SUCCEEDED(hr) && bytes < 0) hr = STG_E_READFAULT;
    if (SUCCEEDED(hr)) hr = CheckRemaining(stream, uint64_t(bytes));
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    hr = ReadBytes(stream, buffer.data(), ULONG(bytes));
    Shape shape(OwnKind().type);
    if (SUCCEEDED(hr)) hr = DecodeOwnShape(buffer.data(), buffer.size(), &shape);
    if (FAILED(hr)) return hr;
    shape_ = std::move(shape);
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
  if (SUCCEEDED(hr)) size->QuadPart = head + sizeof(int32_t) + EncodedSize(shape_);
  return hr;
}

}  // namespace geometry
