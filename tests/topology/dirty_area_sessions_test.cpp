// The dirty-area manager in an edit session with undo and redo, on a real topology: changes written
// only when the edits are saved, recording refused outside an operation and into a closed
// record, undo back to the rows as cached and redo replaying the operation, and nothing written when
// every operation was undone. What is stored is read through the topology of a fresh workspace.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/surface.h"
#include "interfaces/editing.h"
#include "topology_fixture.h"

namespace topology_test {
namespace dirty_area_sessions_test {

constexpr const char16_t* kTopologyName = u"Land_Topology";

// Grown by ten times the tolerance (0.01) on each side.
double GrownArea(double side) { return (side + 0.2) * (side + 0.2); }

class DirtyAreaSessionsTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->AddClass(MemberClass(u"Parcels").Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    // One open row, holding the box (0, 0)-(2, 2) as stored before the session.
    if (!seedRow_) return;
    ASSERT_EQ(Manager()->AddDirtyArea(sqlite_test::Box(0, 0, 2, 2).Get(), -1), S_OK) << Utf16ToUtf8(PendingError());
  }

  void TearDown() override {
    manager_ = nullptr;
    TopologyTest::TearDown();
  }

  IDirtyAreaManager* Manager() {
    if (!manager_) {
      EXPECT_EQ(As<ITopologyDirtyAreas>(topology_)->GetDirtyAreaManager(manager_.Reset()), S_OK);
    }
    return manager_.Get();
  }
  IEditSessionSink* Session() { return As<IEditSessionSink>(Manager()).Get(); }

  HRESULT Add(double xMin, double yMin, double xMax, double yMax) {
    return Manager()->AddDirtyArea(sqlite_test::Box(xMin, yMin, xMax, yMax).Get(), -1);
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

  static bool Flag(HRESULT (IEditSessionSink::*query)(VARIANT_BOOL*), IEditSessionSink* session) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((session->*query)(&value), S_OK);
    return value == VARIANT_TRUE;
  }

  bool seedRow_ = true;
  InterfacePtr<IDirtyAreaManager> manager_;
};

TEST_F(DirtyAreaSessionsTest, AnOperationIsKeptInMemoryUndoneRedoneAndWrittenAtSave) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);  // a second start does nothing
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(10, 10, 14, 14), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);

  // Undo puts the row back as cached; HasRedos says FALSE with no current change, yet Redo acts.
  EXPECT_FALSE(Flag(&IEditSessionSink::HasUndos, session.Get()));
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Flag(&IEditSessionSink::HasRedos, session.Get()));
  ASSERT_EQ(session->Redo(), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2) + GrownArea(4), 1e-6);
}

TEST_F(DirtyAreaSessionsTest, EverythingUndoneWritesNothing) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(10, 10, 14, 14), S_OK);
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  ASSERT_EQ(session->Undo(), S_OK);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK);
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2), 1e-6);
}

TEST_F(DirtyAreaSessionsTest, UndoReplaysTheEarlierOperations) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  for (const double x : {10.0, 20.0}) {
    ASSERT_EQ(session->StartEditOperation(), S_OK);
    ASSERT_EQ(Add(x, 10, x + 4, 14), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(session->StopEditOperation(), S_OK);
  }
  EXPECT_TRUE(Flag(&IEditSessionSink::HasUndos, session.Get()));
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  // Pinned: the first record is current, so HasUndos is FALSE although Undo would act.
  EXPECT_FALSE(Flag(&IEditSessionSink::HasUndos, session.Get()));
  EXPECT_TRUE(Flag(&IEditSessionSink::HasRedos, session.Get()));
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2) + GrownArea(4), 1e-6);
}

TEST_F(DirtyAreaSessionsTest, RecordingNeedsAnOpenOperation) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Add(10, 10, 14, 14), kEditOperationRequired);
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(10, 10, 14, 14), S_OK);
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  // Pinned: the closed record holds additions below the vertex limit, so it refuses another.
  EXPECT_EQ(Add(20, 10, 24, 14), E_FAIL);
  ASSERT_EQ(session->StopEditing(VARIANT_FALSE), S_OK);
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2), 1e-6);
}

class DirtyAreaSessionsWithoutRowsTest : public DirtyAreaSessionsTest {
 protected:
  DirtyAreaSessionsWithoutRowsTest() { seedRow_ = false; }
};

// Without an open row the session makes one; an undone operation's row is orphaned by the next
// operation and never stored.
TEST_F(DirtyAreaSessionsWithoutRowsTest, ARowMadeByADiscardedOperationIsNotStored) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(10, 10, 14, 14), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(20, 10, 22, 12), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2), 1e-6);
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  EXPECT_EQ(FileRows("SELECT COUNT(*) FROM T_" + std::to_string(id) + "_DirtyAreas"), std::vector<std::string>{"1"});
}

}  // namespace dirty_area_sessions_test
}  // namespace topology_test
