/*
 * Checks index definitions and the lists that hold them: names generated from fields, flags,
 * lookup by name or field, positions, duplication and comparison. A definition keeps the field
 * list it is given, so its generated name follows later edits of that list, while a duplicate has
 * its own fields and a fixed name. NameOf and Walk turn definitions and enumerators into strings,
 * so most tests tell definitions apart by name; where object identity matters, pointers are
 * compared instead.
 */
#include "schema/index.h"

#include <gtest/gtest.h>

#include <vector>

#include "schema/field_test_support.h"

namespace {

using namespace field_test;

InterfacePtr<IIndexDefinitionEdit> NewIndex(const InterfacePtr<IFieldListEdit>& fields) {
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  EXPECT_EQ(index->SetIndexFields(InterfacePtr<IFieldList>::ConstructQuery(fields).Get()), S_OK);
  return index;
}

std::u16string NameOf(IIndexDefinition* index) {
  // A dummy non-null value, so that a failing Name which leaves its output untouched is told apart
  // from one that sets it to null.
  BSTR name = reinterpret_cast<BSTR>(1);
  const HRESULT hr = index->Name(&name);
  if (FAILED(hr)) return name ? u"<failed, not null>" : u"<failed>";
  return Take(name);
}

// The names of the definitions an enumerator yields, then whether it ended with S_FALSE.
std::vector<std::u16string> Walk(IIndexEnumerator* indexes) {
  std::vector<std::u16string> names;
  InterfacePtr<IIndexDefinition> index;
  HRESULT hr;
  while ((hr = indexes->Next(index.Reset())) == S_OK) names.push_back(NameOf(index.Get()));
  // The loop stops at any code but S_OK, so it is here that a regular end is told from an error.
  // The final call must also leave the output null.
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_FALSE(index);
  return names;
}

TEST(IndexTest, IsNamedByItsFieldsUntilGivenAName) {
  auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
  // Without a field list there is nothing to build a name from and Name fails, whereas an empty
  // list, further down, gives the bare prefix.
  EXPECT_EQ(NameOf(index.Get()), u"<failed>");
  // Starts as neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first check cannot pass
  // unless the call writes its output.
  VARIANT_BOOL flag = 1;
  EXPECT_EQ(index->IsAscending(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(index->IsUnique(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  EXPECT_EQ(NameOf(NewIndex(Create<IFieldListEdit>(CLSID_Fields)).Get()), u"VXT_");
  auto fields = NewFieldList({u"A", u"B"});
  index = NewIndex(fields);
  EXPECT_EQ(NameOf(index.Get()), u"VXT_A_B");

  // The list is held, not copied: renaming its field renames the index.
  InterfacePtr<IFieldDefinition> b;
  ASSERT_EQ(fields->FieldAt(1, b.Reset()), S_OK);
  ASSERT_EQ(InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(b)->SetName(BString(u"C")), S_OK);
  EXPECT_EQ(NameOf(index.Get()), u"VXT_A_C");

  ASSERT_EQ(index->SetName(BString(u"")), S_OK);
  EXPECT_EQ(NameOf(index.Get()), u"") << "an explicit empty name";
  EXPECT_EQ(index->SetName(nullptr), E_INVALIDARG);
  EXPECT_EQ(index->SetIsUnique(1), S_OK);
  EXPECT_EQ(index->IsUnique(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE) << "only -1 is true";

  // Empty positions of the field list add nothing to the generated name.
  auto sparse = Create<IFieldListEdit>(CLSID_Fields);
  ASSERT_EQ(sparse->SetFieldCount(3), S_OK);
  // Positions 0 and 2 stay empty, and they leave no stray underscores either: the name is VXT_M,
  // not VXT__M_.
  ASSERT_EQ(sparse->SetField(1, NewField(u"M").Get()), S_OK);
  EXPECT_EQ(NameOf(NewIndex(sparse).Get()), u"VXT_M");
}

TEST(IndexTest, DuplicateCarriesTheGeneratedNameAndANewFieldList) {
  auto fields = NewFieldList({u"A", u"B"});
  auto index = NewIndex(fields);
  ASSERT_EQ(index->SetIsUnique(VARIANT_TRUE), S_OK);
  auto copy = Duplicate<IIndexDefinitionEdit>(index);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ContentEquals(copy, index), 1);
  EXPECT_EQ(ContentEquals(index, copy), 0) << "the original fields have no source name, their copies do";
  InterfacePtr<IFieldList> copiedFields;
  ASSERT_EQ(copy->IndexFields(copiedFields.Reset()), S_OK);
  // The copy must have a list of its own, otherwise the AddField below would change the original
  // index as well.
  EXPECT_NE(copiedFields.Get(), InterfacePtr<IFieldList>::ConstructQuery(fields).Get());

  // The copy's name is explicit now: it no longer follows its fields.
  ASSERT_EQ(InterfacePtr<IFieldListEdit>::ConstructQuery(copiedFields)->AddField(NewField(u"Z").Get()), S_OK);
  // A generated name would now be VXT_A_B_Z.
  EXPECT_EQ(NameOf(copy.Get()), u"VXT_A_B");
  // The names still agree, so it is the extra field that makes the two differ.
  EXPECT_EQ(ContentEquals(copy, index), 0);

  auto renamed = Duplicate<IIndexDefinitionEdit>(index);
  ASSERT_EQ(renamed->SetName(BString(u"vxt_a_b")), S_OK);
  EXPECT_EQ(ContentEquals(renamed, index), 0) << "names compare with their case";
  // Puts back the exact name, so that the sort direction is the only difference left for the next
  // comparison.
  ASSERT_EQ(renamed->SetName(BString(u"VXT_A_B")), S_OK);
  ASSERT_EQ(renamed->SetIsAscending(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ContentEquals(renamed, index), 0);

  auto target = Create<IIndexDefinitionEdit>(CLSID_Index);
  EXPECT_EQ(InterfacePtr<IDuplicable>::ConstructQuery(target)->CopyFrom(index.Get()), S_OK);
  EXPECT_EQ(ContentEquals(target, index), 1);
  // A field list is not an index, so it is refused as a source.
  EXPECT_EQ(InterfacePtr<IDuplicable>::ConstructQuery(target)->CopyFrom(fields.Get()), E_FAIL);
}

class IndexesTest : public ::testing::Test {
 protected:
  // Indexes on (X, A), (B) and (C, x), in that order.
  void SetUp() override {
    list_ = Create<IIndexListEdit>(CLSID_Indexes);
    // The generated names are VXT_X_A, VXT_B and VXT_C_x at positions 0, 1 and 2. X and x differ
    // only in case, which the searches by name and by field rely on.
    for (auto names : {std::vector<const char16_t*>{u"X", u"A"}, {u"B"}, {u"C", u"x"}}) {
      auto fields = Create<IFieldListEdit>(CLSID_Fields);
      for (const char16_t* name : names) ASSERT_EQ(fields->AddField(NewField(name).Get()), S_OK);
      ASSERT_EQ(list_->AddIndex(NewIndex(fields).Get()), S_OK);
    }
  }

  InterfacePtr<IIndexListEdit> list_;
};

TEST_F(IndexesTest, FindsIndexesByNameIgnoringCase) {
  // A value that no call returns, so both the position found and the -1 of a failed search are
  // seen to be written.
  LONG position = -99;
  EXPECT_EQ(list_->FindIndex(BString(u"vxt_c_X"), &position), S_OK);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(list_->FindIndex(BString(u"VXT_D"), &position), E_FAIL);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(list_->FindIndex(nullptr, &position), E_POINTER);
}

TEST_F(IndexesTest, PositionsOutsideTheListAreRefusedWithEFail) {
  InterfacePtr<IIndexDefinition> index;
  // The nearest positions on either side of the valid range 0 to 2.
  for (LONG position : {-1, 3}) {
    EXPECT_EQ(list_->IndexAt(position, index.Reset()), E_FAIL);
    EXPECT_EQ(list_->SetIndex(position, Create<IIndexDefinition>(CLSID_Index).Get()), E_FAIL);
  }
  EXPECT_EQ(list_->IndexAt(0, nullptr), E_POINTER);
  EXPECT_EQ(list_->SetIndex(0, nullptr), E_POINTER);
  EXPECT_EQ(list_->AddIndex(nullptr), E_POINTER);

  ASSERT_EQ(list_->IndexAt(1, index.Reset()), S_OK);
  // The duplicate has the same content but is another object, and DeleteIndex refuses it: it goes
  // by identity, not by equality.
  EXPECT_EQ(list_->DeleteIndex(InterfacePtr<IIndexDefinition>::ConstructQuery(Duplicate<IUnknown>(index)).Get()), E_FAIL);
  EXPECT_EQ(list_->DeleteIndex(index.Get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(list_->IndexCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(list_->IndexAt(1, index.Reset()), S_OK);
  EXPECT_EQ(NameOf(index.Get()), u"VXT_C_x") << "the gap is closed";
  EXPECT_EQ(list_->DeleteAllIndexes(), S_OK);
  // The pointer still keeps the definition alive, but it is no longer in the list and so cannot be
  // deleted from it.
  EXPECT_EQ(list_->DeleteIndex(index.Get()), E_FAIL);
}

TEST_F(IndexesTest, IndexesOnFieldYieldsASnapshotFromTheLastToTheFirst) {
  InterfacePtr<IIndexEnumerator> indexes;
  // Field names match without regard to case, so x finds the indexes at positions 2 and 0 and
  // skips VXT_B between them.
  ASSERT_EQ(list_->IndexesOnField(BString(u"x"), indexes.Reset()), S_OK);
  ASSERT_EQ(list_->DeleteAllIndexes(), S_OK);  // the snapshot keeps its definitions alive
  EXPECT_EQ(Walk(indexes.Get()), (std::vector<std::u16string>{u"VXT_C_x", u"VXT_X_A"}));
  // After a Reset the same two definitions come again, although the list itself has been empty
  // since before the first walk.
  EXPECT_EQ(indexes->Reset(), S_OK);
  EXPECT_EQ(Walk(indexes.Get()).size(), 2u);

  ASSERT_EQ(list_->IndexesOnField(BString(u"x"), indexes.Reset()), S_OK);
  EXPECT_EQ(Walk(indexes.Get()), std::vector<std::u16string>{}) << "an empty list gives an empty enumerator";
  EXPECT_EQ(list_->IndexesOnField(BString(u"x"), nullptr), E_POINTER);
}

TEST_F(IndexesTest, EmptyPositionsAndIndexesWithoutFieldsAreSkipped) {
  InterfacePtr<IIndexDefinition> last;
  // Taken before the list is cleared, because this pointer then keeps the definition alive until
  // it is put back.
  ASSERT_EQ(list_->IndexAt(2, last.Reset()), S_OK);
  // The list already has 3 entries, yet setting the count empties the positions: position 0 is not
  // filled again, and IndexAt refuses it below.
  ASSERT_EQ(list_->SetIndexCount(3), S_OK);
  ASSERT_EQ(list_->SetIndex(1, last.Get()), S_OK);
  ASSERT_EQ(list_->SetIndex(2, Create<IIndexDefinition>(CLSID_Index).Get()), S_OK);  // no fields, no name

  InterfacePtr<IIndexDefinition> index;
  EXPECT_EQ(list_->IndexAt(0, index.Reset()), E_FAIL);
  LONG position = -99;
  // The search has to pass the empty position 0 without failing to reach the match at 1.
  EXPECT_EQ(list_->FindIndex(BString(u"VXT_C_X"), &position), S_OK);
  EXPECT_EQ(position, 1);
  InterfacePtr<IIndexEnumerator> indexes;
  ASSERT_EQ(list_->IndexesOnField(BString(u"C"), indexes.Reset()), S_OK);
  EXPECT_EQ(Walk(indexes.Get()), std::vector<std::u16string>{u"VXT_C_x"});

  auto copy = Duplicate<IIndexListEdit>(list_);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->IndexAt(0, index.Reset()), E_FAIL) << "an empty position stays empty";
  // Equality covers the gap at position 0 and the nameless definition at position 2 as well.
  EXPECT_EQ(ContentEquals(copy, list_), 1);
}

TEST_F(IndexesTest, DuplicateMakesNewDefinitionsAndOrderMatters) {
  auto copy = Duplicate<IIndexListEdit>(list_);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ContentEquals(copy, list_), 1);
  InterfacePtr<IIndexDefinition> original, copied;
  ASSERT_EQ(list_->IndexAt(0, original.Reset()), S_OK);
  ASSERT_EQ(copy->IndexAt(0, copied.Reset()), S_OK);
  // Both levels must be new: other definitions here, and other field lists below. Sharing either
  // would let an edit of the copy reach the original.
  EXPECT_NE(original.Get(), copied.Get());
  InterfacePtr<IFieldList> originalFields, copiedFields;
  ASSERT_EQ(original->IndexFields(originalFields.Reset()), S_OK);
  ASSERT_EQ(copied->IndexFields(copiedFields.Reset()), S_OK);
  EXPECT_NE(originalFields.Get(), copiedFields.Get());

  // The same definitions in another order.
  auto reordered = Create<IIndexListEdit>(CLSID_Indexes);
  for (LONG i : {2, 1, 0}) {
    ASSERT_EQ(list_->IndexAt(i, original.Reset()), S_OK);
    // Adds the very same objects, not duplicates, so the order is all that can differ between the
    // two lists.
    ASSERT_EQ(reordered->AddIndex(original.Get()), S_OK);
  }
  EXPECT_EQ(ContentEquals(reordered, list_), 0);

  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(list_);
  // Source and target are one object here, so clearing the target first would lose everything that
  // is to be copied.
  EXPECT_EQ(duplicable->CopyFrom(list_.Get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(list_->IndexCount(&count), S_OK);
  EXPECT_EQ(count, 3) << "a list copied onto itself keeps its definitions";
  EXPECT_EQ(duplicable->CopyFrom(reordered.Get()), S_OK);
  EXPECT_EQ(ContentEquals(list_, reordered), 1);
}

}  // namespace
