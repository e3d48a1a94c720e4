// The graph's enumerators: the edges around a node (directions, deleted edges, a ring's two ends),
// the list and selection walks (counts with deleted elements, a live selection), sorted parent
// snapshots and their copies, and what every enumerator still answers after the graph it came from
// was cleared and released.
#include <string>
#include <utility>
#include <vector>

#include "graph_element_helpers.h"
#include "topology/graph_enumerators.h"
#include "topology/topology_graph.h"
#include "topology_graph_fixture.h"

namespace graph_enumerators_test {

using graph_element_test::EdgeRef;
using graph_element_test::MakeEdge;
using graph_element_test::NodeRef;
using graph_element_test::RecordStore;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;

// The edges and ends an enumerator hands out, as indexes into `edges` with the end ("2/1").
std::vector<std::string> Walk(INodeEdgeEnumerator* enumerator, const std::vector<EdgeRef>& edges) {
  // Next answering anything but S_OK ends the walk, so a failure shows up as a list that is too
  // short. Nothing is reset here, so a second call on the same enumerator starts where the first
  // one stopped.
  std::vector<std::string> walked;
  InterfacePtr<IGraphEdge> edge;
  SHORT end = -1;
  while (enumerator->Next(edge.Reset(), &end) == S_OK) {
    // Edges are matched by interface pointer. One that is not in `edges` gets the index
    // edges.size(), which no expected list contains, so a stray edge fails the comparison.
    size_t index = 0;
    while (index < edges.size() && static_cast<IGraphEdge*>(edges[index].get()) != edge.Get()) ++index;
    walked.push_back(std::to_string(index) + "/" + std::to_string(end));
  }
  // The Next that ends the walk must also leave the caller's edge pointer null.
  EXPECT_FALSE(edge);
  return walked;
}

// Object IDs and takes-part flags of what a parent enumerator hands out, each class released.
std::vector<std::pair<LONG, VARIANT_BOOL>> Parents(IGraphParentEnumerator* enumerator) {
  std::vector<std::pair<LONG, VARIANT_BOOL>> parents;
  GraphParentInfo info{};
  while (enumerator->Next(&info) == S_OK) {
    parents.emplace_back(info.objectId, info.takesPart);
    // Next hands out a reference on the class that the caller must release. Records made without a
    // class yield null, hence the check.
    if (info.featureClass) info.featureClass->Release();
  }
  return parents;
}

TEST(GraphEnumeratorsTest, NodeEdgesGoRoundOnceEitherWaySkippingDeletedEdges) {
  std::vector<EdgeRef> edges;
  for (int i = 0; i < 4; ++i) edges.push_back(MakeEdge({{0, 0}, {1.0 + i, 1}}));
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr, 4));
  for (const EdgeRef& edge : edges) node->AddEntry(edge.get(), 1);
  // Marked only after its entry was added, so the node still has four entries and skipping is left
  // to the enumerator.
  edges[2]->state |= TopologyEdge::kDeleted;

  const struct {
    bool forward;
    // Both directions start at entry 0. Forward then passes 1, 2, 3 and backward 3, 2, 1; with
    // entry 2 skipped that leaves 0, 1, 3 and 0, 3, 1.
    std::vector<std::string> walked;
  } cases[] = {{true, {"0/1", "1/1", "3/1"}}, {false, {"0/1", "3/1", "1/1"}}};
  for (const auto& c : cases) {
    InterfacePtr<INodeEdgeEnumerator> enumerator;
    ASSERT_EQ(NewEnumNodeEdges(node.get(), c.forward, enumerator.Reset()), S_OK);
    EXPECT_EQ(Walk(enumerator.Get(), edges), c.walked);
    EXPECT_TRUE(Walk(enumerator.Get(), edges).empty());  // done until Reset
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(Walk(enumerator.Get(), edges), c.walked);
    LONG count = 0;
    EXPECT_EQ(enumerator->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4);  // the deleted edge's entry counts
    VARIANT_BOOL forward = VARIANT_FALSE;
    EXPECT_EQ(enumerator->IsForward(&forward), S_OK);
    // Compared with zero first because VARIANT_TRUE is -1, which would not equal a C++ true.
    EXPECT_EQ(forward != 0, c.forward);
    InterfacePtr<IGraphEdge> edge;
    SHORT end = 0;
    EXPECT_EQ(enumerator->Next(nullptr, &end), E_POINTER);
    EXPECT_EQ(enumerator->Next(edge.Reset(), nullptr), E_POINTER);
    EXPECT_EQ(enumerator->GetCount(nullptr), E_POINTER);
  }
  // The node is declared after the edges and so is destroyed before them. Clearing the pointer
  // first keeps the edges from going away with a reference to a node that is already gone.
  for (const EdgeRef& edge : edges) edge->fromNode = nullptr;
}

TEST(GraphEnumeratorsTest, AClosedEdgeComesOnceForEachEndAndAnEmptyNodeYieldsNothing) {
  std::vector<EdgeRef> ring;
  // The first and last points are both (0, 0), so one node stands at both ends of this edge.
  ring.push_back(MakeEdge({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr, 2));
  node->AddEntry(ring[0].get(), 1);
  node->AddEntry(ring[0].get(), 0);
  InterfacePtr<INodeEdgeEnumerator> enumerator;
  ASSERT_EQ(NewEnumNodeEdges(node.get(), true, enumerator.Reset()), S_OK);
  // The same edge comes twice, told apart only by the end value, in the order in which the entries
  // were added.
  EXPECT_EQ(Walk(enumerator.Get(), ring), (std::vector<std::string>{"0/1", "0/0"}));
  NodeRef empty(TopologyNode::MakeNodeAtPoint(5, 5, nullptr));
  ASSERT_EQ(NewEnumNodeEdges(empty.get(), false, enumerator.Reset()), S_OK);
  EXPECT_TRUE(Walk(enumerator.Get(), ring).empty());
  // Both ends were entered at the node, so both pointers are cleared before the node is destroyed,
  // not just fromNode as for the open edges.
  ring[0]->fromNode = ring[0]->toNode = nullptr;
}

TEST(GraphEnumeratorsTest, AListCountsWhatWasLiveWhenMadeAndHandsOutWhatIsLiveNow) {
  std::vector<EdgeRef> edges;
  // Plain pointers for the call that makes the enumerator; the references belong to `edges`.
  std::vector<TopologyEdge*> list;
  for (int i = 0; i < 5; ++i) {
    edges.push_back(MakeEdge({{0, double(i)}, {1, double(i)}}));
    list.push_back(edges.back().get());
  }
  edges[1]->state |= TopologyEdge::kDeleted;
  edges[3]->state |= TopologyEdge::kDeleted;
  InterfacePtr<IGraphEdgeEnumerator> enumerator;
  ASSERT_EQ(NewEnumEdgeList(list.data(), int32_t(list.size()), enumerator.Reset()), S_OK);
  // Deleted after the enumerator was made, unlike edges 1 and 3. The count stays at 5 - 2 = 3,
  // while the walk checks the state at each step and hands out only edges 0 and 2.
  edges[4]->state |= TopologyEdge::kDeleted;
  LONG count = 0;
  EXPECT_EQ(enumerator->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  std::vector<IGraphEdge*> walked;
  InterfacePtr<IGraphEdge> edge;
  // Two passes show that Reset allows a full second walk, giving four entries in all. The Reset
  // after the second pass also readies the enumerator for the Next that follows edges.clear().
  for (int pass = 0; pass < 2; ++pass) {
    while (enumerator->Next(edge.Reset()) == S_OK) walked.push_back(edge.Get());
    EXPECT_FALSE(edge);
    EXPECT_EQ(enumerator->Reset(), S_OK);
  }
  const std::vector<IGraphEdge*> live = {edges[0].get(), edges[2].get()};
  EXPECT_EQ(walked, (std::vector<IGraphEdge*>{live[0], live[1], live[0], live[1]}));
  EXPECT_EQ(enumerator->Next(nullptr), E_POINTER);
  // The enumerator holds its edges: they outlive the caller's references.
  edges.clear();
  ASSERT_EQ(enumerator->Next(edge.Reset()), S_OK);
  // Starts as true so that the check below passes only if IsDeleted really writes its answer.
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(edge->IsDeleted(&deleted), S_OK);
  EXPECT_FALSE(deleted);
}

TEST(GraphEnumeratorsTest, ASelectionWalkSeesTheSelectionAsItStandsAndKeepsItsGraph) {
  // `cache` holds the owning reference; `graph` is a plain pointer to the same object and keeps
  // nothing alive.
  auto cache = Create<IGraphCache>(CLSID_TopologyGraph);
  auto* graph = static_cast<TopologyGraph*>(cache.Get());
  for (int i = 0; i < 3; ++i) {
    // The graph takes over the edge, so release() gives up the smart pointer's claim and the edge
    // is not freed twice.
    graph->AdoptEdge(MakeEdge({{0, double(i)}, {1, double(i)}}).release());
    graph->AdoptNode(TopologyNode::MakeNodeAtPoint(double(i), 5, nullptr));
  }
  // A selected element has both its state bit and its place in the selection list, and here both
  // are set by hand. The order of the calls is the order of the walk.
  const auto select = [&](int i) {
    graph->edges[i]->state |= TopologyEdge::kSelected;
    graph->edgeSelection.Add(graph->edges[i]);
    graph->nodes[i]->state |= TopologyNode::kSelected;
    graph->nodeSelection.Add(graph->nodes[i]);
  };
  // Only element 2 is selected when the enumerators are made. Whatever they report of 0 and 1 must
  // come from reading the selection later.
  select(2);
  InterfacePtr<IGraphEdgeEnumerator> edges;
  InterfacePtr<IGraphNodeEnumerator> nodes;
  ASSERT_EQ(NewEnumEdgeSelection(graph, edges.Reset()), S_OK);
  ASSERT_EQ(NewEnumNodeSelection(graph, nodes.Reset()), S_OK);
  select(0);
  select(1);
  // The edge stays in the selection list but no longer counts: 3 - 1 = 2 edges, against 3 nodes.
  // The walk over 2, 0, 1 accordingly gives 2, 1.
  graph->edges[0]->state |= TopologyEdge::kDeleted;
  LONG count = 0;
  EXPECT_EQ(edges->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(nodes->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  std::vector<IGraphEdge*> walked;
  InterfacePtr<IGraphEdge> edge;
  while (edges->Next(edge.Reset()) == S_OK) walked.push_back(edge.Get());
  EXPECT_EQ(walked, (std::vector<IGraphEdge*>{graph->edges[2], graph->edges[1]}));
  InterfacePtr<IGraphNode> node;
  // One step only, so that the node walk is still under way when the graph is cleared below.
  ASSERT_EQ(nodes->Next(node.Reset()), S_OK);
  EXPECT_EQ(node.Get(), static_cast<IGraphNode*>(graph->nodes[2]));

  // The walks keep the graph: cleared and released by its owner, it has no selection left.
  cache = nullptr;
  // With `cache` gone, `graph` is valid only because the two enumerators hold the graph; releasing
  // them before this call would leave it dangling.
  graph->Clear();
  EXPECT_EQ(edges->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(nodes->Next(node.Reset()), S_FALSE);
  EXPECT_FALSE(node);
}

TEST(GraphEnumeratorsTest, ParentSnapshotsCopyCompareAndEnd) {
  RecordStore records;
  EdgeRef edge = MakeEdge({{0, 0}, {1, 0}});
  // Deliberately out of order: the snapshot must come back sorted by object ID as 1, 2, 3, with
  // the flag of record 1 still false.
  edge->parents = {records.Parent(3), records.Parent(1, nullptr, false), records.Parent(2)};
  edge->parents[0]->attributeMark = 7;
  InterfacePtr<IGraphParentEnumerator> parents;
  ASSERT_EQ(NewEnumParentsOfEdge(edge.get(), parents.Reset()), S_OK);
  edge->parents[0]->objectId = 99;  // a snapshot: later changes to the records are not seen
  EXPECT_EQ(Parents(parents.Get()),
            (std::vector<std::pair<LONG, VARIANT_BOOL>>{{1, VARIANT_FALSE}, {2, VARIANT_TRUE}, {3, VARIANT_TRUE}}));
  // Filled with junk to show what Next writes at the end: the class, object ID and takes-part flag
  // are zeroed, while the attribute mark keeps its 42. The made-up pointer must never be
  // dereferenced or released.
  GraphParentInfo info{reinterpret_cast<IGeometryClass*>(8), 5, 1, 42};
  EXPECT_EQ(parents->Next(&info), S_FALSE);
  EXPECT_EQ(info.featureClass, nullptr);
  EXPECT_EQ(std::vector<LONG>({info.objectId, info.takesPart, info.attributeMark}), std::vector<LONG>({0, 0, 42}));
  EXPECT_EQ(parents->Reset(), S_OK);
  // Three steps lead to the record with ID 3, which sorts last and carries the mark 7. Nothing
  // needs releasing because these records have no class.
  ASSERT_EQ(parents->Next(&info), S_OK);
  ASSERT_EQ(parents->Next(&info), S_OK);
  ASSERT_EQ(parents->Next(&info), S_OK);
  EXPECT_EQ(info.attributeMark, 7);
  LONG count = 0;
  EXPECT_EQ(parents->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  // A null argument gives E_INVALIDARG here, but E_POINTER from Next and from GetCount of the
  // node-edge enumerator.
  EXPECT_EQ(parents->GetCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(parents->Next(nullptr), E_POINTER);

  // Copies compare equal, the next index aside; a copy of a copy that moved on too.
  auto duplicable = As<IDuplicable>(parents);
  InterfacePtr<IUnknown> copy, copyOfCopy;
  ASSERT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  // `parents` stands at its end after three steps and a copy takes the index along, so the copy
  // must be reset before it can step. One Next then puts it at index 1, leaving two of three
  // parents for the copy of the copy.
  ASSERT_EQ(As<IGraphParentEnumerator>(copy)->Reset(), S_OK);
  ASSERT_EQ(As<IGraphParentEnumerator>(copy)->Next(&info), S_OK);
  ASSERT_EQ(As<IDuplicable>(copy)->Duplicate(copyOfCopy.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(duplicable->ContentEquals(copyOfCopy.Get(), &equal), S_OK);
  EXPECT_TRUE(equal);
  EXPECT_EQ(Parents(As<IGraphParentEnumerator>(copyOfCopy).Get()).size(), 2u);  // its index came along

  InterfacePtr<IGraphParentEnumerator> fewer;
  // Drops record 2, leaving two parents where the first snapshot has three. `equal` is still true
  // from above, so the check below also shows that a mismatch writes false.
  edge->parents.pop_back();
  ASSERT_EQ(NewEnumParentsOfEdge(edge.get(), fewer.Reset()), S_OK);
  EXPECT_EQ(duplicable->ContentEquals(As<IUnknown>(fewer).Get(), &equal), S_FALSE);
  EXPECT_FALSE(equal);
  // An object of another kind, or null, is simply unequal: S_FALSE and not an error.
  EXPECT_EQ(duplicable->ContentEquals(As<IUnknown>(sqlite_test::Point(0, 0)).Get(), &equal), S_FALSE);
  EXPECT_EQ(duplicable->ContentEquals(nullptr, &equal), S_FALSE);
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), nullptr), E_POINTER);
  EXPECT_EQ(duplicable->CopyFrom(copy.Get()), E_NOTIMPL);
  EXPECT_EQ(duplicable->SameInstance(copy.Get(), &equal), E_NOTIMPL);
}

TEST(GraphEnumeratorsTest, NodeAndSideParentsComeOnceEach) {
  RecordStore records;
  ParentRecord* a = records.Parent(1);
  ParentRecord* b = records.Parent(2);
  ParentRecord* c = records.Parent(3);
  ParentRecord* d = records.Parent(4);
  EdgeRef first = MakeEdge({{0, 0}, {1, 0}});
  EdgeRef second = MakeEdge({{0, 0}, {0, 1}});
  first->parents = {a, b};
  second->parents = {b, c};
  NodeRef node(TopologyNode::MakeNodeAtPoint(0, 0, nullptr, 2));
  // Six mentions in all, {d, a}, {a, b} and {b, c}, but four different records; a and b must each
  // come once.
  node->parents = {d, a};
  node->AddEntry(first.get(), 1);
  node->AddEntry(second.get(), 1);
  InterfacePtr<IGraphParentEnumerator> parents;
  ASSERT_EQ(NewEnumParentsOfNode(node.get(), parents.Reset()), S_OK);
  EXPECT_EQ(Parents(parents.Get()).size(), 4u);
  for (const ParentRecord* record : {a, b, c, d}) EXPECT_EQ(record->flags, 0);  // the visit marks are gone

  // The edge's own parents are a and b, so of this side list only a remains when ownOnly is set.
  ParentRecord* sideRecords[] = {a, c, d};
  ParentList* side = ParentList::Make(3, sideRecords);
  ASSERT_NE(side, nullptr);
  const struct {
    bool ownOnly;
    std::vector<LONG> ids;
  } cases[] = {{false, {1, 3, 4}}, {true, {1}}};
  // Inside this loop `c` is the case and hides the record `c` declared above.
  for (const auto& c : cases) {
    ASSERT_EQ(NewEnumParentsOfSide(first.get(), side, c.ownOnly, parents.Reset()), S_OK);
    std::vector<LONG> ids;
    for (const auto& [id, takesPart] : Parents(parents.Get())) ids.push_back(id);
    EXPECT_EQ(ids, c.ids);
  }
  // A missing side list is not an error; it gives an enumerator with nothing in it.
  ASSERT_EQ(NewEnumParentsOfSide(first.get(), nullptr, false, parents.Reset()), S_OK);
  EXPECT_TRUE(Parents(parents.Get()).empty());
  ParentList::Free(side);
  first->fromNode = second->fromNode = nullptr;
}

// Over a topology's features on a real file.
using GraphEnumeratorsOnFileTest = topology_graph_test::TopologyGraphFixture;

TEST_F(GraphEnumeratorsOnFileTest, ParentsSortByDisplayNameCaseFirstThenObjectId) {
  // Wells shows as "roads", which sorts after "Roads" (upper case first); "Parcels" comes first.
  ASSERT_EQ(As<IClassSchemaChange>(Member(wellsId_))->AlterAliasName(BString(u"roads")), S_OK)
      << Utf16ToUtf8(PendingError());
  RecordStore records;
  EdgeRef edge = MakeEdge({{0, 0}, {1, 0}});
  // The records store their class as a plain integer, so these locals keep the references to the
  // classes.
  const auto wells = Member(wellsId_), roads = Member(roadsId_), parcels = Member(parcelsId_);
  edge->parents = {records.Parent(5, wells.Get()), records.Parent(9, roads.Get()), records.Parent(2, roads.Get()),
                   records.Parent(7, parcels.Get()), records.Parent(1, wells.Get())};
  InterfacePtr<IGraphParentEnumerator> parents;
  ASSERT_EQ(NewEnumParentsOfEdge(edge.get(), parents.Reset()), S_OK);
  std::vector<std::pair<LONG, LONG>> order;  // class ID, object ID
  GraphParentInfo info{};
  while (parents->Next(&info) == S_OK) {
    order.emplace_back(ClassIdOf(info.featureClass), info.objectId);
    info.featureClass->Release();
  }
  // The name outranks the ID: well 1 comes after road 9. If "Roads" and "roads" counted as equal,
  // the IDs would mix as 1, 2, 5, 9.
  EXPECT_EQ(order, (std::vector<std::pair<LONG, LONG>>{
                       {parcelsId_, 7}, {roadsId_, 2}, {roadsId_, 9}, {wellsId_, 1}, {wellsId_, 5}}));
}

TEST_F(GraphEnumeratorsOnFileTest, EnumeratorsOutliveTheGraphsClear) {
  // The two rectangles meet along x = 10, which gives the one edge with two parents that the loop
  // below looks for.
  StoreFeature(Member(parcelsId_).Get(), topology_test::Rectangle(0, 0, 10, 10).Get());
  StoreFeature(Member(parcelsId_).Get(), topology_test::Rectangle(10, 0, 20, 10).Get());
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  TopologyGraph& graph = Graph();
  ASSERT_EQ(graph.BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get(), VARIANT_FALSE), S_OK)
      << Utf16ToUtf8(PendingError());
  graph.Purge();
  ASSERT_GT(graph.edges.count, 0);
  TopologyEdge* shared = nullptr;
  for (TopologyEdge* edge : graph.edges)
    if (edge->parents.size() == 2) shared = edge;
  ASSERT_NE(shared, nullptr);
  InterfacePtr<IGraphEdgeEnumerator> edges;
  InterfacePtr<IGraphParentEnumerator> parents;
  InterfacePtr<INodeEdgeEnumerator> around;
  ASSERT_EQ(NewEnumEdgeList(graph.edges.data, graph.edges.count, edges.Reset()), S_OK);
  ASSERT_EQ(NewEnumParentsOfEdge(shared, parents.Reset()), S_OK);
  ASSERT_EQ(NewEnumNodeEdges(shared->fromNode, true, around.Reset()), S_OK);
  // Taken before Clear, since the graph's own count cannot serve for comparison afterwards.
  const LONG built = graph.edges.count;

  graph.Clear();
  LONG count = 0;
  EXPECT_EQ(edges->GetCount(&count), S_OK);
  // Clear neither changes the count taken at creation nor marks the held edges as deleted, or the
  // walk below would skip them.
  EXPECT_EQ(count, built);
  InterfacePtr<IGraphEdge> edge;
  LONG walked = 0;
  while (edges->Next(edge.Reset()) == S_OK) ++walked;
  EXPECT_EQ(walked, built);
  EXPECT_EQ(Parents(parents.Get()), (std::vector<std::pair<LONG, VARIANT_BOOL>>{{1, VARIANT_TRUE}, {2, VARIANT_TRUE}}));
  SHORT end = 0;
  EXPECT_EQ(around->Next(edge.Reset(), &end), S_FALSE);  // the cleared node has no entries
  // A workspace reopened meanwhile: the enumerators go last (the leak check sees to the rest).
  Reopen();
  // The snapshot can be walked again, and its class still answers with its ID, although the graph
  // was cleared and the workspace reopened.
  EXPECT_EQ(parents->Reset(), S_OK);
  GraphParentInfo info{};
  ASSERT_EQ(parents->Next(&info), S_OK);
  EXPECT_EQ(ClassIdOf(info.featureClass), parcelsId_);
  info.featureClass->Release();
}

}  // namespace graph_enumerators_test
