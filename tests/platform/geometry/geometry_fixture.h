// Helpers shared by the geometry tests: geometries built from coordinate lists through the
// library's own interfaces, spatial references, interface queries, shape buffers in and out, stream
// round trips, and a byte builder that writes the shape-buffer layout independently of the codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/relations.h"
#include "geometry/segments.h"
#include "geometry/shape_buffer.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "wendle/create_instance.h"
#include "wendle/duplicable.h"
#include "wendle/persistence.h"

namespace geometry_test {

using Bytes = std::vector<uint8_t>;
struct XY {
  double x;
  double y;
};
using Part = std::vector<XY>;

// Non-finite coordinates, for the tests that feed them.
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new object of `clsid` answering I.
template <class I>
ole::HeldRef<I> Create(REFCLSID clsid) {
  I* object = nullptr;
  EXPECT_EQ(WendleCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&object)),
            S_OK);
  return ole::HeldRef<I>(object);
}

// `object` as I; null when it does not answer it.
template <class I>
ole::HeldRef<I> As(IUnknown* object) {
  I* answer = nullptr;
  if (FAILED(QueryInterfaceOf(object, &answer))) return nullptr;
  return ole::HeldRef<I>(answer);
}

// Whether `object` answers `iid`.
inline bool Answers(IUnknown* object, REFIID iid) {
  void* answer = nullptr;
  if (FAILED(object->QueryInterface(iid, &answer))) return false;
  static_cast<IUnknown*>(answer)->Release();
  return true;
}

inline ole::HeldRef<IImportedGeometry> MakePoint(double x, double y) {
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  EXPECT_EQ(point->PutCoords(x, y), S_OK);
  return As<IImportedGeometry>(point.get());
}

// A point at (x, y) as IPointCoords.
inline ole::HeldRef<IPointCoords> PointCoordsAt(double x, double y) { return As<IPointCoords>(MakePoint(x, y).get()); }

// A multipoint of `points`, or a polyline or polygon with one part per entry of `parts`.
inline ole::HeldRef<IImportedGeometry> MakeShape(REFCLSID clsid, std::initializer_list<Part> parts) {
  auto shape = Create<IImportedGeometry>(clsid);
  for (const Part& part : parts) {
    auto single = Create<IImportedGeometry>(clsid);
    auto sequence = As<IPointSequence>(single.get());
    for (const XY& xy : part) EXPECT_EQ(sequence->AddPoint(As<IPointCoords>(MakePoint(xy.x, xy.y).get()).get()), S_OK);
    if (clsid == CLSID_MultipointGeometry) return single;
    EXPECT_EQ(As<IGeometryParts>(shape.get())->AddPart(single.get()), S_OK);
  }
  return shape;
}

inline ole::HeldRef<IImportedGeometry> MakeMultipoint(const Part& points) {
  return MakeShape(CLSID_MultipointGeometry, {points});
}

// A polyline with one part per entry of `parts`.
inline ole::HeldRef<IImportedGeometry> Line(std::initializer_list<Part> parts) { return MakeShape(CLSID_LineGeometry, parts); }

// The two-point line from `from` to `to`.
inline ole::HeldRef<IImportedGeometry> Segment(XY from, XY to) {
  auto line = Create<IImportedGeometry>(CLSID_ExternalSingletonClass);
  EXPECT_EQ(As<ILineConstruction>(line.get())->ConstructFromPoints(As<IPointCoords>(MakePoint(from.x, from.y).get()).get(),
                                                                    As<IPointCoords>(MakePoint(to.x, to.y).get()).get()),
            S_OK);
  return line;
}

// An axis-parallel rectangle as a one-ring polygon.
inline ole::HeldRef<IImportedGeometry> MakeBox(double xMin, double yMin, double xMax, double yMax) {
  return MakeShape(CLSID_PolygonGeometry, {{{xMin, yMin}, {xMin, yMax}, {xMax, yMax}, {xMax, yMin}, {xMin, yMin}}});
}

inline ole::HeldRef<IImportedShape> MakeEnvelope(double xMin, double yMin, double xMax, double yMax) {
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(envelope->PutCoords(xMin, yMin, xMax, yMax), S_OK);
  return envelope;
}

// A spatial reference of `definition` (empty: the unknown system).
inline ole::HeldRef<ISpatialReference> MakeReference(const char16_t* definition) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  BSTR text = SysAllocString(definition);
  EXPECT_EQ(reference->SetDefinition(text), S_OK);
  SysFreeString(text);
  return reference;
}

inline WKSEnvelope BoundsOf(IUnknown* geometry) {
  WKSEnvelope box{};
  EXPECT_EQ(As<IImportedGeometry>(geometry)->QueryWKSEnvelope(&box), S_OK);
  return box;
}

// The area of a polygon (ISurfaceGeometry).
inline double AreaOf(IUnknown* polygon) {
  double area = -1;
  EXPECT_EQ(As<ISurfaceGeometry>(polygon)->Area(&area), S_OK);
  return area;
}

// The length of a curve (ICurveShape).
inline double LengthOf(IUnknown* curve) {
  double length = -1;
  EXPECT_EQ(As<ICurveShape>(curve)->Length(&length), S_OK);
  return length;
}

inline XY CoordsOf(IUnknown* point) {
  XY xy{};
  EXPECT_EQ(As<IPointCoords>(point)->QueryCoords(&xy.x, &xy.y), S_OK);
  return xy;
}

// A path (ImportedShapeClass) through `points`.
inline ole::HeldRef<IImportedGeometry> MakePath(const Part& points) {
  auto path = Create<IImportedGeometry>(CLSID_ImportedShapeClass);
  for (const XY& xy : points)
    EXPECT_EQ(As<IPointSequence>(path.get())->AddPoint(As<IPointCoords>(MakePoint(xy.x, xy.y).get()).get()), S_OK);
  return path;
}

// The X and Y of every vertex, part by part (a geometry without IGeometryParts as one part, a point
// as a part of one vertex, the two-point line as a part of its two ends).
inline std::vector<Part> VerticesOf(IUnknown* geometry) {
  if (As<IPointCoords>(geometry)) return {{CoordsOf(geometry)}};
  if (!As<IPointSequence>(geometry)) {  // the two-point line: its ends
    IPointCoords* from = nullptr;
    IPointCoords* to = nullptr;
    EXPECT_EQ(As<ICurveShape>(geometry)->FromPoint(&from), S_OK);
    EXPECT_EQ(As<ICurveShape>(geometry)->ToPoint(&to), S_OK);
    ole::HeldRef<IPointCoords> heldFrom(from), heldTo(to);
    return {{CoordsOf(from), CoordsOf(to)}};
  }
  std::vector<Part> parts;
  auto readPart = [&](IUnknown* part) {
    auto sequence = As<IPointSequence>(part);
    int32_t count = 0;
    EXPECT_EQ(sequence->PointCount(&count), S_OK);
    Part points;
    for (int32_t i = 0; i < count; ++i) {
      IPointCoords* point = nullptr;
      EXPECT_EQ(sequence->Point(i, &point), S_OK);
      ole::HeldRef<IPointCoords> held(point);
      XY xy{};
      point->QueryCoords(&xy.x, &xy.y);
      points.push_back(xy);
    }
    parts.push_back(points);
  };
  auto multipart = As<IGeometryParts>(geometry);
  if (!multipart) {
    readPart(geometry);
    return parts;
  }
  int32_t count = 0;
  EXPECT_EQ(multipart->PartCount(&count), S_OK);
  for (int32_t i = 0; i < count; ++i) {
    IImportedGeometry* part = nullptr;
    EXPECT_EQ(multipart->Part(i, &part), S_OK);
    ole::HeldRef<IImportedGeometry> held(part);
    readPart(part);
  }
  return parts;
}

// Expects `geometry` to hold `expected`, part by part, each coordinate within `tolerance`.
inline void ExpectVertices(IUnknown* geometry, const std::vector<Part>& expected, double tolerance = 1e-9) {
  std::vector<Part> actual = VerticesOf(geometry);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t part = 0; part < expected.size(); ++part) {
    ASSERT_EQ(actual[part].size(), expected[part].size()) << "part " << part;
    for (size_t i = 0; i < expected[part].size(); ++i) {
      EXPECT_NEAR(actual[part][i].x, expected[part][i].x, tolerance) << "part " << part << " vertex " << i;
      EXPECT_NEAR(actual[part][i].y, expected[part][i].y, tolerance) << "part " << part << " vertex " << i;
    }
  }
}

// The shape buffer `geometry` exports.
inline Bytes ExportBytes(IUnknown* geometry) {
  auto buffer = As<IShapeBuffer>(geometry);
  int32_t size = 0;
  EXPECT_EQ(buffer->Size(&size), S_OK);
  Bytes bytes(size_t(size) + 1, 0xEE);  // one byte of room to spare, which must stay untouched
  int32_t written = size + 1;
  EXPECT_EQ(buffer->Export(bytes.data(), &written), S_OK);
  EXPECT_EQ(written, size);
  EXPECT_EQ(bytes.back(), 0xEE);
  bytes.pop_back();
  return bytes;
}

inline HRESULT ImportBytes(IUnknown* geometry, const Bytes& bytes) {
  return As<IShapeBuffer>(geometry)->Import(bytes.data(), int32_t(bytes.size()));
}

// A new object of `clsid` holding `bytes`.
inline ole::HeldRef<IImportedGeometry> FromBytes(REFCLSID clsid, const Bytes& bytes) {
  auto geometry = Create<IImportedGeometry>(clsid);
  EXPECT_EQ(ImportBytes(geometry.get(), bytes), S_OK);
  return geometry;
}

// The bytes SaveObject writes for `object`.
inline Bytes SavedBytes(IUnknown* object) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  EXPECT_EQ(SaveObject(object, stream.get(), TRUE), S_OK);
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  Bytes bytes(stat.cbSize.QuadPart);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadBytes(stream.get(), bytes.data(), ULONG(bytes.size())), S_OK);
  return bytes;
}

// LoadObject over `bytes`; *out is null on failure.
inline HRESULT LoadBytes(const Bytes& bytes, IUnknown** out) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  EXPECT_EQ(WriteBytes(stream.get(), bytes.data(), ULONG(bytes.size())), S_OK);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  return LoadObject(reinterpret_cast<void**>(out), IID_IUnknown, stream.get(), nullptr);
}

// `object` saved with SaveObject and loaded back with LoadObject.
inline ole::HeldRef<IUnknown> RoundTrip(IUnknown* object) {
  IUnknown* loaded = nullptr;
  EXPECT_EQ(LoadBytes(SavedBytes(object), &loaded), S_OK);
  return ole::HeldRef<IUnknown>(loaded);
}

// IDuplicable::ContentEquals of `a` with `b`, checked for a consistent answer.
inline bool ContentEqual(IUnknown* a, IUnknown* b) {
  VARIANT_BOOL equal = VARIANT_TRUE;
  HRESULT hr = As<IDuplicable>(a)->ContentEquals(b, &equal);
  EXPECT_EQ(hr, equal ? S_OK : S_FALSE);
  return equal == VARIANT_TRUE;
}

// The results of the eight tests of `a` with `b`, in interface order, as T and F; the eighth asks
// whether the interiors meet.
inline std::string Relations(IUnknown* a, IUnknown* b) {
  using Test = HRESULT (IShapeRelations::*)(IImportedGeometry*, VARIANT_BOOL*);
  const Test tests[] = {&IShapeRelations::Equals,  &IShapeRelations::Touches,  &IShapeRelations::Contains,
                        &IShapeRelations::Within,  &IShapeRelations::Disjoint, &IShapeRelations::Crosses,
                        &IShapeRelations::Overlaps};
  auto relations = As<IShapeRelations>(a);
  auto other = As<IImportedGeometry>(b);
  std::string answers;
  for (Test test : tests) {
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ((relations.get()->*test)(other.get(), &result), S_OK);
    answers += result ? 'T' : 'F';
  }
  BSTR text = SysAllocString(u"RELATE(G1, G2, 'T********')");
  VARIANT_BOOL result = VARIANT_FALSE;
  EXPECT_EQ(relations->Relation(other.get(), text, &result), S_OK);
  SysFreeString(text);
  return answers + (result ? 'T' : 'F');
}

// Little-endian bytes written field by field, to build shape buffers by hand.
class ByteWriter {
 public:
  ByteWriter& Int32(int32_t value) { return Put(&value, 4); }
  ByteWriter& Double(double value) { return Put(&value, 8); }
  ByteWriter& Doubles(std::initializer_list<double> values) {
    for (double v : values) Double(v);
    return *this;
  }
  Bytes Take() { return std::move(bytes_); }

 private:
  ByteWriter& Put(const void* value, size_t size) {
    const size_t at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, value, size);
    return *this;
  }
  Bytes bytes_;
};

// An arc record of a shape buffer: the arc of the segment that starts at `vertex`.
struct Arc {
  int32_t vertex;
  bool ccw;
  XY center;
};

// A polyline or polygon buffer (`code` without the curve bit) with `arcs` in its curve section and,
// for Z types, Z values 1, 2, 3 ... The box is left 0: Import does not read it.
inline Bytes CurveBuffer(int32_t code, const std::vector<int32_t>& starts, const std::vector<XY>& points,
                  const std::vector<Arc>& arcs) {
  ByteWriter out;
  out.Int32(int32_t(uint32_t(code) | kShapeHasCurves)).Doubles({0, 0, 0, 0});
  out.Int32(int32_t(starts.size())).Int32(int32_t(points.size()));
  for (int32_t start : starts) out.Int32(start);
  for (const XY& p : points) out.Doubles({p.x, p.y});
  out.Int32(int32_t(arcs.size()));
  for (const Arc& a : arcs) out.Int32(a.vertex).Int32(a.ccw ? 1 : 0).Doubles({a.center.x, a.center.y});
  if (code == kShapePolylineZ || code == kShapePolygonZ) {
    out.Doubles({1, double(points.size())});
    for (size_t i = 0; i < points.size(); ++i) out.Double(double(i + 1));
  }
  return out.Take();
}

}  // namespace geometry_test
