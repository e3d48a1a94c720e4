// The validation session over a real topology on a real file with the real engine: one cell run as
// the validation driver runs it (error run state reset, the cell's errors loaded, the engine run,
// errors stored, caches closed), the errors and integrated features it stores, the rule-0 errors of
// collapsed features, the engine statuses it maps and the rule instances it builds.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "geometry/spatial_reference.h"
#include "system/memory.h"
#include "topoengine/gk_engine.h"
#include "topology/validation_cell.h"
#include "topology/validation_session.h"
#include "topology_rules_fixture.h"
#include "wendle/cancel_tracker.h"

namespace topology_test {
namespace {

// A cancel tracker whose question throws: a callback's failure that is no status.
class ThrowingTracker : public PlatformObject<ThrowingTracker, ICancelTracker> {
 public:
  HRESULT IsCancelled(VARIANT_BOOL*) override { throw std::runtime_error("tracker failed"); }
  HRESULT Progress(IUnknown** progress) override {
    *progress = nullptr;
    return S_OK;
  }
  HRESULT Continue() override { return S_OK; }
};

class ValidationSessionTest : public TopologyRulesTest {
 protected:
  void SetUp() override {
    TopologyRulesTest::SetUp();
    (void)GK_Engine_Start();
  }
  void TearDown() override {
    session_.reset();
    if (log_) std::fclose(log_);
    ClearEngineTestHooks();
    SimulateMemoryStatus(nullptr);
    (void)GK_Engine_Stop();
    TopologyRulesTest::TearDown();
  }

  ITopologyErrorStore* Store() const { return static_cast<ITopologyErrorStore*>(&TheTopology()); }

  // A session over `members` with `rules` (the topology's loaded rules when none are given).
  HRESULT MakeSession(std::initializer_list<LONG> members, ValidationSession::RuleList rules,
                      ICancelTracker* tracker = nullptr, std::FILE* log = nullptr) {
    std::vector<InterfacePtr<IGeometryClass>> memberClasses, errorClasses;
    for (const LONG id : members) memberClasses.push_back(Member(id));
    for (const LONG kind : {1, 3, 4}) {
      InterfacePtr<IGeometryClass> errors;
      EXPECT_EQ(Store()->GetErrorTable(kind, errors.Reset()), S_OK);
      errorClasses.push_back(errors);
    }
    return ValidationSession::Make(Store(), memberClasses, errorClasses, std::move(rules),
                                   EngineParams("TopologyClean", parcelsId_), tracker, true, 1, log, &session_);
  }

  // One cell as the driver runs it.
  HRESULT RunCell(IImportedGeometry* area, bool virtualMemory = false) {
    Topology& topology = TheTopology();
    topology.ResetErrorRunState();
    topology.BeginErrorRun(nullptr);
    HRESULT hr = topology.LoadAreaErrors(area);
    session_->SetCellArea(area);
    if (SUCCEEDED(hr)) hr = session_->Run(virtualMemory);
    if (SUCCEEDED(hr)) hr = topology.StoreAreaErrors();
    const HRESULT closed = topology.CloseErrorCaches();
    (void)topology.ReleaseErrorCaches();
    topology.FreeErrorTagsAndMarks();
    topology.EndErrorRun();
    return FAILED(hr) ? hr : closed;
  }

  ValidationSession::RuleList AddRules(std::initializer_list<InterfacePtr<ITopologyRuleDefinition>> rules) {
    ValidationSession::RuleList added;
    for (const auto& rule : rules) {
      EXPECT_EQ(Rules()->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
      added.push_back(rule);
    }
    return added;
  }

  // "OriginClassID|OriginID|DestClassID|DestID|TopoRuleType|TopoRuleID|IsException" of each row of
  // `suffix`.
  std::vector<std::string> StoredErrors(const char* suffix) {
    return StoredRows("SELECT OriginClassID || '|' || OriginID || '|' || DestClassID || '|' || DestID || '|' || "
                      "TopoRuleType || '|' || TopoRuleID || '|' || IsException FROM " +
                      ErrorTableName(suffix) + " ORDER BY ObjectID");
  }
  static std::string Row(LONG a, LONG b, LONG c, LONG d, LONG type, LONG ruleId, int exception = 0) {
    return std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "|" + std::to_string(d) + "|" +
           std::to_string(type) + "|" + std::to_string(ruleId) + "|" + std::to_string(exception);
  }

  std::unique_ptr<ValidationSession> session_;
  std::FILE* log_ = nullptr;  // the session's log, where a test gives it one: it writes there until it goes
};

TEST_F(ValidationSessionTest, ACellStoresErrorsIntegratedFeaturesAndRuleZeroMarks) {
  MakeTopology({parcelsId_, blocksId_, roadsId_, wellsId_});
  ASSERT_FALSE(HasFatalFailure());
  auto rules = AddRules({MakeRule(3, parcelsId_), MakeRule(15, wellsId_, -1, parcelsId_)});
  const LONG overlapRule = RuleIdOf(rules[0].Get()), wellRule = RuleIdOf(rules[1].Get());
  // Parcels 1 and 2 overlap; well 2 lies in no parcel; blocks 1 and 2 nearly touch (0.004 apart);
  // road 1 is shorter than the tolerance.
  StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 10, 30, 30).Get());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(20, 20, 40, 40).Get());
  StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(15, 15).Get());
  StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(80, 80).Get());
  StoreFeature(Member(blocksId_).Get(), Rectangle(50, 10, 60, 20).Get());
  StoreFeature(Member(blocksId_).Get(), Rectangle(60.004, 10, 70, 20).Get());
  auto road = Create<IPointSequence>(CLSID_LineGeometry);
  for (const double x : {5.0, 5.004})
    ASSERT_EQ(road->AddPoint(As<IPointCoords>(sqlite_test::Point(x, 90)).Get()), S_OK);
  StoreFeature(Member(roadsId_).Get(), As<IImportedGeometry>(road).Get());
  ASSERT_FALSE(HasFatalFailure());

  log_ = std::tmpfile();
  ASSERT_NE(log_, nullptr);
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_, roadsId_, wellsId_}, rules, nullptr, log_), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  std::rewind(log_);
  std::string logged;
  for (int c; (c = std::fgetc(log_)) != EOF;) logged += char(c);
  EXPECT_NE(logged.find(" - updated features (Blocks): 2\n"), std::string::npos) << logged;

  EXPECT_EQ(StoredErrors("PolyErrors"),
            std::vector<std::string>({Row(parcelsId_, 1, parcelsId_, 2, 3, overlapRule)}));
  EXPECT_EQ(StoredErrors("PointErrors"), std::vector<std::string>({Row(wellsId_, 2, 0, 0, 15, wellRule)}));
  // The collapsed road stays, marked by a rule-0 error.
  EXPECT_EQ(StoredErrors("LineErrors"), std::vector<std::string>({Row(roadsId_, 1, 0, 0, 0, 0)}));
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM Roads"), std::vector<std::string>({"1"}));
  // The blocks were integrated and stored through their class: their shared edge is one.
  InterfacePtr<IFeatureRow> left, right;
  ASSERT_EQ(Member(blocksId_)->GetFeature(1, left.Reset()), S_OK);
  ASSERT_EQ(Member(blocksId_)->GetFeature(2, right.Reset()), S_OK);
  InterfacePtr<IImportedShape> leftExtent, rightExtent;
  ASSERT_EQ(left->Extent(leftExtent.Reset()), S_OK);
  ASSERT_EQ(right->Extent(rightExtent.Reset()), S_OK);
  double leftXMax = 0, rightXMin = 1;
  ASSERT_EQ(leftExtent->XMax(&leftXMax), S_OK);
  ASSERT_EQ(rightExtent->XMin(&rightXMin), S_OK);
  EXPECT_NEAR(leftXMax, rightXMin, 1e-9);

  // A second run over the same cell keeps the unchanged errors, the exception and the rule-0 mark.
  const std::string overlapId = StoredRows("SELECT ObjectID FROM " + ErrorTableName("PolyErrors")).at(0);
  InterfacePtr<IFeatureRow> stored;
  InterfacePtr<IGeometryClass> polygonErrors;
  ASSERT_EQ(Store()->GetErrorTable(4, polygonErrors.Reset()), S_OK);
  ASSERT_EQ(polygonErrors->GetFeature(std::stoi(overlapId), stored.Reset()), S_OK);
  ASSERT_EQ(Rules()->MarkErrorAsException(As<ITopologyErrorRow>(stored).Get()), S_OK) << Utf16ToUtf8(PendingError());
  stored = nullptr;
  ASSERT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredErrors("PolyErrors"),
            std::vector<std::string>({Row(parcelsId_, 1, parcelsId_, 2, 3, overlapRule, 1)}));
  EXPECT_EQ(StoredRows("SELECT ObjectID FROM " + ErrorTableName("PolyErrors")), std::vector<std::string>({overlapId}));
  EXPECT_EQ(StoredErrors("PointErrors"), std::vector<std::string>({Row(wellsId_, 2, 0, 0, 15, wellRule)}));
  EXPECT_EQ(StoredErrors("LineErrors"), std::vector<std::string>({Row(roadsId_, 1, 0, 0, 0, 0)}));
}

TEST_F(ValidationSessionTest, EngineStatusesMapToResultsAndReports) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_}, {}), S_OK) << Utf16ToUtf8(PendingError());
  CheckEngineStatuses([&] { return RunCell(Rectangle(0, 0, 100, 100).Get()); });
}

TEST_F(ValidationSessionTest, DistressAndTheMemoryBudgetEndARunOutsideVirtualMemoryMode) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 10, 30, 30).Get());
  StoreFeature(Member(blocksId_).Get(), Rectangle(50, 10, 60, 20).Get());
  ASSERT_FALSE(HasFatalFailure());
  auto rules = AddRules({MakeRule(3, parcelsId_)});
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_}, rules), S_OK);
  MEMORYSTATUSEX scarce{};
  scarce.ullTotalPhys = scarce.ullTotalVirtual = 1 << 30;
  scarce.ullAvailPhys = 4;  // the first feature's segments overrun it
  scarce.ullAvailVirtual = 1 << 29;
  struct Case {
    int32_t distressCode;  // 0: none
    bool simulatedScarcity;
    bool virtualMemory;
    HRESULT expected;
  };
  const Case cases[] = {
      {207, false, false, kTopologyMemoryConsumed}, {206, false, false, kTopologyMemoryConsumed},
      {207, false, true, S_OK},                     {0, true, false, kTopologyMemoryConsumed},
      {0, true, true, S_OK},
  };
  for (const Case& c : cases) {
    ScriptEngineDistressAtFeature(c.distressCode ? 1 : 0, c.distressCode);
    SimulateMemoryStatus(c.simulatedScarcity ? &scarce : nullptr);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get(), c.virtualMemory), c.expected)
        << c.distressCode << " " << c.simulatedScarcity << " " << c.virtualMemory;
    EXPECT_TRUE(PendingError().empty());
  }
  SimulateMemoryStatus(nullptr);
}

TEST_F(ValidationSessionTest, FailingAndThrowingCallbacksEndTheRunAsEngineFailures) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 10, 30, 30).Get());
  ASSERT_FALSE(HasFatalFailure());
  auto rules = AddRules({MakeRule(3, parcelsId_)});

  InterfacePtr<ICancelTracker> throwing;
  throwing.Attach(ThrowingTracker::Create());
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_}, rules, throwing.Get()), S_OK);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get()), kTopologyEngineFailure);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("error id: -2147467259"), std::string::npos);

  InterfacePtr<ICancelTracker> cancelled;
  auto* tracker = CancelTracker::Create();
  cancelled.Attach(tracker);
  tracker->StopAfter(0);
  (void)tracker->Continue();
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_}, rules, cancelled.Get()), S_OK);
  EXPECT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get()), kTopologyOperationCancelled);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM " + ErrorTableName("PolyErrors")), std::vector<std::string>({"0"}));
}

TEST_F(ValidationSessionTest, RuleInstancesNumberClassesAndSubtypes) {
  MakeTopology({parcelsId_, blocksId_, zonesId_});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    InterfacePtr<ITopologyRuleDefinition> rule;
    GK_RuleInstance expected;  // instance number filled in by position
  };
  // Zones has the subtypes 1 and 2 (no subtype 0), Parcels and Blocks none; Lots is no member. A
  // side on a class without subtypes takes all its features, whatever subtype it names; on Zones the
  // code is matched as its features carry it (the unset side of an origin-only rule reads -1, given).
  const Case cases[] = {
      {MakeRule(3, parcelsId_), {3, 0, 1, 1, 0, 0, 0, 0}},
      {MakeRule(8, parcelsId_, -1, blocksId_), {8, 0, 1, 2, 0, 0, 0, 0}},
      {MakeRule(3, zonesId_, 0), {3, 0, 3, 3, 0, -1, 1, 1}},
      {MakeRule(8, zonesId_, 2, blocksId_, 0), {8, 0, 3, 2, 2, 0, 1, 0}},
      {MakeRule(8, lotsId_, 0, parcelsId_), {8, 0, 0, 1, 0, 0, 1, 0}},
  };
  ValidationSession::RuleList rules;
  for (const Case& c : cases) rules.push_back(c.rule);
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_, zonesId_}, rules), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session_->BuildRuleInstances(), S_OK);
  GK_RuleInstance* const* instances = session_->RuleInstances();
  for (size_t i = 0; i < std::size(cases); ++i) {
    GK_RuleInstance expected = cases[i].expected;
    expected.instance_number = int32_t(i) + 1;
    ASSERT_NE(instances[i], nullptr);
    EXPECT_EQ(std::memcmp(instances[i], &expected, sizeof(expected)), 0) << "rule " << i;
  }
  EXPECT_EQ(instances[std::size(cases)], nullptr);
  EXPECT_EQ(session_->ClassNumberOfClassId(zonesId_), 3);
  EXPECT_EQ(session_->ClassNumberOfClassId(lotsId_), 0);

  // A rule of a type the engine does not check fails the run before the graph opens.
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_, zonesId_}, {MakeRule(-1, parcelsId_)}), S_OK);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RunCell(Rectangle(0, 0, 100, 100).Get()), kUnsupportedTopologyRuleType);
  EXPECT_FALSE(PendingError().empty());
}


// The cells of a walk run through the real session: the root's run overruns a scarce memory budget
// and is split; each quarter, holding fewer features, fits, and the overlap in the north-west is
// stored once.
TEST_F(ValidationSessionTest, AWalkOverCellsSplitsTheCellWhoseRunExhaustsMemory) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{10, 60}, {20, 70}, {60, 60}, {10, 10}, {60, 10}})
    StoreFeature(Member(parcelsId_).Get(), Rectangle(x, y, x + 20, y + 20).Get());
  ASSERT_FALSE(HasFatalFailure());
  auto rules = AddRules({MakeRule(3, parcelsId_)});
  ASSERT_EQ(MakeSession({parcelsId_, blocksId_}, rules), S_OK);
  MEMORYSTATUSEX scarce{};
  scarce.ullTotalPhys = scarce.ullTotalVirtual = 1 << 30;
  scarce.ullAvailPhys = 12;  // one segment a byte: two rectangles fit, five do not
  scarce.ullAvailVirtual = 1 << 29;
  SimulateMemoryStatus(&scarce);
  ValidationCell root(WKSEnvelope{0, 0, 100, 100});
  std::vector<std::string> runs;
  ValidationCellTotals totals;
  const HRESULT hr = RunValidationCells(
      &root, ValidationCellSettings{}, nullptr,
      [&](ValidationCell& cell, bool virtualMemory) {
        runs.push_back(Utf16ToUtf8(cell.Address()));
        const WKSEnvelope& e = cell.Extent();
        return RunCell(Rectangle(e.XMin, e.YMin, e.XMax, e.YMax).Get(), virtualMemory);
      },
      {}, &totals);
  SimulateMemoryStatus(nullptr);
  EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(runs, (std::vector<std::string>{"", "0", "1", "2", "3"}));
  EXPECT_EQ(totals.splits, 1);
  EXPECT_DOUBLE_EQ(totals.completed, 100.0);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM " + ErrorTableName("PolyErrors")), std::vector<std::string>({"1"}));
}

}  // namespace
}  // namespace topology_test
