// A topology's settings and parts on a real file: the settings written into its GDB_Topologies row
// and read back by a second workspace, the registry's error limit kept apart from the stored count,
// the cluster tolerance against the engine's bounds for the members' extent, the graph it drives, the
// members' settings read again from their rows, and a dataset with its topology freed.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "dirty_area_manager_double.h"
#include "geometry/parts.h"
#include "ole/error_info.h"
#include "topoengine/mbr_tolerance.h"
#include "topology_fixture.h"
#include "topology_graph_double.h"
#include "wendle/reg_key.h"

namespace topology_test {
namespace {

constexpr LPCWSTR kTopologyKey = u"Software\\VORN\\Geodatabase\\Topology";

// The registry value "MaxGeneratedErrorCount" set for the holder's lifetime.
class RegistryErrorLimit {
 public:
  // Create opens the key if it exists and makes it if not. EXPECT is used because a failed ASSERT
  // returns from its function, which a constructor does not allow.
  explicit RegistryErrorLimit(DWORD limit) {
    EXPECT_EQ(key_.Create(HKEY_CURRENT_USER, kTopologyKey), ERROR_SUCCESS);
    EXPECT_EQ(key_.SetDWORDValue(u"MaxGeneratedErrorCount", limit), ERROR_SUCCESS);
  }
  // Takes away the value but leaves the key, so that tests run later find no limit.
  ~RegistryErrorLimit() { key_.DeleteValue(u"MaxGeneratedErrorCount"); }
  RegistryErrorLimit(const RegistryErrorLimit&) = delete;
  RegistryErrorLimit& operator=(const RegistryErrorLimit&) = delete;

 private:
  CRegKey key_;
};

// An object that counts every call it gets, to show that nobody asked it anything.
class CallCounter final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    ++calls;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counter lives on the stack and is not reference counted: the comma returns a fixed number
  // after counting the call, and Release never deletes.
  ULONG AddRef() override { return ++calls, 2; }
  ULONG Release() override { return ++calls, 1; }
  int calls = 0;
};

class TopologyDefinitionTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(u"Land_Topology");
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
  }

  InterfacePtr<ITopologyDefinition> Definition() { return As<ITopologyDefinition>(topology_); }

  void AddBothClasses(ITopologyDataset* topology) {
    for (const char16_t* name : {u"Parcels", u"Blocks"})
      ASSERT_EQ(topology->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Both doubles are built before SetUp runs, so they are in place when the topology is made
  // there.
  DirtyAreaManagerDouble manager_;
  TopologyGraphDouble graph_;
};

TEST_F(TopologyDefinitionTest, SettingsAreStoredAndReadBackByASecondWorkspace) {
  EXPECT_EQ(Definition()->SetMaxErrorCount(-1), E_INVALIDARG);
  EXPECT_EQ(Definition()->SetMaxErrorCount(250), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Definition()->SetNothingTrusted(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Definition()->SetTrustedArea(Rectangle(0, 0, 10, 10).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Definition()->StoreClusterTolerance(0.05), S_OK);
  ReopenTopology(u"Land_Topology");
  LONG count = 0;
  double tolerance = 0;
  VARIANT_BOOL nothing = VARIANT_FALSE;
  InterfacePtr<IPolygonShape> area;
  EXPECT_EQ(topology_->MaxErrorCount(&count), S_OK);
  EXPECT_EQ(count, 250);
  EXPECT_EQ(topology_->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.05);
  EXPECT_EQ(Definition()->NothingTrusted(&nothing), S_OK);
  EXPECT_EQ(nothing, VARIANT_TRUE);
  EXPECT_EQ(Definition()->GetTrustedArea(area.Reset()), S_OK);
  EXPECT_TRUE(area);

  // A cleared area, and the feature dataset's entry follows: the dataset's next open agrees.
  EXPECT_EQ(Definition()->SetTrustedArea(nullptr), S_OK);
  EXPECT_EQ(Definition()->SetMaxErrorCount(300), S_OK);
  ReopenTopology(u"Land_Topology");
  EXPECT_EQ(Definition()->GetTrustedArea(area.Reset()), S_OK);
  EXPECT_FALSE(area);
  EXPECT_EQ(topology_->MaxErrorCount(&count), S_OK);
  EXPECT_EQ(count, 300);

  EXPECT_EQ(topology_->MaxErrorCount(nullptr), E_POINTER);
  EXPECT_EQ(topology_->GetClusterTolerance(nullptr), E_POINTER);
  EXPECT_EQ(Definition()->NothingTrusted(nullptr), E_POINTER);
  EXPECT_EQ(Definition()->GetTrustedArea(nullptr), E_POINTER);

  // Without its row nothing is written and the change fails.
  ASSERT_EQ(Execute((u"DELETE FROM GDB_Topologies WHERE ID = " + Wide(std::to_string(topologyId_))).c_str()), S_OK);
  // The setter must fail and not put a new row in place of the one removed behind its back, as the
  // empty table confirms.
  EXPECT_EQ(Definition()->SetNothingTrusted(VARIANT_FALSE), E_FAIL);
  EXPECT_TRUE(FileRows("SELECT ID FROM GDB_Topologies").empty());
}

TEST_F(TopologyDefinitionTest, TheRegistryLimitsErrorsWithoutReplacingTheStoredCount) {
  {
    // The limit is in place before the topology is opened again; the stored count of 100 is then
    // answered as 50.
    const RegistryErrorLimit limit(50);
    ReopenTopology(u"Land_Topology");
    LONG count = 0;
    EXPECT_EQ(topology_->MaxErrorCount(&count), S_OK);
    EXPECT_EQ(count, 50);
    // Another setting written meanwhile keeps the stored count (100).
    EXPECT_EQ(Definition()->SetNothingTrusted(VARIANT_TRUE), S_OK);
  }
  // The limit went with the block above. Had the setter written the count as answered, the row
  // would now hold 50 and the read below would not give 100.
  ReopenTopology(u"Land_Topology");
  LONG count = 0;
  EXPECT_EQ(topology_->MaxErrorCount(&count), S_OK);
  EXPECT_EQ(count, 100);
}

TEST_F(TopologyDefinitionTest, ClusterToleranceKeepsWithinTheEnginesBoundsForTheMembers) {
  // The two rectangles overlap, and their union runs from 0 to 200 in x and from 0 to 150 in y.
  // The box named members below is that union, from which the engine works out the bounds.
  StoreFeature(MemberClass(u"Parcels").Get(), Rectangle(0, 0, 100, 100).Get());
  StoreFeature(MemberClass(u"Blocks").Get(), Rectangle(50, 50, 200, 150).Get());
  // A topology whose tolerance is not set, over the stored row.
  LinkedTopology topology;
  // Here -1.0 stands for a tolerance that is not set; the ID and name are those of the stored row.
  ASSERT_EQ(topology->InitTopology(dataset_.Get(), topologyId_, BString(u"Land_Topology"), -1.0, 100, nullptr,
                                   VARIANT_FALSE, VARIANT_TRUE, nullptr),
            S_OK);
  AddBothClasses(topology.Get());
  const GK_Mbr members{0, 0, 200, 150};
  double minimum = 0, maximum = 0, tolerance = 0;
  ASSERT_TRUE(GK_Mbr_Get_Minimum_Tolerance(&members, GK_OPTION_CLUSTER_TOLERANCE, &minimum) == (GK_Status{0, 0}));
  ASSERT_TRUE(GK_Mbr_Get_Maximum_Tolerance(&members, GK_OPTION_CLUSTER_TOLERANCE, &maximum) == (GK_Status{0, 0}));
  // Without a gap between the bounds, going from the maximum down to the minimum would be no
  // change, and the checks below would show nothing.
  ASSERT_LT(minimum, maximum);
  // An unset tolerance is answered with the smallest value the engine allows for the members'
  // extent.
  EXPECT_EQ(topology->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, minimum);

  // The unset value again does nothing, though the engine would refuse it; outside the bounds is
  // refused and nothing changes.
  auto& areas = manager_.Record().areas;
  // Adding the classes may already have marked areas, so the list starts empty here. The reference
  // points into the double's own record, so marks made by later calls show up in it.
  areas.clear();
  EXPECT_EQ(topology->SetClusterTolerance(-1.0), S_OK);
  EXPECT_EQ(topology->SetClusterTolerance(minimum / 2), kInvalidClusterTolerance);
  EXPECT_EQ(topology->SetClusterTolerance(maximum * 2), kInvalidClusterTolerance);
  EXPECT_EQ(topology->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, minimum);
  EXPECT_TRUE(areas.empty());

  // Setting it counts as raising it: the whole dataset is dirty. Lowering it marks nothing.
  EXPECT_EQ(topology->SetClusterTolerance(maximum), S_OK) << Utf16ToUtf8(PendingError());
  // One area over the union of both members, 0 to 200 in x, comes from going from unset to the
  // maximum; the later step down to the minimum leaves the count at one.
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].xMin, 0);
  EXPECT_EQ(areas[0].xMax, 200);
  EXPECT_EQ(topology->SetClusterTolerance(minimum), S_OK);
  EXPECT_EQ(areas.size(), 1u);
  EXPECT_EQ(topology->GetClusterTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, minimum);
}

TEST_F(TopologyDefinitionTest, TheGraphIsHandedTheTopologyAndRefreshedWithoutTheCallersObject) {
  InterfacePtr<IUnknown> graph;
  ASSERT_EQ(topology_->GetTopologyGraph(graph.Reset()), S_OK);
  ASSERT_TRUE(graph);
  auto& log = graph_.Log();
  // By the time it is handed out the graph has been told its topology once, and what it got is the
  // ITopologyGraphSource pointer.
  EXPECT_EQ(log.calls, std::vector<std::string>{"SetTopology"});
  EXPECT_EQ(log.source, As<ITopologyGraphSource>(topology_).Get());

  CallCounter probe;
  log.calls.clear();
  // With both numbers zero there is no option to set and the graph is left untouched. One number
  // that is not zero is enough to set the options and then clear.
  EXPECT_EQ(Definition()->RefreshTopologyGraph(0, 0, &probe), S_OK);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(Definition()->RefreshTopologyGraph(1, 0, &probe), S_OK);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"SetOption 1 0", "ClearIfIdle 0"}));
  // A failing ClearIfIdle is followed by a plain Clear and the refresh still answers S_OK, unlike
  // ResetTopologyGraph, which passes the failure on.
  log.failClearIfIdle = true;
  log.calls.clear();
  EXPECT_EQ(Definition()->RefreshTopologyGraph(0, 2, nullptr), S_OK);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"SetOption 0 2", "ClearIfIdle 0", "Clear"}));
  EXPECT_EQ(probe.calls, 0);

  InterfacePtr<IFeatureDataset> dataset;
  EXPECT_EQ(topology_->GetFeatureDataset(dataset.Reset()), S_OK);
  EXPECT_EQ(As<IUnknown>(dataset).Get(), As<IUnknown>(dataset_).Get());
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(Definition()->GetValidationRunStarted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(As<IDatasetLifecycle>(topology_)->IsRegisteredAsVersioned(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one list.
  for (auto* call : {+[](ITopologyDataset* t) { return t->GetTopologyGraph(nullptr); },
                     +[](ITopologyDataset* t) { return t->GetFeatureDataset(nullptr); },
                     +[](ITopologyDataset* t) { return As<IDatasetLifecycle>(t)->IsRegisteredAsVersioned(nullptr); }})
    EXPECT_EQ(call(topology_.Get()), E_POINTER);
}

using TopologyWithoutGraphTest = TopologyTest;

TEST_F(TopologyWithoutGraphTest, AnswersANullGraphAndRefreshesNothing) {
  TopologyGraphDouble graphs;  // the graph class cannot be made
  // Creation is set to fail before the topology is made, which is why this test uses the base
  // fixture, whose SetUp makes no topology.
  graphs.Log().failCreation = true;
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  InterfacePtr<IUnknown> graph;
  // Lacking a graph is no error: the call succeeds with a null pointer, so callers have to test
  // the pointer as well as the code.
  EXPECT_EQ(topology_->GetTopologyGraph(graph.Reset()), S_OK);
  EXPECT_FALSE(graph);
  EXPECT_EQ(As<ITopologyDefinition>(topology_)->RefreshTopologyGraph(1, 1, nullptr), S_OK);
}

using TopologyGraphHolderTest = TopologyTest;

TEST_F(TopologyGraphHolderTest, HandsOutTheTopologyGraphItMade) {
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  InterfacePtr<IUnknown> graph, again;
  EXPECT_EQ(topology_->GetTopologyGraph(graph.Reset()), S_OK);
  EXPECT_EQ(topology_->GetTopologyGraph(again.Reset()), S_OK);
  EXPECT_TRUE(As<IGraphCache>(graph));
  EXPECT_EQ(graph.Get(), again.Get());
}

TEST_F(TopologyDefinitionTest, MemberSettingsAreReadAgainFromTheirRow) {
  AddBothClasses(topology_.Get());
  auto parcels = MemberClass(u"Parcels");
  auto member = As<ITopologyMemberClass>(parcels);
  const std::u16string where = u" WHERE ClassID = " + Wide(std::to_string(parcelsId_));
  const auto update = [&](const std::u16string& set) {
    ASSERT_EQ(Execute((u"UPDATE GDB_TopoClasses SET " + set + where).c_str()), S_OK);
  };
  struct Settings {
    double weight;
    LONG xyRank, zRank;
    VARIANT_BOOL events;
  };
  const auto settings = [&] {
    Settings read{};
    EXPECT_EQ(member->TopologyWeight(&read.weight), S_OK);
    EXPECT_EQ(member->TopologyXYRank(&read.xyRank), S_OK);
    EXPECT_EQ(member->TopologyZRank(&read.zRank), S_OK);
    EXPECT_EQ(member->TopologyEventsOnAnalyze(&read.events), S_OK);
    return read;
  };
  struct Case {
    const char16_t* set;
    HRESULT expected;
    Settings after;
  };
  // The cases build on each other: where a row is not applied, the expected state is the one left
  // before. A stored flag of 2 reads as false and 1 as true. The third case leaves weight 0 in the
  // row, so the fourth sets 4, and the refusal then comes from the topology ID and not the weight.
  const Case cases[] = {
      {u"Weight = 7, XYRank = 2, ZRank = 3, EventsOnAnalyze = 2", S_OK, {7, 2, 3, VARIANT_FALSE}},
      {u"EventsOnAnalyze = 1", S_OK, {7, 2, 3, VARIANT_TRUE}},
      // A weight the class refuses stops before the flag and the ranks.
      {u"Weight = 0, XYRank = 9, ZRank = 9, EventsOnAnalyze = 0", E_INVALIDARG, {7, 2, 3, VARIANT_TRUE}},
      // A row of another topology changes nothing.
      {u"Weight = 4, XYRank = 9, TopologyID = TopologyID + 1000", kTopoClassesInconsistent, {7, 2, 3, VARIANT_TRUE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.set));
    update(c.set);
    EXPECT_EQ(Definition()->ReloadMemberSettings(parcels.Get()), c.expected);
    const Settings read = settings();
    EXPECT_EQ(read.weight, c.after.weight);
    EXPECT_EQ(read.xyRank, c.after.xyRank);
    EXPECT_EQ(read.zRank, c.after.zRank);
    EXPECT_EQ(read.events, c.after.events);
  }

  // Two rows: the first is applied and the answer is S_FALSE. No row: S_FALSE, nothing changed.
  update(u"TopologyID = " + Wide(std::to_string(topologyId_)) + u", Weight = 6");
  ASSERT_EQ(Execute((u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID, Weight, XYRank, ZRank, EventsOnAnalyze) "
                     u"VALUES (" + Wide(std::to_string(parcelsId_)) + u", " + Wide(std::to_string(topologyId_)) +
                     u", 2, 1, 1, 1)")
                        .c_str()),
            S_OK);
  // S_FALSE does not mean that nothing was applied: with two rows the weight goes from 7 to 6,
  // taken from the first row and not the 2 of the second. With no rows left the 6 stays.
  EXPECT_EQ(Definition()->ReloadMemberSettings(parcels.Get()), S_FALSE);
  EXPECT_EQ(settings().weight, 6);
  ASSERT_EQ(Execute((u"DELETE FROM GDB_TopoClasses" + where).c_str()), S_OK);
  EXPECT_EQ(Definition()->ReloadMemberSettings(parcels.Get()), S_FALSE);
  EXPECT_EQ(settings().weight, 6);
}

TEST_F(TopologyDefinitionTest, ADatasetAndItsTopologyWithMembersAreFreed) {
  AddBothClasses(topology_.Get());
  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  // Counted with the workspace open and the earlier topology and dataset let go, so this is the
  // number to which the block below must return.
  const LONG before = ModuleObjectCount();
  {
    auto dataset = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset);
    InterfacePtr<ITopologyDataset> topology;
    ASSERT_EQ(As<IDatasetTopologies>(dataset)->GetTopologyByName(BString(u"Land_Topology"), topology.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(As<IClassContainer>(topology)->ClassByID(blocksId_, member.Reset()), S_OK);
  }
  // Dataset and topology can be reached from each other, so a cycle of references left standing
  // would keep the count above the one taken before.
  EXPECT_EQ(ModuleObjectCount(), before);
}

}  // namespace
}  // namespace topology_test
