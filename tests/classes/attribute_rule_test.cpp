// The attribute rule: its values, and rows validated against the domain of a field under the row's
// subtype on a provider's class with subtypes (real file): the real CodedValueDomain, a range domain
// and a string domain made on DomainBase, every message of the string table, the missing domain and
// field, and the validity answered when the message output is null.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "classes/attribute_rule.h"
#include "classes/domain_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "../dictionary/class_double_registration.h"
#include "typed_value.h"
#include "validator_double.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;

// VT_NULL is a database null, which is distinct from an empty variant.
Variant Null() { return Typed(VT_NULL, 0); }

// A range (kind 1) or string (kind 3) domain on the library's DomainBase: a range takes numbers
// between its bounds (compared as doubles), never NULL; a string domain takes everything.
class TestDomain final : public ComObjectOn<DomainBase, IRangeDomain, IStringDomain> {
 public:
  // The kind decides both what MemberOf accepts and which of the two domain interfaces the object
  // admits to having.
  TestDomain(LONG kind, LONG fieldType) : ComObjectOn(nullptr), kind_(kind), fieldType_(fieldType) {}

  HRESULT FieldType(LONG* type) override { return HandOutValue(fieldType_, type); }
  HRESULT SetFieldType(LONG type) override { return fieldType_ = type, S_OK; }
  HRESULT DomainType(LONG* type) override { return HandOutValue(kind_, type); }
  // A string domain answers TRUE at once. A range domain starts from FALSE and turns TRUE only if
  // the value and both bounds convert to doubles and the value lies between them, bounds included.
  // With bounds 1 and 10, 5 is a member and 12 is not.
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override {
    *member = kind_ == 3 ? VARIANT_TRUE : VARIANT_FALSE;
    Variant number, low, high;
    // VariantChangeType fails for VT_NULL and for text that is no number, which leaves FALSE
    // standing. A date does convert, so 20000 as VT_DATE is compared as 20000.0 and falls outside
    // 1 to 10.
    if (kind_ == 1 && SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8)) &&
        SUCCEEDED(VariantChangeType(&low, &min_, 0, VT_R8)) && SUCCEEDED(VariantChangeType(&high, &max_, 0, VT_R8)))
      *member = low.dblVal <= number.dblVal && number.dblVal <= high.dblVal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT CopyTo(IAttributeDomain* target) override { return ReturnNotImplemented(target); }
  HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) override {
    return ReturnNotImplemented(other, equal);
  }
  // VariantCopy clears its target first, so the caller must pass an initialised VARIANT.
  HRESULT MinValue(VARIANT* value) override { return VariantCopy(value, &min_); }
  // The argument still belongs to the caller. VariantCopy duplicates a string value, so a bound
  // such as "low" outlives the call.
  HRESULT SetMinValue(VARIANT value) override { return VariantCopy(&min_, &value); }
  HRESULT MaxValue(VARIANT* value) override { return VariantCopy(value, &max_); }
  HRESULT SetMaxValue(VARIANT value) override { return VariantCopy(&max_, &value); }
  HRESULT Format(BSTR* format) override { return HandOutText(u"", format); }
  HRESULT SetFormat(BSTR) override { return S_OK; }

 protected:
  // The class derives from both interfaces, so without this a string domain would also answer
  // IRangeDomain, and code that tells domains apart by interface would mistake one for the other.
  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == IID_IRangeDomain && kind_ != 1) || (iid == IID_IStringDomain && kind_ != 3)) return nullptr;
    return ComObjectOn::FindInterface(iid);
  }

 private:
  LONG kind_;
  LONG fieldType_;
  Variant min_, max_;
};

// A row of a class with a subtype: its class, its subtype code and one value (at any position; the
// position asked is kept).
class RowDouble final : public ComObject<IObjectRow, Via<IStoredRow, IObjectRow>, Via<IRowValues, IObjectRow>,
                                         ISubtypedRow> {
 public:
  // With `subtyped` false the row denies having ISubtypedRow, although the class implements it.
  RowDouble(IRowTable* table, LONG subtype, const VARIANT& value, bool subtyped = true)
      : ComObjectOn(nullptr), table_(table), subtype_(subtype), value_(value), subtyped_(subtyped) {}
  // Stays -1 until GetValue is called, so a test can tell a value that was never read from one
  // read at position 0.
  LONG asked = -1;

  HRESULT GetValue(LONG position, VARIANT* value) override {
    asked = position;
    return VariantCopy(value, &value_);
  }
  HRESULT PutValue(LONG position, VARIANT value) override { return ReturnNotImplemented(position, value); }
  HRESULT Fields(IFieldList** fields) override { return ReturnNotImplemented(fields); }
  HRESULT HasOID(VARIANT_BOOL* has) override { return ReturnNotImplemented(has); }
  HRESULT OID(LONG* oid) override { return ReturnNotImplemented(oid); }
  HRESULT Table(IRowTable** table) override { return ReturnNotImplemented(table); }
  HRESULT Store() override { return ReturnNotImplemented(); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  // The row has no schema of its own: it queries the real table it was given, so fields, subtypes
  // and domains come from the database file. QueryInterface adds the reference the caller then
  // owns.
  HRESULT Class(IObjectClassSchema** objectClass) override {
    return table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
  }
  HRESULT GetSubtypeCode(LONG* code) override { return HandOutValue(subtype_, code); }
  HRESULT SetSubtypeCode(LONG code) override { return ReturnNotImplemented(code); }
  HRESULT InitDefaultValues() override { return ReturnNotImplemented(); }

 protected:
  // Returning null makes a query for ISubtypedRow fail, which RefusalsAndFailures needs for its
  // E_NOINTERFACE case. Every other interface is looked up as usual.
  void* FindInterface(REFIID iid) noexcept override {
    return iid == IID_ISubtypedRow && !subtyped_ ? nullptr : ComObjectOn::FindInterface(iid);
  }

 private:
  InterfacePtr<IRowTable> table_;
  LONG subtype_;
  Variant value_;
  bool subtyped_;
};

// Checks the defaults first, then that null outputs are refused, then that each setter is read
// back by its getter. The order matters, as the setters would overwrite the defaults.
TEST(AttributeRuleTest, ValuesOfANewRuleAndTheirSetters) {
  InterfacePtr<IAttributeRuleSettings> rule;
  ASSERT_EQ(rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto common = As<IValidationRule>(rule);
  LONG number = 0;
  EXPECT_EQ(common->RuleType(&number), S_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(common->Category(&number), S_OK);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(common->ID(&number), S_OK);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(rule->SubtypeCode(&number), S_OK);
  EXPECT_EQ(number, -1);
  BSTR text = nullptr;
  EXPECT_EQ(rule->DomainName(&text), S_OK);
  EXPECT_EQ(Take(text), u"");
  // All seven calls are made while the list is built, before the loop body first runs.
  for (HRESULT hr : {common->Category(nullptr), common->ID(nullptr), common->RuleType(nullptr),
                     common->HelpString(nullptr), rule->DomainName(nullptr), rule->FieldName(nullptr),
                     rule->SubtypeCode(nullptr)})
    EXPECT_EQ(hr, E_POINTER);

  // The three numbers differ from each other and from the default -1, so a getter that returned
  // another field's value, or wrote nothing, would be noticed below.
  EXPECT_EQ(common->SetCategory(4), S_OK);
  EXPECT_EQ(common->SetID(12), S_OK);
  EXPECT_EQ(common->SetHelpString(BString(u"help")), S_OK);
  EXPECT_EQ(rule->SetDomainName(BString(u"Widths")), S_OK);
  EXPECT_EQ(rule->SetFieldName(BString(u"WIDE")), S_OK);
  EXPECT_EQ(rule->SetSubtypeCode(3), S_OK);
  // The comma makes the getter run first and then yields what it wrote; its HRESULT is dropped.
  EXPECT_EQ((rule->Category(&number), number), 4);
  EXPECT_EQ((rule->ID(&number), number), 12);
  EXPECT_EQ((rule->SubtypeCode(&number), number), 3);
  EXPECT_EQ((rule->HelpString(&text), Take(text)), u"help");
  EXPECT_EQ((rule->DomainName(&text), Take(text)), u"Widths");
  EXPECT_EQ((rule->FieldName(&text), Take(text)), u"WIDE");
  // A null name is accepted and reads back as an empty text, so it clears the WIDE set above.
  EXPECT_EQ(rule->SetFieldName(nullptr), S_OK);
  EXPECT_EQ((rule->FieldName(&text), Take(text)), u"");
}

// The expected texts match a number written with six decimals, padded to eleven columns, then
// stripped of trailing zeros. 2.5 is 8 characters as 2.500000, so it gets 3 spaces and ends as "
// 2.5". 40 gets 2 spaces and loses its point as well. 123456.75 is already wider than eleven and
// gets none, and 10000000 keeps its zeros because they stand before the point.
TEST(AttributeRuleTest, NumberTextKeepsElevenColumnsWithoutTrailingZeros) {
  const struct {
    double value;
    const char16_t* text;
  } cases[] = {{2.5, u"   2.5"},       {40, u"  40"},           {0.125, u"   0.125"}, {0.1, u"   0.1"},
               {-3, u"  -3"},          {1234.5, u"1234.5"},     {0, u"   0"},       {123456.75, u"123456.75"},
               {1e7, u"10000000"},     {-0.000001, u"  -0.000001"}};
  for (const auto& c : cases) EXPECT_EQ(RuleNumberText(c.value).View(), std::u16string_view(c.text)) << c.value;
}

// A class POLES with subtypes 1 and 2 (field KIND) whose field WIDE has the coded-value domain Widths
// (1, 2, 3) in subtype 1 and the range domain Span (1 to 10) in subtype 2, and whose field LABEL has
// the string domain Free in subtype 1 and none in subtype 2.
class AttributeRuleValidationTest : public sqlite_test::SqliteTest {
 protected:
  // The returned text is dropped; the call is made for its effect on the pending error, so that
  // one left by a test does not reach the next.
  ~AttributeRuleValidationTest() override { PendingError(); }

  // Builds the class, then its subtypes, then the domains, and only then ties domains to fields,
  // since SetDomain needs both the subtype code and the domain. A failed ASSERT leaves SetUp, and
  // the test body is then not run.
  void SetUp() override {
    SqliteTest::SetUp();
    table = CreateTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"KIND", kFieldTypeSmallInteger},
                                              {u"WIDE", kFieldTypeInteger},
                                              {u"LABEL", kFieldTypeString, 8}}));
    auto subtypes = As<IClassSubtypes>(table.Get());
    ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Wood")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Steel")), S_OK);

    InterfacePtr<IAttributeDomain> widths;
    ASSERT_EQ(widths.CreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    widths->SetName(BString(u"Widths"));
    widths->SetFieldType(kFieldTypeInteger);
    for (LONG code : {1, 2, 3}) As<ICodedValueSet>(widths)->AddCode(Variant(int32_t{code}), BString(u"w"));
    // Kept in a member as well, so that a test can change the bounds after the domain has been
    // assigned. Attach takes over the new object's reference without adding one.
    span.Attach(new TestDomain(1, kFieldTypeInteger));
    span->SetName(BString(u"Span"));
    span->SetMinValue(Variant(1.0));
    span->SetMaxValue(Variant(10.0));
    InterfacePtr<IAttributeDomain> free;
    free.Attach(new TestDomain(3, kFieldTypeString));
    free->SetName(BString(u"Free"));
    // The cast gives the three elements one common type, which a braced list in a range-for
    // requires.
    for (IAttributeDomain* domain : {widths.Get(), static_cast<IAttributeDomain*>(span.Get()), free.Get()}) {
      LONG id = -1;
      // The streamed part is evaluated only when the assertion fails, so PendingError is not
      // called on success.
      ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain, &id), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(subtypes->SetDomain(1, BString(u"WIDE"), widths.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(subtypes->SetDomain(2, BString(u"WIDE"), span.Get()), S_OK) << Utf16ToUtf8(PendingError());
    // LABEL gets no domain in subtype 2; the tests that expect kDefaultDomainNotFound depend on
    // that gap.
    ASSERT_EQ(subtypes->SetDomain(1, BString(u"LABEL"), free.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IAttributeRuleSettings> Rule(const char16_t* field) {
    InterfacePtr<IAttributeRuleSettings> rule;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    rule->SetFieldName(BString(field));
    return rule;
  }
  InterfacePtr<RowDouble> Row(LONG subtype, const VARIANT& value, bool subtyped = true) {
    InterfacePtr<RowDouble> row;
    row.Attach(new RowDouble(table.Get(), subtype, value, subtyped));
    return row;
  }

  struct Outcome {
    HRESULT hr;
    VARIANT_BOOL valid;
    std::u16string message;  // "<untouched>" when not written
  };
  // Runs one check with a fresh rule and a fresh row, so nothing carries over between calls. The
  // message starts null, which keeps "not written" apart from "written but empty": a null gives
  // "<untouched>", an allocated empty text gives "".
  Outcome Validate(const char16_t* field, LONG subtype, const VARIANT& value) {
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    const HRESULT hr = Rule(field)->Validate(Row(subtype, value).Get(), &message, &valid);
    return {hr, valid, message ? Take(message) : u"<untouched>"};
  }

  // As a member, it is in place before SetUp creates the table and, being declared first, is
  // destroyed after the table and the domain. While it lives, the validator's class ID yields the
  // double.
  dictionary_test::ClassDoubleRegistration<ValidatorDouble> validatorClass{CLSID_ObjectClassValidator};
  InterfacePtr<IRowTable> table;
  InterfacePtr<TestDomain> span;
};

// The wording depends on the kind of domain and on the variant type of the value. Integers are
// written bare, while floating-point values, and the bounds beside them, use the padded number
// text: 10.5 against Span gives "  10.5", "   1" and "  10". A null passes Widths but is refused
// by Span, and a date against Widths yields a message that is written but empty.
TEST_F(AttributeRuleValidationTest, ValuesCheckedAgainstTheDomainOfTheirSubtype) {
  const std::u16string untouched = u"<untouched>";
  const struct {
    const char16_t* field;
    LONG subtype;
    Variant value;
    HRESULT hr;
    std::u16string message;
  } cases[] = {
      // The coded-value domain Widths.
      {u"WIDE", 1, Typed(VT_I4, 2), S_OK, untouched},
      {u"WIDE", 1, Null(), S_OK, untouched},
      {u"WIDE", 1, Typed(VT_I4, 7), S_FALSE, u"Field WIDE attribute value 7 is not member of coded value domain."},
      {u"WIDE", 1, Typed(VT_I2, -4), S_FALSE, u"Field WIDE attribute value -4 is not member of coded value domain."},
      {u"WIDE", 1, Typed(VT_R8, 7.25), S_FALSE,
       u"Field WIDE attribute value    7.25 is not member of coded value domain."},
      {u"WIDE", 1, Typed(VT_R4, 40), S_FALSE, u"Field WIDE attribute value   40 is not member of coded value domain."},
      {u"WIDE", 1, Variant(u"nine"), S_FALSE, u"Field WIDE attribute value nine is not member of coded value domain."},
      {u"WIDE", 1, Typed(VT_DATE, 1000.5), S_FALSE, u""},
      // The range domain Span.
      {u"WIDE", 2, Typed(VT_I4, 5), S_OK, untouched},
      {u"WIDE", 2, Typed(VT_I4, 12), S_FALSE, u"Field WIDE attribute value 12 is not within range of 1 and 10."},
      {u"WIDE", 2, Typed(VT_I2, 0), S_FALSE, u"Field WIDE attribute value 0 is not within range of 1 and 10."},
      {u"WIDE", 2, Typed(VT_R8, 0.1), S_FALSE,
       u"Field WIDE attribute value    0.1 is not within range of    1 and   10."},
      {u"WIDE", 2, Typed(VT_R4, 10.5), S_FALSE,
       u"Field WIDE attribute value   10.5 is not within range of    1 and   10."},
      {u"WIDE", 2, Null(), S_FALSE, u"Field WIDE required value not specified."},
      {u"WIDE", 2, Typed(VT_DATE, 20000), S_FALSE, u"Field WIDE date value not within range."},
      {u"WIDE", 2, Variant(u"x"), S_FALSE, u"Field WIDE value type not supported."},
      // The string domain Free takes any value.
      {u"LABEL", 1, Variant(u"anything"), S_OK, untouched},
      {u"LABEL", 1, Null(), S_OK, untouched},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Validate(c.field, c.subtype, c.value);
    const std::string label = Utf16ToUtf8(c.message) + " / subtype " + std::to_string(c.subtype);
    EXPECT_EQ(outcome.hr, c.hr) << label;
    // No case here ends in a failure code, so the validity is TRUE exactly when the answer is
    // S_OK.
    EXPECT_EQ(outcome.valid, c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE) << label;
    EXPECT_EQ(outcome.message, c.message) << label;
  }
}

TEST_F(AttributeRuleValidationTest, TheValueIsReadAtTheFieldsPosition) {
  auto row = Row(2, Typed(VT_I4, 5));
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_EQ(Rule(u"WIDE")->Validate(row.Get(), nullptr, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  // The fields are OBJECTID, KIND, WIDE and LABEL, so WIDE is at position 2 counting from 0.
  EXPECT_EQ(row->asked, 2);
}

// With "low" as its minimum, the range cannot be compared, so MemberOf answers FALSE even though
// the value is a number. The rule still answers S_FALSE, but it has no bounds to put in a message.
TEST_F(AttributeRuleValidationTest, RangeBoundsThatDoNotConvertLeaveTheMessageUnwritten) {
  // Changes the domain object already assigned in SetUp; the test relies on the rule meeting this
  // same object.
  span->SetMinValue(Variant(u"low"));
  EXPECT_EQ(Validate(u"WIDE", 2, Typed(VT_I4, 12)).message, u"<untouched>");
  const Outcome outcome = Validate(u"WIDE", 2, Typed(VT_I4, 12));
  EXPECT_EQ(outcome.hr, S_FALSE);
  EXPECT_EQ(outcome.valid, VARIANT_FALSE);
}

// 12 is refused in both subtypes, being neither one of the codes 1, 2 and 3 nor within 1 to 10, so
// the coded-value and the range branch both run without a message output.
TEST_F(AttributeRuleValidationTest, ANullMessageOutputIsNotWrittenAndTheValidityStillAnswered) {
  for (LONG subtype : {1, 2}) {
    // Starts as the opposite of the expected answer, so the check below shows that it was written.
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(Rule(u"WIDE")->Validate(Row(subtype, Typed(VT_I4, 12)).Get(), nullptr, &valid), S_FALSE) << subtype;
    EXPECT_EQ(valid, VARIANT_FALSE) << subtype;
  }
}

// One rule over rows in turn: the field and domain it keeps follow the row's subtype and its own
// field name, with or without a message asked.
TEST_F(AttributeRuleValidationTest, OneRuleFollowsSubtypeAndFieldFromRowToRow) {
  const struct {
    const char16_t* field;  // set on the rule before the row when not null
    LONG subtype;
    LONG value;
    HRESULT hr;
  } steps[] = {
      {u"WIDE", 1, 2, S_OK},     // Widths takes 2
      {nullptr, 2, 5, S_OK},     // Span takes 5, Widths would not
      {nullptr, 2, 12, S_FALSE},
      {nullptr, 1, 7, S_FALSE},  // Widths again (Span would take 7)
      {nullptr, 1, 3, S_OK},
      {u"LABEL", 1, 7, S_OK},    // Free takes anything
      {nullptr, 2, 7, kDefaultDomainNotFound},
      {u"WIDE", 2, 12, S_FALSE},
  };
  for (const bool withMessage : {false, true}) {
    // Made once per pass and not once per step: what the rule keeps from one row has to be in
    // place when the next arrives. The second pass starts with a new rule, so both passes see the
    // same sequence.
    auto rule = Rule(u"WIDE");
    for (const auto& step : steps) {
      if (step.field) {
        ASSERT_EQ(rule->SetFieldName(BString(step.field)), S_OK);
      }
      BSTR message = nullptr;
      VARIANT_BOOL valid = VARIANT_FALSE;
      const std::string label = Utf16ToUtf8(step.field ? step.field : u"-") + " subtype " +
                                std::to_string(step.subtype) + " value " + std::to_string(step.value);
      EXPECT_EQ(rule->Validate(Row(step.subtype, Typed(VT_I4, step.value)).Get(), withMessage ? &message : nullptr,
                               &valid),
                step.hr)
          << label;
      // The validity is FALSE only for S_FALSE. A failure such as kDefaultDomainNotFound leaves it
      // TRUE, so a caller has to look at the answer before the validity.
      EXPECT_EQ(valid, step.hr == S_OK || FAILED(step.hr) ? VARIANT_TRUE : VARIANT_FALSE) << label;
      // A message is expected only for a refused value and only when one was asked for; a failure
      // code leaves it null.
      EXPECT_EQ(message != nullptr, withMessage && step.hr == S_FALSE) << label;
      SysFreeString(message);
    }
    // The step without a domain reports an error, which is taken up here so that it does not stay
    // pending into the next pass.
    PendingError();
  }
}

// One message variable serves all the calls and is checked once at the end, so none of these
// failures may write a message.
TEST_F(AttributeRuleValidationTest, RefusalsAndFailures) {
  BSTR message = nullptr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  auto row = Row(1, Typed(VT_I4, 2));
  EXPECT_EQ(Rule(u"WIDE")->Validate(row.Get(), &message, nullptr), E_POINTER);
  EXPECT_EQ(Rule(u"WIDE")->Validate(nullptr, &message, &valid), E_POINTER);
  // FALSE went in, so the rule sets the validity to TRUE before it refuses the null row.
  EXPECT_EQ(valid, VARIANT_TRUE);

  // A field the class lacks: E_FAIL, the validity left TRUE, nothing reported.
  valid = VARIANT_FALSE;
  EXPECT_EQ(Rule(u"NOSUCH")->Validate(row.Get(), &message, &valid), E_FAIL);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_EQ(PendingError(), u"");

  // No domain for LABEL in subtype 2.
  EXPECT_EQ(Rule(u"LABEL")->Validate(Row(2, Variant(u"x")).Get(), &message, &valid), kDefaultDomainNotFound);
  EXPECT_EQ(PendingError(), u"The default domain was not found - possible system table integrity problem.");
  EXPECT_EQ(valid, VARIANT_TRUE);

  // A row without a subtype.
  EXPECT_EQ(Rule(u"WIDE")->Validate(Row(1, Typed(VT_I4, 2), false).Get(), &message, &valid), E_NOINTERFACE);
  EXPECT_EQ(message, nullptr);
}

}  // namespace
}  // namespace classes_test
