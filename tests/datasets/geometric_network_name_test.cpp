// GeometricNetworkName: its stream byte for byte (with a feature-dataset name of a real geodatabase
// file), the versions and classes Load refuses, the workspace name always taken from the
// feature-dataset name, the network opened through its feature dataset (a network double stands
// for the network subsystem's class), and the workspace-delegated operations through the held
// workspace name alone.
#include "datasets/geometric_network_name.h"

#include <gtest/gtest.h>

#include <string>

#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "mute_dataset_name.h"
#include "name_streams.h"
#include "ole/hand_out.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

class GeometricNetworkNameTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    townId_ = CreateFeatureDataset(u"Town");
  }

  // The name object of the feature dataset `name` (its FullName).
  InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name) {
    InterfacePtr<INameMoniker> full;
    EXPECT_EQ(OpenDataset(name)->FullName(full.Reset()), S_OK);
    return As<IDatasetMoniker>(full);
  }

  // A GeometricNetworkName `name` in the dataset Town.
  InterfacePtr<IDatasetMoniker> NetworkName(const char16_t* name) {
    auto made = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
    EXPECT_EQ(made->SetName(BString(name)), S_OK);
    EXPECT_EQ(As<IGeometricNetworkMoniker>(made)->SetFeatureDatasetName(DatasetName(u"Town").Get()), S_OK);
    return made;
  }

  static InterfacePtr<IWorkspaceName> WorkspaceNameOf(IDatasetMoniker* name) {
    InterfacePtr<IWorkspaceName> workspaceName;
    EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
    return workspaceName;
  }

  static InterfacePtr<IDatasetMoniker> FeatureDatasetNameOf(IDatasetMoniker* name) {
    InterfacePtr<IDatasetMoniker> datasetName;
    EXPECT_EQ(As<IGeometricNetworkMoniker>(name)->FeatureDatasetName(datasetName.Reset()), S_OK);
    return datasetName;
  }

  LONG townId_ = -1;
};

TEST_F(GeometricNetworkNameTest, SavesItsLayoutByteForByteAndTakesTheWorkspaceNameFromTheDatasetName) {
  auto name = NetworkName(u"Lines");
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
  ASSERT_EQ(name->SetCategory(BString(u"Geometric Network")), S_OK);
  auto datasetName = FeatureDatasetNameOf(name.Get());
  // The workspace name is the dataset name's own (the same object).
  EXPECT_EQ(WorkspaceNameOf(name.Get()).Get(), WorkspaceNameOf(datasetName.Get()).Get());
  const Bytes expected =
      Layout().Value(int16_t(1)).Text(u"Lines").Text(u"note").Text(u"Geometric Network").Object(datasetName).bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  auto loaded = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  auto loadedDataset = FeatureDatasetNameOf(loaded.Get());
  ASSERT_TRUE(loadedDataset);
  auto loadedWorkspace = WorkspaceNameOf(loaded.Get());
  ASSERT_TRUE(loadedWorkspace);
  EXPECT_EQ(loadedWorkspace.Get(), WorkspaceNameOf(loadedDataset.Get()).Get());
  EXPECT_EQ(names_test::SavedBytes(loadedWorkspace), names_test::SavedBytes(WorkspaceNameOf(name.Get())));
  LONG type = 0;
  EXPECT_EQ(loaded->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeGeometricNetwork);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_GeometricNetworkName);
  EXPECT_EQ(As<IPersist>(loaded).Get(), static_cast<IPersist*>(As<IPersistStream>(loaded).Get()));
  ULARGE_INTEGER size{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetSizeMax(&size), E_NOTIMPL);

  // A new name writes its version, three empty texts and a null feature-dataset name; that stream
  // loads the texts and, naming no dataset, leaves no dataset name and no workspace name.
  auto empty = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  const Bytes emptyBytes = Layout().Value(int16_t(1)).Text(u"").Text(u"").Text(u"").NullObject().bytes();
  EXPECT_EQ(names_test::SavedBytes(empty), emptyBytes);
  EXPECT_EQ(names_test::LoadBytes(loaded, emptyBytes), S_OK);
  EXPECT_FALSE(FeatureDatasetNameOf(loaded.Get()));
  EXPECT_FALSE(WorkspaceNameOf(loaded.Get()));
}

TEST_F(GeometricNetworkNameTest, ANameWithoutADatasetNameLoadsBackWhatItSaved) {
  auto saved = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  ASSERT_EQ(saved->SetName(BString(u"Lines")), S_OK);
  ASSERT_EQ(saved->SetCategory(BString(u"Geometric Network")), S_OK);
  const Bytes bytes = names_test::SavedBytes(saved);
  auto loaded = NetworkName(u"before");
  ASSERT_EQ(names_test::LoadBytes(loaded, bytes), S_OK);
  BString name, category;
  EXPECT_EQ(loaded->Name(&name), S_OK);
  EXPECT_EQ(WideTextOf(name), u"Lines");
  EXPECT_EQ(loaded->Category(&category), S_OK);
  EXPECT_EQ(WideTextOf(category), u"Geometric Network");
  EXPECT_FALSE(FeatureDatasetNameOf(loaded.Get()));
  EXPECT_FALSE(WorkspaceNameOf(loaded.Get()));
  EXPECT_EQ(names_test::SavedBytes(loaded), bytes);
}

TEST_F(GeometricNetworkNameTest, LoadRefusesHigherVersionsAndForeignContainers) {
  const Bytes saved = names_test::SavedBytes(NetworkName(u"Lines"));
  const struct {
    int16_t version;
    HRESULT load;
  } versions[] = {{2, E_FAIL}, {1, S_OK}, {0, S_OK}, {-3, S_OK}};
  for (const auto& each : versions) {
    Bytes bytes = saved;
    std::memcpy(bytes.data(), &each.version, 2);
    auto name = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
    ASSERT_EQ(name->SetName(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    BSTR text = nullptr;
    EXPECT_EQ(name->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.load == S_OK ? u"Lines" : u"kept") << each.version;
  }

  // The feature-dataset slot takes FeatureDatasetName only; the workspace name is left as it was.
  for (const GUID& foreign : {CLSID_WorkspaceName, CLSID_TableName, CLSID_PropertySet, CLSID_GeometricNetworkName}) {
    const Bytes bytes = Layout()
                            .Value(int16_t(1))
                            .Text(u"x")
                            .Text(u"")
                            .Text(u"")
                            .Object(names_test::NewObject(foreign))
                            .bytes();
    auto name = NetworkName(u"Lines");
    auto workspaceName = WorkspaceNameOf(name.Get());
    EXPECT_EQ(names_test::LoadBytes(name, bytes), E_ACCESSDENIED);
    EXPECT_FALSE(FeatureDatasetNameOf(name.Get()));
    EXPECT_EQ(WorkspaceNameOf(name.Get()).Get(), workspaceName.Get());
  }

  // A stream cut inside the texts keeps what was read.
  auto cut = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  EXPECT_TRUE(FAILED(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + 18))));  // inside MonikerText
  BSTR text = nullptr;
  EXPECT_EQ(cut->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Lines");
}

TEST_F(GeometricNetworkNameTest, TheFeatureDatasetNameAndTheWorkspaceNameChangeTogether) {
  auto name = NetworkName(u"Lines");
  auto network = As<IGeometricNetworkMoniker>(name);
  auto workspaceName = WorkspaceNameOf(name.Get());

  // A dataset name whose workspace name fails changes nothing.
  InterfacePtr<IDatasetMoniker> failing;
  failing.Attach(new names_test::MuteDatasetName);
  auto held = FeatureDatasetNameOf(name.Get());
  EXPECT_EQ(network->SetFeatureDatasetName(failing.Get()), E_NOTIMPL);
  EXPECT_EQ(FeatureDatasetNameOf(name.Get()).Get(), held.Get());
  EXPECT_EQ(WorkspaceNameOf(name.Get()).Get(), workspaceName.Get());

  // Null clears both.
  EXPECT_EQ(network->SetFeatureDatasetName(nullptr), S_OK);
  EXPECT_FALSE(FeatureDatasetNameOf(name.Get()));
  EXPECT_FALSE(WorkspaceNameOf(name.Get()));
  EXPECT_EQ(network->FeatureDatasetName(nullptr), E_POINTER);

  // A workspace name put directly drops the dataset name: Open fails, the workspace-delegated
  // operations still reach the workspace.
  ASSERT_EQ(network->SetFeatureDatasetName(held.Get()), S_OK);
  ASSERT_EQ(name->SetWorkspaceName(workspaceName.Get()), S_OK);
  EXPECT_FALSE(FeatureDatasetNameOf(name.Get()));
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(As<INameMoniker>(name)->Open(opened.Reset()), E_FAIL);
  EXPECT_EQ(As<INameMoniker>(name)->Open(nullptr), E_POINTER);
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(As<IDatasetCopyCheck>(name)->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);  // no table of that name
  InterfacePtr<IUnknown> info;
  ASSERT_EQ(As<IDatasetNameQuery>(name)->DatasetNameObject(info.Reset()), S_OK);
  BSTR asked = nullptr;
  EXPECT_EQ(As<IDatasetQueryInfo>(info)->DatasetName(&asked), S_OK);
  EXPECT_EQ(Take(asked), u"Lines");
  InterfacePtr<IPropertyCollection> document;

  // Without a workspace name each of them is E_FAIL, and the name services are never offered.
  auto lone = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  EXPECT_EQ(As<IMetadataHolder>(lone)->GetMetadata(document.Reset()), E_FAIL);
  EXPECT_EQ(As<IDatasetCopyCheck>(lone)->CanCopyDataset(&can), E_FAIL);
  EXPECT_EQ(As<IDatasetNameQuery>(lone)->DatasetNameObject(info.Reset()), E_FAIL);
  for (IDatasetMoniker* each : {name.Get(), lone.Get()}) {
    InterfacePtr<IUnknown> services;
    EXPECT_EQ(each->QueryInterface(IID_IDatasetNameServices, reinterpret_cast<void**>(services.Reset())),
              E_NOINTERFACE);
  }
}

// Open goes through the feature dataset: its IDatasetGeometricNetworks opens the network by Name,
// also for a name loaded from a stream into a fresh workspace. The network is a real one, made in
// the dataset.
TEST_F(GeometricNetworkNameTest, OpensTheNetworkThroughItsFeatureDataset) {
  LONG madeId = -1;
  {
    InterfacePtr<IGeometricNetworkAccess> made;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(OpenDataset(u"Town"))
                  ->CreateNetworkInDataset(BString(u"Lines"), 1, 0, nullptr, 0, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDeletableDataset>(made)->DatasetID(&madeId), S_OK);
  }
  const Bytes saved = names_test::SavedBytes(NetworkName(u"Lines"));
  workspace_ = nullptr;  // the name opens the file anew

  auto loaded = Create<IDatasetMoniker>(CLSID_GeometricNetworkName);
  ASSERT_EQ(names_test::LoadBytes(loaded, saved), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BString openedName;
  LONG openedId = -1;
  ASSERT_EQ(As<IDataset>(opened)->Name(&openedName), S_OK);
  EXPECT_EQ(std::u16string(openedName), u"Lines");
  ASSERT_EQ(As<IDeletableDataset>(opened)->DatasetID(&openedId), S_OK);
  EXPECT_EQ(openedId, madeId);
  workspace_ = Open(path_);  // the workspace the name opened, while the network holds it
  InterfacePtr<IGeometricNetworkAccess> held;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(OpenDataset(u"Town"))->NetworkByName(BString(u"Lines"), held.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(opened.Get()), com_detail::Identity(held.Get()));
  held = nullptr;
  opened = nullptr;

  // A network the dataset does not hold: the dataset's failure, nothing handed out.
  ASSERT_EQ(loaded->SetName(BString(u"Pipes")), S_OK);
  EXPECT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), kGeometricNetworkNotFound);
  EXPECT_FALSE(opened);
  // A dataset name of no dataset: the dataset's Open failure.
  ASSERT_EQ(FeatureDatasetNameOf(loaded.Get())->SetName(BString(u"Nowhere")), S_OK);
  EXPECT_TRUE(FAILED(As<INameMoniker>(loaded)->Open(opened.Reset())));
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace sqlite_test
