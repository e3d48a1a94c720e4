// The topology graph built by the real engine over a topology's features on a real file (shared
// edges and nodes, interned parents and side lists, topology nodes replaced by the copies holding
// the edge ends, pseudo-nodes kept, a lone ring, an extent in another spatial reference, the
// build's failures, Clear and ClearIfIdle), and the graph's own end-node rules fed element by
// element as the graph-cache session feeds them (exact coordinates, pseudo-nodes dissolved).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "topology_graph_fixture.h"

namespace topology_graph_test {

using graph_element_test::Line;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using topology_test::Rectangle;

class TopologyGraphTest : public TopologyGraphFixture {
 protected:
  // "x,y degree parents" of each live node, sorted.
  std::vector<std::string> LiveNodes() {
    std::vector<std::string> nodes;
    for (const TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode())
        nodes.push_back(Point(node->x, node->y) + " " + std::to_string(node->EntryCount()) + Names(node->parents));
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
  // "from to: parents" of each live edge, sorted.
  std::vector<std::string> LiveEdges() {
    std::vector<std::string> edges;
    for (const TopologyEdge* edge : Graph().edges) {
      if (edge->IsDeletedEdge()) continue;
      std::string text;
      for (const TopologyNode* node : {edge->fromNode, edge->toNode})
        text += node ? Point(node->x, node->y) + " " : std::string("- ");
      edges.push_back(text + ":" + Names(edge->parents));
    }
    std::sort(edges.begin(), edges.end());
    return edges;
  }
  int DeletedNodes() {
    return int(std::count_if(Graph().nodes.begin(), Graph().nodes.end(), [](auto* n) { return n->IsDeletedNode(); }));
  }
};

TEST_F(TopologyGraphTest, BuildsSharedEdgesAndNodesWithInternedParents) {
  // Two parcels sharing x = 10, a road, a well, two roads meeting end to end, a road with a well on
  // its middle and a parcel touching nothing.
  Store(parcelsId_, Rectangle(0, 0, 10, 10));
  Store(parcelsId_, Rectangle(10, 0, 20, 10));
  Store(roadsId_, Polyline({{30, 0}, {40, 0}}));
  Store(wellsId_, sqlite_test::Point(60, 80));
  Store(roadsId_, Polyline({{0, 50}, {10, 50}}));
  Store(roadsId_, Polyline({{10, 50}, {20, 50}}));
  Store(roadsId_, Polyline({{50, 20}, {70, 20}}));
  Store(wellsId_, sqlite_test::Point(60, 20));
  Store(parcelsId_, Rectangle(80, 80, 90, 90));
  ASSERT_FALSE(HasFatalFailure());
  Reopen();

  ASSERT_EQ(Build(0, 0, 100, 100), S_OK) << Utf16ToUtf8(PendingError());
  TopologyGraph& graph = Graph();
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{
                             "0,50 10,50 : R2",
                             "10,0 10,10 : P1",
                             "10,0 10,10 : P1 P2",
                             "10,0 10,10 : P2",
                             "10,50 20,50 : R3",
                             "30,0 40,0 : R1",
                             "50,20 60,20 : R4",
                             "60,20 70,20 : R4",
                             "80,80 80,80 : P3",
                         }));
  // Pseudo-nodes with different parents on their two edges, or with parents of their own, stay;
  // a lone ring keeps its one node with both ends of its edge.
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{
                             "0,50 1",
                             "10,0 3",
                             "10,10 3",
                             "10,50 2",
                             "20,50 1",
                             "30,0 1",
                             "40,0 1",
                             "50,20 1",
                             "60,20 2 W2",
                             "60,80 0 W1",
                             "70,20 1",
                             "80,80 2",
                         }));
  ExpectConsistent(graph);

  // Every element naming a feature shares its one record; edges with the same features on a side
  // share one list.
  std::map<std::string, const ParentRecord*> records;
  std::map<std::string, const ParentList*> sides;
  for (const TopologyEdge* edge : graph.edges) {
    for (const ParentRecord* record : edge->parents) {
      const auto [place, added] = records.emplace(Name(record), record);
      EXPECT_EQ(place->second, record) << Name(record);
    }
    for (const ParentList* side : {edge->firstSide, edge->secondSide}) {
      if (!side) continue;
      std::vector<ParentRecord*> members(side->Records(), side->Records() + side->count);
      const auto [place, added] = sides.emplace(Names(members), side);
      EXPECT_EQ(place->second, side) << Names(members);
    }
  }
  EXPECT_EQ(sides.count(" P1"), 1u);
  EXPECT_EQ(sides.count(" P2"), 1u);
  EXPECT_EQ(graph.parentTable.Count(), 9);

  // The engine's topology nodes at edge ends were replaced by copies holding the ends; the purge
  // drops them.
  EXPECT_GT(DeletedNodes(), 0);
  EXPECT_TRUE(graph.Has(TopologyGraph::kPurgePending));
  graph.Purge();
  EXPECT_EQ(DeletedNodes(), 0);
  EXPECT_EQ(graph.nodes.count, 12);
  EXPECT_FALSE(graph.Has(TopologyGraph::kPurgePending));
  ExpectConsistent(graph);

  // A selection kept over an empty selection is no selection; the build replaces the content.
  ASSERT_EQ(Build(0, 0, 35, 100, VARIANT_TRUE), S_OK);
  const auto edges = LiveEdges();
  EXPECT_EQ(std::count(edges.begin(), edges.end(), "30,0 40,0 : R1"), 1);
  EXPECT_EQ(std::count(edges.begin(), edges.end(), "80,80 80,80 : P3"), 0);
  for (const TopologyNode* node : graph.nodes) {
    if (node->IsDeletedNode()) continue;
    EXPECT_EQ(node->Has(TopologyNode::kInsideCacheExtent), node->x <= 35) << Point(node->x, node->y);
  }
  WKSEnvelope cached{};
  graph.cacheExtent->QueryWKSEnvelope(&cached);
  EXPECT_EQ(cached.XMax, 35);
}

TEST_F(TopologyGraphTest, AnExtentInAnotherSpatialReferenceIsBuiltOverAProjectedCopy) {
  Store(roadsId_, Polyline({{30, 0}, {40, 0}}));
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  auto other = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(other)->SetXYOriginAndUnits(-5000, -5000, 10), S_OK);
  auto extent = As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100));
  ASSERT_EQ(extent->SetSpatialReference(other.Get()), S_OK);
  TopologyGraph& graph = Graph();
  for (int32_t builds = 1; builds <= 2; ++builds) {
    ASSERT_EQ(graph.BuildCache(extent.Get(), VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(graph.temporaryObjects.count, builds);  // Clear leaves them
    EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"30,0 40,0 : R1"}));
  }
  InterfacePtr<ISpatialReference> cachedReference;
  graph.cacheExtent->SpatialReference(cachedReference.Reset());
  EXPECT_EQ(cachedReference.Get(), graph.spatialReference.Get());
  graph.flags |= TopologyGraph::kPurgePending;
  graph.Purge();
  EXPECT_EQ(graph.temporaryObjects.count, 0);
  // The copy of one more build goes with the graph (the leak check of the test run sees to it).
  ASSERT_EQ(graph.BuildCache(extent.Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(graph.temporaryObjects.count, 1);
}

TEST_F(TopologyGraphTest, AFailingBuildLeavesTheGraphEmptyAndAnswersTheEnginesCode) {
  Store(roadsId_, Polyline({{30, 0}, {40, 0}}));
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  ASSERT_EQ(Build(0, 0, 100, 100), S_OK);
  ASSERT_EQ(LiveEdges().size(), 1u);
  ScriptNextEngineStatus({7, 1});
  EXPECT_EQ(Build(0, 0, 100, 100), kTopologyEngineFailure);
  EXPECT_EQ(Graph().edges.count + Graph().nodes.count, 0);
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(Build(0, 0, 100, 100), S_OK);
  EXPECT_EQ(LiveEdges().size(), 1u);

  EXPECT_EQ(Graph().BuildCache(nullptr, VARIANT_FALSE), E_POINTER);
  EXPECT_EQ(LiveEdges().size(), 1u);
  // A graph its topology has not set up has nothing to build from.
  auto lone = Create<IGraphCache>(CLSID_TopologyGraph);
  EXPECT_EQ(lone->BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 1, 1)).Get(), VARIANT_FALSE), E_FAIL);
}

TEST_F(TopologyGraphTest, ClearLetsGoOfTheRecordsOfElementsAClientKeeps) {
  Store(parcelsId_, Rectangle(0, 0, 10, 10));
  Store(parcelsId_, Rectangle(10, 0, 20, 10));
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  ASSERT_EQ(Build(0, 0, 100, 100), S_OK);
  TopologyGraph& graph = Graph();
  InterfacePtr<IGraphEdge> edge(graph.edges[0]);
  InterfacePtr<IGraphNode> node(graph.nodes[graph.nodes.count - 1]);
  graph.flags |= TopologyGraph::kPosting;
  EXPECT_EQ(graph.ClearIfIdle(0), S_OK);  // Post is writing: nothing changes
  EXPECT_GT(graph.edges.count, 0);
  graph.flags &= uint8_t(~TopologyGraph::kPosting);
  EXPECT_EQ(graph.ClearIfIdle(0), S_OK);
  EXPECT_EQ(graph.edges.count + graph.nodes.count + graph.partRecords.count, 0);
  EXPECT_EQ(graph.parentTable.Count() + graph.parentLists.Count(), 0);
  const auto* kept = static_cast<TopologyEdge*>(edge.Get());
  EXPECT_TRUE(kept->parents.empty() && kept->parts.empty() && !kept->firstSide && !kept->secondSide);
  EXPECT_EQ(kept->fromNode, nullptr);
  EXPECT_TRUE(static_cast<TopologyNode*>(node.Get())->entries.empty());
  // The graph goes before the elements: they touch nothing of it when released.
  Reopen();
  edge = nullptr;
  node = nullptr;
}

// The graph's end-node rules, fed as the graph-cache session feeds them.
class TopologyGraphReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_ = Create<IGraphCache>(CLSID_TopologyGraph);
    ASSERT_TRUE(graph_);
    ASSERT_EQ(Graph().BeginBuild(As<IImportedShape>(sqlite_test::Box(-100, -100, 100, 100)).Get()), S_OK);
  }
  TopologyGraph& Graph() { return *static_cast<TopologyGraph*>(graph_.Get()); }
  // An edge through `points` carried by the features (class 1, objectIds), each with one part
  // record of `blocks` blocks.
  void AddEdge(const std::vector<std::pair<double, double>>& points, std::vector<int32_t> objectIds, int blocks = 0) {
    GraphRestoration element;
    element.geometry = As<IImportedGeometry>(Line(points));
    for (int32_t id : objectIds) {
      element.parents.push_back({1, id});
      element.attributeRecords.push_back(
          {1, id, 0, 0, 0.0, false, std::vector<VertexAttributeBlock>(size_t(blocks), VertexAttributeBlock{})});
    }
    ASSERT_EQ(Graph().AddElement(element), S_OK);
  }
  void AddNode(double x, double y, int32_t objectId) {
    GraphRestoration element;
    element.geometry = sqlite_test::Point(x, y);
    element.parents.push_back({2, objectId});
    ASSERT_EQ(Graph().AddElement(element), S_OK);
  }
  TopologyEdge* LiveEdge() {
    for (TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge()) return edge;
    return nullptr;
  }
  int Live(bool nodes) {
    int live = 0;
    if (nodes) {
      for (const TopologyNode* node : Graph().nodes) live += node->IsDeletedNode() ? 0 : 1;
    } else {
      for (const TopologyEdge* edge : Graph().edges) live += edge->IsDeletedEdge() ? 0 : 1;
    }
    return live;
  }

  InterfacePtr<IGraphCache> graph_;
};

TEST_F(TopologyGraphReceiverTest, SetupSelectionClearingAndInterfaces) {
  EXPECT_TRUE(As<IGraphCacheSetup>(graph_));
  EXPECT_TRUE(As<ISupportErrorInfo>(graph_));
  EXPECT_EQ(As<IGraphCacheSetup>(graph_)->SetOption(7, -3), S_OK);
  AddEdge({{0, 0}, {5, 0}}, {1});
  AddNode(9, 9, 1);
  ASSERT_EQ(Graph().EndBuild(), S_OK);
  TopologyEdge* edge = LiveEdge();
  TopologyNode* node = Graph().nodes[0];
  edge->state |= TopologyEdge::kSelected;
  node->state |= TopologyNode::kSelected;
  Graph().edgeSelection.Add(edge);
  Graph().nodeSelection.Add(node);
  EXPECT_EQ(graph_->ClearSelection(2), S_OK);
  EXPECT_EQ(Graph().edgeSelection.count, 0);
  EXPECT_FALSE(edge->IsSelectedEdge());
  EXPECT_EQ(Graph().nodeSelection.count, 1);
  EXPECT_EQ(graph_->ClearSelection(1), S_OK);
  EXPECT_FALSE(node->IsSelectedNode());
  Graph().flags |= TopologyGraph::kEdited | TopologyGraph::kPosting | TopologyGraph::kGraphExtentKnown;
  EXPECT_EQ(graph_->Clear(), S_OK);
  EXPECT_EQ(Graph().flags, TopologyGraph::kPosting);
  VARIANT_BOOL empty = VARIANT_FALSE;
  Graph().cacheExtent->IsEmpty(&empty);
  EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST_F(TopologyGraphReceiverTest, EndsShareANodeOnlyAtExactlyEqualCoordinates) {
  AddEdge({{0, 0}, {5, 0}}, {1});
  AddEdge({{5, 0}, {9, 1}}, {2});
  AddEdge({{5 + 1e-9, 0}, {5, 7}}, {3});
  ASSERT_EQ(Graph().EndBuild(), S_OK);
  EXPECT_EQ(Live(true), 5);
  EXPECT_EQ(Graph().edges[0]->toNode, Graph().edges[1]->fromNode);
  EXPECT_NE(Graph().edges[0]->toNode, Graph().edges[2]->fromNode);
  ExpectConsistent(Graph());
}

TEST_F(TopologyGraphReceiverTest, APseudoNodeBetweenEdgesOfTheSameFeaturesIsDissolved) {
  struct Case {
    std::vector<std::pair<double, double>> second;  // the first edge runs (0, 0) to (5, 0)
    bool ownParent;
    std::vector<int32_t> secondParents;
    int edges;
    int nodes;
  };
  const Case cases[] = {
      {{{5, 0}, {5, 4}}, false, {1, 2}, 1, 2},   // joined at the first edge's end
      {{{5, 4}, {5, 0}}, false, {2, 1}, 1, 2},   // the second edge reversed first
      {{{5, 0}, {5, 4}}, false, {1, 3}, 2, 3},   // other features: kept
      {{{5, 0}, {5, 4}}, true, {1, 2}, 2, 3},    // a point feature on the node: kept
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.ownParent) AddNode(5, 0, 9);
    AddEdge({{0, 0}, {5, 0}}, {1, 2}, 2);
    AddEdge(c.second, c.secondParents, 2);
    ASSERT_EQ(Graph().EndBuild(), S_OK);
    EXPECT_EQ(Live(false), c.edges);
    EXPECT_EQ(Live(true), c.nodes);
    ExpectConsistent(Graph());
    if (c.edges != 1) continue;
    const TopologyEdge* joined = LiveEdge();
    ASSERT_NE(joined, nullptr);
    double length = 0;
    joined->ends->Length(&length);
    EXPECT_EQ(length, 9.0);
    ASSERT_EQ(joined->parts.size(), 2u);
    EXPECT_EQ(joined->parts[0]->VertexCount(), 3);
    EXPECT_TRUE(Graph().Has(TopologyGraph::kPurgePending));
    Graph().Purge();
    EXPECT_EQ(Graph().edges.count, 1);
    EXPECT_EQ(Graph().partRecords.count, 2);
  }
}

TEST_F(TopologyGraphReceiverTest, ATopologyNodeAtEdgeEndsIsReplacedByACopyHoldingThem) {
  AddNode(5, 0, 9);
  AddEdge({{0, 0}, {5, 0}}, {1});
  AddEdge({{5, 0}, {5, 5}, {0, 0}}, {1});  // with the first edge, a ring through (0, 0)
  ASSERT_EQ(Graph().EndBuild(), S_OK);
  const TopologyNode* old = Graph().nodes[0];
  EXPECT_TRUE(old->IsDeletedNode());
  const TopologyEdge* ring = LiveEdge();
  ASSERT_NE(ring, nullptr);
  const TopologyNode* copy = ring->toNode;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ring->fromNode, copy);
  EXPECT_EQ(std::pair(copy->x, copy->y), std::pair(5.0, 0.0));
  EXPECT_EQ(copy->EntryCount(), 2);
  EXPECT_EQ(copy->parents, old->parents);
  // (0, 0) joins two edges of feature 1 and is dissolved; the ring keeps the node with the parent.
  EXPECT_EQ(Live(false), 1);
  EXPECT_EQ(Live(true), 1);
  ExpectConsistent(Graph());
}

}  // namespace topology_graph_test
