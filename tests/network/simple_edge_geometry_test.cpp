// The simple edge's geometry edits through the SQLite provider: storing an unchanged or reversed
// shape, an edge whose ends share one junction, an edge following a moved junction, and the split's
// refusals.
#include <cmath>

#include "geometry/points.h"
#include "interfaces/datasets.h"
#include "simple_edge_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

class SimpleEdgeGeometryTest : public SimpleEdgeTest {
 protected:
  // Vertex `index` of feature `feature`'s shape.
  static std::pair<double, double> VertexOf(IFeatureRow* feature, int32_t index) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    InterfacePtr<IPointCoords> point;
    EXPECT_EQ(As<IPointSequence>(shape)->Point(index, point.Reset()), S_OK);
    double x = 0, y = 0;
    if (point) {
      EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
    }
    return {x, y};
  }
};

// The store of a shape reversed re-creates the element from the old to junction to the old from
// junction with the sub ID raised, and moves no junction; an unchanged shape is only written.
TEST_F(SimpleEdgeGeometryTest, AReversedShapeFlipsTheElementAndAnUnchangedOneIsOnlyWritten) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {5, 5}, {10, 0}});
  const LONG still = AddEdgeBetween({{20, 0}, {30, 0}});
  const EdgeView before = ViewOf(main), stillBefore = ViewOf(still);
  EXPECT_EQ(Edge(still)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto edge = Edge(main);
  ASSERT_EQ(edge->SetShape(Line({{10, 0}, {5, 5}, {0, 0}}).Get()), S_OK);
  EXPECT_EQ(edge->Store(), S_OK) << Utf16ToUtf8(PendingError());
  edge = nullptr;
  StopEditing(true);
  Reopen();

  const EdgeView after = ViewOf(main), stillAfter = ViewOf(still);
  EXPECT_EQ(std::make_pair(after.fromEid, after.toEid), std::make_pair(before.toEid, before.fromEid));
  EXPECT_EQ(after.owner.subId, 1);
  EXPECT_EQ(OrphanAt(0, 0), before.from.userId);
  EXPECT_EQ(OrphanAt(10, 0), before.to.userId);
  EXPECT_EQ(stillAfter.eid, stillBefore.eid);
  EXPECT_EQ(stillAfter.owner.subId, 0);
}

// Storing an edge whose from point moved moves the junction there, which carries its other edges
// along; the edge keeps its element.
TEST_F(SimpleEdgeGeometryTest, AMovedEndPointMovesItsJunctionAndTheJunctionsOtherEdges) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG branch = AddEdgeBetween({{0, 0}, {0, 10}});
  const EdgeView before = ViewOf(main);
  auto edge = Edge(main);
  ASSERT_EQ(edge->SetShape(Line({{-2, 0}, {10, 0}}).Get()), S_OK);
  ASSERT_EQ(edge->Store(), S_OK) << Utf16ToUtf8(PendingError());
  edge = nullptr;
  StopEditing(true);
  Reopen();

  InterfacePtr<IImportedGeometry> place;
  ASSERT_EQ(Junction(valve)->Shape(place.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(place)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(-2.0, 0.0));
  EXPECT_EQ(VertexOf(Edge(branch).Get(), 0), std::make_pair(-2.0, 0.0));
  EXPECT_EQ(VertexOf(Edge(branch).Get(), 1), std::make_pair(0.0, 10.0));
  EXPECT_EQ(VertexOf(Edge(main).Get(), 0), std::make_pair(-2.0, 0.0));
  const EdgeView after = ViewOf(main);
  EXPECT_EQ(std::make_tuple(after.eid, after.fromEid, after.toEid), std::make_tuple(before.eid, before.fromEid, before.toEid));
}

TEST_F(SimpleEdgeGeometryTest, AnEdgeWhoseEndsShareAJunctionRefusesAChangedShape) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const EdgeView view = ViewOf(main);
  auto edge = Edge(main);
  ASSERT_EQ(As<IEdgeElementMaintenance>(edge)->ReplaceEdgeElement(view.eid, view.fromEid, view.toEid, VARIANT_FALSE,
                                                                   VARIANT_TRUE, -1, view.fromEid),
            S_OK);
  ASSERT_EQ(edge->SetShape(Line({{0, 0}, {12, 0}}).Get()), S_OK);
  EXPECT_EQ(edge->Store(), kEdgeSameEndJunctions);
  EXPECT_FALSE(PendingError().empty());
}

// A junction moved from (0, 0) to (0, -4) drags the edge's from end: only the end vertex moves when
// the network moves end vertices only and the edge is not in the moved set; otherwise the line is
// stretched (its middle vertex moves too). The edge joins the transform group.
TEST_F(SimpleEdgeGeometryTest, AnEdgeFollowsAMovedJunctionByItsEndVertexOrStretched) {
  const struct {
    const char* name;
    VARIANT_BOOL endVerticesOnly;
    bool inMovedSet;
    bool stretched;
  } cases[] = {{"re-fitting network", VARIANT_FALSE, false, true},
               {"end vertices only", VARIANT_TRUE, false, false},
               {"end vertices only, edge in the moved set", VARIANT_TRUE, true, true}};
  StartEditing();
  double x = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    x += 100;
    ASSERT_EQ(network_->SetReshapeSetting(c.endVerticesOnly), S_OK);
    const LONG valve = AddJunctionAt(x, 0);
    const LONG main = AddEdgeBetween({{x, 0}, {x + 5, 5}, {x + 10, 0}});
    auto edge = Edge(main);
    auto moved = Create<IObjectSet>(CLSID_ObjectSet);
    if (c.inMovedSet) {
      ASSERT_EQ(moved->Add(edge.Get()), S_OK);
    }
    auto group = Create<ITransformGroupAccess>(CLSID_TransformGroup);
    ASSERT_EQ(As<IEdgeFeatureAccess>(edge)->FollowJunctionMove(As<IJunctionFeatureAccess>(Junction(valve)).Get(),
                                                               sqlite_test::Point(x, 0).Get(),
                                                               sqlite_test::Point(x, -4).Get(),
                                                               c.inMovedSet ? moved.Get() : nullptr,
                                                               As<IUnknown>(group).Get()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(VertexOf(edge.Get(), 0), std::make_pair(x, -4.0));
    EXPECT_EQ(VertexOf(edge.Get(), 2), std::make_pair(x + 10, 0.0));
    EXPECT_EQ(VertexOf(edge.Get(), 1) != std::make_pair(x + 5, 5.0), c.stretched);
    LONG key = 0, value = 0, uses = 0;
    ASSERT_EQ(group->Next(&key, &value, &uses), S_OK);
    EXPECT_EQ(std::make_pair(key, value), std::make_pair(mainsId_, main));
  }
}

TEST_F(SimpleEdgeGeometryTest, AJunctionMoveThatWouldCollapseAShortEdgeIsRefused) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  auto edge = As<IEdgeFeatureAccess>(Edge(main));
  auto junction = As<IJunctionFeatureAccess>(Junction(valve));
  auto group = Create<IUnknown>(CLSID_TransformGroup);
  EXPECT_EQ(edge->FollowJunctionMove(junction.Get(), sqlite_test::Point(0, 0).Get(), sqlite_test::Point(10, 0).Get(),
                                     nullptr, group.Get()),
            kZeroLengthEdgeElement);
  EXPECT_EQ(VertexOf(As<IFeatureRow>(edge).Get(), 0), std::make_pair(0.0, 0.0));
  EXPECT_EQ(edge->FollowJunctionMove(nullptr, sqlite_test::Point(0, 0).Get(), sqlite_test::Point(3, 3).Get(), nullptr,
                                     group.Get()),
            E_FAIL);
}

// A junction whose element cannot be found yet is placed by the EID handed to it: here the edge's
// to junction, so the to end follows.
TEST_F(SimpleEdgeGeometryTest, AJunctionWithoutItsOwnElementIsPlacedByItsPendingEID) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  auto newcomer = NewFeature(Valves().Get(), sqlite_test::Point(10, 0).Get());
  ASSERT_EQ(As<IPendingJunctionEID>(newcomer)->SetPendingJunctionEID(ViewOf(main).toEid), S_OK);
  auto edge = Edge(main);
  ASSERT_EQ(As<IEdgeFeatureAccess>(edge)->FollowJunctionMove(As<IJunctionFeatureAccess>(newcomer).Get(),
                                                             sqlite_test::Point(10, 0).Get(),
                                                             sqlite_test::Point(10, -3).Get(), nullptr, nullptr),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(VertexOf(edge.Get(), 0), std::make_pair(0.0, 0.0));
  EXPECT_EQ(VertexOf(edge.Get(), 1), std::make_pair(10.0, -3.0));
}

// End points count as the same within the network's tolerance, 2 / XY units (0.002 here): a line
// whose ends swapped places within that is a flip; one whose ends moved further is not.
TEST_F(SimpleEdgeGeometryTest, AFlipIsToldByEndPointsWithinTheGridTolerance) {
  const struct {
    const char* name;
    double shift;
    bool flipped;
  } cases[] = {{"0.001 apart", 0.001, true}, {"0.0015 apart", 0.0015, true}, {"0.0025 apart", 0.0025, false}};
  StartEditing();
  double y = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    y += 20;
    const LONG main = AddEdgeBetween({{0, y}, {10, y}});
    const EdgeView before = ViewOf(main);
    auto edge = Edge(main);
    ASSERT_EQ(edge->SetShape(Line({{10 + c.shift, y + c.shift}, {c.shift, y}}).Get()), S_OK);
    edge->Store();  // the transform group's store (ProcessTransformGroup) may not be there yet
    const EdgeView after = ViewOf(main);
    EXPECT_EQ(after.fromEid == before.toEid && after.toEid == before.fromEid, c.flipped);
    EXPECT_EQ(after.owner.subId, c.flipped ? 1 : 0);
  }
}

TEST_F(SimpleEdgeGeometryTest, SplitNeedsAPointAwayFromTheEnds) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  auto edits = As<IFeatureEditActions>(Edge(main));
  const struct {
    const char* name;
    InterfacePtr<IImportedGeometry> splitter;
    HRESULT expected;
  } cases[] = {{"a line", Line({{5, -1}, {5, 1}}), kSplitNeedsPointSplitter},
               {"no splitter", nullptr, kSplitNeedsPointSplitter},
               {"the from point", sqlite_test::Point(0, 0), kSplitZeroLengthPolyline},
               {"beyond the to point", sqlite_test::Point(11, 0.5), kSplitZeroLengthPolyline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterfacePtr<IObjectSet> pieces;
    EXPECT_EQ(edits->Split(c.splitter.Get(), pieces.Reset()), c.expected);
    EXPECT_FALSE(pieces);
  }
  EXPECT_EQ(edits->Split(sqlite_test::Point(5, 0).Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace network_test
