// The repair tool's set and area runs with their rebuild passes, on a real network in a file: the
// set run direct and clustered (and the clustering decision at both of its thresholds), the area run
// with and without rebuilding everything, the runs with nothing to do (their edit context ends
// aborted), the storing of rebuilt features, and a complex edge reconnected through a rebuilt
// junction (once, when it is in the set itself). Each run is checked on the
// file opened again.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "interfaces/editing.h"
#include "interfaces/idsets.h"
#include "logicalnet/logical_network.h"
#include "network/repair_connectivity_tool.h"
#include "edge_path_fixture.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace repair_runs_test {

// A class of no network: its features count toward a set's size but are never read.
constexpr LONG kForeignClass = 4242;

// Class ID -> object IDs, as a new IndexedFIDSets of FIDSets.
InterfacePtr<IIdSetsByClass> IdSets(const std::vector<std::pair<LONG, std::vector<LONG>>>& members) {
  auto sets = Create<IIdSetsByClass>(CLSID_IndexedFIDSets);
  for (const auto& [classId, ids] : members) {
    auto set = Create<IObjectIdSet>(CLSID_FIDSet);
    for (LONG id : ids) EXPECT_EQ(set->Add(id), S_OK);
    EXPECT_EQ(sets->Add(classId, set.Get()), S_OK);
  }
  return sets;
}

// An envelope geometry; empty when xmin > xmax.
InterfacePtr<IImportedGeometry> Box(double xmin, double ymin, double xmax, double ymax) {
  auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  EXPECT_EQ(box->PutCoords(xmin, ymin, xmax, ymax), S_OK);
  return As<IImportedGeometry>(box);
}

// SimpleEdgeTest's network holding a 4 x 4 grid of valves 10 apart, (0, 0) to (30, 30), and in each
// row the three mains between neighbours: 16 junction and 12 edge elements, stored through the
// network. The file is reopened before each test.
class RepairRunTest : public SimpleEdgeTest {
 protected:
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) valves_[row][column] = AddJunctionAt(10.0 * column, 10.0 * row);
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 3; ++column)
        mains_[row][column] = AddEdgeBetween({{10.0 * column, 10.0 * row}, {10.0 * column + 10, 10.0 * row}});
    StopEditing(true);
    Reopen();
    ASSERT_TRUE(NetworkIsConsistent());
  }

  LONG JunctionEid(LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(valvesId_, oid, 0, 1, &eid)));
    return eid;
  }
  LONG MainEid(LONG oid) {
    const std::vector<LONG> eids = EdgeElementsOf(oid);
    return eids.size() == 1 ? eids.front() : 0;
  }
  size_t JunctionElementCount(LONG oid) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(valvesId_, oid, 1, list.Reset())));
    size_t count = 0;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) ++count;
    return count;
  }
  // A feature row written without the network (no element): a valve at (x, y) or a main.
  LONG StoreAlone(IGeometryClass* featureClass, IImportedGeometry* shape) {
    StartEditing();
    auto feature = NewFeature(featureClass, shape);
    EXPECT_EQ(As<IRowStorage>(feature)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    StopEditing(true);
    LONG oid = -1;
    EXPECT_EQ(feature->OID(&oid), S_OK);
    return oid;
  }
  // The features of class `name` the open edit session stored, from the rows of its delta table.
  std::vector<LONG> StoredInSession(const std::string& name) {
    sqlite_test::PlainConnection plain(path_);
    std::vector<LONG> ids;
    for (const std::string& table :
         plain.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA%" + name + "!_%' ESCAPE '!'"))
      for (const std::string& id : plain.Rows("SELECT OBJECTID FROM \"" + table + "\" ORDER BY 1"))
        ids.push_back(std::stol(id));
    return ids;
  }
  bool BeingEdited() {
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
    return edited == VARIANT_TRUE;
  }
  bool InOperation() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IEditOperationState>(workspace_)->IsInEditOperation(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  LONG valves_[4][4] = {};
  LONG mains_[4][3] = {};
};

// One set run: its area, whether it may cluster, and whether the set's features are also removed.
struct SetRun {
  const char* name;
  std::optional<WKSEnvelope> area;  // none: no area
  bool allowClustering;
  bool removeFirst;
};

class SetRunTest : public RepairRunTest, public ::testing::WithParamInterface<SetRun> {};

// Two valves in far corners with the mains ending on them, and a main between two other valves,
// their old elements removed: each gets one new element, the network is consistent on the file
// opened again. Without removing, the features keep their old elements beside the new ones (kept as
// specified).
TEST_P(SetRunTest, GivesTheSetNewElements) {
  const SetRun& run = GetParam();
  const LONG corner = valves_[0][0], far = valves_[3][3], main = mains_[1][1];
  const LONG oldCorner = JunctionEid(corner), oldFar = JunctionEid(far), oldMain = MainEid(main);
  const std::vector<std::pair<LONG, std::vector<LONG>>> members = {
      {valvesId_, {corner, far}}, {mainsId_, {main, mains_[0][0], mains_[3][2]}}};
  auto set = IdSets(members);
  auto removed = run.removeFirst ? IdSets(members) : nullptr;
  auto area = run.area ? Box(run.area->XMin, run.area->YMin, run.area->XMax, run.area->YMax) : nullptr;
  RepairConnectivityTool tool;
  const VARIANT_BOOL cluster = run.allowClustering ? VARIANT_TRUE : VARIANT_FALSE;
  ASSERT_EQ(tool.RepairFeatureSet(network_.Get(), set.Get(), area.Get(), removed.Get(), VARIANT_FALSE, cluster,
                                  VARIANT_TRUE, VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(BeingEdited());
  Reopen();
  if (!run.removeFirst) {
    EXPECT_EQ(JunctionElementCount(corner), 2u);
    EXPECT_EQ(EdgeElementsOf(main).size(), 2u);
    return;
  }
  EXPECT_TRUE(NetworkIsConsistent());
  EXPECT_NE(JunctionEid(corner), oldCorner);
  EXPECT_NE(JunctionEid(far), oldFar);
  EXPECT_NE(MainEid(main), oldMain);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SetRunTest,
    ::testing::Values(SetRun{"NoArea", std::nullopt, false, true},
                      SetRun{"EmptyArea", WKSEnvelope{1, 1, 0, 0}, true, true},
                      SetRun{"DirectOverAnArea", WKSEnvelope{-5, -5, 35, 35}, false, true},
                      SetRun{"ClusteredOverTheWholeNetwork", WKSEnvelope{-5, -5, 35, 35}, true, true},
                      SetRun{"KeepingOldElements", std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A set run through the network's entry point (an edit session of its own, the rebuilt features
// stored) over four mains whose elements were deleted and one main also removed, direct and
// clustered: both give the network as it was built, each main one element from the valve at its
// west end to the one at its east end. (Clustered, each cluster searched its mains in an edit
// session whose delta table the earlier clusters' stores had made, and the search handed out every
// main stored during it a second time: the edge pass connected it twice.)
class SetRunWithDeletedElementsTest : public RepairRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SetRunWithDeletedElementsTest, LeavesEveryMainOneElementBetweenItsValves) {
  const std::vector<LONG> bare = {mains_[0][0], mains_[0][2], mains_[3][0], mains_[3][2]};
  for (LONG main : bare) {
    for (LONG eid : EdgeElementsOf(main)) ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(eid, 2), S_OK);
  }
  Reopen();
  for (LONG main : bare) ASSERT_TRUE(EdgeElementsOf(main).empty());
  std::vector<LONG> members = bare;
  members.push_back(mains_[1][1]);
  auto set = IdSets({{mainsId_, members}});
  auto removed = IdSets({{mainsId_, {mains_[1][1]}}});
  ASSERT_EQ(As<INetworkMaintenance>(network_)->RepairConnectivityInArea(
                set.Get(), Box(-5, -5, 35, 35).Get(), removed.Get(), VARIANT_FALSE, GetParam() ? VARIANT_TRUE : VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(::testing::Message() << "main " << row << " " << column);
      const EdgeView view = ViewOf(mains_[row][column]);
      EXPECT_EQ(view.owner, (ElementOwnerIds{mainsId_, mains_[row][column], view.owner.subId}));
      EXPECT_EQ(view.from, (ElementOwnerIds{valvesId_, valves_[row][column], 0}));
      EXPECT_EQ(view.to, (ElementOwnerIds{valvesId_, valves_[row][column + 1], 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(DirectAndClustered, SetRunWithDeletedElementsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Clustered" : "Direct"); });

// The clustering decision: a search envelope of a quarter of the network's extent or more, over a
// set of fewer than a quarter as many features as the network has elements. Features of a class
// outside the network count.
TEST_F(RepairRunTest, ClustersLargeAreasOverFewFeatures) {
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
  LONG junctions = 0, edges = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&junctions), S_OK);
  ASSERT_EQ(Logical<ILogicalNetwork>()->EdgeCount(&edges), S_OK);
  const LONG elements = junctions + edges;
  ASSERT_EQ(elements % 4, 0) << "the grid is sized for an exact quarter";
  const WKSEnvelope extent = tool.NetworkExtent();
  const struct {
    double areaShare;
    LONG features;
    bool clustered;
  } cases[] = {{0.5, elements / 10, true},      {0.2, elements / 10, false},     {0.25, elements / 10, true},
               {0.5, elements / 4, false},      {0.5, elements / 4 - 1, true},   {1.0, 0, true}};
  for (const auto& c : cases) {
    std::vector<LONG> ids;
    for (LONG id = 1; id <= c.features; ++id) ids.push_back(id);
    auto set = IdSets({{kForeignClass, ids}});
    WKSEnvelope search = extent;
    search.YMax = search.YMin + (extent.YMax - extent.YMin) * c.areaShare;
    bool clustered = !c.clustered;
    LONG counted = -1;
    EXPECT_EQ(tool.ChooseClustering(set.Get(), search, &clustered, &counted), S_OK);
    EXPECT_EQ(clustered, c.clustered) << c.areaShare << " " << c.features;
  }
}

// The area run: rebuilding all gives every network feature meeting the area a new element and leaves
// the others alone; otherwise only the features without elements are connected.
TEST_F(RepairRunTest, AreaRunRebuildsTheFeaturesItMeets) {
  const LONG lonely = StoreAlone(Valves().Get(), sqlite_test::Point(50, 0).Get());
  const LONG link = StoreAlone(Mains().Get(), Line({{30, 0}, {50, 0}}).Get());
  const LONG inside = valves_[0][3], outside = valves_[3][0];
  const LONG oldInside = JunctionEid(inside), oldOutside = JunctionEid(outside);

  RepairConnectivityTool tool;
  ASSERT_EQ(tool.RepairFeaturesInArea(network_.Get(), Box(25, -5, 55, 5).Get(), VARIANT_FALSE, VARIANT_TRUE,
                                      VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());
  EXPECT_EQ(JunctionEid(inside), oldInside) << "a feature with its element is left alone";
  EXPECT_NE(JunctionEid(lonely), 0);
  EXPECT_EQ(ViewOf(link).to.userId, lonely);

  RepairConnectivityTool all;
  ASSERT_EQ(all.RepairFeaturesInArea(network_.Get(), Box(25, -5, 55, 5).Get(), VARIANT_TRUE, VARIANT_TRUE,
                                     VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());
  EXPECT_NE(JunctionEid(inside), oldInside);
  EXPECT_EQ(JunctionEid(outside), oldOutside);
}

// Nothing to do answers S_FALSE; an edit context the run opened is ended without its changes, and
// the caller's session stays.
TEST_F(RepairRunTest, AreaRunWithNothingToDoEndsItsEditContext) {
  const auto tables = ElementTableRows(path_, [&] {
    LONG id = 0;
    EXPECT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&id), S_OK);
    return id;
  }());
  const struct {
    const char* what;
    InterfacePtr<IImportedGeometry> area;
    VARIANT_BOOL rebuildAll;
  } cases[] = {{"no area", nullptr, VARIANT_TRUE},
               {"an empty area", Box(1, 1, 0, 0), VARIANT_TRUE},
               {"an area without features", Box(100, 100, 120, 120), VARIANT_TRUE},
               {"features that all have elements", Box(-5, -5, 35, 35), VARIANT_FALSE}};
  for (const auto& c : cases) {
    RepairConnectivityTool tool;
    EXPECT_EQ(tool.RepairFeaturesInArea(network_.Get(), c.area.Get(), c.rebuildAll, VARIANT_TRUE, VARIANT_FALSE),
              S_FALSE)
        << c.what;
    EXPECT_FALSE(BeingEdited()) << c.what;
  }
  StartEditing();
  RepairConnectivityTool inSession;
  EXPECT_EQ(inSession.RepairFeaturesInArea(network_.Get(), Box(100, 100, 120, 120).Get(), VARIANT_TRUE, VARIANT_TRUE,
                                           VARIANT_FALSE),
            S_FALSE);
  EXPECT_TRUE(BeingEdited());
  EXPECT_FALSE(InOperation());
  StopEditing(false);
  Reopen();
  LONG id = 0;
  ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&id), S_OK);
  EXPECT_EQ(ElementTableRows(path_, id), tables);
}

// Storing rebuilt features: with the run's store flag every feature the passes rebuilt is stored
// through its class (read back from the open session's delta tables), without it none is.
TEST_F(RepairRunTest, StoresRebuiltFeaturesOnlyWhenAsked) {
  const LONG corner = valves_[0][0], main = mains_[0][0];
  const std::vector<std::pair<LONG, std::vector<LONG>>> members = {{valvesId_, {corner}}, {mainsId_, {main}}};
  for (const bool store : {false, true}) {
    StartEditing();
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.RepairFeatureSet(network_.Get(), IdSets(members).Get(), nullptr, IdSets(members).Get(),
                                    VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, store ? VARIANT_TRUE : VARIANT_FALSE),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(BeingEdited()) << "the caller's session stays";
    const std::vector<LONG> none;
    EXPECT_EQ(StoredInSession("Valves"), store ? std::vector<LONG>{corner} : none);
    EXPECT_EQ(StoredInSession("Mains"), store ? std::vector<LONG>{main} : none);
    StopEditing(false);
  }
}

// The runs refuse a missing network or set.
TEST_F(RepairRunTest, RunsRefuseMissingArguments) {
  RepairConnectivityTool tool;
  auto set = IdSets({{valvesId_, {valves_[0][0]}}});
  EXPECT_EQ(tool.RepairFeatureSet(nullptr, set.Get(), nullptr, nullptr, 0, 0, -1, -1), E_POINTER);
  EXPECT_EQ(tool.RepairFeatureSet(network_.Get(), nullptr, nullptr, nullptr, 0, 0, -1, -1), E_POINTER);
  EXPECT_EQ(tool.RepairFeaturesInArea(nullptr, Box(0, 0, 1, 1).Get(), -1, -1, -1), E_POINTER);
}

// EdgePathTest's network with valves v0, v1, v2 at x = 20, 30, 40 and the conduit k through them
// (two elements, its middle vertex on v1), stored with the file reopened.
class RepairComplexRunTest : public EdgePathTest {
 protected:
  void SetUp() override {
    EdgePathTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int k = 0; k < 3; ++k) v_.push_back(AddJunctionAt(20.0 + 10 * k, 0));
    k_ = StoreConduitRow(Line({{20, 0}, {30, 0}, {40, 0}}).Get());
    AddChainEdge(conduitsId_, k_, 0, JunctionOf(valvesId_, v_[0]), JunctionOf(valvesId_, v_[1]));
    AddChainEdge(conduitsId_, k_, 1, JunctionOf(valvesId_, v_[1]), JunctionOf(valvesId_, v_[2]));
    StopEditing(true);
    Reopen();
  }
  std::vector<LONG> v_;
  LONG k_ = 0;
};

// The middle valve rebuilt with the complex edges searched: the conduit through it, not in the
// set, is found and connected again through its new element.
TEST_F(RepairComplexRunTest, ConnectsComplexEdgesThroughARebuiltJunction) {
  const LONG oldMiddle = JunctionOf(valvesId_, v_[1]);
  auto set = IdSets({{valvesId_, {v_[1]}}});
  auto removed = IdSets({{valvesId_, {v_[1]}}});
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.RepairFeatureSet(network_.Get(), set.Get(), nullptr, removed.Get(), VARIANT_TRUE, VARIANT_FALSE,
                                  VARIANT_TRUE, VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  const LONG middle = JunctionOf(valvesId_, v_[1]);
  EXPECT_NE(middle, oldMiddle);
  EXPECT_EQ(Chain(conduitsId_, k_, true),
            (std::vector<LONG>{JunctionOf(valvesId_, v_[0]), middle, JunctionOf(valvesId_, v_[2])}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A main ending at a pump's inlet, 5 west of the pump's own point, rebuilt by the set run ends on
// the inlet's element again: no orphan junction cuts it off the pump.
TEST_F(RepairComplexRunTest, AnEdgeEndingAtAPumpsConnectionPointIsConnectedToIt) {
  CustomComplexJunction::Offsets() = {{-5, 0}, {5, 0}};
  StartEditing();
  const LONG main = StoreNew(Mains().Get(), Line({{50, 0}, {65, 0}}).Get());
  const LONG pump = AddPump(70, 0);
  StopEditing(true);
  Reopen();
  ASSERT_EQ(ViewOf(main).to, (ElementOwnerIds{vaultsId_, pump, 0}));
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.RepairFeatureSet(network_.Get(), IdSets({{mainsId_, {main}}}).Get(), nullptr,
                                  IdSets({{mainsId_, {main}}}).Get(), VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE,
                                  VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_EQ(ViewOf(main).to, (ElementOwnerIds{vaultsId_, pump, 0}));
  EXPECT_EQ(OrphanAt(65, 0), -1);
  EXPECT_TRUE(NetworkIsConsistent());
}

// A conduit of the set itself is not found again through the rebuilt valve: it is connected once,
// with one element per stretch.
TEST_F(RepairComplexRunTest, ConnectsAComplexEdgeOfTheSetOnce) {
  const std::vector<std::pair<LONG, std::vector<LONG>>> members = {{valvesId_, {v_[1]}}, {conduitsId_, {k_}}};
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.RepairFeatureSet(network_.Get(), IdSets(members).Get(), nullptr, IdSets(members).Get(), VARIANT_TRUE,
                                  VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE),
            S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_EQ(Chain(conduitsId_, k_, false).size(), 2u);
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace repair_runs_test
}  // namespace network_test
