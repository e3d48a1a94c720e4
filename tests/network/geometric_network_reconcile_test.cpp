// The reconcile frame of a geometric network on ReconcileTest's four files: the steps refused
// outside a reconcile, the member classes' own steps, and the features marked as connected to given
// ones in the chosen side's network.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "reconcile_fixture.h"

namespace network_test {
namespace {


class ReconcileFrameTest : public ReconcileTest {
 protected:
  // The entries of the version log that end with `suffix`, without it.
  std::vector<std::string> Entries(const std::string& suffix) {
    std::vector<std::string> found;
    for (const std::string& entry : Log())
      if (entry.size() > suffix.size() && entry.ends_with(suffix)) found.push_back(entry.substr(0, entry.size() - suffix.size()));
    return found;
  }
};

TEST_F(ReconcileFrameTest, StepsOutsideAReconcileAreRefusedAndEndReconcileLeavesNoNetworks) {
  Reconcile();
  LONG valve = 1;
  auto refusedSteps = [&] {
    EXPECT_EQ(Maintenance()->PrepareClasses(), E_UNEXPECTED);
    EXPECT_EQ(Maintenance()->ClassifyChanges(), E_UNEXPECTED);
    EXPECT_EQ(Maintenance()->ReclassifyDeletedJunctions(), E_UNEXPECTED);
    EXPECT_EQ(Maintenance()->CompleteClasses(), E_UNEXPECTED);
    EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, 1, &valve), E_UNEXPECTED);
    EXPECT_EQ(Maintenance()->RebuildElements(), E_UNEXPECTED);
  };
  refusedSteps();
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Maintenance()->PrepareClasses(), S_OK);
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
  refusedSteps();
}

TEST_F(ReconcileFrameTest, BeginReconcileAnswersTheFailureOfAMissingSide) {
  Reconcile();
  VersionWorkspace::Of(versions_.Get()).third = nullptr;
  EXPECT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(Maintenance()->PrepareClasses(), E_UNEXPECTED);
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

TEST_F(ReconcileFrameTest, ClassesArePreparedAndCompletedInMemberOrderUpToTheFirstFailure) {
  Reconcile();
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> members = {"Valves", "Mains", "Hydrants", "Vaults", "Conduits"};
  EXPECT_EQ(Maintenance()->PrepareClasses(), S_OK);
  EXPECT_EQ(Entries(" PrepareReconcile"), members);
  EXPECT_EQ(Maintenance()->CompleteClasses(), S_OK);
  EXPECT_EQ(Entries(" CompleteReconcile"), members);

  Log().clear();
  Changes(u"Mains").failOn = "PrepareReconcile";
  EXPECT_EQ(Maintenance()->PrepareClasses(), sqlite_test::kFakeFailure);
  EXPECT_EQ(Entries(" PrepareReconcile"), (std::vector<std::string>{"Valves", "Mains"}));
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

// ---- MarkConnectedFeatures ----

class MarkConnectedTest : public ReconcileFrameTest {
 protected:
  // The first side's own features around the base: valves 11 to 14, vault 41, main 21 from valve 11
  // to valve 12, main 22 from the vault to valve 11 and conduit 31 through valves 12, 13 and 14.
  void SetUp() override {
    ReconcileFrameTest::SetUp();
    if (HasFatalFailure()) return;
    const LONG a = JunctionIn(kFirst, valvesId_, 11), b = JunctionIn(kFirst, valvesId_, 12);
    const LONG c = JunctionIn(kFirst, valvesId_, 13), d = JunctionIn(kFirst, valvesId_, 14);
    const LONG vault = JunctionIn(kFirst, vaultsId_, 41);
    EdgeIn(kFirst, mainsId_, 21, a, b);
    EdgeIn(kFirst, mainsId_, 22, vault, a);
    EdgeIn(kFirst, conduitsId_, 31, b, c, 1);
    EdgeIn(kFirst, conduitsId_, 31, c, d, 2);
    Reconcile();
  }

  // The features marked since the last call, by class name (classes without marks left out).
  std::map<std::string, std::vector<LONG>> TakeMarks() {
    std::map<std::string, std::vector<LONG>> marks;
    for (const char16_t* name : {u"Valves", u"Mains", u"Hydrants", u"Vaults", u"Conduits"}) {
      auto& marked = Changes(name).marked;
      if (!marked.empty()) marks[Utf16ToUtf8(name)] = marked;
      marked.clear();
    }
    return marks;
  }
};

TEST_F(MarkConnectedTest, MarksByFeatureTypeAndChangeState) {
  struct Case {
    const char* what;
    LONG classId;
    std::vector<LONG> ids;
    std::vector<LONG> changedValves;  // valves in change state 0 of the first side
    std::vector<LONG> changedMains;
    std::map<std::string, std::vector<LONG>> marks;
  };
  const Case cases[] = {
      {"a junction: its edges", valvesId_, {11}, {}, {}, {{"Mains", {21, 22}}}},
      {"its edges even when changed", valvesId_, {11}, {}, {21, 22}, {{"Mains", {21, 22}}}},
      {"a junction without element", valvesId_, {99}, {}, {}, {}},
      {"an edge: both ends", mainsId_, {21}, {}, {}, {{"Valves", {11, 12}}}},
      {"an edge whose from end changed", mainsId_, {21}, {11}, {}, {}},
      {"an edge whose to end changed", mainsId_, {21}, {12}, {}, {{"Valves", {11}}}},
      {"an edge: its ends of any class", mainsId_, {22}, {11}, {}, {{"Vaults", {41}}}},
      {"a complex edge: its chain", conduitsId_, {31}, {}, {}, {{"Valves", {12, 13, 14}}}},
      {"a complex edge: changed junctions left", conduitsId_, {31}, {13}, {}, {{"Valves", {12, 14}}}},
      {"a complex junction: its edges", vaultsId_, {41}, {}, {}, {{"Mains", {22}}}},
      {"no features", valvesId_, {}, {}, {}, {}},
  };
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  for (const Case& test : cases) {
    for (LONG valve : test.changedValves) Changes(u"Valves").changeStates.insert({valve, 0, 0});
    for (LONG main : test.changedMains) Changes(u"Mains").changeStates.insert({main, 0, 0});
    std::vector<LONG> ids = test.ids;
    EXPECT_EQ(Maintenance()->MarkConnectedFeatures(test.classId, LONG(ids.size()), ids.data()), S_OK) << test.what;
    EXPECT_EQ(TakeMarks(), test.marks) << test.what;
    Changes(u"Valves").changeStates.clear();
    Changes(u"Mains").changeStates.clear();
  }
  // The second side's network is the base's: valve 11 has no element there, valve 1 has main 1.
  ASSERT_EQ(Maintenance()->EndReconcile(), S_OK);
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_FALSE), S_OK);
  LONG ids[] = {11, 1};
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, 2, ids), S_OK);
  EXPECT_EQ(TakeMarks(), (std::map<std::string, std::vector<LONG>>{{"Mains", {1}}}));
  // There the change state of side 1 decides.
  Changes(u"Valves").changeStates.insert({1, 1, 0});
  LONG main = 1;
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(mainsId_, 1, &main), S_OK);
  EXPECT_TRUE(TakeMarks().empty());
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

TEST_F(MarkConnectedTest, RefusesBadArgumentsBeforeMarkingAnything) {
  ASSERT_EQ(Maintenance()->BeginReconcile(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  LONG ids[] = {11};
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, -1, ids), E_INVALIDARG);
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, 1, nullptr), E_POINTER);
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(999, 1, ids), kReconcileInconsistent);
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, 0, nullptr), S_OK);
  EXPECT_TRUE(TakeMarks().empty());
  // An edge of a class that is no member at valve 11: refused after the members before it.
  EdgeIn(kFirst, 999, 5, 4, 5);
  EXPECT_EQ(Maintenance()->MarkConnectedFeatures(valvesId_, 1, ids), kReconcileInconsistent);
  EXPECT_EQ(Maintenance()->EndReconcile(), S_OK);
}

}  // namespace
}  // namespace network_test
