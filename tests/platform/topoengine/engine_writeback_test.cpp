/*
 * Drives the functions that write made features back to the engine, with a harness that logs the
 * engine calls and keeps what was added, updated and deleted. Elements take a new id and then go
 * to the edge or node class of their run; errors take an id from the error class and hand it to
 * the caller as well. Scripted statuses make a chosen engine call fail, to show that the failure
 * is returned and what is left untouched.
 */
#include "topoengine/engine_writeback.h"

#include <gtest/gtest.h>

#include "test_support/engine_harness.h"

namespace engine_writeback_test {

using test_support::EngineHarness;
using test_support::HarnessClass;
using test_support::LineBuffer;
using test_support::WrittenAttribute;
using Sets = std::vector<std::vector<WrittenAttribute>>;

constexpr GK_Status kOk{0, 0};

geometry::Shape Line(double x0, double y0, double x1, double y1) {
  geometry::Shape shape(kGeometryPolyline);
  shape.points = {geometry::MakeVertex(x0, y0), geometry::MakeVertex(x1, y1)};
  shape.parts.push_back(0);
  return shape;
}

class EngineWriteback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of adding gives the class indexes the tests pass: 0 is parcels, 1 is errors.
    harness.AddClass("parcels", GK_CLASS_POLYGON);
    harness.AddClass("errors", GK_CLASS_LINE_ERRORS);
    ASSERT_EQ(harness.Open(), kOk);
    // Empties the log after opening, so that a test compares the calls it makes itself.
    harness.ClearLog();
  }
  void TearDown() override { harness.Close(); }

  EngineHarness harness;
};

TEST_F(EngineWriteback, ElementsGetNewIdsAndCarryTheirParentsAndSides) {
  HarnessClass chains{"chains", GK_CLASS_CHAINS, {}, 0, 0, {}};
  HarnessClass nodes{"nodes", GK_CLASS_NODES, {}, 0, 0, {}};
  GK_Class edge_class{harness.graph, {}, &chains};
  GK_Class node_class{harness.graph, {}, &nodes};
  topoengine::FeatureStore store;
  topoengine::TopoElementsRun run{harness.graph, {0, 0, 4, 4}, store, &edge_class, &node_class};

  topoengine::MadeFeature edge(0, 0, Line(0, 0, 4, 0));
  edge.AddParent(0xA1, 5);
  edge.AddSide(1, 0xA1, 5);
  edge.AddSide(2, 0xB2, 6);
  geometry::Shape point(kGeometryPoint);
  // A point shape already holds its one vertex, which is set in place.
  point.points[0] = geometry::MakeVertex(4, 0);
  topoengine::MadeFeature node(0, 0, point);
  ASSERT_EQ(topoengine::HandOutElement(run, false, edge), kOk);
  ASSERT_EQ(topoengine::HandOutElement(run, true, node), kOk);

  // Each add is preceded by its own request for an id, and the ids run on across the two classes:
  // the edge gets 0, the node 1.
  EXPECT_EQ(harness.Calls(), (std::vector<std::string>{"Fid_Get_New", "Class_Add_Feature:chains", "Fid_Get_New",
                                                       "Class_Add_Feature:nodes"}));
  ASSERT_EQ(harness.added.size(), 2u);
  EXPECT_EQ(harness.added[0].object_id, 0);
  EXPECT_EQ(harness.added[1].object_id, 1);
  EXPECT_EQ(harness.added[0].shape, LineBuffer({{0, 0}, {4, 0}}));
  // One parent and two sides make three sets: the parent's without a side code, then one for each
  // side with its code first. Parent 0xA1, 5 therefore appears twice, once as parent and once as
  // side 1.
  EXPECT_EQ(harness.added[0].attribute_sets,
            (Sets{{{"pFC", 0xA1}, {"FID", 5}},
                  {{"$SideCode", 1}, {"pFC", 0xA1}, {"FID", 5}},
                  {{"$SideCode", 2}, {"pFC", 0xB2}, {"FID", 6}}}));
  EXPECT_TRUE(harness.added[1].attribute_sets.empty());
  EXPECT_EQ(run.handed_out, 2);

  // A refused element is not counted.
  harness.scripts = {{"Class_Add_Feature", {0, GK_Status{0, int32_t(0x80004005)}, false}}};
  EXPECT_EQ(topoengine::HandOutElement(run, true, node), (GK_Status{0, int32_t(0x80004005)}));
  EXPECT_EQ(run.handed_out, 2);
}

TEST_F(EngineWriteback, ErrorsTakeTheIdTheCallerGivesAndFailuresStopBeforeTheAdd) {
  topoengine::MadeFeature error(0, 0, Line(1, 1, 2, 2));
  int32_t id = 0;
  ASSERT_EQ(topoengine::AddError(harness.graph, 1, {3, 1, 5, 1, 6}, error, &id), kOk);
  EXPECT_EQ(id, -1000);
  EXPECT_EQ(harness.Calls(), (std::vector<std::string>{"ErrorFid_Get:errors", "Class_Add_Feature:errors"}));
  ASSERT_EQ(harness.added.size(), 1u);
  EXPECT_EQ(harness.added[0].object_id, -1000);

  harness.ClearLog();
  harness.scripts = {{"ErrorFid_Get", {1, GK_Status{0, int32_t(0x80041976)}, false}}};
  // A value no call hands out here, to show that a failed request for an id leaves the caller's
  // variable alone.
  id = 7;
  EXPECT_EQ(topoengine::AddError(harness.graph, 1, {3, 1, 5, 1, 6}, error, &id), (GK_Status{0, int32_t(0x80041976)}));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(harness.Calls(), std::vector<std::string>{"ErrorFid_Get:errors"});

  topoengine::MadeFeature changed(4, 2, Line(0, 0, 1, 1));
  EXPECT_EQ(topoengine::UpdateFeature(harness.graph, 0, changed), kOk);
  EXPECT_EQ(topoengine::DeleteFeature(harness.graph, 0, 9), kOk);
  ASSERT_EQ(harness.updated.size(), 1u);
  // An update goes out under the id the feature was made with, 4, rather than a new one.
  EXPECT_EQ(harness.updated[0].object_id, 4);
  EXPECT_EQ(harness.deleted, (std::vector<std::pair<std::string, int32_t>>{{"parcels", 9}}));
}

}  // namespace engine_writeback_test
