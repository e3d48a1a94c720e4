// The repair tool's edge feature pass on a real network broken on purpose: each finding on a simple
// edge and on a complex one with its log line and sink report in a check-only run (nothing changed),
// then repaired (the feature's elements rebuilt between the indexed junctions, the old ones deleted
// at the end of the pass), after which a second check finds nothing; the two sweeps over the
// classes, the storing of rebuilt features, a cancel and a failing rebuild; and the recording of an
// edge's vertices in the cell index.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "edge_path_fixture.h"
#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"

namespace network_test {
namespace repair_edge_pass_test {

using ::testing::HasSubstr;

// One edge element as the logical network holds it: its sub ID and its two junctions.
struct ElementEnds {
  LONG subId = 0, from = 0, to = 0;
  bool operator==(const ElementEnds&) const = default;
};
void PrintTo(const ElementEnds& e, std::ostream* out) {
  *out << "{sub " << e.subId << ", " << e.from << " -> " << e.to << "}";
}

// EdgePathTest's network (Valves, Mains, Conduits) with valves v0 ... v4 at x = 0, 10, 20, 30, 40 and
// v5 at (10, 10); the mains m0 (v0 - v1) and m1 (v1 - v2), stored through the network; the conduit
// k (v2 - v3 - v4) of two elements and the conduit k1 (v1 - v5) of one, their elements added by hand.
// The file is reopened before each test.
class RepairEdgePassTest : public EdgePathTest, public RepairToolUnderTest {
 public:
  using EdgePathTest::AddChainEdge;
  using EdgePathTest::Chain;
  using EdgePathTest::conduitsId_;
  using NetworkTest::Logical;
  using NetworkTest::mainsId_;

  void SetUp() override {
    EdgePathTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int k = 0; k < 5; ++k) valves_.push_back(AddJunctionAt(10.0 * k, 0));
    valves_.push_back(AddJunctionAt(10, 10));
    for (LONG oid : valves_) v_.push_back(JunctionOf(valvesId_, oid));
    m0_ = AddEdgeBetween({{0, 0}, {10, 0}});
    m1_ = AddEdgeBetween({{10, 0}, {20, 0}});
    k_ = StoreConduitRow(Line({{20, 0}, {30, 0}, {40, 0}}).Get());
    AddChainEdge(conduitsId_, k_, 0, v_[2], v_[3]);
    kSecond_ = AddChainEdge(conduitsId_, k_, 1, v_[3], v_[4]);
    k1_ = StoreConduitRow(Line({{10, 0}, {10, 10}}).Get());
    k1Element_ = AddChainEdge(conduitsId_, k1_, 0, v_[1], v_[5]);
    StopEditing(true);
    Reopen();
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
  }
  void TearDown() override {
    tool_.reset();
    EdgePathTest::TearDown();
  }

  // A fresh tool with a fresh log and sink. Repairing, the tool opens its edit context (storing
  // rebuilt features when `store`), and the junction pass indexes every junction first.
  void NewTool(bool repair, bool store = false) {
    MakeTool(network_.Get(), repair ? "repair.log" : "check.log");
    if (HasFatalFailure()) return;
    tool_->SetRepairEnabled(repair);
    tool_->SetCellIndexEnabled(repair);
    if (!repair) return;
    ASSERT_EQ(tool_->StartRepairEditOperation(VARIANT_TRUE, store ? VARIANT_TRUE : VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    BuildRepairCellIndex(*tool_);
    ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  }
  // Ends the repair's edit context, saving, and reads the file again.
  void FinishRepair() {
    ASSERT_EQ(tool_->StopRepairEditOperation(false), S_OK) << Utf16ToUtf8(PendingError());
    tool_.reset();
    Reopen();
  }

  LONG Errors() { return Counts().errors; }

  std::vector<std::string> ElementTables() { return ElementTableRows(path_, logicalId_); }

  // The edge elements of feature `oid` of `classId`, by sub ID.
  std::vector<ElementEnds> ElementsOf(LONG classId, LONG oid) {
    auto elements = Logical<ILogicalNetwork>();
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(elements->FeatureElements(classId, oid, 2, list.Reset())));
    std::vector<ElementEnds> ends;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) {
      ElementEnds view;
      LONG owner = 0, user = 0;
      EXPECT_EQ(elements->ElementOwner(eid, 2, &owner, &user, &view.subId), S_OK);
      EXPECT_EQ(owner, classId);
      EXPECT_EQ(user, oid);
      EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(eid, &view.from, &view.to), S_OK);
      ends.push_back(view);
    }
    std::sort(ends.begin(), ends.end(), [](auto& a, auto& b) { return a.subId < b.subId; });
    return ends;
  }
  bool Exists(LONG eid) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, 2, &exists), S_OK);
    return exists == VARIANT_TRUE;
  }
  LONG MainEid(LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(mainsId_, oid, 0, 2, &eid)));
    return eid;
  }

  // A mains row stored through `points` without the network: no element, no description.
  LONG StoreMainAlone(std::initializer_list<std::pair<double, double>> points) {
    StartEditing();
    auto main = NewFeature(Mains().Get(), Line(points).Get());
    EXPECT_EQ(As<IRowStorage>(main)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    StopEditing(true);
    LONG oid = -1;
    EXPECT_EQ(main->OID(&oid), S_OK);
    return oid;
  }
  // Deletes a feature row behind the network's back.
  void DeleteRow(const char16_t* table, LONG oid) {
    ASSERT_EQ(
        Execute((std::u16string(u"DELETE FROM ") + table + u" WHERE OBJECTID = " + Wide(std::to_string(oid))).c_str()),
        S_OK);
  }

  // The mains the open edit session stored, from the rows of the class's delta table.
  std::vector<LONG> StoredInSession() {
    sqlite_test::PlainConnection plain(path_);
    const auto tables = plain.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'DELTA%Mains!_%' ESCAPE '!'");
    EXPECT_EQ(tables.size(), 1u);
    std::vector<LONG> ids;
    if (tables.size() != 1) return ids;
    for (const std::string& id : plain.Rows("SELECT OBJECTID FROM \"" + tables[0] + "\" ORDER BY 1"))
      ids.push_back(std::stol(id));
    return ids;
  }

  InterfacePtr<ILogicalNetworkTestControl> Control() { return Logical<ILogicalNetworkTestControl>(); }
  InterfacePtr<INetworkElementDescriptions> Descriptions() { return Logical<INetworkElementDescriptions>(); }

  std::vector<LONG> valves_, v_;
  LONG m0_ = 0, m1_ = 0, k_ = 0, k1_ = 0;
  LONG kSecond_ = 0, k1Element_ = 0;
  LONG logicalId_ = 0;
};

// One break: the feature it leaves broken, the finding's error line (without context) and the
// elements the repair gives the feature.
struct Break {
  const char* name;
  bool complex;
  LONG (*apply)(RepairEdgePassTest&);
  std::string (*finding)(RepairEdgePassTest&, LONG oid);
  std::vector<ElementEnds> (*repaired)(RepairEdgePassTest&);
};

class EdgeFindingTest : public RepairEdgePassTest, public ::testing::WithParamInterface<Break> {};

// A mains row stored without the network, alongside m0.
LONG BreakNoEid(RepairEdgePassTest& t) { return t.StoreMainAlone({{0, 0}, {10, 0}}); }
// m1 given a second element with sub ID 1.
LONG BreakMultiple(RepairEdgePassTest& t) {
  t.AddChainEdge(t.mainsId_, t.m1_, 1, t.v_[1], t.v_[2]);
  return t.m1_;
}
// m1's element deleted, its description written back.
LONG BreakAbsent(RepairEdgePassTest& t) {
  const LONG eid = t.MainEid(t.m1_);
  EXPECT_EQ(t.Logical<ILogicalNetworkEdit>()->DeleteElement(eid, 2), S_OK);
  EXPECT_EQ(t.Control()->WriteDescription(eid, 2, t.mainsId_, t.m1_, 0), S_OK);
  return t.m1_;
}
// m1 described only by m0's element, which m0's descriptions still give m0 (m1's own element stays,
// described for no one).
LONG BreakShared(RepairEdgePassTest& t) {
  const LONG eid = t.MainEid(t.m0_);
  EXPECT_EQ(t.Descriptions()->DeleteFeatureDescriptions(2, t.mainsId_, t.m1_), S_OK);
  EXPECT_EQ(t.Control()->ShareElement(eid, 2, t.mainsId_, t.m1_, 0), S_OK);
  return t.m1_;
}
// m1's element loses its from junction.
LONG BreakEnds(RepairEdgePassTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.MainEid(t.m1_), VARIANT_FALSE, 0), S_OK);
  return t.m1_;
}
// k's second element deleted, its description written back.
LONG BreakComplexAbsent(RepairEdgePassTest& t) {
  EXPECT_EQ(t.Logical<ILogicalNetworkEdit>()->DeleteElement(t.kSecond_, 2), S_OK);
  EXPECT_EQ(t.Control()->WriteDescription(t.kSecond_, 2, t.conduitsId_, t.k_, 1), S_OK);
  return t.k_;
}
// k's second element starts at v0: its two elements no longer form one chain.
LONG BreakComplexChain(RepairEdgePassTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.kSecond_, VARIANT_FALSE, t.v_[0]), S_OK);
  return t.k_;
}
// k1's one element loses its to junction: the one-element check finds it, not the chain check.
LONG BreakComplexOne(RepairEdgePassTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.k1Element_, VARIANT_TRUE, 0), S_OK);
  return t.k1_;
}

std::vector<ElementEnds> MainAlongM0(RepairEdgePassTest& t) { return {{0, t.v_[0], t.v_[1]}}; }
std::vector<ElementEnds> MainAlongM1(RepairEdgePassTest& t) { return {{0, t.v_[1], t.v_[2]}}; }
std::vector<ElementEnds> ConduitK(RepairEdgePassTest& t) { return {{0, t.v_[2], t.v_[3]}, {1, t.v_[3], t.v_[4]}}; }
std::vector<ElementEnds> ConduitK1(RepairEdgePassTest& t) { return {{0, t.v_[1], t.v_[5]}}; }

TEST_P(EdgeFindingTest, CheckedThenRepaired) {
  const Break& b = GetParam();
  const LONG oid = b.apply(*this);
  const std::string context = b.complex ? "Conduits" : "Mains";
  const std::string line = "Error(" + context + "): " + b.finding(*this, oid) + "\r\n";
  const LONG classId = b.complex ? conduitsId_ : mainsId_;
  const std::string feature = "feature " + std::to_string(classId) + " " + std::to_string(oid);

  NewTool(false);
  const auto before = ElementTables();
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ElementTables(), before);
  const std::string checked = LogText();
  EXPECT_THAT(checked, HasSubstr("Processing " + context + "\r\n" + line));
  EXPECT_THAT(checked, ::testing::Not(HasSubstr("Recreating Edges")));
  EXPECT_THAT(sink_->calls, ::testing::Contains(feature));

  NewTool(true);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  const std::string repaired = LogText();
  EXPECT_THAT(repaired, HasSubstr(line));
  EXPECT_THAT(repaired, HasSubstr("Recreating Edges (1)\r\n"));
  FinishRepair();
  const std::vector<ElementEnds> rebuilt = b.repaired(*this);
  EXPECT_EQ(ElementsOf(classId, oid), rebuilt);
  EXPECT_EQ(ElementsOf(mainsId_, m0_), MainAlongM0(*this));
  if (b.complex) {
    // The chain is worked out from the new elements alone.
    std::vector<LONG> junctions{rebuilt.front().from};
    for (const ElementEnds& element : rebuilt) junctions.push_back(element.to);
    EXPECT_EQ(Chain(conduitsId_, oid, true), junctions);
  }

  NewTool(false);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK);
  EXPECT_EQ(Errors(), 0) << LogText();
  EXPECT_TRUE(NetworkIsConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, EdgeFindingTest,
    ::testing::Values(Break{"NoEid", false, &BreakNoEid,
                            [](RepairEdgePassTest&, LONG oid) { return RepairText(u"Feature OID=%d has no EID", oid); },
                            &MainAlongM0},
                      Break{"Multiple", false, &BreakMultiple,
                            [](RepairEdgePassTest&, LONG oid) {
                              return RepairText(u"Simple Edge OID=%d has multiple EIDs(%d)", oid, 2);
                            },
                            &MainAlongM1},
                      Break{"Absent", false, &BreakAbsent,
                            [](RepairEdgePassTest& t, LONG oid) {
                              return RepairText(u"Feature OID=%d, EID=%d has no corresponding EID in BLOB tables", oid,
                                                t.MainEid(oid));
                            },
                            &MainAlongM1},
                      Break{"Shared", false, &BreakShared,
                            [](RepairEdgePassTest& t, LONG oid) {
                              return RepairText(u"Feature OID=%d shares EID=%d with OID=%d", oid, t.MainEid(t.m0_),
                                                t.m0_);
                            },
                            &MainAlongM1},
                      Break{"Ends", false, &BreakEnds,
                            [](RepairEdgePassTest&, LONG oid) {
                              return RepairText(u"Feature OID=%d has an error in its from-to connectivity", oid);
                            },
                            &MainAlongM1},
                      Break{"ComplexAbsent", true, &BreakComplexAbsent,
                            [](RepairEdgePassTest& t, LONG oid) {
                              return RepairText(
                                  u"Feature OID=%d, SUBID=%d, EID=%d has no corresponding EID in BLOB tables", oid, 1,
                                  t.kSecond_);
                            },
                            &ConduitK},
                      Break{"ComplexChain", true, &BreakComplexChain,
                            [](RepairEdgePassTest&, LONG oid) {
                              return RepairText(u"Feature OID=%d has an error in its sub elements chain", oid);
                            },
                            &ConduitK},
                      Break{"ComplexOne", true, &BreakComplexOne,
                            [](RepairEdgePassTest&, LONG oid) {
                              return RepairText(u"Feature OID=%d has an error in its from-to connectivity", oid);
                            },
                            &ConduitK1}),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

// A conduit stored through a vault's connection point (cut at an orphan the vault then took in) is
// cut there again when the repair rebuilds it: the vault's element is found at the vertex, though the
// index holds simple junctions only.
TEST_F(RepairEdgePassTest, AComplexEdgeIsCutAgainAtAComplexJunctionsConnectionPoint) {
  StartEditing();
  const LONG through = StoreNew(Conduits().Get(), Line({{0, 50}, {10, 50}, {20, 50}}).Get());
  StoreNew(Orphans().Get(), sqlite_test::Point(10, 50).Get());
  const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(10, 50).Get());
  StopEditing(true);
  Reopen();
  const std::vector<LONG> chain = Chain(conduitsId_, through, true);
  ASSERT_EQ(chain.size(), 3u);
  ASSERT_EQ(chain[1], PumpJunction(vault, 0));
  // The second element starts elsewhere: the chain is broken.
  const std::vector<LONG> edges = Chain(conduitsId_, through, false);
  ASSERT_EQ(edges.size(), 2u);
  ASSERT_EQ(Control()->SetEdgeEnd(edges[1], VARIANT_FALSE, v_[0]), S_OK);

  NewTool(true);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  FinishRepair();
  EXPECT_EQ(Chain(conduitsId_, through, true), chain);
  EXPECT_TRUE(NetworkIsConsistent());
}

// m0 also described by m1's element (its own kept): a simple edge with two EIDs, one of them m1's
// own. Repairing, m1's element stays and m0 gets a new element (its old descriptions gone); a
// second check finds the network sound.
TEST_F(RepairEdgePassTest, MultipleEidsKeepAnotherFeaturesElement) {
  const LONG m0Eid = MainEid(m0_), m1Eid = MainEid(m1_);
  ASSERT_EQ(Control()->ShareElement(m1Eid, 2, mainsId_, m0_, 1), S_OK);
  NewTool(true);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_THAT(LogText(),
              HasSubstr("Error(Mains): " + RepairText(u"Simple Edge OID=%d has multiple EIDs(%d)", m0_, 2) + "\r\n"));
  FinishRepair();
  EXPECT_FALSE(Exists(m0Eid));
  EXPECT_TRUE(Exists(m1Eid));
  EXPECT_EQ(ElementsOf(mainsId_, m0_), MainAlongM0(*this));
  EXPECT_EQ(ElementsOf(mainsId_, m1_), MainAlongM1(*this));
  NewTool(false);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK);
  EXPECT_EQ(Errors(), 0) << LogText();
  EXPECT_TRUE(NetworkIsConsistent());
}

// A main deleted behind the network's back: found through the descriptions; repairing, its element
// is deleted at the end of the pass, after both sweeps (the simple classes, then the complex ones).
TEST_F(RepairEdgePassTest, DeletedMainAndSweepOrder) {
  const LONG eid = MainEid(m1_);
  DeleteRow(u"Mains", m1_);
  for (bool repair : {false, true}) {
    NewTool(repair);
    ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tool_->StaleElementsFound(), 1);
    const std::string log = LogText();
    const std::string deleted =
        "Error(Mains): " + RepairText(u"Deleted Feature referenced in DESC table OID=%d", m1_) + "\r\n";
    const std::string expected =
        "Processing Mains\r\n" + deleted + "Processing Conduits\r\n" + (repair ? "Deleting invalid EIDs (1)\r\n" : "");
    EXPECT_THAT(log, ::testing::EndsWith("Controlling Edge Features\r\n" + expected));
    if (repair) FinishRepair();
    EXPECT_EQ(Exists(eid), !repair);
  }
}

// A network whose only edge class is complex: the first sweep finds no class, the second does the
// work.
TEST_F(RepairEdgePassTest, ComplexEdgeClassesOnly) {
  ASSERT_EQ(Execute((u"UPDATE GDB_FeatureClasses SET GeomNetworkID = 0 WHERE ObjectClassID = " +
                     Wide(std::to_string(mainsId_)))
                        .c_str()),
            S_OK);
  ReopenNetwork();
  ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Conduits().Get()), S_OK);
  BreakComplexChain(*this);
  NewTool(false);
  ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(LogText(), "Controlling Edge Features\r\nProcessing Conduits\r\nError(Conduits): " +
                           RepairText(u"Feature OID=%d has an error in its sub elements chain", k_) + "\r\n");
}

// A cancel at the first question returns S_FALSE at once: nothing is recreated or deleted.
TEST_F(RepairEdgePassTest, CancelStopsBeforeRepairing) {
  DeleteRow(u"Mains", m0_);
  BreakEnds(*this);
  NewTool(true);
  const int asked = sink_->questions;  // by the junction pass
  sink_->cancelAt = asked + 1;
  const auto before = ElementTables();
  EXPECT_EQ(tool_->ControlEdgeFeatures(), S_FALSE);
  EXPECT_EQ(ElementTables(), before);
  EXPECT_EQ(sink_->questions, asked + 1);
}

// A rebuild that fails (the index names a junction that does not exist at the feature's from end)
// is logged for the feature and ends the pass with its failure.
TEST_F(RepairEdgePassTest, FailingRebuildEndsThePass) {
  BreakEnds(*this);
  NewTool(true);
  BuildRepairCellIndex(*tool_);
  ASSERT_EQ(tool_->CellIndex().Insert(IndexedPoint{10, 0, 9999, 1, valvesId_}), S_OK);
  const HRESULT hr = tool_->ControlEdgeFeatures();
  EXPECT_TRUE(FAILED(hr)) << hr;
  EXPECT_THAT(LogText(), HasSubstr("Error(Mains): " + RepairText(u"Insert Fails for Edge OID=%d", m1_) + "\r\n"));
}

// A rebuilt feature is stored through its class only when the run stores rebuilt features or an
// orphan junction was inserted at one of its ends: m_joined (v0 - v1) and m_open (v4 to an empty
// place) have no element; what is stored shows as rows of the class's edit delta.
TEST_F(RepairEdgePassTest, RebuiltFeaturesStoredWhenAskedOrOrphaned) {
  const LONG joined = StoreMainAlone({{0, 0}, {10, 0}});
  const LONG open = StoreMainAlone({{40, 0}, {50, 5}});
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "storing" : "not storing");
    Reopen();
    StartEditing();
    NewTool(true, store);
    ASSERT_TRUE(tool_->EditOperationOpen());
    ASSERT_EQ(tool_->ControlEdgeFeatures(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(tool_->StopRepairEditOperation(false), S_OK);
    EXPECT_EQ(StoredInSession(), (store ? std::vector<LONG>{joined, open} : std::vector<LONG>{open}));
    tool_.reset();
    StopEditing(false);
  }
}

// RecordEdgeVertices: the vertices recorded in the cell index for each shape, all of them or the
// interior ones (pointTolerance 0.002); of two vertices closer than that only the later is recorded.
TEST_F(RepairEdgePassTest, RecordEdgeVertices) {
  using Points = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    Points line;
    bool interiorOnly;
    Points recorded;
  };
  const Case cases[] = {
      {"two points, interior", {{0, 0}, {10, 0}}, true, {}},
      {"middle near the start, interior", {{0, 0}, {0.001, 0}, {10, 0}}, true, {}},
      {"middle near the end, interior", {{0, 0}, {9.999, 0}, {10, 0}}, true, {}},
      {"middle, interior", {{0, 0}, {5, 0}, {10, 0}}, true, {{5, 0}}},
      {"ends near the interior, interior", {{0, 0}, {0.001, 0}, {5, 0}, {9.999, 0}, {10, 0}}, true, {{5, 0}}},
      {"coincident vertices", {{0, 0}, {5, 0}, {5, 0.001}, {10, 0}}, false, {{0, 0}, {5, 0.001}, {10, 0}}},
  };
  StartEditing();  // new features of a network class need one
  NewTool(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildRepairCellIndex(*tool_);
    auto line = Create<IPointSequence>(CLSID_LineGeometry);
    for (const auto& [x, y] : c.line) ASSERT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(x, y)).Get()), S_OK);
    auto feature = NewFeature(Mains().Get(), As<IImportedGeometry>(line).Get());
    ASSERT_EQ(tool_->RecordEdgeVertices(feature.Get(), mainsId_, 7, 70, c.interiorOnly), S_OK);
    EXPECT_EQ(tool_->CellIndex().PointCount(), int32_t(c.recorded.size()));
    for (const auto& [x, y] : c.recorded) {
      IndexedPoint found[4];
      int32_t count = 4;
      ASSERT_EQ(tool_->CellIndex().RadiusQuery(x, y, found, count), S_OK);
      ASSERT_EQ(count, 1) << x << ", " << y;
      // The shape's coordinates lie on the spatial reference's grid.
      EXPECT_NEAR(found[0].x, x, 1e-9);
      EXPECT_NEAR(found[0].y, y, 1e-9);
      EXPECT_EQ(found[0].elementId, 70);
      EXPECT_EQ(found[0].objectId, 7);
      EXPECT_EQ(found[0].classId, mainsId_);
    }
  }
  EXPECT_EQ(Errors(), 0);
}

// A shape shorter than the tolerance records nothing: a warning and message 382.
TEST_F(RepairEdgePassTest, RecordEdgeVerticesOfAnInvalidShape) {
  StartEditing();
  NewTool(false);
  BuildRepairCellIndex(*tool_);
  tool_->SetContext(u"Mains");
  auto feature = NewFeature(Mains().Get(), Line({{0, 0}, {0.001, 0}}).Get());
  ASSERT_EQ(tool_->RecordEdgeVertices(feature.Get(), mainsId_, 7, 70, false), S_OK);
  EXPECT_EQ(tool_->CellIndex().PointCount(), 0);
  EXPECT_EQ(LogText(), "Warning(Mains): Invalid geometry for Edge OID=7\r\n");
  EXPECT_EQ(sink_->calls, std::vector<std::string>{"message Edge OID=7, feature class Mains, has an invalid geometry"});
}

}  // namespace repair_edge_pass_test
}  // namespace network_test
