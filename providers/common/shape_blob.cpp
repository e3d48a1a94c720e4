/*
 * Turns stored shape bytes into geometry objects and back, and reads envelopes from the header
 * without making an object. The type code at the start of the buffer decides the geometry class
 * for both ways of reading. ReadShapeIntoCell refills the geometry it last handed out when the
 * reference count shows that nobody else holds it, and otherwise makes a new one through the
 * cached class factory. The cache's weak pointers are valid only while lastShape is held, so the
 * three are set and cleared together.
 */
#include "common/shape_blob.h"

#include <cmath>
#include <cstring>
#include <new>

#include "com/interface_ptr.h"
#include "geometry/geometry_support.h"
#include "geometry/shape_buffer.h"

namespace {

int32_t ReadInt32(const uint8_t* at) {
  int32_t value;
  // Copied rather than cast, because fields in the buffer need not be aligned; a point's doubles,
  // for example, start at offsets 4 and 12.
  std::memcpy(&value, at, sizeof value);
  return value;
}

double ReadDouble(const uint8_t* at) {
  double value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The geometry type (kGeometry...) of a shape type code; kGeometryNull for the null shape, -1 for
// a code this library does not know.
int32_t GeometryTypeOfShape(int32_t shapeType) {
  // The Z and M variants fold into their plain type, so all three make the same geometry class.
  switch (shapeType) {
    case kShapeNull: return kGeometryNull;
    case kShapePoint:
    case kShapePointZ:
    case kShapePointM: return kGeometryPoint;
    case kShapeMultipoint:
    case kShapeMultipointZ:
    case kShapeMultipointM: return kGeometryMultipoint;
    case kShapePolyline:
    case kShapePolylineZ:
    case kShapePolylineM: return kGeometryPolyline;
    case kShapePolygon:
    case kShapePolygonZ:
    case kShapePolygonM: return kGeometryPolygon;
    default: return -1;
  }
}

const CLSID* ClassOfGeometryType(int32_t geometryType) {
  switch (geometryType) {
    case kGeometryPoint: return &CLSID_PointGeometry;
    case kGeometryMultipoint: return &CLSID_MultipointGeometry;
    case kGeometryPolyline: return &CLSID_LineGeometry;
    case kGeometryPolygon: return &CLSID_PolygonGeometry;
    default: return nullptr;
  }
}

// A new geometry of `classId` through the cache's factory, looked up and kept when the cache holds
// another class's. The answers of CoGetClassObject, then the factory's.
HRESULT MakeShapeThrough(ShapeFactoryCache& factories, const CLSID& classId, InterfacePtr<IShapeBuffer>& shape) {
  if (!factories.factory || factories.classId != classId) {
    factories.factory = nullptr;
    HRESULT hr = CoGetClassObject(classId, CLSCTX_INPROC_SERVER, nullptr, uuidof<IClassFactory>(),
                                  reinterpret_cast<void**>(factories.factory.Reset()));
    if (FAILED(hr)) return hr;
    // Recorded only after the look-up succeeds; a failure leaves the factory null, which forces a
    // new look-up next time.
    factories.classId = classId;
  }
  return factories.factory->CreateInstance(nullptr, uuidof<IShapeBuffer>(), reinterpret_cast<void**>(shape.Reset()));
}

// A point is a 4-byte type and two doubles, 4 + 8 + 8 = 20 bytes. The other shapes have a box of
// four doubles at 4, which ends at 36, where a multipoint's count stands; polylines and polygons
// have another 4-byte integer there, so their point count is at 40.
constexpr size_t kPointSize = 20;
constexpr size_t kBoxAt = 4;
constexpr size_t kMultipointCountAt = 36;
constexpr size_t kPolyPointCountAt = 40;

// The geometry class of the shape in the buffer (`geometryType`'s for the null shape); null for a
// malformed buffer or a type without a class.
const CLSID* ShapeClassOf(const void* bytes, size_t size, int32_t geometryType) {
  // Four bytes are needed for the type code, and the upper limit keeps the later cast of `size` to
  // int32_t from overflowing.
  if (!bytes || size < 4 || size > size_t(INT32_MAX)) return nullptr;
  const int32_t shapeType = GeometryTypeOfShape(ReadInt32(static_cast<const uint8_t*>(bytes)) & 0xFF);
  // A null shape has no type of its own, so the caller's geometry type picks the class; an unknown
  // code is -1 here and gives null.
  return ClassOfGeometryType(shapeType == kGeometryNull ? geometryType : shapeType);
}

// A new geometry of the buffer's class (through `factories` when given) holding its shape. S_OK;
// E_INVALIDARG for a malformed buffer or no class; the creation's or the import's failure.
HRESULT MakeShape(const void* bytes, size_t size, int32_t geometryType, ShapeFactoryCache* factories,
                  InterfacePtr<IShapeBuffer>& shape) {
  const CLSID* classId = ShapeClassOf(bytes, size, geometryType);
  if (!classId) return E_INVALIDARG;
  HRESULT hr = factories ? MakeShapeThrough(*factories, *classId, shape)
                         : shape.CreateInstance(*classId, nullptr, CLSCTX_INPROC_SERVER);
  return SUCCEEDED(hr) ? shape->Import(static_cast<const BYTE*>(bytes), int32_t(size)) : hr;
}

// Whether `object` has exactly `holders` references.
bool HeldOnlyBy(IUnknown* object, ULONG holders) {
  if (!object) return false;
  // COM has no call that only reads the count, so a reference is added and the count that Release
  // returns is used: an object held once goes to 2 and back to 1.
  object->AddRef();
  return object->Release() == holders;
}

void PutInCell(IImportedGeometry* geometry, VARIANT* cell) {
  // The cache's reference keeps `geometry` alive through this clear; the AddRef after it is the
  // cell's own, given up when the cell is next cleared.
  VariantClear(cell);
  geometry->AddRef();
  cell->vt = VT_UNKNOWN;
  cell->punkVal = geometry;
}

// Gives `shape` (holding `field`'s stored reference) the output reference `shapes` holds for
// `field`, projected from the stored one when that differs; else leaves it as it is.
HRESULT GiveOutput(IImportedGeometry* shape, const StoredField& field, const ShapeFactoryCache& shapes) {
  if (!shapes.output || field.name != shapes.outputField) return S_OK;
  ISpatialReference* stored = field.spatialReference.Get();
  // With equal references, or no stored one to project from, the coordinates stay as they are and
  // only the reference is assigned.
  if (!stored || geometry::SameReference(stored, shapes.output.Get()))
    return shape->SetSpatialReference(shapes.output.Get());
  // Projects from the reference the shape holds now, so callers must have set the stored one
  // before.
  return shape->Project(shapes.output.Get());
}

void ForgetLastShape(ShapeFactoryCache& shapes) {
  shapes.lastShape = nullptr;
  shapes.lastValue = nullptr;
  shapes.lastFlag = nullptr;
}

}  // namespace

bool ShapeBlobEnvelope(const void* bytes, size_t size, WKSEnvelope* envelope) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  if (!at || size < 4) return false;
  const int32_t type = GeometryTypeOfShape(ReadInt32(at) & 0xFF);
  if (type == kGeometryPoint) {
    if (size < kPointSize) return false;
    const double x = ReadDouble(at + 4), y = ReadDouble(at + 12);
    // A point has no count to test, so a NaN coordinate is what marks it as empty. Otherwise its
    // envelope has no extent: (3, 7) gives {3, 7, 3, 7}.
    if (std::isnan(x) || std::isnan(y)) return false;
    *envelope = {x, y, x, y};
    return true;
  }
  if (type != kGeometryMultipoint && type != kGeometryPolyline && type != kGeometryPolygon) return false;
  const size_t countAt = type == kGeometryMultipoint ? kMultipointCountAt : kPolyPointCountAt;
  // Requires 40 bytes for a multipoint and 44 for a polyline or polygon, which also covers the box
  // read below. A shape without points is turned away before its box is looked at.
  if (size < countAt + 4 || ReadInt32(at + countAt) <= 0) return false;
  *envelope = {ReadDouble(at + kBoxAt), ReadDouble(at + kBoxAt + 8), ReadDouble(at + kBoxAt + 16),
               ReadDouble(at + kBoxAt + 24)};
  return !envelope->IsEmpty();
}

HRESULT GeometryFromShapeBlob(const void* bytes, size_t size, int32_t geometryType, IImportedGeometry** geometry,
                              ShapeFactoryCache* factories) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  InterfacePtr<IShapeBuffer> shape;
  const HRESULT hr = MakeShape(bytes, size, geometryType, factories, shape);
  if (FAILED(hr)) return hr;
  return shape->QueryInterface(uuidof<IImportedGeometry>(), reinterpret_cast<void**>(geometry));
}

void SetShapeOutput(ShapeFactoryCache& shapes, ISpatialReference* output, const TableDefinition& table) {
  // The index is tested before it is used below, so a table without a shape field clears the
  // output instead.
  const bool given = output && table.shapeField >= 0;
  shapes.output.Assign(given ? output : nullptr);
  shapes.outputField = given ? table.fields[size_t(table.shapeField)].name : std::u16string();
}

HRESULT ReadShapeIntoCell(const void* bytes, size_t size, const StoredField& field, VARIANT* cell,
                          ShapeFactoryCache& shapes) {
  ISpatialReference* reference = field.spatialReference.Get();
  const bool inCell = shapes.lastShape && cell->vt == VT_UNKNOWN && cell->punkVal == shapes.lastValue;
  const CLSID* classId = ShapeClassOf(bytes, size, field.geometryType);
  // Two references are expected while the cell still has the geometry, the cache's and the cell's,
  // and one otherwise. If a caller kept the geometry from an earlier row, the count is higher and
  // a new one is made, so the caller's shape does not change under it.
  if (classId && *classId == shapes.classId && HeldOnlyBy(shapes.lastShape.Get(), inCell ? 2 : 1)) {
    // The previous read may have left the output reference on this geometry, so the stored one is
    // put back before GiveOutput projects from it.
    shapes.lastValue->SetSpatialReference(reference);
    HRESULT hr = shapes.lastShape->Import(static_cast<const BYTE*>(bytes), int32_t(size));
    if (SUCCEEDED(hr)) hr = GiveOutput(shapes.lastValue, field, shapes);
    if (SUCCEEDED(hr)) {
      // Cleared after the import and the projection, so that loading a stored shape does not count
      // as a change to it.
      if (shapes.lastFlag) shapes.lastFlag->SetChanged(VARIANT_FALSE);
      if (!inCell) PutInCell(shapes.lastValue, cell);
      return S_OK;
    }
    // After a failure the geometry's content cannot be relied on, so both the cell and the cache
    // drop it and the next read makes a new one.
    VariantClear(cell);
    ForgetLastShape(shapes);
    return hr;
  }
  // Emptied before anything is made, so each failure below leaves the cell VT_EMPTY and the cache
  // without a last shape.
  VariantClear(cell);
  ForgetLastShape(shapes);
  InterfacePtr<IShapeBuffer> shape;
  InterfacePtr<IImportedGeometry> geometry;
  // Passing `shapes` also updates its classId, which the reuse test above compares with the next
  // buffer's class.
  HRESULT hr = MakeShape(bytes, size, field.geometryType, &shapes, shape);
  if (SUCCEEDED(hr)) hr = geometry.QueryFrom(shape);
  if (SUCCEEDED(hr)) hr = geometry->SetSpatialReference(reference);
  if (SUCCEEDED(hr)) hr = GiveOutput(geometry.Get(), field, shapes);
  if (FAILED(hr)) return hr;
  auto flag = InterfacePtr<IGeometryChangeFlag>::ConstructQuery(shape);
  if (flag) flag->SetChanged(VARIANT_FALSE);
  // The cache takes over the reference in `shape` and the cell the one in `geometry`, while `flag`
  // gives its own up on return. That leaves the two references the next read expects; the raw
  // pointers stay valid through lastShape.
  shapes.lastShape = std::move(shape);
  shapes.lastValue = geometry.Get();
  shapes.lastFlag = flag.Get();
  cell->vt = VT_UNKNOWN;
  cell->punkVal = geometry.Detach();
  return S_OK;
}

namespace {

// ShapeBlobOf into a vector or a string of bytes.
template <class Bytes>
HRESULT ExportShapeBlob(IUnknown* geometry, Bytes* bytes) {
  auto shape = InterfacePtr<IShapeBuffer>::ConstructQuery(geometry);
  if (!shape) return E_INVALIDARG;
  int32_t size = 0;
  HRESULT hr = shape->Size(&size);
  if (FAILED(hr)) return hr;
  // A failed allocation is returned as a result code, so it does not leave the function as an
  // exception.
  try {
    bytes->resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return shape->Export(reinterpret_cast<uint8_t*>(bytes->data()), &size);
}

}  // namespace

HRESULT ShapeBlobOf(IUnknown* geometry, std::vector<uint8_t>* bytes) { return ExportShapeBlob(geometry, bytes); }
HRESULT ShapeBlobOf(IUnknown* geometry, std::string* bytes) { return ExportShapeBlob(geometry, bytes); }
