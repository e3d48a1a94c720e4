// The dataset-name expander (platform/nameexpander), created by class ID, over the names of a real
// geodatabase file: one item per input name and a feature dataset's members below its item, input
// names taken in a target geodatabase (reopened from its name), and the tree's walk, searches,
// appends and removals.
#include <algorithm>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/relationship_class_records.h"
#include "interfaces/domains.h"
#include "interfaces/name_expansion.h"
#include "interfaces/names.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::ShapeFields;
using sqlite_test::Take;

// The text that describes an item: "<name>" for a dataset name or domain, with "[...]" holding its
// children's texts when it has a list.
std::u16string Describe(IExpandedNameItem* item);

// The texts of the items of `list` from a reset (the list is reset again afterwards).
std::vector<std::u16string> Describe(IExpandedNameList* list) {
  std::vector<std::u16string> texts;
  EXPECT_EQ(list->Reset(), S_OK);
  InterfacePtr<IExpandedNameItem> item;
  while (list->Next(item.Reset()) == S_OK) texts.push_back(Describe(item.Get()));
  EXPECT_FALSE(item);
  list->Reset();
  return texts;
}

std::u16string Describe(IExpandedNameItem* item) {
  InterfacePtr<IUnknown> object;
  EXPECT_EQ(item->NameObject(object.Reset()), S_OK);
  BSTR name = nullptr;
  if (auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(object)) {
    dataset->Name(&name);
  } else if (auto domain = InterfacePtr<IAttributeDomain>::ConstructQuery(object)) {
    domain->Name(&name);
  }
  std::u16string text = Take(name);
  InterfacePtr<IExpandedNameList> children;
  EXPECT_EQ(item->Children(children.Reset()), S_OK);
  if (children) {
    text += u"[";
    for (const auto& child : Describe(children.Get())) text += child + u" ";
    text += u"]";
  }
  return text;
}

class DatasetNameExpanderTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    const LONG city = CreateFeatureDataset(u"City");
    CreateClassInDataset(city, u"Roads", ShapeFields(kGeometryPolyline));
    CreateClassInDataset(city, u"Lots", ShapeFields(kGeometryPolygon));
    LONG id = -1;  // a relationship class record of the dataset (the classes it names do not matter here)
    ASSERT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"RoadLots"), 1, 2, BString(u"to"),
                                            BString(u"from"), 1, 1, VARIANT_FALSE, VARIANT_FALSE, BString(u"OID"),
                                            nullptr, BString(u"FK"), nullptr, city, &id),
              S_OK);
    CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    CreateFeatureDataset(u"Empty");
    Reopen();
    expander_ = Create<IDatasetNameExpander>(CLSID_DatasetNameExpander);
  }

  // The name objects of the named datasets, as an enumerator of names.
  InterfacePtr<IEnumNameMoniker> Names(std::initializer_list<const char16_t*> datasets) {
    auto list = Create<INameMonikerList>(CLSID_NamesEnumerator);
    for (const char16_t* dataset : datasets) {
      InterfacePtr<INameMoniker> name;
      const std::u16string text = dataset;
      if (text == u"City" || text == u"Empty") {
        EXPECT_EQ(As<IDataset>(OpenDataset(dataset))->FullName(name.Reset()), S_OK);
      } else {
        EXPECT_EQ(As<IDataset>(OpenTable(dataset))->FullName(name.Reset()), S_OK);
      }
      EXPECT_EQ(list->Add(name.Get()), S_OK);
    }
    return As<IEnumNameMoniker>(list);
  }

  InterfacePtr<INameMoniker> WorkspaceName(IWorkspace* workspace) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IWorkspace>(workspace))->FullName(name.Reset()), S_OK);
    return name;
  }

  // Expand with the expander's options as they are; the tree (empty on failure).
  InterfacePtr<IExpandedNameList> Expand(const InterfacePtr<IEnumNameMoniker>& names, INameMoniker* target,
                                         VARIANT_BOOL* exists, HRESULT expected = S_OK) {
    InterfacePtr<IExpandedNameList> tree;
    EXPECT_EQ(expander_->Expand(names.Get(), target, tree.Reset(), exists), expected);
    return tree;
  }

  InterfacePtr<IDatasetNameExpander> expander_;
};

TEST_F(DatasetNameExpanderTest, AFeatureDatasetsItemHoldsItsMembers) {
  ASSERT_EQ(expander_->SetOption(kExpanderReportExisting, VARIANT_FALSE), S_OK);
  VARIANT_BOOL exists = VARIANT_TRUE;
  auto tree = Expand(Names({u"Owners", u"City", u"Empty"}), nullptr, &exists);
  ASSERT_TRUE(tree);
  EXPECT_EQ(exists, VARIANT_FALSE);
  const auto items = Describe(tree.Get());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], u"Owners");
  // The members in the workspace's listing order.
  EXPECT_TRUE(items[1] == u"City[Roads Lots RoadLots ]" || items[1] == u"City[Lots Roads RoadLots ]")
      << Utf16ToUtf8(items[1]);
  EXPECT_EQ(items[2], u"Empty[]");

  // The member items carry feature-class and relationship-class names of the file.
  InterfacePtr<IExpandedNameItem> relationship;
  ASSERT_EQ(tree->FindByNameAndType(BString(u"roadlots"), kDatasetTypeRelationshipClass, relationship.Reset()), S_OK);
  InterfacePtr<IExpandedNameItem> roads;
  ASSERT_EQ(tree->FindByNameAndType(BString(u"ROADS"), kDatasetTypeFeatureClass, roads.Reset()), S_OK);
  InterfacePtr<IUnknown> object;
  ASSERT_EQ(roads->NameObject(object.Reset()), S_OK);
  EXPECT_TRUE(InterfacePtr<IFeatureClassMoniker>::ConstructQuery(object));
  InterfacePtr<IExpandedNameList> none;
  EXPECT_EQ(roads->Children(none.Reset()), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(DatasetNameExpanderTest, ReportsInputNamesTakenInTheTargetWorkspace) {
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "target.geodatabase"), S_OK);
  InterfacePtr<INameMoniker> target;
  {
    auto workspace = Open(sqlite_test::Wide(folder_.path()) + u"/target.geodatabase");
    target = WorkspaceName(workspace.Get());
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(BString(u"Owners"),
                                                                MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                                                nullptr, nullptr, nullptr, table.Reset()),
              S_OK);
  }  // the name opens the target anew

  const struct {
    std::initializer_list<const char16_t*> names;
    VARIANT_BOOL report;
    VARIANT_BOOL exists;
  } cases[] = {
      {{u"Owners"}, VARIANT_TRUE, VARIANT_TRUE},
      {{u"City", u"Owners"}, VARIANT_TRUE, VARIANT_TRUE},
      {{u"City"}, VARIANT_TRUE, VARIANT_FALSE},  // its members are not asked about
      {{u"Owners"}, VARIANT_FALSE, VARIANT_FALSE},
  };
  for (const auto& each : cases) {
    ASSERT_EQ(expander_->SetOption(kExpanderReportExisting, each.report), S_OK);
    VARIANT_BOOL exists = 7;
    auto tree = Expand(Names(each.names), target.Get(), &exists);
    EXPECT_EQ(exists, each.exists);
    EXPECT_EQ(Describe(tree.Get()).size(), each.names.size());
  }

  // Reporting needs a workspace to ask: nothing is handed out without one.
  ASSERT_EQ(expander_->SetOption(kExpanderReportExisting, VARIANT_TRUE), S_OK);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_FALSE(Expand(Names({u"Owners"}), nullptr, &exists, E_INVALIDARG));
  EXPECT_EQ(exists, VARIANT_FALSE);
}

TEST_F(DatasetNameExpanderTest, OptionsAndArgumentsAreChecked) {
  for (LONG option : {kExpanderReportExisting, kExpanderSecondOption}) {
    VARIANT_BOOL on = VARIANT_FALSE;
    ASSERT_EQ(expander_->Option(option, &on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);  // both on when made
    ASSERT_EQ(expander_->SetOption(option, VARIANT_FALSE), S_OK);
    ASSERT_EQ(expander_->Option(option, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
  }
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(expander_->SetOption(3, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(expander_->Option(0, &on), E_INVALIDARG);
  EXPECT_EQ(expander_->Option(1, nullptr), E_POINTER);

  InterfacePtr<IExpandedNameList> tree;
  EXPECT_EQ(expander_->Expand(nullptr, nullptr, tree.Reset(), &on), E_INVALIDARG);
  EXPECT_EQ(expander_->Expand(Names({}).Get(), nullptr, nullptr, &on), E_POINTER);
  EXPECT_EQ(expander_->Expand(Names({}).Get(), nullptr, tree.Reset(), nullptr), E_POINTER);
  ASSERT_EQ(expander_->Expand(Names({}).Get(), nullptr, tree.Reset(), &on), S_OK);
  EXPECT_TRUE(Describe(tree.Get()).empty());
}

TEST_F(DatasetNameExpanderTest, TheTreeIsSearchedExtendedAndThinned) {
  ASSERT_EQ(expander_->SetOption(kExpanderReportExisting, VARIANT_FALSE), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  auto tree = Expand(Names({u"Owners", u"City"}), nullptr, &exists);
  ASSERT_TRUE(tree);

  // Searches go below the top level, match names ignoring case, and respect the type.
  const struct {
    const char16_t* name;
    LONG type;  // 0: by name alone
    HRESULT answer;
  } searches[] = {
      {u"lots", kDatasetTypeFeatureClass, S_OK}, {u"Lots", kDatasetTypeTable, S_FALSE},
      {u"city", kDatasetTypeFeatureDataset, S_OK}, {u"OWNERS", 0, S_OK},
      {u"Nowhere", 0, S_FALSE},
  };
  for (const auto& each : searches) {
    InterfacePtr<IExpandedNameItem> found;
    const HRESULT answer = each.type ? tree->FindByNameAndType(BString(each.name), each.type, found.Reset())
                                     : tree->FindByName(BString(each.name), found.Reset());
    EXPECT_EQ(answer, each.answer) << Utf16ToUtf8(each.name);
    EXPECT_EQ(bool(found), answer == S_OK);
  }
  EXPECT_EQ(tree->FindByName(BString(u"x"), nullptr), E_POINTER);

  // An appended domain is found by its name; a name appended under the feature dataset as well.
  auto domain = Create<IAttributeDomain>(CLSID_CodedValueDomain);
  ASSERT_EQ(domain->SetName(BString(u"Kinds")), S_OK);
  InterfacePtr<IExpandedNameItem> appended;
  ASSERT_EQ(tree->Append(domain.Get(), appended.Reset()), S_OK);
  EXPECT_EQ(tree->Append(nullptr, nullptr), E_INVALIDARG);
  InterfacePtr<IExpandedNameItem> found;
  ASSERT_EQ(tree->FindByName(BString(u"KINDS"), found.Reset()), S_OK);
  EXPECT_EQ(found.Get(), appended.Get());
  InterfacePtr<IExpandedNameItem> city;
  ASSERT_EQ(tree->FindByNameAndType(BString(u"City"), kDatasetTypeFeatureDataset, city.Reset()), S_OK);
  InterfacePtr<IExpandedNameList> members;
  ASSERT_EQ(city->Children(members.Reset()), S_OK);
  InterfacePtr<IUnknown> ownersName;
  InterfacePtr<IExpandedNameItem> owners;
  ASSERT_EQ(tree->FindByName(BString(u"Owners"), owners.Reset()), S_OK);
  ASSERT_EQ(owners->NameObject(ownersName.Reset()), S_OK);
  ASSERT_EQ(members->Append(ownersName.Get(), nullptr), S_OK);
  EXPECT_EQ(Describe(members.Get()).back(), u"Owners");

  // Removal reaches nested items; a walk in progress goes on with the following item.
  InterfacePtr<IExpandedNameItem> lots;
  ASSERT_EQ(tree->FindByName(BString(u"Lots"), lots.Reset()), S_OK);
  EXPECT_EQ(tree->Remove(lots.Get()), S_OK);
  EXPECT_EQ(tree->Remove(lots.Get()), S_FALSE);
  EXPECT_EQ(tree->FindByName(BString(u"Lots"), found.Reset()), S_FALSE);
  EXPECT_EQ(tree->Remove(nullptr), E_INVALIDARG);

  ASSERT_EQ(tree->Reset(), S_OK);
  InterfacePtr<IExpandedNameItem> first;
  ASSERT_EQ(tree->Next(first.Reset()), S_OK);  // Owners
  EXPECT_EQ(tree->Remove(first.Get()), S_OK);
  InterfacePtr<IExpandedNameItem> next;
  ASSERT_EQ(tree->Next(next.Reset()), S_OK);
  EXPECT_EQ(next.Get(), city.Get());
  EXPECT_EQ(Describe(tree.Get()), (std::vector<std::u16string>{u"City[Roads RoadLots Owners ]", u"Kinds"}));
}

}  // namespace
}  // namespace editing_test
