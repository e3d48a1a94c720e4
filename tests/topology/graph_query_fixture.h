// GraphQueryTest: the fixture of the topology graph's hit-test, query and selection tests. A topology
// of the polygon class Parcels, the polyline class Roads and the point class Wells on a real file,
// with the scene Standard() stores: two parcels sharing x = 10 (P1, P2), a road R1 (30,0)-(40,0), a
// lone well W1 at (60,80), and a road R2 (50,20)-(70,20) with the well W2 on its middle. Built by
// the real engine over (0,0)-(100,100), the graph holds five edges ("P1" and "P2" round their
// parcels, "P1 P2" along x = 10, "R1", and R2's two halves "R2") and eight nodes. Elements are named
// by their parents ("edge P1 P2", "node 40,0"). The test's thread.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "topology/topology_graph.h"
#include "topology_graph_fixture.h"

namespace graph_query_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;

using topology_graph_test::Polyline;
inline std::string Coordinates(double x, double y) { return topology_graph_test::Point(x, y); }

inline InterfacePtr<IPointCoords> Probe(double x, double y) { return As<IPointCoords>(sqlite_test::Point(x, y)); }

// "xmin,ymin xmax,ymax" of an envelope; "empty" for the empty one.
inline std::string Corners(IImportedShape* envelope) {
  WKSEnvelope box{};
  EXPECT_EQ(envelope->QueryWKSEnvelope(&box), S_OK);
  return box.IsEmpty() ? "empty" : Coordinates(box.XMin, box.YMin) + " " + Coordinates(box.XMax, box.YMax);
}

class GraphQueryTest : public topology_graph_test::TopologyGraphFixture {
 protected:
  // The scene described above, stored and built.
  void Standard() {
    Store(parcelsId_, topology_test::Rectangle(0, 0, 10, 10));
    Store(parcelsId_, topology_test::Rectangle(10, 0, 20, 10));
    Store(roadsId_, Polyline({{30, 0}, {40, 0}}));
    Store(wellsId_, sqlite_test::Point(60, 80));
    Store(roadsId_, Polyline({{50, 20}, {70, 20}}));
    Store(wellsId_, sqlite_test::Point(60, 20));
    ASSERT_FALSE(HasFatalFailure());
    Reopen();
    ASSERT_EQ(Build(), S_OK) << Utf16ToUtf8(PendingError());
  }

  IGraphCache& Cache() { return Graph(); }
  HRESULT Build(VARIANT_BOOL keepSelection = VARIANT_FALSE) {
    return TopologyGraphFixture::Build(0, 0, 100, 100, keepSelection);
  }

  // "edge <parents>" or "node x,y"; "none" for null.
  std::string Describe(IUnknown* element) const {
    if (!element) return "none";
    if (auto* edge = dynamic_cast<TopologyEdge*>(InterfacePtr<IGraphEdge>::ConstructQuery(element).Get()))
      return "edge" + Names(edge->parents);
    if (auto* node = dynamic_cast<TopologyNode*>(InterfacePtr<IGraphNode>::ConstructQuery(element).Get()))
      return "node " + Coordinates(node->x, node->y);
    return "?";
  }
  // What an edge or node enumerator hands out, described, in its order.
  template <class Element, class Enumerator>
  std::vector<std::string> Walk(Enumerator* enumerator) const {
    std::vector<std::string> described;
    InterfacePtr<Element> element;
    while (enumerator && enumerator->Next(element.Reset()) == S_OK) described.push_back(Describe(element.Get()));
    return described;
  }
  // The live element described as `description` (the first in list order).
  IGraphElement* Element(const std::string& description) {
    for (TopologyEdge* edge : Graph().edges)
      if (!edge->IsDeletedEdge() && Describe(static_cast<IGraphEdge*>(edge)) == description)
        return static_cast<IGraphEdge*>(edge);
    for (TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode() && Describe(static_cast<IGraphNode*>(node)) == description)
        return static_cast<IGraphNode*>(node);
    ADD_FAILURE() << "no element " << description;
    return nullptr;
  }
  // The node of another graph, fed as the graph-cache session feeds it; that graph is gone when it
  // returns (the node outlives it).
  static InterfacePtr<IGraphNode> ForeignNode() {
    auto other = Create<IGraphCache>(CLSID_TopologyGraph);
    auto& otherGraph = *static_cast<TopologyGraph*>(other.Get());
    EXPECT_EQ(otherGraph.BeginBuild(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get()), S_OK);
    GraphRestoration element;
    element.geometry = sqlite_test::Point(5, 5);
    EXPECT_EQ(otherGraph.AddElement(element), S_OK);
    return otherGraph.nodes.count ? InterfacePtr<IGraphNode>(otherGraph.nodes[0]) : InterfacePtr<IGraphNode>();
  }
  // The selection lists, nodes then edges, in selection order.
  std::vector<std::string> Selection() {
    std::vector<std::string> selected;
    for (TopologyNode* node : Graph().nodeSelection) selected.push_back(Describe(static_cast<IGraphNode*>(node)));
    for (TopologyEdge* edge : Graph().edgeSelection) selected.push_back(Describe(static_cast<IGraphEdge*>(edge)));
    return selected;
  }
  // Every element is selected exactly when it is once in its selection list.
  void ExpectSelectionConsistent() {
    TopologyGraph& graph = Graph();
    for (const TopologyEdge* edge : graph.edges)
      EXPECT_EQ(edge->IsSelectedEdge() ? 1 : 0,
                std::count(graph.edgeSelection.begin(), graph.edgeSelection.end(), edge));
    for (const TopologyNode* node : graph.nodes)
      EXPECT_EQ(node->IsSelectedNode() ? 1 : 0,
                std::count(graph.nodeSelection.begin(), graph.nodeSelection.end(), node));
  }
  HRESULT Select(LONG method, const std::string& description) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT hr = Cache().SelectElement(method, Element(description), &changed);
    EXPECT_EQ(changed != 0, hr == S_OK) << description;
    return hr;
  }
};

}  // namespace graph_query_test
