// The repair tool's junction feature pass on a real network broken on purpose: each finding with its
// log line and sink report in a check-only run (nothing changed, nothing indexed) and in a repair by
// each of its three modes (a new element for the feature, its old ones deleted or its descriptions
// removed, the junction indexed), after which a second check finds nothing; deleted features, the
// final deletion and a cancel.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network/repair_connectivity_tool.h"
#include "complex_junction_fixture.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"
#include "test_support/temp_folder.h"

namespace network_test {
namespace repair_junction_pass_test {

using ::testing::HasSubstr;
using Eids = std::vector<LONG>;

// Valves a, b, c, d at x = 0, 10, 20, 30 joined by three mains, stored through the network and read
// back from a fresh workspace.
class RepairJunctionPassTest : public SimpleEdgeTest, public RepairToolUnderTest {
 public:
  using NetworkTest::Logical;
  using NetworkTest::valvesId_;

  // A valve row stored at (x, y) without the network: no element, no description. Its object ID.
  LONG StoreValveAlone(double x, double y) {
    StartEditing();
    auto valve = NewFeature(Valves().Get(), sqlite_test::Point(x, y).Get());
    EXPECT_EQ(As<IRowStorage>(valve)->StoreNewRow(), S_OK);
    StopEditing(true);
    LONG oid = -1;
    EXPECT_EQ(valve->OID(&oid), S_OK);
    return oid;
  }

  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int k = 0; k < 4; ++k) valves_.push_back(AddJunctionAt(10.0 * k, 0));
    for (int k = 0; k < 3; ++k) AddEdgeBetween({{10.0 * k, 0}, {10.0 * k + 10, 0}});
    StopEditing(true);
    Reopen();
    for (LONG oid : valves_) eids_.push_back(JunctionEid(oid));
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
  }
  void TearDown() override {
    tool_.reset();
    SimpleEdgeTest::TearDown();
  }

  // A fresh tool checking or repairing (then with its cell index set up and enabled), with a fresh
  // log and sink.
  void NewTool(bool repair) {
    MakeTool(network_.Get(), repair ? "repair.log" : "check.log");
    if (HasFatalFailure()) return;
    tool_->SetRepairEnabled(repair);
    tool_->SetCellIndexEnabled(repair);
    if (!repair) return;
    BuildRepairCellIndex(*tool_);
  }

  LONG Errors() { return Counts().errors; }

  // Every row of the logical network's junction, edge and description tables.
  std::vector<std::string> ElementTables() { return ElementTableRows(path_, logicalId_); }

  LONG JunctionEid(LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(valvesId_, oid, 0, 1, &eid)));
    return eid;
  }
  LONG DescribedCount(LONG oid) {
    LONG count = -1;
    EXPECT_EQ(Logical<ILogicalNetwork>()->FeatureElementCount(valvesId_, oid, 1, &count), S_OK);
    return count;
  }
  bool Exists(LONG eid) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, 1, &exists), S_OK);
    return exists == VARIANT_TRUE;
  }
  // The junction element the index holds at (x, y); 0 for none.
  LONG IndexedAt(double x, double y) {
    IndexedPoint found[4];
    int32_t count = 4;
    EXPECT_EQ(tool_->CellIndex().RadiusQuery(x, y, found, count), S_OK);
    return count > 0 ? found[0].elementId : 0;
  }

  InterfacePtr<ILogicalNetworkTestControl> Control() { return Logical<ILogicalNetworkTestControl>(); }
  InterfacePtr<INetworkElementDescriptions> Descriptions() { return Logical<INetworkElementDescriptions>(); }

  // A junction element of (Valves, oid, subId) added through the logical network.
  LONG AddValveElement(LONG oid, LONG subId) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    EXPECT_EQ(descriptor->SetUserClassID(valvesId_), S_OK);
    EXPECT_EQ(descriptor->SetUserID(oid), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(subId), S_OK);
    EXPECT_EQ(descriptor->SetElementType(1), S_OK);
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetworkEdit>()->AddJunction(As<INetworkElementUserIds>(descriptor).Get(), &eid), S_OK);
    return eid;
  }

  Eids valves_, eids_;
  LONG logicalId_ = 0;
};

// One break and what the pass finds of the feature it answers.
struct Break {
  const char* name;
  LONG (*apply)(RepairJunctionPassTest&);
  // The finding's error line (without context), from the test.
  std::string (*finding)(RepairJunctionPassTest&, LONG);
};

class JunctionFindingTest : public RepairJunctionPassTest, public ::testing::WithParamInterface<Break> {};

// A valve row stored without the network: no element, no description (mode 0).
LONG BreakNoEid(RepairJunctionPassTest& t) { return t.StoreValveAlone(40, 0); }
// b given a second element with sub ID 1 (mode 1).
LONG BreakMultiple(RepairJunctionPassTest& t) {
  t.AddValveElement(t.valves_[1], 1);
  return t.valves_[1];
}
// b's element deleted, its description written back (mode 1).
LONG BreakAbsent(RepairJunctionPassTest& t) {
  EXPECT_EQ(t.Logical<ILogicalNetworkEdit>()->DeleteElement(t.eids_[1], 1), S_OK);
  EXPECT_EQ(t.Control()->WriteDescription(t.eids_[1], 1, t.valvesId_, t.valves_[1], 0), S_OK);
  return t.valves_[1];
}
// b described only by c's element, which c's descriptions still give c (mode 2).
LONG BreakShared(RepairJunctionPassTest& t) {
  EXPECT_EQ(t.Descriptions()->DeleteFeatureDescriptions(1, t.valvesId_, t.valves_[1]), S_OK);
  EXPECT_EQ(t.Control()->ShareElement(t.eids_[2], 1, t.valvesId_, t.valves_[1], 0), S_OK);
  return t.valves_[1];
}

TEST_P(JunctionFindingTest, CheckedThenRepaired) {
  const Break& b = GetParam();
  const LONG oid = b.apply(*this);
  const std::string line = "Error(Valves): " + b.finding(*this, oid) + "\r\n";
  const std::string feature = "feature " + std::to_string(valvesId_) + " " + std::to_string(oid);

  NewTool(false);
  const auto before = ElementTables();
  ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ElementTables(), before);
  EXPECT_EQ(tool_->CellIndex().PointCount(), 0);
  EXPECT_GE(Errors(), 1);
  const std::string checked = LogText();
  EXPECT_THAT(checked, HasSubstr("Controlling Junction Features\r\nProcessing Valves\r\n" + line));
  EXPECT_THAT(checked, ::testing::Not(HasSubstr("Deleting invalid EIDs")));
  EXPECT_THAT(sink_->calls, ::testing::Contains(feature));

  NewTool(true);
  ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_THAT(LogText(), HasSubstr(line));
  ReopenNetwork();
  AttachMembers();
  ASSERT_EQ(DescribedCount(oid), 1);
  const LONG eid = JunctionEid(oid);
  EXPECT_TRUE(Exists(eid));
  EXPECT_EQ(OwnerOf(eid, 1), (ElementOwnerIds{valvesId_, oid, 0}));
  EXPECT_EQ(OwnerOf(eids_[2], 1), (ElementOwnerIds{valvesId_, valves_[2], 0}));

  NewTool(false);
  ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK);
  EXPECT_EQ(Errors(), 0) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, JunctionFindingTest,
    ::testing::Values(
        Break{"NoEid", &BreakNoEid,
              [](RepairJunctionPassTest&, LONG oid) { return RepairText(u"Feature OID=%d has no EID", oid); }},
        Break{"Multiple", &BreakMultiple,
              [](RepairJunctionPassTest&, LONG oid) {
                return RepairText(u"Simple Junction OID=%d has multiple EIDs(%d)", oid, 2);
              }},
        Break{"Absent", &BreakAbsent,
              [](RepairJunctionPassTest& t, LONG oid) {
                return RepairText(u"Feature OID=%d, EID=%d has no corresponding EID in BLOB tables", oid, t.eids_[1]);
              }},
        Break{"Shared", &BreakShared,
              [](RepairJunctionPassTest& t, LONG oid) {
                return RepairText(u"Feature OID=%d shares EID=%d with OID=%d", oid, t.eids_[2], t.valves_[2]);
              }}),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

// A sound network: the class walk in order, nothing found; repairing, every valve is indexed at its
// place with its element.
TEST_F(RepairJunctionPassTest, SoundNetworkIndexesEveryValve) {
  NewTool(false);
  ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(LogText(), "Controlling Junction Features\r\nProcessing Valves\r\nProcessing WaterNet_Junctions\r\n");
  // One progress step and cancel question per valve, none found.
  std::vector<std::string> expected{"status Verifying (Valves) ..."};
  for (int k = 0; k < 4; ++k) expected.insert(expected.end(), {"step", "cancel?"});
  expected.push_back("status Verifying (WaterNet_Junctions) ...");
  EXPECT_EQ(sink_->calls, expected);
  NewTool(true);
  ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK);
  EXPECT_EQ(tool_->CellIndex().PointCount(), 4);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(IndexedAt(10.0 * double(k), 0), eids_[k]);
}

// A valve row deleted behind the network's back: found through the descriptions, the stale flag
// set; repairing, its element is deleted at the end of the pass.
TEST_F(RepairJunctionPassTest, DeletedValveElementIsDeleted) {
  ASSERT_EQ(Execute((u"DELETE FROM Valves WHERE OBJECTID = " + sqlite_test::Wide(std::to_string(valves_[3]))).c_str()),
            S_OK);
  const std::string line =
      "Error(Valves): " + RepairText(u"Deleted Feature referenced in DESC table OID=%d", valves_[3]) + "\r\n";
  for (bool repair : {false, true}) {
    NewTool(repair);
    ASSERT_EQ(tool_->ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tool_->StaleElementsFound(), 1);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(line));
    EXPECT_EQ(log.find("Deleting invalid EIDs (1)\r\n") != std::string::npos, repair);
    EXPECT_EQ(Exists(eids_[3]), !repair);
  }
}

// A cancel at the first question returns S_FALSE at once: nothing listed is deleted.
TEST_F(RepairJunctionPassTest, CancelStopsBeforeDeleting) {
  ASSERT_EQ(Execute((u"DELETE FROM Valves WHERE OBJECTID = " + sqlite_test::Wide(std::to_string(valves_[3]))).c_str()),
            S_OK);
  NewTool(true);
  sink_->cancelAt = 1;
  const auto before = ElementTables();
  EXPECT_EQ(tool_->ControlJunctionFeatures(), S_FALSE);
  EXPECT_EQ(ElementTables(), before);
  EXPECT_EQ(sink_->questions, 1);
}

// A complex junction class is named, gets its status and the warning, and nothing else: its
// pumps are neither checked nor indexed.
class ComplexJunctionPassTest : public ComplexJunctionTest {
 protected:
  TempFolder folder_;
};

TEST_F(ComplexJunctionPassTest, ComplexJunctionClassIsPassedOver) {
  StartEditing();
  AddPump(50, 50);
  StopEditing(true);
  ReopenWithPumps();
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
  const std::string path = folder_.path() + "/pumps.log";
  ASSERT_EQ(tool.OpenRepairLog(String::FromUtf8(path).c_str()), S_OK);
  RecordingRepairSink* sink = nullptr;
  auto held = MakeRecordingRepairSink(&sink);
  ASSERT_EQ(tool.SetRepairProgressSink(held.Get()), S_OK);
  ASSERT_EQ(tool.ControlJunctionFeatures(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(tool.OpenRepairLog(nullptr), S_OK);
  EXPECT_THAT(ReadRepairLog(path),
              HasSubstr("Processing Pumps\r\nWarning(Pumps): Complex Junctions are not handled, skipping.\r\n"));
  EXPECT_THAT(sink->calls, ::testing::Contains("status Verifying (Pumps) ..."));
  EXPECT_THAT(sink->calls, ::testing::Not(::testing::Contains("feature " + std::to_string(pumpsId_) + " 1")));
  LONG errors = -1, warnings = -1;
  BYTE stale = 1;
  ASSERT_EQ(tool.GetRepairCounts(&errors, &warnings, &stale), S_OK);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(stale, 0);
}

}  // namespace repair_junction_pass_test
}  // namespace network_test
