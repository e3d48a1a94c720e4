// Saving the dirty-area manager's edit session: nothing written when an operation ends, every
// changed row written at save in one transaction of the workspace, or in the caller's when one runs,
// which the save neither commits nor aborts. What is stored is read through the topology of a fresh
// workspace.
#include <string>
#include <vector>

#include "geometry/surface.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "topology_fixture.h"

namespace topology_test {
namespace dirty_area_save_test {

constexpr const char16_t* kTopologyName = u"Land_Topology";
constexpr int kAreas = 60;  // 300 vertices: past the limit of 250, so the save writes several rows

// Grown by ten times the tolerance (0.01) on each side.
double GrownArea(double side) { return (side + 0.2) * (side + 0.2); }

// What the caller does around the save: nothing, or a transaction it commits or aborts after it.
enum class CallerTransaction { kNone, kCommitted, kAborted };

class DirtyAreaSaveTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->AddClass(MemberClass(u"Parcels").Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->GetDirtyAreaManager(manager_.Reset()), S_OK);
    // One open row, holding the box (0, 0)-(2, 2) as stored before the session.
    ASSERT_EQ(manager_->AddDirtyArea(sqlite_test::Box(0, 0, 2, 2).Get(), -1), S_OK) << Utf16ToUtf8(PendingError());
  }

  void TearDown() override {
    manager_ = nullptr;
    TopologyTest::TearDown();
  }

  // The area of the dirty region as stored, read through a fresh workspace.
  double StoredArea() {
    manager_ = nullptr;
    ReopenTopology(kTopologyName);
    InterfacePtr<IPolygonShape> all;
    EXPECT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(all.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    double area = -1;
    if (all) {
      EXPECT_EQ(As<ISurfaceGeometry>(all)->Area(&area), S_OK);
    }
    return area;
  }

  // The stored polygons of the dirty-area table, as the file holds them.
  std::vector<std::string> StoredPolygons() {
    LONG id = -1;
    EXPECT_EQ(topology_->TopologyID(&id), S_OK);
    return FileRows("SELECT hex(DirtyArea) FROM T_" + std::to_string(id) + "_DirtyAreas ORDER BY 1");
  }

  InterfacePtr<IDirtyAreaManager> manager_;
};

// The workspace ends every operation through the flush entry, then StopEditOperation: the entry
// closes the operation's record and writes nothing, so the rows wait for the save.
TEST_F(DirtyAreaSaveTest, AnOperationEndedThroughItsFlushEntryIsWrittenOnlyAtSave) {
  const std::vector<std::string> before = StoredPolygons();
  ASSERT_EQ(before.size(), 1u);
  auto session = As<IEditSessionSink>(manager_);
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(manager_->AddDirtyArea(sqlite_test::Box(10, 10, 14, 14).Get(), -1), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->FlushEditsInOperation(), S_OK);
  EXPECT_EQ(manager_->AddDirtyArea(sqlite_test::Box(20, 10, 24, 14).Get(), -1), E_FAIL);  // the record is closed
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  EXPECT_EQ(StoredPolygons(), before);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2) + GrownArea(4), 1e-6);
}

class DirtyAreaSaveCallerTest : public DirtyAreaSaveTest, public testing::WithParamInterface<CallerTransaction> {};

TEST_P(DirtyAreaSaveCallerTest, EveryRowIsWrittenInOneTransactionOrTheCallers) {
  auto session = As<IEditSessionSink>(manager_);
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  for (int i = 0; i < kAreas; ++i) {
    const double x = 10 + 3 * i;
    ASSERT_EQ(manager_->AddDirtyArea(sqlite_test::Box(x, 10, x + 1, 11).Get(), -1), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(session->StopEditOperation(), S_OK);

  auto transactions = As<IWorkspaceTransactions>(workspace_);
  if (GetParam() != CallerTransaction::kNone) {
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
  }
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, GetParam() == CallerTransaction::kNone ? VARIANT_FALSE : VARIANT_TRUE);
  if (GetParam() == CallerTransaction::kCommitted) {
    ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  } else if (GetParam() == CallerTransaction::kAborted) {
    ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  }
  session = nullptr;
  transactions = nullptr;

  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  const std::string table = "T_" + std::to_string(id) + "_DirtyAreas";
  const double saved = GrownArea(2) + kAreas * GrownArea(1);
  EXPECT_NEAR(StoredArea(), GetParam() == CallerTransaction::kAborted ? GrownArea(2) : saved, 1e-6);
  if (GetParam() != CallerTransaction::kAborted) {
    EXPECT_EQ(FileRows("SELECT COUNT(*) > 0 FROM " + table + " WHERE IsRetired = 1"), std::vector<std::string>{"1"});
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, DirtyAreaSaveCallerTest,
                         testing::Values(CallerTransaction::kNone, CallerTransaction::kCommitted,
                                         CallerTransaction::kAborted),
                         [](const testing::TestParamInfo<CallerTransaction>& info) {
                           switch (info.param) {
                             case CallerTransaction::kNone: return std::string("OwnTransaction");
                             case CallerTransaction::kCommitted: return std::string("CallerCommits");
                             default: return std::string("CallerAborts");
                           }
                         });

}  // namespace dirty_area_save_test
}  // namespace topology_test
