// The provider's name-validation helper, made by class ID and given a workspace on a real file:
// table names judged and corrected, field lists copied with corrected names, null out-pointers.
#include <gtest/gtest.h>

#include <string>

#include "interfaces/provider.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

// Gives each test a new helper already bound to the fixture's workspace, so the test bodies call
// the validation methods directly. The tests cover single table names, a whole field list, and the
// answers to null out-pointers.
class NameValidationHelperTest : public SqliteTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because workspace_ comes from it and is handed to the helper
    // below. The assertion on helper_ stops the set-up before a null pointer is dereferenced.
    SqliteTest::SetUp();
    helper_ = Create<INameValidation>(CLSID_NameValidationHelper);
    ASSERT_TRUE(helper_);
    ASSERT_EQ(helper_->SetWorkspace(workspace_.Get()), S_OK);
  }

  InterfacePtr<INameValidation> helper_;
};

TEST_F(NameValidationHelperTest, TableNamesAreJudgedAndCorrected) {
  // The longest name accepted unchanged: 160 characters pass, while the same name with "bc" added
  // is 162 long and is cut back to the first 160.
  const std::u16string longest(160, u'a');
  struct Case {
    std::u16string name;
    VARIANT_BOOL invalid;
    std::u16string corrected;
  };
  // Each character that is not allowed becomes one underscore, so "my roads-2" keeps its length as
  // "my_roads_2". A leading digit gets an underscore in front, and a reserved word gets one
  // behind, matched in any letter case but only as a whole word: "WhErE" is changed, "selects" is
  // not.
  const Case cases[] = {
      {u"Parcels_2", VARIANT_FALSE, u"Parcels_2"},
      {u"_x", VARIANT_FALSE, u"_x"},
      {longest, VARIANT_FALSE, longest},
      {u"", VARIANT_TRUE, u"_"},
      {longest + u"bc", VARIANT_TRUE, longest},
      {u"2roads", VARIANT_TRUE, u"_2roads"},
      {u"my roads-2", VARIANT_TRUE, u"my_roads_2"},
      {u"caf\u00e9", VARIANT_TRUE, u"caf_"},
      {u"select", VARIANT_TRUE, u"select_"},
      {u"TABLE", VARIANT_TRUE, u"TABLE_"},
      {u"WhErE", VARIANT_TRUE, u"WhErE_"},
      {u"selects", VARIANT_FALSE, u"selects"},
      // Nothing that could end a text literal, a statement or a line passes.
      {u"O'Hare", VARIANT_TRUE, u"O_Hare"},
      {u"a\"b", VARIANT_TRUE, u"a_b"},
      {u"a;b", VARIANT_TRUE, u"a_b"},
      {u"a\nb\tc", VARIANT_TRUE, u"a_b_c"},
      {std::u16string(u"a") + char16_t(0x7f), VARIANT_TRUE, u"a_"},
  };
  for (const Case& c : cases) {
    BSTR corrected = nullptr;
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that never writes the
    // verdict fails the comparison in every case.
    VARIANT_BOOL invalid = 5;
    // A bad name is still S_OK: the verdict travels in the out-parameter, not in the HRESULT.
    EXPECT_EQ(helper_->ValidateTableName(BString(c.name.c_str()), &corrected, &invalid), S_OK);
    EXPECT_EQ(invalid, c.invalid) << Utf16ToUtf8(c.name);
    EXPECT_EQ(Take(corrected), c.corrected) << Utf16ToUtf8(c.name);
  }
}

TEST_F(NameValidationHelperTest, FieldListIsCopiedWithCorrectedNames) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"1st name", kFieldTypeString, 20},
                            {u"order", kFieldTypeInteger},
                            {u"", kFieldTypeDouble}});
  InterfacePtr<IFieldList> corrected;
  ASSERT_EQ(helper_->ValidateFieldList(fields.Get(), corrected.Reset()), S_OK);
  ASSERT_TRUE(corrected);
  LONG count = 0;
  ASSERT_EQ(corrected->FieldCount(&count), S_OK);
  ASSERT_EQ(count, 4);
  // "1st name" needs two corrections at once, the underscore before its digit and the one
  // replacing its space.
  const char16_t* names[] = {u"OBJECTID", u"_1st_name", u"order_", u"_"};
  const char16_t* originalNames[] = {u"OBJECTID", u"1st name", u"order", u""};
  const LONG types[] = {kFieldTypeOID, kFieldTypeString, kFieldTypeInteger, kFieldTypeDouble};
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> copy, original;
    ASSERT_EQ(corrected->FieldAt(i, copy.Reset()), S_OK);
    ASSERT_EQ(fields->FieldAt(i, original.Reset()), S_OK);
    BSTR name = nullptr;
    LONG type = -1;
    EXPECT_EQ(copy->Name(&name), S_OK);
    EXPECT_EQ(Take(name), names[i]);
    EXPECT_EQ(copy->Type(&type), S_OK);
    EXPECT_EQ(type, types[i]);
    // A copy, not the caller's field, whose name stays as it was.
    VARIANT_BOOL same = VARIANT_TRUE;
    As<IDuplicable>(copy)->SameInstance(As<IDuplicable>(original).Get(), &same);
    EXPECT_EQ(same, VARIANT_FALSE);
    EXPECT_EQ(original->Name(&name), S_OK);
    EXPECT_EQ(Take(name), originalNames[i]);
  }
  LONG length = 0;
  InterfacePtr<IFieldDefinition> text;
  // Field 1 is the string field made with length 20, so this shows that the copy keeps more than
  // name and type.
  ASSERT_EQ(corrected->FieldAt(1, text.Reset()), S_OK);
  EXPECT_EQ(text->Length(&length), S_OK);
  EXPECT_EQ(length, 20);
}

TEST_F(NameValidationHelperTest, NullOutputsAndReservedOperations) {
  BSTR corrected = nullptr;
  VARIANT_BOOL invalid = VARIANT_FALSE;
  EXPECT_EQ(helper_->ValidateTableName(BString(u"x"), nullptr, &invalid), E_POINTER);
  EXPECT_EQ(helper_->ValidateTableName(BString(u"x"), &corrected, nullptr), E_POINTER);
  // The refused calls leave the caller's string pointer null, so there is nothing to free.
  EXPECT_EQ(corrected, nullptr);
  EXPECT_EQ(helper_->ValidateFieldList(MakeFields({{u"A", kFieldTypeInteger}}).Get(), nullptr), E_POINTER);
  EXPECT_EQ(helper_->ReservedValidation1(), E_NOTIMPL);
  EXPECT_EQ(helper_->ReservedValidation2(), E_NOTIMPL);
}

}  // namespace
}  // namespace sqlite_test
