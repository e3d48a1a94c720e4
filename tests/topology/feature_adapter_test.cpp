// The engine feature adapter: class and feature records of real classes and features, curve runs and
// their registry entries, the restoration of curves and vertex attributes from the records the
// engine hands back, vertex look-up, run ordering and records the adapter refuses.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "topology/feature_adapter.h"
#include "topology_fixture.h"
#include "wendle/duplicable.h"

namespace feature_adapter_test {

using topology_test::TopologyTest;
using sqlite_test::As;
using sqlite_test::Create;

// One tolerance serves both directions, densifying a curve into a shape buffer and restoring it
// from the record, so a test compares like with like.
constexpr double kTolerance = 0.001;
// MakeShape centres its arcs on the origin, so the ends of an arc must lie at this distance from
// (0, 0), as (10, 0) and (0, 10) do.
constexpr double kRadius = 10.0;

// A shape of `type` with one part of `points`, the arcs given (about the origin, counter-clockwise).
geometry::Shape MakeShape(int32_t type, const std::vector<std::pair<double, double>>& points,
                          const std::vector<int32_t>& arcVertices = {}) {
  geometry::Shape shape(type);
  for (const auto& [x, y] : points) shape.points.push_back(geometry::MakeVertex(x, y));
  // The shape starts as a single part at vertex 0. A test that needs a second part pushes its
  // first vertex afterwards, as 3 splits five points into vertices 0-2 and 3-4.
  shape.parts.push_back(0);
  // The index names the vertex an arc starts from; it ends at the next one. For the points (20,
  // 0), (10, 0), (0, 10) the index 1 bends the second segment and leaves the first straight.
  for (int32_t v : arcVertices) shape.arcs.push_back({v, true, 0.0, 0.0});
  return shape;
}

// Goes through the encoded bytes rather than setting points one by one, so arcs and Z or M values
// arrive by the same import for both kinds. Anything but a polygon becomes a line geometry, so
// this suits polylines and polygons only.
InterfacePtr<IImportedGeometry> GeometryOf(const geometry::Shape& shape) {
  auto buffer = test_support::ShapeBufferOf(shape);
  auto geometry =
      Create<IImportedGeometry>(shape.type == kGeometryPolygon ? CLSID_PolygonGeometry : CLSID_LineGeometry);
  EXPECT_EQ(As<IShapeBuffer>(geometry)->Import(buffer.data(), int32_t(buffer.size())), S_OK);
  return geometry;
}

// The polyline type is just a starting value for the decoder, since polygon buffers are read
// through here too. The result holds its own points and stays usable after the buffer is freed.
geometry::Shape ShapeOfBuffer(const uint8_t* buffer, int32_t size) {
  geometry::Shape shape(kGeometryPolyline);
  EXPECT_EQ(geometry::DecodeShape(buffer, size_t(size), &shape), S_OK);
  return shape;
}

// An engine record over `shape` with `runs`, as the engine hands a feature back.
struct HandedBack {
  // The record points into this object's own buffer, run vector and list, so a HandedBack must
  // stay where it was built: a copy would carry pointers into the first object, and both
  // destructors would free the same attribute sets.
  HandedBack(const geometry::Shape& shape, std::vector<GK_CurveRun> runs, uintptr_t featureClass, int32_t objectId)
      : buffer(test_support::ShapeBufferOf(shape)), runList(std::move(runs)) {
    record.object_id = record.object_id_again = objectId;
    record.shape = buffer.data();
    record.shape_size = int32_t(buffer.size());
    list = {int32_t(runList.size()), runList.data()};
    // Without runs the pointer stays null from the record's zero initialisation, instead of
    // leading to a list with a count of 0.
    if (!runList.empty()) record.curve_runs = &list;
    // The attribute sets are the one part allocated by the adapter, under the given class and
    // object ID. They decide which feature the record claims to be, which the same-feature filter
    // compares with the registry entries.
    record.attribute_sets = BuildFeatureAttributes(featureClass, objectId);
  }
  // Frees the attribute sets alone. The shape and the runs belong to the vectors below, so
  // FreeAdapterFeature would be the wrong call for this record.
  ~HandedBack() { FreeFeatureAttributes(&record); }
  std::vector<uint8_t> buffer;
  std::vector<GK_CurveRun> runList;
  GK_CurveRunList list{};
  GK_Feature record{};
};

// Keeps the records built by the adapter in made_ until the test ends, and starts each test from a
// freshly reset adapter, so registry indexes do not carry over from one test to the next.
class FeatureAdapterTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    ResetFeatureAdapter();
  }
  void TearDown() override {
    // The records go first, while the adapter that allocated their buffers and runs is still set
    // up; the workspace of the base fixture is taken down last.
    for (auto& record : made_) FreeAdapterFeature(&record);
    ReleaseFeatureAdapter();
    TopologyTest::TearDown();
  }

  // The densified buffer of `geometry` (validation mode, class 7, feature 1), kept with its runs.
  geometry::Shape Densify(IImportedGeometry* geometry, std::vector<GK_CurveRun>* runs, bool validation = true) {
    // A new element is zeroed, so the fields BuildShapeBuffer does not fill are null when TearDown
    // frees the record. The reference holds only until the next emplace_back, which may move the
    // vector's elements.
    GK_Feature& record = made_.emplace_back();
    EXPECT_EQ(BuildShapeBuffer(validation, kClass, 1, geometry, kTolerance, &record.shape, &record.shape_size,
                               &record.curve_runs),
              S_OK);
    // A null list leaves `runs` as the caller passed it. Callers that expect no runs therefore
    // have to pass an empty vector, as the graph-mode test does.
    if (record.curve_runs) runs->assign(record.curve_runs->runs, record.curve_runs->runs + record.curve_runs->count);
    return ShapeOfBuffer(record.shape, record.shape_size);
  }

  // With sameFeatureOnly, only runs whose registry entry has the record's own class and object ID
  // become curves again; other runs keep their densified vertices. Without it, a run registered by
  // another feature is restored too.
  static InterfacePtr<IImportedGeometry> Restore(const HandedBack& back, bool sameFeatureOnly) {
    InterfacePtr<IImportedGeometry> restored;
    EXPECT_EQ(RestoreFeatureGeometry(back.record, kTolerance, sameFeatureOnly, restored.Reset()), S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    return restored;
  }

  // Asks for the size first and then exports into a buffer of that size; Export takes the size by
  // address as well, and the decoding uses the value it leaves there.
  static geometry::Shape ShapeOf(IImportedGeometry* geometry) {
    int32_t size = 0;
    As<IShapeBuffer>(geometry)->Size(&size);
    std::vector<uint8_t> buffer(size_t(size), 0);
    As<IShapeBuffer>(geometry)->Export(buffer.data(), &size);
    return ShapeOfBuffer(buffer.data(), size);
  }

  // A plain number in place of a class pointer. The adapter carries it through registry entries
  // and attribute sets as a key, and the graph test gets the same 7 back as the parent's class.
  static constexpr uintptr_t kClass = 7;
  std::vector<GK_Feature> made_;
};

// A quarter arc from (10, 0) to (0, 10) in a line with a straight lead-in from (20, 0).
geometry::Shape QuarterArcLine() { return MakeShape(kGeometryPolyline, {{20, 0}, {kRadius, 0}, {0, kRadius}}, {1}); }

TEST_F(FeatureAdapterTest, DensifiedArcsComeBackWholeReversedOrInPart) {
  const geometry::Shape source = QuarterArcLine();
  std::vector<GK_CurveRun> runs;
  const geometry::Shape dense = Densify(GeometryOf(source).Get(), &runs);
  ASSERT_EQ(runs.size(), 1u);
  const int32_t n = runs[0].segment_count;
  // The partial cases below drop one segment of the arc, and what is left must still be a run of
  // several segments.
  ASSERT_GT(n, 2);
  // Runs count vertices from 1 while the points are indexed from 0, so an arc starting at dense
  // vertex 1 has first_vertex 2.
  EXPECT_EQ(runs[0].first_vertex, 2);  // the arc starts at vertex 1
  // One lead-in vertex plus the n + 1 vertices of an arc of n segments.
  EXPECT_EQ(int32_t(dense.points.size()), n + 2);
  EXPECT_TRUE(dense.arcs.empty());
  const double arcLength = kRadius * std::numbers::pi / 2;

  struct Case {
    const char* name;
    int32_t from, to;  // the vertices of the densified line handed back
    bool reversed;
    double length;     // of the restored line
    // Vertices of the restored line: lead-in, arc start and arc end make 3, and 2 remain where the
    // lead-in is cut off.
    size_t points;
  };
  const int32_t last = n + 1;
  const Case cases[] = {
      {"whole", 0, last, false, 10 + arcLength, 3},
      {"reversed", 0, last, true, 10 + arcLength, 3},
      {"in part", 0, last - 1, false, 10 + arcLength * (n - 1) / n, 3},
      {"in part reversed", 2, last, true, arcLength * (n - 1) / n, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    geometry::Shape handed(kGeometryPolyline);
    for (int32_t v = c.from; v <= c.to; ++v) handed.points.push_back(dense.points[size_t(v)]);
    handed.parts.push_back(0);
    // When the cut begins inside the arc, 1 - from is negative and is raised to 0 below. With n =
    // 8, "whole" gives the run {2, 8}, "in part" {2, 7}, and "in part reversed", cut from vertex
    // 2, {1, 7} before it is turned round.
    const int32_t start = 1 - c.from;  // the arc's run starts at dense vertex 1 (or the handed shape's start)
    GK_CurveRun run{std::max(start, 0) + 1, std::min(c.to, last) - std::max(c.from, 1), runs[0].registry_index};
    if (c.reversed) {
      std::reverse(handed.points.begin(), handed.points.end());
      // Reversing the points turns index e into size - 1 - e, so the old end of the run becomes
      // its start. With n = 8 the whole line has 10 points and the run {2, 8} ends at index 9; 10
      // - 1 - 9 = 0, hence first_vertex 1, and the arc now comes before the lead-in.
      run.first_vertex = int32_t(handed.points.size()) - 1 - (run.first_vertex - 1 + run.segment_count) + 1;
    }
    HandedBack back(handed, {run}, kClass, 1);
    auto restored = Restore(back, false);
    const geometry::Shape shape = ShapeOf(restored.Get());
    EXPECT_EQ(shape.points.size(), c.points);
    ASSERT_EQ(shape.arcs.size(), 1u);
    double length = 0;
    As<ICurveShape>(restored)->Length(&length);
    EXPECT_NEAR(length, c.length, 1e-6);
    // The registry entry still describes the counter-clockwise source arc; the restoration has to
    // notice from the handed vertices that they run the other way.
    EXPECT_EQ(shape.arcs[0].ccw, !c.reversed);
  }
}

// A whole circle; the engine hands back a stretch of its run that passes the circle's start.
TEST_F(FeatureAdapterTest, ClosedCurveWrapsForItsOwnFeatureAndStaysDensifiedForAnother) {
  // Two equal points with an arc between them make the full circle, so the dense vertices 0 and n
  // coincide.
  const geometry::Shape circle = MakeShape(kGeometryPolygon, {{kRadius, 0}, {kRadius, 0}}, {0});
  std::vector<GK_CurveRun> runs;
  const geometry::Shape dense = Densify(GeometryOf(circle).Get(), &runs);
  ASSERT_EQ(runs.size(), 1u);
  const int32_t n = runs[0].segment_count;
  // The stretch below takes two segments on either side of the start. With more than four segments
  // in the circle its two ends are different points, and the short way round is not the whole
  // curve.
  ASSERT_GT(n, 4);
  geometry::Shape across(kGeometryPolyline);
  // With n = 16 these are vertices 14, 15, 0, 1 and 2: four segments that pass the circle's start
  // in the middle, so their positions along the curve jump from near the end back to the
  // beginning.
  for (int32_t i : {n - 2, n - 1, 0, 1, 2}) across.points.push_back(dense.points[size_t(i)]);
  across.parts.push_back(0);
  const GK_CurveRun run{1, 4, runs[0].registry_index};

  HandedBack own(across, {run}, kClass, 1);
  auto restored = Restore(own, true);
  const geometry::Shape wrapped = ShapeOf(restored.Get());
  EXPECT_EQ(wrapped.points.size(), 3u);
  // The stretch comes back as one arc up to the circle's start and one from it, three vertices in
  // all. For n = 16 their length is 4/16 of the circumference, about 15.7.
  EXPECT_EQ(wrapped.arcs.size(), 2u);
  double length = 0;
  As<ICurveShape>(restored)->Length(&length);
  EXPECT_NEAR(length, 2 * std::numbers::pi * kRadius * 4 / n, 1e-6);

  HandedBack other(across, {run}, kClass, 1);  // not under the same-feature filter
  const geometry::Shape kept = ShapeOf(Restore(other, false).Get());
  EXPECT_EQ(kept.points.size(), 5u);
  EXPECT_TRUE(kept.arcs.empty());

  // A graph edge along the same stretch, either way, gets back the short way across the start.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "edge reversed" : "edge along the curve");
    geometry::Shape edge = across;
    if (reversed) std::reverse(edge.points.begin(), edge.points.end());
    // The same run serves both directions because it covers the edge from end to end: turning {1,
    // 4} round among five points gives {1, 4} again.
    HandedBack back(edge, {run}, kClass, 1);
    GraphRestoration graph;
    ASSERT_EQ(RestoreGraphGeometry(back.record, kTolerance, &graph), S_OK);
    const geometry::Shape shape = ShapeOf(graph.geometry.Get());
    EXPECT_EQ(shape.points.size(), 3u);
    EXPECT_EQ(shape.arcs.size(), 2u);
    double edgeLength = 0;
    As<ICurveShape>(graph.geometry)->Length(&edgeLength);
    // The length tells the two ways round apart. The long way would measure (n - 4) / n of the
    // circumference with the same end points.
    EXPECT_NEAR(edgeLength, 2 * std::numbers::pi * kRadius * 4 / n, 1e-6);
  }
}

TEST_F(FeatureAdapterTest, AnotherFeaturesRunStaysDensifiedUnderTheFilterAndRepeatsAreRestoredOnce) {
  std::vector<GK_CurveRun> runs;
  const geometry::Shape dense = Densify(GeometryOf(QuarterArcLine()).Get(), &runs);
  // Densify registered the arc for object 1, while this record says object 9, so the entry and the
  // record disagree on the feature.
  HandedBack other(dense, runs, kClass, 9);
  EXPECT_EQ(ShapeOf(Restore(other, true).Get()).points.size(), dense.points.size());
  HandedBack unfiltered(dense, runs, kClass, 9);
  EXPECT_EQ(ShapeOf(Restore(unfiltered, false).Get()).points.size(), 3u);
  // Replacing a run by its curve removes the inner vertices, so applying the same run a second
  // time would work on vertices that are no longer there.
  HandedBack twice(dense, {runs[0], runs[0]}, kClass, 9);  // two runs with one start: restored once
  const geometry::Shape once = ShapeOf(Restore(twice, false).Get());
  EXPECT_EQ(once.points.size(), 3u);
  EXPECT_EQ(once.arcs.size(), 1u);
}

// Z- and M-aware polygons register every segment; vertices that lost their values take them back.
TEST_F(FeatureAdapterTest, AttributeAwarePolygonsGetTheirValuesBack) {
  for (const bool zAware : {true, false}) {
    SCOPED_TRACE(zAware ? "Z" : "M");
    geometry::Shape square = MakeShape(kGeometryPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
    (zAware ? square.zAware : square.mAware) = true;
    // i % 4 gives the values 5, 6, 7, 8 and 5 again, so the closing vertex carries the same value
    // as the first, as a closed ring needs.
    for (size_t i = 0; i < square.points.size(); ++i)
      (zAware ? square.points[i].z : square.points[i].m) = 5.0 + double(i % 4);
    std::vector<GK_CurveRun> runs;
    geometry::Shape handed = Densify(GeometryOf(square).Get(), &runs);
    // The square has no arcs, yet each of its four sides gets a run: the values of straight
    // segments can only be found again through a registry entry. A line without Z or M gets no
    // runs in this mode.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].first_vertex, 1);
    EXPECT_EQ(runs[3].first_vertex, 4);
    // Both values are wiped whichever one the shape is aware of, so a value that comes back can
    // only have come from the registered source.
    for (auto& point : handed.points) point.z = point.m = geometry::kNaN;
    HandedBack back(handed, runs, kClass, 1);
    const geometry::Shape restored = ShapeOf(Restore(back, false).Get());
    ASSERT_EQ(restored.points.size(), square.points.size());
    for (size_t i = 0; i < square.points.size(); ++i)
      EXPECT_EQ(zAware ? restored.points[i].z : restored.points[i].m, 5.0 + double(i % 4)) << i;
  }
}

TEST_F(FeatureAdapterTest, GraphModeRegistersEverySegmentOfALine) {
  geometry::Shape line = MakeShape(kGeometryPolyline, {{0, 0}, {1, 0}, {2, 0}, {5, 5}, {6, 5}});
  // Vertices 0-2 form the first part and 3-4 the second.
  line.parts.push_back(3);
  std::vector<GK_CurveRun> validationRuns, graphRuns;
  Densify(GeometryOf(line).Get(), &validationRuns, true);
  EXPECT_TRUE(validationRuns.empty());
  // Counted after the validation pass, so that the difference below measures the graph-mode call
  // alone.
  const int32_t before = FeatureAdapterRegistry().Count();
  Densify(GeometryOf(line).Get(), &graphRuns, false);
  ASSERT_EQ(graphRuns.size(), 3u);
  EXPECT_EQ(FeatureAdapterRegistry().Count(), before + 3);
  // Vertex 3 (from 1) ends the first part and starts no segment, so the runs go from 2 straight to
  // 4; a run at 3 would join the two parts.
  const int32_t firsts[] = {1, 2, 4};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(graphRuns[i].first_vertex, firsts[i]);
    EXPECT_EQ(graphRuns[i].segment_count, 1);
    const CurveRegistryEntry* entry = FeatureAdapterRegistry().Find(graphRuns[i].registry_index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->firstPosition, i < 2 ? 0 : 1);  // part, then segment within it
    EXPECT_EQ(entry->secondPosition, i < 2 ? int32_t(i) : 0);
    // Marks an entry that stands for a single segment of its source, unlike the entry for a
    // densified arc, which covers a run of many segments.
    EXPECT_TRUE(entry->perSegment);
  }
}

TEST_F(FeatureAdapterTest, ClassRecordsOfMemberAndErrorClasses) {
  const GK_GraphName names{"TopologyClean", "1"};
  auto multipoints = MakeClass(u"Wells", kGeometryMultipoint);
  struct Case {
    IGeometryClass* featureClass;
    bool error;
    int32_t kind;
    double weight;
    int32_t rank;
    const char* name;
  };
  auto parcels = MemberClass(u"Parcels");
  auto blocks = MemberClass(u"Blocks");
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  // Only Blocks joins the topology, with weight 4, XY rank 1 and Z rank 2. Parcels and Wells stay
  // outside, so the cases below show what a class without a membership gets.
  ASSERT_EQ(topology_->AddClass(blocks.Get(), 4.0, 1, 2, VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  GK_ClassName member;
  ASSERT_EQ(FillClassName(&member, names, false, blocks.Get()), S_OK);
  EXPECT_EQ(member.weight, 4.0);
  // A better rank has to weigh more in the engine, so the number is turned round: rank 1 becomes
  // 63 and rank 2 becomes 62.
  EXPECT_EQ(member.xy_rank_weight, 63);
  EXPECT_EQ(member.z_rank_weight, 62);
  const Case cases[] = {{parcels.Get(), false, GK_CLASS_POLYGON, 1.0, 63, "Parcels"},
                        {parcels.Get(), true, GK_CLASS_POLYGON_ERRORS, 0.0, 1, "Parcels"},
                        {multipoints.Get(), false, GK_CLASS_POINT, 1.0, 63, "Wells"},
                        {multipoints.Get(), true, GK_CLASS_POINT_ERRORS, 0.0, 1, "Wells"}};
  for (const Case& c : cases) {
    GK_ClassName record;
    // Filling the record with a pattern first makes a field that FillClassName leaves unwritten
    // show up, above all the one that must be 0.
    std::memset(&record, 0xAB, sizeof(record));
    ASSERT_EQ(FillClassName(&record, names, c.error, c.featureClass), S_OK);
    EXPECT_STREQ(record.first_name, "TopologyClean");
    EXPECT_STREQ(record.second_name, "1");
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.weight, c.weight);
    EXPECT_EQ(record.xy_rank_weight, c.rank);
    EXPECT_EQ(record.z_rank_weight, c.rank);
    EXPECT_EQ(record.zero, 0);
    EXPECT_STREQ(record.class_name, c.name);
  }
}

TEST(FeatureAdapterNames, LongNamesAreCutAtACharacterBoundary) {
  const GK_GraphName names{"BuildTopologyCache", "1"};
  // The leading "a" shifts the two-byte characters to odd offsets, so one of them occupies bytes
  // 127 and 128 and straddles the limit.
  std::string twoByte, offset = "a";
  for (int i = 0; i < 100; ++i) twoByte += "\xC3\xA9";  // é
  for (int i = 0; i < 70; ++i) offset += "\xC3\xA9";
  struct Case {
    std::string name;
    size_t bytes;
  };
  // Names are limited to 128 bytes, not characters. Hundred two-byte letters are cut to 64,
  // exactly 128 bytes, while the shifted name must stop at 127, since byte 128 would leave half a
  // letter.
  const Case cases[] = {{"chains", 6}, {std::string(128, 'x'), 128}, {std::string(200, 'x'), 128},
                        {twoByte, 128}, {offset, 127}};
  for (const Case& c : cases) {
    GK_ClassName record;
    FillNamedClassName(&record, names, GK_CLASS_CHAINS, c.name.c_str());
    // strlen finds the full 128 bytes, so the terminator has a place of its own after the longest
    // name.
    EXPECT_EQ(std::strlen(record.class_name), c.bytes);
    EXPECT_EQ(std::string(record.class_name), c.name.substr(0, c.bytes));
    EXPECT_EQ(record.kind, GK_CLASS_CHAINS);
    EXPECT_EQ(record.weight, 0.0);
    EXPECT_EQ(record.xy_rank_weight, 0);
  }
}

// A stored curved line and a stored point: their records, read back from the file.
TEST_F(FeatureAdapterTest, FeatureRecordsOfStoredFeatures) {
  auto roads = MakeClass(u"Roads", kGeometryPolyline);
  auto wells = MakeClass(u"Wells", kGeometryPoint);
  StoreFeature(roads.Get(), GeometryOf(QuarterArcLine()).Get());
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(3, 4);
  StoreFeature(wells.Get(), As<IImportedGeometry>(point).Get());
  // Every reference into the open workspace is dropped before it is reopened, so the rows read
  // below come from the file and not from objects still held in memory.
  roads = nullptr;
  wells = nullptr;
  dataset_ = nullptr;
  Reopen();
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_TRUE(dataset_);
  roads = MemberClass(u"Roads");
  wells = MemberClass(u"Wells");

  InterfacePtr<IFeatureRow> road, well;
  ASSERT_EQ(roads->GetFeature(1, road.Reset()), S_OK);
  ASSERT_EQ(wells->GetFeature(1, well.Reset()), S_OK);
  GK_Feature& line = made_.emplace_back();
  ASSERT_EQ(MakeValidationFeature(&line, road.Get(), 3, kTolerance), S_OK);
  EXPECT_EQ(line.object_id, 1);
  EXPECT_EQ(line.zero, 0);
  EXPECT_EQ(line.object_id_again, 1);
  EXPECT_EQ(line.class_number, 3);
  // The class handle in a record is the address of the class object, so `roads` has to outlive the
  // use of the record and of its registry entries.
  EXPECT_EQ(FeatureClassOf(line), reinterpret_cast<uintptr_t>(roads.Get()));
  ASSERT_NE(line.attribute_sets, nullptr);
  ASSERT_EQ(line.attribute_sets[0]->count, 2);
  EXPECT_STREQ(line.attribute_sets[0]->attributes[1]->name, "FID");
  EXPECT_EQ(line.attribute_sets[0]->attributes[1]->value, 1u);
  // Both the attributes of a set and the list of sets end with a null pointer; the graph test
  // builds its own lists the same way.
  EXPECT_EQ(line.attribute_sets[0]->attributes[2], nullptr);
  EXPECT_EQ(line.attribute_sets[1], nullptr);
  ASSERT_NE(line.curve_runs, nullptr);
  ASSERT_EQ(line.curve_runs->count, 1);
  const CurveRegistryEntry* entry = FeatureAdapterRegistry().Find(line.curve_runs->runs[0].registry_index);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->featureClass, FeatureClassOf(line));
  EXPECT_EQ(entry->objectId, 1);
  // In validation mode the arc is registered as one curve, and the straight lead-in gets no run at
  // all.
  EXPECT_FALSE(entry->perSegment);
  InterfacePtr<IImportedGeometry> restored;
  // The filter can be on here because the entry and the record were made from the same stored
  // feature and agree on class and object ID.
  ASSERT_EQ(RestoreFeatureGeometry(line, kTolerance, true, restored.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  ASSERT_EQ(As<IDuplicable>(restored)->ContentEquals(GeometryOf(QuarterArcLine()).Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  const int32_t entries = FeatureAdapterRegistry().Count();
  // This may move the records already in made_, so `line` must not be used from here on.
  GK_Feature& pointRecord = made_.emplace_back();
  ASSERT_EQ(MakeGraphFeature(&pointRecord, well.Get(), kTolerance), S_OK);
  // Graph features take no class number as an argument, so the field stays 0.
  EXPECT_EQ(pointRecord.class_number, 0);
  EXPECT_EQ(pointRecord.curve_runs, nullptr);
  // A point has no segments, so even graph mode, which registers every segment of a line, adds
  // nothing.
  EXPECT_EQ(FeatureAdapterRegistry().Count(), entries);
}

TEST(FeatureAdapterVertices, LocateVertexMapsGlobalIndexesToParts) {
  geometry::Shape line = MakeShape(kGeometryPolyline, {{0, 0}, {1, 0}, {2, 0}, {5, 5}, {6, 5}});
  line.parts.push_back(3);
  const auto buffer = test_support::ShapeBufferOf(line);
  const int32_t size = int32_t(buffer.size());
  struct Case {
    int32_t index;
    bool found;
    int32_t part, inPart;
  };
  // Index 3 is the first vertex of the second part, hence part 1, vertex 0. The indexes 5 and -1
  // lie just outside the five points; there the outputs must keep the -7 they were given.
  const Case cases[] = {{0, true, 0, 0}, {2, true, 0, 2}, {3, true, 1, 0}, {4, true, 1, 1},
                        {5, false, -7, -7}, {-1, false, -7, -7}};
  for (const Case& c : cases) {
    int32_t part = -7, inPart = -7;
    double point[2] = {-1, -1};
    EXPECT_EQ(LocateVertex(buffer.data(), size, c.index, &part, &inPart, point), c.found) << c.index;
    EXPECT_EQ(part, c.part);
    EXPECT_EQ(inPart, c.inPart);
    if (c.found) {
      EXPECT_EQ(point[0], line.points[size_t(c.index)].x);
    }
  }
  int32_t part = -7, inPart = -7;
  double point[2];
  // A buffer one byte short is refused as a whole, even though vertex 0 itself would still lie
  // within it.
  EXPECT_FALSE(LocateVertex(buffer.data(), size - 1, 0, &part, &inPart, point));  // cut short
  EXPECT_EQ(part, -7);
}

TEST_F(FeatureAdapterTest, CurveRunsSortByClassObjectAndPositions) {
  auto& registry = FeatureAdapterRegistry();
  // Listed in the reverse of the expected order, each neighbour differing in a less significant
  // key: class 9 against 7, object 2 against 1, first position 1 against 0, then second position 5
  // against -1.
  const CurveRegistryEntry entries[] = {{9, nullptr, 1, 0, 0, true}, {7, nullptr, 2, 0, 0, true},
                                        {7, nullptr, 1, 1, 0, true}, {7, nullptr, 1, 0, 5, true},
                                        {7, nullptr, 1, 0, -1, true}};
  std::vector<GK_CurveRun> runs;
  for (const auto& entry : entries) runs.push_back({0, 1, registry.Add(entry)});
  runs.push_back({0, 1, 12345});  // names no entry: last
  std::sort(runs.begin(), runs.end(),
            [](const GK_CurveRun& a, const GK_CurveRun& b) { return CompareCurveRuns(a, b) < 0; });
  // Registry indexes are expected to count from 0 in the order of adding, which holds because
  // SetUp resets the adapter and this test adds nothing before.
  const int32_t order[] = {4, 3, 2, 1, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[i].registry_index, order[i]) << i;
  EXPECT_EQ(runs[5].registry_index, 12345);
  // std::sort needs a strict ordering, so a run compared with itself must give 0 and not count as
  // smaller.
  EXPECT_EQ(CompareCurveRuns(runs[0], runs[0]), 0);
}

TEST_F(FeatureAdapterTest, RefusedRecordsAndRunsThatNameNothing) {
  GK_Feature empty{};
  InterfacePtr<IImportedGeometry> restored;
  EXPECT_EQ(RestoreFeatureGeometry(empty, kTolerance, false, restored.Reset()), E_INVALIDARG);
  EXPECT_FALSE(restored);

  std::vector<GK_CurveRun> runs;
  const geometry::Shape dense = Densify(GeometryOf(QuarterArcLine()).Get(), &runs);
  HandedBack truncated(dense, runs, kClass, 1);
  // Only the stated size shrinks; the bytes stay as they are. The refusal therefore has to come
  // from checking the size against what the shape's contents require.
  truncated.record.shape_size -= 8;
  EXPECT_EQ(RestoreFeatureGeometry(truncated.record, kTolerance, false, restored.Reset()), E_INVALIDARG);

  // Runs from another conversation, beyond the points or across parts leave the shape as it is.
  const int32_t points = int32_t(dense.points.size());
  // The first run has sensible vertices but an index that names no entry; the second names a real
  // entry but claims four segments from the last point on; the third starts before the first
  // vertex. Each is passed over, and the call still succeeds.
  HandedBack stale(dense, {{2, runs[0].segment_count, 999}, {points, 4, runs[0].registry_index}, {-3, 2, 0}}, kClass,
                   1);
  EXPECT_EQ(ShapeOf(Restore(stale, false).Get()).points.size(), dense.points.size());

  GK_Feature raw;
  std::memset(&raw, 0xCD, sizeof(raw));
  // The call is refused but still clears the record: pointers left at the fill pattern would be
  // followed by whoever frees it.
  EXPECT_EQ(MakeRawFeature(&raw), E_NOTIMPL);
  EXPECT_EQ(raw.shape, nullptr);
  EXPECT_EQ(raw.object_id, 0);
}

}  // namespace feature_adapter_test

namespace feature_adapter_test {

// A Z-aware line of two segments in graph mode, handed back as an edge (as it runs or reversed)
// whose vertices lost their Z, with a parent and a feature on each side.
TEST_F(FeatureAdapterTest, GraphEdgesTakeTheirSourceAttributesParentsAndSides) {
  // Three points give an edge of two registered segments, two points an edge of one.
  const std::pair<size_t, bool> cases[] = {{3, false}, {3, true}, {2, false}, {2, true}};
  for (const auto& [n, reversed] : cases) {
    SCOPED_TRACE(testing::Message() << n << (reversed ? " reversed" : " as it runs"));
    geometry::Shape line = MakeShape(kGeometryPolyline, {{0, 0}, {10, 0}, {20, 0}});
    line.points.resize(n);
    line.zAware = true;
    for (size_t i = 0; i < n; ++i) line.points[i].z = double(i + 1);
    std::vector<GK_CurveRun> runs;
    geometry::Shape edge = Densify(GeometryOf(line).Get(), &runs, false);
    ASSERT_EQ(runs.size(), n - 1);
    geometry::Shape handed = edge;
    for (auto& point : handed.points) point.z = geometry::kNaN;
    std::vector<GK_CurveRun> handedRuns = runs;
    if (reversed) {
      std::reverse(handed.points.begin(), handed.points.end());
      // Turned round, the edge meets the source segments in the opposite order. With n = 3 the run
      // at vertex 1 names the entry of the second segment and the run at vertex 2 that of the
      // first.
      handedRuns.clear();
      for (size_t k = 0; k < runs.size(); ++k)
        handedRuns.push_back({int32_t(k) + 1, 1, runs[runs.size() - 1 - k].registry_index});
    }
    HandedBack back(handed, handedRuns, kClass, 1);
    // The last field is the value. "$SideCode" 1 puts the feature of this set on side one and 2 on
    // side two; the record's own set has no such attribute and supplies the parent.
    GK_Attribute side[3] = {{"$SideCode", 2, 4, 0, 1}, {"pFC", 2, 8, 0, 99}, {"FID", 2, 4, 0, 5}};
    GK_Attribute otherSide[3] = {{"$SideCode", 2, 4, 0, 2}, {"pFC", 2, 8, 0, 99}, {"FID", 2, 4, 0, 6}};
    GK_Attribute* sideList[4] = {&side[0], &side[1], &side[2], nullptr};
    GK_Attribute* otherList[4] = {&otherSide[0], &otherSide[1], &otherSide[2], nullptr};
    GK_AttributeSet sideSet{3, sideList}, otherSet{3, otherList};
    GK_AttributeSet* sets[4] = {back.record.attribute_sets[0], &sideSet, &otherSet, nullptr};
    // The original list is kept because the destructor of `back` frees attribute_sets, and that
    // must be the list BuildFeatureAttributes allocated, not the arrays on this stack frame.
    GK_AttributeSet** own = back.record.attribute_sets;
    back.record.attribute_sets = sets;

    GraphRestoration restored;
    ASSERT_EQ(RestoreGraphGeometry(back.record, kTolerance, &restored), S_OK);
    back.record.attribute_sets = own;
    ASSERT_EQ(restored.parents.size(), 1u);
    EXPECT_EQ(restored.parents[0].featureClass, kClass);
    EXPECT_EQ(restored.parents[0].objectId, 1);
    ASSERT_EQ(restored.sideOne.size(), 1u);
    EXPECT_EQ(restored.sideOne[0].objectId, 5);
    ASSERT_EQ(restored.sideTwo.size(), 1u);
    EXPECT_EQ(restored.sideTwo[0].objectId, 6);

    const geometry::Shape shape = ShapeOf(restored.geometry.Get());
    ASSERT_EQ(shape.points.size(), n);
    // The values follow the edge, not the source: for n = 3 they read 1, 2, 3 as it runs and 3, 2,
    // 1 reversed.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(shape.points[i].z, reversed ? double(n - i) : double(i + 1)) << i;
    // Neighbouring segments of one feature are joined into a single record with n vertices,
    // instead of one record for each of the n - 1 runs.
    ASSERT_EQ(restored.attributeRecords.size(), 1u);
    const SegmentAttributeRecord& record = restored.attributeRecords[0];
    EXPECT_EQ(record.objectId, 1);
    EXPECT_EQ(record.segmentIndex, 0);
    EXPECT_EQ(record.reversed, reversed);
    EXPECT_EQ(record.startRatio, 0.0);
    ASSERT_EQ(record.vertexAttributes.size(), n);
    EXPECT_EQ(record.vertexAttributes[0].z, reversed ? double(n) : 1.0);
  }
}

}  // namespace feature_adapter_test

namespace feature_adapter_test {

// In validation mode the inner vertices of each run are snapped onto the open graph's grid; a run's
// end vertices and runs of one segment stay.
TEST(FeatureAdapterAdaptation, OnlyTheInnerVerticesOfARunAreAdapted) {
  test_support::EngineHarness harness;
  // Origin 0 and one unit per coordinate make the grid the whole numbers, so the snapped positions
  // are easy to name.
  harness.params.x_origin = harness.params.y_origin = 0;
  harness.params.xy_units = 1;
  ASSERT_EQ(harness.Open().error, 0);
  // AdaptCurveVertices takes no graph, so the one opened here must have its coordinate adaptation
  // initialised before the call.
  ASSERT_EQ(GK_Initialize_Coordinate_Adaptation(harness.graph).error, 0);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 7; ++i) points.push_back({i + 0.3, 0.4});
  auto buffer = test_support::LineBuffer(points);
  GK_CurveRun runs[] = {{1, 1, 0}, {2, 5, 0}};  // vertices 0-1, then 1-6
  // Changes the points inside the buffer itself. The result is decoded into a separate shape
  // before the harness is closed, so the checks below do not need the engine.
  AdaptCurveVertices(buffer.data(), int32_t(buffer.size()), GK_CurveRunList{2, runs});
  const geometry::Shape adapted = ShapeOfBuffer(buffer.data(), int32_t(buffer.size()));
  harness.Close();
  for (size_t i = 0; i < 7; ++i) {
    // The second run goes from vertex 1 to vertex 6, which leaves 2 to 5 inside it: (2.3, 0.4)
    // moves to (2, 0). Vertex 1, shared by both runs, and the ends 0 and 6 keep their coordinates,
    // so neighbouring pieces still meet.
    const bool inner = i >= 2 && i <= 5;
    EXPECT_EQ(adapted.points[i].x, inner ? double(i) : i + 0.3) << i;
    EXPECT_EQ(adapted.points[i].y, inner ? 0.0 : 0.4) << i;
  }
}

}  // namespace feature_adapter_test
