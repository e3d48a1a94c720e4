// The spatial rule and the rule base: a new spatial rule's values, its parameters stored and handed
// out (values as copies), the unimplemented operation; a class built on RuleBase answering
// IValidationRule with the rule type it was made with.
#include <gtest/gtest.h>

#include "classes/rule_base.h"
#include "com/class_ids.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

// A fresh rule is read in full first. Then all five parameters are set before any is read back, so
// a setter that wrote into a neighbour's field would show.
TEST(SpatialRuleTest, ANewRuleAndItsParameters) {
  auto rule = sqlite_test::Create<ISpatialRule>(CLSID_SpatialRule);
  ASSERT_TRUE(rule);
  // Asking for the base rule interface must give the very pointer already held, not a second
  // interface part of the object.
  EXPECT_EQ(static_cast<void*>(As<IValidationRule>(rule).Get()), static_cast<void*>(rule.Get()));
  LONG value = 0;
  double real = 0;
  Variant first, second;
  // The comma operator runs the getter first and then yields the variable it filled, so one line
  // checks the value; the HRESULT is dropped.
  EXPECT_EQ((rule->RuleType(&value), value), kRuleTypeAttribute);
  EXPECT_EQ((rule->Category(&value), value), -1);
  EXPECT_EQ((rule->ID(&value), value), -1);
  EXPECT_EQ((rule->FirstIntegerParameter(&value), value), -1);
  EXPECT_EQ((rule->SecondIntegerParameter(&value), value), -1);
  EXPECT_EQ((rule->RealParameter(&real), real), -1.0);
  EXPECT_EQ(rule->FirstValueParameter(&first), S_OK);
  EXPECT_EQ(rule->SecondValueParameter(&second), S_OK);
  EXPECT_EQ(first.vt, VT_EMPTY);
  EXPECT_EQ(second.vt, VT_EMPTY);
  BSTR text = nullptr;
  EXPECT_EQ((rule->HelpString(&text), Take(text)), u"");

  // Each parameter keeps its own value; the values come back as new copies.
  EXPECT_EQ(rule->SetRealParameter(2.5), S_OK);
  EXPECT_EQ(rule->SetFirstIntegerParameter(7), S_OK);
  EXPECT_EQ(rule->SetSecondIntegerParameter(-9), S_OK);
  Variant text1(u"near"), number(int32_t(42));
  EXPECT_EQ(rule->SetFirstValueParameter(text1), S_OK);
  EXPECT_EQ(rule->SetSecondValueParameter(number), S_OK);
  EXPECT_EQ((rule->RealParameter(&real), real), 2.5);
  EXPECT_EQ((rule->FirstIntegerParameter(&value), value), 7);
  EXPECT_EQ((rule->SecondIntegerParameter(&value), value), -9);
  // Both are emptied before they are filled again, so the types checked below are the ones these
  // reads write.
  first.Clear();
  second.Clear();
  ASSERT_EQ(rule->FirstValueParameter(&first), S_OK);
  ASSERT_EQ(rule->SecondValueParameter(&second), S_OK);
  ASSERT_EQ(first.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(first.bstrVal), u"near");
  // A BSTR belongs to the VARIANT that holds it. With a shared pointer, two owners would free the
  // same string.
  EXPECT_NE(first.bstrVal, text1.bstrVal);
  Variant again;
  ASSERT_EQ(rule->FirstValueParameter(&again), S_OK);
  EXPECT_NE(again.bstrVal, first.bstrVal);
  EXPECT_EQ(second.vt, VT_I4);
  EXPECT_EQ(second.lVal, 42);

  // The two getters share one signature, so their member pointers fit one list; `->*` needs the
  // raw pointer from Get().
  for (auto get : {&ISpatialRule::FirstIntegerParameter, &ISpatialRule::SecondIntegerParameter})
    EXPECT_EQ((rule.Get()->*get)(nullptr), E_POINTER);
  EXPECT_EQ(rule->RealParameter(nullptr), E_POINTER);
  EXPECT_EQ(rule->FirstValueParameter(nullptr), E_POINTER);
  EXPECT_EQ(rule->SecondValueParameter(nullptr), E_POINTER);
  EXPECT_EQ(rule->ReservedOperation(1, 2, &again), E_NOTIMPL);
}

// A rule class of the kind later subsystems build on RuleBase.
class TestRule final : public ComObjectOn<RuleObjectBase, Via<IValidationRule, RuleBase>> {
 public:
  explicit TestRule(LONG type) : ComObjectOn(nullptr, type) {}

 private:
  // Private, so that the object ends through its reference count: a TestRule on the stack or a
  // plain delete from a test does not compile.
  ~TestRule() override = default;
};

TEST(RuleBaseTest, AnswersIValidationRuleWithTheTypeItWasMadeWith) {
  // The cast gives both list elements the type LONG, which the deduction of the braced list needs.
  for (const LONG type : {kRuleTypeTopology, LONG(4)}) {
    InterfacePtr<IValidationRule> rule;
    // The cast by way of RuleBase names the path to IValidationRule. Attach takes over the new
    // object's first reference instead of adding one.
    rule.Attach(static_cast<IValidationRule*>(static_cast<RuleBase*>(new TestRule(type))));
    // Going to IUnknown and back must end at the same pointer.
    EXPECT_EQ(static_cast<void*>(As<IValidationRule>(As<IUnknown>(rule)).Get()), static_cast<void*>(rule.Get()));
    LONG value = 0;
    EXPECT_EQ((rule->RuleType(&value), value), type);
    EXPECT_EQ((rule->ID(&value), value), -1);
    EXPECT_EQ((rule->Category(&value), value), -1);
    EXPECT_EQ(rule->SetID(12), S_OK);
    EXPECT_EQ(rule->SetCategory(3), S_OK);
    EXPECT_EQ(rule->SetHelpString(BString(u"shared edges")), S_OK);
    EXPECT_EQ((rule->ID(&value), value), 12);
    EXPECT_EQ((rule->Category(&value), value), 3);
    BSTR text = nullptr;
    EXPECT_EQ((rule->HelpString(&text), Take(text)), u"shared edges");
    EXPECT_EQ(rule->RuleType(nullptr), E_POINTER);
  }
}

}  // namespace
}  // namespace classes_test
