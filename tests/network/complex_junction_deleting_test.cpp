// A custom complex junction leaving the network (DeleteFeatures): the edges of other features at
// each connection point handed to a new orphan junction there, the junction deleted with every
// element it owns (a star's hub too), no orphan where only its own internal edges meet or where its
// edges go with it; the refusals of a connection point that is missing or no point.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "complex_junction_fixture.h"
#include "interfaces/network.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

class ComplexJunctionDeletingTest : public ComplexJunctionTest {
 protected:
  // A pump at (x, y) with a main ending on each of its first two connection points, (x, y) and
  // (x + 10, y): the mains' orphans there are absorbed by the pump as it is added. The mains'
  // object IDs, the one on point 0 first.
  std::pair<LONG, LONG> PumpWithMains(double x, double y, LONG* pump) {
    const LONG first = AddFeature(Mains().Get(), Line({{x, y}, {x, y - 40}}).Get());
    const LONG second = AddFeature(Mains().Get(), Line({{x + 10, y}, {x + 10, y + 50}}).Get());
    *pump = AddPump(x, y);
    return {first, second};
  }

  // The owner of the end of main `edge` that lies at (x, y), which must be an orphan junction there.
  void ExpectEndsOnOrphanAt(LONG edge, double x, double y) {
    const LONG orphan = OrphanAt(x, y);
    ASSERT_NE(orphan, -1) << "no orphan at (" << x << ", " << y << ")";
    const EdgeView view = ViewOf(edge);
    const ElementOwnerIds expected{orphanId_, orphan, 0};
    EXPECT_TRUE(view.from == expected || view.to == expected) << "main " << edge << " at (" << x << ", " << y << ")";
  }

  void ExpectPumpGone(LONG pump) {
    EXPECT_TRUE(ElementsOf(pumpsId_, pump, 1).empty()) << "pump " << pump << " keeps junction elements";
    EXPECT_TRUE(ElementsOf(pumpsId_, pump, 2).empty()) << "pump " << pump << " keeps edge elements";
  }

  static InterfacePtr<IObjectSet> SetOf(const std::vector<InterfacePtr<IFeatureRow>>& members) {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    for (const auto& member : members) EXPECT_EQ(set->Add(member.Get()), S_OK);
    return set;
  }
};

// Every topology (a star with its hub) over three connection points, the first two with a main each:
// one set deletes the four pumps, orphans take the mains, none stands on the third point.
TEST_F(ComplexJunctionDeletingTest, EachPumpHandsItsMainsToOrphansAndGoesWithAllItsElements) {
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}, {20, 0}};
  StartEditing();
  std::vector<LONG> pumps;
  std::vector<std::pair<LONG, LONG>> mains;
  for (LONG topology = 0; topology < 4; ++topology) {
    CustomComplexJunction::Topology() = topology;
    LONG pump = -1;
    mains.push_back(PumpWithMains(100.0 * topology, 0, &pump));
    pumps.push_back(pump);
    ASSERT_EQ(OrphanAt(100.0 * topology, 0), -1);
    ASSERT_EQ(OrphanAt(100.0 * topology + 10, 0), -1);
  }
  std::vector<InterfacePtr<IFeatureRow>> rows;
  for (LONG pump : pumps) rows.push_back(Pump<IFeatureRow>(pump));
  const auto set = SetOf(rows);
  rows.clear();
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG left = -1;
  EXPECT_EQ(set->Count(&left), S_OK);
  EXPECT_EQ(left, 0);
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_EQ(RowCount(Pumps().Get()), 0u);
  for (LONG topology = 0; topology < 4; ++topology) {
    SCOPED_TRACE(testing::Message() << "topology " << topology);
    const double x = 100.0 * topology;
    ExpectEndsOnOrphanAt(mains[topology].first, x, 0);
    ExpectEndsOnOrphanAt(mains[topology].second, x + 10, 0);
    EXPECT_EQ(OrphanAt(x + 20, 0), -1);  // only the pump's internal edges met there
    ExpectPumpGone(pumps[topology]);
  }
  EXPECT_EQ(RowCount(Mains().Get()), 8u);
  EXPECT_TRUE(NetworkIsConsistent());
}

// Deleted through its own row: the main's element is made again on the orphan, with a sub ID above
// the one it had, while the orphan at the main's far end is untouched.
TEST_F(ComplexJunctionDeletingTest, APumpDeletedThroughItsRowLeavesItsMainsOnOrphans) {
  StartEditing();
  LONG pump = -1;
  const auto [first, second] = PumpWithMains(0, 0, &pump);
  const LONG far = OrphanAt(10, 50);
  const LONG subIdBefore = ViewOf(second).owner.subId;
  ASSERT_EQ(Pump<IFeatureRow>(pump)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_EQ(RowCount(Pumps().Get()), 0u);
  ExpectEndsOnOrphanAt(first, 0, 0);
  ExpectEndsOnOrphanAt(second, 10, 0);
  EXPECT_GT(ViewOf(second).owner.subId, subIdBefore);
  EXPECT_EQ(OrphanAt(10, 50), far);
  ExpectPumpGone(pump);
  EXPECT_TRUE(NetworkIsConsistent());
}

// Alone (only its internal edges at its points), or reporting no connection point any more: the
// pump goes with its elements and no orphan is made.
TEST_F(ComplexJunctionDeletingTest, APumpWithoutOtherEdgesOrConnectionPointsGoesAlone) {
  StartEditing();
  const LONG alone = AddPump(0, 0);
  const LONG silent = AddPump(100, 0);
  const size_t orphans = RowCount(Orphans().Get());
  ASSERT_EQ(Pump<IFeatureRow>(alone)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  CustomComplexJunction::Offsets().clear();
  ASSERT_EQ(Pump<IFeatureRow>(silent)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_EQ(RowCount(Pumps().Get()), 0u);
  EXPECT_EQ(RowCount(Orphans().Get()), orphans);
  ExpectPumpGone(alone);
  ExpectPumpGone(silent);
  EXPECT_TRUE(NetworkIsConsistent());
}

// The pump's mains deleted in the same set: nothing is left at its points for an orphan to carry;
// the orphans at the mains' far ends stay without edges.
TEST_F(ComplexJunctionDeletingTest, APumpDeletedWithItsMainsLeavesNoOrphanOnItsPoints) {
  StartEditing();
  LONG pump = -1;
  const auto [first, second] = PumpWithMains(0, 0, &pump);
  const LONG farFirst = OrphanAt(0, -40), farSecond = OrphanAt(10, 50);
  const auto set = SetOf({Pump<IFeatureRow>(pump), Edge(first), Edge(second)});
  ASSERT_EQ(network_->DeleteFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_EQ(RowCount(Pumps().Get()), 0u);
  EXPECT_EQ(RowCount(Mains().Get()), 0u);
  EXPECT_EQ(OrphanAt(0, 0), -1);
  EXPECT_EQ(OrphanAt(10, 0), -1);
  EXPECT_EQ(OrphanAt(0, -40), farFirst);
  EXPECT_EQ(OrphanAt(10, 50), farSecond);
  ExpectPumpGone(pump);
  EXPECT_TRUE(NetworkIsConsistent());
}

// A connection point that is no point stops the deletion before anything changed; a complex
// junction handed to AbsorbJunction (connection index -1) has no such connection point.
TEST_F(ComplexJunctionDeletingTest, AMissingOrNonPointConnectionPointIsRefusedAndChangesNothing) {
  StartEditing();
  LONG pump = -1;
  const auto mains = PumpWithMains(0, 0, &pump);
  CustomComplexJunction::EnvelopePoints() = true;
  EXPECT_EQ(Pump<IFeatureRow>(pump)->Delete(), kConnectionPointGeometryNotPoint);
  auto [guid, text] = PendingReport();
  EXPECT_EQ(guid, IID_IGeometricNetworkAccess);
  EXPECT_EQ(text, u"The custom complex junction has invalid (i.e., non-point) geometry associated with a connection point.");
  CustomComplexJunction::EnvelopePoints() = false;

  const LONG valve = AddJunctionAt(50, 50);
  LONG keeper = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, valve, 0, 1, &keeper), S_OK);
  EXPECT_EQ(network_->AbsorbJunction(nullptr, keeper, Pump<IUnknown>(pump).Get()), kConnectionPointNotFound);
  std::tie(guid, text) = PendingReport();
  EXPECT_EQ(guid, IID_IGeometricNetworkAccess);
  EXPECT_EQ(text, u"A required connection point on a custom complex junction was not found.");
  StopEditing(true);
  ReopenWithPumps();
  EXPECT_EQ(RowCount(Pumps().Get()), 1u);
  const EdgeView second = ViewOf(mains.second);
  const ElementOwnerIds onPump{pumpsId_, pump, 1};
  EXPECT_TRUE(second.from == onPump || second.to == onPump);
  EXPECT_EQ(ElementsOf(pumpsId_, pump, 1).size(), 2u);
  EXPECT_EQ(OrphanAt(0, 0), -1);
  EXPECT_TRUE(NetworkIsConsistent());  // the mains still end on the pump's connection points
}

}  // namespace
}  // namespace network_test
