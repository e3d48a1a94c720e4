// What the repair tool's tests share: the bytes of a repair log file (ReadRepairLog, CloseRepairLog),
// the error count of a tool (RepairErrorCount), the rows of a logical network's element tables
// (ElementTableRows: a check-only run must leave them as they were), and a tool's cell index made
// ready over the fixtures' extent (BuildRepairCellIndex).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network/repair_connectivity_tool.h"
#include "test_support/sqlite_fixture.h"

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

// The error lines `tool` counted.
inline LONG RepairErrorCount(const RepairConnectivityTool& tool) {
  LONG errors = 0, warnings = 0;
  BYTE stale = 0;
  EXPECT_EQ(tool.GetRepairCounts(&errors, &warnings, &stale), S_OK);
  return errors;
}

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
