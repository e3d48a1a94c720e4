// Connecting network features to the edges at their place, through the SQLite provider with the
// real logical network: a junction on a complex edge (doubles) becomes a mid-span junction unless it
// stands on the end of one; an orphan at a complex junction is folded into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "edge_path_fixture.h"

namespace network_test {
namespace {

using Insertion = test_support::ComplexFeatureScript::Insertion;

class EdgeConnectingTest : public EdgePathTest {};

TEST_F(EdgeConnectingTest, AJunctionInsideComplexEdgesBecomesTheirMidSpanJunction) {
  StartEditing();
  const LONG first = StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG second = StoreNew(Conduits().Get(), Line({{5, -5}, {5, 5}}).Get());
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(5, 0).Get());
  const LONG element = JunctionOf(valvesId_, valve);
  EXPECT_EQ(complexDoubles_.script.insertions,
            (std::vector<Insertion>{{first, 5, 0, element}, {second, 5, 0, element}}));
}

// A junction on the end of a complex edge it is not connected to stops the search: later complex
// edges at that place are not connected either.
TEST_F(EdgeConnectingTest, AJunctionOnAComplexEdgesEndConnectsNoComplexEdgeThere) {
  StartEditing();
  StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}}).Get());
  StoreNew(Conduits().Get(), Line({{10, -5}, {10, 5}}).Get());
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(10, 0).Get());
  EXPECT_GT(JunctionOf(valvesId_, valve), 0);
  EXPECT_TRUE(complexDoubles_.script.insertions.empty());
}

// An orphan at a complex junction hands its edges to the complex junction's element there (new sub
// IDs above the edge feature's) and is deleted, told its replacement; without an element there
// nothing changes.
TEST_F(EdgeConnectingTest, AnOrphanAtAComplexJunctionIsFoldedIntoIt) {
  for (bool hasElement : {true, false}) {
    SCOPED_TRACE(hasElement ? "element there" : "no element there");
    const double y = hasElement ? 0 : 100;
    StartEditing();
    const LONG main = StoreNew(Mains().Get(), Line({{50, y}, {60, y}}).Get());
    InterfacePtr<IJunctionFeatureAccess> end;
    ASSERT_EQ(As<IEdgeFeatureAccess>(FeatureAt(Mains().Get(), main))->FromEndFeature(end.Reset()), S_OK);
    auto orphan = As<ISimpleJunctionAccess>(end);
    LONG orphanElement = 0, orphanOid = -1;
    ASSERT_EQ(orphan->JunctionEID(&orphanElement), S_OK);
    ASSERT_EQ(As<IFeatureRow>(orphan)->OID(&orphanOid), S_OK);
    const LONG far = Chain(mainsId_, main, true).back();
    const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(50, y).Get());
    const LONG vaultElement = AddJunction(vaultsId_, vault);
    complexDoubles_.script.junctionAtPoint = vaultElement;
    complexDoubles_.script.junctionAtPointResult = hasElement ? S_OK : E_FAIL;

    ASSERT_EQ(network_->ConnectJunction(orphan.Get(), orphanElement, sqlite_test::Point(50, y).Get(), VARIANT_TRUE),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG pending = 0;
    EXPECT_EQ(As<IPendingJunctionEID>(orphan)->PendingJunctionEID(&pending), S_OK);
    EXPECT_EQ(pending, hasElement ? vaultElement : 0);
    orphan = nullptr;
    end = nullptr;
    StopEditing(true);
    Reopen();

    const std::vector<LONG> orphans = StoredIds(Orphans().Get());
    EXPECT_EQ(std::count(orphans.begin(), orphans.end(), orphanOid), hasElement ? 0 : 1);
    const std::vector<LONG> edges = Chain(mainsId_, main, false);
    ASSERT_EQ(edges.size(), 1u);
    LONG from = 0, to = 0, classId = 0, userId = 0, subId = 0;
    EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(edges[0], &from, &to), S_OK);
    EXPECT_EQ(from, hasElement ? vaultElement : orphanElement);
    EXPECT_EQ(to, far);
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(edges[0], 2, &classId, &userId, &subId), S_OK);
    EXPECT_EQ(subId, hasElement ? 1 : 0);
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(orphanElement, 1, &exists), S_OK);
    EXPECT_EQ(exists, hasElement ? VARIANT_FALSE : VARIANT_TRUE);
  }
}

// A new orphan stored at a complex junction's element is folded at once: no row, no element stays.
TEST_F(EdgeConnectingTest, ANewOrphanAtAComplexJunctionIsNotKept) {
  StartEditing();
  const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(50, 0).Get());
  complexDoubles_.script.junctionAtPoint = AddJunction(vaultsId_, vault);
  auto orphan = NewFeature(Orphans().Get(), sqlite_test::Point(50, 0).Get());
  ASSERT_EQ(orphan->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(orphan->OID(&oid), S_OK);
  orphan = nullptr;
  StopEditing(true);
  Reopen();
  EXPECT_TRUE(StoredIds(Orphans().Get()).empty());
  EXPECT_EQ(JunctionOf(orphanId_, oid), 0);
}

}  // namespace
}  // namespace network_test
