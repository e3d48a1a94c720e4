// DatasetNameArrayEnumerator over lists of names: the face chosen at creation, the chain over its
// lists (null, empty and failing ones), Reset, and the dataset face opening names of tables in a
// real geodatabase file, passing over names that do not open.
#include "datasets/dataset_name_array_enumerator.h"

#include <gtest/gtest.h>

#include <vector>

#include "name_lists.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/workspace_doubles.h"

namespace sqlite_test {
namespace {

using names_test::FailingNameList;
using names_test::NameList;

class DatasetNameArrayEnumeratorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  }

  // A TableName of `table` in the test's file.
  InterfacePtr<IDatasetMoniker> TableNameOf(const char16_t* table) {
    InterfacePtr<INameMoniker> workspaceName;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(workspaceName.Reset()), S_OK);
    auto name = Create<IDatasetMoniker>(CLSID_TableName);
    EXPECT_EQ(name->SetName(BString(table)), S_OK);
    EXPECT_EQ(name->SetWorkspaceName(As<IWorkspaceName>(workspaceName).Get()), S_OK);
    return name;
  }
};

// The texts of the names `names` hands out until it answers anything but S_OK, then that answer.
std::vector<std::u16string> Drain(IDatasetMonikerEnumerator* names) {
  std::vector<std::u16string> texts;
  InterfacePtr<IDatasetMoniker> name;
  HRESULT hr;
  while ((hr = names->Next(name.Reset())) == S_OK) {
    BSTR text = nullptr;
    name->Name(&text);
    texts.push_back(Take(text));
  }
  EXPECT_FALSE(name);
  texts.push_back(hr == S_FALSE ? u"<end>" : u"<failed>");
  return texts;
}

TEST_F(DatasetNameArrayEnumeratorTest, ChainsItsListsOnTheFaceChosenAtCreation) {
  auto a = TableNameOf(u"A"), b = TableNameOf(u"B"), c = TableNameOf(u"C");
  auto first = NameList({a.Get(), b.Get()}), empty = NameList({}), last = NameList({c.Get()});
  InterfacePtr<IDatasetMonikerEnumerator> failing;
  failing.Attach(new FailingNameList(E_UNEXPECTED, S_OK));
  IDatasetMonikerEnumerator* lists[] = {nullptr, empty.Get(), first.Get(), failing.Get(), nullptr, last.Get()};

  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateNames(lists, names.Reset()), S_OK);
  // An empty list and a failing one are passed over; after the last name S_FALSE, again and again.
  const std::vector<std::u16string> all = {u"A", u"B", u"C", u"<end>"};
  EXPECT_EQ(Drain(names.Get()), all);
  EXPECT_EQ(Drain(names.Get()), std::vector<std::u16string>{u"<end>"});
  EXPECT_EQ(names->Reset(), S_OK);
  EXPECT_EQ(Drain(names.Get()), all);
  EXPECT_EQ(names->Next(nullptr), E_POINTER);

  // One face only: names here, datasets for CreateDatasets' enumerators.
  InterfacePtr<IUnknown> face;
  EXPECT_EQ(names->QueryInterface(IID_IEnumDataset, reinterpret_cast<void**>(face.Reset())), E_NOINTERFACE);
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateDatasets(lists, datasets.Reset()), S_OK);
  EXPECT_EQ(datasets->QueryInterface(IID_IDatasetMonikerEnumerator, reinterpret_cast<void**>(face.Reset())),
            E_NOINTERFACE);
  EXPECT_EQ(datasets->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(face.Reset())), S_OK);
  EXPECT_EQ(DatasetNameArrayEnumerator::CreateNames(lists, nullptr), E_POINTER);

  // Without lists: S_FALSE at once, and Reset answers S_OK.
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateNames({}, names.Reset()), S_OK);
  EXPECT_EQ(Drain(names.Get()), std::vector<std::u16string>{u"<end>"});
  EXPECT_EQ(names->Reset(), S_OK);
}

TEST_F(DatasetNameArrayEnumeratorTest, ResetStopsAtTheFirstListThatFailsIt) {
  auto a = TableNameOf(u"A");
  auto good = NameList({a.Get()});
  auto* refusing = new FailingNameList(S_FALSE, E_UNEXPECTED);
  InterfacePtr<IDatasetMonikerEnumerator> held;
  held.Attach(refusing);
  auto* later = new FailingNameList(S_FALSE, S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> laterHeld;
  laterHeld.Attach(later);

  IDatasetMonikerEnumerator* lists[] = {good.Get(), refusing, later};
  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateNames(lists, names.Reset()), S_OK);
  // Before any Next only the first list is reset.
  EXPECT_EQ(names->Reset(), S_OK);
  EXPECT_EQ(refusing->resets, 0);
  // Read to the end, the lists are reset from the first on: the refusing one stops the walk.
  EXPECT_EQ(Drain(names.Get()), (std::vector<std::u16string>{u"A", u"<end>"}));
  EXPECT_EQ(names->Reset(), E_FAIL);
  EXPECT_EQ(refusing->resets, 1);
  EXPECT_EQ(later->resets, 0);
}

TEST_F(DatasetNameArrayEnumeratorTest, DatasetFaceOpensEachNameAndPassesOverThoseThatDoNotOpen) {
  auto missing = TableNameOf(u"Missing"), parcels = TableNameOf(u"Parcels");
  auto list = NameList({missing.Get(), parcels.Get(), missing.Get()});
  IDatasetMonikerEnumerator* lists[] = {list.Get()};
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateDatasets(lists, datasets.Reset()), S_OK);
  InterfacePtr<IDataset> dataset;
  ASSERT_EQ(datasets->Next(dataset.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(dataset->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
  EXPECT_FALSE(dataset);
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);

  // A name that opens an object without IDataset: E_NOINTERFACE, and the walk goes on after it.
  InterfacePtr<IDatasetMoniker> odd;
  auto* oddName = new workspace_test::DatasetNameDouble;
  odd.Attach(oddName);
  oddName->opens = Create<IUnknown>(CLSID_PropertySet);
  auto mixed = NameList({odd.Get(), parcels.Get()});
  IDatasetMonikerEnumerator* mixedLists[] = {mixed.Get()};
  ASSERT_EQ(DatasetNameArrayEnumerator::CreateDatasets(mixedLists, datasets.Reset()), S_OK);
  EXPECT_EQ(datasets->Next(dataset.Reset()), E_NOINTERFACE);
  EXPECT_FALSE(dataset);
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_OK);
  EXPECT_TRUE(dataset);
}

}  // namespace
}  // namespace sqlite_test
