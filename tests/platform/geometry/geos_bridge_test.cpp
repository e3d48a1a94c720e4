// The GEOS form of polygons of many rings (geos_bridge.cpp): holes are found by nesting, whatever the
// rings' order and orientation, for rings standing alone and for rings whose envelopes meet.
#include <algorithm>
#include <random>
#include <vector>

#include "geometry/overlay.h"
#include "geometry/relations.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace {

// The kinds of cell a layout is made of.
enum CellKind { kEmpty, kSquare, kSquareWithHole, kHoleWithIsland, kCornerPair, kNotchAndSquare, kCellKinds };

// Rings of a polygon with their expected area and points inside and outside its region.
struct Layout {
  std::vector<Part> rings;
  double area = 0;
  std::vector<XY> inside, outside;
};

// A square ring from (x, y), `side` long, in either direction.
Part Square(double x, double y, double side, bool clockwise) {
  Part ring{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
  if (!clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

// Adds the rings of a cell of `kind` at (x, y), 10 units a side.
void AddCell(Layout& layout, CellKind kind, double x, double y, std::mt19937& random) {
  auto ring = [&](Part part) { layout.rings.push_back(std::move(part)); };
  const bool cw = random() % 2 == 0;
  switch (kind) {
    case kSquare:  // stands alone
      ring(Square(x + 1, y + 1, 6, cw));
      layout.area += 36;
      layout.inside.push_back({x + 4, y + 4});
      break;
    case kSquareWithHole:
      ring(Square(x + 1, y + 1, 8, cw));
      ring(Square(x + 3, y + 3, 4, !cw));
      layout.area += 64 - 16;
      layout.inside.push_back({x + 2, y + 2});
      layout.outside.push_back({x + 5, y + 5});
      break;
    case kHoleWithIsland:
      ring(Square(x + 1, y + 1, 8, cw));
      ring(Square(x + 2, y + 2, 6, cw));
      ring(Square(x + 4, y + 4, 2, cw));
      layout.area += 64 - 36 + 4;
      layout.inside.insert(layout.inside.end(), {{x + 1.5, y + 1.5}, {x + 5, y + 5}});
      layout.outside.push_back({x + 3, y + 3});
      break;
    case kCornerPair:  // two shells whose envelopes touch at a corner
      ring(Square(x + 1, y + 1, 3, cw));
      ring(Square(x + 4, y + 4, 3, !cw));
      layout.area += 18;
      layout.inside.insert(layout.inside.end(), {{x + 2.5, y + 2.5}, {x + 5.5, y + 5.5}});
      layout.outside.push_back({x + 2.5, y + 5.5});
      break;
    case kNotchAndSquare:  // a square inside the envelope of an L-shaped shell, not inside the shell
      ring({{x + 1, y + 1}, {x + 1, y + 7}, {x + 3, y + 7}, {x + 3, y + 3}, {x + 7, y + 3}, {x + 7, y + 1}, {x + 1, y + 1}});
      ring(Square(x + 4, y + 4, 2, cw));
      layout.area += 20 + 4;
      layout.inside.insert(layout.inside.end(), {{x + 2, y + 6}, {x + 5, y + 5}});
      layout.outside.push_back({x + 3.5, y + 3.5});
      break;
    default:
      layout.outside.push_back({x + 5, y + 5});
  }
}

// A grid of 8 x 8 cells, each of a kind `pick` draws; the rings shuffled (fixed seed).
template <class Pick>
Layout Grid(Pick pick) {
  std::mt19937 random(52);
  Layout layout;
  layout.outside.push_back({-5, -5});
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) AddCell(layout, pick(random), column * 10.0, row * 10.0, random);
  std::shuffle(layout.rings.begin(), layout.rings.end(), random);
  return layout;
}

ole::HeldRef<IImportedGeometry> PolygonOf(const std::vector<Part>& rings) {
  auto polygon = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  for (const Part& part : rings) {
    auto single = Create<IImportedGeometry>(CLSID_PolygonGeometry);
    for (const XY& xy : part)
      EXPECT_EQ(As<IPointSequence>(single.get())->AddPoint(As<IPointCoords>(MakePoint(xy.x, xy.y).get()).get()), S_OK);
    EXPECT_EQ(As<IGeometryParts>(polygon.get())->AddPart(single.get()), S_OK);
  }
  return polygon;
}

TEST(GeosBridge, PolygonsOfManyRingsNestByContainment) {
  const struct {
    const char* name;
    Layout layout;
  } cases[] = {
      {"every kind of cell", Grid([](std::mt19937& r) { return CellKind(r() % kCellKinds); })},
      {"squares standing alone", Grid([](std::mt19937&) { return kSquare; })},
      {"nested rings only", Grid([](std::mt19937& r) { return r() % 2 ? kHoleWithIsland : kSquareWithHole; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto polygon = PolygonOf(c.layout.rings);
    // The union with a unit square far away is GEOS's reading of the rings, written back.
    IImportedGeometry* joined = nullptr;
    ASSERT_EQ(As<IGeometryOverlay>(polygon.get())->Union(MakeBox(500, 500, 501, 501).get(), &joined), S_OK);
    ole::HeldRef<IImportedGeometry> held(joined);
    EXPECT_NEAR(AreaOf(joined), c.layout.area + 1, 1e-9);
    // Every inside point in the region, every outside point off it.
    auto relations = As<IShapeRelations>(polygon.get());
    VARIANT_BOOL contains = VARIANT_FALSE, disjoint = VARIANT_FALSE;
    ASSERT_EQ(relations->Contains(MakeMultipoint(c.layout.inside).get(), &contains), S_OK);
    EXPECT_EQ(contains, VARIANT_TRUE);
    ASSERT_EQ(relations->Disjoint(MakeMultipoint(c.layout.outside).get(), &disjoint), S_OK);
    EXPECT_EQ(disjoint, VARIANT_TRUE);
  }
}

// A polygon whose ring crosses itself, as a stored shape may be, is related and overlaid as the
// simple polygon it makes: the bow-tie below is two triangles meeting at (5, 5).
TEST(GeosBridge, ARingCrossingItselfIsReadAsItsSimpleForm) {
  auto bowTie = PolygonOf({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}});
  // A triangle inside the left one, a box across the crossing and the two triangles.
  auto triangle = PolygonOf({{{0, 0}, {0, 10}, {4, 5}, {0, 0}}});
  auto across = MakeBox(4, 0, 6, 10);
  auto simple = PolygonOf({{{5, 5}, {0, 0}, {0, 10}, {5, 5}}, {{5, 5}, {10, 10}, {10, 0}, {5, 5}}});
  for (IImportedGeometry* other : {triangle.get(), across.get(), simple.get()}) {
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(As<IShapeRelations>(bowTie.get())->Disjoint(other, &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(As<IShapeRelations>(other)->Disjoint(bowTie.get(), &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
  }
  VARIANT_BOOL within = VARIANT_FALSE;
  EXPECT_EQ(As<IShapeRelations>(triangle.get())->Within(bowTie.get(), &within), S_OK);
  EXPECT_EQ(within, VARIANT_TRUE);
  IImportedGeometry* inside = nullptr;
  ASSERT_EQ(As<IGeometryOverlay>(bowTie.get())->Intersect(MakeBox(-1, -1, 11, 5).get(), kDimension2, &inside), S_OK);
  ole::HeldRef<IImportedGeometry> held(inside);
  EXPECT_NEAR(AreaOf(inside), 25, 1e-9);  // the lower halves of both triangles
}

// The same beside other rings: a bow tie (two triangles of area 1 meeting at (1, 1)) and a square
// of area 4 far from it. The bow tie's crossing is a node of the area built of the rings, so both
// triangles stay, in relations, overlays and Simplify.
TEST(GeosBridge, ARingCrossingItselfAmongOtherRingsKeepsItsArea) {
  auto polygon = PolygonOf({{{10, 0}, {10, 2}, {12, 2}, {12, 0}, {10, 0}}, {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}});
  VARIANT_BOOL contains = VARIANT_FALSE;
  ASSERT_EQ(As<IShapeRelations>(polygon.get())->Contains(MakePoint(1.5, 1).get(), &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_TRUE);
  IImportedGeometry* joined = nullptr;
  ASSERT_EQ(As<IGeometryOverlay>(polygon.get())->Union(MakeBox(500, 500, 501, 501).get(), &joined), S_OK);
  ole::HeldRef<IImportedGeometry> held(joined);
  EXPECT_NEAR(AreaOf(joined), 6 + 1, 1e-9);
  ASSERT_EQ(As<IPolygonShape>(polygon.get())->Simplify(), S_OK);
  EXPECT_NEAR(AreaOf(polygon.get()), 6, 1e-9);
}

}  // namespace
}  // namespace geometry_test
