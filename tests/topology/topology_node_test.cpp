// Nodes of the topology graph on their own, without an engine: the edge order around a node, entries
// added and removed, copies with room, merged nodes, the split of a node before a move, and the
// operations that ask their parents' classes (polygon parents, re-derived parents, reconciled
// vertex attributes at a moved node), which use real classes of a geodatabase file.
#include <numbers>

#include "graph_element_helpers.h"
#include "topology_fixture.h"

namespace topology_node_test {

using namespace graph_element_test;

// The edges of a node's entries in order, as indexes into `edges`.
std::vector<int> Order(const TopologyNode& node, const std::vector<EdgeRef>& edges) {
  std::vector<int> order;
  for (const NodeEntry& entry : node.entries)
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i].get() == entry.edge) order.push_back(int(i));
  return order;
}

TEST(TopologyNodeTest, EntriesAreOrderedClockwiseFromWest) {
  struct Case {
    std::vector<std::pair<double, double>> farEnds;  // each edge runs from the node at (0, 0) there
    std::vector<uint8_t> ends;                       // 1: the edge starts at the node; 0: ends there
    std::vector<int> order;
  };
  const Case cases[] = {
      {{{5, 0}, {0, 5}, {-3, -3}}, {1, 1, 1}, {1, 0, 2}},      // east, north, south-west: north, east, south-west
      {{{5, 0}, {0, 5}, {-3, -3}}, {0, 1, 0}, {1, 0, 2}},      // directions do not depend on the edge's direction
      {{{-5, 0}, {0, -5}, {5, 1}, {-1, 5}}, {1, 1, 1, 1}, {0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
    std::vector<EdgeRef> edges;
    for (size_t i = 0; i < c.farEnds.size(); ++i) {
      const std::pair<double, double> here{0, 0};
      edges.push_back(c.ends[i] ? MakeEdge({here, c.farEnds[i]}) : MakeEdge({c.farEnds[i], here}));
      node->AddEntry(edges.back().get(), c.ends[i]);
      EXPECT_EQ(c.ends[i] ? edges.back()->fromNode : edges.back()->toNode, node.get());
    }
    EXPECT_FALSE(node->Has(TopologyNode::kEntriesSorted));
    node->SortEntries();
    EXPECT_TRUE(node->Has(TopologyNode::kEntriesSorted));
    EXPECT_EQ(Order(*node, edges), c.order);
    LONG degree = 0;
    EXPECT_EQ(node->GetDegree(&degree), S_OK);
    EXPECT_EQ(degree, LONG(c.farEnds.size()));
  }
}

TEST(TopologyNodeTest, RemovingTheLastEntryDeletesANodeWithoutParents) {
  RecordStore records;
  for (bool withParent : {false, true}) {
    EdgeRef edge = MakeEdge({{0, 0}, {1, 0}});
    NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
    if (withParent) node->parents = {records.Parent(1)};
    node->AddEntry(edge.get(), 1);
    node->RemoveEntry(edge.get(), 0);  // no such entry: nothing happens
    EXPECT_EQ(node->EntryCount(), 1);
    node->RemoveEntry(edge.get(), 1);
    EXPECT_EQ(node->EntryCount(), 0);
    EXPECT_EQ(edge->fromNode, nullptr);
    EXPECT_EQ(node->IsDeletedNode(), !withParent);
  }
}

TEST(TopologyNodeTest, GeometryAndTheInterfaces) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  NodeRef node(TopologyNode::MakeNodeAtPoint(3, 4, reference.Get()));
  IGraphNode* graphNode = node.get();
  InterfacePtr<IImportedGeometry> point;
  ASSERT_EQ(graphNode->GetGeometry(point.Reset()), S_OK);
  double x = 0, y = 0;
  As<IPointCoords>(point)->QueryCoords(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(3.0, 4.0));
  InterfacePtr<ISpatialReference> held;
  point->SpatialReference(held.Reset());
  EXPECT_EQ(held.Get(), reference.Get());
  auto target = Create<IImportedGeometry>(CLSID_PointGeometry);
  EXPECT_EQ(graphNode->QueryGeometry(target.Get()), S_OK);
  As<IPointCoords>(target)->QueryCoords(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(3.0, 4.0));
  EXPECT_EQ(graphNode->QueryGeometry(As<IImportedGeometry>(Line({{0, 0}, {1, 1}})).Get()), E_INVALIDARG);
  EXPECT_EQ(graphNode->QueryGeometry(nullptr), E_POINTER);
  graphNode->SetMark(VARIANT_TRUE);
  EXPECT_EQ(node->state, TopologyNode::kInsideCacheExtent | TopologyNode::kClientMark);
  VARIANT_BOOL inside = 0;
  EXPECT_EQ(graphNode->IsInsideCacheExtent(&inside), S_OK);
  EXPECT_EQ(inside, VARIANT_TRUE);
  for (HRESULT hr : {graphNode->GetDegree(nullptr), graphNode->IsSelected(nullptr), graphNode->GetEdges(1, nullptr),
                     graphNode->GetGeometry(nullptr), graphNode->IsDeleted(nullptr)})
    EXPECT_EQ(hr, E_POINTER);
}

TEST(TopologyNodeTest, GrownCopiesTakeOverTheEntries) {
  RecordStore records;
  ParentRecord* parent = records.Parent(1);
  EdgeRef a = MakeEdge({{0, 0}, {1, 0}});
  EdgeRef b = MakeEdge({{0, 1}, {0, 0}});
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  node->parents = {parent};
  node->AddEntry(a.get(), 1);
  node->SortEntries();
  node->state |= TopologyNode::kSelected | TopologyNode::kClientMark;

  NodeRef grown(node->GrowNode(2));
  ASSERT_TRUE(grown);
  EXPECT_EQ(node->replacement, grown.get());
  EXPECT_EQ(node->state & (TopologyNode::kDeleted | TopologyNode::kSelected), TopologyNode::kDeleted);
  EXPECT_EQ(grown->state, TopologyNode::kInsideCacheExtent | TopologyNode::kSelected | TopologyNode::kClientMark |
                              TopologyNode::kEntriesSorted);
  EXPECT_EQ(grown->parents, node->parents);
  EXPECT_EQ(a->fromNode, grown.get());
  EXPECT_GE(grown->entries.capacity(), 3u);

  const NodeEntry ends[] = {{b.get(), 0}};
  NodeRef withEnds(grown->GrowNodeWithEnds(1, ends));
  ASSERT_TRUE(withEnds);
  EXPECT_EQ(withEnds->EntryCount(), 2);
  EXPECT_EQ(b->toNode, withEnds.get());
  EXPECT_EQ(a->fromNode, withEnds.get());
  EXPECT_FALSE(withEnds->Has(TopologyNode::kEntriesSorted));
  EXPECT_TRUE(grown->IsDeletedNode());
  EXPECT_TRUE(grown->IsSelectedNode());  // its selection is left to the caller
  EXPECT_EQ(grown->replacement, nullptr);
}

TEST(TopologyNodeTest, MakeMergedNodeHoldsBothNodesEntriesAndEachParentOnce) {
  RecordStore records;
  ParentRecord* shared = records.Parent(1);
  ParentRecord* onlyA = records.Parent(2);
  ParentRecord* onlyB1 = records.Parent(3);
  ParentRecord* onlyB2 = records.Parent(4);
  EdgeRef east = MakeEdge({{0, 0}, {5, 0}});
  EdgeRef north = MakeEdge({{0, 5}, {0.1, 0}});
  NodeRef a(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  NodeRef b(TopologyNode::MakeNodeAtPoint(0.1, 0, nullptr));
  a->parents = {onlyA, shared};
  b->parents = {onlyB1, shared, onlyB2};
  a->AddEntry(east.get(), 1);
  b->AddEntry(north.get(), 0);
  NodeRef merged(TopologyNode::MakeMergedNode(0.05, 0, a.get(), b.get()));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->parents, (std::vector<ParentRecord*>{onlyA, shared, onlyB2, onlyB1}));
  EXPECT_EQ(merged->EntryCount(), 2);
  EXPECT_TRUE(merged->Has(TopologyNode::kEntriesSorted));
  EXPECT_EQ(merged->entries[0].edge, north.get());  // north before east
  EXPECT_EQ(east->fromNode, merged.get());
  EXPECT_EQ(north->toNode, merged.get());
  EXPECT_TRUE(a->IsDeletedNode());
  EXPECT_TRUE(b->IsDeletedNode());
  EXPECT_EQ(a->EntryCount() + b->EntryCount(), 0);
}

TEST(TopologyNodeTest, SplitForMoveLeavesWhatDoesNotMoveOnAStayingNode) {
  RecordStore records;
  ParentRecord* moving = records.Parent(1);
  ParentRecord* staying = records.Parent(2, nullptr, false);
  ParentRecord* pointFeature = records.Parent(3, nullptr, false);
  // A selected node at (0, 0) with a selected edge (parents 1 and 2) and an unselected edge of 2 only.
  EdgeRef selected = MakeEdge({{0, 0}, {5, 0}});
  EdgeRef other = MakeEdge({{0, 0}, {0, 5}});
  selected->parents = {moving, staying};
  selected->parts = {records.Part(moving, 0, 1, 0.0), records.Part(staying, 0, 3, 0.2)};
  other->parents = {staying};
  other->parts = {records.Part(staying, 0, 3, 0.6)};
  selected->state |= TopologyEdge::kSelected;
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  node->parents = {pointFeature};
  node->AddEntry(selected.get(), 1);
  node->AddEntry(other.get(), 1);
  node->state |= TopologyNode::kSelected;

  NodeSplit split = node->SplitForMove();
  NodeRef stay(split.staying);
  EdgeRef connecting(split.connecting);
  ASSERT_TRUE(stay);
  EXPECT_TRUE(split.replacements.empty());
  EXPECT_EQ(std::pair(stay->x, stay->y), std::pair(0.0, 0.0));
  EXPECT_EQ(stay->parents, (std::vector<ParentRecord*>{pointFeature}));
  EXPECT_TRUE(node->parents.empty());
  EXPECT_EQ(other->fromNode, stay.get());
  // The feature both edges carry gets a two-vertex edge from the staying node to the moving one,
  // with a part record that orders just before the larger of its two records.
  ASSERT_TRUE(connecting);
  EXPECT_EQ(connecting->parents, (std::vector<ParentRecord*>{staying}));
  EXPECT_EQ(connecting->fromNode, stay.get());
  EXPECT_EQ(connecting->toNode, node.get());
  ASSERT_EQ(connecting->parts.size(), 1u);
  EXPECT_EQ(connecting->parts[0]->partKey2, 3);
  EXPECT_DOUBLE_EQ(connecting->parts[0]->orderValue, 0.4);
  records.Keep(connecting->parts[0]);
  EXPECT_EQ(node->EntryCount(), 2);  // the selected edge and the connecting edge
  EXPECT_EQ(staying->flags, 0);      // the marks are cleared again

  // A selected node whose edges are all selected and whose parents all take part does not split.
  other->state |= TopologyEdge::kSelected;
  NodeRef whole(TopologyNode::MakeNodeAtPoint(9, 9, nullptr));
  whole->parents = {moving};
  whole->state |= TopologyNode::kSelected;
  whole->AddEntry(selected.get(), 0);
  whole->AddEntry(other.get(), 0);
  const NodeSplit none = whole->SplitForMove();
  EXPECT_EQ(none.staying, nullptr);
  EXPECT_EQ(none.connecting, nullptr);
  EXPECT_EQ(whole->EntryCount(), 2);
}

TEST(TopologyNodeTest, SplitForMoveAttachesCompanionsAtTheStayingNodeAndAGrownFarNode) {
  RecordStore records;
  ParentRecord* moving = records.Parent(1);
  ParentRecord* staying = records.Parent(2, nullptr, false);
  EdgeRef edge = MakeEdge({{0, 0}, {5, 0}});
  edge->parents = {moving, staying};
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  NodeRef far(TopologyNode::MakeNodeAtPoint(5, 0, nullptr));
  node->AddEntry(edge.get(), 1);
  far->AddEntry(edge.get(), 0);
  node->state |= TopologyNode::kSelected;
  EdgeRef companion(edge->SplitOffNonParticipants());
  ASSERT_TRUE(companion);

  NodeSplit split = node->SplitForMove();
  NodeRef stay(split.staying);
  EdgeRef connecting(split.connecting);
  ASSERT_TRUE(stay);
  ASSERT_EQ(split.replacements.size(), 1u);
  NodeRef farCopy(split.replacements[0]);
  EXPECT_EQ(far->replacement, farCopy.get());
  EXPECT_EQ(companion->fromNode, stay.get());
  EXPECT_EQ(companion->toNode, farCopy.get());
  EXPECT_EQ(edge->toNode, farCopy.get());
  EXPECT_EQ(farCopy->EntryCount(), 2);
  EXPECT_EQ(edge->companion, nullptr);
  EXPECT_EQ(companion->companion, nullptr);
  EXPECT_FALSE(connecting);  // no feature runs through both nodes
}

// The operations that ask the classes of their parents, over real classes: Parcels (polygons) and
// Roads (polylines).
class TopologyElementClassesTest : public topology_test::TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    parcels_ = MemberClass(u"Parcels");
    roads_ = MakeClass(u"Roads", kGeometryPolyline);
  }
  void TearDown() override {
    parcels_ = nullptr;
    roads_ = nullptr;
    TopologyTest::TearDown();
  }
  InterfacePtr<IGeometryClass> parcels_;
  InterfacePtr<IGeometryClass> roads_;
};

TEST_F(TopologyElementClassesTest, RederiveParentsKeepsLinesAndFeaturesOnOneSideOnly) {
  RecordStore records;
  ParentRecord* road = records.Parent(1, roads_.Get());
  ParentRecord* a = records.Parent(1, parcels_.Get());
  ParentRecord* b = records.Parent(2, parcels_.Get());
  ParentList* first = ParentList::Make(2, std::vector<ParentRecord*>{a, b}.data());
  ParentList* second = ParentList::Make(1, std::vector<ParentRecord*>{a}.data());
  EdgeRef edge = MakeEdge({{0, 0}, {5, 0}});
  edge->parents = {a, road};
  edge->firstSide = first;
  edge->secondSide = second;
  PartRecord* ofA = records.Part(a);
  PartRecord* ofRoad = records.Part(road);
  edge->parts = {ofA, ofRoad};
  EXPECT_TRUE(edge->HasPolygonParent());

  edge->RederiveParents();
  EXPECT_EQ(edge->parents, (std::vector<ParentRecord*>{road, b}));
  EXPECT_EQ(edge->parts, (std::vector<PartRecord*>{ofRoad}));
  for (const ParentRecord* record : {road, a, b}) EXPECT_EQ(record->flags, 0);
  EXPECT_TRUE(edge->HasPolygonParent());
  edge->parents = {road};
  EXPECT_FALSE(edge->HasPolygonParent());
  edge->ForgetGraphRecords(true);
  ParentList::Free(first);
  ParentList::Free(second);
}

TEST_F(TopologyElementClassesTest, ReconcileAttributesCopiesTheMovedPolygonBlocksAtTheNode) {
  RecordStore records;
  ParentRecord* parcel = records.Parent(1, parcels_.Get());
  ParentRecord* road = records.Parent(1, roads_.Get());
  EdgeRef moved = MakeEdge({{0, 0}, {5, 0}});      // selected, starts at the node
  EdgeRef stretched = MakeEdge({{0, 5}, {0, 0}});  // unselected, ends at the node
  moved->state |= TopologyEdge::kSelected;
  moved->parts = {records.Part(parcel, 0, 0, 0, 2, 10), records.Part(road, 0, 0, 0, 2, 20)};
  PartRecord* ofParcel = records.Part(parcel, 0, 0, 0, 3, 0);
  PartRecord* ofRoad = records.Part(road, 0, 0, 0, 3, 0);
  stretched->parts = {ofParcel, ofRoad};
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  node->AddEntry(moved.get(), 1);
  node->AddEntry(stretched.get(), 0);
  node->ReconcileAttributes();
  EXPECT_EQ(Zs(*ofParcel), (std::vector<double>{0, 1, 10}));  // its last block: the edge ends at the node
  EXPECT_EQ(Zs(*ofRoad), (std::vector<double>{0, 1, 2}));     // lines are not reconciled
}

}  // namespace topology_node_test
