// The GEOS form of polygons of many rings (geos_bridge.cpp): holes are found by nesting, whatever the
// rings' order and orientation, for rings standing alone and for rings whose envelopes meet; rings
// that cross are read by winding; area, relations and Simplify read them alike.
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

// The rings of `polygon` as vertex cycles: each without its closing vertex, started at its least
// vertex, in the direction it runs; the rings sorted.
std::vector<std::vector<std::pair<double, double>>> RingCycles(IUnknown* polygon) {
  std::vector<std::vector<std::pair<double, double>>> cycles;
  for (const Part& ring : VerticesOf(polygon)) {
    std::vector<std::pair<double, double>> cycle;
    for (const XY& xy : ring) cycle.emplace_back(xy.x, xy.y);
    if (cycle.size() > 1 && cycle.front() == cycle.back()) cycle.pop_back();
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    cycles.push_back(std::move(cycle));
  }
  std::sort(cycles.begin(), cycles.end());
  return cycles;
}

// A polygon of `rings` and its Simplify result, checked to agree: the same area (ISurfaceGeometry),
// the same number of outer rings, and equal as relations see them.
struct Simplified {
  ole::HeldRef<IImportedGeometry> polygon, simple;
};
Simplified SimplifiedPair(const std::vector<Part>& rings) {
  Simplified pair{PolygonOf(rings), PolygonOf(rings)};
  EXPECT_EQ(As<IPolygonShape>(pair.simple.get())->Simplify(), S_OK);
  return pair;
}

int32_t OuterRings(IUnknown* polygon) {
  int32_t count = -1;
  EXPECT_EQ(As<IPolygonShape>(polygon)->ExteriorRingCount(&count), S_OK);
  return count;
}

const Part kShell{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};  // clockwise, area 100

// How rings become a polygon, whatever reads them (area, outer ring count, relations, Simplify):
// rings whose insides overlap count by winding (outer rings clockwise add, holes counter-clockwise
// subtract, a group written the other way round turned round), the rest nest whichever way they run. `valid`: the rings as they stand
// are a valid polygon, which Simplify gives back (each ring as it runs, maybe from another vertex).
TEST(GeosBridge, RingsBecomeOnePolygonWhateverReadsThem) {
  const struct {
    const char* name;
    std::vector<Part> rings;
    double area;
    bool valid;
    int32_t outer, parts;  // after Simplify
  } cases[] = {
      {"hole inside its shell", {kShell, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}}, 84, true, 1, 2},
      {"hole touching its shell at a corner", {kShell, {{0, 0}, {4, 2}, {2, 4}, {0, 0}}}, 94, true, 1, 2},
      {"hole along its shell", {kShell, {{2, 0}, {5, 0}, {5, 4}, {2, 4}, {2, 0}}}, 88, false, 1, 1},
      {"outer rings touching at a point",
       {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}}, 8, true, 2, 2},
      {"outer rings along a side",
       {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, {{2, 0}, {2, 2}, {4, 2}, {4, 0}, {2, 0}}}, 8, false, 1, 1},
      {"outer rings crossing: their union",
       {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}}, 7, false, 1, 1},
      {"outer rings closing a notch between them",
       {{{0, 0}, {0, 10}, {4, 10}, {4, 6}, {6, 6}, {6, 10}, {10, 10}, {10, 0}, {0, 0}}, {{4, 10}, {5, 12}, {6, 10}, {4, 10}}},
       94, true, 2, 2},
      {"clockwise ring along its shell inside it: a hole by nesting", {kShell, {{2, 0}, {2, 4}, {5, 4}, {5, 0}, {2, 0}}}, 88, false, 1, 1},
      {"hole crossing its shell: the shell less the hole", {kShell, {{8, 2}, {12, 2}, {12, 6}, {8, 6}, {8, 2}}}, 92, false, 1, 1},
      {"the same ring twice: an outer ring", {kShell, kShell}, 100, false, 1, 1},
      {"a ring and itself turned round: nothing", {kShell, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}, 0, false, 0, 0},
      {"island in a lake",
       {kShell, {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}, {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}}, 68, true, 2, 3},
      {"hole outside every shell, in its envelope: a shell by nesting",
       {{{0, 0}, {0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}, {0, 0}}, {{6, 6}, {8, 6}, {8, 8}, {6, 8}, {6, 6}}}, 68, false, 2, 2},
      {"reversed: hole inside its shell",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}}}, 84, false, 1, 2},
      {"reversed: hole along its shell",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{2, 0}, {2, 4}, {5, 4}, {5, 0}, {2, 0}}}, 88, false, 1, 1},
      {"reversed: outer rings crossing",
       {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}}, 7, false, 1, 1},
      {"reversed: outer rings closing a notch",
       {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 6}, {4, 6}, {4, 10}, {0, 10}, {0, 0}}, {{4, 10}, {6, 10}, {5, 12}, {4, 10}}},
       94, false, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Simplified pair = SimplifiedPair(c.rings);
    EXPECT_NEAR(AreaOf(pair.polygon.get()), c.area, 1e-9);
    EXPECT_EQ(OuterRings(pair.polygon.get()), c.outer);
    EXPECT_NEAR(AreaOf(pair.simple.get()), c.area, 1e-9);
    EXPECT_EQ(OuterRings(pair.simple.get()), c.outer);
    EXPECT_EQ(VerticesOf(pair.simple.get()).size(), size_t(c.parts));
    EXPECT_EQ(RingCycles(pair.simple.get()) == RingCycles(pair.polygon.get()), c.valid);
    VARIANT_BOOL equal = VARIANT_FALSE;
    ASSERT_EQ(As<IShapeRelations>(pair.polygon.get())->Equals(pair.simple.get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
  }
}

// Random sets of rectangles on an 8 x 8 grid, each running either way from a random corner, read by
// the bridge and by a count over the grid's unit cells: rectangles whose insides overlap with
// neither holding the other, or that are the same, are joined in groups; a cell's count in a group adds 1 for each clockwise rectangle around it and takes 1 for
// each counter-clockwise one (all turned round in a group whose signed areas add up below 0); a cell
// is in when an odd number of groups count it positive. The area, the cells' centres as relations
// place them, and the area after Simplify agree with the count.
TEST(GeosBridge, RectanglesReadAsTheirCellCountSays) {
  struct Rectangle {
    int x0, y0, x1, y1;
    bool clockwise;
    bool Around(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }  // cell (x, y)
  };
  const auto insidesOverlap = [](const Rectangle& a, const Rectangle& b) {
    const auto holds = [](const Rectangle& out, const Rectangle& in) {
      return in.x0 >= out.x0 && in.x1 <= out.x1 && in.y0 >= out.y0 && in.y1 <= out.y1;
    };
    const bool insidesMeet = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    return insidesMeet && holds(a, b) == holds(b, a);
  };
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    std::vector<Rectangle> rectangles(2 + random() % 4);
    std::vector<Part> rings;
    for (Rectangle& r : rectangles) {
      do {
        r.x0 = int(random() % 9), r.x1 = int(random() % 9), r.y0 = int(random() % 9), r.y1 = int(random() % 9);
      } while (r.x0 == r.x1 || r.y0 == r.y1);
      if (r.x0 > r.x1) std::swap(r.x0, r.x1);
      if (r.y0 > r.y1) std::swap(r.y0, r.y1);
      r.clockwise = random() % 2;
      Part ring = Square(0, 0, 1, r.clockwise);
      ring.pop_back();
      for (XY& xy : ring) xy = {double(xy.x == 0 ? r.x0 : r.x1), double(xy.y == 0 ? r.y0 : r.y1)};
      std::rotate(ring.begin(), ring.begin() + random() % 4, ring.end());
      ring.push_back(ring.front());
      rings.push_back(ring);
    }
    // The groups, and each group's signed area.
    const size_t n = rectangles.size();
    std::vector<size_t> group(n);
    for (size_t i = 0; i < n; ++i) group[i] = i;
    for (bool joined = true; joined;) {
      joined = false;
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
          if (group[i] != group[j] && insidesOverlap(rectangles[i], rectangles[j])) {
            group[i] = group[j] = std::min(group[i], group[j]);
            joined = true;
          }
    }
    std::vector<int> net(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const Rectangle& r = rectangles[i];
      net[group[i]] += (r.clockwise ? 1 : -1) * (r.x1 - r.x0) * (r.y1 - r.y0);
    }
    double area = 0;
    Part in, out;
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        std::vector<int> count(n, 0);
        for (size_t i = 0; i < n; ++i)
          if (rectangles[i].Around(x, y)) count[group[i]] += (rectangles[i].clockwise ? 1 : -1) * (net[group[i]] < 0 ? -1 : 1);
        const bool inside = std::count_if(count.begin(), count.end(), [](int c) { return c > 0; }) % 2 == 1;
        area += inside;
        (inside ? in : out).push_back({x + 0.5, y + 0.5});
      }
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Simplified pair = SimplifiedPair(rings);
    EXPECT_NEAR(AreaOf(pair.polygon.get()), area, 1e-9);
    EXPECT_NEAR(AreaOf(pair.simple.get()), area, 1e-9);
    auto relations = As<IShapeRelations>(pair.polygon.get());
    VARIANT_BOOL answer = VARIANT_FALSE;
    if (!in.empty()) {
      ASSERT_EQ(relations->Contains(MakeMultipoint(in).get(), &answer), S_OK);
      EXPECT_EQ(answer, VARIANT_TRUE);
    }
    if (!out.empty()) {
      ASSERT_EQ(relations->Disjoint(MakeMultipoint(out).get(), &answer), S_OK);
      EXPECT_EQ(answer, VARIANT_TRUE);
    }
  }
}

}  // namespace
}  // namespace geometry_test
