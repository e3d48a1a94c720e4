// The notices of the session's cursors reaching a real topology: a member feature class of a
// topology in a feature dataset, features inserted, moved and deleted through the class's insert and
// update cursors in a workspace edit session (the class's own session makes the cursors and starts
// their notices), the dirty areas read back through a fresh workspace. The order of the begin, end
// and flush notices and a refused beginning stay with the double of edit_insert_cursor_test.cpp and
// edit_update_cursor_test.cpp: the real topology does nothing with those notices and never refuses
// them.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/topology.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;

constexpr const char16_t* kTopologyName = u"Land_Topology";

// Grown by ten times the topology's tolerance (0.01) on each side.
double GrownArea(double side) { return (side + 0.2) * (side + 0.2); }

InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
  auto polygon = Create<IPolygonShape>(CLSID_PolygonGeometry);
  EXPECT_EQ(polygon->SetRectangle(As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax)).Get()), S_OK);
  return As<IImportedGeometry>(polygon);
}

// The dirty region of the topology: its part count and area (0 and 0 when nothing is dirty).
struct DirtyRegion {
  int32_t parts = 0;
  double area = 0;
};

class EditCursorTopologyTest : public sqlite_test::SqliteTest {
 protected:
  // The feature dataset Land (XY units 1000) with the polygon class Parcels, a member of the
  // topology, holding (10, 10)-(12, 12) as feature 1 and (30, 30)-(32, 32) as feature 2; the dirty
  // areas made so far are cleared, and the file is opened anew.
  void SetUp() override {
    SqliteTest::SetUp();
    if (HasFatalFailure()) return;
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
    CreateFeatureDataset(u"Land", reference.Get());
    auto land = OpenDataset(u"Land");
    ASSERT_TRUE(land);
    InterfacePtr<IGeometryClass> parcels;
    ASSERT_EQ(land->CreateFeatureClassInDataset(BString(u"Parcels"),
                                                As<IFieldListEdit>(sqlite_test::ShapeFields(kGeometryPolygon)).Get(),
                                                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, parcels.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<ITopologyDataset> topology;
    ASSERT_EQ(As<IDatasetTopologies>(land)->CreateTopologyInDataset(BString(kTopologyName), 0.01, 100, nullptr,
                                                                     topology.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    for (const double at : {10.0, 30.0}) {
      InterfacePtr<IFeatureRow> feature;
      ASSERT_EQ(parcels->CreateFeature(feature.Reset()), S_OK);
      ASSERT_EQ(feature->SetShape(Rectangle(at, at, at + 2, at + 2).Get()), S_OK);
      ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    InterfacePtr<IDirtyAreaManager> manager;
    ASSERT_EQ(As<ITopologyDirtyAreas>(topology)->GetDirtyAreaManager(manager.Reset()), S_OK);
    InterfacePtr<IEnumDirtyArea> rows;
    ASSERT_EQ(manager->EnumAllDirtyAreas(rows.Reset()), S_OK);
    ASSERT_EQ(manager->RemoveDirtyArea(Rectangle(-990, -990, 990, 990).Get(), rows.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    manager = nullptr;
    rows = nullptr;
    topology = nullptr;
    parcels = nullptr;
    land = nullptr;
    OpenAgain();
  }

  void TearDown() override {
    parcels_ = nullptr;
    topology_ = nullptr;
    land_ = nullptr;
  }

  // A fresh workspace with Land, its topology and Parcels opened through it.
  void OpenAgain() {
    parcels_ = nullptr;
    topology_ = nullptr;
    land_ = nullptr;
    Reopen();
    land_ = OpenDataset(u"Land");
    ASSERT_TRUE(land_);
    ASSERT_EQ(As<IDatasetTopologies>(land_)->GetTopologyByName(BString(kTopologyName), topology_.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> parcels;
    ASSERT_EQ(As<IUnfilteredClassLookup>(land_)->UnfilteredClassByName(BString(u"Parcels"), parcels.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    parcels_ = As<IRowTable>(parcels);
  }

  // The dirty region as the topology answers it now.
  DirtyRegion Dirty() {
    DirtyRegion region;
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (!dirty || FAILED(As<IImportedGeometry>(dirty)->IsEmpty(&empty)) || empty) return region;
    EXPECT_EQ(As<IGeometryParts>(dirty)->PartCount(&region.parts), S_OK);
    EXPECT_EQ(As<ISurfaceGeometry>(dirty)->Area(&region.area), S_OK);
    return region;
  }

  // The dirty region as stored, read through a fresh workspace.
  DirtyRegion StoredDirty() {
    OpenAgain();
    return Dirty();
  }

  // A feature buffer of Parcels holding `shape` (none when null).
  InterfacePtr<IRowValues> Buffer(IImportedGeometry* shape) {
    InterfacePtr<IRowValues> buffer;
    EXPECT_EQ(parcels_->CreateRowBuffer(buffer.Reset()), S_OK);
    if (shape) {
      EXPECT_EQ(As<IFeatureRow>(buffer)->SetShape(shape), S_OK);
    }
    return buffer;
  }

  // Starts a workspace edit session (with undo and redo when `undo`) and an operation in it.
  void StartOperation(bool undo) {
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(undo ? VARIANT_TRUE : VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Stops the operation and the session, saving the edits.
  void SaveSession() {
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IFeatureDataset> land_;
  InterfacePtr<ITopologyDataset> topology_;
  InterfacePtr<IRowTable> parcels_;
};

void ExpectRegion(const DirtyRegion& region, int32_t parts, double area) {
  EXPECT_EQ(region.parts, parts);
  EXPECT_NEAR(region.area, area, 1e-2);
}

// Features inserted through the class's insert cursor dirty their envelopes; one without a shape
// goes in and its refusal comes back from the insert.
TEST_F(EditCursorTopologyTest, InsertedFeaturesDirtyTheirAreas) {
  StartOperation(false);
  {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels_->Insert(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    for (const double at : {50.0, 70.0}) {
      ASSERT_EQ(cursor->InsertRow(Buffer(Rectangle(at, at, at + 4, at + 4).Get()).Get(), nullptr), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(Buffer(nullptr).Get(), &id), kFeatureWithoutGeometry);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(id.vt, VT_I4);  // the row went in before its notice was refused
    ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  }
  ExpectRegion(Dirty(), 2, 2 * GrownArea(4));
  SaveSession();
  ExpectRegion(StoredDirty(), 2, 2 * GrownArea(4));
}

// A feature moved and another deleted through the class's update cursor: the moved one dirties its
// new envelope and the extent it left, the deleted one its extent.
TEST_F(EditCursorTopologyTest, UpdatedAndDeletedFeaturesDirtyTheirAreas) {
  StartOperation(false);
  {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels_->Update(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(As<IFeatureRow>(row)->SetShape(Rectangle(60, 60, 62, 62).Get()), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    ASSERT_EQ(cursor->DeleteRow(), S_OK) << Utf16ToUtf8(PendingError());
  }
  SaveSession();
  ExpectRegion(StoredDirty(), 3, 3 * GrownArea(2));
}

// With undo and redo the cursor's dirty areas stay in the session: an undone insert leaves none.
TEST_F(EditCursorTopologyTest, AnUndoneInsertLeavesNoDirtyArea) {
  StartOperation(true);
  {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(parcels_->Insert(VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(cursor->InsertRow(Buffer(Rectangle(50, 50, 54, 54).Get()).Get(), nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  ExpectRegion(Dirty(), 1, GrownArea(4));
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IEditSessionSink>(land_)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(Dirty(), 0, 0);
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirty(), 0, 0);
}

}  // namespace
}  // namespace editing_test
