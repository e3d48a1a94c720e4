// The junction connectivity rule: a new rule's values and its one table for four interfaces; the
// setters' checks in one table of cases (cardinality limits reported with their message, negative
// class IDs refused unreported, subtypes and IsDefault stored as given, a refused value keeping the
// old one); and a rule stored through the dictionary into a real file, found again after reopening.
#include <gtest/gtest.h>

#include <climits>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using sqlite_test::Wide;

using Rule = IJunctionConnectRuleDefault;

InterfacePtr<Rule> NewRule() { return sqlite_test::Create<Rule>(CLSID_JunctionConnectivityRule); }

using Getter = HRESULT (IJunctionConnectRule::*)(LONG*);
using Setter = HRESULT (IJunctionConnectRule::*)(LONG);

// One property of the rule as a pair of member pointers, with a name that appears only in failure
// messages. The getter pointer also serves as its identity when two properties are compared.
struct Property {
  const char* name;
  Getter get;
  Setter set;
};
const Property kEdgeClass{"EdgeClassID", &IJunctionConnectRule::EdgeClassID, &IJunctionConnectRule::SetEdgeClassID};
const Property kEdgeSubtype{"EdgeSubtype", &IJunctionConnectRule::EdgeSubtype, &IJunctionConnectRule::SetEdgeSubtype};
const Property kEdgeMin{"EdgeMinCard", &IJunctionConnectRule::EdgeMinCard, &IJunctionConnectRule::SetEdgeMinCard};
const Property kEdgeMax{"EdgeMaxCard", &IJunctionConnectRule::EdgeMaxCard, &IJunctionConnectRule::SetEdgeMaxCard};
const Property kJunctionClass{"JunctionClassID", &IJunctionConnectRule::JunctionClassID,
                              &IJunctionConnectRule::SetJunctionClassID};
const Property kJunctionSubtype{"JunctionSubtype", &IJunctionConnectRule::JunctionSubtype,
                                &IJunctionConnectRule::SetJunctionSubtype};
const Property kJunctionMin{"JunctionMinCard", &IJunctionConnectRule::JunctionMinCard,
                            &IJunctionConnectRule::SetJunctionMinCard};
const Property kJunctionMax{"JunctionMaxCard", &IJunctionConnectRule::JunctionMaxCard,
                            &IJunctionConnectRule::SetJunctionMaxCard};
// Holds copies of the constants above, so it has to stand after them: objects in one source file
// are initialised in the order they are defined.
const Property kProperties[] = {kEdgeClass,    kEdgeSubtype,     kEdgeMin,     kEdgeMax,
                                kJunctionClass, kJunctionSubtype, kJunctionMin, kJunctionMax};

LONG Get(IJunctionConnectRule* rule, const Property& p) {
  // A value that no test expects, so a getter that answers S_OK without writing is caught by the
  // caller's comparison.
  LONG value = 12345;
  EXPECT_EQ((rule->*p.get)(&value), S_OK) << p.name;
  return value;
}

TEST(JunctionConnectivityRuleTest, ANewRuleAnswersOneTableForFourInterfaces) {
  auto rule = NewRule();
  // The address of the rule's most derived interface. If the other three interfaces are its bases
  // in a single line, asking for any of them gives this same address, which is what the next three
  // checks require.
  void* table = static_cast<Rule*>(rule.Get());
  EXPECT_EQ(static_cast<void*>(As<IJunctionConnectRule>(rule).Get()), table);
  EXPECT_EQ(static_cast<void*>(As<IConnectivityRule>(rule).Get()), table);
  EXPECT_EQ(static_cast<void*>(As<IValidationRule>(rule).Get()), table);
  LONG value = 0;
  EXPECT_EQ((rule->RuleType(&value), value), kRuleTypeJunctionConnectivity);
  EXPECT_EQ((rule->Category(&value), value), -1);
  EXPECT_EQ((rule->ID(&value), value), -1);
  BSTR text = nullptr;
  EXPECT_EQ((rule->HelpString(&text), Take(text)), u"");
  VARIANT_BOOL isDefault = VARIANT_TRUE;
  EXPECT_EQ((rule->IsDefault(&isDefault), isDefault), VARIANT_FALSE);
  for (const Property& p : kProperties) {
    // -1 stands in each of the eight properties until it is set, and SettersCheckTheirValues uses
    // it to tell which ones were touched.
    EXPECT_EQ(Get(rule.Get(), p), -1) << p.name;
    EXPECT_EQ((rule.Get()->*p.get)(nullptr), E_POINTER) << p.name;
  }
  EXPECT_EQ(rule->RuleType(nullptr), E_POINTER);
  EXPECT_EQ(rule->IsDefault(nullptr), E_POINTER);
  EXPECT_EQ(rule->HelpString(nullptr), E_POINTER);
}

TEST(JunctionConnectivityRuleTest, SettersCheckTheirValues) {
  const HRESULT kBad = kConnectivityRuleCardinalityInvalid;
  // The accepted cardinalities run from -1 to 1000000: both ends pass, while -2 and 1000001 are
  // refused. A class ID must be at least 0, so the edge class cannot be set back to the -1 it
  // starts with. Subtypes take anything, even INT_MIN.
  const struct {
    const Property& property;
    LONG value;
    HRESULT answer;
  } cases[] = {
      {kEdgeMin, -1, S_OK},           {kEdgeMin, 1000000, S_OK},      {kEdgeMin, 0, S_OK},
      {kEdgeMin, -2, kBad},           {kEdgeMin, 1000001, kBad},      {kEdgeMin, INT_MIN, kBad},
      {kEdgeMax, 1000000, S_OK},      {kEdgeMax, INT_MAX, kBad},     {kEdgeMax, -2, kBad},
      {kJunctionMin, -1, S_OK},       {kJunctionMin, 1000001, kBad},  {kJunctionMax, 7, S_OK},
      {kJunctionMax, -3, kBad},       {kEdgeClass, 0, S_OK},          {kEdgeClass, -1, E_INVALIDARG},
      {kJunctionClass, 9, S_OK},      {kJunctionClass, INT_MIN, E_INVALIDARG},
      {kEdgeSubtype, -7, S_OK},       {kJunctionSubtype, INT_MIN, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property.name) + " " + std::to_string(c.value));
    // A fresh rule for each case, so that the properties not under test are still -1 when they are
    // checked below.
    auto rule = NewRule();
    // 4 is valid for each property and is not among the values tried, so it cannot be confused
    // with an accepted new value.
    const LONG before = 4;  // a value set before: a refusal keeps it
    ASSERT_EQ((rule.Get()->*c.property.set)(before), S_OK);
    // Clears any earlier error, so that the text read after the next call can come from that call
    // alone.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ((rule.Get()->*c.property.set)(c.value), c.answer);
    // Only the cardinality refusal carries a message; a refused class ID answers E_INVALIDARG and
    // leaves no text.
    EXPECT_EQ(PendingError(), c.answer == kBad ? u"The specified connectivity rule cardinality is invalid." : u"");
    EXPECT_EQ(Get(rule.Get(), c.property), c.answer == S_OK ? c.value : before);
    // No other value moved.
    for (const Property& other : kProperties) {
      // Compares getters to leave out the property under test, which no longer holds -1.
      if (other.get != c.property.get) {
        EXPECT_EQ(Get(rule.Get(), other), -1) << other.name;
      }
    }
  }

  // Minimum and maximum are not compared; IsDefault is stored as given.
  auto rule = NewRule();
  EXPECT_EQ(rule->SetEdgeMinCard(5), S_OK);
  // A maximum of 2 below a minimum of 5 is accepted: each limit is checked against the permitted
  // range and not against its partner.
  EXPECT_EQ(rule->SetEdgeMaxCard(2), S_OK);
  EXPECT_EQ(rule->SetJunctionMinCard(1000000), S_OK);
  EXPECT_EQ(rule->SetJunctionMaxCard(0), S_OK);
  VARIANT_BOOL isDefault = 0;
  // 1 and 42 are neither of the two standard truth values, -1 and 0, so reading them back
  // unchanged shows that the flag is not normalised.
  for (VARIANT_BOOL given : {VARIANT_TRUE, VARIANT_BOOL(1), VARIANT_FALSE, VARIANT_BOOL(42)}) {
    EXPECT_EQ(rule->SetIsDefault(given), S_OK);
    EXPECT_EQ((rule->IsDefault(&isDefault), isDefault), given);
  }
}

class JunctionConnectivityRuleStoreTest : public sqlite_test::SqliteTest {};

TEST_F(JunctionConnectivityRuleStoreTest, StoredThroughTheDictionaryAndFoundAfterReopening) {
  auto rule = NewRule();
  // Mostly different numbers, so that a column written from the wrong property would show in the
  // row read at the end; 1000000 is the highest cardinality accepted.
  const std::pair<Property, LONG> values[] = {{kEdgeClass, 10},     {kEdgeSubtype, 1},     {kEdgeMin, 0},
                                              {kEdgeMax, 5},        {kJunctionClass, 20},  {kJunctionSubtype, 2},
                                              {kJunctionMin, 1},    {kJunctionMax, 1000000}};
  for (const auto& [property, value] : values) ASSERT_EQ((rule.Get()->*property.set)(value), S_OK) << property.name;
  ASSERT_EQ(rule->SetIsDefault(VARIANT_TRUE), S_OK);
  ASSERT_EQ(rule->SetCategory(3), S_OK);
  ASSERT_EQ(rule->SetHelpString(BString(u"poles on cables")), S_OK);

  LONG type = 0, category = 0, id = -1;
  BString help;
  ASSERT_EQ(rule->RuleType(&type), S_OK);
  ASSERT_EQ(rule->Category(&category), S_OK);
  ASSERT_EQ(rule->HelpString(&help), S_OK);
  const LONG networkId = 4;
  // The general record comes first because inserting it yields the ID by which the second table
  // refers to the rule.
  ASSERT_EQ(InsertValidRuleRecord(workspace_.Get(), networkId, type, category, help, &id), S_OK)
      << Utf16ToUtf8(PendingError());
  // The update below is given the rule alone, so the rule must carry its ID by then for its row to
  // be found.
  ASSERT_EQ(rule->SetID(id), S_OK);
  // Puts in a row with nothing but the rule's ID; the update that follows fills in its other
  // columns.
  ASSERT_EQ(Execute((u"INSERT INTO GDB_JnConnRules (RuleID) VALUES (" + Wide(std::to_string(id)) + u")").c_str()),
            S_OK);
  ASSERT_EQ(UpdateJunctionConnectivityRuleRecord(workspace_.Get(), rule.Get()), S_OK) << Utf16ToUtf8(PendingError());

  // Closes and opens the workspace again, so what is found next has to come from the file.
  Reopen();
  ASSERT_TRUE(workspace_);
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), rule.Get(), &found), S_OK);
  EXPECT_EQ(found, VARIANT_TRUE);
  auto other = NewRule();  // another junction subtype: no such rule
  // Copies the eight connectivity values through their getters and setters; ID, category, help
  // text and the default flag stay as a new rule has them.
  for (const Property& p : kProperties) ASSERT_EQ((other.Get()->*p.set)(Get(rule.Get(), p)), S_OK);
  ASSERT_EQ(other->SetJunctionSubtype(3), S_OK);
  // Not finding a rule is a normal result: S_OK with false, so a caller has to read the flag and
  // not just the code.
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), other.Get(), &found), S_OK);
  EXPECT_EQ(found, VARIANT_FALSE);

  sqlite_test::PlainConnection file(path_);
  const std::string number = std::to_string(id);
  // The network's ID 4 is stored as ClassID, followed by the rule type 3, the category 3 and the
  // help text.
  EXPECT_EQ(file.Rows("SELECT ClassID, RuleType, RuleCategory, HelpString FROM GDB_ValidRules WHERE ID = " + number),
            std::vector<std::string>{"4|3|3|poles on cables"});
  // The values stand in the order of the columns named. The flag set as VARIANT_TRUE, which is -1,
  // is stored as 1.
  EXPECT_EQ(file.Rows("SELECT EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, JunctionClassID, JunctionSubtype, "
                      "JunctionMinCard, JunctionMaxCard, IsDefault FROM GDB_JnConnRules WHERE RuleID = " + number),
            std::vector<std::string>{"10|1|0|5|20|2|1|1000000|1"});
}

}  // namespace
}  // namespace classes_test
