// TopologyGraphFixture: the fixture of the graph tests over a topology's features on a real file.
// Beside TopologyRulesTest's set-up it makes the topology with the members Parcels, Roads and
// Wells, reaches the topology's graph (Graph) and clears the engine's test hooks at the end. The
// test's thread.
#pragma once

#include "topoengine/gk_engine.h"
#include "topology/topology_graph.h"
#include "topology_rules_fixture.h"

namespace topology_test {

class TopologyGraphFixture : public TopologyRulesTest {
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

  // The topology's graph.
  TopologyGraph& Graph() {
    InterfacePtr<IUnknown> graph;
    EXPECT_EQ(TheTopology().GetTopologyGraph(graph.Reset()), S_OK);
    return *static_cast<TopologyGraph*>(As<IGraphCache>(graph).Get());
  }
};

}  // namespace topology_test
