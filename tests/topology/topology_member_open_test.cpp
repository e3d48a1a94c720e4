// A member class of a topology, whichever way it is opened: through the workspace by name (as a
// feature class, a table or an object class), by its ID through the dictionary or its feature
// dataset, or through a FeatureClassName carried in a stream. Opened with nothing else open, each
// knows its topology and a feature stored through it marks a dirty area, read back from the file;
// opened while the topology is open, each is the topology's own member object.
#include "interfaces/editing.h"
#include "interfaces/workspace.h"
#include "test_support/member_open_paths.h"
#include "topology_fixture.h"

namespace topology_test {
namespace {

constexpr const char16_t* kTopologyName = u"Land_Topology";

// Parcels and Blocks members of the topology Land_Topology.
class TopologyMemberOpenTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(kTopologyName);
    ASSERT_TRUE(topology_);
    for (const char16_t* name : {u"Parcels", u"Blocks"}) {
      ASSERT_EQ(topology_->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
          << Utf16ToUtf8(PendingError());
    }
  }

  // Removes every dirty area of the open topology.
  void ClearDirtyAreas() {
    InterfacePtr<IDirtyAreaManager> manager;
    ASSERT_EQ(As<ITopologyDirtyAreas>(topology_)->GetDirtyAreaManager(manager.Reset()), S_OK);
    InterfacePtr<IEnumDirtyArea> rows;
    ASSERT_EQ(manager->EnumAllDirtyAreas(rows.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(manager->RemoveDirtyArea(Rectangle(-990, -990, 990, 990).Get(), rows.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The bounds of the dirty areas as stored, read through the topology of a fresh workspace; empty
  // (XMin > XMax) when nothing is dirty.
  WKSEnvelope StoredDirtyBounds() {
    ReopenTopology(kTopologyName);
    WKSEnvelope bounds{1, 1, 0, 0};
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (dirty && As<IImportedGeometry>(dirty)->IsEmpty(&empty) == S_OK && !empty) {
      EXPECT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&bounds), S_OK);
    }
    return bounds;
  }

  // Stores a new feature covering (10, 10)-(20, 20) through `parcels` in an edit session (`withUndo`:
  // with undo and redo, the dirty areas kept in memory until the save); the dirty bounds read back
  // must cover it and stay near it.
  void ExpectAnEditMarksItsArea(IGeometryClass* parcels, VARIANT_BOOL withUndo = VARIANT_FALSE) {
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(withUndo), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    StoreFeature(parcels, Rectangle(10, 10, 20, 20).Get());
    EXPECT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    const WKSEnvelope bounds = StoredDirtyBounds();
    EXPECT_NEAR(bounds.XMin, 10, 0.5);
    EXPECT_NEAR(bounds.YMin, 10, 0.5);
    EXPECT_NEAR(bounds.XMax, 20, 0.5);
    EXPECT_NEAR(bounds.YMax, 20, 0.5);
  }

  // Clears the dirty areas through a fresh workspace, then lets everything go, so that the next open
  // meets a workspace with nothing open.
  void ReopenWithNothingOpen() {
    ReopenTopology(kTopologyName);
    ClearDirtyAreas();
    EXPECT_GT(StoredDirtyBounds().XMin, StoredDirtyBounds().XMax);
    topology_ = nullptr;
    dataset_ = nullptr;
    Reopen();
  }
};

// With nothing else open, the class opened knows its topology, and a feature stored through it marks
// its area dirty; the topology opened afterwards holds the same class object.
TEST_F(TopologyMemberOpenTest, EveryOpenPathBindsTheClassToItsTopology) {
  for (const auto& path : test_support::MemberOpenPaths(u"Parcels", kDatasetName, parcelsId_)) {
    SCOPED_TRACE(path.what);
    ReopenWithNothingOpen();
    auto parcels = path.open(workspace_.Get());
    ASSERT_TRUE(parcels);
    InterfacePtr<IUnknown> topology;
    EXPECT_EQ(As<ITopologyMemberClass>(parcels)->Topology(topology.Reset()), S_OK);
    EXPECT_TRUE(topology);
    dataset_ = OpenDataset(kDatasetName);
    EXPECT_EQ(com_detail::Identity(MemberClass(u"Parcels").Get()), com_detail::Identity(parcels.Get()));
    topology = nullptr;
    dataset_ = nullptr;
    ExpectAnEditMarksItsArea(parcels.Get());
  }
}

// With the topology open first, every path gives the topology's own member object, and an edit through
// it marks its area dirty.
TEST_F(TopologyMemberOpenTest, EveryOpenPathGivesTheTopologysMemberWhenTheTopologyIsOpen) {
  for (const auto& path : test_support::MemberOpenPaths(u"Parcels", kDatasetName, parcelsId_)) {
    SCOPED_TRACE(path.what);
    ReopenTopology(kTopologyName);
    ClearDirtyAreas();
    auto parcels = path.open(workspace_.Get());
    ASSERT_TRUE(parcels);
    EXPECT_EQ(com_detail::Identity(parcels.Get()), com_detail::Identity(MemberClass(u"Parcels").Get()));
    ExpectAnEditMarksItsArea(parcels.Get());
  }
}

// A class opened on its own before it joins is held by its caller alone, not by the dataset: after
// the topology and the dataset are let go, the class finds its topology again, and a feature stored
// through it in an edit session with undo marks its area dirty: the topology found again keeps what
// it recorded until the session saves.
TEST_F(TopologyMemberOpenTest, AClassJoinedWhileOpenOnItsOwnOutlivesItsTopology) {
  topology_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}});
    dataset_ = OpenDataset(kDatasetName);
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Zones"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                    nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK);
    made = nullptr;
    dataset_ = nullptr;
    Reopen();
  }
  InterfacePtr<IGeometryClass> zones;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureClass(BString(u"Zones"), zones.Reset()), S_OK);
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(kTopologyName), topology_.Reset()), S_OK);
  ASSERT_EQ(topology_->AddClass(zones.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  LONG topologyId = -1;
  ASSERT_EQ(topology_->TopologyID(&topologyId), S_OK);
  ClearDirtyAreas();
  topology_ = nullptr;
  dataset_ = nullptr;

  InterfacePtr<IUnknown> found;
  EXPECT_EQ(As<ITopologyMemberClass>(zones)->Topology(found.Reset()), S_OK);
  ASSERT_TRUE(found);
  LONG foundId = -1;
  EXPECT_EQ(As<ITopologyDataset>(found)->TopologyID(&foundId), S_OK);
  EXPECT_EQ(foundId, topologyId);
  found = nullptr;

  ExpectAnEditMarksItsArea(zones.Get(), VARIANT_TRUE);
}

}  // namespace
}  // namespace topology_test
