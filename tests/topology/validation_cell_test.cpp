// The validation cell tree and the walk over its cells: quarters, addresses and shares, the order in
// which the registry's levels and start address have the cells run, and the re-partitioning of
// cells whose scripted runs exhaust physical memory (splits, the virtual-memory retry at the level
// limit, MaxIterations, failures). The settings go through the registry stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "system/text.h"
#include "topology/validation_cell.h"
#include "validation_registry_settings.h"
#include "wendle/reg_key.h"

// Named, not anonymous: the test program is built in unity batches.
namespace validation_cell_test {

using validation_registry::RegistrySettings;

// A run as the tests record it: the address ("-" for the root), "*" after it in virtual memory.
std::string RunName(const ValidationCell& cell, bool virtualMemory) {
  const std::string address = Utf16ToUtf8(cell.Address());
  return (address.empty() ? "-" : address) + (virtualMemory ? "*" : "");
}

std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

// Everything written to a temporary log.
std::string ReadLog(std::FILE* log) {
  std::string text;
  std::rewind(log);
  for (int c; (c = std::fgetc(log)) != EOF;) text += char(c);
  return text;
}

// A walk from the first cell the settings choose; each run answers `answer` (S_OK by default).
struct Walked {
  std::vector<std::string> runs;
  std::vector<double> reportedCompleted;
  ValidationCellTotals totals;
  HRESULT hr = E_UNEXPECTED;
  std::string log;
};

Walked Walk(const ValidationCellSettings& settings, bool editing,
            const std::function<HRESULT(const ValidationCell&, bool)>& answer = {}) {
  Walked walked;
  std::FILE* log = std::tmpfile();
  EXPECT_NE(log, nullptr);
  ValidationCell root(WKSEnvelope{0.0, 0.0, 16.0, 8.0});
  ValidationCell* first = ChooseFirstCell(root, settings, editing, log);
  walked.hr = RunValidationCells(
      first, settings, log,
      [&](ValidationCell& cell, bool virtualMemory) {
        walked.runs.push_back(RunName(cell, virtualMemory));
        return answer ? answer(cell, virtualMemory) : S_OK;
      },
      [&](const ValidationCell&, HRESULT, double completed) { walked.reportedCompleted.push_back(completed); },
      &walked.totals);
  walked.log = ReadLog(log);
  std::fclose(log);
  return walked;
}

TEST(ValidationCellTest, ChildrenTakeTheQuarterAddressShareAndLevelOfTheirQuadrant) {
  ValidationCell root(WKSEnvelope{0.0, 0.0, 16.0, 8.0});
  EXPECT_EQ(root.Quadrant(), -1);
  EXPECT_EQ(root.Level(), 1);
  EXPECT_EQ(root.Share(), 100.0);
  EXPECT_EQ(root.Split(), 2);
  struct Quarter {
    int32_t quadrant;
    const char16_t* address;
    WKSEnvelope extent;
  };
  const Quarter quarters[] = {{0, u"0", {0, 4, 8, 8}}, {1, u"1", {8, 4, 16, 8}},
                              {2, u"2", {0, 0, 8, 4}}, {3, u"3", {8, 0, 16, 4}}};
  for (const Quarter& q : quarters) {
    const ValidationCell* child = root.Child(q.quadrant);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Address(), q.address);
    EXPECT_EQ(child->Parent(), &root);
    EXPECT_EQ(child->Quadrant(), q.quadrant);
    EXPECT_EQ(child->Level(), 2);
    EXPECT_EQ(child->Share(), 25.0);
    const WKSEnvelope& e = child->Extent();
    EXPECT_EQ((std::vector<double>{e.XMin, e.YMin, e.XMax, e.YMax}),
              (std::vector<double>{q.extent.XMin, q.extent.YMin, q.extent.XMax, q.extent.YMax}))
        << q.quadrant;
  }
  ValidationCell* deep = root.BuildPathTo(u"312");
  EXPECT_EQ(deep->Address(), u"312");
  EXPECT_EQ(deep->Level(), 4);
  EXPECT_EQ(deep->Share(), 100.0 / 64);
  EXPECT_EQ(root.FindByAddress(u"312"), deep);
  EXPECT_EQ(root.FindByAddress(u"02"), nullptr) << "cell 0 was never split";
  EXPECT_EQ(root.FindByAddress(u"3x"), nullptr);
  root.Child(3)->DeleteChildren();
  EXPECT_TRUE(root.Child(3)->IsLeaf());
  EXPECT_EQ(root.FindByAddress(u"312"), nullptr);
}

// The registry's levels and start address choose the cells run; the shares of the cells run add up
// to the part of the extent they cover.
TEST(ValidationCellTest, LevelsAndStartAddressChooseTheCellsRunInOrder) {
  struct Case {
    int32_t levels;  // 0: not set
    const char16_t* start;
    bool editing;
    std::vector<std::string> runs;
    double completed;
  };
  const Case cases[] = {
      {0, nullptr, false, Names({"-"}), 100.0},
      {1, nullptr, false, Names({"-"}), 100.0},
      {2, nullptr, false, Names({"0", "1", "2", "3"}), 100.0},
      {2, u"1", false, Names({"2", "3"}), 50.0},
      {3, u"1", false, Names({"10", "11", "12", "13", "20", "21", "22", "23", "30", "31", "32", "33"}), 75.0},
      {2, u"12", false, Names({"13", "2", "3"}), 56.25},  // the address splits cell 1 on its way
      {1, u"2", false, Names({"3"}), 25.0},
      {2, u"3", false, {}, 0.0},  // the start is the last cell
      // Levels below 1 would split without end: the root alone.
      {-1, nullptr, false, Names({"-"}), 100.0},
      // An address that names no cell is ignored: the walk starts at the first cell.
      {2, u"1x", false, Names({"0", "1", "2", "3"}), 100.0},
      {2, u"000000000000000000000000000000000000000000000000000000000000", false, Names({"0", "1", "2", "3"}),
       100.0},
      // Inside an edit session both settings are left alone.
      {3, u"1", true, Names({"-"}), 100.0},
  };
  for (const Case& c : cases) {
    RegistrySettings registry;
    if (c.levels) registry.Int(u"FullExtentLevels", c.levels);
    if (c.start) registry.Text(u"StartCellAddress", c.start);
    const Walked walked = Walk(ReadValidationCellSettings(c.editing), c.editing);
    const std::string name = std::to_string(c.levels) + " " + (c.start ? Utf16ToUtf8(c.start) : "") +
                             (c.editing ? " editing" : "");
    EXPECT_EQ(walked.hr, S_OK) << name;
    EXPECT_EQ(walked.runs, c.runs) << name;
    EXPECT_DOUBLE_EQ(walked.totals.completed, c.completed) << name;
    const bool unmatched = c.start && !c.editing && c.runs == Names({"0", "1", "2", "3"});
    EXPECT_EQ(walked.log.find("names no cell") != std::string::npos, unmatched) << name;
  }
}

TEST(ValidationCellTest, SettingsDefaultWhenTheRegistryHasNone) {
  RegistrySettings registry;
  const ValidationCellSettings defaults = ReadValidationCellSettings(false);
  EXPECT_EQ(defaults.bytesPerSegment, 375);
  EXPECT_EQ(defaults.fullExtentLevels, 1);
  EXPECT_TRUE(defaults.startCellAddress.empty());
  EXPECT_EQ(defaults.maxIterations, -1);
  EXPECT_EQ(defaults.maxLevelsBeforeVirtualMemory, 10);
  EXPECT_FALSE(defaults.alwaysUseVirtualMemory);
  registry.Int(u"BytesPerSegment", 500);
  registry.Int(u"MaxIterations", 4);
  registry.Int(u"MaxLevelsBeforeVirtualMemory", 3);
  registry.Int(u"AlwaysUseVirtualMemory", 2);
  const ValidationCellSettings read = ReadValidationCellSettings(true);
  EXPECT_EQ(read.bytesPerSegment, 500);
  EXPECT_EQ(read.maxIterations, 4);
  EXPECT_EQ(read.maxLevelsBeforeVirtualMemory, 3);
  EXPECT_TRUE(read.alwaysUseVirtualMemory);
}

// Runs whose memory runs out, scripted by address: the cell is split, or retried in virtual memory at
// the level limit; the walk stops at MaxIterations and at the first failure.
TEST(ValidationCellTest, ExhaustedCellsAreSplitOrRetriedInVirtualMemory) {
  using Answer = std::function<HRESULT(const ValidationCell&, bool)>;
  // Memory runs out outside virtual memory in the cells named.
  const auto exhaustIn = [](std::set<std::u16string> addresses) -> Answer {
    return [addresses](const ValidationCell& cell, bool vm) {
      return !vm && addresses.count(cell.Address()) ? kTopologyMemoryConsumed : S_OK;
    };
  };
  struct Case {
    const char* name;
    int32_t levels, maxLevels, maxIterations;
    bool always;
    Answer answer;
    std::vector<std::string> runs;
    HRESULT hr;
    double completed;
    int32_t splits, retries;
    int32_t cellsLeft = 0;  // the leaves a stop at MaxIterations left without a run
  };
  const Case cases[] = {
      {"split", 2, 10, -1, false, exhaustIn({u"2"}),
       Names({"0", "1", "2", "20", "21", "22", "23", "3"}), S_OK, 100.0, 1, 0},
      {"split twice", 2, 10, -1, false, exhaustIn({u"2", u"21"}),
       Names({"0", "1", "2", "20", "21", "210", "211", "212", "213", "22", "23", "3"}), S_OK, 100.0, 2, 0},
      {"retry at the limit", 2, 2, -1, false, exhaustIn({u"2"}), Names({"0", "1", "2", "2*", "3"}), S_OK, 100.0,
       0, 1},
      {"split above the limit, retry at it", 2, 3, -1, false, exhaustIn({u"2", u"21"}),
       Names({"0", "1", "2", "20", "21", "21*", "22", "23", "3"}), S_OK, 100.0, 1, 1},
      {"always in virtual memory", 2, 10, -1, true, exhaustIn({u"2"}), Names({"0*", "1*", "2*", "3*"}), S_OK,
       100.0, 0, 0},
      {"virtual memory exhausted too", 2, 2, -1, false, [](const ValidationCell& cell, bool) {
         return cell.Address() == u"2" ? kTopologyMemoryConsumed : S_OK;
       },
       Names({"0", "1", "2", "2*"}), kTopologyMemoryConsumed, 50.0, 0, 1},
      {"a failing run", 2, 10, -1, false, [](const ValidationCell& cell, bool) {
         return cell.Address() == u"1" ? E_FAIL : S_OK;
       },
       Names({"0", "1"}), E_FAIL, 25.0, 0, 0},
      {"one iteration", 2, 10, 1, false, {}, Names({"0"}), S_OK, 25.0, 0, 0, 3},
      {"iterations count exhausted runs", 2, 10, 3, false, exhaustIn({u"1"}), Names({"0", "1", "10"}), S_OK,
       31.25, 1, 0, 5},
      {"iterations beyond the cells", 2, 10, 9, false, {}, Names({"0", "1", "2", "3"}), S_OK, 100.0, 0, 0},
  };
  for (const Case& c : cases) {
    ValidationCellSettings settings;
    settings.fullExtentLevels = c.levels;
    settings.maxLevelsBeforeVirtualMemory = c.maxLevels;
    settings.maxIterations = c.maxIterations;
    settings.alwaysUseVirtualMemory = c.always;
    const Walked walked = Walk(settings, false, c.answer);
    EXPECT_EQ(walked.hr, c.hr) << c.name;
    EXPECT_EQ(walked.runs, c.runs) << c.name;
    EXPECT_DOUBLE_EQ(walked.totals.completed, c.completed) << c.name;
    EXPECT_EQ(walked.totals.runs, int32_t(c.runs.size())) << c.name;
    EXPECT_EQ(walked.totals.splits, c.splits) << c.name;
    EXPECT_EQ(walked.totals.virtualRetries, c.retries) << c.name;
    EXPECT_EQ(walked.totals.stoppedAtMaxIterations, c.maxIterations > 0 && c.maxIterations < 4) << c.name;
    EXPECT_EQ(walked.totals.cellsLeft, c.cellsLeft) << c.name;
  }
}

// With the default limit a cell of level 9 is split and one of level 10 retried; the log tells both.
TEST(ValidationCellTest, TheDefaultLevelLimitRetriesTheTenthLevel) {
  const auto zeros = [](const ValidationCell& cell, bool vm) {
    return !vm && cell.Address().find_first_not_of(u'0') == std::u16string::npos ? kTopologyMemoryConsumed : S_OK;
  };
  const Walked walked = Walk(ValidationCellSettings{}, false, zeros);
  EXPECT_EQ(walked.hr, S_OK);
  EXPECT_EQ(walked.totals.splits, 9);
  EXPECT_EQ(walked.totals.virtualRetries, 1);
  EXPECT_EQ(walked.runs[9], "000000000");
  EXPECT_EQ(walked.runs[10], "000000000*");
  EXPECT_EQ(walked.runs[11], "000000001");
  EXPECT_EQ(walked.runs.size(), size_t(10 + 1 + 9 * 3));
  EXPECT_DOUBLE_EQ(walked.totals.completed, 100.0);
  EXPECT_EQ(walked.reportedCompleted.size(), walked.runs.size());
  EXPECT_DOUBLE_EQ(walked.reportedCompleted.back(), 100.0);
  EXPECT_NE(walked.log.find("\n\n+++++ Physical memory exhausted, dynamically re-partitioning.\n\nNode [00000000]:\n\n"),
            std::string::npos);
  EXPECT_NE(walked.log.find("\n\nNode [000000000] - at maximal depth, using Gravik VIRTUAL MEMORY mode\n\n"),
            std::string::npos);
  EXPECT_NE(walked.log.find("\n\n\nNode [000000000]::\n\n"), std::string::npos);
}

}  // namespace validation_cell_test
