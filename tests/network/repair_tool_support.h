// What the repair tool's tests share: a tool with its log and recording sink (RepairToolUnderTest,
// a base of their fixtures), the bytes of a repair log file (ReadRepairLog, CloseRepairLog), the
// counters of a tool (RepairCountsOf, RepairErrorCount), a line as the tool formats it
// (RepairText), the rows of a logical network's element tables (ElementTableRows: a check-only run
// must leave them as they were), and a tool's cell index made ready over the fixtures' extent
// (BuildRepairCellIndex).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/temp_folder.h"

namespace network_test {

// An empty text for a missing file.
inline std::string ReadRepairLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Closes `tool`'s log, written at `path`, and reads it.
inline std::string CloseRepairLog(RepairConnectivityTool& tool, const std::string& path) {
  EXPECT_EQ(tool.OpenRepairLog(nullptr), S_OK);
  return ReadRepairLog(path);
}


// `pattern` formatted with `values`, as the tool formats its lines (UTF-8).
template <class... Values>
std::string RepairText(const char16_t* pattern, const Values&... values) {
  String text;
  text.Format(pattern, values...);
  return text.ToUtf8();
}

// The counters of `tool`.
struct RepairCounts {
  LONG errors = 0;
  LONG warnings = 0;
  BYTE stale = 0;
};
inline RepairCounts RepairCountsOf(const RepairConnectivityTool& tool) {
  RepairCounts counts;
  EXPECT_EQ(tool.GetRepairCounts(&counts.errors, &counts.warnings, &counts.stale), S_OK);
  return counts;
}

// The error lines `tool` counted.
inline LONG RepairErrorCount(const RepairConnectivityTool& tool) { return RepairCountsOf(tool).errors; }

// What a repair test keeps of its tool: the tool, its log in a folder of its own and its recording
// sink. A base of the repair tests' fixtures, beside the network fixture.
class RepairToolUnderTest {
 public:
  // A new tool attached to `network`, logging to a new file `logName`, with a new sink.
  void MakeTool(IGeometricNetworkAccess* network, const std::string& logName) {
    logPath_ = logFolder_.path() + "/" + logName;
    tool_ = std::make_unique<RepairConnectivityTool>();
    ASSERT_EQ(tool_->AttachRepairNetwork(network), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    ASSERT_EQ(tool_->OpenRepairLog(String::FromUtf8(logPath_).c_str()), S_OK);
    sinkHeld_ = MakeRecordingRepairSink(&sink_);
    ASSERT_EQ(tool_->SetRepairProgressSink(sinkHeld_.Get()), S_OK);
  }
  // The log's text, the log closed first.
  std::string LogText() { return CloseRepairLog(*tool_, logPath_); }
  RepairCounts Counts() const { return RepairCountsOf(*tool_); }

  TempFolder logFolder_;
  std::string logPath_;
  std::unique_ptr<RepairConnectivityTool> tool_;
  RecordingRepairSink* sink_ = nullptr;
  InterfacePtr<IRepairProgressSink> sinkHeld_;
};

// Every row of the junction, edge and description tables of logical network `logicalId` in the file
// at `path`, each prefixed with its table's suffix.
template <class Path>
std::vector<std::string> ElementTableRows(const Path& path, LONG logicalId) {
  sqlite_test::PlainConnection plain(path);
  std::vector<std::string> rows;
  for (const char* suffix : {"JDesc", "EDesc", "ETopo", "JTopo", "Desc"})
    for (auto& row : plain.Rows("SELECT * FROM N_" + std::to_string(logicalId) + "_" + suffix + " ORDER BY 1, 2, 3"))
      rows.push_back(std::string(suffix) + ": " + row);
  return rows;
}

// The tool's cell index at its point tolerance, built over (-100, -100)-(100, 100) with 4 levels.
inline void BuildRepairCellIndex(RepairConnectivityTool& tool) {
  RepairCellIndex& index = tool.CellIndex();
  ASSERT_EQ(index.SetTolerance(tool.PointTolerance()), S_OK);
  ASSERT_EQ(index.Reset(10240), S_OK);
  ASSERT_EQ(index.Build(-100, -100, 100, 100, 4), S_OK);
}

}  // namespace network_test
