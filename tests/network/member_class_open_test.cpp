// A member class of a geometric network, whichever way it is opened: through the workspace by name
// (as a feature class, a table or an object class), by its ID through the dictionary or its feature
// dataset, or through a FeatureClassName carried in a stream. Opened with nothing else open, each
// knows its network and a feature stored through it gets its element; opened while the network is
// open, each is the network's own member object.
#include <functional>
#include <string>
#include <vector>

#include "dictionary/field_info_comparison.h"
#include "interfaces/names.h"
#include "interfaces/network_features.h"
#include "network_fixture.h"
#include "ole/stream.h"
#include "wendle/persistence.h"

namespace network_test {
namespace {

using OpenPath = std::function<InterfacePtr<IGeometryClass>(IWorkspace*, LONG classId)>;

InterfacePtr<IGeometryClass> ThroughFeatureClass(IWorkspace* workspace, LONG) {
  InterfacePtr<IGeometryClass> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureClass(BString(u"Valves"), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return opened;
}

InterfacePtr<IGeometryClass> ThroughTable(IWorkspace* workspace, LONG) {
  InterfacePtr<IRowTable> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(u"Valves"), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

InterfacePtr<IGeometryClass> ThroughObjectClass(IWorkspace* workspace, LONG) {
  InterfacePtr<IObjectClassSchema> opened;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(u"Valves"), opened.Reset()), S_OK)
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
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(u"Water"), dataset.Reset()), S_OK);
  InterfacePtr<IObjectClassSchema> opened;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByID(classId, opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return As<IGeometryClass>(opened);
}

// A FeatureClassName naming Valves in the workspace alone, saved into a stream, loaded back and opened.
InterfacePtr<IGeometryClass> ThroughStreamedName(IWorkspace* workspace, LONG) {
  InterfacePtr<INameMoniker> workspaceName;
  EXPECT_EQ(As<IDataset>(workspace)->FullName(workspaceName.Reset()), S_OK);
  auto name = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(name->SetName(BString(u"Valves")), S_OK);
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

// The network's members hold the real network features.
class MemberClassOpenTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
  }
};

// With nothing else open, the class opened knows its network, and a valve stored through it gets a
// junction element; the network opened afterwards holds the same class object.
TEST_F(MemberClassOpenTest, EveryOpenPathBindsTheClassToItsNetwork) {
  for (const auto& path : kOpenPaths) {
    SCOPED_TRACE(path.what);
    network_ = nullptr;
    dataset_ = nullptr;
    Reopen();
    auto valves = path.open(workspace_.Get(), valvesId_);
    ASSERT_TRUE(valves);
    InterfacePtr<IUnknown> network;
    EXPECT_EQ(As<INetworkFeatureClass>(valves)->GeometricNetwork(network.Reset()), S_OK);
    ASSERT_TRUE(network);
    StartEditing();
    const LONG oid = AddFeature(valves.Get(), sqlite_test::Point(10, 20).Get());
    InterfacePtr<IFeatureRow> stored;
    ASSERT_EQ(valves->GetFeature(oid, stored.Reset()), S_OK);
    auto junction = As<ISimpleJunctionAccess>(stored);
    ASSERT_TRUE(junction);
    LONG eid = 0;
    EXPECT_EQ(junction->JunctionEID(&eid), S_OK);
    EXPECT_GT(eid, 0);
    StopEditing(false);
    junction = nullptr;
    stored = nullptr;
    dataset_ = OpenDataset(kDatasetName);
    network_ = OpenNetworkNamed(kNetworkName);
    ASSERT_TRUE(network_);
    EXPECT_EQ(com_detail::Identity(Valves().Get()), com_detail::Identity(valves.Get()));
  }
}

// With the network open first, every path gives the network's own member object.
TEST_F(MemberClassOpenTest, EveryOpenPathGivesTheNetworksMemberWhenTheNetworkIsOpen) {
  for (const auto& path : kOpenPaths) {
    SCOPED_TRACE(path.what);
    ReopenNetwork();
    auto valves = path.open(workspace_.Get(), valvesId_);
    ASSERT_TRUE(valves);
    EXPECT_EQ(com_detail::Identity(valves.Get()), com_detail::Identity(Valves().Get()));
  }
}

}  // namespace
}  // namespace network_test
