// The dirty-area manager in an edit session with undo and redo, on a real topology: changes written
// only when the edits are saved, recording refused outside an operation and into a closed
// record, undo back to the rows as cached and redo replaying the operation, and nothing written when
// every operation was undone; records split by kind and by the vertex limit within one operation;
// queries answered from the session's rows. What is stored is read through the topology of a fresh
// workspace.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/surface.h"
#include "interfaces/editing.h"
#include "interfaces/topology_features.h"
#include "wendle/reg_key.h"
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

// A workspace saves its participants' edits at the end of every operation: the row of an undone
// operation, orphaned by the next one, is deleted at that save and not again at the later ones.
TEST_F(DirtyAreaSessionsWithoutRowsTest, AnOrphanedRowIsDeletedOnceThoughEveryOperationSaves) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  const auto operation = [&](double x) {
    ASSERT_EQ(session->StartEditOperation(), S_OK);
    ASSERT_EQ(Add(x, 10, x + 2, 12), S_OK) << Utf16ToUtf8(PendingError());
    // S_FALSE: the class takes part in no session of its own here.
    ASSERT_TRUE(SUCCEEDED(session->FlushEditsInOperation())) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(session->StopEditOperation(), S_OK);
  };
  operation(10);
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  for (const double x : {20.0, 30.0}) operation(x);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), 2 * GrownArea(2), 1e-6);
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  EXPECT_EQ(FileRows("SELECT COUNT(*) FROM T_" + std::to_string(id) + "_DirtyAreas"), std::vector<std::string>{"1"});
}

// The area of `polygon` (-1 without one).
double AreaOf(IPolygonShape* polygon) {
  double area = -1;
  if (polygon) {
    EXPECT_EQ(As<ISurfaceGeometry>(InterfacePtr<IPolygonShape>(polygon))->Area(&area), S_OK);
  }
  return area;
}

// The rows of `rows` as the areas of their shapes, in order.
std::vector<double> RowAreas(IEnumDirtyArea* rows) {
  std::vector<double> areas;
  InterfacePtr<IDirtyAreaFeature> row;
  while (rows && rows->Next(row.Reset()) == S_OK && row) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(As<IFeatureRow>(row)->ShapeCopy(shape.Reset()), S_OK);
    double area = 0;
    if (shape) {
      EXPECT_EQ(As<ISurfaceGeometry>(shape)->Area(&area), S_OK);
    }
    areas.push_back(area);
  }
  return areas;
}

// While tracking, the queries see the rows as the session has them, before anything is written: the
// open row's stored polygon is still the seed box alone.
TEST_F(DirtyAreaSessionsTest, QueriesAnswerFromTheSessionsRows) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(10, 10, 14, 14), S_OK) << Utf16ToUtf8(PendingError());

  InterfacePtr<IPolygonShape> area;
  ASSERT_EQ(Manager()->GetAllDirtyAreas(area.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(AreaOf(area.Get()), GrownArea(2) + GrownArea(4), 1e-6);
  ASSERT_EQ(Manager()->GetDirtyArea(sqlite_test::Box(9, 9, 15, 15).Get(), area.Reset()), S_OK);
  EXPECT_NEAR(AreaOf(area.Get()), GrownArea(4), 1e-6);
  InterfacePtr<IEnumDirtyArea> rows;
  ASSERT_EQ(Manager()->EnumDirtyAreas(sqlite_test::Box(9, 9, 15, 15).Get(), 1, rows.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(RowAreas(rows.Get()).size(), 1u);
  ASSERT_EQ(Manager()->EnumDirtyAreas(sqlite_test::Box(50, 50, 55, 55).Get(), 1, rows.Reset()), S_OK);
  EXPECT_TRUE(RowAreas(rows.Get()).empty());
  ASSERT_EQ(Manager()->EnumAllDirtyAreas(rows.Reset()), S_OK);
  const std::vector<double> all = RowAreas(rows.Get());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NEAR(all[0], GrownArea(2) + GrownArea(4), 1e-6);

  // The session's rows are what a removal works on.
  ASSERT_EQ(rows->Reset(), S_OK);
  ASSERT_EQ(Manager()->RemoveDirtyArea(Rectangle(9, 9, 15, 15).Get(), rows.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Manager()->GetAllDirtyAreas(area.Reset()), S_OK);
  EXPECT_NEAR(AreaOf(area.Get()), GrownArea(2), 1e-6);
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  ASSERT_EQ(session->StopEditing(VARIANT_FALSE), S_OK);
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(2), 1e-6);
}

// A removal and then an addition in one operation go into two records of that operation (one
// record takes one kind); undo takes both back, redo replays both.
TEST_F(DirtyAreaSessionsTest, ARemovalThenAnAdditionInOneOperationAreUndoneTogether) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  InterfacePtr<IEnumDirtyArea> rows;
  ASSERT_EQ(Manager()->EnumAllDirtyAreas(rows.Reset()), S_OK);
  ASSERT_EQ(Manager()->RemoveDirtyArea(Rectangle(-10, -10, 10, 10).Get(), rows.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Add(20, 20, 24, 24), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  InterfacePtr<IPolygonShape> area;
  const auto dirtyArea = [&] {
    EXPECT_EQ(Manager()->GetAllDirtyAreas(area.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return AreaOf(area.Get());
  };
  EXPECT_NEAR(dirtyArea(), GrownArea(4), 1e-6);
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(dirtyArea(), GrownArea(2), 1e-6);
  ASSERT_EQ(session->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(dirtyArea(), GrownArea(4), 1e-6);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), GrownArea(4), 1e-6);
}

// A vertex limit of 6 (a rectangle has 5 vertices): every second area passes it.
class DirtyAreaSessionsVertexLimitTest : public DirtyAreaSessionsTest {
 protected:
  static constexpr const char16_t* kSettingsKey = u"Software\\VORN\\Geodatabase\\Topology";
  static constexpr const char16_t* kVertexLimit = u"MaxDirtyAreaVertexCount";

  void SetUp() override {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(kVertexLimit, 6), ERROR_SUCCESS);
    DirtyAreaSessionsTest::SetUp();
  }

  void TearDown() override {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kSettingsKey) == ERROR_SUCCESS) key.DeleteValue(kVertexLimit);
    DirtyAreaSessionsTest::TearDown();
  }
};

// The third area of an operation finds its record past the limit and opens a second record of the
// same operation: undoing the operation takes all three back, redoing replays both records.
TEST_F(DirtyAreaSessionsVertexLimitTest, AnOperationPastTheLimitContinuesInASecondRecord) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  for (const double x : {10.0, 20.0, 30.0}) {
    ASSERT_EQ(Add(x, 10, x + 2, 12), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  ASSERT_EQ(session->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(40, 10, 42, 12), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(session->StopEditOperation(), S_OK);
  EXPECT_TRUE(Flag(&IEditSessionSink::HasUndos, session.Get()));

  InterfacePtr<IPolygonShape> area;
  const auto dirtyArea = [&] {
    EXPECT_EQ(Manager()->GetAllDirtyAreas(area.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return AreaOf(area.Get());
  };
  EXPECT_NEAR(dirtyArea(), 5 * GrownArea(2), 1e-6);
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(dirtyArea(), 4 * GrownArea(2), 1e-6);
  ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(dirtyArea(), GrownArea(2), 1e-6);
  ASSERT_EQ(session->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(dirtyArea(), 4 * GrownArea(2), 1e-6);
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), 4 * GrownArea(2), 1e-6);
  // Replayed into the rows they first went into: the seed row and the row opened after it, both
  // retired past the limit, and the row the undone operation made, left empty.
  LONG id = -1;
  ASSERT_EQ(topology_->TopologyID(&id), S_OK);
  EXPECT_EQ(FileRows("SELECT IsRetired FROM T_" + std::to_string(id) + "_DirtyAreas ORDER BY ObjectID"),
            (std::vector<std::string>{"1", "1", "0"}));
}

// Undoing an operation replays the earlier ones into the rows they used, never into a row the undone
// operation made: the next operation orphans that row, and what it held is not stored.
TEST_F(DirtyAreaSessionsVertexLimitTest, UndoReplaysIntoRowsOfTheOperationsThatStay) {
  auto session = InterfacePtr<IEditSessionSink>(Session());
  ASSERT_EQ(session->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  // The first operation retires the seed row; the second finds no open row and makes one.
  for (const double x : {10.0, 20.0, 30.0}) {
    if (x == 30.0) {
      ASSERT_EQ(session->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(session->StartEditOperation(), S_OK);
    ASSERT_EQ(Add(x, 10, x + 2, 12), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(session->StopEditOperation(), S_OK);
  }
  ASSERT_EQ(session->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  session = nullptr;
  EXPECT_NEAR(StoredArea(), 3 * GrownArea(2), 1e-6);
}

}  // namespace dirty_area_sessions_test
}  // namespace topology_test
