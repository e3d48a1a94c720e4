// The repair tool's control run on a real network: a sound network's log (checking and repairing,
// whatever the repair flag's high bits), broken junction and edge elements found by the element
// passes (checking: logged, stale flag set, nothing changed; repairing: deleted, and a second check
// finds nothing), a cancel and a failing pass (the edit operation aborted), and networks whose
// extent has no area. An edit operation that cannot open: GeometricNetworkContractTest.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <regex>

#include "interfaces/editing.h"
#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"
#include "test_support/temp_folder.h"

namespace network_test {
namespace repair_control_test {

using ::testing::HasSubstr;
using ::testing::Not;

// The owner class of the elements the tests break: no class of the network, so that neither feature
// pass looks at them and only the element passes can find them.
constexpr LONG kForeignClass = 4242;

// Control runs of a fresh tool each on SimpleEdgeTest's network, with what the tests read back.
class RepairControlRun : public SimpleEdgeTest {
 public:
  using NetworkTest::AddEdge;
  using NetworkTest::AddJunction;
  using NetworkTest::Logical;

  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
  }
  void TearDown() override {
    tool_.reset();
    SimpleEdgeTest::TearDown();
  }

  // A control run of a fresh tool with a fresh log and sink; `repairFlag` as the entry point
  // passes it. The sink answers its `cancelAt`-th cancel question with VARIANT_TRUE.
  HRESULT Run(LONG repairFlag, int cancelAt = 0) {
    tool_ = std::make_unique<RepairConnectivityTool>();
    EXPECT_EQ(tool_->OpenRepairLog(String::FromUtf8(LogPath()).c_str()), S_OK);
    sinkHeld_ = MakeRecordingRepairSink(&sink_);
    sink_->cancelAt = cancelAt;
    EXPECT_EQ(tool_->SetRepairProgressSink(sinkHeld_.Get()), S_OK);
    return tool_->RepairConnectivityControl(network_.Get(), repairFlag);
  }
  HRESULT Check() { return Run(VARIANT_FALSE); }
  HRESULT Repair() { return Run(VARIANT_TRUE); }

  // The log of the last run (closed first, for a run that left it open).
  std::string LogText() { return CloseRepairLog(*tool_, LogPath()); }
  std::string LogPath() const { return folder_.path() + "/control.log"; }
  LONG Errors() { return RepairErrorCount(*tool_); }

  std::vector<std::string> ElementTables() { return ElementTableRows(path_, logicalId_); }
  bool BeingEdited() {
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
    return edited == VARIANT_TRUE;
  }
  bool Exists(LONG eid, LONG type) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, type, &exists), S_OK);
    return exists == VARIANT_TRUE;
  }
  LONG ValveEid(size_t k) {
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, valves_[k], 0, 1, &eid), S_OK);
    return eid;
  }
  InterfacePtr<ILogicalNetworkTestControl> Control() { return Logical<ILogicalNetworkTestControl>(); }

  TempFolder folder_;
  std::unique_ptr<RepairConnectivityTool> tool_;
  RecordingRepairSink* sink_ = nullptr;
  InterfacePtr<IRepairProgressSink> sinkHeld_;
  std::vector<LONG> valves_;
  LONG logicalId_ = 0;
};

// Valves a, b, c, d at x = 0, 10, 20, 30 on y = 0 joined by three mains (an extent without height),
// stored through the network and read back from a fresh workspace.
class RepairControlTest : public RepairControlRun {
 public:
  void SetUp() override {
    RepairControlRun::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int k = 0; k < 4; ++k) valves_.push_back(AddJunctionAt(10.0 * k, 0));
    for (int k = 0; k < 3; ++k) AddEdgeBetween({{10.0 * k, 0}, {10.0 * k + 10, 0}});
    StopEditing(true);
    Reopen();
  }

  // A foreign edge element from valve a's junction to valve b's.
  LONG AddForeignEdge() { return AddEdge(kForeignClass, ++foreignIds_, ValveEid(0), ValveEid(1)); }

  LONG foreignIds_ = 0;
};

// The whole log of a run that found nothing; the edge feature pass may name its classes.
const std::regex kSoundLog(
    "Control Starting at [^\r\n]+\r\n"
    "Controlling Junction Features\r\nProcessing Valves\r\nProcessing WaterNet_Junctions\r\n"
    "Processing Junction Elements\r\n"
    "Controlling Edge Features\r\n(Processing [^\r\n]+\r\n)*"
    "Processing Edge Elements\r\n"
    "Control Stopping at [^\r\n]+\r\n");

// A sound network: the four passes in order and nothing found, whether checking or repairing (only
// a low 16 bits of -1 repair); a repair changes nothing and saves the session it started.
TEST_F(RepairControlTest, SoundNetworkFindsNothing) {
  const auto before = ElementTables();
  struct Case {
    LONG flag;
    bool repairs;
  };
  for (const Case& c : {Case{VARIANT_FALSE, false}, Case{1, false}, Case{0x7FFF0000, false}, Case{VARIANT_TRUE, true},
                        Case{0x0001FFFF, true}}) {
    SCOPED_TRACE(c.flag);
    ASSERT_EQ(Run(c.flag), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(tool_->StaleElementsFound(), 0);
    const std::string log = LogText();
    EXPECT_TRUE(std::regex_match(log, kSoundLog)) << log;
    const std::vector<std::string>& calls = sink_->calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "status Opening...");
    // The progress announces the EIDs handed out: four junctions and three edges.
    EXPECT_EQ(calls[1], "steps 7");
    EXPECT_EQ(tool_->Context(), u"Closing WaterNet");
    EXPECT_EQ(calls.back(), "status Closing...");
    EXPECT_THAT(calls, ::testing::Contains(c.repairs ? "status Repairing (Valves) ..." : "status Verifying (Valves) ..."));
    for (const char* status : {"status Controlling Junction Elements...", "status Processing Junction Elements...",
                               "status Controlling Edge Elements...", "status Processing Edge Elements..."})
      EXPECT_THAT(calls, ::testing::Contains(status));
    EXPECT_FALSE(BeingEdited());
    EXPECT_FALSE(tool_->CellIndex().IsBuilt());
    EXPECT_EQ(tool_->CellIndex().PointCount(), 0);
  }
  EXPECT_EQ(ElementTables(), before);
}

// One broken element and what the element passes report of it.
struct Break {
  const char* name;
  LONG type;
  LONG (*apply)(RepairControlTest&);  // the broken element's EID
  int reports;
};

class BrokenElementTest : public RepairControlTest, public ::testing::WithParamInterface<Break> {};

LONG JunctionWithoutOwner(RepairControlTest& t) {
  const LONG eid = t.AddJunction(kForeignClass, 1);
  EXPECT_EQ(t.Control()->DropElementOwner(eid, 1), S_OK);
  return eid;
}
LONG EdgeWithoutOwner(RepairControlTest& t) {
  const LONG eid = t.AddForeignEdge();
  EXPECT_EQ(t.Control()->DropElementOwner(eid, 2), S_OK);
  return eid;
}
LONG EdgeWithoutToEnd(RepairControlTest& t) {
  const LONG eid = t.AddForeignEdge();
  EXPECT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_TRUE, 0), S_OK);
  return eid;
}
// Reported by the end test and again by the from-junction test.
LONG EdgeWithoutFromEnd(RepairControlTest& t) {
  const LONG eid = t.AddForeignEdge();
  EXPECT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_FALSE, 0), S_OK);
  return eid;
}
// Its from end names a junction that was deleted.
LONG EdgeFromDeletedJunction(RepairControlTest& t) {
  const LONG gone = t.AddJunction(kForeignClass, 2);
  EXPECT_EQ(t.Logical<ILogicalNetworkEdit>()->DeleteElement(gone, 1), S_OK);
  const LONG eid = t.AddForeignEdge();
  EXPECT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_FALSE, gone), S_OK);
  return eid;
}
// Its from end names a junction EID never handed out.
LONG EdgeFromNoJunction(RepairControlTest& t) {
  const LONG eid = t.AddForeignEdge();
  EXPECT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_FALSE, 9999), S_OK);
  return eid;
}

TEST_P(BrokenElementTest, CheckedThenDeleted) {
  const Break& b = GetParam();
  const LONG sound = b.type == 2 ? AddForeignEdge() : AddJunction(kForeignClass, 3);
  const LONG eid = b.apply(*this);
  const bool junction = b.type == 1;
  String text;
  text.Format(junction ? u"Error(Junction Elements): Inconsistent Junction Element EID=%d\r\n"
                       : u"Error(Edge Elements): Inconsistent Edge Element EID=%d\r\n",
              eid);
  std::string lines;
  for (int k = 0; k < b.reports; ++k) lines += text.ToUtf8();
  const std::string processing = junction ? "Processing Junction Elements\r\n" : "Processing Edge Elements\r\n";
  const std::string deleting = std::string(junction ? "Deleting inconsistent Junction Elements ("
                                                    : "Deleting inconsistent Edge Elements (") +
                               std::to_string(b.reports) + ")\r\n";

  const auto before = ElementTables();
  ASSERT_EQ(Check(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Errors(), b.reports);
  EXPECT_EQ(tool_->StaleElementsFound(), 1);
  const std::string checked = LogText();
  EXPECT_THAT(checked, HasSubstr(processing + lines + (junction ? "Controlling Edge Features" : "Control Stopping")));
  EXPECT_THAT(checked, Not(HasSubstr("Deleting")));
  EXPECT_EQ(ElementTables(), before);

  ASSERT_EQ(Repair(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_THAT(LogText(), HasSubstr(processing + lines + deleting));
  EXPECT_FALSE(BeingEdited());
  ReopenNetwork();
  EXPECT_FALSE(Exists(eid, b.type));
  EXPECT_TRUE(Exists(sound, b.type));
  ASSERT_EQ(Check(), S_OK);
  EXPECT_EQ(Errors(), 0) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Breaks, BrokenElementTest,
                         ::testing::Values(Break{"JunctionWithoutOwner", 1, &JunctionWithoutOwner, 1},
                                           Break{"EdgeWithoutOwner", 2, &EdgeWithoutOwner, 1},
                                           Break{"EdgeWithoutToEnd", 2, &EdgeWithoutToEnd, 1},
                                           Break{"EdgeWithoutFromEnd", 2, &EdgeWithoutFromEnd, 2},
                                           Break{"EdgeFromDeletedJunction", 2, &EdgeFromDeletedJunction, 1},
                                           Break{"EdgeFromNoJunction", 2, &EdgeFromNoJunction, 1}),
                         [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

// A cancel in the junction feature pass skips the other three passes; the edit operation is
// aborted, taking back the junction element the pass had made for valve b.
TEST_F(RepairControlTest, CancelInTheJunctionFeaturePassAbortsTheRepair) {
  ASSERT_EQ(Logical<INetworkElementDescriptions>()->DeleteFeatureDescriptions(1, valvesId_, valves_[1]), S_OK);
  const auto before = ElementTables();
  EXPECT_EQ(Run(VARIANT_TRUE, 2), S_FALSE);
  EXPECT_EQ(sink_->questions, 2);
  const std::string log = LogText();
  String found;
  found.Format(u"Error(Valves): Feature OID=%d has no EID\r\n", valves_[1]);
  EXPECT_THAT(log, HasSubstr(found.ToUtf8()));
  EXPECT_THAT(log, HasSubstr("\r\nControl Interrupted !\r\nControl Stopping at "));
  EXPECT_THAT(log, Not(HasSubstr("Processing Junction Elements")));
  EXPECT_THAT(log, Not(HasSubstr("Controlling Edge Features")));
  EXPECT_FALSE(BeingEdited());
  EXPECT_EQ(ElementTables(), before);
}

// A pass whose search fails ends the run: "Control Failed !", the pass's failure answered and the
// edit operation aborted.
TEST_F(RepairControlTest, FailingPassAbortsTheRepair) {
  ASSERT_EQ(Execute(u"ALTER TABLE Valves RENAME COLUMN SHAPE TO SHAPE_GONE"), S_OK) << Utf16ToUtf8(PendingError());
  const auto before = ElementTables();
  const HRESULT failed = Repair();
  EXPECT_TRUE(FAILED(failed)) << failed;
  SetErrorInfo(0, nullptr);
  const std::string log = LogText();
  EXPECT_THAT(log, HasSubstr("Processing Valves\r\nControl Failed !\r\nControl Stopping at "));
  EXPECT_THAT(log, Not(HasSubstr("Processing Junction Elements")));
  EXPECT_FALSE(BeingEdited());
  EXPECT_EQ(ElementTables(), before);
}

// A network without features (an empty extent: the cell index is reset, not built) and one of a
// single valve (an extent of one point, which the index's grid is grown around) are repaired.
TEST_F(RepairControlRun, ExtentWithoutAreaIsRepaired) {
  for (bool oneValve : {false, true}) {
    if (oneValve) {
      StartEditing();
      valves_.push_back(AddJunctionAt(5, 5));
      StopEditing(true);
      Reopen();
    }
    ASSERT_EQ(Repair(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(tool_->NetworkExtent().IsEmpty(), !oneValve);
    EXPECT_EQ(Errors(), 0);
    EXPECT_THAT(LogText(), HasSubstr("Processing Edge Elements\r\nControl Stopping at "));
  }
}

}  // namespace repair_control_test
}  // namespace network_test
