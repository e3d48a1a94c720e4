// The edge connectivity rule: a new rule's values, the setters, the junction list (appended,
// duplicates kept, looked up by index and by value) and its limit of 64 junctions.
#include <gtest/gtest.h>

#include "com/class_ids.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

// Made through COM by class ID and not as a C++ object, so the tests depend on the interfaces
// alone.
InterfacePtr<IEdgeConnectionRule> NewEdgeRule() {
  InterfacePtr<IEdgeConnectionRule> rule;
  EXPECT_EQ(rule.CreateInstance(CLSID_EdgeConnectivityRule, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return rule;
}

using EdgeGetter = HRESULT (IEdgeConnectionRule::*)(LONG*);
using EdgeSetter = HRESULT (IEdgeConnectionRule::*)(LONG);

TEST(EdgeConnectivityRuleTest, ANewRuleAndItsSetters) {
  auto rule = NewEdgeRule();
  EXPECT_TRUE(As<IConnectivityRule>(rule));
  EXPECT_TRUE(As<IConnectionRule>(rule));
  auto common = As<IValidationRule>(rule);
  LONG value = 0;
  // The comma expression makes the call first and then yields the value it wrote. The call's own
  // code is dropped, and the starting 0 differs from the 2 expected.
  EXPECT_EQ((common->RuleType(&value), value), 2);
  EXPECT_EQ((common->Category(&value), value), 1);
  EXPECT_EQ((common->ID(&value), value), -1);
  EXPECT_EQ((rule->JunctionCount(&value), value), 0);
  BSTR text = nullptr;
  EXPECT_EQ((common->HelpString(&text), Take(text)), u"");

  // Getter and setter pairs as member pointers, so that one loop puts the same checks to each
  // property.
  const struct {
    EdgeGetter get;
    EdgeSetter set;
  } values[] = {
      {&IEdgeConnectionRule::DefaultJunctionClassID, &IEdgeConnectionRule::SetDefaultJunctionClassID},
      {&IEdgeConnectionRule::DefaultJunctionSubtype, &IEdgeConnectionRule::SetDefaultJunctionSubtype},
      {&IEdgeConnectionRule::FromEdgeClassID, &IEdgeConnectionRule::SetFromEdgeClassID},
      {&IEdgeConnectionRule::FromEdgeSubtype, &IEdgeConnectionRule::SetFromEdgeSubtype},
      {&IEdgeConnectionRule::ToEdgeClassID, &IEdgeConnectionRule::SetToEdgeClassID},
      {&IEdgeConnectionRule::ToEdgeSubtype, &IEdgeConnectionRule::SetToEdgeSubtype},
      {&IEdgeConnectionRule::Category, &IEdgeConnectionRule::SetCategory},
      {&IEdgeConnectionRule::ID, &IEdgeConnectionRule::SetID},
  };
  // Gives each property a number of its own, 100 to 107 for the eight rows, so that a mix-up
  // between two of them becomes visible.
  LONG next = 100;
  for (const auto& v : values) {
    IEdgeConnectionRule* raw = rule.Get();
    EXPECT_EQ((raw->*v.get)(nullptr), E_POINTER);
    // These two are left out because a new rule's category is 1 and not -1, and both starting
    // values were checked above.
    if (v.get != &IEdgeConnectionRule::Category && v.get != &IEdgeConnectionRule::ID) {
      EXPECT_EQ((raw->*v.get)(&value), S_OK);
      EXPECT_EQ(value, -1);
    }
    EXPECT_EQ((raw->*v.set)(next), S_OK);
    EXPECT_EQ((raw->*v.get)(&value), S_OK);
    // The counter moves on only after the comparison; the macro evaluates its argument once, so
    // this is a single step.
    EXPECT_EQ(value, next++);
  }
  // Each setter wrote its own value only.
  next = 100;
  // Reads everything back after the last setter has run. Had a later setter overwritten an earlier
  // property, the loop above would have missed it, but here that property would no longer hold its
  // number.
  for (const auto& v : values) EXPECT_EQ(((rule.Get()->*v.get)(&value), value), next++);
  EXPECT_EQ(common->SetHelpString(BString(u"edges")), S_OK);
  // Written through IValidationRule and read through IEdgeConnectionRule, so both interfaces share
  // one text.
  EXPECT_EQ((rule->HelpString(&text), Take(text)), u"edges");
  EXPECT_EQ(rule->RuleType(nullptr), E_POINTER);
  EXPECT_EQ(rule->JunctionCount(nullptr), E_POINTER);
}

TEST(EdgeConnectivityRuleTest, JunctionsAppendedAndLookedUp) {
  auto rule = NewEdgeRule();
  VARIANT_BOOL contains = VARIANT_TRUE;
  // An empty list is a normal case: S_OK, with false written over the starting true.
  EXPECT_EQ(rule->ContainsJunction(5, 1, &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_FALSE);
  ASSERT_EQ(rule->AddJunction(5, 1), S_OK);
  ASSERT_EQ(rule->AddJunction(6, 2), S_OK);
  // The pair is there already; it is added again and takes a third place, so the list is a
  // sequence and not a set.
  ASSERT_EQ(rule->AddJunction(5, 1), S_OK);
  LONG count = 0, classId = 0, subtype = 0;
  EXPECT_EQ((rule->JunctionCount(&count), count), 3);

  const LONG expected[][2] = {{5, 1}, {6, 2}, {5, 1}};
  for (LONG at = 0; at < 3; ++at) {
    EXPECT_EQ(rule->JunctionClassID(at, &classId), S_OK);
    EXPECT_EQ(rule->JunctionSubtype(at, &subtype), S_OK);
    EXPECT_EQ(classId, expected[at][0]);
    EXPECT_EQ(subtype, expected[at][1]);
    // Cleared so that the values compared next must come from the combined getter and not from the
    // two single ones.
    classId = subtype = 0;
    EXPECT_EQ(rule->Junction(at, &classId, &subtype), S_OK);
    EXPECT_EQ(classId, expected[at][0]);
    EXPECT_EQ(subtype, expected[at][1]);
  }
  // Both values must match one entry.
  const struct {
    LONG classId, subtype;
    VARIANT_BOOL found;
  } lookups[] = {{5, 1, VARIANT_TRUE}, {6, 2, VARIANT_TRUE}, {5, 2, VARIANT_FALSE}, {6, 1, VARIANT_FALSE}};
  // 5/2 and 6/1 are made of numbers that do occur, but in different entries, so a look-up testing
  // class and subtype separately would wrongly find them.
  for (const auto& l : lookups) {
    EXPECT_EQ(rule->ContainsJunction(l.classId, l.subtype, &contains), S_OK);
    EXPECT_EQ(contains, l.found) << l.classId << "/" << l.subtype;
  }
  EXPECT_EQ(rule->ContainsJunction(5, 1, nullptr), E_POINTER);

  // Indexes outside 0 .. count - 1 and null outputs; the outputs stay untouched.
  classId = subtype = 77;
  // With three entries, -1 and 3 are the nearest indexes outside the list on either side.
  for (LONG at : {-1, 3}) {
    EXPECT_EQ(rule->JunctionClassID(at, &classId), E_INVALIDARG);
    EXPECT_EQ(rule->JunctionSubtype(at, &subtype), E_INVALIDARG);
    EXPECT_EQ(rule->Junction(at, &classId, &subtype), E_INVALIDARG);
  }
  EXPECT_EQ(classId, 77);
  EXPECT_EQ(subtype, 77);
  EXPECT_EQ(rule->JunctionClassID(0, nullptr), E_POINTER);
  EXPECT_EQ(rule->JunctionSubtype(0, nullptr), E_POINTER);
  EXPECT_EQ(rule->Junction(0, nullptr, &subtype), E_POINTER);
  EXPECT_EQ(rule->Junction(0, &classId, nullptr), E_POINTER);
}

TEST(EdgeConnectivityRuleTest, TheSixtyFifthJunctionIsRefused) {
  auto rule = NewEdgeRule();
  // The subtype is the index plus 1000, so the last accepted entry is 63/1063 and a swap of the
  // two values would show.
  for (LONG at = 0; at < 64; ++at) ASSERT_EQ(rule->AddJunction(at, at + 1000), S_OK) << at;
  // The limit is a refusal and not a silent drop; the checks below show the count still at 64 and
  // the refused pair absent.
  EXPECT_EQ(rule->AddJunction(64, 1064), E_INVALIDARG);
  LONG count = 0, classId = 0, subtype = 0;
  EXPECT_EQ((rule->JunctionCount(&count), count), 64);
  EXPECT_EQ(rule->Junction(63, &classId, &subtype), S_OK);
  EXPECT_EQ(classId, 63);
  EXPECT_EQ(subtype, 1063);
  VARIANT_BOOL contains = VARIANT_TRUE;
  EXPECT_EQ(rule->ContainsJunction(64, 1064, &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_FALSE);
  EXPECT_EQ(rule->Junction(64, &classId, &subtype), E_INVALIDARG);
}

}  // namespace
}  // namespace classes_test
