// TopologyGraphFixture: the fixture of the tests of a topology graph built by the real engine over
// features on a real file. The topology "Land_Topology" has the members Parcels (polygons), Roads
// (polylines) and Wells (points) of TopologyRulesTest; Graph() is the topology's own graph. Beside
// it: polylines from coordinates, points as text and a check that the graph's edges and nodes point
// at each other. The test's thread.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "graph_element_helpers.h"
#include "topoengine/gk_engine.h"
#include "topology/topology_graph.h"
#include "topology_rules_fixture.h"

namespace topology_graph_test {

inline InterfacePtr<IImportedGeometry> Polyline(const std::vector<std::pair<double, double>>& points) {
  return sqlite_test::As<IImportedGeometry>(graph_element_test::Line(points));
}

inline std::string Point(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g,%g", x, y);
  return text;
}

// Checks that every live edge's ends are live nodes holding the matching entry, and back.
inline void ExpectConsistent(const TopologyGraph& graph) {
  for (const TopologyEdge* edge : graph.edges) {
    if (edge->IsDeletedEdge()) continue;
    for (uint8_t end : {uint8_t(1), uint8_t(0)}) {
      const TopologyNode* node = edge->NodeAt(end);
      ASSERT_NE(node, nullptr);
      EXPECT_FALSE(node->IsDeletedNode());
      EXPECT_TRUE(std::any_of(node->entries.begin(), node->entries.end(),
                              [&](const NodeEntry& e) { return e.edge == edge && e.end == end; }));
    }
  }
  for (const TopologyNode* node : graph.nodes) {
    if (node->IsDeletedNode()) continue;
    for (const NodeEntry& entry : node->entries) EXPECT_EQ(entry.edge->NodeAt(entry.end), node);
  }
}

class TopologyGraphFixture : public topology_test::TopologyRulesTest {
 protected:
  void SetUp() override {
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    MakeTopology({parcelsId_, roadsId_, wellsId_});
  }
  void TearDown() override {
    ClearEngineTestHooks();
    TopologyRulesTest::TearDown();
  }

  TopologyGraph& Graph() {
    InterfacePtr<IUnknown> graph;
    EXPECT_EQ(TheTopology().GetTopologyGraph(graph.Reset()), S_OK);
    return *static_cast<TopologyGraph*>(sqlite_test::As<IGraphCache>(graph).Get());
  }
  HRESULT Build(double xMin, double yMin, double xMax, double yMax, VARIANT_BOOL keepSelection = VARIANT_FALSE) {
    auto extent = sqlite_test::As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax));
    return Graph().BuildCache(extent.Get(), keepSelection);
  }
  void Store(LONG classId, const InterfacePtr<IImportedGeometry>& shape) {
    StoreFeature(Member(classId).Get(), shape.Get());
  }
  // A feature's name: its class's letter and its object ID ("P1", "R2", "W1").
  std::string Name(const ParentRecord* record) const {
    LONG classId = -1;
    record->Class()->ObjectClassID(&classId);
    const char* letter = classId == parcelsId_ ? "P" : classId == roadsId_ ? "R" : classId == wellsId_ ? "W" : "?";
    return letter + std::to_string(record->objectId);
  }
  // The names in order, each after a space (" P1 P2").
  std::string Names(const std::vector<ParentRecord*>& records) const {
    std::vector<std::string> names;
    for (const ParentRecord* record : records) names.push_back(Name(record));
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
  }
};

}  // namespace topology_graph_test
