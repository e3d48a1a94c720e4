// Shape buffers: the documented layout, built here by hand, must import and export byte for byte
// for every shape type, and shapes built through the interfaces must export it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "geometry/awareness.h"
#include "geometry_fixture.h"

namespace {

using namespace geometry_test;

// The layout of a multipoint (no part starts) or a polyline or polygon, written from its
// description: bounding box, counts, part starts, X/Y, then the Z block and the M block when given.
Bytes Multipart(int32_t code, const std::vector<int32_t>& starts, const Part& points,
                const std::vector<double>& zs = {}, const std::vector<double>& ms = {}) {
  ByteWriter out;
  out.Int32(code);
  double xMin = points.empty() ? 0 : points[0].x, xMax = xMin;
  double yMin = points.empty() ? 0 : points[0].y, yMax = yMin;
  for (const XY& p : points) {
    xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
  }
  out.Doubles({xMin, yMin, xMax, yMax});
  if (code % 10 != 8) out.Int32(int32_t(starts.size()));
  out.Int32(int32_t(points.size()));
  for (int32_t start : starts) out.Int32(start);
  for (const XY& p : points) out.Doubles({p.x, p.y});
  for (const std::vector<double>* block : {&zs, &ms}) {
    if (block->empty()) continue;
    out.Doubles({*std::min_element(block->begin(), block->end()), *std::max_element(block->begin(), block->end())});
    for (double v : *block) out.Double(v);
  }
  return out.Take();
}

Bytes PointBytes(int32_t code, std::initializer_list<double> values) {
  ByteWriter out;
  out.Int32(code).Doubles(values);
  return out.Take();
}

const Part kLine = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}};
const Part kRings = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
const std::vector<double> kLineZ = {1, 2, 3, 4, 5}, kLineM = {-1, -2, -3, -4, -5};
const std::vector<double> kRingZ = {0, 1, 2, 3, 0, 5, 6, 7, 8, 5}, kRingM = {9, 8, 7, 6, 9, 4, 3, 2, 1, 4};

struct Sample {
  std::string name;
  CLSID clsid;
  Bytes bytes;
};

std::vector<Sample> Samples() {
  return {
      {"point", CLSID_PointGeometry, PointBytes(kShapePoint, {1.5, -2.5})},
      {"point z", CLSID_PointGeometry, PointBytes(kShapePointZ, {1.5, -2.5, 7})},
      {"point zm", CLSID_PointGeometry, PointBytes(kShapePointZ, {1.5, -2.5, 7, 8})},
      {"point m", CLSID_PointGeometry, PointBytes(kShapePointM, {1.5, -2.5, 8})},
      {"multipoint", CLSID_MultipointGeometry, Multipart(kShapeMultipoint, {}, {{1, 2}, {-3, 4}})},
      {"multipoint z", CLSID_MultipointGeometry, Multipart(kShapeMultipointZ, {}, {{1, 2}, {-3, 4}}, {5, 6})},
      {"multipoint zm", CLSID_MultipointGeometry, Multipart(kShapeMultipointZ, {}, {{1, 2}, {-3, 4}}, {5, 6}, {7, 8})},
      {"multipoint m", CLSID_MultipointGeometry, Multipart(kShapeMultipointM, {}, {{1, 2}, {-3, 4}}, {}, {7, 8})},
      {"polyline", CLSID_LineGeometry, Multipart(kShapePolyline, {0, 2}, kLine)},
      {"polyline z", CLSID_LineGeometry, Multipart(kShapePolylineZ, {0, 2}, kLine, kLineZ)},
      {"polyline zm", CLSID_LineGeometry, Multipart(kShapePolylineZ, {0, 2}, kLine, kLineZ, kLineM)},
      {"polyline m", CLSID_LineGeometry, Multipart(kShapePolylineM, {0, 2}, kLine, {}, kLineM)},
      {"polygon", CLSID_PolygonGeometry, Multipart(kShapePolygon, {0, 5}, kRings)},
      {"polygon z", CLSID_PolygonGeometry, Multipart(kShapePolygonZ, {0, 5}, kRings, kRingZ)},
      {"polygon zm", CLSID_PolygonGeometry, Multipart(kShapePolygonZ, {0, 5}, kRings, kRingZ, kRingM)},
      {"polygon m", CLSID_PolygonGeometry, Multipart(kShapePolygonM, {0, 5}, kRings, {}, kRingM)},
      {"empty polyline", CLSID_LineGeometry, Multipart(kShapePolyline, {}, {})},
      // An empty Z block holds its range only.
      {"empty multipoint z", CLSID_MultipointGeometry,
       ByteWriter().Int32(kShapeMultipointZ).Doubles({0, 0, 0, 0}).Int32(0).Doubles({0, 0}).Take()},
  };
}

TEST(ShapeBuffer, EveryShapeTypeImportsAndExportsByteForByte) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    auto geometry = FromBytes(sample.clsid, sample.bytes);
    EXPECT_EQ(ExportBytes(geometry.get()), sample.bytes);
  }
}

// One geometry takes every shape of its class in turn, forth and back, the null shape and an empty
// point among them: each import reads as a new geometry's does, also once both are made Z- and
// M-aware (values an earlier, larger or aware shape left in the storage must not show).
TEST(ShapeBuffer, ImportOverAnotherShapeReadsAsANewGeometry) {
  std::vector<Sample> samples = Samples();
  samples.push_back({"empty point", CLSID_PointGeometry, PointBytes(kShapePoint, {kNaN, 3})});
  for (const CLSID& clsid : {CLSID_PointGeometry, CLSID_MultipointGeometry, CLSID_LineGeometry, CLSID_PolygonGeometry}) {
    std::vector<const Sample*> order;
    for (const Sample& sample : samples)
      if (sample.clsid == clsid) order.push_back(&sample);
    const Sample null{"null", clsid, ByteWriter().Int32(kShapeNull).Take()};
    order.insert(order.begin() + 1, &null);
    const std::vector<const Sample*> back(order.rbegin(), order.rend());
    order.insert(order.end(), back.begin(), back.end());
    auto held = Create<IImportedGeometry>(clsid);
    for (const Sample* sample : order) {
      SCOPED_TRACE(sample->name);
      ASSERT_EQ(ImportBytes(held.get(), sample->bytes), S_OK);
      auto fresh = FromBytes(clsid, sample->bytes);
      EXPECT_EQ(ExportBytes(held.get()), ExportBytes(fresh.get()));
      for (IImportedGeometry* geometry : {held.get(), fresh.get()})
        ASSERT_EQ(As<IGeometryAwareness>(geometry)->SetSetting(kAwareZ | kAwareM), S_OK);
      EXPECT_EQ(ExportBytes(held.get()), ExportBytes(fresh.get()));
    }
  }
}

TEST(ShapeBuffer, ImportedValuesReadBackThroughTheInterfaces) {
  auto polygon = FromBytes(CLSID_PolygonGeometry, Multipart(kShapePolygonZ, {0, 5}, kRings, kRingZ, kRingM));
  int32_t parts = 0, points = 0;
  ASSERT_EQ(As<IGeometryParts>(polygon.get())->PartCount(&parts), S_OK);
  ASSERT_EQ(As<IPointSequence>(polygon.get())->PointCount(&points), S_OK);
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(points, 10);
  IPointCoords* raw = nullptr;
  ASSERT_EQ(As<IPointSequence>(polygon.get())->Point(7, &raw), S_OK);
  ole::HeldRef<IPointCoords> seventh(raw);
  double z = 0;
  ASSERT_EQ(seventh->Z(&z), S_OK);
  EXPECT_EQ(CoordsOf(seventh.get()).x, 8);
  EXPECT_EQ(CoordsOf(seventh.get()).y, 8);
  EXPECT_EQ(z, 7);
  // The copy of a vertex keeps the Z and M awareness: it exports as a Z point with its M value.
  EXPECT_EQ(ExportBytes(seventh.get()), PointBytes(kShapePointZ, {8, 8, 7, 2}));

  IImportedShape* envelope = nullptr;
  ASSERT_EQ(polygon->Envelope(&envelope), S_OK);
  ole::HeldRef<IImportedShape> held(envelope);
  double zMin = 0, zMax = 0, mMin = 0, mMax = 0;
  EXPECT_EQ(envelope->ZMin(&zMin), S_OK);
  EXPECT_EQ(envelope->ZMax(&zMax), S_OK);
  EXPECT_EQ(envelope->MMin(&mMin), S_OK);
  EXPECT_EQ(envelope->MMax(&mMax), S_OK);
  EXPECT_EQ(zMin, 0);
  EXPECT_EQ(zMax, 8);
  EXPECT_EQ(mMin, 1);
  EXPECT_EQ(mMax, 9);
}

TEST(ShapeBuffer, ShapesBuiltThroughTheInterfacesExportTheLayout) {
  auto line = MakeShape(CLSID_LineGeometry, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 0}, {4, 4}}});
  EXPECT_EQ(ExportBytes(line.get()), Multipart(kShapePolyline, {0, 2}, kLine));
  auto multipoint = MakeMultipoint({{1, 2}, {-3, 4}});
  EXPECT_EQ(ExportBytes(multipoint.get()), Multipart(kShapeMultipoint, {}, {{1, 2}, {-3, 4}}));
  EXPECT_EQ(ExportBytes(MakePoint(1.5, -2.5).get()), PointBytes(kShapePoint, {1.5, -2.5}));

  // Empty geometries keep their type: a point with NaN coordinates, a multipart with no parts.
  EXPECT_EQ(ExportBytes(Create<IImportedGeometry>(CLSID_PointGeometry).get()), PointBytes(kShapePoint, {kNaN, kNaN}));
  EXPECT_EQ(ExportBytes(Create<IImportedGeometry>(CLSID_PolygonGeometry).get()), Multipart(kShapePolygon, {}, {}));

  // An envelope is the polygon of its rectangle, clockwise from the lower left corner.
  auto envelope = MakeEnvelope(1, 2, 3, 4);
  EXPECT_EQ(ExportBytes(envelope.get()), Multipart(kShapePolygon, {0}, {{1, 2}, {1, 4}, {3, 4}, {3, 2}, {1, 2}}));
}

TEST(ShapeBuffer, NullShapeEmptiesAndEnvelopeTakesTheBoundsOfAnyShape) {
  auto line = FromBytes(CLSID_LineGeometry, Multipart(kShapePolylineZ, {0, 2}, kLine, kLineZ));
  ASSERT_EQ(ImportBytes(line.get(), ByteWriter().Int32(kShapeNull).Take()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(line->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(ExportBytes(line.get()), Multipart(kShapePolyline, {}, {}));

  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(ImportBytes(envelope.get(), Multipart(kShapePolyline, {0, 2}, kLine)), S_OK);
  WKSEnvelope box = BoundsOf(envelope.get());
  EXPECT_EQ(box.XMin, 0);
  EXPECT_EQ(box.YMin, 0);
  EXPECT_EQ(box.XMax, 4);
  EXPECT_EQ(box.YMax, 4);
}

TEST(ShapeBuffer, ExportIntoTooSmallABufferAsksForTheSize) {
  auto line = MakeShape(CLSID_LineGeometry, {{{0, 0}, {1, 1}}});
  auto buffer = As<IShapeBuffer>(line.get());
  int32_t size = 0;
  ASSERT_EQ(buffer->Size(&size), S_OK);
  EXPECT_EQ(size, 44 + 4 + 32);

  Bytes bytes(size_t(size), 0xEE);
  int32_t room = size - 1;
  EXPECT_EQ(buffer->Export(bytes.data(), &room), GEOMETRY_E_BUFFERTOOSMALL);
  EXPECT_EQ(room, size);
  EXPECT_EQ(bytes, Bytes(size_t(size), 0xEE));
  room = 0;
  EXPECT_EQ(buffer->Export(nullptr, &room), GEOMETRY_E_BUFFERTOOSMALL);
  EXPECT_EQ(room, size);
  EXPECT_EQ(buffer->Export(bytes.data(), nullptr), E_POINTER);
}

}  // namespace
