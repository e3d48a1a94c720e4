// The topology graph's hit tests (the nearest element over all or the selected elements, all
// elements within a radius as an EnumTGHitInfo, a query point in another spatial reference), its
// extents and Contains, over a graph the real engine built from features on a real file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph_query_fixture.h"

namespace graph_query_test {

// The nearest element: "element hit-point distance", or "none".
struct Nearest {
  HRESULT hr;
  std::string text;
};

class GraphHitTest : public GraphQueryTest {
 protected:
  Nearest Find(bool selectedOnly, LONG kinds, double x, double y, double radius) {
    auto hitPoint = Probe(-1, -1);
    InterfacePtr<IGraphElement> element;
    VARIANT_BOOL found = VARIANT_TRUE;
    const HRESULT hr =
        selectedOnly
            ? Cache().HitTestSelection(kinds, Probe(x, y).Get(), radius, hitPoint.Get(), 0, element.Reset(), &found)
            : Cache().HitTest(kinds, Probe(x, y).Get(), radius, hitPoint.Get(), 0, element.Reset(), &found);
    EXPECT_EQ(found != 0, hr == S_OK);
    if (hr != S_OK) return {hr, Describe(element.Get())};
    double hx = 0, hy = 0;
    hitPoint->QueryCoords(&hx, &hy);
    return {hr, Describe(element.Get()) + " " + Coordinates(hx, hy)};
  }
  // Each record of a HitTestAll: "element hit-point distance".
  std::vector<std::string> All(LONG kinds, double x, double y, double radius, HRESULT expected = S_OK) {
    InterfacePtr<IGraphHitEnumerator> hits;
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_EQ(Cache().HitTestAll(kinds, Probe(x, y).Get(), radius, hits.Reset(), &found), expected);
    EXPECT_EQ(found != 0, expected == S_OK);
    return Records(hits.Get());
  }
  std::vector<std::string> Records(IGraphHitEnumerator* hits) {
    std::vector<std::string> records;
    if (!hits) return records;
    InterfacePtr<IGraphElement> element;
    InterfacePtr<IPointCoords> hitPoint;
    double distance = -1;
    while (hits->Next(element.Reset(), hitPoint.Reset(), &distance) == S_OK) {
      double hx = 0, hy = 0;
      hitPoint->QueryCoords(&hx, &hy);
      char text[32];
      std::snprintf(text, sizeof(text), " %.3g", distance);
      records.push_back(Describe(element.Get()) + " " + Coordinates(hx, hy) + text);
    }
    EXPECT_EQ(element.Get(), nullptr);
    EXPECT_EQ(hitPoint.Get(), nullptr);
    return records;
  }
};

TEST_F(GraphHitTest, TheNearestElementIsANodeBeforeAnyEdge) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    LONG kinds;
    double x, y, radius;
    HRESULT hr;
    std::string expected;
  } cases[] = {
      {3, 10.5, 5, 1, S_OK, "edge P1 P2 10,5"},
      {3, 10.4, 9.5, 1, S_OK, "node 10,10 10,10"},  // the edge is nearer, the node wins
      {2, 10.4, 9.5, 1, S_OK, "edge P1 P2 10,9.5"},
      {1, 40, 0, 0, S_OK, "node 40,0 40,0"},  // radius 0, exactly on the node
      {3, 35, 0.5, 1, S_OK, "edge R1 35,0"},
      {3, 35, 5, 1, S_FALSE, "none"},
      {3, 35, 5, -1, S_FALSE, "none"},  // a negative radius finds nothing, edges included
      {0, 40, 0, 1, S_FALSE, "none"},
  };
  for (const auto& c : cases) {
    const Nearest nearest = Find(false, c.kinds, c.x, c.y, c.radius);
    EXPECT_EQ(nearest.hr, c.hr) << c.expected;
    EXPECT_EQ(nearest.text, c.expected);
  }

  // Two nodes at one distance: the one nearer the front of the node list.
  TopologyGraph& graph = Graph();
  std::string front;
  for (const TopologyNode* node : graph.nodes)
    if (front.empty() && node->y == 0 && (node->x == 30 || node->x == 40)) front = "node " + Coordinates(node->x, 0);
  EXPECT_EQ(Find(false, 1, 35, 0, 5).text, front + " " + front.substr(5));

  EXPECT_EQ(Cache().HitTest(3, nullptr, 1, nullptr, 0, nullptr, nullptr), E_POINTER);
  // The out-pointers are optional.
  EXPECT_EQ(Cache().HitTest(3, Probe(10.5, 5).Get(), 1, nullptr, 0, nullptr, nullptr), S_OK);
}

TEST_F(GraphHitTest, TheSelectionSearchSeesOnlySelectedElements) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Find(true, 3, 10.5, 5, 1).hr, S_FALSE);  // nothing selected
  ASSERT_EQ(Select(1, "node 40,0"), S_OK);
  ASSERT_EQ(Select(1, "edge P1"), S_OK);
  EXPECT_EQ(Find(true, 1, 35, 0, 5).text, "node 40,0 40,0");
  EXPECT_EQ(Find(true, 3, 10.5, 5, 1).hr, S_FALSE);  // the shared edge is not selected
  EXPECT_EQ(Find(true, 3, 0.5, 5, 1).text, "edge P1 0,5");
}

TEST_F(GraphHitTest, HitTestAllListsNodesThenEdgesAndOutlivesTheGraphsContent) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  // The three edges at (10,10) in list order, after the node.
  std::vector<std::string> expected{"node 10,10 10,10 0"};
  for (TopologyEdge* edge : Graph().edges)
    if (edge->fromNode && edge->fromNode->x == 10)
      expected.push_back(Describe(static_cast<IGraphEdge*>(edge)) + " 10,10 0");
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(All(3, 10, 10, 1), expected);
  EXPECT_EQ(All(2, 10.5, 5, 1), (std::vector<std::string>{"edge P1 P2 10,5 0.5"}));
  std::vector<std::string> ends;  // in list order, not by distance
  for (const TopologyNode* node : Graph().nodes)
    if (node->y == 0 && (node->x == 30 || node->x == 40))
      ends.push_back("node " + Coordinates(node->x, 0) + " " + Coordinates(node->x, 0) + " 5");
  EXPECT_EQ(All(1, 35, 0, 5), ends);
  EXPECT_TRUE(All(3, 35, 5, 1, S_FALSE).empty());
  EXPECT_TRUE(All(3, 35, 5, -1, S_FALSE).empty());

  InterfacePtr<IGraphHitEnumerator> hits;
  ASSERT_EQ(Cache().HitTestAll(3, Probe(10, 10).Get(), 1, hits.Reset(), nullptr), S_OK);
  LONG count = 0;
  ASSERT_EQ(hits->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  // The records hold their elements: the graph's Clear takes nothing from them but the parents.
  ASSERT_EQ(Cache().Clear(), S_OK);
  EXPECT_EQ(Records(hits.Get()),
            (std::vector<std::string>{"node 10,10 10,10 0", "edge 10,10 0", "edge 10,10 0", "edge 10,10 0"}));
  InterfacePtr<IGraphElement> element;
  EXPECT_EQ(hits->Next(element.Reset(), nullptr, nullptr), S_FALSE);
  EXPECT_EQ(hits->Reset(), S_OK);
  EXPECT_EQ(hits->Next(element.Reset(), nullptr, nullptr), S_OK);  // hit point and distance optional
  EXPECT_EQ(Describe(element.Get()), "node 10,10");
  EXPECT_EQ(hits->Next(nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(hits->GetCount(nullptr), E_POINTER);

  EXPECT_EQ(Cache().HitTestAll(3, nullptr, 1, hits.Reset(), nullptr), E_POINTER);
  EXPECT_EQ(Cache().HitTestAll(3, Probe(0, 0).Get(), 1, nullptr, nullptr), E_POINTER);
}

// A dataset in a projected system, queried with points in geographic coordinates.
class ProjectedGraphHitTest : public GraphHitTest {
 protected:
  ProjectedGraphHitTest() { datasetDefinition_ = u"EPSG:3857"; }
};

TEST_F(ProjectedGraphHitTest, AQueryPointInAnotherSystemIsProjectedAndOnlyTheNearestSearchConvertsItsRadius) {
  Store(roadsId_, Polyline({{0, 0}, {100000, 0}}));
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  ASSERT_EQ(Build(), S_OK) << Utf16ToUtf8(PendingError());
  auto geographic = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(geographic->SetDefinition(BString(u"EPSG:4326")), S_OK);
  // About 111 m north of the road at 55.7 km; a radius of 0.002 degrees is about 222 m there.
  auto query = Probe(0.5, 0.001);
  ASSERT_EQ(As<IImportedGeometry>(query)->SetSpatialReference(geographic.Get()), S_OK);

  TopologyGraph& graph = Graph();
  graph.Purge();  // the build's pending purge would release the query's copy at once
  const int32_t temporary = graph.temporaryObjects.count;
  auto hitPoint = Probe(0, 0);
  InterfacePtr<IGraphElement> element;
  ASSERT_EQ(graph.HitTest(2, query.Get(), 0.002, hitPoint.Get(), 0, element.Reset(), nullptr), S_OK);
  EXPECT_EQ(Describe(element.Get()), "edge R1");
  double x = 0, y = 0;
  hitPoint->QueryCoords(&x, &y);
  EXPECT_NEAR(x, 55659.7, 1);
  EXPECT_EQ(y, 0);
  InterfacePtr<ISpatialReference> reference;
  As<IImportedGeometry>(hitPoint)->SpatialReference(reference.Reset());
  EXPECT_EQ(reference.Get(), graph.spatialReference.Get());
  EXPECT_EQ(graph.temporaryObjects.count, temporary + 1);  // the projected copy
  // Half the radius (about 111 m) falls short.
  EXPECT_EQ(graph.HitTest(2, query.Get(), 0.00099, nullptr, 0, nullptr, nullptr), S_FALSE);
  // A point without a spatial reference is searched as it is.
  EXPECT_EQ(All(3, 0, 0, 0.002), (std::vector<std::string>{"node 0,0 0,0 0", "edge R1 0,0 0"}));
  // HitTestAll takes the radius as given, in the graph's units: 0.002 m finds nothing.
  InterfacePtr<IGraphHitEnumerator> hits;
  EXPECT_EQ(graph.HitTestAll(3, query.Get(), 0.002, hits.Reset(), nullptr), S_FALSE);
  EXPECT_EQ(graph.HitTestAll(3, query.Get(), 200, hits.Reset(), nullptr), S_OK);
  EXPECT_EQ(Records(hits.Get()).size(), 1u);
  // The original query point is left as it was.
  query->QueryCoords(&x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(0.5, 0.001));
}

TEST_F(GraphQueryTest, ExtentsCoverTheGraphTheBuildAndTheSelection) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  InterfacePtr<IImportedShape> extent;
  // The lone well counts as a point; the well on the road only through the road's edges.
  ASSERT_EQ(Cache().GetGraphExtent(extent.Reset()), S_OK);
  EXPECT_EQ(Corners(extent.Get()), "0,0 70,80");
  InterfacePtr<ISpatialReference> reference;
  extent->SpatialReference(reference.Reset());
  EXPECT_EQ(reference.Get(), Graph().spatialReference.Get());
  ASSERT_EQ(Cache().GetCacheExtent(extent.Reset()), S_OK);
  EXPECT_EQ(Corners(extent.Get()), "0,0 100,100");
  // A copy: changing it changes nothing of the graph's.
  extent->PutCoords(1, 1, 2, 2);
  ASSERT_EQ(Cache().GetCacheExtent(extent.Reset()), S_OK);
  EXPECT_EQ(Corners(extent.Get()), "0,0 100,100");

  // The graph extent is never made smaller before Clear: a deleted edge's place stays covered.
  TopologyEdge* road = dynamic_cast<TopologyEdge*>(Element("edge R1"));
  ASSERT_NE(road, nullptr);
  InterfacePtr<IGraphEdge> held(road);
  road->MarkDeleted();
  Graph().flags |= TopologyGraph::kPurgePending;
  Graph().Purge();
  ASSERT_EQ(Cache().GetGraphExtent(extent.Reset()), S_OK);
  EXPECT_EQ(Corners(extent.Get()), "0,0 70,80");
  ASSERT_EQ(Cache().Clear(), S_OK);
  ASSERT_EQ(Cache().GetGraphExtent(extent.Reset()), S_OK);
  EXPECT_EQ(Corners(extent.Get()), "empty");
  ASSERT_EQ(Build(), S_OK);

  const struct {
    std::vector<std::string> selected;
    LONG kinds;
    VARIANT_BOOL withIncidentEdges;
    std::string expected;
  } cases[] = {
      {{}, 3, VARIANT_TRUE, "empty"},
      {{"node 40,0"}, 1, VARIANT_FALSE, "40,0 40,0"},
      {{"node 40,0"}, 1, VARIANT_TRUE, "30,0 40,0"},
      {{"node 40,0"}, 2, VARIANT_TRUE, "empty"},
      {{"edge P1 P2"}, 2, VARIANT_FALSE, "10,0 10,10"},
      {{"edge P1 P2"}, 2, VARIANT_TRUE, "0,0 20,10"},  // its shared ends bring the parcels' edges
      {{"edge R1"}, 2, VARIANT_TRUE, "30,0 40,0"},     // ends with one edge add nothing
      {{"node 60,80", "edge R1"}, 3, VARIANT_TRUE, "30,0 60,80"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Cache().ClearSelection(3), S_OK);
    for (const std::string& element : c.selected) ASSERT_EQ(Select(1, element), S_OK);
    ASSERT_EQ(Cache().GetSelectionExtent(c.kinds, c.withIncidentEdges, extent.Reset()), S_OK);
    EXPECT_EQ(Corners(extent.Get()), c.expected) << c.expected;
  }
  EXPECT_EQ(Cache().GetGraphExtent(nullptr), E_POINTER);
  EXPECT_EQ(Cache().GetCacheExtent(nullptr), E_POINTER);
  EXPECT_EQ(Cache().GetSelectionExtent(3, VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(GraphQueryTest, ContainsKnowsTheGraphsOwnElementsUntilThePurge) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  VARIANT_BOOL contained = VARIANT_FALSE;
  InterfacePtr<IGraphEdge> road(dynamic_cast<TopologyEdge*>(Element("edge R1")));
  InterfacePtr<IGraphNode> well(dynamic_cast<TopologyNode*>(Element("node 60,80")));
  for (IUnknown* element : {static_cast<IUnknown*>(road.Get()), static_cast<IUnknown*>(well.Get())}) {
    ASSERT_EQ(Cache().Contains(element, &contained), S_OK);
    EXPECT_TRUE(contained);
  }
  // A deleted edge stays until the purge.
  static_cast<TopologyEdge*>(road.Get())->MarkDeleted();
  Graph().flags |= TopologyGraph::kPurgePending;
  ASSERT_EQ(Cache().Contains(road.Get(), &contained), S_OK);
  EXPECT_TRUE(contained);
  Graph().Purge();
  ASSERT_EQ(Cache().Contains(road.Get(), &contained), S_OK);
  EXPECT_FALSE(contained);

  // Another graph's element, and an object that is no element.
  auto foreignNode = ForeignNode();
  auto point = Probe(1, 1);
  for (IUnknown* foreign : {static_cast<IUnknown*>(foreignNode.Get()), static_cast<IUnknown*>(point.Get())}) {
    contained = VARIANT_TRUE;
    ASSERT_EQ(Cache().Contains(foreign, &contained), S_OK);
    EXPECT_FALSE(contained);
  }
  EXPECT_EQ(Cache().Contains(nullptr, &contained), E_POINTER);
  EXPECT_EQ(Cache().Contains(well.Get(), nullptr), E_POINTER);

  VARIANT_BOOL posting = VARIANT_TRUE;
  ASSERT_EQ(Cache().IsPosting(&posting), S_OK);
  EXPECT_FALSE(posting);
  EXPECT_EQ(Cache().IsPosting(nullptr), E_POINTER);
}


TEST_F(GraphQueryTest, TheElementsOfAFeatureOfTheGraphAndOfItsSelection) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  auto nodesOf = [&](LONG classId, LONG objectId) {
    InterfacePtr<IGraphNodeEnumerator> nodes;
    EXPECT_EQ(Cache().GetParentNodes(Member(classId).Get(), objectId, nodes.Reset()), S_OK);
    auto described = Walk<IGraphNode>(nodes.Get());
    std::sort(described.begin(), described.end());
    return described;
  };
  auto edgesOf = [&](LONG classId, LONG objectId) {
    InterfacePtr<IGraphEdgeEnumerator> edges;
    EXPECT_EQ(Cache().GetParentEdges(Member(classId).Get(), objectId, edges.Reset()), S_OK);
    auto described = Walk<IGraphEdge>(edges.Get());
    std::sort(described.begin(), described.end());
    return described;
  };
  // A line or polygon feature: the end nodes of its edges, each once; a point feature: its node.
  EXPECT_EQ(nodesOf(roadsId_, 2), (std::vector<std::string>{"node 50,20", "node 60,20", "node 70,20"}));
  EXPECT_EQ(nodesOf(parcelsId_, 1), (std::vector<std::string>{"node 10,0", "node 10,10"}));
  EXPECT_EQ(nodesOf(wellsId_, 2), (std::vector<std::string>{"node 60,20"}));
  EXPECT_EQ(nodesOf(wellsId_, 1), (std::vector<std::string>{"node 60,80"}));
  EXPECT_EQ(edgesOf(parcelsId_, 1), (std::vector<std::string>{"edge P1", "edge P1 P2"}));
  EXPECT_EQ(edgesOf(roadsId_, 2), (std::vector<std::string>{"edge R2", "edge R2"}));
  EXPECT_TRUE(edgesOf(wellsId_, 2).empty());

  // A feature the graph does not know.
  InterfacePtr<IGraphNodeEnumerator> nodes;
  InterfacePtr<IGraphEdgeEnumerator> edges;
  EXPECT_EQ(Cache().GetParentNodes(Member(roadsId_).Get(), 99, nodes.Reset()), S_FALSE);
  EXPECT_EQ(nodes.Get(), nullptr);
  EXPECT_EQ(Cache().GetParentEdges(Member(roadsId_).Get(), 99, edges.Reset()), S_FALSE);
  EXPECT_EQ(edges.Get(), nullptr);
  EXPECT_EQ(Cache().GetParentNodes(nullptr, 1, nodes.Reset()), E_POINTER);
  EXPECT_EQ(Cache().GetParentNodes(Member(roadsId_).Get(), 1, nullptr), E_POINTER);
  EXPECT_EQ(Cache().GetParentEdges(Member(roadsId_).Get(), 1, nullptr), E_POINTER);

  // All elements: deleted ones that wait for the purge are skipped.
  LONG count = 0;
  ASSERT_EQ(Cache().GetEdges(edges.Reset()), S_OK);
  ASSERT_EQ(edges->GetCount(&count), S_OK);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(Cache().GetNodes(nodes.Reset()), S_OK);
  ASSERT_EQ(nodes->GetCount(&count), S_OK);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(Walk<IGraphNode>(nodes.Get()).size(), 8u);

  // The selection's elements and parents.
  ASSERT_EQ(Select(1, "node 60,20"), S_OK);
  ASSERT_EQ(Select(1, "edge P1 P2"), S_OK);
  ASSERT_EQ(Cache().GetSelectedNodes(nodes.Reset()), S_OK);
  EXPECT_EQ((Walk<IGraphNode>(nodes.Get())), (std::vector<std::string>{"node 60,20"}));
  ASSERT_EQ(Cache().GetSelectedEdges(edges.Reset()), S_OK);
  EXPECT_EQ((Walk<IGraphEdge>(edges.Get())), (std::vector<std::string>{"edge P1 P2"}));
  InterfacePtr<IGraphParentEnumerator> parents;
  ASSERT_EQ(Cache().GetParents(parents.Reset()), S_OK);
  std::vector<std::string> names;
  GraphParentInfo info{};
  while (parents->Next(&info) == S_OK) {
    ParentRecord record;
    record.featureClass = reinterpret_cast<uintptr_t>(info.featureClass);
    record.objectId = info.objectId;
    names.push_back(Name(&record));
    info.featureClass->Release();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"P1", "P2", "R2", "W2"}));  // the node's own and its edges'

  for (auto* call : {+[](IGraphCache& c) { return c.GetEdges(nullptr); }, +[](IGraphCache& c) { return c.GetNodes(nullptr); },
                     +[](IGraphCache& c) { return c.GetSelectedEdges(nullptr); },
                     +[](IGraphCache& c) { return c.GetSelectedNodes(nullptr); },
                     +[](IGraphCache& c) { return c.GetParents(nullptr); }})
    EXPECT_EQ(call(Cache()), E_POINTER);
}

}  // namespace graph_query_test
