// RelationshipClassName on real geodatabase files: its stream byte for byte with either container,
// refused versions and container classes, a flag cut short on either side, the containers kept in
// step, Open through the workspace (a stand-in the workspace hands out, until the relationship
// classes land) and the name-services rule of attributed and many-to-many classes.
#include "datasets/relationship_class_name.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/method_bodies.h"
#include "interfaces/names.h"
#include "mute_dataset_name.h"
#include "name_streams.h"
#include "names_in_file.h"
#include "rel_class_double.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/stood_in_datasets.h"
#include "test_support/workspace_name_stubs.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

// A workspace that is its own workspace name: Open hands out itself and is counted; it answers
// IWorkspaceNameServices (each operation S_OK).
class ServicesWorkspace final
    : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName, IWorkspaceNameServices>> {
 public:
  ServicesWorkspace() : WorkspaceNameStubs(nullptr) {}
  int opens = 0;

  HRESULT Open(IUnknown** object) override {
    ++opens;
    *object = static_cast<INameMoniker*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT ApplyNameValues(IDatasetMoniker*, VARIANT, VARIANT, VARIANT) override { return S_OK; }
  HRESULT ApplyNamePair(IDatasetMoniker*, VARIANT, VARIANT) override { return S_OK; }
  HRESULT NameValue(IDatasetMoniker*, VARIANT*) override { return S_OK; }
};


class RelationshipClassNameTest : public SqliteTest {
 protected:
  InterfacePtr<IWorkspaceName> FileWorkspaceName() { return sqlite_test::FileWorkspaceName(workspace_.Get()); }
  InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name) { return FeatureDatasetNameIn(workspace_.Get(), name); }

  // A RelationshipClassName `name` held in the feature dataset `dataset`.
  InterfacePtr<IRelationshipClassMoniker> NameIn(const char16_t* name, const InterfacePtr<IDatasetMoniker>& dataset) {
    auto made = Create<IRelationshipClassMoniker>(CLSID_RelationshipClassName);
    EXPECT_EQ(As<IDatasetMoniker>(made)->SetName(BString(name)), S_OK);
    EXPECT_EQ(made->SetFeatureDatasetName(dataset.Get()), S_OK);
    return made;
  }

  // The layout of a name `name` with the given values, before its container.
  static Layout Head(const std::u16string& name, int32_t cardinality, int32_t notification, int16_t composite,
                     int16_t attributed, int16_t version = 1) {
    Layout layout;
    layout.Value(version).Text(name).Text(u"").Text(u"").Value(cardinality).Value(notification);
    layout.Value(composite).Value(attributed);
    return layout;
  }
};

template <class Holder, class I>
InterfacePtr<I> Held(Holder* holder, HRESULT (Holder::*get)(I**)) {
  InterfacePtr<I> held;
  EXPECT_EQ((holder->*get)(held.Reset()), S_OK);
  return held;
}

TEST_F(RelationshipClassNameTest, SavesEitherContainerByteForByteAndLoadsItBack) {
  auto dataset = DatasetName(u"Town");
  auto name = NameIn(u"RoadOwners", dataset);
  ASSERT_EQ(name->SetCardinality(3), S_OK);
  ASSERT_EQ(name->SetNotification(2), S_OK);
  ASSERT_EQ(name->SetIsComposite(VARIANT_TRUE), S_OK);
  const Bytes inDataset = Head(u"RoadOwners", 3, 2, -1, 0).Value(int16_t(1)).Object(dataset).bytes();
  EXPECT_EQ(names_test::SavedBytes(name), inDataset);

  // Loading takes the workspace name from the loaded feature-dataset name.
  auto loaded = Create<IRelationshipClassMoniker>(CLSID_RelationshipClassName);
  ASSERT_EQ(names_test::LoadBytes(loaded, inDataset), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), inDataset);
  auto loadedDataset = Held(loaded.Get(), &IRelationshipClassMoniker::FeatureDatasetName);
  ASSERT_TRUE(loadedDataset);
  EXPECT_NE(loadedDataset.Get(), dataset.Get());
  auto workspaceName = Held(As<IDatasetMoniker>(loaded).Get(), &IDatasetMoniker::WorkspaceName);
  EXPECT_TRUE(workspaceName);
  EXPECT_EQ(workspaceName.Get(), Held(loadedDataset.Get(), &IDatasetMoniker::WorkspaceName).Get());
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_RelationshipClassName);

  // A stand-alone class writes flag 0 and its workspace name; loading it drops a held dataset name.
  auto alone = Create<IDatasetMoniker>(CLSID_RelationshipClassName);
  ASSERT_EQ(alone->SetName(BString(u"Lone")), S_OK);
  ASSERT_EQ(alone->SetWorkspaceName(FileWorkspaceName().Get()), S_OK);
  const Bytes standAlone = Head(u"Lone", 2, 1, 0, 0).Value(int16_t(0)).Object(FileWorkspaceName()).bytes();
  EXPECT_EQ(names_test::SavedBytes(alone), standAlone);
  ASSERT_EQ(names_test::LoadBytes(loaded, standAlone), S_OK);
  EXPECT_FALSE(Held(loaded.Get(), &IRelationshipClassMoniker::FeatureDatasetName));
  EXPECT_EQ(names_test::SavedBytes(loaded), standAlone);

  // A new name: the defaults, flag 0 and the null workspace name.
  auto fresh = Create<IRelationshipClassMoniker>(CLSID_RelationshipClassName);
  EXPECT_EQ(names_test::SavedBytes(fresh), Head(u"", 2, 1, 0, 0).Value(int16_t(0)).NullObject().bytes());
  LONG value = 0;
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(As<IDatasetMoniker>(fresh)->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeRelationshipClass);
  EXPECT_EQ(fresh->IsAttributed(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  for (auto get : {&IRelationshipClassMoniker::Cardinality, &IRelationshipClassMoniker::Notification}) {
    EXPECT_EQ((fresh.Get()->*get)(nullptr), E_POINTER);
  }
  EXPECT_EQ(fresh->IsComposite(nullptr), E_POINTER);
  EXPECT_EQ(fresh->FeatureDatasetName(nullptr), E_POINTER);
}

TEST_F(RelationshipClassNameTest, LoadRefusesHigherVersionsAndForeignContainersAndCutFlags) {
  auto dataset = DatasetName(u"Town");
  const Bytes saved = names_test::SavedBytes(NameIn(u"RoadOwners", dataset));
  const size_t flagAt = Head(u"RoadOwners", 2, 1, 0, 0).bytes().size();
  const struct {
    int16_t version;
    HRESULT load;
  } versions[] = {{2, E_FAIL}, {1, S_OK}, {0, S_OK}, {-4, S_OK}};
  for (const auto& each : versions) {
    Bytes bytes = saved;
    std::memcpy(bytes.data(), &each.version, 2);
    auto name = Create<IDatasetMoniker>(CLSID_RelationshipClassName);
    ASSERT_EQ(name->SetName(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    BSTR text = nullptr;
    EXPECT_EQ(name->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.load == S_OK ? u"RoadOwners" : u"kept") << each.version;
  }

  // Each container slot takes its own class only.
  const struct {
    int16_t flag;
    InterfacePtr<IUnknown> container;
  } foreign[] = {{1, As<IUnknown>(FileWorkspaceName())},
                 {1, names_test::NewObject(CLSID_TableName)},
                 {0, As<IUnknown>(dataset)},
                 {0, names_test::NewObject(CLSID_PropertySet)}};
  for (const auto& each : foreign) {
    auto name = Create<IRelationshipClassMoniker>(CLSID_RelationshipClassName);
    EXPECT_EQ(names_test::LoadBytes(name, Head(u"x", 2, 1, 0, 0).Value(each.flag).Object(each.container).bytes()),
              E_ACCESSDENIED)
        << each.flag;
    EXPECT_FALSE(Held(name.Get(), &IRelationshipClassMoniker::FeatureDatasetName));
  }

  // A flag read in part, and a flag written in part, fail as faults of the stream.
  auto cut = Create<IDatasetMoniker>(CLSID_RelationshipClassName);
  EXPECT_EQ(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + long(flagAt) + 1)), STG_E_READFAULT);
  const auto name = NameIn(u"RoadOwners", dataset);
  EXPECT_EQ(names_test::SaveCapped(name, ULONG(flagAt + 1)), STG_E_WRITEFAULT);
  EXPECT_EQ(names_test::SaveCapped(name, ULONG(flagAt + 2)), STG_E_MEDIUMFULL);  // the container's first write
  EXPECT_EQ(names_test::SaveCapped(name, ULONG(saved.size())), S_OK);
}

TEST_F(RelationshipClassNameTest, TheTwoContainersStayInStep) {
  auto dataset = DatasetName(u"Town");
  auto name = NameIn(u"RoadOwners", dataset);
  auto asDataset = As<IDatasetMoniker>(name);
  EXPECT_EQ(Held(name.Get(), &IRelationshipClassMoniker::FeatureDatasetName).Get(), dataset.Get());
  EXPECT_EQ(Held(asDataset.Get(), &IDatasetMoniker::WorkspaceName).Get(),
            Held(dataset.Get(), &IDatasetMoniker::WorkspaceName).Get());

  // A dataset name whose workspace name cannot be had changes nothing.
  InterfacePtr<IDatasetMoniker> nameless;
  nameless.Attach(new names_test::MuteDatasetName);
  EXPECT_EQ(name->SetFeatureDatasetName(nameless.Get()), E_NOTIMPL);
  EXPECT_EQ(Held(name.Get(), &IRelationshipClassMoniker::FeatureDatasetName).Get(), dataset.Get());

  // Putting a workspace name drops the dataset name; null drops both.
  auto other = FileWorkspaceName();
  EXPECT_EQ(asDataset->SetWorkspaceName(other.Get()), S_OK);
  EXPECT_FALSE(Held(name.Get(), &IRelationshipClassMoniker::FeatureDatasetName));
  EXPECT_EQ(Held(asDataset.Get(), &IDatasetMoniker::WorkspaceName).Get(), other.Get());
  EXPECT_EQ(name->SetFeatureDatasetName(dataset.Get()), S_OK);
  EXPECT_EQ(name->SetFeatureDatasetName(nullptr), S_OK);
  EXPECT_FALSE(Held(name.Get(), &IRelationshipClassMoniker::FeatureDatasetName));
  EXPECT_FALSE(Held(asDataset.Get(), &IDatasetMoniker::WorkspaceName));
}

TEST_F(RelationshipClassNameTest, OpensThroughTheWorkspaceFromEitherContainer) {
  InterfacePtr<datasets_test::RelClassDouble> roads;
  roads.Attach(NewComObject<datasets_test::RelClassDouble>());
  roads->name = u"RoadOwners";
  test_support::StoodInDatasets stood(workspace_.Get());
  stood.Add(kDatasetTypeRelationshipClass, static_cast<IDataset*>(roads.Get()));

  auto name = NameIn(u"roadowners", DatasetName(u"Town"));  // the workspace compares ignoring case
  auto asName = As<INameMoniker>(name);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(asName->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(opened.Get(), As<IUnknown>(static_cast<IDataset*>(roads.Get())).Get());
  ASSERT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(FileWorkspaceName().Get()), S_OK);
  EXPECT_EQ(asName->Open(opened.Reset()), S_OK);
  EXPECT_TRUE(opened);

  // A class the workspace cannot open, and a name without a workspace.
  ASSERT_EQ(As<IDatasetMoniker>(name)->SetName(BString(u"Missing")), S_OK);
  EXPECT_EQ(asName->Open(opened.Reset()), E_FAIL);  // no record of the name
  EXPECT_FALSE(opened);
  ASSERT_EQ(name->SetFeatureDatasetName(nullptr), S_OK);
  EXPECT_EQ(asName->Open(opened.Reset()), E_FAIL);
  EXPECT_EQ(asName->Open(nullptr), E_POINTER);
  EXPECT_EQ(As<IMetadataHolder>(name)->PutMetadata(nullptr), E_POINTER);
}

TEST_F(RelationshipClassNameTest, NameServicesAreAskedOnlyForAttributedOrManyToManyClasses) {
  const struct {
    LONG cardinality;
    VARIANT_BOOL attributed;
    bool offered;
  } cases[] = {{2, 0, false}, {3, 0, true}, {1, VARIANT_TRUE, true}, {2, 1, true}};
  for (const auto& each : cases) {
    InterfacePtr<IWorkspaceName> held;
    auto* workspace = new ServicesWorkspace;
    held.Attach(workspace);
    auto name = Create<IRelationshipClassMoniker>(CLSID_RelationshipClassName);
    ASSERT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(held.Get()), S_OK);
    ASSERT_EQ(name->SetCardinality(each.cardinality), S_OK);
    ASSERT_EQ(name->SetIsAttributed(each.attributed), S_OK);
    for (int ask = 0; ask < 2; ++ask) {
      InterfacePtr<IDatasetNameServices> services;
      EXPECT_EQ(name->QueryInterface(IID_IDatasetNameServices, reinterpret_cast<void**>(services.Reset())),
                each.offered ? S_OK : E_NOINTERFACE)
          << each.cardinality;
    }
    EXPECT_EQ(workspace->opens, each.offered ? 1 : 0) << each.cardinality;  // decided once
    // Set afterwards, the values do not reopen the question.
    ASSERT_EQ(name->SetCardinality(3), S_OK);
    InterfacePtr<IDatasetNameServices> services;
    EXPECT_EQ(name->QueryInterface(IID_IDatasetNameServices, reinterpret_cast<void**>(services.Reset())),
              each.offered ? S_OK : E_NOINTERFACE);
  }
}

}  // namespace
}  // namespace sqlite_test
