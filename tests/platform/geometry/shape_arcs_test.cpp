// True curves in shapes (shape_arcs.cpp and the shape classes over it): circular arcs read from and
// written to shape buffers, measured against closed forms, handed out as segments, densified with
// a report of what was replaced, and put back in place of their straight runs; polygons sharing an
// arc, or a stretch of one, relate and overlay as polygons sharing a straight side.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/geometry_settings.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/relations.h"
#include "geometry/shape_collection.h"
#include "geometry/transform.h"
#include "geometry_fixture.h"
#include "ole/task_memory.h"

namespace geometry_test {
namespace shape_arcs_test {
namespace {

constexpr double pi = std::numbers::pi;
const double r2 = std::sqrt(0.5);

// (0, 0) -> (1, 0) straight, then the half circle about (1, 1) through (2, 1) up to (1, 2), then
// straight on to (0, 2): length 2 + pi.
Bytes HookBuffer(int32_t code = kShapePolyline) {
  return CurveBuffer(code, {0}, {{0, 0}, {1, 0}, {1, 2}, {0, 2}}, {{1, true, {1, 1}}});
}

ole::HeldRef<IImportedGeometry> Hook() { return FromBytes(CLSID_LineGeometry, HookBuffer()); }

int32_t TypeOf(IUnknown* geometry) {
  int32_t type = -1;
  EXPECT_EQ(As<IImportedGeometry>(geometry)->GeometryType(&type), S_OK);
  return type;
}

XY PointAlong(IUnknown* curve, double distance) {
  IPointCoords* point = nullptr;
  EXPECT_EQ(As<ICurveShape>(curve)->QueryPointAlong(kExtendNone, distance, VARIANT_FALSE, &point), S_OK);
  ole::HeldRef<IPointCoords> held(point);
  return point ? CoordsOf(point) : XY{kNaN, kNaN};
}

void ExpectXY(XY actual, XY expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectBox(const WKSEnvelope& box, const WKSEnvelope& expected) {
  EXPECT_NEAR(box.XMin, expected.XMin, 1e-9);
  EXPECT_NEAR(box.YMin, expected.YMin, 1e-9);
  EXPECT_NEAR(box.XMax, expected.XMax, 1e-9);
  EXPECT_NEAR(box.YMax, expected.YMax, 1e-9);
}

// The segments a cursor hands out, as geometries.
std::vector<ole::HeldRef<ICurveShape>> SegmentsOf(IUnknown* shape) {
  ISegmentCursor* raw = nullptr;
  EXPECT_EQ(As<ISegmentSequence>(shape)->EnumSegments(VARIANT_TRUE, &raw), S_OK);
  ole::HeldRef<ISegmentCursor> cursor(raw);
  VARIANT_BOOL recycling = VARIANT_TRUE;
  EXPECT_EQ(cursor->Recycling(&recycling), S_OK);
  EXPECT_EQ(recycling, VARIANT_FALSE);
  std::vector<ole::HeldRef<ICurveShape>> segments;
  ICurveShape* segment = nullptr;
  int32_t part = 0, index = 0;
  while (cursor->Next(&segment, &part, &index) == S_OK) segments.emplace_back(segment);
  return segments;
}

// What Densify answered: the records (each curve held) and the count.
struct Densification {
  std::vector<DensifiedCurve> records;
  std::vector<ole::HeldRef<ICurveShape>> held;
};
Densification DensifyShape(IUnknown* shape, double deviation, bool perSegment) {
  int32_t count = -1;
  DensifiedCurve* curves = nullptr;
  EXPECT_EQ(As<ICurveDensify>(shape)->Densify(0, 0, deviation, perSegment ? VARIANT_TRUE : VARIANT_FALSE, &count, &curves),
            S_OK);
  Densification out;
  for (int32_t i = 0; i < count; ++i) {
    out.records.push_back(curves[i]);
    out.held.emplace_back(curves[i].curve);
  }
  CoTaskMemFree(curves);
  return out;
}

// Puts each reported arc back over its run in `shape`, last first, as a reader of densified shapes
// restores them: through a path copied from the arc.
void RestoreArcs(IUnknown* shape, const Densification& report) {
  for (size_t k = report.records.size(); k-- > 0;) {
    const DensifiedCurve& r = report.records[k];
    auto path = Create<IImportedGeometry>(CLSID_ImportedShapeClass);
    ASSERT_EQ(As<IDuplicable>(path.get())->CopyFrom(r.curve), S_OK);
    // The second position is the index of the run's first segment.
    ASSERT_EQ(As<ISegmentSequence>(shape)->ReplaceSegments(r.secondPosition, r.segmentCount,
                                                            As<ISegmentSequence>(path.get()).get()),
              S_OK);
  }
}

// What QueryPointAndDistance answers for `query`.
struct NearestAnswer {
  XY point;
  double along;
  double away;
  bool right;
};
NearestAnswer NearestOn(IUnknown* curve, int32_t extension, XY query) {
  IPointCoords* found = nullptr;
  NearestAnswer answer{{kNaN, kNaN}, kNaN, kNaN, false};
  VARIANT_BOOL right = VARIANT_FALSE;
  EXPECT_EQ(As<ICurveShape>(curve)->QueryPointAndDistance(extension, PointCoordsAt(query.x, query.y).get(), VARIANT_FALSE,
                                                          &found, &answer.along, &answer.away, &right),
            S_OK);
  ole::HeldRef<IPointCoords> held(found);
  if (found) answer.point = CoordsOf(found);
  answer.right = right == VARIANT_TRUE;
  return answer;
}

TEST(ShapeArcs, BuffersWithArcsRoundTripExactly) {
  const struct {
    const char* name;
    REFCLSID clsid;
    Bytes bytes;
    double length;
    WKSEnvelope bounds;
  } cases[] = {
      {"polyline", CLSID_LineGeometry, HookBuffer(), 2 + pi, {0, 0, 2, 2}},
      {"polyline Z (M block after the curves)", CLSID_LineGeometry, HookBuffer(kShapePolylineZ), 2 + pi, {0, 0, 2, 2}},
      {"two parts, arcs in both", CLSID_LineGeometry,
       CurveBuffer(kShapePolyline, {0, 2}, {{1, 0}, {0, 1}, {5, 0}, {7, 0}, {9, 0}},
                   {{0, true, {0, 0}}, {2, false, {6, 0}}, {3, true, {8, 0}}}),
       pi / 2 + 2 * pi, {0, -1, 9, 1}},
      {"whole circle ring", CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{3, 2}, {3, 2}}, {{0, false, {2, 2}}}),
       2 * pi, {1, 1, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = FromBytes(c.clsid, c.bytes);
    Bytes exported = ExportBytes(first.get());
    EXPECT_TRUE(uint32_t(exported[3]) & (kShapeHasCurves >> 24));
    auto second = FromBytes(c.clsid, exported);
    EXPECT_EQ(ExportBytes(second.get()), exported);
    EXPECT_TRUE(ContentEqual(first.get(), second.get()));
    EXPECT_NEAR(LengthOf(second.get()), c.length, 1e-12);
    ExpectBox(BoundsOf(second.get()), c.bounds);
    // Past the type word and box, the written buffer is the one read.
    EXPECT_TRUE(std::equal(exported.begin() + 36, exported.end(), c.bytes.begin() + 36, c.bytes.end()));
    auto reloaded = RoundTrip(first.get());
    EXPECT_TRUE(ContentEqual(first.get(), reloaded.get()));
    ExpectBox(BoundsOf(FromBytes(CLSID_EnvelopeGeometry, c.bytes).get()), c.bounds);
  }
  // A straight shape keeps the plain form.
  EXPECT_EQ(ExportBytes(Line({{{0, 0}, {1, 1}}}).get())[3] & (kShapeHasCurves >> 24), 0);
}

TEST(ShapeArcs, MalformedCurveSectionsAreRefusedWithinTheSize) {
  const std::vector<XY> points{{0, 0}, {1, 0}, {1, 2}, {0, 2}, {5, 5}, {6, 5}};
  auto line = [&](std::vector<Arc> arcs) { return CurveBuffer(kShapePolyline, {0, 4}, points, arcs); };
  Bytes negative = line({});
  std::memcpy(negative.data() + 44 + 8 + 16 * 6, "\xff\xff\xff\xff", 4);
  Bytes beyond = line({{1, true, {1, 1}}});
  beyond.resize(beyond.size() - 1);
  Bytes overCount = line({{1, true, {1, 1}}});
  overCount[44 + 8 + 16 * 6] = 2;
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"negative count", negative},
      {"record cut short", beyond},
      {"count beyond the bytes", overCount},
      {"vertices not rising", line({{2, true, {0, 1}}, {1, true, {1, 1}}})},
      {"a vertex twice", line({{1, true, {1, 1}}, {1, true, {1, 1}}})},
      {"on a part's last vertex", line({{3, true, {0, 0}}})},
      {"on the last vertex", line({{5, true, {0, 0}}})},
      {"beyond the points", line({{9, true, {0, 0}}})},
      {"negative vertex", line({{-1, true, {0, 0}}})},
      {"NaN center", line({{1, true, {kNaN, 1}}})},
      {"infinite center", line({{1, true, {1, kInf}}})},
      {"center on the first vertex", line({{1, true, {1, 0}}})},
      {"unknown flags", [&] {
         Bytes b = line({{1, true, {1, 1}}});
         b[44 + 8 + 16 * 6 + 4 + 4] = 3;
         return b;
       }()},
  };
  auto held = Hook();
  Bytes before = ExportBytes(held.get());
  for (const auto& c : cases) {
    EXPECT_EQ(ImportBytes(held.get(), c.bytes), E_INVALIDARG) << c.name;
    EXPECT_EQ(ExportBytes(held.get()), before) << c.name;
  }
  // Points and multipoints hold no curves.
  auto point = Create<IImportedGeometry>(CLSID_PointGeometry);
  EXPECT_EQ(ImportBytes(point.get(), ByteWriter().Int32(int32_t(kShapePoint | kShapeHasCurves)).Doubles({1, 2}).Take()),
            E_INVALIDARG);
  auto multipoint = Create<IImportedGeometry>(CLSID_MultipointGeometry);
  EXPECT_EQ(ImportBytes(multipoint.get(), ByteWriter()
                                              .Int32(int32_t(kShapeMultipoint | kShapeHasCurves))
                                              .Doubles({1, 1, 1, 1})
                                              .Int32(1)
                                              .Doubles({1, 1})
                                              .Int32(0)
                                              .Take()),
            E_INVALIDARG);
  // Every truncation of a curved buffer fails.
  Bytes whole = HookBuffer(kShapePolylineZ);
  for (size_t size = 1; size < whole.size(); ++size)
    EXPECT_EQ(As<IShapeBuffer>(held.get())->Import(Bytes(whole.begin(), whole.begin() + ptrdiff_t(size)).data(), int32_t(size)),
              E_INVALIDARG)
        << "size " << size;
}

TEST(ShapeArcs, MeasuresFollowTheArc) {
  auto hook = Hook();
  EXPECT_NEAR(LengthOf(hook.get()), 2 + pi, 1e-12);
  const struct {
    double distance;
    XY expected;
  } along[] = {{0.5, {0.5, 0}}, {1 + pi / 2, {2, 1}}, {1 + pi / 4, {1 + r2, 1 - r2}}, {1 + pi, {1, 2}}, {1.5 + pi, {0.5, 2}}};
  for (const auto& c : along) {
    SCOPED_TRACE(c.distance);
    ExpectXY(PointAlong(hook.get(), c.distance), c.expected);
  }

  // The nearest point lies on the circle; right of a counter-clockwise turn is outside it.
  const struct {
    XY query;
    XY nearest;
    double along, away;
    bool right;
  } nearest[] = {{{3, 1}, {2, 1}, 1 + pi / 2, 1, true}, {{1.5, 1}, {2, 1}, 1 + pi / 2, 0.5, false},
                 {{1 + 2 * r2, 1 + 2 * r2}, {1 + r2, 1 + r2}, 1 + 3 * pi / 4, 1, true}};
  for (const auto& c : nearest) {
    SCOPED_TRACE(c.along);
    NearestAnswer answer = NearestOn(hook.get(), kExtendNone, c.query);
    ExpectXY(answer.point, c.nearest);
    EXPECT_NEAR(answer.along, c.along, 1e-9);
    EXPECT_NEAR(answer.away, c.away, 1e-9);
    EXPECT_EQ(answer.right, c.right);
  }

  // Extended, a curve that starts and ends on an arc goes on along the tangents there.
  auto quarter = FromBytes(CLSID_LineGeometry, CurveBuffer(kShapePolyline, {0}, {{1, 0}, {0, 1}}, {{0, true, {0, 0}}}));
  const struct {
    int32_t extension;
    XY query, nearest;
    double along, away;
  } extended[] = {{kExtendTangents, {2, -1}, {1, -1}, -1, 1},
                  {kExtendNone, {2, -1}, {1, 0}, 0, std::sqrt(2.0)},
                  {kExtendTangents, {-1, 2}, {-1, 1}, pi / 2 + 1, 1},
                  {kExtendTangents, {0.5, 0.5}, {r2, r2}, pi / 4, 1 - r2}};
  for (const auto& c : extended) {
    SCOPED_TRACE(c.along);
    NearestAnswer answer = NearestOn(quarter.get(), c.extension, c.query);
    ExpectXY(answer.point, c.nearest);
    EXPECT_NEAR(answer.along, c.along, 1e-9);
    EXPECT_NEAR(answer.away, c.away, 1e-9);
    EXPECT_EQ(answer.right, c.along != pi / 4);
  }
  IPointCoords* beyond = nullptr;
  ASSERT_EQ(As<ICurveShape>(quarter.get())->QueryPointAlong(kExtendTangents, -1, VARIANT_FALSE, &beyond), S_OK);
  ole::HeldRef<IPointCoords> heldBeyond(beyond);
  ExpectXY(CoordsOf(beyond), {1, -1});

  // The middle half of the arc: a quarter circle either way round, bounded by its own extent.
  const struct {
    double from, to;
    XY start, end;
    double middleY;  // Y of its point halfway along
  } subcurves[] = {{1 + pi / 4, 1 + 3 * pi / 4, {1 + r2, 1 - r2}, {1 + r2, 1 + r2}, 1},
                   {1 + 3 * pi / 4, 1 + pi / 4, {1 + r2, 1 + r2}, {1 + r2, 1 - r2}, 1}};
  for (const auto& c : subcurves) {
    SCOPED_TRACE(c.from);
    ICurveShape* raw = nullptr;
    ASSERT_EQ(As<ICurveShape>(hook.get())->GetSubcurve(c.from, c.to, VARIANT_FALSE, &raw), S_OK);
    ole::HeldRef<ICurveShape> piece(raw);
    EXPECT_NEAR(LengthOf(raw), pi / 2, 1e-9);
    ExpectXY(PointAlong(raw, 0), c.start);
    ExpectXY(PointAlong(raw, pi / 2), c.end);
    ExpectXY(PointAlong(raw, pi / 4), {2, c.middleY});
    ExpectBox(BoundsOf(raw), {1 + r2, 1 - r2, 2, 1 + r2});
  }

  // Reversed, the arc turns clockwise from the top and keeps its length and extent; moved and
  // rotated, the arc goes along.
  ASSERT_EQ(As<ICurveShape>(hook.get())->ReverseOrientation(), S_OK);
  EXPECT_NEAR(LengthOf(hook.get()), 2 + pi, 1e-12);
  ExpectXY(PointAlong(hook.get(), 1 + pi / 4), {1 + r2, 1 + r2});
  ExpectBox(BoundsOf(hook.get()), {0, 0, 2, 2});
  auto moved = Hook();
  ASSERT_EQ(As<IShapeTransform>(moved.get())->Move(10, 20), S_OK);
  ExpectBox(BoundsOf(moved.get()), {10, 20, 12, 22});
  ASSERT_EQ(As<IShapeTransform>(moved.get())->Rotate(PointCoordsAt(10, 20).get(), pi / 2), S_OK);
  ExpectBox(BoundsOf(moved.get()), {8, 20, 10, 22});
  EXPECT_NEAR(LengthOf(moved.get()), 2 + pi, 1e-9);
}

TEST(ShapeArcs, SegmentsHandOutArcs) {
  auto hook = Hook();
  auto segments = SegmentsOf(hook.get());
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(TypeOf(segments[0].get()), kGeometrySegment);
  EXPECT_EQ(TypeOf(segments[2].get()), kGeometrySegment);
  ICurveShape* arc = segments[1].get();
  EXPECT_EQ(TypeOf(arc), kGeometryCircularArc);
  EXPECT_FALSE(Answers(arc, IID_ILineSegment));
  EXPECT_FALSE(Answers(arc, IID_ILineConstruction));
  EXPECT_NEAR(LengthOf(arc), pi, 1e-12);
  VARIANT_BOOL closed = VARIANT_TRUE;
  EXPECT_EQ(arc->IsClosed(&closed), S_OK);
  EXPECT_EQ(closed, VARIANT_FALSE);
  auto curveSegment = As<ICurveSegment>(arc);
  double curvature = 0;
  EXPECT_EQ(curveSegment->Curvature(0.5, &curvature), S_OK);
  EXPECT_DOUBLE_EQ(curvature, 1);
  auto tangent = Create<ILineConstruction>(CLSID_ExternalSingletonClass);
  ASSERT_EQ(curveSegment->QueryTangent(0.5, 2, tangent.get()), S_OK);
  ExpectVertices(tangent.get(), {{{2, 1}, {2, 3}}});
  // The segment's own sub-curve is an arc too; an arc of no sweep is straight.
  ICurveShape* raw = nullptr;
  ASSERT_EQ(arc->GetSubcurve(0, 0.5, VARIANT_TRUE, &raw), S_OK);
  ole::HeldRef<ICurveShape> half(raw);
  EXPECT_EQ(TypeOf(raw), kGeometryCircularArc);
  ExpectXY(PointAlong(raw, pi / 2), {2, 1});
  ASSERT_EQ(arc->GetSubcurve(1, 1, VARIANT_FALSE, &raw), S_OK);
  ole::HeldRef<ICurveShape> none(raw);
  EXPECT_EQ(TypeOf(raw), kGeometrySegment);
  // Ends put on the arc with their Z (or keeping the arc's own) leave it about its center.
  auto zLine = FromBytes(CLSID_LineGeometry, HookBuffer(kShapePolylineZ));
  auto zSegments = SegmentsOf(zLine.get());
  ICurveShape* zArc = zSegments[1].get();
  auto top = PointCoordsAt(0, 1);
  top->SetZ(9);
  ASSERT_EQ(As<ICurveSegment>(zArc)->PutToPoint(top.get()), S_OK);
  ASSERT_EQ(As<ICurveSegment>(zArc)->PutFromPointKeepingAttributes(PointCoordsAt(1, 0).get()), S_OK);
  EXPECT_EQ(TypeOf(zArc), kGeometryCircularArc);
  EXPECT_NEAR(LengthOf(zArc), 3 * pi / 2, 1e-12);
  IPointCoords* end = nullptr;
  double z = 0;
  ASSERT_EQ(zArc->ToPoint(&end), S_OK);
  ole::HeldRef<IPointCoords> heldEnd(end);
  EXPECT_EQ(end->Z(&z), S_OK);
  EXPECT_EQ(z, 9);
  ASSERT_EQ(zArc->FromPoint(&end), S_OK);
  ole::HeldRef<IPointCoords> heldStart(end);
  EXPECT_EQ(end->Z(&z), S_OK);
  EXPECT_EQ(z, 2);
  // A whole circle is one closed segment.
  auto ring = FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{3, 2}, {3, 2}}, {{0, false, {2, 2}}}));
  auto circle = SegmentsOf(ring.get());
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0]->IsClosed(&closed), S_OK);
  EXPECT_EQ(closed, VARIANT_TRUE);
  EXPECT_NEAR(AreaOf(ring.get()), pi, 1e-3);
}

TEST(ShapeArcs, DensifyStaysWithinTheDeviationAndReportsTheArcs) {
  // Quarter circle of radius 10 about (0, 0), between two straight segments.
  Bytes source = CurveBuffer(kShapePolylineZ, {0}, {{20, 0}, {10, 0}, {0, 10}, {0, 20}}, {{1, true, {0, 0}}});
  for (double deviation : {0.5, 0.01, 1e-6}) {
    SCOPED_TRACE(deviation);
    auto line = FromBytes(CLSID_LineGeometry, source);
    Densification arcsOnly = DensifyShape(line.get(), deviation, false);
    ASSERT_EQ(arcsOnly.records.size(), 1u);
    const DensifiedCurve& record = arcsOnly.records[0];
    int32_t expected = int32_t(std::ceil((pi / 2) / (2 * std::acos(1 - deviation / 10))));
    EXPECT_EQ(record.segmentCount, expected);
    EXPECT_EQ(record.firstPosition, 0);
    EXPECT_EQ(record.firstPosition + record.secondPosition + 1, 2);  // the vertex after (10, 0)
    EXPECT_EQ(TypeOf(record.curve), kGeometryCircularArc);
    ExpectVertices(record.curve, {{{10, 0}, {0, 10}}});
    // Every vertex on the circle, every chord's middle within the deviation, Z along the run.
    std::vector<Part> vertices = VerticesOf(line.get());
    ASSERT_EQ(vertices[0].size(), size_t(expected) + 3);
    for (int32_t i = 1; i <= expected; ++i) {
      XY a = vertices[0][size_t(i)], b = vertices[0][size_t(i) + 1];
      EXPECT_NEAR(std::hypot(b.x, b.y), 10, 1e-9);
      EXPECT_LE(10 - std::hypot((a.x + b.x) / 2, (a.y + b.y) / 2), deviation * (1 + 1e-9));
    }
    EXPECT_EQ(ExportBytes(line.get())[3] & (kShapeHasCurves >> 24), 0);
  }
  // Per segment: every segment reported, straight ones as runs of one.
  auto line = FromBytes(CLSID_LineGeometry, source);
  Densification every = DensifyShape(line.get(), 0.5, true);
  ASSERT_EQ(every.records.size(), 3u);
  const int32_t types[] = {kGeometrySegment, kGeometryCircularArc, kGeometrySegment};
  const int32_t counts[] = {1, 3, 1};
  const int32_t next[] = {1, 2, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TypeOf(every.records[i].curve), types[i]);
    EXPECT_EQ(every.records[i].segmentCount, counts[i]);
    EXPECT_EQ(every.records[i].firstPosition + every.records[i].secondPosition + 1, next[i]);
  }
  // Straight shapes are left alone; refused arguments change nothing.
  auto straight = Line({{{0, 0}, {1, 0}}});
  EXPECT_TRUE(DensifyShape(straight.get(), 0.1, false).records.empty());
  int32_t count = -1;
  DensifiedCurve* curves = nullptr;
  auto curved = FromBytes(CLSID_LineGeometry, source);
  EXPECT_EQ(As<ICurveDensify>(curved.get())->Densify(0, 0, -1, VARIANT_FALSE, &count, &curves), E_INVALIDARG);
  EXPECT_EQ(As<ICurveDensify>(curved.get())->Densify(1, 0, 1, VARIANT_FALSE, &count, &curves), E_INVALIDARG);
  EXPECT_EQ(As<ICurveDensify>(curved.get())->Densify(0, 0, kNaN, VARIANT_FALSE, &count, &curves), E_INVALIDARG);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(curves, nullptr);
  EXPECT_EQ(ExportBytes(curved.get()), ExportBytes(FromBytes(CLSID_LineGeometry, source).get()));
}

TEST(ShapeArcs, ReplacedRunsBecomeTheirArcsAgain) {
  // Densified, then each reported arc put back over its run: the shape comes back byte for byte.
  Bytes source = CurveBuffer(kShapePolylineZ, {0, 4}, {{20, 0}, {10, 0}, {0, 10}, {0, 20}, {5, 0}, {7, 0}, {9, 0}},
                             {{1, true, {0, 0}}, {4, false, {6, 0}}, {5, true, {8, 0}}});
  auto original = FromBytes(CLSID_LineGeometry, source);
  auto line = FromBytes(CLSID_LineGeometry, source);
  Densification report = DensifyShape(line.get(), 0.01, false);
  ASSERT_EQ(report.records.size(), 3u);
  RestoreArcs(line.get(), report);
  EXPECT_EQ(ExportBytes(line.get()), ExportBytes(original.get()));
}

// A polyline of one to three parts whose segments are arcs about half the time, each arc's center
// on the perpendicular through its chord's middle, turning either way.
Bytes RandomCurvedLine(std::mt19937& random) {
  std::uniform_real_distribution<double> coordinate(-100, 100), offset(-3, 3);
  std::vector<int32_t> starts;
  std::vector<XY> points;
  std::vector<Arc> arcs;
  int parts = std::uniform_int_distribution<int>(1, 3)(random);
  for (int part = 0; part < parts; ++part) {
    starts.push_back(int32_t(points.size()));
    int vertices = std::uniform_int_distribution<int>(2, 6)(random);
    for (int i = 0; i < vertices; ++i) {
      XY p{coordinate(random), coordinate(random)};
      if (i > 0 && random() % 2 == 0) {
        XY a = points.back();
        double k = offset(random);
        arcs.push_back({int32_t(points.size() - 1), random() % 2 == 0,
                        {(a.x + p.x) / 2 - k * (p.y - a.y), (a.y + p.y) / 2 + k * (p.x - a.x)}});
      }
      points.push_back(p);
    }
  }
  return CurveBuffer(kShapePolyline, starts, points, arcs);
}

TEST(ShapeArcs, RandomCurvedLinesAgreeWithTheirDensifiedForm) {
  std::mt19937 random(53);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Bytes source = RandomCurvedLine(random);
    auto line = FromBytes(CLSID_LineGeometry, source);
    Bytes exported = ExportBytes(line.get());
    EXPECT_EQ(ExportBytes(FromBytes(CLSID_LineGeometry, exported).get()), exported);
    // Densified within a small deviation: nearly the same length, inside the same bounds.
    auto straight = FromBytes(CLSID_LineGeometry, source);
    Densification report = DensifyShape(straight.get(), 1e-4, false);
    double length = LengthOf(line.get()), chords = LengthOf(straight.get());
    EXPECT_LE(chords, length * (1 + 1e-12));
    EXPECT_NEAR(chords, length, 1e-3 * length);
    WKSEnvelope box = BoundsOf(line.get()), inner = BoundsOf(straight.get());
    EXPECT_LE(box.XMin, inner.XMin);
    EXPECT_GE(box.XMax, inner.XMax);
    EXPECT_NEAR(box.YMin, inner.YMin, 1e-3);
    EXPECT_NEAR(box.YMax, inner.YMax, 1e-3);
    // Each arc put back over its run gives the line again.
    RestoreArcs(straight.get(), report);
    EXPECT_EQ(ExportBytes(straight.get()), exported);
    // Reversed twice, and a sub-curve of the whole, it is unchanged.
    ASSERT_EQ(As<ICurveShape>(line.get())->ReverseOrientation(), S_OK);
    EXPECT_NEAR(LengthOf(line.get()), length, 1e-9 * length);
    ASSERT_EQ(As<ICurveShape>(line.get())->ReverseOrientation(), S_OK);
    EXPECT_EQ(ExportBytes(line.get()), exported);
    ICurveShape* raw = nullptr;
    ASSERT_EQ(As<ICurveShape>(line.get())->GetSubcurve(0, 1, VARIANT_TRUE, &raw), S_OK);
    ole::HeldRef<ICurveShape> whole(raw);
    EXPECT_NEAR(LengthOf(raw), length, 1e-9 * length);
  }
}

TEST(ShapeArcs, SplittingAnArcKeepsBothHalvesOnIt) {
  for (bool newPart : {false, true}) {
    SCOPED_TRACE(newPart);
    auto hook = Hook();
    VARIANT_BOOL split = VARIANT_FALSE;
    int32_t part = -1, segment = -1;
    ASSERT_EQ(As<IPolylineShape>(hook.get())->SplitAtDistance(1 + pi / 2, VARIANT_FALSE, newPart ? VARIANT_TRUE : VARIANT_FALSE,
                                                             &split, &part, &segment),
              S_OK);
    EXPECT_EQ(split, VARIANT_TRUE);
    EXPECT_NEAR(LengthOf(hook.get()), 2 + pi, 1e-9);
    ExpectXY(PointAlong(hook.get(), 1 + pi / 4), {1 + r2, 1 - r2});
    ExpectXY(PointAlong(hook.get(), 1 + 3 * pi / 4), {1 + r2, 1 + r2});
    auto segments = SegmentsOf(hook.get());
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(TypeOf(segments[1].get()), kGeometryCircularArc);
    EXPECT_EQ(TypeOf(segments[2].get()), kGeometryCircularArc);
  }
  // Simplify drops a repeated vertex but not a whole circle.
  auto repeated = FromBytes(CLSID_LineGeometry, CurveBuffer(kShapePolyline, {0}, {{0, 0}, {0, 0}, {2, 0}, {2, 0}},
                                                            {{1, true, {1, 0}}, {2, true, {3, 0}}}));
  ASSERT_EQ(As<IPolylineShape>(repeated.get())->Simplify(), S_OK);
  EXPECT_NEAR(LengthOf(repeated.get()), 3 * pi, 1e-9);
  EXPECT_EQ(SegmentsOf(repeated.get()).size(), 2u);
}

TEST(ShapeArcs, AMovedVertexTakesItsArcsAlong) {
  // The hook's half circle leaves (1, 0) eastwards and reaches (1, 2) westwards. A moved end of it
  // keeps the direction at the other end: the arc stays an arc between its vertices.
  const double s2 = std::sqrt(2.0);
  const struct {
    const char* name;
    int32_t vertex;
    XY to;
    double length;
    double along;  // a distance along the line, and the point there
    XY at;
    int32_t arcType;
  } cases[] = {
      {"end up: half circle about (1, 1.5)", 2, {1, 3}, 1 + 1.5 * pi + s2, 1 + 0.75 * pi, {2.5, 1.5}, kGeometryCircularArc},
      {"end aside: quarter circle about (1, 2)", 2, {3, 2}, 4 + pi, 1 + pi / 2, {1 + s2, 2 - s2}, kGeometryCircularArc},
      {"start down: half circle about (1, 0.5)", 1, {1, -1}, s2 + 1.5 * pi + 1, s2 + 0.75 * pi, {2.5, 0.5},
       kGeometryCircularArc},
      {"end onto the tangent at the start: straight", 2, {3, 0}, 3 + std::sqrt(13.0), 2, {2, 0}, kGeometrySegment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hook = Hook();
    ASSERT_EQ(As<IPointSequence>(hook.get())->UpdatePoint(c.vertex, PointCoordsAt(c.to.x, c.to.y).get()), S_OK);
    EXPECT_NEAR(LengthOf(hook.get()), c.length, 1e-9);
    ExpectXY(PointAlong(hook.get(), c.along), c.at);
    auto segments = SegmentsOf(hook.get());
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(TypeOf(segments[1].get()), c.arcType);
  }
  // A vertex between two arcs takes both along: the lower half circle from (0, 0) and the upper one
  // to (4, 0) become arcs about (2, 0) of a quarter and three quarters of a turn.
  auto wave = FromBytes(CLSID_LineGeometry, CurveBuffer(kShapePolyline, {0}, {{0, 0}, {2, 0}, {4, 0}},
                                                        {{0, true, {1, 0}}, {1, false, {3, 0}}}));
  ASSERT_EQ(As<IPointSequence>(wave.get())->UpdatePoint(1, PointCoordsAt(2, -2).get()), S_OK);
  for (const auto& segment : SegmentsOf(wave.get())) EXPECT_EQ(TypeOf(segment.get()), kGeometryCircularArc);
  EXPECT_NEAR(LengthOf(wave.get()), 4 * pi, 1e-9);
  ExpectXY(PointAlong(wave.get(), pi), {2, -2});
  // A whole circle keeps its centre while its two vertices move one after the other.
  auto ring = FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{3, 2}, {3, 2}}, {{0, false, {2, 2}}}));
  ASSERT_EQ(As<IPointSequence>(ring.get())->UpdatePoint(0, PointCoordsAt(4, 2).get()), S_OK);
  ASSERT_EQ(As<IPointSequence>(ring.get())->UpdatePoint(1, PointCoordsAt(4, 2).get()), S_OK);
  EXPECT_NEAR(AreaOf(ring.get()), 4 * pi, 1e-2);
}

TEST(ShapeArcs, SnappingCarriesEachArcOntoItsSnappedEnds) {
  // The half circle from (0.12, 0.04) to (0.12, 2.04) about (0.12, 1.04), bulging east, and the same
  // run backwards, snapped to a grid of 0.1: the half circle about (0.1, 1.0) both ways.
  auto reference = MakeReference(u"");
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference.get())->SetXYOriginAndUnits(0, 0, 10), S_OK);
  const std::vector<ole::HeldRef<IImportedGeometry>> arcs = [] {
    std::vector<ole::HeldRef<IImportedGeometry>> both;
    both.push_back(FromBytes(CLSID_LineGeometry,
                             CurveBuffer(kShapePolyline, {0}, {{0.12, 0.04}, {0.12, 2.04}}, {{0, true, {0.12, 1.04}}})));
    both.push_back(FromBytes(CLSID_LineGeometry,
                             CurveBuffer(kShapePolyline, {0}, {{0.12, 2.04}, {0.12, 0.04}}, {{0, false, {0.12, 1.04}}})));
    return both;
  }();
  for (const auto& arc : arcs) {
    ASSERT_EQ(arc->SetSpatialReference(reference.get()), S_OK);
    ASSERT_EQ(arc->SnapToSpatialReference(), S_OK);
    EXPECT_NEAR(LengthOf(arc.get()), pi, 1e-12);
    ExpectXY(PointAlong(arc.get(), pi / 2), {1.1, 1.0}, 1e-12);
  }
}

TEST(ShapeArcs, SimplifyKeepsTheArcsMendingLeavesWhole) {
  // The half disc right of x = 1 from the hook's arc, as a ring both ways round, and beside a
  // square and a bow tie; an arc the mending cuts is left as straight runs.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> polygon;
    size_t arcs;  // after
    double area;  // NaN: not checked
  } cases[] = {
      {"clockwise", FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{1, 2}, {1, 0}, {1, 2}}, {{0, false, {1, 1}}})),
       1, pi / 2},
      {"clockwise with a vertex repeated, dropped",
       FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{1, 2}, {1, 0}, {1, 0}, {1, 2}}, {{0, false, {1, 1}}})),
       1, pi / 2},
      {"clockwise, far from the origin",
       FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{500001, 1000002}, {500001, 1000000}, {500001, 1000002}},
                                                    {{0, false, {500001, 1000001}}})),
       1, pi / 2},
      {"counter-clockwise, turned", FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{1, 0}, {1, 2}, {1, 0}}, {{0, true, {1, 1}}})),
       1, pi / 2},
      {"crossing itself away from its arc, mended with the arc kept",
       FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0}, {{1, 0}, {1, 2}, {-1, 2}, {-3, 0}, {-3, 2}, {-1, 0}, {1, 0}},
                                                    {{0, true, {1, 1}}})),
       1, pi / 2 + 6},
      {"crossing its arc, mended straight",
       FromBytes(CLSID_PolygonGeometry,
                 CurveBuffer(kShapePolygon, {0}, {{1, 0}, {1, 2}, {3, 0.5}, {3, 1.5}, {1, 0}}, {{0, true, {1, 1}}})),
       0, NAN},
      // Ring meeting points a rounding apart need mending; the arcs it leaves whole stay.
      {"ends a rounding apart",
       FromBytes(CLSID_PolygonGeometry,
                 CurveBuffer(kShapePolygon, {0}, {{1, 2}, {1, 0}, {1, std::nextafter(2.0, 3.0)}}, {{0, false, {1, 1}}})),
       1, pi / 2},
      {"touching itself a rounding apart",
       FromBytes(CLSID_PolygonGeometry, CurveBuffer(kShapePolygon, {0},
                                                    {{0, 0}, {0, 2}, {2, 1}, {4, 2}, {4, 0}, {2, std::nextafter(1.0, 2.0)}, {0, 0}},
                                                    {{3, false, {4, 1}}})),
       1, 4 + pi / 2},
      {"a circle beside a square whose ends are a rounding apart",
       FromBytes(CLSID_PolygonGeometry,
                 CurveBuffer(kShapePolygon, {0, 2}, {{6, 1}, {6, 1}, {0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, std::nextafter(0.0, 1.0)}},
                             {{0, false, {5, 1}}})),
       1, pi + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(As<IPolygonShape>(c.polygon.get())->Simplify(), S_OK);
    size_t arcs = 0;
    for (const auto& segment : SegmentsOf(c.polygon.get())) arcs += TypeOf(segment.get()) == kGeometryCircularArc;
    EXPECT_EQ(arcs, c.arcs);
    if (!std::isnan(c.area)) {
      EXPECT_NEAR(AreaOf(c.polygon.get()), c.area, 1e-3);
    }
    if (c.arcs == 0) continue;
    // With its arcs back it is simple as it runs: a second Simplify leaves it as it is.
    const Bytes simple = ExportBytes(c.polygon.get());
    ASSERT_EQ(As<IPolygonShape>(c.polygon.get())->Simplify(), S_OK);
    EXPECT_EQ(ExportBytes(c.polygon.get()), simple);
  }
}

TEST(ShapeArcs, ReshapeAndStretchKeepTheArcsTheyLeaveWhole) {
  // The hook reshaped across its first straight segment keeps its half circle; a path with an arc
  // of its own brings that arc in; reshaped across the half circle itself, what is left of it is
  // straight runs.
  const struct {
    const char* name;
    ole::HeldRef<IImportedGeometry> path;
    size_t arcs;
    double length;  // NaN: not checked
  } cases[] = {
      {"straight across the first segment", Line({{{0.25, 0.5}, {0.5, -1}, {0.75, 0.5}}}), 1, NAN},
      {"a half circle below the first segment",
       FromBytes(CLSID_LineGeometry, CurveBuffer(kShapePolyline, {0}, {{0.25, 0}, {0.75, 0}}, {{0, true, {0.5, 0}}})), 2,
       1.5 + pi / 4 + pi},
      {"straight across the half circle", Line({{{1.5, 0.5}, {3, 1}, {1.5, 1.5}}}), 0, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hook = Hook();
    VARIANT_BOOL reshaped = VARIANT_FALSE;
    ASSERT_EQ(As<IPolylineShape>(hook.get())->Reshape(c.path.get(), &reshaped), S_OK);
    EXPECT_EQ(reshaped, VARIANT_TRUE);
    size_t arcs = 0;
    for (const auto& segment : SegmentsOf(hook.get())) arcs += TypeOf(segment.get()) == kGeometryCircularArc;
    EXPECT_EQ(arcs, c.arcs);
    if (!std::isnan(c.length)) {
      EXPECT_NEAR(LengthOf(hook.get()), c.length, 1e-9);
    }
  }
  // Stretched from (0, 0) staying to (0, 4): each vertex moves up by its share of the length, and
  // the half circle is carried onto its moved ends, a half circle still.
  const double a = 2 / (2 + pi), b = 2 + 2 * (1 + pi) / (2 + pi), chord = b - a;
  auto stretched = Create<ICurveConstruction>(CLSID_ImportedShapeClass);
  ASSERT_EQ(stretched->ConstructStretched(As<ISegmentConstruction>(Hook().get()).get(), VARIANT_TRUE, VARIANT_FALSE,
                                          VARIANT_FALSE, PointCoordsAt(0, 4).get()),
            S_OK);
  auto segments = SegmentsOf(stretched.get());
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(TypeOf(segments[1].get()), kGeometryCircularArc);
  const double first = std::hypot(1, a);
  EXPECT_NEAR(LengthOf(stretched.get()), first + pi * chord / 2 + std::hypot(1, 4 - b), 1e-3);
  ExpectXY(PointAlong(stretched.get(), first + pi * chord / 4), {1 + chord / 2, (a + b) / 2}, 1e-3);
}

TEST(ShapeArcs, OverlayAndRelationsSeeTheDensifiedArc) {
  // The half disc right of x = 1 bounded by the hook's arc: a point at (1.9, 1) is inside, (2.1, 1)
  // outside, which the chord alone would not tell.
  auto disc = FromBytes(CLSID_PolygonGeometry,
                        CurveBuffer(kShapePolygon, {0}, {{1, 2}, {1, 0}, {1, 2}}, {{1, true, {1, 1}}}));
  VARIANT_BOOL inside = VARIANT_FALSE;
  ASSERT_EQ(As<IShapeRelations>(disc.get())->Contains(MakePoint(1.9, 1).get(), &inside), S_OK);
  EXPECT_EQ(inside, VARIANT_TRUE);
  ASSERT_EQ(As<IShapeRelations>(disc.get())->Contains(MakePoint(2.1, 1).get(), &inside), S_OK);
  EXPECT_EQ(inside, VARIANT_FALSE);
  EXPECT_NEAR(AreaOf(disc.get()), pi / 2, 1e-3);
  ASSERT_EQ(As<IPolygonShape>(disc.get())->Simplify(), S_OK);
  EXPECT_NEAR(AreaOf(disc.get()), pi / 2, 1e-3);
}

TEST(ShapeArcs, PolygonsSharingAnArcRelateAsPolygonsSharingASide) {
  // Each arc is densified the same way whichever way it runs, so that shapes sharing it share its
  // run's vertices exactly: no sliver between them, as for a straight side. Polygons as a feature
  // class stores them: a lot above the arc from (0.1, 0.3) to (4.7, 0.2) and one below it running
  // it the other way; a disc and a square with the disc's circle as its hole; a lot and the same
  // lot run the other way round.
  const XY p{0.1, 0.3}, q{4.7, 0.2}, center{2.47, 3.47}, disc{0.3, 0.7};
  const Bytes upper = CurveBuffer(kShapePolygon, {0}, {p, {0.1, 4}, {4.7, 4}, q, p}, {{3, false, center}});
  const struct {
    const char* name;
    Bytes a, b;
    const char* relations;  // both ways: Equals Touches Contains Within Disjoint Crosses Overlaps Relation
  } pairs[] = {
      {"lots either side of an arc", upper,
       CurveBuffer(kShapePolygon, {0}, {p, q, {4.7, -4}, {0.1, -4}, p}, {{0, true, center}}), "FTFFFFFF"},
      {"a disc in its own circle's hole", CurveBuffer(kShapePolygon, {0}, {{1.3, 0.7}, {1.3, 0.7}}, {{0, false, disc}}),
       CurveBuffer(kShapePolygon, {0, 5}, {{-3, -3}, {-3, 3}, {3, 3}, {3, -3}, {-3, -3}, {1.3, 0.7}, {1.3, 0.7}},
                   {{5, true, disc}}),
       "FTFFFFFF"},
      {"a lot and itself run the other way", upper,
       CurveBuffer(kShapePolygon, {0}, {p, q, {4.7, 4}, {0.1, 4}, p}, {{0, true, center}}), "TFTTFFFT"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.name);
    auto a = FromBytes(CLSID_PolygonGeometry, pair.a), b = FromBytes(CLSID_PolygonGeometry, pair.b);
    EXPECT_EQ(Relations(a.get(), b.get()), pair.relations);
    EXPECT_EQ(Relations(b.get(), a.get()), pair.relations);
    if (pair.relations[0] == 'T') continue;
    // Neighbours share no area: their union is one piece, and each is what the other leaves of it.
    auto overlay = As<IGeometryOverlay>(a.get());
    IImportedGeometry* raw = nullptr;
    ASSERT_EQ(overlay->Intersect(b.get(), kDimension2, &raw), S_OK);
    ole::HeldRef<IImportedGeometry> shared(raw);
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(raw->IsEmpty(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    ASSERT_EQ(overlay->Union(b.get(), &raw), S_OK);
    ole::HeldRef<IImportedGeometry> united(raw);
    int32_t outer = 0;
    EXPECT_EQ(As<IPolygonShape>(raw)->ExteriorRingCount(&outer), S_OK);
    EXPECT_EQ(outer, 1);
    EXPECT_NEAR(AreaOf(raw), AreaOf(a.get()) + AreaOf(b.get()), 1e-9);
    for (const auto& [from, to] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
      ASSERT_EQ(As<IGeometryOverlay>(from)->Difference(to, &raw), S_OK);
      ole::HeldRef<IImportedGeometry> left(raw);
      EXPECT_EQ(As<IShapeRelations>(from)->Equals(raw, &answer), S_OK);
      EXPECT_EQ(answer, VARIANT_TRUE);
    }
  }
}

// One ring of a polygon on the unit circle about the origin, arcs and all, to be placed by a scale
// and an offset and run either way round.
struct UnitRing {
  std::vector<XY> points;  // closed
  std::vector<Arc> arcs;

  Bytes Placed(double scale, XY offset, bool reversed) const {
    const auto place = [&](XY p) { return XY{offset.x + scale * p.x, offset.y + scale * p.y}; };
    std::vector<XY> placed;
    for (const XY& p : points) placed.push_back(place(p));
    std::vector<Arc> arcsPlaced;
    for (const Arc& a : arcs) arcsPlaced.push_back({a.vertex, a.ccw, place(a.center)});
    if (reversed) {
      std::reverse(placed.begin(), placed.end());
      for (Arc& a : arcsPlaced) a = {int32_t(points.size()) - 2 - a.vertex, !a.ccw, a.center};
      std::reverse(arcsPlaced.begin(), arcsPlaced.end());
    }
    return CurveBuffer(kShapePolygon, {0}, placed, arcsPlaced);
  }
};

TEST(ShapeArcs, PolygonsAlongOneCircleRelateAsTheCircleShows) {
  // Polygons bounded by arcs of the unit circle, each pair's answer read off the circle: the arcs a
  // pair shares (whole, in part, overlapping in part, end to end) or an arc against its chord. Each
  // arc's stretch that the other pair member runs along must densify alike in both, else a sliver of
  // overlap or a gap shows, in the relations and in the overlay. Every pair at three scales and
  // places, each ring run both ways round.
  // The partial arcs run from 125 to 30 degrees: their ends fall between the whole arc's densified
  // vertices, so that each densified alone would cross the other.
  const XY o{0, 0}, w{-1, 0}, e{1, 0}, n{0, 1};
  const XY at30{std::cos(pi / 6), std::sin(pi / 6)}, at125{std::cos(pi * 125 / 180), std::sin(pi * 125 / 180)};
  const UnitRing halfDisc{{w, e, w}, {{0, false, o}}};                             // inside the arc w..n..e
  const UnitRing cap{{w, e, {1, 2}, {-1, 2}, w}, {{0, false, o}}};                  // outside it, up to y = 2
  const UnitRing segment{{at125, at30, at125}, {{0, false, o}}};                    // inside the arc 125..30
  const UnitRing crown{{at125, at30, {at30.x, 2}, {at125.x, 2}, at125}, {{0, false, o}}};  // outside it
  const UnitRing westCap{{w, n, {0, 2}, {-1, 2}, w}, {{0, false, o}}};              // outside the arc w..n
  const UnitRing eastSegment{{e, n, e}, {{0, true, o}}};                            // inside the arc e..n
  const UnitRing westSegment{{n, w, n}, {{0, true, o}}};                            // inside the arc n..w
  const UnitRing underChord{{at125, at30, {at30.x, -1}, {at125.x, -1}, at125}, {}};  // below the chord
  // Equals Touches Contains Within Disjoint Crosses Overlaps, interiors meet; a to b (b to a swaps
  // Contains and Within).
  const char* touch = "FTFFFFFF";
  const char* within = "FFFTFFFT";
  const struct {
    const char* name;
    const UnitRing &a, &b;
    const char* relations;
    bool alongAnArc;  // they share a stretch of an arc
  } pairs[] = {
      {"a whole arc shared", halfDisc, cap, touch, true},
      {"part of the disc's arc along the cap", segment, cap, touch, true},
      {"part of the cap's arc along the disc", crown, halfDisc, touch, true},
      {"arcs sharing part of each", segment, westCap, touch, true},
      {"a segment of the disc", segment, halfDisc, within, true},
      {"a crown of the cap", crown, cap, within, true},
      {"arcs end to end", eastSegment, westSegment, touch, false},
      {"an arc's segment against its chord", segment, underChord, touch, false},
      {"an arc's crown against its chord", crown, underChord, touch, false},
  };
  const struct {
    double scale;
    XY offset;
  } places[] = {{1, {0, 0}}, {1e3, {5e5, 4e6}}, {1e-4, {-120.5, 45.25}}};
  for (const auto& pair : pairs) {
    std::string reversed = pair.relations;
    std::swap(reversed[2], reversed[3]);
    for (const auto& place : places) {
      for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(std::string(pair.name) + " at scale " + std::to_string(place.scale) + ", turned " +
                     std::to_string(turns));
        auto a = FromBytes(CLSID_PolygonGeometry, pair.a.Placed(place.scale, place.offset, turns & 1));
        auto b = FromBytes(CLSID_PolygonGeometry, pair.b.Placed(place.scale, place.offset, turns & 2));
        EXPECT_EQ(Relations(a.get(), b.get()), pair.relations);
        EXPECT_EQ(Relations(b.get(), a.get()), reversed);
        if (!pair.alongAnArc) continue;
        // The overlays see the same, with no sliver: nothing of a lies outside b when within it, or
        // inside it when touching; their union, of the pair or of a collection with a square apart,
        // is one ring, or two, without a hole.
        const bool inside = std::string(pair.relations) == within;
        IImportedGeometry* raw = nullptr;
        ASSERT_EQ(inside ? As<IGeometryOverlay>(a.get())->Difference(b.get(), &raw)
                         : As<IGeometryOverlay>(a.get())->Intersect(b.get(), kDimension2, &raw),
                  S_OK);
        ole::HeldRef<IImportedGeometry> left(raw);
        VARIANT_BOOL empty = VARIANT_FALSE;
        EXPECT_EQ(raw->IsEmpty(&empty), S_OK);
        EXPECT_EQ(empty, VARIANT_TRUE) << (inside ? "a less b" : "a and b");
        const UnitRing square{{{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}}, {}};  // of no arc
        auto apart = FromBytes(CLSID_PolygonGeometry, square.Placed(place.scale, place.offset, false));
        auto collection = Create<IShapeCollection>(CLSID_ShapeCollection);
        for (IImportedGeometry* member : {a.get(), apart.get(), b.get()}) ASSERT_EQ(collection->Add(member), S_OK);
        ASSERT_EQ(As<IGeometryOverlay>(a.get())->Union(b.get(), &raw), S_OK);
        ole::HeldRef<IImportedGeometry> united(raw);
        ASSERT_EQ(As<IGeometryOverlay>(a.get())->UnionCollection(collection.get(), &raw), S_OK);
        ole::HeldRef<IImportedGeometry> unitedAll(raw);
        for (const auto& [made, rings] : {std::pair{united.get(), 1}, {unitedAll.get(), 2}}) {
          int32_t outer = -1, parts = -1;
          EXPECT_EQ(As<IPolygonShape>(made)->ExteriorRingCount(&outer), S_OK);
          EXPECT_EQ(As<IGeometryParts>(made)->PartCount(&parts), S_OK);
          EXPECT_EQ(outer, rings) << "union of " << rings + 1 << " shapes";
          EXPECT_EQ(parts, rings) << "union of " << rings + 1 << " shapes";
        }
      }
    }
  }
}

TEST(ShapeArcs, ShapeFactoryMakesEmptyGeometriesForTypeWords) {
  auto factory = Create<IShapeFactory>(CLSID_GeometrySettings);
  const struct {
    int32_t word;
    int32_t type;
    bool z, m;
  } cases[] = {
      {kShapePoint, kGeometryPoint, false, false},
      {kShapeMultipointM, kGeometryMultipoint, false, true},
      {kShapePolylineZ, kGeometryPolyline, true, false},
      {int32_t(kShapePolygon | kShapeHasCurves), kGeometryPolygon, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    IImportedGeometry* raw = nullptr;
    ASSERT_EQ(factory->CreateEmpty(c.word, &raw), S_OK);
    ole::HeldRef<IImportedGeometry> made(raw);
    EXPECT_EQ(TypeOf(raw), c.type);
    VARIANT_BOOL empty = VARIANT_FALSE, z = VARIANT_FALSE, m = VARIANT_FALSE;
    EXPECT_EQ(raw->IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(As<IZAwareGeometry>(raw)->ZAware(&z), S_OK);
    EXPECT_EQ(As<IMAwareGeometry>(raw)->MAware(&m), S_OK);
    EXPECT_EQ(z == VARIANT_TRUE, c.z);
    EXPECT_EQ(m == VARIANT_TRUE, c.m);
  }
  IImportedGeometry* raw = reinterpret_cast<IImportedGeometry*>(1);
  EXPECT_EQ(factory->CreateEmpty(kShapeNull, &raw), E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(factory->CreateEmpty(31, &raw), E_INVALIDARG);
  EXPECT_EQ(factory->CreateEmpty(kShapePoint, nullptr), E_POINTER);
}

}  // namespace
}  // namespace shape_arcs_test
}  // namespace geometry_test
