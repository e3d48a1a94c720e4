// A member class of a topology, whichever way it is opened: through the workspace by name (as a
// feature class, a table or an object class), by its ID through the dictionary or its feature
// dataset, or through a FeatureClassName carried in a stream. Opened with nothing else open, each
// knows its topology and a feature stored through it marks a dirty area, read back from the file;
// opened while the topology is open, each is the topology's own member object.
#include <functional>
#include <string>

#include "dictionary/field_info_comparison.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "ole/stream.h"
#include "topology_fixture.h"
#include "wendle/persistence.h"

namespace topology_test {
namespace {

constexpr const char16_t* kTopologyName = u"Land_Topology";

using OpenPath = std::function<InterfacePtr<IGeometryClass>(IWorkspace*, LONG classId)>;

InterfacePtr<IGeometryClass> ThroughFeatureClass(IWorkspace* workspace, LONG) {
  InterfacePtr<IGeometryClass> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureClass(BString(u"Parcels"), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return opened;
}

InterfacePtr<IGeometryClass> ThroughTable(IWorkspace* workspace, LONG) {
  InterfacePtr<IRowTable> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(u"Parcels"), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

InterfacePtr<IGeometryClass> ThroughObjectClass(IWorkspace* workspace, LONG) {
  InterfacePtr<IObjectClassSchema> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(u"Parcels"), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

InterfacePtr<IGeometryClass> ThroughDictionaryID(IWorkspace* workspace, LONG classId) {
  InterfacePtr<IObjectClassSchema> opened;
  EXPECT_EQ(FindObjectClassByID(workspace, classId, opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

InterfacePtr<IGeometryClass> ThroughDatasetObjectClassID(IWorkspace* workspace, LONG classId) {
  InterfacePtr<IFeatureDataset> dataset;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(u"Land"), dataset.Reset()), S_OK);
  InterfacePtr<IObjectClassSchema> opened;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByID(classId, opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

// A FeatureClassName naming Parcels in the workspace alone, saved into a stream, loaded back and
// opened.
InterfacePtr<IGeometryClass> ThroughStreamedName(IWorkspace* workspace, LONG) {
  InterfacePtr<INameMoniker> workspaceName;
  EXPECT_EQ(As<IDataset>(workspace)->FullName(workspaceName.Reset()), S_OK);
  auto name = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(name->SetName(BString(u"Parcels")), S_OK);
  EXPECT_EQ(name->SetWorkspaceName(As<IWorkspaceName>(workspaceName).Get()), S_OK);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  EXPECT_EQ(SaveObject(name.Get(), stream.Get(), TRUE), S_OK);
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  InterfacePtr<INameMoniker> loaded;
  EXPECT_EQ(LoadObject(reinterpret_cast<void**>(loaded.Reset()), IID_INameMoniker, stream.Get(), nullptr), S_OK);
  InterfacePtr<IUnknown> opened;
  if (loaded) {
    EXPECT_EQ(loaded->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  }
  return As<IGeometryClass>(opened);
}

const struct {
  const char* what;
  OpenPath open;
} kOpenPaths[] = {
    {"OpenFeatureClass", ThroughFeatureClass},
    {"OpenTable", ThroughTable},
    {"OpenClassByName", ThroughObjectClass},
    {"the dictionary's FindObjectClassByID", ThroughDictionaryID},
    {"the dataset's ObjectClassByID", ThroughDatasetObjectClassID},
    {"a FeatureClassName from a stream", ThroughStreamedName},
};

// Parcels and Blocks members of the topology Land_Topology, its dirty areas cleared.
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

  // Stores a new feature covering (10, 10)-(20, 20) through `parcels` in an edit session; the dirty
  // bounds read back must cover it and stay near it.
  void ExpectAnEditMarksItsArea(IGeometryClass* parcels) {
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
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
  for (const auto& path : kOpenPaths) {
    SCOPED_TRACE(path.what);
    ReopenWithNothingOpen();
    auto parcels = path.open(workspace_.Get(), parcelsId_);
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
  for (const auto& path : kOpenPaths) {
    SCOPED_TRACE(path.what);
    ReopenTopology(kTopologyName);
    ClearDirtyAreas();
    auto parcels = path.open(workspace_.Get(), parcelsId_);
    ASSERT_TRUE(parcels);
    EXPECT_EQ(com_detail::Identity(parcels.Get()), com_detail::Identity(MemberClass(u"Parcels").Get()));
    ExpectAnEditMarksItsArea(parcels.Get());
  }
}

}  // namespace
}  // namespace topology_test
