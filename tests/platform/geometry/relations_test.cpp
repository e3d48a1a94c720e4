// IShapeRelations: one table of geometry pairs against the eight tests, the relation text, and the
// failures (null arguments, a geometry of another library, coordinates GEOS cannot take).
// IShapeProximity: a table of distances between the kinds, and the same failures.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/geos_bridge.h"
#include "geometry/overlay.h"
#include "geometry/proximity.h"
#include "geometry_fixture.h"
#include "ole/error_info.h"
#include "ole/platform_object.h"
#include "test_support/foreign_geometry.h"

namespace {

using namespace geometry_test;

// Reading a row: "FFTFFFFT" for the square and its inner square sets the third letter, Contains,
// and the last, Relation. In these rows the last letter is T where the interiors of the two shapes
// meet, so pairs that merely touch or lie apart end in F. Pairs listed in both orders show
// Contains and Within trading places while the symmetric letters stay.
TEST(Relations, TableOfPairs) {
  auto square = MakeBox(0, 0, 10, 10);
  auto overlapping = MakeBox(5, 5, 15, 15);
  // Shares just the side x = 10 with the square, so boundaries meet and interiors do not: Touches,
  // not Overlaps.
  auto beside = MakeBox(10, 0, 20, 10);
  auto inner = MakeBox(2, 2, 4, 4);
  auto across = MakeShape(CLSID_LineGeometry, {{{-5, 5}, {15, 5}}});
  // Runs along the square's bottom side. Its interior lies wholly in the square's boundary, which
  // makes the pair touch instead of the square containing the line.
  auto onEdge = MakeShape(CLSID_LineGeometry, {{{0, 0}, {10, 0}}});
  auto centre = MakePoint(5, 5), far = MakePoint(20, 20);
  // One point inside and one outside. Shapes of different dimension that are partly inside answer
  // Crosses, where two areas would answer Overlaps.
  auto someInside = MakeMultipoint({{5, 5}, {20, 20}});
  auto withHole = MakeShape(CLSID_PolygonGeometry,
                            {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}});
  // The same extent as the square but another class. The first two rows expect Equals from it, so
  // the point sets are compared and not the kinds.
  auto squareEnvelope = MakeEnvelope(0, 0, 10, 10);
  auto cornerEnvelope = MakeEnvelope(10, 10, 20, 20);
  // An envelope of no width or height has to answer as the point (5, 5) does: its row expects the
  // same letters as the centre point's.
  auto pointEnvelope = MakeEnvelope(5, 5, 5, 5);
  // A point that was never given coordinates. With nothing to meet, it is disjoint from the
  // square, and not within it either.
  auto emptyPoint = Create<IImportedGeometry>(CLSID_PointGeometry);

  const struct {
    const char* name;
    // Borrowed pointers: the holders declared above own the geometries and have to outlive the
    // table.
    IUnknown* a;
    IUnknown* b;
    const char* expected;  // Equals Touches Contains Within Disjoint Crosses Overlaps Relation
  } rows[] = {
      {"square, its envelope", square.get(), squareEnvelope.get(), "TFTTFFFT"},
      {"envelope, its square", squareEnvelope.get(), square.get(), "TFTTFFFT"},
      {"overlapping squares", square.get(), overlapping.get(), "FFFFFFTT"},
      {"squares sharing an edge", square.get(), beside.get(), "FTFFFFFF"},
      {"square, inner square", square.get(), inner.get(), "FFTFFFFT"},
      {"inner square, square", inner.get(), square.get(), "FFFTFFFT"},
      {"square, line across", square.get(), across.get(), "FFFFFTFT"},
      {"line across, square", across.get(), square.get(), "FFFFFTFT"},
      {"square, line on its edge", square.get(), onEdge.get(), "FTFFFFFF"},
      {"square, centre point", square.get(), centre.get(), "FFTFFFFT"},
      {"square, far point", square.get(), far.get(), "FFFFTFFF"},
      {"hole, point in it", withHole.get(), centre.get(), "FFFFTFFF"},
      {"points in and out, square", someInside.get(), square.get(), "FFFFFTFT"},
      {"square, point-sized envelope", square.get(), pointEnvelope.get(), "FFTFFFFT"},
      {"envelopes meeting at a corner", squareEnvelope.get(), cornerEnvelope.get(), "FTFFFFFF"},
      {"empty point, square", emptyPoint.get(), square.get(), "FFFFTFFF"},
  };
  for (const auto& row : rows) EXPECT_EQ(Relations(row.a, row.b), row.expected) << row.name;
}

// G1 is the geometry the method is called on and G2 the argument, so swapping the names in the
// text turns the question round: the square contains the inner box, but not the other way. Case
// and blanks around the tokens do not matter, while a blank inside a name, a pattern of eight
// characters instead of nine, an unknown pattern letter or trailing words are refused.
TEST(Relations, RelationText) {
  // The box's first holder is a temporary that ends with this statement; the interface reference
  // taken from it keeps the object alive.
  auto square = As<IShapeRelations>(MakeBox(0, 0, 10, 10).get());
  auto inner = MakeBox(2, 2, 4, 4);
  const struct {
    const char16_t* text;
    HRESULT code;
    VARIANT_BOOL result;
  } cases[] = {
      {u"RELATE(G1, G2, 'T*****FF*')", S_OK, VARIANT_TRUE},   // contains
      {u"RELATE(G2, G1, 'T*****FF*')", S_OK, VARIANT_FALSE},  // the other way round
      {u"  relate ( g1 , g2 , 't*****ff*' )  ", S_OK, VARIANT_TRUE},
      {u"", S_OK, VARIANT_TRUE},
      {u"RELATE(G1, G1, 'T********')", E_INVALIDARG, VARIANT_FALSE},
      {u"RELATE(G1, G2, 'T*******')", E_INVALIDARG, VARIANT_FALSE},
      {u"RELATE(G1, G2, 'X********')", E_INVALIDARG, VARIANT_FALSE},
      {u"RELATE(G1, G2, 'T********') AND", E_INVALIDARG, VARIANT_FALSE},
      {u"RELATE(G 1, G2, 'T********')", E_INVALIDARG, VARIANT_FALSE},
      {u"CONTAINS(G1, G2)", E_INVALIDARG, VARIANT_FALSE},
      {u"T*****FF*", E_INVALIDARG, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    BSTR text = SysAllocString(c.text);
    // Starts as true so that a refused text passes only if the call itself writes false.
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(square->Relation(inner.get(), text, &result), c.code);
    EXPECT_EQ(result, c.result);
    SysFreeString(text);
  }
  // Starts as false here, the opposite of the loop, because a null text has to answer true just as
  // the empty one does, and the write must be seen.
  VARIANT_BOOL result = VARIANT_FALSE;
  EXPECT_EQ(square->Relation(inner.get(), nullptr, &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
}

using test_support::ForeignGeometry;

// Callers may read the result without looking at the code, so a failure has to leave false behind
// and not the earlier value. The codes tell the causes apart: E_POINTER for null, E_INVALIDARG for
// a geometry of another implementation, E_FAIL for coordinates that form no shape.
TEST(Relations, FailuresAnswerACodeAndFalse) {
  auto square = As<IShapeRelations>(MakeBox(0, 0, 10, 10).get());
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(square->Disjoint(nullptr, &result), E_POINTER);
  EXPECT_EQ(result, VARIANT_FALSE);
  // With no place for the answer the call has to return before writing, even though the other
  // geometry is good.
  EXPECT_EQ(square->Disjoint(MakePoint(1, 1).get(), nullptr), E_POINTER);

  ole::HeldRef<ForeignGeometry> foreign(ForeignGeometry::Create());
  result = VARIANT_TRUE;
  EXPECT_EQ(square->Crosses(foreign.get(), &result), E_INVALIDARG);
  EXPECT_EQ(result, VARIANT_FALSE);

  // Coordinates that form no geometry: a polyline part of one vertex, a ring of two vertices.
  auto lonePoint = MakeShape(CLSID_LineGeometry, {{{1, 1}}});
  // Two vertices cannot enclose an area, and the ring does not return to its start.
  auto flatRing = MakeShape(CLSID_PolygonGeometry, {{{1, 1}, {2, 2}}});
  for (IImportedGeometry* broken : {lonePoint.get(), flatRing.get()}) {
    result = VARIANT_TRUE;
    EXPECT_EQ(square->Touches(broken, &result), E_FAIL);
    EXPECT_EQ(result, VARIANT_FALSE);
    // The broken shape now takes the receiving side, so both operands are shown to be checked. The
    // result is already false at this point, which leaves the code as what this line tests.
    EXPECT_EQ(As<IShapeRelations>(broken)->Within(As<IImportedGeometry>(square.get()).get(), &result), E_FAIL);
  }
}

// The distance is the smallest one between the two point sets, and a point inside an area is at 0.
// The offsets are chosen to give whole numbers: (13, 14) is 3 and 4 away from the square's corner
// (10, 10), hence 5, and the multipoint's other point, (30, 30), is farther and must not win.
TEST(Proximity, TableOfDistances) {
  auto square = MakeBox(0, 0, 10, 10);
  auto squareEnvelope = MakeEnvelope(0, 0, 10, 10);
  auto line = MakeShape(CLSID_LineGeometry, {{{0, 20}, {10, 20}}});
  auto points = MakeMultipoint({{13, 14}, {30, 30}});
  auto origin = MakePoint(0, 0), threeFour = MakePoint(3, 4), inside = MakePoint(5, 5), beside = MakePoint(13, 6);
  // Lies past the line's end (10, 20) by 3 across and 4 up, so the nearest place is the end vertex
  // at 5. Measuring to the endless line through the segment would give 4.
  auto belowLineEnd = MakePoint(13, 24);
  const struct {
    const char* name;
    IUnknown* a;
    IUnknown* b;
    double expected;
  } rows[] = {
      {"point, point", origin.get(), threeFour.get(), 5},
      {"square, point inside", square.get(), inside.get(), 0},
      {"square, point beside", square.get(), beside.get(), 3},
      {"envelope, point beside", squareEnvelope.get(), beside.get(), 3},
      {"line, square", line.get(), square.get(), 10},
      {"square, multipoint", square.get(), points.get(), 5},
      {"point, line end", belowLineEnd.get(), line.get(), 5},
  };
  for (const auto& row : rows) {
    // No distance is negative, so a call that reports success without writing shows up.
    double distance = -1;
    EXPECT_EQ(As<IShapeProximity>(row.a)->DistanceTo(As<IImportedGeometry>(row.b).get(), &distance), S_OK)
        << row.name;
    EXPECT_DOUBLE_EQ(distance, row.expected) << row.name;
  }
}

// A point and a line of straight segments are measured without building GEOS's shapes: the same
// double GEOS measures, both ways round, for random lines of one or two parts, vertices on a grid
// (so that points lie on segments, at vertices and square to segment ends) and anywhere.
TEST(Proximity, APointAndALineMeasureWhatGeosMeasures) {
  // The fixed seed repeats the same shapes in every run of a build, so the round number printed
  // with a failure finds its case again.
  std::mt19937 random(71);
  std::uniform_real_distribution<double> anywhere(-100, 100);
  // Grid values are the whole numbers from -10 to 10. The cast to int comes before the subtraction
  // because the generator is unsigned: a remainder of 3 has to become -7 and not wrap to a huge
  // number.
  const auto coordinate = [&](bool grid) { return grid ? double(int(random() % 21) - 10) : anywhere(random); };
  GEOSContextHandle_t h = geometry::ThreadContext();
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 2000; ++i) {
    // Even rounds use the grid and odd ones free coordinates, 1000 of each.
    const bool grid = i % 2 == 0;
    std::vector<Part> parts(1 + random() % 2);
    // Each part gets two to four vertices; the count is drawn once, in the loop's first clause.
    // Grid vertices can coincide, so segments of no length may come up as well.
    for (Part& part : parts)
      for (size_t n = 2 + random() % 3; part.size() < n;) part.push_back({coordinate(grid), coordinate(grid)});
    const XY at{coordinate(grid), coordinate(grid)};
    // The same vertices are built twice, once as this library's line, part by part, and once as a
    // GEOS multilinestring that serves as the reference.
    auto line = Create<IImportedGeometry>(CLSID_LineGeometry);
    std::vector<geometry::GeosPtr> lines;
    for (const Part& part : parts) {
      auto single = Create<IImportedGeometry>(CLSID_LineGeometry);
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, unsigned(part.size()), 2);
      for (size_t v = 0; v < part.size(); ++v) {
        EXPECT_EQ(As<IPointSequence>(single.get())->AddPoint(PointCoordsAt(part[v].x, part[v].y).get()), S_OK);
        GEOSCoordSeq_setXY_r(h, sequence, unsigned(v), part[v].x, part[v].y);
      }
      EXPECT_EQ(As<IGeometryParts>(line.get())->AddPart(single.get()), S_OK);
      // GEOS takes over the coordinate sequence when it makes the line string, so the sequence is
      // not destroyed here.
      lines.emplace_back(GEOSGeom_createLineString_r(h, sequence), geometry::GeosDeleter{h});
    }
    std::vector<GEOSGeometry*> members;
    // The collection takes ownership of its members, though not of the array that lists them. The
    // holders have to let go first, or each line would be freed twice.
    for (auto& made : lines) members.push_back(made.release());
    geometry::GeosPtr geosLine(GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, members.data(), unsigned(members.size())),
                               geometry::GeosDeleter{h});
    geometry::GeosPtr geosPoint(GEOSGeom_createPointFromXY_r(h, at.x, at.y), geometry::GeosDeleter{h});
    // Three different starting values, so that two calls that write nothing cannot agree by
    // accident.
    double expected = -1, lineToPoint = -2, pointToLine = -3;
    // GEOS answers 1 for success and 0 for an exception; without a reference value the comparisons
    // below would mean nothing, so the test stops.
    ASSERT_EQ(GEOSDistance_r(h, geosLine.get(), geosPoint.get(), &expected), 1);
    auto point = MakePoint(at.x, at.y);
    EXPECT_EQ(As<IShapeProximity>(line.get())->DistanceTo(point.get(), &lineToPoint), S_OK);
    EXPECT_EQ(As<IShapeProximity>(point.get())->DistanceTo(line.get(), &pointToLine), S_OK);
    // Exact equality on purpose, unlike the table above: the direct measurement has to give the
    // very double GEOS gives, without a rounding tolerance.
    EXPECT_EQ(lineToPoint, expected) << i;
    EXPECT_EQ(pointToLine, expected) << i;
  }
}

// Unlike the relations, which reset their result to false, a failed distance leaves the caller's
// value untouched. One check of -1 at the end covers the failing calls that were given a place to
// write.
TEST(Proximity, FailuresLeaveTheDistance) {
  auto point = As<IShapeProximity>(MakePoint(1, 1).get());
  auto other = MakePoint(2, 2);
  double distance = -1;
  EXPECT_EQ(point->DistanceTo(nullptr, &distance), E_POINTER);
  EXPECT_EQ(point->DistanceTo(other.get(), nullptr), E_POINTER);
  ole::HeldRef<ForeignGeometry> foreign(ForeignGeometry::Create());
  EXPECT_EQ(point->DistanceTo(foreign.get(), &distance), E_INVALIDARG);
  // An empty point has no distance to anything, so this is E_FAIL, although the relations accept
  // the same empty point and call it disjoint.
  auto emptyPoint = Create<IImportedGeometry>(CLSID_PointGeometry);
  auto flatRing = MakeShape(CLSID_PolygonGeometry, {{{1, 1}, {2, 2}}});
  EXPECT_EQ(point->DistanceTo(emptyPoint.get(), &distance), E_FAIL);
  EXPECT_EQ(point->DistanceTo(flatRing.get(), &distance), E_FAIL);
  EXPECT_EQ(distance, -1);
}

// Coordinates past the magnitude GEOS evaluates: each relation, the distance and the overlays
// answer E_FAIL with error information naming their interface, before GEOS sees the shapes. GEOS
// answers the huge triangle's touches with the point inside it wrongly, and its union of the two
// triangles near 1e154 loses memory, which the leak sanitizer reports when the program ends.
TEST(Relations, CoordinatesBeyondTheEngineRangeAreRefused) {
  // Products of such coordinates leave the range of a double: 1e200 times 1e200 is 1e400, while
  // the largest double is about 1.8e308.
  auto huge = MakeShape(CLSID_PolygonGeometry, {{{-1e200, -1e200}, {3e200, 1e200}, {-1e200, 2e200}, {-1e200, -1e200}}});
  auto first = MakeShape(CLSID_PolygonGeometry, {{{1.3255074843006248e+154, 6.4198467174065632e+153},
                                                  {-2.0372470719373349e+154, -6.0560059119642852e+153},
                                                  {-1.7596492519333799e+154, 2.6655604654770694e+154},
                                                  {1.3255074843006248e+154, 6.4198467174065632e+153}}});
  auto second = MakeShape(CLSID_PolygonGeometry, {{{5.4206016818428612e+153, 3.1605953577358095e+153},
                                                   {-1.022008382988832e+154, -5.9301453151413739e+153},
                                                   {-8.8120844256790022e+153, 9.8775640485071638e+153},
                                                   {5.4206016818428612e+153, 3.1605953577358095e+153}}});
  auto square = MakeBox(0, 0, 10, 10);
  auto inside = MakePoint(1, 1);
  auto hugeEnvelope = MakeEnvelope(0, 0, 1e200, 1e200);
  auto relations = As<IShapeRelations>(huge.get());
  // Returns the code for the table and checks on the way that a refused union hands out no
  // geometry; one handed out all the same is released, so that the failure does not leak too.
  const auto overlay = [](IUnknown* a, IImportedGeometry* b) {
    IImportedGeometry* result = nullptr;
    HRESULT hr = As<IGeometryOverlay>(a)->Union(b, &result);
    EXPECT_EQ(result, nullptr);
    if (result) result->Release();
    return hr;
  };
  // Shared by the relation cases and checked after the loop: the refusals have to turn it to
  // false, while the distance below has to stay at -1.
  VARIANT_BOOL result = VARIANT_TRUE;
  double distance = -1;
  const struct {
    const char* name;
    const IID* failing;
    // The calls are stored and run later in the loop, so that the error information can be cleared
    // right before each one.
    std::function<HRESULT()> call;
  } cases[] = {
      {"touches", &IID_IShapeRelations, [&] { return relations->Touches(inside.get(), &result); }},
      {"within", &IID_IShapeRelations, [&] { return relations->Within(square.get(), &result); }},
      {"disjoint", &IID_IShapeRelations, [&] { return relations->Disjoint(square.get(), &result); }},
      {"within, huge other",
       &IID_IShapeRelations, [&] { return As<IShapeRelations>(square.get())->Within(huge.get(), &result); }},
      {"envelope", &IID_IShapeRelations,
       [&] { return As<IShapeRelations>(square.get())->Overlaps(As<IImportedGeometry>(hugeEnvelope.get()).get(), &result); }},
      {"distance", &IID_IShapeProximity,
       [&] { return As<IShapeProximity>(huge.get())->DistanceTo(square.get(), &distance); }},
      {"union", &IID_IGeometryOverlay, [&] { return overlay(first.get(), second.get()); }},
      {"cut", &IID_IGeometryOverlay,
       [&] {
         IImportedGeometry *left = nullptr, *right = nullptr;
         // The cutter crosses the huge triangle at y = 0 and is itself past the limit; both output
         // pieces have to stay null.
         auto cutter = Line({{{-2e200, 0}, {2e200, 0}}});
         HRESULT hr = As<IGeometryOverlay>(huge.get())->Cut(cutter.get(), &left, &right);
         EXPECT_TRUE(!left && !right);
         return hr;
       }},
  };
  for (const auto& c : cases) {
    // Error information belongs to the thread and outlives a call, so it is cleared first;
    // otherwise a case could pass on what the one before it left.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.call(), E_FAIL) << c.name;
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_OK) << c.name;
    // GetErrorInfo passes its reference to the caller, and this holder releases it, also when the
    // loop goes on early.
    ole::HeldRef<IErrorInfo> held(info);
    if (!info) continue;
    GUID failing{};
    EXPECT_EQ(info->GetGUID(&failing), S_OK);
    EXPECT_EQ(failing, *c.failing) << c.name;
    BSTR description = nullptr;
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_GT(SysStringLen(description), 0u) << c.name;
    SysFreeString(description);
  }
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(distance, -1);

  // Coordinates at the limit are evaluated.
  auto atLimit = MakeBox(0, 0, geometry::kGeosCoordinateLimit, geometry::kGeosCoordinateLimit);
  // The limit itself is still allowed. The square shares two sides with the large box, and
  // Contains permits a shared boundary as long as the interiors meet.
  EXPECT_EQ(As<IShapeRelations>(atLimit.get())->Contains(square.get(), &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(As<IShapeProximity>(atLimit.get())->DistanceTo(square.get(), &distance), S_OK);
  // Has to be written this time: the variable still held the -1 that the refused distance left.
  EXPECT_EQ(distance, 0);
}

}  // namespace
