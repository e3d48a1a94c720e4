// The connectivity rebuild (INetworkConnectivityTools::RebuildConnectivity) over real simple and
// complex features: the elements inside the extent made anew, junctions before edges and simple
// edges before complex ones, a junction without element re-added and connected, an edge ending on
// a complex junction (also at a connection point away from the junction's own point), nothing
// changed for an extent without features, the two refusals at an edge end, and a refused rebuild
// leaving every element as it was. Each result is read back from the file opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "custom_complex_junction.h"
#include "edge_path_fixture.h"
#include "interfaces/network.h"
#include "logicalnet/logical_network_elements.h"

namespace network_test {
namespace {

class ConnectivityRebuildTest : public EdgePathTest {
 protected:
  // The scene: valves A (0, 0) and B (10, 0) joined by main M1; conduit C from B to (30, 0) through
  // valve V at its vertex (20, 0); main M2 from C's end to vault P at (40, 0).
  void MakeScene() {
    StartEditing();
    valveA_ = AddJunctionAt(0, 0);
    valveB_ = AddJunctionAt(10, 0);
    main1_ = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
    conduit_ = StoreNew(Conduits().Get(), Line({{10, 0}, {20, 0}, {30, 0}}).Get());
    valveV_ = AddJunctionAt(20, 0);
    vault_ = AddPump(40, 0);
    main2_ = StoreNew(Mains().Get(), Line({{30, 0}, {40, 0}}).Get());
    StopEditing(true);
    Reopen();
  }

  // RebuildConnectivity over (xMin, yMin, xMax, yMax) inside an edit session that is saved; the file
  // is opened again after a success.
  HRESULT Rebuild(double xMin, double yMin, double xMax, double yMax) {
    StartEditing();
    const auto box = As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax));
    const HRESULT hr = As<INetworkConnectivityTools>(network_)->RebuildConnectivity(box.Get());
    if (FAILED(hr)) return hr;
    StopEditing(true);
    Reopen();
    return hr;
  }

  // The element IDs of (classId, oid) of `type`.
  std::vector<LONG> Eids(LONG classId, LONG oid, LONG type) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(classId, oid, type, list.Reset())));
    std::vector<LONG> eids;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  }

  std::pair<LONG, LONG> Counts() {
    std::pair<LONG, LONG> counts;
    EXPECT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&counts.first), S_OK);
    EXPECT_EQ(Logical<ILogicalNetwork>()->EdgeCount(&counts.second), S_OK);
    return counts;
  }

  bool Exists(LONG eid, LONG type) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, type, &exists), S_OK);
    return exists != VARIANT_FALSE;
  }

  // Whether two views name the same elements with the same ends.
  static void ExpectSameEdge(const EdgeView& after, const EdgeView& before) {
    EXPECT_EQ(after.eid, before.eid);
    EXPECT_EQ(after.fromEid, before.fromEid);
    EXPECT_EQ(after.toEid, before.toEid);
    EXPECT_EQ(after.from, before.from);
    EXPECT_EQ(after.to, before.to);
  }

  LONG valveA_ = -1, valveB_ = -1, valveV_ = -1, main1_ = -1, main2_ = -1, conduit_ = -1, vault_ = -1;
};

TEST_F(ConnectivityRebuildTest, AnExtentWithoutNetworkFeaturesChangesNothing) {
  MakeScene();
  const auto before = Counts();
  const EdgeView main = ViewOf(main1_);
  ASSERT_EQ(Rebuild(500, 500, 600, 600), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Counts(), before);
  ExpectSameEdge(ViewOf(main1_), main);
  EXPECT_TRUE(NetworkIsConsistent());
}

// Every element inside the extent is deleted and made anew: simple junctions, then the vault's
// junction, then the mains' edges, then the conduit's; the network is consistent, the conduit runs
// through V again and M2 ends on the vault's junction.
TEST_F(ConnectivityRebuildTest, ElementsAreMadeAnewJunctionsFirstThenSimpleThenComplexEdges) {
  MakeScene();
  const auto [junctionsBefore, edgesBefore] = Counts();
  ASSERT_EQ(Rebuild(-5, -5, 45, 5), S_OK) << Utf16ToUtf8(PendingError());
  for (LONG eid = 1; eid <= junctionsBefore; ++eid) EXPECT_FALSE(Exists(eid, 1)) << "junction " << eid;
  for (LONG eid = 1; eid <= edgesBefore; ++eid) EXPECT_FALSE(Exists(eid, 2)) << "edge " << eid;

  LONG lastSimpleJunction = 0;
  for (LONG valve : {valveA_, valveB_, valveV_}) {
    const std::vector<LONG> eids = Eids(valvesId_, valve, 1);
    ASSERT_EQ(eids.size(), 1u) << "valve " << valve;
    EXPECT_GT(eids[0], junctionsBefore);
    lastSimpleJunction = std::max(lastSimpleJunction, eids[0]);
  }
  const std::vector<LONG> vaultJunctions = Eids(vaultsId_, vault_, 1);
  ASSERT_FALSE(vaultJunctions.empty());
  EXPECT_GT(*std::min_element(vaultJunctions.begin(), vaultJunctions.end()), lastSimpleJunction);

  LONG lastSimpleEdge = 0;
  for (LONG main : {main1_, main2_}) {
    const std::vector<LONG> eids = Eids(mainsId_, main, 2);
    ASSERT_EQ(eids.size(), 1u) << "main " << main;
    EXPECT_GT(eids[0], edgesBefore);
    lastSimpleEdge = std::max(lastSimpleEdge, eids[0]);
  }
  const std::vector<LONG> conduitEdges = Eids(conduitsId_, conduit_, 2);
  ASSERT_EQ(conduitEdges.size(), 2u);
  EXPECT_GT(*std::min_element(conduitEdges.begin(), conduitEdges.end()), lastSimpleEdge);

  EXPECT_TRUE(NetworkIsConsistent());
  const std::vector<LONG> chain = Chain(conduitsId_, conduit_, true);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1], JunctionOf(valvesId_, valveV_));
  EXPECT_EQ(ViewOf(main1_).from, (ElementOwnerIds{valvesId_, valveA_, 0}));
  const EdgeView toVault = ViewOf(main2_);
  EXPECT_EQ(toVault.to.classId, vaultsId_);
  EXPECT_EQ(toVault.to.userId, vault_);
}

// A main ending on a pump's inlet, which lies 5 west of the pump's own point, ends on the inlet's
// element again after the rebuild: on the first row the pump came after the main (its inlet took
// over the main's orphan end), on the second before it.
TEST_F(ConnectivityRebuildTest, AMainEndingAtAConnectionPointAwayFromThePumpIsReconnected) {
  CustomComplexJunction::Offsets() = {{-5, 0}, {5, 0}};
  std::vector<std::pair<LONG, LONG>> mainsAndPumps;
  StartEditing();
  for (double y : {0.0, 50.0}) {
    AddJunctionAt(0, y);
    LONG pump = y > 0 ? AddPump(40, y) : -1;
    const LONG main = StoreNew(Mains().Get(), Line({{0, y}, {35, y}}).Get());
    if (pump < 0) pump = AddPump(40, y);
    mainsAndPumps.emplace_back(main, pump);
  }
  StopEditing(true);
  Reopen();
  for (auto [main, pump] : mainsAndPumps) ASSERT_EQ(ViewOf(main).to, (ElementOwnerIds{vaultsId_, pump, 0}));

  ASSERT_EQ(Rebuild(-5, -5, 50, 55), S_OK) << Utf16ToUtf8(PendingError());
  for (auto [main, pump] : mainsAndPumps) EXPECT_EQ(ViewOf(main).to, (ElementOwnerIds{vaultsId_, pump, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A rebuild refused at its last edge (its far end on a junction outside the extent without
// element) leaves every element as it was, though the caller saves the session after the refusal.
TEST_F(ConnectivityRebuildTest, ARefusedRebuildLeavesTheElementsAsTheyWere) {
  StartEditing();
  AddJunctionAt(0, 0);
  const LONG main = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG outside = AddJunctionAt(100, 0);
  const LONG toOutside = StoreNew(Mains().Get(), Line({{10, 0}, {100, 0}}).Get());
  StopEditing(true);
  Reopen();
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(JunctionOf(valvesId_, outside), 1), S_OK);
  const auto counts = Counts();
  // The far end of toOutside lost its element: its edge is compared by EID alone.
  const EdgeView mainBefore = ViewOf(main);
  const std::vector<LONG> toOutsideBefore = Eids(mainsId_, toOutside, 2);

  EXPECT_EQ(Rebuild(-5, -5, 15, 5), kInconsistentElements);
  StopEditing(true);
  Reopen();
  EXPECT_EQ(Counts(), counts);
  ExpectSameEdge(ViewOf(main), mainBefore);
  EXPECT_EQ(Eids(mainsId_, toOutside, 2), toOutsideBefore);
  ASSERT_EQ(toOutsideBefore.size(), 1u);
  EXPECT_TRUE(Exists(toOutsideBefore[0], 2));
}

// Outside an edit session the rebuild is refused (0x80041354) before anything changes: the classes
// store only in a session.
TEST_F(ConnectivityRebuildTest, OutsideAnEditSessionNothingChanges) {
  MakeScene();
  const auto before = Counts();
  const EdgeView main = ViewOf(main1_);
  const auto box = As<IImportedShape>(sqlite_test::Box(-5, -5, 45, 5));
  EXPECT_EQ(As<INetworkConnectivityTools>(network_)->RebuildConnectivity(box.Get()), kEditSessionRequired);
  EXPECT_EQ(PendingReport().first, IID_INetworkConnectivityTools);
  Reopen();
  EXPECT_EQ(Counts(), before);
  ExpectSameEdge(ViewOf(main1_), main);
  EXPECT_TRUE(NetworkIsConsistent());
}

// A valve whose element was deleted behind the network's back gets one again and the main at it
// ends on it.
TEST_F(ConnectivityRebuildTest, AJunctionWithoutElementIsAddedAndConnected) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  StopEditing(true);
  Reopen();
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(JunctionOf(valvesId_, valve), 1), S_OK);
  ASSERT_EQ(JunctionOf(valvesId_, valve), 0);
  ASSERT_EQ(Rebuild(-5, -5, 15, 5), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NE(JunctionOf(valvesId_, valve), 0);
  EXPECT_EQ(ViewOf(main).from, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// An edge end without any junction: 0x8004170F. An edge end on a junction outside the extent that
// has no element: 0x80040507 with the advice to enlarge the area. Both reported against
// INetworkConnectivityTools.
TEST_F(ConnectivityRebuildTest, EdgeEndsWithoutJunctionOrElementAreRefused) {
  StartEditing();
  const LONG outside = AddJunctionAt(100, 0);
  StoreNew(Mains().Get(), Line({{50, 0}, {100, 0}}).Get());
  auto bare = NewFeature(Mains().Get(), Line({{200, 0}, {210, 0}}).Get());
  ASSERT_EQ(As<IRowStorage>(bare)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(JunctionOf(valvesId_, outside), 1), S_OK);

  EXPECT_EQ(Rebuild(195, -5, 215, 5), kEdgeMissingEndJunction);
  auto [guid, text] = PendingReport();
  EXPECT_EQ(guid, IID_INetworkConnectivityTools);
  StopEditing(false);

  EXPECT_EQ(Rebuild(45, -5, 55, 5), kInconsistentElements);
  std::tie(guid, text) = PendingReport();
  EXPECT_EQ(guid, IID_INetworkConnectivityTools);
  EXPECT_NE(text.find(u"A corrupt junction outside of the rebuild area was found at an edge endpoint; reapply tool "
                      u"with enlarged rebuild area."),
            std::u16string::npos)
      << Utf16ToUtf8(text);
}

}  // namespace
}  // namespace network_test
