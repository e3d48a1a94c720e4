// ValidateArea over a real topology on a real file with the real engine and the real dirty-area
// manager: its early exits, the edit-state branches, the dirty polygon near the area, errors and
// cleared dirty areas after a whole walk, a walk cut short, cancellation and the error limit, and
// the log it writes into the temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "interfaces/editing.h"
#include "ole/connection_point.h"
#include "topology_rules_fixture.h"
#include "validation_registry_settings.h"
#include "wendle/cancel_tracker.h"

namespace topology_validation_test {

using namespace topology_test;

// A cancel tracker that answers "cancelled" from its `cancelAt`th question on.
class CountingTracker : public PlatformObject<CountingTracker, ICancelTracker> {
 public:
  HRESULT IsCancelled(VARIANT_BOOL* cancelled) override {
    *cancelled = ++asked >= cancelAt ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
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
  // The area of the dirty region left.
  double DirtyArea() {
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(TheTopology().AllDirtyAreas(dirty.Reset()), S_OK);
    WKSEnvelope extent{};
    EXPECT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&extent), S_OK);
    return extent.XMin <= extent.XMax ? (extent.XMax - extent.XMin) * (extent.YMax - extent.YMin) : 0.0;
  }
  // Whether any dirty area is left inside `rectangle`.
  bool IsDirty(IImportedGeometry* rectangle) {
    InterfacePtr<IPolygonShape> within;
    EXPECT_EQ(TheTopology().DirtyAreaWithin(rectangle, within.Reset()), S_OK);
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

  // MaxIterations 1: the first cell alone is validated and cleared.
  MarkDirty(Rectangle(0, 0, 100, 100).Get());
  registry.Int(u"MaxIterations", 1);
  InterfacePtr<IImportedShape> validated;
  ASSERT_EQ(Validate(Box(0, 0, 100, 100).Get(), &validated), S_OK) << Utf16ToUtf8(PendingError());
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

}  // namespace topology_validation_test
