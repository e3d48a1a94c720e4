// Spatial searches over shapes with circular arcs, on each provider: whatever road a search takes
// past the general one (a search shape read as its envelope, a stored line decided on its
// coordinates, the prepared search shape and its point locator), it finds exactly the rows whose
// shapes the geometry library relates to the search shape, for search and stored shapes whose
// sides bow inward or outward.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/relations.h"
#include "geometry/shape.h"
#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace spatial_arc_contract {

using sqlite_test::ArcPolygon;
using sqlite_test::ArcShape;
using sqlite_test::As;
using sqlite_test::Box;
using sqlite_test::Ids;
using sqlite_test::Insert;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Spatial;
using test_support::ProviderTest;
using Geometry = InterfacePtr<IImportedGeometry>;
using Parts = std::vector<std::vector<std::pair<double, double>>>;

// The square (0, 0) to (10, 10), clockwise from its lower left corner.
const Parts kSquare = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
// The square whose top side is an arc about (5, 15) bowing inward, lowest at y = 15 - sqrt(50),
// about 7.93: its envelope is the square's, and its ring runs through the square's corners alone.
Geometry BittenSquare() { return ArcPolygon(kSquare, {{1, true, 5, 15}}); }

Geometry Line(const Parts& parts, const std::vector<geometry::ShapeArc>& arcs = {}) {
  return ArcShape(kGeometryPolyline, parts, arcs);
}

class SpatialArcContractTest : public ProviderTest {
 protected:
  // A new table `name` of `type` holding `shapes` in order (object IDs from 1), written in one
  // transaction.
  InterfacePtr<IRowTable> Stored(const char16_t* name, LONG type, const std::vector<Geometry>& shapes) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace_)
                  ->CreateTable(BString(name), sqlite_test::ShapeFields(type).Get(), nullptr, nullptr, nullptr,
                                table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    EXPECT_EQ(transactions->StartTransaction(), S_OK);
    for (const Geometry& shape : shapes) Insert(table.Get(), {Variant(), Variant(shape.Get())});
    EXPECT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    return table;
  }

  static LONG Count(IRowTable* table, IRowFilter* filter) {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(filter, &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }
};

// The general road: whether `relation` (a spatial filter's code) holds of `search` to `stored`, as
// the geometry library's relational tests answer it.
bool Relates(IImportedGeometry* search, LONG relation, IImportedGeometry* stored) {
  auto relations = As<IShapeRelations>(search);
  VARIANT_BOOL holds = VARIANT_FALSE;
  HRESULT hr = E_INVALIDARG;
  switch (relation) {
    case 1:
      hr = relations->Disjoint(stored, &holds);
      holds = holds == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    case 4: hr = relations->Touches(stored, &holds); break;
    case 5: hr = relations->Overlaps(stored, &holds); break;
    case 6: hr = relations->Crosses(stored, &holds); break;
    case 7: hr = relations->Within(stored, &holds); break;
    case 8: hr = relations->Contains(stored, &holds); break;
  }
  EXPECT_EQ(hr, S_OK) << relation;
  return holds == VARIANT_TRUE;
}

// The user's case: the square bitten by an arc is searched as its shape, not as its envelope.
// Points and lines in the bite the arc cuts out do not meet it; a line reaching below the arc does.
// The same shape with a sixth vertex on its left side answered right all along.
TEST_P(SpatialArcContractTest, ASquareBittenByAnArcMeetsNothingInTheBite) {
  auto points = Stored(u"Poles", kGeometryPoint, {Point(0.25, 9.85), Point(0.45, 9.65), Point(5, 9), Point(5, 5)});
  auto lines = Stored(u"Wires", kGeometryPolyline,
                      {Line({{{2, 9.5}, {8, 9.5}}}), Line({{{4, 9.8}, {6, 9.9}}}), Line({{{5, 9.5}, {5, 11}}}),
                       Line({{{5, 9.5}, {5, 7}}})});
  const Geometry searches[] = {BittenSquare(),
                               ArcPolygon({{{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, {{2, true, 5, 15}})};
  for (const Geometry& search : searches) {
    EXPECT_EQ(Ids(points.Get(), Spatial(search.Get(), 1).Get()), std::vector<LONG>{4});
    EXPECT_EQ(Count(points.Get(), Spatial(search.Get(), 1).Get()), 1);
    EXPECT_EQ(Ids(lines.Get(), Spatial(search.Get(), 1).Get()), std::vector<LONG>{4});
    EXPECT_EQ(Count(lines.Get(), Spatial(search.Get(), 1).Get()), 1);
  }
}

// Every search shape against every stored shape, by every relation the search tests itself: the
// rows found and counted are those the geometry library relates. Search shapes: the bitten square
// and one bitten on all four sides (envelopes of the square, rings through its corners alone), one
// bulging outward, a disc, the square as an envelope and as a polygon (their roads past the general
// one meeting stored arcs), a line with an arc, a point. Stored: a grid of points over the square
// and beyond; straight lines and lines with arcs in the bite, across it, along the arc and bulging
// into the square from outside; polygons with arcs and holes likewise.
TEST_P(SpatialArcContractTest, SearchesFindWhatTheGeometryLibraryRelates) {
  const Geometry bitten = BittenSquare();
  const std::pair<const char*, Geometry> searches[] = {
      {"bitten square", bitten},
      {"square bitten on every side",
       ArcPolygon(kSquare, {{0, true, -12, 5}, {1, true, 5, 22}, {2, true, 22, 5}, {3, true, 5, -12}})},
      {"bulging square", ArcPolygon(kSquare, {{1, false, 5, 5}})},
      {"disc", ArcPolygon({{{5, 10}, {5, 10}}}, {{0, false, 5, 5}})},
      {"envelope", Box(0, 0, 10, 10)},
      {"square", ArcPolygon(kSquare, {})},
      {"line with an arc", Line({{{-1, 9.5}, {11, 9.5}}}, {{0, true, 5, 20}})},
      {"point in the bite", Point(5, 9)},
  };
  // A grid of points; the general road places each one as the true arc does, but for the points
  // nearer to the arc than the straight runs GEOS is given for it (a ten-thousandth of its radius).
  std::vector<Geometry> points;
  for (int y = -2; y <= 42; ++y)
    for (int x = -2; x <= 42; ++x) {
      const double px = x / 4.0, py = y / 4.0, beyondArc = std::hypot(px - 5, py - 15) - std::sqrt(50.0);
      points.push_back(Point(px, py));
      if (std::fabs(beyondArc) > 1e-3) {
        const bool inside = px >= 0 && px <= 10 && py >= 0 && py <= 10 && beyondArc > 0;
        EXPECT_EQ(Relates(bitten.Get(), 1, points.back().Get()), inside) << px << " " << py;
      }
    }
  for (const auto& [x, y] : {std::pair{0.25, 9.85}, {0.45, 9.65}, {5, 15 - 7.0710678118654755}})
    points.push_back(Point(x, y));
  const std::vector<Geometry> lines = {
      Line({{{2, 9.5}, {8, 9.5}}}),
      Line({{{4, 9.8}, {6, 9.9}}}),
      Line({{{5, 9.5}, {5, 11}}}),
      Line({{{5, 9.5}, {5, 7}}}),
      Line({{{-1, 5}, {11, 5}}}),
      Line({{{0, 10}, {10, 10}}}),                             // the bitten square's chord
      Line({{{11, 11}, {12, 12}}}),
      Line({{{2, 9.9}, {8, 9.9}}}, {{0, true, 5, 20}}),        // bowing down, lowest at 9.46: in the bite
      Line({{{2, 9.9}, {8, 9.9}}}, {{0, true, 5, 11}}),        // lowest at 7.80: across the arc
      Line({{{-1, 2}, {-1, 8}}}, {{0, true, -2.25, 5}}),       // ends outside, bulging in to x = 1
      Line({{{3, 9.6}, {7, 9.6}}, {{20, 20}, {21, 21}}}),      // two parts, neither meeting
      Line({{{0, 10}, {10, 10}}}, {{0, true, 5, 15}}),         // the bitten square's arc itself
  };
  const std::vector<Geometry> areas = {
      ArcPolygon({{{4.5, 9.2}, {4.5, 9.8}, {5.5, 9.8}, {5.5, 9.2}, {4.5, 9.2}}}, {}),  // in the bite
      ArcPolygon({{{5, 9.5}, {5, 9.5}}}, {{0, false, 5, 9}}),                          // a disc in the bite
      ArcPolygon({{{4, 7}, {4, 9}, {6, 9}, {6, 7}, {4, 7}}}, {}),                      // across the arc
      ArcPolygon({{{-1, 2}, {-1, 8}, {-1, 2}}}, {{1, false, -2.25, 5}}),               // bulging in to x = 1
      BittenSquare(),
      ArcPolygon({{{20, 20}, {20, 21}, {21, 21}, {21, 20}, {20, 20}}}, {}),
      ArcPolygon(kSquare, {{0, true, -12, 5}, {1, true, 5, 22}, {2, true, 22, 5}, {3, true, 5, -12}}),
      ArcPolygon({{{-2, -2}, {-2, 12}, {12, 12}, {12, -2}, {-2, -2}}, {{5, 8}, {5, 8}}}, {{5, true, 5, 5}}),
  };
  struct Table {
    const char16_t* name;
    LONG type;
    const std::vector<Geometry>& shapes;
    std::vector<LONG> relations;
  };
  const Table tables[] = {{u"Poles", kGeometryPoint, points, {1, 4, 8}},
                          {u"Wires", kGeometryPolyline, lines, {1, 4, 5, 6, 7, 8}},
                          {u"Lots", kGeometryPolygon, areas, {1, 4, 5, 6, 7, 8}}};
  for (const Table& t : tables) {
    auto table = Stored(t.name, t.type, t.shapes);
    for (const auto& [name, search] : searches)
      for (const LONG relation : t.relations) {
        std::vector<LONG> expected;
        for (size_t i = 0; i < t.shapes.size(); ++i)
          if (Relates(search.Get(), relation, t.shapes[i].Get())) expected.push_back(LONG(i) + 1);
        SCOPED_TRACE(std::string(name) + " / " + Utf16ToUtf8(t.name) + " / relation " + std::to_string(relation));
        EXPECT_EQ(Ids(table.Get(), Spatial(search.Get(), relation).Get()), expected);
        EXPECT_EQ(Count(table.Get(), Spatial(search.Get(), relation).Get()), LONG(expected.size()));
      }
  }
}

KESTRUM_FOR_EACH_PROVIDER(SpatialArcContractTest);

}  // namespace spatial_arc_contract
