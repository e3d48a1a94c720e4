// Truncated and hostile streams of geometries and spatial references: Load answers a code, creates
// only spatial references where one belongs, allocates nothing a count announces beyond the stream,
// leaks nothing and leaves the object as it was.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// Writing leaves the position at the end of the stream, so it goes back to the start; otherwise
// Load would find nothing to read.
ole::HeldRef<IStream> StreamOf(const Bytes& bytes) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  EXPECT_EQ(WriteBytes(stream.get(), bytes.data(), ULONG(bytes.size())), S_OK);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  return stream;
}

// Low byte first. The cast to uint16_t keeps the sign out of the shift: -1 becomes FF FF.
Bytes Int16(int16_t value) { return {uint8_t(value), uint8_t(uint16_t(value) >> 8)}; }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kNullElement = Bytes(16, 0) + ByteWriter().Int32(0).Take();

// A polyline stream (after its element head): version, spatial reference element, buffer size, buffer.
Bytes LineStream(int16_t version, const Bytes& referenceElement, int32_t size, const Bytes& buffer) {
  // The announced size is a parameter of its own, so that a case can let it disagree with the
  // bytes that follow.
  return Int16(version) + referenceElement + ByteWriter().Int32(size).Take() + buffer;
}

// The shape buffer of a one-part, two-point polyline.
const Bytes kPolyline =
    ByteWriter().Int32(kShapePolyline).Doubles({0, 0, 1, 1}).Int32(1).Int32(2).Int32(0).Doubles({0, 0, 1, 1}).Take();

// A spatial-reference stream: version, definition, XY grid, Z and M grids, tolerance.
Bytes ReferenceStream(int16_t version, const std::u16string& definition, double xyUnits, double tolerance,
                      int32_t count = -2) {
  // A count of -2 means the true length in 16-bit units; any other value is written as given, even
  // if it contradicts the definition.
  ByteWriter out;
  out.Int32(count == -2 ? int32_t(definition.size()) : count);
  Bytes bytes = Int16(version) + out.Take();
  for (char16_t unit : definition) bytes = bytes + Int16(int16_t(unit));
  return bytes + Int16(-1) + ByteWriter().Doubles({0, 0, xyUnits}).Take() + Int16(0) +
         ByteWriter().Doubles({0, 1}).Take() + Int16(0) + ByteWriter().Doubles({0, 1, tolerance}).Take();
}

TEST(PersistenceFault, EveryTruncationFails) {
  auto reference = MakeReference(u"EPSG:4326");
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference.get())->SetXYOriginAndUnits(-400, -400, 1e9), S_OK);
  auto polygon = MakeBox(0, 0, 5, 5);
  auto envelope = MakeEnvelope(1, 2, 3, 4);
  // With a reference attached, the cuts also fall inside the spatial reference nested in the
  // geometry's stream.
  ASSERT_EQ(polygon->SetSpatialReference(reference.get()), S_OK);
  ASSERT_EQ(envelope->SetSpatialReference(reference.get()), S_OK);
  // The list holds plain pointers whose temporary holders are gone before the body runs; polygon,
  // envelope and reference keep the objects alive through the loop.
  for (IUnknown* object :
       {As<IUnknown>(polygon.get()).get(), As<IUnknown>(envelope.get()).get(), As<IUnknown>(reference.get()).get()}) {
    Bytes saved = SavedBytes(object);
    // Sizes run from 0 to one byte short of the whole, since the complete stream is no truncation.
    for (size_t size = 0; size < saved.size(); ++size) {
      // Starts as a non-null marker, never dereferenced, so that the null expected below proves
      // the failed load cleared it.
      IUnknown* loaded = reinterpret_cast<IUnknown*>(1);
      EXPECT_TRUE(FAILED(LoadBytes(Bytes(saved.begin(), saved.begin() + ptrdiff_t(size)), &loaded))) << size;
      EXPECT_EQ(loaded, nullptr);
    }
  }
}

TEST(PersistenceFault, HostileGeometryStreams) {
  // A well-formed element, but of a class that is no spatial reference: its load is refused for
  // what it is, not for damaged bytes.
  Bytes pointElement = SavedBytes(MakePoint(1, 1).get());
  Bytes polygon = kPolyline;
  // Only the lowest byte of the little-endian type changes; everything after it stays as in
  // kPolyline.
  polygon[0] = uint8_t(kShapePolygon);
  Bytes negativeParts = kPolyline;
  // The part count lies after the type (4 bytes) and the bounds (4 doubles, 32 bytes), at offset
  // 36. Four FF bytes make it -1.
  negativeParts[36] = 0xFF, negativeParts[37] = 0xFF, negativeParts[38] = 0xFF, negativeParts[39] = 0xFF;
  // Each case departs from a loadable stream in one field. A size the stream cannot satisfy is a
  // read fault: 2147483647 is announced where 80 bytes follow. A buffer that is read in full but
  // does not hold a polyline is an invalid argument.
  const struct {
    std::string name;
    Bytes bytes;
    HRESULT expected;
  } cases[] = {
      {"version 2", LineStream(2, kNullElement, int32_t(kPolyline.size()), kPolyline), E_FAIL},
      {"version 0", LineStream(0, kNullElement, int32_t(kPolyline.size()), kPolyline), E_FAIL},
      {"huge buffer size", LineStream(1, kNullElement, std::numeric_limits<int32_t>::max(), kPolyline), STG_E_READFAULT},
      {"negative buffer size", LineStream(1, kNullElement, -1, kPolyline), STG_E_READFAULT},
      {"malformed buffer", LineStream(1, kNullElement, int32_t(kPolyline.size()), negativeParts), E_INVALIDARG},
      {"buffer of another shape type", LineStream(1, kNullElement, int32_t(kPolyline.size()), polygon), E_INVALIDARG},
      {"a point where the spatial reference goes", LineStream(1, pointElement, int32_t(kPolyline.size()), kPolyline),
       E_ACCESSDENIED},
  };
  // The line holds a shape and a spatial reference that a failed load must leave in place.
  auto line = MakeShape(CLSID_LineGeometry, {{{5, 5}, {6, 7}}});
  auto reference = MakeReference(u"EPSG:3857");
  ASSERT_EQ(line->SetSpatialReference(reference.get()), S_OK);
  // The same object goes through all cases, so a change left by one would also show in those after
  // it.
  Bytes before = ExportBytes(line.get());
  for (const auto& c : cases) {
    EXPECT_EQ(As<IPersistStream>(line.get())->Load(StreamOf(c.bytes).get()), c.expected) << c.name;
    EXPECT_EQ(ExportBytes(line.get()), before) << c.name;
    ISpatialReference* held = nullptr;
    ASSERT_EQ(line->SpatialReference(&held), S_OK);
    EXPECT_EQ(held, reference.get()) << c.name;
    // SpatialReference hands out a counted reference, which is given back here; the comparison
    // above is by identity, not by content.
    held->Release();
  }
  // The unaltered stream loads into the same line, so the failures above come from the altered
  // fields and have not left the object unusable. The new shape replaces the old one.
  EXPECT_EQ(
      As<IPersistStream>(line.get())->Load(StreamOf(LineStream(1, kNullElement, int32_t(kPolyline.size()), kPolyline)).get()),
      S_OK);
  EXPECT_EQ(ExportBytes(line.get()), kPolyline);
}

TEST(PersistenceFault, HostileSpatialReferenceStreams) {
  // The huge count announces 0x3FFFFFFF units of two bytes, 2147483646 bytes in all, where the
  // definition has 9 units. It fails as a short read, while values that are read but make no sense
  // answer E_FAIL.
  const struct {
    std::string name;
    Bytes bytes;
    HRESULT expected;
  } cases[] = {
      {"version 3", ReferenceStream(3, u"EPSG:4326", 1000, 0), E_FAIL},
      {"no units", ReferenceStream(1, u"EPSG:4326", 0, 0), E_FAIL},
      {"negative tolerance", ReferenceStream(1, u"EPSG:4326", 1000, -1), E_FAIL},
      {"unreadable definition", ReferenceStream(1, u"no such system", 1000, 0), E_FAIL},
      {"huge definition count", ReferenceStream(1, u"EPSG:4326", 1000, 0, 0x3FFFFFFF), STG_E_READFAULT},
  };
  auto reference = MakeReference(u"EPSG:3857");
  // A tolerance set by hand gives the reference a state that loading its definition alone would
  // not restore.
  ASSERT_EQ(reference->SetXYTolerance(0.5), S_OK);
  IUnknown* raw = nullptr;
  // Load works in place, so the state before it is kept in a duplicate and compared by content.
  ASSERT_EQ(As<IDuplicable>(reference.get())->Duplicate(&raw), S_OK);
  ole::HeldRef<IUnknown> original(raw);
  for (const auto& c : cases) {
    EXPECT_EQ(As<IPersistStream>(reference.get())->Load(StreamOf(c.bytes).get()), c.expected) << c.name;
    EXPECT_TRUE(ContentEqual(reference.get(), original.get())) << c.name;
  }
  // The same form with sound values loads.
  EXPECT_EQ(As<IPersistStream>(reference.get())->Load(StreamOf(ReferenceStream(1, u"EPSG:4326", 1000, 0)).get()), S_OK);
  // The difference also shows that ContentEqual can tell the two apart, so the equalities in the
  // loop mean something.
  EXPECT_FALSE(ContentEqual(reference.get(), original.get()));
}

}  // namespace
