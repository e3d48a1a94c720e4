// The topology's part in a version reconcile, over four geodatabase files standing for the base,
// source, prior and current versions (copies of one file, then edited apart) behind the doubles of
// topology_version_doubles.h, which stand for a workspace provider's versioning: the related
// topologies opened and released, the member hooks, the changed member rows fetched in batches and
// marked dirty, the error difference sets sifted by exceptions and the prior version and handed
// over in order, failures returned, and missing interfaces refused.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "interfaces/rules.h"
#include "interfaces/topology_features.h"
#include "test_support/ref_count.h"
#include "topology_fixture.h"
#include "topology_version_doubles.h"

namespace topology_test {
namespace reconcile_test {

using topology_reconcile_test::kFakeFailure;
using topology_reconcile_test::VersionClass;
using topology_reconcile_test::VersionLog;
using topology_reconcile_test::VersionWorkspace;

constexpr const char16_t* kTopologyName = u"Land_Topology";
constexpr const char16_t* kErrors = u"T_1_PolyErrors";

// The square of place `k`: where feature or error k lies.
InterfacePtr<IImportedGeometry> Place(int k) { return Rectangle(k * 100, 0, k * 100 + 10, 10); }

class TopologyReconcileTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    // Parcels 1 to 4 at places 1 to 4; polygon errors 1 to 5 at places 10 to 14.
    for (int k = 1; k <= 4; ++k) StoreFeature(MemberClass(u"Parcels").Get(), Place(k).Get());
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
    ASSERT_EQ(topologyId_, 1);  // the table names below
    for (const char16_t* name : {u"Parcels", u"Blocks"})
      ASSERT_EQ(topology_->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    for (const LONG type : {1, 3}) {  // rules of a type that makes its errors dirty and of one that does not
      auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
      ASSERT_EQ(rule->SetTopologyRuleType(type), S_OK);
      ASSERT_EQ(rule->SetOriginClassID(parcelsId_), S_OK);
      ASSERT_EQ(rule->SetAllOriginSubtypes(VARIANT_TRUE), S_OK);
      ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(As<IValidationRule>(rule)->ID(&ruleIds_[type]), S_OK);
    }
    const LONG ruleTypes[] = {1, 3, 1, 1, 1};
    for (int k = 0; k < 5; ++k) InsertError(ErrorTable(workspace_.Get()).Get(), ruleTypes[k], 10 + k);
    ASSERT_EQ(Execute(u"DELETE FROM T_1_DirtyAreas"), S_OK);
    topology_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    for (const char* version : {"base", "source", "prior"})
      std::filesystem::copy_file(folder_.path() + "/test.geodatabase", folder_.path() + "/" + version + ".geodatabase");
    EditVersions();
    OpenVersions();
  }

  void TearDown() override {
    if (current_) As<ITopologyReconcile>(current_)->EndReconcile();
    current_ = nullptr;
    versions_.clear();
    TopologyTest::TearDown();
  }

  // Errors 1 and 3 to 5 are of rule type 1, error 2 of rule type 3. The source removes errors 1 and
  // 2, makes 3 an exception, changes 4 and 5 and adds 6 (an exception, at place 15) and 7 (at place
  // 16); the prior version removes error 5.
  void EditVersions() {
    auto source = Open(Wide(folder_.path()) + u"/source.geodatabase");
    for (const char16_t* sql :
         {u"DELETE FROM T_1_PolyErrors WHERE ObjectID IN (1, 2)", u"UPDATE T_1_PolyErrors SET IsException = 1 WHERE ObjectID = 3",
          u"UPDATE T_1_PolyErrors SET DestID = 99 WHERE ObjectID IN (4, 5)"})
      ASSERT_EQ(source->ExecuteSQL(BString(sql)), S_OK) << Utf16ToUtf8(PendingError());
    InsertError(ErrorTable(source.Get()).Get(), 1, 15);
    InsertError(ErrorTable(source.Get()).Get(), 1, 16);
    ASSERT_EQ(source->ExecuteSQL(BString(u"UPDATE T_1_PolyErrors SET IsException = 1 WHERE ObjectID = 6")), S_OK);
    auto prior = Open(Wide(folder_.path()) + u"/prior.geodatabase");
    ASSERT_EQ(prior->ExecuteSQL(BString(u"DELETE FROM T_1_PolyErrors WHERE ObjectID = 5")), S_OK);
  }

  // The four versions behind their doubles, and the current version's topology.
  void OpenVersions() {
    for (const char* version : {"base", "source", "prior"})
      versions_.push_back(VersionWorkspace::Over(
          Open(Wide(folder_.path()) + u"/" + Wide(version) + u".geodatabase").Get(), version, log_));
    versions_.push_back(VersionWorkspace::Over(Open(path_).Get(), "current", log_));
    auto& current = VersionWorkspace::Of(versions_[3].Get());
    current.base = versions_[0];
    current.source = versions_[1];
    current.prior = versions_[2];
    ASSERT_EQ(As<IDatasetTopologies>(&current.Dataset(kDatasetName))->GetTopologyByName(BString(kTopologyName),
                                                                                         current_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    log_->entries.clear();
  }

  InterfacePtr<IRowTable> ErrorTable(IWorkspace* workspace) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()), S_OK);
    InterfacePtr<IGeometryClass> errors;
    EXPECT_EQ(As<IUnfilteredClassLookup>(dataset)->UnfilteredClassByName(BString(kErrors), errors.Reset()), S_OK);
    return As<IRowTable>(errors);
  }
  void InsertError(IRowTable* errors, LONG ruleType, int place) {
    InsertErrorRow(errors, ruleIds_[ruleType], ruleType, parcelsId_, 1, -1, -1, Place(place).Get());
  }

  VersionWorkspace& Version(int i) { return VersionWorkspace::Of(versions_[i].Get()); }
  VersionClass& ClassOf(int version, const char16_t* name) { return Version(version).Dataset(kDatasetName).Class(name); }
  ITopologyReconcile* Reconcile() { return As<ITopologyReconcile>(current_).Get(); }

  // Whether the current topology has a dirty area at place `k`.
  bool Dirty(int k) {
    InterfacePtr<IPolygonShape> area;
    EXPECT_EQ(current_->DirtyAreaWithin(Place(k).Get(), area.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL empty = VARIANT_TRUE;
    EXPECT_EQ(As<IImportedGeometry>(area)->IsEmpty(&empty), S_OK);
    return empty == VARIANT_FALSE;
  }
  // The log entries that start with `prefix`.
  std::vector<std::string> Entries(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : log_->entries)
      if (entry.starts_with(prefix)) found.push_back(entry);
    return found;
  }

  std::map<LONG, LONG> ruleIds_;  // by rule type
  std::shared_ptr<VersionLog> log_ = std::make_shared<VersionLog>();
  std::vector<InterfacePtr<IWorkspace>> versions_;  // base, source, prior, current
  InterfacePtr<ITopologyDataset> current_;
};

// Base, source and prior are the first, second and third related versions; each version's
// topology is held from BeginReconcile to EndReconcile (on its dataset's count).
TEST_F(TopologyReconcileTest, OpensTheRelatedTopologiesInOrderAndReleasesThem) {
  IUnknown* datasets[4];
  ULONG before[4];
  for (int i = 0; i < 4; ++i) {
    datasets[i] = As<IFeatureDataset>(&Version(i).Dataset(kDatasetName)).Get();
    before[i] = test_support::RefCount(datasets[i]);
  }
  log_->entries.clear();
  ASSERT_EQ(Reconcile()->BeginReconcile(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(log_->entries, (std::vector<std::string>{"current prior", "prior topology Land_Topology", "current source",
                                                     "source topology Land_Topology", "current base",
                                                     "base topology Land_Topology", "current topology Land_Topology"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(test_support::RefCount(datasets[i]), before[i] + 1) << i;
  EXPECT_EQ(Reconcile()->EndReconcile(), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(test_support::RefCount(datasets[i]), before[i]) << i;
  EXPECT_EQ(Reconcile()->ReservedReconcileStep(), S_OK);
  EXPECT_EQ(Reconcile()->ReservedReconcileCall(nullptr, nullptr, nullptr), S_OK);
}

// A failing version stops the opening; the topologies opened before it stay held until the end.
TEST_F(TopologyReconcileTest, BeginReturnsTheFirstFailureAndKeepsWhatItOpened) {
  auto prior = As<IFeatureDataset>(&Version(2).Dataset(kDatasetName));
  auto base = As<IFeatureDataset>(&Version(0).Dataset(kDatasetName));
  const ULONG priorBefore = test_support::RefCount(prior.Get());
  const ULONG baseBefore = test_support::RefCount(base.Get());
  log_->failOn = "current base";
  EXPECT_EQ(Reconcile()->BeginReconcile(), kFakeFailure);
  EXPECT_EQ(test_support::RefCount(prior.Get()), priorBefore + 1);
  EXPECT_EQ(test_support::RefCount(base.Get()), baseBefore);
  EXPECT_EQ(Reconcile()->EndReconcile(), S_OK);
  EXPECT_EQ(test_support::RefCount(prior.Get()), priorBefore);
}

// The hooks go to every member class in member order and stop at the first failure.
TEST_F(TopologyReconcileTest, MemberHooksCallEachMemberInOrder) {
  EXPECT_EQ(Reconcile()->CallFirstMemberHook(), S_OK);
  EXPECT_EQ(Reconcile()->CallSecondMemberHook(), S_OK);
  EXPECT_EQ(log_->entries, (std::vector<std::string>{"current Parcels PrepareReconcile", "current Blocks PrepareReconcile",
                                                     "current Parcels CompleteReconcile",
                                                     "current Blocks CompleteReconcile"}));
  log_->entries.clear();
  log_->failOn = "current Parcels CompleteReconcile";
  EXPECT_EQ(Reconcile()->CallSecondMemberHook(), kFakeFailure);
  EXPECT_EQ(log_->entries, std::vector<std::string>{"current Parcels CompleteReconcile"});
}

// The member rows of the current classes' sets are read from the source (first and second sets)
// and the prior version (second and third), at most 1000 IDs at a time, and marked dirty; a row
// without a shape marks nothing, an empty set fetches nothing.
TEST_F(TopologyReconcileTest, ChangedMemberRowsAreFetchedInBatchesAndMarkedDirty) {
  ASSERT_EQ(versions_[1]->ExecuteSQL(BString(u"UPDATE Parcels SET SHAPE = NULL WHERE OBJECTID = 4")), S_OK)
      << Utf16ToUtf8(PendingError());
  auto& parcels = ClassOf(3, u"Parcels");
  parcels.Fill(0, {1, 4});
  for (LONG id = 1000; id < 3500; ++id) parcels.Set(0)->Add(id);  // rows no version has
  parcels.Fill(1, {2});
  parcels.Fill(2, {3});
  ASSERT_EQ(Reconcile()->BeginReconcile(), S_OK);
  ASSERT_EQ(Reconcile()->Reconcile(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Entries("source Parcels"),
            (std::vector<std::string>{"source Parcels GetRows 1000", "source Parcels GetRows 1000",
                                      "source Parcels GetRows 502", "source Parcels GetRows 1"}));
  EXPECT_EQ(Entries("prior Parcels"), (std::vector<std::string>{"prior Parcels GetRows 1", "prior Parcels GetRows 1"}));
  EXPECT_TRUE(Entries("source Blocks").empty() && Entries("prior Blocks").empty());  // empty sets: no fetch
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Dirty(k)) << k;
  EXPECT_FALSE(Dirty(4));
}

// Per kind, the source's differences against the base (kinds 0, 2, 1, read by object ID) go to
// the current error table's setters in that order; exceptions and the prior version sift them
// before the workspace gets them with the caller's argument; the prior's rows of the third set
// are marked by rule type.
TEST_F(TopologyReconcileTest, ErrorDifferenceSetsAreSiftedAndHandedOverInOrder) {
  ASSERT_EQ(Reconcile()->BeginReconcile(), S_OK);
  auto argument = Create<IObjectIdSet>(CLSID_FIDSet);
  ASSERT_EQ(Reconcile()->Reconcile(argument.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Entries("source T_1_PolyErrors Differences"),
            (std::vector<std::string>{"source T_1_PolyErrors Differences 0 ObjectID",
                                      "source T_1_PolyErrors Differences 2 ObjectID",
                                      "source T_1_PolyErrors Differences 1 ObjectID"}));
  EXPECT_EQ(Entries("current T_1_PolyErrors Kind"),
            (std::vector<std::string>{"current T_1_PolyErrors Kind0 6 7", "current T_1_PolyErrors Kind2 3 4 5",
                                      "current T_1_PolyErrors Kind1 1 2"}));
  // Kept: the exception 6; 3 and 4, which the prior version has; 1 and 2, which the source lost.
  EXPECT_EQ(Entries("current Apply"),
            (std::vector<std::string>{"current Apply T_1_PointErrors | | |", "current Apply T_1_LineErrors | | |",
                                      "current Apply T_1_PolyErrors | 6 | 3 4 | 1 2"}));
  EXPECT_EQ(Version(3).lastArgument, argument.Get());
  // Dirty: error 1 of the prior version (rule type 1, lost by the source), the exception 3 and the
  // new exception 6. Clean: error 2 (rule type 3), 4 (no exception), 5 (not in the prior version),
  // the new ordinary error 7.
  const std::vector<std::pair<int, bool>> places = {{10, true},  {11, false}, {12, true}, {13, false},
                                                    {14, false}, {15, true},  {16, false}};
  for (const auto& [place, dirty] : places) EXPECT_EQ(Dirty(place), dirty) << place;
}

// Reconcile needs the opened topologies; a failing outside call stops it (the kinds before it
// stay handed over).
TEST_F(TopologyReconcileTest, ReconcileReturnsFailures) {
  EXPECT_EQ(Reconcile()->Reconcile(nullptr), E_FAIL);
  ASSERT_EQ(Reconcile()->BeginReconcile(), S_OK);
  log_->failOn = "source T_1_LineErrors Differences 2 ObjectID";
  EXPECT_EQ(Reconcile()->Reconcile(nullptr), kFakeFailure);
  EXPECT_EQ(Entries("current Apply"), std::vector<std::string>{"current Apply T_1_PointErrors | | |"});
}

// A workspace without the versioning interfaces, member classes and error tables without theirs.
TEST_F(TopologyReconcileTest, MissingInterfacesAreRefused) {
  {  // the topology of the file's own workspace: no related versions
    auto workspace = Open(path_);
    InterfacePtr<IFeatureDataset> dataset;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()), S_OK);
    InterfacePtr<ITopologyDataset> plain;
    ASSERT_EQ(As<IDatasetTopologies>(dataset)->GetTopologyByName(BString(kTopologyName), plain.Reset()), S_OK);
    EXPECT_EQ(As<ITopologyReconcile>(plain)->BeginReconcile(), E_NOINTERFACE);
  }
  ASSERT_EQ(Reconcile()->BeginReconcile(), S_OK);
  ClassOf(1, u"T_1_PointErrors").hidesVersioning = true;
  EXPECT_EQ(Reconcile()->Reconcile(nullptr), E_FAIL);
  EXPECT_TRUE(Entries("current Apply").empty());
  ClassOf(3, u"Parcels").hidesVersioning = true;
  EXPECT_EQ(Reconcile()->CallFirstMemberHook(), E_NOINTERFACE);
  EXPECT_EQ(Reconcile()->Reconcile(nullptr), E_NOINTERFACE);
}

}  // namespace reconcile_test
}  // namespace topology_test
