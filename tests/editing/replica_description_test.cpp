// ReplicaDescription on real geodatabase files: entries added by name (row-filter modes by type, a
// name listed twice), the look-ups by name and by ID, the index and pointer checks, the kind code,
// selections and the keyed object list.
#include <string>

#include "editing/replica_description_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Take;

// Adding a name that is already listed is no error: it answers S_FALSE and leaves the list as it
// was.
TEST_F(ReplicaDescriptionTest, EntriesAreAddedOncePerNameWithTheirRowFilterMode) {
  auto description = NewDescription();
  EXPECT_EQ(Add(description, u"Wells"), 0);
  EXPECT_EQ(Add(description, u"Notes"), 1);
  LONG index = 5;
  EXPECT_EQ(Object(description).AddDataset(NameOf(u"Notes").Get(), &index), S_FALSE);
  EXPECT_EQ(index, 5) << "nothing is added, the index is not written";
  // A name object made by hand, with nothing but its text set. It still counts as a duplicate of
  // Notes, so the comparison goes by the text and ignores case.
  auto sameTextOtherCase = Create<IDatasetMoniker>(CLSID_TableName);
  ASSERT_EQ(sameTextOtherCase->SetName(BString(u"NOTES")), S_OK);
  EXPECT_EQ(Object(description).AddDataset(As<INameMoniker>(sameTextOtherCase).Get(), nullptr), S_FALSE);
  LONG count = 0, mode = -1;
  ASSERT_EQ(description->GetDatasetCount(&count), S_OK);
  // Four calls to AddDataset, two entries.
  EXPECT_EQ(count, 2);
  auto filter = As<IReplicaDatasetFilter>(description);
  // The starting mode follows from the dataset type and decides whether a save writes the entry's
  // row filter at all.
  ASSERT_EQ(filter->GetRowFilterMode(0, &mode), S_OK);
  EXPECT_EQ(mode, 2) << "a feature class";
  ASSERT_EQ(filter->GetRowFilterMode(1, &mode), S_OK);
  EXPECT_EQ(mode, 0) << "a table";
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(description->GetDatasetName(1, name.Reset()), S_OK);
  BString text;
  As<IDatasetMoniker>(name)->Name(&text);
  EXPECT_EQ(std::u16string(text), u"Notes");
}

// Both look-ups need the dataset type to match as well as the name or the ID; a match in one alone
// is not a find.
TEST_F(ReplicaDescriptionTest, LookUpsMatchTextIgnoringCaseAndTheDatasetType) {
  auto description = NewDescription();
  Add(description, u"Wells");
  Add(description, u"Notes");
  auto datasets = As<IReplicaDescriptionDatasets>(description);
  // Both entries get the same ID, so a look-up for 42 can tell them apart by type only: the table
  // is at 1, the feature class at 0.
  ASSERT_EQ(datasets->SetDatasetID(0, 42), S_OK);
  ASSERT_EQ(datasets->SetDatasetID(1, 42), S_OK);
  // Owners exists in the file but was not added, so its case shows that the search covers the
  // description's entries and not the workspace.
  const struct {
    const char16_t* name;  // null: by ID 42
    LONG type;
    HRESULT expected;
    LONG index;
  } cases[] = {
      {u"notes", kDatasetTypeTable, S_OK, 1},
      {u"WELLS", kDatasetTypeFeatureClass, S_OK, 0},
      {u"Notes", kDatasetTypeFeatureClass, S_FALSE, -1},
      {u"Owners", kDatasetTypeTable, S_FALSE, -1},
      {nullptr, kDatasetTypeTable, S_OK, 1},
      {nullptr, kDatasetTypeFeatureClass, S_OK, 0},
      {nullptr, kDatasetTypeRelationshipClass, S_FALSE, -1},
  };
  for (const auto& c : cases) {
    // Starts at a value no look-up gives, so the -1 of a failed search must have been written.
    // AddDataset differs here: it leaves the index untouched when it adds nothing.
    LONG index = 99;
    const HRESULT hr = c.name ? datasets->FindDatasetByName(BString(c.name), c.type, &index)
                              : datasets->FindDatasetByID(42, c.type, &index);
    EXPECT_EQ(hr, c.expected) << (c.name ? Utf16ToUtf8(c.name) : "by ID") << " " << c.type;
    EXPECT_EQ(index, c.index);
  }
  LONG index = 99;
  EXPECT_EQ(datasets->FindDatasetByID(7, kDatasetTypeTable, &index), S_FALSE);
  EXPECT_EQ(index, -1);
  // A null name is answered like one that is not found, not with E_POINTER.
  EXPECT_EQ(description->FindDataset(nullptr, &index), S_FALSE);
  EXPECT_EQ(description->FindDataset(As<INameMoniker>(Create<IUnknown>(CLSID_WorkspaceName)).Get(), &index), S_FALSE)
      << "a name without IDatasetMoniker";
}

// With one entry, 0 is the only valid index, and -1 and 1 lie just outside on either side.
TEST_F(ReplicaDescriptionTest, IndexIsCheckedBeforeTheOutPointerAndNothingChanges) {
  auto description = NewDescription();
  Add(description, u"Wells");
  auto datasets = As<IReplicaDescriptionDatasets>(description);
  auto setup = As<IReplicaDatasetFilterSetup>(description);
  VARIANT_BOOL flag = 1;
  LONG id = 0;
  EXPECT_EQ(description->GetDatasetFlag(-1, &flag), E_INVALIDARG);
  // Index and pointer are both bad here, and the index decides the answer. The next call has a
  // valid index and so gets as far as the pointer.
  EXPECT_EQ(description->GetDatasetFlag(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(description->GetDatasetFlag(0, nullptr), E_POINTER);
  EXPECT_EQ(description->SetDatasetExcluded(1, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(datasets->SetDatasetID(-1, 3), E_INVALIDARG);
  EXPECT_EQ(setup->SetWhereClause(2, BString(u"x")), E_INVALIDARG);
  EXPECT_EQ(setup->SetSelection(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(As<IReplicaDatasetFilter>(description)->GetSelection(1, nullptr), E_INVALIDARG);
  // The refused setters must not have reached entry 0: it still has the starting ID -1 and is not
  // excluded.
  ASSERT_EQ(datasets->GetDatasetID(0, &id), S_OK);
  EXPECT_EQ(id, -1);
  ASSERT_EQ(description->GetDatasetExcluded(0, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_F(ReplicaDescriptionTest, KindCodeOneIsRefusedAndSettingsStartAsDocumented) {
  auto description = NewDescription();
  LONG code = 0, relation = 0;
  // The refusal must leave the old code in place, which is why 2 is read back before another code
  // is set.
  EXPECT_EQ(description->SetKindCode(1), E_NOTIMPL);
  ASSERT_EQ(description->GetKindCode(&code), S_OK);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(description->SetKindCode(3), S_OK);
  description->GetKindCode(&code);
  EXPECT_EQ(code, 3);
  auto datasets = As<IReplicaDescriptionDatasets>(description);
  // Each variable starts at a value other than the one expected, so a getter that wrote nothing
  // would fail the test.
  VARIANT_BOOL option1 = 0, option2 = 0, allow = 1;
  datasets->GetOption1(&option1);
  datasets->GetOption2(&option2);
  datasets->GetAllowExisting(&allow);
  As<IReplicaDatasetFilter>(description)->GetGeometryRelation(&relation);
  EXPECT_EQ(option1, VARIANT_TRUE);
  EXPECT_EQ(option2, VARIANT_TRUE);
  EXPECT_EQ(allow, VARIANT_FALSE);
  EXPECT_EQ(relation, 1);
  InterfacePtr<IEnumNameMoniker> names;
  // Without input names the call succeeds and hands out null, so callers have to test the pointer
  // as well as the result.
  ASSERT_EQ(description->GetInputNames(names.Reset()), S_OK);
  EXPECT_FALSE(names);
  CLSID classId{};
  ASSERT_EQ(As<IPersistStream>(description)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_ReplicaDescription);
}

// Notes stays in mode 0 throughout. An entry holds a selection and a clause in that mode too; the
// mode matters when the description is saved.
TEST_F(ReplicaDescriptionTest, SelectionIsHeldAsSetAndNullWithoutOne) {
  auto description = NewDescription();
  Add(description, u"Notes");
  auto filter = As<IReplicaDatasetFilter>(description);
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(filter->GetSelection(0, selection.Reset()), S_OK);
  EXPECT_FALSE(selection) << "no saved IDs, no selection";
  auto picked = NotesSelection();
  ASSERT_EQ(As<IReplicaDatasetFilterSetup>(description)->SetSelection(0, picked.Get()), S_OK);
  ASSERT_EQ(filter->GetSelection(0, selection.Reset()), S_OK);
  // The same pointer comes back, not a copy.
  EXPECT_EQ(selection.Get(), picked.Get());
  ASSERT_EQ(As<IReplicaDatasetFilterSetup>(description)->SetWhereClause(0, BString(u"NAME = 'a'")), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(filter->GetWhereClause(0, &text), S_OK);
  EXPECT_EQ(Take(text), u"NAME = 'a'");
}

// The list compares objects through IReplicaObjectKey, so two separate objects with equal keys
// count as one.
TEST_F(ReplicaDescriptionTest, ObjectListKeepsOneObjectPerKey) {
  auto description = NewDescription();
  auto objects = As<IReplicaDescriptionObjects>(description);
  auto first = KeyedThing::Make(u"one");
  EXPECT_EQ(objects->AddObject(first.Get()), S_OK);
  EXPECT_EQ(objects->AddObject(KeyedThing::Make(u"two").Get()), S_OK);
  // Another object with the key "one" is turned away with S_FALSE, and the first one stays.
  EXPECT_EQ(objects->AddObject(KeyedThing::Make(u"one").Get()), S_FALSE);
  // A property set offers no key, so it cannot be listed.
  EXPECT_EQ(objects->AddObject(Create<IUnknown>(CLSID_PropertySet).Get()), E_NOINTERFACE);
  EXPECT_EQ(objects->AddObject(nullptr), E_POINTER);
  LONG count = 0, index = 9;
  objects->GetObjectCount(&count);
  EXPECT_EQ(count, 2);
  // A separate object that is never added; only its key is used for the searches.
  auto twoKey = As<IReplicaObjectKey>(KeyedThing::Make(u"two"));
  ASSERT_EQ(objects->FindObject(twoKey.Get(), &index), S_OK);
  EXPECT_EQ(index, 1);
  InterfacePtr<IUnknown> object;
  // The list holds two objects, so 2 is the first index past the end. The answer is E_FAIL, where
  // the dataset methods give E_INVALIDARG.
  EXPECT_EQ(objects->GetObject(2, object.Reset()), E_FAIL);
  EXPECT_EQ(objects->GetObject(0, nullptr), E_POINTER);
  ASSERT_EQ(objects->GetObject(0, object.Reset()), S_OK);
  EXPECT_TRUE(object.EqualIdentity(first));
  // Any object with an equal key will do to remove an entry. The second call finds nothing left
  // and answers S_FALSE.
  EXPECT_EQ(objects->RemoveObject(As<IReplicaObjectKey>(KeyedThing::Make(u"one")).Get()), S_OK);
  EXPECT_EQ(objects->RemoveObject(As<IReplicaObjectKey>(KeyedThing::Make(u"one")).Get()), S_FALSE);
  // The object with the key "two" moves from 1 to 0, so an index kept from before a removal can no
  // longer be relied on.
  ASSERT_EQ(objects->FindObject(twoKey.Get(), &index), S_OK);
  EXPECT_EQ(index, 0) << "later objects move down one place";
  EXPECT_EQ(objects->FindObject(As<IReplicaObjectKey>(first).Get(), &index), S_FALSE);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace editing_test
