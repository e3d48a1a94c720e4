// FeatureClassName on real geodatabase files: its stream byte for byte (with a feature-dataset name,
// a workspace name and a topology name), older and refused versions, truncated streams and foreign
// classes in its nested slots, the class opened through its feature dataset or its workspace, and
// the feature-dataset name that sets the workspace name, the cached class ID and model name, and the
// workspace-delegated interfaces (on a stand-in of the file's workspace that skips its system tables
// when told). The topology name in its stream is a double registered as TopologyName.
#include "datasets/feature_class_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "../dictionary/class_double_registration.h"
#include "../dictionary/workspace_stand_in.h"
#include "com/method_bodies.h"
#include "dictionary/object_class_records.h"
#include "interfaces/names.h"
#include "mute_dataset_name.h"
#include "name_streams.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/workspace_name_stubs.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

// A topology name as a stream holds it: a text of its own, saved and loaded.
class TopologyNameDouble final : public ComObject<INameMoniker, IPersistStream, Via<IPersist, IPersistStream>> {
 public:
  TopologyNameDouble() : ComObjectOn(nullptr) {}

  String text{u"Town_Topology"};

  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT Open(IUnknown** object) override { return ReturnNotImplemented(object); }
  HRESULT GetClassID(CLSID* clsid) override { return HandOutValue(CLSID_TopologyName, clsid); }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override { return text.Read(stream); }
  HRESULT Save(IStream* stream, BOOL) override { return text.Write(stream); }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return S_OK; }
};

// A workspace name whose Open hands out `workspace` (a reference added), or answers `failure`.
class WorkspaceNameOf final : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName>> {
 public:
  WorkspaceNameOf(IUnknown* workspace, HRESULT failure) : WorkspaceNameStubs(nullptr), workspace_(workspace), failure_(failure) {}

  HRESULT Open(IUnknown** object) override {
    if (FAILED(failure_)) return failure_;
    *object = workspace_.Get();
    (*object)->AddRef();
    return S_OK;
  }

 private:
  InterfacePtr<IUnknown> workspace_;
  const HRESULT failure_;
};

using names_test::MuteDatasetName;

class FeatureClassNameTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    CreateClassInDataset(CreateFeatureDataset(u"Transport"), u"Roads", PointFields());
    CreateTable(u"Wells", PointFields());
  }
  static InterfacePtr<IFieldList> PointFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }

  // The workspace name of the test's file.
  InterfacePtr<IWorkspaceName> FileWorkspaceName() {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(name.Reset()), S_OK);
    return As<IWorkspaceName>(name);
  }
  // A FeatureDatasetName `name` in the test's file.
  InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name) {
    auto dataset = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(dataset->SetName(BString(name)), S_OK);
    EXPECT_EQ(dataset->SetWorkspaceName(FileWorkspaceName().Get()), S_OK);
    return dataset;
  }
  // A FeatureClassName `name` held in the feature dataset `dataset`, or in the file's workspace.
  InterfacePtr<IDatasetMoniker> ClassName(const char16_t* name, const char16_t* dataset = nullptr) {
    auto moniker = Create<IDatasetMoniker>(CLSID_FeatureClassName);
    EXPECT_EQ(moniker->SetName(BString(name)), S_OK);
    if (dataset) {
      EXPECT_EQ(As<IFeatureClassMoniker>(moniker)->SetFeatureDatasetName(DatasetName(dataset).Get()), S_OK);
    } else {
      EXPECT_EQ(moniker->SetWorkspaceName(FileWorkspaceName().Get()), S_OK);
    }
    return moniker;
  }
  // A FeatureClassName `name` whose container workspace is `workspace` (through a workspace name
  // that opens it, or fails with `failure`), held in a feature dataset `dataset` when given.
  static InterfacePtr<IDatasetMoniker> NameOver(IWorkspace* workspace, const char16_t* name, const char16_t* dataset,
                                                HRESULT failure = S_OK) {
    InterfacePtr<IWorkspaceName> workspaceName;
    workspaceName.Attach(new WorkspaceNameOf(workspace, failure));
    auto moniker = Create<IDatasetMoniker>(CLSID_FeatureClassName);
    EXPECT_EQ(moniker->SetName(BString(name)), S_OK);
    EXPECT_EQ(moniker->SetWorkspaceName(workspaceName.Get()), S_OK);
    if (dataset) {
      auto datasetName = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
      EXPECT_EQ(datasetName->SetName(BString(dataset)), S_OK);
      EXPECT_EQ(datasetName->SetWorkspaceName(workspaceName.Get()), S_OK);
      EXPECT_EQ(As<IFeatureClassMoniker>(moniker)->SetFeatureDatasetName(datasetName.Get()), S_OK);
    }
    return moniker;
  }
};

std::u16string NameOf(IUnknown* dataset) {
  BSTR text = nullptr;
  if (FAILED(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&text))) return u"<none>";
  return Take(text);
}

InterfacePtr<IDatasetMoniker> HeldDatasetName(const InterfacePtr<IDatasetMoniker>& name) {
  InterfacePtr<IDatasetMoniker> dataset;
  EXPECT_EQ(As<IFeatureClassMoniker>(name)->FeatureDatasetName(dataset.Reset()), S_OK);
  return dataset;
}

InterfacePtr<IWorkspaceName> HeldWorkspaceName(IDatasetMoniker* name) {
  InterfacePtr<IWorkspaceName> workspace;
  EXPECT_EQ(name->WorkspaceName(workspace.Reset()), S_OK);
  return workspace;
}

InterfacePtr<INameMoniker> HeldTopologyName(const InterfacePtr<IDatasetMoniker>& name) {
  InterfacePtr<INameMoniker> topology;
  EXPECT_EQ(As<IClassTopologyMoniker>(name)->OwningTopologyName(topology.Reset()), S_OK);
  return topology;
}

// The stream of a new FeatureClassName up to its container: version, four empty texts, the types.
Layout EmptyHead(int16_t version = 2) {
  return std::move(Layout().Value(version).Text(u"").Text(u"").Text(u"").Text(u"").Value(int32_t(0)).Value(int32_t(1)));
}

TEST_F(FeatureClassNameTest, SavesItsLayoutByteForByteAndLoadsItBack) {
  dictionary_test::ClassDoubleRegistration<TopologyNameDouble> topologyClass(CLSID_TopologyName);
  auto name = ClassName(u"Roads", u"Transport");
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
  ASSERT_EQ(name->SetCategory(BString(u"Feature Class")), S_OK);
  auto feature = As<IFeatureClassMoniker>(name);
  ASSERT_EQ(feature->SetShapeFieldName(BString(u"SHAPE")), S_OK);
  ASSERT_EQ(feature->SetGeometryType(kGeometryPoint), S_OK);
  ASSERT_EQ(feature->SetFeatureType(7), S_OK);
  auto topology = Create<INameMoniker>(CLSID_TopologyName);
  ASSERT_EQ(As<IClassTopologyMoniker>(name)->SetOwningTopologyName(topology.Get()), S_OK);
  const auto dataset = HeldDatasetName(name);
  const Bytes expected = Layout()
                             .Value(int16_t(2))
                             .Text(u"Roads")
                             .Text(u"note")
                             .Text(u"Feature Class")
                             .Text(u"SHAPE")
                             .Value(int32_t(kGeometryPoint))
                             .Value(int32_t(7))
                             .Value(int16_t(1))
                             .Object(dataset)
                             .Value(int16_t(1))
                             .Object(topology)
                             .bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  auto loaded = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  // The loaded feature-dataset name's workspace name became the class name's.
  const auto loadedDataset = HeldDatasetName(loaded);
  ASSERT_TRUE(loadedDataset);
  EXPECT_TRUE(HeldWorkspaceName(loaded.Get()).EqualIdentity(HeldWorkspaceName(loadedDataset.Get())));
  EXPECT_TRUE(HeldTopologyName(loaded));
  LONG value = 0;
  EXPECT_EQ(loaded->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeFeatureClass);
  EXPECT_EQ(As<IFeatureClassMoniker>(loaded)->FeatureType(&value), S_OK);
  EXPECT_EQ(value, 7);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_FeatureClassName);
  EXPECT_EQ(As<IPersist>(loaded).Get(), static_cast<IPersist*>(As<IPersistStream>(loaded).Get()));

  // Held in the workspace, without a topology: flag 0, the workspace name, flag 0.
  auto standing = ClassName(u"Wells");
  const Bytes alone = Layout()
                          .Raw(Layout().Value(int16_t(2)).Text(u"Wells").Text(u"").Text(u"").Text(u"").bytes())
                          .Value(int32_t(0))
                          .Value(int32_t(1))
                          .Value(int16_t(0))
                          .Object(HeldWorkspaceName(standing.Get()))
                          .Value(int16_t(0))
                          .bytes();
  EXPECT_EQ(names_test::SavedBytes(standing), alone);
  // Loading it over the first name drops that name's feature-dataset and topology names.
  ASSERT_EQ(names_test::LoadBytes(loaded, alone), S_OK);
  EXPECT_FALSE(HeldDatasetName(loaded));
  EXPECT_FALSE(HeldTopologyName(loaded));
  EXPECT_EQ(names_test::SavedBytes(loaded), alone);

  // A new name: no container, no topology.
  auto empty = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(names_test::SavedBytes(empty), EmptyHead().Value(int16_t(0)).NullObject().Value(int16_t(0)).bytes());
}

TEST_F(FeatureClassNameTest, OlderVersionsLoadWithoutATopologyAndHigherOnesAreRefused) {
  dictionary_test::ClassDoubleRegistration<TopologyNameDouble> topologyClass(CLSID_TopologyName);
  const Bytes head = Layout().Value(int16_t(0)).Text(u"Roads").Text(u"").Text(u"").Text(u"").Value(int32_t(3)).Value(int32_t(1)).bytes();
  const Bytes container = Layout().Value(int16_t(1)).Object(DatasetName(u"Transport")).bytes();
  const Bytes topology = Layout().Value(int16_t(1)).Object(Create<INameMoniker>(CLSID_TopologyName)).bytes();
  const struct {
    int16_t version;
    bool withTopology;
    HRESULT load;
    bool topologyHeld;
  } cases[] = {
      {3, true, E_FAIL, true},        {2, true, S_OK, true},          {1, false, S_OK, false},
      {0, false, S_OK, false},        {-5, false, S_OK, false},       {2, false, STG_E_READFAULT, true},
  };
  for (const auto& each : cases) {
    Bytes bytes = Layout().Raw(head).Raw(container).Raw(each.withTopology ? topology : Bytes()).bytes();
    std::memcpy(bytes.data(), &each.version, 2);
    // A name that held a topology name and another name before.
    auto name = ClassName(u"kept");
    ASSERT_EQ(As<IClassTopologyMoniker>(name)->SetOwningTopologyName(Create<INameMoniker>(CLSID_TopologyName).Get()),
              S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    BSTR text = nullptr;
    EXPECT_EQ(name->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.load == E_FAIL ? u"kept" : u"Roads") << each.version;
    EXPECT_EQ(bool(HeldTopologyName(name)), each.topologyHeld) << each.version;
    EXPECT_EQ(bool(HeldDatasetName(name)), each.load != E_FAIL) << each.version;
  }
}

TEST_F(FeatureClassNameTest, TruncatedStreamsFailAndKeepWhatWasRead) {
  dictionary_test::ClassDoubleRegistration<TopologyNameDouble> topologyClass(CLSID_TopologyName);
  auto name = ClassName(u"Roads", u"Transport");
  ASSERT_EQ(As<IClassTopologyMoniker>(name)->SetOwningTopologyName(Create<INameMoniker>(CLSID_TopologyName).Get()),
            S_OK);
  const Bytes saved = names_test::SavedBytes(name);
  for (size_t length = 0; length < saved.size(); ++length) {
    auto cut = Create<IDatasetMoniker>(CLSID_FeatureClassName);
    EXPECT_TRUE(FAILED(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + long(length))))) << length;
  }
  // A flag cut after its first byte is a read fault, the fields before it kept.
  const size_t flagAt = EmptyHead().bytes().size() + 2 * 5;
  auto cut = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + long(flagAt) + 1)), STG_E_READFAULT);
  BSTR text = nullptr;
  EXPECT_EQ(cut->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Roads");
}

TEST_F(FeatureClassNameTest, SaveIntoAStreamThatTakesTooFewBytesFails) {
  dictionary_test::ClassDoubleRegistration<TopologyNameDouble> topologyClass(CLSID_TopologyName);
  auto name = ClassName(u"Roads", u"Transport");
  ASSERT_EQ(As<IClassTopologyMoniker>(name)->SetOwningTopologyName(Create<INameMoniker>(CLSID_TopologyName).Get()),
            S_OK);
  const Bytes saved = names_test::SavedBytes(name);
  for (ULONG capacity = 0; capacity < saved.size(); ++capacity)
    EXPECT_TRUE(FAILED(names_test::SaveCapped(name, capacity))) << capacity;
  EXPECT_EQ(names_test::SaveCapped(name, ULONG(saved.size())), S_OK);

  // Either flag taken short (no byte or one of two) is a write fault.
  const size_t datasetFlagAt = EmptyHead().bytes().size() + 2 * 5;  // "Roads" adds five units
  const size_t topologyFlagAt = saved.size() - 2 - Layout().Object(HeldTopologyName(name)).bytes().size();
  for (size_t flagAt : {datasetFlagAt, topologyFlagAt})
    for (size_t taken : {0, 1})
      EXPECT_EQ(names_test::SaveCapped(name, ULONG(flagAt + taken)), STG_E_WRITEFAULT) << flagAt << "+" << taken;
}

TEST_F(FeatureClassNameTest, OpensTheClassThroughItsFeatureDatasetOrItsWorkspace) {
  Bytes inDataset, standing;
  {
    inDataset = names_test::SavedBytes(ClassName(u"Roads", u"Transport"));
    standing = names_test::SavedBytes(ClassName(u"Wells"));
  }
  workspace_ = nullptr;  // the names open the file anew

  for (const auto& [bytes, expected] : {std::pair{inDataset, u"Roads"}, std::pair{standing, u"Wells"}}) {
    auto loaded = Create<IDatasetMoniker>(CLSID_FeatureClassName);
    ASSERT_EQ(names_test::LoadBytes(loaded, bytes), S_OK);
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(NameOf(opened.Get()), expected);
    EXPECT_TRUE(As<IGeometryClass>(opened));
  }
  workspace_ = Open(path_);

  // A class outside the dataset is not found through the dataset's class container; put
  // WorkspaceName drops the feature-dataset name, and the workspace opens the class.
  auto wells = ClassName(u"Wells", u"Transport");
  InterfacePtr<IUnknown> opened;
  EXPECT_TRUE(FAILED(As<INameMoniker>(wells)->Open(opened.Reset())));
  EXPECT_FALSE(opened);
  ASSERT_EQ(wells->SetWorkspaceName(HeldWorkspaceName(wells.Get()).Get()), S_OK);
  EXPECT_FALSE(HeldDatasetName(wells));
  ASSERT_EQ(As<INameMoniker>(wells)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(opened.Get()), u"Wells");

  // A class or dataset of no such name: the workspace's failure (and, for the class, the error
  // information it raised; the feature-dataset name's Open does not keep it).
  for (const auto& missing : std::vector{ClassName(u"Missing"), ClassName(u"Roads", u"Nowhere")}) {
    SetErrorInfo(0, nullptr);
    EXPECT_TRUE(FAILED(As<INameMoniker>(missing)->Open(opened.Reset())));
    EXPECT_FALSE(opened);
    if (!HeldDatasetName(missing)) {
      EXPECT_FALSE(PendingError().empty());
    }
  }
  // A name of no container, a null out-pointer.
  auto lone = Create<INameMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(lone->Open(opened.Reset()), E_FAIL);
  EXPECT_EQ(lone->Open(nullptr), E_POINTER);
}

TEST_F(FeatureClassNameTest, NewNamesAnswerTheirDefaultsAndHoldTheirNestedNames) {
  auto name = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  auto feature = As<IFeatureClassMoniker>(name);
  LONG value = 9;
  EXPECT_EQ(feature->GeometryType(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(feature->FeatureType(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(name->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeFeatureClass);
  EXPECT_EQ(feature->GeometryType(nullptr), E_POINTER);
  EXPECT_EQ(feature->FeatureType(nullptr), E_POINTER);
  EXPECT_EQ(feature->ShapeFieldName(nullptr), E_POINTER);
  EXPECT_EQ(feature->FeatureDatasetName(nullptr), E_POINTER);
  EXPECT_EQ(As<IClassTopologyMoniker>(name)->OwningTopologyName(nullptr), E_POINTER);
  EXPECT_EQ(feature->SetShapeFieldName(nullptr), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(feature->ShapeFieldName(&text), S_OK);
  EXPECT_EQ(Take(text), u"");
  EXPECT_TRUE(As<IClassNameMarker>(name));
  // Failures carry no error information of the name's own.
  InterfacePtr<IUnknown> face;
  EXPECT_EQ(name->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(face.Reset())), E_NOINTERFACE);
  // Without a workspace name the catalog values are not offered.
  EXPECT_EQ(name->QueryInterface(IID_ICatalogClassInfo, reinterpret_cast<void**>(face.Reset())), E_NOINTERFACE);

  // A feature-dataset name that cannot tell its workspace name is refused, nothing changed.
  auto held = ClassName(u"Roads", u"Transport");
  const auto dataset = HeldDatasetName(held);
  InterfacePtr<IDatasetMoniker> mute;
  mute.Attach(new MuteDatasetName);
  EXPECT_EQ(As<IFeatureClassMoniker>(held)->SetFeatureDatasetName(mute.Get()), E_NOTIMPL);
  EXPECT_EQ(HeldDatasetName(held).Get(), dataset.Get());
  EXPECT_TRUE(HeldWorkspaceName(held.Get()));
  // Null drops the feature-dataset name and the workspace name.
  EXPECT_EQ(As<IFeatureClassMoniker>(held)->SetFeatureDatasetName(nullptr), S_OK);
  EXPECT_FALSE(HeldDatasetName(held));
  EXPECT_FALSE(HeldWorkspaceName(held.Get()));

  // The topology name: held with a reference, the same one again changes nothing, null drops it.
  auto topologyOwner = As<IClassTopologyMoniker>(name);
  auto topology = Create<INameMoniker>(CLSID_FeatureDatasetName);
  EXPECT_EQ(topologyOwner->SetOwningTopologyName(topology.Get()), S_OK);
  EXPECT_EQ(topologyOwner->SetOwningTopologyName(topology.Get()), S_OK);
  EXPECT_EQ(HeldTopologyName(name).Get(), topology.Get());
  EXPECT_EQ(topologyOwner->SetOwningTopologyName(nullptr), S_OK);
  EXPECT_FALSE(HeldTopologyName(name));
}

TEST_F(FeatureClassNameTest, NestedSlotsRefuseForeignClasses) {
  dictionary_test::ClassDoubleRegistration<TopologyNameDouble> topologyClass(CLSID_TopologyName);
  const Bytes head = Layout().Value(int16_t(2)).Text(u"Roads").Text(u"").Text(u"").Text(u"").Value(int32_t(0)).Value(int32_t(1)).bytes();
  const Bytes datasetSlot = Layout().Value(int16_t(1)).Object(DatasetName(u"Transport")).bytes();
  const Bytes withTopology = Layout().Value(int16_t(1)).Object(Create<INameMoniker>(CLSID_TopologyName)).bytes();
  const struct {
    const char* what;
    int16_t datasetFlag;
    GUID container;
    GUID topology;  // GUID_NULL: no topology
  } cases[] = {
      {"a workspace name as the feature-dataset name", 1, CLSID_WorkspaceName, GUID{}},
      {"a table name as the feature-dataset name", 1, CLSID_TableName, GUID{}},
      {"a feature-class name as the feature-dataset name", 1, CLSID_FeatureClassName, GUID{}},
      {"a feature-dataset name as the workspace name", 0, CLSID_FeatureDatasetName, GUID{}},
      {"a property set as the workspace name", 0, CLSID_PropertySet, GUID{}},
      {"a feature-dataset name as the topology name", 1, CLSID_FeatureDatasetName, CLSID_FeatureDatasetName},
      {"a feature-class name as the topology name", 1, CLSID_FeatureDatasetName, CLSID_FeatureClassName},
  };
  for (const auto& each : cases) {
    const bool topologyCase = each.topology != GUID{};
    Layout layout;
    layout.Raw(head);
    if (topologyCase) {
      layout.Raw(datasetSlot).Value(int16_t(1)).Object(names_test::NewObject(each.topology));
    } else {
      layout.Value(each.datasetFlag).Object(names_test::NewObject(each.container)).Raw(withTopology);
    }
    auto name = Create<IDatasetMoniker>(CLSID_FeatureClassName);
    EXPECT_EQ(names_test::LoadBytes(name, layout.bytes()), E_ACCESSDENIED) << each.what;
    EXPECT_FALSE(HeldTopologyName(name)) << each.what;
    if (!topologyCase) {
      EXPECT_FALSE(HeldDatasetName(name)) << each.what;
      EXPECT_FALSE(HeldWorkspaceName(name.Get())) << each.what;
    }
  }
}

TEST_F(FeatureClassNameTest, ClassIdAndModelNameAreLookedUpOnceThroughTheDatasetsWorkspace) {
  LONG stored = -1;
  ASSERT_EQ(FindObjectClassID(workspace_.Get(), BString(u"Roads"), &stored, nullptr), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'Street' WHERE Name = 'Roads'"), S_OK);
  auto name = ClassName(u"Roads", u"Transport");
  LONG id = 0;
  ASSERT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, stored);
  BSTR text = nullptr;
  ASSERT_EQ(As<IModelName>(name)->ModelName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Street");
  // Cached: a changed name keeps its answers.
  ASSERT_EQ(name->SetName(BString(u"Missing")), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, stored);

  // The container workspace is the feature-dataset name's: without its workspace name the look-up
  // fails though the class name still holds one, and nothing is cached.
  auto lost = ClassName(u"Roads", u"Transport");
  ASSERT_EQ(HeldDatasetName(lost)->SetWorkspaceName(nullptr), S_OK);
  ASSERT_TRUE(HeldWorkspaceName(lost.Get()));
  EXPECT_EQ(As<IObjectClassIDQuery>(lost)->ObjectClassID(&id), E_FAIL);
  EXPECT_EQ(As<IModelName>(lost)->ModelName(&text), E_FAIL);
  ASSERT_EQ(HeldDatasetName(lost)->SetWorkspaceName(HeldWorkspaceName(lost.Get()).Get()), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(lost)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, stored);

  // A look-up answering S_FALSE (a workspace skipping its system tables, a class of no record) gives
  // -1, whatever the caller's variable held, cached with S_OK.
  dictionary_test::WorkspaceStandIn skipping(workspace_.Get(), 1);
  skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
  for (const auto& unknown : std::vector{NameOver(&skipping, u"Roads", nullptr), ClassName(u"Missing", u"Transport")}) {
    id = 77;
    EXPECT_EQ(As<IObjectClassIDQuery>(unknown)->ObjectClassID(&id), S_OK);
    EXPECT_EQ(id, -1);
    ASSERT_EQ(unknown->SetName(BString(u"Roads")), S_OK);
    skipping.SetSkipsLookups(S_OK, VARIANT_FALSE);
    id = 77;
    EXPECT_EQ(As<IObjectClassIDQuery>(unknown)->ObjectClassID(&id), S_OK);
    EXPECT_EQ(id, -1);
  }
  EXPECT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(nullptr), E_POINTER);

  // Put values: -2 refused, -1 answered from then on without a look-up.
  auto assigned = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(As<IObjectClassIDAssign>(assigned)->SetObjectClassID(-2), E_INVALIDARG);
  EXPECT_EQ(As<IObjectClassIDQuery>(assigned)->ObjectClassID(&id), E_FAIL);
  EXPECT_EQ(As<IObjectClassIDAssign>(assigned)->SetObjectClassID(-1), S_OK);
  EXPECT_EQ(As<IObjectClassIDQuery>(assigned)->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, -1);
}

TEST_F(FeatureClassNameTest, DelegatedOperationsNameTheClassWithItsDatasetWhereTheWorkspaceSkipsSystemTables) {
  dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1);
  const struct {
    const char* what;
    HRESULT skipsAnswer;
    VARIANT_BOOL skips;
    const char16_t* dataset;
    HRESULT answer;
    const char16_t* name;
    VARIANT_BOOL canCopy;
  } cases[] = {
      {"skipping, in a dataset", S_OK, VARIANT_TRUE, u"Transport", S_OK, u"Transport:Roads", VARIANT_FALSE},
      {"skipping, in the workspace", S_OK, VARIANT_TRUE, nullptr, S_OK, u"Roads", VARIANT_TRUE},
      {"skip flag 1, in a dataset", S_OK, 1, u"Transport", S_OK, u"Roads", VARIANT_TRUE},
      {"not skipping, in a dataset", S_OK, VARIANT_FALSE, u"Transport", S_OK, u"Roads", VARIANT_TRUE},
      {"a failing skip flag", E_UNEXPECTED, VARIANT_TRUE, u"Transport", E_FAIL, nullptr, VARIANT_TRUE},
  };
  for (const auto& each : cases) {
    standIn.SetSkipsLookups(each.skipsAnswer, each.skips);
    auto name = NameOver(&standIn, u"Roads", each.dataset);
    InterfacePtr<IUnknown> info;
    EXPECT_EQ(As<IDatasetNameQuery>(name)->DatasetNameObject(info.Reset()), each.answer) << each.what;
    VARIANT_BOOL can = 7;
    EXPECT_EQ(As<IDatasetCopyCheck>(name)->CanCopyDataset(&can), each.answer) << each.what;
    EXPECT_EQ(can, each.canCopy) << each.what;
    InterfacePtr<IPropertyCollection> document;
    const HRESULT got = As<IMetadataHolder>(name)->GetMetadata(document.Reset());
    if (each.answer == E_FAIL) {
      EXPECT_EQ(got, E_FAIL) << each.what;
    }
    if (!each.name) continue;
    BSTR text = nullptr;
    EXPECT_EQ(As<IDatasetQueryInfo>(info)->DatasetName(&text), S_OK);
    EXPECT_EQ(Take(text), each.name) << each.what;
  }

  // The catalog values: offered while the workspace skips its system tables (any non-zero flag).
  const struct {
    HRESULT answer;
    VARIANT_BOOL skips;
    bool offered;
  } gates[] = {{S_OK, VARIANT_TRUE, true}, {S_OK, 1, true}, {S_OK, VARIANT_FALSE, false}, {E_FAIL, VARIANT_TRUE, false}};
  for (const auto& gate : gates) {
    standIn.SetSkipsLookups(gate.answer, gate.skips);
    auto name = NameOver(&standIn, u"Roads", u"Transport");
    InterfacePtr<ICatalogClassInfo> catalog;
    EXPECT_EQ(catalog.QueryFrom(name), gate.offered ? S_OK : E_NOINTERFACE) << gate.skips;
    if (!catalog) continue;
    LONG values[5] = {};
    for (LONG index = 0; index < 4; ++index) EXPECT_EQ(catalog->ValueAt(index, &values[index]), S_OK);
    EXPECT_EQ(catalog->FourthValue(&values[3]), S_OK);
    EXPECT_EQ(catalog->FifthValue(&values[4]), S_OK);
    EXPECT_EQ(std::vector<LONG>(values, values + 5), (std::vector<LONG>{-1, -1, -1, -1, 0}));
    EXPECT_EQ(catalog->SetValueAt(3, 5), S_OK);
    EXPECT_EQ(catalog->SetValueAt(1, 8), S_OK);
    EXPECT_EQ(catalog->ValueAt(1, &values[1]), S_OK);
    EXPECT_EQ(catalog->ValueAt(3, &values[3]), S_OK);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[3], 0);
  }
}

TEST_F(FeatureClassNameTest, DelegatedOperationsAnswerTheirOwnCodesForMissingInterfacesAndFailedOpens) {
  dictionary_test::WorkspaceStandIn bare(workspace_.Get(), 1, {IID_IWorkspaceMetadataStore, IID_IWorkspaceDatasetQuery});
  auto name = NameOver(&bare, u"Roads", u"Transport");
  InterfacePtr<IPropertyCollection> document;
  EXPECT_EQ(As<IMetadataHolder>(name)->GetMetadata(document.Reset()), S_FALSE);
  EXPECT_FALSE(document);
  EXPECT_EQ(As<IMetadataHolder>(name)->PutMetadata(Create<IPropertyCollection>(CLSID_PropertySet).Get()),
            E_NOINTERFACE);
  EXPECT_EQ(As<IMetadataHolder>(name)->PutMetadata(nullptr), E_POINTER);
  InterfacePtr<IUnknown> info;
  EXPECT_EQ(As<IDatasetNameQuery>(name)->DatasetNameObject(info.Reset()), S_FALSE);
  EXPECT_FALSE(info);

  // A workspace that fails to open: the name query passes its failure on, as the others do.
  auto closed = NameOver(workspace_.Get(), u"Roads", u"Transport", E_ACCESSDENIED);
  EXPECT_EQ(As<IDatasetNameQuery>(closed)->DatasetNameObject(info.Reset()), E_ACCESSDENIED);
  EXPECT_EQ(As<IMetadataHolder>(closed)->GetMetadata(document.Reset()), E_ACCESSDENIED);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(As<IDatasetCopyCheck>(closed)->CanCopyDataset(&can), E_ACCESSDENIED);
  EXPECT_EQ(can, VARIANT_TRUE);
  // No workspace name at all: E_FAIL.
  auto lone = Create<IDatasetNameQuery>(CLSID_FeatureClassName);
  EXPECT_EQ(lone->DatasetNameObject(info.Reset()), E_FAIL);
  EXPECT_EQ(lone->DatasetNameObject(nullptr), E_POINTER);

  // On the file's own workspace (system tables kept) the plain name reaches the store.
  auto inFile = ClassName(u"Roads", u"Transport");
  EXPECT_EQ(As<IDatasetNameQuery>(inFile)->DatasetNameObject(info.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(As<IDatasetQueryInfo>(info)->DatasetName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Roads");
}

}  // namespace
}  // namespace sqlite_test
