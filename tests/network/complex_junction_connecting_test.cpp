// A complex junction connected at its connection points through the network: the orphan junctions
// there absorbed when it is added, the simple edges through them split, orphans folded into it
// again, and the refusals (a connection point that is no point; nothing to do without one).
#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "complex_junction_fixture.h"
#include "interfaces/network.h"

namespace network_test {
namespace {

class ComplexJunctionConnectingTest : public ComplexJunctionTest {
 protected:
  // Whether edge `oid` has an end on the pump's connection point `index`.
  bool EndsOnPump(LONG edge, LONG pump, LONG index) {
    const EdgeView view = ViewOf(edge);
    const ElementOwnerIds point{pumpsId_, pump, index};
    return view.from == point || view.to == point;
  }
  // A pump at (x, y) whose elements are made and whose row is written without the network's adding
  // path (nothing connected).
  LONG AddUnconnectedPump(double x, double y) {
    auto pump = NewFeature(Pumps().Get(), sqlite_test::Point(x, y).Get());
    InterfacePtr<IEnumNetworkEID> made;
    EXPECT_EQ(As<INetworkFeatureAccess>(pump)->CreateElements(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(As<IRowStorage>(pump)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(pump->OID(&oid), S_OK);
    return oid;
  }
};

TEST_F(ComplexJunctionConnectingTest, AnAddedPumpAbsorbsTheOrphanAtEachConnectionPoint) {
  StartEditing();
  const LONG main = AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  ASSERT_NE(OrphanAt(10, 0), -1);
  const LONG far = OrphanAt(10, 50);
  const LONG pump = AddPump(0, 0);  // connection points (0, 0) and (10, 0)
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_TRUE(EndsOnPump(main, pump, 1));
  EXPECT_EQ(OrphanAt(10, 0), -1);
  EXPECT_EQ(OrphanAt(10, 50), far);  // away from the pump: left
  LONG count = 0;
  EXPECT_EQ(Pump<IComplexJunctionAccess>(pump)->ExternalEdgeCount(1, &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Pump<IComplexJunctionAccess>(pump)->ExternalEdgeCount(0, &count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(ComplexJunctionConnectingTest, SimpleEdgesThroughConnectionPointsAreSplitThere) {
  StartEditing();
  AddFeature(Mains().Get(), Line({{0, -30}, {0, 30}}).Get());
  AddFeature(Mains().Get(), Line({{10, -20}, {10, 20}}).Get());
  const LONG pump = AddPump(0, 0);
  ASSERT_EQ(RowCount(Mains().Get()), 2u);
  ASSERT_EQ(As<INetworkMaintenance>(network_)->ConnectComplexJunctionEdges(Pump<IUnknown>(pump).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // Connected already: a second call changes nothing.
  ASSERT_EQ(As<INetworkMaintenance>(network_)->ConnectComplexJunctionEdges(Pump<IUnknown>(pump).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  StopEditing(true);
  ReopenWithPumps();
  const auto mains = sqlite_test::Ids(As<IRowTable>(Mains()).Get(), sqlite_test::Filter(u"").Get());
  ASSERT_EQ(mains.size(), 4u);
  int atFirst = 0, atSecond = 0;
  for (LONG edge : mains) {
    atFirst += EndsOnPump(edge, pump, 0);
    atSecond += EndsOnPump(edge, pump, 1);
  }
  EXPECT_EQ(atFirst, 2);
  EXPECT_EQ(atSecond, 2);
}

TEST_F(ComplexJunctionConnectingTest, ReattachingFoldsOnlyOrphansIntoThePump) {
  StartEditing();
  const LONG main = AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  const LONG valve = AddJunctionAt(0, 0);
  const LONG pump = AddUnconnectedPump(0, 0);
  ASSERT_FALSE(EndsOnPump(main, pump, 1));
  ASSERT_EQ(As<INetworkMaintenance>(network_)->ReattachComplexJunction(Pump<IUnknown>(pump).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_TRUE(EndsOnPump(main, pump, 1));
  EXPECT_EQ(OrphanAt(10, 0), -1);
  EXPECT_EQ(RowCount(Valves().Get()), 1u);  // the valve on the other point is no orphan: left alone
  LONG eid = 0;
  EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, valve, 0, 1, &eid), S_OK);
  EXPECT_GT(eid, 0);
}

TEST_F(ComplexJunctionConnectingTest, WithoutConnectionPointsNothingIsDoneAndANonPointIsRefused) {
  StartEditing();
  AddFeature(Mains().Get(), Line({{10, 0}, {10, 50}}).Get());
  const size_t orphans = RowCount(Orphans().Get());
  auto maintenance = As<INetworkMaintenance>(network_);
  CustomComplexJunction::Offsets().clear();
  auto empty = NewFeature(Pumps().Get(), sqlite_test::Point(10, 0).Get());
  EXPECT_EQ(maintenance->ConnectComplexJunction(empty.Get()), S_OK);
  EXPECT_EQ(maintenance->ConnectComplexJunctionEdges(empty.Get()), S_OK);
  EXPECT_EQ(maintenance->ReattachComplexJunction(empty.Get()), S_OK);
  EXPECT_EQ(RowCount(Orphans().Get()), orphans);
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
  CustomComplexJunction::EnvelopePoints() = true;
  auto boxes = NewFeature(Pumps().Get(), sqlite_test::Point(0, 0).Get());
  for (HRESULT hr : {maintenance->ConnectComplexJunction(boxes.Get()),
                     maintenance->ConnectComplexJunctionEdges(boxes.Get()),
                     maintenance->ReattachComplexJunction(boxes.Get())})
    EXPECT_EQ(hr, kConnectionPointNotPoint);
  EXPECT_EQ(RowCount(Orphans().Get()), orphans);
}

}  // namespace
}  // namespace network_test
