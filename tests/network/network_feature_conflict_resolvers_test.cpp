// The network feature conflict resolvers on ReconcileTest's files: class A is a member class of the
// current file's network, class B the same class of the second side's network (each network opened
// over its own version workspace), both made by class ID as a versioning provider makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reconcile_fixture.h"

namespace network_test {
namespace {

class ConflictResolverTest : public ReconcileTest {
 protected:
  void TearDown() override {
    otherNetwork_ = nullptr;
    otherDataset_ = nullptr;
    otherVersions_ = nullptr;
    ReconcileTest::TearDown();
  }

  // Opens the second side's network over a version workspace of its own (class B's network).
  void OpenSecondSide() {
    otherVersions_ = VersionWorkspace::Over(sides_[kSecond].Get(), nullptr, nullptr);
    InterfacePtr<IFeatureDataset> dataset;
    ASSERT_EQ(As<IWorkspaceTableAccess>(sides_[kSecond])->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()),
              S_OK);
    otherDataset_ = VersionFeatureDataset::Over(dataset.Get(), otherVersions_.Get());
    ASSERT_EQ(VersionFeatureDataset::Of(otherDataset_.Get()).OpenNetwork(networkId_, kNetworkName,
                                                                         otherNetwork_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Member `name` of the current network (A) and of the second side's (B).
  InterfacePtr<IGeometryClass> ClassA(const char16_t* name) { return MemberOf(reconciled_.Get(), name); }
  InterfacePtr<IGeometryClass> ClassB(const char16_t* name) { return MemberOf(otherNetwork_.Get(), name); }
  static InterfacePtr<IGeometryClass> MemberOf(IGeometricNetworkAccess* network, const char16_t* name) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(network)->ClassByName(BString(name), member.Reset()), S_OK);
    return member;
  }

  // The log entries of A's version workspace that contain "ResolveRow".
  std::vector<std::string> Resolved() {
    std::vector<std::string> found;
    for (const std::string& entry : Log())
      if (entry.find("ResolveRow") != std::string::npos) found.push_back(entry);
    Log().clear();
    return found;
  }

  InterfacePtr<IWorkspace> otherVersions_;
  InterfacePtr<IDataset> otherDataset_;
  InterfacePtr<IGeometricNetworkAccess> otherNetwork_;
};

TEST_F(ConflictResolverTest, AClassWithoutANetworkOrWithoutChangeSetsIsRefused) {
  Reconcile();
  OpenSecondSide();
  auto plain = CreateTable(u"Plain", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  for (REFCLSID resolverClass :
       {CLSID_SimpleJunctionFeaturesConflictResolver, CLSID_ComplexEdgeFeaturesConflictResolver}) {
    auto resolver = Create<IReconcileConflictResolver>(resolverClass);
    EXPECT_EQ(resolver->ResolveConflicts(plain.Get(), ClassB(u"Valves").Get(), VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(resolver->ResolveConflicts(ClassA(u"Valves").Get(), plain.Get(), VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(resolver->ResolveConflicts(Valves().Get(), ClassB(u"Valves").Get(), VARIANT_TRUE), E_NOINTERFACE);
  }
}

TEST_F(ConflictResolverTest, SimpleJunctionsResolveEachEdgeOnlyBHasThatItsRowSetHolds) {
  // B: mains 5 (valve 2 to valve 3) and 6 (valve 2 to valve 1) besides base main 1 at valve 2.
  EdgeIn(kSecond, mainsId_, 5, 2, 3);
  EdgeIn(kSecond, mainsId_, 6, 2, 1);
  Reconcile();
  OpenSecondSide();
  Changes(u"Valves").Fill(kConflicts, {2, 3});
  Changes(u"Mains").ReconcileSet('C')->Add(1);
  Changes(u"Mains").ReconcileSet('C')->Add(5);
  Changes(u"Mains").ReconcileSet('D')->Add(6);
  auto resolver = Create<IReconcileConflictResolver>(CLSID_SimpleJunctionFeaturesConflictResolver);
  auto a = ClassA(u"Valves"), b = ClassB(u"Valves");
  // At valve 2, main 1 is in A too and main 6 is not in RowSetC: main 5 is resolved; at valve 3 it
  // is resolved once more.
  EXPECT_EQ(resolver->ResolveConflicts(a.Get(), b.Get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Resolved(), (std::vector<std::string>{"Mains ResolveRow 5 0", "Mains ResolveRow 5 0"}));
  // A second call on the same resolver starts from nothing: the flag picks RowSetD now.
  EXPECT_EQ(resolver->ResolveConflicts(a.Get(), b.Get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Resolved(), (std::vector<std::string>{"Mains ResolveRow 6 -1"}));
  // ResolveRow's failure ends the call.
  Changes(u"Mains").failOn = "ResolveRow 5 0";
  EXPECT_EQ(resolver->ResolveConflicts(a.Get(), b.Get(), VARIANT_FALSE), sqlite_test::kFakeFailure);
  EXPECT_EQ(Resolved(), std::vector<std::string>{"Mains ResolveRow 5 0"});
}

TEST_F(ConflictResolverTest, SimpleJunctionsWhoseShapesDifferAreSkipped) {
  EdgeIn(kSecond, mainsId_, 5, 2, 3);
  {
    EditSide editing(sides_[kSecond].Get());
    InterfacePtr<IGeometryClass> valves;
    ASSERT_EQ(As<IWorkspaceTableAccess>(sides_[kSecond])->OpenFeatureClass(BString(kJunctionClassName), valves.Reset()),
              S_OK);
    InterfacePtr<IFeatureRow> row;
    ASSERT_EQ(valves->GetFeature(2, row.Reset()), S_OK);
    ASSERT_EQ(row->SetShape(sqlite_test::Point(10, 1).Get()), S_OK);
    ASSERT_EQ(row->Store(), S_OK);
  }
  Reconcile();
  OpenSecondSide();
  Changes(u"Valves").Fill(kConflicts, {2});
  Changes(u"Mains").ReconcileSet('C')->Add(5);
  auto resolver = Create<IReconcileConflictResolver>(CLSID_SimpleJunctionFeaturesConflictResolver);
  EXPECT_EQ(resolver->ResolveConflicts(ClassA(u"Valves").Get(), ClassB(u"Valves").Get(), VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Resolved().empty());
}

// Conduit 31 runs through valve 1, valve 4, vault 41 and valve 3 in B; each test gives it its chain
// in A. Valve 4 has a row in A; its junction is reconnected only when A lacks it and its class's
// first row set holds it.
class ComplexEdgeResolverTest : public ConflictResolverTest {
 protected:
  void SetUp() override {
    ConflictResolverTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    ASSERT_EQ(AddFeature(Valves().Get(), sqlite_test::Point(5, 5).Get()), 4);
    StopEditing(true);
    valve_ = 4;
    const LONG side13 = JunctionIn(kSecond, valvesId_, valve_);
    const LONG vault = JunctionIn(kSecond, vaultsId_, 41);
    EdgeIn(kSecond, conduitsId_, 31, 1, side13, 1);
    EdgeIn(kSecond, conduitsId_, 31, side13, vault, 2);
    EdgeIn(kSecond, conduitsId_, 31, vault, 3, 3);
    Reconcile();
    OpenSecondSide();
    Changes(u"Conduits").Fill(kConflicts, {31});
    featureDoubles_.UseRealJunctions();  // valve rows are read as real simple junctions now
  }
  HRESULT Resolve(VARIANT_BOOL flag) {
    auto resolver = Create<IReconcileConflictResolver>(CLSID_ComplexEdgeFeaturesConflictResolver);
    return resolver->ResolveConflicts(ClassA(u"Conduits").Get(), ClassB(u"Conduits").Get(), flag);
  }
  LONG valve_ = 0;
};

TEST_F(ComplexEdgeResolverTest, AJunctionOnlyBHasIsReconnectedWhenItsRowSetHoldsIt) {
  AddEdge(conduitsId_, 31, 1, 3, 1);  // A's chain: valve 1, valve 3
  // Not in the row set of the flag (RowSetB for FALSE): nothing is reconnected; the vault is no
  // member of the resolver's classes.
  Changes(u"Valves").Fill(kSetA, {valve_});
  EXPECT_EQ(Resolve(VARIANT_FALSE), S_OK);
  // In RowSetA with the flag set: the valve's Connect is called. Its junction has no element in A,
  // so Connect answers that, and the call ends with it.
  EXPECT_EQ(Resolve(VARIANT_TRUE), HRESULT(0x8004170d));
}

TEST_F(ComplexEdgeResolverTest, AJunctionBothHaveIsNotReconnected) {
  const LONG own = AddJunction(valvesId_, valve_);
  AddEdge(conduitsId_, 31, 1, own, 1);  // A's chain: valve 1, valve 4, valve 3
  AddEdge(conduitsId_, 31, own, 3, 2);
  Changes(u"Valves").Fill(kSetA, {valve_});
  EXPECT_EQ(Resolve(VARIANT_TRUE), S_OK);
}

}  // namespace
}  // namespace network_test
