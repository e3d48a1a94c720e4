// The topology as a dataset on a real file: deletion end to end (records, metadata row, tables,
// rules, the members let go, the deleted flag) read back by a plain connection, deletion inside a
// caller's transaction and past a member class that cannot be opened, the deleted marks, renaming
// (its checks, the stored names, the feature dataset's list, a second workspace), the versioning
// state over members and tables, and the reset of the topology graph.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"
#include "topology_fixture.h"
#include "topology_graph_double.h"

namespace topology_test {
namespace {

// The interface ID the thread's pending error was reported with.
GUID ReportedInterface() {
  InterfacePtr<IErrorInfo> info;
  GUID reported{};
  // GetErrorInfo hands over the thread's error object and clears it, so one error can be asked
  // about once. With nothing pending it answers S_FALSE and the all-zero GUID stays, which fails
  // the comparison with the interface IDs the tests expect.
  if (GetErrorInfo(0, info.Reset()) == S_OK && info) info->GetGUID(&reported);
  return reported;
}

// Starts each test with Land_Topology in the dataset and its ID read, but without member classes;
// a test that needs members or rules adds them.
class TopologyDatasetTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // asked for here before anything is built on the dataset.
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(u"Land_Topology");
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
  }

  void AddBothClasses() {
    for (const char16_t* name : {u"Parcels", u"Blocks"}) {
      ASSERT_EQ(topology_->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    }
  }

  // A rule "Parcels must not overlap Blocks" added through the topology.
  void AddRule() {
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    ASSERT_EQ(rule->SetTopologyRuleType(4), S_OK);
    ASSERT_EQ(rule->SetOriginClassID(parcelsId_), S_OK);
    ASSERT_EQ(rule->SetAllOriginSubtypes(VARIANT_TRUE), S_OK);
    ASSERT_EQ(rule->SetDestinationClassID(blocksId_), S_OK);
    ASSERT_EQ(rule->SetAllDestinationSubtypes(VARIANT_TRUE), S_OK);
    ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The row is planted by plain SQL. The name is pasted between quotes, so it must hold no single
  // quote itself.
  void StoreMetadataRow(const char16_t* name) {
    const std::u16string sql =
        u"INSERT INTO GDB_UserMetadata (Name, DatasetType, Xml) VALUES ('" + std::u16string(name) + u"', 8, X'00')";
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }

  std::string Count(const std::string& from) { return FileRows("SELECT COUNT(*) FROM " + from)[0]; }

  // The number of stored tables and class records named after the topology's ID.
  std::string TopologyTables() {
    // An underscore matches any one character in LIKE, so both are escaped. With ID 1 the pattern
    // fits T_1_ and what follows it, but not T_12_, whose second underscore stands one place
    // later; without the escapes T_12_ would fit as well.
    const std::string pattern = "'T\\_" + std::to_string(topologyId_) + "\\_%' ESCAPE '\\'";
    return Count("sqlite_master WHERE type = 'table' AND name LIKE " + pattern) + "/" +
           Count("GDB_ObjectClasses WHERE Name LIKE " + pattern);
  }

  std::vector<std::string> TopologyNames() { return FileRows("SELECT Name FROM GDB_Topologies ORDER BY Name"); }
};

// A feature dataset without a spatial reference has no domain for a topology: the creation is
// refused with a message saying why, and nothing is stored.
using TopologyWithoutReferenceTest = TopologyTest;

TEST_F(TopologyWithoutReferenceTest, ADatasetWithoutASpatialReferenceRefusesATopologyAndSaysWhy) {
  // The null reference is the condition under test. This fixture makes no topology in SetUp, so
  // the count of stored topologies at the end must be zero, not one.
  CreateFeatureDataset(u"Bare", nullptr);
  auto bare = OpenDataset(u"Bare");
  ASSERT_TRUE(bare);
  SetErrorInfo(0, nullptr);
  InterfacePtr<ITopologyDataset> topology;
  EXPECT_EQ(As<IDatasetTopologies>(bare)->CreateTopologyInDataset(BString(u"Bare_Topology"), 0.01, 100, nullptr,
                                                                  topology.Reset()),
            E_FAIL);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("no spatial reference"), std::string::npos) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(topology);
  EXPECT_EQ(FileRows("SELECT COUNT(*) FROM GDB_Topologies")[0], "0");
}

TEST_F(TopologyDatasetTest, DeleteRemovesRecordsMetadataTablesAndRulesAndLetsTheMembersGo) {
  AddBothClasses();
  AddRule();
  StoreMetadataRow(u"Land_Topology");
  // Taken before the deletion, so that 0/0 afterwards shows tables and class records going away
  // and not that there were none.
  ASSERT_EQ(TopologyTables(), "4/4");
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(As<IDataset>(topology_)->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);

  ASSERT_EQ(As<IDataset>(topology_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL deleted = VARIANT_FALSE;
  ASSERT_EQ(As<IDeletableDataset>(topology_)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{});
  EXPECT_EQ(Count("GDB_TopoClasses"), "0");
  // Both class rows must still be there with the GraphID emptied: letting a member go clears its
  // link to the topology and does not remove the class.
  EXPECT_EQ(FileRows("SELECT GraphID FROM GDB_FeatureClasses WHERE ObjectClassID IN (" + std::to_string(parcelsId_) +
                     ", " + std::to_string(blocksId_) + ")"),
            (std::vector<std::string>{"NULL", "NULL"}));
  EXPECT_EQ(Count("GDB_TopoRules"), "0");
  EXPECT_EQ(Count("GDB_ValidRules WHERE RuleType = 6"), "0");
  EXPECT_EQ(Count("GDB_UserMetadata WHERE DatasetType = 8"), "0");
  EXPECT_EQ(TopologyTables(), "0/0");
  // The members are no longer the topology's: a class of a topology refuses deletion.
  EXPECT_EQ(As<IDataset>(MemberClass(u"Blocks"))->Delete(), S_OK) << Utf16ToUtf8(PendingError());

  // Every deletion step refuses to run again.
  EXPECT_EQ(As<IDataset>(topology_)->Delete(), kObjectDeleted);
  EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDataset));
  EXPECT_EQ(As<IDeletableDataset>(topology_)->DeleteClassRecords(), kObjectDeleted);
  EXPECT_EQ(As<IDeletableDataset>(topology_)->DropDataset(), kObjectDeleted);
  EXPECT_EQ(As<IDeletableDataset>(topology_)->MarkDeleted(), kObjectDeleted);
  // And so does a rename, writing nothing.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(As<IDataset>(topology_)->Rename(BString(u"Land_Renamed")), kObjectDeleted);
  EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDataset));
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{});
  EXPECT_EQ(Count("GDB_UserMetadata WHERE DatasetType = 8"), "0");

  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_TRUE(dataset_);
  InterfacePtr<ITopologyDataset> reopened;
  EXPECT_FALSE(SUCCEEDED(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(u"Land_Topology"),
                                                                              reopened.Reset())));
  SetErrorInfo(0, nullptr);
}

// The members of a topology opened as members write only in an edit session; once the topology is
// deleted, they write outside one in the same workspace, as a fresh workspace's classes do.
TEST_F(TopologyDatasetTest, TheFormerMembersOfADeletedTopologyWriteOutsideAnEditSession) {
  AddBothClasses();
  ReopenTopology(u"Land_Topology");
  auto parcels = MemberClass(u"Parcels");
  // True takes both the class's own answer and a real write; a false result means that at least
  // one of them was refused. The query itself must succeed either way.
  const auto writesOutsideSession = [](IGeometryClass* featureClass) {
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(As<IClassBehaviourFlagsEx>(featureClass)->CanWriteOutsideEditSession(&can), S_OK);
    InterfacePtr<IFeatureRow> feature;
    const HRESULT created = featureClass->CreateFeature(feature.Reset());
    // The comma drops the answer of SetShape and keeps that of Store. When no feature came back,
    // the creation's code takes its place, so a refusal at either point makes the result false.
    const HRESULT stored = feature ? (feature->SetShape(Rectangle(1, 1, 2, 2).Get()), feature->Store()) : created;
    return can == VARIANT_TRUE && stored == S_OK;
  };
  EXPECT_FALSE(writesOutsideSession(parcels.Get()));
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(As<IDataset>(topology_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  // Starts as true so that false has to come from the call. The class object was opened before the
  // deletion, so its state has to change in place.
  VARIANT_BOOL member = VARIANT_TRUE;
  ASSERT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
  EXPECT_EQ(member, VARIANT_FALSE);
  EXPECT_TRUE(writesOutsideSession(parcels.Get())) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(writesOutsideSession(MemberClass(u"Blocks").Get())) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  dataset_ = OpenDataset(kDatasetName);
  EXPECT_TRUE(writesOutsideSession(MemberClass(u"Parcels").Get())) << Utf16ToUtf8(PendingError());
}

TEST_F(TopologyDatasetTest, DeleteInsideACallersTransactionNeitherCommitsNorAbortsIt) {
  AddBothClasses();
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(As<IDataset>(topology_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(transactions->IsInTransaction(&open), S_OK);
  // Still being in the transaction rules out both a commit and an abort by Delete. The rows are
  // read after the commit, because a second connection does not see uncommitted changes.
  EXPECT_EQ(open, VARIANT_TRUE);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{});
  EXPECT_EQ(Count("GDB_TopoClasses"), "0");
}

TEST_F(TopologyDatasetTest, AMemberClassThatCannotBeOpenedKeepsItsRowWhenTheTopologyGoes) {
  AddBothClasses();
  // The test makes no class with ID 999, so this row plays the member that cannot be opened. The
  // topology is then opened again to read its members from the rows.
  ASSERT_EQ(Execute((u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID, Weight, XYRank, ZRank, EventsOnAnalyze) "
                     u"VALUES (999, " + Wide(std::to_string(topologyId_)) + u", 5, 1, 1, 0)").c_str()),
            S_OK);
  ReopenTopology(u"Land_Topology");
  ASSERT_EQ(As<IDataset>(topology_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  // The member that cannot be opened does not stop the deletion: the rows of Parcels and Blocks
  // go, and 999 alone is left.
  EXPECT_EQ(FileRows("SELECT ClassID FROM GDB_TopoClasses"), std::vector<std::string>{"999"});
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{});
  EXPECT_EQ(TopologyTables(), "0/0");
}

TEST_F(TopologyDatasetTest, MarkDeletedOnceThenRefusedAndDeleteTouchesNothing) {
  auto deletable = As<IDeletableDataset>(topology_);
  // Marking changes the object's state and leaves the file alone: the name is still stored at the
  // end, even after the refused Delete.
  ASSERT_EQ(deletable->MarkDeleted(), S_OK);
  EXPECT_EQ(deletable->MarkDeleted(), kObjectDeleted);
  EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDataset));
  VARIANT_BOOL deleted = 0;
  ASSERT_EQ(deletable->IsDeleted(&deleted), S_OK);
  // The mark is answered as 1 here, while after a full Delete the deletion test expects
  // VARIANT_TRUE, which is -1. A test for nonzero holds for both.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(As<IDataset>(topology_)->Delete(), kObjectDeleted);
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{"Land_Topology"});
}

TEST_F(TopologyDatasetTest, RenameRefusesBadNamesOtherOwnersAndExistingTopologiesWithoutWriting) {
  ASSERT_TRUE(CreateTopology(u"Other_Topology"));
  StoreMetadataRow(u"Land_Topology");
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  // The second name differs from the first in letter case alone, so names clash without regard to
  // case. The third holds a space, and in the fourth the part before the dot is read as an owner
  // other than the current one.
  const Case cases[] = {{u"Other_Topology", kDatasetExists},
                        {u"OTHER_TOPOLOGY", kDatasetExists},
                        {u"bad name", kInvalidTopologyName},
                        {u"someone.Land_Renamed", kNotOwner}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(As<IDataset>(topology_)->Rename(BString(c.name)), c.expected);
    EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDataset));
  }
  EXPECT_EQ(As<IDataset>(topology_)->Rename(nullptr), E_INVALIDARG);
  // After the refusals both stored names and the metadata row are as before, so a rename must be
  // checked in full ahead of its first write.
  EXPECT_EQ(TopologyNames(), (std::vector<std::string>{"Land_Topology", "Other_Topology"}));
  EXPECT_EQ(FileRows("SELECT Name FROM GDB_UserMetadata WHERE DatasetType = 8"),
            std::vector<std::string>{"Land_Topology"});
}

TEST_F(TopologyDatasetTest, RenameStoresTheNewNameUpdatesTheDatasetAndKeepsTheTables) {
  AddBothClasses();
  StoreMetadataRow(u"Land_Topology");
  const char16_t* renamed = u"Land_Renamed";
  ASSERT_EQ(As<IDataset>(topology_)->Rename(BString(renamed)), S_OK) << Utf16ToUtf8(PendingError());
  BString name;
  ASSERT_EQ(As<IDataset>(topology_)->Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), renamed);
  EXPECT_EQ(TopologyNames(), std::vector<std::string>{"Land_Renamed"});
  EXPECT_EQ(FileRows("SELECT Name FROM GDB_UserMetadata WHERE DatasetType = 8"),
            std::vector<std::string>{"Land_Renamed"});
  // The tables carry the topology's ID in their names and not its name, so a rename leaves them
  // alone.
  EXPECT_EQ(TopologyTables(), "4/4");
  InterfacePtr<ITopologyDataset> listed;
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(renamed), listed.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  // COM promises a stable pointer for IUnknown alone, so identity is compared through it. The
  // dataset's list must lead to the same object, not to a second one.
  EXPECT_EQ(As<IUnknown>(listed).Get(), As<IUnknown>(topology_).Get());

  ReopenTopology(renamed);
  LONG members = 0;
  ASSERT_EQ(As<IClassContainer>(topology_)->ClassCount(&members), S_OK);
  EXPECT_EQ(members, 2);
}

TEST_F(TopologyDatasetTest, VersioningStateStopsAtAMemberThatCannotBeVersioned) {
  AddBothClasses();
  // The provider's simple feature classes take no part in versioning: the first member refuses
  // both the registration and the question, whatever the value.
  auto lifecycle = As<IDatasetLifecycle>(topology_);
  for (const VARIANT_BOOL value : {VARIANT_FALSE, VARIANT_TRUE}) {
    EXPECT_EQ(lifecycle->RegisterAsVersioned(value), kCannotRegisterAsVersioned);
    EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDatasetLifecycle));
  }
  VARIANT_BOOL versioned = VARIANT_FALSE;
  EXPECT_EQ(lifecycle->IsVersioned(&versioned), kCannotRegisterAsVersioned);
  EXPECT_TRUE(IsEqualGUID(ReportedInterface(), IID_IDatasetLifecycle));
  // The null pointer is refused before the members are asked, otherwise the answer would be the
  // members' code.
  EXPECT_EQ(lifecycle->IsVersioned(nullptr), E_POINTER);
}

TEST(TopologyGraphResetTest, ClearsTheGraphWhenIdleAndPassesItsAnswerOn) {
  {
    // The double is declared first so that it outlives the topology, as locals are destroyed in
    // reverse order.
    TopologyGraphDouble graph;
    LinkedTopology topology;
    EXPECT_EQ(topology->ResetTopologyGraph(), S_OK);
    graph.Log().failClearIfIdle = true;
    EXPECT_EQ(topology->ResetTopologyGraph(), E_FAIL);
    // One ClearIfIdle for each reset and nothing after the failing one: the reset does not fall
    // back on Clear, as RefreshTopologyGraph does when ClearIfIdle fails.
    EXPECT_EQ(graph.Log().calls, (std::vector<std::string>{"ClearIfIdle 0", "ClearIfIdle 0"}));
  }
  LinkedTopology withoutGraph;
  EXPECT_EQ(withoutGraph->ResetTopologyGraph(), S_OK);
}

}  // namespace
}  // namespace topology_test
