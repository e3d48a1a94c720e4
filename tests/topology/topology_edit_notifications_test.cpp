// The notices of member classes reaching a real topology, each edit made through the class and the
// dirty areas read back from the file through a fresh workspace: created, moved, reshaped and
// deleted features, a subtype and an ordinary attribute changed, a feature without a shape, and the
// calls the topology passes over (before the write, its own rows). A deleted feature takes the
// errors that name it with it.
#include <iterator>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/surface.h"
#include "interfaces/editing.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "topology_fixture.h"
#include "wendle/variant.h"

namespace topology_test {
namespace edit_notifications_test {

constexpr const char16_t* kTopologyName = u"Land_Topology";

// The dirty region of a topology: its part count, area and bounds (parts 0 when nothing is dirty).
struct DirtyRegion {
  int32_t parts = 0;
  double area = 0;
  WKSEnvelope bounds{};
};

class TopologyEditNotificationsTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    MakeZones();
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
    for (const char16_t* name : {u"Parcels", u"Zones"}) {
      ASSERT_EQ(topology_->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    OpenClasses();
  }

  void TearDown() override {
    parcels_ = nullptr;
    zones_ = nullptr;
    TopologyTest::TearDown();
  }

  // The polygon class Zones: the subtype field KIND (subtypes 1 and 2) and the plain field NOTE.
  void MakeZones() {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon},
                              {u"KIND", kFieldTypeInteger},
                              {u"NOTE", kFieldTypeInteger}});
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Zones"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                    nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto subtypes = As<IClassSubtypes>(made);
    ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(1, BString(u"One")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Two")), S_OK);
    ASSERT_EQ(subtypes->SetDefaultSubtypeCode(1), S_OK);
    zonesId_ = ClassIdOf(made.Get());
  }

  void OpenClasses() {
    parcels_ = MemberClass(u"Parcels");
    zones_ = MemberClass(u"Zones");
  }

  // Removes every dirty area (the rows stay, empty), so that the next step's areas stand alone.
  void ClearDirtyAreas() {
    InterfacePtr<IDirtyAreaManager> manager;
    ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->GetDirtyAreaManager(manager.Reset()), S_OK);
    InterfacePtr<IEnumDirtyArea> rows;
    ASSERT_EQ(manager->EnumAllDirtyAreas(rows.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(manager->RemoveDirtyArea(Rectangle(-990, -990, 990, 990).Get(), rows.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The dirty region as stored, read through the topology of a fresh workspace (the classes are
  // opened again there).
  DirtyRegion StoredDirtyRegion() {
    parcels_ = nullptr;
    zones_ = nullptr;
    ReopenTopology(kTopologyName);
    OpenClasses();
    DirtyRegion region;
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!dirty) return region;
    VARIANT_BOOL empty = VARIANT_TRUE;
    EXPECT_EQ(As<IImportedGeometry>(dirty)->IsEmpty(&empty), S_OK);
    if (empty) return region;
    EXPECT_EQ(As<IGeometryParts>(dirty)->PartCount(&region.parts), S_OK);
    EXPECT_EQ(As<ISurfaceGeometry>(dirty)->Area(&region.area), S_OK);
    EXPECT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&region.bounds), S_OK);
    return region;
  }

  // A new feature of `featureClass` with `shape` (none when null) and, in Zones, KIND 1; the result
  // of its Store and its object ID.
  HRESULT StoreNew(IGeometryClass* featureClass, IImportedGeometry* shape, LONG* oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!feature) return E_FAIL;
    if (shape) {
      EXPECT_EQ(feature->SetShape(shape), S_OK);
    }
    if (featureClass == zones_.Get()) Put(feature.Get(), u"KIND", 1);
    const HRESULT hr = feature->Store();
    feature->OID(oid);
    return hr;
  }

  static InterfacePtr<IImportedGeometry> ShapeOf(IFeatureRow* feature) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    return shape;
  }

  InterfacePtr<IFeatureRow> Fetch(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  // Runs `edit` in an edit operation of a workspace edit session, which a member class asks of
  // changes and deletions; the edit's result.
  template <class Edit>
  HRESULT InEditSession(Edit&& edit) {
    auto editing = As<IWorkspaceEditing>(workspace_);
    EXPECT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(editing->StartEditOperation(), S_OK);
    const HRESULT hr = edit();
    EXPECT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    return hr;
  }

  // Feature `oid` of `featureClass` with the new shape `shape`, stored in an edit session.
  HRESULT Reshape(IGeometryClass* featureClass, LONG oid, IImportedGeometry* shape) {
    return InEditSession([&] {
      auto feature = Fetch(featureClass, oid);
      EXPECT_EQ(feature->SetShape(shape), S_OK);
      return feature->Store();
    });
  }

  HRESULT DeleteInEditSession(IGeometryClass* featureClass, LONG oid) {
    return InEditSession([&] { return Fetch(featureClass, oid)->Delete(); });
  }

  static void Put(IFeatureRow* feature, const char16_t* column, LONG value) {
    LONG position = -1;
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(feature->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(fields->FindField(BString(column), &position), S_OK);
    ASSERT_EQ(feature->PutValue(position, Variant(value)), S_OK);
  }

  // One polygon error from (originClass, originId) to Blocks 1, inserted through the error class's
  // storage cursor, as the topology writes errors.
  void InsertPolygonError(LONG originClass, LONG originId) {
    InterfacePtr<IGeometryClass> errors;
    ASSERT_EQ(As<ITopologyErrorStore>(topology_)->GetErrorTable(4, errors.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InsertErrorRow(As<IRowTable>(errors).Get(), 7, 4, originClass, originId, blocksId_, 1,
                   sqlite_test::Box(0, 0, 1, 1).Get());
  }

  std::vector<std::string> StoredErrorOrigins() {
    return FileRows("SELECT OriginClassID || ':' || OriginID FROM T_" + std::to_string(topologyId_) +
                    "_PolyErrors ORDER BY ObjectID");
  }

  LONG topologyId_ = -1;
  LONG zonesId_ = -1;
  InterfacePtr<IGeometryClass> parcels_;
  InterfacePtr<IGeometryClass> zones_;
};

// The grown rectangle (0.1 on each side) of a box `side` long.
double GrownArea(double side) { return (side + 0.2) * (side + 0.2); }

void ExpectRegion(const DirtyRegion& region, int32_t parts, double area, double xMin, double yMin, double xMax,
                  double yMax) {
  EXPECT_EQ(region.parts, parts);
  EXPECT_NEAR(region.area, area, 1e-2);
  if (parts == 0) return;
  EXPECT_NEAR(region.bounds.XMin, xMin, 1e-3);
  EXPECT_NEAR(region.bounds.YMin, yMin, 1e-3);
  EXPECT_NEAR(region.bounds.XMax, xMax, 1e-3);
  EXPECT_NEAR(region.bounds.YMax, yMax, 1e-3);
}

// An L inside the box (50, 50)-(60, 60): the same extent, other vertices.
InterfacePtr<IImportedGeometry> LInsideTheBox() {
  InterfacePtr<IImportedGeometry> joined;
  EXPECT_EQ(As<IGeometryOverlay>(Rectangle(50, 50, 55, 60))->Union(Rectangle(55, 50, 60, 55).Get(), joined.Reset()),
            S_OK);
  return joined;
}

TEST_F(TopologyEditNotificationsTest, CreatedMovedAndReshapedFeaturesDirtyTheirAreas) {
  LONG oid = -1;
  ClearDirtyAreas();
  ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(10, 10, 20, 20).Get(), &oid), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirtyRegion(), 1, GrownArea(10), 9.9, 9.9, 20.1, 20.1);

  // A move dirties the new envelope and the extent the feature left.
  ClearDirtyAreas();
  ASSERT_EQ(Reshape(parcels_.Get(), oid, Rectangle(50, 50, 60, 60).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirtyRegion(), 2, 2 * GrownArea(10), 9.9, 9.9, 60.1, 60.1);

  // New vertices inside the same extent dirty that extent once.
  ClearDirtyAreas();
  ASSERT_EQ(Reshape(parcels_.Get(), oid, LInsideTheBox().Get()), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirtyRegion(), 1, GrownArea(10), 49.9, 49.9, 60.1, 60.1);
}

// A feature inserted through the class's insert cursor dirties its area as a stored one does: for a
// class that joined the topology in this workspace (a new class each time), inside an edit session
// and outside it, and for a class opened as a member (Parcels, after a reopen), which writes only
// in an edit session.
TEST_F(TopologyEditNotificationsTest, AnInsertCursorDirtiesTheInsertedArea) {
  int made = 0;
  const std::pair<bool, bool> cases[] = {{true, false}, {true, true}, {false, true}};
  for (const auto& [joinedHere, inSession] : cases) {
    {
      SCOPED_TRACE(std::string(joinedHere ? "joined here" : "opened as a member") + (inSession ? ", edited" : ""));
      InterfacePtr<IGeometryClass> target;
      if (joinedHere) {
        const BString name(Wide("Lots" + std::to_string(made++)).c_str());
        auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                  {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}});
        ASSERT_EQ(dataset_->CreateFeatureClassInDataset(name, As<IFieldListEdit>(fields).Get(), nullptr, nullptr, 1,
                                                        BString(u"SHAPE"), nullptr, target.Reset()),
                  S_OK)
            << Utf16ToUtf8(PendingError());
        ASSERT_EQ(topology_->AddClass(target.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
      } else {
        StoredDirtyRegion();  // the workspace and the classes opened again
        target = parcels_;
      }
      ClearDirtyAreas();
      const auto insert = [&] {
        InterfacePtr<IRowCursor> cursor;
        EXPECT_EQ(As<IRowTable>(target)->Insert(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        if (!cursor) return E_FAIL;
        InterfacePtr<IRowValues> buffer;
        EXPECT_EQ(As<IRowTable>(target)->CreateRowBuffer(buffer.Reset()), S_OK);
        EXPECT_EQ(As<IFeatureRow>(buffer)->SetShape(Rectangle(10, 10, 20, 20).Get()), S_OK);
        const HRESULT hr = cursor->InsertRow(buffer.Get(), nullptr);
        return FAILED(hr) ? hr : cursor->Flush();
      };
      ASSERT_EQ(inSession ? InEditSession(insert) : insert(), S_OK) << Utf16ToUtf8(PendingError());
      target = nullptr;
      ExpectRegion(StoredDirtyRegion(), 1, GrownArea(10), 9.9, 9.9, 20.1, 20.1);
    }
  }
}

TEST_F(TopologyEditNotificationsTest, OnlyASubtypeChangeAmongTheAttributesDirtiesTheShape) {
  LONG oid = -1;
  ASSERT_EQ(StoreNew(zones_.Get(), Rectangle(30, 30, 34, 34).Get(), &oid), S_OK) << Utf16ToUtf8(PendingError());
  const struct {
    const char16_t* column;
    LONG value;
    int32_t parts;
  } changes[] = {{u"NOTE", 9, 0}, {u"KIND", 2, 1}};
  for (const auto& change : changes) {
    SCOPED_TRACE(Utf16ToUtf8(change.column));
    ClearDirtyAreas();
    ASSERT_EQ(InEditSession([&] {
                auto feature = Fetch(zones_.Get(), oid);
                Put(feature.Get(), change.column, change.value);
                return feature->Store();
              }),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ExpectRegion(StoredDirtyRegion(), change.parts, change.parts * GrownArea(4), 29.9, 29.9, 34.1, 34.1);
  }
}

TEST_F(TopologyEditNotificationsTest, ADeletedFeatureDirtiesItsAreaAndTakesItsErrors) {
  LONG gone = -1, kept = -1;
  ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(10, 10, 12, 12).Get(), &gone), S_OK);
  ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(40, 40, 42, 42).Get(), &kept), S_OK);
  InsertPolygonError(parcelsId_, gone);
  InsertPolygonError(parcelsId_, kept);
  InsertPolygonError(zonesId_, gone);  // another class's feature of the same ID
  ClearDirtyAreas();
  ASSERT_EQ(DeleteInEditSession(parcels_.Get(), gone), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirtyRegion(), 1, GrownArea(2), 9.9, 9.9, 12.1, 12.1);
  EXPECT_EQ(StoredErrorOrigins(), (std::vector<std::string>{std::to_string(parcelsId_) + ":" + std::to_string(kept),
                                                            std::to_string(zonesId_) + ":" + std::to_string(gone)}));
}

TEST_F(TopologyEditNotificationsTest, AFeatureWithoutAShapeIsRefusedBackThroughItsClass) {
  LONG oid = -1;
  ClearDirtyAreas();
  EXPECT_EQ(StoreNew(parcels_.Get(), nullptr, &oid), kFeatureWithoutGeometry);
  SetErrorInfo(0, nullptr);
  ExpectRegion(StoredDirtyRegion(), 0, 0, 0, 0, 0, 0);
  // Deleting it leaves no dirty area and succeeds.
  ASSERT_EQ(DeleteInEditSession(parcels_.Get(), oid), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRegion(StoredDirtyRegion(), 0, 0, 0, 0, 0, 0);
}

TEST_F(TopologyEditNotificationsTest, CallsBeforeTheWriteAndTheTopologysOwnRowsAreIgnored) {
  LONG oid = -1;
  ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(10, 10, 12, 12).Get(), &oid), S_OK);
  ClearDirtyAreas();
  InterfacePtr<IGeometryClass> dirtyAreaClass;
  ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset()), S_OK);
  InterfacePtr<IFeatureRowCursor> rows;
  ASSERT_EQ(dirtyAreaClass->SearchFeatures(nullptr, VARIANT_FALSE, rows.Reset()), S_OK);
  InterfacePtr<IFeatureRow> ownRow;
  ASSERT_EQ(rows->NextFeature(ownRow.Reset()), S_OK);
  auto moved = Fetch(parcels_.Get(), oid);
  ASSERT_EQ(moved->SetShape(Rectangle(70, 70, 72, 72).Get()), S_OK);
  auto listener = As<ITopologyEditListener>(topology_);
  using Notice = HRESULT (ITopologyEditListener::*)(LONG, IStoredRow*);
  for (const Notice notice : {&ITopologyEditListener::OnObjectCreated, &ITopologyEditListener::OnObjectDeleted,
                              &ITopologyEditListener::OnObjectChanged}) {
    EXPECT_EQ((listener.Get()->*notice)(0, moved.Get()), S_OK);
    EXPECT_EQ((listener.Get()->*notice)(1, ownRow.Get()), S_OK);
  }
  ownRow = nullptr;
  rows = nullptr;
  moved = nullptr;
  ExpectRegion(StoredDirtyRegion(), 0, 0, 0, 0, 0, 0);
}

TEST_F(TopologyEditNotificationsTest, ForwardedNoticesRecordAreasAndDeleteErrors) {
  LONG oid = -1;
  ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(10, 10, 12, 12).Get(), &oid), S_OK);
  InsertPolygonError(parcelsId_, oid);
  ClearDirtyAreas();
  auto edits = As<ITopologyMemberEdits>(topology_);
  auto table = As<IRowTable>(parcels_);
  EXPECT_EQ(edits->ShapeDeleted(sqlite_test::Point(5, 5).Get(), table.Get(), oid), E_INVALIDARG);
  EXPECT_EQ(edits->ShapeDeleted(Rectangle(20, 20, 22, 22).Get(), table.Get(), oid), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredErrorOrigins(), std::vector<std::string>{});
  auto feature = Fetch(parcels_.Get(), oid);
  EXPECT_EQ(edits->RowDirty(feature.Get(), table.Get(), oid), S_OK) << Utf16ToUtf8(PendingError());
  feature = nullptr;
  table = nullptr;
  edits = nullptr;
  // The deleted shape as it is, the row's envelope grown.
  ExpectRegion(StoredDirtyRegion(), 2, 4 + GrownArea(2), 9.9, 9.9, 22, 22);
}

// Outside an edit session a member's write and what its topology records of it go together: when
// the dirty-area table or the member's own table refuses its part, the file keeps the feature as it
// was stored, its error, and no dirty area.
TEST_F(TopologyEditNotificationsTest, AWriteAndItsTopologyRecordGoTogetherOutsideAnEditSession) {
  const std::string dirtyAreas = "T_" + std::to_string(topologyId_) + "_DirtyAreas";
  using Edit = HRESULT (*)(IGeometryClass* parcels, IFeatureRow* feature);
  const struct {
    const char* what;
    std::string refusingTable;
    std::vector<std::string> refusedEvents;
    Edit edit;
  } cases[] = {
      {"a feature moved through the class, the dirty areas refused", dirtyAreas, {"INSERT", "UPDATE"},
       [](IGeometryClass* parcels, IFeatureRow* feature) {
         EXPECT_EQ(feature->SetShape(Rectangle(50, 50, 60, 60).Get()), S_OK);
         return As<IFeatureSetOperations>(parcels)->StoreFeature(feature);
       }},
      {"a feature deleted through the class, the dirty areas refused", dirtyAreas, {"INSERT", "UPDATE"},
       [](IGeometryClass* parcels, IFeatureRow* feature) {
         return As<IFeatureSetOperations>(parcels)->DeleteFeature(feature);
       }},
      {"a feature deleting itself, its own table refusing", "Parcels", {"DELETE"},
       [](IGeometryClass*, IFeatureRow* feature) { return feature->Delete(); }},
  };
  std::vector<LONG> oids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    LONG oid = -1;
    ASSERT_EQ(StoreNew(parcels_.Get(), Rectangle(10, 10, 20, 20).Get(), &oid), S_OK) << Utf16ToUtf8(PendingError());
    InsertPolygonError(parcelsId_, oid);
    oids.push_back(oid);
  }
  ClearDirtyAreas();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (const std::string& event : cases[i].refusedEvents) {
      const std::string trigger = "CREATE TRIGGER refuse_" + event + " BEFORE " + event + " ON " +
                                  cases[i].refusingTable + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
      ASSERT_EQ(Execute(Wide(trigger).c_str()), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_TRUE(FAILED(cases[i].edit(parcels_.Get(), Fetch(parcels_.Get(), oids[i]).Get())));
    SetErrorInfo(0, nullptr);
    for (const std::string& event : cases[i].refusedEvents) {
      ASSERT_EQ(Execute(Wide("DROP TRIGGER refuse_" + event).c_str()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  ExpectRegion(StoredDirtyRegion(), 0, 0, 0, 0, 0, 0);
  std::vector<std::string> origins;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    origins.push_back(std::to_string(parcelsId_) + ":" + std::to_string(oids[i]));
    auto feature = Fetch(parcels_.Get(), oids[i]);
    if (!feature) continue;
    WKSEnvelope stored{};
    EXPECT_EQ(ShapeOf(feature.Get())->QueryWKSEnvelope(&stored), S_OK);
    EXPECT_EQ(stored.XMin, 10);
    EXPECT_EQ(stored.YMax, 20);
  }
  EXPECT_EQ(StoredErrorOrigins(), origins);
}

}  // namespace edit_notifications_test
}  // namespace topology_test
