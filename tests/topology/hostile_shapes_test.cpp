// Hostile shapes in a topology's members: self-crossing and bow-tie rings, zero-area and
// zero-length parts, spikes, doubled vertices, coordinates at and past the domain and the limits a
// shape takes, thousands of vertices, empty shapes. Seeded generators draw each family; every shape is
// stored as a parcel and as a road (either store may be refused), validated with the real engine and
// the real dirty-area manager, and built into the topology graph. Each step may answer an error,
// none may crash or run without end, and the file reopens with its features, errors and dirty areas
// readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph_element_helpers.h"
#include "test_support/engine_harness.h"
#include "topology/topology_graph.h"
#include "topology_rules_fixture.h"

namespace hostile_shapes_test {

using namespace topology_test;

using Points = std::vector<std::pair<double, double>>;
using Parts = std::vector<Points>;

// A shape of `type` (polygon or polyline) of `parts`, imported from its shape buffer as it is, with
// nothing simplified.
InterfacePtr<IImportedGeometry> ShapeOf(int32_t type, const Parts& parts) {
  geometry::Shape shape(type);
  for (const Points& part : parts) {
    shape.parts.push_back(int32_t(shape.points.size()));
    for (const auto& [x, y] : part) shape.points.push_back(geometry::MakeVertex(x, y));
  }
  const std::vector<uint8_t> buffer = test_support::ShapeBufferOf(shape);
  auto made = Create<IImportedGeometry>(type == kGeometryPolygon ? CLSID_PolygonGeometry : CLSID_LineGeometry);
  As<IShapeBuffer>(made)->Import(buffer.data(), int32_t(buffer.size()));
  return made;
}

Points Closed(Points ring) {
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

// The families: each draws the parts of one shape from `random`, about (x, y) in the domain.
using Family = std::function<Parts(std::mt19937&, double x, double y)>;

double Uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

Parts BowTie(std::mt19937& random, double x, double y) {
  const double w = Uniform(random, 0.001, 20), h = Uniform(random, 0.001, 20);
  if (random() % 2) return {Closed({{x, y}, {x + w, y + h}, {x + w, y}, {x, y + h}})};
  Points star;  // a ring crossing itself many times
  const int n = 5 + int(random() % 12);
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * double(i * (n / 2)) / n;
    star.push_back({x + w * std::cos(angle), y + h * std::sin(angle)});
  }
  return {Closed(star)};
}

Parts Degenerate(std::mt19937& random, double x, double y) {
  const double d = Uniform(random, 0, 10);
  switch (random() % 4) {
    case 0: return {Closed({{x, y}, {x + d, y}, {x + 2 * d, y}})};  // zero area
    case 1: return {Closed({{x, y}, {x, y}, {x, y}})};              // one point
    case 2: return {{{x, y}, {x, y}}};                               // zero length
    default: return {Closed({{x, y}, {x + d, y}, {x + d, y + d}}), {{x, y}, {x, y}}};
  }
}

Parts Spiky(std::mt19937& random, double x, double y) {
  const double w = Uniform(random, 0.01, 10), reach = Uniform(random, 0, 1000);
  Points ring = {{x, y}, {x + w, y}, {x + w / 2, y + reach}, {x + w, y}, {x + w, y + w}, {x, y + w}};
  if (random() % 2) ring.insert(ring.begin() + 1, {x + w / 2, y - reach});
  return {Closed(ring)};
}

Parts Doubled(std::mt19937& random, double x, double y) {
  const double w = Uniform(random, 0.0001, 10);
  Points ring;
  for (const auto& corner : Points{{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}})
    for (unsigned k = 1 + random() % 4; k > 0; --k) ring.push_back(corner);
  return {Closed(ring), Closed(ring)};  // and the whole ring twice
}

Parts NearLimits(std::mt19937& random, double, double) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  const double values[] = {-1000, -1000.0001, 9e15, 1e16, 1e300, -1e300, kHuge, -kHuge,
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(), 2e9};
  auto pick = [&] { return values[random() % std::size(values)]; };
  const double x = pick(), y = pick(), w = random() % 2 ? 1 : pick();
  return {Closed({{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}})};
}

Parts Outside(std::mt19937& random, double, double) {
  const double x = Uniform(random, -1e6, -1001), y = Uniform(random, -1e6, 1e6), w = Uniform(random, 1, 5000);
  return {Closed({{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}})};
}

Parts Empty(std::mt19937& random, double, double) {
  if (random() % 2) return {};
  return {{}, {}};
}

// A ring of thousands of vertices: a fine zigzag around a circle, whose segments' envelopes overlap
// by the dozen. (Twenty thousand take about 45 s to validate in the sanitizer build, and answer that
// the errors exceed their limit once the tolerance merges the zigzag's vertices.)
Parts ManyVertices(std::mt19937& random, double x, double y) {
  const int n = 2000 + int(random() % 100);
  Points ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * i / n, r = 10 + (i % 2 ? 0.5 : 0);
    ring.push_back({x + r * std::cos(angle), y + r * std::sin(angle)});
  }
  return {Closed(ring)};
}

class HostileShapesTest : public TopologyRulesTest {
 protected:
  void SetUp() override {
    manager_.Withdraw();  // the real dirty-area manager
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    MakeTopology({parcelsId_, roadsId_});
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [type, origin] : {std::pair{3L, parcelsId_}, {1L, parcelsId_}, {19L, roadsId_},
                                       {40L, roadsId_}, {22L, roadsId_}})
      ASSERT_EQ(Rules()->AddRule(MakeRule(type, origin).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Stores `parts` as a parcel and as a road, each as far as the class lets it; validates the
  // topology's whole domain and builds the graph over it.
  void Feed(const Parts& parts) {
    for (const auto& [classId, type] : {std::pair{parcelsId_, kGeometryPolygon}, {roadsId_, kGeometryPolyline}}) {
      InterfacePtr<IFeatureRow> feature;
      ASSERT_EQ(Member(classId)->CreateFeature(feature.Reset()), S_OK);
      if (SUCCEEDED(feature->SetShape(ShapeOf(type, parts).Get()))) As<IStoredRow>(feature)->Store();
    }
    auto polygon = ShapeOf(kGeometryPolygon, parts);
    TheTopology().MarkAreaDirty(polygon.Get());  // the shape itself as a dirty area, as far as it goes
    TheTopology().MarkAreaDirty(DirtyRectangle(polygon.Get()).Get());
    auto whole = As<IImportedShape>(sqlite_test::Box(-1000, -1000, 1e7, 1e7));
    InterfacePtr<IImportedShape> validated;
    TheTopology().ValidateArea(whole.Get(), validated.Reset());
    InterfacePtr<IUnknown> graph;
    ASSERT_EQ(TheTopology().GetTopologyGraph(graph.Reset()), S_OK);
    static_cast<TopologyGraph*>(As<IGraphCache>(graph).Get())->BuildCache(whole.Get(), VARIANT_FALSE);
    SetErrorInfo(0, nullptr);
  }

  // The rectangle around `shape` within the validated area, a tolerance wider; the whole area when
  // its extent is not finite.
  static InterfacePtr<IImportedGeometry> DirtyRectangle(IImportedGeometry* shape) {
    WKSEnvelope extent{};
    shape->QueryWKSEnvelope(&extent);
    const double bounds[] = {extent.XMin, extent.YMin, extent.XMax, extent.YMax};
    if (!std::all_of(std::begin(bounds), std::end(bounds), [](double v) { return std::isfinite(v); }) ||
        extent.XMin > extent.XMax)
      return Rectangle(-1000, -1000, 1e7, 1e7);
    auto within = [](double v) { return std::clamp(v, -1000.0, 1e7); };
    return Rectangle(within(extent.XMin - 0.01), within(extent.YMin - 0.01), within(extent.XMax + 0.01),
                     within(extent.YMax + 0.01));
  }

  // Reopens the file and reads back the members' features, the error tables and the dirty areas.
  void ExpectReadable() {
    Reopen();
    ASSERT_FALSE(HasFatalFailure());
    for (const LONG classId : {parcelsId_, roadsId_}) ExpectAllRowsRead(As<IRowTable>(Member(classId)).Get());
    for (const char16_t* errors : {u"PointErrors", u"LineErrors", u"PolyErrors"})
      ExpectAllRowsRead(ErrorTable(errors).Get());
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(TheTopology().AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  }

  static void ExpectAllRowsRead(IRowTable* table) {
    ASSERT_TRUE(table);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    HRESULT hr = S_OK;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      Variant shape;
      LONG position = -1;
      if (table->FindField(BString(u"SHAPE"), &position) == S_OK && position >= 0) row->GetValue(position, &shape);
    }
    EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
  }
};

TEST_F(HostileShapesTest, EachFamilyAnswersAndLeavesTheFileReadable) {
  const struct {
    const char* name;
    Family draw;
    int count;
  } families[] = {
      {"bow-tie and self-crossing rings", BowTie, 6},
      {"zero-area and zero-length parts", Degenerate, 6},
      {"spikes", Spiky, 4},
      {"doubled vertices", Doubled, 4},
      {"coordinates near the limits", NearLimits, 8},
      {"outside the domain", Outside, 3},
      {"empty shapes", Empty, 2},
      {"thousands of vertices", ManyVertices, 1},
  };
  std::mt19937 random(72);
  for (const auto& family : families) {
    SCOPED_TRACE(family.name);
    for (int i = 0; i < family.count; ++i) {
      Feed(family.draw(random, Uniform(random, 0, 500), Uniform(random, 0, 500)));
      if (HasFatalFailure()) return;
    }
    ExpectReadable();
    if (HasFatalFailure()) return;
  }
}

// A polygon handed in as a dirty area that the overlay cannot take as it is (too few vertices, a
// ring crossing itself, no area) is recorded so that the dirty areas still read, and validate.
TEST_F(HostileShapesTest, HostileDirtyAreasLeaveTheDirtyAreasReadable) {
  const Parts cases[] = {
      {{{0, 0}, {0, 0}}},
      {{{0, 0}, {10, 10}}},
      {Closed({{0, 0}, {10, 10}, {10, 0}, {0, 10}})},
      {Closed({{0, 0}, {10, 0}, {20, 0}})},
      {Closed({{0, 0}, {10, 0}, {5, 500}, {10, 0}, {10, 10}, {0, 10}}), {{3, 3}, {4, 4}}},
  };
  for (const Parts& parts : cases) {
    SCOPED_TRACE(parts.front().size());
    EXPECT_EQ(TheTopology().MarkAreaDirty(ShapeOf(kGeometryPolygon, parts).Get()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(TheTopology().AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedShape> validated;
    EXPECT_EQ(TheTopology().ValidateArea(As<IImportedShape>(sqlite_test::Box(-100, -100, 600, 600)).Get(),
                                         validated.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
}

}  // namespace hostile_shapes_test
