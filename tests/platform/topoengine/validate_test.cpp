// GK_Graph_Validate end to end through the in-memory harness: the integration written back, the
// rule instances checked and their errors kept, updated, added or deleted, and the ways a call ends
// early. The integration and the rule checks themselves are tested on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "topoengine/gk_engine.h"

namespace validate_test {

using test_support::EngineHarness;
using test_support::ErrorFidRequest;
using test_support::HarnessClass;
using test_support::HarnessErrorInfo;
using test_support::HarnessFeature;
using test_support::LineBuffer;
using test_support::PointBuffer;
using test_support::RectangleBuffer;
using test_support::ShapeBufferOf;
using test_support::WrittenFeature;
using XY = std::pair<double, double>;

constexpr GK_Status kOk{0, 0};
constexpr GK_Status kCancelled{0, int32_t(0x80041976)};
constexpr GK_Status kMemoryConsumed{0, int32_t(0x80041975)};
constexpr GK_Status kFailed{0, int32_t(0x80004005)};
constexpr GK_Status kThrew{GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW};

// The classes of every fixture, by class number: members 1 to 4, then the error classes.
enum ClassNumber { kParcels = 1, kZones, kRoads, kWells, kPointErrors, kLineErrors, kPolygonErrors };

geometry::Shape Decoded(const std::vector<uint8_t>& buffer) {
  geometry::Shape shape(kGeometryNull);
  EXPECT_TRUE(SUCCEEDED(geometry::DecodeShape(buffer.data(), buffer.size(), &shape)));
  return shape;
}

std::vector<XY> PointsOf(const std::vector<uint8_t>& buffer) {
  std::vector<XY> points;
  for (const geometry::Vertex& v : Decoded(buffer).points) points.emplace_back(v.x, v.y);
  return points;
}

bool Holds(const std::vector<XY>& points, XY point) {
  return std::find(points.begin(), points.end(), point) != points.end();
}

// A closed ring as one polygon part, in the order given.
std::vector<uint8_t> PolygonBuffer(std::vector<XY> ring) {
  geometry::Shape shape(kGeometryPolygon);
  ring.push_back(ring.front());
  for (const auto& [x, y] : ring) shape.points.push_back(geometry::MakeVertex(x, y));
  shape.parts.push_back(0);
  return ShapeBufferOf(shape);
}

GK_RuleInstance Instance(int32_t type, int32_t number, int32_t origin, int32_t destination = 0) {
  return {type, number, origin, destination ? destination : origin, 0, 0, 0, 0};
}

class Validate : public ::testing::Test {
 protected:
  Validate() {
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int32_t>>{
             {"parcels", GK_CLASS_POLYGON}, {"zones", GK_CLASS_POLYGON}, {"roads", GK_CLASS_POLYLINE},
             {"wells", GK_CLASS_POINT}, {"point_errors", GK_CLASS_POINT_ERRORS},
             {"line_errors", GK_CLASS_LINE_ERRORS}, {"polygon_errors", GK_CLASS_POLYGON_ERRORS}}) {
      harness.AddClass(name, kind);
    }
  }
  void TearDown() override {
    harness.Close();
    ClearEngineTestHooks();
    EXPECT_EQ(harness.live_features, 0) << "features handed out and never freed";
  }

  HarnessClass& Class(ClassNumber number) { return harness.classes[size_t(number - 1)]; }

  // Opens the graph, validates `area` for the instances and closes the graph.
  GK_Status Run(std::vector<GK_RuleInstance> instances, const std::vector<uint8_t>& area = RectangleBuffer(0, 0, 10, 10)) {
    EXPECT_EQ(harness.Open(), kOk);
    harness.ClearLog();
    std::vector<GK_RuleInstance*> pointers;
    for (auto& instance : instances) pointers.push_back(&instance);
    pointers.push_back(nullptr);
    const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, pointers.data());
    validate_calls = harness.calls;
    harness.Close();
    return status;
  }

  std::vector<WrittenFeature> UpdatedOf(const std::string& class_name) const {
    std::vector<WrittenFeature> found;
    for (const WrittenFeature& feature : harness.updated) {
      if (feature.class_name == class_name) found.push_back(feature);
    }
    return found;
  }

  const WrittenFeature* Updated(const std::string& class_name, int32_t id) const {
    for (const WrittenFeature& feature : harness.updated) {
      if (feature.class_name == class_name && feature.object_id == id) return &feature;
    }
    return nullptr;
  }

  EngineHarness harness;
  std::vector<std::string> validate_calls;  // the callbacks of the last validation
};

TEST_F(Validate, IntegratedFeaturesAreWrittenBackSharingTheirVerticesBitwise) {
  harness.params.cluster_tolerance = 0.1;
  struct Case {
    int32_t rank_of_zones;
    bool parcel_moves;  // equal ranks meet halfway; a lower rank moves onto the higher
    double shared_x;
  };
  for (const Case c : {Case{63, true, 3.03}, Case{62, false, 3.0}}) {
    SCOPED_TRACE(c.rank_of_zones);
    // Zone 2 comes within the tolerance of parcel 1; road 7 crosses parcel 1; nothing reaches parcel 3.
    Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3, 3)}, {3, RectangleBuffer(6, 6, 8, 8)}};
    Class(kZones).features = {{2, RectangleBuffer(3.06, 1, 5, 3)}};
    Class(kZones).xy_rank_weight = c.rank_of_zones;
    Class(kRoads).features = {{7, LineBuffer({{0, 2}, {2, 2}})}};
    harness.updated.clear();
    ASSERT_EQ(Run({}), kOk);
    const WrittenFeature* parcel = Updated("parcels", 1);
    const WrittenFeature* zone = Updated("zones", 2);
    const WrittenFeature* road = Updated("roads", 7);
    ASSERT_TRUE(parcel && zone && road);
    EXPECT_EQ(Updated("parcels", 3), nullptr);
    // The crossing is a vertex of both; the merged corners are the same doubles in both polygons.
    const std::vector<XY> corners = PointsOf(parcel->shape);
    EXPECT_TRUE(Holds(corners, XY(1, 2)));
    EXPECT_EQ(PointsOf(road->shape), (std::vector<XY>{{0, 2}, {1, 2}, {2, 2}}));
    for (const XY& shared : {XY(c.shared_x, 1), XY(c.shared_x, 3)}) {
      EXPECT_TRUE(Holds(corners, shared));
      EXPECT_TRUE(Holds(PointsOf(zone->shape), shared));
    }
    EXPECT_EQ(Holds(corners, XY(3, 1)), !c.parcel_moves);
  }
}

TEST_F(Validate, VerticesOutsideTheAreaAnchorAndVerticesInsideMeetThem) {
  harness.params.cluster_tolerance = 0.1;
  // Well 1 has a point beyond the area's edge at x = 10; well 2 lies within the tolerance of it.
  geometry::Shape well(kGeometryMultipoint);
  well.points = {geometry::MakeVertex(5, 5), geometry::MakeVertex(10.03, 5)};
  Class(kWells).features = {{1, ShapeBufferOf(well)}, {2, PointBuffer(9.98, 5)}};
  ASSERT_EQ(Run({}), kOk);
  ASSERT_EQ(harness.updated.size(), 1u);
  EXPECT_EQ(PointsOf(harness.updated[0].shape), (std::vector<XY>{{10.03, 5}}));

  // Inside a larger area neither anchors: both move onto one place.
  harness.updated.clear();
  ASSERT_EQ(Run({}, RectangleBuffer(0, 0, 20, 20)), kOk);
  ASSERT_EQ(harness.updated.size(), 2u);
  EXPECT_EQ(PointsOf(harness.updated[0].shape)[1], PointsOf(harness.updated[1].shape)[0]);
}

TEST_F(Validate, ZAndCurveRunsFollowTheIntegratedSegments) {
  geometry::Shape road(kGeometryPolyline);
  road.zAware = true;
  road.points = {{0, 2, 10, geometry::kNaN}, {6, 2, 16, geometry::kNaN}};
  road.parts.push_back(0);
  // Road 7's one segment stands for registry entry 4; road 8 crosses it at (3, 2).
  Class(kRoads).features = {HarnessFeature(7, ShapeBufferOf(road), 0, {{1, 1, 4}}),
                            HarnessFeature(8, LineBuffer({{3, 0}, {3, 4}}))};
  ASSERT_EQ(Run({}), kOk);
  const WrittenFeature* written = Updated("roads", 7);
  ASSERT_NE(written, nullptr);
  const geometry::Shape shape = Decoded(written->shape);
  ASSERT_EQ(shape.points.size(), 3u);
  EXPECT_TRUE(shape.zAware);
  EXPECT_EQ(shape.points[0].z, 10);
  EXPECT_EQ(shape.points[1].z, 13);  // interpolated at the crossing
  EXPECT_EQ(shape.points[2].z, 16);
  ASSERT_EQ(written->curve_runs.size(), 1u);
  EXPECT_EQ(written->curve_runs[0].first_vertex, 1);
  EXPECT_EQ(written->curve_runs[0].segment_count, 2);
  EXPECT_EQ(written->curve_runs[0].registry_index, 4);
  EXPECT_TRUE(Updated("roads", 8) != nullptr);
}

TEST_F(Validate, CollapsedFeaturesAreDeletedAndNoLongerChecked) {
  Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3, 1.0005)}, {2, RectangleBuffer(1, 0.5, 3, 2)}};
  Class(kRoads).features = {{7, LineBuffer({{5, 5}, {5.0004, 5}})}, {8, LineBuffer({{6, 6}, {8, 6}})}};
  // Parcel 1 would overlap parcel 2 had it kept an area.
  ASSERT_EQ(Run({Instance(3, 1, kParcels)}), kOk);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"parcels", 1}, {"roads", 7}}));
  EXPECT_TRUE(harness.error_fid_requests.empty());
  EXPECT_TRUE(harness.added.empty());
}

TEST_F(Validate, EachRuleKindFindsItsErrorsInTheErrorClassOfItsShape) {
  struct Expected {
    const char* error_class;
    int32_t origin_class, origin_id, destination_class, destination_id;
    int32_t shape_type;
  };
  struct Case {
    const char* what;
    GK_RuleInstance instance;
    std::vector<std::pair<ClassNumber, HarnessFeature>> features;
    std::vector<Expected> expected;  // empty: clean
  };
  geometry::Shape two_parts(kGeometryPolyline);
  two_parts.points = {geometry::MakeVertex(1, 1), geometry::MakeVertex(3, 1), geometry::MakeVertex(1, 5),
                      geometry::MakeVertex(3, 5)};
  two_parts.parts = {0, 2};
  const Case cases[] = {
      {"3 overlap", Instance(3, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kParcels, {2, RectangleBuffer(3, 3, 6, 6)}}},
       {{"polygon_errors", kParcels, 1, kParcels, 2, kGeometryPolygon}}},
      {"3 clean", Instance(3, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 3, 3)}}, {kParcels, {2, RectangleBuffer(3, 1, 6, 3)}}},
       {}},
      {"8 between classes", Instance(8, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(3, 1, 6, 4)}}},
       {{"polygon_errors", kParcels, 1, kZones, 5, kGeometryPolygon}}},
      {"5 destination not covered", Instance(5, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(1, 1, 6, 4)}}},
       {{"polygon_errors", 0, 0, kZones, 5, kGeometryPolygon}}},
      {"1 hole", Instance(1, 1, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 7, 3)}},
        {kParcels, {2, RectangleBuffer(1, 5, 7, 7)}},
        {kParcels, {3, RectangleBuffer(1, 3, 3, 5)}},
        {kParcels, {4, RectangleBuffer(5, 3, 7, 5)}}},
       {{"line_errors", 0, 0, 0, 0, kGeometryPolyline}}},
      {"38 same boundaries", Instance(38, 1, kParcels, kZones),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kZones, {5, RectangleBuffer(1, 1, 4, 4)}}},
       {}},
      {"44 several parts", Instance(44, 1, kRoads),
       {{kRoads, {7, ShapeBufferOf(two_parts)}}},
       {{"line_errors", kRoads, 7, 0, 0, kGeometryPolyline}}},
      {"21 dangles", Instance(21, 1, kRoads),
       {{kRoads, {7, LineBuffer({{1, 1}, {5, 1}})}}},
       {{"point_errors", kRoads, 7, 0, 0, kGeometryPoint}, {"point_errors", kRoads, 7, 0, 0, kGeometryPoint}}},
      {"15 point outside", Instance(15, 1, kWells, kParcels),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kWells, {3, PointBuffer(2, 2)}}, {kWells, {4, PointBuffer(8, 8)}}},
       {{"point_errors", kWells, 4, 0, 0, kGeometryPoint}}},
      {"43 holding no point", Instance(43, 1, kParcels, kWells),
       {{kParcels, {1, RectangleBuffer(1, 1, 4, 4)}}, {kWells, {3, PointBuffer(8, 8)}}},
       {{"polygon_errors", kParcels, 1, 0, 0, kGeometryPolygon}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (HarnessClass& owner : harness.classes) owner.features.clear();
    for (const auto& [number, feature] : c.features) Class(number).features.push_back(feature);
    harness.added.clear();
    harness.error_fid_requests.clear();
    ASSERT_EQ(Run({c.instance}), kOk);
    ASSERT_EQ(harness.error_fid_requests.size(), c.expected.size());
    ASSERT_EQ(harness.added.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Expected& e = c.expected[i];
      const ErrorFidRequest& r = harness.error_fid_requests[i];
      EXPECT_EQ(r.class_name, e.error_class);
      EXPECT_EQ(r.rule_instance, 1);
      EXPECT_EQ((std::vector<int32_t>{r.origin_class, r.origin_id, r.destination_class, r.destination_id}),
                (std::vector<int32_t>{e.origin_class, e.origin_id, e.destination_class, e.destination_id}));
      EXPECT_EQ(harness.added[i].class_name, e.error_class);
      EXPECT_EQ(Decoded(harness.added[i].shape).type, e.shape_type);
    }
  }
}

TEST_F(Validate, StoredErrorsAreKeptUpdatedOrDeletedWithinTheArea) {
  // Overlaps: parcels 1 and 2 at (3, 3)-(4, 4), parcels 4 and 5 at (7.5, 1)-(8, 3).
  Class(kParcels).features = {{1, RectangleBuffer(1, 1, 4, 4)},
                              {2, RectangleBuffer(3, 3, 6, 6)},
                              {3, RectangleBuffer(1, 7, 2, 8)},
                              {4, RectangleBuffer(6.5, 1, 8, 3)},
                              {5, RectangleBuffer(7.5, 1, 9, 3)}};
  auto& errors = Class(kPolygonErrors);
  errors.features = {{31, RectangleBuffer(3, 3, 4, 4)},          // still stands: kept
                     {32, RectangleBuffer(7.5, 1, 8.5, 3)},      // moved: updated
                     {33, RectangleBuffer(5, 8, 6, 9)},          // gone: deleted
                     {34, PolygonBuffer({{9.5, 11}, {12, 11}, {12, 8.5}})},  // beyond the area: not looked for
                     {35, RectangleBuffer(1, 1, 2, 2)}};         // of a rule not validated
  errors.error_info[31] = HarnessErrorInfo{1, kParcels, 1, kParcels, 2, 0};
  errors.error_info[32] = HarnessErrorInfo{1, kParcels, 4, kParcels, 5, 0};
  errors.error_info[33] = HarnessErrorInfo{1, kParcels, 1, kParcels, 3, 0};
  errors.error_info[34] = HarnessErrorInfo{1, kParcels, 1, kParcels, 3, 0};
  errors.error_info[35] = HarnessErrorInfo{2, kParcels, 1, 0, 0, 0};
  ASSERT_EQ(Run({Instance(3, 1, kParcels)}), kOk);
  EXPECT_TRUE(harness.error_fid_requests.empty());
  const std::vector<WrittenFeature> updated = UpdatedOf("polygon_errors");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].object_id, 32);
  const WKSEnvelope moved = Decoded(updated[0].shape).Bounds();
  EXPECT_EQ(moved.XMin, 7.5);
  EXPECT_EQ(moved.XMax, 8);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 33}}));
}

TEST_F(Validate, WholeFeatureErrorsBeyondTheAreaAreFoundThroughTheSecondRead) {
  struct Case {
    int32_t rule_type;
    bool still_violated;
  };
  for (const Case c : {Case{7, true}, Case{7, false}, Case{43, true}, Case{43, false}}) {
    SCOPED_TRACE(testing::Message() << c.rule_type << (c.still_violated ? " violated" : " clean"));
    Class(kParcels).features = {{1, RectangleBuffer(8, 1, 12, 3)}};  // reaches beyond the area
    const ClassNumber destination = c.rule_type == 7 ? kZones : kWells;
    Class(kZones).features = {{5, RectangleBuffer(0, 0, c.still_violated ? 9 : 13, 5)}};
    Class(kWells).features = {{6, PointBuffer(c.still_violated ? 1 : 9, 2)}};
    // Its error of an earlier validation lies wholly beyond the area.
    Class(kPolygonErrors).features = {{41, RectangleBuffer(10.5, 1, 12, 3)}};
    Class(kPolygonErrors).error_info[41] = HarnessErrorInfo{1, kParcels, 1, 0, 0, 0};
    harness.updated.clear();
    harness.deleted.clear();
    harness.error_fid_requests.clear();
    ASSERT_EQ(Run({Instance(c.rule_type, 1, kParcels, destination)}), kOk);
    EXPECT_TRUE(harness.error_fid_requests.empty());
    const std::vector<WrittenFeature> updated = UpdatedOf("polygon_errors");
    if (c.still_violated) {
      ASSERT_EQ(updated.size(), 1u);
      EXPECT_EQ(updated[0].object_id, 41);
      const WKSEnvelope whole = Decoded(updated[0].shape).Bounds();
      EXPECT_EQ(whole.XMin, 8);
      EXPECT_EQ(whole.XMax, 12);
      EXPECT_TRUE(harness.deleted.empty());
    } else {
      EXPECT_TRUE(updated.empty());
      EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 41}}));
    }
  }
}

TEST_F(Validate, SubtypesSelectFeaturesAndUnfitInstancesAreSkipped) {
  // Subtype 1: parcels 1 and 2 overlap; subtype 2: parcel 3 overlaps parcel 1.
  Class(kParcels).features = {HarnessFeature(1, RectangleBuffer(1, 1, 4, 4), 1),
                              HarnessFeature(2, RectangleBuffer(3, 3, 6, 6), 1),
                              HarnessFeature(3, RectangleBuffer(0, 0, 2, 2), 2)};
  Class(kRoads).features = {{7, LineBuffer({{1, 8}, {5, 8}})}};
  Class(kPolygonErrors).features = {{51, RectangleBuffer(7, 7, 8, 8)}, {52, RectangleBuffer(7, 7, 8, 8)}};
  Class(kPolygonErrors).error_info[51] = HarnessErrorInfo{2, 0, 0, 0, 0, 0};
  Class(kPolygonErrors).error_info[52] = HarnessErrorInfo{3, 0, 0, 0, 0, 0};
  GK_RuleInstance subtype_one = Instance(3, 1, kParcels);
  subtype_one.origin_subtype = subtype_one.destination_subtype = 1;
  subtype_one.origin_subtype_given = subtype_one.destination_subtype_given = 1;
  const GK_RuleInstance unknown_class = Instance(3, 2, 0);
  const GK_RuleInstance line_class = Instance(3, 3, kRoads);
  ASSERT_EQ(Run({subtype_one, unknown_class, line_class}), kOk);
  ASSERT_EQ(harness.error_fid_requests.size(), 1u);
  EXPECT_EQ(harness.error_fid_requests[0].origin_id, 1);
  EXPECT_EQ(harness.error_fid_requests[0].destination_id, 2);
  // The skipped instances leave their errors alone and still count as steps.
  EXPECT_TRUE(harness.deleted.empty());
  EXPECT_EQ(harness.progress.back(), (std::pair<int32_t, int32_t>{10, 10}));
}

class ValidateEndsEarly : public Validate {
 protected:
  // Parcel 1 is integrated (its corner within the tolerance of parcel 2), two instances find errors
  // (overlap of 1 and 3; road 7's dangles), error 61 is stale.
  void SetUp() override {
    Class(kParcels).features = {{1, RectangleBuffer(1, 1, 3.0004, 3)},
                                {2, RectangleBuffer(3, 1, 5, 3)},
                                {3, RectangleBuffer(0, 0, 2, 2)}};
    Class(kRoads).features = {{7, LineBuffer({{1, 8}, {5, 8}})}};
    Class(kPolygonErrors).features = {{61, RectangleBuffer(7, 7, 8, 8)}};
    Class(kPolygonErrors).error_info[61] = HarnessErrorInfo{1, kParcels, 2, kParcels, 3, 0};
  }
  GK_Status RunBoth() { return Run({Instance(3, 1, kParcels), Instance(21, 2, kRoads)}); }
  // The last callback of the validation before the features read were given back.
  std::string LastCall() const {
    size_t last = validate_calls.size();
    while (last > 0 && validate_calls[last - 1] == "Feature_Free") --last;
    return last ? validate_calls[last - 1] : "";
  }
};

TEST_F(ValidateEndsEarly, AllTheWorkIsWrittenBackWhenNothingStopsIt) {
  ASSERT_EQ(RunBoth(), kOk);
  EXPECT_NE(Updated("parcels", 1), nullptr);
  EXPECT_EQ(harness.error_fid_requests.size(), 3u);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"polygon_errors", 61}}));
}

TEST_F(ValidateEndsEarly, CancellationAtAStepEndsTheCallBeforeTheNextInstance) {
  // Steps: seven classes read, then one per instance.
  harness.scripts = {{"Process_Steps_Completed", {8, kCancelled, false}}};
  EXPECT_EQ(RunBoth(), kCancelled);
  EXPECT_EQ(LastCall(), "Process_Steps_Completed");
  ASSERT_EQ(harness.error_fid_requests.size(), 1u);
  EXPECT_EQ(harness.error_fid_requests[0].rule_instance, 1);
}

TEST_F(ValidateEndsEarly, DistressOrAScriptedStatusEndsTheCallBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    void (*arrange)();
    GK_Status distress_answer;
    GK_Status expected;
  };
  const Case cases[] = {
      {"distress at the second feature", [] { ScriptEngineDistressAtFeature(2, GK_DISTRESS_MEMORY); }, kMemoryConsumed,
       kMemoryConsumed},
      {"working set full", [] { SetEngineWorkingSetCap(6); }, kMemoryConsumed, kMemoryConsumed},
      {"scripted status", [] { ScriptNextEngineStatus({GK_KIND_OVERLAY, 7}); }, kOk, {GK_KIND_OVERLAY, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEngineTestHooks();
    c.arrange();
    harness.distress_answer = c.distress_answer;
    EXPECT_EQ(RunBoth(), c.expected);
    EXPECT_TRUE(harness.updated.empty() && harness.added.empty() && harness.deleted.empty());
    EXPECT_TRUE(harness.Calls("ErrorFid_Get").empty());
  }
}

TEST_F(ValidateEndsEarly, AFailingWriteBackEndsTheCallWithItsStatus) {
  struct Case {
    const char* callback;
    bool throws;
  };
  for (const Case c : {Case{"Class_Update_Feature", false}, Case{"ErrorFid_Get", false},
                       Case{"Class_Add_Feature", true}, Case{"Class_Delete_Feature", false}}) {
    SCOPED_TRACE(c.callback);
    harness.scripts = {{c.callback, {1, kFailed, c.throws}}};
    EXPECT_EQ(RunBoth(), c.throws ? kThrew : kFailed);
    EXPECT_EQ(LastCall().rfind(c.callback, 0), 0u) << LastCall();
    EXPECT_TRUE(harness.Calls("Process_Steps_Completed").size() <= 7u);
  }
}

}  // namespace validate_test
