// ValidateArea over a real topology on a real file with the real engine and the real dirty-area
// manager: its early exits, the edit-state branches (the lock refused by another holder, the
// validation mode of the members and tables while the call runs, dirty areas of real edits validated
// in an edit operation), the trusted area, the dirty polygon near the area, errors and cleared dirty
// areas after a whole walk, a walk cut short, cancellation, the error limit and the per-cell
// transaction it rolls back, the log it writes into the temporary folder (start address and
// re-partitioning included), and parcels whose rings cross themselves or share an arc.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>

#include <functional>
#include <vector>

#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/provider.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "system/memory.h"
#include "ole/connection_point.h"
#include "graph_element_helpers.h"
#include "test_support/engine_harness.h"
#include "topology_rules_fixture.h"
#include "validation_registry_settings.h"
#include "wendle/cancel_tracker.h"

namespace topology_validation_test {

using namespace topology_test;

// A cancel tracker that answers "cancelled" from its `cancelAt`th question on, and calls `watch`
// (when set) at every question: a look at the topology while the validation runs.
class CountingTracker : public PlatformObject<CountingTracker, ICancelTracker> {
 public:
  HRESULT IsCancelled(VARIANT_BOOL* cancelled) override {
    if (watch) watch();
    *cancelled = ++asked >= cancelAt ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::function<void()> watch;
  HRESULT Progress(IUnknown** progress) override {
    *progress = nullptr;
    return S_OK;
  }
  HRESULT Continue() override { return S_OK; }
  int asked = 0;
  int cancelAt = 1 << 30;
};

// A listener of the topology's events that counts the areas it is told.
class AreaListener : public PlatformObject<AreaListener, ITopologyEvents> {
 public:
  HRESULT OnAreaValidated(IPolygonShape*) override {
    ++told;
    return S_OK;
  }
  int told = 0;
};

class TopologyValidationTest : public TopologyRulesTest {
 protected:
  void SetUp() override {
    manager_.Withdraw();  // the real dirty-area manager
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    tmp_ = std::string(folder_.path()) + "/";
    ASSERT_EQ(setenv("TMPDIR", tmp_.c_str(), 1), 0);
    MakeTopology({parcelsId_, blocksId_});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Rules()->AddRule(MakeRule(3, parcelsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
    // Parcels 1 and 2 overlap; parcel 3 overlaps nothing, far away.
    StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 10, 30, 30).Get());
    StoreFeature(Member(parcelsId_).Get(), Rectangle(20, 20, 40, 40).Get());
    StoreFeature(Member(parcelsId_).Get(), Rectangle(70, 70, 90, 90).Get());
  }
  void TearDown() override {
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
    TopologyRulesTest::TearDown();
  }

  InterfacePtr<IGeometryClass> Member(LONG classId) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(TheTopology().ClassByID(classId, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return member;
  }
  static InterfacePtr<IImportedShape> Box(double xMin, double yMin, double xMax, double yMax) {
    return As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax));
  }
  // Clears every dirty area and records `area` alone.
  void MarkDirty(IImportedGeometry* area) { ASSERT_EQ(TheTopology().MarkAreaDirty(area), S_OK); }
  HRESULT Validate(IImportedShape* area, InterfacePtr<IImportedShape>* validated = nullptr) {
    InterfacePtr<IImportedShape> out;
    const HRESULT hr = TheTopology().ValidateArea(area, out.Reset());
    if (validated) *validated = out;
    return hr;
  }
  // Blocks opened through a workspace of its own on the file, whose shared lock refuses the
  // validation's exclusive one while it is held; null on failure. The error information is cleared.
  InterfacePtr<IGeometryClass> HoldBlocksElsewhere() {
    auto apart = As<IWorkspaceTableAccess>(OpenApart(path_));
    InterfacePtr<IGeometryClass> blocks;
    if (apart) {
      EXPECT_EQ(apart->OpenFeatureClass(BString(u"Blocks"), blocks.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
    SetErrorInfo(0, nullptr);
    return blocks;
  }
  // The area of the dirty region left.
  double DirtyArea() {
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(TheTopology().AllDirtyAreas(dirty.Reset()), S_OK);
    WKSEnvelope extent{};
    EXPECT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&extent), S_OK);
    return extent.XMin <= extent.XMax ? (extent.XMax - extent.XMin) * (extent.YMax - extent.YMin) : 0.0;
  }
  // Whether any dirty area of `topology` (null: the test's) is left inside `rectangle`.
  bool IsDirty(IImportedGeometry* rectangle, Topology* topology = nullptr) {
    InterfacePtr<IPolygonShape> within;
    EXPECT_EQ((topology ? *topology : TheTopology()).DirtyAreaWithin(rectangle, within.Reset()), S_OK);
    VARIANT_BOOL empty = VARIANT_TRUE;
    EXPECT_EQ(As<IImportedGeometry>(within)->IsEmpty(&empty), S_OK);
    return empty == VARIANT_FALSE;
  }
  std::string LogPath() const { return tmp_ + "Validate.txt"; }
  std::string Log() const {
    std::ifstream in(LogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool LogExists() const {
    struct stat status {};
    return ::stat(LogPath().c_str(), &status) == 0;
  }
  size_t StoredPolygonErrors() { return StoredRows("SELECT ObjectID FROM " + ErrorTableName("PolyErrors")).size(); }

  // The member classes, then the dirty-area table and the point, line and polygon error tables of
  // `topology` (null: the test's).
  std::vector<InterfacePtr<IGeometryClass>> ModeHolders(Topology* topology = nullptr) {
    Topology& of = topology ? *topology : TheTopology();
    std::vector<InterfacePtr<IGeometryClass>> holders;
    InterfacePtr<IGeometryClass> table;
    for (const LONG id : {parcelsId_, blocksId_}) {
      EXPECT_EQ(of.ClassByID(id, table.Reset()), S_OK);
      holders.push_back(table);
    }
    EXPECT_EQ(of.GetTopologyDirtyAreaClass(table.Reset()), S_OK);
    holders.push_back(table);
    for (const LONG kind : {1L, 3L, 4L}) {
      EXPECT_EQ(of.GetErrorTable(kind, table.Reset()), S_OK);
      holders.push_back(table);
    }
    return holders;
  }
  // Their validation modes, in that order.
  static std::vector<bool> ModesOf(const std::vector<InterfacePtr<IGeometryClass>>& holders) {
    std::vector<bool> modes;
    for (const auto& holder : holders) {
      auto* base = dynamic_cast<ObjectClassBase*>(holder.Get());
      EXPECT_TRUE(base);
      modes.push_back(base && base->ValidationMode());
    }
    return modes;
  }
  InterfacePtr<CountingTracker> WatchProgress(Topology* topology = nullptr) {
    InterfacePtr<CountingTracker> tracker;
    tracker.Attach(CountingTracker::Create());
    EXPECT_EQ((topology ? *topology : TheTopology()).PutProgressMonitor(static_cast<ICancelTracker*>(tracker.Get())),
              S_OK);
    return tracker;
  }
  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_TRUE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open != VARIANT_FALSE;
  }

  std::string tmp_, oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(TopologyValidationTest, EarlyExitsTouchNeitherLogNorLock) {
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  InterfacePtr<IImportedShape> empty;
  ASSERT_EQ(empty.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(TheTopology().ValidateArea(Box(0, 0, 10, 10).Get(), nullptr), E_POINTER);
  EXPECT_EQ(Validate(nullptr), E_INVALIDARG);
  EXPECT_EQ(Validate(empty.Get()), S_FALSE);
  // No dirty area within twelve tolerances (0.12) of the area.
  EXPECT_EQ(Validate(Box(50.2, 50.2, 60, 60).Get()), S_FALSE);
  // A trusted area away from the area leaves nothing.
  ASSERT_EQ(TheTopology().SetTrustedArea(Rectangle(60, 60, 70, 70).Get()), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_FALSE);
  ASSERT_EQ(TheTopology().SetTrustedArea(nullptr), S_OK);
  ASSERT_EQ(TheTopology().SetNothingTrusted(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_FALSE);
  EXPECT_FALSE(LogExists());
  EXPECT_EQ(StoredPolygonErrors(), 0u);
}

TEST_F(TopologyValidationTest, InAnEditSessionAnOperationIsRequired) {
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  auto editing = As<IWorkspaceEditState>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), kEditOperationRequired);
  EXPECT_EQ(Utf16ToUtf8(PendingError()), "An edit operation is required.");
  EXPECT_FALSE(LogExists());
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK);
}

TEST_F(TopologyValidationTest, AWholeWalkStoresErrorsClearsTheDirtyAreasAndTellsListeners) {
  // The dirty area lies 0.1 outside the area: within twelve tolerances, so it is validated.
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  InterfacePtr<AreaListener> listener;
  listener.Attach(AreaListener::Create());
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(TheTopology().FindConnectionPoint(IID_ITopologyEvents, point.Reset()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<ITopologyEvents*>(listener.Get()), &cookie), S_OK);
  InterfacePtr<IImportedShape> validated;
  ASSERT_EQ(Validate(Box(0.1, 0.1, 49.9, 49.9).Get(), &validated), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(point->Unadvise(cookie), S_OK);

  EXPECT_EQ(StoredPolygonErrors(), 1u);
  EXPECT_EQ(DirtyArea(), 0.0);
  EXPECT_EQ(listener->told, 1);
  ASSERT_TRUE(validated);
  WKSEnvelope extent{};
  ASSERT_EQ(validated->QueryWKSEnvelope(&extent), S_OK);
  EXPECT_LE(extent.XMin, 0.1);
  EXPECT_GE(extent.XMax, 49.9);
  VARIANT_BOOL validating = VARIANT_TRUE;
  ASSERT_EQ(TheTopology().GetValidationRunStarted(&validating), S_OK);
  EXPECT_EQ(validating, VARIANT_FALSE);

  const std::string log = Log();
  for (const char* line : {"Initial envelope: (0.000000, 0.000000), (50.000000, 50.000000)\n",
                           "  registry - BytesPerSegment:               375\n",
                           "  registry - FullExtentLevels:                1\n",
                           "\n\nAnalyzing topology: (0.000000, 0.000000), (50.000000, 50.000000) -----",
                           "\n\n\nNode []::\n\n", "   pct. completed:  100.0%\n",
                           "Generate topology errors\n------------------------\n polygon errors: 1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  struct stat status {};
  ASSERT_EQ(::stat(LogPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// An error whose row outlived its rule (stored by hand with a rule ID the topology does not hold,
// on the very overlap the living rule finds) is left as it is, as the error queries hand it out:
// the validation stores the living rule's own error beside it, and its log names the one it left.
TEST_F(TopologyValidationTest, AnErrorOfARuleThatIsGoneIsLeftAsItIs) {
  const LONG orphan = InsertError(u"PolyErrors", 99999, 3, parcelsId_, 1, parcelsId_, 2);
  ASSERT_GT(orphan, 0);
  const std::string orphanRow = "SELECT TopoRuleID, TopoRuleType, OriginID, DestID FROM " +
                                ErrorTableName("PolyErrors") + " WHERE ObjectID = " + std::to_string(orphan);
  for (int run = 0; run < 2; ++run) {
    MarkDirty(Rectangle(0, 0, 50, 50).Get());
    ASSERT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(StoredRows(orphanRow), std::vector<std::string>{"99999|3|1|2"});
    EXPECT_EQ(StoredPolygonErrors(), 2u);
    const std::string line = " - polygon error " + std::to_string(orphan) +
                             " names rule 99999, which the topology does not hold: left as it is\n";
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
  }
}

TEST_F(TopologyValidationTest, CutWalksAndFailuresLeaveTheCellsThatDidNotRunDirty) {
  validation_registry::RegistrySettings registry;
  registry.Int(u"FullExtentLevels", 2);  // four cells: north-west, north-east, south-west (the parcels), south-east
  InterfacePtr<CountingTracker> tracker;
  tracker.Attach(CountingTracker::Create());
  ASSERT_EQ(TheTopology().PutProgressMonitor(static_cast<ICancelTracker*>(tracker.Get())), S_OK);
  InterfacePtr<IDirtyAreaManager> manager;
  ASSERT_EQ(TheTopology().GetDirtyAreaManager(manager.Reset()), S_OK);
  const auto recording = [&] {
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(manager->IsRecording(&on), S_OK);
    return on == VARIANT_TRUE;
  };
  const auto northWest = Rectangle(10, 60, 20, 70), southWest = Rectangle(10, 10, 20, 20);

  // MaxIterations 1: the first cell alone is validated and cleared; the answer tells the other
  // three are left.
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  registry.Int(u"MaxIterations", 1);
  InterfacePtr<IImportedShape> validated;
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(Validate(Box(0, 0, 100, 100).Get(), &validated), S_FALSE) << Utf16ToUtf8(PendingError());
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("the validation stopped early; cells left dirty: 3"), std::string::npos);
  EXPECT_TRUE(validated);
  EXPECT_FALSE(IsDirty(northWest.Get()));
  EXPECT_TRUE(IsDirty(southWest.Get()));
  EXPECT_TRUE(recording());
  const int questionsOfFirstCell = tracker->asked;

  // Cancelled at the start of the second cell: every dirty area stays.
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  registry.Int(u"MaxIterations", -1);
  tracker->asked = 0;
  tracker->cancelAt = questionsOfFirstCell + 1;
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get(), &validated), kTopologyOperationCancelled);
  EXPECT_TRUE(IsDirty(northWest.Get()));
  EXPECT_TRUE(IsDirty(southWest.Get()));
  EXPECT_TRUE(recording());
  EXPECT_FALSE(validated);
  ASSERT_EQ(TheTopology().PutProgressMonitor(nullptr), S_OK);

  // The error limit: the call fails, hands out the validated area and leaves the dirty areas.
  ASSERT_EQ(TheTopology().SetMaxErrorCount(0), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get(), &validated), kTopologyErrorLimitExceeded);
  EXPECT_EQ(Utf16ToUtf8(PendingError()),
            "The number of errors generated during the topology analysis exceeds the specified threshold.");
  EXPECT_TRUE(validated);
  EXPECT_TRUE(IsDirty(northWest.Get()));
  EXPECT_TRUE(IsDirty(southWest.Get()));
  EXPECT_TRUE(recording());
}

TEST_F(TopologyValidationTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  const std::string target = tmp_ + "elsewhere.txt";
  std::ofstream(target) << "kept\n";
  ASSERT_EQ(::symlink(target.c_str(), LogPath().c_str()), 0);
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_OK) << Utf16ToUtf8(PendingError());
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(StoredPolygonErrors(), 1u);
}

// A rule on a class without subtypes checks all its features, whatever subtype it names; a rule
// on a subtype checks the features of that subtype; a rule on all subtypes checks every feature.
// Zones (subtypes 1 and 2) hold one overlap within subtype 1, two within subtype 2 and one across.
TEST_F(TopologyValidationTest, ARuleChecksTheFeaturesOfTheClassOrSubtypeItNames) {
  auto zones = MemberClass(u"Zones");
  ASSERT_EQ(TheTopology().AddClass(zones.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  const struct {
    LONG subtype;
    double xMin, yMin, xMax, yMax;
  } zoneFeatures[] = {{1, 110, 10, 130, 30}, {1, 120, 20, 140, 40}, {2, 110, 60, 130, 80},
                      {2, 120, 70, 140, 90}, {2, 135, 85, 150, 99}, {2, 135, 35, 150, 50}};
  for (const auto& z : zoneFeatures) {
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(zones->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ISubtypedRow>(feature)->SetSubtypeCode(z.subtype), S_OK);
    ASSERT_EQ(feature->SetShape(Rectangle(z.xMin, z.yMin, z.xMax, z.yMax).Get()), S_OK);
    ASSERT_EQ(As<IStoredRow>(feature)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
  const struct {
    const char* name;
    LONG classId;
    LONG subtype;  // -1: all subtypes
    size_t errors;
  } cases[] = {
      {"a class without subtypes, all subtypes", parcelsId_, -1, 1},
      {"a class without subtypes, subtype 0", parcelsId_, 0, 1},
      {"subtype 1", zonesId_, 1, 1},
      {"subtype 2", zonesId_, 2, 2},
      {"all subtypes", zonesId_, -1, 4},
  };
  for (const auto& c : cases) {
    InterfacePtr<IRuleEnumerator> all;
    ASSERT_EQ(Rules()->Rules(all.Reset()), S_OK);
    std::vector<InterfacePtr<ITopologyRuleDefinition>> held;
    InterfacePtr<IValidationRule> rule;
    while (all->Next(rule.Reset()) == S_OK) held.push_back(As<ITopologyRuleDefinition>(rule));
    for (const auto& old : held) ASSERT_EQ(Rules()->RemoveRule(old.Get()), S_OK) << c.name;
    ASSERT_EQ(Rules()->AddRule(MakeRule(3, c.classId, c.subtype).Get()), S_OK) << c.name << Utf16ToUtf8(PendingError());
    MarkDirty(Rectangle(0, 0, 160, 100).Get());
    EXPECT_EQ(Validate(Box(0, 0, 160, 100).Get()), S_OK) << c.name << Utf16ToUtf8(PendingError());
    EXPECT_EQ(StoredPolygonErrors(), c.errors) << c.name;
  }
}

// Outside an edit session the members and the topology's tables are in validation mode from the
// lock on, the system tables are read from caches from the dirty polygon on, and neither holds
// after the call, whether it succeeded or failed.
TEST_F(TopologyValidationTest, TheValidationModeAndTheSystemTableCachesHoldWhileTheCallRuns) {
  const auto holders = ModeHolders();
  auto tracker = WatchProgress();
  auto systemTables = As<ISystemTableAccess>(workspace_);
  ASSERT_TRUE(systemTables);
  // Whether the cache of the topology rules (kind 9) is loaded.
  const auto rulesCached = [&] {
    InterfacePtr<ISystemTableCache> cache;
    return systemTables->GetSystemTableCache(9, cache.Reset()) == S_OK;
  };
  std::vector<bool> seen;
  bool cachedAtLastCheck = false;
  tracker->watch = [&] {
    if (seen.empty()) seen = ModesOf(holders);
    cachedAtLastCheck = rulesCached();
  };
  const struct {
    const char* name;
    int cancelAt;
    LONG maxErrors;
    HRESULT expected;
  } cases[] = {
      {"the error limit", 1 << 30, 0, kTopologyErrorLimitExceeded},
      {"cancelled", 2, 100, kTopologyOperationCancelled},
      {"a whole walk", 1 << 30, 100, S_OK},
  };
  for (const auto& c : cases) {
    MarkDirty(Rectangle(0, 0, 50, 50).Get());
    ASSERT_EQ(TheTopology().SetMaxErrorCount(c.maxErrors), S_OK);
    seen.clear();
    tracker->asked = 0;
    tracker->cancelAt = c.cancelAt;
    EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), c.expected) << c.name;
    EXPECT_EQ(seen, std::vector<bool>(6, true)) << c.name;
    EXPECT_EQ(ModesOf(holders), std::vector<bool>(6, false)) << c.name;
    EXPECT_TRUE(cachedAtLastCheck) << c.name;
    EXPECT_FALSE(rulesCached()) << c.name;
  }
  ASSERT_EQ(TheTopology().PutProgressMonitor(nullptr), S_OK);
}

// Another workspace holds a member class: the exclusive lock is refused, and nothing is touched.
TEST_F(TopologyValidationTest, ALockHeldElsewhereRefusesTheValidation) {
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  const auto holders = ModeHolders();
  auto heldElsewhere = HoldBlocksElsewhere();
  ASSERT_TRUE(heldElsewhere);
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), ole_detail::Code(0x8004197C));
  // The lock's own refusal, naming the class held, leads the chain the validation's code ends.
  EXPECT_EQ(Utf16ToUtf8(PendingError()), "Cannot acquire a schema lock because of an existing lock. [Blocks]");
  EXPECT_FALSE(LogExists());
  EXPECT_EQ(ModesOf(holders), std::vector<bool>(6, false));
  EXPECT_EQ(StoredPolygonErrors(), 0u);
  EXPECT_TRUE(IsDirty(Rectangle(10, 10, 40, 40).Get()));
  // The members' locks were given back: with the other holder gone the validation runs.
  heldElsewhere = nullptr;
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredPolygonErrors(), 1u);
}

// A member its caller locked exclusively by itself stays exclusive when another workspace's hold on
// a later member refuses the validation's lock, and through a validation that runs: only the locks
// the validation raised go back.
TEST_F(TopologyValidationTest, ARefusedValidationKeepsAMembersOwnExclusiveLock) {
  MarkDirty(Rectangle(0, 0, 50, 50).Get());
  ASSERT_EQ(As<ISchemaLockControl>(Member(parcelsId_))->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
      << Utf16ToUtf8(PendingError());
  auto heldElsewhere = HoldBlocksElsewhere();
  ASSERT_TRUE(heldElsewhere);
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), ole_detail::Code(0x8004197C));
  SetErrorInfo(0, nullptr);
  auto third = As<IClassSchemaLocks>(OpenApart(path_));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared), kSchemaLockConflict)
      << "the caller's lock was lowered under it";
  SetErrorInfo(0, nullptr);
  // With the other holder gone the validation runs, and gives back only what it raised.
  heldElsewhere = nullptr;
  EXPECT_EQ(Validate(Box(0, 0, 50, 50).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(third->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared), kSchemaLockConflict)
      << "the caller's lock was lowered by the validation";
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(SUCCEEDED(third->AcquireSchemaLock(BString(u"Blocks"), kSchemaLockShared)));
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(Member(parcelsId_))->ChangeSchemaLock(kSchemaLockShared)));
  EXPECT_TRUE(SUCCEEDED(third->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared)));
}

// Each cell runs in a transaction of its own: the south-east cell's run fails at the error limit
// after it wrote its rows, which go with its transaction; the south-west cell's error stays. The
// state left lets the next validation finish the work.
TEST_F(TopologyValidationTest, AFailingCellLeavesNothingItWrote) {
  validation_registry::RegistrySettings registry;
  registry.Int(u"FullExtentLevels", 2);
  // Two overlapping pairs in the south-east cell: two errors where one is allowed.
  for (const auto& box : {Rectangle(55, 5, 65, 15), Rectangle(60, 10, 70, 20), Rectangle(80, 25, 90, 35),
                          Rectangle(85, 30, 95, 40)})
    StoreFeature(Member(parcelsId_).Get(), box.Get());
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  ASSERT_EQ(TheTopology().SetMaxErrorCount(1), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get()), kTopologyErrorLimitExceeded);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(StoredPolygonErrors(), 1u);
  EXPECT_TRUE(IsDirty(Rectangle(55, 5, 95, 40).Get()));

  ASSERT_EQ(TheTopology().SetMaxErrorCount(100), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredPolygonErrors(), 3u);
  EXPECT_EQ(DirtyArea(), 0.0);
}

// Inside the caller's transaction the cells run in it: the validation leaves it open, and what the
// validation wrote goes when the caller aborts it.
TEST_F(TopologyValidationTest, TheCallersTransactionHoldsTheCells) {
  validation_registry::RegistrySettings registry;
  registry.Int(u"FullExtentLevels", 2);
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(StoredPolygonErrors(), 0u);
}

// The trusted area narrows the area, and with it the dirty polygon: the overlap outside it is left
// alone and stays dirty.
TEST_F(TopologyValidationTest, TheTrustedAreaNarrowsTheDirtyPolygon) {
  StoreFeature(Member(parcelsId_).Get(), Rectangle(60, 10, 70, 20).Get());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(65, 15, 75, 25).Get());
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  ASSERT_EQ(TheTopology().SetTrustedArea(Rectangle(0, 0, 50, 100).Get()), S_OK);
  EXPECT_EQ(Validate(Box(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredPolygonErrors(), 1u);
  EXPECT_FALSE(IsDirty(Rectangle(10, 10, 40, 40).Get()));
  EXPECT_TRUE(IsDirty(Rectangle(60, 10, 75, 25).Get()));
  const std::string log = Log();
  EXPECT_NE(log.find("Initial envelope: (0.000000, 0.000000), (50.000000, 100.000000)\n"), std::string::npos) << log;
}

// The start address skips the first two cells; memory that runs out splits the south-west cell and,
// at the level limit, retries its quarters in virtual memory. The log tells each, and only the
// cells that ran are clean.
TEST_F(TopologyValidationTest, TheLogTellsTheStartAddressAndTheRepartitioning) {
  validation_registry::RegistrySettings registry;
  registry.Int(u"FullExtentLevels", 2);
  registry.Text(u"StartCellAddress", u"1");
  registry.Int(u"MaxLevelsBeforeVirtualMemory", 3);
  registry.Int(u"BytesPerSegment", 100);
  MEMORYSTATUSEX scarce{};
  scarce.ullTotalPhys = scarce.ullTotalVirtual = 1 << 30;
  scarce.ullAvailPhys = 500;  // one rectangle of four segments fits, two do not
  scarce.ullAvailVirtual = 1 << 29;
  SimulateMemoryStatus(&scarce);
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  SetErrorInfo(0, nullptr);
  const HRESULT hr = Validate(Box(0, 0, 100, 100).Get());
  SimulateMemoryStatus(nullptr);
  // The two cells before the start address are left dirty, and the answer says so.
  EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
  const std::string told = Utf16ToUtf8(PendingError());
  EXPECT_NE(told.find("cells left dirty: 2"), std::string::npos) << told;
  const std::string log = Log();
  for (const char* line : {"  registry - StartCellAddress:              1\n",
                           "  registry - MaxLevelsBeforeVirtualMemory:    3\n",
                           "\n\n+++++ Physical memory exhausted, dynamically re-partitioning.\n\nNode [2]:\n\n",
                           "\n\nNode [20] - at maximal depth, using Gravik VIRTUAL MEMORY mode\n\n",
                           "\n\n\nNode [3]::\n\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  EXPECT_EQ(log.find("Analyzing topology: (0.000000, 50.000000)"), std::string::npos) << "cell 0 was skipped";
  EXPECT_TRUE(IsDirty(Rectangle(10, 60, 20, 70).Get()));
  EXPECT_FALSE(IsDirty(Rectangle(10, 10, 40, 40).Get()));
}

// In an edit session the validation runs in the caller's edit operation: the dirty area of a real
// edit is validated and cleared, the members and tables stay out of validation mode, and what it
// wrote is saved with the session. The feature dataset's own topology hears the session.
TEST_F(TopologyValidationTest, DirtyAreasOfEditsAreValidatedInTheEditOperation) {
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  ASSERT_EQ(Validate(Box(0, 0, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(StoredPolygonErrors(), 1u);
  // The members as joined through the topology: their GraphID names it, so that they tell it their edits.
  const std::u16string join = u"UPDATE GDB_FeatureClasses SET GraphID = " + Wide(std::to_string(topologyId_)) +
                              u" WHERE ObjectClassID IN (" + Wide(std::to_string(parcelsId_)) + u", " +
                              Wide(std::to_string(blocksId_)) + u")";
  ASSERT_EQ(Execute(join.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  InterfacePtr<ITopologyDataset> own;
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(topologyName_.c_str()), own.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  auto* topology = dynamic_cast<Topology*>(own.Get());
  ASSERT_TRUE(topology);
  auto holders = ModeHolders(topology);
  auto tracker = WatchProgress(topology);
  std::vector<bool> seen;
  tracker->watch = [&] {
    if (seen.empty()) seen = ModesOf(holders);
  };

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(80, 80, 95, 95).Get());  // overlaps parcel 3
  EXPECT_TRUE(IsDirty(Rectangle(80, 80, 95, 95).Get(), topology));
  InterfacePtr<IImportedShape> validated;
  EXPECT_EQ(topology->ValidateArea(Box(60, 60, 100, 100).Get(), validated.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(seen, std::vector<bool>(6, false));
  EXPECT_FALSE(IsDirty(Rectangle(60, 60, 100, 100).Get(), topology));
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology->PutProgressMonitor(nullptr), S_OK);
  editing = nullptr;
  holders.clear();
  validated = nullptr;
  own = nullptr;

  Reopen();
  EXPECT_EQ(StoredPolygonErrors(), 2u);
  EXPECT_EQ(DirtyArea(), 0.0);
}

// The integration leaves alone what nothing comes near, and marks that afresh as vertices move: the
// ends of roads 1 and 2 lie within the tolerance (0.01) of each other and merge at their mean; only
// then does that point come within the tolerance of road 3's end, which joins them in a later pass.
TEST_F(TopologyValidationTest, AnEndThatAMergedPointReachesJoinsItInALaterPass) {
  MakeTopology({roadsId_}, u"Roads_Topology");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Rules()->AddRule(MakeRule(39, roadsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::vector<std::pair<double, double>>> roads = {
      {{100, 90}, {100, 100}}, {{100.006, 100.006}, {110, 100.006}}, {{99.996, 100.01}, {99.996, 110}}};
  for (const auto& road : roads)
    StoreFeature(Member(roadsId_).Get(), As<IImportedGeometry>(graph_element_test::Line(road)).Get());
  MarkDirty(Rectangle(80, 80, 120, 120).Get());
  ASSERT_EQ(Validate(Box(80, 80, 120, 120).Get()), S_OK) << Utf16ToUtf8(PendingError());

  // The end each road has near (100, 100): its last vertex for road 1, its first for the others.
  std::vector<std::pair<double, double>> ends;
  for (LONG id = 1; id <= 3; ++id) {
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(Member(roadsId_)->GetFeature(id, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(feature->Shape(shape.Reset()), S_OK);
    auto vertices = As<IPointSequence>(shape);
    int32_t count = 0;
    ASSERT_EQ(vertices->PointCount(&count), S_OK);
    ASSERT_EQ(count, 2) << "road " << id;
    InterfacePtr<IPointCoords> end;
    ASSERT_EQ(vertices->Point(id == 1 ? 1 : 0, end.Reset()), S_OK);
    double x = 0, y = 0;
    ASSERT_EQ(end->QueryCoords(&x, &y), S_OK);
    ends.emplace_back(x, y);
  }
  EXPECT_EQ(ends[1], ends[0]);
  EXPECT_EQ(ends[2], ends[0]);
  EXPECT_NEAR(ends[0].first, 100.001, 1e-9);  // the mean of (100.003, 100.003) and road 3's end, on the grid
  EXPECT_NEAR(ends[0].second, 100.005, 1e-9);
}

// A parcel stored as a bow-tie ring, (0, 0), (10, 10), (10, 0), (0, 10), validated twice: first with
// a rectangle dirty, then with the bow-tie itself dirty, whose simple form (two triangles) is no
// rectangle, so that the searches of the cell relate the stored ring shape by shape.
TEST_F(TopologyValidationTest, AParcelWhoseRingCrossesItselfValidates) {
  geometry::Shape bowTie(kGeometryPolygon);
  bowTie.parts.push_back(0);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}})
    bowTie.points.push_back(geometry::MakeVertex(x, y));
  const std::vector<uint8_t> buffer = test_support::ShapeBufferOf(bowTie);
  auto shape = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  ASSERT_EQ(As<IShapeBuffer>(shape)->Import(buffer.data(), int32_t(buffer.size())), S_OK);
  StoreFeature(Member(parcelsId_).Get(), shape.Get());
  auto rectangle = Rectangle(-50, -50, 50, 50);
  for (IImportedGeometry* dirty : {rectangle.Get(), shape.Get()}) {
    MarkDirty(dirty);
    EXPECT_EQ(Validate(Box(-100, -100, 100, 100).Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(IsDirty(Rectangle(-100, -100, 100, 100).Get()));
  }
}

// Two lots either side of one arc, each running it its own way round: they share the arc's
// straight run exactly, so that "must not overlap" finds no sliver between them.
TEST_F(TopologyValidationTest, LotsSharingAnArcDoNotOverlap) {
  const std::pair<double, double> p{200.1, 200.3}, q{204.7, 200.2};
  const double cx = 202.47, cy = 203.47;  // the arc's center
  StoreFeature(Member(parcelsId_).Get(),
               sqlite_test::ArcPolygon({{p, {200.1, 204}, {204.7, 204}, q, p}}, {{3, false, cx, cy}}).Get());
  StoreFeature(Member(parcelsId_).Get(),
               sqlite_test::ArcPolygon({{p, q, {204.7, 196}, {200.1, 196}, p}}, {{0, true, cx, cy}}).Get());
  MarkDirty(Rectangle(150, 150, 250, 250).Get());
  EXPECT_EQ(Validate(Box(150, 150, 250, 250).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredPolygonErrors(), 0u);
}

}  // namespace topology_validation_test
