// FeatureClassName on real geodatabase files: its stream byte for byte (with a feature-dataset name,
// a workspace name and a topology name), older and refused versions, truncated streams and foreign
// classes in its nested slots, the class opened through its feature dataset or its workspace, and
// the feature-dataset name that sets the workspace name. The topology name in its stream is a double
// registered as TopologyName.
#include "datasets/feature_class_name.h"

#include <gtest/gtest.h>

#include "../dictionary/class_double_registration.h"
#include "com/method_bodies.h"
#include "interfaces/names.h"
#include "name_streams.h"
#include "test_support/sqlite_fixture.h"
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
  const size_t flagAt = EmptyHead().bytes().size() + 2 * 5;  // "Roads" adds five units
  auto cut = Create<IDatasetMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + long(flagAt) + 1)), STG_E_READFAULT);
  BSTR text = nullptr;
  EXPECT_EQ(cut->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Roads");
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

  // A dataset of no such name, a name of no container, a null out-pointer.
  auto nowhere = ClassName(u"Roads", u"Nowhere");
  EXPECT_TRUE(FAILED(As<INameMoniker>(nowhere)->Open(opened.Reset())));
  EXPECT_FALSE(opened);
  auto lone = Create<INameMoniker>(CLSID_FeatureClassName);
  EXPECT_EQ(lone->Open(opened.Reset()), E_FAIL);
  EXPECT_EQ(lone->Open(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
