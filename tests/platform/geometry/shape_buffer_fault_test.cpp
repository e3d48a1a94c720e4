// Truncated and hostile shape buffers: Import must answer a code, read nothing beyond the size it
// is given, allocate nothing a count announces beyond that size (the sanitizer would stop a huge
// allocation), and leave the geometry as it was.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// A polyline of two parts and four vertices, with Z values; `edit` changes the bytes first.
Bytes PolylineZ(void (*edit)(ByteWriter&) = nullptr) {
  ByteWriter out;
  out.Int32(kShapePolylineZ).Doubles({0, 0, 3, 3}).Int32(2).Int32(4).Int32(0).Int32(2);
  out.Doubles({0, 0, 1, 1, 2, 2, 3, 3}).Doubles({0, 3, 0, 1, 2, 3});
  if (edit) edit(out);
  return out.Take();
}

// The polyline buffer with the int32 at `offset` replaced.
Bytes WithInt32At(size_t offset, int32_t value) {
  Bytes bytes = PolylineZ();
  std::memcpy(bytes.data() + offset, &value, 4);
  return bytes;
}

Bytes WithDoubleAt(size_t offset, double value) {
  Bytes bytes = PolylineZ();
  std::memcpy(bytes.data() + offset, &value, 8);
  return bytes;
}

// Imports `bytes` into a geometry of `clsid` that holds a known shape, and checks that a failure
// left that shape in place.
HRESULT ImportIntoHeld(REFCLSID clsid, const Bytes& bytes, int32_t size) {
  auto geometry = Create<IImportedGeometry>(clsid);
  Bytes before = ExportBytes(geometry.get());
  if (clsid == CLSID_LineGeometry) {
    before = PolylineZ();
    EXPECT_EQ(ImportBytes(geometry.get(), before), S_OK);
  }
  HRESULT hr = As<IShapeBuffer>(geometry.get())->Import(bytes.data(), size);
  if (FAILED(hr)) {
    EXPECT_EQ(ExportBytes(geometry.get()), before);
  }
  return hr;
}

TEST(ShapeBufferFault, EveryTruncationFails) {
  const struct {
    CLSID clsid;
    Bytes bytes;
  } samples[] = {
      {CLSID_LineGeometry, PolylineZ()},
      {CLSID_PointGeometry, ByteWriter().Int32(kShapePointM).Doubles({1, 2, 3}).Take()},
      {CLSID_MultipointGeometry,
       ByteWriter().Int32(kShapeMultipointM).Doubles({1, 2, 1, 2}).Int32(1).Doubles({1, 2, 5, 5, 5}).Take()},
  };
  for (const auto& sample : samples) {
    ASSERT_EQ(ImportIntoHeld(sample.clsid, sample.bytes, int32_t(sample.bytes.size())), S_OK);
    EXPECT_EQ(ImportIntoHeld(sample.clsid, sample.bytes, 0), E_INVALIDARG);
    for (size_t size = 1; size < sample.bytes.size(); ++size) {
      Bytes cut(sample.bytes.begin(), sample.bytes.begin() + ptrdiff_t(size));  // no byte beyond the size exists
      EXPECT_EQ(ImportIntoHeld(sample.clsid, cut, int32_t(size)), E_INVALIDARG) << "size " << size;
    }
  }
}

TEST(ShapeBufferFault, HostileFieldsAreRefused) {
  const size_t parts = 36, points = 40, firstStart = 44, secondStart = 48, firstX = 52;
  const struct {
    std::string name;
    Bytes bytes;
    HRESULT expected;
  } cases[] = {
      {"negative part count", WithInt32At(parts, -1), E_INVALIDARG},
      {"negative point count", WithInt32At(points, -4), E_INVALIDARG},
      {"huge point count", WithInt32At(points, std::numeric_limits<int32_t>::max()), E_INVALIDARG},
      {"huge part count", WithInt32At(parts, std::numeric_limits<int32_t>::max()), E_INVALIDARG},
      {"points without parts", WithInt32At(parts, 0), E_INVALIDARG},
      {"parts without points", WithInt32At(points, 0), E_INVALIDARG},
      {"first part not at 0", WithInt32At(firstStart, 1), E_INVALIDARG},
      {"part starts not rising", WithInt32At(secondStart, 0), E_INVALIDARG},
      {"part start beyond the points", WithInt32At(secondStart, 4), E_INVALIDARG},
      {"negative part start", WithInt32At(secondStart, -2), E_INVALIDARG},
      {"NaN X", WithDoubleAt(firstX, kNaN), E_INVALIDARG},
      {"infinite X of the last point", WithDoubleAt(firstX + 48, -kInf), E_INVALIDARG},
      {"infinite Y", WithDoubleAt(firstX + 8, kInf), E_INVALIDARG},
      {"unknown shape type", WithInt32At(0, 31), E_INVALIDARG},
      {"stray type bits", WithInt32At(0, kShapePolylineZ | 0x100), E_INVALIDARG},
      {"another shape type", WithInt32At(0, kShapePolygonZ), E_INVALIDARG},
      {"a point", ByteWriter().Int32(kShapePoint).Doubles({1, 2}).Take(), E_INVALIDARG},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImportIntoHeld(CLSID_LineGeometry, c.bytes, int32_t(c.bytes.size())), c.expected) << c.name;

  // A point that is infinite is refused; one with a NaN coordinate is the empty point.
  EXPECT_EQ(ImportIntoHeld(CLSID_PointGeometry, ByteWriter().Int32(kShapePoint).Doubles({kInf, 0}).Take(), 20),
            E_INVALIDARG);
  auto point = FromBytes(CLSID_PointGeometry, ByteWriter().Int32(kShapePoint).Doubles({1, kNaN}).Take());
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(point->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST(ShapeBufferFault, BadArgumentsAreRefused) {
  Bytes bytes = PolylineZ();
  auto line = Create<IShapeBuffer>(CLSID_LineGeometry);
  EXPECT_EQ(line->Import(nullptr, 10), E_POINTER);
  EXPECT_EQ(line->Import(bytes.data(), -1), E_INVALIDARG);
  auto envelope = Create<IShapeBuffer>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(envelope->Import(bytes.data(), 43), E_INVALIDARG);
  EXPECT_EQ(envelope->Import(nullptr, 0), E_POINTER);
}

}  // namespace
