// The topology graph's selection: one element at a time by the four methods, the parents it marks
// as taking part, the edges it refuses, elements of other graphs and deleted ones, selection by a
// shape, the selection count, SetParentEditable, and the build's re-selection of a kept selection,
// over a graph the real engine built from features on a real file.
#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "test_support/foreign_geometry.h"
#include "graph_query_fixture.h"

namespace graph_query_test {

using SelectionTest = GraphQueryTest;

TEST_F(SelectionTest, FourMethodsChangeTheSelectionAndMarkParentsAsTakingPart) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    LONG method;
    std::string element;
    HRESULT hr;
    std::vector<std::string> selection;  // nodes, then edges, in selection order
  } steps[] = {
      {1, "edge R1", S_OK, {"edge R1"}},
      {1, "edge R1", S_FALSE, {"edge R1"}},  // already selected: no change
      {1, "node 60,20", S_OK, {"node 60,20", "edge R1"}},
      {1, "edge P1 P2", S_OK, {"node 60,20", "edge R1", "edge P1 P2"}},
      {2, "edge R1", S_OK, {"node 60,20", "edge P1 P2"}},
      {2, "edge R1", S_FALSE, {"node 60,20", "edge P1 P2"}},
      {3, "edge R1", S_OK, {"node 60,20", "edge P1 P2", "edge R1"}},
      {3, "node 60,20", S_OK, {"edge P1 P2", "edge R1"}},
      {0, "node 40,0", S_OK, {"node 40,0"}},  // new: the other kind emptied too
      {0, "node 40,0", S_OK, {"node 40,0"}},  // emptied, then added again
      {4, "node 40,0", E_FAIL, {"node 40,0"}},
      {-1, "edge R1", E_FAIL, {"node 40,0"}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Select(step.method, step.element), step.hr) << step.method << " " << step.element;
    EXPECT_EQ(Selection(), step.selection) << step.method << " " << step.element;
    ExpectSelectionConsistent();
  }
  SetErrorInfo(0, nullptr);
  // Selecting set the parents' takes-part flags to 1; records are made with -1.
  for (const auto& [name, takesPart] : {std::pair("R1", 1), std::pair("P1", 1), std::pair("P2", 1),
                                        std::pair("W2", 1), std::pair("R2", -1), std::pair("W1", -1)}) {
    const bool road = name[0] == 'R', well = name[0] == 'W';
    const ParentRecord* record = Graph().FindParent(
        reinterpret_cast<uintptr_t>(Member(road ? roadsId_ : well ? wellsId_ : parcelsId_).Get()), name[1] - '0');
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->takesPart, takesPart) << name;
  }
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(Cache().SelectElement(1, nullptr, &changed), E_POINTER);
  EXPECT_EQ(Cache().SelectElement(1, Element("edge R1"), nullptr), E_POINTER);
}

TEST_F(SelectionTest, AnEdgeWithoutTakingPartParentsIsRefusedButSelectableByShape) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  IGraphElement* road = Element("edge R1");
  auto roads = Member(roadsId_);
  VARIANT_BOOL changed = VARIANT_TRUE;
  // Not selected anywhere: the flag changes, the selection does not.
  ASSERT_EQ(Cache().SetParentEditable(roads.Get(), 1, VARIANT_FALSE, &changed), S_OK);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Select(1, "edge R1"), kEdgeWithoutSelectedParents);
  EXPECT_EQ(Utf16ToUtf8(PendingError()), "Cannot select an edge that has no selected parents.");
  EXPECT_TRUE(Selection().empty());
  // The node at its end carries no parent of its own, yet may be selected.
  EXPECT_EQ(Select(1, "node 40,0"), S_OK);
  ASSERT_EQ(Cache().SelectByShape(2, 1, sqlite_test::Point(35, 0).Get()), S_OK);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"node 40,0", "edge R1"}));
  EXPECT_EQ(dynamic_cast<TopologyEdge*>(road)->parents[0]->takesPart, 1);

  // Switching the road off again drops the edge and its end node; other elements stay.
  ASSERT_EQ(Select(1, "edge P1 P2"), S_OK);
  ASSERT_EQ(Cache().SetParentEditable(roads.Get(), 1, VARIANT_FALSE, &changed), S_OK);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"edge P1 P2"}));
  EXPECT_FALSE(dynamic_cast<TopologyEdge*>(road)->IsSelectedEdge());
  // A feature the graph does not know.
  EXPECT_EQ(Cache().SetParentEditable(roads.Get(), 99, VARIANT_FALSE, &changed), S_FALSE);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"edge P1 P2"}));
  EXPECT_EQ(Cache().SetParentEditable(roads.Get(), 1, VARIANT_TRUE, nullptr), E_POINTER);
}

TEST_F(SelectionTest, OnlyLiveElementsOfThisGraphEnterItsSelection) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  // An element of another graph.
  auto foreignNode = ForeignNode();
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(Cache().SelectElement(1, foreignNode.Get(), &changed), E_INVALIDARG);
  EXPECT_FALSE(changed);
  SetErrorInfo(0, nullptr);
  foreignNode = nullptr;  // gone: nothing of this graph may point at it

  // A deleted edge stays out, and a selected one that is deleted no longer counts.
  ASSERT_EQ(Select(1, "edge P1 P2"), S_OK);
  ASSERT_EQ(Select(1, "node 60,80"), S_OK);
  ASSERT_EQ(Select(1, "edge R1"), S_OK);
  LONG count = 0;
  ASSERT_EQ(Cache().GetSelectionCount(3, &count), S_OK);
  EXPECT_EQ(count, 3);
  auto* road = dynamic_cast<TopologyEdge*>(Element("edge R1"));
  auto* parcels = dynamic_cast<TopologyEdge*>(Element("edge P1 P2"));
  InterfacePtr<IGraphEdge> held(road);
  road->MarkDeleted();
  parcels->MarkDeleted();
  Graph().flags |= TopologyGraph::kPurgePending;
  for (const auto& [kinds, expected] : {std::pair(1, 1), std::pair(2, 0), std::pair(3, 1), std::pair(0, 0)}) {
    ASSERT_EQ(Cache().GetSelectionCount(kinds, &count), S_OK);
    EXPECT_EQ(count, expected) << kinds;
  }
  EXPECT_EQ(Cache().SelectElement(1, road, &changed), S_FALSE);
  EXPECT_FALSE(road->IsSelectedEdge());
  Graph().Purge();
  EXPECT_EQ(Cache().SelectElement(1, road, &changed), E_INVALIDARG);  // purged: no longer the graph's
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"node 60,80"}));
  EXPECT_EQ(Cache().GetSelectionCount(3, nullptr), E_POINTER);
}

TEST_F(SelectionTest, AShapeSelectsWhatItMeets) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  auto corner = sqlite_test::Point(10, 10);                // the parcels' shared corner
  auto strip = sqlite_test::Box(25, -1, 45, 1);             // the road R1 and its two nodes
  const struct {
    LONG kinds, method;
    InterfacePtr<IImportedGeometry> shape;
    std::vector<std::string> selection;
  } steps[] = {
      {3, 0, corner, {"node 10,10", "edge P2", "edge P1 P2", "edge P1"}},  // walked from the lists' ends
      {1, 0, strip, {"node 40,0", "node 30,0", "edge P2", "edge P1 P2", "edge P1"}},  // nodes only: edges kept
      {2, 1, strip, {"node 40,0", "node 30,0", "edge P2", "edge P1 P2", "edge P1", "edge R1"}},
      {3, 2, corner, {"node 40,0", "node 30,0", "edge R1"}},
      {3, 3, strip, {}},
      {3, 3, strip, {"node 40,0", "node 30,0", "edge R1"}},
      {3, 4, corner, {"node 40,0", "node 30,0", "edge R1"}},  // an unknown method: E_FAIL, unchanged
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Cache().SelectByShape(step.kinds, step.method, step.shape.Get()), step.method == 4 ? E_FAIL : S_OK);
    std::vector<std::string> expected = step.selection;
    std::vector<std::string> selected = Selection();
    // The order within each list follows the graph's lists; compare as sets per kind.
    std::sort(expected.begin(), expected.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected) << step.kinds << " " << step.method;
  }
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(Cache().SelectByShape(3, 0, nullptr), E_POINTER);
  EXPECT_EQ(Selection().size(), 3u);
  // A shape without relational tests is refused before the selection is emptied.
  InterfacePtr<IImportedGeometry> foreign;
  foreign.Attach(test_support::ForeignGeometry::Create());
  EXPECT_EQ(Cache().SelectByShape(3, 0, foreign.Get()), E_INVALIDARG);
  EXPECT_EQ(Selection().size(), 3u);

  // A shape in another spatial reference is used as a projected copy, which the next purge releases.
  auto other = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(other)->SetXYOriginAndUnits(-5000, -5000, 10), S_OK);
  auto shifted = sqlite_test::Point(10, 10);
  ASSERT_EQ(shifted->SetSpatialReference(other.Get()), S_OK);
  const int32_t temporary = Graph().temporaryObjects.count;
  ASSERT_EQ(Cache().SelectByShape(1, 0, shifted.Get()), S_OK);
  EXPECT_EQ(Graph().temporaryObjects.count, temporary + 1);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"node 10,10", "edge R1"}));
}

TEST_F(SelectionTest, AKeptSelectionIsFoundAgainByItsPointsAfterTheBuild) {
  Standard();
  ASSERT_FALSE(HasFatalFailure());
  // An empty selection kept is no selection.
  ASSERT_EQ(Build(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Selection().empty());

  ASSERT_EQ(Select(1, "node 60,80"), S_OK);
  ASSERT_EQ(Select(1, "node 40,0"), S_OK);
  ASSERT_EQ(Select(1, "edge R1"), S_OK);
  ASSERT_EQ(Select(1, "edge P1 P2"), S_OK);
  InterfacePtr<IGraphElement> oldShared(Element("edge P1 P2"));
  ASSERT_EQ(Build(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"node 60,80", "node 40,0", "edge R1", "edge P1 P2"}));
  EXPECT_NE(Element("edge P1 P2"), oldShared.Get());  // the new build's elements
  ExpectSelectionConsistent();
  ASSERT_EQ(Build(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Selection().empty());

  // The road moves 50 units north (the search reaches 100 cluster tolerances, 1 unit): its edge and
  // its end node are not found again; a road end moved by less than that is.
  ASSERT_EQ(Select(1, "node 40,0"), S_OK);
  ASSERT_EQ(Select(1, "edge R1"), S_OK);
  ASSERT_EQ(Select(1, "node 30,0"), S_OK);
  ASSERT_EQ(Select(1, "edge P1"), S_OK);
  InterfacePtr<IFeatureRow> road;
  ASSERT_EQ(Member(roadsId_)->GetFeature(1, road.Reset()), S_OK);
  ASSERT_EQ(road->SetShape(Polyline({{30.5, 0}, {40, 50}}).Get()), S_OK);
  ASSERT_EQ(As<IStoredRow>(road)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Build(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Selection(), (std::vector<std::string>{"node 30.5,0", "edge P1"}));
}

}  // namespace graph_query_test
