// The edits of single edges of a topology graph built by the real engine over features on a real
// file (a Web Mercator dataset): splits at a distance, a ratio or a point (also one given in
// geographic coordinates), replaced and reshaped curves with the ends other elements share, deleted
// edges, and the selection's pseudo-nodes dissolved; the part records of a split over a graph fed
// element by element.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "topology/feature_adapter.h"
#include "topology_graph_fixture.h"

namespace topology_graph_split_test {

using graph_element_test::Zs;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using topology_graph_test::ExpectConsistent;
using topology_graph_test::Point;
using topology_graph_test::Polyline;
using topology_test::Rectangle;

constexpr HRESULT kSharedEnd = kEdgeEndpointShared;

// "x,y x,y ..." of an edge's curve.
std::string Curve(const TopologyEdge* edge) {
  int32_t count = 0;
  EXPECT_EQ(edge->vertices->PointCount(&count), S_OK);
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> vertex;
    double x = 0, y = 0;
    EXPECT_EQ(edge->vertices->Point(i, vertex.Reset()), S_OK);
    vertex->QueryCoords(&x, &y);
    text += (i ? " " : "") + Point(x, y);
  }
  return text;
}

std::string NodePoint(const TopologyNode* node) { return node ? Point(node->x, node->y) : "-"; }

class TopologyGraphSplitTest : public topology_graph_test::TopologyGraphFixture {
 protected:
  TopologyGraphSplitTest() { datasetDefinition_ = u"EPSG:3857"; }

  bool BuildAll() {
    const HRESULT hr = Build(-50, -50, 150, 150);
    EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
    return hr == S_OK;
  }
  // Stores the features, reopens the file and builds the graph.
  void StoreAndBuild(const std::vector<std::pair<LONG, InterfacePtr<IImportedGeometry>>>& features) {
    for (const auto& [classId, shape] : features) Store(classId, shape);
    ASSERT_FALSE(HasFatalFailure());
    Reopen();
    ASSERT_TRUE(BuildAll());
  }

  // The graph built anew and its live edge with `curve`.
  TopologyEdge* Rebuild(const std::string& curve) { return BuildAll() ? EdgeWith(curve) : nullptr; }
  // The live edge with the curve "x,y x,y ...".
  TopologyEdge* EdgeWith(const std::string& curve) {
    for (TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge() && Curve(edge) == curve) return edge;
    ADD_FAILURE() << "no edge " << curve;
    return nullptr;
  }
  TopologyNode* NodeAt(const std::string& point) {
    for (TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode() && NodePoint(node) == point) return node;
    return nullptr;
  }
  ParentRecord* Parent(LONG classId, LONG objectId) {
    return Graph().FindParent(reinterpret_cast<uintptr_t>(Member(classId).Get()), objectId);
  }
  // "curve : parents" of each live edge, sorted.
  std::vector<std::string> LiveEdges() {
    std::vector<std::string> edges;
    for (const TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge()) edges.push_back(Curve(edge) + " :" + Names(edge->parents));
    std::sort(edges.begin(), edges.end());
    return edges;
  }
  // "x,y degree" of each live node, sorted.
  std::vector<std::string> LiveNodes() {
    std::vector<std::string> nodes;
    for (const TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode()) nodes.push_back(NodePoint(node) + " " + std::to_string(node->EntryCount()));
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
  // The names of the features whose changed flag is set.
  std::string Changed() {
    std::vector<ParentRecord*> changed;
    for (LONG classId : {parcelsId_, roadsId_, wellsId_})
      for (LONG id = 1; id <= 4; ++id)
        if (ParentRecord* record = Parent(classId, id); record && (record->flags & ParentRecord::kChanged))
          changed.push_back(record);
    return Names(changed);
  }
  // The selection, as the graph keeps it.
  void Select(TopologyEdge* edge) {
    edge->state |= TopologyEdge::kSelected;
    Graph().edgeSelection.Add(edge);
  }
  void Select(TopologyNode* node) {
    node->state |= TopologyNode::kSelected;
    Graph().nodeSelection.Add(node);
  }
  // A point at (x, y) of the dataset's coordinates, in geographic coordinates.
  InterfacePtr<IPointCoords> GeographicPoint(double x, double y) {
    auto geographic = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(geographic->SetDefinition(BString(u"EPSG:4326")), S_OK);
    auto point = sqlite_test::Point(x, y);
    EXPECT_EQ(point->SetSpatialReference(Graph().spatialReference.Get()), S_OK);
    EXPECT_EQ(point->Project(geographic.Get()), S_OK);
    return As<IPointCoords>(point);
  }
};

TEST_F(TopologyGraphSplitTest, SplitsAtADistanceOrRatioOrAnswersTheNearEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double distance;
    VARIANT_BOOL asRatio;
    double tolerance;  // below the cluster tolerance (0.01) that one counts
    HRESULT expected;
    const char* node;
    const char* first;
    const char* second;
  } cases[] = {
      {0.005, VARIANT_FALSE, 0, S_OK, "0,0", "", ""},                             // within the tolerance of the start
      {-0.005, VARIANT_FALSE, 0, S_OK, "0,0", "", ""},                            // just before it
      {29.995, VARIANT_FALSE, 0, S_OK, "30,0", "", ""},                           // within the tolerance of the end
      {2, VARIANT_FALSE, 3, S_OK, "0,0", "", ""},                                 // a larger tolerance given
      {10, VARIANT_FALSE, 0, S_OK, "10,0", "0,0 10,0", "10,0 30,0"},              // at a vertex
      {0.5, VARIANT_TRUE, 0, S_OK, "15,0", "0,0 10,0 15,0", "15,0 30,0"},         // half the length
      {4, VARIANT_FALSE, 0.001, S_OK, "4,0", "0,0 4,0", "4,0 10,0 30,0"},         // inside a segment
      {-0.5, VARIANT_FALSE, 0, E_INVALIDARG, nullptr, nullptr, nullptr},          // before the edge
      {30.5, VARIANT_FALSE, 0, E_INVALIDARG, nullptr, nullptr, nullptr},          // beyond it
      {nan, VARIANT_FALSE, 0, E_INVALIDARG, nullptr, nullptr, nullptr},
  };
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {10, 0}, {30, 0}})}});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << (c.asRatio ? " as ratio" : ""));
    TopologyEdge* edge = Rebuild("0,0 10,0 30,0");
    ASSERT_NE(edge, nullptr);
    TopologyGraph& graph = Graph();
    InterfacePtr<IGraphEdge> first, second;
    InterfacePtr<IGraphNode> node;
    EXPECT_EQ(graph.SplitEdgeAtDistance(edge, c.distance, c.asRatio, c.tolerance, first.Reset(), node.Reset(),
                                        second.Reset()),
              c.expected);
    if (FAILED(c.expected)) {
      EXPECT_FALSE(first || node || second);
      EXPECT_EQ(LiveEdges(), std::vector<std::string>{"0,0 10,0 30,0 : R1"});
      continue;
    }
    ASSERT_TRUE(node);
    EXPECT_EQ(NodePoint(static_cast<TopologyNode*>(node.Get())), c.node);
    if (!*c.first) {
      EXPECT_FALSE(first || second);
      EXPECT_FALSE(edge->IsDeletedEdge());
      continue;
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Curve(static_cast<TopologyEdge*>(first.Get())), c.first);
    EXPECT_EQ(Curve(static_cast<TopologyEdge*>(second.Get())), c.second);
    EXPECT_TRUE(edge->IsDeletedEdge());
    // The features keep their shapes: nothing to post.
    EXPECT_FALSE(graph.Has(TopologyGraph::kEdited));
    EXPECT_EQ(Changed(), "");
    graph.Purge();
    EXPECT_EQ(std::count(graph.edges.begin(), graph.edges.end(), edge), 0);
    // The old end nodes stay though the old edge was their only one.
    std::vector<std::string> nodes{"0,0 1", std::string(c.node) + " 2", "30,0 1"};
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(LiveNodes(), nodes);
    ExpectConsistent(graph);
  }
}

TEST_F(TopologyGraphSplitTest, TheHalvesShareTheParentsAndSidesOfTheEdge) {
  StoreAndBuild({{parcelsId_, Rectangle(0, 0, 10, 10)}, {parcelsId_, Rectangle(10, 0, 20, 10)}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyGraph& graph = Graph();
  TopologyEdge* shared = EdgeWith("10,0 10,10");
  ASSERT_NE(shared, nullptr);
  ParentList* firstSide = shared->firstSide;
  ParentList* secondSide = shared->secondSide;
  ASSERT_TRUE(firstSide && secondSide);
  const int32_t edgesBefore = graph.edges.count;

  InterfacePtr<IGraphNode> node;
  ASSERT_EQ(graph.SplitEdgeAtDistance(shared, 0.25, VARIANT_TRUE, 0, nullptr, node.Reset(), nullptr), S_OK);
  auto* middle = static_cast<TopologyNode*>(node.Get());
  EXPECT_EQ(NodePoint(middle), "10,2.5");
  EXPECT_TRUE(middle->Has(TopologyNode::kEntriesSorted));
  // First the half ending at the new node, then the one starting there; the node last in its list.
  ASSERT_EQ(graph.edges.count, edgesBefore + 2);
  TopologyEdge* halves[] = {graph.edges[edgesBefore], graph.edges[edgesBefore + 1]};
  EXPECT_EQ(graph.nodes[graph.nodes.count - 1], middle);
  EXPECT_EQ(halves[0]->toNode, middle);
  EXPECT_EQ(halves[1]->fromNode, middle);
  for (const TopologyEdge* half : halves) {
    EXPECT_EQ(Names(half->parents), " P1 P2");
    EXPECT_EQ(half->firstSide, firstSide);
    EXPECT_EQ(half->secondSide, secondSide);
  }
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"10,0 3", "10,10 3", "10,2.5 2"}));
  ExpectConsistent(graph);
}

TEST_F(TopologyGraphSplitTest, SplitsCutThePartRecordsInHalves) {
  // A graph fed element by element: an edge of roads R1 and R2 with part records carrying Z, and a
  // later record of R1 on the same source segment under another edge.
  const uintptr_t roads = reinterpret_cast<uintptr_t>(Member(roadsId_).Get());
  const auto blocks = [](double z) {
    return std::vector<VertexAttributeBlock>{{z, 0, 0, 0, {}}, {z + 1, 0, 0, 0, {}}, {z + 2, 0, 0, 0, {}}};
  };
  const struct {
    double distance;
    std::vector<double> firstZ;   // R1's records, cut with the fraction of the cut segment
    std::vector<double> secondZ;
    std::vector<double> reversedFirstZ;  // R2's, whose record runs against its feature
    std::vector<double> reversedSecondZ;
  } cases[] = {
      {2.5, {0, 0.25}, {0.25, 1, 2}, {10, 10.25}, {10.25, 11, 12}},  // a quarter along the first segment
      {10, {0, 1}, {1, 2}, {10, 11}, {11, 12}},                // at the vertex: whole segments
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    auto graph = Create<IGraphCache>(CLSID_TopologyGraph);
    auto& own = *static_cast<TopologyGraph*>(graph.Get());
    own.clusterTolerance = 0.01;
    ASSERT_EQ(own.BeginBuild(As<IImportedShape>(sqlite_test::Box(-50, -50, 150, 150)).Get()), S_OK);
    GraphRestoration shared{Polyline({{0, 0}, {10, 0}, {20, 0}}), {{roads, 1}, {roads, 2}}, {}, {}, {}};
    shared.attributeRecords = {{roads, 1, 0, 3, 0.25, false, blocks(0)}, {roads, 2, 0, 5, 0.5, true, blocks(10)}};
    GraphRestoration later{Polyline({{30, 0}, {40, 0}}), {{roads, 1}}, {}, {}, {{roads, 1, 0, 3, 0.75, false, {}}}};
    ASSERT_EQ(own.AddElement(shared), S_OK);
    ASSERT_EQ(own.AddElement(later), S_OK);
    ASSERT_EQ(own.EndBuild(), S_OK);
    TopologyEdge* edge = own.edges[0];
    const std::vector<PartRecord*> old = edge->parts;

    InterfacePtr<IGraphEdge> first, second;
    ASSERT_EQ(own.SplitEdgeAtDistance(edge, c.distance, VARIANT_FALSE, 0, first.Reset(), nullptr, second.Reset()),
              S_OK);
    for (const PartRecord* record : old) EXPECT_TRUE(record->IsDeleted());
    const auto* head = static_cast<TopologyEdge*>(first.Get());
    const auto* tail = static_cast<TopologyEdge*>(second.Get());
    ASSERT_EQ(head->parts.size(), 2u);
    ASSERT_EQ(tail->parts.size(), 2u);
    EXPECT_EQ(Zs(*head->parts[0]), c.firstZ);
    EXPECT_EQ(Zs(*tail->parts[0]), c.secondZ);
    EXPECT_EQ(Zs(*head->parts[1]), c.reversedFirstZ);
    EXPECT_EQ(Zs(*tail->parts[1]), c.reversedSecondZ);
    // The half that follows along the feature orders between the split record and R1's later one,
    // or one past the split record when no later one lies on its segment (R2's runs backwards, so
    // its first half follows).
    EXPECT_EQ(head->parts[0]->orderValue, 0.25);
    EXPECT_EQ(tail->parts[0]->orderValue, 0.5);
    EXPECT_EQ(head->parts[1]->orderValue, 1.5);
    EXPECT_EQ(tail->parts[1]->orderValue, 0.5);
    EXPECT_EQ(head->parts[1]->reversed, VARIANT_TRUE);
    // The halves joined the graph's list, each record's first half then its second.
    const PartRecord* appended[] = {head->parts[0], tail->parts[0], head->parts[1], tail->parts[1]};
    ASSERT_EQ(own.partRecords.count, 7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(own.partRecords[3 + i], appended[i]);
    own.Purge();
    EXPECT_EQ(own.partRecords.count, 5);
  }
}

TEST_F(TopologyGraphSplitTest, SplitAtAPointInAnotherReferenceConvertsTheTolerance) {
  // One tolerance of 0.0001 degrees north of the equator spans about 11.1 m of the dataset's.
  const struct {
    double x;  // where the point lies along the road (1 m north of it)
    bool geographic;
    double tolerance;
    const char* node;
  } cases[] = {
      {50, true, 0.0001, "50,0"},
      {95, true, 0.0001, "100,0"},   // within 11 m of the end
      {95, true, 0.00001, "95,0"},   // 1.1 m: split
      {95, false, 0.0001, "95,0"},   // in the dataset's units: split
  };
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {100, 0}})}});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << (c.geographic ? " geographic " : " ") << c.tolerance);
    TopologyEdge* edge = Rebuild("0,0 100,0");
    ASSERT_NE(edge, nullptr);
    TopologyGraph& graph = Graph();
    const int32_t temporaries = graph.temporaryObjects.count;
    auto point = c.geographic ? GeographicPoint(c.x, 1) : As<IPointCoords>(sqlite_test::Point(c.x, 1));
    InterfacePtr<IGraphNode> node;
    ASSERT_EQ(graph.SplitEdgeAtPoint(edge, point.Get(), c.tolerance, nullptr, node.Reset(), nullptr), S_OK);
    const auto* made = static_cast<TopologyNode*>(node.Get());
    EXPECT_EQ(Point(std::round(made->x * 1000) / 1000 + 0.0, std::round(made->y * 1000) / 1000 + 0.0), c.node);
    // A projected copy of the point waits for the next purge.
    EXPECT_EQ(graph.temporaryObjects.count, temporaries + (c.geographic ? 1 : 0));
  }
}

TEST_F(TopologyGraphSplitTest, ReplacedCurvesKeepTheSharedEndsInPlace) {
  // R1 alone at (0, 0) and meeting R2 at (10, 0); R2 ends at well W1.
  const struct {
    const char* edge;  // the curve replaced
    std::vector<std::pair<double, double>> curve;
    HRESULT expected;
    const char* result;  // the edge's curve afterwards
    const char* moved;   // where the node at the curve's start lies afterwards
  } cases[] = {
      {"0,0 10,0", {{0, 5}, {5, 2}, {10, 0}}, S_OK, "0,5 5,2 10,0", "0,5"},        // the lone node follows
      {"0,0 10,0", {{0, 0}, {5, 2}, {10.005, 0}}, S_OK, "0,0 5,2 10,0", "0,0"},    // snapped onto the shared node
      {"0,0 10,0", {{0, 0}, {10.5, 0}}, kSharedEnd, "0,0 10,0", "0,0"},
      {"10,0 10,10", {{10, 0}, {10, 10.005}}, S_OK, "10,0 10,10", "10,0"},         // the well's node holds
      {"10,0 10,10", {{10, 0}, {10.5, 10}}, kSharedEnd, "10,0 10,10", "10,0"},
  };
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {10, 0}})},
                 {roadsId_, Polyline({{10, 0}, {10, 10}})},
                 {wellsId_, sqlite_test::Point(10, 10)}});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edge << " -> " << c.result);
    TopologyEdge* edge = Rebuild(c.edge);
    ASSERT_NE(edge, nullptr);
    TopologyGraph& graph = Graph();
    graph.flags |= TopologyGraph::kGraphExtentKnown;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(graph.ReplaceEdgeGeometry(edge, Polyline(c.curve).Get()), c.expected);
    EXPECT_EQ(Curve(edge), c.result);
    EXPECT_EQ(NodePoint(edge->fromNode), c.moved);
    if (c.expected == kSharedEnd) {
      EXPECT_EQ(PendingError(),
                u"The endpoint of an edge cannot be modified if it is shared by other topology elements.");
      EXPECT_FALSE(graph.Has(TopologyGraph::kEdited));
      EXPECT_EQ(Changed(), "");
      continue;
    }
    EXPECT_TRUE(graph.Has(TopologyGraph::kEdited));
    EXPECT_FALSE(graph.Has(TopologyGraph::kGraphExtentKnown));  // the curve may reach beyond it
    EXPECT_EQ(Changed(), Names(edge->parents));
    ExpectConsistent(graph);
  }
}

TEST_F(TopologyGraphSplitTest, AReplacedCurveLeavesTheOldOneToFeaturesNotTakingPart) {
  StoreAndBuild({{parcelsId_, Rectangle(0, 0, 10, 10)}, {parcelsId_, Rectangle(10, 0, 20, 10)}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyGraph& graph = Graph();
  TopologyEdge* shared = EdgeWith("10,0 10,10");
  ASSERT_NE(shared, nullptr);
  Parent(parcelsId_, 2)->takesPart = VARIANT_FALSE;
  TopologyNode* bottom = NodeAt("10,0");
  Select(bottom);

  ASSERT_EQ(graph.ReplaceEdgeGeometry(shared, Polyline({{10, 0}, {11, 5}, {10, 10}}).Get()), S_OK);
  EXPECT_EQ(shared->companion, nullptr);
  EXPECT_EQ(Changed(), " P1");
  // The replaced end node's copy took its place in the selection.
  EXPECT_TRUE(bottom->IsDeletedNode());
  ASSERT_EQ(graph.nodeSelection.count, 2);
  EXPECT_EQ(graph.nodeSelection[1], shared->fromNode);
  EXPECT_TRUE(shared->fromNode->IsSelectedNode());
  graph.Purge();
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"10,0 0,0 0,10 10,10 : P1", "10,0 10,10 : P2",
                                                   "10,0 11,5 10,10 : P1", "10,0 20,0 20,10 10,10 : P2"}));
  for (const TopologyEdge* edge : graph.edges) EXPECT_EQ(edge->companion, nullptr);
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"10,0 4", "10,10 4"}));
  ExpectConsistent(graph);
}

TEST_F(TopologyGraphSplitTest, ReshapesByAPathOrLeavesTheCurve) {
  const struct {
    std::vector<std::pair<double, double>> path;
    VARIANT_BOOL reshaped;
    const char* curve;
  } cases[] = {
      {{{10, 0}, {15, 5}, {20, 0}}, VARIANT_TRUE, "0,0 10,0 15,5 20,0 30,0"},
      {{{10, 5}, {20, 5}}, VARIANT_FALSE, "0,0 30,0"},  // never meets the curve
  };
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {30, 0}})}});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    TopologyEdge* edge = Rebuild("0,0 30,0");
    ASSERT_NE(edge, nullptr);
    TopologyGraph& graph = Graph();
    VARIANT_BOOL reshaped = VARIANT_FALSE;
    ASSERT_EQ(graph.ReshapeEdge(edge, Polyline(c.path).Get(), &reshaped), S_OK);
    EXPECT_EQ(reshaped, c.reshaped);
    EXPECT_EQ(Curve(edge), c.curve);
    EXPECT_EQ(graph.Has(TopologyGraph::kEdited), c.reshaped != VARIANT_FALSE);
    EXPECT_EQ(Changed(), c.reshaped ? " R1" : "");
    EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,0 1", "30,0 1"}));
  }
}

TEST_F(TopologyGraphSplitTest, DeletesAnEdgeOnce) {
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{10, 0}, {10, 10}})}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyGraph& graph = Graph();
  TopologyEdge* edge = EdgeWith("0,0 10,0");
  ASSERT_NE(edge, nullptr);
  const InterfacePtr<IGraphEdge> held(edge);  // as a client keeps it
  EXPECT_EQ(graph.DeleteEdge(edge), S_OK);
  EXPECT_EQ(graph.DeleteEdge(edge), S_FALSE);
  EXPECT_TRUE(graph.Has(TopologyGraph::kEdited));
  EXPECT_EQ(Changed(), " R1");
  // The extent was never computed: it stays to be computed.
  EXPECT_FALSE(graph.Has(TopologyGraph::kGraphExtentKnown));
  graph.Purge();
  EXPECT_EQ(LiveEdges(), std::vector<std::string>{"10,0 10,10 : R2"});
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"10,0 1", "10,10 1"}));
  // A client's reference outlives the purge; the edge stays deleted.
  EXPECT_EQ(graph.DeleteEdge(edge), S_FALSE);
}

TEST_F(TopologyGraphSplitTest, DissolvesTheSelectedPseudoNodes) {
  // R1 split at (10, 0) into two edges of the same feature; R2 and R3 meet at (10, 20).
  const struct {
    const char* selected;  // "node", "both" or "one" half of R1, or "R2R3" for the node of two features
    std::vector<std::string> edges;
  } cases[] = {
      {"node", {"0,0 10,0 30,0 : R1", "0,20 10,20 : R2", "10,20 30,20 : R3"}},
      {"both", {"0,0 10,0 30,0 : R1", "0,20 10,20 : R2", "10,20 30,20 : R3"}},
      {"one", {"0,0 10,0 : R1", "0,20 10,20 : R2", "10,0 30,0 : R1", "10,20 30,20 : R3"}},
      {"R2R3", {"0,0 10,0 : R1", "0,20 10,20 : R2", "10,0 30,0 : R1", "10,20 30,20 : R3"}},
  };
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {30, 0}})},
                 {roadsId_, Polyline({{0, 20}, {10, 20}})},
                 {roadsId_, Polyline({{10, 20}, {30, 20}})}});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    TopologyEdge* edge = Rebuild("0,0 30,0");
    ASSERT_NE(edge, nullptr);
    TopologyGraph& graph = Graph();
    InterfacePtr<IGraphEdge> first, second;
    InterfacePtr<IGraphNode> node;
    ASSERT_EQ(graph.SplitEdgeAtDistance(edge, 10, VARIANT_FALSE, 0, first.Reset(), node.Reset(), second.Reset()),
              S_OK);
    const std::string selected = c.selected;
    if (selected == "node") Select(static_cast<TopologyNode*>(node.Get()));
    if (selected == "both" || selected == "one") Select(static_cast<TopologyEdge*>(first.Get()));
    if (selected == "both") Select(static_cast<TopologyEdge*>(second.Get()));
    if (selected == "R2R3") Select(NodeAt("10,20"));
    EXPECT_EQ(graph.DissolvePseudoNodes(), S_OK);
    EXPECT_FALSE(graph.Has(TopologyGraph::kEdited));
    EXPECT_EQ(Changed(), "");
    graph.Purge();
    EXPECT_EQ(LiveEdges(), c.edges);
    ExpectConsistent(graph);
  }
}

TEST_F(TopologyGraphSplitTest, RefusesMissingDeletedAndForeignEdgesAndOddCurves) {
  StoreAndBuild({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{10, 0}, {10, 10}})}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyGraph& graph = Graph();
  TopologyEdge* edge = EdgeWith("0,0 10,0");
  TopologyEdge* deleted = EdgeWith("10,0 10,10");
  ASSERT_TRUE(edge && deleted);
  ASSERT_EQ(graph.DeleteEdge(deleted), S_OK);
  auto foreign = graph_element_test::MakeEdge({{0, 0}, {10, 0}});  // of no graph
  auto point = As<IPointCoords>(sqlite_test::Point(5, 0));
  auto twoParts = Polyline({{0, 0}, {5, 0}});
  ASSERT_EQ(As<IPartList>(twoParts)->AddPart(Polyline({{6, 0}, {10, 0}}).Get()), S_OK);
  VARIANT_BOOL reshaped = VARIANT_FALSE;
  InterfacePtr<IGraphNode> node;
  const auto line = Polyline({{0, 0}, {10, 0}});
  const struct {
    const char* call;
    HRESULT answer;
    HRESULT expected;
  } cases[] = {
      {"split null", graph.SplitEdgeAtDistance(nullptr, 1, VARIANT_FALSE, 0, nullptr, node.Reset(), nullptr),
       E_POINTER},
      {"split deleted", graph.SplitEdgeAtDistance(deleted, 1, VARIANT_FALSE, 0, nullptr, node.Reset(), nullptr),
       E_FAIL},
      {"split foreign", graph.SplitEdgeAtDistance(foreign.get(), 1, VARIANT_FALSE, 0, nullptr, nullptr, nullptr),
       E_INVALIDARG},
      {"split at null", graph.SplitEdgeAtPoint(edge, nullptr, 0, nullptr, nullptr, nullptr), E_POINTER},
      {"split at, deleted", graph.SplitEdgeAtPoint(deleted, point.Get(), 0, nullptr, nullptr, nullptr), E_FAIL},
      {"replace null", graph.ReplaceEdgeGeometry(edge, nullptr), E_POINTER},
      {"replace deleted", graph.ReplaceEdgeGeometry(deleted, line.Get()), E_FAIL},
      {"replace by a point", graph.ReplaceEdgeGeometry(edge, As<IImportedGeometry>(point).Get()), E_INVALIDARG},
      {"replace by two parts", graph.ReplaceEdgeGeometry(edge, twoParts.Get()), E_INVALIDARG},
      {"reshape null", graph.ReshapeEdge(edge, line.Get(), nullptr), E_POINTER},
      {"reshape foreign", graph.ReshapeEdge(foreign.get(), line.Get(), &reshaped), E_INVALIDARG},
      {"reshape deleted", graph.ReshapeEdge(deleted, line.Get(), &reshaped), E_FAIL},
      {"delete null", graph.DeleteEdge(nullptr), E_POINTER},
      {"delete foreign", graph.DeleteEdge(foreign.get()), E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.call;
  EXPECT_FALSE(node);
  EXPECT_EQ(Curve(edge), "0,0 10,0");
  EXPECT_EQ(Changed(), " R2");  // the deletion only
}

}  // namespace topology_graph_split_test
