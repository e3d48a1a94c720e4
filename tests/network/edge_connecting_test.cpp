// Connecting network features to the edges at their place, through the SQLite provider with the
// real logical network and the real network features: a junction on a complex edge becomes a mid-span
// junction unless it stands on the end of one; an orphan at a complex junction is folded into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "edge_path_fixture.h"
#include "interfaces/rules.h"

namespace network_test {
namespace {

class EdgeConnectingTest : public EdgePathTest {
 protected:
  // The owners' classes of the junctions at both ends of Mains feature `oid`'s one edge element.
  std::pair<LONG, LONG> EndClassesOf(LONG oid) {
    const std::vector<LONG> junctions = Chain(mainsId_, oid, true);
    EXPECT_EQ(junctions.size(), 2u);
    if (junctions.size() != 2) return {};
    LONG classes[2] = {}, userId = 0, subId = 0;
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(junctions[k], 1, &classes[k], &userId, &subId), S_OK);
    return {classes[0], classes[1]};
  }

  // The Mains features whose shapes meet (x, y), stored.
  std::vector<LONG> MainsAt(double x, double y) {
    InterfacePtr<IFeatureEnumerator> found;
    EXPECT_EQ(network_->FindNetworkFeaturesAt(sqlite_test::Point(x, y).Get(), 8, found.Reset()), S_OK);
    std::vector<LONG> oids;
    InterfacePtr<IFeatureRow> feature;
    while (found && found->Next(feature.Reset()) == S_OK && feature) {
      oids.push_back(-1);
      EXPECT_EQ(feature->OID(&oids.back()), S_OK);
    }
    return oids;
  }

  // The junction element where the edges of Mains features `a` and `b` meet (0: they do not).
  LONG SharedJunction(LONG a, LONG b) {
    for (LONG j : Chain(mainsId_, a, true))
      for (LONG k : Chain(mainsId_, b, true))
        if (j == k) return j;
    return 0;
  }

  // A Mains-to-Mains edge rule through Valves (subtype 0 everywhere), naming Valves as its default
  // junction when `withDefault`; a junction rule of Mains and Valves, default when `junctionDefault`.
  void AddRules(bool edgeRule, bool withDefault, bool junctionRule) {
    if (edgeRule) {
      auto rule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
      rule->SetFromEdgeClassID(mainsId_);
      rule->SetFromEdgeSubtype(0);
      rule->SetToEdgeClassID(mainsId_);
      rule->SetToEdgeSubtype(0);
      EXPECT_EQ(rule->AddJunction(valvesId_, 0), S_OK);
      if (withDefault) {
        rule->SetDefaultJunctionClassID(valvesId_);
        rule->SetDefaultJunctionSubtype(0);
      }
      ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
    if (junctionRule) {
      auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
      rule->SetEdgeClassID(mainsId_);
      rule->SetEdgeSubtype(0);
      rule->SetJunctionClassID(valvesId_);
      rule->SetJunctionSubtype(0);
      rule->SetEdgeMaxCard(4);
      rule->SetIsDefault(VARIANT_TRUE);
      ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
    Reopen();
  }

  // A branch stored with its to end inside an edge: the edge is replaced by two features meeting,
  // with the branch, at a junction of class `meetingClass`.
  void ExpectBranchSplitsEdge(LONG meetingClass) {
    StartEditing();
    const LONG old = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
    const LONG branch = StoreNew(Mains().Get(), Line({{5, 10}, {5, 0}}).Get());
    StopEditing(true);
    Reopen();
    const std::vector<LONG> halves = MainsAt(2, 0), others = MainsAt(8, 0), mains = StoredIds(Mains().Get());
    ASSERT_TRUE(halves.size() == 1 && others.size() == 1);
    EXPECT_EQ(mains.size(), 3u);
    EXPECT_EQ(std::count(mains.begin(), mains.end(), old), 0);
    const LONG meeting = SharedJunction(halves[0], others[0]);
    EXPECT_NE(meeting, 0);
    EXPECT_EQ(SharedJunction(halves[0], branch), meeting);
    LONG classId = 0, userId = 0, subId = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(meeting, 1, &classId, &userId, &subId), S_OK);
    EXPECT_EQ(classId, meetingClass);
  }
};

// A new edge meeting nothing keeps its orphan end junctions, unless a junction rule names a default
// junction for the edge: then each end gets one, which takes over the edge's element end.
TEST_F(EdgeConnectingTest, FreeEndsKeepOrphansOrTakeTheDefaultJunction) {
  for (bool withDefault : {false, true}) {
    SCOPED_TRACE(withDefault ? "default junction rule" : "no rule");
    if (withDefault) AddRules(false, false, true);
    const double y = withDefault ? 100 : 0;
    StartEditing();
    const LONG edge = StoreNew(Mains().Get(), Line({{0, y}, {10, y}}).Get());
    StopEditing(true);
    Reopen();
    const LONG expected = withDefault ? valvesId_ : orphanId_;
    EXPECT_EQ(EndClassesOf(edge), std::make_pair(expected, expected));
    EXPECT_EQ(StoredIds(Valves().Get()).size(), withDefault ? 2u : 0u);
    EXPECT_EQ(StoredIds(Orphans().Get()).size(), 2u);  // the first round's
  }
}


// A junction stored inside complex edges becomes a mid-span junction of each: their chains run
// through it.
TEST_F(EdgeConnectingTest, AJunctionInsideComplexEdgesBecomesTheirMidSpanJunction) {
  StartEditing();
  const LONG first = StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG second = StoreNew(Conduits().Get(), Line({{5, -5}, {5, 5}}).Get());
  const std::vector<LONG> firstEnds = Chain(conduitsId_, first, true), secondEnds = Chain(conduitsId_, second, true);
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(5, 0).Get());
  StopEditing(true);
  Reopen();
  const LONG element = JunctionOf(valvesId_, valve);
  ASSERT_TRUE(firstEnds.size() == 2 && secondEnds.size() == 2);
  EXPECT_EQ(Chain(conduitsId_, first, true), (std::vector<LONG>{firstEnds[0], element, firstEnds[1]}));
  EXPECT_EQ(Chain(conduitsId_, second, true), (std::vector<LONG>{secondEnds[0], element, secondEnds[1]}));
}

// A junction on the end of a complex edge it is not connected to stops the search: later complex
// edges at that place are not connected either.
TEST_F(EdgeConnectingTest, AJunctionOnAComplexEdgesEndConnectsNoComplexEdgeThere) {
  StartEditing();
  StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG passing = StoreNew(Conduits().Get(), Line({{10, -5}, {10, 5}}).Get());
  const std::vector<LONG> before = Chain(conduitsId_, passing, false);
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(10, 0).Get());
  StopEditing(true);
  Reopen();
  EXPECT_GT(JunctionOf(valvesId_, valve), 0);
  EXPECT_EQ(Chain(conduitsId_, passing, false), before);
}

// An orphan at a complex junction's element hands its edges to that element (new sub IDs above the
// edge feature's) and is deleted, told its replacement; where the complex junction has no element
// (its one connection point lies elsewhere) nothing changes.
TEST_F(EdgeConnectingTest, AnOrphanAtAComplexJunctionIsFoldedIntoIt) {
  for (bool hasElement : {true, false}) {
    SCOPED_TRACE(hasElement ? "element there" : "no element there");
    const double y = hasElement ? 0 : 100;
    CustomComplexJunction::Offsets() = {{hasElement ? 0.0 : 20.0, 0.0}};
    StartEditing();
    const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(50, y).Get());
    const LONG vaultElement = PumpJunction(vault, 0);
    // The orphan is made after the vault, which would otherwise absorb it on its way in.
    InterfacePtr<ISimpleJunctionAccess> orphan;
    LONG orphanElement = 0, orphanOid = -1;
    ASSERT_EQ(network_->CreateOrphanJunction(sqlite_test::Point(50, y).Get(), &orphanElement, orphan.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IFeatureRow>(orphan)->OID(&orphanOid), S_OK);
    const LONG main = StoreNew(Mains().Get(), Line({{50, y}, {60, y}}).Get());
    ASSERT_EQ(Chain(mainsId_, main, true).front(), orphanElement);
    const LONG far = Chain(mainsId_, main, true).back();

    ASSERT_EQ(network_->ConnectJunction(orphan.Get(), orphanElement, sqlite_test::Point(50, y).Get(), VARIANT_TRUE),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG pending = 0;
    EXPECT_EQ(As<IPendingJunctionEID>(orphan)->PendingJunctionEID(&pending), S_OK);
    EXPECT_EQ(pending, hasElement ? vaultElement : 0);
    orphan = nullptr;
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
  StoreNew(Vaults().Get(), sqlite_test::Point(50, 0).Get());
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

// A new edge ending inside a simple edge splits it there into two features meeting at the new
// edge's end junction; an edge rule between the two edges' pairs then replaces that orphan by its
// default junction, and a rule naming none (-1) replaces nothing.
TEST_F(EdgeConnectingTest, AnEndInsideASimpleEdgeSplitsIt) { ExpectBranchSplitsEdge(orphanId_); }
TEST_F(EdgeConnectingTest, AnEdgeRuleWithoutDefaultJunctionKeepsTheOrphanAtTheSplit) {
  AddRules(true, false, false);
  ExpectBranchSplitsEdge(orphanId_);
}
TEST_F(EdgeConnectingTest, AnEdgeRuleWithDefaultJunctionReplacesTheOrphanAtTheSplit) {
  AddRules(true, true, false);
  ExpectBranchSplitsEdge(valvesId_);
}

// The from end splits an edge that also passes the to end: the to end sees the halves (the old edge
// is deleted) and splits the one it lies on.
TEST_F(EdgeConnectingTest, TheToEndSplitsAHalfOfTheEdgeTheFromEndSplit) {
  StartEditing();
  const LONG old = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}, {10, 10}}).Get());
  const LONG chord = StoreNew(Mains().Get(), Line({{5, 0}, {10, 5}}).Get());
  StopEditing(true);
  Reopen();
  const std::vector<LONG> mains = StoredIds(Mains().Get());
  EXPECT_EQ(mains.size(), 4u);  // the chord and three pieces of the old edge
  EXPECT_EQ(std::count(mains.begin(), mains.end(), old), 0);
  const std::vector<LONG> first = MainsAt(2, 0), middle = MainsAt(10, 2), last = MainsAt(10, 8);
  ASSERT_TRUE(first.size() == 1 && middle.size() == 1 && last.size() == 1);
  EXPECT_EQ(SharedJunction(first[0], chord), SharedJunction(first[0], middle[0]));
  EXPECT_EQ(SharedJunction(last[0], chord), SharedJunction(last[0], middle[0]));
  EXPECT_NE(SharedJunction(first[0], chord), 0);
  EXPECT_NE(SharedJunction(last[0], chord), 0);
}

// An end whose junction already has other edges is left as it is, even where an unconnected edge
// passes; with the new edge alone at that junction the passing edge is split.
TEST_F(EdgeConnectingTest, AnEndAlreadyConnectedIsLeftAlone) {
  StartEditing();
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(0, 0).Get());
  StoreNew(Mains().Get(), Line({{0, 0}, {0, 10}}).Get());
  const LONG passing = StoreNew(Mains().Get(), Line({{-5, 0}, {5, 0}}).Get());  // not split by its store
  const LONG added = StoreNew(Mains().Get(), Line({{0, 0}, {10, 10}}).Get());
  StopEditing(true);
  Reopen();
  EXPECT_EQ(MainsAt(-2, 0), std::vector<LONG>{passing});
  EXPECT_EQ(SharedJunction(added, passing), 0);
  EXPECT_EQ(Chain(mainsId_, added, true).front(), JunctionOf(valvesId_, valve));
}

// Under a default junction rule, an end on a junction placed before keeps it; only the free end
// takes a new default junction.
TEST_F(EdgeConnectingTest, AnEndOnAPlacedJunctionKeepsItUnderADefaultJunctionRule) {
  AddRules(false, false, true);
  StartEditing();
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(0, 0).Get());
  const LONG edge = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  StopEditing(true);
  Reopen();
  const std::vector<LONG> valves = StoredIds(Valves().Get());
  EXPECT_EQ(valves.size(), 2u);
  EXPECT_EQ(std::count(valves.begin(), valves.end(), valve), 1);
  EXPECT_EQ(Chain(mainsId_, edge, true).front(), JunctionOf(valvesId_, valve));
  EXPECT_EQ(EndClassesOf(edge), std::make_pair(valvesId_, valvesId_));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A new edge ending inside a complex edge makes its end junction a mid-span junction of it.
TEST_F(EdgeConnectingTest, AnEndInsideAComplexEdgeBecomesItsMidSpanJunction) {
  StartEditing();
  const LONG conduit = StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}}).Get());
  const std::vector<LONG> ends = Chain(conduitsId_, conduit, true);
  const LONG edge = StoreNew(Mains().Get(), Line({{5, 10}, {5, 0}}).Get());
  StopEditing(true);
  Reopen();
  const std::vector<LONG> edgeEnds = Chain(mainsId_, edge, true);
  ASSERT_TRUE(ends.size() == 2 && edgeEnds.size() == 2);
  EXPECT_EQ(Chain(conduitsId_, conduit, true), (std::vector<LONG>{ends[0], edgeEnds[1], ends[1]}));
}

// A junction stored inside a simple edge splits it into two features meeting at the junction.
TEST_F(EdgeConnectingTest, AJunctionInsideASimpleEdgeSplitsIt) {
  StartEditing();
  const LONG old = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG valve = StoreNew(Valves().Get(), sqlite_test::Point(4, 0).Get());
  StopEditing(true);
  Reopen();
  const std::vector<LONG> first = MainsAt(2, 0), second = MainsAt(8, 0);
  ASSERT_TRUE(first.size() == 1 && second.size() == 1);
  EXPECT_EQ(StoredIds(Mains().Get()).size(), 2u);
  EXPECT_NE(first[0], old);
  const LONG junction = JunctionOf(valvesId_, valve);
  EXPECT_EQ(Chain(mainsId_, first[0], true).back(), junction);
  EXPECT_EQ(Chain(mainsId_, second[0], true).front(), junction);
}

}  // namespace
}  // namespace network_test
