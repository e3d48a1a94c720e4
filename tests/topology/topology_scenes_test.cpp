// Users' topologies that once validated wrongly or too slowly (scenes/, format in its README), each
// loaded into a topology on a file as its user stored it and validated over its whole extent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/shape_codec.h"
#include "test_support/geos_road.h"
#include "test_support/topology_scene.h"
#include "topology_fixture.h"

namespace topology_test {
namespace {

using test_support::GeosRoad;
using test_support::TopologyScene;

// One stored topology error: its rule type, origin and destination (class name and feature ID; an
// empty class name where the error has none), and its shape's parts.
struct SceneError {
  LONG ruleType = 0;
  std::string origin, destination;
  LONG originId = 0, destinationId = 0;
  bool exception = false;
  std::vector<TopologyScene::Part> parts;
};

class TopologySceneTest : public sqlite_test::SqliteTest {
 protected:
  void TearDown() override {
    topology_ = nullptr;
    classes_.clear();
    dataset_ = nullptr;
  }

  // Reads scenes/`file` and stores it: a feature dataset on the scene's spatial reference, its five
  // classes, a topology of them at the scene's tolerance (no limit of errors) and ranks, its rules,
  // then its features one insert each.
  void Load(const char* file) {
    scene_ = test_support::ReadTopologyScene(std::string(KESTRUM_TOPOLOGY_SCENES) + "/" + file);
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(scene_.x0 - scene_.span,
                                                                            scene_.y0 - scene_.span, scene_.units),
              S_OK);
    CreateFeatureDataset(u"Scene", reference.Get());
    dataset_ = OpenDataset(u"Scene");
    ASSERT_TRUE(dataset_);
    for (const auto& [name, kind] : TopologyScene::kClasses) {
      classes_[name] = MakeFeatureClass(dataset_.Get(), Wide(name).c_str(), kind);
      ASSERT_TRUE(classes_[name]);
    }
    ASSERT_EQ(As<IDatasetTopologies>(dataset_)->CreateTopologyInDataset(BString(u"Scene_Topology"), scene_.tolerance,
                                                                        -1, nullptr, topology_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (const auto& [name, kind] : TopologyScene::kClasses) {
      ASSERT_EQ(topology_->AddClass(classes_[name].Get(), 5, scene_.ranks.at(name), 1, VARIANT_FALSE), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    for (const TopologyScene::Rule& rule : scene_.rules) AddRule(rule);
    for (const TopologyScene::Feature& feature : scene_.features) Store(feature);
  }

  // Validates the scene's whole extent.
  HRESULT ValidateWhole() {
    const double left = scene_.x0 - scene_.span, bottom = scene_.y0 - scene_.span;
    auto extent = As<IImportedShape>(
        sqlite_test::Box(left, bottom, scene_.x0 + scene_.span, scene_.y0 + scene_.span));
    InterfacePtr<IImportedShape> validated;
    return topology_->ValidateArea(extent.Get(), validated.Reset());
  }

  // The stored errors of rule type `ruleType`, over the three error tables, in table and ID order.
  std::vector<SceneError> Errors(LONG ruleType) {
    std::vector<SceneError> errors;
    LONG topologyId = 0;
    EXPECT_EQ(topology_->TopologyID(&topologyId), S_OK);
    for (const char* kind : {"PointErrors", "LineErrors", "PolyErrors"}) {
      const std::string table = "T_" + std::to_string(topologyId) + "_" + kind;
      InterfacePtr<IGeometryClass> opened;
      EXPECT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(Wide(table).c_str()),
                                                                           opened.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      if (opened) ReadErrors(As<IRowTable>(opened).Get(), ruleType, errors);
    }
    return errors;
  }

  // The parts of feature `id` of class `className` as stored.
  std::vector<TopologyScene::Part> StoredParts(const std::string& className, LONG id) {
    InterfacePtr<IFeatureRow> row;
    EXPECT_EQ(classes_.at(className)->GetFeature(id, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedGeometry> shape;
    if (!row || row->Shape(shape.Reset()) != S_OK || !shape) return {};
    return PartsOf(As<IShapeBuffer>(shape).Get());
  }

  // The parts of every feature of class `className` as stored, the features in ID order.
  std::vector<TopologyScene::Part> StoredClassParts(const std::string& className) {
    std::vector<TopologyScene::Part> parts;
    LONG count = 0;
    for (const TopologyScene::Feature& feature : scene_.features) count += feature.className == className;
    for (LONG id = 1; id <= count; ++id)
      for (TopologyScene::Part& part : StoredParts(className, id)) parts.push_back(std::move(part));
    return parts;
  }

  // As many lines of `found` as of `expected` lie within `within` (both ways) of each line of
  // `expected` (one, unless two features' errors run along the same line), and there are as many of
  // each.
  static void ExpectSameLines(GeosRoad& geos, const std::vector<TopologyScene::Part>& found,
                              const std::vector<TopologyScene::Part>& expected, double within) {
    EXPECT_EQ(found.size(), expected.size());
    for (const TopologyScene::Part& line : expected) {
      const auto near = [&](const std::vector<TopologyScene::Part>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const TopologyScene::Part& got) { return geos.Apart({got}, {line}) <= within; });
      };
      EXPECT_EQ(near(found), near(expected))
          << "the line of " << line.size() << " vertices from " << line[0].first << " " << line[0].second;
    }
  }

  // The shape kind of class `className`.
  static int32_t KindOf(const std::string& className) {
    for (const auto& [name, kind] : TopologyScene::kClasses)
      if (className == name) return kind;
    ADD_FAILURE() << "no class " << className;
    return 0;
  }

  TopologyScene scene_;
  InterfacePtr<IFeatureDataset> dataset_;
  InterfacePtr<ITopologyDataset> topology_;
  std::map<std::string, InterfacePtr<IGeometryClass>> classes_;

 private:
  void AddRule(const TopologyScene::Rule& rule) {
    auto made = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    ASSERT_EQ(made->SetTopologyRuleType(rule.type), S_OK);
    ASSERT_EQ(made->SetOriginClassID(ClassIdOf(rule.origin)), S_OK);
    ASSERT_EQ(made->SetAllOriginSubtypes(VARIANT_TRUE), S_OK);
    if (!rule.destination.empty()) {
      ASSERT_EQ(made->SetDestinationClassID(ClassIdOf(rule.destination)), S_OK);
      ASSERT_EQ(made->SetAllDestinationSubtypes(VARIANT_TRUE), S_OK);
    }
    ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->AddRule(made.Get()), S_OK)
        << "rule " << rule.type << ": " << Utf16ToUtf8(PendingError());
  }

  void Store(const TopologyScene::Feature& feature) {
    InterfacePtr<IFeatureRow> row;
    ASSERT_EQ(classes_.at(feature.className)->CreateFeature(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    const int32_t kind = KindOf(feature.className);
    auto shape = kind == kGeometryPoint
                     ? sqlite_test::Point(feature.parts.at(0).at(0).first, feature.parts.at(0).at(0).second)
                     : ShapeOf(kind, feature.parts);
    ASSERT_EQ(row->SetShape(shape.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IStoredRow>(row)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  LONG ClassIdOf(const std::string& name) {
    LONG id = -1;
    EXPECT_EQ(classes_.at(name)->ObjectClassID(&id), S_OK);
    return id;
  }

  // The name of the scene's class `id`; empty for none.
  std::string ClassName(LONG id) {
    for (const auto& [name, kind] : TopologyScene::kClasses)
      if (ClassIdOf(name) == id) return name;
    return "";
  }

  void ReadErrors(IRowTable* table, LONG ruleType, std::vector<SceneError>& errors) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      if (Value(table, row.Get(), u"TopoRuleType").lVal != ruleType) continue;
      SceneError& error = errors.emplace_back();
      error.ruleType = ruleType;
      error.origin = ClassName(Value(table, row.Get(), u"OriginClassID").lVal);
      error.originId = Value(table, row.Get(), u"OriginID").lVal;
      error.destination = ClassName(Value(table, row.Get(), u"DestClassID").lVal);
      error.destinationId = Value(table, row.Get(), u"DestID").lVal;
      error.exception = Value(table, row.Get(), u"IsException").lVal != 0;
      error.parts = PartsOf(Value(table, row.Get(), u"Shape"));
    }
  }

  // The value of field `name` of `row`, integers as VT_I4.
  static Variant Value(IRowTable* table, IStoredRow* row, const char16_t* name) {
    LONG position = -1;
    EXPECT_EQ(table->FindField(BString(name), &position), S_OK) << Utf16ToUtf8(name);
    Variant value;
    EXPECT_EQ(row->GetValue(position, &value), S_OK);
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) VariantChangeType(&value, &value, 0, VT_I4);
    return value;
  }

  static std::vector<TopologyScene::Part> PartsOf(const Variant& value) {
    if (value.vt != VT_UNKNOWN || !value.punkVal) return {};
    return PartsOf(As<IShapeBuffer>(value.punkVal).Get());
  }

  static std::vector<TopologyScene::Part> PartsOf(IShapeBuffer* buffer) {
    std::vector<TopologyScene::Part> parts;
    int32_t size = 0;
    buffer->Size(&size);
    std::vector<uint8_t> bytes(size_t(size), 0);
    buffer->Export(bytes.data(), &size);
    geometry::Shape shape(0);
    EXPECT_EQ(geometry::DecodeShape(bytes.data(), bytes.size(), &shape), S_OK);
    for (size_t p = 0; p < shape.parts.size(); ++p) {
      const size_t end = p + 1 < shape.parts.size() ? size_t(shape.parts[p + 1]) : shape.points.size();
      TopologyScene::Part& part = parts.emplace_back();
      for (size_t i = size_t(shape.parts[p]); i < end; ++i) part.emplace_back(shape.points[i].x, shape.points[i].y);
    }
    if (shape.parts.empty())
      for (const auto& point : shape.points) parts.push_back({{point.x, point.y}});
    return parts;
  }
};

// Every scene stores as its file says: each feature in its class, each rule in the topology, the
// topology's tolerance as given.
class EachSceneTest : public TopologySceneTest, public ::testing::WithParamInterface<const char*> {};

// A scene's test name: its file name's letters and digits.
std::string SceneName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char* c = info.param; *c && *c != '.'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

TEST_P(EachSceneTest, LoadsIntoATopologyOnAFile) {
  Load(GetParam());
  if (HasFatalFailure()) return;
  sqlite_test::PlainConnection file(path_);
  std::map<std::string, size_t> perClass;
  for (const TopologyScene::Feature& feature : scene_.features) ++perClass[feature.className];
  for (const auto& [name, count] : perClass)
    EXPECT_EQ(file.Rows("SELECT COUNT(*) FROM " + name), std::vector<std::string>{std::to_string(count)}) << name;
  double tolerance = 0;
  ASSERT_EQ(topology_->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, scene_.tolerance);
  EXPECT_EQ(file.Rows("SELECT COUNT(*) FROM GDB_TopoRules"),
            std::vector<std::string>{std::to_string(scene_.rules.size())});
}

// Two fans (LineA 121 parts, LineB 107) and 29 other shapes under every rule type: the integration
// did not settle, and the validation failed. It validates, and every vertex of a feature keeps a
// vertex of the feature within the tolerance (and a grid step) of where it was.
TEST_F(TopologySceneTest, FansThatDidNotSettleValidateWithinTheTolerance) {
  Load("fans-that-do-not-settle.txt");
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  const double allowed = scene_.tolerance + 1 / scene_.units;
  std::map<std::string, LONG> ids;  // by class: the ID of the feature before
  for (const TopologyScene::Feature& feature : scene_.features) {
    const LONG id = ++ids[feature.className];
    const std::vector<TopologyScene::Part> stored = StoredParts(feature.className, id);
    for (const TopologyScene::Part& part : feature.parts)
      for (const auto& [x, y] : part) {
        double nearest = HUGE_VAL;
        for (const TopologyScene::Part& kept : stored)
          for (const auto& [kx, ky] : kept) nearest = std::min(nearest, std::hypot(kx - x, ky - y));
        EXPECT_LE(nearest, allowed) << feature.className << " " << id << " at " << x << " " << y;
      }
  }
}

// A tooth narrower than the tolerance collapses into a spike (PolyA); a U whose arms' tips come
// within it closes into a ring touching itself along a neck of no width (PolyB). Both used to be
// stored so, invalid. Each is stored valid by GEOS: the spike's tip and the neck gone, every piece
// with width kept (PolyA's square; PolyB's square with the inside of the U a hole).
TEST_F(TopologySceneTest, PolygonsFoldedByTheIntegrationAreStoredSimple) {
  Load("polygons-folded-by-the-integration.txt");
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  GeosRoad geos;
  for (const auto& [className, area, rings] : {std::tuple{"PolyA", 100.0, size_t{1}}, std::tuple{"PolyB", 64.0, size_t{2}}}) {
    SCOPED_TRACE(className);
    const std::vector<TopologyScene::Part> parts = StoredParts(className, 1);
    const GeosRoad::PolygonReading reading = geos.StoredPolygon(parts);
    EXPECT_TRUE(reading.valid);
    EXPECT_NEAR(reading.area, area, 0.01);
    EXPECT_EQ(parts.size(), rings);
    for (const TopologyScene::Part& part : parts)
      for (const auto& [x, y] : part) EXPECT_LT(y, 4000010.1) << "the spike's tip at " << x << " " << y;
  }
}

// Scenes whose integration dragged a line along a zig-zag for nearly ten tolerances, or dropped a
// polygon part (a triangle 41 tolerances long and 1.57 wide) and its copy a tolerance away. Read
// back after the validation, every feature keeps within reach of its own input both ways: each of
// its vertices lies within the tolerance and a grid step of its input linework, and each input
// vertex within that of one of its vertices.
class IntegratedSceneTest : public TopologySceneTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The stored parts of every feature, in the scene's order.
  std::vector<std::vector<TopologyScene::Part>> StoredFeatures() {
    std::vector<std::vector<TopologyScene::Part>> stored;
    std::map<std::string, LONG> ids;
    for (const TopologyScene::Feature& feature : scene_.features)
      stored.push_back(StoredParts(feature.className, ++ids[feature.className]));
    return stored;
  }

  // Stores every feature again as it reads back, which makes its extent dirty.
  void StoreAgain() {
    std::map<std::string, LONG> ids;
    for (const TopologyScene::Feature& feature : scene_.features) {
      InterfacePtr<IFeatureRow> row;
      ASSERT_EQ(classes_.at(feature.className)->GetFeature(++ids[feature.className], row.Reset()), S_OK);
      InterfacePtr<IImportedGeometry> shape;
      ASSERT_EQ(row->Shape(shape.Reset()), S_OK);
      ASSERT_EQ(row->SetShape(shape.Get()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(As<IStoredRow>(row)->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
};

TEST_P(IntegratedSceneTest, FeaturesStayWithinReachOfTheirInput) {
  Load(GetParam());
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  const double reach = scene_.tolerance + 1 / scene_.units;
  const std::vector<std::vector<TopologyScene::Part>> stored = StoredFeatures();
  GeosRoad geos;
  for (size_t f = 0; f < stored.size(); ++f) {
    const TopologyScene::Feature& input = scene_.features[f];
    std::vector<TopologyScene::Part> vertices;  // the stored vertices, each a part of its own
    for (const TopologyScene::Part& part : stored[f])
      for (const auto& vertex : part) {
        vertices.push_back({vertex});
        EXPECT_LE(geos.DistanceTo(vertex, input.parts), reach)
            << input.className << " feature " << f << " at " << vertex.first << " " << vertex.second;
      }
    for (const TopologyScene::Part& part : input.parts)
      for (const auto& vertex : part)
        EXPECT_LE(geos.DistanceTo(vertex, vertices), reach)
            << input.className << " feature " << f << " loses " << vertex.first << " " << vertex.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, IntegratedSceneTest,
                         ::testing::Values("line-dragged-along-a-zigzag.txt", "polygon-part-dropped.txt"), SceneName);

// A line folding back on itself along 117 tolerances: the integration left one of its vertices
// within rounding of the segment that comes back past it, and rule 40 saw points where the line
// overlaps itself. A line's end 0.66 grid steps off another line's segment (the tolerance is 11,228
// grid steps): the integration put no vertex there. Read back after the validation, no two vertices
// lie within the tolerance unless they are one, no vertex within it of a segment it is not on (what
// lies between rings alone, or between a ring's own vertices and segments, passed over), and
// validating again changes nothing.
class NearMissSceneTest : public IntegratedSceneTest {};

TEST_P(NearMissSceneTest, NoNearMissIsLeftAndValidatingAgainChangesNothing) {
  Load(GetParam());
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::vector<TopologyScene::Part>> stored = StoredFeatures();
  std::vector<TopologyScene::Part> lines, rings;
  for (size_t f = 0; f < stored.size(); ++f) {
    const bool polygon = KindOf(scene_.features[f].className) == kGeometryPolygon;
    (polygon ? rings : lines).insert((polygon ? rings : lines).end(), stored[f].begin(), stored[f].end());
  }
  const size_t firstRing = lines.size();
  lines.insert(lines.end(), rings.begin(), rings.end());
  GeosRoad geos;
  EXPECT_EQ(geos.NearMiss(lines, scene_.tolerance, firstRing), "");
  StoreAgain();
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredFeatures(), stored) << "the second validation changed a feature";
}

INSTANTIATE_TEST_SUITE_P(Scenes, NearMissSceneTest,
                         ::testing::Values("fold-back-seen-as-points.txt", "overlap-along-a-nearly-shared-segment.txt"),
                         SceneName);

INSTANTIATE_TEST_SUITE_P(Scenes, EachSceneTest,
                         ::testing::Values("line-along-a-crossing-ring.txt", "boundary-along-a-line-at-a-crossing.txt",
                                           "boundary-along-a-sliver.txt", "fan-crossing-itself.txt",
                                           "fans-that-do-not-settle.txt", "line-dragged-along-a-zigzag.txt",
                                           "polygon-part-dropped.txt", "fold-back-seen-as-points.txt",
                                           "overlap-along-a-nearly-shared-segment.txt",
                                           "polygons-folded-by-the-integration.txt", "line-along-a-line-half-a-step-off.txt",
                                           "overlap-missed-a-hair-off.txt"),
                         SceneName);

// A line of 61 two-vertex parts fanning out from near one point, beside a copy of itself a
// tolerance away (rule 40 on it): the integration cracks and clusters its spokes near the centre
// into a mesh of short segments that many spokes share, and every pair of them overlapping gave a
// piece, whose union through GEOS took half a minute and gigabytes. The answer is that of every
// pair of the integrated line's segments tried by GEOS: the lines where it overlaps itself and the
// points where it crosses itself off them.
TEST_F(TopologySceneTest, FanCrossingItselfOverlapsItselfAlongItsMesh) {
  Load("fan-crossing-itself.txt");
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<TopologyScene::Part> lines;
  std::vector<std::pair<double, double>> points;
  for (const SceneError& error : Errors(40)) {
    EXPECT_EQ(std::pair(error.origin, error.originId), std::pair(std::string("LineB"), LONG{1}));
    EXPECT_EQ(error.destination, "");
    ASSERT_EQ(error.parts.size(), 1u);
    if (error.parts[0].size() == 1)
      points.push_back(error.parts[0][0]);
    else
      lines.push_back(error.parts[0]);
  }
  // Against every pair of the integrated line's segments tried by GEOS, to a grid step.
  const double step = 1 / scene_.units;
  GeosRoad geos;
  GeosRoad::SelfMeetings road = geos.EveryPairTriedByGeos(StoredParts("LineB", 1));
  geos.Settle(road.points, road.united, step);
  const std::vector<TopologyScene::Part> overlaps = geos.LinesOf(road.merged);
  ASSERT_FALSE(overlaps.empty());
  ExpectSameLines(geos, lines, overlaps, step);
  std::sort(points.begin(), points.end());
  ASSERT_FALSE(road.points.empty());
  ASSERT_EQ(points.size(), road.points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].first, road.points[i].first, step);
    EXPECT_NEAR(points[i].second, road.points[i].second, step);
  }
}

// A polygon's ring crossing itself at a point on a line, its valid boundary running along the line
// from there within the rounding of its coordinates (rule 37): that stretch is on the line. The
// errors are the general road's over the integrated shapes: the valid boundary off the line (their
// exact difference through GEOS), merged into maximal lines, less those wholly within the tolerance.
TEST_F(TopologySceneTest, BoundaryAlongALineFromACrossingIsOffItAsGeosFindsIt) {
  Load("boundary-along-a-line-at-a-crossing.txt");
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<TopologyScene::Part> lines;
  for (const SceneError& error : Errors(37)) {
    EXPECT_EQ(std::pair(error.origin, error.originId), std::pair(std::string("PolyB"), LONG{1}));
    for (const TopologyScene::Part& part : error.parts) lines.push_back(part);
  }
  GeosRoad geos;
  const std::vector<TopologyScene::Part> road =
      geos.BoundaryOff(StoredClassParts("PolyB"), StoredClassParts("LineA"), scene_.tolerance);
  ASSERT_FALSE(road.empty());
  ExpectSameLines(geos, lines, road, 1 / scene_.units);
}

// Linework along target edges split at a vertex computed where a ring crosses itself (its valid
// form): a line cracked at the ring's vertex runs along such an edge (rule 10), a boundary runs
// along a sliver's edge from a crossing (38). The
// stretches along the targets lie within the rounding of their coordinates and are in no error;
// each error line is one maximal stretch off them.
struct AlongCrossings {
  const char* file;
  LONG ruleType;
  std::vector<TopologyScene::Part> errors;
  friend void PrintTo(const AlongCrossings& scene, std::ostream* out) { *out << scene.file; }
};

class AlongCrossingsTest : public TopologySceneTest, public ::testing::WithParamInterface<AlongCrossings> {};

TEST_P(AlongCrossingsTest, LinesAlongComputedCrossingsAreOnTheirTargets) {
  using Part = TopologyScene::Part;
  // A line's segments, each with its ends in order, in order: the same however the line runs and
  // wherever a ring starts.
  const auto segments = [](const Part& line) {
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> all;
    for (size_t i = 0; i + 1 < line.size(); ++i) all.emplace_back(std::min(line[i], line[i + 1]), std::max(line[i], line[i + 1]));
    std::sort(all.begin(), all.end());
    return all;
  };
  Load(GetParam().file);
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<SceneError> errors = Errors(GetParam().ruleType);
  EXPECT_EQ(errors.size(), GetParam().errors.size());
  for (const Part& expected : GetParam().errors) {
    const auto want = segments(expected);
    const auto same = [&](const SceneError& error) {
      if (error.parts.size() != 1) return false;
      const auto got = segments(error.parts[0]);
      if (got.size() != want.size()) return false;
      for (size_t i = 0; i < got.size(); ++i)
        for (const auto& [a, b] : {std::pair{got[i].first, want[i].first}, std::pair{got[i].second, want[i].second}})
          if (std::fabs(a.first - b.first) > 1e-6 || std::fabs(a.second - b.second) > 1e-6) return false;
      return true;
    };
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), same), 1)
        << "the error of " << expected.size() << " vertices from " << expected[0].first << " " << expected[0].second;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, AlongCrossingsTest,
    ::testing::Values(
        AlongCrossings{"line-along-a-crossing-ring.txt", 10,
                       {{{12.778133500349565, 12.831705100349566}, {12.795058700349568, 12.864618500349565}}}},
        AlongCrossings{"boundary-along-a-sliver.txt", 38,
                       {{{1274302.6160510329, 294171.68027746078}, {1274302.6141099071, 294171.68075636373},
                         {1274302.2700350329, 294171.7656444608}, {1274302.6722470329, 294171.91338346078}}}}),
    [](const ::testing::TestParamInfo<AlongCrossings>& info) { return "Rule" + std::to_string(info.param.ruleType); });

// Lines along other lines within the grid's rounding, as the integration leaves them: a segment
// along a target segment whose ends lie 0.48 and 0 grid steps off it (rule 26: LineB covered by
// LineA), a segment along another from a shared end, its other end 0.065 steps off it (rule 28:
// LineB must not overlap LineA), a segment along another from a shared end, its other end 0.66
// steps off it (rules 26 and 28). The errors are GEOS's overlay of the integrated shapes on a grid
// of two steps (snap rounding: linework through a vertex's square of the grid is on it): each
// origin feature's linework off the destination's, less what lies wholly within the tolerance
// (26), or on each destination feature (28); each line once, within two steps.
struct OnTheGrid {
  const char* file;
  LONG ruleType;
  friend void PrintTo(const OnTheGrid& scene, std::ostream* out) { *out << scene.file << " " << scene.ruleType; }
};

class OnTheGridTest : public TopologySceneTest, public ::testing::WithParamInterface<OnTheGrid> {};

TEST_P(OnTheGridTest, LinesWithinTheGridsRoundingOfASegmentAreOnIt) {
  Load(GetParam().file);
  if (HasFatalFailure()) return;
  ASSERT_EQ(ValidateWhole(), S_OK) << Utf16ToUtf8(PendingError());
  const LONG ruleType = GetParam().ruleType;
  const auto rule = std::find_if(scene_.rules.begin(), scene_.rules.end(),
                                 [&](const TopologyScene::Rule& r) { return r.type == ruleType; });
  ASSERT_NE(rule, scene_.rules.end());
  const auto count = [&](const std::string& className) {
    return LONG(std::count_if(scene_.features.begin(), scene_.features.end(),
                              [&](const TopologyScene::Feature& f) { return f.className == className; }));
  };
  const double step = 1 / scene_.units;
  // The block's grid coarsened to two steps, half a step off it, so that no vertex lies halfway.
  const std::pair<double, double> origin{scene_.x0 - scene_.span + step / 2, scene_.y0 - scene_.span + step / 2};
  GeosRoad geos;
  std::vector<TopologyScene::Part> expected;
  for (LONG id = 1; id <= count(rule->origin); ++id) {
    const std::vector<TopologyScene::Part> lines = StoredParts(rule->origin, id);
    if (ruleType == 26) {
      for (auto& line : geos.OverlayOnGrid(lines, StoredClassParts(rule->destination), false, origin, 2 * step,
                                           scene_.tolerance))
        expected.push_back(std::move(line));
      continue;
    }
    for (LONG other = 1; other <= count(rule->destination); ++other)
      for (auto& line : geos.OverlayOnGrid(lines, StoredParts(rule->destination, other), true, origin, 2 * step))
        expected.push_back(std::move(line));
  }
  std::vector<TopologyScene::Part> found;
  for (const SceneError& error : Errors(ruleType))
    for (const TopologyScene::Part& part : error.parts) found.push_back(part);
  ASSERT_FALSE(expected.empty());
  ExpectSameLines(geos, found, expected, 2 * step);
}

INSTANTIATE_TEST_SUITE_P(Scenes, OnTheGridTest,
                         ::testing::Values(OnTheGrid{"line-along-a-line-half-a-step-off.txt", 26},
                                           OnTheGrid{"overlap-missed-a-hair-off.txt", 28},
                                           OnTheGrid{"overlap-along-a-nearly-shared-segment.txt", 26},
                                           OnTheGrid{"overlap-along-a-nearly-shared-segment.txt", 28}),
                         [](const ::testing::TestParamInfo<OnTheGrid>& info) {
                           std::string name;
                           for (const char* c = info.param.file; *c && *c != '.'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name + "Rule" + std::to_string(info.param.ruleType);
                         });

}  // namespace
}  // namespace topology_test
