// RebuildElements on ReconcileTest's four files: the current network brought into agreement with the
// chosen side's, base EIDs kept, new junctions made once, disabled states and weights copied, the
// elements of deleted features deleted, complex features paired element by element, and the
// failures that name the feature whose elements cannot be made.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "reconcile_fixture.h"

namespace network_test {
namespace {


class ReconcileRebuildTest : public ReconcileTest {
 protected:
  // Marks feature (classId, userId) in change state `kind` of `side` for the member `name`.
  void State(const char16_t* name, LONG userId, LONG side, LONG kind) {
    Changes(name).changeStates.insert({userId, side, kind});
  }
  // Feature (classId, userId) changed on the second side (kind 0 of side 1): kept for re-creation.
  void Changed(const char16_t* name, LONG userId) { State(name, userId, 1, 0); }

  struct Edge {
    LONG eid = 0, from = 0, to = 0;
  };
  // The edges of (classId, userId) in the current network with their ends, by EID.
  std::vector<Edge> CurrentEdges(LONG classId, LONG userId) {
    std::vector<Edge> edges;
    for (LONG eid : ElementsOf(Current<IUnknown>().Get(), classId, userId, 2)) {
      Edge edge{eid};
      EXPECT_EQ(Current<ILogicalNetworkTopology>()->EdgeEnds(eid, &edge.from, &edge.to), S_OK);
      edges.push_back(edge);
    }
    return edges;
  }
  std::vector<LONG> CurrentJunctions(LONG classId, LONG userId) {
    return ElementsOf(Current<IUnknown>().Get(), classId, userId, 1);
  }
  LONG OwnerOf(LONG eid, LONG type) {
    LONG classId = 0, userId = 0, subId = 0;
    EXPECT_EQ(Current<ILogicalNetwork>()->ElementOwner(eid, type, &classId, &userId, &subId), S_OK);
    return userId;
  }

  HRESULT Rebuild(VARIANT_BOOL firstSide) {
    Reconcile();
    HRESULT hr = Maintenance()->BeginReconcile(firstSide);
    if (SUCCEEDED(hr)) hr = Maintenance()->RebuildElements();
    Maintenance()->EndReconcile();
    return hr;
  }
};

TEST_F(ReconcileRebuildTest, NewEdgesAreMadeOnMappedJunctionsWithTheirStatesAndWeights) {
  // The second side: valve 4 on a new junction, hydrant 8 on another that no changed feature owns,
  // main 2 from base valve 2 to valve 4 (disabled, three weights), mains 3 and 4 from valve 4 to
  // hydrant 8. The current file made a junction of its own, so EIDs above the base differ.
  const LONG valve4 = JunctionIn(kSecond, valvesId_, 4);
  const LONG hydrant8 = JunctionIn(kSecond, hydrantsId_, 8);
  const LONG main2 = EdgeIn(kSecond, mainsId_, 2, 2, valve4);
  EdgeIn(kSecond, mainsId_, 3, valve4, hydrant8);
  EdgeIn(kSecond, mainsId_, 4, hydrant8, valve4);
  auto attributes = SideNetwork<INetworkElementAttributes>(kSecond);
  ASSERT_EQ(attributes->SetDisabled(main2, 2, VARIANT_TRUE), S_OK);
  ASSERT_EQ(attributes->SetWeightValue(main2, 2, 0, Variant(2.5)), S_OK);
  ASSERT_EQ(attributes->SetWeightValue(main2, 2, 1, Variant(LONG(7))), S_OK);
  ASSERT_EQ(attributes->SetWeightValue(main2, 2, 2, Variant(LONG(3))), S_OK);
  attributes = nullptr;
  const LONG own = AddJunction(hydrantsId_, 99);
  ASSERT_EQ(own, 4);
  Reconcile();
  for (LONG valve : {4}) Changed(u"Valves", valve);
  for (LONG main : {2, 3, 4}) Changed(u"Mains", main);

  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->RebuildElements(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->EndReconcile(), S_OK);

  const std::vector<LONG> valve4Junctions = CurrentJunctions(valvesId_, 4);
  const std::vector<LONG> hydrant8Junctions = CurrentJunctions(hydrantsId_, 8);
  ASSERT_EQ(valve4Junctions.size(), 1u);
  ASSERT_EQ(hydrant8Junctions.size(), 1u);  // made once, by the first edge that needed it
  const LONG v = valve4Junctions[0], h = hydrant8Junctions[0];
  EXPECT_GT(v, own);
  EXPECT_GT(h, own);
  const std::vector<Edge> main2Edges = CurrentEdges(mainsId_, 2);
  ASSERT_EQ(main2Edges.size(), 1u);
  EXPECT_EQ(main2Edges[0].from, 2);  // a base junction keeps its EID
  EXPECT_EQ(main2Edges[0].to, v);
  ASSERT_EQ(CurrentEdges(mainsId_, 3).size(), 1u);
  EXPECT_EQ(CurrentEdges(mainsId_, 3)[0].from, v);
  EXPECT_EQ(CurrentEdges(mainsId_, 3)[0].to, h);
  EXPECT_EQ(CurrentEdges(mainsId_, 4)[0].from, h);

  auto current = Current<INetworkElementAttributes>();
  VARIANT_BOOL disabled = VARIANT_FALSE;
  EXPECT_EQ(current->GetDisabled(main2Edges[0].eid, 2, &disabled), S_OK);
  EXPECT_EQ(disabled, VARIANT_TRUE);
  const double expected[] = {2.5, 7, 3};
  for (LONG weight = 0; weight < 3; ++weight) {
    Variant value;
    ASSERT_EQ(current->GetWeightValue(main2Edges[0].eid, 2, weight, &value), S_OK);
    Variant asDouble;
    ASSERT_EQ(VariantChangeType(&asDouble, &value, 0, VT_R8), S_OK);
    EXPECT_EQ(asDouble.dblVal, expected[weight]) << weight;
  }
  EXPECT_EQ(current->GetDisabled(CurrentEdges(mainsId_, 3)[0].eid, 2, &disabled), S_OK);
  EXPECT_EQ(disabled, VARIANT_FALSE);
}

TEST_F(ReconcileRebuildTest, ElementsOfDeletedFeaturesAreDeletedFromTheCurrentNetwork) {
  // The first side deleted main 1 and valve 1; only main 1 is in change state 1 of side 0, so the
  // current network loses main 1 and keeps valve 1.
  ASSERT_EQ(SideNetwork<ILogicalNetworkEdit>(kFirst)->DeleteElement(1, 2), S_OK);
  ASSERT_EQ(SideNetwork<ILogicalNetworkEdit>(kFirst)->DeleteElement(1, 1), S_OK);
  Reconcile();
  State(u"Mains", 1, 0, 1);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->RebuildElements(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->EndReconcile(), S_OK);
  EXPECT_TRUE(CurrentEdges(mainsId_, 1).empty());
  EXPECT_EQ(CurrentJunctions(valvesId_, 1), std::vector<LONG>{1});
}

TEST_F(ReconcileRebuildTest, FeaturesWithElementsOnBothSidesOrUnchangedAreLeftAlone) {
  // Valve 5 has a junction in both networks; hydrant 6 has one only in the side but is not changed;
  // valve 7 is deleted (kinds 3 to 5) as well as changed.
  JunctionIn(kSecond, valvesId_, 5);
  JunctionIn(kSecond, hydrantsId_, 6);
  JunctionIn(kSecond, valvesId_, 7);
  const LONG own = AddJunction(valvesId_, 5);
  Reconcile();
  Changed(u"Valves", 5);
  Changed(u"Valves", 7);
  State(u"Valves", 7, 1, 4);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Maintenance()->RebuildElements(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->EndReconcile(), S_OK);
  EXPECT_EQ(CurrentJunctions(valvesId_, 5), std::vector<LONG>{own});
  EXPECT_TRUE(CurrentJunctions(hydrantsId_, 6).empty());
  EXPECT_TRUE(CurrentJunctions(valvesId_, 7).empty());
}

TEST_F(ReconcileRebuildTest, ComplexFeaturesArePairedElementByElement) {
  // Conduit 31: two edges through valve 13 on the side; the current network has its first edge and
  // one the side does not (sub 5). Conduit 32: the same edge on both. Vault 41: two junctions and an
  // inner edge on the side only.
  const LONG side13 = JunctionIn(kSecond, valvesId_, 13);
  EdgeIn(kSecond, conduitsId_, 31, 2, side13, 1);
  EdgeIn(kSecond, conduitsId_, 31, side13, 3, 2);
  EdgeIn(kSecond, conduitsId_, 32, 1, 3, 1);
  const LONG inner1 = JunctionIn(kSecond, vaultsId_, 41, 1), inner2 = JunctionIn(kSecond, vaultsId_, 41, 2);
  EdgeIn(kSecond, vaultsId_, 41, inner1, inner2, 3);
  const LONG own13 = AddJunction(valvesId_, 13);
  const LONG kept = AddEdge(conduitsId_, 31, 2, own13, 1);
  const LONG extra = AddEdge(conduitsId_, 31, 2, 3, 5);
  const LONG same = AddEdge(conduitsId_, 32, 1, 3, 1);
  Reconcile();
  for (LONG conduit : {31, 32}) Changed(u"Conduits", conduit);
  Changed(u"Vaults", 41);
  Changed(u"Valves", 13);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Maintenance()->RebuildElements(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Maintenance()->EndReconcile(), S_OK);

  const std::vector<Edge> conduit31 = CurrentEdges(conduitsId_, 31);
  ASSERT_EQ(conduit31.size(), 2u);
  EXPECT_EQ(conduit31[0].eid, kept);
  EXPECT_GT(conduit31[1].eid, extra);  // the unpaired edge went, the side's second one was made
  EXPECT_EQ(conduit31[1].from, own13);
  EXPECT_EQ(conduit31[1].to, 3);
  EXPECT_EQ(CurrentEdges(conduitsId_, 32).size(), 1u);
  EXPECT_EQ(CurrentEdges(conduitsId_, 32)[0].eid, same);
  const std::vector<LONG> vault = CurrentJunctions(vaultsId_, 41);
  ASSERT_EQ(vault.size(), 2u);
  const std::vector<Edge> innerEdges = CurrentEdges(vaultsId_, 41);
  ASSERT_EQ(innerEdges.size(), 1u);
  EXPECT_EQ(innerEdges[0].from, vault[0]);
  EXPECT_EQ(innerEdges[0].to, vault[1]);
}

// A junction owned by a class without a junction map (Mains) at the end of a new edge, for each kind
// of edge owner: the pass stops with the edge's feature named, the edge not made.
struct UnmappableEndCase {
  const char* what;
  int owner;  // 0 Mains, 1 Conduits, 2 Vaults
  const char16_t* name;
  LONG userId;
  LONG subId;
};

class UnmappableEndTest : public ReconcileRebuildTest, public testing::WithParamInterface<UnmappableEndCase> {};

TEST_P(UnmappableEndTest, NamesTheEdgesFeature) {
  const UnmappableEndCase& test = GetParam();
  const LONG classId = test.owner == 0 ? mainsId_ : test.owner == 1 ? conduitsId_ : vaultsId_;
  const LONG stray = JunctionIn(kSecond, mainsId_, 77);
  EdgeIn(kSecond, classId, test.userId, 2, stray, test.subId);
  Reconcile();
  Changed(test.name, test.userId);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Maintenance()->RebuildElements(), kReconcileInconsistent);
  EXPECT_THAT(Utf16ToUtf8(PendingError()),
              testing::HasSubstr("ClassID = " + std::to_string(classId) + "  FeatureID = " + std::to_string(test.userId)));
  EXPECT_TRUE(CurrentEdges(classId, test.userId).empty());
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EdgeOwners, UnmappableEndTest,
                         testing::Values(UnmappableEndCase{"SimpleEdge", 0, u"Mains", 5, 0},
                                         UnmappableEndCase{"ComplexEdge", 1, u"Conduits", 33, 1},
                                         UnmappableEndCase{"ComplexJunctionInnerEdge", 2, u"Vaults", 42, 3}),
                         [](const testing::TestParamInfo<UnmappableEndCase>& info) { return info.param.what; });

TEST_F(ReconcileRebuildTest, AWeightThatCannotBeCopiedFailsTheRebuild) {
  // The second side's network has a fourth weight the current one lacks: setting its value on the
  // new junction fails, and so does the rebuild, with that failure.
  LONG weight = 0;
  ASSERT_EQ(SideNetwork<ILogicalNetworkSchemaEdit>(kSecond)->AddWeight(BString(u"Pressure"), 4, 0, &weight), S_OK);
  const LONG valve4 = JunctionIn(kSecond, valvesId_, 4);
  ASSERT_EQ(SideNetwork<INetworkElementAttributes>(kSecond)->SetWeightValue(valve4, 1, weight, Variant(1.5)), S_OK);
  Reconcile();
  Changed(u"Valves", 4);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK);
  const HRESULT hr = Maintenance()->RebuildElements();
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(hr, kReconcileInconsistent);
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

TEST_F(ReconcileRebuildTest, AnElementOfAClassThatIsNoMemberIsRefused) {
  JunctionIn(kSecond, 999, 1);
  EXPECT_EQ(Rebuild(VARIANT_FALSE), kReconcileInconsistent);
}

}  // namespace
}  // namespace network_test
