// The simple edge's element lifecycle through the SQLite provider: Connect merging orphan junctions
// at the ends with the simple junctions there, Disconnect and its end tests, ends replaced, and the
// element lists the logical network asks for.
#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network/simple_edge_feature.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

class SimpleEdgeElementsTest : public SimpleEdgeTest {
 protected:
  // A feature of `featureClass` at (x, y) written without the network, with a junction element of
  // its own added through the logical network: a junction the network has not connected.
  LONG AddUnconnectedJunction(IGeometryClass* featureClass, LONG classId, double x, double y) {
    auto junction = NewFeature(featureClass, sqlite_test::Point(x, y).Get());
    EXPECT_EQ(As<IRowStorage>(junction)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(junction->OID(&oid), S_OK);
    AddJunction(classId, oid);
    return oid;
  }

  LONG JunctionElementOf(LONG classId, LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, 1, &eid)));
    return eid;
  }
};

// At its from end the edge's orphan lies on a valve the network never connected: the orphan goes
// into the valve. At its to end the edge meets a valve with a stray orphan on it: the orphan goes
// into the valve. Both orphans' rows and elements are gone and the edge runs valve to valve.
TEST_F(SimpleEdgeElementsTest, ConnectMergesOrphansAtTheEndsWithTheJunctionsThere) {
  StartEditing();
  const LONG toValve = AddJunctionAt(10, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG fromOrphan = ViewOf(main).from.userId;
  ASSERT_EQ(ViewOf(main).from.classId, orphanId_);
  const LONG fromValve = AddUnconnectedJunction(Valves().Get(), valvesId_, 0, 0);
  const LONG strayOrphan = AddUnconnectedJunction(Orphans().Get(), orphanId_, 10, 0);
  ASSERT_EQ(RowCount(Orphans().Get()), 2u);

  EXPECT_EQ(As<INetworkFeatureAccess>(Edge(main))->Connect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  const EdgeView view = ViewOf(main);
  EXPECT_EQ(std::make_pair(view.from.classId, view.from.userId), std::make_pair(valvesId_, fromValve));
  EXPECT_EQ(std::make_pair(view.to.classId, view.to.userId), std::make_pair(valvesId_, toValve));
  EXPECT_GT(view.owner.subId, 0);
  EXPECT_EQ(RowCount(Orphans().Get()), 0u);
  EXPECT_EQ(JunctionElementOf(orphanId_, fromOrphan), 0);
  EXPECT_EQ(JunctionElementOf(orphanId_, strayOrphan), 0);
}

// An end that only this edge uses stays on its junction; an end shared with another edge moves onto
// a new orphan junction at the end point. Either way the element is re-created with the sub ID
// raised by one.
TEST_F(SimpleEdgeElementsTest, DisconnectDetachesOnlyTheSharedEnds) {
  StartEditing();
  const LONG alone = AddEdgeBetween({{20, 0}, {30, 0}});
  const LONG first = AddEdgeBetween({{40, 0}, {50, 0}});
  const LONG second = AddEdgeBetween({{50, 0}, {60, 0}});
  const EdgeView aloneBefore = ViewOf(alone), firstBefore = ViewOf(first), secondBefore = ViewOf(second);
  ASSERT_EQ(secondBefore.fromEid, firstBefore.toEid);
  ASSERT_EQ(RowCount(Orphans().Get()), 5u);
  EXPECT_EQ(As<INetworkFeatureAccess>(Edge(alone))->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<INetworkFeatureAccess>(Edge(first))->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  // Without an element there is nothing to disconnect.
  auto bare = NewFeature(Mains().Get(), Line({{70, 0}, {80, 0}}).Get());
  EXPECT_EQ(As<INetworkFeatureAccess>(bare)->Disconnect(), E_FAIL);
  bare = nullptr;
  StopEditing(true);
  Reopen();

  const EdgeView aloneAfter = ViewOf(alone), firstAfter = ViewOf(first), secondAfter = ViewOf(second);
  EXPECT_EQ(std::make_pair(aloneAfter.fromEid, aloneAfter.toEid), std::make_pair(aloneBefore.fromEid, aloneBefore.toEid));
  EXPECT_EQ(aloneAfter.owner.subId, 1);
  EXPECT_EQ(firstAfter.fromEid, firstBefore.fromEid);
  EXPECT_NE(firstAfter.toEid, firstBefore.toEid);
  EXPECT_EQ(firstAfter.to.classId, orphanId_);
  EXPECT_EQ(firstAfter.owner.subId, 1);
  EXPECT_EQ(secondAfter.fromEid, secondBefore.fromEid);
  EXPECT_EQ(secondAfter.owner.subId, 0);
  EXPECT_EQ(RowCount(Orphans().Get()), 6u);
  // The new orphan lies at the first edge's to point, beside the junction it left.
  InterfacePtr<IFeatureRow> newOrphan;
  ASSERT_EQ(Orphans()->GetFeature(firstAfter.to.userId, newOrphan.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(newOrphan->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(50.0, 0.0));
}

// DetachAtJunction detaches the end on the given junction; ReplaceEdgeEnd moves that end onto
// another junction without making or storing a junction.
TEST_F(SimpleEdgeElementsTest, EndsAreDetachedOrReplacedWithTheSubIdRaised) {
  StartEditing();
  const LONG valve = AddJunctionAt(90, 0);
  const LONG detached = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG replaced = AddEdgeBetween({{20, 0}, {30, 0}});
  const EdgeView detachedBefore = ViewOf(detached), replacedBefore = ViewOf(replaced);
  const LONG valveEid = JunctionElementOf(valvesId_, valve);
  EXPECT_EQ(As<IEdgeFeatureAccess>(Edge(detached))->DetachAtJunction(detachedBefore.eid, detachedBefore.toEid), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IEdgeElementMaintenance>(Edge(replaced))->ReplaceEdgeEnd(replacedBefore.eid, replacedBefore.fromEid, valveEid),
            S_OK)
      << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();

  const EdgeView detachedAfter = ViewOf(detached), replacedAfter = ViewOf(replaced);
  EXPECT_EQ(detachedAfter.fromEid, detachedBefore.fromEid);
  EXPECT_NE(detachedAfter.toEid, detachedBefore.toEid);
  EXPECT_EQ(detachedAfter.owner.subId, 1);
  EXPECT_EQ(replacedAfter.fromEid, valveEid);
  EXPECT_EQ(replacedAfter.toEid, replacedBefore.toEid);
  EXPECT_EQ(replacedAfter.owner.subId, 1);
  // Four orphans from the two edges, one more from the detach; the replaced end's orphan stays.
  EXPECT_EQ(RowCount(Orphans().Get()), 5u);
  EXPECT_EQ(JunctionElementOf(orphanId_, replacedBefore.from.userId), replacedBefore.fromEid);
}

// The element lists follow the logical network's order when it keeps one, and are the edge's own
// (its one edge element; its from and to junctions) when it answers 0x8004024C.
TEST_F(SimpleEdgeElementsTest, ElementListsAreTheEdgesOwnWithoutAChainOrder) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  StopEditing(true);
  Reopen();
  const EdgeView view = ViewOf(main);
  auto edge = Edge(main);
  auto& feature = dynamic_cast<SimpleEdgeFeature&>(*edge.Get());
  auto source = Logical<ILogicalNetworkSubElements>();
  auto listed = [](IEnumNetworkEID* list) {
    std::vector<LONG> eids;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  };

  // Kept order: the source's answer, unchanged.
  InterfacePtr<IEnumNetworkEID> ordered, direct;
  LONG unused = 0;
  const HRESULT sourceAnswer = source->OrderedEdges(mainsId_, main, direct.Reset(), &unused);
  EXPECT_EQ(feature.EdgeElementsFor(source.Get(), mainsId_, main, ordered.Reset()), sourceAnswer);
  EXPECT_EQ(listed(ordered.Get()), listed(direct.Get()));

  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->KeepChainOrder(VARIANT_FALSE), S_OK);
  ASSERT_EQ(source->OrderedEdges(mainsId_, main, direct.Reset(), &unused), kNoChainOrder);
  ASSERT_EQ(feature.EdgeElementsFor(source.Get(), mainsId_, main, ordered.Reset()), S_OK);
  EXPECT_EQ(listed(ordered.Get()), std::vector<LONG>{view.eid});
  ASSERT_EQ(feature.OrderedJunctionEIDs(source.Get(), mainsId_, main, ordered.Reset()), S_OK);
  EXPECT_EQ(listed(ordered.Get()), (std::vector<LONG>{view.fromEid, view.toEid}));
  EXPECT_EQ(feature.EdgeElementsFor(source.Get(), mainsId_, main, nullptr), E_POINTER);
  EXPECT_EQ(feature.OrderedJunctionEIDs(source.Get(), mainsId_, main, nullptr), E_POINTER);
  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->KeepChainOrder(VARIANT_TRUE), S_OK);
}

}  // namespace
}  // namespace network_test
