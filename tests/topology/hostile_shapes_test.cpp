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
#include <tuple>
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
    SetUpTopology([this] {
      return std::vector<std::tuple<LONG, LONG, LONG>>{
          {3, parcelsId_, -1}, {1, parcelsId_, -1}, {19, roadsId_, -1}, {40, roadsId_, -1}, {22, roadsId_, -1}};
    });
  }

  // The topology of the parcels, the roads and the blocks (with everyClass_ the wells and the
  // trails too), with the rules `rules` gives (type, origin class, destination class or -1) once
  // the classes are made; the real dirty-area manager.
  void SetUpTopology(const std::function<std::vector<std::tuple<LONG, LONG, LONG>>()>& rules) {
    manager_.Withdraw();
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    if (everyClass_) {
      trailsId_ = ClassIdOf(MakeClass(u"Trails", kGeometryPolyline).Get());
      MakeTopology({parcelsId_, roadsId_, blocksId_, wellsId_, trailsId_});
    } else {
      MakeTopology({parcelsId_, roadsId_, blocksId_});
    }
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [type, origin, destination] : rules()) {
      ASSERT_EQ(Rules()->AddRule(MakeRule(type, origin, -1, destination).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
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

  bool everyClass_ = false;
  LONG trailsId_ = -1;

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

// 200 parcels stacked on each other, squares of side 10 each moved at random by up to 0.008 in X
// and Y (the tolerance is 0.01), validated under a rule they keep: the validation succeeds and
// leaves them integrated, so that validating them again changes none (their integration used to
// run out of passes, and the validation wrote back what it had reached).
class StackedParcelsTest : public HostileShapesTest {
 protected:
  void SetUp() override {
    SetUpTopology([this] { return std::vector<std::tuple<LONG, LONG, LONG>>{{1, parcelsId_, -1}}; });
  }
};

TEST_F(StackedParcelsTest, ValidateIntoSettledParcels) {
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    const double x = 400 + Uniform(random, -0.008, 0.008), y = 400 + Uniform(random, -0.008, 0.008);
    StoreFeature(Member(parcelsId_).Get(),
                 ShapeOf(kGeometryPolygon, {Closed({{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}})}).Get());
  }
  const char* shapes = "SELECT hex(SHAPE) FROM Parcels ORDER BY OBJECTID";
  const std::vector<std::string> stored = StoredRows(shapes);
  const auto validate = [&] {
    EXPECT_EQ(TheTopology().MarkAreaDirty(Rectangle(390, 390, 420, 420).Get()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedShape> validated;
    return TheTopology().ValidateArea(As<IImportedShape>(sqlite_test::Box(-1000, -1000, 1e7, 1e7)).Get(),
                                      validated.Reset());
  };
  ASSERT_EQ(validate(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> integrated = StoredRows(shapes);
  EXPECT_FALSE(integrated == stored) << "nothing integrated";
  ASSERT_EQ(validate(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> again = StoredRows(shapes);
  ASSERT_EQ(again.size(), integrated.size());
  for (size_t i = 0; i < again.size(); ++i) ASSERT_TRUE(again[i] == integrated[i]) << "parcel " << i + 1 << " moved";
  ExpectReadable();
}

// Shapes whose vertices crowd within the cluster tolerance (0.01) of each other by the hundred, stored
// alone (as a road, a parcel or both, as the families above are) and validated with a few rules of
// their classes: the validation answers as a sound one does, with the errors the shape has.
struct DenseShape {
  const char* name;
  bool road, parcel;  // stored as
  Parts parts;
  // Rule type (on the class its shape fits; rules 7 and 8 from the parcels to the blocks, where one
  // block stands under the comb), errors it finds.
  std::vector<std::pair<LONG, size_t>> errors;
  HRESULT answer = S_OK;
  const char* told = "";  // in the error information of a failure
  // Under every rule type at once (with no limit of errors): the shape also as a trail (a road) or
  // a block (a parcel), with a parcel and a block `across` it (a road) or a road and a trail along
  // its rings (a parcel), and a well at each end of its first and last parts. `errors` then checks
  // some of them.
  bool everyRule = false;
  Points across = {};
};

void PrintTo(const DenseShape& shape, std::ostream* out) { *out << shape.name; }

// A road of `parts` parts `length` long meeting at one point: they share their ends and nothing
// else. Fuzzy, part i starts (`fuzz` (i mod 4), `fuzz` (i mod 3)) off the point instead.
Parts Star(int parts, double length = 10, double fuzz = 0) {
  Parts star;
  for (int i = 0; i < parts; ++i) {
    const double angle = 2 * M_PI * i / parts;
    star.push_back({{250 + fuzz * (i % 4), 250 + fuzz * (i % 3)},
                    {250 + length * std::cos(angle), 250 + length * std::sin(angle)}});
  }
  return star;
}

// A path of `vertices` vertices zig-zagging 5 up and down, 0.004 a step: integrated, its segments lie
// on each other. Closed into a ring, its closing segment crosses every one of them.
Parts ZigZag(int vertices) {
  Points line;
  for (int i = 0; i < vertices; ++i) line.push_back({100 + 0.004 * i, 100 + (i % 2 ? 5 : 0)});
  return {line};
}

// A parcel shaped as a comb of `teeth` teeth `width` wide and 0.004 apart, 4 high on a base 1 high:
// integrated, the gaps close, and teeth no wider than the tolerance fold into spikes.
Parts Comb(int teeth, double width) {
  constexpr double kGap = 0.004;
  Points ring;
  for (int i = 0; i < teeth; ++i) {
    const double left = 300 + i * (width + kGap);
    ring.push_back({left, i == 0 ? 300 : 301});
    ring.push_back({left, 305});
    ring.push_back({left + width, 305});
    ring.push_back({left + width, i + 1 == teeth ? 300 : 301});
  }
  return {Closed(ring)};
}

class DenseShapesTest : public HostileShapesTest, public ::testing::WithParamInterface<DenseShape> {
 protected:
  void SetUp() override {
    everyClass_ = GetParam().everyRule;
    if (everyClass_) maxErrors_ = -1;
    SetUpTopology([this] {
      std::vector<std::tuple<LONG, LONG, LONG>> rules;
      if (GetParam().everyRule) {
        for (const auto& [type, origin, destination] : test_support::kEveryRuleType)
          rules.emplace_back(type, ClassOf(origin, false), destination ? ClassOf(destination, destination == origin) : -1);
        return rules;
      }
      for (const auto& [type, count] : GetParam().errors)
        rules.emplace_back(type, RuleClass(type), type == 7 || type == 8 ? blocksId_ : -1);
      return rules;
    });
  }

  // The class of engine kind `kind`: the roads or the parcels, or the trails or the blocks as the
  // `second` of that kind; the wells.
  LONG ClassOf(int32_t kind, bool second) const {
    if (kind == GK_CLASS_POLYLINE) return second ? trailsId_ : roadsId_;
    return kind == GK_CLASS_POLYGON ? (second ? blocksId_ : parcelsId_) : wellsId_;
  }

  // The features of an every-rule shape beside it (DenseShape::everyRule).
  void StoreCompanions(const DenseShape& shape) {
    const auto store = [&](LONG classId, int32_t type, const Parts& parts) {
      StoreFeature(Member(classId).Get(), ShapeOf(type, parts).Get());
    };
    if (shape.road) {
      store(trailsId_, kGeometryPolyline, shape.parts);
      store(parcelsId_, kGeometryPolygon, {shape.across});
      store(blocksId_, kGeometryPolygon, {shape.across});
    }
    if (shape.parcel) {
      store(blocksId_, kGeometryPolygon, shape.parts);
      store(roadsId_, kGeometryPolyline, shape.parts);
      store(trailsId_, kGeometryPolyline, shape.parts);
    }
    for (const Points* part : {&shape.parts.front(), &shape.parts.back()}) {
      for (const auto& [x, y] : {part->front(), part->back()}) StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(x, y).Get());
    }
  }

  // The class a rule of `type` checks: the parcels for the polygon rules, else the roads.
  LONG RuleClass(LONG type) const { return type == 1 || type == 3 || type == 7 || type == 8 ? parcelsId_ : roadsId_; }

  // The number of errors of rule `type` stored, over the three error tables.
  size_t StoredErrors(LONG type) {
    size_t count = 0;
    for (const char* table : {"PointErrors", "LineErrors", "PolyErrors"})
      count += StoredRows("SELECT ObjectID FROM " + ErrorTableName(table) +
                          " WHERE TopoRuleType = " + std::to_string(type))
                   .size();
    return count;
  }
};

TEST_P(DenseShapesTest, ValidatesAsASoundValidationDoes) {
  const DenseShape& shape = GetParam();
  for (const auto& [stored, classId, type] :
       {std::tuple{shape.road, roadsId_, kGeometryPolyline}, {shape.parcel, parcelsId_, kGeometryPolygon}}) {
    if (stored) StoreFeature(Member(classId).Get(), ShapeOf(type, shape.parts).Get());
  }
  if (shape.everyRule) StoreCompanions(shape);
  else StoreFeature(Member(blocksId_).Get(), Rectangle(299, 299, 306, 306).Get());
  ASSERT_EQ(TheTopology().MarkAreaDirty(DirtyRectangle(ShapeOf(kGeometryPolyline, shape.parts).Get()).Get()), S_OK);
  InterfacePtr<IImportedShape> validated;
  const HRESULT answer =
      TheTopology().ValidateArea(As<IImportedShape>(sqlite_test::Box(-1000, -1000, 1e7, 1e7)).Get(), validated.Reset());
  ASSERT_EQ(answer, shape.answer) << Utf16ToUtf8(PendingError());
  if (answer == S_OK) {
    for (const auto& [type, expected] : shape.errors) EXPECT_EQ(StoredErrors(type), expected) << "rule " << type;
  } else {
    EXPECT_NE(Utf16ToUtf8(PendingError()).find(shape.told), std::string::npos) << Utf16ToUtf8(PendingError());
  }
  ExpectReadable();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DenseShapesTest,
    ::testing::Values(
        // Nothing crosses or touches itself but at the parts' shared ends; 500 parts are not one.
        DenseShape{"StarOf500Parts", true, false, Star(500), {{40, 0}, {44, 1}}},
        // Its parts start within the tolerance of one point rather than at it: they start at one
        // point once integrated, and answer as that star does.
        DenseShape{"FuzzyStarOf1000Parts", true, false, Star(1000, 10, 0.001), {{39, 0}, {40, 0}, {44, 1}}},
        // The same 1.25 long, its outer ends 0.0079 apart: they merge with their neighbours, and parts
        // that come to lie on each other pass the topology's limit of 100 errors, as they do when
        // the parts start at one point.
        DenseShape{"CrowdedFuzzyStarOf1000Parts", true, false, Star(1000, 1.25, 0.001), {{39, 0}, {40, 0}},
                   kTopologyErrorLimitExceeded, "threshold"},
        // It runs up and down the same lines 125 times, past the topology's limit of 100 errors.
        DenseShape{"ZigZagRoad", true, false, ZigZag(500), {{39, 0}}, kTopologyErrorLimitExceeded, "threshold"},
        // The ring's vertices are put on its neighbours' segments and theirs on the next, without
        // end, in the integration's passes; its passes that always end settle it.
        DenseShape{"ZigZagRoadAndParcel", true, true, ZigZag(500), {{3, 0}, {44, 0}}},
        DenseShape{"CombOf200Teeth", false, true, Comb(200, 0.02), {{3, 0}, {1, 0}}},
        // Its teeth fold into spikes, which the rules read as the base they stand on: inside the block,
        // overlapping it once.
        DenseShape{"CombOf200ThinTeeth", false, true, Comb(200, 0.004), {{3, 0}, {1, 0}, {7, 0}, {8, 1}}},
        // Every rule type at once over a fan of 500 parts 5 long, their outer ends 0.063 apart, a
        // square across it: its buffer by the tolerance, and every overlay of it whole, cost the
        // square of its parts (19 s in Release).
        DenseShape{"FanOf500PartsUnderEveryRule", true, false, Star(500, 5), {{44, 1}, {40, 0}, {26, 0}, {42, 498}, {37, 1}},
                   S_OK, "", true, Closed({{247, 247}, {247, 253}, {253, 253}, {253, 247}})},
        // The same of 2000 parts: where the square crosses them they lie 0.0094 apart, merge, and
        // lie on each other from there to the centre (rule 40), and along the square (rule 37).
        DenseShape{"FanOf2000PartsUnderEveryRule", true, false, Star(2000, 5),
                   {{44, 1}, {40, 484}, {26, 0}, {42, 1998}, {37, 16}}, S_OK, "", true,
                   Closed({{247, 247}, {247, 253}, {253, 253}, {253, 247}})},
        DenseShape{"ZigZagUnderEveryRule", true, false, ZigZag(500), {{44, 0}, {26, 0}, {42, 0}}, S_OK, "", true,
                   Closed({{99, 101}, {99, 103}, {103, 103}, {103, 101}})},
        DenseShape{"CombOf200TeethUnderEveryRule", false, true, Comb(200, 0.02), {{3, 0}, {1, 0}, {4, 0}, {38, 0}},
                   S_OK, "", true}),
    [](const ::testing::TestParamInfo<DenseShape>& info) { return std::string(info.param.name); });

}  // namespace hostile_shapes_test
