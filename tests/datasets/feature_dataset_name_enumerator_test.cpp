// FeatureDatasetNameEnumerator and the providers' StoredFeatureDatasetNames: the
// feature datasets of a file as its workspace lists them (IWorkspace::DatasetsOfType(4) opens
// each of these names through the workspace itself), without the private
// datasets of a workspace extension (any letter case), names and datasets through one position, a
// dataset that cannot be opened passed over, the query it composes, a bad entry that does not
// block the rest, and what a derived enumerator adds itself.
#include "datasets/feature_dataset_name_enumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "../dictionary/workspace_stand_in.h"
#include "com/method_bodies.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace_services.h"
#include "name_streams.h"
#include "mute_dataset_name.h"
#include "name_doubles.h"
#include "common/stored_feature_dataset_names.h"
#include "test_support/extension_doubles.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using names_test::RecordedQuery;

constexpr CLSID kKeeperClass = MakeGuid("5b0c5d1e-63a2-4f3b-9d41-7a2e110c5893");

// An enumerator a provider could derive: the base's steps made reachable.
class DerivedNames final : public FeatureDatasetNameEnumerator {
 public:
  DerivedNames() = default;
  using FeatureDatasetNameEnumerator::Flag;
  using FeatureDatasetNameEnumerator::Initialize;
};

class FeatureDatasetNameEnumeratorTest : public SqliteTest {
 protected:
  // The feature datasets of the test's workspace as StoredFeatureDatasetNames lists them.
  InterfacePtr<IEnumDataset> FeatureDatasets() {
    InterfacePtr<IEnumDataset> datasets;
    EXPECT_EQ(StoredFeatureDatasetNames::Create(workspace_.Get(), datasets.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return datasets;
  }

  // The extension Keeper (its class made creatable by an ExtensionClass over Keeper()), keeping the
  // feature dataset "secret" private, registered with the workspace, which loads it.
  void RegisterKeeper() {
    InterfacePtr<IUID> classId;
    classId.Attach(UID::Create());
    ASSERT_EQ(classId->SetGuid(kKeeperClass, 0), S_OK);
    ASSERT_EQ(As<IWorkspaceExtensionsHost>(workspace_)->RegisterExtension(BString(u"Keeper"), classId.Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // A new DerivedNames initialised over `workspace`.
  static InterfacePtr<DerivedNames> Derived(IUnknown* workspace) {
    InterfacePtr<DerivedNames> names;
    names.Attach(new DerivedNames);
    EXPECT_EQ(names->Initialize(workspace, 7), S_OK);
    return names;
  }

  template <class I>
  static std::u16string TextOf(HRESULT (I::*get)(BSTR*), I* object) {
    BSTR text = nullptr;
    EXPECT_EQ((object->*get)(&text), S_OK);
    return Take(text);
  }

  // The Names of what `names` hands out, "<end>" after the last.
  static std::vector<std::u16string> NamesOf(IDatasetMonikerEnumerator* names) {
    std::vector<std::u16string> texts;
    InterfacePtr<IDatasetMoniker> name;
    while (names->Next(name.Reset()) == S_OK) texts.push_back(TextOf(&IDatasetMoniker::Name, name.Get()));
    texts.push_back(u"<end>");
    return texts;
  }

  // The script of the Keeper extension: it outlives the fixture's workspace, which holds the
  // extension until it goes.
  static workspace_test::ExtensionScript& Keeper() {
    static workspace_test::ExtensionScript keeper(u"Keeper");
    keeper.privateDatasets[kDatasetTypeFeatureDataset] = {u"secret"};
    return keeper;
  }
};

TEST_F(FeatureDatasetNameEnumeratorTest, ListsTheDatasetsButTheExtensionsPrivateOnesThroughOnePosition) {
  workspace_test::ExtensionClass keeperClass(kKeeperClass, Keeper());
  RegisterKeeper();
  for (const char16_t* name : {u"Town", u"SECRET", u"O'Brien", u"Water"}) CreateFeatureDataset(name);

  auto datasets = FeatureDatasets();
  auto names = As<IDatasetMonikerEnumerator>(datasets);
  // Names and datasets share the position: the first name, then the second dataset, and so on.
  InterfacePtr<IDatasetMoniker> name;
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  EXPECT_EQ(TextOf(&IDatasetMoniker::Name, name.Get()), u"Town");
  EXPECT_EQ(TextOf(&IDatasetMoniker::Category, name.Get()), u"Feature Dataset");
  auto info = As<IFeatureDatasetNameInfo>(name);
  EXPECT_EQ(TextOf(&IFeatureDatasetNameInfo::MemberCategory, info.Get()), u"Feature Class");
  VARIANT_BOOL lists = VARIANT_TRUE;
  EXPECT_EQ(info->ListsItself(&lists), S_OK);
  EXPECT_EQ(lists, VARIANT_FALSE);
  InterfacePtr<IWorkspaceName> workspaceName;
  ASSERT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
  InterfacePtr<INameMoniker> ownName;
  ASSERT_EQ(As<IDataset>(workspace_)->FullName(ownName.Reset()), S_OK);
  EXPECT_EQ(names_test::SavedBytes(workspaceName), names_test::SavedBytes(ownName));

  InterfacePtr<IDataset> dataset;
  ASSERT_EQ(datasets->Next(dataset.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TextOf(&IDataset::Name, dataset.Get()), u"O'Brien");
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureDataset);
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  EXPECT_EQ(TextOf(&IDatasetMoniker::Name, name.Get()), u"Water");
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
  EXPECT_FALSE(dataset);
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(datasets->Reset(), S_OK);
  EXPECT_EQ(NamesOf(names.Get()), (std::vector<std::u16string>{u"Town", u"O'Brien", u"Water", u"<end>"}));
  EXPECT_EQ(names->Next(nullptr), E_POINTER);
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);
}

TEST_F(FeatureDatasetNameEnumeratorTest, TheDatasetFacePassesOverADatasetThatCannotBeOpened) {
  for (const char16_t* name : {u"Town", u"Gone", u"Water"}) CreateFeatureDataset(name);
  auto datasets = FeatureDatasets();
  ASSERT_EQ(Execute(u"DELETE FROM GDB_FeatureDataset WHERE Name = 'Gone'"), S_OK);  // listed, no longer recorded
  std::vector<std::u16string> opened;
  InterfacePtr<IDataset> dataset;
  HRESULT hr;
  while ((hr = datasets->Next(dataset.Reset())) == S_OK) opened.push_back(TextOf(&IDataset::Name, dataset.Get()));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"Town", u"Water"}));
}

// An entry that cannot be made into a name is used up: the names face goes on and reaches S_FALSE.
TEST_F(FeatureDatasetNameEnumeratorTest, ABadEntryDoesNotBlockTheRest) {
  for (const char16_t* name : {u"Town", u"Water"}) CreateFeatureDataset(name);
  auto names = As<IDatasetMonikerEnumerator>(FeatureDatasets());
  dictionary_test::ClassDoubleRegistration<names_test::MuteDatasetName> bare(CLSID_FeatureDatasetName);
  InterfacePtr<IDatasetMoniker> name;
  EXPECT_EQ(names->Next(name.Reset()), E_NOTIMPL);
  EXPECT_EQ(names->Next(name.Reset()), E_NOTIMPL);
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_FALSE(name);
}

TEST_F(FeatureDatasetNameEnumeratorTest, LoadReadsEveryRecordWithoutAWhereClause) {
  CreateFeatureDataset(u"Town");
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (ID, DatabaseName, Owner, Name) VALUES (60, 'db', 'gis', 'Remote')"),
            S_OK);
  dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1);
  std::vector<RecordedQuery> queries;
  standIn.MakeQueriesThrough(names_test::RecordingQueries(queries));
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(StoredFeatureDatasetNames::Create(static_cast<IWorkspace*>(&standIn), datasets.Reset()), S_OK);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].tables, u"GDB_FeatureDataset");
  EXPECT_EQ(queries[0].subFields,
            u"GDB_FeatureDataset.DatabaseName, GDB_FeatureDataset.Owner, GDB_FeatureDataset.Name");
  EXPECT_EQ(queries[0].where, u"");
  // The SQLite names carry no database or owner part.
  EXPECT_EQ(NamesOf(As<IDatasetMonikerEnumerator>(datasets).Get()),
            (std::vector<std::u16string>{u"Town", u"Remote", u"<end>"}));
}

TEST_F(FeatureDatasetNameEnumeratorTest, LoadWithoutWhatItNeeds) {
  CreateFeatureDataset(u"Town");
  const struct {
    IID hidden;
    HRESULT load;
  } cases[] = {{IID_IWorkspaceTableAccess, S_OK}, {IID_ISqlNameRules, E_NOINTERFACE}, {IID_ISystemTableNaming, E_NOINTERFACE}};
  for (const auto& each : cases) {
    dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1, {each.hidden});
    auto names = Derived(static_cast<IWorkspace*>(&standIn));
    EXPECT_EQ(names->Load(), each.load);
    EXPECT_EQ(NamesOf(names.Get()), std::vector<std::u16string>{u"<end>"});
  }
  // A file without GDB_FeatureDataset: the query cannot be evaluated, which lists nothing.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_FeatureDataset"), S_OK);
  EXPECT_EQ(NamesOf(As<IDatasetMonikerEnumerator>(FeatureDatasets()).Get()), std::vector<std::u16string>{u"<end>"});
  EXPECT_EQ(PendingError(), u"");
}

// What a derived enumerator adds itself: the flag kept, names with the listing flag, the exclusions
// applied ignoring case once collected.
TEST_F(FeatureDatasetNameEnumeratorTest, ADerivedEnumeratorAddsNamesOfItsOwn) {
  workspace_test::ExtensionClass keeperClass(kKeeperClass, Keeper());
  RegisterKeeper();
  auto names = Derived(workspace_.Get());
  EXPECT_EQ(names->Flag(), 7);
  EXPECT_EQ(names->AddName(String(u"Secret"), false), S_OK);  // before the exclusions are collected
  EXPECT_EQ(names->ExcludeExtensionDatasets(workspace_.Get()), S_OK);
  EXPECT_TRUE(names->IsExcluded(String(u"SeCrEt")));
  EXPECT_EQ(names->AddName(String(u"SECRET"), true), S_FALSE);
  EXPECT_EQ(names->AddName(String(u"Itself"), true), S_OK);
  EXPECT_EQ(NamesOf(names.Get()), (std::vector<std::u16string>{u"Secret", u"Itself", u"<end>"}));
  ASSERT_EQ(names->Reset(), S_OK);
  InterfacePtr<IDatasetMoniker> name;
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  VARIANT_BOOL lists = VARIANT_FALSE;
  EXPECT_EQ(As<IFeatureDatasetNameInfo>(name)->ListsItself(&lists), S_OK);
  EXPECT_EQ(lists, VARIANT_TRUE);

  InterfacePtr<DerivedNames> bare;
  bare.Attach(new DerivedNames);
  EXPECT_EQ(bare->Initialize(nullptr, 0), E_POINTER);
  InterfacePtr<IUnknown> notADataset;
  notADataset.Attach(static_cast<IDatasetMonikerEnumerator*>(new DerivedNames));
  EXPECT_EQ(bare->Initialize(notADataset.Get(), 0), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
