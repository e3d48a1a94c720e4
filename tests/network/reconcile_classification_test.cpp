// ClassifyChanges and ReclassifyDeletedJunctions on ReconcileTest's four files: the IDs moved between
// the member classes' change sets by the first side's network, the base's, and the second side's
// edge differences with the junction shapes in the sides' files (compared in batches of 1000).
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "logicalnet/logical_network_test_control.h"
#include "reconcile_fixture.h"

namespace network_test {
namespace {

using MovedIds = std::vector<LONG>;

class ReconcileClassificationTest : public ReconcileTest {
 protected:
  MovedIds SetOf(const char16_t* name, char set) { return Members(Changes(name).Set(set)); }
  void Fill(const char16_t* name, char set, std::initializer_list<LONG> ids) { Changes(name).Fill(set, ids); }

  HRESULT Classify() {
    HRESULT hr = Maintenance()->BeginReconcile(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = Maintenance()->ClassifyChanges();
    Maintenance()->EndReconcile();
    return hr;
  }

  // Moves the row of valve `oid` of `side`'s file to (x, y), or takes its shape away.
  void ReshapeValve(Side side, LONG oid, const double* xy) {
    EditSide editing(sides_[side].Get());
    InterfacePtr<IGeometryClass> valves;
    ASSERT_EQ(As<IWorkspaceTableAccess>(sides_[side])->OpenFeatureClass(BString(kJunctionClassName), valves.Reset()),
              S_OK);
    InterfacePtr<IFeatureRow> row;
    ASSERT_EQ(valves->GetFeature(oid, row.Reset()), S_OK);
    ASSERT_EQ(row->SetShape(xy ? sqlite_test::Point(xy[0], xy[1]).Get() : nullptr), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
};

TEST_F(ReconcileClassificationTest, JunctionsAreReclassifiedAgainstTheFirstSidesNetwork) {
  // The first side: new junctions of valves 11 to 14; new mains 21 (valve 11 to base valve 2), 22
  // (valve 12 to base valve 3), 23 (valve 12 to valve 13) and 24 (valve 14 to valve 11).
  const LONG v11 = JunctionIn(kFirst, valvesId_, 11), v12 = JunctionIn(kFirst, valvesId_, 12);
  const LONG v13 = JunctionIn(kFirst, valvesId_, 13), v14 = JunctionIn(kFirst, valvesId_, 14);
  EdgeIn(kFirst, mainsId_, 21, v11, 2);
  EdgeIn(kFirst, mainsId_, 22, v12, 3);
  EdgeIn(kFirst, mainsId_, 23, v12, v13);
  EdgeIn(kFirst, mainsId_, 24, v14, v11);
  Reconcile();
  Fill(u"Valves", kSetF, {1, 3, 11, 12});
  Fill(u"Valves", kSetE, {13, 14});
  Fill(u"Mains", kSetE, {21, 23});
  Fill(u"Mains", kSetF, {24});
  Changes(u"Mains").changeStates.insert({1, 0, 3});  // base main 1 changed by the first side

  ASSERT_EQ(Classify(), S_OK) << Utf16ToUtf8(PendingError());
  // Valve 11's only new edge is the class's own new main 21: it stays deleted. Valve 12 carries main
  // 22, which its class did not change, and so does base valve 3; base valve 1 carries main 1 in a
  // change state of the first side: all three move to RowSetJ, and main 23 at valve 12 becomes a
  // conflict. Valve 13's new main 23 is no longer in RowSetE or RowSetF: a conflict; valve 14's
  // main 24 is in RowSetF: it stays.
  EXPECT_EQ(SetOf(u"Valves", kSetF), MovedIds({11}));
  EXPECT_EQ(SetOf(u"Valves", kSetJ), MovedIds({1, 3, 12}));
  EXPECT_EQ(SetOf(u"Valves", kSetE), MovedIds({14}));
  EXPECT_EQ(SetOf(u"Valves", kConflicts), MovedIds({13}));
  EXPECT_EQ(SetOf(u"Mains", kSetE), MovedIds({21}));
  EXPECT_EQ(SetOf(u"Mains", kConflicts), MovedIds({23}));
  EXPECT_EQ(SetOf(u"Mains", kSetF), MovedIds({24}));
}

TEST_F(ReconcileClassificationTest, DeletedJunctionsAreReclassifiedAgainstTheBaseClassByClass) {
  // Base main 1 (valves 1 and 2) changed on the second side: valves 1 and 2 move to RowSetJ; the
  // hydrants' own deleted junction 5 (no element in the base) stays, and no valve reaches the
  // hydrants' RowSetJ.
  Reconcile();
  Fill(u"Valves", kSetF, {1, 2, 3});
  Fill(u"Hydrants", kSetF, {5});
  Changes(u"Mains").changeStates.insert({1, 1, 5});
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Maintenance()->ReclassifyDeletedJunctions(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
  EXPECT_EQ(SetOf(u"Valves", kSetF), MovedIds({3}));
  EXPECT_EQ(SetOf(u"Valves", kSetJ), MovedIds({1, 2}));
  EXPECT_EQ(SetOf(u"Hydrants", kSetF), MovedIds({5}));
  EXPECT_TRUE(SetOf(u"Hydrants", kSetJ).empty());
}

TEST_F(ReconcileClassificationTest, EndJunctionsOfTheSecondSidesChangedEdgesAreSettledByTheirShapes) {
  // Rows: valve 2 moved on the first side, valve 3's shape taken away there; valves 4 and 5 made on
  // both sides after the base, 4 at other places, 5 at the same.
  const double moved[] = {10, 5};
  ReshapeValve(kFirst, 2, moved);
  ReshapeValve(kFirst, 3, nullptr);
  ASSERT_EQ(AddValveRow(kFirst, 40, 0), 4);
  ASSERT_EQ(AddValveRow(kFirst, 60, 0), 5);
  ASSERT_EQ(AddValveRow(kSecond, 50, 0), 4);
  ASSERT_EQ(AddValveRow(kSecond, 60, 0), 5);
  // The second side's new mains between junctions of valves 1 to 7 (6 and 7 have no rows); main 35
  // (valve 6 to valve 1) is in no change state.
  const LONG v4 = JunctionIn(kSecond, valvesId_, 4), v5 = JunctionIn(kSecond, valvesId_, 5);
  const LONG v6 = JunctionIn(kSecond, valvesId_, 6), v7 = JunctionIn(kSecond, valvesId_, 7);
  EdgeIn(kSecond, mainsId_, 31, 1, 2);
  EdgeIn(kSecond, mainsId_, 32, 3, v4);
  EdgeIn(kSecond, mainsId_, 33, v5, v7);
  EdgeIn(kSecond, mainsId_, 34, v6, 1);
  EdgeIn(kSecond, mainsId_, 35, v6, 1);
  Reconcile();
  for (LONG main : {31, 32, 33}) Changes(u"Mains").changeStates.insert({main, 1, 0});
  Changes(u"Mains").changeStates.insert({34, 1, 4});
  Fill(u"Valves", kSetA, {6});  // settled already: left out
  Fill(u"Valves", kSetG, {2});
  Fill(u"Valves", kSetH, {3});

  ASSERT_EQ(Classify(), S_OK) << Utf16ToUtf8(PendingError());
  // 1 the same in the first side and the base: nothing. 2 moved: a conflict, out of RowSetG. 3
  // without a shape on the first side and 7 without rows: RowSetI, out of RowSetH. 4 missing in
  // the base and elsewhere on the second side: a conflict. 5 the same on both sides: nothing.
  EXPECT_EQ(SetOf(u"Valves", kConflicts), MovedIds({2, 4}));
  EXPECT_EQ(SetOf(u"Valves", kSetI), MovedIds({3, 7}));
  EXPECT_TRUE(SetOf(u"Valves", kSetG).empty());
  EXPECT_TRUE(SetOf(u"Valves", kSetH).empty());
  EXPECT_EQ(SetOf(u"Valves", kSetA), MovedIds({6}));
}

TEST_F(ReconcileClassificationTest, ShapesAreComparedInBatchesOfAThousand) {
  // 2,500 junctions of the second side's valves 101 to 2600 at the ends of 1,250 changed mains.
  auto second = SideNetwork<IUnknown>(kSecond);
  for (LONG i = 0; i < 1250; ++i) {
    const LONG from = AddTo(second.Get(), valvesId_, 101 + 2 * i, 1);
    const LONG to = AddTo(second.Get(), valvesId_, 102 + 2 * i, 1);
    AddTo(second.Get(), mainsId_, 100 + i, 2, from, to);
  }
  second = nullptr;
  Reconcile();
  for (LONG i = 0; i < 1250; ++i) Changes(u"Mains").changeStates.insert({100 + i, 1, 0});
  ASSERT_EQ(Classify(), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> reads;
  for (const std::string& entry : FirstSideLog())
    if (entry.starts_with("Valves GetRows")) reads.push_back(entry);
  EXPECT_EQ(reads, (std::vector<std::string>{"Valves GetRows 1000", "Valves GetRows 1000", "Valves GetRows 500"}));
  EXPECT_EQ(SetOf(u"Valves", kSetI).size(), 2500u);  // no rows anywhere
}

TEST_F(ReconcileClassificationTest, AChangedEdgeEndingOnAJunctionOfNoMemberClassNamesTheEdge) {
  const LONG end = JunctionIn(kSecond, 999, 1);
  EdgeIn(kSecond, mainsId_, 40, 1, end);
  Reconcile();
  Changes(u"Mains").changeStates.insert({40, 1, 0});
  EXPECT_EQ(Classify(), kReconcileInconsistent);
  EXPECT_THAT(Utf16ToUtf8(PendingError()),
              testing::HasSubstr("Missing Junction Elements for Edge with ClassID = " + std::to_string(mainsId_) +
                                 "  FeatureID = 40"));
}

TEST_F(ReconcileClassificationTest, AnEdgeEndingOnAJunctionWithoutOwnerNamesTheEdge) {
  const LONG end = JunctionIn(kSecond, valvesId_, 8);
  EdgeIn(kSecond, mainsId_, 41, 1, end);
  ASSERT_EQ(SideNetwork<ILogicalNetworkTestControl>(kSecond)->DropElementOwner(end, 1), S_OK);
  Reconcile();
  EXPECT_EQ(Classify(), kReconcileInconsistent);
  EXPECT_THAT(Utf16ToUtf8(PendingError()),
              testing::HasSubstr("Bad Topology for Edge with ClassID = " + std::to_string(mainsId_) + "  FeatureID = 41"));
}

}  // namespace
}  // namespace network_test
