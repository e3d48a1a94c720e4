// Moving shared elements of a topology graph built by the real engine over features on a real file:
// TransformSelection (an empty selection, a selected edge and its end nodes, edges between selected
// nodes, stretches whole or of the end segment, edges collapsing below the tolerance, features that
// do not take part keeping their curve), MoveNode (onto nothing, an edge or a node; the polygon check
// and its 0x8004056C) and the two feedback sets.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/affine_transformation.h"
#include "geometry/edit_feedback.h"
#include "graph_query_fixture.h"
#include "topology_graph_fixture.h"

namespace topology_graph_move_test {

using graph_query_test::Coordinates;
using graph_query_test::Polyline;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using topology_graph_test::ExpectConsistent;
using topology_test::Rectangle;

template <class I>
InterfacePtr<I> QueryAs(IUnknown* object) {
  return InterfacePtr<I>::ConstructQuery(object);
}

// "x,y x,y ..." of a geometry's vertices, rounded to 1e-9 (no "-0").
std::string Vertices(IUnknown* geometry) {
  if (auto point = QueryAs<IPointCoords>(geometry)) {
    double x = 0, y = 0;
    point->QueryCoords(&x, &y);
    const auto rounded = [](double value) { return std::round(value * 1e9) / 1e9 + 0.0; };
    return Coordinates(rounded(x), rounded(y));
  }
  auto vertices = QueryAs<IPointSequence>(geometry);
  int32_t count = 0;
  if (!vertices || FAILED(vertices->PointCount(&count))) return "?";
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> vertex;
    vertices->Point(i, vertex.Reset());
    text += (i ? " " : "") + Vertices(vertex.Get());
  }
  return text;
}

InterfacePtr<IAffineTransformation> Translation(double dx, double dy) {
  auto translation = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  EXPECT_EQ(translation->Translate(dx, dy), S_OK);
  return translation;
}

// The graph-query fixture's topology, graph and names, over scenes of each test's own.
class TopologyGraphMoveTest : public graph_query_test::GraphQueryTest {
 protected:
  // Stores the features, opens the file anew and builds the graph over them.
  void BuildOver(const std::vector<std::pair<LONG, InterfacePtr<IImportedGeometry>>>& features) {
    for (const auto& [classId, shape] : features) Store(classId, shape);
    ASSERT_FALSE(HasFatalFailure());
    Reopen();
    Rebuild();
  }
  // Builds the graph anew over (-50, -50)-(100, 100): the stored features as they are (nothing is
  // posted), every edit of the graph gone.
  void Rebuild() {
    ASSERT_EQ(Graph().BuildCache(As<IImportedShape>(sqlite_test::Box(-50, -50, 100, 100)).Get(), VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // The parent record named "P1", "R2"...
  ParentRecord* Parent(const std::string& name) {
    for (const TopologyEdge* edge : Graph().edges)
      for (ParentRecord* record : edge->parents)
        if (Name(record) == name) return record;
    return nullptr;
  }
  // "vertices : parents" of each live edge, sorted.
  std::vector<std::string> LiveEdges() {
    std::vector<std::string> edges;
    for (TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge()) edges.push_back(Vertices(edge->curve.Get()) + " :" + Names(edge->parents));
    std::sort(edges.begin(), edges.end());
    return edges;
  }
  // "x,y degree" of each live node, sorted.
  std::vector<std::string> LiveNodes() {
    std::vector<std::string> nodes;
    for (const TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode()) nodes.push_back(Coordinates(node->x, node->y) + " " + std::to_string(node->EntryCount()));
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
  TopologyNode* NodeAt(double x, double y) {
    for (TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode() && node->x == x && node->y == y) return node;
    ADD_FAILURE() << "no node at " << Coordinates(x, y);
    return nullptr;
  }
  // The live edge whose vertices read `vertices`.
  TopologyEdge* EdgeOf(const std::string& vertices) {
    for (TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge() && Vertices(edge->curve.Get()) == vertices) return edge;
    ADD_FAILURE() << "no edge " << vertices;
    return nullptr;
  }
  void Select(IGraphElement* element) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(Graph().SelectElement(1, element, &changed), S_OK);
  }
  // The names of the features whose changed flag is set, sorted.
  std::string Changed() {
    std::vector<ParentRecord*> changed;
    for (const TopologyEdge* edge : Graph().edges)
      for (ParentRecord* record : edge->parents)
        if ((record->flags & ParentRecord::kChanged) && std::find(changed.begin(), changed.end(), record) == changed.end())
          changed.push_back(record);
    return Names(changed);
  }
  // One line per item: "pair|stretch geometry > motion [@ anchor]".
  static std::vector<std::string> Items(IEditFeedback* feedback) {
    std::vector<std::string> items;
    for (InterfacePtr<IUnknown> item; feedback->Next(item.Reset()) == S_OK;) {
      CLSID kind{};
      EXPECT_EQ(As<IPersist>(item)->GetClassID(&kind), S_OK);
      InterfacePtr<IImportedGeometry> geometry;
      InterfacePtr<IUnknown> motion;
      As<IEditItem>(item)->Geometry(geometry.Reset());
      As<IEditItem>(item)->Motion(motion.Reset());
      std::string text = kind == CLSID_FeatureGeometryPair ? "pair " : "stretch ";
      text += Vertices(geometry.Get()) + " > " + (QueryAs<IAffineTransformation>(motion.Get()) ? "t" : Vertices(motion.Get()));
      if (auto anchor = QueryAs<IEditAnchor>(item.Get())) {
        InterfacePtr<IPointCoords> point;
        anchor->Anchor(point.Reset());
        text += " @ " + Vertices(point.Get());
      }
      items.push_back(text);
    }
    return items;
  }
};

TEST_F(TopologyGraphMoveTest, NullArgumentsAndAnUnselectedNodeAreRefused) {
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}});
  TopologyGraph& graph = Graph();
  TopologyNode* node = NodeAt(10, 0);
  auto target = sqlite_test::Point(20, 0);
  auto move = Translation(1, 1);
  InterfacePtr<IEditFeedback> feedback;
  EXPECT_EQ(graph.TransformSelection(0, nullptr, VARIANT_FALSE), E_POINTER);
  EXPECT_EQ(graph.MoveNode(nullptr, As<IPointCoords>(target).Get(), VARIANT_FALSE), E_POINTER);
  EXPECT_EQ(graph.MoveNode(node, nullptr, VARIANT_FALSE), E_POINTER);
  EXPECT_EQ(graph.GetTransformFeedback(0, nullptr, VARIANT_FALSE, feedback.Reset()), E_POINTER);
  EXPECT_EQ(graph.GetTransformFeedback(0, move.Get(), VARIANT_FALSE, nullptr), E_POINTER);
  EXPECT_EQ(graph.GetNodeMoveFeedback(nullptr, VARIANT_FALSE, nullptr, feedback.Reset()), E_POINTER);
  EXPECT_EQ(graph.GetNodeMoveFeedback(node, VARIANT_FALSE, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(graph.MoveNode(node, As<IPointCoords>(target).Get(), VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,0 1", "10,0 1"}));
  EXPECT_FALSE(graph.Has(TopologyGraph::kEdited));
}

TEST_F(TopologyGraphMoveTest, AnEmptySelectionMovesNothingButMarksTheGraphEdited) {
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}});
  TopologyGraph& graph = Graph();
  graph.flags |= TopologyGraph::kGraphExtentKnown;
  ASSERT_EQ(graph.TransformSelection(0, Translation(5, 5).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 10,0 : R1"}));
  EXPECT_EQ(Changed(), "");
  EXPECT_TRUE(graph.Has(TopologyGraph::kEdited));
  EXPECT_FALSE(graph.Has(TopologyGraph::kGraphExtentKnown));
}

TEST_F(TopologyGraphMoveTest, ASelectedEdgeMovesWithItsEndNodesAndTheOtherEdgesFollow) {
  // R1 is selected; R2 leaves its end node (10, 0) with two segments.
  struct Case {
    VARIANT_BOOL stretchWhole;
    const char* followingEdge;
  };
  const Case cases[] = {
      {VARIANT_FALSE, "10,5 20,10 30,0 : R2"},   // only the end vertex follows
      {VARIANT_TRUE, "10,5 20,12.5 30,0 : R2"},  // stretched whole, (30, 0) staying
  };
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{10, 0}, {20, 10}, {30, 0}})}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.followingEdge);
    Rebuild();
    Select(EdgeOf("0,0 10,0"));
    ASSERT_EQ(Graph().TransformSelection(0, Translation(0, 5).Get(), c.stretchWhole), S_OK);
    EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,5 10,5 : R1", c.followingEdge}));
    EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,5 1", "10,5 2", "30,0 1"}));
    ExpectConsistent(Graph());
    EXPECT_EQ(Changed(), " R1 R2");
    EXPECT_TRUE(EdgeOf("0,5 10,5")->Has(TopologyEdge::kNeedsRederivation));
    EXPECT_TRUE(EdgeOf("0,5 10,5")->IsSelectedEdge());
    for (const TopologyEdge* edge : Graph().edges) EXPECT_FALSE(edge->Has(TopologyEdge::kOperationMark));
    for (const TopologyNode* node : Graph().nodes) EXPECT_FALSE(node->Has(TopologyNode::kVisited));
  }
}

TEST_F(TopologyGraphMoveTest, AnUnselectedEdgeBetweenSelectedNodesMovesWholeOrByItsEndSegments) {
  // R1 has one segment, R2 two; the nodes at both ends of one of them are selected.
  struct Case {
    double y;  // of the road's ends
    VARIANT_BOOL stretchWhole;
    const char* moved;
  };
  const Case cases[] = {
      {0, VARIANT_FALSE, "0,5 10,5 : R1"},
      {20, VARIANT_FALSE, "0,25 5,25 10,25 : R2"},  // both end segments adapted
      {20, VARIANT_TRUE, "0,25 5,30 10,25 : R2"},   // moved whole
  };
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{0, 20}, {5, 25}, {10, 20}})}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    Rebuild();
    Select(NodeAt(0, c.y));
    Select(NodeAt(10, c.y));
    ASSERT_EQ(Graph().TransformSelection(0, Translation(0, 5).Get(), c.stretchWhole), S_OK);
    const std::vector<std::string> edges = LiveEdges();
    EXPECT_EQ(edges.size(), 2u);
    EXPECT_NE(std::find(edges.begin(), edges.end(), c.moved), edges.end()) << testing::PrintToString(edges);
    ExpectConsistent(Graph());
  }
}

TEST_F(TopologyGraphMoveTest, ATransformationInAnotherSpatialReferenceIsUsedThroughACopyInTheGraphs) {
  // The graph's spatial reference names no system, so the copy carries the same motion: a quarter
  // turn about the transformation's origin, and a translation anchored at the selection's centre.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}});
  auto geographic = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(geographic->SetDefinition(BString(u"EPSG:4326")), S_OK);
  auto turn = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(turn->SetOrigin(As<IPointCoords>(sqlite_test::Point(0, 0)).Get()), S_OK);
  ASSERT_EQ(turn->Rotate(std::acos(0.0)), S_OK);
  auto shift = Translation(0, 5);
  struct Case {
    IAffineTransformation* transformation;
    const char* moved;
  };
  for (const Case& c : {Case{turn.Get(), "0,0 0,10 : R1"}, Case{shift.Get(), "0,5 10,5 : R1"}}) {
    SCOPED_TRACE(c.moved);
    Rebuild();
    ASSERT_EQ(c.transformation->SetSpatialReference(geographic.Get()), S_OK);
    Select(EdgeOf("0,0 10,0"));
    ASSERT_EQ(Graph().TransformSelection(0, c.transformation, VARIANT_FALSE), S_OK);
    EXPECT_EQ(LiveEdges(), (std::vector<std::string>{c.moved}));
  }
}

TEST_F(TopologyGraphMoveTest, AnEdgeStretchedToTheToleranceCollapsesIntoOneNode) {
  // R1's from node is moved to within the tolerance (0.01) of its to node.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{10, 0}, {20, 5}})}});
  Select(NodeAt(0, 0));
  ASSERT_EQ(Graph().TransformSelection(0, Translation(9.995, 0).Get(), VARIANT_FALSE), S_OK);
  // R2 keeps its curve, which now ends within the tolerance of its node.
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"10,0 20,5 : R2"}));
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"20,5 1", "9.995,0 1"}));
  ExpectConsistent(Graph());
  EXPECT_TRUE(Graph().Has(TopologyGraph::kPurgePending));
}

TEST_F(TopologyGraphMoveTest, AFeatureThatDoesNotTakePartKeepsItsCurveOnACompanion) {
  // Two parcels share x = 10; P2 does not take part when the shared edge moves.
  BuildOver({{parcelsId_, Rectangle(0, 0, 10, 10)}, {parcelsId_, Rectangle(10, 0, 20, 10)}});
  TopologyEdge* shared = EdgeOf("10,0 10,10");
  ASSERT_TRUE(shared);
  Select(shared);
  Parent("P2")->takesPart = VARIANT_FALSE;
  ASSERT_EQ(Graph().TransformSelection(0, Translation(2, 0).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{
                             "10,0 10,10 : P2",  // the companion: P2's old curve
                             "10,0 20,0 20,10 10,10 : P2",
                             "12,0 0,0 0,10 12,10 : P1",  // P1's other edge follows the moved end nodes
                             "12,0 12,10 : P1",
                         }));
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"10,0 2", "10,10 2", "12,0 2", "12,10 2"}));
  ExpectConsistent(Graph());
  for (const char* name : {"P1", "P2"}) EXPECT_TRUE(Parent(name)->TakesPart()) << name;
  EXPECT_EQ(Changed(), " P1");
}

TEST_F(TopologyGraphMoveTest, BothSelectedEndsOfASharedEdgeMoveWhenOneWasReplacedByTheSeparation) {
  // R1 and R2 share the edge between the two selected nodes; R2 does not take part. Its companion
  // replaces the far node by a grown copy, which must move as the selected node it stands for.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{0, 0}, {10, 0}})}});
  Select(NodeAt(0, 0));
  Select(NodeAt(10, 0));
  Parent("R2")->takesPart = VARIANT_FALSE;
  ASSERT_EQ(Graph().TransformSelection(0, Translation(0, 5).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 10,0 : R2", "0,5 10,5 : R1"}));
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,0 1", "0,5 1", "10,0 1", "10,5 1"}));
  ExpectConsistent(Graph());
  LONG selected = 0;
  EXPECT_EQ(Graph().GetSelectionCount(1, &selected), S_OK);
  EXPECT_EQ(selected, 2);
  ExpectSelectionConsistent();
}

TEST_F(TopologyGraphMoveTest, MoveNodeMovesOntoNothingOrJoinsTheNodeOrEdgeThere) {
  // R1 ends at (10, 0); R2 runs up x = 20; R3 starts at (30, 0). The snap radius is 10 tolerances.
  struct Case {
    double x, y;
    std::vector<std::string> edges;
    std::vector<std::string> nodes;
  };
  const Case cases[] = {
      {10, 5,
       {"0,0 10,5 : R1", "20,-10 20,10 : R2", "30,0 40,0 : R3"},
       {"0,0 1", "10,5 1", "20,-10 1", "20,10 1", "30,0 1", "40,0 1"}},
      {20.05, 3,  // onto R2, split at (20, 3)
       {"0,0 20,3 : R1", "20,-10 20,3 : R2", "20,3 20,10 : R2", "30,0 40,0 : R3"},
       {"0,0 1", "20,-10 1", "20,10 1", "20,3 3", "30,0 1", "40,0 1"}},
      {30.05, 0.05,  // onto R3's node
       {"0,0 30,0 : R1", "20,-10 20,10 : R2", "30,0 40,0 : R3"},
       {"0,0 1", "20,-10 1", "20,10 1", "30,0 2", "40,0 1"}},
  };
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})},
             {roadsId_, Polyline({{20, -10}, {20, 10}})},
             {roadsId_, Polyline({{30, 0}, {40, 0}})}});
  for (const Case& c : cases) {
    SCOPED_TRACE(Coordinates(c.x, c.y));
    Rebuild();
    TopologyNode* node = NodeAt(10, 0);
    Select(node);
    ASSERT_EQ(Graph().MoveNode(node, As<IPointCoords>(sqlite_test::Point(c.x, c.y)).Get(), VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(LiveEdges(), c.edges);
    EXPECT_EQ(LiveNodes(), c.nodes);
    ExpectConsistent(Graph());
    EXPECT_TRUE(Graph().Has(TopologyGraph::kEdited));
    Graph().Purge();  // a node joined by the snap leaves the selection with the purge
    ExpectSelectionConsistent();
  }
}

TEST_F(TopologyGraphMoveTest, MoveNodeLeavesWhatDoesNotTakePartBehind) {
  // R1 and R2 share one edge, R3 goes on from (10, 0); neither R2 nor R3 takes part. R2 keeps the
  // old curve on a companion, and R3 stays at a staying node, although no edge at the node is
  // selected.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})},
             {roadsId_, Polyline({{0, 0}, {10, 0}})},
             {roadsId_, Polyline({{10, 0}, {20, 0}})}});
  ASSERT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 10,0 : R1 R2", "10,0 20,0 : R3"}));
  TopologyNode* node = NodeAt(10, 0);
  Select(node);
  for (const char* name : {"R2", "R3"}) Parent(name)->takesPart = VARIANT_FALSE;
  ASSERT_EQ(Graph().MoveNode(node, As<IPointCoords>(sqlite_test::Point(10, 5)).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 10,0 : R2", "0,0 10,5 : R1", "10,0 20,0 : R3"}));
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,0 2", "10,0 2", "10,5 1", "20,0 1"}));
  ExpectConsistent(Graph());
  EXPECT_EQ(Changed(), " R1");
  for (const char* name : {"R1", "R2", "R3"}) EXPECT_TRUE(Parent(name)->TakesPart()) << name;
}

TEST_F(TopologyGraphMoveTest, MoveNodeNeverSnapsOntoItsOwnEdges) {
  // Moved a little along its own edge, the node stays a node of its own.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}});
  TopologyNode* node = NodeAt(10, 0);
  Select(node);
  ASSERT_EQ(Graph().MoveNode(node, As<IPointCoords>(sqlite_test::Point(9.95, 0)).Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 9.95,0 : R1"}));
  EXPECT_EQ(LiveNodes(), (std::vector<std::string>{"0,0 1", "9.95,0 1"}));
  ExpectConsistent(Graph());
}

TEST_F(TopologyGraphMoveTest, MoveNodeChecksThePolygonsItsSelectedEdgesBound) {
  // Two parcels sharing x = 10. With all three edges at (10, 10) selected the node drags them and
  // both faces close; with only the shared edge the node leaves the other two behind, and the faces
  // no longer close: the graph is emptied.
  BuildOver({{parcelsId_, Rectangle(0, 0, 10, 10)}, {parcelsId_, Rectangle(10, 0, 20, 10)}});
  TopologyNode* node = NodeAt(10, 10);
  Select(node);
  for (const NodeEntry& entry : std::vector<NodeEntry>(node->entries)) Select(entry.edge);
  auto target = sqlite_test::Point(11, 12);
  ASSERT_EQ(Graph().MoveNode(node, As<IPointCoords>(target).Get(), VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"10,0 0,0 0,10 11,12 : P1", "10,0 11,12 : P1 P2",
                                                   "10,0 20,0 20,10 11,12 : P2"}));
  ExpectConsistent(Graph());
  TopologyNode* moved = NodeAt(11, 12);
  ASSERT_TRUE(moved);

  Graph().ClearSelection(3);
  Select(moved);
  Select(EdgeOf("10,0 11,12"));
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(Graph().MoveNode(moved, As<IPointCoords>(sqlite_test::Point(15, 15)).Get(), VARIANT_FALSE),
            kCannotRebuildPolygons);
  EXPECT_EQ(Utf16ToUtf8(PendingError()), "Cannot rebuild polygons from current topology elements.");
  EXPECT_EQ(Graph().edges.count, 0);
  EXPECT_EQ(Graph().nodes.count, 0);
}

TEST_F(TopologyGraphMoveTest, TheFeedbackSetsListWhatMovesWholeAndWhatIsStretched) {
  // R1 (selected) ends at the selected node (10, 0), where R2 starts with two segments.
  BuildOver({{roadsId_, Polyline({{0, 0}, {10, 0}})}, {roadsId_, Polyline({{10, 0}, {20, 10}, {30, 0}})}});
  TopologyGraph& graph = Graph();
  Select(EdgeOf("0,0 10,0"));
  Select(NodeAt(10, 0));
  auto move = Translation(0, 5);
  InterfacePtr<IEditFeedback> feedback;
  ASSERT_EQ(graph.GetTransformFeedback(0, move.Get(), VARIANT_FALSE, feedback.Reset()), S_OK);
  EXPECT_EQ(Items(feedback.Get()), (std::vector<std::string>{"pair 0,0 10,0 > t", "stretch 10,0 20,10 > t @ 20,10"}));
  ASSERT_EQ(graph.GetTransformFeedback(0, move.Get(), VARIANT_TRUE, feedback.Reset()), S_OK);
  EXPECT_EQ(Items(feedback.Get()),
            (std::vector<std::string>{"pair 0,0 10,0 > t", "stretch 10,0 20,10 30,0 > t @ 30,0"}));

  // The node's move: its selected edge only, else all of its edges.
  ASSERT_EQ(graph.GetNodeMoveFeedback(NodeAt(10, 0), VARIANT_TRUE, nullptr, feedback.Reset()), S_OK);
  EXPECT_EQ(Items(feedback.Get()), (std::vector<std::string>{"stretch 0,0 10,0 > 10,0 @ 0,0"}));
  graph.ClearSelection(2);
  ASSERT_EQ(graph.GetNodeMoveFeedback(NodeAt(10, 0), VARIANT_FALSE, nullptr, feedback.Reset()), S_OK);
  std::vector<std::string> items = Items(feedback.Get());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"stretch 0,0 10,0 > 10,0 @ 0,0", "stretch 10,0 20,10 > 10,0 @ 20,10"}));

  // Into another spatial reference: copies, projected (the graph's names no system, so the
  // coordinates stay), in place of the edges' own curves.
  auto geographic = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(geographic->SetDefinition(BString(u"EPSG:4326")), S_OK);
  ASSERT_EQ(graph.GetNodeMoveFeedback(NodeAt(10, 0), VARIANT_TRUE, geographic.Get(), feedback.Reset()), S_OK);
  int count = 0;
  for (InterfacePtr<IUnknown> item; feedback->Next(item.Reset()) == S_OK; ++count) {
    InterfacePtr<IImportedGeometry> geometry;
    ASSERT_EQ(As<IEditItem>(item)->Geometry(geometry.Reset()), S_OK);
    InterfacePtr<ISpatialReference> reference;
    geometry->SpatialReference(reference.Reset());
    EXPECT_EQ(reference.Get(), geographic.Get());
    for (const TopologyEdge* edge : graph.edges) EXPECT_NE(geometry.Get(), edge->CurveGeometry());
  }
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(graph.Has(TopologyGraph::kEdited));
  EXPECT_EQ(LiveEdges(), (std::vector<std::string>{"0,0 10,0 : R1", "10,0 20,10 30,0 : R2"}));
}

}  // namespace topology_graph_move_test
