// RepairConnectivityTool: its log lines and counters, the log file's opening, the sink and the
// progress steps, the network it reads its tolerances and extent from, and the roads of its edit
// context on the SQLite workspace (session started by the tool, the caller's session with and
// without an open operation, the multi-user road without a session).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "geometry/geometry_settings.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"
#include "test_support/temp_folder.h"

namespace network_test {
namespace repair_tool_test {

std::u16string WidePath(const std::string& path) { return String::FromUtf8(path).c_str(); }

// The 12-hour hour and its AM/PM mark stand before the minutes.
TEST(RepairLogTimeTest, TwelveHourClockBeforeTheMinutes) {
  struct Case {
    WORD month, day, hour, minute, second;
    const char* text;
  };
  for (const Case& c : {Case{3, 1, 14, 15, 30, "03/01 02PM:15:30"}, Case{12, 31, 0, 5, 9, "12/31 12AM:05:09"},
                        Case{7, 4, 12, 0, 0, "07/04 12PM:00:00"}, Case{1, 9, 9, 59, 1, "01/09 09AM:59:01"},
                        Case{10, 10, 23, 1, 2, "10/10 11PM:01:02"}}) {
    SYSTEMTIME time{};
    time.wYear = 2026, time.wMonth = c.month, time.wDay = c.day;
    time.wHour = c.hour, time.wMinute = c.minute, time.wSecond = c.second;
    EXPECT_EQ(RepairLogTime(time).ToUtf8(), c.text);
  }
}

class RepairLogTest : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return folder_.path() + "/" + name; }
  TempFolder folder_;
  RepairConnectivityTool tool_;
};

// Each line carries the context; the counters count with and without a log; closing is a null path.
TEST_F(RepairLogTest, LinesAndCounters) {
  const std::string path = PathOf("repair.log");
  ASSERT_EQ(tool_.OpenRepairLog(WidePath(path).c_str()), S_OK);
  tool_.SetContext(u"Opening WaterNet");
  tool_.LogRepairError(u"Cannot open an Edit Operation. Operation Aborted !");
  tool_.LogRepairWarning(u"Junction \u00e9 moved");
  tool_.WriteRepairLogText(u"Processing Junction Elements\r\n");
  tool_.LogRepairTimestamp(u"Control Starting");
  ASSERT_EQ(tool_.OpenRepairLog(nullptr), S_OK);
  tool_.LogRepairError(u"after the log closed");

  const std::string text = ReadRepairLog(path);
  const std::string head =
      "Error(Opening WaterNet): Cannot open an Edit Operation. Operation Aborted !\r\n"
      "Warning(Opening WaterNet): Junction \xc3\xa9 moved\r\n"
      "Processing Junction Elements\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(std::regex_match(text.substr(head.size()),
                               std::regex("Control Starting at \\d\\d/\\d\\d \\d\\d[AP]M:\\d\\d:\\d\\d\r\n")))
      << text;
  LONG errors = 0, warnings = 0;
  BYTE stale = 1;
  ASSERT_EQ(tool_.GetRepairCounts(&errors, &warnings, &stale), S_OK);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(tool_.GetRepairCounts(&errors, nullptr, &stale), E_POINTER);
  EXPECT_EQ(tool_.GetRepairCounts(nullptr, &warnings, &stale), E_POINTER);
}

// A log is made anew over an old file; a symbolic link as the last part of the path and a folder
// are refused (the link's target untouched), and the tool then writes no log but still counts.
TEST_F(RepairLogTest, OpenTruncatesAndRefusesLinksAndFolders) {
  const std::string path = PathOf("old.log");
  std::ofstream(path) << "old contents";
  ASSERT_EQ(tool_.OpenRepairLog(WidePath(path).c_str()), S_OK);
  tool_.WriteRepairLogText(u"new");
  ASSERT_EQ(tool_.OpenRepairLog(nullptr), S_OK);
  EXPECT_EQ(ReadRepairLog(path), "new");

  const std::string link = PathOf("link.log");
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(tool_.OpenRepairLog(WidePath(link).c_str()), E_FAIL);
  tool_.LogRepairError(u"dropped");
  EXPECT_EQ(ReadRepairLog(path), "new");
  EXPECT_EQ(tool_.OpenRepairLog(WidePath(folder_.path()).c_str()), E_FAIL);
  LONG errors = 0, warnings = 0;
  BYTE stale = 0;
  ASSERT_EQ(tool_.GetRepairCounts(&errors, &warnings, &stale), S_OK);
  EXPECT_EQ(errors, 1);
}

// The step size follows the total; the sink hears the step count and a step size of 1.
TEST_F(RepairLogTest, StepSizeFollowsTheTotal) {
  struct Case {
    uint32_t total, size;
  };
  for (const Case& c : {Case{0, 1}, Case{9, 1}, Case{10, 10}, Case{9999, 10}, Case{10000, 100}, Case{99999, 100},
                        Case{100000, 500}, Case{999999, 500}, Case{1000000, 1000}, Case{4000000000u, 1000}}) {
    RepairConnectivityTool tool;
    RecordingRepairSink* sink = nullptr;
    auto held = MakeRecordingRepairSink(&sink);
    ASSERT_EQ(tool.SetRepairProgressSink(held.Get()), S_OK);
    ASSERT_EQ(tool.BeginRepairProgress(c.total), S_OK);
    EXPECT_EQ(tool.ProgressStepSize(), c.size) << c.total;
    EXPECT_EQ(tool.ProgressSteps(), c.total / c.size) << c.total;
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"steps " + std::to_string(LONG(c.total / c.size)), "step size 1"}));
  }
}

// Only counts that land on a multiple of the step size step the sink and ask it; the question that
// the sink answers VARIANT_TRUE cancels. Without a sink nothing is asked.
TEST_F(RepairLogTest, StepsOnlyOnExactMultiples) {
  EXPECT_EQ(tool_.StepRepairProgress(10), 0);
  RecordingRepairSink* sink = nullptr;
  auto held = MakeRecordingRepairSink(&sink);
  ASSERT_EQ(tool_.SetRepairProgressSink(held.Get()), S_OK);
  ASSERT_EQ(tool_.BeginRepairProgress(100), S_OK);
  sink->calls.clear();
  sink->cancelAt = 3;
  std::vector<uint32_t> cancelledAt;
  for (uint32_t count = 3; count <= 99; count += 3)
    if (tool_.StepRepairProgress(3) == 1) cancelledAt.push_back(count);
  EXPECT_EQ(sink->questions, 3);  // at 30, 60 and 90
  EXPECT_EQ(cancelledAt, std::vector<uint32_t>{90});
  EXPECT_EQ(sink->calls, (std::vector<std::string>{"step", "cancel?", "step", "cancel?", "step", "cancel?"}));
}

// A null sink is refused; an object that is no sink leaves the tool without one; status texts,
// features and module messages (formatted with the value and the context, kept out of the log)
// reach a sink, nothing reaches a missing one.
TEST_F(RepairLogTest, SinkReceivesStatusAndFeatures) {
  EXPECT_EQ(tool_.SetRepairProgressSink(nullptr), E_POINTER);
  RecordingRepairSink* sink = nullptr;
  auto held = MakeRecordingRepairSink(&sink);
  ASSERT_EQ(tool_.SetRepairProgressSink(held.Get()), S_OK);
  EXPECT_EQ(tool_.SetRepairStatus(u"Opening..."), S_OK);
  EXPECT_EQ(tool_.ReportRepairFeature(7, 12), S_OK);
  tool_.SetContext(u"Mains");
  EXPECT_EQ(tool_.ReportRepairMessage(383, 12), S_OK);
  EXPECT_EQ(sink->calls, (std::vector<std::string>{"status Opening...", "feature 7 12",
                                                   "message Orphan junction inserted for edge OID=12, feature class "
                                                   "Mains"}));

  auto notASink = sqlite_test::Create<IGeometrySettings>(CLSID_GeometrySettings);
  ASSERT_EQ(tool_.SetRepairProgressSink(notASink.Get()), S_OK);
  EXPECT_EQ(tool_.SetRepairStatus(u"Closing..."), S_OK);
  EXPECT_EQ(tool_.ReportRepairFeature(7, 13), S_OK);
  EXPECT_EQ(tool_.ReportRepairMessage(380, 13), S_OK);
  EXPECT_EQ(sink->calls.size(), 3u);
}

// Without a network the tool has no workspace: its edit context cannot open or stop.
TEST_F(RepairLogTest, EditContextNeedsTheWorkspace) {
  EXPECT_EQ(tool_.AttachRepairNetwork(nullptr), E_POINTER);
  EXPECT_EQ(tool_.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(tool_.StopRepairEditOperation(false), E_FAIL);
}

// The geometry settings' default tolerance, set for one test and put back afterwards.
class DefaultToleranceScope {
 public:
  explicit DefaultToleranceScope(double tolerance)
      : settings_(sqlite_test::Create<IGeometrySettings>(CLSID_GeometrySettings)) {
    settings_->DefaultTolerance(&saved_);
    settings_->SetDefaultTolerance(tolerance);
  }
  ~DefaultToleranceScope() { settings_->SetDefaultTolerance(saved_); }

 private:
  InterfacePtr<IGeometrySettings> settings_;
  double saved_ = 0;
};

class RepairToolNetworkTest : public SimpleEdgeTest {
 protected:
  InterfacePtr<IWorkspaceEditing> Editing() { return As<IWorkspaceEditing>(workspace_); }
  bool BeingEdited() {
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(Editing()->IsBeingEdited(&edited), S_OK);
    return edited == VARIANT_TRUE;
  }
  bool InOperation() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IEditOperationState>(workspace_)->IsInEditOperation(&open), S_OK);
    return open == VARIANT_TRUE;
  }
  bool JunctionExists(LONG eid) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(eid, 1, &exists), S_OK);
    return exists == VARIANT_TRUE;
  }
};

// Two resolution units of the dataset's reference; the settings' tolerance, or 10000 times the point
// tolerance when the settings hold 0; the extent empty for a network without features.
TEST_F(RepairToolNetworkTest, AttachReadsTolerancesAndExtent) {
  {
    DefaultToleranceScope zero(0.0);
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_DOUBLE_EQ(tool.PointTolerance(), 2.0 / kXYUnits);
    EXPECT_DOUBLE_EQ(tool.DefaultTolerance(), 20000.0 / kXYUnits);
    EXPECT_TRUE(tool.NetworkExtent().IsEmpty());
    EXPECT_EQ(tool.Network(), network_.Get());
  }
  StartEditing();
  AddJunctionAt(10, 20);
  AddJunctionAt(30, 45);
  StopEditing(true);
  ReopenNetwork();
  DefaultToleranceScope five(5.0);
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_DOUBLE_EQ(tool.DefaultTolerance(), 5.0);
  const WKSEnvelope extent = tool.NetworkExtent();
  EXPECT_NEAR(extent.XMin, 10, 1e-9);
  EXPECT_NEAR(extent.YMin, 20, 1e-9);
  EXPECT_NEAR(extent.XMax, 30, 1e-9);
  EXPECT_NEAR(extent.YMax, 45, 1e-9);
}

// A workspace not being edited: the tool starts a session and an operation; stopping saves once (a
// change made inside is kept after reopening) and answers S_OK; aborting ends the session unsaved.
TEST_F(RepairToolNetworkTest, SessionStartedByTheToolIsSavedOnceOrAbandoned) {
  LONG kept = 0, dropped = 0;
  for (bool abort : {false, true}) {
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
    ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(tool.EditSessionOpened());
    EXPECT_TRUE(tool.EditOperationOpen());
    EXPECT_TRUE(tool.StoreRebuiltFeatures());
    EXPECT_TRUE(BeingEdited());
    EXPECT_TRUE(InOperation());
    (abort ? dropped : kept) = AddJunction(valvesId_, abort ? 100 : 99);
    EXPECT_EQ(tool.StopRepairEditOperation(abort), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(tool.EditSessionOpened());
    EXPECT_FALSE(tool.EditOperationOpen());
    EXPECT_FALSE(BeingEdited());
    EXPECT_EQ(tool.StopRepairEditOperation(false), S_OK);  // nothing left to stop
  }
  ReopenNetwork();
  EXPECT_TRUE(JunctionExists(kept));
  EXPECT_FALSE(JunctionExists(dropped));
}

// In the caller's session the tool opens an operation only when none is open, and stops only its own.
TEST_F(RepairToolNetworkTest, CallersSessionGetsOneOperation) {
  StartEditing();
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
  ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE), S_OK);
  EXPECT_FALSE(tool.EditSessionOpened());
  EXPECT_TRUE(tool.EditOperationOpen());
  EXPECT_TRUE(InOperation());
  ASSERT_EQ(tool.StopRepairEditOperation(false), S_OK);
  EXPECT_FALSE(InOperation());
  EXPECT_TRUE(BeingEdited());

  ASSERT_EQ(Editing()->StartEditOperation(), S_OK);
  ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE), S_OK);
  EXPECT_FALSE(tool.EditOperationOpen());
  ASSERT_EQ(tool.StopRepairEditOperation(true), S_OK);
  EXPECT_TRUE(InOperation());
  EXPECT_TRUE(BeingEdited());
  ASSERT_EQ(Editing()->StopEditOperation(), S_OK);
  StopEditing(false);
}

// A tool destroyed with its session open ends that session without saving.
TEST_F(RepairToolNetworkTest, DestroyedToolEndsItsSession) {
  LONG eid = 0;
  {
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
    ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE), S_OK);
    eid = AddJunction(valvesId_, 98);
  }
  EXPECT_FALSE(BeingEdited());
  ReopenNetwork();
  EXPECT_FALSE(JunctionExists(eid));
}

// Without a session (asked for here; a multi-user server's unversioned network takes this road
// too, GeometricNetworkContractTest): no session opens and the network's schema lock becomes
// exclusive, which another workspace then cannot take; a class held elsewhere refuses the exclusive
// lock, and that refusal is the answer.
TEST_F(RepairToolNetworkTest, SessionlessRoadLocksTheNetwork) {
  {
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
    ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_FALSE, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(tool.EditSessionOpened());
    EXPECT_FALSE(tool.EditOperationOpen());
    EXPECT_FALSE(BeingEdited());
    auto other = OpenApart(path_);
    auto locks = As<IClassSchemaLocks>(other);
    EXPECT_TRUE(FAILED(locks->AcquireSchemaLock(BString(kNetworkName), 2)));
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(tool.StopRepairEditOperation(false), S_OK);
    ASSERT_EQ(As<ISchemaLockControl>(network_)->ChangeSchemaLock(1), S_OK);
  }

  auto other = OpenApart(path_);
  InterfacePtr<IFeatureDataset> dataset;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()), S_OK);
  InterfacePtr<IGeometryClass> heldElsewhere;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(kEdgeClassName), heldElsewhere.Reset()), S_OK);
  RepairConnectivityTool tool;
  ASSERT_EQ(tool.AttachRepairNetwork(network_.Get()), S_OK);
  const HRESULT refused = tool.StartRepairEditOperation(VARIANT_FALSE, VARIANT_FALSE);
  EXPECT_TRUE(FAILED(refused));
  EXPECT_EQ(refused, As<ISchemaLockControl>(network_)->ChangeSchemaLock(2));
  SetErrorInfo(0, nullptr);
}

}  // namespace repair_tool_test
}  // namespace network_test
