// The validation entry points of object classes: every entry of IClassValidation and
// IClassRowValidation forwarded to one validator made by class ID on first need (a double registered
// under the validator's class ID) and initialised once with the class; the entries of a class keeping
// no dictionary records answered without a validator; AddRule's owner check failing closed; and the
// attribute rules derived from the fields' default domains.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classes/field_default_record.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "interfaces/selections.h"
#include "test_object_class.h"
#include "test_support/sqlite_fixture.h"
#include "validator_double.h"
#include "wendle/object_set.h"
#include "../dictionary/class_double_registration.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;

constexpr HRESULT kValidatorAnswer = HRESULT(0x800407A1);

// A class over a plain table that keeps field-default records as the loading step would.
class DefaultsClass : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  void AddFieldDefault(const char16_t* field, const char16_t* domain) {
    auto* record = new FieldDefaultRecord;
    record->fieldName = field;
    record->domainName = domain;
    record->hasDefault = true;
    fieldDefaultRecords.Add(record);
  }
};

class ObjectClassValidationTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    ValidatorDouble::initializeAnswer = S_OK;
    table_ = CreateTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeSmallInteger}}));
    ASSERT_TRUE(table_);
  }
  void TearDown() override {
    ValidatorDouble::initializeAnswer = S_OK;
    SqliteTest::TearDown();
  }

  // A class of the test over the provider's table, held by the test.
  template <class Class = TestObjectClass>
  InterfacePtr<IDataset> NewClass(const char16_t* name, bool keepsRecords = true) {
    InterfacePtr<IDataset> held;
    auto* made = TestObjectClass::Make<Class>(table_.Get(), workspace_.Get(), name, false);
    made->keepsRecords = keepsRecords;
    held.Attach(static_cast<IDataset*>(made));
    return held;
  }
  static TestObjectClass& Of(const InterfacePtr<IDataset>& held) { return static_cast<TestObjectClass&>(*held.Get()); }

  dictionary_test::ClassDoubleRegistration<ValidatorDouble> validatorClass_{CLSID_ObjectClassValidator};
  InterfacePtr<IRowTable> table_;
};

// Every entry reaches the same slot of one validator, made and initialised (with the class and its
// ID) on the first entry, and answers what the validator answered.
TEST_F(ObjectClassValidationTest, EntriesForwardToOneValidatorInitialisedOnce) {
  auto rules = As<IClassValidation>(table_);
  auto rows = As<IClassRowValidation>(table_);
  ASSERT_TRUE(rules && rows);
  EXPECT_EQ(ValidatorDouble::latest, nullptr) << "made on first need only";

  InterfacePtr<IRuleEnumerator> found;
  ASSERT_EQ(rules->Rules(found.Reset()), S_OK);
  ValidatorDouble* validator = ValidatorDouble::latest;
  ASSERT_NE(validator, nullptr);
  LONG classId = -1;
  ASSERT_EQ(As<IObjectClassSchema>(table_)->ObjectClassID(&classId), S_OK);
  EXPECT_EQ(validator->initializedId, classId);
  EXPECT_EQ(validator->initializedClass, As<IRowTable>(table_).Get());
  EXPECT_EQ(validator->initializedWorkspace, workspace_.Get());
  validator->answer = kValidatorAnswer;

  auto rule = Create<IAttributeRuleSettings>(CLSID_AttributeRule);
  InterfacePtr<IObjectIdSelection> invalid;
  InterfacePtr<IObjectSet> invalidSet;
  BSTR message = nullptr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  const struct {
    const char16_t* entry;
    std::function<HRESULT()> call;
    HRESULT answer;
  } cases[] = {
      {u"RulesByField", [&] { return rules->RulesByField(BString(u"KIND"), found.Reset()); }, S_OK},
      {u"RulesBySubtype", [&] { return rules->RulesBySubtype(1, found.Reset()); }, S_OK},
      {u"AddRule", [&] { return rules->AddRule(rule.Get()); }, S_OK},
      {u"DeleteRule", [&] { return rules->DeleteRule(rule.Get()); }, S_OK},
      {u"ValidateSearch", [&] { return rules->ValidateSearch(nullptr, nullptr, invalid.Reset()); }, kValidatorAnswer},
      {u"ValidateSelection", [&] { return rules->ValidateSelection(nullptr, nullptr, invalid.Reset()); },
       kValidatorAnswer},
      {u"ValidateSet",
       [&] { return rules->ValidateSet(Create<IObjectSet>(CLSID_ObjectSet).Get(), invalidSet.Reset()); },
       kValidatorAnswer},
      {u"AlterRule", [&] { return rules->AlterRule(rule.Get()); }, kValidatorAnswer},
      {u"PutFieldRule", [&] { return rows->PutFieldRule(rule.Get()); }, S_OK},
      {u"RemoveFieldRule", [&] { return rows->RemoveFieldRule(BString(u"KIND")); }, S_OK},
      {u"ReservedCheck", [&] { return rows->ReservedCheck(Variant(), Variant(), Variant(), &valid); }, E_NOTIMPL},
      {u"DeleteSubtypeRules", [&] { return rows->DeleteSubtypeRules(3); }, S_OK},
      {u"InvalidRules", [&] { return rows->InvalidRules(nullptr, found.Reset()); }, kValidatorAnswer},
      {u"InvalidRulesByField", [&] { return rows->InvalidRulesByField(nullptr, BString(u"KIND"), found.Reset()); },
       kValidatorAnswer},
      {u"ValidateRow", [&] { return rows->ValidateRow(nullptr, &message, &valid); }, kValidatorAnswer},
      {u"ValidateField", [&] { return rows->ValidateField(nullptr, BString(u"KIND"), &message, &valid); },
       kValidatorAnswer},
      {u"Initialize", [&] { return rows->Initialize(workspace_.Get(), nullptr, 99); }, S_OK},
  };
  std::vector<std::u16string> expected{u"Initialize", u"Rules"};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.entry));
    EXPECT_EQ(c.call(), c.answer);
    expected.push_back(c.entry);
    EXPECT_EQ(ValidatorDouble::latest, validator) << "one validator";
  }
  EXPECT_EQ(validator->calls, expected);
  EXPECT_EQ(validator->initializedId, 99) << "the caller's initialisation reaches the held validator";

  // The outputs the class clears or checks itself.
  EXPECT_EQ(rows->ValidateRow(nullptr, &message, nullptr), E_POINTER);
  EXPECT_EQ(validator->calls.back(), u"Initialize") << "refused before forwarding";
}

// A class that keeps no dictionary records answers neither interface; reached directly, its
// validating entries give null and S_OK without a validator, and a set that cannot be reset is E_FAIL.
TEST_F(ObjectClassValidationTest, ClassWithoutRecordsValidatesNothing) {
  auto held = NewClass(u"POLES", false);
  EXPECT_FALSE(InterfacePtr<IClassValidation>::ConstructQuery(held.Get()));
  EXPECT_FALSE(InterfacePtr<IClassRowValidation>::ConstructQuery(held.Get()));
  ObjectClassBase& base = Of(held);
  // Outputs holding garbage are cleared.
  auto* invalid = reinterpret_cast<IObjectIdSelection*>(uintptr_t{0x10});
  EXPECT_EQ(base.ValidateSearch(nullptr, nullptr, &invalid), S_OK);
  EXPECT_EQ(invalid, nullptr);
  invalid = reinterpret_cast<IObjectIdSelection*>(uintptr_t{0x10});
  EXPECT_EQ(base.ValidateSelection(nullptr, nullptr, &invalid), S_OK);
  EXPECT_EQ(invalid, nullptr);
  IObjectSet* invalidSet = reinterpret_cast<IObjectSet*>(uintptr_t{0x10});
  EXPECT_EQ(base.ValidateSet(Create<IObjectSet>(CLSID_ObjectSet).Get(), &invalidSet), S_OK);
  EXPECT_EQ(invalidSet, nullptr);
  EXPECT_EQ(base.ValidateSet(nullptr, &invalidSet), E_FAIL);
  EXPECT_EQ(ValidatorDouble::latest, nullptr) << "no validator made";
}

// ValidateSet walks the set from its start whatever the caller's walk left.
TEST_F(ObjectClassValidationTest, ValidateSetResetsTheSet) {
  auto held = NewClass(u"POLES");
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  auto first = Create<IObjectSet>(CLSID_ObjectSet);
  auto second = Create<IObjectSet>(CLSID_ObjectSet);
  objects->Add(first.Get());
  objects->Add(second.Get());
  InterfacePtr<IUnknown> walked;
  objects->Next(walked.Reset());
  InterfacePtr<IObjectSet> invalid;
  ASSERT_EQ(Of(held).ValidateSet(objects.Get(), invalid.Reset()), S_OK);
  ASSERT_NE(ValidatorDouble::latest, nullptr);
  EXPECT_EQ(ValidatorDouble::latest->firstMember, As<IUnknown>(first).Get());
}

// AddRule asks whether the connected user owns the class first: another owner is kNotOwner
// (reported against IClassValidation) and a check that fails is answered, neither reaching the
// validator; a SQLite class without an owner passes.
TEST_F(ObjectClassValidationTest, AddRuleNeedsTheOwnerAndFailsClosed) {
  const struct {
    const char16_t* name;
    HRESULT workspaceFailure;
    HRESULT answer;
  } cases[] = {
      {u"POLES", S_OK, S_OK},
      {u"planner.POLES", S_OK, kNotOwner},
      {u"a.b.c.POLES", S_OK, E_INVALIDARG},  // the name cannot be split: the check fails
      {u"POLES", E_ACCESSDENIED, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    auto held = NewClass(c.name);
    InterfacePtr<IRuleEnumerator> all;
    ASSERT_EQ(Of(held).Rules(all.Reset()), S_OK);
    ValidatorDouble* validator = ValidatorDouble::latest;
    Of(held).workspaceFailure = c.workspaceFailure;
    PendingError();
    EXPECT_EQ(Of(held).AddRule(Create<IAttributeRuleSettings>(CLSID_AttributeRule).Get()), c.answer);
    EXPECT_EQ(validator->RuleCount(), c.answer == S_OK ? 1 : 0);
    if (c.answer == kNotOwner) {
      EXPECT_EQ(PendingError(), u"Must be the owner to perform this operation.");
    }
  }
}

// A validator whose initialisation fails is kept: the failure is answered once, later entries go to
// it without initialising it again. Initialize itself makes a validator without the class's own
// initialisation. ReservedCheck makes none.
TEST_F(ObjectClassValidationTest, ValidatorKeptAfterFailedInitialisation) {
  auto held = NewClass(u"POLES");
  ObjectClassBase& base = Of(held);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(base.ReservedCheck(Variant(), Variant(), Variant(), &result), E_NOTIMPL);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(ValidatorDouble::latest, nullptr);

  ValidatorDouble::initializeAnswer = E_ACCESSDENIED;
  InterfacePtr<IRuleEnumerator> all;
  EXPECT_EQ(base.Rules(all.Reset()), E_ACCESSDENIED);
  ValidatorDouble* validator = ValidatorDouble::latest;
  ASSERT_NE(validator, nullptr);
  EXPECT_EQ(base.Rules(all.Reset()), S_OK);
  EXPECT_EQ(validator->calls, (std::vector<std::u16string>{u"Initialize", u"Rules"}));

  auto other = NewClass(u"POLES");
  ValidatorDouble::initializeAnswer = S_OK;
  EXPECT_EQ(Of(other).Initialize(nullptr, nullptr, 42), S_OK);
  ASSERT_NE(ValidatorDouble::latest, validator);
  EXPECT_EQ(ValidatorDouble::latest->calls, std::vector<std::u16string>{u"Initialize"});
  EXPECT_EQ(ValidatorDouble::latest->initializedId, 42);
  EXPECT_EQ(ValidatorDouble::latest->initializedClass, nullptr);
}

// The fields' default domains give one attribute rule each (subtype 0, rule ID -1), in field order; a
// default without a domain gives none; no defaults give an empty enumerator.
TEST_F(ObjectClassValidationTest, DefaultDomainRulesComeFromTheFieldDefaults) {
  const auto Collect = [](IClassRowValidation* rows) {
    std::vector<std::u16string> found;
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(rows->DefaultDomainRules(rules.Reset()), S_OK);
    EXPECT_TRUE(rules);
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK && rule) {
      const RuleSettings made = SettingsOf(rule.Get());
      found.push_back(made.field + u":" + made.domain + u":" + std::u16string(1, char16_t(u'0' + made.subtype)) +
                      (made.id == -1 ? u":-1" : u":?"));
    }
    return found;
  };
  auto plain = NewClass(u"POLES");
  EXPECT_EQ(Collect(As<IClassRowValidation>(plain).Get()), std::vector<std::u16string>{});
  auto held = NewClass<DefaultsClass>(u"POLES");
  auto& defaults = static_cast<DefaultsClass&>(Of(held));
  defaults.AddFieldDefault(u"KIND", u"Kinds");
  defaults.AddFieldDefault(u"HEIGHT", u"");
  defaults.AddFieldDefault(u"LABEL", u"Labels");
  EXPECT_EQ(Collect(As<IClassRowValidation>(held).Get()),
            (std::vector<std::u16string>{u"KIND:Kinds:0:-1", u"LABEL:Labels:0:-1"}));
  EXPECT_EQ(ValidatorDouble::latest, nullptr) << "the class's own answer";
  EXPECT_EQ(defaults.DefaultDomainRules(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
