// The subtype code, the default values of a subtype and validation of RowObjects made by class ID
// and bound to classes of a real geodatabase file; the validator is the test double registered
// under its class ID, reached through the class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "classes/validator_double.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/class_double_registration.h"
#include "interfaces/classes.h"
#include "rows/row_object.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"

namespace rows_test {
namespace {

using namespace sqlite_test;
using classes_test::ValidatorDouble;

// Field positions of FENCES.
constexpr LONG kFenceKind = 1, kFenceHeight = 2, kFenceLabel = 3, kFenceNote = 4;

// NULL, and a short integer as a small-integer field's cell holds it.
Variant CellValue(VARTYPE type, SHORT number) {
  Variant value;
  value.vt = type;
  value.iVal = number;
  return value;
}
Variant Null() { return CellValue(VT_NULL, 0); }
Variant Short(SHORT number) { return CellValue(VT_I2, number); }

class RowSubtypesTest : public SqliteTest {
 protected:
  // FENCES (OBJECTID, KIND, HEIGHT, LABEL, NOTE) with the subtypes 1 "Wood" (HEIGHT 3) and 2
  // "Steel" (HEIGHT 7, LABEL "steel"); WALLS, of the same fields, without a subtype field and with
  // the class default HEIGHT 4.
  void SetUp() override {
    SqliteTest::SetUp();
    for (const char16_t* name : {u"FENCES", u"WALLS"}) classes_.push_back(CreateClass(name));
    auto fences = As<IClassSubtypes>(classes_[0]);
    ASSERT_EQ(fences->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    ASSERT_EQ(fences->AddSubtype(1, BString(u"Wood")), S_OK);
    ASSERT_EQ(fences->AddSubtype(2, BString(u"Steel")), S_OK);
    ASSERT_EQ(fences->SetDefaultValue(1, BString(u"HEIGHT"), Variant(3)), S_OK);
    ASSERT_EQ(fences->SetDefaultValue(2, BString(u"HEIGHT"), Variant(7)), S_OK);
    ASSERT_EQ(fences->SetDefaultValue(2, BString(u"LABEL"), Variant(u"steel")), S_OK);
    ASSERT_EQ(As<IClassSubtypes>(classes_[1])->SetDefaultValue(0, BString(u"HEIGHT"), Variant(4)), S_OK);
  }

  InterfacePtr<IRowTable> CreateClass(const char16_t* name) {
    return CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID},
                                         {u"KIND", kFieldTypeSmallInteger},
                                         {u"HEIGHT", kFieldTypeInteger},
                                         {u"LABEL", kFieldTypeString, 8},
                                         {u"NOTE", kFieldTypeString, 8}}));
  }

  // A new Object of FENCES (or WALLS) bound by its class, KIND set to `kind` (unless empty).
  InterfacePtr<IRowValues> Row(bool fences = true, Variant kind = Variant()) {
    return RowOf(classes_[fences ? 0 : 1].Get(), kind);
  }
  InterfacePtr<IRowValues> RowOf(IRowTable* objectClass, Variant kind = Variant()) {
    auto row = Create<IRowValues>(CLSID_Object);
    EXPECT_EQ(dynamic_cast<ObjectClassBase*>(objectClass)->InitRowValueCells(row.Get()), S_OK);
    EXPECT_EQ(As<IRowDirectValues>(row)->SetObjectID(5), S_OK);
    if (kind.vt != VT_EMPTY) {
      EXPECT_EQ(As<IRowDirectValues>(row)->SetValueDirect(kFenceKind, kind), S_OK);
    }
    EXPECT_EQ(row->PutValue(kFenceLabel, Variant(u"old")), S_OK);
    return row;
  }

  // The class's validator: the double (subtype changes tell it too).
  dictionary_test::ClassDoubleRegistration<ValidatorDouble> validatorClass_{CLSID_ObjectClassValidator};
  std::vector<InterfacePtr<IRowTable>> classes_;
};

// The code as stored (a short integer read as a long), the class without subtype field, NULL and
// other types with the class and row named, and a row without class.
TEST_F(RowSubtypesTest, SubtypeCodeRead) {
  struct Case {
    const char* name;
    InterfacePtr<IRowValues> row;
    VARTYPE forcedType;  // written straight into the cell when not VT_EMPTY
    HRESULT result;
    LONG code;
    std::u16string message;
  };
  std::vector<Case> cases;
  cases.push_back({"short", Row(true, Variant(2)), VT_EMPTY, S_OK, 2, u""});
  cases.push_back({"no subtype field", Row(false), VT_EMPTY, S_FALSE, 0, u""});
  cases.push_back({"null", Row(true, Null()), VT_EMPTY, kSubtypeCodeNull, -1,
                   u"The value of the subtype code is NULL. [(class name: FENCES, oid: 5)]"});
  cases.push_back({"empty", Row(), VT_EMPTY, kSubtypeCodeNotInteger, -1,
                   u"The value of the subtype code is not a long or short integer. [(class name: FENCES, oid: 5)]"});
  cases.push_back({"double", Row(), VT_R8, kSubtypeCodeNotInteger, -1,
                   u"The value of the subtype code is not a long or short integer. [(class name: FENCES, oid: 5)]"});
  cases.push_back({"unbound", Create<IRowValues>(CLSID_Object), VT_EMPTY, E_INVALIDARG, -1, u""});
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.name == std::string("empty") || test.forcedType != VT_EMPTY) {
      // As an unfetched field's cell, or one holding another type.
      auto lent = Create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
      ASSERT_EQ(As<IRowSetup>(test.row)->AttachCells(lent.Get()), S_OK);
      void* cells = nullptr;
      uint32_t bytes = 0;
      ASSERT_EQ(lent->GetBuffer(&cells, &bytes), S_OK);
      VARIANT& kind = static_cast<ValueCell*>(cells)[kFenceKind].value;
      VariantClear(&kind);
      kind.vt = test.forcedType;
    }
    LONG code = 99;
    EXPECT_EQ(As<ISubtypedRow>(test.row)->GetSubtypeCode(&code), test.result);
    EXPECT_EQ(code, test.code);
    EXPECT_EQ(PendingError(), test.message);
  }
  EXPECT_EQ(As<ISubtypedRow>(Row())->GetSubtypeCode(nullptr), E_POINTER);
}

// Known codes are written into the subtype field; unknown ones, and codes other than 0 of a class
// without subtype field, are refused with nothing written.
TEST_F(RowSubtypesTest, SubtypeCodeSet) {
  struct Case {
    bool fences;
    LONG code;
    HRESULT result;
    Variant kind;  // KIND afterwards
  };
  const Variant unchanged = Short(2);
  const std::vector<Case> cases = {
      {true, 1, S_OK, Short(1)}, {true, 7, E_FAIL, unchanged},
      {false, 0, S_OK, unchanged},          {false, 5, E_FAIL, unchanged},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.fences << " " << test.code);
    auto row = Row(test.fences, Variant(2));
    EXPECT_EQ(As<ISubtypedRow>(row)->SetSubtypeCode(test.code), test.result);
    EXPECT_EQ(ValueOf(row.Get(), kFenceKind), test.kind);
    PendingError();
  }
  EXPECT_EQ(Create<ISubtypedRow>(CLSID_Object)->SetSubtypeCode(0), E_INVALIDARG);
}

// The defaults of the row's subtype are put in field order; fields without a default for it, and
// the subtype field, keep their values; a NULL subtype sets nothing.
TEST_F(RowSubtypesTest, DefaultValuesOfTheSubtype) {
  struct Case {
    const char* name;
    bool fences;
    Variant kind;
    HRESULT result;
    std::vector<Variant> after;  // KIND, HEIGHT, LABEL, NOTE
  };
  const std::vector<Case> cases = {
      {"steel", true, Variant(2), S_OK, {Short(2), Variant(7), Variant(u"steel"), Null()}},
      {"wood", true, Variant(1), S_OK, {Short(1), Variant(3), Variant(u"old"), Null()}},
      {"null", true, Null(), S_FALSE, {Null(), Null(), Variant(u"old"), Null()}},
      {"no subtype field", false, Variant(1), S_OK, {Short(1), Variant(4), Variant(u"old"), Null()}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto row = Row(test.fences, test.kind);
    EXPECT_EQ(As<ISubtypedRow>(row)->InitDefaultValues(), test.result);
    for (LONG position = kFenceKind; position <= kFenceNote; ++position)
      EXPECT_EQ(ValueOf(row.Get(), position), test.after[size_t(position - kFenceKind)]) << position;
    PendingError();
  }
  EXPECT_EQ(Create<ISubtypedRow>(CLSID_Object)->InitDefaultValues(), E_FAIL);  // no fields
}

// Validation reaches the class's validator with the row; the invalid fields never include the
// first field. A table without validation answers 0x80041652.
TEST_F(RowSubtypesTest, ValidationReachesTheClass) {
  auto gates = CreateClass(u"GATES");  // its validator is made on the first need
  auto row = RowOf(gates.Get(), Variant(2));
  auto validation = As<IRowValidation>(row);
  BString message;
  VARIANT_BOOL valid = VARIANT_FALSE;
  ASSERT_EQ(validation->Validate(&message, &valid), S_OK);
  ValidatorDouble* validator = ValidatorDouble::latest;
  ASSERT_NE(validator, nullptr);
  validator->invalidFields = {u"OBJECTID", u"LABEL", u"NOTE"};
  InterfacePtr<IFieldList> invalid;
  ASSERT_EQ(validation->GetInvalidFields(invalid.Reset()), S_OK);
  LONG count = 0;
  ASSERT_EQ(invalid->FieldCount(&count), S_OK);
  std::vector<std::u16string> names;
  for (LONG position = 0; position < count; ++position) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    ASSERT_EQ(invalid->FieldAt(position, field.Reset()), S_OK);
    ASSERT_EQ(field->Name(&name), S_OK);
    names.emplace_back(std::u16string_view(name));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"LABEL", u"NOTE"}));
  EXPECT_TRUE(InterfacePtr<IUnknown>::ConstructQuery(validator->validatedRow).EqualIdentity(row));

  validator->answer = E_ACCESSDENIED;  // the validator's answers pass through
  InterfacePtr<IRuleEnumerator> rules;
  EXPECT_EQ(validation->GetInvalidRules(rules.Reset()), E_ACCESSDENIED);
  EXPECT_EQ(validation->GetInvalidRulesByField(BString(u"LABEL"), rules.Reset()), E_ACCESSDENIED);
  EXPECT_EQ(validation->Validate(&message, &valid), E_ACCESSDENIED);
  EXPECT_EQ(validation->GetInvalidFields(invalid.Reset()), E_ACCESSDENIED);
  EXPECT_EQ(validator->calls,
            (std::vector<std::u16string>{u"Initialize", u"ValidateRow", u"ValidateField", u"ValidateField",
                                         u"ValidateField", u"ValidateField", u"InvalidRules", u"InvalidRulesByField",
                                         u"ValidateRow", u"ValidateField"}));

  auto unbound = Create<IRowValidation>(CLSID_Object);
  EXPECT_EQ(unbound->Validate(&message, &valid), kValidationNotSupported);
  EXPECT_EQ(PendingError(), u"Validation not supported on non-SQL datasets.");
  EXPECT_EQ(unbound->GetInvalidFields(invalid.Reset()), kValidationNotSupported);
  EXPECT_EQ(invalid.Get(), nullptr);
  EXPECT_EQ(unbound->GetInvalidRules(rules.Reset()), kValidationNotSupported);
  EXPECT_EQ(unbound->GetInvalidRulesByField(BString(u"LABEL"), rules.Reset()), kValidationNotSupported);
  PendingError();
}

}  // namespace
}  // namespace rows_test
